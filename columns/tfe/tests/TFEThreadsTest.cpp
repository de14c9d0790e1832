#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include "columns/tfe/TFEData.h"
#include "columns/tfe/TFEThreads.h"
#include "foundation/link/tests/KyrComFixture.h"
#include "platform/base/Clock.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/StdCtrls.h"

namespace
{
constexpr int kJoinMs = 30000;
// The monitoring SEM's scan-mode port and its normal mode.
constexpr int32_t kModePort = 0x700;
constexpr int kNormalMode = 0x5;

class TFEThreadsTest : public KyrComTest
{
protected:
    void TearDown() override
    {
        handle.StopAndJoin(kJoinMs);
        KyrComTest::TearDown();
    }
    // Starts the worker and waits, bounded, until its body has returned.
    template <class T> T* run(std::unique_ptr<T> thread)
    {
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
    EXPECT_EQ(accSent(), (std::vector<double> { -1.0, -2.0, -3.0, -3.5 }));
    EXPECT_EQ(t->Steps(),
        (QStringList { "Set Acc 1", "Set Acc 2", "Set Acc 3", "Set Acc 3.5", "Acc Setting Finish" }));
    EXPECT_GE(GetTickCount() - start, 4000);
    EXPECT_EQ(com().ReadPortBits(kModePort) & 0x7, kNormalMode) << "left in the normal scan mode";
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
    thread->StepHook = [raw](const QString& text) {
        if (text == QLatin1String("Set Acc 3"))
            raw->Terminate();
    };
    run(std::move(thread));
    EXPECT_EQ(accSent(), (std::vector<double> { -1.0, -2.0, -3.0 }));
    EXPECT_EQ(raw->Steps().back(), QStringLiteral("Acc Setting Finish"));
    EXPECT_NEAR(com().GetJSemCL1(), 9.5, 0.001);
}

namespace
{
class TFEStartTest : public TFEThreadsTest
{
protected:
    void SetUp() override
    {
        TFEThreadsTest::SetUp();
        testenv::writeFile(QStringLiteral("Data/placeholder"), {});
        data.MakerFilA = 0.2;
        data.MakerSupV = 200.0;
        data.MakerExtV = 0.1;
        data.TargetFilA = 0.21;
        data.TargetExtV = 0.15;
        sim().setAnalogVacuum(kGunVacuum, 2.0e-7);
    }
    static constexpr int kGunVacuum = 3;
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
    EXPECT_GE(GetTickCount() - start, 31 * 60000);
    EXPECT_DOUBLE_EQ(t->GetFilA(), 0.0);
    EXPECT_DOUBLE_EQ(t->GetExtV(), 0.0);
}

TEST_F(TFEStartTest, AStoppedStartZeroesItsSetPointsAndSaysAbortEnd)
{
    auto thread = std::make_unique<TTFENormalStart>(ctx, data, &status);
    TTFENormalStart* raw = thread.get();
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
    EXPECT_GE(GetTickCount() - heldFrom, 30 * 60000);
    EXPECT_LT(GetTickCount() - heldFrom, 31 * 60000);
}

TEST_F(TFEStartTest, AShutdownLowersTheFilamentSlowlyThenFastToZero)
{
    data.TargetFilA = 2.4;
    TTFEShutDown* t = run(std::make_unique<TTFEShutDown>(ctx, data, &status));
    const QStringList steps = t->Steps();
    int slow = 0, middle = 0, fast = 0;
    for (const QString& s : steps) {
        slow += s.startsWith(QLatin1String("Slow Down FilA ")) ? 1 : 0;
        middle += s.startsWith(QLatin1String("Middle Down FilA ")) ? 1 : 0;
        fast += s.startsWith(QLatin1String("Fast Down FilA ")) ? 1 : 0;
    }
    EXPECT_EQ(slow, 161);
    EXPECT_GT(middle, 45);
    EXPECT_EQ(fast, 1);
    EXPECT_EQ(steps.back(), QStringLiteral("Shutdown End"));
    EXPECT_DOUBLE_EQ(t->FilA, 0.0);

    handle.StopAndJoin(kJoinMs);
    data.TargetFilA = 0.0;
    t = run(std::make_unique<TTFEShutDown>(ctx, data, &status));
    EXPECT_EQ(t->Steps(), QStringList { QStringLiteral("Shutdown End") });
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
    TTFENormalStart* normal = run(std::make_unique<TTFENormalStart>(ctx, data, &status));
    EXPECT_TRUE(normal->Finished);
    EXPECT_EQ(normal->Steps().mid(0, 14), heating("Normal FilA ", "Normal SupV ", "Normal Start "));
    EXPECT_EQ(normal->Steps().back(), QStringLiteral("Normal End"));
    TTFEInitialStart* initial = run(std::make_unique<TTFEInitialStart>(ctx, data, &status));
    EXPECT_TRUE(initial->Finished);
    EXPECT_EQ(initial->Steps().mid(0, 14), heating("Initial FilA ", "Initial SupV", "Initial Start "));
    EXPECT_EQ(initial->Steps().back(), QStringLiteral("Initial End"));
}
