// The processing view's tools for the processing run and its image: the
// step clock and the blocking wait, the status of merged groups, the area
// monitor panels, the array preview and the matching score; and the mouse
// on the image: the area control and the drag line under it, the checkers
// and the drift reference waiting for a pick, the screen's mouse action,
// centring with the drift allowed for, the cursor mirrored to the other
// image, and the drift window's line edges.
#include <cmath>

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTime>
#include <QTransform>

#include "columns/fib/FocusStigmaChecker.h"
#include "foundation/controls/KYRStatusBar.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PictureScale.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/endpoint/EndPointForm.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcDataDlg.h"
#include "processing/TestArray.h"
#include "screens/KYRDragLine.h"
#include "screens/dblcursor/DoubleCursorManager.h"
#include "screens/manager/ScreenManager.h"
#include "screens/view/DragActions.h"
#include "screens/view/ViewFormParts.h"

namespace factoryformtools
{

// A null widget counts as not shown. isHidden reads the widget's own hide state, so a shown panel
// inside a hidden parent still counts as shown here.
bool shown(const QWidget* w)
{
    return w && !w->isHidden();
}

// The rectangles (control pixels) of every copy of an array area, the
// first being the area itself; columns go right by the X pitch, rows down
// by the Y pitch.
std::vector<QRect> arrayCopies(const TKYRProcData& area, double scale)
{
    std::vector<QRect> copies;
    const TProcParam& p = area.Param;
    // A count of zero or below still yields one copy, so the result is never empty and its first
    // entry is the area itself.
    const int nx = std::max(1, p.ArrayNumX);
    const int ny = std::max(1, p.ArrayNumY);
    // A QRect built from two corner points includes both of them, so its width is Right - Left +
    // 1, the same size ProcAreaMouseMove works with.
    const QRect first(QPoint(area.Left, area.Top), QPoint(area.Right, area.Bottom));
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            // Each offset is rounded from the full product, so rounding errors do not add up along
            // the row. With a pitch of 1.0 and a scale of 0.3 the offsets are 3, 7 and 10; adding
            // a rounded 3 each time would end at 9. A scale of zero or below puts every copy on
            // top of the first.
            const int dx = scale > 0 ? static_cast<int>(std::lround(i * p.ArrayPitchX / scale)) : 0;
            const int dy = scale > 0 ? static_cast<int>(std::lround(j * p.ArrayPitchY / scale)) : 0;
            copies.push_back(first.translated(dx, dy));
        }
    return copies;
}

// While the drift window waits for the operator to place its spot (step 1)
// or line (step 100) mark, a pick places it and the sequence goes on to
// making the reference; true when taken.
bool placeWaitingDriftMark(TFactoryForm& view, const QPoint& offset)
{
    if (!FormDriftCorrect)
        return false;
    const auto step = DriftCorrectSequenceStep();
    if (step != 1 && step != 100)
        return false;
    FormDriftCorrect->SetCenterX(offset.x());
    FormDriftCorrect->SetCenterY(offset.y());
    // The step goes from 1 to 2 or from 100 to 101, so the next pick no longer finds a mark
    // waiting and falls through to the caller's usual handling.
    DriftCorrectSetSequenceStep(static_cast<int>(step + 1));
    view.ShowRefArea(true);
    return true;
}

// With the double cursor on, the pointer at (x, y) on this image shows as
// the cross cursors of this view and, where the alignment places it, of the
// side view's image.
void mirrorCursor(TFactoryForm& view, int x, int y)
{
    TFormDoubleCursorManager* dc = FormDoubleCursorManager;
    double ox = 0.0;
    double oy = 0.0;
    // The order of the tests matters: the manager is checked for null before its check box is
    // read, and the position is mapped only while the box is on. If the mapping fails, no cursor
    // moves, so the two images cannot show unrelated points.
    if (!dc || !dc->CheckBoxDoubleCursor->Checked() || !dc->RightToLeft(ox, oy, x, y))
        return;
    view.DragLine->SetSecondCursorX(x);
    view.DragLine->SetSecondCursorY(y);
    view.ProcArea->SetCursorX(x);
    view.ProcArea->SetCursorY(y);
    // The side view may have no drag line. This view's own cursors have already been moved by
    // then.
    if (TKYRDragLine* other = TFormDoubleCursorManager::LeftDragLine()) {
        other->SetSecondCursorX(static_cast<int>(Round(ox)));
        other->SetSecondCursorY(static_cast<int>(Round(oy)));
    }
}

QString fixed2(double v)
{
    return FormatFloat(QStringLiteral("0.00"), v);
}

QString fixed3(double v)
{
    return FormatFloat(QStringLiteral("0.000"), v);
}

} // namespace factoryformtools

void TFactoryForm::WaitSeconds(double seconds)
{
    // A negative or not-a-number time gives no sleep.
    const double slices = seconds * 1000.0 / 100.0;
    const int64_t times = slices > 0.0 ? Round(slices) : 0;
    for (int64_t i = 0; i < times; ++i)
        Sleep(100);
}

// The clock's monotonic tick: a step that runs across midnight or a change of
// the system time still measures what it lasted.
void TFactoryForm::StartStepClock()
{
    // There is one start time for the whole view, so starting the clock again drops the earlier
    // measurement.
    FStepClockMs = GetTickCount();
}

// Gives milliseconds since the last StartStepClock; the value means nothing before that call.
int64_t TFactoryForm::StepClockElapsed() const
{
    return GetTickCount() - FStepClockMs;
}

// The index may name any area of the group; only its PvecMargeId is used to find the others. The
// status goes to areas marked Sub with that id, so the named area changes only if it is a Sub
// itself. With areas 5 (not Sub), 5 (Sub) and 7 (Sub), index 0 changes the second area alone. An
// index outside the list does nothing.
void TFactoryForm::SetAreaStatusOfGroup(int index, uint8_t status)
{
    TKYRProc& areas = *ProcArea->KYRProc();
    if (index < 0 || index >= areas.Count())
        return;
    const int32_t group = areas.GetItem(index)->Param.PvecMargeId;
    for (int i = 0; i < areas.Count(); ++i) {
        TKYRProcData& a = *areas.GetItem(i);
        if (a.Param.PvecMarge == procmarge::Sub && a.Param.PvecMargeId == group)
            a.SetStatus(status);
    }
}

void TFactoryForm::createToolPanels()
{
    createImageTools();
    Panel_ProfileCtrl = new TPanel(Panel_EPMBase);
    Panel_ProfileCtrl->setObjectName(QStringLiteral("Panel_ProfileCtrl"));
    Panel_EPMCtrl = new TPanel(Panel_EPMBase);
    Panel_EPMCtrl->setObjectName(QStringLiteral("Panel_EPMCtrl"));
    for (TPanel* p : { Panel_ProfileCtrl, Panel_EPMCtrl }) {
        // Both panels cover the same rectangle and start hidden, so the monitor methods, which
        // choose by the panel shown, have nothing to start until one of them is shown.
        p->setGeometry(Panel_EPMBase->rect());
        p->hide();
    }
    // The timer has to exist before any call to StopEndPointMonitor, which switches it off without
    // a null check. It is created disabled; starting or resuming the profile monitor enables it.
    TimerProjection = new TTimer(this);
    TimerProjection->setObjectName(QStringLiteral("TimerProjection"));
    TimerProjection->setInterval(500);
    TimerProjection->setEnabled(false);
    Timer_GasGunMonit->OnTimer = [this] { Timer_GasGunMonitTimer(); };
    RadioButtonUser->OnClick = [this](QObject* s) { RadioButtonUserClick(s); };
    RadioButtonCommon->OnClick = [this](QObject* s) { RadioButtonCommonClick(s); };

    PopupMenu_ImageArea->addSeparator();
    TestArrayProc = PopupMenu_ImageArea->addAction(QStringLiteral("Check Array Process Position"));
    TestArrayProc->setObjectName(QStringLiteral("TestArrayProc"));
    connect(TestArrayProc, &QAction::triggered, this, [this] { TestArrayProcClick(this); });
    createProcessingTools();
}

// The panel on show decides what runs: the end point form samples the area's rectangle, or the
// profile timer ticks. The end point panel is asked first, and if it is shown without its form
// nothing starts, not even the timer.
void TFactoryForm::StartEndPointMonitor(int index)
{
    if (index < 0 || index >= ProcArea->KYRProc()->Count())
        return;
    if (factoryformtools::shown(Panel_EPMCtrl)) {
        if (FormEndPoint) {
            const TKYRProcData* a = ProcArea->KYRProc()->GetItem(index);
            FormEndPoint->StartMonitoringArea(a->Left, a->Top, a->Right, a->Bottom);
        }
    } else if (factoryformtools::shown(Panel_ProfileCtrl)) {
        TimerProjection->setEnabled(true);
    }
}

// Unlike pause and resume, this ignores the panels and stops both monitors, so one started before
// the operator changed panels does not keep running.
void TFactoryForm::StopEndPointMonitor()
{
    if (FormEndPoint)
        FormEndPoint->StopMonitoring();
    TimerProjection->setEnabled(false);
}

// Holds only the monitor whose panel is shown now. No paused state is stored in the view, so
// ResumeEndPointMonitor looks at the panels again to choose.
void TFactoryForm::PauseEndPointMonitor()
{
    if (factoryformtools::shown(Panel_EPMCtrl)) {
        if (FormEndPoint)
            FormEndPoint->PauseSampling();
    } else if (factoryformtools::shown(Panel_ProfileCtrl)) {
        TimerProjection->setEnabled(false);
    }
}

void TFactoryForm::ResumeEndPointMonitor()
{
    // The same monitor the pause held goes on; the profile timer stays off
    // while its panel is not shown.
    if (factoryformtools::shown(Panel_EPMCtrl)) {
        if (FormEndPoint)
            FormEndPoint->ResumeSampling();
    } else if (factoryformtools::shown(Panel_ProfileCtrl)) {
        TimerProjection->setEnabled(true);
    }
}

// Works as a toggle whose state is the visibility of the preview box. One click hides the process
// area, disables the main strip and shows the preview; the next one undoes these three.
void TFactoryForm::TestArrayProcClick(QObject*)
{
    if (factoryformtools::shown(FArrayPaintBox)) {
        FArrayPaintBox->hide();
        ProcArea->show();
        EnableMainStrip(true);
        return;
    }
    TKYRProc& areas = *ProcArea->KYRProc();
    const int index = ProcArea->CurrentIndex;
    if (index < 0 || index >= areas.Count())
        return;
    if (!FormTestArray)
        CreateForm(FormTestArray);
    TKYRProcData* area = areas.GetItem(index);
    FormTestArray->ProcData = area;
    // This refusal and the next come before anything is hidden or disabled, so an early return
    // leaves the image and the main strip usable.
    if (!area->Param.ArrayProcFlag) {
        MessageDlg(QStringLiteral("Execute Array Process is not selected."), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    if (KYRPropertyDlg_ProcessData && KYRPropertyDlg_ProcessData->isVisible()) {
        MessageDlg(QStringLiteral("Please close the Process Data Properties Window."), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    FormTestArray->show();
    ProcArea->hide();
    EnableMainStrip(false);
    // The box is built on the first preview and kept for later ones, which only show and repaint
    // it.
    if (!FArrayPaintBox) {
        auto* box = new TPaintBox(Panel_ImageArea);
        box->setObjectName(QStringLiteral("FArrayPaintBox"));
        box->setGeometry(ProcArea->geometry());
        // Mouse events pass through the box as if it were not there, so the preview only draws.
        box->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        box->OnPaint = [this](QPainter& p) { PaintArrayPreview(p); };
        FArrayPaintBox = box;
    }
    FArrayPaintBox->show();
    FArrayPaintBox->raise();
    FArrayPaintBox->update();
}

// Draws every copy of the current area and returns whether all of them lie in the picture. With no
// valid current area there is nothing to misplace, so the answer is true.
bool TFactoryForm::PaintArrayPreview(QPainter& p)
{
    TKYRProc& areas = *ProcArea->KYRProc();
    const int index = ProcArea->CurrentIndex;
    if (index < 0 || index >= areas.Count())
        return true;
    const TKYRProcData& area = *areas.GetItem(index);
    const bool frames = !FormTestArray || FormTestArray->CbShowFrame->Checked();
    // The conditional makes a temporary QImage, which the const reference keeps alive to the end
    // of the method. QImage shares its pixels, so this costs no deep copy.
    const QImage& pattern = area.Pattern ? area.PatternPicture() : QImage();
    // The rectangle covers pixels 0 to width - 1: in a picture 640 wide, a copy ending at 639 is
    // inside and one ending at 640 is out.
    const QRect image(0, 0, PictureSizeOf(ProcArea).width(), PictureSizeOf(ProcArea).height());
    bool inside = true;
    p.setPen(QPen(QColor(255, 255, 0), 1));
    p.setBrush(Qt::NoBrush);
    for (const QRect& r : factoryformtools::arrayCopies(area, ProcArea->ImageScale())) {
        if (!pattern.isNull())
            p.drawImage(r.topLeft(), pattern);
        // A rectangle area shows its copies by their frames alone.
        if (frames || pattern.isNull())
            p.drawRect(r);
        // The result is gathered without leaving the loop, so copies after the first one out of
        // range are still drawn.
        inside = inside && image.contains(r);
    }
    // The caption is written on every paint, so the message clears itself once the copies fit
    // again.
    if (FormTestArray)
        FormTestArray->LblError->setCaption(inside ? QString() : QStringLiteral("Out Of Range"));
    return inside;
}

// Shows, for a score of 87.5 and a level of 60, "Matching Score= 87.50% (Level=60.00%)". The text
// goes into the third panel, which KYRDragLine1MouseMove also fills during a drag, so the last
// writer wins.
void TFactoryForm::AxGenA_Factory_orgSearchComplete(double Score, double Level)
{
    auto& panels = KYRStatusBar_Factory->Panels();
    if (panels.size() < 3)
        return;
    panels[2].Text = QStringLiteral("Matching Score= ") + FormatFloat(QStringLiteral("0.00"), Score)
        + QStringLiteral("% (Level=") + FormatFloat(QStringLiteral("0.00"), Level) + QStringLiteral("%)");
    KYRStatusBar_Factory->update();
}

// ---------------------------------------------------------------- image-area tools

void TFactoryForm::createImageTools()
{
    Label_Parameter = new TLabel(Panel_ProcPos);
    Label_Parameter->setObjectName(QStringLiteral("Label_Parameter"));
    Label_Parameter->move(150, 8);
    Label_DispPara = new TLabel(Panel_ProcPos);
    Label_DispPara->setObjectName(QStringLiteral("Label_DispPara"));
    Label_DispPara->move(150, 30);
    // The area control and the drag line under it get separate handlers, because a release on an
    // area finishes an area edit while one on the drag line runs the screen's mouse action.
    ProcArea->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        ProcAreaMouseDown(b, s, x, y);
    };
    ProcArea->OnMouseMove = [this](Qt::KeyboardModifiers s, int x, int y) { ProcAreaMouseMove(s, x, y); };
    ProcArea->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        ProcAreaMouseUp(b, s, x, y);
    };
    ProcArea->OnDblClick = [this] { ProcAreaDblClick(); };
    DragLine->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        KYRDragLine1MouseDown(b, s, x, y);
    };
    DragLine->OnMouseMove = [this](Qt::KeyboardModifiers s, int x, int y) { KYRDragLine1MouseMove(s, x, y); };
    DragLine->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        KYRDragLine1MouseUp(b, s, x, y);
    };
    DragLine->OnDblClick = [this] { KYRImageAreaDblClick(); };
    SpinEdit_ProcessID->OnChange = [this](QObject* s) { SpinEdit_ProcessIDChange(s); };
    // The cast gives null if the member is unset or is another kind of widget; the edges then get
    // no painter.
    if (auto* box = qobject_cast<TPaintBox*>(PaintBox_LineRef1))
        box->OnPaint = [this](QPainter& p) { paintLineEdges(p); };
}

// Turns image pixels into an offset from the picture's centre with Y pointing up. In a 640 by 480
// picture, (400, 100) gives (80, 140). The result is still in pixels; callers multiply by the
// scale or pitch.
QPoint TFactoryForm::DragCentreOffset(int x, int y) const
{
    return QPoint(x - DragLine->PictureWidth() / 2, DragLine->PictureHeight() / 2 - y);
}

// The dialog numbers areas from 1 and the list from 0, so a dialog showing 3 matches index 2.
bool TFactoryForm::areaDialogShows(int index) const
{
    return KYRPropertyDlg_ProcessData && KYRPropertyDlg_ProcessData->isVisible()
        && KYRPropertyDlg_ProcessData->SpinEdit_ProcessID->Value() - 1 == index;
}

void TFactoryForm::ProcAreaMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (Button != Qt::LeftButton)
        EndAreaDrawing(nullptr);
    // The drag line learns the press point even while the areas lie over it.
    const bool hidden = DragLine->isHidden();
    // The drag line is shown just for the relayed press and then put back as it was, which is why
    // its hidden state is read first.
    DragLine->show();
    DragLine->update();
    DragLine->MouseDown(Button, Shift, X, Y);
    DragLine->setVisible(!hidden);
    // The press was passed on only for its position. Without the cancel, the drag line would go on
    // with a drag of its own while the operator moves an area.
    DragLine->CancelDrag();
}

void TFactoryForm::ProcAreaMouseMove(Qt::KeyboardModifiers, int X, int Y)
{
    TKYRProc& areas = *ProcArea->KYRProc();
    const int i = ProcArea->DragIndex;
    if (ProcArea->DragActive && i >= 0 && i < areas.Count()) {
        // Remembered until the button is released, when ProcAreaMouseUp recalculates the scan
        // count of the moved area.
        FAreaDragged = true;
        const TKYRProcData& a = *areas.GetItem(i);
        const double s = ProcArea->ImageScale();
        // Both edge pixels belong to the area, hence the + 1: Left 100, Right 149 and a scale of
        // 0.2 give 50 pixels and 10.00um.
        const double w = (a.Right - a.Left + 1) * s;
        const double h = (a.Bottom - a.Top + 1) * s;
        Label_DispXSize->setCaption(factoryformtools::fixed2(w) + QStringLiteral("um"));
        Label_DispYSize->setCaption(factoryformtools::fixed2(h) + QStringLiteral("um"));
        // The dialog follows the drag only while it shows this very area; otherwise the fields of
        // another area would be overwritten.
        if (areaDialogShows(i)) {
            const QPoint corner = DragCentreOffset(a.Left, a.Top);
            TKYRPropertyDlg_ProcessData& d = *KYRPropertyDlg_ProcessData;
            d.NumEdit_XPos->setDoubleValue(corner.x() * s);
            d.NumEdit_YPos->setDoubleValue(corner.y() * s);
            d.NumEdit_XSize->setDoubleValue(w);
            d.NumEdit_YSize->setDoubleValue(h);
        }
    }
    factoryformtools::mirrorCursor(*this, X, Y);
}

// Finishes a left click or drag in a fixed order: activate the screen, settle a dragged marker,
// offer the pick to the checkers and then to the drift window, and only then close the area edit.
// A pick that is taken ends the method, so the counts and the dialog are not refreshed.
void TFactoryForm::ProcAreaMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (Button != Qt::LeftButton)
        return;
    if (ScreenManager)
        ScreenManager->ActivateScreenOfForm(this);
    if (ProcArea->MarkerShown() && ProcArea->MarkerDragging)
        RelayoutProgram();
    // The point comes from the control's own mouse position; the coordinates passed with the event
    // are not used.
    const QPoint pick(ProcArea->GetMouseX(), ProcArea->GetMouseY());
    // The information overlay of the image belongs to the screen; it
    // repaints with the image.
    if (fibcheckers::TakePick(pick.x(), pick.y()))
        return;
    if (factoryformtools::placeWaitingDriftMark(*this, pick))
        return;

    TKYRProc& areas = *ProcArea->KYRProc();
    // Read before the loop below releases the buttons, since their state is what tells a newly
    // drawn area from a moved one.
    const bool drawn = SPB_ETCH->Down() || SPB_DEPO->Down() || SPB_SLOPE->Down() || SPB_TRIM->Down();
    if (drawn) {
        for (TKyrBtn* b : { SPB_DEPO, SPB_ETCH, SPB_SLOPE })
            if (b->Down())
                b->setDown(false);
        // A newly drawn area is the last in the list, so its scan count is the one to work out.
        if (areas.Count() > 0)
            CalcAreaScanCount(areas.Count() - 1);
    } else if (FAreaDragged) {
        if (ProcArea->CurrentIndex >= 0)
            CalcAreaScanCount(ProcArea->CurrentIndex);
        // Cleared so that a later plain click does not recalculate the count again.
        FAreaDragged = false;
    }
    UpdateProcCount(ProcArea->CurrentIndex != -1);
    RefreshAreaDialog();
    ShowAreaInfo(SpinEdit_ProcessID->Value() - 1);
    const int grabbed = ProcArea->DragIndex;
    // The final values come from the area's parameters and replace those ProcAreaMouseMove derived
    // from pixels. The grabbed index is checked against the list again because the drag may have
    // left none.
    if (grabbed >= 0 && grabbed < areas.Count() && areaDialogShows(grabbed)) {
        const TProcParam& p = areas.GetItem(grabbed)->Param;
        TKYRPropertyDlg_ProcessData& d = *KYRPropertyDlg_ProcessData;
        d.NumEdit_XPos->setDoubleValue(p.Left);
        d.NumEdit_YPos->setDoubleValue(p.Top);
        d.NumEdit_XSize->setDoubleValue(p.Width);
        d.NumEdit_YSize->setDoubleValue(p.Height);
    }
}

void TFactoryForm::ProcAreaDblClick()
{
    KYRImageAreaDblClick();
}

// A press places an alignment mark only while the double cursor is in its align mode; whether the
// mark was accepted does not matter here.
void TFactoryForm::KYRDragLine1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    if (FormDoubleCursorManager && FormDoubleCursorManager->AlignMode())
        (void)DragLine->AddAlignMark(X, Y);
}

// Shows the pointer as its distance from the picture's centre, Y up. In a 640 by 480 picture with
// a pitch of 0.5, the point (400, 100) reads 40.00 : 70.00.
void TFactoryForm::KYRDragLine1MouseMove(Qt::KeyboardModifiers, int X, int Y)
{
    using factoryformtools::fixed2;
    using factoryformtools::fixed3;
    auto& panels = KYRStatusBar_Factory->Panels();
    const QPoint d = DragCentreOffset(X, Y);
    const double pitch = DragLine->GetPitch();
    if (panels.size() > 2) {
        panels[1].Text = fixed2(d.x() * pitch) + QStringLiteral(" : ") + fixed2(d.y() * pitch);
        // The third panel is touched only during a drag, so a matching score stays readable while
        // the pointer merely moves.
        if (DragLine->Dragging())
            panels[2].Text = QStringLiteral("  X: ") + fixed3(DragLine->LengthX) + QStringLiteral("  Y: ")
                + fixed3(DragLine->LengthY) + QStringLiteral(" (um)   R: ") + fixed3(DragLine->Angle)
                + QStringLiteral(" (deg)");
        KYRStatusBar_Factory->update();
    }
    factoryformtools::mirrorCursor(*this, X, Y);
}

void TFactoryForm::KYRDragLine1MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (Button != Qt::LeftButton || !ScreenManager)
        return;
    ScreenManager->ActivateScreenOfForm(this);
    // Picks and marks use the point where the press began, not the one where the button was
    // released.
    const int sdx = DragLine->GetStartDX();
    const int sdy = DragLine->GetStartDY();
    const QPoint start(sdx, sdy);
    if (fibcheckers::TakePick(sdx, sdy) || factoryformtools::placeWaitingDriftMark(*this, start))
        return;
    // The mask drops the top bit and keeps the action code in the lower seven: 0x83 becomes 0x03.
    const uint8_t action = ScreenManager->GetMouseActionOfForm(this) & 0x7f;
    (void)dragactions::RunShared(this, *DragLine, action);
    // The argon spot mills from the point just placed: its time watch starts now.
    if (action == viewparts::kSpot && KyrBtn_ArSpot && KyrBtn_ArSpot->Down()) {
        // Both times come from one reading, so the watch starts with no time elapsed. The started
        // flag is cleared before the timer is enabled, so its first tick does not see the state of
        // an earlier spot.
        FArPressMs = GetTickCount();
        FArStartMs = FArPressMs;
        FArMillingStarted = false;
        Timer_ArScanMonit->setEnabled(true);
    }
}

// Centres the main strip on the drag line's start point. A drift of at most 0.01 on both axes
// takes the plain route and stays stored, so small drifts can still add up; a larger one is added
// to the target.
void TFactoryForm::KYRImageAreaDblClick()
{
    if (!MainStripWindow())
        return;
    // A drift below a hundredth of a micrometre is not worth a correction.
    if (std::abs(FDriftX) <= 0.01 && std::abs(FDriftY) <= 0.01) {
        CenterMainOnDragLine(DragLine);
        return;
    }
    TStripOffset target;
    DragLine->GetStartOffsetUm(target.X, target.Y);
    // The drift's Y runs against the target's Y, hence the minus. A start of (2.0, 1.0) with a
    // drift of (0.5, 0.3) gives a target of (2.5, 0.7).
    target.X += FDriftX;
    target.Y -= FDriftY;
    // The drift now sits in the target, so it is cleared after being read; otherwise the next
    // double click would apply it a second time.
    ResetDriftOffset();
    TStripOffset moved;
    CenterMainPoint(DragLine, target, moved);
    // A scan that is already running is stopped and started afresh after the move; a view that is
    // not scanning is left alone.
    if (ScreenManager && ScreenManager->IsEyeDownOfForm(this)) {
        ScreenManager->StopImageScanOfForm(this);
        ScreenManager->StartScanOfForm(this, 1);
    }
}

// Draws nothing itself: it brings the box to the front and asks for a repaint, and the box's
// OnPaint then calls paintLineEdges.
void TFactoryForm::PaintBox_LineRef1Paint()
{
    if (!FLineEdgeShown)
        return;
    PaintBox_LineRef1->show();
    PaintBox_LineRef1->raise();
    PaintBox_LineRef1->update();
}

void TFactoryForm::paintLineEdges(QPainter& p) const
{
    if (!FLineEdgeShown)
        return;
    // The edges are the picture's pixels, drawn where they are shown.
    const PictureScale scale = PictureScaleOf(PaintBox_LineRef1);
    // The scale is combined with the painter's present transform instead of replacing it. At a
    // factor of 2, an edge from (10, 10) to (50, 10) appears from (20, 20) to (100, 20).
    if (!scale.isIdentity())
        p.setTransform(QTransform::fromScale(scale.factorX(), scale.factorY()), true);
    p.setPen(QPen(ColorToQColor(clAqua), 1, Qt::SolidLine));
    p.drawLine(FLineEdge1.X1, FLineEdge1.Y1, FLineEdge1.X2, FLineEdge1.Y2);
    // The second edge has its own flag but depends on the first: with FLineEdgeShown off, neither
    // is drawn.
    if (FLineEdge2Shown)
        p.drawLine(FLineEdge2.X1, FLineEdge2.Y1, FLineEdge2.X2, FLineEdge2.Y2);
}
