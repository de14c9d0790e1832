// Stage moves through the link with its axis-busy flags and the J-type SEM's
// focus transfer, the ion beam alignment and shift on every hardware path,
// and the scan rotation of both columns.
#include <array>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "foundation/link/StageTravel.h"
#include "foundation/link/tests/KyrComFixture.h"
#include "platform/base/Clock.h"
#include "platform/instrument/OleError.h"

namespace {

// Drives stage moves, beam shift and scan rotation through the link and compares the simulator's
// call record, the axis-busy flags and the analog outputs with what the call should leave. These
// all carry over from one call to the next, so the table tests rebuild link and simulator with
// fresh() before each row. The focus transfer shows only after the J-type setup has put focus into
// the AFC coil, and that setup ends by clearing the record, so it has to come last before the call
// under test.
class StageMove : public KyrComTest {
protected:
    // Runs the fixture's own teardown and setup inside a test. The pairs stay balanced, because
    // the framework's final TearDown closes the last SetUp made here.
    void fresh()
    {
        TearDown();
        SetUp();
    }
    // A J-type SEM on machine kind 1, with focus waiting in its AFC coil.
    void jTypeWithFocusInTheAfcCoil()
    {
        // The present configuration is copied and one field changed, so the other settings keep
        // their values.
        SimConfig cfg = sim().config();
        cfg.machineKind = 1;
        sim().setConfig(cfg);
        com().SetSemConstInt(0, 1);
        com().SetSemConstInt(1, 1);
        // The scan rotation test varies this same constant 37 as the SEM type.
        com().SetSemConstInt(37, 1);
        com().SetSemAfcOLRate(0.5);
        com().SetJSemOL(40.0);
        // This comes after the constants and the rate because it also clears the record; a later
        // setting could leave its own calls in it.
        putFocusInTheAfcCoil();
    }
    void putFocusInTheAfcCoil()
    {
        com().SetJSemAFC(25.0);
        // Without this the coil's own analog output write would be counted among the calls of the
        // operation under test.
        sim().clearCalls();
    }
    // The AFC coil was emptied into the objective lens.
    static bool focusTransferred() { return sim().analogOutput(0xA23) != 2560; }
    // Reads the flags in axis order 0 to 4, that is X, Y, Z, T, R, the same order as the Busy
    // literals in the tables.
    std::array<bool, 5> busy()
    {
        std::array<bool, 5> out{};
        for (int i = 0; i < 5; ++i)
            out[i] = com().IsStageAxisBusy(i);
        return out;
    }
    // Keeps the stage server's calls in the order they were made and drops the rest, since a focus
    // transfer also writes to another server.
    static QStringList stageRecord()
    {
        QStringList out;
        for (const QString& c : record())
            if (c.startsWith("ISockStage"))
                out << c;
        return out;
    }
    // Waits in simulated time until no axis moves, at most a minute.
    void waitForArrival()
    {
        // The loop gives up after 600 waits of 100 ms even when an axis is still under way, so a
        // caller has to check anyMoving() afterwards.
        for (int waited = 0; waited < 60000 && anyMoving(); waited += 100)
            WaitWithMessages(100);
    }
    bool anyMoving()
    {
        for (int i = 0; i < 5; ++i)
            if (com().IsStageAxisMoving(i))
                return true;
        return false;
    }
};

using Busy = std::array<bool, 5>;
// Short names let an expected result read as a row of flags: {B, o, B, o, o} marks X and Z.
constexpr bool o = false, B = true;

TEST_F(StageMove, AMoveOfSeveralAxesMarksOnlyThoseShowsThemMovingAndArrives)
{
    jTypeWithFocusInTheAfcCoil();
    // R starts away from zero so that moving to a value and moving by it end in different places:
    // 5000 absolute would stop at 5000, relative it stops at 1000 + 5000 = 6000.
    sim().setAxisPosition(4, 1000.0);
    com().ClearStageBusy();
    // The last five arguments choose the action per axis: 0 moves to the value, 1 moves by it, 2
    // leaves the axis alone. Here X and Z are absolute, R is relative, and Y and T stay.
    com().MoveStageAxes(10000.0, 0.0, 2000.0, 0.0, 5000.0, 0, 2, 0, 2, 1);

    EXPECT_EQ(busy(), (Busy{B, o, B, o, B}));
    EXPECT_EQ(stageRecord(), QStringList{"ISockStage.20(10000,0,2000,0,5000,0,2,0,2,1)"});
    EXPECT_TRUE(focusTransferred()) << "Z moves: the focus goes into the objective lens";
    // The wait has to be short enough for X, Z and R all to be still travelling, as the next
    // checks need them between start and target.
    WaitWithMessages(200);
    EXPECT_TRUE(com().IsStageAxisMoving(0));
    EXPECT_FALSE(com().IsStageAxisMoving(1));
    EXPECT_TRUE(com().IsStageAxisMoving(2));
    EXPECT_FALSE(com().IsStageAxisMoving(3));
    EXPECT_TRUE(com().IsStageAxisMoving(4));
    const float xHalfway = com().GetStageAxisPosition(0);
    EXPECT_GT(xHalfway, 0.0f);
    EXPECT_LT(xHalfway, 10000.0f);

    waitForArrival();
    EXPECT_FALSE(anyMoving());
    float x, y, z, t, r;
    com().GetStagePosition(x, y, z, t, r);
    EXPECT_EQ(x, 10000.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 2000.0f);
    EXPECT_EQ(t, 0.0f);
    EXPECT_EQ(r, 6000.0f) << "selector 1 moves by the value";
    // A busy flag says that a move was requested since the last ClearStageBusy(), not that the
    // axis is in motion. Code that waits for arrival has to poll IsStageAxisMoving() and clear the
    // flags itself.
    EXPECT_EQ(busy(), (Busy{B, o, B, o, B})) << "arriving clears nothing";
    com().ClearStageBusy();
    EXPECT_EQ(busy(), (Busy{}));
}

TEST_F(StageMove, AFailingServerCallLeavesTheAxesBusyUntilCleared)
{
    jTypeWithFocusInTheAfcCoil();
    sim().failCall(SockServer::Stage, 20, E_FAIL, 1, QStringLiteral("stage controller busy"));
    com().ClearStageBusy();
    EXPECT_THROW(com().MoveStageAxes(1.0, 2.0, 3.0, 4.0, 5.0, 0, 0, 2, 2, 2), EOleError);
    // The flags survive the exception, so a caller that catches it still has X and Y marked until
    // it clears them. Z and T carry selector 2, so they are neither marked nor a reason to move
    // the focus.
    EXPECT_EQ(busy(), (Busy{B, B, o, o, o}));
    EXPECT_FALSE(focusTransferred());
    WaitWithMessages(1000);
    EXPECT_FALSE(anyMoving());
    EXPECT_EQ(busy(), (Busy{B, B, o, o, o}));
    com().ClearStageBusy();
    EXPECT_EQ(busy(), (Busy{}));

    // Initialising behaves the same way: the call raises, yet all five axes are left marked.
    sim().failCall(SockServer::Stage, 7, E_FAIL, 1);
    EXPECT_THROW(com().InitStageAll(), EOleError);
    EXPECT_EQ(busy(), (Busy{B, B, B, B, B}));
}

TEST_F(StageMove, EachStageOperationSendsItsSlotMarksItsAxesAndTransfersTheFocusWhenTheHeightCanChange)
{
    // One row is one operation: the complete stage record it must produce in order, the axes it
    // marks, and whether the AFC coil is emptied.
    struct Case {
        const char* what;
        std::function<void(TKyrCom&)> act;
        QStringList calls;
        Busy busy;
        bool transfer;
    };
    // Single-axis and selective moves transfer the focus only when Z or T takes part, while
    // initialising any axis does, X included. MoveStageAll moves Z and T in both of its rows but
    // transfers only when its last argument is 1. Stops and locks mark nothing and leave the focus
    // where it is.
    const Case cases[] = {
        {"initialise all", [](TKyrCom& c) { c.InitStageAll(); }, {"ISockStage.7()"}, {B, B, B, B, B}, true},
        {"initialise T", [](TKyrCom& c) { c.InitStageAxis(3); }, {"ISockStage.8(3)"}, {o, o, o, B, o}, true},
        {"initialise X", [](TKyrCom& c) { c.InitStageAxis(0); }, {"ISockStage.8(0)"}, {B, o, o, o, o}, true},
        {"move X", [](TKyrCom& c) { c.MoveStageAxis(0, 100.0f); }, {"ISockStage.9(0,100)"}, {B, o, o, o, o}, false},
        {"move Z", [](TKyrCom& c) { c.MoveStageAxis(2, 100.0f); }, {"ISockStage.9(2,100)"}, {o, o, B, o, o}, true},
        {"move T", [](TKyrCom& c) { c.MoveStageAxis(3, 100.0f); }, {"ISockStage.9(3,100)"}, {o, o, o, B, o}, true},
        {"move R", [](TKyrCom& c) { c.MoveStageAxis(4, 100.0f); }, {"ISockStage.9(4,100)"}, {o, o, o, o, B}, false},
        {"relative XY", [](TKyrCom& c) { c.MoveStageXYRel(1.5f, -2.0f); }, {"ISockStage.11(1.5,-2)"},
         {B, B, o, o, o}, false},
        {"jog", [](TKyrCom& c) { c.JogStage(4, 1); }, {"ISockStage.13(4,1)"}, {o, o, o, o, B}, false},
        {"stop", [](TKyrCom& c) { c.StopStage(1); }, {"ISockStage.14(1)"}, {}, false},
        {"stop all: Z and T first",
         [](TKyrCom& c) { c.StopStageAll(); },
         {"ISockStage.14(2)", "ISockStage.14(3)", "ISockStage.14(0)", "ISockStage.14(1)", "ISockStage.14(4)"},
         {},
         false},
        {"lock", [](TKyrCom& c) { c.SetStageLock(2, kWordTrue); }, {"ISockStage.15(2,-1)"}, {}, false},
        {"absolute XY", [](TKyrCom& c) { c.MoveStageXY(10.0f, 20.0f); }, {"ISockStage.18(10,20)"}, {B, B, o, o, o},
         false},
        {"all five without waiting", [](TKyrCom& c) { c.MoveStageAll(1, 2, 3, 4, 5, 0); },
         {"ISockStage.19(1,2,3,4,5,0)"}, {B, B, B, B, B}, false},
        {"all five, waiting", [](TKyrCom& c) { c.MoveStageAll(1, 2, 3, 4, 5, 1); }, {"ISockStage.19(1,2,3,4,5,1)"},
         {B, B, B, B, B}, true},
        {"only Z of several", [](TKyrCom& c) { c.MoveStageAxes(1, 2, 3, 4, 5, 2, 2, 0, 2, 2); },
         {"ISockStage.20(1,2,3,4,5,2,2,0,2,2)"}, {o, o, B, o, o}, true},
        {"only T, relative", [](TKyrCom& c) { c.MoveStageAxes(1, 2, 3, 4, 5, 2, 2, 2, 1, 2); },
         {"ISockStage.20(1,2,3,4,5,2,2,2,1,2)"}, {o, o, o, B, o}, true},
        {"X and Y only", [](TKyrCom& c) { c.MoveStageAxes(1, 2, 3, 4, 5, 0, 1, 2, 2, 2); },
         {"ISockStage.20(1,2,3,4,5,0,1,2,2,2)"}, {B, B, o, o, o}, false},
        {"nothing", [](TKyrCom& c) { c.MoveStageAxes(1, 2, 3, 4, 5, 2, 2, 2, 2, 2); },
         {"ISockStage.20(1,2,3,4,5,2,2,2,2,2)"}, {}, false},
    };
    for (const Case& c : cases) {
        // The rebuild has to precede the J-type setup, since it would wipe the configuration, the
        // constants and the coil value that the setup puts in place.
        fresh();
        jTypeWithFocusInTheAfcCoil();
        c.act(com());
        EXPECT_EQ(stageRecord(), c.calls) << c.what;
        EXPECT_EQ(busy(), c.busy) << c.what;
        EXPECT_EQ(focusTransferred(), c.transfer) << c.what;
    }
}

TEST_F(StageMove, AMoveThatLeavesAnAxisKeepsItsFlagFromAnEarlierMove)
{
    com().ClearStageBusy();
    com().MoveStageXY(100.0f, 200.0f);
    // X, Y, Z and R carry selector 2 and only T is moved, so T is added to the flags X and Y
    // already had; a move never resets the flags of axes it leaves out.
    com().MoveStageAxes(0, 0, 0, 1000, 0, 2, 2, 2, 0, 2);
    EXPECT_EQ(busy(), (Busy{B, B, o, B, o})) << "X and Y were moved since the flags were cleared";
}

TEST_F(StageMove, WithoutAJTypeSemAnInitialisationMarksTheAxisAndTransfersNothing)
{
    com().InitStageAxis(2);
    EXPECT_EQ(busy(), (Busy{o, o, B, o, o}));
    EXPECT_EQ(stageRecord(), QStringList{"ISockStage.8(2)"});
    // Slot 8 of this server writes an analog output, so its absence shows that neither the coil
    // nor the lens was touched.
    for (const QString& c : record())
        EXPECT_FALSE(c.startsWith("ISockHard3.8")) << c.toStdString();
}

TEST_F(StageMove, AnAxisOutsideTheStageMarksNothingAndTheServerRefusesIt)
{
    // Axis numbers 7 and -1 have no flag to set, and the server's refusal reaches the caller as an
    // exception. Asking for the flag of axis 5 answers false instead of raising.
    EXPECT_THROW(com().MoveStageAxis(7, 1.0f), EOleError);
    EXPECT_THROW(com().JogStage(-1, 1), EOleError);
    EXPECT_EQ(busy(), (Busy{}));
    EXPECT_FALSE(com().IsStageAxisBusy(5));
}

TEST_F(StageMove, JogsRunAtTheChosenSpeedUntilStoppedAndLocksHoldAnAxis)
{
    // With an axis speed of 1000, the fast jog runs at 1000 x 2.0 = 2000 and the slow one at 1000
    // / 10 x 0.5 = 50.
    sim().setAxisSpeed(0, 1000.0);
    com().SetFastSpeedRatio(2.0);
    com().SetSlowSpeedRatio(0.5);
    com().SetStageJogFast(true);
    com().JogStage(0, 1);
    SimInstrument::StageAxisView x = sim().stageAxis(0);
    EXPECT_EQ(x.jogDirection, 1);
    EXPECT_DOUBLE_EQ(x.speed, 2000.0) << "fast: the axis speed times the fast factor";
    // A jog is aimed at the end of the travel, so it keeps running until StopStage() or the limit
    // ends it.
    EXPECT_DOUBLE_EQ(x.target, x.upper);
    WaitWithMessages(500);
    com().StopStage(0);
    x = sim().stageAxis(0);
    EXPECT_FALSE(x.moving);
    EXPECT_EQ(x.jogDirection, 0);
    EXPECT_EQ(x.stops, 1);
    // At 2000 per second, 500 ms cover 1000; the tolerance of 200 allows for a tenth of a second
    // of travel.
    EXPECT_NEAR(x.position, 1000.0, 200.0);

    com().SetStageJogFast(false);
    com().JogStage(0, 0);
    x = sim().stageAxis(0);
    EXPECT_EQ(x.jogDirection, -1) << "direction 0 jogs down";
    EXPECT_DOUBLE_EQ(x.speed, 50.0) << "slow: a tenth of the axis speed times the slow factor";
    com().StopStageAll();
    // Axis 0 was already stopped once on its own, so StopStageAll() brings it to two stops and
    // each other axis to one.
    for (int axis = 0; axis < 5; ++axis)
        EXPECT_EQ(sim().stageAxis(axis).stops, axis == 0 ? 2 : 1) << axis;

    com().SetStageLock(1, kWordTrue);
    EXPECT_TRUE(sim().stageAxis(1).locked);
    // The simulator's own view shows the lock at once; the refresh comes before the link is asked
    // for it.
    sim().refresh();
    EXPECT_TRUE(com().IsStageAxisLocked(1));
    // Moving a locked axis raises nothing, so a caller learns only from the position that it did
    // not move.
    com().MoveStageAxis(1, 500.0f);
    WaitWithMessages(1000);
    EXPECT_EQ(com().GetStageAxisPosition(1), 0.0f) << "a locked axis stays";
    com().SetStageLock(1, 0);
    EXPECT_FALSE(sim().stageAxis(1).locked);
}

TEST_F(StageMove, ParametersReadAndWriteLimitsAndSpeedsUnchanged)
{
    // The value is passed by reference and serves both ways. First argument 5 writes a limit and 4
    // reads it, with 4 for the lower and 5 for the upper limit in the fourth place; 7 writes the
    // speed and 6 reads it.
    double value = -2000.0;
    com().StageParam(5, 2, value, 4, 0);
    value = 9000.0;
    com().StageParam(5, 2, value, 5, 0);
    // Zeroing the variable first proves that the read fills it, as it would otherwise still hold
    // the number just written.
    value = 0.0;
    com().StageParam(4, 2, value, 4, 0);
    EXPECT_DOUBLE_EQ(value, -2000.0);
    com().StageParam(4, 2, value, 5, 0);
    EXPECT_DOUBLE_EQ(value, 9000.0);
    EXPECT_DOUBLE_EQ(sim().stageAxis(2).lower, -2000.0);

    value = 800.0;
    com().StageParam(7, 2, value, 1, 0);
    value = 0.0;
    com().StageParam(6, 2, value, 1, 0);
    EXPECT_DOUBLE_EQ(value, 800.0);
    EXPECT_DOUBLE_EQ(sim().stageAxis(2).speed, 800.0);
    EXPECT_EQ(stageRecord().first(), "ISockStage.16(5,2,-2000,4,0)");

    // The target 10000 lies past the limit of 9000 set above but inside the link's own Z travel of
    // 21500, so the call goes out without raising and the axis simply stays.
    com().MoveStageAxis(2, 10000.0f);
    WaitWithMessages(2000);
    EXPECT_EQ(com().GetStageAxisPosition(2), 0.0f) << "beyond the new upper limit: refused";
}

TEST_F(StageMove, IonBeamShiftAndAlignmentTakeTheirPathByHardware)
{
    struct Case {
        const char* what;
        int iosType, machineKind, revision;
        std::function<void(TKyrCom&)> act;
        QStringList optics;    // ISockOptics calls
        int constantItem;      // real constant (6, item) stored, or -1
        double constantValue;
        QList<int> dacs;       // analog outputs written
        double keptX;
    };
    // With iosType 1, a revision above 0 sends a single shift to the registers on either machine
    // kind, and revision 0 does so only on kind 1, through four outputs instead of two.
    // SetBeamShift() needs kind 1 in both cases: at kind 0 and revision 1 it goes to the optics
    // server, although SetBeamShiftY() takes the registers there. iosType 0 uses the server
    // throughout.
    const Case cases[] = {
        {"older ion optics", 0, 1, 2, [](TKyrCom& c) { c.SetBeamShiftX(3.0); }, {"ISockOptics.15(3)"}, -1, 0, {}, 0},
        {"IOS2 beam-shift hardware", 1, 0, 2, [](TKyrCom& c) { c.SetBeamShiftX(3.0); }, {}, 12, 3.0,
         {0x612, 0x614}, 3.0},
        {"IOS2 aligner path", 1, 1, 0, [](TKyrCom& c) { c.SetBeamShiftX(3.0); }, {}, 12, 3.0,
         {0x612, 0x614, 0x622, 0x624}, 3.0},
        {"IOS2 of another machine kind", 1, 0, 0, [](TKyrCom& c) { c.SetBeamShiftY(-3.0); }, {"ISockOptics.16(-3)"},
         -1, 0, {}, 0},
        {"Y on the IOS2 beam-shift hardware", 1, 0, 1, [](TKyrCom& c) { c.SetBeamShiftY(-3.0); }, {}, 13, -3.0,
         {0x612, 0x614}, 0},
        {"both on the beam-shift hardware", 1, 1, 1, [](TKyrCom& c) { c.SetBeamShift(2.0, -1.0); }, {}, 13, -1.0,
         {0x612, 0x614}, 2.0},
        {"both on the aligner path", 1, 1, 0, [](TKyrCom& c) { c.SetBeamShift(2.0, -1.0); }, {}, 12, 2.0,
         {0x612, 0x614, 0x622, 0x624}, 2.0},
        {"both elsewhere", 1, 0, 1, [](TKyrCom& c) { c.SetBeamShift(2.0, -1.0); },
         {"ISockOptics.15(2)", "ISockOptics.16(-1)"}, -1, 0, {}, 0},
        {"alignment on IOS2 of kind 1", 1, 1, 0, [](TKyrCom& c) { c.SetAlignX(1.5); }, {}, 28, 1.5,
         {0x609, 0x60A, 0x627, 0x628}, 0},
        {"alignment elsewhere", 0, 1, 0, [](TKyrCom& c) { c.SetAlignY(1.5); }, {"ISockOptics.14(1.5)"}, -1, 0, {},
         0},
    };
    for (const Case& c : cases) {
        fresh();
        SimConfig cfg = sim().config();
        cfg.iosType = c.iosType;
        cfg.machineKind = c.machineKind;
        sim().setConfig(cfg);
        sim().setHardwareInfo(6, 5, c.revision);
        c.act(com());
        QStringList optics;
        for (const QString& call : record())
            if (call.startsWith("ISockOptics"))
                optics << call;
        EXPECT_EQ(optics, c.optics) << c.what;
        // Rows with -1 take the server path and have no constant to compare.
        if (c.constantItem >= 0) {
            EXPECT_EQ(sim().realConstant(6, c.constantItem), c.constantValue) << c.what;
        }
        QList<int> dacs;
        // The first argument is the output's number. The lists are compared in order, so a change
        // in the write sequence fails the row too.
        for (const SimCall& call : sim().callsTo(SockServer::Hard3, 8))
            dacs << call.args.value(0).toInt();
        EXPECT_EQ(dacs, c.dacs) << c.what;
        // The kept X shift stays 0 when the optics server did the work, or when only Y or the
        // alignment was set.
        EXPECT_DOUBLE_EQ(com().GetFibBeamShiftXHw(), c.keptX) << c.what;
    }
}

TEST_F(StageMove, ScanRotationIsKeptAsGivenAndStoredLimitedOnTheRegisterPaths)
{
    // Revision 1 selects the register path for the FIB rotation; after the next fresh() the same
    // setter goes to the scan server.
    sim().setHardwareInfo(6, 5, 1);
    com().SetFibScanRotation(400.0);
    EXPECT_DOUBLE_EQ(com().GetFibScanRotation(), 400.0);
    // The getter returns the 400 that was asked for, while the stored constant is limited to 360;
    // the SEM column does the same at -360.
    EXPECT_EQ(sim().realConstant(6, 56), 360.0);
    QList<int> dacs;
    for (const SimCall& call : sim().callsTo(SockServer::Hard3, 8))
        dacs << call.args.value(0).toInt();
    // Eight rotation outputs are written first, then the two beam shift outputs are written again.
    EXPECT_EQ(dacs, (QList<int>{0x631, 0x632, 0x633, 0x634, 0x635, 0x636, 0x637, 0x638, 0x612, 0x614}));
    EXPECT_TRUE(sim().callsTo(SockServer::Scan, 17).empty());

    fresh();
    com().SetFibScanRotation(-30.0);
    EXPECT_EQ(record().filter("ISockScan"), QStringList{"ISockScan.17(-30)"});
    EXPECT_DOUBLE_EQ(com().GetFibScanRotation(), -30.0) << "the scan server's";

    fresh();
    com().SetSemConstInt(37, 1);
    com().SetSemScanRotation(-400.0);
    EXPECT_DOUBLE_EQ(com().GetSemScanRotation(), -400.0);
    EXPECT_EQ(sim().realConstant(10, 38), -360.0);
    EXPECT_EQ(sim().callsTo(SockServer::Hard3, 8).size(), 8u) << "the four SEM deflection stages";

    struct Case {
        int beamCtrlMode, semType;
        const char* expected;
    };
    // The SEM constant is used only when beam control mode and SEM type are both 1; either one at
    // 0 sends the rotation to the scan server.
    const Case cases[] = {{1, 1, "SEM constant"}, {1, 0, "scan server"}, {0, 1, "scan server"}};
    for (const Case& c : cases) {
        fresh();
        OleCheck(com().SockHard3().SetBeamCtrlMode(c.beamCtrlMode));
        com().SetSemConstInt(37, c.semType);
        // Setting the mode and the constant is itself traffic, and the checks below count calls,
        // so the record has to start empty here.
        sim().clearCalls();
        com().SetScanRotation(12.0);
        EXPECT_EQ(sim().callsTo(SockServer::Hard3, 28).size(), 1u) << "the mode is asked once";
        const bool toSem = sim().realConstant(10, 38) == 12.0;
        const bool toScan = sim().callsTo(SockServer::Scan, 17).size() == 1;
        EXPECT_EQ(toSem ? "SEM constant" : toScan ? "scan server" : "nowhere", std::string(c.expected))
            << c.beamCtrlMode << " " << c.semType;
    }
    fresh();
    com().SetScanRotation(12.0);
    EXPECT_DOUBLE_EQ(com().GetFibScanRotation(), 12.0) << "ion beam control: the FIB rotation";
}

}  // namespace

// A target past the axis's travel never reaches the controller: the move is
// refused with the axis, the value and the travel, and no axis is marked.
TEST_F(StageMove, ATargetPastItsAxisTravelIsRefusedBeforeAnyAxisMoves)
{
    // The message is a fragment the exception's text must contain, not the whole text.
    struct Case {
        const char* what;
        std::function<void(TKyrCom&)> act;
        const char* message;
    };
    const double nan = std::nan("");
    // Values go in as thousandths and are reported in mm or degrees: 327001 becomes 327.001 mm,
    // just past 327, and -721000 becomes -721 deg, past two turns of 720. A relative step is
    // judged by its length: 700 mm exceeds the 654 mm from one end of Y to the other.
    const Case cases[] = {
        {"a CAD target of 1e20 um", [](TKyrCom& c) { c.MoveStageAxes(0, 1e20, 0, 0, 0, 0, 0, 0, 2, 2); },
         "Stage Y: 1E17 mm is outside its travel -327 to 327 mm"},
        {"not a number", [nan](TKyrCom& c) { c.MoveStageAll(nan, 0, 0, 0, 0, 0); }, "Stage X: NAN mm"},
        {"Z below the travel", [](TKyrCom& c) { c.MoveStageAll(0, 0, -22000, 0, 0, 0); },
         "Stage Z: -22 mm is outside its travel -21.5 to 21.5 mm"},
        {"tilt past the travel", [](TKyrCom& c) { c.MoveStageAxis(3, 91000.0f); },
         "Stage T: 91 deg is outside its travel -90 to 90 deg"},
        {"rotation past two turns", [](TKyrCom& c) { c.MoveStageAxes(0, 0, 0, 0, -721000, 2, 2, 2, 2, 0); },
         "Stage R: -721 deg"},
        {"a step longer than the travel", [](TKyrCom& c) { c.MoveStageXYRel(0.0f, 700000.0f); },
         "Stage Y: a step of 700 mm is longer than its travel -327 to 327 mm"},
        {"X just past the longest stroke", [](TKyrCom& c) { c.MoveStageAll(327001, 0, 0, 0, 0, 0); },
         "Stage X: 327.001 mm is outside its travel -327 to 327 mm"},
        {"an optical-microscope X of ten metres", [](TKyrCom& c) { c.MoveStageXY(9999999.0f, 0.0f); },
         "Stage X: 9999.999 mm"},
    };
    for (const Case& c : cases) {
        fresh();
        com().ClearStageBusy();
        try {
            c.act(com());
            // Reached only when the call returned normally, so a move that is let through fails
            // the row.
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const EOleError& e) {
            // Letter case is ignored so that the spelling of NAN or of the exponent in 1E17 does
            // not matter.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message), Qt::CaseInsensitive))
                << c.what << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("the move is refused")) << c.what;
        }
        // The check precedes both the server call and the marking, so nothing has to be cleared
        // afterwards, unlike after a failing server call.
        EXPECT_EQ(stageRecord(), QStringList{}) << c.what;
        EXPECT_EQ(busy(), (Busy{})) << c.what;
    }
    // Rotation turns either way and the ends of the travel are inside it:
    // the 327 mm stroke of the largest stage too.
    com().MoveStageAxes(-327000, 327000, 21500, -90000, -720000, 0, 0, 0, 0, 0);
    // Every axis sits exactly on an end of its travel, with R at -720000, two full turns. The last
    // fresh() emptied the record, so the single entry is this move.
    EXPECT_EQ(stageRecord().size(), 1);
}

