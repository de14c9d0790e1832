/*
 * Checks the free functions that reach the main window's strip: what they answer while
 * Form_KyrMain is null, and how they act on the real window's buttons, lists and fields once it
 * exists. The first test runs with no fixture and so with no window; the rest use the screen
 * manager fixture, set state on one side and read it back on the other.
 */
#include <QStringList>
#include <QWidget>

#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace
{
class MainStripCallsTest : public ScreenManagerTest
{
};
} // namespace

// Has no fixture, since the fixture would make the window. Its suite name differs from the class
// because GoogleTest does not allow TEST and TEST_F in one suite.
TEST(MainStripCalls, WithoutTheMainWindowQueriesGiveTheirDefaultsAndOperationsDoNothing)
{
    ASSERT_EQ(Form_KyrMain, nullptr);
    EXPECT_EQ(MainStripWindow(), nullptr);
    EXPECT_EQ(MainStripTools(), nullptr);
    EXPECT_EQ(MainAccIndex(), 5);
    EXPECT_FALSE(MainModelTableB());
    EXPECT_EQ(MainLastNeutralizeCondition(), 16);
    EXPECT_EQ(MainScreenNumber(), 1);
    EXPECT_EQ(MainMagList(1), nullptr);
    EXPECT_FALSE(MainStripShows(TMainApp::Startup));
    EXPECT_FALSE(MainAcbOn() || MainEbSelected() || MainFibSelected() || MainAutoProcDown() || MainIsShortDwell());
    EXPECT_FALSE(SelectMainBeam(true, true));
    EXPECT_FALSE(LockMainBeamControls(true));
    SelectMainApp(TMainApp::Measure);
    SwitchMainAcb(true);
    SetMainAccIndex(3);
    ClearMainAppForm(nullptr);
    // SetMainAccIndex(3) above had nowhere to store its value, so the default 5 is still given.
    EXPECT_EQ(MainAccIndex(), 5);
}

TEST_F(MainStripCallsTest, SelectingABeamClicksItsButtonOnlyWhenItIsUpOrWhenAskedAgain)
{
    int clicks = 0;
    TKyrBtn* eb = MainBeamButton(true);
    ASSERT_NE(eb, nullptr);
    eb->OnClick = [&clicks](QObject*) { ++clicks; };
    // The two beam buttons are one group: the ion beam's puts it up.
    MainBeamButton(false)->setDown(true);
    ASSERT_FALSE(MainEbSelected());
    struct Case {
        bool again;
        bool done;
        int clicks;
    };
    // Up: selected; down: only when asked again.
    for (const Case& c : { Case { false, true, 1 }, Case { false, false, 1 }, Case { true, true, 2 } }) {
        EXPECT_EQ(SelectMainBeam(true, c.again), c.done);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_TRUE(MainEbSelected());
    }
}

TEST_F(MainStripCallsTest, LockingTheBeamControlsTakesTheIonConditionsOnlyWhileTheIonBeamIsSelected)
{
    for (bool fib : { true, false }) {
        SCOPED_TRACE(fib);
        (fib ? Form_KyrMain->KyrBtn_FIB : Form_KyrMain->KyrBtn_EB)->setDown(true);
        ASSERT_EQ(MainFibSelected(), fib);
        ASSERT_TRUE(LockMainBeamControls(true));
        EXPECT_FALSE(Form_KyrMain->KyrBtn_FIB->isEnabled());
        // The fine scan button is locked on the pass with fib true and stays usable on the other.
        EXPECT_EQ(Form_KyrMain->SPB_ScanFine->isEnabled(), !fib);
        ASSERT_TRUE(LockMainBeamControls(false));
        EXPECT_TRUE(Form_KyrMain->KyrBtn_FIB->isEnabled());
        EXPECT_TRUE(Form_KyrMain->SPB_ScanFine->isEnabled());
    }
}

TEST_F(MainStripCallsTest, OnlyTheScreensOwnWindowClearsItselfFromTheScreen)
{
    QWidget mine;
    QWidget other;
    SetMainAppForm(&mine, nullptr, nullptr, nullptr, nullptr, nullptr);
    ClearMainAppForm(&other);
    EXPECT_EQ(MainAppForm(), &mine);
    ClearMainAppForm(&mine);
    EXPECT_EQ(MainAppForm(), nullptr);
}

TEST_F(MainStripCallsTest, TheIonConditionAndMagnificationListsAreTheMainWindowsOwn)
{
    SetMainAccIndex(3);
    EXPECT_EQ(Form_KyrMain->AccIndex, 3);
    SetMainProbeCurrent(120.0);
    EXPECT_EQ(Form_KyrMain->ProbeCurrent, 120.0);
    Form_KyrMain->MagList2 = QStringList { QStringLiteral("10 um") };
    ASSERT_NE(MainMagList(2), nullptr);
    EXPECT_EQ(*MainMagList(2), Form_KyrMain->MagList2);
    // Any other mode is list mode 3.
    EXPECT_EQ(MainMagList(7), &Form_KyrMain->MagList3);
}
