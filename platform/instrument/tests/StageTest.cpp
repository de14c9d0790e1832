/*
 * Moves the simulated stage through its server and checks the result in the published items of
 * table 4, in the simulator's own axis state and in the event codes that a sink collects. One
 * fixture serves motion, locks, initialisation and events; a second builds on it with limits and
 * start positions for commands that must be refused as a whole; a third reads and writes
 * controller parameters. Axes are numbered from 0: X, Y, Z, then 3 and the rotation as 4.
 * Positions change only as time passes, so a test issues a command, waits and then reads.
 */
#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/instrument/tests/SimFixture.h"

namespace
{

// Moving and initialised are bits of an axis's first status word, locked is a bit of its second.
// The low two bits of the second word carry the axis signals, so 0x1 means something else there.
constexpr int kMoving = 0x1;
constexpr int kInitialised = 0x4;
constexpr int kLocked = 0x8;

class StageAxes : public SimInstrumentTest
{
protected:
    std::shared_ptr<ISockStage> stage = CoSockStage::Create();

    // X and Y are published as extended values, the other three axes as 32-bit integers; reading
    // an item needs the matching kind.
    static double x() { return item(4, 7, BlockItemKind::Extended).toDouble(); }
    static std::int64_t z() { return item(4, 4, BlockItemKind::Int32).toInt(); }
    // The two words of each axis lie side by side from item 12 on: axis 3 has its first word in
    // item 18 and its second in item 19.
    static std::int64_t wordA(int axis) { return item(4, 12 + 2 * axis, BlockItemKind::Int32).toInt(); }
    static std::int64_t wordB(int axis) { return item(4, 13 + 2 * axis, BlockItemKind::Int32).toInt(); }
};

TEST_F(StageAxes, AMoveTravelsAtFiniteSpeedAndArrivesInSimulatedTime)
{
    sim().setAxisSpeed(0, 5000.0);
    // The last five arguments say how each target is taken: 0 as a position, 1 as a distance from
    // where the axis is, 2 not at all. At 5000 per second the 10000 take two seconds.
    OleCheck(stage->MoveAxes(10000, 0, 0, 0, 0, 0, 2, 2, 2, 2));
    EXPECT_EQ(x(), 0.0);
    EXPECT_EQ(wordA(0), kMoving | kInitialised);
    EXPECT_EQ(wordA(1), kInitialised) << "selector 2 leaves Y alone";

    WaitWithMessages(1000);
    EXPECT_DOUBLE_EQ(x(), 5000.0);
    EXPECT_EQ(wordA(0), kMoving | kInitialised);

    // After 2100 ms the speed alone would give 10500; the axis has to stop exactly at its target.
    WaitWithMessages(1100);
    EXPECT_DOUBLE_EQ(x(), 10000.0);
    EXPECT_EQ(wordA(0), kInitialised);
    EXPECT_FALSE(sim().axisMoving(0));
}

TEST_F(StageAxes, EachAxisPublishesItsPositionInItsOwnItem)
{
    // Five different targets, so that two axes publishing in each other's items would show. The
    // final 0 makes the call return without waiting for arrival.
    OleCheck(stage->MoveAll(100, 200, 300, 400, 500, 0));
    WaitWithMessages(5000);
    EXPECT_DOUBLE_EQ(item(4, 7, BlockItemKind::Extended).toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(item(4, 8, BlockItemKind::Extended).toDouble(), 200.0);
    EXPECT_EQ(item(4, 4, BlockItemKind::Int32).toInt(), 300);
    EXPECT_EQ(item(4, 5, BlockItemKind::Int32).toInt(), 400);
    EXPECT_EQ(item(4, 6, BlockItemKind::Int32).toInt(), 500);
}

TEST_F(StageAxes, AMoveWithWaitAnswersOnceTheAxesHaveArrived)
{
    // The final 1 holds the call until the axes are there, so the position can be read without a
    // wait.
    OleCheck(stage->MoveAll(0, 0, 2000, 0, 0, 1));
    EXPECT_EQ(z(), 2000);
    EXPECT_EQ(wordA(2), kInitialised);
}

TEST_F(StageAxes, AStuckAxisKeepsMovingWithoutGettingAnywhereUntilStopped)
{
    sim().stickAxis(0);
    OleCheck(stage->MoveAxis(0, 3000.0f));
    WaitWithMessages(10000);
    EXPECT_EQ(x(), 0.0);
    EXPECT_EQ(wordA(0), kMoving | kInitialised);
    OleCheck(stage->Stop(0));
    // Stop clears the moving bit at once, with no wait in between.
    EXPECT_EQ(wordA(0), kInitialised);

    // X is at 0 and its target is 0, yet the move names all axes and so fails on the stuck one.
    // OleCheck turns the failed result into the exception.
    EXPECT_THROW(OleCheck(stage->MoveAll(0, 0, 100, 0, 0, 1)), EOleError)
        << "X is still stuck: a waiting move gives up";
}

TEST_F(StageAxes, ATargetBeyondTheSoftwareLimitIsRefusedWithEvent1147)
{
    RecordingSink sink;
    auto system = CoSockSystem::Create();
    std::uint32_t cookie = 0;
    // The server is given the sink's address, so the sink must be unadvised before it goes out of
    // scope.
    OleCheck(system->Advise(&sink, cookie));
    sim().setAxisLimits(2, 0.0, 25000.0);

    // The call itself succeeds although 30000 is past the limit of 25000; the refusal is told by
    // the event and by the axis staying at rest.
    OleCheck(stage->MoveAxis(2, 30000.0f));
    ProcessMessages();
    EXPECT_FALSE(sim().axisMoving(2));
    EXPECT_EQ(sink.codes(), std::vector<int> { 1147 });
    OleCheck(system->Unadvise(cookie));
}

// Software limits of the five axes (thousandths); the rotation's is an arc.
constexpr std::array<std::array<double, 2>, 5> kLimits { { { 0, 100000 }, { 0, 100000 }, { 0, 20000 },
    { -3000, 60000 }, { 0, 90000 } } };
// Inside every limit and different for each axis. X at 1000 also matters for the relative moves,
// whose distance is added to it.
constexpr std::array<double, 5> kStart { 1000, 2000, 3000, 4000, 5000 };

// Starts each test with limits set, the axes placed and an advised sink that is already empty, so
// that the codes found afterwards come from the command under test.
class StageLimitCommands : public StageAxes
{
protected:
    void SetUp() override
    {
        StageAxes::SetUp();
        for (int axis = 0; axis < 5; ++axis) {
            sim().setAxisLimits(axis, kLimits[axis][0], kLimits[axis][1]);
            sim().setAxisPosition(axis, kStart[axis]);
        }
        OleCheck(system->Advise(&sink, cookie));
        // The stage placed and published: its position events are not the commands'.
        WaitWithMessages(200);
        // codes() is built from the arguments alone, so clearing these is enough; the ids and
        // threads are left to grow.
        sink.arguments.clear();
    }
    void TearDown() override
    {
        // Done before the base resets the instrument, and while the sink, a member of this
        // fixture, still exists.
        OleCheck(system->Unadvise(cookie));
        StageAxes::TearDown();
    }
    // After the command: no axis moves or has moved, and 1147 came once.
    void expectRefusedWhole(const char* what)
    {
        ProcessMessages();
        // Gives an axis that was wrongly started time to travel. Its position events, code 1128,
        // would also break the exact comparison of the codes below.
        WaitWithMessages(2000);
        for (int axis = 0; axis < 5; ++axis) {
            EXPECT_FALSE(sim().axisMoving(axis)) << what << ", axis " << axis;
            EXPECT_DOUBLE_EQ(sim().axisPosition(axis), kStart[axis]) << what << ", axis " << axis;
        }
        EXPECT_EQ(sink.codes(), std::vector<int> { 1147 }) << what;
    }
    RecordingSink sink;
    std::shared_ptr<ISockSystem> system = CoSockSystem::Create();
    std::uint32_t cookie = 0;
};

TEST_F(StageLimitCommands, AMoveOfAllAxesWithOnePastItsLimitIsRefusedWholeForEachAxis)
{
    // Each axis in turn past its upper or lower limit, the others well inside theirs.
    const struct {
        int axis;
        double target;
    } cases[] = { { 0, 150000 }, { 0, -1 }, { 1, 100001 }, { 2, 25000 }, { 3, -5000 }, { 3, 70000 }, { 4, 180000 } };
    // A refused command leaves every axis at its start position, so the fourteen commands, seven
    // targets through two calls, follow each other without placing the stage again. Targets such
    // as -1 and 100001 miss their limit by just one.
    for (const auto& c : cases) {
        for (const bool selective : { false, true }) {
            sink.arguments.clear();
            // None of these equals its axis's start position, so an axis that moved on its own
            // would be noticed.
            std::array<double, 5> targets { 9000, 8000, 7000, 6000, 50000 };
            targets[static_cast<size_t>(c.axis)] = c.target;
            if (selective)
                OleCheck(stage->MoveAxes(targets[0], targets[1], targets[2], targets[3], targets[4], 0, 0, 0, 0, 0));
            else
                OleCheck(stage->MoveAll(targets[0], targets[1], targets[2], targets[3], targets[4], 0));
            const std::string what = (selective ? "MoveAxes, axis " : "MoveAll, axis ") + std::to_string(c.axis)
                + " to " + std::to_string(c.target);
            expectRefusedWhole(what.c_str());
        }
    }
}

TEST_F(StageLimitCommands, XPastItsLimitInAnXyCommandLeavesYWhereItIs)
{
    // The limit applies to where X would end: from 1000 the relative moves lead to 121000 and
    // 101000, past 100000, although the second distance is itself no more than the limit. Y would
    // end at 9000 each time, well inside.
    const struct {
        const char* what;
        std::function<HRESULT(ISockStage&)> move;
    } commands[] = {
        { "MoveXY", [](ISockStage& s) { return s.MoveXY(150000.0f, 9000.0f); } },
        { "MoveXYRelative", [](ISockStage& s) { return s.MoveXYRelative(120000.0f, 7000.0f); } },
        { "MoveAxes relative", [](ISockStage& s) { return s.MoveAxes(100000, 7000, 0, 0, 0, 1, 1, 2, 2, 2); } },
    };
    for (const auto& c : commands) {
        sink.arguments.clear();
        OleCheck(c.move(*stage));
        expectRefusedWhole(c.what);
    }
}

TEST_F(StageLimitCommands, AMoveInsideEveryLimitStillMovesEveryAxisItNames)
{
    // X goes to position 9000, Y by 8000 from 2000 to 10000, and the zeros given for the other
    // axes are ignored because of their selector 2.
    OleCheck(stage->MoveAxes(9000, 8000, 0, 0, 0, 0, 1, 2, 2, 2));
    WaitWithMessages(20000);
    EXPECT_DOUBLE_EQ(sim().axisPosition(0), 9000);
    EXPECT_DOUBLE_EQ(sim().axisPosition(1), 10000);
    EXPECT_DOUBLE_EQ(sim().axisPosition(2), kStart[2]);
    const std::vector<int> codes = sink.codes();
    // Only the refusals are counted, since a move that does travel raises position events as well.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 1147), 0);
}

TEST_F(StageAxes, ALockedAxisShowsItsLockBitAndDoesNotMove)
{
    OleCheck(stage->SetLock(3, kWordTrue));
    EXPECT_EQ(wordB(3), kLocked);
    // Moving a locked axis is not an error for the caller: the call succeeds and the axis stays
    // where it is.
    OleCheck(stage->MoveAxis(3, 1000.0f));
    EXPECT_FALSE(sim().axisMoving(3));
    OleCheck(stage->SetLock(3, kWordFalse));
    EXPECT_EQ(wordB(3), 0);
    // Two signals set give 0x1 and 0x2 together; the lock bit stays clear.
    sim().setAxisSignals(3, true, true);
    EXPECT_EQ(wordB(3), 0x3);
}

TEST_F(StageAxes, InitialisationDrivesToTheOriginAndMarksTheAxisInitialised)
{
    sim().setAxisPosition(4, 90000.0);
    OleCheck(stage->InitAxis(4));
    // While it drives to the origin the axis does not count as initialised, so the moving bit
    // stands alone until it arrives.
    EXPECT_EQ(wordA(4), kMoving);
    WaitWithMessages(5000);
    EXPECT_EQ(item(4, 6, BlockItemKind::Int32).toInt(), 0);
    EXPECT_EQ(wordA(4), kInitialised);
}

TEST_F(StageAxes, RelativeMovesAndJogsTravelUntilStopped)
{
    OleCheck(stage->MoveXYRelative(100.0f, -100.0f));
    WaitWithMessages(1000);
    EXPECT_DOUBLE_EQ(x(), 100.0);
    EXPECT_DOUBLE_EQ(item(4, 8, BlockItemKind::Extended).toDouble(), -100.0);

    // A jog has no target; the axis runs on until Stop. How far it gets depends on its speed, so
    // only a lower bound is checked, then that the position stays exactly the same.
    OleCheck(stage->Jog(0, 1));
    WaitWithMessages(200);
    OleCheck(stage->Stop(0));
    const double stoppedAt = x();
    EXPECT_GT(stoppedAt, 100.0);
    WaitWithMessages(1000);
    EXPECT_EQ(x(), stoppedAt);
}

TEST_F(StageAxes, AnAxisOutsideZeroToFourIsRefused)
{
    // Compared directly, as OleCheck would throw on the refusal. 5 and -1 lie just outside the
    // range.
    EXPECT_EQ(stage->MoveAxis(5, 1.0f), E_INVALIDARG);
    EXPECT_EQ(stage->InitAxis(-1), E_INVALIDARG);
}

TEST_F(StageAxes, PositionChangesRaiseEvent1128WhileTheStageMoves)
{
    RecordingSink sink;
    auto system = CoSockSystem::Create();
    std::uint32_t cookie = 0;
    OleCheck(system->Advise(&sink, cookie));
    OleCheck(stage->MoveAxis(0, 1000.0f));
    WaitWithMessages(1000);
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(sink.codes().empty());
    for (int code : sink.codes())
        EXPECT_EQ(code, 1128);
    // The count is taken once the axis has arrived: the 1000 must be covered within the first
    // wait, or late events would fall into the second.
    const size_t afterArrival = sink.codes().size();
    WaitWithMessages(1000);
    EXPECT_EQ(sink.codes().size(), afterArrival) << "a resting stage is quiet";
    OleCheck(system->Unadvise(cookie));
}

TEST_F(StageAxes, StageSettingsAreKeptByTheServer)
{
    OleCheck(stage->SetZWarningHeight(12.5));
    OleCheck(stage->SetUpConfirm(kWordTrue));
    OleCheck(stage->SetZSpeed(800));
    // The variables start with values other than those sent, so a getter that filled in nothing
    // would be caught.
    double h = 0;
    WordBool on = 0;
    std::int32_t speed = 0;
    OleCheck(stage->GetZWarningHeight(h));
    OleCheck(stage->GetUpConfirm(on));
    OleCheck(stage->GetZSpeed(speed));
    EXPECT_EQ(h, 12.5);
    EXPECT_EQ(on, kWordTrue);
    EXPECT_EQ(speed, 800);
}

} // namespace

namespace
{

// Works on the controller's parameters through Param, whose first argument picks the operation: 4
// reads and 5 writes a common parameter, 6 and 7 do the same for a move parameter. Common
// parameter 4 is the lower limit and 5 the upper.
class StageLimits : public SimInstrumentTest
{
protected:
    std::shared_ptr<ISockStage> stage = CoSockStage::Create();

    void writeLimit(std::uint8_t axis, int parameter, double value)
    {
        OleCheck(stage->Param(5, axis, value, parameter, 0));
    }
    double readLimit(std::uint8_t axis, int parameter)
    {
        // Param fills the value in when it reads. No test expects -1, so a value left untouched
        // shows up.
        double value = -1;
        OleCheck(stage->Param(4, axis, value, parameter, 0));
        return value;
    }
};

TEST_F(StageLimits, RotationLimitsReadBackAsAnglesOfOneTurn)
{
    // Rotation limits are kept modulo 360000, so 720000 becomes 0 and -10000 becomes 350000.
    const std::pair<double, double> cases[] = { { 360000, 0 }, { 720000, 0 }, { -10000, 350000 }, { 10000, 10000 } };
    for (const auto& [written, read] : cases) {
        writeLimit(4, 5, written);
        EXPECT_EQ(readLimit(4, 5), read) << written;
    }
    writeLimit(0, 5, 720000);
    EXPECT_EQ(readLimit(0, 5), 720000) << "other axes keep what they were sent";
}

TEST_F(StageLimits, ARotationWindowThroughZeroAllowsOnlyItsArc)
{
    writeLimit(4, 4, 350000);
    writeLimit(4, 5, 10000);
    // The window runs from 350000 up through zero to 10000. 5000 and 355000 lie in it, 180000 does
    // not, and -5000 is the same angle as 355000.
    const std::pair<float, bool> cases[] = { { 5000, true }, { 355000, true }, { 180000, false }, { -5000, true } };
    for (const auto& [target, allowed] : cases) {
        OleCheck(stage->MoveAxis(4, target));
        EXPECT_EQ(sim().axisMoving(4), allowed) << target;
        // Stops the axis so that the next target is judged from rest and not by a move still
        // running.
        OleCheck(stage->Stop(4));
    }
}

TEST_F(StageLimits, AControllerToldNeverToConfirmKeepsItsOldLimits)
{
    writeLimit(1, 4, 1000);
    sim().setLimitsNeverConfirm(true);
    // The write still reports success; only reading back shows that the controller kept the 1000
    // from before.
    writeLimit(1, 4, 2000);
    EXPECT_EQ(readLimit(1, 4), 1000);
}

TEST_F(StageLimits, TheControllerKeepsCommonAndMoveParametersForEveryAxisItHas)
{
    // Common parameters of all seven axes, move parameters of four groups.
    double value = 0.0;
    // Axis 6 and parameter 12 are the last ones accepted; 7 and 13 are among the refused calls at
    // the end.
    OleCheck(stage->Param(4, 6, value, 12, 0));
    EXPECT_EQ(value, 1.0) << "AP-Y b-wait";
    value = -25.0;
    OleCheck(stage->Param(5, 6, value, 8, 0));
    // Cleared so that the -25 can only come back from the controller, not from the variable.
    value = 0.0;
    OleCheck(stage->Param(4, 6, value, 8, 0));
    EXPECT_EQ(value, -25.0);
    value = 321.0;
    OleCheck(stage->Param(7, 5, value, 3, 5));
    value = 0.0;
    OleCheck(stage->Param(6, 5, value, 3, 5));
    EXPECT_EQ(value, 321.0);
    // The variable still holds 321 from group 3, so the check also shows that reading group 2 has
    // replaced it.
    OleCheck(stage->Param(6, 5, value, 2, 5));
    EXPECT_NE(value, 321.0) << "each group has its own values";

    // The preset group's top speed is the axis speed; the stroke spans the limits.
    sim().setAxisSpeed(2, 1234.0);
    OleCheck(stage->Param(6, 2, value, 1, 0));
    EXPECT_EQ(value, 1234.0);
    OleCheck(stage->Param(4, 3, value, 2, 0));
    EXPECT_EQ(value, sim().stageAxis(3).upper - sim().stageAxis(3).lower);

    // Reading from the controller and saving to its memory take no operands.
    EXPECT_EQ(stage->Param(1, 0, value, 0, 0), S_OK);
    EXPECT_EQ(stage->Param(8, 0, value, 0, 0), S_OK);
    // The first four rows each go one past a range: axis 7, common parameter 13, move group 4 and
    // move parameter 6. The last is command 3, refused even with plain zeros.
    const std::array<std::array<int, 4>, 5> refused { { { 4, 7, 0, 0 }, { 4, 0, 13, 0 }, { 6, 0, 4, 0 },
        { 7, 0, 0, 6 }, { 3, 0, 0, 0 } } };
    for (const auto& [cmd, axis, a, b] : refused)
        EXPECT_EQ(stage->Param(cmd, static_cast<std::uint8_t>(axis), value, a, b), E_INVALIDARG)
            << cmd << " " << axis << " " << a << " " << b;
}

} // namespace
