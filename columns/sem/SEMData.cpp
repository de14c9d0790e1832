// The monitoring SEM's condition record: setters and the getters that ask the
// column. The ".sem" files are in SEMDataFiles.cpp.
#include "columns/sem/SEMData.h"

#include "columns/ColumnFile.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"

namespace semdata
{

// Every value is kept as set, whatever the column made of it; without a
// link nothing is sent.
template <class Send> void storeAndSend(double& stored, double value, Send send)
{
    // The reference leads to the record's own member, so the record changes here whether or not a
    // send follows.
    stored = value;
    if (KyrCom)
        send(*KyrCom, value);
}

// The column's answer; the stored value only where there is no link to ask.
template <class Read> double askColumn(double stored, Read read)
{
    // The column's answer is handed back without being stored, so the record can go on holding a
    // different number from the one the getter returns.
    return KyrCom ? read(*KyrCom) : stored;
}

// The deflection reaching the column is the sum, limited strictly beyond
// +-20: a sum of exactly 20 goes out as it is.
double limitedShift(double sum)
{
    // A sum of 23 comes back as 20 and -23 as -20. Values within the limits come back unchanged,
    // which the pan setters rely on when they compare a sum with its limited form.
    if (sum > TSEMData::kShiftLimit)
        return TSEMData::kShiftLimit;
    if (sum < -TSEMData::kShiftLimit)
        return -TSEMData::kShiftLimit;
    return sum;
}

} // namespace semdata


// A new record carries the time of its construction; Assign stamps it again.
TSEMData::TSEMData() : CreateTime(Now()) { }

// ---------------------------------------------------------------- working distance, acceleration, lenses

void TSEMData::SetWD(uint8_t index)
{
    // The index is kept as given, even when it is neither 0 nor 1 and the column is sent 6.5
    // below.
    wd_ = index;
    if (KyrCom)
        KyrCom->SetMSemWD(index == 0 ? 5.0 : index == 1 ? 10.0 : 6.5);
}

uint8_t TSEMData::GetWD()
{
    if (!KyrCom)
        return wd_;
    const double mm = KyrCom->GetMSemWD();
    // The larger threshold has to be tested first, because 10 also exceeds 6.
    if (mm > 9.0)
        return 1;
    if (mm > 6.0)
        return 2;
    return 0;
}

void TSEMData::SetAcc(double value)
{
    acc_ = value;
    if (!KyrCom)
        return;
    // The voltage goes out before the two mode calls, which depend on it.
    KyrCom->SetMSemAccV(value);
    // Both scan-mode settings are worked out anew for the new voltage; the
    // column ends in the normal one.
    KyrCom->SetMSemScanModeCLAlign();
    // This call must stay last, since the later of the two decides the mode the column is left in.
    KyrCom->SetMSemScanModeNormal();
}

void TSEMData::SetCL(double v) { semdata::storeAndSend(cl_, v, [](TKyrCom& c, double x) { c.SetMSemCL(x); }); }
void TSEMData::SetOLCoarse(double v) { semdata::storeAndSend(olCoarse_, v, [](TKyrCom& c, double x) { c.SetMSemOLCoarse(x); }); }
double TSEMData::GetOLCoarse() { return semdata::askColumn(olCoarse_, [](TKyrCom& c) { return c.GetMSemOLCoarse(); }); }

// Unlike the coarse value, the fine one is only kept in the record; nothing goes to the column
// here, with or without a link.
void TSEMData::SetOLFine(double value)
{
    if (olFine_ != value)
        olFine_ = value;
}

// Kept in the record only, like the fine value.
void TSEMData::SetOLSuperFine(double value)
{
    if (olSuperFine_ != value)
        olSuperFine_ = value;
}

// ---------------------------------------------------------------- stigmator

void TSEMData::SetStigmaX(double v) { semdata::storeAndSend(stigmaX_, v, [](TKyrCom& c, double x) { c.SetMSemStigmaX(x); }); }
void TSEMData::SetStigmaY(double v) { semdata::storeAndSend(stigmaY_, v, [](TKyrCom& c, double x) { c.SetMSemStigmaY(x); }); }
double TSEMData::GetStigmaX() { return semdata::askColumn(stigmaX_, [](TKyrCom& c) { return c.GetMSemStigmaX(); }); }
double TSEMData::GetStigmaY() { return semdata::askColumn(stigmaY_, [](TKyrCom& c) { return c.GetMSemStigmaY(); }); }
// The factors K1 to K4 sit in stigmaK_[0] to stigmaK_[3]; each setter and its getter must use the
// same index, or the fallback without a link returns another factor.
void TSEMData::SetStigmaK1(double v) { semdata::storeAndSend(stigmaK_[0], v, [](TKyrCom& c, double x) { c.SetMSemStigmaK1(x); }); }
void TSEMData::SetStigmaK2(double v) { semdata::storeAndSend(stigmaK_[1], v, [](TKyrCom& c, double x) { c.SetMSemStigmaK2(x); }); }
void TSEMData::SetStigmaK3(double v) { semdata::storeAndSend(stigmaK_[2], v, [](TKyrCom& c, double x) { c.SetMSemStigmaK3(x); }); }
void TSEMData::SetStigmaK4(double v) { semdata::storeAndSend(stigmaK_[3], v, [](TKyrCom& c, double x) { c.SetMSemStigmaK4(x); }); }
double TSEMData::GetStigmaK1() { return semdata::askColumn(stigmaK_[0], [](TKyrCom& c) { return c.GetMSemStigmaK1(); }); }
double TSEMData::GetStigmaK2() { return semdata::askColumn(stigmaK_[1], [](TKyrCom& c) { return c.GetMSemStigmaK2(); }); }
double TSEMData::GetStigmaK3() { return semdata::askColumn(stigmaK_[2], [](TKyrCom& c) { return c.GetMSemStigmaK3(); }); }
double TSEMData::GetStigmaK4() { return semdata::askColumn(stigmaK_[3], [](TKyrCom& c) { return c.GetMSemStigmaK4(); }); }

// ---------------------------------------------------------------- aligners

namespace semdata
{
// Takes the column's setter as a member pointer, so one body serves all shift, tilt and factor
// setters of this aligner. Setter and output write both sit inside the send step, so without a
// link neither runs.
void align1(double& stored, double value, void (TKyrCom::*send)(double))
{
    storeAndSend(stored, value, [send](TKyrCom& c, double x) {
        (c.*send)(x);
        // Follows the setter so that the outputs are written with the new value in place. Every
        // single set causes its own write: changing four components one by one writes four times.
        c.WriteMSemAlign1Outputs();
    });
}

// The same sequence with the second aligner's output write. The deflection factors further down
// use it too.
void align2(double& stored, double value, void (TKyrCom::*send)(double))
{
    storeAndSend(stored, value, [send](TKyrCom& c, double x) {
        (c.*send)(x);
        c.WriteMSemAlign2Outputs();
    });
}

// Adapts a plain getter of the column to askColumn, so the choice between column and stored value
// stays in one place.
double ask(double stored, double (TKyrCom::*read)())
{
    return askColumn(stored, [read](TKyrCom& c) { return (c.*read)(); });
}
} // namespace semdata


// The array order is shift X, shift Y, tilt X, tilt Y, and align1K_ follows the same order for the
// factors. The getters below use the same indices for their fallback.
void TSEMData::SetAlign1ShiftX(double v) { semdata::align1(align1_[0], v, &TKyrCom::SetMSemAlign1ShiftX); }
void TSEMData::SetAlign1ShiftY(double v) { semdata::align1(align1_[1], v, &TKyrCom::SetMSemAlign1ShiftY); }
void TSEMData::SetAlign1TiltX(double v) { semdata::align1(align1_[2], v, &TKyrCom::SetMSemAlign1TiltX); }
void TSEMData::SetAlign1TiltY(double v) { semdata::align1(align1_[3], v, &TKyrCom::SetMSemAlign1TiltY); }
void TSEMData::SetAlign1ShiftXK(double v) { semdata::align1(align1K_[0], v, &TKyrCom::SetMSemAlign1ShiftXK); }
void TSEMData::SetAlign1ShiftYK(double v) { semdata::align1(align1K_[1], v, &TKyrCom::SetMSemAlign1ShiftYK); }
void TSEMData::SetAlign1TiltXK(double v) { semdata::align1(align1K_[2], v, &TKyrCom::SetMSemAlign1TiltXK); }
void TSEMData::SetAlign1TiltYK(double v) { semdata::align1(align1K_[3], v, &TKyrCom::SetMSemAlign1TiltYK); }
double TSEMData::GetAlign1ShiftX() { return semdata::ask(align1_[0], &TKyrCom::GetMSemAlign1ShiftX); }
double TSEMData::GetAlign1ShiftY() { return semdata::ask(align1_[1], &TKyrCom::GetMSemAlign1ShiftY); }
double TSEMData::GetAlign1TiltX() { return semdata::ask(align1_[2], &TKyrCom::GetMSemAlign1TiltX); }
double TSEMData::GetAlign1TiltY() { return semdata::ask(align1_[3], &TKyrCom::GetMSemAlign1TiltY); }
double TSEMData::GetAlign1ShiftXK() { return semdata::ask(align1K_[0], &TKyrCom::GetMSemAlign1ShiftXK); }
double TSEMData::GetAlign1ShiftYK() { return semdata::ask(align1K_[1], &TKyrCom::GetMSemAlign1ShiftYK); }
double TSEMData::GetAlign1TiltXK() { return semdata::ask(align1K_[2], &TKyrCom::GetMSemAlign1TiltXK); }
double TSEMData::GetAlign1TiltYK() { return semdata::ask(align1K_[3], &TKyrCom::GetMSemAlign1TiltYK); }

// align2_ and align2K_ are laid out in the same order as the arrays of the first aligner.
void TSEMData::SetAlign2ShiftX(double v) { semdata::align2(align2_[0], v, &TKyrCom::SetMSemAlign2ShiftX); }
void TSEMData::SetAlign2ShiftY(double v) { semdata::align2(align2_[1], v, &TKyrCom::SetMSemAlign2ShiftY); }
void TSEMData::SetAlign2TiltX(double v) { semdata::align2(align2_[2], v, &TKyrCom::SetMSemAlign2TiltX); }
void TSEMData::SetAlign2TiltY(double v) { semdata::align2(align2_[3], v, &TKyrCom::SetMSemAlign2TiltY); }
void TSEMData::SetAlign2ShiftXK(double v) { semdata::align2(align2K_[0], v, &TKyrCom::SetMSemAlign2ShiftXK); }
void TSEMData::SetAlign2ShiftYK(double v) { semdata::align2(align2K_[1], v, &TKyrCom::SetMSemAlign2ShiftYK); }
void TSEMData::SetAlign2TiltXK(double v) { semdata::align2(align2K_[2], v, &TKyrCom::SetMSemAlign2TiltXK); }
void TSEMData::SetAlign2TiltYK(double v) { semdata::align2(align2K_[3], v, &TKyrCom::SetMSemAlign2TiltYK); }
double TSEMData::GetAlign2ShiftX() { return semdata::ask(align2_[0], &TKyrCom::GetMSemAlign2ShiftX); }
double TSEMData::GetAlign2ShiftY() { return semdata::ask(align2_[1], &TKyrCom::GetMSemAlign2ShiftY); }
double TSEMData::GetAlign2TiltX() { return semdata::ask(align2_[2], &TKyrCom::GetMSemAlign2TiltX); }
double TSEMData::GetAlign2TiltY() { return semdata::ask(align2_[3], &TKyrCom::GetMSemAlign2TiltY); }
double TSEMData::GetAlign2ShiftXK() { return semdata::ask(align2K_[0], &TKyrCom::GetMSemAlign2ShiftXK); }
double TSEMData::GetAlign2ShiftYK() { return semdata::ask(align2K_[1], &TKyrCom::GetMSemAlign2ShiftYK); }
double TSEMData::GetAlign2TiltXK() { return semdata::ask(align2K_[2], &TKyrCom::GetMSemAlign2TiltXK); }
double TSEMData::GetAlign2TiltYK() { return semdata::ask(align2K_[3], &TKyrCom::GetMSemAlign2TiltYK); }

// ---------------------------------------------------------------- deflection factors and blanking

void TSEMData::SetDVXK(double v) { semdata::align2(dvx_, v, &TKyrCom::SetMSemDvxK); }
// The deflection factors go through align2, so each change is followed by a write of the second
// aligner's outputs.
void TSEMData::SetDVYK(double v) { semdata::align2(dvy_, v, &TKyrCom::SetMSemDvyK); }
void TSEMData::SetDGXK(double v) { semdata::align2(dgx_, v, &TKyrCom::SetMSemDgxK); }
void TSEMData::SetDGYK(double v) { semdata::align2(dgy_, v, &TKyrCom::SetMSemDgyK); }
void TSEMData::SetDRXK(double v) { semdata::align2(drx_, v, &TKyrCom::SetMSemDrxK); }
void TSEMData::SetDRYK(double v) { semdata::align2(dry_, v, &TKyrCom::SetMSemDryK); }
void TSEMData::SetFSXK(double v) { semdata::align2(fsx_, v, &TKyrCom::SetMSemFsxK); }
void TSEMData::SetFSYK(double v) { semdata::align2(fsy_, v, &TKyrCom::SetMSemFsyK); }
double TSEMData::GetDVXK() { return semdata::ask(dvx_, &TKyrCom::GetMSemDvxK); }
double TSEMData::GetDVYK() { return semdata::ask(dvy_, &TKyrCom::GetMSemDvyK); }
double TSEMData::GetDGXK() { return semdata::ask(dgx_, &TKyrCom::GetMSemDgxK); }
double TSEMData::GetDGYK() { return semdata::ask(dgy_, &TKyrCom::GetMSemDgyK); }
double TSEMData::GetDRXK() { return semdata::ask(drx_, &TKyrCom::GetMSemDrxK); }
double TSEMData::GetDRYK() { return semdata::ask(dry_, &TKyrCom::GetMSemDryK); }
double TSEMData::GetFSXK() { return semdata::ask(fsx_, &TKyrCom::GetMSemFsxK); }
double TSEMData::GetFSYK() { return semdata::ask(fsy_, &TKyrCom::GetMSemFsyK); }
// Goes through storeAndSend directly, so no aligner output write follows, unlike the factors
// above.
void TSEMData::SetVBLK(double v) { semdata::storeAndSend(vblk_, v, [](TKyrCom& c, double x) { c.SetMSemVblk(x); }); }
double TSEMData::GetVBLK() { return semdata::ask(vblk_, &TKyrCom::GetMSemVblk); }

// ---------------------------------------------------------------- beam and pan shift

void TSEMData::sendShiftX()
{
    // The stored shifts keep their own sign; only the limited sum is negated on its way out. A
    // beam shift of 12 with a pan of 5 sends -17, and 15 with 10 sends -20.
    if (KyrCom)
        KyrCom->SetMSemBeamShiftX(-semdata::limitedShift(beamShiftX_ + panShiftX_));
}

void TSEMData::sendShiftY()
{
    if (KyrCom)
        KyrCom->SetMSemBeamShiftY(-semdata::limitedShift(beamShiftY_ + panShiftY_));
}

// The beam shift is stored without limiting and the pan shift is left alone; only the sum sent is
// limited. With no pan, 25 is stored as 25 and sent as -20.
void TSEMData::SetBeamShiftX(double value)
{
    beamShiftX_ = value;
    sendShiftX();
}

void TSEMData::SetBeamShiftY(double value)
{
    beamShiftY_ = value;
    sendShiftY();
}

// The pan shift gives way at the limit, so that the next pan starts from
// where the beam really is.
void TSEMData::SetPanShiftX(double value)
{
    panShiftX_ = value;
    const double s = beamShiftX_ + panShiftX_;
    // Unequal only when the limit has cut the sum. With a beam shift of 15 and a pan of 10 the sum
    // 25 becomes 20, so the pan is stored as 5.
    if (s != semdata::limitedShift(s))
        panShiftX_ = semdata::limitedShift(s) - beamShiftX_;
    // Sent after the correction, from the stored parts; the limit applied again there also catches
    // a rounding excess in the new sum.
    sendShiftX();
}

void TSEMData::SetPanShiftY(double value)
{
    panShiftY_ = value;
    const double s = beamShiftY_ + panShiftY_;
    // Works on both sides: -15 with a pan of -10 stores -5. If the beam shift alone is past the
    // limit, the pan takes the opposite sign: 25 with 0 stores -5.
    if (s != semdata::limitedShift(s))
        panShiftY_ = semdata::limitedShift(s) - beamShiftY_;
    sendShiftY();
}

// ---------------------------------------------------------------- image

void TSEMData::SetContrast(double v) { semdata::storeAndSend(contrast_, v, [](TKyrCom& c, double x) { c.SetContrast(x); }); }
void TSEMData::SetBrightness(double v) { semdata::storeAndSend(brightness_, v, [](TKyrCom& c, double x) { c.SetBrightness(x); }); }
double TSEMData::GetContrast() { return semdata::ask(contrast_, &TKyrCom::GetContrast); }
double TSEMData::GetBrightness() { return semdata::ask(brightness_, &TKyrCom::GetBrightness); }

// ---------------------------------------------------------------- coil

void TSEMData::SetCoilOn(bool on)
{
    // The flag has to be set before the two calls below, because SetCoilX and SetCoilY send only
    // while it is true.
    coilOn_ = on;
    if (on) {
        // Sends the stored values again, including any that were set while the coil was off.
        SetCoilX(coilX_);
        SetCoilY(coilY_);
    } else if (KyrCom) {
        // Only the column is centred; coilX_ and coilY_ keep their values, so switching on again
        // restores them.
        KyrCom->CenterMSemCoil();
    }
}

void TSEMData::SetCoilX(double value)
{
    coilX_ = value;
    // While the coil is off the value is just remembered, and goes out with the next
    // SetCoilOn(true).
    if (coilOn_ && KyrCom)
        KyrCom->SetMSemCoilX(value);
}

void TSEMData::SetCoilY(double value)
{
    coilY_ = value;
    if (coilOn_ && KyrCom)
        KyrCom->SetMSemCoilY(value);
}

// Asks the column whether the coil is on or off, so with a link the answer while off need not be
// the stored value.
double TSEMData::GetCoilX() { return semdata::ask(coilX_, &TKyrCom::GetMSemCoilX); }
double TSEMData::GetCoilY() { return semdata::ask(coilY_, &TKyrCom::GetMSemCoilY); }

// Changes the record alone: nothing is sent, even while the coil is on.
void TSEMData::StoreCoil(double x, double y)
{
    coilX_ = x;
    coilY_ = y;
}

// ---------------------------------------------------------------- copy

void TSEMData::Assign(const TSEMData& source)
{
    // Assigning a record to itself returns early and so leaves its author and creation time as
    // they were.
    if (&source == this)
        return;
    // The file name and the coil state belong to this record, not to the source, so they are set
    // aside before the whole-object copy overwrites them.
    const QString file = FileName;
    const bool on = coilOn_;
    const double x = coilX_;
    const double y = coilY_;
    *this = source;
    // Put back directly rather than through the setters, so the copy sends nothing to the column;
    // the copied values reach it only when they are set or sent later.
    FileName = file;
    coilOn_ = on;
    coilX_ = x;
    coilY_ = y;
    // The copy counts as a new record: author and time are taken afresh, replacing those that came
    // over from the source.
    Author = ColumnFileAuthor();
    CreateTime = Now();
}
