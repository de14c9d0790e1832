// The six SEM beam conditions: built from the optics cells the maintenance
// window chose, applied to the J-type column with the factor row of their
// voltage, stored back when the beam control leaves them, and switched
// between their normal and high-resolution lens values.
#include <cmath>
#include <functional>

#include "columns/sem/JSEMData.h"
#include "columns/sem/JSemAdjForm.h"
#include "columns/sem/SEMOpTableForm.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/StripControls.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

namespace semopconditions
{
// Below this the objective lens is off or cleared: nothing worth keeping.
constexpr double kLensOnAtLeast = 10.0;
// The intermediate voltage serves up to about 7 kV only.
constexpr int kVIntUpToVolts = 6950;
// GetTableRecord puts this into a cell of up to kVIntUpToVolts and 0 into a cell above it.
constexpr double kVIntOn = 8.0;
// Replaces a cell's objective lens value that is below kLensOnAtLeast, so a cleared cell still
// gives a lens that is on.
constexpr double kDefaultOL = 70.0;
// A high-resolution magnification factor below this has never been set.
constexpr double kUnsetMagFactor = 0.001;

// The record belongs to the J-type adjust window, so the pointer is borrowed and must not be kept.
// It is null while the window or its record does not exist, and callers have to test it.
TJSEMData* column()
{
    return FormJSemAdj ? FormJSemAdj->JSEMData.get() : nullptr;
}

// Counts as normal mode while there is no screen manager.
bool hrMode()
{
    return ScreenManager && ScreenManager->HRModeState;
}

double nowSerial()
{
    return DateTimeToSerial(Now());
}

// Guards every use of a voltage and current pair as indices into OpticsTable. A code of -1, which
// marks a condition with no table row or column, fails the test.
bool inTable(int acc, int ip)
{
    return acc >= 0 && acc < kSemAccRows && ip >= 0 && ip < kSemIPColumns;
}

// One factor of the column: its name in the factor record, the name of its
// high-resolution value when it has one, and its setter and getter.
struct Factor {
    const char* name;
    const char* hrName;
    void (TJSEMData::*set)(double);
    double (TJSEMData::*get)() const;
};
// In the order in which a factor record reaches the column.
constexpr Factor kFactors[] = {
    { "A1_SX_UK", nullptr, &TJSEMData::SetAlign1ShiftXUK, &TJSEMData::GetAlign1ShiftXUK },
    { "A1_SY_UK", nullptr, &TJSEMData::SetAlign1ShiftYUK, &TJSEMData::GetAlign1ShiftYUK },
    { "A1_TX_UK", nullptr, &TJSEMData::SetAlign1TiltXUK, &TJSEMData::GetAlign1TiltXUK },
    { "A1_TY_UK", nullptr, &TJSEMData::SetAlign1TiltYUK, &TJSEMData::GetAlign1TiltYUK },
    { "A1_SX_LK", nullptr, &TJSEMData::SetAlign1ShiftXLK, &TJSEMData::GetAlign1ShiftXLK },
    { "A1_SY_LK", nullptr, &TJSEMData::SetAlign1ShiftYLK, &TJSEMData::GetAlign1ShiftYLK },
    { "A1_TX_LK", nullptr, &TJSEMData::SetAlign1TiltXLK, &TJSEMData::GetAlign1TiltXLK },
    { "A1_TY_LK", nullptr, &TJSEMData::SetAlign1TiltYLK, &TJSEMData::GetAlign1TiltYLK },
    { "A4_SX_UK", nullptr, &TJSEMData::SetAlign4ShiftXUK, &TJSEMData::GetAlign4ShiftXUK },
    { "A4_SY_UK", nullptr, &TJSEMData::SetAlign4ShiftYUK, &TJSEMData::GetAlign4ShiftYUK },
    { "A4_TX_UK", nullptr, &TJSEMData::SetAlign4TiltXUK, &TJSEMData::GetAlign4TiltXUK },
    { "A4_TY_UK", nullptr, &TJSEMData::SetAlign4TiltYUK, &TJSEMData::GetAlign4TiltYUK },
    { "A4_SX_LK", nullptr, &TJSEMData::SetAlign4ShiftXLK, &TJSEMData::GetAlign4ShiftXLK },
    { "A4_SY_LK", nullptr, &TJSEMData::SetAlign4ShiftYLK, &TJSEMData::GetAlign4ShiftYLK },
    { "A4_TX_LK", nullptr, &TJSEMData::SetAlign4TiltXLK, &TJSEMData::GetAlign4TiltXLK },
    { "A4_TY_LK", nullptr, &TJSEMData::SetAlign4TiltYLK, &TJSEMData::GetAlign4TiltYLK },
    { "FSXX_K", nullptr, &TJSEMData::SetFSXXK, &TJSEMData::GetFSXXK },
    { "FSXY_K", nullptr, &TJSEMData::SetFSXYK, &TJSEMData::GetFSXYK },
    { "FSYX_K", nullptr, &TJSEMData::SetFSYXK, &TJSEMData::GetFSYXK },
    { "FSYY_K", nullptr, &TJSEMData::SetFSYYK, &TJSEMData::GetFSYYK },
    { "MagX_K", "HR_MagX_K", &TJSEMData::SetMagXK, &TJSEMData::GetMagXK },
    { "MagY_K", "HR_MagY_K", &TJSEMData::SetMagYK, &TJSEMData::GetMagYK },
    { "RatioX_K", nullptr, &TJSEMData::SetMagRatioXK, &TJSEMData::GetMagRatioXK },
    { "RatioY_K", nullptr, &TJSEMData::SetMagRatioYK, &TJSEMData::GetMagRatioYK },
    { "Vax", nullptr, &TJSEMData::SetVax, &TJSEMData::GetVax },
    { "Vay", nullptr, &TJSEMData::SetVay, &TJSEMData::GetVay },
    { "Vbx", nullptr, &TJSEMData::SetVbx, &TJSEMData::GetVbx },
    { "Vby", nullptr, &TJSEMData::SetVby, &TJSEMData::GetVby },
    { "Cax", nullptr, &TJSEMData::SetCax, &TJSEMData::GetCax },
    { "Cay", nullptr, &TJSEMData::SetCay, &TJSEMData::GetCay },
    { "Cbx", nullptr, &TJSEMData::SetCbx, &TJSEMData::GetCbx },
    { "Cby", nullptr, &TJSEMData::SetCby, &TJSEMData::GetCby },
    { "AFCDefX_K", nullptr, &TJSEMData::SetAfcDefXK, &TJSEMData::GetAfcDefXK },
    { "AFCDefY_K", nullptr, &TJSEMData::SetAfcDefYK, &TJSEMData::GetAfcDefYK },
};

// The name a factor has in the mode in force.
QString factorName(const Factor& f, bool hr)
{
    // A factor without a high-resolution name is shared by both modes. Only MagX_K and MagY_K have
    // a second name, so in high resolution MagX_K becomes HR_MagX_K while FSXX_K stays FSXX_K.
    return QString::fromLatin1(hr && f.hrName ? f.hrName : f.name);
}

// The lens values of the mode in force, in a record.
void setModeLenses(TSEMOpticsRecord& r, bool hr, double ol, double sx, double sy)
{
    (hr ? r.HR_OL : r.OL) = ol;
    (hr ? r.HR_Stigma_X : r.Stigma_X) = sx;
    (hr ? r.HR_Stigma_Y : r.Stigma_Y) = sy;
}
} // namespace semopconditions

// Gives the acceleration in volts, rounded to the nearest 100 V so that it can be matched with a
// table row. For example 1.26 kV gives 12.6, which rounds to 13, hence 1300 V.
int TFormSEMOpTable::TableVoltage(const TJSEMData& JSEM)
{
    return static_cast<int>(Round(JSEM.GetAcc() * 1000.0 / 100.0)) * 100;
}

// Leaves Rec as it was when no valid cell is selected, so the caller should pass a record that
// already holds something sensible.
void TFormSEMOpTable::GetSelectSEMOptics(TSEMOpticsRecord& Rec) const
{
    if (semopconditions::inTable(SelAcc, SelIP))
        Rec = OpticsTable[SelAcc][SelIP];
}

void TFormSEMOpTable::SetSelectSEMOptics(const TSEMOpticsRecord& Rec)
{
    if (semopconditions::inTable(SelAcc, SelIP))
        OpticsTable[SelAcc][SelIP] = Rec;
}

// Copies the chosen cells into the working conditions. The copies are independent of the table:
// later changes to a condition reach its cell only through the store methods. A choice outside the
// table leaves that condition as it was.
void TFormSEMOpTable::SetSEMConditions()
{
    for (int k = kFirstCondition; k <= kExtraCondition; ++k) {
        const TSEMCondSelect& sel = SEMCondSelect[k];
        // An "Extra" bound to a file keeps the file's values.
        if (k == kExtraCondition && sel.IPCode == -1)
            continue;
        if (semopconditions::inTable(sel.AccCode, sel.IPCode))
            SEMCond[k] = OpticsTable[sel.AccCode][sel.IPCode];
    }
    // Runs over all conditions, including an "Extra" that was skipped above, because its hint must
    // be shown too. The strip buttons count from 1, hence the offset.
    for (int k = kFirstCondition; k <= kExtraCondition; ++k)
        SetStripsSemButtonHint(k - kFirstCondition + 1, false, SEMCond[k].Hint);
}

// Copies a row of FactorTable into the condition's own factor record. Lower rows take precedence
// even when a higher one is closer: with rows 2 and 5 available, code 4 gets row 2, and code 1
// gets row 2 as well. When no row is available the old factors stay.
void TFormSEMOpTable::SelectCondFactor(int Index)
{
    const TSEMOpticsRecord* cond = ConditionRecord(Index);
    if (!cond || cond->AccCode < -1 || cond->AccCode >= kSemAccRows)
        return;
    // The nearest row at or below the voltage, else the nearest above.
    const int a = cond->AccCode;
    // A code of -1 skips this loop, and the next one then starts at row 0, so such a condition
    // gets the lowest available row.
    for (int r = a; r >= 0; --r)
        if (FactorTable[r].Available > 0) {
            SEMCondFactor[Index] = FactorTable[r];
            return;
        }
    for (int r = a + 1; r < kSemAccRows; ++r)
        if (FactorTable[r].Available > 0) {
            SEMCondFactor[Index] = FactorTable[r];
            return;
        }
}

void TFormSEMOpTable::SelectCondFactors()
{
    for (int k = kFirstCondition; k <= kExtraCondition; ++k)
        SelectCondFactor(k);
}

// Also corrects the table: "cell" is a reference, so the adjusted VINT and OL stay in OpticsTable
// and are not only in the copy handed out. A 5000 V cell gets VINT 8 and a 10000 V cell gets 0; an
// OL of 3 becomes 70, while an OL of 10 stays.
void TFormSEMOpTable::GetTableRecord(int Acc, int IP, TSEMOpticsRecord& Rec)
{
    if (!semopconditions::inTable(Acc, IP))
        return;
    TSEMOpticsRecord& cell = OpticsTable[Acc][IP];
    cell.VINT = cell.AccV <= semopconditions::kVIntUpToVolts ? semopconditions::kVIntOn : 0.0;
    if (cell.OL < semopconditions::kLensOnAtLeast)
        cell.OL = semopconditions::kDefaultOL;
    Rec = cell;
}

// Builds a fresh record from what the column record holds now. Hint, Date_Time and IPCode are not
// filled here, so each caller sets the ones it needs. AccCode comes from the rounded voltage.
TSEMOpticsRecord TFormSEMOpTable::recordFromColumn(const TJSEMData& JSEM, bool bothModes) const
{
    TSEMOpticsRecord r;
    r.Available = 1;
    r.AccV = TableVoltage(JSEM);
    r.AccCode = AccToIndex(r.AccV);
    r.CL1 = JSEM.GetCL1();
    r.CL2 = JSEM.GetCL2();
    r.ACL = JSEM.GetACL();
    r.IP = JSEM.Ip;
    r.Ext = JSEM.GetVExt();
    r.AL1_SHIFT_X = JSEM.GetAlign1ShiftX();
    r.AL1_SHIFT_Y = JSEM.GetAlign1ShiftY();
    r.AL1_TILT_X = JSEM.GetAlign1TiltX();
    r.AL1_TILT_Y = JSEM.GetAlign1TiltY();
    r.VINT = JSEM.GetVInt();
    r.AL4_SHIFT_X = JSEM.GetAlign4ShiftX();
    r.AL4_SHIFT_Y = JSEM.GetAlign4ShiftY();
    r.AL4_TILT_X = JSEM.GetAlign4TiltX();
    r.AL4_TILT_Y = JSEM.GetAlign4TiltY();
    r.AFC = JSEM.GetAFC();
    const double ol = JSEM.GetOL();
    const double sx = JSEM.GetStigmaX();
    const double sy = JSEM.GetStigmaY();
    const double rot = JSEM.GetScanRotOffset();
    const bool hr = semopconditions::hrMode();
    // The column holds one set of lens values. With bothModes it goes into the normal and the
    // high-resolution fields, so that a later mode switch finds usable values in either; otherwise
    // only the fields of the mode in force are filled.
    if (bothModes || !hr) {
        semopconditions::setModeLenses(r, false, ol, sx, sy);
        r.Rotation_Offset = rot;
    }
    if (bothModes || hr) {
        semopconditions::setModeLenses(r, true, ol, sx, sy);
        r.HR_Rotation_Offset = rot;
    }
    r.Beam_Size = JSEM.BeamSize;
    r.Contrast = JSEM.GetContrast();
    r.Brightness = JSEM.GetBrightness();
    return r;
}

// Turns the values loaded from a file into the "Extra" condition. The hint is carried over because
// the new record starts without one, and the time is the file's creation time rather than now.
void TFormSEMOpTable::SetFileCondition(const TJSEMData& JSEM)
{
    TSEMOpticsRecord r = recordFromColumn(JSEM, true);
    r.Hint = SEMCond[kExtraCondition].Hint;
    r.Date_Time = DateTimeToSerial(JSEM.CreateTime);
    // Marks the condition as belonging to no table cell. storeIntoCell then ignores it, and
    // StoreCurrentCondition saves the adjust window's last files instead.
    r.IPCode = -1;
    SEMCond[kExtraCondition] = r;
}

// Sends a whole condition to the column, starting with the acceleration. Contrast and brightness
// are in the record but are not sent. A record with AccCode -1 is ignored.
void TFormSEMOpTable::ApplyTableRow(TSEMOpticsRecord Rec)
{
    TJSEMData* j = semopconditions::column();
    if (Rec.AccCode == -1 || !j)
        return;
    // The record holds volts and the column takes kilovolts: 1500 becomes 1.5.
    j->SetAccAndCL1(Rec.AccV / 1000.0, Rec.CL1);
    j->SetCL2(Rec.CL2);
    j->SetACL(Rec.ACL);
    j->Ip = Rec.IP;
    j->SetAlign1ShiftX(Rec.AL1_SHIFT_X);
    j->SetAlign1ShiftY(Rec.AL1_SHIFT_Y);
    j->SetAlign1TiltX(Rec.AL1_TILT_X);
    j->SetAlign1TiltY(Rec.AL1_TILT_Y);
    j->SetVInt(Rec.VINT);
    j->SetAlign4ShiftX(Rec.AL4_SHIFT_X);
    j->SetAlign4ShiftY(Rec.AL4_SHIFT_Y);
    j->SetAlign4TiltX(Rec.AL4_TILT_X);
    j->SetAlign4TiltY(Rec.AL4_TILT_Y);
    j->SetAFC(Rec.AFC);
    const bool hr = semopconditions::hrMode();
    // The lens, both stigmators and the rotation offset must all come from the same mode, since
    // each mode keeps its own set.
    j->SetOL(hr ? Rec.HR_OL : Rec.OL);
    j->SetStigmaX(hr ? Rec.HR_Stigma_X : Rec.Stigma_X);
    j->SetStigmaY(hr ? Rec.HR_Stigma_Y : Rec.Stigma_Y);
    j->SetScanRotOffset(hr ? Rec.HR_Rotation_Offset : Rec.Rotation_Offset);
    j->BeamSize = Rec.Beam_Size;
    const double acc = j->GetAcc();
    // FormJSemAdj needs no test here: column() gave a record, so the window exists.
    FormJSemAdj->ShowAcceleration(acc);
    if (KyrCom)
        KyrCom->ClearJSemOL();
}

// Sends the factors in the order of kFactors and picks the magnification factors of the mode in
// force. CaptureFactorRecord walks the same table in the other direction, so a factor added there
// is both sent and captured.
void TFormSEMOpTable::ApplyFactorRecord(const TSEMFactorRecord& Rec)
{
    TJSEMData* j = semopconditions::column();
    if (!j)
        return;
    const bool hr = semopconditions::hrMode();
    for (const semopconditions::Factor& f : semopconditions::kFactors)
        (j->*f.set)(Rec.Value(semopconditions::factorName(f, hr)));
}

void TFormSEMOpTable::ApplyCondFactor(int Index)
{
    if (Index >= 0 && Index < kConditionSlots)
        ApplyFactorRecord(SEMCondFactor[Index]);
}

// These two limits go through the link and not through the column record, which is why they are
// not in kFactors and need a call of their own.
void TFormSEMOpTable::SendUeUbMax(int Index)
{
    if (Index < 0 || Index >= kConditionSlots || !KyrCom)
        return;
    KyrCom->SetSemUeMax(SEMCondFactor[Index].Value(QStringLiteral("Ue_MAX")));
    KyrCom->SetSemUbMax(SEMCondFactor[Index].Value(QStringLiteral("Ub_MAX")));
}

// Works in a fixed order: save the lens values of the mode being left, fill in missing
// high-resolution factors, then send the values of the mode entered. The mode comes from HROn and
// not from hrMode(), so the result does not depend on when the screen manager's flag changes.
void TFormSEMOpTable::SwitchHRCondition(int Index, bool HROn)
{
    // Without a SEM condition there are no lens values to switch to: the
    // empty record would turn the objective lens off.
    TSEMOpticsRecord* r = Index >= kFirstCondition && Index <= kExtraCondition ? ConditionRecord(Index) : nullptr;
    TJSEMData* j = semopconditions::column();
    if (!r || !j)
        return;
    TSEMFactorRecord& f = SEMCondFactor[Index];
    r->Date_Time = semopconditions::nowSerial();
    r->Available = 1;
    // The values of the mode being left are kept; those of the mode entered
    // go to the column.
    semopconditions::setModeLenses(*r, !HROn, j->GetOL(), j->GetStigmaX(), j->GetStigmaY());
    if (HROn) {
        // A high-resolution factor that was never set starts from the normal one: with HR_MagX_K
        // at 0 and MagX_K at 1.2, both are 1.2 afterwards. Only the condition's factor record
        // changes, not FactorTable.
        for (const char* axis : { "X", "Y" }) {
            const QString hrName = QStringLiteral("HR_Mag%1_K").arg(QLatin1String(axis));
            if (f.Value(hrName) < semopconditions::kUnsetMagFactor)
                f.SetValue(hrName, f.Value(QStringLiteral("Mag%1_K").arg(QLatin1String(axis))));
        }
    }
    const QString prefix = HROn ? QStringLiteral("HR_") : QString();
    j->SetMagXK(f.Value(prefix + QStringLiteral("MagX_K")));
    j->SetMagYK(f.Value(prefix + QStringLiteral("MagY_K")));
    j->SetOL(HROn ? r->HR_OL : r->OL);
    j->SetStigmaX(HROn ? r->HR_Stigma_X : r->Stigma_X);
    j->SetStigmaY(HROn ? r->HR_Stigma_Y : r->Stigma_Y);
    j->SetScanRotOffset(HROn ? r->HR_Rotation_Offset : r->Rotation_Offset);
}

// Does nothing for a record without a table cell, such as a file condition with IPCode -1, so
// callers need not tell the two kinds apart.
void TFormSEMOpTable::storeIntoCell(const TSEMOpticsRecord& Rec)
{
    if (semopconditions::inTable(Rec.AccCode, Rec.IPCode))
        OpticsTable[Rec.AccCode][Rec.IPCode] = Rec;
}

// Refreshes Rec with the values that change during use, which are AFC and the lens and stigmators
// of the mode in force, and then writes the whole record to its cell. Codes of -1 are accepted
// here because they mark a file condition; anything else outside the table is refused.
void TFormSEMOpTable::StoreCurrentCondition(int Index, TSEMOpticsRecord& Rec)
{
    TJSEMData* j = semopconditions::column();
    if (!j || Rec.IPCode < -1 || Rec.IPCode >= kSemIPColumns || Rec.AccCode < -1 || Rec.AccCode >= kSemAccRows)
        return;
    const double ol = j->GetOL();
    // Leaves before anything is changed, so a switched-off lens cannot replace a good stored
    // value. Changed factors are not captured in this case either, and FactorChanged stays set for
    // the next call.
    if (ol < semopconditions::kLensOnAtLeast)
        return;
    Rec.Date_Time = semopconditions::nowSerial();
    Rec.Available = 1;
    Rec.AFC = j->GetAFC();
    semopconditions::setModeLenses(Rec, semopconditions::hrMode(), ol, j->GetStigmaX(), j->GetStigmaY());
    if (Rec.IPCode != -1 && Rec.AccCode != -1)
        storeIntoCell(Rec);
    else if (FormJSemAdj)
        // A file condition is kept in the adjust window's last files.
        FormJSemAdj->SaveLastFiles();
    // Factors are captured only when flagged, and the flag is cleared so the same change is not
    // taken twice. They go into the condition's own record; FactorTable is not changed here.
    if (j->FactorChanged && Index >= 0 && Index < kConditionSlots) {
        CaptureFactorRecord(SEMCondFactor[Index]);
        j->FactorChanged = false;
    }
}

// Common frame of the Store methods below: "read" copies the wanted fields from the column into
// Rec, and the result goes to Rec's cell. The cell receives the whole record and not just the
// fields read, so other changes already made in Rec arrive there too. Without a column nothing is
// changed, not even the time stamp.
void TFormSEMOpTable::storePartial(TSEMOpticsRecord& Rec, const std::function<void(const TJSEMData&)>& read)
{
    const TJSEMData* j = semopconditions::column();
    if (!j)
        return;
    Rec.Date_Time = semopconditions::nowSerial();
    Rec.Available = 1;
    read(*j);
    storeIntoCell(Rec);
}

void TFormSEMOpTable::StoreAlign4Shift(int, TSEMOpticsRecord& Rec)
{
    storePartial(Rec, [&](const TJSEMData& j) {
        Rec.AL4_SHIFT_X = j.GetAlign4ShiftX();
        Rec.AL4_SHIFT_Y = j.GetAlign4ShiftY();
    });
}

void TFormSEMOpTable::StoreAligners(int, TSEMOpticsRecord& Rec)
{
    storePartial(Rec, [&](const TJSEMData& j) {
        Rec.AL1_SHIFT_X = j.GetAlign1ShiftX();
        Rec.AL1_SHIFT_Y = j.GetAlign1ShiftY();
        Rec.AL1_TILT_X = j.GetAlign1TiltX();
        Rec.AL1_TILT_Y = j.GetAlign1TiltY();
        Rec.AL4_SHIFT_X = j.GetAlign4ShiftX();
        Rec.AL4_SHIFT_Y = j.GetAlign4ShiftY();
        Rec.AL4_TILT_X = j.GetAlign4TiltX();
        Rec.AL4_TILT_Y = j.GetAlign4TiltY();
    });
}

void TFormSEMOpTable::StoreLenses(int, TSEMOpticsRecord& Rec)
{
    storePartial(Rec, [&](const TJSEMData& j) {
        Rec.CL1 = j.GetCL1();
        Rec.CL2 = j.GetCL2();
        Rec.ACL = j.GetACL();
        // The wizard adjusts the normal mode's lens, also while HR is on.
        Rec.OL = j.GetOL();
    });
}

void TFormSEMOpTable::StoreProbeCurrent(int, TSEMOpticsRecord& Rec)
{
    storePartial(Rec, [&](const TJSEMData& j) { Rec.IP = j.Ip; });
}

void TFormSEMOpTable::StoreRotationOffset(int, TSEMOpticsRecord& Rec)
{
    storePartial(Rec, [&](const TJSEMData& j) {
        (semopconditions::hrMode() ? Rec.HR_Rotation_Offset : Rec.Rotation_Offset) = j.GetScanRotOffset();
    });
}

// Aligner 1 is treated as common to a voltage, so its present values go to every condition with
// the same AccCode and to all current columns of that row of the table. Nothing happens without a
// column, a screen manager's scan control or a present condition.
void TFormSEMOpTable::StoreAlign1ForAcc()
{
    TJSEMData* j = semopconditions::column();
    const TScanCtrl* eb = ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
    const TSEMOpticsRecord* present = eb ? ConditionRecord(eb->CurrentIndex) : nullptr;
    if (!j || !present)
        return;
    // Read first, since "present" may point to one of the conditions rewritten below.
    const int a = present->AccCode;
    const double sx = j->GetAlign1ShiftX(), sy = j->GetAlign1ShiftY();
    const double tx = j->GetAlign1TiltX(), ty = j->GetAlign1TiltY();
    const auto setAlign1 = [&](TSEMOpticsRecord& r) {
        r.AL1_SHIFT_X = sx;
        r.AL1_SHIFT_Y = sy;
        r.AL1_TILT_X = tx;
        r.AL1_TILT_Y = ty;
    };
    for (int k = kFirstCondition; k <= kExtraCondition; ++k)
        if (SEMCond[k].AccCode == a)
            setAlign1(SEMCond[k]);
    // A present condition without a table row has updated the matching conditions above, but there
    // is no row of cells to write.
    if (a < 0 || a >= kSemAccRows)
        return;
    const double now = semopconditions::nowSerial();
    for (TSEMOpticsRecord& cell : OpticsTable[a]) {
        cell.Date_Time = now;
        cell.Available = 1;
        setAlign1(cell);
    }
}

// The row follows the column's actual voltage and the column of the table stays the selected one,
// so the selection can jump to another row. A voltage without a row, or no selected current,
// registers nothing.
void TFormSEMOpTable::RegisterCurrentSetting(const TJSEMData& JSEM)
{
    const int a = AccToIndex(TableVoltage(JSEM));
    if (a == -1 || SelIP < 0 || SelIP >= kSemIPColumns)
        return;
    SelAcc = a;
    TSEMOpticsRecord r = recordFromColumn(JSEM, false);
    r.Date_Time = semopconditions::nowSerial();
    r.IPCode = SelIP;
    OpticsTable[a][SelIP] = r;
    // Every condition bound to this cell gets the same record; otherwise it would go on with the
    // values from before the registration until SetSEMConditions is called again.
    for (int k = kFirstCondition; k <= kExtraCondition; ++k)
        if (SEMCondSelect[k].AccCode == a && SEMCondSelect[k].IPCode == SelIP)
            SEMCond[k] = r;
}

// Writes only the names of the mode in force: in high resolution HR_MagX_K is set and MagX_K keeps
// its value. AccCode, AccV and Available are left to the caller.
void TFormSEMOpTable::CaptureFactorRecord(TSEMFactorRecord& Rec)
{
    const TJSEMData* j = semopconditions::column();
    if (!j)
        return;
    const bool hr = semopconditions::hrMode();
    for (const semopconditions::Factor& f : semopconditions::kFactors)
        Rec.SetValue(semopconditions::factorName(f, hr), (j->*f.get)());
    if (KyrCom) {
        // The two limits are held by the link, so without one the record keeps its earlier values.
        Rec.SetValue(QStringLiteral("Ue_MAX"), KyrCom->GetSemUeMax());
        Rec.SetValue(QStringLiteral("Ub_MAX"), KyrCom->GetSemUbMax());
    }
}

// Registers the column's factors in a table row, then lets the conditions choose again, because a
// row that has just become available may now suit them better. The choice and the sending also
// take place when Row is outside the table.
void TFormSEMOpTable::RegisterFactorRow(int Row)
{
    if (Row >= 0 && Row < kSemAccRows) {
        // Starting from the existing row keeps what the capture does not touch, such as the
        // magnification factors of the other mode.
        TSEMFactorRecord row = FactorTable[Row];
        CaptureFactorRecord(row);
        // Without this SelectCondFactor would pass the row over.
        row.Available = 1;
        FactorTable[Row] = row;
        ShowFactorTable();
    }
    // Reloads the condition factor records from FactorTable, so factors captured in a condition
    // but not yet put into the table are replaced.
    SelectCondFactors();
    if (const TScanCtrl* eb = ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr)
        ApplyCondFactor(eb->CurrentIndex);
}

// Puts a condition's factors into the table row of its own voltage. The record may have come from
// a neighbouring row, so it is relabelled first: a condition with code 4 that borrowed row 2
// writes row 4 and leaves row 2 alone. The callers check Index through ConditionRecord.
void TFormSEMOpTable::registerCondFactor(int Index)
{
    TSEMFactorRecord& f = SEMCondFactor[Index];
    const TSEMOpticsRecord& cond = SEMCond[Index];
    f.AccCode = cond.AccCode;
    f.AccV = cond.AccV;
    if (f.AccCode >= 0 && f.AccCode < kSemAccRows)
        FactorTable[f.AccCode] = f;
    // Lets other conditions that now find this row nearest pick up the new factors.
    SelectCondFactors();
}

// Stores just the two magnification factors, under the names of the mode in force, and passes them
// on to the table through registerCondFactor. The other factors in the condition's record go along
// unchanged.
void TFormSEMOpTable::StoreMagFactors(int Index)
{
    const TJSEMData* j = semopconditions::column();
    if (!j || !ConditionRecord(Index))
        return;
    TSEMFactorRecord& f = SEMCondFactor[Index];
    const QString prefix = semopconditions::hrMode() ? QStringLiteral("HR_") : QString();
    f.SetValue(prefix + QStringLiteral("MagX_K"), j->GetMagXK());
    f.SetValue(prefix + QStringLiteral("MagY_K"), j->GetMagYK());
    registerCondFactor(Index);
}

// Unlike the magnification factors these have one name for both modes, so no prefix is needed.
void TFormSEMOpTable::StoreAfcDefFactors(int Index)
{
    const TJSEMData* j = semopconditions::column();
    if (!j || !ConditionRecord(Index))
        return;
    TSEMFactorRecord& f = SEMCondFactor[Index];
    f.SetValue(QStringLiteral("AFCDefX_K"), j->GetAfcDefXK());
    f.SetValue(QStringLiteral("AFCDefY_K"), j->GetAfcDefYK());
    registerCondFactor(Index);
}

// Brings the factors held by the conditions into the table before it is saved, since
// StoreCurrentCondition captures them only into SEMCondFactor. The row is the AccCode of the
// factor record itself, not that of the condition, and a record without a valid row is skipped.
void TFormSEMOpTable::KyrBtn_FactorTableSaveClick(QObject*)
{
    // A later condition wins where two share a row.
    for (int k = kFirstCondition; k <= kExtraCondition; ++k) {
        const TSEMFactorRecord& f = SEMCondFactor[k];
        if (f.AccCode >= 0 && f.AccCode < kSemAccRows)
            FactorTable[f.AccCode] = f;
    }
    SaveFactorTable();
}
