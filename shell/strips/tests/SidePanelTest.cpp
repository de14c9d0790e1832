/*
 * Builds the side strip of screen 0 (Form_KyrMainSub) next to the main strip of screen 1
 * (Form_KyrMain) and checks how the two share monitors, application windows, beams and scan tools.
 * A test usually sets the monitors, options or simulated column first, then runs FormCreate, which
 * places the panel, and where needed FormShow, which makes the first choices. After that it
 * presses buttons, either by calling their handlers or by sending clicks, and reads the result
 * from widgets, AppIndex and window positions. The strips, options and several forms are reached
 * through global pointers, so a test that puts an object of its own there has to clear the pointer
 * again.
 */
#include <functional>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "foundation/config/AccessCtrl.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KYRStatusLabel.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ProcessView.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Clock.h"
#include "platform/vacuumpanel/VacuumFormX.h"
#include "platform/vcl/Buttons.h"
#include "platform/testing/RaiseOrder.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/KYRDispInfo.h"
#include "screens/annotation/KYRScratchPad.h"
#include "screens/ioncondition/ConditionMessage.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/semcond/SemButtons.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/view/ImageMainForm.h"
#include "shell/toolwin/SelectHolderTypeII.h"
#include "shell/strips/AppSelect.h"
#include "foundation/windows/MainStrip.h"
#include "shell/startup/StartupMainForm.h"
#include "stage/StageControl.h"
#include "stage/StageLimit.h"
#include "stage/StageSearch.h"

namespace
{
// One pixel wider than the widest monitor on which the panel stays hidden; here it is shown with
// its left edge at 1281 - 256 = 1025.
QList<QRect> oneOf1281()
{
    return { QRect(0, 0, 1281, 1024) };
}
// At exactly 1280 the panel is expected to stay hidden, which makes this the lower side of the
// boundary.
QList<QRect> oneOf1280()
{
    return { QRect(0, 0, 1280, 1024) };
}
// Exactly wide enough for both strips and a 1024 pixel window for each: 256 + 1024 + 1024 + 256 =
// 2560.
QList<QRect> oneOf2560()
{
    return { QRect(0, 0, 2560, 1440) };
}

// The top-level windows in the order they were last raised, the last on top.
// An application window as the selection finds it: top level, by its name.
class AppWindow : public QWidget
{
public:
    // No parent is passed, which makes the widget top level. It starts at x = 600, a position no
    // test expects, so a position check can pass only after something has moved the window.
    explicit AppWindow(const char* name)
    {
        setObjectName(QLatin1String(name));
        setGeometry(600, 0, 1024, 1024);
        show();
    }
};

// Adds the option and access settings to the screen manager fixture. Both are installed as globals
// before the test body runs, because FormCreate and the layout methods are called there.
class SidePanelTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, as the lines after it use inherited state such as home.
        ScreenManagerTest::SetUp();
        KyrOption = new TOption(home);
        KyrAccessCtrl = new TAccessCtrl(home);
    }
    // Dereferences the global at the time of each call, so it may be used only while the side
    // strip exists.
    TForm_KyrMainSub& panel() { return *Form_KyrMainSub; }
    // Which of the ten ion buttons of a strip are down.
    static QStringList downIonButtons(const TScreenTools& tools)
    {
        // Collecting names instead of stopping at the first hit lets a caller notice both no
        // button down and two buttons down at once, and a failed comparison prints which ones they
        // were.
        QStringList out;
        for (int i = 0; i < 10; ++i)
            if (tools.IonConditionButton(i)->Down())
                out << tools.IonConditionButton(i)->objectName();
        return out;
    }
};
} // namespace

// The monitors are read when FormCreate runs, so each case sets the provider first and then builds
// a panel of its own rather than reusing the fixture's.
TEST_F(SidePanelTest, ThePanelStandsByTheMonitors)
{
    // The expected left edge depends on the layout: with two monitors the panel stands at 0, while
    // on a single one it stands flush right, at 1920 - 256 = 1664 or 1281 - 256 = 1025.
    const struct {
        QList<QRect> (*monitors)();
        bool shown;
        int left;
    } cases[] = { { twoMonitors, true, 0 }, { oneMonitor, true, 1920 - 256 }, { oneOf1281, true, 1025 },
        { oneOf1280, false, 0 } };
    for (const auto& c : cases) {
        SetMonitorProvider(c.monitors);
        TForm_KyrMainSub p;
        p.FormCreate(&p);
        SCOPED_TRACE(c.monitors().first().width());
        // A hidden panel has no place to check, so the left value of that row is never compared.
        if (!c.shown) {
            EXPECT_TRUE(p.isHidden());
            continue;
        }
        EXPECT_EQ(p.geometry(), QRect(c.left, 0, 256, 1024));
        EXPECT_TRUE(p.MoveLocked);
        EXPECT_TRUE(p.SizeLocked);
        // The offset is 256 in each shown case, also where the panel stands at the right edge of a
        // single monitor. Only the double click on two monitors brings it to 0.
        EXPECT_EQ(p.PanelOffset, 256);
        // Locked: a move or resize is put back.
        p.show();
        const QPoint placed = p.pos();
        p.move(c.left + 40, 30);
        p.resize(300, 300);
        EXPECT_EQ(p.pos(), placed);
        EXPECT_EQ(p.size(), QSize(256, 1024));
    }
}

// With two monitors each double click swaps the panel between x = 0 and x = 1280 - 256 - 1 = 1023,
// and PanelOffset between 256 and 0.
TEST_F(SidePanelTest, ADoubleClickAlternatesTheEdgesOfMonitorZeroAndTakesScreenZerosWindowAlong)
{
    panel().FormCreate(&panel());
    QList<QObject*> placed;
    panel().SPB_Image->setDown(true);
    // The recorder takes the place of the button's own handler, so no view window is needed. It
    // gets one entry per double click, because the panel runs the click of the application button
    // that is down, with that button as sender.
    panel().SPB_Image->OnClick = [&](QObject* s) { placed << s; };
    panel().Panel_AppSelectDblClick(panel().Panel_AppSelect);
    EXPECT_EQ(panel().x(), 1280 - 256 - 1);
    EXPECT_EQ(panel().PanelOffset, 0);
    panel().Panel_AppSelectDblClick(panel().Panel_AppSelect);
    EXPECT_EQ(panel().x(), 0);
    EXPECT_EQ(panel().PanelOffset, 256);
    EXPECT_EQ(placed, (QList<QObject*> { panel().SPB_Image, panel().SPB_Image }));

    // On a single monitor there is no other edge to go to: the double click must leave the panel
    // where FormCreate put it.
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
    independent->setObjectName(QStringLiteral("CheckBoxSharingDisabled"));
    int ticked = 0;
    independent->OnClick = [&](QObject*) { ++ticked; };
    QList<QObject*> images;
    panel().SPB_Image->OnClick = [&](QObject* s) { images << s; };
    // The electron beam has to be chosen at this point, otherwise finding the ion beam chosen
    // after FormShow would prove nothing.
    ASSERT_TRUE(panel().KyrBtn_EB->Down());

    panel().FormShow(&panel());
    EXPECT_TRUE(panel().KyrBtn_FIB->Down());
    EXPECT_FALSE(panel().KyrBtn_EB->Down());
    // Without the option the electron beam button is not only up but disabled, so the operator
    // cannot go back to it.
    EXPECT_FALSE(panel().KyrBtn_EB->isEnabled());
    EXPECT_EQ(sm().GetBeamKind(0), beamkind::Fib);
    EXPECT_TRUE(independent->Checked());
    // Ticking the box from code runs its click handler, and does so once. The box is then
    // disabled, which keeps the scan independent.
    EXPECT_EQ(ticked, 1);
    EXPECT_FALSE(independent->isEnabled());
    // The large view came to screen 0 with the panel as sender.
    EXPECT_TRUE(panel().SPB_Image->Down());
    EXPECT_EQ(images, QList<QObject*> { &panel() });
    EXPECT_EQ(panel().AppIndex, 5);
    // A QRect made from two points includes both corners, so this area is 124 - (-125) + 1 = 250
    // wide and high.
    EXPECT_EQ(sm().GetScanAreaRect(0), QRect(QPoint(-125, -125), QPoint(124, 124)));
    EXPECT_EQ(panel().CbBox_ScanRotAngle->Text(), QStringLiteral("0.00"));
}

TEST_F(SidePanelTest, WithTheMonitoringSemBothBeamsStayChoosable)
{
    // The option is set before both handlers run. It is the only difference from the test above,
    // and it keeps the electron beam chosen, enabled and assigned to screen 0.
    KyrOption->SetOption(QStringLiteral("Monitoring SEM"), true);
    panel().FormCreate(&panel());
    panel().FormShow(&panel());
    EXPECT_TRUE(panel().KyrBtn_EB->Down());
    EXPECT_TRUE(panel().KyrBtn_EB->isEnabled());
    EXPECT_EQ(sm().GetBeamKind(0), beamkind::Eb);
}

TEST_F(SidePanelTest, TheApplicationButtonsAndMenusFollowTheUsersLevel)
{
    // Both actions are children of the panel, which therefore deletes them, and carry the names of
    // the menu items whose visibility is checked below.
    auto* beamCond = new QAction(&panel());
    beamCond->setObjectName(QStringLiteral("Menu_BeamCond"));
    auto* optAdj = new QAction(&panel());
    optAdj->setObjectName(QStringLiteral("Menu_OptAdj"));
    // The access right makes a difference at level 1: without it the beam condition menu is
    // hidden, with it shown. Levels 2 to 5 show that menu with the right switched off. Maintenance
    // appears at levels 1 to 4, service at 3 and 4 only.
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
    // The test makes the system information only when none exists, and remembers that, so that at
    // the end it deletes its own object and never one that belongs to somebody else.
    const bool ownSysInfo = !KyrSysInfo;
    if (ownSysInfo)
        KyrSysInfo = new TKyrSysInfo();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " access " << c.access);
        KyrSysInfo->UserLevel = static_cast<uint8_t>(c.level);
        KyrAccessCtrl->SetEnabled(QStringLiteral("Beam Condition Properties Edit"), c.access);
        // Level 0 must not hide the two menu items. They are made visible before the call so that
        // the check does not depend on their earlier state.
        if (c.level == 0) {
            beamCond->setVisible(true);
            optAdj->setVisible(true);
        }
        panel().ApplyUserLevelLayout();
        // isHidden reads the button's own flag. isVisible would also be false whenever the panel
        // itself is not on screen, whatever the level.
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
    // The first call runs with none of the options set and must disable both buttons. The second
    // call then shows that the layout can be applied again to the same panel and enable them.
    panel().ApplyOptionLayout();
    EXPECT_FALSE(panel().KyrBtn_EB->isEnabled());
    EXPECT_FALSE(panel().BtnDetecCam->isEnabled());
    // All three options are switched on together: the first two free one button each, and the
    // third swaps the group boxes, hiding the ordinary SEM one.
    for (const char* o : { "Monitoring SEM", "OM CCD", "ASEM" })
        KyrOption->SetOption(QLatin1String(o), true);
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
        // The index is written straight into the scan control, so the strips learn of it only
        // through the message sent next.
        sm().GetFibScanCtrl()->CurrentIndex = static_cast<uint8_t>(c.index);
        // Delivered at once: the buttons stand before the send returns.
        EXPECT_TRUE(SendWindowMessage(Form_KyrMain, kWmConditionChanged));
        // Comparing with a list of one name demands that the expected button is down and the other
        // nine are up, on both strips.
        for (TScreenTools* strip : { static_cast<TScreenTools*>(Form_KyrMain), static_cast<TScreenTools*>(Form_KyrMainSub) })
            EXPECT_EQ(downIonButtons(*strip), QStringList { QLatin1String(c.button) });
    }
    EXPECT_FALSE(panel().SPB_ScanRough->isEnabled());

    // Indexes 10 to 15 belong to buttons 1 to 6, the index less 9: 11 gives 2 and 15 gives 6.
    // Index 16 would give 7 by that rule, but falls back to button 1.
    const struct {
        int index;
        int button;
    } sem[] = { { 16, 1 }, { 10, 1 }, { 11, 2 }, { 15, 6 } };
    for (const auto& c : sem) {
        SCOPED_TRACE(c.index);
        sm().GetEbScanCtrl()->CurrentIndex = static_cast<uint8_t>(c.index);
        // Called directly on the main strip, yet the side strip's buttons must follow as well.
        Form_KyrMain->WMUser200();
        for (QWidget* strip : { static_cast<QWidget*>(Form_KyrMain), static_cast<QWidget*>(Form_KyrMainSub) })
            EXPECT_TRUE(SemButton(strip, c.button, false)->Down());
    }

    sm().SetScanSpeed(1, 3);
    // Only the low part of the speed chooses the button, and the button names count from one: 0x80
    // | 2 puts SPB_Speed3 down, as the plain 3 of screen 1 puts SPB_Speed4 down.
    sm().SetScanSpeed(0, 0x80 | 2);
    // Both strips start from their first speed button, so the expected buttons are down only if
    // the refresh really moved them.
    Form_KyrMain->SpeedButton(0)->setDown(true);
    panel().SpeedButton(0)->setDown(true);
    Form_KyrMain->WMUser200();
    EXPECT_TRUE(Form_KyrMain->SPB_Speed4->Down());
    EXPECT_TRUE(panel().SPB_Speed3->Down());
}

// A true result means the main strip takes the message as its own; no other effect is expected.
TEST_F(SidePanelTest, TheUnusedMessageIsAcceptedAndIgnored)
{
    EXPECT_TRUE(SendWindowMessage(Form_KyrMain, WM_USER + 106));
}

// ------------------------------------------------- screen 0's applications

TEST_F(SidePanelTest, ChoosingOnScreenZeroWhatScreenOneShowsSendsScreenOneToItsLargeView)
{
    AppWindow linkage("FormLinkageApp");
    panel().FormCreate(&panel());
    // Puts screen 1 into the state of showing the wafer map without running its handler, so
    // everything that changes afterwards comes from the click on screen 0.
    Form_KyrMain->AppIndex = appsel::kLinkage;
    Form_KyrMain->SPB_Linkage->setDown(true);
    // Calling OnClick does not press the button, so it is put down first, as an operator's click
    // would have done.
    panel().SPB_Linkage->setDown(true);
    panel().SPB_Linkage->OnClick(panel().SPB_Linkage);

    EXPECT_TRUE(Form_KyrMain->SPB_Image->Down());
    EXPECT_EQ(Form_KyrMain->AppIndex, appsel::kImage);
    EXPECT_EQ(panel().AppIndex, appsel::kLinkage);
    // The selection has found the window by its object name and keeps a pointer to it.
    EXPECT_EQ(panel().AppForm, &linkage);
    // Beside the panel on monitor 0, and locked there.
    EXPECT_EQ(linkage.x(), 256);
    // The lock undoes a move from outside, so the window is still next to the 256 pixel wide
    // panel.
    linkage.move(0, 0);
    EXPECT_EQ(linkage.x(), 256);
    // The main window no longer offers the wafer map; its other buttons stay.
    EXPECT_FALSE(Form_KyrMain->SPB_Linkage->isEnabled());
    EXPECT_TRUE(Form_KyrMain->SPB_Mainte->isEnabled());
    EXPECT_TRUE(Form_KyrMain->SPB_Image->isEnabled());
}

TEST_F(SidePanelTest, ADoubleClickTakesScreenZerosWindowAlongToTheOtherSideOfThePanel)
{
    AppWindow mainte("MainteForm");
    panel().FormCreate(&panel());
    panel().SPB_Mainte->setDown(true);
    panel().SPB_Mainte->OnClick(panel().SPB_Mainte);
    // The double click below takes along the window of the application chosen here, so the test
    // stops if the choice failed.
    ASSERT_EQ(panel().AppIndex, appsel::kMainte);
    EXPECT_EQ(mainte.x(), 256);
    // The panel goes to monitor 0's right edge, the window to its left edge.
    panel().Panel_AppSelectDblClick(panel().Panel_AppSelect);
    EXPECT_EQ(panel().x(), 1280 - 256 - 1);
    EXPECT_EQ(mainte.x(), 0);
    panel().Panel_AppSelectDblClick(panel().Panel_AppSelect);
    EXPECT_EQ(panel().x(), 0);
    EXPECT_EQ(mainte.x(), 256);
    // After being placed three times the window is still locked: the panel's own moves pass the
    // lock without leaving it open.
    EXPECT_TRUE(appsel::IsMoveLocked(&mainte));
}

TEST_F(SidePanelTest, TheLargeViewOfScreenZeroIsPlacedBesideThePanelDespiteItsOwnLock)
{
    // CreateForm fills the global pointer, through which the panel finds the large view. The test
    // frees the form at its end.
    CreateForm(ViewFormSub);
    ViewFormSub->show();
    panel().FormCreate(&panel());
    panel().SPB_Image->setDown(true);
    panel().SPB_Image->OnClick(panel().SPB_Image);
    EXPECT_EQ(ViewFormSub->x(), 256);
    panel().Panel_AppSelectDblClick(panel().Panel_AppSelect);
    EXPECT_EQ(ViewFormSub->x(), 0);
    // Locked where it was placed.
    ViewFormSub->move(500, 0);
    EXPECT_EQ(ViewFormSub->x(), 0);
    // Placed while hidden (as after a logout), it shows where it was placed.
    ViewFormSub->hide();
    panel().Panel_AppSelectDblClick(panel().Panel_AppSelect);
    EXPECT_TRUE(ViewFormSub->isVisible());
    EXPECT_EQ(ViewFormSub->x(), 256);
    // The pointer is cleared right after the form is freed, so that later tests do not reach a
    // dead window through it.
    ViewFormSub->Free();
    ViewFormSub = nullptr;
}

TEST_F(SidePanelTest, ASecondIonColumnKeepsTheMainWindowsWaferMapOffAfterEveryChoiceHere)
{
    // Starts from the live values, so that secondFIB is the only setting that changes.
    debugsettings::Values v = debugsettings::Live();
    v.secondFIB = true;
    debugsettings::SetLive(v);
    AppWindow service("Form_Service");
    AppWindow mainte("MainteForm");
    panel().FormCreate(&panel());
    // Service is pressed a second time after maintenance, so the rule is checked on first choices
    // and on a return to an earlier one.
    for (TKYRSpeedButton* b : { panel().SPB_Service, panel().SPB_Mainte, panel().SPB_Service }) {
        // The wafer map button is enabled again before each press, so each choice has to switch it
        // off itself and cannot rely on the previous one.
        Form_KyrMain->SPB_Linkage->setEnabled(true);
        b->setDown(true);
        b->OnClick(b);
        EXPECT_FALSE(Form_KyrMain->SPB_Linkage->isEnabled()) << b->objectName().toStdString();
    }
    // Only the application chosen last is withheld from the main window: service is off, and
    // maintenance is on offer again.
    EXPECT_FALSE(Form_KyrMain->SPB_Service->isEnabled());
    EXPECT_TRUE(Form_KyrMain->SPB_Mainte->isEnabled());
}

TEST_F(SidePanelTest, TheFirstShowingPutsTheLargeViewOnScreenZero)
{
    panel().FormCreate(&panel());
    panel().FormShow(&panel());
    EXPECT_EQ(panel().AppIndex, appsel::kImage);
    EXPECT_TRUE(panel().SPB_Image->Down());
    // The mode and the list have to agree: mode 3 goes with the main strip's MagList3, and the
    // side strip's combo box must hold the same items.
    EXPECT_EQ(panel().MagListMode, 3);
    EXPECT_EQ(panel().CbBox_Mag->Items(), Form_KyrMain->MagList3);
}

TEST_F(SidePanelTest, TheFirstShowingPutsDownTheDetectorTheColumnSelected)
{
    panel().FormCreate(&panel());
    // The simulated column is switched after FormCreate but before the first showing, because it
    // is the showing that reads which detector is selected.
    sim().setElectronDetector(false);
    panel().FormShow(&panel());
    auto* ion = panel().findChild<TSpeedButton*>(QStringLiteral("BtnDetecIon"));
    auto* electron = panel().findChild<TSpeedButton*>(QStringLiteral("BtnDetecElec"));
    // The buttons are looked up by name and may come back null, so both pointers are checked
    // before use.
    ASSERT_NE(ion, nullptr);
    ASSERT_NE(electron, nullptr);
    EXPECT_TRUE(ion->Down());
    EXPECT_FALSE(electron->Down());
}

TEST_F(SidePanelTest, ChoosingStartupOnScreenZeroLeavesItsScanToolsOff)
{
    panel().FormCreate(&panel());
    // Screen 0 starts on another application, so that choosing start-up is a real change.
    panel().AppIndex = appsel::kImage;
    panel().SPB_StartupSp->setDown(true);
    panel().SPB_StartupSp->OnClick(panel().SPB_StartupSp);
    EXPECT_EQ(panel().AppIndex, appsel::kStartup);
    EXPECT_FALSE(panel().SPB_Eye->isEnabled());
    EXPECT_FALSE(panel().SPB_Speed1->isEnabled());
    EXPECT_EQ(panel().AppDragLine, nullptr);
    EXPECT_FALSE(Form_KyrMain->SPB_StartupSp->isEnabled());
}

TEST_F(SidePanelTest, AltAndTheLeftButtonOnServiceRevealTheOptionPageAndAnyOtherReleaseHidesIt)
{
    AppWindow service("Form_Service");
    // The page control is a child of the service window and goes with it. Its second page starts
    // without a tab, which is the state the Alt click has to change.
    auto* pages = new TPageControl(&service);
    auto* stage = new TTabSheet(pages, QStringLiteral("Stage"));
    stage->setObjectName(QStringLiteral("TabSheetStage"));
    auto* option = new TTabSheet(pages, QStringLiteral("Option"));
    option->setObjectName(QStringLiteral("TabSheetOption"));
    option->setTabVisible(false);
    int changes = 0;
    pages->OnChange = [&](QObject*) { ++changes; };

    // Alt has to be the only modifier: together with Shift the page stays hidden.
    panel().SPB_Service->OnMouseUp(panel().SPB_Service, TMouseButton::mbLeft, Qt::AltModifier | Qt::ShiftModifier, 1, 1);
    EXPECT_FALSE(option->TabVisible());
    panel().SPB_Service->OnMouseUp(panel().SPB_Service, TMouseButton::mbLeft, Qt::AltModifier, 1, 1);
    EXPECT_TRUE(option->TabVisible());
    // The option page is made the active one before it is hidden, so the plain release also has to
    // move to another page, here the stage page.
    pages->setActivePage(option);
    panel().SPB_Service->OnMouseUp(panel().SPB_Service, TMouseButton::mbLeft, {}, 1, 1);
    EXPECT_FALSE(option->TabVisible());
    EXPECT_EQ(pages->ActivePage(), stage);
    // The counter runs from the start of the test, so the three releases and the page change made
    // from code add up to a single OnChange.
    EXPECT_EQ(changes, 1);
}

TEST_F(SidePanelTest, TheOleServerItemShowsTheServersWindow)
{
    // Forgets the calls made during set-up, so the list compared below holds only what the menu
    // item caused.
    sim().clearCalls();
    panel().OLEServer1->trigger();
    EXPECT_EQ(callsOf("ShowServerWindow"), QStringList { QStringLiteral("-1") });
}

// One screen of 2560 x 1440 holds both strips' windows side by side, and a
// window one strip shows may cover the other's: every press of an
// application button brings its window in front, also when its application
// was chosen already and its window was hidden since.
TEST_F(SidePanelTest, OnOneWideScreenEveryApplicationButtonBringsItsWindowInFront)
{
    // The monitors have to be set before FormCreate, which works out the panel's place from them.
    useMonitors(oneOf2560);
    panel().FormCreate(&panel());
    AppWindow startup("StartupForm");
    AppWindow linkage("FormLinkageApp");
    AppWindow factory("FactoryForm");
    AppWindow mainte("MainteForm");
    AppWindow service("Form_Service");
    AppWindow measure("MeasureForm");
    CreateForm(ViewForm);
    CreateForm(ViewFormSub);
    TForm_KyrMain& strip = *Form_KyrMain;
    // Start-up, wafer map and service are reachable from both strips through the same window, and
    // SPB_Factory and SPB_AutoProc of the main strip share the factory window. Each pair is
    // pressed, since each handler has to raise the window itself.
    const struct {
        TKYRSpeedButton* button;
        QWidget* window;
    } presses[] = {
        { panel().SPB_Image, ViewFormSub },
        { panel().SPB_StartupSp, &startup },
        { panel().SPB_Linkage, &linkage },
        { panel().SPB_Service, &service },
        { strip.SPB_Image, ViewForm },
        { strip.SPB_StartupSp, &startup },
        { strip.SPB_Linkage, &linkage },
        { strip.SPB_Factory, &factory },
        { strip.SPB_Service, &service },
        { strip.SPB_Mainte, &mainte },
        { strip.SPB_Measure, &measure },
        { strip.SPB_AutoProc, &factory },
    };
    RaiseOrder order;
    for (const auto& p : presses) {
        ASSERT_NE(p.button, nullptr);
        SCOPED_TRACE(p.button->objectName().toStdString() + " of " + p.button->window()->objectName().toStdString());
        // Maintenance comes in front from the other strip (or this one), then
        // the press.
        TKYRSpeedButton* cover = p.button->window() == &panel() ? strip.SPB_Mainte : panel().SPB_Mainte;
        // For the maintenance button itself the usual cover would be the very window under test,
        // so the side strip's large view is brought in front instead.
        if (p.window == &mainte)
            cover = panel().SPB_Image;
        userinput::SendClick(cover);
        // If the window were in front already, the press would prove nothing. The button must be
        // enabled too, since the other strip's choice can disable it.
        ASSERT_NE(order.top(), p.window);
        ASSERT_TRUE(p.button->isEnabled());
        userinput::SendClick(p.button);
        EXPECT_TRUE(p.window->isVisible());
        EXPECT_EQ(order.top(), p.window);
        // Hidden, and pressed again with its application still chosen.
        p.window->hide();
        // The application has not changed since the last press, so this click must show and raise
        // the window without relying on a change of selection.
        userinput::SendClick(p.button);
        EXPECT_TRUE(p.window->isVisible());
        EXPECT_EQ(order.top(), p.window);
    }
    ViewFormSub->Free();
    ViewFormSub = nullptr;
    ViewForm->Free();
    ViewForm = nullptr;
}

TEST_F(SidePanelTest, ItsStartupGoesWhereItsRuleSaysAndARunsProcessViewStaysInFrontOfIt)
{
    // With two monitors the window stands beside the panel, at 256. On 2560 pixels it stands past
    // the strip and window on the left: 256 + 1024 = 1280. On 1920 pixels the strips leave 1920 -
    // 512 = 1408, half of which is 704, so the window starts at 1920 - 256 - 704 = 960 and ends at
    // 1664, where the panel begins.
    const struct {
        QList<QRect> (*monitors)();
        int left;
        // The start-up window then lies over part of screen 1's process view.
        bool overProcessView;
    } cases[] = { { twoMonitors, 256, false }, { oneOf2560, 1280, false },
        // On one monitor too narrow for both strips each window keeps to its
        // strip's room, clear of the other strip's.
        { oneMonitor, 1920 - 256 - 704, false } };
    // As in VCL, a speed button needs a group index to stay down, and AllowAllUp so that the only
    // button of its group can be released again. Both are needed to switch between run and no run.
    TSpeedButton start;
    start.setGroupIndex(1);
    start.setAllowAllUp(true);
    ProcessViewAccess access;
    access.StartButton = [&start] { return &start; };
    SetProcessViewAccess(access);
    for (const auto& c : cases) {
        for (bool running : { false, true }) {
            SCOPED_TRACE(testing::Message() << c.monitors().first().width() << (running ? " during a run" : ""));
            useMonitors(c.monitors);
            // Run again in every pass, because the same panel has to be placed anew for the
            // monitors just set.
            panel().FormCreate(&panel());
            // The start-up window keeps a lock of its own where it was created,
            // at the left edge of the last monitor.
            AppWindow startup("StartupForm");
            // PlaceAndLock is given these flags and sets them. The move flag is checked again
            // after the click, to see that the panel moved the window and left it locked.
            bool moveLocked = false;
            bool sizeLocked = false;
            appsel::PlaceAndLock(&startup, QRect(c.monitors().last().left(), 0, 1024, 1024), moveLocked, sizeLocked);
            // Screen 1 shows the process view where its own strip put it.
            AppWindow factory("FactoryForm");
            Form_KyrMain->SPB_Factory->setDown(true);
            Form_KyrMain->SPB_Factory->OnClick(Form_KyrMain->SPB_Factory);
            ASSERT_EQ(Form_KyrMain->AppForm, &factory);
            start.setDown(running);
            // Resets screen 0 to another application, otherwise from the second pass on start-up
            // would count as chosen already.
            panel().AppIndex = appsel::kImage;
            RaiseOrder order;
            userinput::SendClick(panel().SPB_StartupSp);
            EXPECT_EQ(panel().AppIndex, appsel::kStartup);
            EXPECT_EQ(startup.x(), c.left);
            EXPECT_TRUE(moveLocked);
            // The expected overlap also decides the expected raise order: only a run whose process
            // view is partly covered would call for the process view on top, otherwise the
            // start-up window is.
            EXPECT_EQ(startup.geometry().intersects(factory.geometry()), c.overProcessView);
            // Pause and Start of a run stay within reach.
            EXPECT_EQ(order.top(), running && c.overProcessView ? static_cast<QWidget*>(&factory) : &startup);
        }
    }
    // Withdraws the access before start goes out of scope, since the installed function holds a
    // reference to that button.
    SetProcessViewAccess({});
}

TEST_F(SidePanelTest, OnAMonitorTooNarrowForBothStripsAWindowShownWithoutPlacingGoesBesideItsStrip)
{
    useMonitors(oneMonitor);
    panel().FormCreate(&panel());
    // The measure window opens where it was made, over the main strip.
    AppWindow measure("MeasureForm");
    // Position 0 lies over the main strip, which stands at the left here, so reaching x = 256
    // shows that the selection moved the window.
    measure.move(0, 0);
    userinput::SendClick(Form_KyrMain->SPB_Measure);
    EXPECT_EQ(Form_KyrMain->AppForm, &measure);
    EXPECT_EQ(measure.pos(), QPoint(256, 0));
    // Another window selected on screen 0 ends at the side panel.
    AppWindow linkage("FormLinkageApp");
    linkage.move(0, 0);
    panel().SelectApplication(appsel::kLinkage);
    EXPECT_EQ(linkage.pos(), QPoint(1920 - 256 - 704, 0));
    // The window was made 1024 wide and has to be narrowed: from x = 960 no more than 704 pixels
    // remain before the side panel at 1664.
    EXPECT_LE(linkage.frameGeometry().width(), 704);
}

TEST_F(SidePanelTest, TheStartupWindowsControlAreaIsUsableAgainOnceScreenZeroLeavesItOrScreenOneTakesIt)
{
    panel().FormCreate(&panel());
    // The form lives on the stack and is lent to the global pointer, which is cleared at the end
    // before the form is destroyed.
    TStartupForm startup;
    StartupForm = &startup;
    QWidget* panels[] = { startup.VacuumFormX1, startup.GroupBoxOptics, startup.GroupBoxHV, startup.GroupBoxStageAdrs };
    // Each row holds its own way of taking the start-up window from screen 0, so both run through
    // the same checks before and after.
    const struct {
        const char* name;
        std::function<void()> leave;
    } cases[] = {
        { "screen 0 turns to its large view", [this] { userinput::SendClick(panel().SPB_Image); } },
        // As the logout does.
        { "screen 1 takes the start-up window", [] { SelectMainApp(TMainApp::Startup); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both strips are put back to the large view directly, without their handlers, so the
        // second case does not start from what the first one left.
        Form_KyrMain->AppIndex = appsel::kImage;
        Form_KyrMain->SPB_StartupSp->setDown(false);
        panel().AppIndex = appsel::kImage;
        userinput::SendClick(panel().SPB_StartupSp);
        ASSERT_EQ(panel().AppIndex, appsel::kStartup);
        for (QWidget* w : panels)
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        c.leave();
        for (QWidget* w : panels)
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }
    StartupForm = nullptr;
}

TEST_F(SidePanelTest, TheStatusPageShowsTheStageAndTheLampsAndItsTimerRunsOnTheStatusAndDualScanPages)
{
    // Moved before the first showing, so that this position is what the first refresh has to
    // display. The labels show a thousandth of the value in eight characters with three decimals:
    // 12000.0 becomes two blanks and 12.000.
    KyrCom->MoveStageAll(12000.0, -3500.0, 1000.0, 0.0, 0.0, 1);
    panel().FormCreate(&panel());
    panel().FormShow(&panel());
    // The first showing refreshed the page once.
    EXPECT_EQ(panel().Label_AdrX->Caption(), QStringLiteral("  12.000"));
    EXPECT_EQ(panel().Label_AdrY->Caption(), QStringLiteral("  -3.500"));
    EXPECT_EQ(panel().Label_AdrZ->Caption(), QStringLiteral("   1.000"));
    EXPECT_FALSE(panel().SLabel_VacNow->Caption().trimmed().isEmpty());

    TPageControl& pages = *panel().PageCtrl_MultiOp;
    // The image page comes after each of the other two, so the timer is seen to stop from both and
    // not only to start.
    const struct {
        TTabSheet* page;
        bool timer;
    } cases[] = { { panel().Sheet_Status, true }, { panel().Sheet_ImageCtrl, false },
        { panel().Sheet_SharingScan, true }, { panel().Sheet_ImageCtrl, false } };
    for (const auto& c : cases) {
        pages.setActivePage(c.page);
        // The change handler is called by hand after the page is set, so the timer check does not
        // depend on setActivePage running it.
        panel().PageCtrl_MultiOpChange(&pages);
        EXPECT_EQ(panel().TimerMonitor->enabled(), c.timer) << qPrintable(c.page->objectName());
    }

    // A tick shows where the stage went since.
    KyrCom->MoveStageAll(-1500.0, 250.0, 1000.0, 0.0, 0.0, 1);
    // The timer was left stopped by the last page change, so this direct call stands for the tick
    // and the new position can come only from it.
    panel().TimerMonitorTimer();
    EXPECT_EQ(panel().Label_AdrX->Caption(), QStringLiteral("  -1.500"));
    EXPECT_EQ(panel().Label_AdrY->Caption(), QStringLiteral("   0.250"));
}

TEST_F(SidePanelTest, TheInfraredPopupBoxesOfBothStripsFollowEachOther)
{
    TCheckBox& mine = *panel().CheckBoxPopupIRView;
    TCheckBox& mains = *Form_KyrMain->CheckBoxPopupIRView;
    // Both boxes have to start ticked, so that each call below is a real change: first from the
    // side strip to the main one, then the other way.
    ASSERT_TRUE(mine.Checked());
    ASSERT_TRUE(mains.Checked());
    mine.setChecked(false);
    EXPECT_FALSE(mains.Checked());
    mains.setChecked(true);
    EXPECT_TRUE(mine.Checked());
}

TEST_F(SidePanelTest, TheStageGroupsOpenTheStageWindowsAndChooseTheHolderLimits)
{
    // The four windows are made here and not by the buttons, which only open what the global
    // pointers hold.
    FormStageControl = new TFormStageControl();
    Form_Search = new TForm_Search();
    StageLimit = new TStageLimit();
    FormSelectHolderTypeII = new TFormSelectHolderTypeII();
    panel().BtnOpenStageSearch->Click();
    EXPECT_TRUE(Form_Search->isVisible());
    panel().BtnOpenStgCtrl->Click();
    EXPECT_TRUE(FormStageControl->isVisible());
    // Hidden again, so that the double click on the group box has to show the window by itself.
    FormStageControl->hide();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(panel().GroupBoxStagePosi, &dbl);
    EXPECT_TRUE(FormStageControl->isVisible());

    // OK applies the holder's limits, "No Holder " lifts them, Cancel leaves them.
    const struct {
        int answer;
        bool enabled;
    } cases[] = { { mrOk, true }, { mrCancel, true }, { 3, false }, { mrCancel, false } };
    // The order of the rows matters: each cancel follows a different answer and must keep what
    // that answer set, first enabled, then disabled.
    for (const auto& c : cases) {
        // The answer is laid ready before the click, because the dialog asks for it while the
        // click is still being handled.
        testenv::dialogs().answer(c.answer);
        panel().BtnOpenStgLimitCtrl->Click();
        EXPECT_EQ(StageLimit->IsLimitEnabled(5), c.enabled) << c.answer;
        EXPECT_TRUE(FormSelectHolderTypeII->BtnCancel->isHidden());
    }
    // Deleted in the reverse order of their creation, after which all four globals are cleared.
    for (QWidget* w : std::initializer_list<QWidget*> { FormSelectHolderTypeII, StageLimit, Form_Search, FormStageControl })
        delete w;
    FormSelectHolderTypeII = nullptr;
    StageLimit = nullptr;
    Form_Search = nullptr;
    FormStageControl = nullptr;
}

TEST_F(SidePanelTest, TheDisplaySwitchesDrawScreenZerosOverlayAndTheMemoShowsItsPad)
{
    panel().FormCreate(&panel());
    panel().show();
    // The clicks below go to positions on the widgets, so the panel is shown and the page with the
    // boxes is brought to the front.
    panel().PageCtrl_MultiOp->setActivePage(panel().Sheet_Status);
    TKYRDispInfo overlay;
    TScratchPad pad;
    // Overlay and pad are lent to the panel in place of screen 0's own; they belong to this test
    // and are taken back before it ends.
    panel().AppDispInfo = &overlay;
    panel().AppScratchPad = &pad;
    auto* group = userinput::Get(&panel(), QStringLiteral("GpBox_DispInfo"));
    ASSERT_TRUE(group);
    EXPECT_EQ(static_cast<QGroupBox*>(group)->title(), QStringLiteral("Display Information "));
    auto* cross = qobject_cast<QCheckBox*>(userinput::Get(&panel(), QStringLiteral("CkBox_CrossMark")));
    ASSERT_TRUE(cross);
    EXPECT_TRUE(cross->isChecked()) << "ticked at design";

    // Each row pairs a box with the overlay query it must change, called through a member pointer,
    // so a box wired to the wrong item fails.
    const struct {
        const char* box;
        bool (TKYRDispInfo::*shown)() const;
    } cases[] = { { "CkBox_MicronBar", &TKYRDispInfo::DispMicronBar },
        { "CkBox_Coordinate", &TKYRDispInfo::DispCoordinate }, { "CkBox_Optics", &TKYRDispInfo::DispOptics },
        { "CkBox_DateTime", &TKYRDispInfo::DispDateTime }, { "CkBox_UserName", &TKYRDispInfo::DispUserName },
        { "CkBox_Title", &TKYRDispInfo::DispTitle } };
    // A click on the box's mark, as on its caption.
    const auto tick = [this](const char* name) {
        // An unknown name gives false instead of a null access, and the ASSERT at the call then
        // ends the test.
        QWidget* box = userinput::Get(&panel(), QLatin1String(name));
        return box && userinput::ClickAt(box, QPoint(8, box->height() / 2));
    };
    // These six boxes start unticked, so the first click switches the item on and the second off
    // again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        ASSERT_TRUE(tick(c.box));
        EXPECT_TRUE((overlay.*c.shown)());
        ASSERT_TRUE(tick(c.box));
        EXPECT_FALSE((overlay.*c.shown)());
    }
    // This box is ticked from the start, so the overlay is brought to the same state first and a
    // single click has to switch the item off.
    overlay.SetDispCrossMark(true);
    ASSERT_TRUE(tick("CkBox_CrossMark"));
    EXPECT_FALSE(overlay.DispCrossMark());

    // The memo shows the scratch pad; unticked in memo mode it returns to Measure.
    ASSERT_TRUE(tick("CkBox_Memo"));
    EXPECT_TRUE(overlay.DispMemo());
    EXPECT_FALSE(pad.isHidden());
    // Sets memo mode by hand, so that unticking the box has something to undo; the mouse action
    // must come back as 0.
    panel().MouseAction = 5;
    ASSERT_TRUE(tick("CkBox_Memo"));
    EXPECT_FALSE(overlay.DispMemo());
    EXPECT_TRUE(pad.isHidden());
    EXPECT_EQ(panel().MouseAction, 0);
    // Both pointers are cleared while the objects still exist, since the panel outlives this
    // test's local variables.
    panel().AppDispInfo = nullptr;
    panel().AppScratchPad = nullptr;
    panel().hide();
}

TEST_F(SidePanelTest, TheStartupScreenTakesTheMouseActionAndTheScanRotationAndTheLargeViewGivesThemBack)
{
    panel().FormCreate(&panel());
    panel().AppIndex = appsel::kImage;
    auto* rotation = panel().findChild<QGroupBox*>(QStringLiteral("GroupBoxScanRot"));
    ASSERT_TRUE(rotation);
    EXPECT_EQ(rotation->title(), QStringLiteral("Scan Rotation"));
    EXPECT_TRUE(rotation->isAncestorOf(panel().BtnScanRot));
    EXPECT_TRUE(rotation->isAncestorOf(panel().CbBox_ScanRotAngle));
    // Each control is checked by itself, because the rotation pair sits in one group box while the
    // mouse action group is separate.
    const QList<QWidget*> gated { panel().RdGroup_MouseAction, panel().BtnScanRot, panel().CbBox_ScanRotAngle };
    userinput::SendClick(panel().SPB_StartupSp);
    ASSERT_EQ(panel().AppIndex, appsel::kStartup);
    for (QWidget* w : gated)
        EXPECT_FALSE(w->isEnabled()) << qPrintable(w->objectName());
    userinput::SendClick(panel().SPB_Image);
    ASSERT_EQ(panel().AppIndex, appsel::kImage);
    for (QWidget* w : gated)
        EXPECT_TRUE(w->isEnabled()) << qPrintable(w->objectName());
}
