// The electron shower's samplings: the probe current over a run of filament
// currents, or of emission set-points in mode A or B. Each waits first for
// the current to die away with the gun held at 0, so the curve starts from a
// true zero, then takes every point after a settling time as the mean of ten
// readings. Waits go through the clock service with messages processed, so
// a stop (a second press of the sampling button) or the window closing is
// seen between readings.
#include <QPointer>

#include "columns/shower/EShowerCurves.h"
#include "columns/shower/KyrHard.h"
#include "columns/shower/UnitEShower.h"
#include "columns/GuiLink.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"

Q_LOGGING_CATEGORY(lcEShowerSampling, "kyr.columns.shower.sampling")

namespace eshowersampling
{
// Clears the running mark however the sampling ends, unless the window it
// belongs to went while the sampling waited.
class RunningMark
{
public:
    RunningMark(QObject* owner, bool& flag)
        : owner_(owner)
        , flag_(flag)
    {
        flag_ = true;
    }
    ~RunningMark()
    {
        if (owner_)
            flag_ = false;
    }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    QPointer<QObject> owner_;
    bool& flag_;
};

// The gun's state to come back to at the end of a sampling.
struct GunRestore {
    bool spotMode = false;
};

GunRestore EnterSampling(TFormEShower& form)
{
    GunRestore restore;
    if (!form.PowerIsOn)
        form.PowerOn();
    if (KyrHard) {
        restore.spotMode = KyrHard->GetSpotMode();
        KyrHard->SetSpotMode(true);
    }
    return restore;
}

void SelectShowerSignal()
{
    CallGuiLink(lcEShowerSampling(), "the probe-current signal could not be selected:",
        [](TKyrCom& k) { k.SetSignalSelect(TFormEShower::kShowerSignal); });
}

// Back to control mode with the spot mode found at the start.
void LeaveSampling(const GunRestore& restore)
{
    if (!KyrHard)
        return;
    KyrHard->SetSamplingMode(false);
    KyrHard->SetSpotMode(restore.spotMode);
}

double ReadProbe()
{
    return KyrHard ? KyrHard->GetProbeCurrent() : 0.0;
}

// Engineers know the gun is quiet and do not wait for it.
bool SkipsStabilityWait()
{
    return KyrSysInfo && KyrSysInfo->UserLevel >= TFormEShower::kNoWaitLevel;
}
} // namespace eshowersampling

bool TFormEShower::CheckPointCount(int points)
{
    if (points >= 2 && points <= kMaxPoints)
        return true;
    // The step is the range divided by the count less one: fewer than two
    // points have no step, and the curves hold at most kMaxPoints.
    MessageDlg(QStringLiteral("The number of points must be from 2 to %1.").arg(kMaxPoints), TMsgDlgType::mtError,
        mbOK);
    return false;
}

bool TFormEShower::WaitUnlessStopped(int ms)
{
    if (StopRequest)
        return false;
    QPointer<TFormEShower> alive(this);
    WaitWithMessages(ms);
    return alive && !destroyed_ && !StopRequest;
}

TFormEShower::Stability TFormEShower::WaitForStableProbe(double limit)
{
    if (eshowersampling::SkipsStabilityWait())
        return Stability::Stable;
    std::array<double, 10> lastTen {};
    for (int reading = 1; reading <= kLastStabilityReading; ++reading) {
        if (!WaitUnlessStopped(kReadingMs))
            return Stability::Stopped;
        lastTen[static_cast<size_t>(reading % 10)] = eshowersampling::ReadProbe();
        if (reading < kFirstJudgedReading)
            continue;
        double sum = 0.0;
        for (double r : lastTen)
            sum += r;
        if (sum < limit)
            return Stability::Stable;
    }
    return Stability::Unstable;
}

bool TFormEShower::AverageProbe(double& average)
{
    double sum = 0.0;
    for (int i = 0; i < kReadingsPerPoint; ++i) {
        if (!WaitUnlessStopped(kReadingMs))
            return false;
        sum += eshowersampling::ReadProbe();
    }
    average = sum / kReadingsPerPoint;
    return true;
}

void TFormEShower::OnFilamentSampling(QObject*)
{
    if (sampling_ || !CheckPointCount(FilamentPoints))
        return;
    QPointer<TFormEShower> alive(this);
    eshowersampling::RunningMark running(this, sampling_);
    StopRequest = false;
    const eshowersampling::GunRestore restore = eshowersampling::EnterSampling(*this);
    FilamentCount = 0;
    double filament = FilamentMin;
    const double step = (FilamentMax - FilamentMin) / (FilamentPoints - 1);
    eshowercurves::Clear(eshowercurves::Filament);
    PaintBoxFilament->update();

    if (KyrHard) {
        KyrHard->SetSamplingMode(true);
        eshowersampling::SelectShowerSignal();
        KyrHard->SetFilament(0.0);
    }
    const Stability quiet = WaitForStableProbe(kFilamentStableSum);
    if (!alive) {
        eshowersampling::LeaveSampling(restore);
        return;
    }
    bool complete = quiet == Stability::Stable;
    if (quiet == Stability::Unstable)
        MessageBox(QStringLiteral("Probe Current is Unstable Status."), QStringLiteral("Error"), MB_OK);
    if (complete && KyrHard)
        KyrHard->SetEmission(SamplingEmission);
    for (int i = 0; complete && i < FilamentPoints; ++i) {
        if (KyrHard)
            KyrHard->SetFilament(filament);
        double average = 0.0;
        complete = WaitUnlessStopped(kSettleMs) && AverageProbe(average);
        if (!alive) {
            eshowersampling::LeaveSampling(restore);
            return;
        }
        if (!complete)
            break;
        FilamentCurve[static_cast<size_t>(FilamentCount)] = { filament, average };
        eshowercurves::Add(eshowercurves::Filament, filament, average);
        ++FilamentCount;
        PaintBoxFilament->update();
        filament += step;
    }
    if (!complete) {
        FilamentCount = 0;
        eshowercurves::Clear(eshowercurves::Filament);
        PaintBoxFilament->update();
    }
    eshowersampling::LeaveSampling(restore);
    if (KyrHard)
        KyrHard->SetFilament(FilamentSetValue);
}

void TFormEShower::OnEmissionSampling(QObject*)
{
    if (sampling_ || !CheckPointCount(EmissionPoints))
        return;
    QPointer<TFormEShower> alive(this);
    eshowersampling::RunningMark running(this, sampling_);
    if (KyrHard)
        KyrHard->SetShowerOn(false);
    const int m = ModeB ? kModeB : kModeA;
    const eshowercurves::Curve curve = eshowercurves::EmissionOf(m);
    StopRequest = false;
    const eshowersampling::GunRestore restore = eshowersampling::EnterSampling(*this);
    if (KyrHard) {
        KyrHard->SetFilament(0.0);
        KyrHard->SetEGunCL(Condenser[m]);
    }
    EmissionCount[m] = 0;
    eshowercurves::Clear(curve);
    PaintBoxEmission->update();
    double emission = EmissionMin;
    const double step = (EmissionMax - EmissionMin) / (EmissionPoints - 1);

    if (KyrHard) {
        KyrHard->SetSamplingMode(true);
        eshowersampling::SelectShowerSignal();
        KyrHard->SetEmission(0.0);
    }
    const Stability quiet = WaitForStableProbe(kEmissionStableSum);
    if (!alive) {
        eshowersampling::LeaveSampling(restore);
        return;
    }
    bool complete = quiet == Stability::Stable;
    if (quiet == Stability::Unstable)
        MessageBox(QStringLiteral("Cannot Control Emission Current."), QStringLiteral("Error"), MB_OK);
    if (complete && KyrHard)
        KyrHard->SetFilament(FilamentSetValue);
    for (int i = 0; complete && i < EmissionPoints; ++i) {
        if (KyrHard) {
            KyrHard->SetEGunCL(Condenser[m]);
            KyrHard->SetEmission(emission);
        }
        double average = 0.0;
        complete = WaitUnlessStopped(kSettleMs) && AverageProbe(average);
        if (!alive) {
            eshowersampling::LeaveSampling(restore);
            return;
        }
        if (!complete)
            break;
        auto& points = EmissionCurve[static_cast<size_t>(m)];
        points[static_cast<size_t>(EmissionCount[m])] = { emission, average };
        eshowercurves::Add(curve, emission, average);
        ++EmissionCount[m];
        PaintBoxEmission->update();
        emission += step;
    }
    if (!complete) {
        EmissionCount[m] = 0;
        eshowercurves::Clear(curve);
        PaintBoxEmission->update();
    }
    eshowersampling::LeaveSampling(restore);
}
