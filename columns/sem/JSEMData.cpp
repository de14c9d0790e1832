/*
 * Keeps the SEM column's condition and passes each change on to the instrument. A setter first
 * writes its field, changed to a magnitude or held within a limit where the quantity asks for it,
 * then hands the link call to jsemdata::send; read-back getters go through jsemdata::readBack with
 * the field as the fallback. Some setters reach further: the acceleration runs through the
 * field-emission source data, a low intermediate voltage moves the side panel's detectors, and the
 * SED ratio applies the contrast again. Several setters use values stored earlier, so Acc has to
 * be set before CL1 and CL2, and the beam shift before the pan shift.
 */
#include "columns/sem/JSEMData.h"
#include "columns/sem/JSEMDataLink.h"

#include <algorithm>
#include <cmath>

#include <QLoggingCategory>

#include "columns/ColumnFile.h"
#include "columns/tfe/TFEData.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Clock.h"
#include "screens/ioncondition/OverlayMessage.h"
#include "foundation/windows/SideStrip.h"

Q_LOGGING_CATEGORY(lcJSemData, "kyr.columns.jsem")

namespace jsemdata
{
// Detector indexes of the link's contrast and brightness channels.
constexpr uint8_t kDetectorR = 0;
constexpr uint8_t kDetectorL = 1;
constexpr uint8_t kDetectorW = 2;
// The full weight of the add image's two SE signals.
constexpr double kFullSedWeight = 1.6;
// A column read-back below this (kV) means the acceleration is on.
constexpr double kAccelerationOnBelow = -0.3;

// The pan shift that keeps beam shift plus pan within the limit.
double limitedPan(double beam, double pan)
{
    // With a beam shift of 15 and a pan of 10 the sum of 25 is too large, so the pan becomes 20 -
    // 15 = 5. The beam shift itself is never changed here.
    if (beam + pan > TJSEMData::kShiftLimit)
        return TJSEMData::kShiftLimit - beam;
    // The same on the negative side: beam -18 and pan -5 give a pan of -2.
    if (beam + pan < -TJSEMData::kShiftLimit)
        return -TJSEMData::kShiftLimit - beam;
    return pan;
}
} // namespace jsemdata

TJSEMData::TJSEMData() : CreateTime(Now()) { }

void TJSEMData::Assign(const TJSEMData& source)
{
    // Without this, assigning a record to itself would still give it a new author and creation
    // time.
    if (&source == this)
        return;
    // The whole record is copied and the exceptions are put back from this snapshot. A field added
    // to the class is therefore copied with the condition unless it is also restored below.
    const TJSEMData kept = *this;
    *this = source;
    // What belongs to this record rather than to the condition stays.
    FileName = kept.FileName;
    FactorFileName = kept.FactorFileName;
    VExt = kept.VExt;
    AfcOffset = kept.AfcOffset;
    AfcScanK = kept.AfcScanK;
    AfcOLRate = kept.AfcOLRate;
    AfcTiltK = kept.AfcTiltK;
    AfcBipolar = kept.AfcBipolar;
    HRDeltaZ = kept.HRDeltaZ;
    HRTiltDeltaY = kept.HRTiltDeltaY;
    HRMinTilt = kept.HRMinTilt;
    HRMaxTilt = kept.HRMaxTilt;
    // SedRatio is copied but the ratio last loaded is not, so SaveSedRatio still compares with
    // what this record read from its file.
    SedRatioLoaded = kept.SedRatioLoaded;
    FactorChanged = kept.FactorChanged;
    Author = ColumnFileAuthor();
    CreateTime = Now();
}

// ---------------------------------------------------------------- lenses and voltages

void TJSEMData::SetWD(double mm)
{
    WD = mm;
    jsemdata::send([mm](TKyrCom& c) { c.SetJSemWD(mm); });
}

void TJSEMData::SetAccValue(double kV)
{
    // The sign is dropped, so -15 and 15 both store 15; the limits and ratios below rely on Acc
    // not being negative.
    Acc = std::fabs(kV);
}

void TJSEMData::SetAcc(double kV)
{
    Acc = std::fabs(kV);
    jsemdata::send([this](TKyrCom& c) { c.SetJSemVAcc(Acc); });
    // The acceleration value doubles as the CL1 target here; the CL1 field keeps its old value.
    runAcceleration(Acc);
}

void TJSEMData::SetAccAndCL1(double accKV, double cl1KV)
{
    Acc = std::fabs(accKV);
    CL1 = std::fabs(cl1KV);
    jsemdata::send([this](TKyrCom& c) { c.SetJSemVAcc(Acc); });
    // Unlike in SetAcc, the CL1 target is the requested CL1, which is stored above but not sent
    // from here.
    runAcceleration(CL1);
}

void TJSEMData::runAcceleration(double cl1Target)
{
    // The acceleration runs through the field-emission source data; a
    // column without them keeps the value stored and sent.
    TTFEData* tfe = maintewindow::TFEData();
    if (!tfe)
        return;
    // Both targets are in place before the display is refreshed and the acceleration switched, so
    // a run that starts below already goes to the new values.
    tfe->TargetAccV = Acc;
    tfe->TargetCL1 = cl1Target;
    maintewindow::ShowTFEData();
    // On, the acceleration runs to the new targets; off, the column stays
    // switched off. A column below the on-threshold is switched on.
    const bool on = (KyrCom && KyrCom->GetMSemAccV() < jsemdata::kAccelerationOnBelow)
        || maintewindow::TFEAccelerationAsked();
    // The read-back is negative while the acceleration is on: -15 is below -0.3 and counts as on,
    // while -0.1 leaves the decision to whether the acceleration has been asked for. Without a
    // link that request alone decides.
    maintewindow::SwitchTFEAcceleration(on);
}

void TJSEMData::SetCL1(double kV)
{
    double value = kV;
    // With Acc at 5 a request of 8 becomes 6. The bound comes from the stored Acc, so a new
    // acceleration has to be set before CL1.
    if (std::fabs(value) > Acc + 1.0)
        value = Acc + 1.0;
    CL1 = std::fabs(value);
    jsemdata::send([value](TKyrCom& c) { c.SetJSemCL1(value); });
}

double TJSEMData::GetCL1() const
{
    // The sign is removed from the read-back so that it compares with the field, which holds a
    // magnitude.
    return jsemdata::readBack(CL1, [](TKyrCom& c) { return std::fabs(c.GetJSemCL1()); });
}

void TJSEMData::SetCL2(double kV)
{
    CL2 = kV;
    // The column takes CL2 scaled to the maximum voltage: with Acc 10 and a maximum of 30, a CL2
    // of 3 goes out as 9. Near zero acceleration 0 is sent, which avoids dividing by zero, while
    // the field keeps the requested value. The scale uses Acc as it is at this call, so Acc comes
    // first.
    jsemdata::send([this, kV](TKyrCom& c) { c.SetJSemCL2(Acc < 0.001 ? 0.0 : kV * c.GetSemUeMax() / Acc); });
}

double TJSEMData::GetCL2() const
{
    // Undoes the scaling of SetCL2: 9 * 10 / 30 = 3. With Acc at 0 the read-back gives 0, whatever
    // the field holds.
    return jsemdata::readBack(CL2, [this](TKyrCom& c) { return std::fabs(c.GetJSemCL2() * Acc / c.GetSemUeMax()); });
}

void TJSEMData::SetCL3(double percent)
{
    CL3 = percent;
    jsemdata::send([percent](TKyrCom& c) { c.SetJSemCL3(percent); });
}

double TJSEMData::GetCL3() const
{
    return jsemdata::readBack(CL3, [](TKyrCom& c) { return c.GetJSemCL3(); });
}

void TJSEMData::SetACL(double kV)
{
    ACL = kV;
    jsemdata::send([kV](TKyrCom& c) { c.SetJSemACL(kV); });
}

double TJSEMData::GetACL() const
{
    return jsemdata::readBack(ACL, [](TKyrCom& c) { return c.GetJSemACL(); });
}

void TJSEMData::SetVInt(double kV)
{
    VInt = kV;
    jsemdata::send([kV](TKyrCom& c) { c.SetJSemVInt(kV); });
    // Exactly 1.0 kV still leaves the detectors alone. The voltage has been sent by this point, so
    // the return skips only the detector change.
    if (kV >= 1.0 || !SideStripWindow())
        return;
    // Below 1 kV the upper detectors see no signal: both of the side panel's
    // detector selections go to "Lower".
    const int sem = SideSemDetector();
    const int fib = SideFibDetector();
    const bool semLower = sem == 0;
    const bool fibLower = fib == 0;
    // A negative index from either side leaves both selections as they are, and no notice appears
    // when both are already on index 0.
    if (sem < 0 || fib < 0 || (semLower && fibLower))
        return;
    // Each side is selected only if it has to change, so one already at "Lower" is not selected a
    // second time; a single notice covers either or both.
    if (!semLower)
        SelectSideSemDetector(0);
    if (!fibLower)
        SelectSideFibDetector(0);
    ShowTimedMessage(QStringLiteral("Detector is changed to Lower"), 2);
}

void TJSEMData::SetStigmaX(double percent)
{
    StigmaX = percent;
    jsemdata::send([percent](TKyrCom& c) { c.SetJSemStigmaX(percent); });
}

void TJSEMData::SetStigmaY(double percent)
{
    StigmaY = percent;
    jsemdata::send([percent](TKyrCom& c) { c.SetJSemStigmaY(percent); });
}

double TJSEMData::GetStigmaX() const
{
    return jsemdata::readBack(StigmaX, [](TKyrCom& c) { return c.GetJSemStigmaX(); });
}

double TJSEMData::GetStigmaY() const
{
    return jsemdata::readBack(StigmaY, [](TKyrCom& c) { return c.GetJSemStigmaY(); });
}

void TJSEMData::SetAFC(double percent)
{
    AFC = percent;
    jsemdata::send([percent](TKyrCom& c) { c.SetJSemAFC(percent); });
}

double TJSEMData::GetAFC() const
{
    return jsemdata::readBack(AFC, [](TKyrCom& c) { return c.GetJSemAFC(); });
}

void TJSEMData::SetOL(double percent)
{
    OL = percent;
    jsemdata::send([percent](TKyrCom& c) { c.SetJSemOL(percent); });
}

double TJSEMData::GetOL() const
{
    return jsemdata::readBack(OL, [](TKyrCom& c) { return c.GetJSemOL(); });
}

void TJSEMData::SetVS(double volts)
{
    VS = volts;
    jsemdata::send([volts](TKyrCom& c) { c.SetJSemVS(volts); });
}

// ---------------------------------------------------------------- image levels

void TJSEMData::SetContrast(double value)
{
    Contrast = value;
    jsemdata::send([value](TKyrCom& c) { c.SetContrast(value); });
}

void TJSEMData::SetBrightness(double value)
{
    Brightness = value;
    jsemdata::send([value](TKyrCom& c) { c.SetBrightness(value); });
}

double TJSEMData::GetContrast() const
{
    return jsemdata::readBack(Contrast, [](TKyrCom& c) { return c.GetContrast(); });
}

double TJSEMData::GetBrightness() const
{
    return jsemdata::readBack(Brightness, [](TKyrCom& c) { return c.GetBrightness(); });
}

namespace jsemdata
{
// Takes the field by reference, so the six detector setters share the same store-then-send order
// and differ only in field and channel.
void setDetectorContrast(double& field, uint8_t detector, double volts)
{
    field = volts;
    send([detector, volts](TKyrCom& c) { c.SetDetectorContrast(detector, volts); });
}
void setDetectorBrightness(double& field, uint8_t detector, double volts)
{
    field = volts;
    send([detector, volts](TKyrCom& c) { c.SetDetectorBrightness(detector, volts); });
}
// The field comes in by value as the fallback for readBack; reading does not change the record.
double detectorContrast(double field, uint8_t detector)
{
    return readBack(field, [detector](TKyrCom& c) { return c.GetDetectorContrast(detector); });
}
double detectorBrightness(double field, uint8_t detector)
{
    return readBack(field, [detector](TKyrCom& c) { return c.GetDetectorBrightness(detector); });
}
} // namespace jsemdata

// The channel numbers run R 0, L 1, W 2, not in the order of the methods here. A setter and its
// getter have to name the same channel, or the value read back belongs to another detector.
void TJSEMData::SetContrastL(double v) { jsemdata::setDetectorContrast(ContrastL, jsemdata::kDetectorL, v); }
void TJSEMData::SetContrastR(double v) { jsemdata::setDetectorContrast(ContrastR, jsemdata::kDetectorR, v); }
void TJSEMData::SetContrastW(double v) { jsemdata::setDetectorContrast(ContrastW, jsemdata::kDetectorW, v); }
void TJSEMData::SetBrightnessL(double v) { jsemdata::setDetectorBrightness(BrightnessL, jsemdata::kDetectorL, v); }
void TJSEMData::SetBrightnessR(double v) { jsemdata::setDetectorBrightness(BrightnessR, jsemdata::kDetectorR, v); }
void TJSEMData::SetBrightnessW(double v) { jsemdata::setDetectorBrightness(BrightnessW, jsemdata::kDetectorW, v); }
double TJSEMData::GetContrastL() const { return jsemdata::detectorContrast(ContrastL, jsemdata::kDetectorL); }
double TJSEMData::GetContrastR() const { return jsemdata::detectorContrast(ContrastR, jsemdata::kDetectorR); }
double TJSEMData::GetContrastW() const { return jsemdata::detectorContrast(ContrastW, jsemdata::kDetectorW); }
double TJSEMData::GetBrightnessL() const { return jsemdata::detectorBrightness(BrightnessL, jsemdata::kDetectorL); }
double TJSEMData::GetBrightnessR() const { return jsemdata::detectorBrightness(BrightnessR, jsemdata::kDetectorR); }
double TJSEMData::GetBrightnessW() const { return jsemdata::detectorBrightness(BrightnessW, jsemdata::kDetectorW); }

void TJSEMData::SetScanRotOffset(double degrees)
{
    double angle = degrees;
    // Whole turns are taken off one at a time and the sign of the request is kept, so -400 becomes
    // -40 and not 320. The strict comparison leaves 360 and -360 as they are.
    while (angle > 360.0)
        angle -= 360.0;
    while (angle < -360.0)
        angle += 360.0;
    ScanRotOffset = angle;
    jsemdata::send([angle](TKyrCom& c) { c.SetSemScanRotOffset(angle); });
}

// ---------------------------------------------------------------- AFC

void TJSEMData::SetAfcDefXK(double v)
{
    AfcDefXK = v;
    jsemdata::send([v](TKyrCom& c) { c.SetJSemAfcDefXK(v); });
    // The mark comes last, so a link call that raises leaves FactorChanged as it was although the
    // field is already new.
    markFactor();
}

void TJSEMData::SetAfcDefYK(double v)
{
    AfcDefYK = v;
    jsemdata::send([v](TKyrCom& c) { c.SetJSemAfcDefYK(v); });
    markFactor();
}

void TJSEMData::SetAfcStigXK(double v)
{
    AfcStigXK = v;
    jsemdata::send([v](TKyrCom& c) { c.SetJSemAfcStigXK(v); });
    markFactor();
}

void TJSEMData::SetAfcStigYK(double v)
{
    AfcStigYK = v;
    jsemdata::send([v](TKyrCom& c) { c.SetJSemAfcStigYK(v); });
    markFactor();
}

// This setter and the three after it do not mark FactorChanged, and Assign leaves their fields
// with the record, unlike the four deflection and stigma factors above.
void TJSEMData::SetAfcOffset(double percent)
{
    AfcOffset = percent;
    jsemdata::send([percent](TKyrCom& c) { c.SetJSemAFCOffset(percent); });
}

void TJSEMData::SetAfcScanK(double value)
{
    AfcScanK = value;
    jsemdata::send([value](TKyrCom& c) { c.SetSemAfcScanK(value); });
}

void TJSEMData::SetAfcOLRate(double value)
{
    AfcOLRate = value;
    jsemdata::send([value](TKyrCom& c) { c.SetSemAfcOLRate(value); });
}

void TJSEMData::SetAfcBipolar(bool bipolar)
{
    AfcBipolar = bipolar;
    jsemdata::send([bipolar](TKyrCom& c) { c.SetSemAfcBipolar(bipolar); });
}

// ---------------------------------------------------------------- SED

void TJSEMData::SetSedK1(double v)
{
    SedK1 = v;
    jsemdata::send([v](TKyrCom& c) { c.SetSedK1(v); });
}
void TJSEMData::SetSedK2(double v)
{
    SedK2 = v;
    jsemdata::send([v](TKyrCom& c) { c.SetSedK2(v); });
}
void TJSEMData::SetSedK3(double v)
{
    SedK3 = v;
    jsemdata::send([v](TKyrCom& c) { c.SetSedK3(v); });
}
void TJSEMData::SetSedK4(double v)
{
    SedK4 = v;
    jsemdata::send([v](TKyrCom& c) { c.SetSedK4(v); });
}
void TJSEMData::SetSedA1(double v)
{
    SedA1 = v;
    jsemdata::send([v](TKyrCom& c) { c.SetSedA1(v); });
}
void TJSEMData::SetSedA2(double v)
{
    SedA2 = v;
    jsemdata::send([v](TKyrCom& c) { c.SetSedA2(v); });
}
void TJSEMData::SetSedA3(double v)
{
    SedA3 = v;
    jsemdata::send([v](TKyrCom& c) { c.SetSedA3(v); });
}
void TJSEMData::SetSedA4(double v)
{
    SedA4 = v;
    jsemdata::send([v](TKyrCom& c) { c.SetSedA4(v); });
}

void TJSEMData::SetSedRatio(double percent)
{
    // Without a link there is no contrast to carry over, so only the ratio is stored.
    if (!KyrCom) {
        SedRatio = percent;
        return;
    }
    // The contrast is taken before the new weights change what it means.
    const double contrast = KyrCom->GetContrast();
    SedRatio = percent;
    // The two weights always add up to 1.6: a ratio of 50 gives 0.8 and 0.8, a ratio of 30 gives
    // 0.48 and 1.12.
    KyrCom->SetSedAddRatio(percent / 100.0 * jsemdata::kFullSedWeight,
        (100.0 - percent) / 100.0 * jsemdata::kFullSedWeight);
    // The contrast taken from the link is sent back as it was; the record's own Contrast field
    // plays no part.
    KyrCom->SetContrast(contrast);
}

// ---------------------------------------------------------------- beam shift and pan shift

double TJSEMData::limitedSum(double a, double b)
{
    // Limits only what is sent: 15 + 10 gives 20, and the two stored shifts stay as they are.
    return std::clamp(a + b, -kShiftLimit, kShiftLimit);
}

void TJSEMData::SetBeamShiftX(double value)
{
    // The beam shift is stored in full even when the sum is too large: 18 with a pan of 5 sends
    // -20 and keeps both values. The pan gives way only when a pan setter runs next.
    BeamShiftX = value;
    jsemdata::send([this](TKyrCom& c) { c.SetSemBeamShiftX(-limitedSum(BeamShiftX, PanShiftX)); });
}

void TJSEMData::SetBeamShiftY(double value)
{
    BeamShiftY = value;
    jsemdata::send([this](TKyrCom& c) { c.SetSemBeamShiftY(-limitedSum(BeamShiftY, PanShiftY)); });
}

void TJSEMData::SetBeamShiftXY(double x, double y)
{
    BeamShiftX = x;
    BeamShiftY = y;
    jsemdata::send([this](TKyrCom& c) {
        // Both axes go out in one call, so the column never holds a new X with an old Y.
        c.SetSemBeamShift(-limitedSum(BeamShiftX, PanShiftX), -limitedSum(BeamShiftY, PanShiftY));
    });
}

void TJSEMData::SetPanShiftX(double value)
{
    // The pan is cut against the stored beam shift: with a beam shift of 18 a request of 5 is
    // stored as 2, and GetPanShiftX then returns 2.
    PanShiftX = jsemdata::limitedPan(BeamShiftX, value);
    jsemdata::send([this](TKyrCom& c) { c.SetSemBeamShiftX(-limitedSum(BeamShiftX, PanShiftX)); });
}

void TJSEMData::SetPanShiftY(double value)
{
    PanShiftY = jsemdata::limitedPan(BeamShiftY, value);
    jsemdata::send([this](TKyrCom& c) { c.SetSemBeamShiftY(-limitedSum(BeamShiftY, PanShiftY)); });
}

void TJSEMData::SetPanShiftXY(double x, double y)
{
    // Each axis is limited by itself, so a cut in X leaves the requested Y untouched and the
    // direction of the pan can change.
    PanShiftX = jsemdata::limitedPan(BeamShiftX, x);
    PanShiftY = jsemdata::limitedPan(BeamShiftY, y);
    jsemdata::send([this](TKyrCom& c) {
        c.SetSemBeamShift(-limitedSum(BeamShiftX, PanShiftX), -limitedSum(BeamShiftY, PanShiftY));
    });
}
