/*
 * Runs the program's start-up in the test environment and checks the window list, the splash's
 * texts and gauge, the state the windows are left in, and what happens when creation fails. Most
 * start-up tests go through RunStartup, which records every splash callback and can call a further
 * observer in the middle of the run. They then read those records together with the global window
 * pointers that the start-up fills. The list and gauge tests call plain functions, and the last
 * test needs only two bare widgets.
 */
#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include <QApplication>
#include <QSet>

#include <gtest/gtest.h>

#include "foundation/config/FormErrMsg.h"
#include "foundation/controls/KyrLabel.h"
#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/testing/TestEnv.h"
#include "linkage/EditClassCode.h"
#include "linkage/FiltCtrlDlg.h"
#include "linkage/KrfEditor.h"
#include "measure/MeasureLineDlg.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/startup/KyrAppSplash.h"
#include "shell/startup/MainBlock.h"
#include "shell/startup/WindowList.h"
#include "shell/startup/tests/StartupTestFixture.h"

namespace
{

// One splash callback as it came. Neighbouring steps may carry the same text, since a window is
// reported both before and after its creation.
struct SplashStep {
    QString text;
    int gauge;
};

// Records each step before calling the extra observer, which is skipped when empty. If the
// start-up throws, the exception passes through and the recorded steps are lost, so a test of a
// failure must collect what it needs in its own observer.
std::vector<SplashStep> RunStartup(const SplashObserver& more = {})
{
    std::vector<SplashStep> steps;
    CreateApplicationWindows([&](const QString& text, int gauge) {
        steps.push_back({ text, gauge });
        if (more)
            more(text, gauge);
    });
    return steps;
}

// The texts in the order they were first shown.
QStringList Announcements(const std::vector<SplashStep>& steps)
{
    QStringList texts;
    // Empty texts are skipped and a text equal to the last one kept is dropped, so "A", "A", "",
    // "B" gives "A", "B". A text that returns after a different one is kept again, which lets the
    // caller notice a repeated announcement.
    for (const SplashStep& s : steps)
        if (!s.text.isEmpty() && (texts.isEmpty() || texts.last() != s.text))
            texts << s.text;
    return texts;
}

} // namespace

TEST(WindowList, HoldsTheProgramsWindowsNumberedInCreationOrderEachClassOnce)
{
    const auto& rows = KyrWindowList();
    ASSERT_EQ(rows.size(), 138u);
    std::set<QString> classes;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Numbers start at 1 and follow the position, so row n sits at index n - 1. The next test
        // looks rows up by that rule.
        EXPECT_EQ(rows[i].number, static_cast<int>(i) + 1);
        // insert reports false for a name already in the set, so a class listed twice fails at its
        // second row.
        EXPECT_TRUE(classes.insert(QString::fromLatin1(rows[i].className)).second) << rows[i].className;
        EXPECT_NE(rows[i].create, nullptr);
    }
}

TEST(WindowList, AnnouncesEachWindowByItsOwnNameSpellingsKept)
{
    // The odd spellings are expected values, not slips to tidy up. Rows 79 and 80 show two spaces:
    // one ends the common prefix, the other belongs to the row's own splash name.
    const std::vector<std::tuple<int, const char*, const char*>> cases {
        { 1, "TForm_KyrMain", "Initializing... KYR Controller" },
        { 2, "TForm_KyrMainSub", "Initializing... Main Form" },
        { 7, "TScreenManager", "Initializing... Screen Manager" },
        { 11, "TDebugDialog", "Initializing... System Data" },
        { 12, "TKYRPropertyDlg_DispInfo", "Initializing... Display Infomation" },
        { 15, "TStartupForm", "Initializing... Startup Control Data" },
        { 21, "TFactoryForm", "Initializing... Process View Controller" },
        { 24, "TMainteForm", "Initializing... Maintenance Data" },
        { 42, "TFormPassDlg", "Initializing... Login Data" },
        { 71, "TFormErrMsg", "Initializing... Message Reminder" },
        { 75, "TGammaCorrectDlg", "Initializing... Gumma Controller" },
        { 79, "TFormBeamShiftCtrl", "Initializing...  Fine Adjust Dialog" },
        { 80, "TForm_TimeWaitMessage", "Initializing...  Message Dialog" },
        { 110, "TFormMultiSlotsManager", "Initializing... Muliti Slots Manager" },
        { 129, "TFormMoveByWaferCoordinates", "Initializing... Preset Move by Wafer Coodinates Form" },
        { 138, "TFormUnSharp", "Initializing... Image Filter Tool" },
    };
    for (const auto& [number, className, text] : cases) {
        const KyrWindowRow& row = KyrWindowList()[static_cast<std::size_t>(number - 1)];
        EXPECT_STREQ(row.className, className) << number;
        EXPECT_EQ(SplashTextOf(row), QString::fromLatin1(text)) << number;
    }
}

TEST(SplashGauge, ShowsAHundredTimesTheWindowsCreatedDividedByAHundredAndFifty)
{
    // The division drops the remainder: one window gives 100 / 150 = 0, two give 200 / 150 = 1,
    // and 137 give 13700 / 150 = 91. All 138 windows reach only 92, leaving the rest of the gauge
    // to the capture board.
    const std::vector<std::pair<int, int>> cases { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 2 }, { 75, 50 }, { 137, 91 },
        { 138, 92 } };
    for (const auto& [created, gauge] : cases)
        EXPECT_EQ(SplashGaugeAfter(created), gauge) << created;
}

TEST_F(StartupTest, TheSplashAnnouncesEveryWindowInOrderWithItsGaugeThenTheCaptureBoard)
{
    const std::vector<SplashStep> steps = RunStartup();

    QStringList expected;
    for (const KyrWindowRow& row : KyrWindowList())
        expected << SplashTextOf(row);
    // The capture board is no window and has no row in the list, so its text is added by hand.
    expected << QStringLiteral("Initializing... Image Capture Board");
    EXPECT_EQ(Announcements(steps), expected);

    // Each announcement comes before its window, the gauge after it.
    ASSERT_EQ(steps.size(), 1u + 2u * 138u + 2u);
    EXPECT_EQ(steps.front().gauge, 0);
    for (int k = 1; k <= 138; ++k) {
        const SplashStep& announced = steps[static_cast<std::size_t>(2 * k - 1)];
        const SplashStep& created = steps[static_cast<std::size_t>(2 * k)];
        // For k = 3 the announcement at index 5 still shows the gauge of two windows, 1, and the
        // step at index 6 shows 300 / 150 = 2.
        EXPECT_EQ(announced.gauge, SplashGaugeAfter(k - 1)) << k;
        EXPECT_EQ(created.gauge, (100 * k) / 150) << k;
    }
    EXPECT_EQ(steps[2 * 138].gauge, 92);
    EXPECT_EQ(steps.back().text, QStringLiteral("Initializing... Image Capture Board"));
    // The last value is a plain 100, not a result of the window formula, which stops at 92.
    EXPECT_EQ(steps.back().gauge, 100);
}

TEST_F(StartupTest, EveryWindowIsCreatedOnceAndHiddenAndTheSplashIsGone)
{
    (void)RunStartup();

    int forms = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<TForm*>(w)) {
            ++forms;
            EXPECT_FALSE(w->isVisible()) << qPrintable(w->objectName());
        }
        // Checked on every top-level widget, so a splash that stayed alive after its global was
        // cleared would be found too.
        EXPECT_EQ(qobject_cast<TFormKyrAppSplash*>(w), nullptr);
    }
    // The 138 of the list, the position memory that the main window creates
    // and the alignment Z map of the linkage window; the maintenance window
    // makes the multi-gas panel only for "MGS3" without "MGS" or "MGS2",
    // which the default machine lacks.
    EXPECT_EQ(forms, 140);
    EXPECT_EQ(FormKyrAppSplash, nullptr);
    // The dialogs that their users once made at first need are made here too.
    for (const TForm* made : std::initializer_list<const TForm*> {
             FormFiltCtrlDlg, FormEditClassCode, FormKrfEditor, FormAlignType, FormLineOffset })
        EXPECT_NE(made, nullptr);
    ASSERT_NE(StartupForm, nullptr);
    ASSERT_NE(FormErrMsg, nullptr);
    EXPECT_TRUE(FormErrMsg->ErrMsgDataBase);
}


TEST_F(StartupTest, NoTimerOfTheWindowsMadeAtTheStartRunsWithoutItsHandler)
{
    (void)RunStartup();
    // Timers that get their handler only when their work starts, and the
    // maintenance window's jog and adjustment timers that no page of this
    // program starts (it only stops them).
    const QSet<QString> handlerLater { QStringLiteral("FormAutoProc/SeqTimer"), QStringLiteral("MainteForm/TimerSamp"),
        QStringLiteral("MainteForm/Timer_GasGunMoniter"), QStringLiteral("MainteForm/Timer_ApPositionJog"),
        QStringLiteral("MainteForm/Timer_SEMApPositionJog"), QStringLiteral("MainteForm/Timer_OptAdjust"),
        QStringLiteral("MainteForm/Timer_SEMOptAdjust"), QStringLiteral("MainteForm/Timer_ArOptAdjust"),
        QStringLiteral("MainteForm/Timer_AlignerJog"), QStringLiteral("MainteForm/Timer_CLJog"),
        QStringLiteral("MainteForm/Timer_OLCoarseJog"), QStringLiteral("MainteForm/Timer_SEMFOVJog"),
        QStringLiteral("MainteForm/Timer_SEMCLJog") };
    QStringList enabledWithout;
    // Two lists with different strictness: a timer without a handler may be excused here by
    // handlerLater, but none is excused from being disabled.
    QStringList without;
    int timers = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        for (TTimer* t : w->findChildren<TTimer*>()) {
            ++timers;
            if (t->OnTimer)
                continue;
            // Window and timer name joined as in handlerLater. A timer without a name ends in a
            // bare slash, matches no exception and is reported.
            const QString name = w->objectName() + QLatin1Char('/') + t->objectName();
            if (t->enabled())
                enabledWithout << name;
            if (!handlerLater.contains(name))
                without << name;
        }
    }
    // Guards against an empty search: with no timers found, both lists would be empty and the test
    // would pass without checking anything.
    EXPECT_GT(timers, 50);
    EXPECT_TRUE(enabledWithout.isEmpty()) << qPrintable(enabledWithout.join(QLatin1Char('\n')));
    // Any other timer would tick for nothing once some code enables it.
    EXPECT_TRUE(without.isEmpty()) << qPrintable(without.join(QLatin1Char('\n')));
}

TEST_F(StartupTest, BothMainWindowsCountAsStartedOnlyAfterTheSplashIsFreed)
{
    bool startedEarly = false;
    bool splashSeen = false;
    (void)RunStartup([&](const QString&, int) {
        // Remembers that the splash existed during some callback. Without this the check that it
        // is gone afterwards could pass for a splash that was never made.
        splashSeen = splashSeen || FormKyrAppSplash != nullptr;
        // The null checks are needed because callbacks begin before either main window is created.
        if ((Form_KyrMain && Form_KyrMain->StartupFinished) || (Form_KyrMainSub && Form_KyrMainSub->StartupFinished))
            startedEarly = true;
    });
    EXPECT_TRUE(splashSeen);
    EXPECT_FALSE(startedEarly);
    EXPECT_EQ(FormKyrAppSplash, nullptr);
    EXPECT_TRUE(Form_KyrMain->StartupFinished);
    EXPECT_TRUE(Form_KyrMainSub->StartupFinished);
}

TEST_F(StartupTest, AHardwareEventDuringTheStartUpIsDroppedAndOneAfterItIsHandled)
{
    // The error is raised before the start-up, so the same event sent during and after it differs
    // only in when it arrives.
    SimInstrument::instance().raiseHardwareError(3);
    bool tried = false;
    (void)RunStartup([&](const QString& text, int) {
        // Once the error window exists, an error event reaches the main window.
        if (!tried && FormErrMsg && text == QLatin1String("Initializing... Image Capture Board")) {
            tried = true;
            Form_KyrMain->HandleServerEvent(1145);
        }
    });
    // If the event was never sent, a hidden error window would prove nothing.
    ASSERT_TRUE(tried);
    EXPECT_FALSE(FormErrMsg->isVisible());

    // The same event now opens the window, which shows that the earlier one was dropped because of
    // its timing and not for lack of an error to show.
    Form_KyrMain->HandleServerEvent(1145);
    EXPECT_TRUE(FormErrMsg->isVisible());
}

TEST_F(StartupTest, AWindowThatCannotBeCreatedStopsTheStartUpAfterTheSplashIsFreed)
{
    // The main window cannot make the system information without its program folder.
    qputenv("KyrExecPath", "C:\\Nowhere\\Exec");
    // The texts are gathered here because RunStartup returns nothing when it throws.
    QStringList shown;
    EXPECT_THROW(RunStartup([&](const QString& text, int) { shown << text; }), EInOutError);
    EXPECT_EQ(FormKyrAppSplash, nullptr);
    EXPECT_EQ(shown.last(), QStringLiteral("Initializing... KYR Controller"));
    // The global is already set when the window's creation fails, so a non-null Form_KyrMain does
    // not mean a finished window; StartupFinished tells that. The second window is never reached,
    // as the first failure ends the list.
    ASSERT_NE(Form_KyrMain, nullptr);
    EXPECT_FALSE(Form_KyrMain->StartupFinished);
    EXPECT_EQ(Form_KyrMainSub, nullptr);
}

TEST_F(StartupTest, AStartUpFailureIsShownInAWindowNamingWhatFailed)
{
    // One way to break the start-up: damage is run just before it, and named must appear in the
    // message shown.
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* named;
    };
    const Case cases[] = {
        { "damaged version table", [] { testenv::writeFile("Data/DBase/VersionInfo.db", "not a table"); }, "VersionInfo" },
        { "no program folder", [] { qputenv("KyrExecPath", "C:\\Nowhere\\Exec"); }, "Nowhere" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        // Emptied so that the request read below belongs to this case and not to an earlier one.
        testenv::dialogs().requests.clear();
        EXPECT_FALSE(CreateApplicationWindowsOrTell());
        // Removed straight after the attempt, so that the SetUp below does not run with the broken
        // folder.
        qunsetenv("KyrExecPath");
        EXPECT_EQ(FormKyrAppSplash, nullptr);
        // Stops here when no dialog was asked for, since back() on an empty container is
        // undefined.
        ASSERT_FALSE(testenv::dialogs().requests.empty());
        const auto& shown = testenv::dialogs().requests.back();
        EXPECT_EQ(shown.caption, QStringLiteral("KYR Controller"));
        EXPECT_TRUE(shown.text.startsWith(QStringLiteral("Cannot start the program"))) << qPrintable(shown.text);
        EXPECT_TRUE(shown.text.contains(QLatin1String(c.named))) << qPrintable(shown.text);
        // Gives each case a fresh environment. The closing SetUp also pairs with the TearDown that
        // the framework runs after the test body, so neither is left unmatched.
        TearDown();
        SetUp();
    }
}

// The splash's last pause ends as soon as the main windows are ready, which
// they are once every window is made: no second is held on the clock.
TEST_F(StartupTest, TheSplashGoesOnceTheMainWindowsAreReadyAndTheErrorWindowIsLabelledForThisMachine)
{
    // Stays -1 if the gauge never reaches 100; the ASSERT below then stops the test before the
    // difference is taken from a meaningless start.
    int64_t lastShown = -1;
    (void)RunStartup([&](const QString&, int gauge) {
        // The reading comes from the test environment's clock, so the difference below measures
        // the pause the start-up holds on that clock.
        if (gauge == 100)
            lastShown = testenv::clock().tickCount();
    });
    ASSERT_GE(lastShown, 0);
    EXPECT_LT(testenv::clock().tickCount() - lastShown, 1000);
    EXPECT_EQ(FormKyrAppSplash, nullptr);
    EXPECT_TRUE(Form_KyrMain->StartupFinished);
    EXPECT_EQ(FormErrMsg->LblMachineType->Caption(), QStringLiteral("KYR"));
}

TEST(BringApplicationForward, ActivatesTheWindowTitledKyrControllerOverAnyOther)
{
    QWidget other;
    other.setWindowTitle(QStringLiteral("Startup"));
    QWidget controller;
    controller.setWindowTitle(QStringLiteral("KYR Controller"));
    // The controller is shown first and the other window activated last, so the wrong window is in
    // front when the call is made.
    controller.show();
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    // Confirms the starting point; otherwise the final check could pass with the controller active
    // all along. Activation is settled through events, hence processEvents before each look.
    ASSERT_EQ(QApplication::activeWindow(), &other);

    BringApplicationForward();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &controller);
}
