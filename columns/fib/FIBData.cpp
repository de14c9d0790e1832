// The ion column's condition record: setters, read-back getters, the view
// conditions and their swap. The files are in FIBDataFiles.cpp.
#include "columns/fib/FIBData.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include "columns/ColumnFile.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/StartupScreen.h"

// Keeps a stored copy of each optics element and couples it to the column. The setters go through
// storeAndSend or sendIfChanged, which update the copy and then pass the value to KyrCom; the
// getters go through readBack, which on real hardware refreshes the copy before returning it.
// CaptureView and ApplyView use those same getters and setters to move a whole scan-deflection
// condition between the column and a TFIBViewCondition, and EnterWideView and LeaveWideView pair
// them to swap conditions. The swap works only when the two calls alternate. Assign bypasses all
// of this and copies the stored values alone.
Q_LOGGING_CATEGORY(lcFibData, "kyr.columns.fibdata")

namespace fibdata
{

// On real hardware the column's value replaces the stored one; on virtual
// hardware (or without a link) the stored value is the answer.
template <class T, class Read> T readBack(T& stored, Read read)
{
    // KyrCom is tested first because the link may be null; the lambda in read is then handed a
    // valid reference. Virtual hardware answers from the stored value even when a link exists.
    if (!KyrCom || GetHardState() == kHardVirtual)
        return stored;
    // Overwriting the stored copy is why the getters are not const. It also gives sendIfChanged an
    // up-to-date value to compare with after a read. The cast brings whatever type the link
    // returns to the type of the field.
    stored = static_cast<T>(read(*KyrCom));
    return stored;
}

// Sends whatever the hardware state is: a null link is the one case in which the value is just
// kept. The unconditional setters use this directly, so setting the same value twice sends it
// twice.
template <class T, class Send> void storeAndSend(T& stored, T value, Send send)
{
    // Stored before sending, so the record holds the new value even without a link, and readBack
    // can return it then.
    stored = value;
    if (KyrCom)
        send(*KyrCom, value);
}

// The only-when-changed setters compare exactly: a value read back and set
// again must not be sent again.
template <class Send> void sendIfChanged(double& stored, double value, Send send)
{
    // The comparison is with the stored copy, not with the column. With 1.5 stored, setting 1.5
    // returns here, while 1.6 is stored and sent. In a fresh record the copy is 0, so a first set
    // of 0 sends nothing.
    if (stored == value)
        return;
    storeAndSend(stored, value, send);
}

} // namespace fibdata

using fibdata::readBack;
using fibdata::sendIfChanged;
using fibdata::storeAndSend;

// WideView gets its defaults in the initializer list, before any file is touched, so both a
// missing file and a refused one leave a usable condition. LoadWideViewFile asks KyrCom about the
// hardware, so the link has to exist before this record is built if the ratio factors in the file
// are to count.
TFIBData::TFIBData() : CreateTime(Now()), WideView(WideViewDefaults())
{
    // A first start has no wide view saved yet: its defaults hold.
    if (!QFileInfo::exists(ResolvePath(WideViewFileName())))
        return;
    // LoadWideViewFile assigns WideView as its last step, so an exception from it leaves the
    // defaults set above. Catching it here lets the construction finish; an exception of another
    // type would still pass through.
    try {
        LoadWideViewFile();
    } catch (const EColumnFileError& e) {
        qCWarning(lcFibData) << "wide view not loaded:" << e.Message();
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    }
}

// The one getter that asks the ion-column control instead of KyrCom, hence its own null check.
// SetAcc stores without sending, so on real hardware a value set or loaded there lasts until this
// getter next replaces it with the control's AccKV.
double TFIBData::GetAcc()
{
    TActiveIonCtrlX* ion = StartupIonColumn();
    if (GetHardState() == kHardVirtual || !ion)
        return acc_;
    acc_ = ion->AccKV();
    return acc_;
}

// CL and the coarse OL value are sent on each set, changed or not; the fine and superfine values
// below go through sendIfChanged.
void TFIBData::SetCL(double v) { storeAndSend(cl_, v, [](TKyrCom& c, double x) { c.SetCL(x); }); }
double TFIBData::GetCL() { return readBack(cl_, [](TKyrCom& c) { return c.GetCLSet(); }); }
void TFIBData::SetOLCoarse(double v) { storeAndSend(olCoarse_, v, [](TKyrCom& c, double x) { c.SetOLCoarse(x); }); }
double TFIBData::GetOLCoarse() { return readBack(olCoarse_, [](TKyrCom& c) { return c.GetOLCSet(); }); }
void TFIBData::SetOLFine(double v) { sendIfChanged(olFine_, v, [](TKyrCom& c, double x) { c.SetOLFine(x); }); }
double TFIBData::GetOLFine() { return readBack(olFine_, [](TKyrCom& c) { return c.GetOLFSet(); }); }
void TFIBData::SetOLSuperFine(double v) { sendIfChanged(olSuperFine_, v, [](TKyrCom& c, double x) { c.SetOLSuperFine(x); }); }
double TFIBData::GetOLSuperFine() { return readBack(olSuperFine_, [](TKyrCom& c) { return c.GetOLSFSet(); }); }
// The stigmator has getters but no setters. LoadFromFile and Assign write the two fields directly,
// and on real hardware the next read here replaces what they wrote.
double TFIBData::GetStigmaX() { return readBack(stigmaX_, [](TKyrCom& c) { return c.GetStigmaXSet(); }); }
double TFIBData::GetStigmaY() { return readBack(stigmaY_, [](TKyrCom& c) { return c.GetStigmaYSet(); }); }

// Each aligner array is indexed 0 shift X, 1 shift Y, 2 tilt X, 3 tilt Y. A setter and its getter
// must use the same index, or a value set on virtual hardware would come back under another name.
void TFIBData::SetAlign1ShiftX(double v) { storeAndSend(align1_[0], v, [](TKyrCom& c, double x) { c.SetFibAlign1ShiftX(x); }); }
void TFIBData::SetAlign1ShiftY(double v) { storeAndSend(align1_[1], v, [](TKyrCom& c, double x) { c.SetFibAlign1ShiftY(x); }); }
void TFIBData::SetAlign1TiltX(double v) { storeAndSend(align1_[2], v, [](TKyrCom& c, double x) { c.SetFibAlign1TiltX(x); }); }
void TFIBData::SetAlign1TiltY(double v) { storeAndSend(align1_[3], v, [](TKyrCom& c, double x) { c.SetFibAlign1TiltY(x); }); }
double TFIBData::GetAlign1ShiftX() { return readBack(align1_[0], [](TKyrCom& c) { return c.GetFibAlign1ShiftX(); }); }
double TFIBData::GetAlign1ShiftY() { return readBack(align1_[1], [](TKyrCom& c) { return c.GetFibAlign1ShiftY(); }); }
double TFIBData::GetAlign1TiltX() { return readBack(align1_[2], [](TKyrCom& c) { return c.GetFibAlign1TiltX(); }); }
double TFIBData::GetAlign1TiltY() { return readBack(align1_[3], [](TKyrCom& c) { return c.GetFibAlign1TiltY(); }); }
// The K factors live in their own array with the same index order, and are sent by their own link
// calls; nothing here multiplies them into the aligner values.
void TFIBData::SetAlign1ShiftXK(double v) { storeAndSend(align1K_[0], v, [](TKyrCom& c, double x) { c.SetFibAlign1ShiftXK(x); }); }
void TFIBData::SetAlign1ShiftYK(double v) { storeAndSend(align1K_[1], v, [](TKyrCom& c, double x) { c.SetFibAlign1ShiftYK(x); }); }
void TFIBData::SetAlign1TiltXK(double v) { storeAndSend(align1K_[2], v, [](TKyrCom& c, double x) { c.SetFibAlign1TiltXK(x); }); }
void TFIBData::SetAlign1TiltYK(double v) { storeAndSend(align1K_[3], v, [](TKyrCom& c, double x) { c.SetFibAlign1TiltYK(x); }); }
double TFIBData::GetAlign1ShiftXK() { return readBack(align1K_[0], [](TKyrCom& c) { return c.GetFibAlign1ShiftXK(); }); }
double TFIBData::GetAlign1ShiftYK() { return readBack(align1K_[1], [](TKyrCom& c) { return c.GetFibAlign1ShiftYK(); }); }
double TFIBData::GetAlign1TiltXK() { return readBack(align1K_[2], [](TKyrCom& c) { return c.GetFibAlign1TiltXK(); }); }
double TFIBData::GetAlign1TiltYK() { return readBack(align1K_[3], [](TKyrCom& c) { return c.GetFibAlign1TiltYK(); }); }
void TFIBData::SetAlign2ShiftX(double v) { storeAndSend(align2_[0], v, [](TKyrCom& c, double x) { c.SetFibAlign2ShiftX(x); }); }
void TFIBData::SetAlign2ShiftY(double v) { storeAndSend(align2_[1], v, [](TKyrCom& c, double x) { c.SetFibAlign2ShiftY(x); }); }
void TFIBData::SetAlign2TiltX(double v) { storeAndSend(align2_[2], v, [](TKyrCom& c, double x) { c.SetFibAlign2TiltX(x); }); }
void TFIBData::SetAlign2TiltY(double v) { storeAndSend(align2_[3], v, [](TKyrCom& c, double x) { c.SetFibAlign2TiltY(x); }); }
double TFIBData::GetAlign2ShiftX() { return readBack(align2_[0], [](TKyrCom& c) { return c.GetFibAlign2ShiftX(); }); }
double TFIBData::GetAlign2ShiftY() { return readBack(align2_[1], [](TKyrCom& c) { return c.GetFibAlign2ShiftY(); }); }
double TFIBData::GetAlign2TiltX() { return readBack(align2_[2], [](TKyrCom& c) { return c.GetFibAlign2TiltX(); }); }
double TFIBData::GetAlign2TiltY() { return readBack(align2_[3], [](TKyrCom& c) { return c.GetFibAlign2TiltY(); }); }
void TFIBData::SetAlign2ShiftXK(double v) { storeAndSend(align2K_[0], v, [](TKyrCom& c, double x) { c.SetFibAlign2ShiftXK(x); }); }
void TFIBData::SetAlign2ShiftYK(double v) { storeAndSend(align2K_[1], v, [](TKyrCom& c, double x) { c.SetFibAlign2ShiftYK(x); }); }
void TFIBData::SetAlign2TiltXK(double v) { storeAndSend(align2K_[2], v, [](TKyrCom& c, double x) { c.SetFibAlign2TiltXK(x); }); }
void TFIBData::SetAlign2TiltYK(double v) { storeAndSend(align2K_[3], v, [](TKyrCom& c, double x) { c.SetFibAlign2TiltYK(x); }); }
double TFIBData::GetAlign2ShiftXK() { return readBack(align2K_[0], [](TKyrCom& c) { return c.GetFibAlign2ShiftXK(); }); }
double TFIBData::GetAlign2ShiftYK() { return readBack(align2K_[1], [](TKyrCom& c) { return c.GetFibAlign2ShiftYK(); }); }
double TFIBData::GetAlign2TiltXK() { return readBack(align2K_[2], [](TKyrCom& c) { return c.GetFibAlign2TiltXK(); }); }
double TFIBData::GetAlign2TiltYK() { return readBack(align2K_[3], [](TKyrCom& c) { return c.GetFibAlign2TiltYK(); }); }

// The link names this pair differently: MagGainXK and MagGainYK travel as MagFactorX and
// MagFactorY. The ratio pair below has separate calls.
void TFIBData::SetMagGainXK(double v) { storeAndSend(magGainX_, v, [](TKyrCom& c, double x) { c.SetMagFactorX(x); }); }
void TFIBData::SetMagGainYK(double v) { storeAndSend(magGainY_, v, [](TKyrCom& c, double x) { c.SetMagFactorY(x); }); }
double TFIBData::GetMagGainXK() { return readBack(magGainX_, [](TKyrCom& c) { return c.GetMagFactorX(); }); }
double TFIBData::GetMagGainYK() { return readBack(magGainY_, [](TKyrCom& c) { return c.GetMagFactorY(); }); }
void TFIBData::SetMagRatioXK(double v) { storeAndSend(magRatioX_, v, [](TKyrCom& c, double x) { c.SetFibMagRatioXK(x); }); }
void TFIBData::SetMagRatioYK(double v) { storeAndSend(magRatioY_, v, [](TKyrCom& c, double x) { c.SetFibMagRatioYK(x); }); }
double TFIBData::GetMagRatioXK() { return readBack(magRatioX_, [](TKyrCom& c) { return c.GetFibMagRatioXK(); }); }
double TFIBData::GetMagRatioYK() { return readBack(magRatioY_, [](TKyrCom& c) { return c.GetFibMagRatioYK(); }); }
// The axis values are 32-bit integers, so T is int32_t in both templates and readBack casts the
// answer to that type.
void TFIBData::SetAxisUpXK(int32_t v) { storeAndSend(axisUpX_, v, [](TKyrCom& c, int32_t x) { c.SetFibAxisUpXK(x); }); }
void TFIBData::SetAxisUpYK(int32_t v) { storeAndSend(axisUpY_, v, [](TKyrCom& c, int32_t x) { c.SetFibAxisUpYK(x); }); }
void TFIBData::SetAxisLoXK(int32_t v) { storeAndSend(axisLoX_, v, [](TKyrCom& c, int32_t x) { c.SetFibAxisLoXK(x); }); }
void TFIBData::SetAxisLoYK(int32_t v) { storeAndSend(axisLoY_, v, [](TKyrCom& c, int32_t x) { c.SetFibAxisLoYK(x); }); }
int32_t TFIBData::GetAxisUpXK() { return readBack(axisUpX_, [](TKyrCom& c) { return c.GetFibAxisUpXK(); }); }
int32_t TFIBData::GetAxisUpYK() { return readBack(axisUpY_, [](TKyrCom& c) { return c.GetFibAxisUpYK(); }); }
int32_t TFIBData::GetAxisLoXK() { return readBack(axisLoX_, [](TKyrCom& c) { return c.GetFibAxisLoXK(); }); }
int32_t TFIBData::GetAxisLoYK() { return readBack(axisLoY_, [](TKyrCom& c) { return c.GetFibAxisLoYK(); }); }
void TFIBData::SetFieldSizeXK(double v) { storeAndSend(fieldSizeX_, v, [](TKyrCom& c, double x) { c.SetFibFieldSizeXK(x); }); }
void TFIBData::SetFieldSizeYK(double v) { storeAndSend(fieldSizeY_, v, [](TKyrCom& c, double x) { c.SetFibFieldSizeYK(x); }); }
double TFIBData::GetFieldSizeXK() { return readBack(fieldSizeX_, [](TKyrCom& c) { return c.GetFibFieldSizeXK(); }); }
double TFIBData::GetFieldSizeYK() { return readBack(fieldSizeY_, [](TKyrCom& c) { return c.GetFibFieldSizeYK(); }); }

// Beam shift is sent only on a change. It is part of neither the optics file nor a view condition;
// Assign is what carries it from one record to another.
void TFIBData::SetBeamShiftX(double v) { sendIfChanged(beamShiftX_, v, [](TKyrCom& c, double x) { c.SetBeamShiftX(x); }); }
void TFIBData::SetBeamShiftY(double v) { sendIfChanged(beamShiftY_, v, [](TKyrCom& c, double x) { c.SetBeamShiftY(x); }); }
double TFIBData::GetBeamShiftX() { return readBack(beamShiftX_, [](TKyrCom& c) { return c.GetBeamShiftX(); }); }
double TFIBData::GetBeamShiftY() { return readBack(beamShiftY_, [](TKyrCom& c) { return c.GetBeamShiftY(); }); }
// Contrast and brightness are saved in the optics file but are not part of a view condition, so
// switching the wide view leaves them alone.
void TFIBData::SetContrast(double v) { storeAndSend(contrast_, v, [](TKyrCom& c, double x) { c.SetContrast(x); }); }
void TFIBData::SetBrightness(double v) { storeAndSend(brightness_, v, [](TKyrCom& c, double x) { c.SetBrightness(x); }); }
double TFIBData::GetContrast() { return readBack(contrast_, [](TKyrCom& c) { return c.GetContrast(); }); }
double TFIBData::GetBrightness() { return readBack(brightness_, [](TKyrCom& c) { return c.GetBrightness(); }); }

// ---------------------------------------------------------------- views

void TFIBData::CaptureView(TFIBViewCondition& view)
{
    // Reading through the getters means that on real hardware a capture also refreshes the stored
    // copies in this record, not just the view.
    view.MagGainX = GetMagGainXK();
    view.MagGainY = GetMagGainYK();
    view.MagRatioX = GetMagRatioXK();
    view.MagRatioY = GetMagRatioYK();
    view.AxisUpX = GetAxisUpXK();
    view.AxisUpY = GetAxisUpYK();
    view.AxisLoX = GetAxisLoXK();
    view.AxisLoY = GetAxisLoYK();
    // The deflector coefficients have no stored copy in the record, so they come straight from the
    // link, on virtual hardware too. Without a link view.Def keeps what it held. The order of this
    // list must match the indices used in ApplyView and the key table of the files.
    if (KyrCom)
        view.Def = { KyrCom->GetFibDefVax(), KyrCom->GetFibDefVay(), KyrCom->GetFibDefVbx(), KyrCom->GetFibDefVby(),
            KyrCom->GetFibDefCax(), KyrCom->GetFibDefCay(), KyrCom->GetFibDefCbx(), KyrCom->GetFibDefCby() };
    view.FieldSizeX = GetFieldSizeXK();
    view.FieldSizeY = GetFieldSizeYK();
    // The scan rotation offset has no link call here; it is copied between the view and the
    // record.
    view.ScanRotOffset = ScanRotOffset;
}

// The mirror of CaptureView: a field added to one must be added to the other, or it would not
// survive a swap. The setters used here send each value even when it equals the stored one.
void TFIBData::ApplyView(const TFIBViewCondition& view)
{
    SetMagGainXK(view.MagGainX);
    SetMagGainYK(view.MagGainY);
    SetMagRatioXK(view.MagRatioX);
    SetMagRatioYK(view.MagRatioY);
    SetAxisUpXK(view.AxisUpX);
    SetAxisUpYK(view.AxisUpY);
    SetAxisLoXK(view.AxisLoX);
    SetAxisLoYK(view.AxisLoY);
    // Without a link the coefficients remain in the view alone, since the record has no field for
    // them; the other values are still stored by their setters.
    if (KyrCom) {
        KyrCom->SetFibDefVax(view.Def[0]);
        KyrCom->SetFibDefVay(view.Def[1]);
        KyrCom->SetFibDefVbx(view.Def[2]);
        KyrCom->SetFibDefVby(view.Def[3]);
        KyrCom->SetFibDefCax(view.Def[4]);
        KyrCom->SetFibDefCay(view.Def[5]);
        KyrCom->SetFibDefCbx(view.Def[6]);
        KyrCom->SetFibDefCby(view.Def[7]);
    }
    SetFieldSizeXK(view.FieldSizeX);
    SetFieldSizeYK(view.FieldSizeY);
    ScanRotOffset = view.ScanRotOffset;
}

// The capture has to come first, because ApplyView overwrites the stored values and the column.
// Called twice in a row, the second call would capture the wide values into NormalView and the
// normal condition would be lost.
void TFIBData::EnterWideView()
{
    CaptureView(NormalView);
    ApplyView(WideView);
}

// Capturing into WideView first keeps adjustments made while the wide view was on: a gain changed
// from 0.2 to 0.25 is applied again at the next EnterWideView. This changes memory only;
// SaveWideViewFile writes it to disk.
void TFIBData::LeaveWideView()
{
    CaptureView(WideView);
    ApplyView(NormalView);
}

void TFIBData::Assign(const TFIBData& source)
{
    // Without this check, assigning a record to itself would still replace its author and creation
    // time.
    if (&source == this)
        return;
    Author = ColumnFileAuthor();
    CreateTime = Now();
    Comment = source.Comment;
    // Fields are copied directly instead of through the getters, so source can be const and the
    // column is not asked. On real hardware the next getter call replaces the copy with the
    // column's value.
    wd_ = source.wd_;
    acc_ = source.acc_;
    ProbeCurrent = source.ProbeCurrent;
    cl_ = source.cl_;
    olCoarse_ = source.olCoarse_;
    // From here on the setters that send only changes compare with these copied values.
    olFine_ = source.olFine_;
    olSuperFine_ = source.olSuperFine_;
    stigmaX_ = source.stigmaX_;
    stigmaY_ = source.stigmaY_;
    // Whole arrays are copied, so the index order of shift and tilt carries over unchanged.
    align1_ = source.align1_;
    align1K_ = source.align1K_;
    align2_ = source.align2_;
    align2K_ = source.align2K_;
    magGainX_ = source.magGainX_;
    magGainY_ = source.magGainY_;
    magRatioX_ = source.magRatioX_;
    magRatioY_ = source.magRatioY_;
    axisUpX_ = source.axisUpX_;
    axisUpY_ = source.axisUpY_;
    axisLoX_ = source.axisLoX_;
    axisLoY_ = source.axisLoY_;
    fieldSizeX_ = source.fieldSizeX_;
    fieldSizeY_ = source.fieldSizeY_;
    beamShiftX_ = source.beamShiftX_;
    beamShiftY_ = source.beamShiftY_;
    contrast_ = source.contrast_;
    brightness_ = source.brightness_;
    ScanRotOffset = source.ScanRotOffset;
}
