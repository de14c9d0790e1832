// Operations that combine a plain server call with the column-register
// paths: the stage moves with the link's axis-busy flags and the J-type
// SEM's focus transfer, the ion beam alignment and shift, and the scan
// rotation of both columns.
#include "foundation/link/KyrCom.h"
#include "foundation/link/LinkItems.h"
#include "foundation/link/StageTravel.h"

#include <array>

namespace {

// Item 56 goes out through SetFibConst and item 38 through SetSemConst, so the two numbers index
// different constant groups and can't be exchanged.
constexpr int32_t kFibScanRotationItem = 56;
constexpr int32_t kSemScanRotationItem = 38;

// The axis numbers are also the indexes of axisBusy_ and of the target and selector arrays below,
// so their order must stay x, y, z, t, r, as in the argument lists.
constexpr int32_t kAxisX = 0, kAxisY = 1, kAxisZ = 2, kAxisT = 3, kAxisR = 4;
constexpr int32_t kAxisCount = 5;
// The selector that leaves an axis where it is.
constexpr uint8_t kLeaveAxis = 2;

bool ValidAxis(int32_t axis) { return axis >= 0 && axis < kAxisCount; }

// The revision is asked of the server on every call and not kept. The callers only test whether it
// is above 0.
int32_t Ios2Revision(ISockHard3& hard3)
{
    int32_t revision = 0;
    OleCheck(hard3.GetHardwareInfo(kFibGroup, kIos2RevisionItem, revision));
    return revision;
}

}  // namespace

// ---------------------------------------------------------------- ion beam alignment and shift

void TKyrCom::SetAlignX(double value)
{
    // GetFineXSet tests the same pair of values before it reads the shift back. The two conditions
    // must change together, or a value would be read from a place it was not written to.
    if (GetIosType() == 1 && GetMachineKind() == 1)
        SetFibAlign1ShiftX(value);
    else
        OleCheck(sockOptics_->SetAlignX(value));
}

void TKyrCom::SetAlignY(double value)
{
    if (GetIosType() == 1 && GetMachineKind() == 1)
        SetFibAlign1ShiftY(value);
    else
        OleCheck(sockOptics_->SetAlignY(value));
}

void TKyrCom::SetBeamShiftX(double value)
{
    // Three routes are tried in order. Type 1 with revision 2 stores the shift and rewrites the
    // outputs, type 1 with revision 0 and machine kind 1 uses SetFibBeamShiftXHw, and the rest,
    // such as type 0, goes to the optics server.
    if (GetIosType() != 1) {
        OleCheck(sockOptics_->SetBeamShiftX(value));
        return;
    }
    if (Ios2Revision(*sockHard3_) > 0) {
        // WriteFibBeamShiftOutputs takes no argument, so the new shift must already be in the
        // member and the constant when it is called.
        ionBeamShiftX_ = value;
        SetFibConst(kBeamShiftXItem, value);
        WriteFibBeamShiftOutputs();
    } else if (GetMachineKind() == 1) {
        SetFibBeamShiftXHw(value);
    } else {
        OleCheck(sockOptics_->SetBeamShiftX(value));
    }
}

void TKyrCom::SetBeamShiftY(double value)
{
    if (GetIosType() != 1) {
        OleCheck(sockOptics_->SetBeamShiftY(value));
        return;
    }
    if (Ios2Revision(*sockHard3_) > 0) {
        // Only Y changes here, so the outputs are written with the X of an earlier call. A caller
        // that changes both axes should use SetBeamShift, which avoids that intermediate state.
        ionBeamShiftY_ = value;
        SetFibConst(kBeamShiftYItem, value);
        WriteFibBeamShiftOutputs();
    } else if (GetMachineKind() == 1) {
        SetFibBeamShiftYHw(value);
    } else {
        OleCheck(sockOptics_->SetBeamShiftY(value));
    }
}

void TKyrCom::SetBeamShift(double x, double y)
{
    if (GetIosType() == 1 && GetMachineKind() == 1) {
        ionBeamShiftX_ = x;
        ionBeamShiftY_ = y;
        SetFibConst(kBeamShiftXItem, x);
        SetFibConst(kBeamShiftYItem, y);
        // Both axes are stored before either output is written, so the
        // outputs never show the new X with the old Y.
        if (Ios2Revision(*sockHard3_) > 0)
            WriteFibBeamShiftOutputs();
        else
            RefreshFibAlign2Outputs();
        return;
    }
    OleCheck(sockOptics_->SetBeamShiftX(x));
    OleCheck(sockOptics_->SetBeamShiftY(y));
}

// ---------------------------------------------------------------- scan rotation

void TKyrCom::SetFibScanRotation(double degrees)
{
    fibScanRotation_ = degrees;
    if (Ios2Revision(*sockHard3_) <= 0) {
        OleCheck(sockScan_->SetScanRotation(degrees));
        return;
    }
    // The angle is clamped, not wrapped: 400 is sent as 360, not as 40. The member above keeps the
    // 400.
    SetFibConst(kFibScanRotationItem, ClampValue(degrees, -360.0, 360.0));
    // The deflector and beam-shift outputs are rewritten last because these calls don't receive
    // the angle; it has to be stored before they run.
    WriteFibDefUpperX(true);
    WriteFibDefUpperY(true);
    WriteFibDefLowerX(true);
    WriteFibDefLowerY(true);
    WriteFibBeamShiftOutputs();
}

void TKyrCom::SetSemScanRotation(double degrees)
{
    semScanRotation_ = degrees;
    // GetSemType reads the process-wide constant table, which holds zeros until LoadSemConstants
    // fills it. Until then the type comes out as 0 and the angle goes to the scan server.
    if (GetSemType() != 1) {
        OleCheck(sockScan_->SetScanRotation(degrees));
        return;
    }
    SetSemConst(kSemScanRotationItem, ClampValue(degrees, -360.0, 360.0));
    WriteSemDefUpperX(true);
    WriteSemDefUpperY(true);
    WriteSemDefLowerX(true);
    WriteSemDefLowerY(true);
}

void TKyrCom::SetScanRotation(double degrees)
{
    // Mode 1 selects the SEM and every other mode the ion column, so only one of the two stored
    // angles changes per call.
    if (GetBeamCtrlMode() == 1)
        SetSemScanRotation(degrees);
    else
        SetFibScanRotation(degrees);
}

// ---------------------------------------------------------------- stage moves

void TKyrCom::MarkStageAxisBusy(int32_t axis)
{
    // An axis outside 0 to 4 is ignored here, but callers such as JogStage still pass it on to the
    // server.
    if (ValidAxis(axis))
        axisBusy_[static_cast<size_t>(axis)] = true;
}

// A set flag means that a move was ordered since the flags were last cleared, not that the axis is
// moving now. The stop methods below leave the flags as they are.
bool TKyrCom::IsStageAxisBusy(int32_t axis) const
{
    return ValidAxis(axis) && axisBusy_[static_cast<size_t>(axis)];
}

void TKyrCom::ClearStageBusy() { axisBusy_.fill(false); }

void TKyrCom::InitStageAll()
{
    axisBusy_.fill(true);
    OleCheck(sockStage_->InitAll());
    TransferJSemAfcToOL();
}

void TKyrCom::InitStageAxis(int32_t axis)
{
    MarkStageAxisBusy(axis);
    OleCheck(sockStage_->InitAxis(axis));
    TransferJSemAfcToOL();
}

void TKyrCom::MoveStageAxis(int32_t axis, float position)
{
    // No result is tested, so a refused target can end the move only by an exception. Checking
    // first therefore leaves the busy flag of a refused axis unchanged.
    CheckStageTarget(axis, position);
    MarkStageAxisBusy(axis);
    OleCheck(sockStage_->MoveAxis(axis, position));
    // Of the single-axis moves only Z and T are followed by the focus transfer, the same rule as
    // in MoveStageAxes.
    if (axis == kAxisZ || axis == kAxisT)
        TransferJSemAfcToOL();
}

void TKyrCom::MoveStageXYRel(float dx, float dy)
{
    // The last argument tells the check that dx is an offset from the present position and not a
    // target.
    CheckStageTarget(kAxisX, dx, true);
    CheckStageTarget(kAxisY, dy, true);
    MarkStageAxisBusy(kAxisX);
    MarkStageAxisBusy(kAxisY);
    OleCheck(sockStage_->MoveXYRelative(dx, dy));
}

void TKyrCom::JogStage(int32_t axis, int32_t direction)
{
    MarkStageAxisBusy(axis);
    OleCheck(sockStage_->Jog(axis, direction));
}

void TKyrCom::StopStage(int32_t axis) { OleCheck(sockStage_->Stop(axis)); }

void TKyrCom::StopStageAll()
{
    for (int32_t axis : {kAxisZ, kAxisT, kAxisX, kAxisY, kAxisR})
        OleCheck(sockStage_->Stop(axis));
}

void TKyrCom::SetStageLock(uint8_t axis, WordBool on) { OleCheck(sockStage_->SetLock(axis, on)); }

void TKyrCom::StageParam(int32_t cmd, uint8_t axis, double& value, int32_t arg1, int32_t arg2)
{
    OleCheck(sockStage_->Param(cmd, axis, value, arg1, arg2));
}

void TKyrCom::MoveStageXY(float x, float y)
{
    // Both targets are checked before either flag is set, so a bad y doesn't leave X marked as
    // busy.
    CheckStageTarget(kAxisX, x);
    CheckStageTarget(kAxisY, y);
    MarkStageAxisBusy(kAxisX);
    MarkStageAxisBusy(kAxisY);
    OleCheck(sockStage_->MoveXY(x, y));
}

void TKyrCom::MoveStageAll(double x, double y, double z, double t, double r, int32_t wait)
{
    // Every target is checked before any axis is marked or moved.
    const std::array<double, kAxisCount> targets{x, y, z, t, r};
    for (int32_t axis = 0; axis < kAxisCount; ++axis)
        CheckStageTarget(axis, targets[static_cast<size_t>(axis)]);
    axisBusy_.fill(true);
    OleCheck(sockStage_->MoveAll(x, y, z, t, r, wait));
    // With wait 0 the focus transfer is not made here.
    if (wait != 0)
        TransferJSemAfcToOL();
}

void TKyrCom::MoveStageAxes(double x, double y, double z, double t, double r, uint8_t selX, uint8_t selY, uint8_t selZ,
                            uint8_t selT, uint8_t selR)
{
    // An axis left where it is keeps its flag: clearing it would hide an
    // earlier move of that axis from the callers that ask which axes moved
    // since they cleared the flags (the tilt recovery).
    const std::array<uint8_t, kAxisCount> selectors{selX, selY, selZ, selT, selR};
    const std::array<double, kAxisCount> targets{x, y, z, t, r};
    // Selector 1 has its target checked as an offset. With selectors 2, 0, 1, 2, 2, Y is checked
    // as a position and Z as an offset, both are marked busy, and the focus transfer follows
    // because Z is selected.
    for (size_t i = 0; i < selectors.size(); ++i)
        if (selectors[i] != kLeaveAxis)
            CheckStageTarget(static_cast<int>(i), targets[i], selectors[i] == 1);
    for (size_t i = 0; i < selectors.size(); ++i)
        if (selectors[i] != kLeaveAxis)
            axisBusy_[i] = true;
    OleCheck(sockStage_->MoveAxes(x, y, z, t, r, selX, selY, selZ, selT, selR));
    if (selZ != kLeaveAxis || selT != kLeaveAxis)
        TransferJSemAfcToOL();
}
