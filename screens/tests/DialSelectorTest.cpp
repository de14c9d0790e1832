/*
 * Checks the window that picks which beam the control chain serves, using a simulated chain. Beam
 * 0 goes with the FIB button and beam 1 with the EB button. Choosing a beam should switch the
 * chain first and then activate a screen showing that beam, and the buttons must follow what the
 * chain really does, not what was pressed. The timer handler is called by hand, so no test waits
 * for it. The placement rule is tested without a form, as it is a static function of rectangles.
 */
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "platform/base/Clock.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Dialogs.h"
#include "screens/KyrSubCtrl.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

class DialSelector : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        dial = new TForm_KyrSubCtrl();
        dial->DoCreate();
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        delete dial;
        ScreenManagerTest::TearDown();
    }
    // Screen 1 comes first in the arguments and screen 0 second.
    void show(uint8_t kind1, uint8_t kind0)
    {
        sm().Screen1->BeamKind = kind1;
        sm().Screen0->BeamKind = kind0;
    }
    int modeSwitches() const { return static_cast<int>(sim().callsTo(SockServer::Hard3, 29).size()); }
    TForm_KyrSubCtrl* dial = nullptr;
};

TEST_F(DialSelector, IsMadeAsTheProgramShowsIt)
{
    EXPECT_EQ(dial->windowTitle(), "Dial Selector");
    EXPECT_EQ(dial->pos(), QPoint(0, 0));
    EXPECT_EQ(dial->KyrGroupBoxOperationMode->title(), "Operation Dial Selector");
    EXPECT_TRUE(dial->KyrBtn_EB->Down());
    EXPECT_FALSE(dial->KyrBtn_FIB->Down());
    EXPECT_EQ(dial->KyrBtn_FIB->size(), QSize(110, 36));
    EXPECT_FALSE(dial->TimerMonitBeamCtrlMode->enabled());
}

TEST_F(DialSelector, ButtonOfTheBeamTheChainServesChangesNothing)
{
    show(beamkind::Eb, beamkind::Fib);
    sm().ActiveScreen = 1;
    // No mode is set here, so the test counts on the simulated chain starting in mode 0; clearing
    // the calls leaves just those made by the selection.
    sim().clearCalls();
    dial->SelectDialBeam(0);
    EXPECT_EQ(modeSwitches(), 0);
    EXPECT_EQ(sm().ActiveScreen, 1);
}

TEST_F(DialSelector, PressingABeamSwitchesTheChainAndActivatesTheScreenShowingIt)
{
    show(beamkind::Eb, beamkind::Fib);
    KyrCom->SetBeamCtrlMode(1);
    sm().ActiveScreen = 1;
    dial->SelectDialBeam(0);
    EXPECT_EQ(sim().beamCtrlMode(), 0);
    // Screen 0 is the one showing the ion beam, so the active screen moves from 1 to 0 along with
    // the chain.
    EXPECT_EQ(sm().ActiveScreen, 0);
    EXPECT_TRUE(dial->KyrBtn_FIB->Down());

    dial->KyrBtn_EB->setDown(true);
    dial->KyrBtn_EB->Click();
    EXPECT_EQ(sim().beamCtrlMode(), 1);
    EXPECT_EQ(sm().ActiveScreen, 1);
}

TEST_F(DialSelector, ChainThatDoesNotSwitchLeavesItsOwnBeamsButtonDown)
{
    show(beamkind::Eb, beamkind::Fib);
    KyrCom->SetBeamCtrlMode(1);
    sm().ActiveScreen = 1;
    // From here on the chain keeps mode 1 whatever is asked of it, so the selection must fall back
    // to the EB button, leave the active screen alone and give one message.
    sim().stickBeamCtrlMode();
    dial->SelectDialBeam(0);
    EXPECT_TRUE(dial->KyrBtn_EB->Down());
    EXPECT_EQ(sm().ActiveScreen, 1);
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
}

TEST_F(DialSelector, TimerFollowsTheChainAndTheSidePanel)
{
    show(beamkind::Eb, beamkind::Eb);
    KyrCom->SetBeamCtrlMode(1);
    sm().ActiveScreen = 0;
    Form_KyrMainSub->move(40, 30);
    KyrCom->SetBeamCtrlMode(0); // another window switches the chain
    dial->TimerMonitBeamCtrlModeTimer();
    EXPECT_TRUE(dial->KyrBtn_FIB->Down());
    EXPECT_NE(dial->pos(), QPoint(0, 0)) << "the selector follows the side panel";
    EXPECT_FALSE(dial->frameGeometry().intersects(Form_KyrMainSub->frameGeometry()))
        << "the panel's title with its version and clock stays in sight";
    EXPECT_EQ(sm().ActiveScreen, 0) << "no screen shows the ion beam: none may be activated";

    // Now screen 0 shows the electron beam, so with the chain in mode 1 it may stay active.
    show(beamkind::Fib, beamkind::Eb);
    KyrCom->SetBeamCtrlMode(1);
    dial->TimerMonitBeamCtrlModeTimer();
    EXPECT_TRUE(dial->KyrBtn_EB->Down());
    EXPECT_EQ(sm().ActiveScreen, 0);

    dial->show();
    EXPECT_TRUE(dial->TimerMonitBeamCtrlMode->enabled());
    dial->hide();
    EXPECT_FALSE(dial->TimerMonitBeamCtrlMode->enabled());
}

TEST(DialSelectorPlace, StandsUnderTheSidePanelWhereThereIsRoomElseBesideItTowardTheMonitorsMiddle)
{
    const QSize dial(248, 64);
    const struct {
        QRect panel;
        QRect monitor;
        QPoint place;
    } cases[] = {
        // Room below on a 1440-line monitor.
        { QRect(2311, 0, 249, 997), QRect(0, 0, 2560, 1440), QPoint(2311, 997) },
        // A 1024-line monitor, the panel at its right edge: at the panel's left.
        { QRect(1031, 0, 249, 997), QRect(0, 0, 1280, 1024), QPoint(783, 0) },
        // The panel at the monitor's left edge: at its right.
        { QRect(0, 0, 249, 997), QRect(0, 0, 1280, 1024), QPoint(249, 0) },
        // The second monitor's own coordinates.
        { QRect(1280, 0, 249, 997), QRect(1280, 0, 1280, 1024), QPoint(1529, 0) },
        // Just room enough below.
        { QRect(0, 0, 249, 960), QRect(0, 0, 1280, 1024), QPoint(0, 960) },
    };
    for (const auto& c : cases) {
        const QPoint at = TForm_KyrSubCtrl::PlaceBySidePanel(c.panel, c.monitor, dial);
        EXPECT_EQ(at, c.place) << c.panel.x() << "," << c.panel.height();
        // Whatever the place, the dial must not cover the panel and must lie wholly on the panel's
        // own monitor.
        EXPECT_FALSE(QRect(at, dial).intersects(c.panel));
        EXPECT_TRUE(c.monitor.contains(QRect(at, dial)));
    }
}
