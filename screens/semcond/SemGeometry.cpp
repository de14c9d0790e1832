// The screen manager's beam-shift geometry: the beam shift of each beam in
// one unit, the stage point under the ion beam, and the SEM's dynamic focus
// on a tilted specimen, which keeps the whole field in focus by ramping the
// focus along the scan.

#include <QLoggingCategory>

#include "columns/sem/JSEMData.h"
#include "columns/sem/SEMData.h"
#include "columns/asem/ZSEMData.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/BeamGeometry.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "screens/semcond/SemColumns.h"
#include "foundation/windows/StripControls.h"

Q_DECLARE_LOGGING_CATEGORY(lcScreenManager)

using namespace semcolumns;

namespace
{
// AfcMode values: this one adds 90 degrees to the stage tilt, kAfcNone switches dynamic focus off,
// and any other value uses the stage tilt as it is.
constexpr uint8_t kAfcCross = 1;
constexpr uint8_t kAfcNone = 2;
constexpr double kCrossTiltDeg = 90.0;

// Adds beam shift and pan shift, so the result is the whole displacement of the SEM beam. Every
// kind other than the A-type is read from the J-type data, and missing data gives 0.
double semShift(bool x)
{
    if (SemType() == kAType) {
        const TZSEMData* z = ZSemData();
        return z ? (x ? z->GetBeamShiftX() + z->GetPanShiftX() : z->GetBeamShiftY() + z->GetPanShiftY()) : 0.0;
    }
    const TJSEMData* j = JSemData();
    return j ? (x ? j->GetBeamShiftX() + j->GetPanShiftX() : j->GetBeamShiftY() + j->GetPanShiftY()) : 0.0;
}

// The link reports tilt in thousandths of a degree, so 52000 becomes 52.0. KyrCom is used without
// a test: callers must have made sure that the link exists.
double stageTiltDeg()
{
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    KyrCom->GetStagePosition(x, y, z, t, r);
    return t / 1000.0;
}

// The switch lives in the column data for the A-type and on the instrument link for the other
// kinds.
void dynamicFocusOff()
{
    if (SemType() == kAType) {
        if (TZSEMData* z = ZSemData())
            z->SetDynFocusOn(false);
    } else if (KyrCom) {
        KyrCom->SetSemDynamicScan(false);
    }
}
} // namespace

// Fib and Ar share the ion column's shift, which is converted to a displacement with the help of
// the link's maximum shift. Eb takes the SEM's shift, and any other kind gives 0.
double TScreenManager::GetBeamShiftXOfKind(int kind)
{
    if (kind == beamkind::Fib || kind == beamkind::Ar)
        return KyrCom ? beamgeometry::IonShiftToDisplacement(KyrCom->GetBeamShiftX(), KyrCom->GetMaxBeamShift()) : 0.0;
    return kind == beamkind::Eb ? semShift(true) : 0.0;
}

double TScreenManager::GetBeamShiftYOfKind(int kind)
{
    if (kind == beamkind::Fib || kind == beamkind::Ar)
        return KyrCom ? beamgeometry::IonShiftToDisplacement(KyrCom->GetBeamShiftY(), KyrCom->GetMaxBeamShift()) : 0.0;
    return kind == beamkind::Eb ? semShift(false) : 0.0;
}

double TScreenManager::GetScreenBeamShiftX(int screen)
{
    return GetBeamShiftXOfKind(RecordOf(screen)->BeamKind);
}

double TScreenManager::GetScreenBeamShiftY(int screen)
{
    return GetBeamShiftYOfKind(RecordOf(screen)->BeamKind);
}

void TScreenManager::RotateAndTiltCorrect(double& x, double& y, double angle, uint8_t direction, double tilt)
{
    beamgeometry::RotateAndTiltCorrect(x, y, angle, direction, tilt);
}

void TScreenManager::GetBeamStagePosition(double& x, double& y)
{
    // Cleared first, so that without a link the caller gets 0, 0 and not whatever the variables
    // held before.
    x = 0.0;
    y = 0.0;
    if (!KyrCom) {
        qCWarning(lcScreenManager) << "no instrument link: the stage point under the beam is not known";
        return;
    }
    const double sx = GetBeamShiftXOfKind(beamkind::Fib);
    const double sy = GetBeamShiftYOfKind(beamkind::Fib);
    const double a = GetScanRotAngleOfKind(beamkind::Fib);
    float px = 0, py = 0, pz = 0, pt = 0, pr = 0;
    KyrCom->GetStagePosition(px, py, pz, pt, pr);
    const TDoublePoint p = beamgeometry::BeamStagePosition(
        px, py, sx, sy, a, beamgeometry::ForeshortenedAxisOfTiltDirec(KyrCom->GetTiltDirec()), pt / 1000.0);
    x = p.X;
    y = p.Y;
}

// Gives the ion beam's shift alone, turned by the scan rotation and corrected for the stage tilt.
// GetBeamStagePosition starts from the same shift and rotation but also takes in the stage
// position.
void TScreenManager::GetRotatedBeamShift(double& x, double& y)
{
    x = 0.0;
    y = 0.0;
    if (!KyrCom)
        return;
    x = GetBeamShiftXOfKind(beamkind::Fib);
    y = GetBeamShiftYOfKind(beamkind::Fib);
    RotateAndTiltCorrect(x, y, GetScanRotAngleOfKind(beamkind::Fib),
        beamgeometry::ForeshortenedAxisOfTiltDirec(KyrCom->GetTiltDirec()), stageTiltDeg());
}

void TScreenManager::SetTiltCorrectionMode(uint8_t mode)
{
    if (mode == AfcMode)
        return;
    AfcMode = mode;
    // A new mode must take effect at the present magnification too, so the shortcut for an
    // unchanged magnification is not used.
    ApplyTiltCorrection(false);
}

double TScreenManager::GetDynFocusAmplitude(double tilt)
{
    const double columnAngle = BeamCtrl ? BeamCtrl->ColumnAngle : 55.0;
    double factor = 0.0;
    if (SemType() == kAType) {
        if (const TZSEMData* z = ZSemData())
            factor = z->GetDynFocusFactor();
    } else if (const TJSEMData* j = JSemData()) {
        factor = j->AfcTiltK;
    }
    const int index = KyrCom ? KyrCom->GetMagIndex2() : 0;
    return beamgeometry::DynFocusAmplitude(columnAngle, tilt, GetFovFactor(beamkind::Eb, index), factor);
}

// Sets the focus ramp from mode, scan rotation, tilt and magnification, or switches it off. It
// needs one of the two SEM options and a link, and otherwise changes nothing. With onlyOnMagChange
// it returns early while the magnification index equals the one last set.
void TScreenManager::ApplyTiltCorrection(bool onlyOnMagChange)
{
    if (!OptionInstalled(QStringLiteral("ASEM")) && !OptionInstalled(QStringLiteral("JSEM")))
        return;
    if (!KyrCom)
        return;
    const int32_t index = KyrCom->GetMagIndex2();
    if (onlyOnMagChange && index == LastDynFocusMagIndex)
        return;
    if (AfcMode == kAfcNone) {
        dynamicFocusOff();
        return;
    }
    // The scan rotation decides the direction of the ramp. Where the sign is 0, dynamic focus is
    // switched off, not run with an amplitude of 0.
    const int sign = beamgeometry::DynFocusSign(GetScanRotAngleOfKind(beamkind::Eb));
    if (sign == 0) {
        dynamicFocusOff();
        return;
    }
    // With the stage at 52 degrees the cross mode works with 142, the other ramping modes with 52.
    const double tilt = stageTiltDeg() + (AfcMode == kAfcCross ? kCrossTiltDeg : 0.0);
    const double amplitude = GetDynFocusAmplitude(tilt) * sign;
    if (SemType() == kAType) {
        TZSEMData* z = ZSemData();
        if (!z) {
            qCWarning(lcScreenManager) << "no A-type column data: dynamic focus not set";
            return;
        }
        // The amplitude goes in before the switch, so the ramp does not start with the previous
        // value. The A-type takes a whole number, hence the rounding; the J-type branch keeps the
        // fraction.
        z->SetDynFocusAmp(static_cast<int32_t>(Round(amplitude)));
        z->SetDynFocusOn(true);
    } else {
        TJSEMData* j = JSemData();
        if (!j) {
            qCWarning(lcScreenManager) << "no J-type column data: dynamic focus not set";
            return;
        }
        j->SetAfcScanK(amplitude);
        KyrCom->SetSemDynamicScan(true);
    }
    // Stored only once the focus has been set, so a magnification change that found no column data
    // is tried again on the next call.
    LastDynFocusMagIndex = index;
}

void TScreenManager::SetSemCenteringMode(uint8_t mode)
{
    if (mode == SemCenteringMode)
        return;
    SemCenteringMode = mode;
    ShowSideSemCentering(mode);
}

void TScreenManager::ResetBeamShift()
{
    if (!KyrCom) {
        qCWarning(lcScreenManager) << "no instrument link: beam shift not reset";
        return;
    }
    KyrCom->SetBeamShift(0.0, 0.0);
    // FollowIonShiftWithSem works from the ion beam's shift, so it has to come after the reset.
    if (OptionInstalled(QStringLiteral("Monitoring SEM")) && BeamCtrl)
        BeamCtrl->FollowIonShiftWithSem();
}

// Clears only the pan; the beam shift itself stays. Any SEM kind other than J-type and A-type is
// treated as the monitoring SEM.
void TScreenManager::ResetSemPanning()
{
    if (!OptionInstalled(QStringLiteral("Monitoring SEM")))
        return;
    switch (SemType()) {
    case kJType:
        if (TJSEMData* j = JSemData()) {
            j->SetPanShiftX(0.0);
            j->SetPanShiftY(0.0);
        }
        break;
    case kAType:
        if (TZSEMData* z = ZSemData()) {
            z->SetPanShiftX(0.0);
            z->SetPanShiftY(0.0);
        }
        break;
    default:
        if (TSEMData* m = MonitoringSemData()) {
            m->SetPanShiftX(0.0);
            m->SetPanShiftY(0.0);
        }
        break;
    }
}
