/*
 * Drives the stage steps of the automatic sequence against the simulated instrument and compares
 * the commands sent, the axis positions reached, the log and the dialogs. A test sets recipe
 * fields and a point, calls the moving step, then polls the waiting step through runStep until it
 * gives 1 or the sequence aborts. Points and wafer coordinates are in mm and degrees, while
 * commands and axis positions are in um and mdeg, a thousand times larger. The simulator keeps its
 * recorded calls until they are cleared, so each count of moves depends on where the last clearing
 * stands.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "autoproc/sequence/tests/AutoProcStepsFixture.h"
#include "foundation/link/KyrCom.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/SerialCom.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Clock.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "stage/StageZMapDlg.h"
#include "stage/StageZSettings.h"

using autoprocstepsfixture::StepsWorld;

namespace autoprocstagestepstest
{
class StageSteps : public StepsWorld
{
protected:
    // Moves to the current point and waits there; the stage afterwards.
    static std::array<double, 5> reach()
    {
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. A
        // failed step is recorded and the position is still returned for comparison.
        EXPECT_EQ(seq().StepMoveStageToTarget(), 1);
        EXPECT_EQ(runStep([] { return seq().StepWaitStageAtTarget(); }), 1);
        return stage();
    }
    // The linkage window's move to a wafer point: the stage moves it sent.
    std::vector<QVariantList> linkageMovesTo(double x, double y)
    {
        // Clearing first leaves just the calls of this one move. They are filtered by MoveAxes,
        // because the linkage window does not use the MoveAll command that the fixture's moves()
        // collects.
        sim().clearCalls();
        FormLinkageApp->MoveToWaferPoint(x, y);
        std::vector<QVariantList> sent;
        for (const SimCall& c : SimInstrument::instance().calls())
            if (c.method == QLatin1String("MoveAxes"))
                sent.push_back(c.args);
        return sent;
    }
    // The tolerance of 2.0 is in axis units: 2 um for X, Y and Z, and 2 mdeg, or 0.002 degrees,
    // for tilt and rotation.
    static void expectNear(const std::array<double, 5>& at, const std::array<double, 5>& want)
    {
        for (size_t a = 0; a < 5; ++a)
            EXPECT_NEAR(at[a], want[a], 2.0) << "axis " << a;
    }
};
} // namespace autoprocstagestepstest

using autoprocstagestepstest::StageSteps;

TEST_F(StageSteps, EachRecipeTypeReachesItsTargetWithinTwoMicrometresByAMoveOfKindTwo)
{
    // The type 2 cases convert wafer to stage coordinates through this link, so it has to be
    // fitted before the first move.
    linkagestagefixture::FitWaferLink(FormLinkageApp->StageLink);
    // The wanted values are in um and mdeg with the scan offset taken off X: 5 mm gives 5000 - 12
    // = 4988 for type 0, and stage X 15 mm gives 15000 - 12 = 14988 for type 2.
    struct Case {
        const char* name;
        int type;
        bool alignMap;
        bool stageMap; // the stage Z map's move correction on
        std::array<double, 5> want;
    } cases[] = {
        // The point's own position, less the scan offset of 12 um.
        { "Each Position", 0, false, false, { 4988.0, 6000.0, 2000.0, 10000.0, 30000.0 } },
        // Wafer (5, 6) is stage (15, 26); Z from the alignment map's plane
        // at 3 mm; tilt and rotation those of the pass.
        { "Wafer Map, alignment map", 2, true, true, { 14988.0, 26000.0, 3000.0, 7000.0, 0.0 } },
        // Fewer than three map points: the recipe's reference Z.
        { "Wafer Map, reference Z", 2, false, false, { 14988.0, 26000.0, 4000.0, 7000.0, 0.0 } },
        // With the stage map's correction: its rise of 0.01 mm a mm in X from
        // the reference (0, 0) to X 15 mm.
        { "Wafer Map, reference Z corrected", 2, false, true, { 14988.0, 26000.0, 4150.0, 7000.0, 0.0 } },
    };
    // The same numbers serve both types: type 0 reads 5 and 6 as a stage position, type 2 as a
    // wafer position.
    addPoint(1, 5.0, 6.0, 2.0, 10.0, 30.0, { { "ScanX", 12.0 } });
    setRecipe("RefPosiZ", 4.0);
    FormZmap = new TFormZmap();
    // Turned about the reference itself, the reference keeps its height
    // at the point's rotation.
    FormZmap->RotCenterX = FormZmap->RotCenterY = 0.0;
    // The heights come to 2.0, 2.6 and 2.0 mm, so the map slopes along X alone. Three points not
    // on one line are enough to fix the plane.
    for (const auto& [x, y] : { std::pair { 0.0, 0.0 }, { 60.0, 0.0 }, { 0.0, 60.0 } })
        FormZmap->RegistAt(x, y, 2.0 + 0.01 * x, 0.0, 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The alignment map case also has this correction on, yet its Z stays at 3000. The slope
        // is therefore added to the recipe's reference height and not to a height from the
        // alignment map.
        FormZmap->SetCorrectWhenMove(c.stageMap);
        setRecipe("RecipeType", c.type);
        // Points of the case before would otherwise remain, and the reference Z cases would find
        // three map points and take their plane.
        FormLinkageApp->AlignZmap->ClearAll();
        if (c.alignMap)
            for (const auto& [x, y] : { std::pair { 0.0, 0.0 }, { 60.0, 0.0 }, { 0.0, 60.0 } })
                FormLinkageApp->AlignZmap->RegistAt(x, y, 3.0, 0.0, 0.0);
        // These differ from the point's own 10 and 30 degrees, so a target shows which source it
        // used: type 0 ends at 10000 and 30000, type 2 at 7000 and 0.
        seq().Tilt = 7.0;
        seq().Rotation = 0.0;
        sim().clearCalls();
        expectNear(reach(), c.want);
        // One move for the whole case also shows that the waiting step resent nothing. The size is
        // asserted because the next line indexes the list.
        ASSERT_EQ(moves().size(), 1u);
        EXPECT_EQ(moves()[0].last().toInt(), 2);
        EXPECT_FALSE(seq().IsAborted());
        EXPECT_TRUE(logLines().contains(QStringLiteral("Status Completed Moving to Target")));
    }
    delete FormZmap;
    FormZmap = nullptr;
}

TEST_F(StageSteps, TheLinkageWindowAndTheSequenceSendTheStageToOnePlaceForOneWaferPoint)
{
    linkagestagefixture::FitWaferLink(FormLinkageApp->StageLink);
    addPoint(1, 5.0, 6.0, 2.0, 10.0, 0.0);
    setRecipe("RecipeType", 2);
    // From the base height both take the rotation centre at that height as
    // the origin of the stage map's correction.
    stagezsettings::SetBaseHeight(1.5);
    stagezsettings::SetUseBaseHeight(true);
    FormZmap = new TFormZmap();
    FormZmap->RotCenterX = FormZmap->RotCenterY = 0.0;
    for (const auto& [x, y] : { std::pair { 0.0, 0.0 }, { 60.0, 0.0 }, { 0.0, 60.0 } })
        FormZmap->RegistAt(x, y, 2.0 + 0.01 * x, 0.0, 0.0);
    FormZmap->SetCorrectWhenMove(true);
    // The rotation axis is put at 0 to agree with the rotation of 0.0 handed to CalcWaferTarget,
    // so both ways work from the same angle.
    sim().setAxisPosition(4, 0.0);
    double x = 5.0, y = 6.0, z = 0.0;
    // The conversion works in place: x and y go in as wafer mm and come out as stage mm, and z
    // receives the height.
    ASSERT_TRUE(seq().CalcWaferTarget(x, y, z, 0.0));
    EXPECT_NEAR(x, 15.0, 1e-9);
    EXPECT_NEAR(y, 26.0, 1e-9);
    // Without this check the test could pass with the map ignored on both sides, since both would
    // then agree on 1.5.
    EXPECT_NE(z, 1.5) << "the map corrects the base height";
    // The original wafer point is given here, because x and y already hold stage coordinates.
    const std::vector<QVariantList> sent = linkageMovesTo(5.0, 6.0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(sent[0][0].toDouble(), x * 1000.0, 1e-6);
    EXPECT_NEAR(sent[0][1].toDouble(), y * 1000.0, 1e-6);
    EXPECT_NEAR(sent[0][2].toDouble(), z * 1000.0, 1e-6);
    delete FormZmap;
    FormZmap = nullptr;
}

// A wafer read and not aligned: the linkage window puts the wafer's centre at
// the stage centre, and a wafer-map point runs at the place its defect moves go.
TEST_F(StageSteps, AWaferPointOfAWaferNotAlignedGoesWhereTheLinkageWindowSendsIt)
{
    // The test depends on there being no fit, as a fitted link would decide the position instead
    // of the offsets below.
    ASSERT_FALSE(FormLinkageApp->StageLink.HasFit());
    // The offsets are added to the wafer point and the sum is taken from the stage centre: 5 - 8 =
    // -3 mm in X and 6 - 4.5 = 1.5 mm in Y.
    FormLinkageApp->DefectMap->SetOrgOffsetX(-8.0);
    FormLinkageApp->DefectMap->SetOrgOffsetY(-4.5);
    addPoint(1, 5.0, 6.0, 2.0, 0.0, 0.0);
    setRecipe("RecipeType", 2);
    sim().setAxisPosition(4, 0.0);
    double x = 5.0, y = 6.0, z = 0.0;
    ASSERT_TRUE(seq().CalcWaferTarget(x, y, z, 0.0));
    EXPECT_NEAR(x, GetStageCenterX() - 3.0, 1e-9);
    EXPECT_NEAR(y, GetStageCenterY() + 1.5, 1e-9);
    const std::vector<QVariantList> sent = linkageMovesTo(5.0, 6.0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(sent[0][0].toDouble(), x * 1000.0, 1e-6);
    EXPECT_NEAR(sent[0][1].toDouble(), y * 1000.0, 1e-6);
}

TEST_F(StageSteps, RelativeMovingReachesTheFirstPointAbsolutelyAndTheNextFromTheStageAsRead)
{
    ASSERT_TRUE(MainteForm->AutoProcPara->SetRelativeMoving(true));
    setRecipe("RecipeType", 1);
    addPoint(1, 1.0, 2.0, 1.0, 0.0, 0.0);
    addPoint(2, 1.5, 2.25, 1.0, 0.0, 0.0);
    // Offsets that would shift an absolute move: the relative one has none.
    seq().TotalAdjustX = seq().RelaySimOffsetX = 9.0;
    // addPoint leaves the last added point current, so the table has to go back to point 1 before
    // the first move.
    points().First();
    // The 9 um offsets are larger than the tolerance of 2 um, so an offset that leaked into the
    // target would fail here.
    expectNear(reach(), { 1000.0, 2000.0, 1000.0, 0.0, 0.0 });
    // The stage crept by 40 um while at the first point.
    sim().setAxisPosition(0, 1040.0);
    points().Next();
    // The points lie 0.5 and 0.25 mm apart. From the stage as read that gives 1040 + 500 = 1540
    // and 2000 + 250 = 2250, where an absolute move would go to 1500 in X.
    expectNear(reach(), { 1540.0, 2250.0, 1000.0, 0.0, 0.0 });
    ASSERT_EQ(moves().size(), 2u);
    EXPECT_DOUBLE_EQ(moves()[1][0].toDouble(), 1540.0);
}

TEST_F(StageSteps, ARotationAWholeTurnShortCountsAsArrivedAndNothingIsSentAgain)
{
    addPoint(1, 5.0, 6.0, 2.0, 10.0, 30.0);
    // The rotation stands at -330000 mdeg and the target is 30000, the same direction one turn
    // apart.
    const double at[] = { 5000.0, 6000.0, 2000.0, 10000.0, 30000.0 - 360000.0 };
    for (int a = 0; a < 5; ++a)
        sim().setAxisPosition(a, at[a]);
    sim().clearCalls();
    // The step is called once without polling, so 1 means that the position was accepted on the
    // first look.
    EXPECT_EQ(seq().StepWaitStageAtTarget(), 1);
    EXPECT_TRUE(moves().empty());
}

TEST_F(StageSteps, APointWithoutRecordOrWithoutAConversionAbortsBeforeAnyStageCommand)
{
    // The order of the cases matters: the point added for the second case stays in the table, so
    // the case without a point has to run first.
    struct Case {
        const char* name;
        bool point;
        const char* message;
    } cases[] = {
        { "no point", false, "Cannot find process data" },
        { "no link", true, "Cannot convert wafer coordinates to KYR stage coordinates." },
    };
    ASSERT_TRUE(MainteForm->AutoProcPara->SetSkipError(false));
    setRecipe("RecipeType", 2);
    // Without the linkage window there is no wafer link to convert through.
    delete FormLinkageApp;
    FormLinkageApp = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.point)
            addPoint(1, 5.0, 6.0, 2.0, 10.0, 30.0);
        // The abort flag, the dialog texts and the recorded calls outlive a case. Left in place,
        // the second case would count two dialogs.
        seq().ClearAbort();
        testenv::dialogs().clear();
        sim().clearCalls();
        // 0 alone also means that a step is not finished yet, so the abort flag is needed to tell
        // failure from waiting.
        EXPECT_EQ(seq().StepMoveStageToTarget(), 0);
        EXPECT_TRUE(seq().IsAborted());
        // This looks at every command to the stage server, where moves() would miss anything but a
        // MoveAll.
        EXPECT_TRUE(sim().callsTo(SockServer::Stage).empty());
        ASSERT_EQ(testenv::dialogs().texts().size(), 1u);
        EXPECT_EQ(testenv::dialogs().texts()[0], QLatin1String(c.message));
    }
}

TEST_F(StageSteps, AStageThatNeverGetsThereEndsInAnErrorNamingTheStepAndAnAbort)
{
    struct Case {
        const char* name;
        bool stuck; // stuck and stopped once; otherwise locked in place
        int retries;
        const char* error;
    } cases[] = {
        { "locked X", false, 20, "Error  StepWaitStageAtTarget: Stage not at Target after 20 Retries" },
        { "stuck X", true, 1, "Error  StepWaitStageAtTarget: Stage still moving after 10 minutes" },
    };
    addPoint(1, 5.0, 6.0, 2.0, 10.0, 30.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both kinds of blocking are lifted and X goes back to 0, so each case begins with a free
        // axis that still has 5000 um to travel.
        sim().stickAxis(0, false);
        KyrCom->SetStageLock(0, false);
        sim().setAxisPosition(0, 0.0);
        // The log is closed if open and then deleted, so the retries counted below belong to this
        // case alone.
        if (FormAutoProc->TableAutoProcLog->Active())
            FormAutoProc->TableAutoProcLog->Close();
        FormAutoProc->TableAutoProcLog->DeleteTable();
        seq().ClearAbort();
        if (c.stuck)
            sim().stickAxis(0);
        else
            KyrCom->SetStageLock(0, true);
        const int64_t start = GetTickCount();
        // The step gives 1 although the axis is blocked: it sends the move and leaves the check of
        // arrival to the waiting step.
        ASSERT_EQ(seq().StepMoveStageToTarget(), 1);
        if (c.stuck)
            KyrCom->StopStageAll();
        // 20000 polls of 0.1 s allow 2000 s, well above the 600 s limit. runStep would also return
        // 0 when its polls run out, which is why the abort is checked next.
        EXPECT_EQ(runStep([] { return seq().StepWaitStageAtTarget(); }, 20000), 0);
        EXPECT_TRUE(seq().IsAborted());
        const QStringList log = logLines();
        EXPECT_EQ(log.count(QStringLiteral("Action **** Retry ****")), c.retries);
        EXPECT_TRUE(log.contains(QLatin1String(c.error))) << log.join(QLatin1Char('\n')).toStdString();
        if (c.stuck) {
            EXPECT_GE(GetTickCount() - start, 10 * 60 * 1000);
        }
    }
}

TEST_F(StageSteps, TheAdjustmentAfterMatchingGoesOnAtOnceFirstThenResendsOnceAt250PollsAndGivesUpAfter500)
{
    addPoint(1, 5.0, 6.0, 2.0, 10.0, 30.0);
    // With AdjustStarted false the step finishes on its first call and sends the stage nothing.
    seq().AdjustStarted = false;
    sim().clearCalls();
    EXPECT_EQ(seq().StepAdjustStagePosition(), 1);
    EXPECT_TRUE(sim().callsTo(SockServer::Stage).empty());

    // A target 100 um away from a stage that cannot move.
    KyrCom->SetStageLock(0, true);
    KyrCom->SetStageLock(1, true);
    seq().AdjustTargetX = 100.0;
    seq().AdjustTargetY = 0.0;
    seq().AdjustPollCount = 0;
    int polls = 0;
    // The bound of 1000 keeps the loop finite if the step does not abort.
    while (!seq().IsAborted() && polls < 1000) {
        EXPECT_EQ(seq().StepAdjustStagePosition(), 0);
        ++polls;
        seq().Wait(0.1);
    }
    // The call that aborts also returns 0 and is counted, so the total lies just past the limit of
    // 500.
    EXPECT_EQ(polls, 502);
    int resent = 0;
    for (const SimCall& c : sim().calls())
        resent += c.method == QLatin1String("MoveXY");
    EXPECT_EQ(resent, 1);
    EXPECT_TRUE(logLines().contains(QStringLiteral("Error  Stage Adjust Error !")));

    // Within 3 um it is done.
    KyrCom->SetStageLock(0, false);
    KyrCom->SetStageLock(1, false);
    seq().ClearAbort();
    // The target is set from the position as read, 2.5 um off in X and exact in Y, which lies
    // inside the 3 um.
    seq().AdjustTargetX = KyrCom->GetStageAxisPosition(0) + 2.5;
    seq().AdjustTargetY = KyrCom->GetStageAxisPosition(1);
    EXPECT_EQ(seq().StepAdjustStagePosition(), 1);
}

TEST_F(StageSteps, TheServiceTiltsReachTheirAngleAndTheStopWaitPollsTheStage)
{
    addPoint(1, 5.0, 6.0, 2.0, 10.0, 30.0);
    EXPECT_EQ(seq().StepTiltTo20(), 1);
    EXPECT_EQ(runStep([] { return seq().StepWaitTilt20(); }), 1);
    EXPECT_NEAR(KyrCom->GetStageAxisPosition(3), 20000.0, 10.0);
    EXPECT_EQ(seq().StepTiltTo0(), 1);
    EXPECT_EQ(runStep([] { return seq().StepWaitTilt0(); }), 1);
    EXPECT_NEAR(KyrCom->GetStageAxisPosition(3), 0.0, 10.0);

    KyrCom->MoveStageAll(0.0, 0.0, 0.0, 0.0, 90000.0, 0);
    // -1 means that the stage is still moving. runStep ends on a positive result or an abort, so
    // it goes on polling through this value.
    EXPECT_EQ(seq().StepWaitStageStop(), -1);
    EXPECT_EQ(runStep([] { return seq().StepWaitStageStop(); }), 1);
    EXPECT_NEAR(KyrCom->GetStageAxisPosition(4), 90000.0, 2.0);
}

TEST_F(StageSteps, TheTargetTakesTheMatchingOffsetOfItsTypeAndTheRelayHeightOfASingleRelayPoint)
{
    addPoint(1, 5.0, 6.0, 2.0, 10.0, 30.0);
    seq().TotalAdjustX = 7.0;
    seq().TotalAdjustY = 8.0;
    seq().RelaySimOffsetX = -3.0;
    seq().RelaySimOffsetY = -4.0;
    seq().AdjustHeight = 50.0;
    // "One Point" adds TotalAdjustX, 5000 + 7 = 5007, and "Pattern" adds RelaySimOffsetX, 5000 - 3
    // = 4997. The height of 50 goes into Z just when relay is on and multi is off: 2000 + 50 =
    // 2050.
    struct Case {
        const char* matching;
        bool relay, multi;
        std::array<double, 3> want; // X, Y, Z sent
    } cases[] = {
        { "One Point", false, false, { 5007.0, 6008.0, 2000.0 } },
        { "Pattern", false, false, { 4997.0, 5996.0, 2000.0 } },
        { "Pattern", true, false, { 4997.0, 5996.0, 2050.0 } },
        // Four relay points went into the alignment map instead.
        { "Pattern", true, true, { 4997.0, 5996.0, 2000.0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.matching << c.relay << c.multi);
        setRecipe("MatchingType", QLatin1String(c.matching));
        setRecipe("RelayMovingEnabled", c.relay);
        ASSERT_TRUE(w().AutoProcPara->SetMultiPointRelay(c.multi));
        sim().clearCalls();
        // There is no wait for arrival, because the comparison is with the arguments sent and not
        // with the stage.
        ASSERT_EQ(seq().StepMoveStageToTarget(), 1);
        ASSERT_EQ(moves().size(), 1u);
        for (size_t a = 0; a < 3; ++a)
            EXPECT_DOUBLE_EQ(moves()[0][static_cast<int>(a)].toDouble(), c.want[a]) << "axis " << a;
    }
}

TEST_F(StageSteps, AMoveOnAJTypeColumnPutsTheAfcFocusIntoTheObjectiveLensWithTheMove)
{
    // A J-type SEM on machine kind 1 with focus in its AFC coil.
    SimConfig cfg = sim().config();
    cfg.machineKind = 1;
    sim().setConfig(cfg);
    KyrCom->SetSemConstInt(0, 1);
    KyrCom->SetSemConstInt(1, 1);
    KyrCom->SetSemConstInt(37, 1);
    KyrCom->SetSemAfcOLRate(0.5);
    KyrCom->SetJSemOL(40.0);
    KyrCom->SetJSemAFC(25.0);
    addPoint(1, 5.0, 6.0, 2.0, 10.0, 30.0);
    // The lens values are read right after this call with no polling between, so the transfer is
    // complete when the moving step returns. AFC drops from 25 to 0 and the lens gains 25 * 0.5,
    // from 40 to 52.5.
    EXPECT_EQ(seq().StepMoveStageToTarget(), 1);
    EXPECT_NEAR(KyrCom->GetJSemAFC(), 0.0, 0.1);
    EXPECT_NEAR(KyrCom->GetJSemOL(), 40.0 + 25.0 * 0.5, 0.1);
    // Once per move: a later wait at rest moves nothing more.
    KyrCom->SetJSemAFC(10.0);
    EXPECT_EQ(runStep([] { return seq().StepWaitStageAtTarget(); }), 1);
    EXPECT_EQ(runStep([] { return seq().StepWaitStageStop(); }), 1);
    EXPECT_NEAR(KyrCom->GetJSemAFC(), 10.0, 0.1);
}
