/*
 * Runs whole samplings against the simulated gun and clock. A sampling call returns when the curve
 * is complete, stopped or given up, and lets timers fire while it waits; AtTime uses that to stop,
 * repeat, close or free in the middle. The tests then check the curve and its chart, the simulated
 * time used, and the recorded calls, which must end by restoring the gun in every outcome where
 * something was sent.
 */
#include <functional>

#include <gtest/gtest.h>

#include <QChartView>
#include <QDir>
#include <QLineSeries>

#include "columns/shower/tests/EShowerFixture.h"
#include "platform/base/Clock.h"

namespace eshowersamplingtest
{
// Runs action once, at the given simulated time after now, from the clock's timers.
class AtTime
{
public:
    // The timer's callback holds this, so the object must stay in place and live until the
    // sampling under test returns; the tests keep it as a local.
    AtTime(int64_t afterMs, std::function<void()> action)
        : action_(std::move(action))
    {
        timer_.setInterval(static_cast<int>(afterMs));
        timer_.OnTimer = [this] {
            // Switched off before the action runs, because an action that itself waits on the
            // clock could otherwise be entered a second time.
            timer_.setEnabled(false);
            action_();
        };
        timer_.setEnabled(true);
    }

private:
    TTimer timer_;
    std::function<void()> action_;
};

// The last argument the facade sent by a shower method, as text.
QString LastSent(const QStringList& calls, const QString& method)
{
    for (auto it = calls.crbegin(); it != calls.crend(); ++it)
        if (it->startsWith(method + QLatin1Char('(')))
            return it->mid(method.size() + 1).chopped(1);
    return {};
}
} // namespace eshowersamplingtest

using eshowersamplingtest::AtTime;
using eshowersamplingtest::LastSent;

TEST_F(EShowerTest, AFilamentSamplingTakesEveryPointDrawsThemInWhiteAndRestoresTheGun)
{
    TFormEShower& w = makeWindow();
    w.SamplingEmission = 5.0;
    w.FilamentSetValue = 1.75;
    ASSERT_FALSE(KyrHard->GetSpotMode());
    const int64_t start = GetTickCount();
    w.OnFilamentSampling(nullptr);
    EXPECT_FALSE(w.Sampling());
    ASSERT_EQ(w.FilamentCount, 20);
    EXPECT_DOUBLE_EQ(w.FilamentCurve[0].X, 1.5);
    EXPECT_NEAR(w.FilamentCurve[19].X, 1.9, 1e-9);
    EXPECT_LT(w.FilamentCurve[0].Probe, 0.05 * w.FilamentCurve[19].Probe) << "cold at 1.5 A";
    EXPECT_GT(w.FilamentCurve[19].Probe, w.FilamentCurve[10].Probe);
    EXPECT_GT(w.FilamentCurve[10].Probe, w.FilamentCurve[5].Probe);
    ASSERT_EQ(MainteForm->FilaData->count(), 20);
    EXPECT_EQ(MainteForm->FilaData->color(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(MainteForm->FilaData->at(7).y(), w.FilamentCurve[7].Probe);
    // At least 150.5 s: 10.5 s for the probe current to settle with the filament at 0, then 20
    // points of 7 s each.
    EXPECT_GE(GetTickCount() - start, 20 * 7000 + 10500) << "the quiet wait, then 7 s a point";

    const QStringList calls = showerCalls();
    EXPECT_EQ(calls.first(), QStringLiteral("SetMode(0)"));
    EXPECT_EQ(calls.at(1), QStringLiteral("SetParam3(0)"));
    EXPECT_EQ(calls.at(2), QStringLiteral("SetSetValue(7.5)")) << "the sampling emission once quiet";
    // The gun goes back to the mode it had and to the chosen filament, not to the 1.9 A of the
    // last point.
    EXPECT_EQ(calls.mid(calls.size() - 2), (QStringList { "SetMode(2)", "SetParam3(1.75)" }));
    EXPECT_FALSE(KyrHard->GetSpotMode()) << "restored";
    EXPECT_TRUE(w.PowerIsOn);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(EShowerTest, ASamplingKeepsASpotModeThatWasOn)
{
    TFormEShower& w = makeWindow();
    // The sampling puts back the mode it found instead of a fixed one, so spot mode has to be
    // still on at the end.
    KyrHard->SetSpotMode(true);
    w.FilamentPoints = 2;
    w.OnFilamentSampling(nullptr);
    EXPECT_EQ(w.FilamentCount, 2);
    EXPECT_TRUE(KyrHard->GetSpotMode());
}

TEST_F(EShowerTest, AStopEmptiesTheCurveAndStillRestoresTheGun)
{
    TFormEShower& w = makeWindow();
    w.SamplingEmission = 5.0;
    w.FilamentSetValue = 1.7;
    // The sampling button pressed again half-way.
    AtTime stop(60000, [&w] { w.BtnFilamentSampling->Click(); });
    w.BtnFilamentSampling->Click();
    EXPECT_FALSE(w.Sampling());
    EXPECT_EQ(w.FilamentCount, 0);
    EXPECT_EQ(MainteForm->FilaData->count(), 0);
    const QStringList calls = showerCalls();
    EXPECT_EQ(calls.mid(calls.size() - 2), (QStringList { "SetMode(2)", "SetParam3(1.7)" }));
}

TEST_F(EShowerTest, AnUnstableCurrentEndsTheSamplingWithItsMessageAndNoPoints)
{
    sim().setShowerUnstable();
    TFormEShower& w = makeWindow();
    w.FilamentSetValue = 1.7;
    const int64_t start = GetTickCount();
    w.OnFilamentSampling(nullptr);
    EXPECT_EQ(w.FilamentCount, 0);
    EXPECT_EQ(MainteForm->FilaData->count(), 0);
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_EQ(testenv::dialogs().requests[0].text, QStringLiteral("Probe Current is Unstable Status."));
    EXPECT_EQ(testenv::dialogs().requests[0].caption, QStringLiteral("Error"));
    // The quiet wait reads every 500 ms, so 120 readings take 60 s. No emission value appears
    // among the calls: the sampling ends before it, yet mode and filament are still restored.
    EXPECT_EQ(GetTickCount() - start, 120 * 500) << "given up after the 120th reading";
    EXPECT_EQ(showerCalls(), (QStringList { "SetMode(0)", "SetParam3(0)", "SetMode(2)", "SetParam3(1.7)" }));

    testenv::dialogs().clear();
    w.OnEmissionSampling(nullptr);
    ASSERT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Cannot Control Emission Current.") });
    EXPECT_EQ(w.EmissionCount[1], 0);
}

TEST_F(EShowerTest, AnEngineerStartsAtOnceWithoutTheQuietWait)
{
    KyrSysInfo->UserLevel = 3;
    // With an unstable current the quiet wait would end in its error, so three points in exactly
    // 21 s show that it was skipped.
    sim().setShowerUnstable();
    TFormEShower& w = makeWindow();
    w.FilamentPoints = 3;
    const int64_t start = GetTickCount();
    w.OnFilamentSampling(nullptr);
    EXPECT_EQ(GetTickCount() - start, 3 * 7000);
    EXPECT_EQ(w.FilamentCount, 3);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(EShowerTest, APointCountBelowTwoIsRefusedBeforeAnythingIsSent)
{
    TFormEShower& w = makeWindow();
    // The upper limit is checked too: 101 is refused like the counts below 2. Each sampling gives
    // its own message, and the supply stays off because the check comes first.
    for (int points : { 1, 0, -3, 101 }) {
        testenv::dialogs().clear();
        w.FilamentPoints = points;
        w.EmissionPoints = points;
        w.OnFilamentSampling(nullptr);
        w.OnEmissionSampling(nullptr);
        EXPECT_EQ(testenv::dialogs().texts().size(), 2) << points;
        EXPECT_TRUE(sim().calls().empty()) << points;
        EXPECT_FALSE(w.PowerIsOn);
    }
}

TEST_F(EShowerTest, AnEmissionSamplingInModeBGivesACurveTheShowerThenHitsItsTargetOn)
{
    TFormEShower& w = makeWindow();
    w.FilamentSetValue = 1.85;
    w.EmissionPoints = 11;
    w.EIRatio = 2.0;
    w.OnModeB();
    w.OnEmissionSampling(nullptr);
    ASSERT_EQ(w.EmissionCount[2], 11);
    EXPECT_EQ(w.EmissionCount[1], 0);
    EXPECT_EQ(MainteForm->EmiDataB->count(), 11);
    EXPECT_EQ(MainteForm->EmiDataB->color(), QColor(Qt::white));
    EXPECT_EQ(MainteForm->EmiDataA->count(), 0);
    for (int i = 1; i < 11; ++i)
        EXPECT_GT(w.EmissionCurve[2][i].Probe, w.EmissionCurve[2][i - 1].Probe) << i;
    const QStringList calls = showerCalls();
    // The gun is first set to mode B with emission and filament at 0 and the mode's condenser,
    // before the switch to the sampling mode.
    EXPECT_EQ(calls.mid(0, 5), (QStringList { "SetMode(2)", "SetSetValue(0)", "SetParam3(0)", "SetEGunCL(-400)",
                                   "SetMode(0)" }));
    // The last point is the full emission of 10.0, sent with the offset of 2.5.
    EXPECT_EQ(LastSent(calls, QStringLiteral("SetSetValue")), QStringLiteral("12.5"));
    EXPECT_EQ(calls.last(), QStringLiteral("SetMode(2)"));

    // The calibration in use: the shower on for 300 pA of ions wants 600 of electrons.
    const double target = 300.0 * w.EIRatio;
    ASSERT_TRUE(w.ShowerOn(300.0));
    EXPECT_GT(w.EmissionSetValue, 0.0);
    EXPECT_LT(w.EmissionSetValue, 10.0);
    WaitWithMessages(15000); // down from the full emission the sampling ended on
    // Closes the loop: the set-point interpolated from the sampled curve must bring the simulated
    // current to 600 within 5 percent, that is 30.
    EXPECT_NEAR(sim().showerCurrent(), target, 0.05 * target);
}

TEST_F(EShowerTest, ASecondSamplingDoesNotStartWhileOneRuns)
{
    TFormEShower& w = makeWindow();
    w.FilamentPoints = 3;
    w.EmissionPoints = 3;
    int callsBefore = -1, callsAfter = -1;
    // At 15 s the first sampling is past its quiet wait of 10.5 s and inside its 21 s of points,
    // so both further starts meet a running one.
    AtTime during(15000, [&] {
        EXPECT_TRUE(w.Sampling());
        callsBefore = static_cast<int>(sim().calls().size());
        w.OnEmissionSampling(nullptr);
        w.OnFilamentSampling(nullptr);
        callsAfter = static_cast<int>(sim().calls().size());
    });
    w.OnFilamentSampling(nullptr);
    // Shows that the timer's action ran at all; without it both counts would still be -1 and the
    // comparison below would pass for nothing.
    EXPECT_GE(callsBefore, 0);
    EXPECT_EQ(callsAfter, callsBefore);
    EXPECT_EQ(w.FilamentCount, 3);
    EXPECT_EQ(w.EmissionCount[1], 0);
}

TEST_F(EShowerTest, ClosingOrFreeingTheWindowStopsARunningSampling)
{
    TFormEShower& w = makeWindow();
    w.FilamentSetValue = 1.7;
    w.show();
    // Closing ends the sampling but keeps the window object, so w can still be used for the second
    // half.
    AtTime close(30000, [&w] { w.Close(); });
    w.OnFilamentSampling(nullptr);
    EXPECT_EQ(w.FilamentCount, 0);
    EXPECT_FALSE(w.Sampling());

    sim().clearCalls();
    // Frees the window while its own method is waiting further up the stack. After that w refers
    // to nothing, so the checks use the global pointer, which freeWindow sets to null, and the
    // recorded calls.
    AtTime free(30000, [this] { freeWindow(); });
    w.OnEmissionSampling(nullptr); // returns into a window that is gone
    EXPECT_EQ(FormEShower, nullptr);
    EXPECT_EQ(showerCalls().last(), QStringLiteral("SetMode(2)")) << "the gun is back in control mode";
}
