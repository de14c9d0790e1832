/*
 * Tests the search window: jog buttons, the guard on upward Z moves, and the tile grid that moves
 * the stage or plans a beam scan. With the Z warning on, an upward jog becomes a move to a bounded
 * height at a clamped speed, and a timer watches the position, asks at the warning height and
 * later restores the speed. Two static flags, ZUpAllowed and ZJogUpActive, carry that state. Tests
 * place the simulated stage, call handlers or timer ticks directly and compare the recorded calls.
 */
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "platform/base/Clock.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/StageEuCalc.h"
#include "stage/StageLimit.h"
#include "stage/StageSearch.h"
#include "stage/tests/StageWindowFixture.h"

namespace
{

class StageSearchTest : public StageWindowTest
{
protected:
    // The globals must point at these windows, because handlers compare senders with the buttons
    // of both. The static flags outlive a window, so they are reset or one test would affect the
    // next. The calls are cleared last, which keeps those made during construction out of the
    // counts.
    void SetUp() override
    {
        StageWindowTest::SetUp();
        search = new TForm_Search();
        search->DoCreate();
        Form_Search = search;
        eu = new TFormEuCalc();
        FormEuCalc = eu;
        TForm_Search::ZUpAllowed = false;
        TForm_Search::ZJogUpActive = false;
        SimInstrument::StageSettings s = sim().stageSettings();
        s.zWarningHeight = 5.0;
        s.zSpeed = 150;
        s.zSlowSpeed = 10;
        sim().setStageSettings(s);
        sim().clearCalls();
    }
    // Each global is cleared before its window is deleted, so it doesn't point at freed memory
    // meanwhile. StageLimit exists only in tests that called limits(); deleting a null pointer
    // does nothing.
    void TearDown() override
    {
        FormEuCalc = nullptr;
        delete eu;
        Form_Search = nullptr;
        delete search;
        delete StageLimit;
        StageLimit = nullptr;
        StageWindowTest::TearDown();
    }
    void warningOn() { MainteForm->CkBox_ZWarning->setChecked(true); }
    // Creates the limit object on first use and sets table and mask directly, so no limit is sent
    // to the controller.
    void limits(bool on, double upperZ)
    {
        if (!StageLimit)
            StageLimit = new TStageLimit();
        StageLimit->SetLimMaxZ(upperZ);
        StageLimit->EnableMask = on ? 1 : 0;
    }
    TForm_Search* search = nullptr;
    TFormEuCalc* eu = nullptr;
};

TEST_F(StageSearchTest, JogButtonsRunTheirAxisAndDirectionIncludingTheEucentricTwins)
{
    // Each string is axis and direction. The direction isn't uniform: increasing X or Y is 1,
    // while increasing Z, T or R is 0. The refresh button is no jog button and ends in the same
    // call as BtnDecR, the fallback for other senders.
    const std::vector<std::pair<QObject*, QString>> cases { { search->BtnIncX, "0,1" }, { search->BtnDecX, "0,0" },
        { search->BtnIncY, "1,1" }, { search->BtnDecY, "1,0" }, { search->BtnDecZ, "2,1" }, { eu->BtnDecZ, "2,1" },
        { search->BtnIncT, "3,0" }, { eu->BtnIncT, "3,0" }, { search->BtnDecT, "3,1" }, { eu->BtnDecT, "3,1" },
        { search->BtnIncR, "4,0" }, { search->BtnDecR, "4,1" }, { search->Btn_Refresh, "4,1" },
        { search->BtnIncZ, "2,0" } };
    for (const auto& [sender, expected] : cases) {
        sim().clearCalls();
        search->StartJog(sender);
        EXPECT_EQ(callsOf("Jog"), QStringList { expected }) << expected.toStdString();
    }
}

TEST_F(StageSearchTest, StoppingAJogStopsTheSendersAxisAndMarksAZStop)
{
    search->StopJog(eu->BtnIncZ);
    EXPECT_EQ(callsOf("Stop"), QStringList { "2" });
    EXPECT_TRUE(search->ZJogStopped);
    search->JogStopXY(search->BtnIncXIncY);
    // The list still holds the "2" of the first stop, as the calls weren't cleared. The diagonal
    // button adds a stop for each of its two axes.
    EXPECT_EQ(callsOf("Stop"), (QStringList { "2", "0", "1" }));
}

TEST_F(StageSearchTest, TrackBarPositionsGiveTheirRatiosAndLabels)
{
    EXPECT_DOUBLE_EQ(search->FastRatio, 1.0);
    EXPECT_DOUBLE_EQ(search->SlowRatio, 1.0);
    const std::vector<std::pair<int, const char*>> cases { { 7, "x2.0" }, { 6, "x1.0" }, { 5, "x0.5" }, { 2, "x0.2" },
        { 1, "x0.1" } };
    for (const auto& [position, label] : cases) {
        search->TrackBarFastSpeed->setPosition(position);
        EXPECT_EQ(search->KyrLabelFastSpeedRatio->Caption(), QString::fromLatin1(label)) << position;
    }
}

struct SpeedCase {
    bool fast;
    int trackPosition;
    // The speed before the upper bound of 1000 is applied; the test takes the smaller of the two.
    double written;
};

class ZUpSpeed : public StageSearchTest, public ::testing::WithParamInterface<SpeedCase>
{
};

TEST_P(ZUpSpeed, AnUpwardZWithTheWarningOnSetsAClampedSpeed)
{
    const SpeedCase c = GetParam();
    warningOn();
    if (c.fast) {
        search->TrackBarFastSpeed->setPosition(c.trackPosition);
    } else {
        search->BtnSlow->setDown(true);
        search->TrackBarSlowSpeed->setPosition(c.trackPosition);
    }
    // The normal speed of 150 doubled is only 300, so the last row needs 900 to get past the
    // bound: 900 * 2 = 1800, which is written as 1000.
    if (c.written > 1000) {
        SimInstrument::StageSettings s = sim().stageSettings();
        s.zSpeed = 900;
        sim().setStageSettings(s);
    }
    sim().clearCalls();
    search->JogGoUpZ(search->BtnIncZ);
    const QStringList params = callsOf("Param");
    ASSERT_FALSE(params.isEmpty());
    EXPECT_EQ(params.first().split(',').mid(0, 3),
        (QStringList { "7", "2", QString::number(std::min(c.written, 1000.0)) }));
    // The guarded way up sends a move with a known end instead of a jog, which would run until
    // stopped.
    EXPECT_TRUE(callsOf("Jog").isEmpty());
    EXPECT_TRUE(search->ZSpeedChanged);
    EXPECT_TRUE(search->Timer_ZLimitCheck->enabled());
}

// The first row is 150 * 0.5 = 75. The slow row ends at 2, the smallest speed expected here.
INSTANTIATE_TEST_SUITE_P(Speeds, ZUpSpeed,
    ::testing::Values(SpeedCase { true, 5, 75 }, SpeedCase { false, 1, 2 }, SpeedCase { true, 7, 1800 }));

struct TargetCase {
    bool limitsOn;
    bool allowed;
    double target;
};

class ZUpTarget : public StageSearchTest, public ::testing::WithParamInterface<TargetCase>
{
};

TEST_P(ZUpTarget, TheUpwardMoveStopsAtTheWarningHeightOrTheUpperLimit)
{
    const TargetCase c = GetParam();
    warningOn();
    limits(c.limitsOn, 4.0);
    // Lifts the limit above the warning height of 5. With the limit left at 4, the result couldn't
    // show that the warning height is ignored once the move is allowed.
    if (c.allowed)
        StageLimit->SetLimMaxZ(9.0);
    placeStage(0, 0, 1000, 0, 0);
    search->StartZLimitCheck();
    // Set after StartZLimitCheck, which can change the flag itself from the current height.
    TForm_Search::ZUpAllowed = c.allowed;
    sim().clearCalls();
    search->JogGoUpZ(search->BtnIncZ);
    EXPECT_EQ(callsOf("MoveAxis"), QStringList { QStringLiteral("2,%1").arg(c.target) });
    EXPECT_TRUE(TForm_Search::ZJogUpActive);
}

// The lower of the two heights wins: limit 4 against warning 5 gives 4000, and with limits off
// 5000 remains. Once allowed, only the limit of 9 counts.
INSTANTIATE_TEST_SUITE_P(Targets, ZUpTarget,
    ::testing::Values(TargetCase { true, false, 4000 }, TargetCase { false, false, 5000 },
        TargetCase { true, true, 9000 }));

TEST_F(StageSearchTest, AStageAlreadyAboveIsAllowedAndReArmsOnlyMoreThanHalfAMillimetreBelow)
{
    warningOn();
    placeStage(0, 0, 5200, 0, 0);
    search->StartZLimitCheck();
    EXPECT_TRUE(TForm_Search::ZUpAllowed);
    // This is 0.4 mm below the warning height, within the half millimetre that keeps the
    // permission. The gap stops a stage hovering near the height from asking again and again; at
    // 4400 it is 0.6 mm below and the guard is armed again.
    placeStage(0, 0, 4600, 0, 0);
    search->Timer_ZLimitCheckTimer();
    EXPECT_TRUE(TForm_Search::ZUpAllowed);
    placeStage(0, 0, 4400, 0, 0);
    search->Timer_ZLimitCheckTimer();
    EXPECT_FALSE(TForm_Search::ZUpAllowed);
    EXPECT_EQ(modalCount(), 0);
}

TEST_F(StageSearchTest, CrossingTheWarningHeightStopsZAndAsksAndCancelKeepsItRefused)
{
    warningOn();
    placeStage(0, 0, 4000, 0, 0);
    search->StartZLimitCheck();
    search->JogGoUpZ(search->BtnIncZ);
    // Exactly at the warning height already counts as crossing it.
    placeStage(0, 0, 5000, 0, 0);
    sim().clearCalls();
    // The answer is queued before the tick, because the question is modal and is asked inside the
    // timer handler.
    testenv::dialogs().answer(mrCancel);
    search->Timer_ZLimitCheckTimer();
    EXPECT_EQ(callsOf("Stop"), QStringList { "2" });
    EXPECT_EQ(modalCount(), 1);
    EXPECT_EQ(Form_StageUpConfirm2->TargetZ, 5000);
    EXPECT_FALSE(TForm_Search::ZUpAllowed);
    EXPECT_FALSE(TForm_Search::ZJogUpActive);
}

TEST_F(StageSearchTest, TheNormalZSpeedReturnsOnceTheButtonIsUpAndZHasStopped)
{
    warningOn();
    placeStage(0, 0, 1000, 0, 0);
    search->JogGoUpZ(search->BtnIncZ);
    search->StopJog(search->BtnIncZ);
    // Places the stage at the same height again, so the tick sees the button up and Z standing
    // still. Both are needed before the speed of 150 returns.
    placeStage(0, 0, 1000, 0, 0);
    sim().clearCalls();
    search->Timer_ZLimitCheckTimer();
    EXPECT_EQ(callsOf("Param").value(0).split(',').mid(0, 3), (QStringList { "7", "2", "150" }));
    EXPECT_FALSE(search->ZSpeedChanged);
}

TEST_F(StageSearchTest, ATileClickMovesByTheTilePitchFromTheRefreshCentre)
{
    search->CenterX = 10.0f;
    search->CenterY = 20.0f;
    search->TilePitch = 0.09;
    // The current tile is the middle one, and the move is computed from it.
    search->TileCol = search->TileRow = 2;
    {
        // Blocks the grid's signals while the cell is selected, so only the mouse handler can
        // cause a move.
        const QSignalBlocker b(search->DrawGrid_Search);
        search->DrawGrid_Search->setCurrentCell(0, 4);
    }
    sim().clearCalls();
    search->DrawGrid_SearchMouseUp(Qt::LeftButton);
    const QStringList a = callsOf("MoveAll").value(0).split(',');
    ASSERT_EQ(a.size(), 6);
    // The cell is row 0, column 4: two columns to the right adds 2 * 0.09 = 0.18 to X. Two rows up
    // adds the same to Y, so the row number runs against the Y axis.
    EXPECT_NEAR(a[0].toDouble(), 10180.0, 1e-3);
    EXPECT_NEAR(a[1].toDouble(), 20180.0, 1e-3);
    EXPECT_EQ(a[5], QStringLiteral("0"));
}

TEST_F(StageSearchTest, RefreshMakesTheCentreCurrentAndAClickThereMovesNothing)
{
    placeStage(10000, 20000, 0, 0, 0);
    search->Btn_RefreshClick(search->Btn_Refresh);
    EXPECT_FLOAT_EQ(search->CenterX, 10.0f);
    // Refresh makes the middle tile current, so the click below hits the tile the stage is already
    // on and sends no move.
    EXPECT_EQ(search->DrawGrid_Search->CellColour(2, 2), QColor(0, 255, 0));
    sim().clearCalls();
    search->DrawGrid_SearchMouseUp(Qt::LeftButton);
    EXPECT_TRUE(callsOf("MoveAll").isEmpty());
}

TEST_F(StageSearchTest, ABeamTileScansItsAreaOutOfAWiderFieldAroundTheScanCentre)
{
    struct Case {
        int col, row, magIndex, width;
        bool valid;
        int chosen, left, top, step;
    };
    // Ion beam, set A: index 9 is 0.1; the first field at least 4.6 tiles
    // wide is index 6 (0.3), a pixel there is 0.3 / 4 DAC units.
    const std::vector<Case> cases {
        { 2, 2, 9, 512, true, 6, 2048 - 256, 2048 - 256, 1 },
        { 3, 1, 9, 512, true, 6, 2048 + 1333 - 256, 2048 - 1333 - 256, 1 },
        { 0, 4, 9, 512, true, 6, 2048 - 2667 - 256, 2048 + 2667 - 256, 1 },
        // Nothing wider than the widest field: it stays, one pixel a DAC step.
        { 2, 2, 0, 512, true, 0, 2048 - 4 * 256, 2048 - 4 * 256, 4 },
        { 2, 2, -1, 512, false, 0, 0, 0, 0 },
        { 2, 2, 9, 0, false, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        // One tile from the centre is 1333 DAC units and two are 2667. Half the scan width is
        // taken off to get the edge, so column 3 starts at 2048 + 1333 - 256 = 3125. Left grows
        // with the column and top with the row.
        const auto t = TForm_Search::PlanBeamTile(c.col, c.row, c.magIndex, 0.1, c.width, 0, 4, 2048, 2048);
        const std::string name = std::to_string(c.col) + "," + std::to_string(c.row) + " at "
            + std::to_string(c.magIndex);
        EXPECT_EQ(t.Valid, c.valid) << name;
        // The remaining fields carry no expectation for a refused plan, such as a negative index
        // or a width of 0.
        if (!c.valid)
            continue;
        EXPECT_EQ(t.MagIndex, c.chosen) << name;
        EXPECT_EQ(t.Left, c.left) << name;
        EXPECT_EQ(t.Top, c.top) << name;
        EXPECT_EQ(t.Step, c.step) << name;
    }
    // 1792 is the left edge for column 2, 2048 - 256, and 459 the top for row 1, 2048 - 1333 -
    // 256.
    EXPECT_EQ(TForm_Search::AreaScanTrace(1792, 459, 512, 512, 1, 1),
        QStringLiteral("L 1792;T 459;W 512;H 512;IX 1;IY 1; DW 512; DH 512;"));
}

TEST_F(StageSearchTest, InBeamModeATileClickLeavesTheStageWhereItIs)
{
    search->RadioGroup_SerchKind->setItemIndex(1);
    search->RadioGroup_SerchKindClick(search->RadioGroup_SerchKind);
    // Stops here if the mode didn't change; otherwise the test wouldn't be about beam search at
    // all.
    ASSERT_TRUE(search->BeamSearch);
    search->TilePitch = 0.09;
    search->TileCol = search->TileRow = 2;
    {
        const QSignalBlocker b(search->DrawGrid_Search);
        // The same cell as in the stage test, where the click does send a MoveAll, so its absence
        // here comes from the mode.
        search->DrawGrid_Search->setCurrentCell(0, 4);
    }
    sim().clearCalls();
    search->DrawGrid_SearchMouseUp(Qt::LeftButton);
    EXPECT_TRUE(callsOf("MoveAll").isEmpty());
}

} // namespace
