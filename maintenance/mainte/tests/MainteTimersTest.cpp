// The maintenance window's timers as they run on the simulated clock: the
// neutraliser's electron-gun parameters typed on their page reach the shower
// at the next 200 ms tick, once per change of 0.1 or more; the timers no page
// starts stay off.
#include <gtest/gtest.h>

#include "foundation/controls/NumEdit.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/mainte/tests/MainteFixture.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/PageControl.h"

namespace
{

// Drives the real parameter timer with a clock that moves only when a test advances it. open()
// brings up the page and then empties the recorded calls and dialogs, type() gives a value as an
// operator would, tick() lets the timer fire, and sent() reads back what the simulated shower
// accepted. Tests with several cases free the window after each one, because the value last sent
// belongs to the window and would decide the next comparison. kTick has to equal the timer's
// interval, which the first test checks.
constexpr int kTick = 200;
// The simulated shower's slot for the first parameter's call, used both to make it fail and to
// count its attempts.
constexpr int kParam1Slot = 7;

class MainteTimers : public MainteWindowFixture
{
protected:
    // The instrument is shared by all tests. A failure left over from a test that stopped early is
    // removed before the base class takes the window down, so it cannot hit the calls made there
    // or in the next test.
    void TearDown() override
    {
        SimInstrument::instance().clearFailures();
        MainteWindowFixture::TearDown();
    }
    // The window shown to an engineer at its charge-neutraliser page.
    TMainteForm& open()
    {
        // The option has to be on before the window is made and logged in to, or its tab could not
        // be clicked below.
        options({ "Charge Neutralizer" });
        TMainteForm& m = make();
        login(3);
        m.Show();
        EXPECT_TRUE(userinput::ClickTab(m.PageMainte, QStringLiteral("Optics")));
        EXPECT_TRUE(userinput::ClickTab(w("PageOptics"), QStringLiteral("Charge Neutralizer")));
        // Cleared last, so that calls and dialogs from the creation, the login and the tab changes
        // do not count.
        SimInstrument::instance().clearCalls();
        testenv::dialogs().clear();
        return m;
    }
    // Typed over the edit's text and left, as an operator gives a value.
    static void type(const char* edit, const QString& text, bool enter = false)
    {
        ASSERT_TRUE(userinput::Retype(w(edit), text, enter));
        if (!enter)
            userinput::Key(w(edit), Qt::Key_Tab);
    }
    static void tick(int ticks = 1) { testenv::clock().advance(int64_t { kTick } * ticks); }
    // The values the shower took through one method, in order.
    static std::vector<double> sent(const char* method)
    {
        std::vector<double> out;
        for (const SimCall& c : SimInstrument::instance().callsTo(SockServer::EShower98))
            if (c.method == QLatin1String(method) && c.result == S_OK)
                out.push_back(c.args.value(0).toDouble());
        return out;
    }
    static void expectSent(const char* method, std::initializer_list<double> values, const char* what = "")
    {
        const std::vector<double> got = sent(method);
        // The sizes must agree before the values are compared, as the loop would otherwise run
        // past the end of the expected ones.
        ASSERT_EQ(got.size(), values.size()) << what;
        auto it = values.begin();
        for (double v : got)
            EXPECT_NEAR(v, *it++, 1e-12) << what;
    }
};

TEST_F(MainteTimers, OnlyTheParameterTimerRunsFromTheStartAtItsInterval)
{
    TMainteForm& m = make();
    EXPECT_TRUE(m.TimerEGunPara->enabled());
    EXPECT_EQ(m.TimerEGunPara->interval(), kTick);
    // These timers belong to jogs, sequences and monitoring that a page or button starts; one
    // running from the creation on would act on the hardware unasked.
    for (TTimer* t : { m.TimerSamp, m.Timer_GasGunMoniter, m.Timer_ApPositionJog, m.Timer_SEMApPositionJog,
             m.Timer_OptAdjust, m.Timer_SEMOptAdjust, m.Timer_ArOptAdjust, m.Timer_AlignerJog, m.Timer_CLJog,
             m.Timer_OLCoarseJog, m.Timer_SEMFOVJog, m.Timer_SEMCLJog })
        EXPECT_FALSE(t->enabled()) << t->objectName().toStdString();
}

TEST_F(MainteTimers, NothingIsSentBeforeAParameterIsGiven)
{
    open();
    // Five firings, one second of simulated time, with both parameters still not given.
    tick(5);
    EXPECT_TRUE(sent("SetParam1").empty());
    EXPECT_TRUE(sent("SetParam2").empty());
}

TEST_F(MainteTimers, ATypedParameterIsSentAsAHundredthWithinOneTickAndNotAgainWhileUnchanged)
{
    const struct {
        const char* edit;
        const char* method;
        bool enter;
    } cases[] = { { "NumEdit_EGunParam1", "SetParam1", false }, { "NumEdit_EGunParam2", "SetParam2", true } };
    for (const auto& c : cases) {
        open();
        type(c.edit, QStringLiteral("250"), c.enter);
        // Leaving the edit or pressing Enter merely records the value; the call comes from the
        // timer.
        EXPECT_TRUE(sent(c.method).empty()) << c.edit << ": sent only by the timer";
        tick();
        expectSent(c.method, { 2.5 }, c.edit);
        tick(10);
        // Ten further ticks, two seconds, leave the list at its single 2.5, the typed 250 divided
        // by 100.
        expectSent(c.method, { 2.5 }, c.edit);
        freeWindow();
    }
}

TEST_F(MainteTimers, AChangeIsSentOnlyWhenItIsATenthOrMoreFromTheValueLastSent)
{
    // Each value follows a 5 already sent. 5.05 and 4.95 differ by 0.05 and are held back, 5.1 and
    // 4.9 are just far enough. As doubles, 5.1 - 5 comes out slightly below 0.1, so a plain
    // comparison with 0.1 would miss these two.
    const struct {
        const char* next;
        bool sentAgain;
    } cases[] = { { "5.05", false }, { "4.95", false }, { "5.1", true }, { "4.9", true }, { "-5", true },
        { "5", false } };
    for (const auto& c : cases) {
        open();
        type("NumEdit_EGunParam1", QStringLiteral("5"));
        tick();
        type("NumEdit_EGunParam1", QLatin1String(c.next));
        tick();
        EXPECT_EQ(sent("SetParam1").size(), c.sentAgain ? 2U : 1U) << c.next;
        freeWindow();
    }
}

TEST_F(MainteTimers, SmallStepsAddUpAgainstTheValueLastSentNotTheLastTyped)
{
    open();
    type("NumEdit_EGunParam1", QStringLiteral("5"));
    tick();
    // 5.06 is 0.06 from the 5 last sent and is held back. 5.12 is again 0.06 from the text before
    // it but 0.12 from the 5, so it goes out as 0.0512. Comparing with the last typed value would
    // let slow changes drift without end.
    type("NumEdit_EGunParam1", QStringLiteral("5.06"));
    tick();
    type("NumEdit_EGunParam1", QStringLiteral("5.12"));
    tick();
    expectSent("SetParam1", { 0.05, 0.0512 });
}

TEST_F(MainteTimers, AValueOutsideTheRangeIsRefusedByNameAndTheGivenSetPointStays)
{
    const char* typedValues[] = { "1000", "-1000", "1e308" };
    for (const char* typed : typedValues) {
        open();
        type("NumEdit_EGunParam1", QStringLiteral("100"));
        tick();
        // The dialogs are emptied after the good value, so that the count below belongs to the
        // refused one.
        testenv::dialogs().clear();
        type("NumEdit_EGunParam1", QLatin1String(typed), true);
        const QStringList texts = testenv::dialogs().texts();
        ASSERT_EQ(texts.size(), 1) << typed;
        EXPECT_TRUE(texts.first().contains(QLatin1String("E-Gun Param 1"))) << texts.first().toStdString();
        EXPECT_TRUE(texts.first().contains(QLatin1String(typed))) << texts.first().toStdString();
        EXPECT_TRUE(texts.first().contains(QLatin1String("-999.9 to 999.9"))) << texts.first().toStdString();
        tick(3);
        // The refused value is neither sent nor kept: three more ticks add nothing to the 1.0 that
        // came from 100, and the set point is still 100.
        expectSent("SetParam1", { 1.0 }, typed);
        EXPECT_EQ(MainteForm->EGunParams[0], 100.0) << typed;
        freeWindow();
    }
}

TEST_F(MainteTimers, TheNamedOperationRefusesAValueOutsideTheRangeWithAMessage)
{
    TMainteForm& m = make();
    testenv::dialogs().clear();
    // Index 1 is the second parameter, hence "E-Gun Param 2" in the message. A refusal leaves the
    // marker for a value not given, so the timer has nothing to send.
    EXPECT_FALSE(m.SetEGunParam(1, 1000.0));
    EXPECT_EQ(m.EGunParams[1], TMainteForm::kEGunParamNotGiven);
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts().first().contains(QLatin1String("E-Gun Param 2")));
    // The limit itself is allowed: -999.9 goes out as -9.999. The window was never shown here, and
    // the timer sends all the same.
    EXPECT_TRUE(m.SetEGunParam(1, -999.9));
    tick();
    expectSent("SetParam2", { -9.999 });
}

TEST_F(MainteTimers, AFailedSendIsToldOnceAndTriedAgainUntilItGetsThrough)
{
    open();
    // The next three calls fail and the fourth goes through.
    SimInstrument::instance().failCall(SockServer::EShower98, kParam1Slot, E_FAIL, 3, QStringLiteral("no answer"));
    type("NumEdit_EGunParam1", QStringLiteral("300"));
    tick(3);
    // Three failed attempts make one message, not three.
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts().first().startsWith(QLatin1String("E-Gun Param 1 (300) could not be sent")));
    tick();
    expectSent("SetParam1", { 3.0 });
    tick(3);
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
    const auto calls = SimInstrument::instance().callsTo(SockServer::EShower98, kParam1Slot);
    // Three failures and one success make four calls. The three ticks after the success add none,
    // so the value counts as sent from then on.
    EXPECT_EQ(calls.size(), 4U);
}

TEST_F(MainteTimers, PassingThroughAnEditWithoutTypingGivesNothing)
{
    open();
    // The edit shows a number even when the operator gave none. Taking that for an entry would
    // send a set point nobody asked for.
    ASSERT_TRUE(userinput::Click(w("NumEdit_EGunParam1")));
    userinput::Key(w("NumEdit_EGunParam1"), Qt::Key_Tab);
    tick(3);
    EXPECT_TRUE(sent("SetParam1").empty());
}

} // namespace
