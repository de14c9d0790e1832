/*
 * Drives the large view as a user would and checks where each action ends up: in the screen
 * manager, the main window, the side panel, the overlay or the simulated instrument. A test sets
 * the mouse action through the screen manager, feeds mouse events straight to the drag line and
 * reads the result from the object that should have received it. The forms and KyrSysInfo are
 * globals shared by the tests, so the fixtures build them in a fixed order and take them down
 * again. A second fixture adds the overlay's properties dialog and the second image window.
 */
#include <QAction>
#include <QMenu>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/KYRDragLine.h"
#include "screens/annotation/KYRPropertyDlg_Scratch.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/view/DispInfoDlg.h"
#include "screens/view/ImageMainForm.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "stage/StageRotInputDlg.h"

namespace
{

class ViewFormTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        KyrSysInfo = new TKyrSysInfo();
        useMonitors(oneMonitor);
        // Starts from the live values and changes one, so the other debug settings stay as they
        // are; it has to happen before the view is created.
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0; // the real frame grabber, so the screens have their controls
        debugsettings::SetLive(v);
        CreateForm(ViewForm);
    }
    void TearDown() override
    {
        // Not every test makes the dialogs, and the retitling test frees the view itself, so each
        // global is checked first. KyrSysInfo goes after the forms, and the base fixture goes
        // last.
        if (KYRPropertyDlg_DispInfo)
            KYRPropertyDlg_DispInfo->Free();
        if (KYRPropertyDlg_Scratch)
            KYRPropertyDlg_Scratch->Free();
        if (ViewForm)
            ViewForm->Free();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        ScreenManagerTest::TearDown();
    }
    TViewForm& view() { return *ViewForm; }
    static void login(int level) { KyrSysInfo->Login(QStringLiteral("user"), 1, static_cast<uint8_t>(level)); }
    // The numbers are those of viewparts::MouseActionKind, for example 0 for measuring and 4 for
    // the scan area; the memo test also uses 5.
    void action(uint8_t mode) { sm().SetMouseActionOfForm(&view(), mode); }
    // A left drag on the drag line from one pixel to another.
    void drag(QPoint from, QPoint to)
    {
        // Calls the layer directly, with no window system events in between. Equal start and end
        // points make a plain click.
        TKYRDragLine* d = view().DragLine;
        d->MouseDown(Qt::LeftButton, {}, from.x(), from.y());
        d->MouseMove({}, to.x(), to.y());
        d->MouseUp(Qt::LeftButton, {}, to.x(), to.y());
    }
};

TEST_F(ViewFormTest, IsMadeLockedWithItsOverlaysOnTheScreenOnesControl)
{
    EXPECT_EQ(view().MoveLocked, 1);
    EXPECT_EQ(view().SizeLocked, 1);
    EXPECT_EQ(view().AxGenA1_org->size(), QSize(1000, 1000));
    EXPECT_EQ(view().AxGenA1_org->DisplayId(), 0x101);
    EXPECT_EQ(view().DragLine->ActionStyle(), TActionStyle::maSinglePoint);
    EXPECT_EQ(view().DragLine->ImageInfo, view().ImageInfo.get());
    EXPECT_EQ(view().DispInfo->CrossMarkColor(), QColor(0, 128, 128));
    EXPECT_FALSE(view().GammaCaribration->isVisible());
    EXPECT_EQ(sm().GetMainScreenCtrl()->ScanCtrl, view().AxGenA1_org);
    EXPECT_EQ(Form_KyrMain->AppDragLine, view().DragLine);

    view().show();
    const QPoint at = view().pos();
    // The same move is made twice, first locked and then unlocked, so only the lock can account
    // for the different outcome.
    view().move(at + QPoint(40, 40));
    EXPECT_EQ(view().pos(), at);
    view().MoveLocked = 0;
    view().move(at + QPoint(40, 40));
    EXPECT_EQ(view().pos(), at + QPoint(40, 40));

    view().FormDblClick();
    EXPECT_EQ(view().DispInfo->CrossMarkColor(), QColor(255, 0, 0));
}

TEST_F(ViewFormTest, AStageRotationDragOpensTheDialogWithItsAngleOnlyFromSixPixels)
{
    StageRotInputDlg = new TStageRotInputDlg();
    StageRotInputDlg->DoCreate();
    float proposed = 0.0f;
    bool absolute = true;
    int shown = 0;
    // Stands in for the user: notes what the dialog holds at the moment it is shown, then cancels
    // it, so no rotation is confirmed.
    testenv::dialogs().onModal = [&](QWidget* w) {
        if (w == StageRotInputDlg) {
            ++shown;
            proposed = StageRotInputDlg->RotationValue;
            absolute = StageRotInputDlg->RotationAbsolute;
        }
        return mrCancel;
    };
    action(1);
    view().DragLine->SetActionStyle(TActionStyle::maDrag);
    // 5 pixels across and 3 up are both below kClickPixels (6), so this counts as a click. The
    // next drag covers 100 each way.
    drag({ 500, 500 }, { 505, 497 });
    EXPECT_EQ(shown, 0) << "a click opens nothing";
    drag({ 500, 500 }, { 600, 400 });
    EXPECT_EQ(shown, 1);
    EXPECT_FLOAT_EQ(proposed, static_cast<float>(view().DragLine->Angle));
    EXPECT_NE(proposed, 0.0f);
    EXPECT_FALSE(absolute) << "the angle is proposed as a turn from where the stage stands";
    // The hook holds references to this test's local variables, so it must be gone before they
    // are.
    testenv::dialogs().onModal = {};
    delete StageRotInputDlg;
    StageRotInputDlg = nullptr;
}

TEST_F(ViewFormTest, MeasureDragsMeasureForLevelThreeOnly)
{
    action(0);
    view().DragLine->SetActionStyle(TActionStyle::maDrag);
    // The lower level comes first, while MeasuredLength still has its initial 0.0; after a
    // successful measurement the check for zero would mean nothing.
    login(2);
    drag({ 100, 100 }, { 400, 500 });
    EXPECT_EQ(view().MeasuredLength, 0.0);
    login(3);
    drag({ 100, 100 }, { 400, 500 });
    // 300 pixels across and 400 down make a line of 500 pixels, which the display pitch turns into
    // the drag line's units.
    EXPECT_DOUBLE_EQ(view().MeasuredLength, 500.0 * view().ImageInfo->GetDispPitch());
}

TEST_F(ViewFormTest, ZoomInTwiceGivesFourAndRefreshReturnsToOne)
{
    action(3);
    // Each click multiplies the ratio by kZoomFactor: 1 to 2, then 2 to 4. The two different
    // points show that the ratio does not depend on where the click falls.
    drag({ 600, 400 }, { 600, 400 });
    drag({ 500, 500 }, { 500, 500 });
    EXPECT_DOUBLE_EQ(view().ImageInfo->ZoomRatio, 4.0);
    view().RefreshImage1Click();
    EXPECT_DOUBLE_EQ(view().ImageInfo->ZoomRatio, 1.0);
}

TEST_F(ViewFormTest, AScanAreaDragOnTheFirstOfTwoMonitorsGoesToTheSidePanelsScreen)
{
    useMonitors(twoMonitors);
    view().MoveLocked = 0;
    view().move(0, 0);
    action(4);
    view().DragLine->SetActionStyle(TActionStyle::maSquare);
    // From 100 left and 100 up of the centre to 100 right and 200 down.
    const QRect area(QPoint(-100, -100), QPoint(100, 200));
    // Areas are offsets from the centre pixel 500, counted downwards in y: 400 - 500 = -100 and
    // 700 - 500 = 200.
    drag({ 400, 400 }, { 600, 700 });
    EXPECT_EQ(sm().GetScanAreaRect(0), area);
    EXPECT_TRUE(Form_KyrMainSub->SPB_ReduceScan->Down());
    EXPECT_NE(sm().GetScanAreaRect(1), area);

    // At x = 1300 the window stands on the second monitor, so the same mouse action now belongs to
    // screen 1.
    view().move(1300, 0);
    action(4); // the main window's screen now
    // Starts at 410 and not 400, so the left edge becomes -90 and the two screens' areas can be
    // told apart.
    drag({ 410, 400 }, { 600, 700 });
    EXPECT_EQ(sm().GetScanAreaRect(1), QRect(QPoint(-90, -100), QPoint(100, 200)));
    EXPECT_TRUE(Form_KyrMain->SPB_ReduceScan->Down());
    EXPECT_EQ(sm().GetScanAreaRect(0), area) << "the side panel's area stays";

    // 2 and 3 pixels stay below the click tolerance, so the area of the previous drag must
    // survive.
    drag({ 300, 300 }, { 302, 303 });
    EXPECT_EQ(sm().GetScanAreaRect(1), QRect(QPoint(-90, -100), QPoint(100, 200))) << "a click marks no area";
}

TEST_F(ViewFormTest, ADoubleClickOnTheDragLineCentresItsPointThroughTheMainWindow)
{
    view().DragLine->SetPoint(700, 300);
    // Drops the calls made while the windows were set up, so the count below covers the double
    // click alone.
    SimInstrument::instance().clearCalls();
    view().DragLineDblClick();
    EXPECT_EQ(Form_KyrMain->CenterDragLine, view().DragLine);
    EXPECT_EQ(callsOf("MoveXYRelative").size(), 1) << "the stage takes what the beam leaves of the offset";
}

TEST_F(ViewFormTest, ASpotClickParksTheBeamAtTheDacPositionXThenYThenMode)
{
    action(6);
    drag({ 600, 400 }, { 600, 400 });
    // The click lies 100 pixels right of the centre and 100 above it. X is added to the DAC
    // centre, while the upward offset is subtracted from it in y.
    EXPECT_EQ(Form_KyrMain->SpotX, 100 * sm().DacStepX + sm().DacCentreX);
    EXPECT_EQ(Form_KyrMain->SpotY, sm().DacCentreY - 100 * sm().DacStepY);
    EXPECT_EQ(Form_KyrMain->SpotMode, 0);
}

TEST_F(ViewFormTest, TheMenuNamesTheFiltersByUserLevel)
{
    const struct {
        int level;
        const char *menu, *apply, *para;
        uint8_t mode;
    } cases[] = { { 1, "Edge Empasis", "Normal", "Hard", 0 }, { 3, "Unsharp Mask", "Apply", "Parameter", 1 },
        { 4, "Edge Empasis", "Normal", "Hard", 0 } };
    // Level 4 sits in the table to show that the unsharp captions belong to level 3 alone and not
    // to every level from 3 up.
    for (const auto& c : cases) {
        login(c.level);
        view().PopupMenuViewPopup();
        EXPECT_EQ(view().MenuUnsharp->title(), QLatin1String(c.menu)) << c.level;
        EXPECT_EQ(view().UnsharpApply->text(), QLatin1String(c.apply)) << c.level;
        EXPECT_EQ(view().UnsharpPara->text(), QLatin1String(c.para)) << c.level;
        EXPECT_EQ(view().UnsharpMode(), c.mode) << c.level;
    }
    view().ApplyUserLevel(2);
    EXPECT_FALSE(view().Properties->isVisible());
    // Level 5 is not handled and leaves the entry as it was. It follows level 2, so the entry must
    // still be hidden.
    view().ApplyUserLevel(5);
    EXPECT_FALSE(view().Properties->isVisible());
    view().ApplyUserLevel(4);
    EXPECT_TRUE(view().Properties->isVisible());
}

TEST_F(ViewFormTest, InformationItemsFollowTheMainWindowsBoxOrSwitchTheOverlay)
{
    // Without the main window's box the menu switches the overlay itself.
    auto* realCross = Form_KyrMain->findChild<TCheckBox*>(QStringLiteral("CkBox_CrossMark"));
    // Renaming the box keeps a search by object name from finding it; the name is put back below
    // for the second half.
    if (realCross)
        realCross->setObjectName(QStringLiteral("hidden for this test"));
    view().PopupMenuViewPopup();
    EXPECT_FALSE(view().MenuCrossMark->isChecked());
    view().MenuCrossMarkClick();
    EXPECT_TRUE(view().DispInfo->DispCrossMark());
    view().PopupMenuViewPopup();
    EXPECT_TRUE(view().MenuCrossMark->isChecked());
    if (realCross)
        realCross->setObjectName(QStringLiteral("CkBox_CrossMark"));

    // With the box the menu works the box, and shows its state.
    auto* box = Form_KyrMain->findChild<TCheckBox*>(QStringLiteral("CkBox_Title"));
    if (!box) {
        box = new TCheckBox(Form_KyrMain);
        box->setObjectName(QStringLiteral("CkBox_Title"));
    }
    const bool before = box->Checked();
    view().MenuTitleClick();
    EXPECT_NE(box->Checked(), before);
    view().PopupMenuViewPopup();
    EXPECT_EQ(view().MenuTitle->isChecked(), box->Checked());
}

TEST_F(ViewFormTest, ScreenOnesReducedAreaIsFramedOnTheView)
{
    ASSERT_EQ(sm().ReduceAreaFrame1, view().Shape_ReduceArea);
    sm().SetReducedScan(1, true);
    EXPECT_FALSE(view().Shape_ReduceArea->isHidden());
    sm().ApplyScanArea(1, QRect(QPoint(-50, -40), QPoint(49, 39)), false);
    // The area runs from -50 to 49 and from -40 to 39, both ends included, so it is 100 by 80; the
    // frame is 2 pixels larger each way.
    EXPECT_EQ(view().Shape_ReduceArea->size(), QSize(102, 82));
    sm().SetReducedScan(1, false);
    EXPECT_TRUE(view().Shape_ReduceArea->isHidden());
}

TEST_F(ViewFormTest, TheGrabberSwitchClosesAndReopensTheViewsBoard)
{
    sm().ReinitGrabber(false);
    EXPECT_FALSE(view().AxGenA1_org->BoardAvailable());
    sm().ReinitGrabber(true);
    EXPECT_TRUE(view().AxGenA1_org->BoardAvailable());
    // Both directions count as a reinitialisation, the one to the virtual grabber as well as the
    // one back.
    EXPECT_EQ(view().GrabberReinits, 2);
}

TEST_F(ViewFormTest, TheMemoToolsWorkOnTheViewsPadInMemoModeAndSendItBackToMeasure)
{
    // The dialog has to exist before the hooks are installed, because they connect the view to
    // windows already made.
    CreateForm(KYRPropertyDlg_Scratch);
    InstallViewHooks();
    action(0);
    EXPECT_EQ(KYRPropertyDlg_Scratch->MemoPadSource(), nullptr);
    action(5);
    EXPECT_EQ(KYRPropertyDlg_Scratch->MemoPadSource(), view().ScratchPad);
    // Only a window on screen is sent back.
    Form_KyrMain->show();
    KYRPropertyDlg_Scratch->ReturnToMeasure();
    EXPECT_EQ(sm().GetMouseActionOfForm(&view()), 0);
}

TEST_F(ViewFormTest, StartScanOfTheViewStartsItsLiveScan)
{
    sm().StartScanOfForm(&view(), 0);
    EXPECT_NE(view().AxGenA1_org->IsScanning(), 0);
    // Ends the live scan this test started before the fixture frees the view.
    view().AxGenA1_org->StopScanning();
}

class DispInfoDlgTest : public ViewFormTest
{
protected:
    void SetUp() override
    {
        ViewFormTest::SetUp();
        CreateForm(KYRPropertyDlg_DispInfo);
        CreateForm(ViewFormSub);
        // Puts the fixture's own overlay in the side panel's place, so a test can see what the
        // dialog does to the other screen.
        Form_KyrMainSub->AppDispInfo = &sideOverlay;
    }
    void TearDown() override
    {
        // The side panel must let go of sideOverlay, which dies with the fixture. The dialog
        // itself is freed by the base TearDown.
        Form_KyrMainSub->AppDispInfo = nullptr;
        ViewFormSub->Free();
        ViewFormSub = nullptr;
        ViewFormTest::TearDown();
    }
    TKYRDispInfo sideOverlay;
};

TEST_F(DispInfoDlgTest, APresetSetsTheScaleAndShowsTheNumberOnBothScreens)
{
    TKYRPropertyDlg_DispInfo& d = *KYRPropertyDlg_DispInfo;
    d.RadioGroup_MagSelect->setItemIndex(2);
    EXPECT_DOUBLE_EQ(view().DispInfo->MagFactorAt1000(), 180.0);
    EXPECT_TRUE(view().DispInfo->DispMagNumber());
    EXPECT_TRUE(sideOverlay.DispMagNumber());
    EXPECT_FALSE(d.NumEdit_MagFactor->isEnabled());

    d.RadioGroup_MagSelect->setItemIndex(3);
    // Item 0 takes the number off both overlays, yet a scale stays set: 150 after these two steps.
    d.RadioGroup_MagSelect->setItemIndex(0);
    EXPECT_FALSE(view().DispInfo->DispMagNumber());
    EXPECT_FALSE(sideOverlay.DispMagNumber());
    EXPECT_DOUBLE_EQ(view().DispInfo->MagFactorAt1000(), 150.0);

    d.RadioGroup_MagSelect->setItemIndex(4);
    EXPECT_TRUE(d.NumEdit_MagFactor->isEnabled());
    d.NumEdit_MagFactor->setDoubleValue(512.0);
    // Calls the exit handler by hand, since setting the value from code does not move the focus
    // out of the field.
    d.NumEdit_MagFactorExit(nullptr);
    EXPECT_DOUBLE_EQ(view().DispInfo->MagFactorAt1000(), 512.0);
    ASSERT_NE(ViewFormSub->FDispInfo, nullptr);
    EXPECT_DOUBLE_EQ(ViewFormSub->FDispInfo->MagFactorAt1000(), 512.0) << "the second image window scales alike";
}

} // namespace

TEST_F(ViewFormTest, TheMainWindowRetitlesTheLargeViewsImage)
{
    Form_KyrMain->SetImageTitle(QStringLiteral("Lot 42 via"));
    EXPECT_EQ(view().ImageInfo->Title, "Lot 42 via");
    ViewForm->Free();
    // There is nothing to compare here; the test passes if the call returns without touching the
    // freed view.
    Form_KyrMain->SetImageTitle(QStringLiteral("nobody to tell")); // no view: nothing happens
}
