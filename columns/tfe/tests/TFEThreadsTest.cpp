/*
 * Runs the field-emission gun's worker threads against a simulated instrument and checks the
 * commands they send, the step texts they show, the set points they end with and the ticks they
 * take. A test builds a worker, may hang a StepHook on it to stop it or disturb the gun at a
 * chosen text, and passes it to run(), which hands it to the shared handle and waits for its body
 * to return. The ramps of the acceleration voltage come first, then starts and shutdowns with
 * small set points, then whole starts at the default values. Waits of up to two hours of ticks
 * must fit into a join of 30 s, so the tests rely on a simulated clock that runs far ahead of real
 * time.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QRegularExpression>

#include "columns/tfe/TFEData.h"
#include "columns/tfe/TFEThreads.h"
#include "foundation/link/tests/KyrComFixture.h"
#include "platform/base/Clock.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/StdCtrls.h"

namespace
{
// Real time, as QDeadlineTimer counts it, and not the ticks of GetTickCount(): a start that takes
// 31 minutes of ticks still has to return within these 30 s.
constexpr int kJoinMs = 30000;
// The monitoring SEM's scan-mode port and its normal mode.
constexpr int32_t kModePort = 0x700;
constexpr int kNormalMode = 0x5;

class TFEThreadsTest : public KyrComTest
{
protected:
    void TearDown() override
    {
        // The worker uses the context, the label and the simulator, so it must have ended before
        // the base fixture takes its part down and the members go.
        handle.StopAndJoin(kJoinMs);
        KyrComTest::TearDown();
    }
    // Starts the worker and waits, bounded, until its body has returned.
    template <class T> T* run(std::unique_ptr<T> thread)
    {
        // The raw pointer is taken before the move because the handle owns the worker from then
        // on. Read the result before the handle is stopped or given the next worker. Only the body
        // has ended when run() returns: messages posted to the receiver still wait for the test to
        // pump them.
        T* t = thread.get();
        handle.Start(std::move(thread), &receiver);
        EXPECT_TRUE(t->wait(QDeadlineTimer(kJoinMs))) << "the worker did not end";
        return t;
    }
    // The acceleration voltages sent to the gun, in order.
    static std::vector<double> accSent()
    {
        std::vector<double> out;
        for (const SimCall& c : sim().calls())
            if (c.server == SockServer::MonitoringSEM && c.method == QLatin1String("SetAccVoltage"))
                out.push_back(c.args.value(0).toDouble());
        return out;
    }
    void presetAcc(double kV)
    {
        // The gun's voltage is negative, so a preset of 3.0 is sent as -3.0. Clearing the calls
        // afterwards keeps the preset itself out of accSent().
        com().SetMSemAccV(-kV);
        sim().clearCalls();
    }

    TMGSThreadContext ctx;
    TLabel status;
    QObject receiver;
    TMGSThreadHandle handle;
};
} // namespace

TEST_F(TFEThreadsTest, TheRampStepsOneKilovoltASecondThenSettlesTheScanMode)
{
    const int64_t start = GetTickCount();
    TThreadTFEAccOn* t = run(std::make_unique<TThreadTFEAccOn>(ctx, &status, 3.5));
    // From 0 the ramp adds 1 kV a step and the last step is cut to the target: 1, 2, 3, then 3.5
    // in place of 4. Four steps at a second each give the 4000 ms checked below.
    EXPECT_EQ(accSent(), (std::vector<double> { -1.0, -2.0, -3.0, -3.5 }));
    EXPECT_EQ(t->Steps(),
        (QStringList { "Set Acc 1", "Set Acc 2", "Set Acc 3", "Set Acc 3.5", "Acc Setting Finish" }));
    EXPECT_GE(GetTickCount() - start, 4000);
    EXPECT_EQ(com().ReadPortBits(kModePort) & 0x7, kNormalMode) << "left in the normal scan mode";
    // The label is updated through the message loop, which run() does not turn, so its caption is
    // checked only after messages have been handled.
    WaitWithMessages(10);
    EXPECT_EQ(status.Caption(), QStringLiteral("Acc Setting Finish"));
}

TEST_F(TFEThreadsTest, AReadBackAtOrAboveTheTargetTakesTheTargetInOneStepOrNone)
{
    struct Case {
        double present;
        double target;
        std::vector<double> sent;
    };
    // From 4.0 kV a target of 3.0 is sent at once, without a ramp downwards; with 3.0 already
    // present nothing is sent. Neither case shows a "Set Acc" text, only the finishing one.
    const Case cases[] = { { 4.0, 3.0, { -3.0 } }, { 3.0, 3.0, {} } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.present);
        presetAcc(c.present);
        TThreadTFEAccOn* t = run(std::make_unique<TThreadTFEAccOn>(ctx, &status, c.target));
        EXPECT_EQ(accSent(), c.sent);
        EXPECT_EQ(t->Steps(), QStringList { QStringLiteral("Acc Setting Finish") });
        handle.StopAndJoin(kJoinMs);
    }
}

TEST_F(TFEThreadsTest, TheJTypeRampLetsCL1FollowAndSetsItsTargetEvenWhenStopped)
{
    com().SetSemType(1);
    ctx.JSEM = true;
    auto thread = std::make_unique<TThreadTFEAccAndCLOn>(ctx, &status, 10.0, 9.5);
    TThreadTFEAccAndCLOn* raw = thread.get();
    // The hook runs on the worker while the text is shown, so Terminate() falls at a known point
    // of the ramp. The 3 kV step is still sent, the 4 kV step is not, and the finishing text still
    // appears.
    thread->StepHook = [raw](const QString& text) {
        if (text == QLatin1String("Set Acc 3"))
            raw->Terminate();
    };
    run(std::move(thread));
    EXPECT_EQ(accSent(), (std::vector<double> { -1.0, -2.0, -3.0 }));
    EXPECT_EQ(raw->Steps().back(), QStringLiteral("Acc Setting Finish"));
    EXPECT_NEAR(com().GetJSemCL1(), 4.0, 0.001) << "no more than 1 kV above the 3 kV reached";

    // A ramp that runs through ends with CL1 at its own target.
    handle.StopAndJoin(kJoinMs);
    // The stopped ramp left the gun at 3 kV, which is the next target. Without going back to 0 the
    // second ramp would have no step to run through.
    presetAcc(0.0);
    run(std::make_unique<TThreadTFEAccAndCLOn>(ctx, &status, 3.0, 2.5));
    EXPECT_NEAR(com().GetJSemCL1(), 2.5, 0.001);
}

TEST_F(TFEThreadsTest, TheRampStepsFromTheReadBackTruncatedToATenthOfAKilovolt)
{
    presetAcc(2.97);
    TThreadTFEAccOn* t = run(std::make_unique<TThreadTFEAccOn>(ctx, &status, 5.0));
    // 2.97 is cut to 2.9, so the steps are 3.9 and 4.9, and the next, 5.9, is limited to 5.0.
    // Rounding to 3.0 would give 4.0 and 5.0 instead.
    EXPECT_EQ(accSent(), (std::vector<double> { -3.9, -4.9, -5.0 }));
    EXPECT_EQ(t->Steps().front(), QStringLiteral("Set Acc 3.9"));
}

namespace
{
// Fixture for starts and shutdowns with set points so small that each ramp takes a few steps and a
// test can list every text.
class TFEStartTest : public TFEThreadsTest
{
protected:
    void SetUp() override
    {
        TFEThreadsTest::SetUp();
        testenv::writeFile(QStringLiteral("Data/placeholder"), {});
        // The maker's values are reached in two steps each: 0.1 A for the filament, 100 V for the
        // suppressor and 0.05 kV for the extractor. The last part to the targets goes 0.005 A at a
        // time for the filament, 0.205 then 0.210, and takes one 0.05 kV step for the extractor.
        data.MakerFilA = 0.2;
        data.MakerSupV = 200.0;
        data.MakerExtV = 0.1;
        data.TargetFilA = 0.21;
        data.TargetExtV = 0.15;
        // Good enough for the set points to advance. A later test raises this channel to 5.0e-6 to
        // hold them back.
        sim().setAnalogVacuum(kGunVacuum, 2.0e-7);
    }
    static constexpr int kGunVacuum = 3;
    // The filament currents sent to the gun, in order.
    static std::vector<double> filamentSent()
    {
        std::vector<double> out;
        for (const SimCall& c : sim().callsTo(SockServer::MonitoringSEM, 10))
            out.push_back(c.args.value(0).toDouble());
        return out;
    }
    TTFEData data { testenv::root() + QStringLiteral("/Data") };
};
} // namespace

TEST_F(TFEStartTest, AQuickStartRaisesFilamentSuppressorAndExtractorInItsOrder)
{
    TTFEQuickStart* t = run(std::make_unique<TTFEQuickStart>(ctx, data, &status));
    EXPECT_TRUE(t->Finished);
    EXPECT_DOUBLE_EQ(t->GetFilA(), 0.21);
    EXPECT_DOUBLE_EQ(t->GetSupV(), 200.0);
    EXPECT_DOUBLE_EQ(t->GetExtV(), 0.15);
    QStringList steps = t->Steps();
    // The wait text repeats on every pass and would swamp the list, so it is taken out here and
    // only counted below: 42 texts are 21 for each of the two waits. Where the waits fall among
    // the phases is checked by the phase-order test further down.
    steps.removeAll(QStringLiteral("Quick Wait 20Sec"));
    EXPECT_EQ(steps,
        (QStringList { "Quick Start ", "Quick FilA  0.100 (for 2.0A)", "Quick FilA  0.200 (for 2.0A)",
            "Quick SupV100.000 (for Default)", "Quick SupV200.000 (for Default)", "Quick ExtV  0.050 (for Default)",
            "Quick ExtV  0.100 (for Default)", "Quick FilA  0.205 (for Target)", "Quick FilA  0.210 (for Target)",
            "Quick ExtV  0.150 (for Target)", "Quick End" }));
    EXPECT_EQ(t->Steps().count(QStringLiteral("Quick Wait 20Sec")), 42) << "two waits of 20 s, a pass a second";
}

TEST_F(TFEStartTest, OnVirtualHardwareTheVacuumNeverReadsReadyAndTheStartTimesOut)
{
    ctx.RealHardware = false;
    const int64_t start = GetTickCount();
    TTFENormalStart* t = run(std::make_unique<TTFENormalStart>(ctx, data, &status));
    EXPECT_FALSE(t->Finished);
    EXPECT_EQ(t->Steps().back(), QStringLiteral("Time Out (30 min). Vacuum Error"));
    EXPECT_TRUE(t->Steps().contains(QStringLiteral("Wait Vacuum Ready")));
    // The lower bound is 31 minutes although the text names 30: the start does not give up the
    // moment the thirtieth minute is full.
    EXPECT_GE(GetTickCount() - start, 31 * 60000);
    EXPECT_DOUBLE_EQ(t->GetFilA(), 0.0);
    EXPECT_DOUBLE_EQ(t->GetExtV(), 0.0);
}

TEST_F(TFEStartTest, AStoppedStartZeroesItsSetPointsAndSaysAbortEnd)
{
    auto thread = std::make_unique<TTFENormalStart>(ctx, data, &status);
    TTFENormalStart* raw = thread.get();
    // By the first suppressor text the filament has already been raised, so the zeros below show
    // that a stopped start takes its set points back and does not leave them where they were.
    thread->StepHook = [raw](const QString& text) {
        if (text.startsWith(QLatin1String("Normal SupV")))
            raw->Terminate();
    };
    run(std::move(thread));
    EXPECT_FALSE(raw->Finished);
    EXPECT_EQ(raw->Steps().back(), QStringLiteral("Abort End"));
    EXPECT_DOUBLE_EQ(raw->GetFilA(), 0.0);
    EXPECT_DOUBLE_EQ(raw->GetSupV(), 0.0);
}

TEST_F(TFEStartTest, ASetPointHeldBackByABadVacuumGivesUpAfterThirtyMinutes)
{
    auto thread = std::make_unique<TTFEQuickStart>(ctx, data, &status);
    int64_t heldFrom = -1;
    thread->StepHook = [&heldFrom](const QString& text) {
        // The held text comes again on every pass, so the guard keeps the tick of its first
        // showing. The variable is written on the worker and read after run() has waited for the
        // body, so the two threads do not touch it at the same time.
        if (heldFrom < 0 && text.startsWith(QLatin1String("Quick SupV"))) {
            heldFrom = GetTickCount();
            SimInstrument::instance().setAnalogVacuum(kGunVacuum, 5.0e-6);
        }
    };
    TTFEQuickStart* t = run(std::move(thread));
    EXPECT_FALSE(t->Finished);
    EXPECT_DOUBLE_EQ(t->GetSupV(), 0.0);
    EXPECT_EQ(t->Steps().back(), QStringLiteral("Time Out (30 min). Vacuum Error"));
    EXPECT_GT(t->Steps().count(QStringLiteral("Quick SupV100.000 (for Default)")), 1000) << "held at 100 V";
    // The limit counts from the beginning of the start, while heldFrom is taken later, after the
    // filament steps and the first 20 s wait. Measured from there, an end in the 31st minute of
    // the start lies between 30 and 31 minutes.
    EXPECT_GE(GetTickCount() - heldFrom, 30 * 60000);
    EXPECT_LT(GetTickCount() - heldFrom, 31 * 60000);
}

TEST_F(TFEStartTest, AShutdownLowersTheFilamentFromItsReadBackSlowlyThenFastToZero)
{
    com().SetMSemFilA(2.4);
    // The supply needs time to reach 2.4 A, and the shutdown begins from the read-back. The calls
    // are cleared only then, so the 2.4 A preset does not count as a current sent by the shutdown.
    WaitWithMessages(30000);
    sim().clearCalls();
    data.TargetFilA = 0.0; // the read-back counts, not the target
    TTFEShutDown* t = run(std::make_unique<TTFEShutDown>(ctx, data, &status));
    const QStringList steps = t->Steps();
    int slow = 0, middle = 0, fast = 0;
    for (const QString& s : steps) {
        slow += s.startsWith(QLatin1String("Slow Down FilA ")) ? 1 : 0;
        middle += s.startsWith(QLatin1String("Middle Down FilA ")) ? 1 : 0;
        fast += s.startsWith(QLatin1String("Fast Down FilA ")) ? 1 : 0;
    }
    // The counts pin the step sizes and the currents at which the rate changes: 161 slow steps
    // from 2.4 A to about 2.0 A, 50 middle ones below that, and a single fast one for the rest.
    // Altering a step or a limit in the worker changes them.
    EXPECT_EQ(slow, 161);
    EXPECT_EQ(middle, 50);
    EXPECT_EQ(fast, 1);
    EXPECT_EQ(steps.back(), QStringLiteral("Shutdown End"));
    EXPECT_DOUBLE_EQ(t->FilA, 0.0);
    EXPECT_DOUBLE_EQ(filamentSent().back(), 0.0);
    for (double a : filamentSent())
        EXPECT_LT(a, 2.4) << "never raised";
}

TEST_F(TFEStartTest, AShutdownOfAFilamentThatIsOffSendsNothing)
{
    // A shutdown that began from the target would first send a current near 2.4 A to a cold
    // filament. The read-back is 0 here, so there is nothing to lower and only the end text
    // appears.
    data.TargetFilA = 2.4;
    TTFEShutDown* t = run(std::make_unique<TTFEShutDown>(ctx, data, &status));
    EXPECT_EQ(t->Steps(), QStringList { QStringLiteral("Shutdown End") });
    EXPECT_TRUE(filamentSent().empty()) << "a filament that is off is not raised";
}

TEST_F(TFEStartTest, AStoppedShutdownEndsWhereItIsWithoutItsEndText)
{
    com().SetMSemFilA(2.4);
    WaitWithMessages(30000);
    auto thread = std::make_unique<TTFEShutDown>(ctx, data, &status);
    TTFEShutDown* raw = thread.get();
    thread->StepHook = [raw](const QString& text) {
        if (text.startsWith(QLatin1String("Middle Down")))
            raw->Terminate();
    };
    run(std::move(thread));
    EXPECT_TRUE(raw->Steps().back().startsWith(QLatin1String("Middle Down FilA ")));
    EXPECT_FALSE(raw->Steps().contains(QStringLiteral("Shutdown End")));
    // The slow phase ends near 2.0 A, so the first middle step stands at about 1.99 A. Unlike a
    // stopped start, a stopped shutdown does not set its current to zero.
    EXPECT_NEAR(raw->FilA, 1.99, 0.01);
}

TEST_F(TFEStartTest, NormalAndInitialStartsHeatTheFilamentToOneAmpereBeforeTheSuppressor)
{
    // Both begin alike: the filament in 0.1 A steps to 1.0 A (the maker's
    // current lies below it here), then the suppressor to the maker's value;
    // only their step texts differ.
    const auto heating = [](const char* filament, const char* suppressor, const char* start) {
        QStringList out { QLatin1String(start) };
        for (const char* a : { "0.100", "0.200", "0.300", "0.400", "0.500", "0.600", "0.700", "0.800", "0.900", "1.000",
                 "1.000" })
            out << QLatin1String(filament) + QLatin1String(a) + QStringLiteral(" (for 1.0A)");
        for (const char* v : { "100.000", "200.000" })
            out << QLatin1String(suppressor) + QLatin1String(v) + QStringLiteral(" (for Default)");
        return out;
    };
    // The gun outgasses as the filament heats: its vacuum waits come between.
    const auto withoutWaits = [](QStringList steps) {
        steps.removeAll(QStringLiteral("Wait Vacuum Ready"));
        return steps;
    };
    TTFENormalStart* normal = run(std::make_unique<TTFENormalStart>(ctx, data, &status));
    EXPECT_TRUE(normal->Finished);
    // The first 14 texts are the start text, eleven filament texts, with 1.000 shown twice, and
    // two suppressor texts.
    EXPECT_EQ(withoutWaits(normal->Steps()).mid(0, 14), heating("Normal FilA ", "Normal SupV ", "Normal Start "));
    EXPECT_EQ(normal->Steps().back(), QStringLiteral("Normal End"));
    // The normal start has just left the gun heated, yet this one lists its filament from 0.100
    // again: a new start counts up from zero and not from the read-back.
    TTFEInitialStart* initial = run(std::make_unique<TTFEInitialStart>(ctx, data, &status));
    EXPECT_TRUE(initial->Finished);
    EXPECT_EQ(withoutWaits(initial->Steps()).mid(0, 14), heating("Initial FilA ", "Initial SupV", "Initial Start "));
    EXPECT_EQ(initial->Steps().back(), QStringLiteral("Initial End"));
}

namespace tfethreadstest
{
// Whether the texts run through the phases in order: each text belongs to
// the first phase at or after the present one that it matches (a phase may
// repeat or be left out); vacuum waits may come anywhere.
testing::AssertionResult inPhaseOrder(const QStringList& steps, const QStringList& phases)
{
    qsizetype phase = 0;
    for (const QString& text : steps) {
        if (text == QLatin1String("Wait Vacuum Ready"))
            continue;
        // The search begins at the present phase and never goes back, so for the phases A, B, C
        // the texts A, B, B, C pass while A, C, B fail at B. A pattern listed twice, such as the
        // quick start's 20 s wait, matches its second entry once a text from a phase in between
        // has been seen.
        qsizetype found = phase;
        while (found < phases.size() && !QRegularExpression(phases[found]).match(text).hasMatch())
            ++found;
        if (found == phases.size())
            return testing::AssertionFailure() << "out of order: " << text.toStdString();
        phase = found;
    }
    // Phases may be skipped on the way, but the last one must be reached, so a start that broke
    // off early does not pass. A test that needs a certain phase to occur has to check for it
    // separately.
    if (phase != phases.size() - 1)
        return testing::AssertionFailure() << "ended in phase " << phase;
    return testing::AssertionSuccess();
}

// The tick of every step text, taken on the worker as it is shown.
struct StepTimes {
    std::vector<std::pair<QString, int64_t>> steps;
    void follow(TMGSThread& t)
    {
        // The hook keeps a pointer to this object and replaces any hook set before. The object
        // must stay where it is until the worker's body has returned, and steps is to be read only
        // after that.
        t.StepHook = [this](const QString& text) { steps.emplace_back(text, GetTickCount()); };
    }
    // The distinct values of the steps that begin with prefix, with the tick
    // each was first shown at.
    [[nodiscard]] std::vector<std::pair<QString, int64_t>> firsts(const QString& prefix) const
    {
        std::vector<std::pair<QString, int64_t>> out;
        for (const auto& [text, tick] : steps)
            if (text.startsWith(prefix) && (out.empty() || out.back().first != text))
                out.emplace_back(text, tick);
        return out;
    }
};

// IsTimeElapsed is the workers' own; a probe makes it reachable.
class TFEElapsedProbe : public TTFEQuickStart
{
public:
    using TTFEQuickStart::TTFEQuickStart;
    using TThreadTFEStart::IsTimeElapsed;
};
} // namespace tfethreadstest

namespace
{
// A start on the simulated gun at the maker's defaults.
class TFEGunStartTest : public TFEThreadsTest
{
protected:
    // The set points in data are left as constructed; the tests below expect them to be 2.4 A, 300
    // V and 3.2 kV. No vacuum is preset either, so the simulated gun's own vacuum decides when a
    // start may go on.
    void SetUp() override
    {
        TFEThreadsTest::SetUp();
        testenv::writeFile(QStringLiteral("Data/placeholder"), {});
    }
    // The gun's read-backs once its supplies have settled.
    struct Gun {
        double filA, supV, extV;
    };
    Gun settled()
    {
        // The supplies follow their set points with a delay, so a read-back taken at once could
        // still be on its way. The suppressor reads negative and is turned round to compare with
        // the positive set point.
        WaitWithMessages(30000);
        return { com().GetMSemFilA(), -com().GetMSemSupV(), com().GetMSemExtV() };
    }
    TTFEData data { testenv::root() + QStringLiteral("/Data") };
};
} // namespace

TEST_F(TFEGunStartTest, AQuickStartRunsItsPhasesInOrderAndEndsAtTheTargetsNeverBelowTheDefaults)
{
    struct Case {
        double targetFilA, targetExtV;
        double endFilA, endExtV;
    };
    // Targets above the defaults are reached as given. Targets below them, 2.3 A and 3.0 kV, end
    // at the defaults of 2.4 A and 3.2 kV.
    const Case cases[] = { { 2.45, 3.3, 2.45, 3.3 }, { 2.3, 3.0, 2.4, 3.2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targetFilA);
        data.TargetFilA = c.targetFilA;
        data.TargetExtV = c.targetExtV;
        data.TargetSupV = 200.0; // the suppressor always ends at the maker's value
        TTFEQuickStart* t = run(std::make_unique<TTFEQuickStart>(ctx, data, &status));
        EXPECT_TRUE(t->Finished);
        EXPECT_EQ(t->Steps().back(), QStringLiteral("Quick End"));
        EXPECT_TRUE(tfethreadstest::inPhaseOrder(t->Steps(),
            { "^Quick Start $", "^Quick FilA .* \\(for 2\\.0A\\)$", "^Quick FilA .* \\(for Default\\)$",
                "^Quick Wait 20Sec$", "^Quick SupV.* \\(for Default\\)$", "^Quick ExtV .* \\(for Default\\)$",
                "^Quick FilA .* \\(for Target\\)$", "^Quick Wait 20Sec$", "^Quick ExtV .* \\(for Target\\)$",
                "^Quick End$" }));
        const Gun gun = settled();
        EXPECT_NEAR(gun.filA, c.endFilA, 1e-9);
        EXPECT_NEAR(gun.supV, 300.0, 1e-9);
        EXPECT_NEAR(gun.extV, c.endExtV, 1e-9);
        EXPECT_GT(com().GetMSemEmiA(), 10.0) << "the gun emits";
        handle.StopAndJoin(kJoinMs);
    }
}

TEST_F(TFEGunStartTest, ANormalStartRaisesTheExtractorAHundredthOfAKilovoltEverySixSeconds)
{
    tfethreadstest::StepTimes times;
    auto thread = std::make_unique<TTFENormalStart>(ctx, data, &status);
    times.follow(*thread);
    TTFENormalStart* t = run(std::move(thread));
    EXPECT_TRUE(t->Finished);
    EXPECT_TRUE(tfethreadstest::inPhaseOrder(t->Steps(),
        { "^Normal Start $", "^Normal FilA .* \\(for 1\\.0A\\)$", "^Normal FilA .* \\(for Default\\)$",
            "^Normal SupV .* \\(for Default\\)$", "^Normal ExtV .* \\(for Default\\)$", "^Normal Wait 20Sec$",
            "^Normal End$" }));
    const auto ext = times.firsts(QStringLiteral("Normal ExtV "));
    // 3.2 kV in steps of 0.01 kV makes 320 distinct texts and 319 gaps between them. At 6 s a gap
    // the ramp takes 1914 s, and the upper bound below allows one minute more for vacuum waits.
    ASSERT_EQ(ext.size(), 320u);
    for (size_t i = 1; i < ext.size(); ++i)
        EXPECT_GE(ext[i].second - ext[i - 1].second, 6000) << ext[i].first.toStdString();
    EXPECT_LT(ext.back().second - ext.front().second, 319 * 6000 + 60000) << "hardly ever held back";
    const Gun gun = settled();
    EXPECT_NEAR(gun.filA, 2.4, 1e-9);
    EXPECT_NEAR(gun.extV, 3.2, 1e-9);
}

TEST_F(TFEGunStartTest, AnInitialStartOfAFreshTipStopsAtOneMicroampereAndHoldsFiveMinutesAfterEveryFive)
{
    sim().setGunFreshTip();
    tfethreadstest::StepTimes times;
    auto thread = std::make_unique<TTFEInitialStart>(ctx, data, &status);
    times.follow(*thread);
    TTFEInitialStart* t = run(std::move(thread));
    EXPECT_TRUE(t->Finished);
    const QStringList steps = t->Steps();
    EXPECT_TRUE(tfethreadstest::inPhaseOrder(steps,
        { "^Initial Start $", "^Initial FilA .* \\(for 1\\.0A\\)$", "^Initial FilA .* \\(for Default\\)$",
            "^Initial SupV.* \\(for Default\\)$", "^Initial Ext .* \\(for 0\\.5KV\\)$", "^Emission Over 1\\.0uA$",
            "^Wait 5 min$", "^(Initial Ext .* \\(for Default\\)|Wait 5 min\\. \\(Emission Increse 5uA\\))$",
            "^Normal Wait 20Sec$", "^Initial End$" }));
    EXPECT_TRUE(steps.contains(QStringLiteral("Emission Over 1.0uA")));
    EXPECT_GT(steps.count(QStringLiteral("Wait 5 min")), 250) << "five minutes, a text a second";

    // Each 0.01 kV step is followed by 30 s, and by five minutes more when
    // the emission has risen by 5 uA since the last hold.
    const auto ext = times.firsts(QStringLiteral("Initial Ext "));
    int holds = 0;
    for (size_t i = 1; i < ext.size(); ++i) {
        // Steps of the earlier 0.5 kV phase are left out. The gap before the first step kept here
        // reaches back into that phase, so it also spans the five-minute wait after the emission
        // passed 1 uA.
        if (!ext[i].first.endsWith(QLatin1String("(for Default)")))
            continue;
        const int64_t gap = ext[i].second - ext[i - 1].second;
        EXPECT_GE(gap, 30000);
        // 330000 ms is the usual 30 s plus the 300 s of a hold, so a shorter delay, for instance
        // by the vacuum, is not counted as one.
        holds += gap >= 330000 ? 1 : 0;
    }
    EXPECT_GE(holds, 5);
    EXPECT_GT(com().GetMSemEmiA(), 20.0);
}

TEST_F(TFEGunStartTest, AGunVacuumThatStaysHighEndsTheStartAfterItsMinutesWithEverythingAtZero)
{
    // The filament phases give up 30 minutes after the start, the quick
    // start's first wait 120 minutes after it.
    struct Case {
        const char* stuckAt; // nullptr: from the beginning
        int64_t minutes;
    };
    const Case cases[] = { { nullptr, 31 }, { "Quick Wait 20Sec", 121 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stuckAt ? c.stuckAt : "from the start");
        // Zero lifts the bad vacuum left by the case before. Otherwise the second start would
        // already be held in its filament phase and end after 31 minutes, not 121.
        sim().setGunVacuumStuck(c.stuckAt ? 0.0 : 5.0e-6);
        auto thread = std::make_unique<TTFEQuickStart>(ctx, data, &status);
        const char* stuckAt = c.stuckAt;
        thread->StepHook = [stuckAt](const QString& text) {
            if (stuckAt && text == QLatin1String(stuckAt))
                SimInstrument::instance().setGunVacuumStuck(5.0e-6);
        };
        const int64_t start = GetTickCount();
        TTFEQuickStart* t = run(std::move(thread));
        EXPECT_FALSE(t->Finished);
        // The text is the same for both limits and names 30 minutes even after 121, so only the
        // ticks below tell the two cases apart.
        EXPECT_EQ(t->Steps().back(), QStringLiteral("Time Out (30 min). Vacuum Error"));
        EXPECT_GE(GetTickCount() - start, c.minutes * 60000);
        EXPECT_LT(GetTickCount() - start, (c.minutes + 1) * 60000);
        const Gun gun = settled();
        EXPECT_DOUBLE_EQ(gun.filA, 0.0);
        EXPECT_DOUBLE_EQ(gun.supV, 0.0);
        EXPECT_DOUBLE_EQ(gun.extV, 0.0);
        handle.StopAndJoin(kJoinMs);
    }
}

TEST_F(TFEGunStartTest, ALinkErrorInAStartZeroesTheGunAndLeavesItUnfinished)
{
    auto thread = std::make_unique<TTFEQuickStart>(ctx, data, &status);
    thread->StepHook = [](const QString& text) {
        // The failure is armed when the suppressor's 300 V step is shown. Filament and suppressor
        // are up by then, so the zeros read back afterwards come from the worker lowering them and
        // not from a gun that was never raised.
        if (text.startsWith(QLatin1String("Quick SupV300")))
            SimInstrument::instance().failCall(SockServer::MonitoringSEM, 8, E_FAIL, 1);
    };
    TTFEQuickStart* t = run(std::move(thread));
    EXPECT_FALSE(t->Finished);
    EXPECT_TRUE(t->Steps().back().startsWith(QLatin1String("Error"))) << t->Steps().back().toStdString();
    const Gun gun = settled();
    EXPECT_DOUBLE_EQ(gun.filA, 0.0);
    EXPECT_DOUBLE_EQ(gun.supV, 0.0);
    EXPECT_DOUBLE_EQ(gun.extV, 0.0);
}

TEST_F(TFEGunStartTest, WithoutHardwareNoSetPointIsSentAndEveryStartTimesOut)
{
    ctx.RealHardware = false;
    // Returns the common base so that one loop can run all three kinds; run() then yields a
    // TThreadTFEStart, whose Finished and Steps() are all the loop needs.
    const auto make = [this](int kind) -> std::unique_ptr<TThreadTFEStart> {
        switch (kind) {
        case 0:
            return std::make_unique<TTFEQuickStart>(ctx, data, &status);
        case 1:
            return std::make_unique<TTFENormalStart>(ctx, data, &status);
        default:
            return std::make_unique<TTFEInitialStart>(ctx, data, &status);
        }
    };
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        TThreadTFEStart* t = run(make(kind));
        EXPECT_FALSE(t->Finished);
        EXPECT_EQ(t->Steps().back(), QStringLiteral("Time Out (30 min). Vacuum Error"));
        handle.StopAndJoin(kJoinMs);
    }
    run(std::make_unique<TTFEShutDown>(ctx, data, &status));
    // These are the slots the set points go through, 10 being the filament. The check comes after
    // all three starts and the shutdown, so a single call from one of them would fail it.
    for (int slot : { 8, 9, 10 })
        EXPECT_TRUE(sim().callsTo(SockServer::MonitoringSEM, slot).empty()) << slot;
}

TEST_F(TFEGunStartTest, WithoutHardwareTheTimedWaitsLastATenthAndAtMostFiveSeconds)
{
    struct Case {
        bool real;
        int seconds;
        int64_t elapsedMs;
        bool elapsed;
    };
    // Without hardware a wait of 60 s would shrink to 6 s and is capped at 5 s, as is one of 300
    // s, while 20 s becomes 2 s. The time must be exceeded, not just reached: 5000 ms is not yet
    // enough, 5001 ms is.
    const Case cases[] = {
        { false, 60, 5000, false },
        { false, 60, 5001, true },
        { false, 300, 5001, true },
        { false, 20, 2000, false },
        { false, 20, 2001, true },
        { true, 60, 60000, false },
        { true, 60, 60001, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.real << " " << c.seconds << " s after " << c.elapsedMs << " ms");
        ctx.RealHardware = c.real;
        tfethreadstest::TFEElapsedProbe probe(ctx, data, &status);
        // The probe is never started as a thread; only its time check is called. Cases one
        // millisecond apart hold only if the clock does not move between this Now() and the
        // reading inside IsTimeElapsed.
        EXPECT_EQ(probe.IsTimeElapsed(c.seconds, Now().addMSecs(-c.elapsedMs)), c.elapsed);
    }
}
