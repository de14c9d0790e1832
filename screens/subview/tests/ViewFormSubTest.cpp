/*
 * Exercises the secondary view against a simulated instrument and canned dialog answers, and the
 * SEM monitor strip on its own. The view fixture builds the form on top of the screen manager's
 * fixture; its helpers call the mouse handlers of the drag line and the frames directly, while the
 * memo test sends clicks and drags through the widgets. Expected positions are in image pixels,
 * with (500, 500) as the centre from which scan areas and beam spots are measured. A test that
 * makes a further global form frees it at its end or leaves that to TearDown. The strip's fixture
 * needs just a bare host widget.
 */
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QRadioButton>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "linkage/map/DefectMap.h"
#include "linkage/window/LinkageForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/KYRDragLine.h"
#include "screens/annotation/KYRPropertyDlg_Scratch.h"
#include "screens/annotation/KYRScratchPad.h"
#include "screens/dblcursor/DoubleCursorManager.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/subview/SEMMonitorImage.h"
#include "screens/view/ImageMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "platform/testing/UserInput.h"
#include "stage/PmemPanel.h"
#include "stage/StageRotInputDlg.h"

namespace
{

class ViewFormSubTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        KyrSysInfo = new TKyrSysInfo();
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0; // the real frame grabber, so the screens have their controls
        debugsettings::SetLive(v);
        // The form comes last, so that it is built with the user data and the debug settings above
        // already in place.
        CreateForm(ViewFormSub);
    }
    void TearDown() override
    {
        // These two forms exist just in the tests that create them, hence the null checks; they go
        // before the view they work with.
        if (FormDoubleCursorManager)
            FormDoubleCursorManager->Free();
        if (FactoryForm)
            FactoryForm->Free();
        ViewFormSub->Free();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        ScreenManagerTest::TearDown();
    }
    TViewFormSub& view() { return *ViewFormSub; }
    void action(uint8_t mode) { sm().SetMouseActionOfForm(&view(), mode); }
    void drag(QPoint from, QPoint to)
    {
        // The handlers are called directly, without Qt events. Equal start and end points make a
        // click.
        TKYRDragLine* d = view().FDragLine;
        d->MouseDown(Qt::LeftButton, {}, from.x(), from.y());
        d->MouseMove({}, to.x(), to.y());
        d->MouseUp(Qt::LeftButton, {}, to.x(), to.y());
    }
    // A press on a frame at a point of the image, moved by (dx, dy), released.
    void dragFrame(TReferenceFrame* f, QPoint imagePoint, QPoint by)
    {
        // The frame's handlers take coordinates relative to the frame, so its position is
        // subtracted once, at the press. Move and release both use the offset from that starting
        // place, which holds because there is a single move.
        const QPoint p = imagePoint - f->pos();
        f->OnMouseDown(Qt::LeftButton, p.x(), p.y());
        const QPoint q = p + by;
        f->OnMouseMove(q.x(), q.y());
        f->OnMouseUp(Qt::LeftButton, q.x(), q.y());
    }
};

TEST_F(ViewFormSubTest, FramesStartHiddenAtTheirPlacesAndTheScreenHooksAreConnected)
{
    EXPECT_EQ(view().FMonitFrame->geometry(), QRect(299, 449, 100, 100));
    EXPECT_EQ(view().FRefFrame->geometry(), QRect(599, 449, 100, 100));
    EXPECT_EQ(view().FTemplateFrame->geometry(), QRect(399, 299, 200, 100));
    EXPECT_TRUE(view().FMonitFrame->isHidden());
    EXPECT_EQ(view().FTemplateFrame->Caption, QStringLiteral("Template Area"));
    EXPECT_EQ(sm().ReduceAreaFrame0, view().Shape_ReduceArea);
    EXPECT_EQ(sm().GetSubScreenCtrl()->DragLine, view().FDragLine);
    EXPECT_TRUE(view().FLockPosition && view().FLockSize);

    // The reduced-area frame is driven through the screen manager here, which shows that the
    // pointer registered with it really controls the view's shape.
    sm().SetReducedScan(0, true);
    EXPECT_FALSE(view().Shape_ReduceArea->isHidden());
    sm().SetReducedScan(0, false);
    EXPECT_TRUE(view().Shape_ReduceArea->isHidden());

    view().ShowReferenceFrames();
    EXPECT_FALSE(view().FRefFrame->isHidden());
    view().HideReferenceFrames();
    EXPECT_TRUE(view().FRefFrame->isHidden());
}

TEST_F(ViewFormSubTest, SavePositionRegistersTheStageWithAThumbnailOfScreenZero)
{
    PmForm = new TPmForm();
    PmForm->DoCreate();
    PmForm->LoadFolder(QDir(testenv::root()).filePath(QStringLiteral("memo")));
    // The answer is queued before the menu item is triggered, because the dialog is answered
    // during the trigger call.
    testenv::dialogs().answer(mrYes);
    view().MenuSavePosition->trigger();
    ASSERT_EQ(PmForm->Entries.size(), 1u);
    EXPECT_EQ(PmForm->SelectedScreen, stSub);
    EXPECT_TRUE(QFileInfo::exists(PmForm->Folder + QStringLiteral("posmem.tab")));
    // PmForm is a global that TearDown does not handle, so the test deletes it and clears the
    // pointer for the tests that follow.
    delete PmForm;
    PmForm = nullptr;
}

TEST_F(ViewFormSubTest, APressTakesAFrameNearItsOutlineButNotDeepInside)
{
    struct Case {
        QPoint at; // relative to the monitor frame
        bool taken;
    };
    // The frame is 100 x 100. A point 15 pixels inside the top edge or 15 outside the left one is
    // taken, and so is one 20 beyond the bottom right corner in both directions; 21 below the
    // bottom edge is too far, and the middle is 50 away from each edge.
    const Case cases[] = { { { 50, 50 }, false }, { { 50, 15 }, true }, { { -15, 50 }, true },
        { { 50, 121 }, false }, { { 120, 120 }, true } };
    for (const Case& c : cases)
        EXPECT_EQ(TViewFormSub::IsOnFrameBorder(view().FMonitFrame, c.at.x(), c.at.y()), c.taken) << c.at.x() << ',' << c.at.y();

    // This point is (349, 499) on the image, which is not near the outline of the other two frames
    // either, so no frame is selected.
    view().MonitFrameMouseDown(Qt::LeftButton, 50, 50);
    EXPECT_FALSE(view().FFrameDragging);
    EXPECT_FALSE(view().FMonitFrame->Selected);
}

TEST_F(ViewFormSubTest, APressForwardedFromTheMonitorFrameThatHitsTheTemplateDragsTheTemplate)
{
    // (450, 300) is on the template frame's top edge, far from the monitor frame.
    const QPoint p = QPoint(450, 300) - view().FMonitFrame->pos();
    // In the monitor frame's coordinates the point is (151, -149). The handler has to turn it back
    // into an image point to find the template under it.
    view().MonitFrameMouseDown(Qt::LeftButton, p.x(), p.y());
    EXPECT_TRUE(view().FTemplateFrame->Selected);
    EXPECT_FALSE(view().FMonitFrame->Selected);
    EXPECT_TRUE(view().FFrameDragging);
    // Moving over the (unselected) monitor frame drags the selected one.
    view().MonitFrameMouseMove(p.x() + 30, p.y() + 40);
    // The template started at (399, 299) and moves by the full (30, 40). The press was 49 pixels
    // from the middle of the top edge, so it moves the frame and does not resize it.
    EXPECT_EQ(view().FTemplateFrame->pos(), QPoint(429, 339));
    // The release position plays no part in ending the drag, so any point will do.
    view().MonitFrameMouseUp(Qt::LeftButton, 0, 0);
    EXPECT_FALSE(view().FFrameDragging);
}

TEST_F(ViewFormSubTest, ResizingStopsAtTwentyPixelsFromEveryCornerAndEdge)
{
    TReferenceFrame* f = view().FMonitFrame; // 299, 449, 100 x 100
    struct Case {
        const char* grip;
        QPoint at; // image point of the grip
        QPoint by;
        QRect expected;
    };
    // The opposite side stays put: dragging the top left corner by 80 brings the left edge from
    // 299 to 379 while the right one stays at 399, leaving 20. With 81 the width would be 19, and
    // the whole drag is refused, including the vertical 50 that would have fitted.
    const Case cases[] = {
        { "top-left", { 299, 449 }, { 80, 80 }, { 379, 529, 20, 20 } },
        { "top-left too far", { 299, 449 }, { 81, 50 }, { 299, 449, 100, 100 } },
        { "bottom-right", { 399, 549 }, { -80, -80 }, { 299, 449, 20, 20 } },
        { "top-right", { 399, 449 }, { -80, 80 }, { 299, 529, 20, 20 } },
        { "bottom-left", { 299, 549 }, { 80, -80 }, { 379, 449, 20, 20 } },
        { "top middle", { 349, 449 }, { 0, 80 }, { 299, 529, 100, 20 } },
        { "bottom middle", { 349, 549 }, { 0, -80 }, { 299, 449, 100, 20 } },
        { "left middle", { 299, 499 }, { 80, 0 }, { 379, 449, 20, 100 } },
        { "right middle", { 399, 499 }, { -80, 0 }, { 299, 449, 20, 100 } },
        { "right middle grows", { 399, 499 }, { 50, 0 }, { 299, 449, 150, 100 } },
    };
    for (const Case& c : cases) {
        // Each case starts from the same geometry, so that one result does not carry over into the
        // next; dragFrame reads the position after this reset.
        f->setGeometry(299, 449, 100, 100);
        dragFrame(f, c.at, c.by);
        EXPECT_EQ(f->geometry(), c.expected) << c.grip;
    }
}

TEST_F(ViewFormSubTest, AMovedFrameIsPulledBackInsideTheImage)
{
    TReferenceFrame* f = view().FRefFrame; // 599, 449, 100 x 100
    // The grip is 21 pixels below the corner and 29 above the edge's middle, so the press moves
    // the frame. It would land at (1199, 1349) and is held at 900, the last place where 100 pixels
    // fit into an image 1000 wide and high.
    dragFrame(f, { 599, 470 }, { 600, 900 }); // the left edge, off its middle
    EXPECT_EQ(f->geometry(), QRect(900, 900, 100, 100));
    // The frame now stands at (900, 900), so the press is 30 below its corner and again clear of
    // the edge's middle at 950.
    dragFrame(f, { 900, 930 }, { -1500, -1500 });
    EXPECT_EQ(f->geometry(), QRect(0, 0, 100, 100));
}

TEST_F(ViewFormSubTest, ClicksDoNothingInRotationAndAreaModesWhereDragsRotateAndMarkButZoomAndSpotUseTheStart)
{
    StageRotInputDlg = new TStageRotInputDlg();
    StageRotInputDlg->DoCreate();
    QList<float> proposals;
    // The rotation dialog is not run: its proposed value is recorded and the dialog answered with
    // Cancel. Any other modal window is cancelled too, without being recorded.
    testenv::dialogs().onModal = [&](QWidget* w) {
        if (w == StageRotInputDlg)
            proposals << StageRotInputDlg->RotationValue;
        return mrCancel;
    };
    const QRect areaBefore = sm().GetScanAreaRect(0);
    view().FDragLine->SetActionStyle(TActionStyle::maDrag);
    // A movement of 5 pixels each way still counts as a click, so neither the rotation mode (1)
    // nor the area mode (4) may react to it.
    for (uint8_t mode : { 1, 4 }) {
        action(mode);
        drag({ 500, 500 }, { 505, 495 });
    }
    EXPECT_TRUE(proposals.isEmpty());
    EXPECT_EQ(sm().GetScanAreaRect(0), areaBefore);
    action(1);
    drag({ 500, 500 }, { 600, 400 });
    ASSERT_EQ(proposals.size(), 1);
    EXPECT_FLOAT_EQ(proposals.first(), static_cast<float>(view().FDragLine->Angle));
    // The handler refers to the local list of proposals and must be removed before that list goes
    // out of scope.
    testenv::dialogs().onModal = {};
    delete StageRotInputDlg;
    StageRotInputDlg = nullptr;

    // On monitor 0 of two the dragged area is screen 0's.
    action(4);
    drag({ 400, 400 }, { 600, 700 });
    // The corners are taken relative to the image centre: 400 - 500 = -100 and 700 - 500 = 200,
    // with y still counted downwards.
    EXPECT_EQ(sm().GetScanAreaRect(0), QRect(QPoint(-100, -100), QPoint(100, 200)));

    view().FDragLine->SetActionStyle(TActionStyle::maSinglePoint);
    action(3);
    // Zooming takes its point from where the drag starts, so a press and release on one spot is
    // enough to double the ratio.
    drag({ 600, 400 }, { 600, 400 });
    EXPECT_DOUBLE_EQ(view().FImageInfo->ZoomRatio, 2.0);
    view().RefreshImage1Click();
    EXPECT_DOUBLE_EQ(view().FImageInfo->ZoomRatio, 1.0);

    // The view sits on monitor 0 of two: screen 0, the side window's tools.
    action(6);
    drag({ 600, 400 }, { 600, 400 });
    // The click is 100 pixels right of the centre and 100 above it, so x adds 100 DAC steps to the
    // centre value and y takes 100 away.
    EXPECT_EQ(Form_KyrMainSub->SpotX, 100 * sm().DacStepX + sm().DacCentreX);
    EXPECT_EQ(Form_KyrMainSub->SpotY, sm().DacCentreY - 100 * sm().DacStepY);
}

TEST_F(ViewFormSubTest, ADoubleClickOnTheDragLineCentresItsPointThroughTheMainWindow)
{
    view().FDragLine->SetPoint(300, 700);
    // Calls recorded while the fixture was set up are dropped, so that the count below covers the
    // double click alone.
    SimInstrument::instance().clearCalls();
    view().DragLineDblClick();
    EXPECT_EQ(Form_KyrMain->CenterDragLine, view().FDragLine);
    EXPECT_EQ(callsOf("MoveXYRelative").size(), 1) << "the stage takes what the beam leaves of the offset";
}

TEST_F(ViewFormSubTest, BelowLevelThreeTheFilterMenuIsEdgeEmphasisAndMeasureCallsNothing)
{
    struct Case {
        int level;
        const char* menu;
        const char* apply;
        const char* para;
    };
    // The same three menu items are relabelled each time the popup opens, so the login must come
    // before PopupMenuViewPopup.
    for (const Case& c : { Case { 2, "Edge Empasis", "Normal", "Hard" }, Case { 3, "Unsharp Mask", "Apply", "Parameter" } }) {
        KyrSysInfo->Login(QStringLiteral("user"), 1, static_cast<uint8_t>(c.level));
        view().PopupMenuViewPopup();
        EXPECT_EQ(view().unsharpMask->title(), QLatin1String(c.menu)) << c.level;
        EXPECT_EQ(view().UnsharpApply->text(), QLatin1String(c.apply)) << c.level;
        EXPECT_EQ(view().UnsharpParam->text(), QLatin1String(c.para)) << c.level;
    }
    EXPECT_FALSE(view().MenuAppendImageToKRF->isVisible());

    KyrSysInfo->Login(QStringLiteral("user"), 1, 2);
    action(0);
    view().FDragLine->SetActionStyle(TActionStyle::maDrag);
    drag({ 100, 100 }, { 400, 500 });
    EXPECT_EQ(view().MeasuredLength, 0.0);
    // The mouse action is not chosen again after this login, so the same drag gives a length
    // purely because the level is now 3; the level has to be looked up when the drag happens.
    KyrSysInfo->Login(QStringLiteral("user"), 1, 3);
    drag({ 100, 100 }, { 400, 500 });
    EXPECT_GT(view().MeasuredLength, 0.0);
}

TEST_F(ViewFormSubTest, TheDoubleCursorFollowsThePointerOntoTheProcessingView)
{
    CreateForm(FactoryForm);
    CreateForm(FormDoubleCursorManager);
    TFormDoubleCursorManager& dc = *FormDoubleCursorManager;
    dc.KyrBtnStartAlign->setDown(true);
    dc.KyrBtnStartAlign->Click();
    // Presses on the view in alignment mode become its marks.
    for (QPoint p : { QPoint(100, 100), QPoint(300, 100), QPoint(100, 300) })
        view().FDragLine->MouseDown(Qt::LeftButton, {}, p.x(), p.y());
    EXPECT_EQ(view().FDragLine->AlignMarkCount(), 3);
    // Each mark lies 50 to the right of and 20 below the one pressed on the view in the same turn,
    // so the alignment is a plain shift without scaling or rotation.
    for (QPoint p : { QPoint(150, 120), QPoint(350, 120), QPoint(150, 320) })
        (void)FactoryForm->DragLine->AddAlignMark(p.x(), p.y());
    dc.KyrBtnCalcAlignClick(nullptr);
    // The calculation itself must have switched the double cursor on; without it the moves below
    // would prove nothing.
    ASSERT_TRUE(dc.CheckBoxDoubleCursor->Checked());

    // The shift of (50, 20) takes (200, 200) to (250, 220) on the processing view, while the
    // view's own second cursor stays at the pointer.
    view().DragLineMouseMove({}, 200, 200);
    EXPECT_EQ(view().FDragLine->SecondCursorX(), 200);
    EXPECT_EQ(FactoryForm->DragLine->SecondCursorX(), 250);
    EXPECT_EQ(FactoryForm->DragLine->SecondCursorY(), 220);
    EXPECT_EQ(FactoryForm->ProcArea->CursorX(), 250);

    // Outside alignment mode a press adds no mark.
    view().FDragLine->MouseDown(Qt::LeftButton, {}, 500, 500);
    EXPECT_EQ(view().FDragLine->AlignMarkCount(), 3);
}

// --- The SEM monitor strip ---

class SEMMonitorTest : public ::testing::Test
{
protected:
    SEMMonitorTest()
    {
        host.resize(400, 400);
        // The host is the strip's Qt parent and deletes it, so the fixture must not. At 400 x 400
        // a grid cell is 200 pixels wide in mode 4 and 100 in mode 16.
        strip = new TSEMMonitor(&host);
        strip->setGeometry(0, 0, 400, 400);
    }
    static QImage image(int grey)
    {
        QImage i(8, 8, QImage::Format_Grayscale8);
        i.fill(grey);
        return i;
    }
    void add(int count, int firstNumber = 1)
    {
        // The grey level is the position within this call, not the picture's number, so on a fresh
        // strip a pixel's value tells the ring index of the image it came from.
        for (int i = 0; i < count; ++i)
            strip->AddImage(firstNumber + i, image(i));
    }
    QWidget host;
    TSEMMonitor* strip;
};

TEST_F(SEMMonitorTest, TwentyAdditionsKeepTheSixteenNewestAndTheGridShowsFourToNineteen)
{
    add(20, 101);
    EXPECT_EQ(strip->Last(), 19);
    // The last number is 120 at index 19, hence 120 - 19 = 101.
    EXPECT_EQ(strip->Base(), 101);
    EXPECT_EQ(strip->RingImage(TSEMMonitor::RingIndex(19)).pixelColor(0, 0).red(), 19);
    EXPECT_EQ(strip->RingImage(TSEMMonitor::RingIndex(4)).pixelColor(0, 0).red(), 4);
    EXPECT_EQ(strip->RingImage(0).pixelColor(0, 0).red(), 16) << "image 0 was overwritten by image 16";

    strip->SetDisplayMode(16);
    const auto cells = strip->Layout();
    ASSERT_EQ(cells.size(), 16u);
    // Twenty images less sixteen cells leaves index 4 first, numbered 101 + 4 = 105. The last cell
    // starts at 3 * 100 and is one pixel short of its 100.
    EXPECT_EQ(cells.front().index, 4);
    EXPECT_EQ(cells.front().number, 105);
    EXPECT_EQ(cells.back().index, 19);
    EXPECT_EQ(cells.back().rect, QRect(300, 300, 99, 99));
}

TEST_F(SEMMonitorTest, EmptyGridCellsDoNotZoomAndAFilledOneZoomsAndReturns)
{
    add(2);
    strip->SetDisplayMode(4);
    ASSERT_EQ(strip->Layout().size(), 2u);
    // Row 1, column 0 gives index 2, one past the last stored image.
    strip->DblClick(50, 250); // cell 3: empty
    EXPECT_EQ(strip->Mode(), 4);
    EXPECT_EQ(strip->Current(), 2) << "the clicked cell's index is kept";

    strip->DblClick(250, 50); // cell 2 holds index 1 (the first shown is now 0)
    EXPECT_EQ(strip->Mode(), 1);
    EXPECT_EQ(strip->Current(), 1);
    EXPECT_EQ(strip->PrevMode(), 4);
    strip->DblClick(10, 10);
    EXPECT_EQ(strip->Mode(), 4);
    // Returning to the grid sets the current image to the newest, which here is also the one that
    // was zoomed.
    EXPECT_EQ(strip->Current(), 1);
    EXPECT_EQ(strip->PrevMode(), 1);
}

TEST_F(SEMMonitorTest, VisibleOnlyWhileWantedAndNotSuppressed)
{
    // A child widget counts as visible only when its parents are shown, so the host must be shown
    // first.
    host.show();
    strip->SetWanted(true);
    EXPECT_TRUE(strip->isVisible());
    strip->SetSuppressed(true);
    EXPECT_FALSE(strip->isVisible());
    strip->SetSuppressed(false);
    strip->ShowSingleImage(7, image(3));
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->Mode(), 0);
    ASSERT_EQ(strip->Layout().size(), 1u);
    EXPECT_EQ(strip->Layout()[0].number, 7);
}

} // namespace

TEST_F(ViewFormSubTest, AppendingTheImageToTheResultWritesTheScratchPictureForTheSelectedDefect)
{
    // The database folder must exist before the tables are opened in it.
    QDir().mkpath(KyrDataBaseFolder());
    FormLinkageApp = new TFormLinkageApp();
    FormLinkageApp->OpenTables();
    FormLinkageApp->TableDefectData->AppendRecord({ 5, 1.0, 2.0, 0.0, 1.0, 1.0, QStringLiteral("    1") });
    // The map reads the record just appended to the table, so loading has to follow it and come
    // before defect 5 is selected.
    FormLinkageApp->DefectMap->LoadDefects();
    FormLinkageApp->DefectMap->SetSelectedID(5);
    const QString file = FormLinkageApp->GetAppendImageFile();
    // A file left by an earlier run would make the check below pass without anything having been
    // written.
    QFile::remove(file);
    testenv::dialogs().clear();
    testenv::dialogs().answer(mrCancel);
    view().MenuAppendImageToKRFClick();
    // The picture is expected on disk although the dialog was answered with Cancel.
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Append Image to the Selecting Defect ID ( 5 ).") });
    delete FormLinkageApp;
    FormLinkageApp = nullptr;
}

// With the side window in Memo, the memo tools draw, pick and delete on the
// side window's pad, and closing them sends the side window back to Measure.
TEST_F(ViewFormSubTest, TheMemoToolsWorkOnTheSideWindowsPadAndClosingThemReturnsItToMeasure)
{
    CreateForm(KYRPropertyDlg_Scratch);
    InstallViewHooks();
    Form_KyrMainSub->show();
    view().show();
    // The operator picks "Memo" among the side window's mouse actions.
    QRadioButton* memoItem = nullptr;
    // The button is found by its caption, with the ampersand that marks a keyboard shortcut
    // removed, so the test does not depend on its place in the group.
    for (QRadioButton* b : Form_KyrMainSub->RdGroup_MouseAction->findChildren<QRadioButton*>())
        if (b->text().remove(QLatin1Char('&')) == QLatin1String("Memo"))
            memoItem = b;
    ASSERT_NE(memoItem, nullptr);
    ASSERT_TRUE(userinput::ClickAt(memoItem, QPoint(8, memoItem->height() / 2))) << "on its round button";
    ASSERT_EQ(sm().GetMouseActionOfForm(&view()), 5);
    TKYRPropertyDlg_Scratch& memo = *KYRPropertyDlg_Scratch;
    ASSERT_TRUE(memo.isVisible());
    TScratchPad* pad = view().FScratchPad;
    ASSERT_EQ(memo.MemoPadSource(), pad);
    // The memo layer on screen, as the side window's Memo display switch shows it.
    pad->show();
    pad->raise();

    EXPECT_TRUE(userinput::Click(memo.KyrBtn_LineAdd));
    EXPECT_TRUE(userinput::Drag(pad, QPoint(20, 20), QPoint(80, 60)));
    ASSERT_EQ(pad->Items->Count(), 1);
    EXPECT_EQ(pad->SelectedIndex, 0) << "the line just drawn is picked for editing";
    EXPECT_TRUE(memo.KyrBtn_Edit->Down());
    EXPECT_TRUE(userinput::Click(memo.CkBox_ArrowEnd));
    // Bit 2 of the arrow value stands for an arrow at the line's end; the mask leaves any other
    // bits out of the check.
    EXPECT_EQ(pad->Items->Item(0)->ScratchArrow() & 2, 2) << "the picked line takes the arrow";
    EXPECT_TRUE(userinput::Click(memo.KyrBtn_Delete));
    EXPECT_EQ(pad->Items->Count(), 0);

    memo.close();
    // Closing the memo window has to reset both the action held by the screen manager and the
    // button shown in the side window, or the two would disagree.
    EXPECT_EQ(sm().GetMouseActionOfForm(&view()), 0);
    EXPECT_EQ(Form_KyrMainSub->RdGroup_MouseAction->ItemIndex(), 0);
    // TearDown does not free this form, so the test does it here.
    memo.Free();
}
