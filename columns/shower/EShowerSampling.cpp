// The electron shower's samplings: the probe current over a run of filament
// currents, or of emission set-points in mode A or B. Each waits first for
// the current to die away with the gun held at 0, so the curve starts from a
// true zero, then takes every point after a settling time as the mean of ten
// readings. Waits go through the clock service with messages processed, so
// a stop (a second press of the sampling button) or the window closing is
// seen between readings.
#include <functional>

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

// One curve's run: with the gun in sampling mode on the shower's signal, hold
// it quiet and wait for the current to die away, then set and read each point.
struct TFormEShower::SamplingPlan {
    double quietLimit = 0.0;
    QString unstableText;
    std::function<void()> holdQuiet;
    std::function<void()> onceQuiet;
    std::function<void(double)> setPoint;
    int points = 0;
    double first = 0.0;
    double step = 0.0;
    TCurvePoint* curve = nullptr;
    int* count = nullptr;
    eshowercurves::Curve shown = eshowercurves::Filament;
    TPaintBox* box = nullptr;
};

TFormEShower::SamplingEnd TFormEShower::SampleCurve(const SamplingPlan& plan)
{
    QPointer<TFormEShower> alive(this);
    *plan.count = 0;
    eshowercurves::Clear(plan.shown);
    plan.box->update();
    if (KyrHard) {
        KyrHard->SetSamplingMode(true);
        eshowersampling::SelectShowerSignal();
        plan.holdQuiet();
    }
    const Stability quiet = WaitForStableProbe(plan.quietLimit);
    if (!alive)
        return SamplingEnd::WindowGone;
    bool complete = quiet == Stability::Stable;
    if (quiet == Stability::Unstable)
        MessageBox(plan.unstableText, QStringLiteral("Error"), MB_OK);
    if (complete && KyrHard)
        plan.onceQuiet();
    double x = plan.first;
    for (int i = 0; complete && i < plan.points; ++i) {
        if (KyrHard)
            plan.setPoint(x);
        double average = 0.0;
        complete = WaitUnlessStopped(kSettleMs) && AverageProbe(average);
        if (!alive)
            return SamplingEnd::WindowGone;
        if (!complete)
            break;
        plan.curve[(*plan.count)++] = { x, average };
        eshowercurves::Add(plan.shown, x, average);
        plan.box->update();
        x += plan.step;
    }
    if (complete)
        return SamplingEnd::Complete;
    *plan.count = 0;
    eshowercurves::Clear(plan.shown);
    plan.box->update();
    return SamplingEnd::Incomplete;
}

void TFormEShower::OnFilamentSampling(QObject*)
{
    if (sampling_ || !CheckPointCount(FilamentPoints))
        return;
    eshowersampling::RunningMark running(this, sampling_);
    StopRequest = false;
    const eshowersampling::GunRestore restore = eshowersampling::EnterSampling(*this);
    SamplingPlan plan;
    plan.quietLimit = kFilamentStableSum;
    plan.unstableText = QStringLiteral("Probe Current is Unstable Status.");
    plan.holdQuiet = [] { KyrHard->SetFilament(0.0); };
    plan.onceQuiet = [this] { KyrHard->SetEmission(SamplingEmission); };
    plan.setPoint = [](double filament) { KyrHard->SetFilament(filament); };
    plan.points = FilamentPoints;
    plan.first = FilamentMin;
    plan.step = (FilamentMax - FilamentMin) / (FilamentPoints - 1);
    plan.curve = FilamentCurve.data();
    plan.count = &FilamentCount;
    plan.shown = eshowercurves::Filament;
    plan.box = PaintBoxFilament;
    const SamplingEnd end = SampleCurve(plan);
    eshowersampling::LeaveSampling(restore);
    if (end != SamplingEnd::WindowGone && KyrHard)
        KyrHard->SetFilament(FilamentSetValue);
}

void TFormEShower::OnEmissionSampling(QObject*)
{
    if (sampling_ || !CheckPointCount(EmissionPoints))
        return;
    eshowersampling::RunningMark running(this, sampling_);
    if (KyrHard)
        KyrHard->SetShowerOn(false);
    const int m = ModeB ? kModeB : kModeA;
    StopRequest = false;
    const eshowersampling::GunRestore restore = eshowersampling::EnterSampling(*this);
    if (KyrHard) {
        KyrHard->SetFilament(0.0);
        KyrHard->SetEGunCL(Condenser[m]);
    }
    SamplingPlan plan;
    plan.quietLimit = kEmissionStableSum;
    plan.unstableText = QStringLiteral("Cannot Control Emission Current.");
    plan.holdQuiet = [] { KyrHard->SetEmission(0.0); };
    plan.onceQuiet = [this] { KyrHard->SetFilament(FilamentSetValue); };
    plan.setPoint = [this, m](double emission) {
        KyrHard->SetEGunCL(Condenser[m]);
        KyrHard->SetEmission(emission);
    };
    plan.points = EmissionPoints;
    plan.first = EmissionMin;
    plan.step = (EmissionMax - EmissionMin) / (EmissionPoints - 1);
    plan.curve = EmissionCurve[static_cast<size_t>(m)].data();
    plan.count = &EmissionCount[static_cast<size_t>(m)];
    plan.shown = eshowercurves::EmissionOf(m);
    plan.box = PaintBoxEmission;
    SampleCurve(plan);
    eshowersampling::LeaveSampling(restore);
}
