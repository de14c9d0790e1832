// Steps of the automatic sequence that move the stage to the current point
// and follow it there: the target move, the arrival check with its re-sent
// moves, the service tilts, the waits for a resting stage and the X, Y
// correction of a matching step. Every move is of kind 2, so that the link
// puts a J-type column's AFC focus into its objective lens with the move;
// the waits poll the stage, and every wait is bounded.
#include <cmath>
#include <map>
#include <utility>

#include <QString>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/sequence/AutoProcStepSupport.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "process_view/FactoryForm.h"
#include "screens/ImageInfo.h"
#include "screens/manager/ScreenManager.h"

namespace autoprocsequence
{
// A null window, a closed table and an empty one all give false; the readers below then return a
// neutral value and do not touch the table.
bool pointReady(const TFormAutoProc* w)
{
    return w && w->TableAutoProcData->Active() && !w->TableAutoProcData->IsEmpty();
}

TField& field(Table& table, const char* name)
{
    // The steps read the same fields at every poll; a search of the layout
    // by name costs more than the stage arithmetic around it. A remembered
    // position is used only while the field there still has that name.
    static std::map<std::pair<const Table*, const char*>, int> positions;
    // The name is compared by address, not by text, so callers should pass string literals. The
    // same text at two addresses merely gets two entries.
    const auto key = std::make_pair(&table, name);
    const auto it = positions.find(key);
    // The count is tested before the access, since the layout may have become shorter since the
    // position was stored.
    if (it != positions.end() && it->second < table.FieldCount()) {
        TField& f = table.Fields(it->second);
        if (f.FieldName() == QLatin1String(name))
            return f;
    }
    // Slow path for a first use or a changed layout: the field is found by name, then its position
    // by comparing addresses, which replaces an outdated entry.
    TField& f = table.FieldByName(QLatin1String(name));
    for (int i = 0; i < table.FieldCount(); ++i)
        if (&table.Fields(i) == &f)
            positions[key] = i;
    return f;
}

double recipeValue(const TFormAutoProc* w, const char* name)
{
    // A recipe that is not ready reads as 0.0, so callers see recipe type 0 and beam type 0.
    return recipeReady(w) ? field(*w->TableAutoProcRecipe, name).AsFloat() : 0.0;
}

QString recipeText(const TFormAutoProc* w, const char* name)
{
    return recipeReady(w) ? field(*w->TableAutoProcRecipe, name).AsString() : QString();
}

double pointValue(const TFormAutoProc* w, const char* name)
{
    // 0.0 can be a real value or no data at all; where that matters, ask pointIsNull first.
    return pointReady(w) ? field(*w->TableAutoProcData, name).AsFloat() : 0.0;
}

bool pointIsNull(const TFormAutoProc* w, const char* name)
{
    // Also true when there is no point to read, so callers need no separate test.
    return !pointReady(w) || field(*w->TableAutoProcData, name).IsNull();
}

QString fiveValues(const double (&v)[5], double divisor)
{
    // A divisor of 1000 turns um and mdeg into mm and degrees, so 12500 prints as 12.500;
    // positions already in those units pass 1.0.
    return Format(QStringLiteral("(%8.3f,%8.3f,%8.3f,%8.3f,%8.3f)"),
        { v[0] / divisor, v[1] / divisor, v[2] / divisor, v[3] / divisor, v[4] / divisor });
}

namespace
{
bool anyAxisMoving()
{
    // Uses KyrCom without a test; waitStageRest checks it before calling.
    for (int axis = 0; axis < 5; ++axis)
        if (KyrCom->IsStageAxisMoving(axis))
            return true;
    return false;
}

void readStage(double (&p)[5])
{
    for (int axis = 0; axis < 5; ++axis)
        p[axis] = KyrCom->GetStageAxisPosition(axis);
}

// Within 2 um and 2 mdeg; a rotation a whole turn short is there too.
bool atTarget(const double (&target)[5], const double (&current)[5])
{
    // The limit is inclusive: exactly 2.0 off still counts as arrived.
    for (int axis = 0; axis < 4; ++axis)
        if (std::fabs(target[axis] - current[axis]) > 2.0)
            return false;
    // For a target of 359999 and a reading of 0 the difference is 359999; less one turn that is
    // -1, so the stage is there.
    const double dR = target[4] - current[4];
    return std::fabs(dR) <= 2.0 || std::fabs(dR - 360000.0) <= 2.0;
}
} // namespace
} // namespace autoprocsequence

// ---------------------------------------------------------------- shared

int32_t TAutoProcSequence::noPointData()
{
    // The run is aborted before the message box opens, so stopping does not wait for an answer.
    // With skipError() set there is only the log entry.
    WriteLog(kError, QStringLiteral("Cannot Find Process Data"));
    Abort();
    if (!skipError())
        (void)MessageDlgPos(QStringLiteral("Cannot find process data"), TMsgDlgType::mtError, mbOK, 0, 400, 400);
    return 0;
}

int32_t TAutoProcSequence::stageGivesUp(const char* step, const QString& why)
{
    // Common end of the stage waits. Timer and retry count are reset so that a later run does not
    // inherit them; the returned 0 comes with the abort already made.
    WriteLog(kError, QLatin1String(step) + QStringLiteral(": ") + why);
    StageWaitStart = -1;
    StageResentMoves = 0;
    Abort();
    return 0;
}

void TAutoProcSequence::sendStageMove(const double (&t)[5])
{
    // The time is taken before the call, so however long the call itself blocks counts towards the
    // limit in waitStageRest.
    StageWaitStart = GetTickCount();
    try {
        KyrCom->MoveStageAll(t[0], t[1], t[2], t[3], t[4], kAutoMoveKind);
    } catch (const Exception& e) {
        // A move the stage server reports unfinished is followed by the
        // waits like any other: they re-send it or end the run on a stall.
        WriteLog(kAction, QStringLiteral("Stage Move: ") + e.Message());
    }
}

int32_t TAutoProcSequence::waitStageRest(const char* step)
{
    // Gives 1 at rest, -1 while an axis moves and 0 after giving up. Without a link there is
    // nothing to wait for, so that counts as rest.
    if (!KyrCom)
        return 1;
    if (!autoprocsequence::anyAxisMoving()) {
        StageWaitStart = -1;
        return 1;
    }
    // A negative start means no timer is running, and the first poll that sees movement starts
    // one. Otherwise the time runs from the move that was sent. The message names ten minutes, so
    // it must follow any change of the limit.
    if (StageWaitStart < 0)
        StageWaitStart = GetTickCount();
    else if (GetTickCount() - StageWaitStart > kMaxStageMovingMs)
        return stageGivesUp(step, QStringLiteral("Stage still moving after 10 minutes"));
    return -1;
}

int32_t TAutoProcSequence::waitForStage(const char* step, const double (&target)[5], bool relay)
{
    using autoprocsequence::fiveValues;
    // Gives 1 on arrival and 0 otherwise. The position is compared before movement is checked, so
    // being within tolerance is enough. The callers have made sure that KyrCom exists.
    double current[5];
    autoprocsequence::readStage(current);
    if (autoprocsequence::atTarget(target, current)) {
        WriteLog(kStatus, QStringLiteral("Completed Moving to Target"));
        KyrCom->SetOpticsSelect(0);
        // The drift offset and the brightness are dealt with only on arrival, so a target that is
        // never reached leaves both untouched.
        if (FactoryForm)
            FactoryForm->ResetDriftOffset();
        ApplyPointBrightness();
        StageWaitStart = -1;
        StageResentMoves = 0;
        return 1;
    }
    // Only -1, still moving, ends the poll here. A 0 from giving up passes on to the AbortFlag
    // test below.
    if (waitStageRest(step) < 0) {
        Wait(0.5);
        return 0;
    }
    // Without this test a wait that has just given up would go on to re-send the move after the
    // abort.
    if (AbortFlag)
        return 0;
    // Reached only with the stage at rest but off target, so the count covers moves that ended in
    // the wrong place, not slow ones.
    if (StageResentMoves >= kMaxResentMoves)
        return stageGivesUp(step, QStringLiteral("Stage not at Target after %1 Retries").arg(kMaxResentMoves));
    WriteLog(kAction, QStringLiteral("**** Retry ****"));
    WriteLog(kAction, QStringLiteral("Stage  Position =") + fiveValues(current, 1000.0));
    WriteLog(kAction, (relay ? QStringLiteral("Move Stage=") : QStringLiteral("Target Position ="))
            + fiveValues(target, 1000.0));
    ++StageResentMoves;
    // Sending restarts the timer, so each retry has the full moving time to itself.
    sendStageMove(target);
    // Gives the stage time to start; a poll straight after the send could find it still at rest
    // and use up another retry.
    Wait(0.5);
    return 0;
}

// ---------------------------------------------------------------- target

bool TAutoProcSequence::CalcPointTarget(double (&t)[5], bool readStage)
{
    using namespace autoprocsequence;
    // Fills t in um and mdeg. The move step passes readStage as true and the polling wait passes
    // false, and both must arrive at the same target.
    const TFormAutoProc* w = Owner;
    const int type = static_cast<int>(recipeValue(w, "RecipeType"));
    double X = pointValue(w, "StgX");
    double Y = pointValue(w, "StgY");
    double Z = 0.0;
    double T = 0.0;
    double R = 0.0;
    // Type 2 points are in wafer coordinates and take tilt and rotation from the sequence; other
    // types carry all five stage values in their row.
    if (type == 2) {
        // A link fitted through points in a line gives no position at all.
        if (!CalcWaferTarget(X, Y, Z, Rotation))
            return false;
        T = Tilt;
        R = Rotation;
    } else {
        Z = pointValue(w, "StgZ");
        T = pointValue(w, "StgT");
        R = pointValue(w, "StgR");
    }
    Z *= 1000.0;
    T *= 1000.0;
    R *= 1000.0;
    // AdjustHeight is already in um, so it is added after the scaling: a Z of 12.5 becomes 12500,
    // and a height of 30 makes it 12530.
    if (flag(w, "RelayMovingEnabled") && !Owner->AutoProcPara->GetMultiPointRelay())
        Z += AdjustHeight;
    // A missing maintenance setting counts as absolute moving.
    const bool relative = type == 1 && maintewindow::RelativeMoving().value_or(false);
    if (relative) {
        // The first point has no predecessor to measure from, so its position is taken as
        // absolute.
        if (Owner->TableAutoProcData->RecNo() <= 1) {
            X *= 1000.0;
            Y *= 1000.0;
        } else if (readStage) {
            // The distance between the two points is added to where the stage really stands: at
            // 50010, going from 50.0 to 50.2, the target is 50210.
            X = KyrCom->GetStageAxisPosition(0) + (X - PrevPointX) * 1000.0;
            Y = KyrCom->GetStageAxisPosition(1) + (Y - PrevPointY) * 1000.0;
            LastRelTargetX = X;
            LastRelTargetY = Y;
        } else {
            // While the stage travels its reading changes, so computing from it again would push
            // the target ahead at each poll. The wait therefore uses the values kept by the move.
            X = LastRelTargetX;
            Y = LastRelTargetY;
        }
        if (readStage) {
            // Read from the table again because X and Y are stage values by now. Storing them only
            // at the move keeps the previous point valid for the calculation above.
            PrevPointX = pointValue(w, "StgX");
            PrevPointY = pointValue(w, "StgY");
        }
    } else {
        // Matching type 1 corrects by its total adjustment, other types by the offsets of the ion
        // relay match. Relative moves add neither, as they start from the real stage position.
        const bool onePoint = matchingType(w) == 1;
        X = X * 1000.0 + (onePoint ? TotalAdjustX : RelaySimOffsetX);
        Y = Y * 1000.0 + (onePoint ? TotalAdjustY : RelaySimOffsetY);
    }
    double sx = pointValue(w, "ScanX");
    double sy = pointValue(w, "ScanY");
    const TImageInfo* info = ScreenManager ? ScreenManager->GetImageInfo(1) : nullptr;
    // Turns the scan offset into a stage offset in place; the tilt goes in as degrees, and without
    // image information the tilt direction is 0.
    TScreenManager::RotateAndTiltCorrect(sx, sy, 0.0, info ? info->TiltDirec : 0, T / 1000.0);
    // The two axes take the offset with opposite signs: 5 in both moves a target of (10000, 20000)
    // to (9995, 20005).
    t[0] = X - sx;
    t[1] = Y + sy;
    t[2] = Z;
    t[3] = T;
    t[4] = R;
    return true;
}

// ---------------------------------------------------------------- steps

int32_t TAutoProcSequence::StepMoveStageToTarget()
{
    if (!autoprocsequence::pointReady(Owner) || !KyrCom)
        return noPointData();
    double t[5];
    // True lets a relative move read the stage and remember this point, so this may run only once
    // per point.
    if (!CalcPointTarget(t, true)) {
        const QString text = QStringLiteral("Cannot convert wafer coordinates to KYR stage coordinates.");
        WriteLog(kError, text);
        Abort();
        if (!skipError())
            (void)MessageDlgPos(text, TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return 0;
    }
    WriteLog(kAction, QStringLiteral("Move Stage=") + autoprocsequence::fiveValues(t, 1000.0));
    StageResentMoves = 0;
    sendStageMove(t);
    if (ScreenManager) {
        ScreenManager->ResetBeamShift();
        ScreenManager->ResetSemPanning();
    }
    double rotation = autoprocsequence::pointValue(Owner, "ScanR");
    // Only type 2 recipes add the wafer rotation to the point's own scan rotation, and only with
    // levelling switched on.
    if (autoprocsequence::recipeValue(Owner, "RecipeType") == 2 && autoprocsequence::flag(Owner, "RotLevelingFlag"))
        rotation += Owner->GetWaferRotation();
    Owner->SetScanRotation(rotation);
    return 1;
}

int32_t TAutoProcSequence::StepWaitStageAtTarget()
{
    if (!autoprocsequence::pointReady(Owner) || !KyrCom)
        return noPointData();
    WriteLog(kStatus, QStringLiteral("Check Stage Position"));
    double t[5];
    // Runs at each poll, hence false: the target must not follow the moving stage.
    if (!CalcPointTarget(t, false))
        return stageGivesUp("StepWaitStageAtTarget",
            QStringLiteral("Cannot convert wafer coordinates to KYR stage coordinates."));
    return waitForStage("StepWaitStageAtTarget", t, false);
}

void TAutoProcSequence::tiltTo(double tilt)
{
    if (KyrCom) {
        // Axis 3 is the tilt, in mdeg. The two seconds below let it start, so that the first poll
        // does not take a stage not yet moving for one at rest.
        KyrCom->MoveStageAxis(3, static_cast<float>(tilt));
        StageWaitStart = GetTickCount();
    }
    Wait(2.0);
}

int32_t TAutoProcSequence::StepTiltTo20()
{
    // Reset here and not in tiltTo, because waitTilt re-sends through tiltTo and would otherwise
    // never reach its limit.
    StageResentMoves = 0;
    tiltTo(20000.0);
    return 1;
}

int32_t TAutoProcSequence::StepTiltTo0()
{
    StageResentMoves = 0;
    tiltTo(0.0);
    return 1;
}

int32_t TAutoProcSequence::StepWaitStageStop()
{
    return waitStageRest("StepWaitStageStop");
}

int32_t TAutoProcSequence::waitTilt(const char* step, double tilt)
{
    // -1 while moving and 0 after giving up are passed on unchanged; without a link the answer is
    // 1 and the tilt is not checked.
    const int32_t rest = waitStageRest(step);
    if (rest <= 0 || !KyrCom)
        return rest;
    // The tolerance is 10 mdeg: for 20000 a reading of 19992 is accepted, while 19985 sends the
    // tilt again.
    if (std::fabs(KyrCom->GetStageAxisPosition(3) - tilt) <= 10.0) {
        StageResentMoves = 0;
        return 1;
    }
    if (StageResentMoves >= kMaxResentMoves)
        return stageGivesUp(step, QStringLiteral("Stage not at Target after %1 Retries").arg(kMaxResentMoves));
    ++StageResentMoves;
    tiltTo(tilt);
    return -1;
}

int32_t TAutoProcSequence::StepWaitTilt20()
{
    return waitTilt("StepWaitTilt20", 20000.0);
}

int32_t TAutoProcSequence::StepWaitTilt0()
{
    return waitTilt("StepWaitTilt0", 0.0);
}

int32_t TAutoProcSequence::StepAdjustStagePosition()
{
    // The first call only sets the flag and returns 1 without looking at the stage; the checks
    // below begin with the next call.
    if (!AdjustStarted) {
        AdjustStarted = true;
        return 1;
    }
    if (!KyrCom)
        return 1;
    if (waitStageRest("StepAdjustStagePosition") <= 0) {
        // Movement sets the count back, so it measures consecutive polls at rest and not the
        // length of the travel.
        AdjustPollCount = 0;
        return 0;
    }
    if (AdjustPollCount > 500) {
        WriteLog(kError, QStringLiteral("Stage Adjust Error !"));
        Abort();
        AdjustPollCount = 0;
        StageResentMoves = 0;
        return 0;
    }
    const double x = KyrCom->GetStageAxisPosition(0);
    const double y = KyrCom->GetStageAxisPosition(1);
    // Both axes must be within 3 um of the adjust target, limits included.
    if (std::fabs(x - AdjustTargetX) <= 3.0 && std::fabs(y - AdjustTargetY) <= 3.0) {
        WriteLog(kStatus, QStringLiteral("Stage Adjust Completed"));
        KyrCom->SetOpticsSelect(0);
        ++AdjustPollCount;
        StageResentMoves = 0;
        return 1;
    }
    // The move is sent again at 250 polls at rest and the count goes on, so
    // a stage that never gets there ends after 500. A stage that moves
    // starts the count afresh; the re-sent moves are bounded on their own.
    if (AdjustPollCount == 250) {
        // The count rises to 251 below, so each stretch at rest sends the move once. If the stage
        // then moves but stops short again, a new stretch begins and this limit ends the run.
        if (StageResentMoves >= kMaxResentMoves)
            return stageGivesUp("StepAdjustStagePosition",
                QStringLiteral("Stage not at Target after %1 Retries").arg(kMaxResentMoves));
        ++StageResentMoves;
        KyrCom->MoveStageXY(static_cast<float>(AdjustTargetX), static_cast<float>(AdjustTargetY));
        // Restarts the moving time for the re-sent move, so waitStageRest does not measure it from
        // an earlier one.
        StageWaitStart = GetTickCount();
        WriteLog(kAction, QStringLiteral("Retry! Adjust Stage Position"));
    }
    ++AdjustPollCount;
    return 0;
}
