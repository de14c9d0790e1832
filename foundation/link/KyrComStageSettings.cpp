// What the servers publish in the monitor block for the rest of the program
// (stage memory, the ion column's set values, the magnification word) and
// the stage server's Z-axis settings. Each operation is one guarded block
// access or one server call.
#include "foundation/link/KyrCom.h"

#include <cmath>
#include <limits>

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/link/ServerCall.h"

namespace {

// The stage memory item as it is written to the block and saved.
void WriteStageMemory(TKyrMonitData& monit, TStageMemory item, double value)
{
    (void)monit.SetStageMemory(item, value);
}

}  // namespace

// ---------------------------------------------------------------- stage memory

double TKyrCom::GetRotCenterX() { return monitData_->GetStageMemory(TStageMemory::RotCenterX); }
double TKyrCom::GetRotCenterY() { return monitData_->GetStageMemory(TStageMemory::RotCenterY); }
// The limit is a number in the stage memory, while the on/off state that GetZSafety returns is
// read through a separate call of the block.
double TKyrCom::GetZSafetyLimit() { return monitData_->GetStageMemory(TStageMemory::ZSafetyLimit); }
double TKyrCom::GetOriFlat() { return monitData_->GetStageMemory(TStageMemory::OriFlat); }
double TKyrCom::GetEucentric() { return monitData_->GetStageMemory(TStageMemory::Eucentric); }
double TKyrCom::GetEuOffset() { return monitData_->GetStageMemory(TStageMemory::EuOffset); }

// The stored double is rounded down, not toward zero: 1.9 gives 1 and -1.5 gives -2.
int32_t TKyrCom::GetTiltDirec()
{
    // NaN and infinity pass through floor unchanged and are caught by the finite test. Rounding
    // before the range test lets 2147483647.5 through as 2147483647, while 2147483648 gives 0.
    const double value = std::floor(monitData_->GetStageMemory(TStageMemory::TiltDirec));
    // A garbled item must not turn into an undefined integer.
    if (!std::isfinite(value) || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(value);
}

// Each coordinate is a block access of its own. A caller that reads all five can get a mix of old
// and new values if the position is rewritten in between.
double TKyrCom::GetAPositionX() { return monitData_->GetStageMemory(TStageMemory::APositionX); }
double TKyrCom::GetAPositionY() { return monitData_->GetStageMemory(TStageMemory::APositionY); }
double TKyrCom::GetAPositionZ() { return monitData_->GetStageMemory(TStageMemory::APositionZ); }
double TKyrCom::GetAPositionT() { return monitData_->GetStageMemory(TStageMemory::APositionT); }
double TKyrCom::GetAPositionR() { return monitData_->GetStageMemory(TStageMemory::APositionR); }
double TKyrCom::GetBPositionX() { return monitData_->GetStageMemory(TStageMemory::BPositionX); }
double TKyrCom::GetBPositionY() { return monitData_->GetStageMemory(TStageMemory::BPositionY); }
double TKyrCom::GetBPositionZ() { return monitData_->GetStageMemory(TStageMemory::BPositionZ); }
double TKyrCom::GetBPositionT() { return monitData_->GetStageMemory(TStageMemory::BPositionT); }
double TKyrCom::GetBPositionR() { return monitData_->GetStageMemory(TStageMemory::BPositionR); }
// This position has getters here but no matching setters, unlike positions A and B.
double TKyrCom::GetFCupPositionX() { return monitData_->GetStageMemory(TStageMemory::FCupPositionX); }
double TKyrCom::GetFCupPositionY() { return monitData_->GetStageMemory(TStageMemory::FCupPositionY); }
double TKyrCom::GetFCupPositionZ() { return monitData_->GetStageMemory(TStageMemory::FCupPositionZ); }
double TKyrCom::GetFCupPositionT() { return monitData_->GetStageMemory(TStageMemory::FCupPositionT); }
double TKyrCom::GetFCupPositionR() { return monitData_->GetStageMemory(TStageMemory::FCupPositionR); }

// WriteStageMemory drops the result of the block write, so these setters don't tell the caller
// whether the value was taken. The server setters further down pass their result to OleCheck
// instead.
void TKyrCom::SetRotCenterX(double value) { WriteStageMemory(*monitData_, TStageMemory::RotCenterX, value); }
void TKyrCom::SetRotCenterY(double value) { WriteStageMemory(*monitData_, TStageMemory::RotCenterY, value); }
void TKyrCom::SetZSafetyLimit(double value) { WriteStageMemory(*monitData_, TStageMemory::ZSafetyLimit, value); }
void TKyrCom::SetEucentric(double value) { WriteStageMemory(*monitData_, TStageMemory::Eucentric, value); }
void TKyrCom::SetEuOffset(double value) { WriteStageMemory(*monitData_, TStageMemory::EuOffset, value); }
// A position is stored as given, with no check against the stage travel. That check belongs to the
// move methods, which call CheckStageTarget when a position is used as a target.
void TKyrCom::SetAPositionX(double value) { WriteStageMemory(*monitData_, TStageMemory::APositionX, value); }
void TKyrCom::SetAPositionY(double value) { WriteStageMemory(*monitData_, TStageMemory::APositionY, value); }
void TKyrCom::SetAPositionZ(double value) { WriteStageMemory(*monitData_, TStageMemory::APositionZ, value); }
void TKyrCom::SetAPositionT(double value) { WriteStageMemory(*monitData_, TStageMemory::APositionT, value); }
void TKyrCom::SetAPositionR(double value) { WriteStageMemory(*monitData_, TStageMemory::APositionR, value); }
void TKyrCom::SetBPositionX(double value) { WriteStageMemory(*monitData_, TStageMemory::BPositionX, value); }
void TKyrCom::SetBPositionY(double value) { WriteStageMemory(*monitData_, TStageMemory::BPositionY, value); }
void TKyrCom::SetBPositionZ(double value) { WriteStageMemory(*monitData_, TStageMemory::BPositionZ, value); }
void TKyrCom::SetBPositionT(double value) { WriteStageMemory(*monitData_, TStageMemory::BPositionT, value); }
void TKyrCom::SetBPositionR(double value) { WriteStageMemory(*monitData_, TStageMemory::BPositionR, value); }

bool TKyrCom::GetZSafety() { return monitData_->GetZSafety(); }
// The names cross over here: this method calls the block's SetZSafetyValue, and SaveZSafety calls
// the block's SetZSafety. Matching them by name would exchange the two operations.
void TKyrCom::SetZSafety(bool on) { (void)monitData_->SetZSafetyValue(on); }
void TKyrCom::SaveZSafety(bool on) { (void)monitData_->SetZSafety(on); }

// ---------------------------------------------------------------- ion-column set values

namespace {
// The aligner path of the Hard3 beam-shift hardware keeps these values in
// the link and the server's constants, not in the monitor block.
bool Hard3BeamShiftPath(TKyrCom& com) { return com.GetIosType() == 1 && com.GetMachineKind() == 1; }
}  // namespace

// These six come from the monitor block on every machine. Only the fine and beam-shift getters
// below choose between two sources.
double TKyrCom::GetCLSet() { return monitData_->GetCLSet(); }
double TKyrCom::GetOLCSet() { return monitData_->GetOLCSet(); }
double TKyrCom::GetOLFSet() { return monitData_->GetOLFSet(); }
double TKyrCom::GetOLSFSet() { return monitData_->GetOLSFSet(); }
double TKyrCom::GetStigmaXSet() { return monitData_->GetStigmaXSet(); }
double TKyrCom::GetStigmaYSet() { return monitData_->GetStigmaYSet(); }

// This is the reading side of SetAlignX. With ion source type 1 and machine kind 1 the value comes
// from the first aligner's shift, and with type 1 and kind 2 it comes from the block.
double TKyrCom::GetFineXSet()
{
    return Hard3BeamShiftPath(*this) ? GetFibAlign1ShiftX() : monitData_->GetFineXSet();
}

double TKyrCom::GetFineYSet()
{
    return Hard3BeamShiftPath(*this) ? GetFibAlign1ShiftY() : monitData_->GetFineYSet();
}

// The test doesn't look at the hardware revision. With type 1 and kind 1, both a shift stored for
// a revision above 0 and one set through SetFibBeamShiftXHw are read back by the same getter.
double TKyrCom::GetBeamShiftX()
{
    return Hard3BeamShiftPath(*this) ? GetFibBeamShiftXHw() : monitData_->GetBeamShiftX();
}

// X and Y are fetched by separate calls, so a pair read while the shift is being changed can
// combine an old X with a new Y.
double TKyrCom::GetBeamShiftY()
{
    return Hard3BeamShiftPath(*this) ? GetFibBeamShiftYHw() : monitData_->GetBeamShiftY();
}

// The step and the two indexes are read one at a time, so three calls in a row need not describe
// the same moment.
uint8_t TKyrCom::GetMagStep() { return monitData_->GetMagStep(); }
uint8_t TKyrCom::GetMagIndex1() { return monitData_->GetMagIndex1(); }
uint8_t TKyrCom::GetMagIndex2() { return monitData_->GetMagIndex2(); }

// ---------------------------------------------------------------- stage server

double TKyrCom::GetZWarningHeight()
{
    // AskServer takes the server and a pointer to its getter and hands back the value, so no local
    // variable is needed. The getters of on/off settings are written out because their WordBool
    // must be turned into a bool.
    return AskServer(*sockStage_, &ISockStage::GetZWarningHeight);
}

void TKyrCom::SetZWarningHeight(double value) { OleCheck(sockStage_->SetZWarningHeight(value)); }

bool TKyrCom::GetUpConfirm()
{
    WordBool on = kWordFalse;
    OleCheck(sockStage_->GetUpConfirm(on));
    // The test is against 0 and not 1 because a COM-style true is usually -1; any value other than
    // 0 counts as on.
    return on != 0;
}

// ToWordBool makes the opposite conversion, so callers of this class deal only in bool.
void TKyrCom::SetUpConfirm(bool on) { OleCheck(sockStage_->SetUpConfirm(ToWordBool(on))); }

// This is a setting of its own with its own server call; changing UpConfirm through this class
// doesn't write it.
bool TKyrCom::GetUpConfirmPosiMemo()
{
    WordBool on = kWordFalse;
    OleCheck(sockStage_->GetUpConfirmPosiMemo(on));
    return on != 0;
}

void TKyrCom::SetUpConfirmPosiMemo(bool on) { OleCheck(sockStage_->SetUpConfirmPosiMemo(ToWordBool(on))); }

// The speed is asked of the stage server each time and no copy is kept in the link, so a change
// made elsewhere shows up at the next call.
int32_t TKyrCom::GetZSpeed()
{
    return AskServer(*sockStage_, &ISockStage::GetZSpeed);
}

// The number goes to the server unchanged, with no range check on this side; the same holds for
// the slow speed and both ratios.
void TKyrCom::SetZSpeed(int32_t value) { OleCheck(sockStage_->SetZSpeed(value)); }

int32_t TKyrCom::GetZSlowSpeed()
{
    return AskServer(*sockStage_, &ISockStage::GetZSlowSpeed);
}

void TKyrCom::SetZSlowSpeed(int32_t value) { OleCheck(sockStage_->SetZSlowSpeed(value)); }
// The two ratios are doubles, unlike the whole-number Z speeds, and are only written here, so a
// caller that needs the value later must keep it.
void TKyrCom::SetFastSpeedRatio(double value) { OleCheck(sockStage_->SetFastSpeedRatio(value)); }
void TKyrCom::SetSlowSpeedRatio(double value) { OleCheck(sockStage_->SetSlowSpeedRatio(value)); }
