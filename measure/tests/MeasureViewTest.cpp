/*
 * Drives one TMeasureForm the way its user would and checks what it shows and stores. The fixture
 * builds the system settings, then the form, and publishes the form through the global MeasureForm
 * that the dialogs and free functions use. Tests put buttons down and call the click handlers
 * directly, feed mouse positions to the area or the form, then compare captions, grids, enabled
 * states, the line and procedure lists, saved files and the texts of recorded dialogs. Lines and
 * procedures live in the form's MeasureArea, so the grid, number box and panels are different
 * views of the same two lists.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/windows/MeasureWindows.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "measure/tests/MeasureDialogsCleanup.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDragLine.h"
#include "screens/manager/ViewTables.h"

namespace
{

// Gives each test a new form and new settings, so selections, recipes and user levels set in one
// test do not reach the next.
class MeasureViewEditing : public ::testing::Test
{
protected:
    std::unique_ptr<TMeasureForm> view;

    void SetUp() override
    {
        // The settings come first because the recipe and result folders are expected under
        // HomePath once the form is up; pointing it at the test root keeps the real folders out of
        // the tests.
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->HomePath = testenv::root();
        view = std::make_unique<TMeasureForm>();
        // The dialogs work on the program's measure view.
        MeasureForm = view.get();
        view->FormCreate(view.get());
        // Dialog texts are compared as whole lists, so anything recorded while the form was
        // starting has to go first.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The dialogs work on the form, so they are freed while it still exists, and the settings
        // go last.
        measuredialogscleanup::FreeMeasureDialogs();
        view.reset();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    TMeasureArea& area() { return *view->MeasureArea; }
    // Puts a line straight into the list without the mouse path. Tests that read the line count
    // afterwards call RefreshLineInfo themselves.
    TMLineData* addLine(QPoint a, QPoint b)
    {
        TMLineData* l = area().LineCtrl->Add();
        l->SetStartPoint(a);
        l->SetEndPoint(b);
        return l;
    }
    // Imitates a user's click: the down state is set first because the handlers tell press from
    // release by it, then the handler runs with the button as its sender.
    void press(TSpeedButton* button, bool down, void (TMeasureForm::*click)(QObject*))
    {
        button->setDown(down);
        (view.get()->*click)(button);
    }
};

} // namespace

TEST_F(MeasureViewEditing, OpensOnTheMeasurePageLockedWithItsCaptionsAndEmptyGrids)
{
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Measure View"));
    EXPECT_EQ(view->PageControl_Measure->ActivePage(), view->TabSheet_Measure);
    EXPECT_EQ(view->TabSheet_Edit->TabCaption(), QStringLiteral("Plan"));
    EXPECT_EQ(view->KyrLabel_RecipeName->Caption(), QStringLiteral("*************"));
    EXPECT_EQ(view->SPB_EditOnOff->toolTip(), QStringLiteral("Lock/Unlock Measure Data"));
    EXPECT_TRUE(view->MoveLocked && view->SizeLocked);
    unsigned flags = 0;
    // With both locks on, the handler adds two low bits to flags that began as 0: 1 + 2 = 3.
    view->WMWindowPosChanging(flags);
    EXPECT_EQ(flags, 3u);
    const QStringList headers { "#", "Procedure", "Type", "Line #", "Line #", "D/X/Y/A" };
    EXPECT_EQ(view->StringGrid_MeasureInfo->Rows(0), headers);
    // One heading row and six body rows, which is also the smallest size the grid shrinks back to
    // when it holds no procedures.
    EXPECT_EQ(view->StringGrid_MeasureInfo->RowCount(), 7);
    EXPECT_EQ(view->StringGrid_MeasureResult->Rows(0), (QStringList { "#", "Results" }));
    EXPECT_EQ(view->StringGrid_MeasureResult->RowCount(), 25);
    for (TLabel* hidden : { view->Label_WaferInfoTitle, view->Label_WaferInfo, view->Label_SeqTitle, view->Label_Sequence })
        EXPECT_FALSE(hidden->Visible()) << hidden->objectName().toStdString();
    EXPECT_FALSE(view->KyrBtn_EditRecipe->Down());
    EXPECT_FALSE(area().EditEnabled);
    EXPECT_FALSE(view->KyrBtn_LineNew->Enabled());
    EXPECT_FALSE(view->Shape_RefImage->Visible());
    EXPECT_TRUE(QFileInfo(testenv::root() + "/Measure_Recipe").isDir());
    EXPECT_TRUE(QFileInfo(testenv::root() + "/Measure_Result").isDir());
    // The layers lie on the image in their order, the drag line on top.
    const QObjectList layers = view->AxGen_Measure_org->children();
    // Qt keeps sibling widgets in stacking order in children(), later ones on top, so the smaller
    // index means the edge marks lie below the measure area.
    EXPECT_LT(layers.indexOf(view->PaintBox_EdgeMark), layers.indexOf(view->MeasureArea));
    // Sharing the area's parent makes the drag line a sibling of the area rather than its child,
    // so the two can be shown and hidden separately.
    EXPECT_EQ(view->DragLine->parentWidget(), view->MeasureArea->parentWidget());
}

TEST_F(MeasureViewEditing, EditForcesLineEditingAndReleasingItLocksAndDeselects)
{
    // The line is selected beforehand so that the last check can tell a real deselection from a
    // line that was never selected.
    addLine({ 0, 0 }, { 50, 0 })->Selected = true;
    press(view->KyrBtn_EditRecipe, true, &TMeasureForm::KyrBtn_EditRecipeClick);
    // The recipe button pulls the line edit button down with it; the two must agree, since the
    // area's EditEnabled follows them.
    EXPECT_TRUE(view->SPB_EditOnOff->Down());
    EXPECT_TRUE(area().EditEnabled);
    EXPECT_TRUE(view->Panel_ProcedureCtrl->Enabled());
    EXPECT_TRUE(view->KyrBtn_LineNew->Enabled() && view->KyrBtn_Delete->Enabled());
    // The drag line lies over the area, so it is taken away while lines are edited and comes back
    // on release.
    EXPECT_TRUE(view->DragLine->isHidden());

    press(view->KyrBtn_EditRecipe, false, &TMeasureForm::KyrBtn_EditRecipeClick);
    EXPECT_FALSE(view->SPB_EditOnOff->Down());
    EXPECT_FALSE(area().EditEnabled);
    EXPECT_FALSE(view->KyrBtn_Delete->Enabled());
    EXPECT_FALSE(view->DragLine->isHidden());
    EXPECT_FALSE(area().LineCtrl->GetItem(0)->Selected);
}

// Covers both ends of the new line mode: the button released with nothing drawn, and a line
// finished with the mouse.
TEST_F(MeasureViewEditing, ANewLineNotDrawnIsTakenBackAndADrawnOneIsCountedAndSelected)
{
    press(view->KyrBtn_EditRecipe, true, &TMeasureForm::KyrBtn_EditRecipeClick);
    press(view->KyrBtn_LineNew, true, &TMeasureForm::KyrBtn_LineNewClick);
    // The line enters the list as soon as the button goes down, before a point is drawn. That is
    // why releasing the button has to remove it again, or an empty line would stay and be counted.
    EXPECT_EQ(area().LineCtrl->Count(), 1);
    EXPECT_TRUE(area().NewLineMode);
    press(view->KyrBtn_LineNew, false, &TMeasureForm::KyrBtn_LineNewClick);
    EXPECT_EQ(area().LineCtrl->Count(), 0);
    EXPECT_FALSE(area().NewLineMode);

    press(view->KyrBtn_LineNew, true, &TMeasureForm::KyrBtn_LineNewClick);
    area().MouseDown(Qt::LeftButton, Qt::NoModifier, 400, 400);
    // The length display is switched off between mouse down and mouse up and must be restored
    // afterwards.
    EXPECT_FALSE(view->DragLine->LengthDisp());
    area().MouseMove(Qt::NoModifier, 400, 300);
    area().MouseUp(Qt::LeftButton, Qt::NoModifier, 400, 300);
    EXPECT_TRUE(view->DragLine->LengthDisp());
    // Finishing the line releases the button by itself, so one press draws one line.
    EXPECT_FALSE(view->KyrBtn_LineNew->Down());
    EXPECT_EQ(area().LineCtrl->Count(), 1);
    // The count is padded to three places, hence two spaces before the 1.
    EXPECT_EQ(view->Label_TotalLine->Caption(), QStringLiteral("(  1)"));
    // The number box counts from one and SelectedIndex from zero; a first line at index 0 is shown
    // as 1.
    EXPECT_EQ(view->SpinEdit_LineID->Value(), area().SelectedIndex + 1);
}

TEST_F(MeasureViewEditing, TheSpinEditSelectsItsLineAndTheLinePanelShowsDirectionAndSlope)
{
    addLine({ 0, 0 }, { 0, 80 });
    // Edge type 1 is the one shown as "Down"; it is given to the second line so that the slope
    // label depends on the right line being selected.
    addLine({ 0, 0 }, { 80, 0 })->SetEdgeType(1);
    view->RefreshLineInfo();
    EXPECT_EQ(view->Label_TotalLine->Caption(), QStringLiteral("(  2)"));
    // Number 2 selects index 1. Setting the value is enough, as the box's change handler does the
    // selecting.
    view->SpinEdit_LineID->setValue(2);
    EXPECT_EQ(area().SelectedIndex, 1);
    // The expected text comes from the same function the form offers, so this checks that the
    // selected line's angle reaches the label; the quarter boundaries have their own test.
    EXPECT_EQ(view->Label_Disp_Direction->Caption(), TMeasureForm::DirectionOfAngle(area().LineCtrl->GetItem(1)->GetAngle()));
    EXPECT_EQ(view->Label_DispEdgeSlope->Caption(), QStringLiteral("Down"));
    // Zero stands for no line, so both labels must be emptied rather than keep the last line's
    // texts.
    view->SpinEdit_LineID->setValue(0);
    EXPECT_TRUE(view->Label_Disp_Direction->Caption().isEmpty());
    EXPECT_TRUE(view->Label_DispEdgeSlope->Caption().isEmpty());
}

// Pins the quarters as half-open ranges: above -135 up to -45 is Left, up to 45 Bottom, up to 135
// Right, and the rest Top. So 45 is still Bottom while 45.1 is Right, and -135 itself belongs to
// Top. The function needs no form, so there is no fixture.
TEST(MeasureViewDirection, EachQuarterOwnsItsUpperBoundary)
{
    const std::pair<double, const char*> cases[] = { { -135, "Top" }, { -134.9, "Left" }, { -45, "Left" },
        { -44.9, "Bottom" }, { 45, "Bottom" }, { 45.1, "Right" }, { 135, "Right" }, { 135.1, "Top" }, { 180, "Top" } };
    for (const auto& [angle, text] : cases)
        EXPECT_EQ(TMeasureForm::DirectionOfAngle(angle), QString::fromLatin1(text)) << angle;
}

TEST_F(MeasureViewEditing, TheProcedureGridShowsEachKindsLinesOneBasedAndGrowsPastSixProcedures)
{
    // One procedure to add and the texts its grid row must show. The component picks the axis
    // letter, except for an angle, which shows A even with component 1.
    struct Case {
        uint8_t type;
        uint8_t component;
        const char *kind, *first, *second, *axis;
    };
    // The rows differ in how many of the eight line entries they use. Mid to mid shows entries 0
    // and 2 as "1" and "3", a point joins two lines as "1x2", and an offset needs all eight,
    // "1x2-3x4" and "5x6-7x8". Component 7 is there to show that a value beyond 2 still reads as
    // Y.
    const Case cases[] = { { mkMidToMid, 0, "D(M-M)", "1", "3", "D" }, { mkPointToPoint, 1, "D(P-P)", "1x2", "3x4", "X" },
        { mkPointToLine, 2, "D(P-L)", "1x2", "3", "Y" }, { mkLineToLine, 7, "D(L-L)", "1", "3", "Y" },
        { mkAngle, 1, "A(L-L)", "1", "3", "A" }, { mkOffset, 0, "O(M-M)", "1x2-3x4", "5x6-7x8", "D" } };
    TMProcedureCtrl& procedures = *area().ProcedureCtrl;
    for (const Case& c : cases) {
        // The entries are line indexes counted from zero, so 0 to 7 must appear in the grid as 1
        // to 8.
        TMProcedureData* p = procedures.AddProcedure(c.type, { 0, 1, 2, 3, 4, 5, 6, 7 });
        p->Component = c.component;
        p->ProcedureName = QStringLiteral("P") + QString::number(c.type);
    }
    view->RefreshProcedureGrid();
    // Six procedures just fill the six body rows, so the grid has not grown yet.
    EXPECT_EQ(view->StringGrid_MeasureInfo->RowCount(), 7);
    EXPECT_TRUE(view->CkBox_MakeProcedure->Checked());
    for (int i = 0; i < 6; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(view->StringGrid_MeasureInfo->Rows(i + 1),
            (QStringList { QString::number(i + 1), QStringLiteral("P") + QString::number(c.type), c.kind, c.first,
                c.second, c.axis }))
            << i;
    }
    // Four more make ten procedures, and with the heading row the grid needs 11 rows.
    for (int i = 0; i < 4; ++i)
        procedures.Add();
    view->RefreshProcedureGrid();
    EXPECT_EQ(view->StringGrid_MeasureInfo->RowCount(), 11);
    procedures.Clear();
    view->RefreshProcedureGrid();
    // Clearing must shrink the grid to its smallest size and also wipe the cells, otherwise old
    // procedure names would remain in the rows that are kept.
    EXPECT_EQ(view->StringGrid_MeasureInfo->RowCount(), 7);
    EXPECT_TRUE(view->StringGrid_MeasureInfo->Cells(1, 1).isEmpty());
    // The check box follows the list: checked with procedures present, unchecked once the list is
    // empty.
    EXPECT_FALSE(view->CkBox_MakeProcedure->Checked());
}

// Walks the button through its cases: too few lines, a first procedure with default values, a
// dialog already open, and a second procedure copied from the last.
TEST_F(MeasureViewEditing, MakeProcedureNeedsTwoLinesAndCopiesTheLastProceduresKindAndLines)
{
    press(view->KyrBtn_EditRecipe, true, &TMeasureForm::KyrBtn_EditRecipeClick);
    addLine({ 0, 0 }, { 0, 80 });
    view->KyrBtn_MakeProcedureClick(view->KyrBtn_MakeProcedure);
    // One line is not enough to measure between, so the press ends in a message and the list stays
    // empty.
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Not Enough Line Data" });
    EXPECT_EQ(area().ProcedureCtrl->Count(), 0);

    addLine({ 10, 0 }, { 10, 80 });
    view->KyrBtn_MakeProcedureClick(view->KyrBtn_MakeProcedure);
    ASSERT_EQ(area().ProcedureCtrl->Count(), 1);
    // A default-constructed procedure supplies the expected kind, so the test holds if that
    // default changes.
    const TMProcedureData fresh;
    EXPECT_EQ(area().ProcedureCtrl->GetItem(0)->MeasureType, fresh.MeasureType);
    // The new procedure opens in its dialog, whose procedure selector stays put.
    ASSERT_TRUE(KYRPropertyDlg_MeasureRule && KYRPropertyDlg_MeasureRule->isVisible());
    // The selector is locked so the dialog stays on the procedure just made, while the panel with
    // its parameters can be used.
    EXPECT_FALSE(KYRPropertyDlg_MeasureRule->SpinEdit_ProcedureID->isEnabled());
    EXPECT_TRUE(KYRPropertyDlg_MeasureRule->Panel_ProcPInfo->isEnabled());
    // While the dialog is open the button makes nothing.
    view->KyrBtn_MakeProcedureClick(view->KyrBtn_MakeProcedure);
    EXPECT_EQ(area().ProcedureCtrl->Count(), 1);
    // Hiding the dialog is what lets the button work again; without this step the next press would
    // add nothing.
    KYRPropertyDlg_MeasureRule->hide();
    // The first procedure is given a kind and lines of its own, so that the copy below can be told
    // from a procedure filled with defaults.
    area().ProcedureCtrl->GetItem(0)->SetMeasureType(mkPointToLine);
    // With two lines in the list, 0 and 1 are the valid indexes.
    area().ProcedureCtrl->GetItem(0)->SetLines({ 1, 0, 1, 0, 0, 0, 0, 0 });
    view->KyrBtn_MakeProcedureClick(view->KyrBtn_MakeProcedure);
    ASSERT_EQ(area().ProcedureCtrl->Count(), 2);
    EXPECT_EQ(area().ProcedureCtrl->GetItem(1)->MeasureType, mkPointToLine);
    EXPECT_EQ(area().ProcedureCtrl->GetItem(1)->Lines, area().ProcedureCtrl->GetItem(0)->Lines);
    // The new procedure becomes the current one, here index 1 of two.
    EXPECT_EQ(area().ProcedureCtrl->ItemIndex, 1);
    // Column 2 is the Type column and row 2 the second procedure, since row 0 holds the headings.
    EXPECT_EQ(view->StringGrid_MeasureInfo->Cells(2, 2), QStringLiteral("D(P-L)"));
}

TEST_F(MeasureViewEditing, TheProcedurePopupDeletesOnlyWhileEditingAndHidesExpertItemsFromLevelOne)
{
    addLine({ 0, 0 }, { 0, 80 });
    area().ProcedureCtrl->Add()->ProcedureName = QStringLiteral("A");
    area().ProcedureCtrl->Add()->ProcedureName = QStringLiteral("B");
    view->RefreshProcedureGrid();
    KyrSysInfo->UserLevel = 1;
    // The popup handlers set the state of the menu items at the moment a menu opens, so they are
    // called again after the level or the editing state changes.
    view->PopupMenu_ProcedurePopup();
    view->PopupMenu_ImageAreaPopup();
    // Deleting depends on editing: procedures exist here, yet the item stays disabled until the
    // recipe button is down.
    EXPECT_FALSE(view->MenuDeleteProcedure->isEnabled());
    EXPECT_FALSE(view->MenuProcParameter->isVisible());
    EXPECT_FALSE(view->MenuCalibration->isVisible());
    EXPECT_FALSE(view->MenuAdjustFOV->isEnabled());
    EXPECT_TRUE(view->MenuSelectAll->isEnabled());

    // Raises the level and turns editing on, then asks both menus again.
    KyrSysInfo->UserLevel = 3;
    press(view->KyrBtn_EditRecipe, true, &TMeasureForm::KyrBtn_EditRecipeClick);
    view->PopupMenu_ProcedurePopup();
    view->PopupMenu_ImageAreaPopup();
    EXPECT_TRUE(view->MenuDeleteProcedure->isEnabled());
    EXPECT_TRUE(view->MenuProcParameter->isVisible());
    EXPECT_TRUE(view->MenuAdjustFOV->isEnabled());
    // The argument is a grid row. Row 1 is the first procedure, "A", so "B" moves up into row 1.
    view->MenuDeleteProcedureClick(1);
    ASSERT_EQ(area().ProcedureCtrl->Count(), 1);
    EXPECT_EQ(view->StringGrid_MeasureInfo->Cells(1, 1), QStringLiteral("B"));
    // Row 5 holds no procedure by now, and the call must leave the remaining one alone.
    view->MenuDeleteProcedureClick(5);
    EXPECT_EQ(area().ProcedureCtrl->Count(), 1);
    view->MenuDeleteAllProcedureClick();
    EXPECT_EQ(area().ProcedureCtrl->Count(), 0);
    // Deleting the lines has to refresh the count as well, which a user would otherwise see
    // unchanged.
    view->MenuDeleteAllLineClick();
    EXPECT_EQ(area().LineCtrl->Count(), 0);
    EXPECT_EQ(view->Label_TotalLine->Caption(), QStringLiteral("(  0)"));
}

TEST_F(MeasureViewEditing, AClickOnAProcedureRowMakesItCurrentAndShowsOnlyItsMarks)
{
    area().ProcedureCtrl->Add();
    // Set beforehand so that the click can be seen to turn it off.
    view->ShowAllResults = true;
    // Grid row 1 is procedure index 0, because of the heading row.
    view->StringGrid_MeasureInfoClick(1);
    EXPECT_EQ(area().ProcedureCtrl->ItemIndex, 0);
    EXPECT_FALSE(view->ShowAllResults);
    // Row 4 is an empty body row; clicking it leaves no current procedure, written as -1.
    view->StringGrid_MeasureInfoClick(4);
    EXPECT_EQ(area().ProcedureCtrl->ItemIndex, -1);
}

TEST_F(MeasureViewEditing, TheWheelSizesTheReferenceFrameBetween96And504OnlyWhileItIsChosen)
{
    // The frame is not being chosen yet, so the wheel must leave it at its starting 200 pixels.
    view->ResizeRefFrame(1);
    EXPECT_EQ(view->Shape_RefImage->width(), 200);
    press(view->KyrBtn_RefImage, true, &TMeasureForm::KyrBtn_RefImageClick);
    ASSERT_TRUE(view->RefSelecting());
    // Choosing the reference frame also presses the line edit button.
    EXPECT_TRUE(view->SPB_EditOnOff->Down());
    // A wheel notch is 120 units in Qt. Forty of them downwards take the frame from 200 to 96,
    // where it must stop and stay square.
    for (int i = 0; i < 40; ++i)
        view->ResizeRefFrame(-120);
    EXPECT_EQ(view->Shape_RefImage->size(), QSize(96, 96));
    // The way up is 504 - 96 = 408 pixels, and the size must stop at 504 in the same manner.
    for (int i = 0; i < 80; ++i)
        view->ResizeRefFrame(120);
    EXPECT_EQ(view->Shape_RefImage->size(), QSize(504, 504));
}

TEST_F(MeasureViewEditing, ReleasingTheMouseTakesTheFrameBackInsideAndTakesTheReference)
{
    QImage sample(40, 30, QImage::Format_Grayscale8);
    sample.fill(90);
    QDir().mkpath(testenv::root() + "/ImageData");
    ASSERT_TRUE(sample.save(testenv::root() + "/ImageData/Sample.bmp"));
    debugsettings::Values v = debugsettings::Live();
    // The debug settings are shared by the whole test program. They are put back right after the
    // mouse calls, with no ASSERT in between that could return early and leave them changed.
    const debugsettings::Values saved = v;
    v.genesis = 1;
    debugsettings::SetLive(v);
    view->ImageInfo->Pitch = 0.05;
    view->ImageInfo->ScanR = 12;
    view->ImageInfo->PosiT = 30;

    press(view->KyrBtn_RefImage, true, &TMeasureForm::KyrBtn_RefImageClick);
    // The pointer is taken past the right and top edges, so the frame has to be corrected on
    // release.
    view->MeasureAreaMouseMove(Qt::NoModifier, 790, -20);
    view->MeasureAreaMouseUp(Qt::LeftButton, Qt::NoModifier, 790, -20);
    debugsettings::SetLive(saved);
    EXPECT_FALSE(view->RefSelecting());
    EXPECT_FALSE(view->KyrBtn_RefImage->Down());
    // The frame keeps its size and is moved back with one pixel left free: 599 + 200 = 799 in a
    // view 800 wide, and 1 at the top.
    EXPECT_EQ(view->Shape_RefImage->geometry(), QRect(599, 1, 200, 200));
    // The centre of the frame's pixels.
    EXPECT_EQ(view->MeasureRecipe.PatternPosX, 698.5);
    // A frame 200 pixels long covers offsets 0 to 199, so its centre lies 99.5 from its start: 1 +
    // 99.5 = 100.5 down, and 599 + 99.5 = 698.5 across.
    EXPECT_EQ(view->MeasureRecipe.PatternPosY, 100.5);
    EXPECT_DOUBLE_EQ(view->MeasureRecipe.Pitch, 0.05);
    // The area measures with the pitch of the image the reference was taken from, so recipe and
    // area must get the same value.
    EXPECT_DOUBLE_EQ(area().Scale(), 0.05);
    EXPECT_EQ(view->MeasureRecipe.ScanRot, 12);
    EXPECT_EQ(view->MeasureRecipe.TiltAngle, 30);
    EXPECT_TRUE(view->MeasureRecipe.UsePattern);
    EXPECT_TRUE(view->CkBox_RefImage->Checked());
    // The size is the sample's, not the frame's 200 by 200, so the reference came from the file
    // written above.
    EXPECT_EQ(view->RefBitmap.size(), QSize(40, 30));
    // Matching needs a reference, so its button is enabled from here on.
    EXPECT_TRUE(view->KyrBtn_Matching->Enabled());
    EXPECT_TRUE(view->KyrLabel_FOV->Caption().startsWith(QStringLiteral("FOV: ")));
}

TEST_F(MeasureViewEditing, TheFieldOfViewIsTheListsEntryForEightHundredPixels)
{
    QStringList fovs;
    MakeMagList(fovs, 2);
    ASSERT_GT(fovs.size(), 5);
    // The field of view is pitch times 800 pixels, so dividing a list entry by 800 gives the pitch
    // that must lead back to that entry.
    view->MeasureRecipe.Pitch = fovs[5].trimmed().toDouble() / 800.0;
    // Checks the lookup first, so that a failure of the caption below points to ShowFOV and not to
    // rounding in the list.
    ASSERT_EQ(GetMagIndexFromFov(2, view->MeasureRecipe.Pitch * 800.0), 5);
    view->ShowFOV();
    EXPECT_EQ(view->KyrLabel_FOV->Caption(), QStringLiteral("FOV: ") + fovs[5] + QStringLiteral(" um"));
}

// Goes through the save in the order of its checks: name, magnification, scan rotation, then the
// files. A refusal at each stage must leave the recipe folder empty.
TEST_F(MeasureViewEditing, SavingNeedsANameAndAsksBeforeKeepingAReferenceOfAnotherMagnification)
{
    addLine({ 0, 0 }, { 0, 80 });
    view->KyrBtn_SaveRecipeClick(view->KyrBtn_SaveRecipe);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { "No Recipe Name.\r\nPlease Click New Button to Input Recipe Name." });
    EXPECT_TRUE(QDir(testenv::root() + "/Measure_Recipe").isEmpty());

    view->MeasureRecipe.RecipeName = QStringLiteral("Gate");
    // The recipe's pitch of 0.02 against the image's 0.04 is what raises the magnification
    // question.
    view->MeasureRecipe.Pitch = 0.02;
    view->ImageInfo->Pitch = 0.04;
    QImage reference(20, 20, QImage::Format_Grayscale8);
    reference.fill(50);
    view->SetRefImage(reference);
    testenv::dialogs().clear();
    // The answer is queued before the click, because the dialog is answered while the handler is
    // still running.
    testenv::dialogs().answer(mrNo);
    view->KyrBtn_SaveRecipeClick(view->KyrBtn_SaveRecipe);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Different Magnification from Reference Image. Continue?" });
    EXPECT_TRUE(QDir(testenv::root() + "/Measure_Recipe").isEmpty());

    // The same magnification at another scan rotation: asked as well.
    testenv::dialogs().clear();
    // Equal pitches silence the first question, so that the rotation question is the single one
    // recorded.
    view->ImageInfo->Pitch = 0.02;
    view->ImageInfo->ScanR = 15;
    testenv::dialogs().answer(mrNo);
    view->KyrBtn_SaveRecipeClick(view->KyrBtn_SaveRecipe);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Different Scan Rotation from Reference Image. Continue?" });
    EXPECT_TRUE(QDir(testenv::root() + "/Measure_Recipe").isEmpty());

    testenv::dialogs().clear();
    // Rotation 0 agrees with the recipe again, so the save runs without asking.
    view->ImageInfo->ScanR = 0;
    // Editing is turned on so that the last check can see a successful save turn it off.
    press(view->KyrBtn_EditRecipe, true, &TMeasureForm::KyrBtn_EditRecipeClick);
    view->KyrBtn_SaveRecipeClick(view->KyrBtn_SaveRecipe);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    const QString folder = testenv::root() + "/Measure_Recipe/Gate";
    // The spelling of these names is part of the stored format; recipes already on disk are found
    // by it.
    EXPECT_TRUE(QFileInfo::exists(folder + "/MesureRecipe.mri"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/MesureLine.mli"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/MesureProcedure.mpi"));
    EXPECT_EQ(QImage(folder + "/MesureRefImage.bmp").size(), QSize(20, 20));
    EXPECT_FALSE(view->KyrBtn_EditRecipe->Down());
}

TEST_F(MeasureViewEditing, PointerPositionAndIdentifiersAreShownInTheirFields)
{
    view->ImageInfo->Pitch = 0.5;
    view->KYRDragLine_MeasureMouseMove(Qt::NoModifier, 410, 380);
    // The position is taken from the image centre at 400, 400 with y growing upwards: (410 - 400)
    // * 0.5 = 5.00 and (400 - 380) * 0.5 = 10.00.
    EXPECT_EQ(view->KYRStatusBar_Measure->Panels()[1].Text, QStringLiteral("5.00 : 10.00"));

    // The identifiers go by position: the first is the product and the fourth the slot.
    view->MeasureIDs = { "Prod", "L1", "M1", "3", "", "" };
    view->MeasureRecipe.IsCrossMode = true;
    view->SetMeasureIDs();
    EXPECT_EQ(view->Label_ProductID->Caption(), QStringLiteral("Prod"));
    EXPECT_EQ(view->Label_SlotID->Caption(), QStringLiteral("3"));
    EXPECT_EQ(view->KyrLabel_CrossSurface->Caption(), QStringLiteral("for CrossSection"));
    view->MeasureRecipe.IsCrossMode = false;
    view->SetMeasureIDs();
    EXPECT_EQ(view->KyrLabel_CrossSurface->Caption(), QStringLiteral("for Surface"));
}

TEST_F(MeasureViewEditing, TheLineStyleItemsAreExclusiveAndSetTheAreasStyle)
{
    // The clicked item is passed in as the sender, and the handler finds the style from it and
    // unchecks the others.
    view->MenuLineStyleClick(view->MenuDotLine);
    EXPECT_EQ(area().LineStyle(), TProcLineStyle::plsDotLine);
    EXPECT_TRUE(view->MenuDotLine->isChecked());
    EXPECT_FALSE(view->MenuBoldLine->isChecked());
    view->MenuLineStyleClick(view->MenuNoLine);
    EXPECT_EQ(area().LineStyle(), TProcLineStyle::plsTransparent);
    // Changing the box is enough to reach the area; no handler is called by hand here.
    view->CkBox_Number->setChecked(true);
    EXPECT_TRUE(area().ShowNumber());
}

// These free functions let other units use the view without its class; they reach it through the
// global MeasureForm.
TEST_F(MeasureViewEditing, OtherUnitsReadTheEditButtonAndRunningStateAndSetTheLineNumberThroughTheView)
{
    EXPECT_FALSE(MeasureEditingRecipe());
    press(view->KyrBtn_EditRecipe, true, &TMeasureForm::KyrBtn_EditRecipeClick);
    EXPECT_TRUE(MeasureEditingRecipe());

    for (int i = 0; i < 3; ++i)
        addLine({ 10 * i, 0 }, { 10 * i, 80 });
    view->RefreshLineInfo();
    MeasureShowLineNumber(2, 3);
    EXPECT_EQ(view->SpinEdit_LineID->MaxValue(), 3);
    EXPECT_EQ(view->SpinEdit_LineID->Value(), 2);
    EXPECT_EQ(area().SelectedIndex, 1) << "the box's own change selects the line";
    // Without a second argument the top stays 3, which still admits the number 3.
    MeasureShowLineNumber(3);
    EXPECT_EQ(area().SelectedIndex, 2);

    EXPECT_FALSE(MeasureRunning());
    // Running is read from the start button's down state alone, so no measurement has to be
    // started here.
    view->KyrBtn_MeasureStart->setDown(true);
    EXPECT_TRUE(MeasureRunning());
    MeasureReleaseStart();
    EXPECT_FALSE(MeasureRunning());
    EXPECT_FALSE(view->KyrBtn_MeasureStart->Down());
}
