// The mouse on the processing view's image: the area control over the drag
// line, the screen's mouse action, centring with the drift allowed for, the
// drift reference and the checkers waiting for a pick, the area number spin
// and its information panel, the double cursor and the line edges.
#include <gtest/gtest.h>

#include <QImage>

#include "columns/fib/FocusStigmaChecker.h"
#include "platform/axscan/AxScanForm.h"
#include "foundation/controls/KYRStatusBar.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/tests/FactoryViewFixture.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "screens/KYRDragLine.h"
#include "screens/dblcursor/DoubleCursorManager.h"
#include "screens/subview/ImageMainFormSub.h"
#include "shell/main/KyrMainForm.h"
#include "stage/StageRotInputDlg.h"

namespace factoryformimagetoolstest
{

// The view with the drift window; the image overlays are 800 pixels square.
class FactoryImageToolsTest : public FactoryViewFixture
{
protected:
    // The drift window comes after the shared setup; clicks on the image look at its timer's tag
    // to see whether it waits for a mark.
    void SetUp() override
    {
        FactoryViewFixture::SetUp();
        CreateForm(FormDriftCorrect);
    }
    // Undoes what single cases may have created, before the base class takes the view down. Forms
    // a case did not create are null and are skipped.
    void TearDown() override
    {
        // The modal callback may hold references to a finished case's local variables, so it is
        // dropped first.
        testenv::dialogs().onModal = {};
        for (TForm* f : { static_cast<TForm*>(FormDoubleCursorManager), static_cast<TForm*>(ViewFormSub),
                 static_cast<TForm*>(FocusStigCheckDlg) })
            if (f)
                f->Free();
        delete StageRotInputDlg;
        StageRotInputDlg = nullptr;
        FactoryViewFixture::TearDown();
    }
    static TKYRDragLine& line() { return *view().DragLine; }
    static TKYRProcArea& procArea() { return *view().ProcArea; }
    void action(uint8_t mode) { sm().SetMouseActionOfForm(&view(), mode); }
    // A left drag on the drag line.
    static void drag(QPoint from, QPoint to)
    {
        line().MouseDown(Qt::LeftButton, {}, from.x(), from.y());
        line().MouseMove({}, to.x(), to.y());
        line().MouseUp(Qt::LeftButton, {}, to.x(), to.y());
    }
    // A left click on the area control.
    static void clickAreas(QPoint at)
    {
        procArea().MouseDown(Qt::LeftButton, {}, at.x(), at.y());
        procArea().MouseUp(Qt::LeftButton, {}, at.x(), at.y());
    }
    // Builds an area from the template of its kind and sets it through SetProcParam, so the
    // control sees the complete parameters. Dwell and dose are 1.0, and the first listed scan
    // condition is used; value(0) gives an empty name instead of failing when there is none. Sizes
    // and positions are in micrometres.
    static TKYRProcData& addArea(uint8_t kind, double left, double top, double width, double height)
    {
        TProcParam p = TFactoryForm::KindTemplate(kind);
        p.Left = left;
        p.Top = top;
        p.Width = width;
        p.Height = height;
        p.Dwell = 1.0;
        p.Dose = 1.0;
        p.ScanCondName = ScreenManager->GetFibScanCtrl()->GetConditionNames().value(0);
        TKYRProcData* a = procArea().KYRProc()->Add();
        procArea().SetProcParam(procArea().KYRProc()->Count() - 1, p);
        return *a;
    }
    static QString status(int panel) { return view().KYRStatusBar_Factory->Panels()[panel].Text; }
};

} // namespace factoryformimagetoolstest

using factoryformimagetoolstest::FactoryImageToolsTest;

// The threshold applies to each axis by itself. A drag of 5 and 5 covers about seven pixels
// diagonally and still opens nothing, while 6 along one axis does.
TEST_F(FactoryImageToolsTest, AStageRotationDragOpensTheDialogFromSixPixelsInEitherDirection)
{
    StageRotInputDlg = new TStageRotInputDlg();
    StageRotInputDlg->DoCreate();
    int shown = 0;
    // Stands in for the user at the modal dialog: it counts the times the rotation dialog appears
    // and answers with cancel, so the run does not wait.
    testenv::dialogs().onModal = [&](QWidget* w) {
        shown += w == StageRotInputDlg;
        return mrCancel;
    };
    action(1);
    struct Case {
        int dx, dy;
        bool opens;
    };
    for (const Case& c : { Case { 5, 5, false }, Case { -5, 0, false }, Case { 6, 0, true }, Case { 0, -6, true },
             Case { 100, 80, true } }) {
        // Reset for each row; the callback keeps adding to the same counter.
        shown = 0;
        drag({ 400, 400 }, { 400 + c.dx, 400 + c.dy });
        EXPECT_EQ(shown, c.opens ? 1 : 0) << c.dx << "," << c.dy;
    }
}

// The point is taken at the press, so the release far away at 600, 600 must leave no trace.
TEST_F(FactoryImageToolsTest, ASpotLandsAtTheDacPointOfThePressWhateverTheDrag)
{
    useMonitors(oneMonitor);
    action(6);
    drag({ 450, 320 }, { 600, 600 });
    // The middle of the 800 pixel overlay is 400, 400, so the press at 450, 320 lies 50 pixels
    // right and 80 above. Each is scaled by its DAC step, and Y falls from the centre value as the
    // point moves up.
    EXPECT_EQ(Form_KyrMain->SpotX, 50 * sm().DacStepX + sm().DacCentreX);
    EXPECT_EQ(Form_KyrMain->SpotY, sm().DacCentreY - 80 * sm().DacStepY);
    EXPECT_EQ(Form_KyrMain->SpotMode, 0);
}

// A drift of 0.01 or less in size is left alone; 0.02 and more goes into the move and is then used
// up.
TEST_F(FactoryImageToolsTest, ADoubleClickCorrectsTheCentringForANoticeableDriftAndRestartsTheLiveImage)
{
    struct Case {
        double driftX, driftY;
        bool live;
        bool corrected;
    };
    for (const Case& c : { Case { 0.005, 0.0, true, false }, Case { 0.0, -0.01, true, false },
             Case { 0.02, 0.0, true, true }, Case { 0.0, 0.03, true, true }, Case { 0.02, 0.0, false, true } }) {
        sm().SetEyeDownOfForm(&view(), c.live);
        // A press and release without a drag fix the start point, whose offset from the centre is
        // the move expected below.
        line().MouseDown(Qt::LeftButton, {}, 500, 300);
        line().MouseUp(Qt::LeftButton, {}, 500, 300);
        double x = 0.0;
        double y = 0.0;
        line().GetStartOffsetUm(x, y);
        ASSERT_NE(x, 0.0);
        view().FDriftX = c.driftX;
        view().FDriftY = c.driftY;
        // Clears the recorded calls so that exactly one relative move can be counted for this
        // double click.
        sim().clearCalls();
        procArea().OnDblClick(); // the area control's double click is the drag line's
        const QStringList moves = callsOf("MoveXYRelative");
        ASSERT_EQ(moves.size(), 1) << c.driftX << "," << c.driftY;
        const QStringList xy = moves.front().split(',');
        // Drift is added in X but subtracted in Y. With a drift Y of 0.03, the move is y minus
        // 0.03.
        EXPECT_NEAR(xy[0].toDouble(), c.corrected ? x + c.driftX : x, 1e-4);
        EXPECT_NEAR(xy[1].toDouble(), c.corrected ? y - c.driftY : y, 1e-4);
        // A drift that went into the move is reset to zero, or it would be applied twice; an
        // ignored one stays and can go on growing.
        EXPECT_DOUBLE_EQ(view().FDriftX, c.corrected ? 0.0 : c.driftX);
        EXPECT_DOUBLE_EQ(view().FDriftY, c.corrected ? 0.0 : c.driftY);
        EXPECT_EQ(Form_KyrMain->CenterDragLine, view().DragLine);
        // A live image started again unblanks the beam.
        EXPECT_EQ(!callsOf("ClearPortBits").isEmpty(), c.live && c.corrected) << c.driftX << "," << c.driftY;
    }
}

TEST_F(FactoryImageToolsTest, AClickPlacesTheMarkTheDriftWindowWaitsForAndShowsItsFrame)
{
    struct Case {
        int step;
        bool onAreas;
        int next;
    };
    // Steps 1 and 100 wait for the spot and the line mark; others take no click.
    for (const Case& c : { Case { 1, true, 2 }, Case { 100, true, 101 }, Case { 1, false, 2 }, Case { 100, false, 101 },
             Case { 16, true, 16 } }) {
        // The drift timer's tag says which mark is awaited. A click that is taken moves it on by
        // one, 1 to 2 or 100 to 101.
        SetTag(FormDriftCorrect->Timer_DriftCorrect, c.step);
        FormDriftCorrect->SetCenterX(0);
        FormDriftCorrect->SetCenterY(0);
        view().Shape_RefArea->hide();
        // Either control may receive the click, depending on what lies under the mouse, and both
        // must lead to the same result.
        if (c.onAreas)
            clickAreas({ 430, 420 });
        else
            drag({ 430, 420 }, { 430, 420 });
        EXPECT_EQ(GetTag(FormDriftCorrect->Timer_DriftCorrect), c.next);
        const bool placed = c.next != c.step;
        // Positions are relative to the image centre with Y pointing up: 430, 420 becomes 30, -20.
        EXPECT_EQ(FormDriftCorrect->FCenterX, placed ? 30 : 0);
        EXPECT_EQ(FormDriftCorrect->FCenterY, placed ? -20 : 0);
        EXPECT_EQ(!view().Shape_RefArea->isHidden(), placed);
    }
}

// Three takers compete for one click: the focus checker, the drift window at step 1 and the spot
// action. The checker must get it, and the other two must stay untouched.
TEST_F(FactoryImageToolsTest, AWaitingCheckerTakesThePickBeforeTheDriftMarkAndTheMouseAction)
{
    CreateForm(FocusStigCheckDlg);
    TFocusStigCheckDlg& d = *FocusStigCheckDlg;
    d.FStepMode = 0;
    d.FFocusRange = 1.0;
    d.FCenterFocus = 5.0;
    d.KyrBtn_AdjustStepScanFS->setEnabled(true);
    // The button is put down before Click because its handler goes by the Down state; this starts
    // the adjustment that waits for a pick.
    d.KyrBtn_AdjustStepScanFS->setDown(true);
    d.KyrBtn_AdjustStepScanFS->Click();
    ASSERT_TRUE(d.FAdjusting);
    SetTag(FormDriftCorrect->Timer_DriftCorrect, 1);
    useMonitors(oneMonitor);
    TAxScanForm scan;
    scan.resize(800, 800);
    // Both screen records borrow a scan form on this stack, so they are set back to null before it
    // goes out of scope.
    sm().RecordOf(0)->ScanCtrl = sm().RecordOf(1)->ScanCtrl = &scan;
    action(6);
    // A value no spot mode here would leave, so an unwanted spot action would be noticed.
    Form_KyrMain->SpotMode = -1;
    drag({ 400, 300 }, { 400, 300 });
    EXPECT_FALSE(d.FAdjusting);
    EXPECT_NE(KyrCom->GetOLFSet(), 5.0) << "the picked row's focus is set";
    // The tag still at 1 means that the drift window goes on waiting for its own mark.
    EXPECT_EQ(GetTag(FormDriftCorrect->Timer_DriftCorrect), 1);
    EXPECT_EQ(Form_KyrMain->SpotMode, -1);
    sm().RecordOf(0)->ScanCtrl = sm().RecordOf(1)->ScanCtrl = nullptr;
}

TEST_F(FactoryImageToolsTest, ARightPressWhileANewRectangleIsPendingRemovesItAndReleasesTheKindButtons)
{
    // Down is set by hand because Click runs the handler, which reads that state to decide whether
    // a new rectangle begins.
    view().SPB_ETCH->setDown(true);
    view().SPB_ETCH->Click();
    ASSERT_TRUE(view().SPB_ETCH->Down());
    ASSERT_TRUE(procArea().NewAreaMode);
    // The pending rectangle is already in the list before it is drawn, which is why cancelling has
    // to remove it.
    ASSERT_EQ(areas(), 1);
    procArea().MouseDown(Qt::RightButton, {}, 100, 100);
    EXPECT_EQ(areas(), 0);
    EXPECT_FALSE(view().SPB_ETCH->Down());
    EXPECT_FALSE(procArea().NewAreaMode);
    EXPECT_FALSE(line().Dragging()) << "the drag line learnt the press without starting a drag";
}

TEST_F(FactoryImageToolsTest, DrawingARectangleReleasesItsKindButtonAndShowsItsData)
{
    view().SPB_ETCH->setDown(true);
    view().SPB_ETCH->Click();
    TKYRProcArea& a = procArea();
    a.MouseDown(Qt::LeftButton, {}, 300, 300);
    a.MouseMove({}, 400, 350);
    ASSERT_EQ(areas(), 1);
    // Planted before the release as an impossible time, so a changed value shows that the release
    // computed a new one.
    view().ProcArea->KYRProc()->GetItem(0)->EstimatedTime = -1.0;
    a.MouseUp(Qt::LeftButton, {}, 400, 350);
    EXPECT_FALSE(view().SPB_ETCH->Down());
    ASSERT_EQ(areas(), 1);
    EXPECT_EQ(view().ProcArea->KYRProc()->GetItem(0)->Status(), procstatus::Enable);
    EXPECT_NE(view().ProcArea->KYRProc()->GetItem(0)->EstimatedTime, -1.0) << "the drawn area is timed";
    // The spin counts areas from 1, so the first area shows as 1; 0 stands for no area.
    EXPECT_EQ(view().SpinEdit_ProcessID->Value(), 1);
    EXPECT_EQ(view().Label_DispKind->Caption(), QStringLiteral("ETCH "));
    EXPECT_EQ(view().Label_DispTime->Caption(),
        TFactoryForm::FormatProcTime(view().ProcArea->KYRProc()->GetItem(0)->EstimatedTime));
}

TEST_F(FactoryImageToolsTest, TheSpinShowsTheChosenAreasDataAndAtZeroClearsTheSelectionAndBlanksTheLabels)
{
    struct Case {
        uint8_t kind;
        bool dose, sheet;
        uint8_t status;
        const char *kindText, *stateText, *param, *value;
    };
    const Case cases[] = {
        { pkEtch, false, false, procstatus::Enable, "ETCH ", "Enable  ", "Depth  ", "0.25" },
        { pkEtch, true, false, procstatus::Finished, "ETCH ", "Finished", "Dose   ", "3.50" },
        { pkDepo, false, false, procstatus::Disable, "DEPO ", "Disable ", "Thick  ", "0.25" },
        { pkDepo, false, true, procstatus::OutArea, "DEPO ", "OutArea ", "Sheet R", "12.00" },
        { pkSlope, false, false, procstatus::Aborted, "SLOPE", "Aborted ", "Depth  ", "0.25" },
    };
    for (const Case& c : cases) {
        // The geometry is the same for the five areas, so the size labels can be checked against
        // fixed texts, 1.50um and 2.25um.
        TKYRProcData& a = addArea(c.kind, -2.0, 2.0, 1.5, 2.25);
        a.Param.Depth = 0.25;
        a.Param.DoseSelect = c.dose;
        a.Param.Dose = 3.5;
        a.Param.SheetRSelect = c.sheet;
        a.Param.SheetR = 12.0;
        a.SetStatus(c.status);
    }
    // The areas were added directly to the list, so the view is told about the new count before
    // the spin is used.
    view().UpdateProcCount(false);
    for (int i = 0; i < 5; ++i) {
        const Case& c = cases[i];
        // Spin value i + 1 selects list item i, and setting it is enough to refresh the panel.
        view().SpinEdit_ProcessID->setValue(i + 1);
        EXPECT_TRUE(procArea().KYRProc()->GetItem(i)->Select()) << i;
        EXPECT_EQ(view().Label_DispKind->Caption(), QLatin1String(c.kindText)) << i;
        EXPECT_EQ(view().Label_DispState->Caption(), QLatin1String(c.stateText)) << i;
        EXPECT_EQ(view().Label_Parameter->Caption(), QLatin1String(c.param)) << i;
        EXPECT_EQ(view().Label_DispPara->Caption(), QLatin1String(c.value)) << i;
        EXPECT_EQ(view().Label_DispXSize->Caption(), QStringLiteral("1.50um")) << i;
        EXPECT_EQ(view().Label_DispYSize->Caption(), QStringLiteral("2.25um")) << i;
        EXPECT_EQ(view().Label_DispKind->Color(), clGreen);
        EXPECT_EQ(view().Label_DispKind->FontColor(), clWhite) << "readable on the dark green";
    }
    EXPECT_FALSE(procArea().KYRProc()->GetItem(0)->Select()) << "a new number leaves only its area selected";

    view().SpinEdit_ProcessID->setValue(0);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(procArea().KYRProc()->GetItem(i)->Select()) << i;
    // The labels are blanked with spaces rather than emptied, and the parameter name falls back to
    // Depth.
    EXPECT_EQ(view().Label_DispKind->Caption(), QString(5, ' '));
    EXPECT_EQ(view().Label_DispState->Caption(), QString(8, ' '));
    EXPECT_EQ(view().Label_Parameter->Caption(), QStringLiteral("Depth    "));
    for (TLabel* l : { view().Label_DispPara, view().Label_DispXSize, view().Label_DispYSize, view().Label_DispTime })
        EXPECT_EQ(l->Caption(), QString(8, ' '));
    EXPECT_EQ(view().Label_DispKind->Color(), clBtnFace);
    EXPECT_EQ(view().Label_DispKind->FontColor(), clWindowText);
}

TEST_F(FactoryImageToolsTest, DraggingAnAreaShowsItsSizeAndTheReleaseRecountsIt)
{
    // At 0.01 micrometres a pixel, the 1.0 wide area covers about 100 pixels, and a pull of 50
    // adds 0.5.
    procArea().SetImageScale(0.01);
    addArea(pkEtch, -1.0, 1.0, 1.0, 1.0);
    // Areas can be dragged only in edit mode.
    view().SetProcEditMode(true);
    view().UpdateProcCount(false);
    TKYRProcArea& a = procArea();
    // Grab the right edge and pull it 50 pixels further.
    const TKYRProcData& d = *a.KYRProc()->GetItem(0);
    const int right = d.Right;
    // Left and Right are both inside the area, hence the extra 1.
    const int pixels = d.Right - d.Left + 1;
    a.MouseDown(Qt::LeftButton, {}, right, 400);
    // Two moves are needed because the label lags one behind: after the second it shows the first
    // one's 25 extra pixels, about 1.25um.
    a.MouseMove({}, right + 25, 400);
    a.MouseMove({}, right + 50, 400);
    EXPECT_TRUE(view().FAreaDragged);
    // Each move shows the size the drag had reached before it.
    EXPECT_EQ(view().Label_DispXSize->Caption(), QString::number((pixels + 25) * 0.01, 'f', 2) + "um");
    a.KYRProc()->GetItem(0)->EstimatedTime = -1.0;
    a.MouseUp(Qt::LeftButton, {}, right + 50, 400);
    EXPECT_FALSE(view().FAreaDragged);
    // The final width is about 1.5; the tolerance of 0.02 allows for two pixels of rounding.
    EXPECT_NEAR(a.KYRProc()->GetItem(0)->Param.Width, 1.5, 0.02);
    EXPECT_GT(a.KYRProc()->GetItem(0)->EstimatedTime, 0.0) << "the dragged area is timed again";
}

TEST_F(FactoryImageToolsTest, TheStatusBarFollowsTheCursorAndTheDragLinesMeasurement)
{
    // The cursor at 500, 300 is 100 pixels right of the centre and 100 above it, so both readings
    // are positive and equal.
    line().MouseMove({}, 500, 300);
    const double pitch = line().GetPitch();
    const auto fixed2 = [](double v) { return QString::number(v, 'f', 2); };
    EXPECT_EQ(status(1), fixed2(100 * pitch) + " : " + fixed2(100 * pitch));
    line().MouseDown(Qt::LeftButton, {}, 400, 400);
    // The drag goes right first and then up, so the measurement has a length in X, a length in Y
    // and an angle.
    line().MouseMove({}, 500, 400);
    line().MouseMove({}, 500, 300);
    EXPECT_EQ(status(2), QStringLiteral("  X: ") + QString::number(line().LengthX, 'f', 3) + "  Y: "
            + QString::number(line().LengthY, 'f', 3) + " (um)   R: " + QString::number(line().Angle, 'f', 3)
            + " (deg)");
}

TEST_F(FactoryImageToolsTest, TheCursorIsMirroredToTheSideViewThroughTheDoubleCursor)
{
    CreateForm(ViewFormSub);
    CreateForm(FormDoubleCursorManager);
    TFormDoubleCursorManager& dc = *FormDoubleCursorManager;
    // Alignment has to be started before the presses; otherwise they would begin ordinary drags
    // instead of setting marks.
    dc.KyrBtnStartAlign->setDown(true);
    dc.KyrBtnStartAlign->Click();
    for (QPoint p : { QPoint(100, 100), QPoint(300, 100), QPoint(100, 300) })
        (void)ViewFormSub->FDragLine->AddAlignMark(p.x(), p.y());
    // Presses on the view in alignment mode become its marks.
    for (QPoint p : { QPoint(150, 120), QPoint(350, 120), QPoint(150, 320) })
        line().MouseDown(Qt::LeftButton, {}, p.x(), p.y());
    EXPECT_EQ(line().AlignMarkCount(), 3);
    // The three pairs differ by a plain shift of 50 in X and 20 in Y at equal scale, so the
    // alignment maps 250, 220 here to 200, 200 in the side view. Calculating it also turns the
    // double cursor on.
    dc.KyrBtnCalcAlignClick(nullptr);
    ASSERT_TRUE(dc.CheckBoxDoubleCursor->Checked());

    // The area control lies over the drag line and gets the moves first, so it has to pass the
    // cursor on; the later move on the drag line itself must reach the side view too.
    procArea().MouseMove({}, 250, 220);
    EXPECT_EQ(ViewFormSub->FDragLine->SecondCursorX(), 200);
    EXPECT_EQ(ViewFormSub->FDragLine->SecondCursorY(), 200);
    EXPECT_EQ(line().SecondCursorX(), 250);
    EXPECT_EQ(procArea().CursorY(), 220);
    line().MouseMove({}, 350, 320);
    EXPECT_EQ(ViewFormSub->FDragLine->SecondCursorX(), 300);
    EXPECT_EQ(ViewFormSub->FDragLine->SecondCursorY(), 300);
}

TEST_F(FactoryImageToolsTest, TheLineEdgesAreDrawnInAquaOnlyOnceTheDriftWindowStoredThem)
{
    // With no edge stored, painting hides the overlay instead of leaving an empty one over the
    // image.
    view().PaintBox_LineRef1Paint();
    EXPECT_TRUE(view().PaintBox_LineRef1->isHidden());
    view().FLineEdge1 = { 10, 20, 200, 20 };
    view().FLineEdge2 = { 10, 60, 200, 60 };
    view().FLineEdgeShown = true;
    for (bool second : { false, true }) {
        // The second edge has its own flag. Its coordinates are set in both passes, so only the
        // flag decides whether it is drawn.
        view().FLineEdge2Shown = second;
        view().PaintBox_LineRef1Paint();
        EXPECT_FALSE(view().PaintBox_LineRef1->isHidden());
        const QImage shot = view().PaintBox_LineRef1->grab().toImage();
        // Samples at x 100 lie on the first edge at y 20, on the second at y 60 and between them
        // at y 40, where nothing may be drawn.
        EXPECT_EQ(QColor(shot.pixel(100, 20)), QColor(0, 255, 255));
        EXPECT_EQ(QColor(shot.pixel(100, 60)) == QColor(0, 255, 255), second);
        EXPECT_NE(QColor(shot.pixel(100, 40)), QColor(0, 255, 255));
    }
    // Taking the reference frame away also removes the edges, although their flags are still set.
    view().ShowRefArea(false);
    EXPECT_TRUE(view().PaintBox_LineRef1->isHidden());
}
