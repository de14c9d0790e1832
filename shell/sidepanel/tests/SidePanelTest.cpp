/*
 * Drives the side panel through its form handlers and layout methods and checks what the operator
 * would see: where the panel stands, which beam, menus and buttons it offers, and which condition
 * buttons are down. The fixture gives the main window its own option and access stores, so a test
 * starts from the defaults and sets only the options it is about. FormCreate places the panel and
 * FormShow then chooses the beam, so tests that need both call them in that order. The last tests
 * start from the main window, because a condition change handled there has to reach both strips.
 */
#include <QAction>

#include <gtest/gtest.h>

#include "foundation/config/AccessCtrl.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/PageControl.h"
#include "screens/ioncondition/ConditionMessage.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/semcond/SemButtons.h"

namespace
{
// One pixel wider than the 1280 at which the panel stays hidden, so the pair tests both sides of
// the limit.
QList<QRect> oneOf1281()
{
    return { QRect(0, 0, 1281, 1024) };
}
QList<QRect> oneOf1280()
{
    return { QRect(0, 0, 1280, 1024) };
}

class SidePanelTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first, since the next lines already write to Form_KyrMain.
        ScreenManagerTest::SetUp();
        Form_KyrMain->Option = new TOption(home);
        Form_KyrMain->AccessCtrl = new TAccessCtrl(home);
    }
    TForm_KyrMainSub& panel() { return *Form_KyrMainSub; }
    // Which of the ten ion buttons of a strip are down.
    static QStringList downIonButtons(const TScreenTools& tools)
    {
        // The names come in index order. Comparing the list with a single name therefore also
        // proves that the other nine buttons are up.
        QStringList out;
        for (int i = 0; i < 10; ++i)
            if (tools.IonConditionButton(i)->Down())
                out << tools.IonConditionButton(i)->objectName();
        return out;
    }
};
} // namespace

TEST_F(SidePanelTest, ThePanelStandsByTheMonitors)
{
    // On two monitors the panel starts at the left edge; on a single wide one it ends flush right,
    // as 1281 - 256 = 1025. The left value of the hidden case is not checked.
    const struct {
        QList<QRect> (*monitors)();
        bool shown;
        int left;
    } cases[] = { { twoMonitors, true, 0 }, { oneMonitor, true, 1920 - 256 }, { oneOf1281, true, 1025 },
        { oneOf1280, false, 0 } };
    for (const auto& c : cases) {
        SetMonitorProvider(c.monitors);
        // Built after the provider is set, so that FormCreate places it by this case's monitors.
        TForm_KyrMainSub p;
        p.FormCreate(&p);
        SCOPED_TRACE(c.monitors().first().width());
        if (!c.shown) {
            EXPECT_TRUE(p.isHidden());
            continue;
        }
        EXPECT_EQ(p.geometry(), QRect(c.left, 0, 256, 1024));
        EXPECT_TRUE(p.MoveLocked);
        EXPECT_TRUE(p.SizeLocked);
        EXPECT_EQ(p.PanelOffset, 256);
    }
}

TEST_F(SidePanelTest, ADoubleClickAlternatesTheEdgesOfMonitorZeroAndTakesScreenZerosWindowAlong)
{
    panel().FormCreate(&panel());
    QList<QObject*> placed;
    // With this button down, each move is expected to call its OnClick once with the button itself
    // as sender, hence two entries after two double clicks.
    panel().SPB_Image->setDown(true);
    panel().SPB_Image->OnClick = [&](QObject* s) { placed << s; };
    panel().Panel_AppSelectDblClick(panel().Panel_AppSelect);
    // That is 1023, one pixel left of the flush position 1024.
    EXPECT_EQ(panel().x(), 1280 - 256 - 1);
    EXPECT_EQ(panel().PanelOffset, 0);
    panel().Panel_AppSelectDblClick(panel().Panel_AppSelect);
    EXPECT_EQ(panel().x(), 0);
    EXPECT_EQ(panel().PanelOffset, 256);
    EXPECT_EQ(placed, (QList<QObject*> { panel().SPB_Image, panel().SPB_Image }));

    // With one monitor there is no other edge to go to, so a double click must leave the panel
    // where it stands.
    useMonitors(oneMonitor);
    TForm_KyrMainSub single;
    single.FormCreate(&single);
    const QPoint before = single.pos();
    single.Panel_AppSelectDblClick(single.Panel_AppSelect);
    EXPECT_EQ(single.pos(), before);
}

TEST_F(SidePanelTest, WithoutTheMonitoringSemThePanelStartsOnTheIonBeamScanningIndependently)
{
    panel().FormCreate(&panel());
    // The Dual Scan page's switch, as that page makes it.
    auto* independent = new TCheckBox(panel().Sheet_SharingScan);
    // Only the parent and this object name tie the box to the panel, so the name must match
    // exactly.
    independent->setObjectName(QStringLiteral("CheckBoxSharingDisabled"));
    int ticked = 0;
    independent->OnClick = [&](QObject*) { ++ticked; };
    QList<QObject*> images;
    panel().SPB_Image->OnClick = [&](QObject* s) { images << s; };
    // The switch to the ion beam proves something only if the panel starts on EB, so the test ends
    // here if it does not.
    ASSERT_TRUE(panel().KyrBtn_EB->Down());

    panel().FormShow(&panel());
    EXPECT_TRUE(panel().KyrBtn_FIB->Down());
    EXPECT_FALSE(panel().KyrBtn_EB->Down());
    EXPECT_FALSE(panel().KyrBtn_EB->isEnabled());
    EXPECT_EQ(sm().GetBeamKind(0), beamkind::Fib);
    EXPECT_TRUE(independent->Checked());
    // The box must be ticked in a way that runs its handler, and just once.
    EXPECT_EQ(ticked, 1);
    EXPECT_FALSE(independent->isEnabled());
    // The large view came to screen 0 with the panel as sender.
    EXPECT_TRUE(panel().SPB_Image->Down());
    EXPECT_EQ(images, QList<QObject*> { &panel() });
    EXPECT_EQ(panel().AppIndex, 5);
    // Both corner points belong to the rectangle, so -125 to 124 is 250 wide and high.
    EXPECT_EQ(sm().GetScanAreaRect(0), QRect(QPoint(-125, -125), QPoint(124, 124)));
    EXPECT_EQ(panel().CbBox_ScanRotAngle->Text(), QStringLiteral("0.00"));
}

TEST_F(SidePanelTest, WithTheMonitoringSemBothBeamsStayChoosable)
{
    Form_KyrMain->Option->SetOption(QStringLiteral("Monitoring SEM"), true);
    panel().FormCreate(&panel());
    panel().FormShow(&panel());
    EXPECT_TRUE(panel().KyrBtn_EB->Down());
    EXPECT_TRUE(panel().KyrBtn_EB->isEnabled());
    EXPECT_EQ(sm().GetBeamKind(0), beamkind::Eb);
}

TEST_F(SidePanelTest, TheApplicationButtonsAndMenusFollowTheUsersLevel)
{
    auto* beamCond = new QAction(&panel());
    beamCond->setObjectName(QStringLiteral("Menu_BeamCond"));
    auto* optAdj = new QAction(&panel());
    optAdj->setObjectName(QStringLiteral("Menu_OptAdj"));
    // Level 0 leaves both actions shown. At level 1 the access right decides on Menu_BeamCond;
    // from level 2 it shows without that right. Service appears at levels 3 and 4 only, and level
    // 5 loses both buttons.
    const struct {
        int level;
        bool access;
        bool mainte, service, beamCond, optAdj;
    } cases[] = {
        { 0, false, false, false, true, true },
        { 1, false, true, false, false, false },
        { 1, true, true, false, true, false },
        { 2, false, true, false, true, false },
        { 3, false, true, true, true, false },
        { 4, false, true, true, true, false },
        { 5, false, false, false, true, false },
    };
    // The global is made only when there is none, and is then deleted and nulled at the end so
    // that later tests do not find it.
    const bool ownSysInfo = !KyrSysInfo;
    if (ownSysInfo)
        KyrSysInfo = new TKyrSysInfo();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " access " << c.access);
        KyrSysInfo->UserLevel = static_cast<uint8_t>(c.level);
        Form_KyrMain->AccessCtrl->SetEnabled(QStringLiteral("Beam Condition Properties Edit"), c.access);
        if (c.level == 0) {
            beamCond->setVisible(true);
            optAdj->setVisible(true);
        }
        panel().ApplyUserLevelLayout();
        // isHidden reads the button's own flag; isVisible would also be false whenever the panel
        // itself is not on screen.
        EXPECT_EQ(!panel().SPB_Mainte->isHidden(), c.mainte);
        EXPECT_EQ(!panel().SPB_Service->isHidden(), c.service);
        EXPECT_EQ(beamCond->isVisible(), c.beamCond);
        EXPECT_EQ(optAdj->isVisible(), c.optAdj);
    }
    if (ownSysInfo) {
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
}

TEST_F(SidePanelTest, TheOptionsChooseTheSemGroupAndTheUsableButtons)
{
    panel().ApplyOptionLayout();
    EXPECT_FALSE(panel().KyrBtn_EB->isEnabled());
    EXPECT_FALSE(panel().BtnDetecCam->isEnabled());
    for (const char* o : { "Monitoring SEM", "OM CCD", "ASEM" })
        Form_KyrMain->Option->SetOption(QLatin1String(o), true);
    panel().ApplyOptionLayout();
    EXPECT_TRUE(panel().KyrBtn_EB->isEnabled());
    EXPECT_TRUE(panel().BtnDetecCam->isEnabled());
    EXPECT_FALSE(panel().KyrGrBox_BeamCondASEM->isHidden());
    EXPECT_TRUE(panel().GroupBoxBeamConditionForSEM->isHidden());
}

TEST_F(SidePanelTest, AfterAConditionChangeBothStripsShowOneIonButtonTheSemButtonAndTheirSpeeds)
{
    // The ion index chooses the button; anything outside 0..9 is "View".
    const struct {
        int index;
        const char* button;
    } ion[] = { { 0, "SPB_ScanView" }, { 3, "SPB_ScanMid" }, { 8, "SPB_ScanUser3" }, { 9, "KyrBtn_WideView" },
        { 16, "SPB_ScanView" }, { 4, "SPB_ScanRough" } };
    // Every strip's Rough button is disabled: it shows the condition all the same.
    Form_KyrMain->SPB_ScanRough->setEnabled(false);
    panel().SPB_ScanRough->setEnabled(false);
    for (const auto& c : ion) {
        SCOPED_TRACE(c.index);
        // The message carries no index: the strips must read it from the scan controller, so it is
        // set before the send.
        sm().GetFibScanCtrl()->CurrentIndex = static_cast<uint8_t>(c.index);
        // Delivered at once: the buttons stand before the send returns.
        EXPECT_TRUE(SendWindowMessage(Form_KyrMain, kWmConditionChanged));
        for (TScreenTools* strip : { static_cast<TScreenTools*>(Form_KyrMain), static_cast<TScreenTools*>(Form_KyrMainSub) })
            EXPECT_EQ(downIonButtons(*strip), QStringList { QLatin1String(c.button) });
    }
    EXPECT_FALSE(panel().SPB_ScanRough->isEnabled());

    // Indexes 10 to 15 fit button = index - 9, so 11 gives 2 and 15 gives 6; 16 falls back to the
    // first button.
    const struct {
        int index;
        int button;
    } sem[] = { { 16, 1 }, { 10, 1 }, { 11, 2 }, { 15, 6 } };
    for (const auto& c : sem) {
        SCOPED_TRACE(c.index);
        sm().GetEbScanCtrl()->CurrentIndex = static_cast<uint8_t>(c.index);
        Form_KyrMain->WMUser200();
        for (QWidget* strip : { static_cast<QWidget*>(Form_KyrMain), static_cast<QWidget*>(Form_KyrMainSub) })
            EXPECT_TRUE(SemButton(strip, c.button, false)->Down());
    }

    // The main strip shows screen 1 and the panel screen 0, and the button number is the speed
    // plus one: 3 gives Speed4. The 0x80 bit must not change the choice, so 0x80 | 2 gives Speed3.
    sm().SetScanSpeed(1, 3);
    sm().SetScanSpeed(0, 0x80 | 2);
    // Another button is pressed on both strips first, so the checks pass only if the refresh moves
    // it.
    Form_KyrMain->SpeedButton(0)->setDown(true);
    panel().SpeedButton(0)->setDown(true);
    Form_KyrMain->WMUser200();
    EXPECT_TRUE(Form_KyrMain->SPB_Speed4->Down());
    EXPECT_TRUE(panel().SPB_Speed3->Down());
}

TEST_F(SidePanelTest, TheUnusedMessageIsAcceptedAndIgnored)
{
    EXPECT_TRUE(SendWindowMessage(Form_KyrMain, WM_USER + 106));
}
