/*
 * Holds the A-type column's optics settings and passes them to the column through the CAN link. A
 * typical setter stores the value in the record and then sends it if CANCom exists; a typical
 * read-back refreshes the record from the link, so without a link the record answers alone. Each
 * alignment word sent is the sum of a working part and an "At" part, wrapped to 16 bits. Aperture
 * records and beam conditions are applied group by group with pauses, and their order matters
 * because later groups overwrite or build on earlier ones. Beam shift and pan shift share one
 * limit and one output.
 */
#include "columns/asem/ZSEMData.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QLoggingCategory>

#include "columns/ColumnFile.h"
#include "columns/GuiLink.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/StripControls.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

Q_LOGGING_CATEGORY(lcZSemData, "kyr.columns.asem.data")

namespace zsemdata
{
int16_t wrapWord(int32_t value)
{
    return TZSEMData::ColumnWord(value);
}

// A computed output (beam shift) held inside the word rather than wrapped,
// so that an extreme value never flips the beam to the other side.
int16_t clampWord(double value)
{
    // Rounds before limiting, so 32767.4 gives 32767 and 40000 gives 32767 as well, where wrapWord
    // would give -25536.
    const double r = std::nearbyint(value);
    return static_cast<int16_t>(std::clamp(r, static_cast<double>(std::numeric_limits<int16_t>::min()),
        static_cast<double>(std::numeric_limits<int16_t>::max())));
}

// A computed 32-bit value (volts, magnification number, tenths of a degree)
// held inside its range: a file may hold any finite number.
int32_t roundedInt(double value)
{
    // The value must be a number: clamp lets NaN through, and converting NaN to an integer is
    // undefined. SetAcc turns such values away before it calls this.
    const double r = std::nearbyint(value);
    return static_cast<int32_t>(std::clamp(r, static_cast<double>(std::numeric_limits<int32_t>::min()),
        static_cast<double>(std::numeric_limits<int32_t>::max())));
}

// Runs from the widest field to the narrowest. SetMagIndex divides by these entries, so a higher
// index gives a higher magnification, and no entry may be zero.
constexpr std::array<double, 24> kFieldOfView { 3.0, 1.875, 1.5, 1.0, 0.75, 0.5, 0.3, 0.1875, 0.15, 0.1, 0.075,
    0.05, 0.03, 0.01875, 0.015, 0.01, 0.0075, 0.005, 0.003, 0.001875, 0.0015, 0.001, 0.00075, 0.0005 };

void showAccText(int32_t volts)
{
    ShowStripsAsemAcc(QString::number(static_cast<uint32_t>(volts)));
}

// The item counts from 0 while aperture numbers count from 1, so callers pass the number less one.
void showApertureItem(int item)
{
    ShowStripsAsemAperture(item);
}

// Reads start-up files whose refusal must not stop the start: the message
// names file and key, and the defaults stay.
template <typename F> void loadReported(const char* what, F load)
{
    // Only a refused column file is caught; another exception still leaves the constructor.
    try {
        load();
    } catch (const EColumnFileError& e) {
        qCWarning(lcZSemData) << what << "refused:" << e.Message();
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    }
}
} // namespace zsemdata

using zsemdata::clampWord;
using zsemdata::wrapWord;

TZSEMData::TZSEMData()
    : CreateTime(Now())
    , SequenceTimer(std::make_unique<TTimer>())
{
    SequenceTimer->setInterval(kSequenceIntervalMs);
    SequenceTimer->setEnabled(false);
    SequenceTimer->OnTimer = [this] { SequenceTimerTick(); };
    const QString home = ColumnsHomePath();
    // Each load is guarded by itself, so one refused file does not keep the next from being read.
    zsemdata::loadReported("base aperture data", [&] { LoadBaseAPData(JoinPath(home, kBaseAPFile)); });
    zsemdata::loadReported("last aperture data", [&] { LoadLastAPData(JoinPath(home, kLastAPFile)); });
    zsemdata::loadReported("beam conditions", [&] { LoadBeamConditions(); });
}

TZSEMData::~TZSEMData()
{
    // A destructor is noexcept by default, so a file error leaving it would end the program; it is
    // logged instead.
    try {
        SaveBeamConditions();
    } catch (const EColumnFileError& e) {
        qCWarning(lcZSemData) << "beam conditions not saved:" << e.Message();
    }
}

// Keeps the low 16 bits and reads them as signed: 40000 becomes 40000 - 65536 = -25536, and -1
// stays -1.
int16_t TZSEMData::ColumnWord(int32_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

const TZSEMBeamCond* TZSEMData::Condition(int index) const
{
    // Shares the range check of the other overload, which only looks the entry up, so casting
    // const away changes nothing.
    return const_cast<TZSEMData*>(this)->Condition(index);
}

// Mode and aperture both count from 1 and are shifted to array positions here. Outside the ranges
// the result is nullptr, which callers must test; the pointer refers into this record, so edits
// through it are kept.
TZSEMApData* TZSEMData::Aperture(int mode, int ap)
{
    if (mode < kNormalMode || mode > kHighCurrentMode || ap < 1 || ap > kApertures)
        return nullptr;
    return &ApData[static_cast<size_t>(mode - 1)][static_cast<size_t>(ap - 1)];
}

TZSEMBeamCond* TZSEMData::Condition(int index)
{
    if (index < kFirstCondition || index > kLastCondition)
        return nullptr;
    return &BeamCond[static_cast<size_t>(index - kFirstCondition)];
}

// Any index outside the table, negative ones included, gives the last and narrowest field, never
// zero.
double TZSEMData::FieldOfView(int index)
{
    if (index < 0 || index >= static_cast<int>(zsemdata::kFieldOfView.size()))
        return zsemdata::kFieldOfView.back();
    return zsemdata::kFieldOfView[static_cast<size_t>(index)];
}

// Copies the optics settings in memory only: nothing is sent to the column. The creation time
// becomes now rather than that of the source, and the magnification index, scan rotation and the
// beam and pan shifts are left as they were.
void TZSEMData::Assign(const TZSEMData& s)
{
    CreateTime = Now();
    Comment = s.Comment;
    WD = s.WD;
    Acc = s.Acc;
    Ip = s.Ip;
    BeamSize = s.BeamSize;
    CLMode = s.CLMode;
    ApNo = s.ApNo;
    StigmaX = s.StigmaX;
    StigmaY = s.StigmaY;
    OL = s.OL;
    OLFine = s.OLFine;
    GunAlignAtX = s.GunAlignAtX;
    GunAlignAtY = s.GunAlignAtY;
    ApAlignAtX = s.ApAlignAtX;
    ApAlignAtY = s.ApAlignAtY;
    GunAlignX = s.GunAlignX;
    GunAlignY = s.GunAlignY;
    ApAlignX = s.ApAlignX;
    ApAlignY = s.ApAlignY;
    MagCoef = s.MagCoef;
    ShiftK = s.ShiftK;
    ShiftKY = s.ShiftKY;
}

// ---------------------------------------------------------------- read-backs

int32_t TZSEMData::GetWD()
{
    // With a link the record's field is refreshed on the way, so later code that reads WD directly
    // sees the column's value; without one the last stored value is returned.
    if (CANCom)
        WD = CANCom->GetWD();
    return WD;
}

int32_t TZSEMData::GetOL()
{
    if (CANCom)
        OL = CANCom->GetOL();
    return OL;
}

int32_t TZSEMData::GetOLFine()
{
    if (CANCom)
        OLFine = CANCom->GetOLFine();
    return OLFine;
}

int32_t TZSEMData::GetStigmaX()
{
    if (CANCom)
        StigmaX = CANCom->GetStigmaX();
    return StigmaX;
}

int32_t TZSEMData::GetStigmaY()
{
    if (CANCom)
        StigmaY = CANCom->GetStigmaY();
    return StigmaY;
}

int32_t TZSEMData::GetGunAlignX()
{
    // The link holds the sum of both parts, so the "At" part is taken off. Wrapping undoes an
    // overflow in the sum: 30000 + 10000 is sent as -25536, and -25536 - 10000 = -35536 wraps back
    // to 30000.
    if (CANCom)
        GunAlignX = wrapWord(CANCom->GetGunAlignX() - GunAlignAtX);
    return GunAlignX;
}

int32_t TZSEMData::GetGunAlignY()
{
    if (CANCom)
        GunAlignY = wrapWord(CANCom->GetGunAlignY() - GunAlignAtY);
    return GunAlignY;
}

int32_t TZSEMData::GetApAlignX()
{
    if (CANCom)
        ApAlignX = wrapWord(CANCom->GetApAlignX() - ApAlignAtX);
    return ApAlignX;
}

int32_t TZSEMData::GetApAlignY()
{
    if (CANCom)
        ApAlignY = wrapWord(CANCom->GetApAlignY() - ApAlignAtY);
    return ApAlignY;
}

// Unlike the read-backs above, this leaves the record's own CLMode alone: SetApertureNo compares
// the two to see whether the mode must still be sent.
int32_t TZSEMData::GetCLMode() const
{
    return CANCom ? CANCom->CLMode : CLMode;
}

int32_t TZSEMData::GetApertureNo() const
{
    return CANCom ? CANCom->ApNo : ApNo;
}

int32_t TZSEMData::GetVInt()
{
    if (CANCom)
        VInt = CANCom->LinerSet;
    return VInt;
}

// A word of 65436 becomes 65436 - 65536 = -100, which is -10.0 degrees. Without a link the last
// angle set is returned.
double TZSEMData::GetScanRotation()
{
    if (!CANCom)
        return ScanRotation;
    // Tenths of a degree in a 16-bit word that reads back unsigned.
    ScanRotation = wrapWord(CANCom->GetScanRotation()) / 10.0;
    return ScanRotation;
}

bool TZSEMData::GetDynFocusOn() const
{
    return CANCom && CANCom->DynFocusOn;
}

// ---------------------------------------------------------------- plain setters

void TZSEMData::SetWD(int32_t nm)
{
    WD = nm;
    if (CANCom)
        CANCom->SetWD(nm);
}

void TZSEMData::SetOL(int32_t v)
{
    OL = v;
    if (CANCom)
        CANCom->SetOL(v);
}

void TZSEMData::SetOLFine(int32_t v)
{
    OLFine = v;
    // The record keeps the full value while the link gets the wrapped word; SetOL sends its value
    // unwrapped.
    if (CANCom)
        CANCom->SetOLFine(wrapWord(v));
}

void TZSEMData::SetStigmaX(int32_t v)
{
    StigmaX = v;
    if (CANCom)
        CANCom->SetStigmaX(wrapWord(v));
}

void TZSEMData::SetStigmaY(int32_t v)
{
    StigmaY = v;
    if (CANCom)
        CANCom->SetStigmaY(wrapWord(v));
}

// ---------------------------------------------------------------- alignment

void TZSEMData::SetGunAlignX(int32_t v)
{
    // The record keeps the working part alone and only the word sent includes the "At" part, which
    // is why GetGunAlignX subtracts it again.
    GunAlignX = v;
    if (CANCom)
        CANCom->SetGunAlignX(wrapWord(v + GunAlignAtX));
}

void TZSEMData::SetGunAlignY(int32_t v)
{
    GunAlignY = v;
    if (CANCom)
        CANCom->SetGunAlignY(wrapWord(v + GunAlignAtY));
}

void TZSEMData::SetGunAlignXY(int32_t x, int32_t y)
{
    GunAlignX = x;
    GunAlignY = y;
    if (CANCom)
        CANCom->SetGunAlignXY(wrapWord(x + GunAlignAtX), wrapWord(y + GunAlignAtY));
}

void TZSEMData::SetApAlignX(int32_t v)
{
    ApAlignX = v;
    if (CANCom)
        CANCom->SetApAlignX(wrapWord(v + ApAlignAtX));
}

void TZSEMData::SetApAlignY(int32_t v)
{
    ApAlignY = v;
    if (CANCom)
        CANCom->SetApAlignY(wrapWord(v + ApAlignAtY));
}

void TZSEMData::SetApAlignXY(int32_t x, int32_t y)
{
    ApAlignX = x;
    ApAlignY = y;
    // This call carries the aperture number with the two words, so ApNo must already be the
    // aperture in use.
    if (CANCom)
        CANCom->SetApAlign(ApNo, wrapWord(x + ApAlignAtX), wrapWord(y + ApAlignAtY));
}

void TZSEMData::SetGunAlignAtX(int32_t v)
{
    // Moves the other half of the sum: the working part stays and the column gets the new total,
    // so the beam moves by the change in v.
    GunAlignAtX = v;
    if (CANCom)
        CANCom->SetGunAlignX(wrapWord(GunAlignX + v));
}

void TZSEMData::SetGunAlignAtY(int32_t v)
{
    GunAlignAtY = v;
    if (CANCom)
        CANCom->SetGunAlignY(wrapWord(GunAlignY + v));
}

void TZSEMData::SetGunAlignAtXY(int32_t x, int32_t y)
{
    GunAlignAtX = x;
    GunAlignAtY = y;
    if (CANCom)
        CANCom->SetGunAlignXY(wrapWord(GunAlignX + x), wrapWord(GunAlignY + y));
}

void TZSEMData::SetApAlignAtX(int32_t v)
{
    ApAlignAtX = v;
    if (CANCom)
        CANCom->SetApAlignX(wrapWord(ApAlignX + v));
}

void TZSEMData::SetApAlignAtY(int32_t v)
{
    ApAlignAtY = v;
    if (CANCom)
        CANCom->SetApAlignY(wrapWord(ApAlignY + v));
}

void TZSEMData::SetApAlignAtXY(int32_t x, int32_t y)
{
    ApAlignAtX = x;
    ApAlignAtY = y;
    if (CANCom)
        CANCom->SetApAlign(ApNo, wrapWord(ApAlignX + x), wrapWord(ApAlignY + y));
}

// Takes the column's present word as right and solves for the "At" part: word 1200 with working
// part 200 gives 1000. Nothing is sent, so the beam stays where it is.
int32_t TZSEMData::AdoptGunAlignAtX()
{
    if (CANCom)
        GunAlignAtX = wrapWord(CANCom->GetGunAlignX() - GunAlignX);
    return GunAlignAtX;
}

int32_t TZSEMData::AdoptGunAlignAtY()
{
    if (CANCom)
        GunAlignAtY = wrapWord(CANCom->GetGunAlignY() - GunAlignY);
    return GunAlignAtY;
}

int32_t TZSEMData::AdoptApAlignAtX()
{
    if (CANCom)
        ApAlignAtX = wrapWord(CANCom->GetApAlignX() - ApAlignX);
    return ApAlignAtX;
}

int32_t TZSEMData::AdoptApAlignAtY()
{
    if (CANCom)
        ApAlignAtY = wrapWord(CANCom->GetApAlignY() - ApAlignY);
    return ApAlignAtY;
}

// ---------------------------------------------------------------- condenser mode and aperture

void TZSEMData::showHighCurrent(int mode)
{
    ShowStripsAsemHighCurrent(mode == kHighCurrentMode);
}

void TZSEMData::ApplyApertureData(int mode, int ap)
{
    const TZSEMApData* rec = Aperture(mode, ap);
    if (!rec)
        return;
    // Copied: a check box's handler below may reach this record again.
    const TZSEMApData r = *rec;
    // The mode goes first, and only when the link has another one, before the alignments that
    // belong to it.
    if (CANCom && mode != CANCom->CLMode) {
        CLMode = mode;
        CANCom->SetCLMode(mode);
        showHighCurrent(mode);
    }
    Sleep(kApplyStepMs);
    // The "At" parts must be in place before SetGunAlignXY, which adds them to the words it sends.
    GunAlignAtX = r.GunAlignAtX;
    GunAlignAtY = r.GunAlignAtY;
    SetGunAlignXY(r.GunAlignX, r.GunAlignY);
    Sleep(kApplyStepMs);
    // The fields are set directly because SetApAlignXY would send for ApNo, while this method was
    // asked for `ap`.
    ApAlignAtX = r.ApAlignAtX;
    ApAlignAtY = r.ApAlignAtY;
    ApAlignX = r.ApAlignX;
    ApAlignY = r.ApAlignY;
    if (CANCom)
        CANCom->SetApAlign(ap, wrapWord(ApAlignX + ApAlignAtX), wrapWord(ApAlignY + ApAlignAtY));
    Sleep(kApplyStepMs);
    if (CANCom)
        CANCom->SetStigBalance(r.StigBalXP, r.StigBalYP, r.StigBalXM, r.StigBalYM);
    Sleep(kApplyStepMs);
    // Both axes go in one call after the balance; without a link the record still takes them.
    StigmaX = r.StigmaX;
    StigmaY = r.StigmaY;
    if (CANCom)
        CANCom->SetStigmaXY(wrapWord(StigmaX), wrapWord(StigmaY));
}

void TZSEMData::SetCLMode(int32_t mode)
{
    CLMode = mode;
    // Compared with the link's mode, since the record's own was overwritten on entry and would
    // always match. Without a link only the record changes.
    if (!CANCom || mode == CANCom->CLMode)
        return;
    ApplyApertureData(mode, ApNo);
    // ApplyApertureData does nothing when ApNo is no valid aperture, so the mode is sent here to
    // reach the column in that case too.
    CANCom->SetCLMode(CLMode);
    if (mode == kNormalMode || mode == kHighCurrentMode)
        showHighCurrent(mode);
}

void TZSEMData::SetApertureNo(int32_t n)
{
    // The same number is skipped only if the link, when there is one, also has the record's mode.
    // A caller may therefore set CLMode first and call this with an unchanged number to have both
    // applied.
    if (n == ApNo && (!CANCom || CANCom->CLMode == CLMode))
        return;
    ApNo = n;
    if (CANCom) {
        CANCom->SetApNo(n);
        if (CANCom->CLMode != CLMode) {
            CANCom->SetCLMode(CLMode);
            showHighCurrent(CLMode);
        }
    }
    ApplyApertureData(CLMode, ApNo);
    zsemdata::showApertureItem(n - 1);
}

void TZSEMData::ApplyBaseCondition()
{
    CLMode = kNormalMode;
    // Forces SetApertureNo past its early return, so that the base aperture's data is applied
    // again even when that aperture is already in use.
    ApNo = -1;
    SetApertureNo(BaseApNo);
    SetAcc(BaseAcc / 1000.0);
    if (StripAsemHighCurrent(1))
        showHighCurrent(kNormalMode);
    zsemdata::showApertureItem(BaseApNo - 1);
    // SetAcc shows the voltage only with a link, so it is shown here for the case without one.
    zsemdata::showAccText(BaseAcc);
}

// ---------------------------------------------------------------- acceleration and beam conditions

void TZSEMData::SetAcc(double kV)
{
    if (!std::isfinite(kV) || std::fabs(kV) > kMaxAccKV) {
        // A value past what the supply takes would reach it wrapped in its
        // 16-bit field; it is refused and the voltage in use stays.
        qCWarning(lcZSemData) << "acceleration refused:" << kV << "kV";
        MessageDlg(QStringLiteral("The acceleration voltage %1 kV is refused: the limit is %2 kV.")
                       .arg(FloatToStr(kV), FloatToStr(kMaxAccKV)),
            TMsgDlgType::mtError, mbOK);
        return;
    }
    // The sign is dropped, so -5.5 and 5.5 both mean 5.5 kV, a target of 5500 V.
    Acc = std::fabs(kV);
    if (!CANCom)
        return;
    CANCom->TargetEHT = zsemdata::roundedInt(Acc * 1000.0);
    zsemdata::showAccText(CANCom->TargetEHT);
    // With the high voltage off only the target changes; with it on, a new ramp starts only if the
    // target differs from the voltage already set.
    if (CANCom->EHTOn && CANCom->TargetEHT != CANCom->EHTSet)
        StartEHT();
}

// A condition holds volts and SetAcc takes kilovolts. ApplyBeamCondition does not touch the
// voltage or Ip, so a caller wanting the whole condition needs both methods.
void TZSEMData::SetAccFromCondition(const TZSEMBeamCond& cond)
{
    SetAcc(cond.EHT / 1000.0);
    Ip = cond.IP;
}

void TZSEMData::ApplyBeamCondition(const TZSEMBeamCond& c)
{
    // Copied: the condition may be one of this record's own, and the steps
    // below run the controls' handlers.
    const TZSEMBeamCond cond = c;
    // Set before SetApertureNo, which sees the difference from the link's mode and sends the mode
    // along with the aperture data.
    CLMode = cond.CLMode;
    Sleep(kConditionStepMs);
    SetApertureNo(cond.ApertureNo);
    Sleep(kConditionStepMs);
    // Must follow SetApertureNo, which can load the aperture record's alignments and stigmator
    // values; the condition's own values would be lost the other way round. The "At" parts in use
    // are kept and added.
    SetGunAlignXY(cond.GunAlignX, cond.GunAlignY);
    Sleep(kConditionStepMs);
    SetApAlignXY(cond.ApAlignX, cond.ApAlignY);
    Sleep(kConditionStepMs);
    SetWD(cond.WorkD);
    StigmaX = cond.StigmaX;
    StigmaY = cond.StigmaY;
    if (CANCom)
        CANCom->SetStigmaXY(wrapWord(StigmaX), wrapWord(StigmaY));
    Sleep(kConditionStepMs);
    if (CANCom)
        CANCom->RequestAllUpdate();
}

// ---------------------------------------------------------------- beam shift

void TZSEMData::applyBeamShift()
{
    // The limit holds for the sum, and it is the beam shift that gives way, never the pan. If the
    // limit were 50, a pan of 20 and a beam shift of 40 would send 50 and leave BeamShiftX at 30,
    // so the record matches what the column got.
    double x = BeamShiftX + PanShiftX;
    if (x > kShiftLimit) {
        x = kShiftLimit;
        BeamShiftX = kShiftLimit - PanShiftX;
    } else if (x < -kShiftLimit) {
        x = -kShiftLimit;
        BeamShiftX = -kShiftLimit - PanShiftX;
    }
    double y = BeamShiftY + PanShiftY;
    if (y > kShiftLimit) {
        y = kShiftLimit;
        BeamShiftY = kShiftLimit - PanShiftY;
    } else if (y < -kShiftLimit) {
        y = -kShiftLimit;
        BeamShiftY = -kShiftLimit - PanShiftY;
    }
    // The coefficients come in after the limit, which is therefore in the unit of the shifts and
    // not in output words.
    sendBeamShift(x * ShiftK, y * ShiftKY);
}

void TZSEMData::sendBeamShift(double x, double y)
{
    if (!CANCom)
        return;
    // Turns the shift by the link's two axis angles. With both at 0 it passes unchanged; with both
    // at 90 degrees (x, y) becomes (y, -x). Each output needs both inputs, so a change on one axis
    // still sends the pair.
    const double a = CANCom->GetAlphaXRad();
    const double b = CANCom->GetAlphaYRad();
    const double outX = x * std::cos(a) + y * std::sin(a);
    const double outY = y * std::cos(b) - x * std::sin(b);
    CANCom->SetBeamShiftXY(clampWord(outX), clampWord(outY));
}

void TZSEMData::SetBeamShiftX(double um)
{
    BeamShiftX = um;
    applyBeamShift();
}

void TZSEMData::SetBeamShiftY(double um)
{
    BeamShiftY = um;
    applyBeamShift();
}

void TZSEMData::SetBeamShiftXY(double x, double y)
{
    BeamShiftX = x;
    BeamShiftY = y;
    applyBeamShift();
}

// Can also change BeamShiftX, because the sum is limited again with the new pan.
void TZSEMData::SetPanShiftX(double um)
{
    PanShiftX = um;
    applyBeamShift();
}

void TZSEMData::SetPanShiftY(double um)
{
    PanShiftY = um;
    applyBeamShift();
}

void TZSEMData::SetPanShiftXY(double x, double y)
{
    PanShiftX = x;
    PanShiftY = y;
    applyBeamShift();
}

// ---------------------------------------------------------------- scan, magnification, wobbler, dynamic focus

void TZSEMData::SetScanRotation(double degrees)
{
    // The record keeps degrees while the link takes tenths: 12.34 degrees is sent as 123.
    ScanRotation = degrees;
    if (CANCom)
        CANCom->SetScanRotation(zsemdata::roundedInt(degrees * 10.0));
}

void TZSEMData::SetMagIndex(int32_t index)
{
    if (index == MagIndex)
        return;
    MagIndex = index;
    // At index 3 the field is 1.0 and MagCoef itself is sent; at index 0, with 3.0, a third of it.
    if (CANCom)
        CANCom->SetMag(zsemdata::roundedInt(MagCoef / FieldOfView(index)));
}

void TZSEMData::SetMagCoef(double k)
{
    if (k == MagCoef)
        return;
    // The magnification is not sent again here; the new coefficient reaches the column at the next
    // change of index.
    MagCoef = k;
    CallGuiLink(lcZSemData(), "the magnification coefficient could not be recorded:",
        [k](TKyrCom& link) { link.SetSemMagToFovK(k); });
}

void TZSEMData::SetEHTWobblerAmp(int32_t v)
{
    if (v == EHTWobblerAmp)
        return;
    EHTWobblerAmp = v;
    // The record keeps the value as entered and the link gets 57 hundredths of it: 100 is sent as
    // 57. Halves round to even by default, so 50 gives 28.5 and is sent as 28.
    if (CANCom)
        CANCom->SetEHTWobblerAmp(zsemdata::roundedInt(v * 57.0 / 100.0));
}

void TZSEMData::SetEHTWobblerPeriod(int32_t v)
{
    if (v == EHTWobblerPeriod)
        return;
    EHTWobblerPeriod = v;
    if (CANCom)
        CANCom->SetEHTWobblerPeriod(v);
}

void TZSEMData::SetDynFocusOn(bool on)
{
    if (CANCom)
        CANCom->SetDynFocusOn(on);
}

void TZSEMData::SetDynFocusAmp(int32_t amplitude)
{
    if (!CANCom)
        return;
    // While dynamic focus is off the amplitude is only stored in the link's field and no send is
    // asked for.
    if (CANCom->DynFocusOn)
        CANCom->SetDynFocusAmp(wrapWord(amplitude));
    else
        CANCom->DynFocusAmp = wrapWord(amplitude);
}
