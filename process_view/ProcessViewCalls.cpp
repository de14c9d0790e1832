// The processing view's operations that other units call (declared in
// foundation/windows/ProcessView.h beside the installed access).
#include "foundation/windows/ProcessView.h"

#include <QAction>
#include <QValueAxis>
#include <QXYSeries>

#include "foundation/controls/KYRStatusBar.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/PressAndClick.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PictureScale.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "process_view/endpoint/MonitorChart.h"
#include "processing/KYRProcArea.h"
#include "screens/KYRDragLine.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "transfer/gas/GasGunData.h"

// Asks the window itself through the global FactoryForm, not the installed access. A missing
// window or button counts as not editing.
bool ProcessViewEditing()
{
    return FactoryForm && FactoryForm->SPB_EditOnOff && FactoryForm->SPB_EditOnOff->Down();
}

void ProcessViewEndEditing()
{
    if (FactoryForm && FactoryForm->SPB_EditOnOff->Down()) {
        // The button goes up before the click, so the handler sees the released state and ends
        // editing. A button that is already up is not clicked, as that would run the handler
        // without need.
        FactoryForm->SPB_EditOnOff->setDown(false);
        FactoryForm->SPB_EditOnOff->Click();
    }
}

bool ProcessViewGasGunDown()
{
    return FactoryForm && FactoryForm->SPB_GGDown->Down();
}

bool ProcessViewProcessingWithIonBeam()
{
    if (!FactoryForm || !FactoryForm->SPB_Start->Down())
        return false;
    // Without a screen manager the beam kind cannot be asked, and the running process counts as an
    // ion beam one. With one, every kind other than Eb does.
    return !ScreenManager || ScreenManager->GetBeamKindOfForm(FactoryForm) != beamkind::Eb;
}

TKYRDragLine* ProcessViewDragLine()
{
    return FactoryForm ? FactoryForm->DragLine : nullptr;
}

void ProcessViewSetCursors(int x, int y)
{
    if (!FactoryForm)
        return;
    // The drag line's second cursor and the area control's cursor get the same position, so the
    // two stay together.
    FactoryForm->DragLine->SetSecondCursorX(x);
    FactoryForm->DragLine->SetSecondCursorY(y);
    FactoryForm->ProcArea->SetCursorX(x);
    FactoryForm->ProcArea->SetCursorY(y);
}

void ProcessViewShowCursor(bool shown)
{
    if (FactoryForm && FactoryForm->ProcArea)
        FactoryForm->ProcArea->SetCursorShown(shown);
}

// Returns a copy of the cursor, which a caller can hold and later hand to
// ProcessViewSetImageCursor. No value means there is no image panel to ask.
std::optional<QCursor> ProcessViewImageCursor()
{
    if (FactoryForm && FactoryForm->Panel_ImageArea)
        return FactoryForm->Panel_ImageArea->cursor();
    return std::nullopt;
}

void ProcessViewSetImageCursor(const QCursor& cursor)
{
    if (FactoryForm && FactoryForm->Panel_ImageArea)
        FactoryForm->Panel_ImageArea->setCursor(cursor);
}

void ProcessViewShowArFileName(const QString& path)
{
    if (FactoryForm)
        FactoryForm->ShowArFileName(path);
}

// The down state and the blinking are set independently: down false with blink true gives a raised
// button that blinks. A call with blink false also ends a blink started earlier.
void ProcessViewShowArHVOn(bool down, bool blink)
{
    if (!FactoryForm || !FactoryForm->KyrBtn_ArHVOnArAdjust)
        return;
    FactoryForm->KyrBtn_ArHVOnArAdjust->setDown(down);
    if (blink)
        FactoryForm->KyrBtn_ArHVOnArAdjust->StartBlink();
    else
        FactoryForm->KyrBtn_ArHVOnArAdjust->StopBlink();
}

void ProcessViewSetArSelect(bool down)
{
    if (FactoryForm && FactoryForm->KyrBtn_ArSelect)
        FactoryForm->KyrBtn_ArSelect->setDown(down);
}

// The start button goes down or up and is clicked (its OnClick runs), as an
// operator's press would do.
void ProcessViewStartProcessing()
{
    if (!FactoryForm)
        return;
    PressAndClick(*FactoryForm->SPB_Start);
}

bool ProcessViewStopProcessing()
{
    if (!FactoryForm || !FactoryForm->SPB_Start->Down())
        return false;
    // The click handler stops processing only when it finds the button up, so the release must
    // come before the click. False tells the caller that there was nothing to stop.
    FactoryForm->SPB_Start->setDown(false);
    FactoryForm->SPB_Start->Click();
    return true;
}

bool ProcessViewMoveGasGun(bool down)
{
    if (!FactoryForm)
        return false;
    // The tag, 1 for down and 2 for up, is set before the press so that it is already in place
    // when the click handler runs. The result true says that the button was pressed, not that the
    // gun has arrived.
    FactoryForm->GasGunMonitorTag = down ? 1 : 2;
    PressAndClick(*(down ? FactoryForm->SPB_GGDown : FactoryForm->SPB_GGUp));
    return true;
}

bool ProcessViewGasGunUp()
{
    return FactoryForm && FactoryForm->SPB_GGUp->Down();
}

void ProcessViewSetCurrentGas(TGasGunData* gas)
{
    if (!FactoryForm)
        return;
    FactoryForm->SetCurrentGas(gas);
}

void ProcessViewShowGasName(const QString& name)
{
    if (!FactoryForm)
        return;
    // indexOf gives -1 for a name that is not in the list; the selection then stays as it was. Of
    // equal names the first is chosen.
    if (const int index = FactoryForm->CbBox_GasSelect->Items().indexOf(name); index >= 0)
        FactoryForm->CbBox_GasSelect->setItemIndex(index);
}

void ProcessViewRegisterProcData()
{
    // The handler is called directly with its button as the sender, so the button's own state is
    // not changed here.
    if (FactoryForm && FactoryForm->BtnRegistProcData)
        FactoryForm->BtnRegistProcDataClick(FactoryForm->BtnRegistProcData);
}

void ProcessViewApplyThumbnailDivision()
{
    // Runs the group's click handler for the item already selected; the selection itself is not
    // changed.
    if (FactoryForm)
        FactoryForm->RadioGroup_SEMDivNumClick(FactoryForm->RadioGroup_SEMDivNum);
}

void ProcessViewSetMonitoring(bool on)
{
    if (FactoryForm && FactoryForm->CkBox_Monitoring)
        FactoryForm->CkBox_Monitoring->setChecked(on);
}

void ProcessViewSetDriftCorrection(bool on)
{
    if (FactoryForm && FactoryForm->CkBox_Drift)
        FactoryForm->CkBox_Drift->setChecked(on);
}

bool ProcessViewDriftSpotDown()
{
    return FactoryForm && FactoryForm->SPB_DriftSpot && FactoryForm->SPB_DriftSpot->Down();
}

bool ProcessViewDriftLineDown()
{
    return FactoryForm && FactoryForm->SPB_DriftLine && FactoryForm->SPB_DriftLine->Down();
}

void ProcessViewShowSemMag(const QString& text)
{
    if (FactoryForm && FactoryForm->Label_SEMMag)
        FactoryForm->Label_SEMMag->setCaption(text);
}

void ProcessViewShowProgress(int value)
{
    if (FactoryForm && FactoryForm->KYRStatusBar_Factory) {
        // The new value is set before the repaint is asked for, so that the repaint shows it.
        FactoryForm->KYRStatusBar_Factory->setProgress(value);
        FactoryForm->KYRStatusBar_Factory->update();
    }
}

void ProcessViewSetStatusText(const QString& text)
{
    // Panels count from 0, so this is the third one; the bar must have at least three.
    if (FactoryForm && FactoryForm->KYRStatusBar_Factory)
        FactoryForm->KYRStatusBar_Factory->Panels()[2].Text = text;
}

namespace
{
// Picks the memo for a mark: Line has its own, and any other mark goes to the general one. The
// result is nullptr without a window, which both callers test before use.
TMemo* driftMemo(ProcessViewDriftMark mark)
{
    if (!FactoryForm)
        return nullptr;
    return mark == ProcessViewDriftMark::Line ? FactoryForm->Memo_DriftInfoLine : FactoryForm->Memo_DriftInfo;
}
} // namespace

void ProcessViewShowDriftText(ProcessViewDriftMark mark, const QString& line)
{
    if (TMemo* memo = driftMemo(mark))
        memo->appendPlainText(line);
}

void ProcessViewClearDriftText(ProcessViewDriftMark mark)
{
    if (TMemo* memo = driftMemo(mark))
        memo->clear();
}

// Raises one of four buttons, chosen by mark and scan: Line with scan true gives
// SPB_DriftScanLine, Line with scan false SPB_DriftLine. Only the state changes; no click follows,
// unlike in ProcessViewEndEditing.
void ProcessViewReleaseDriftButton(ProcessViewDriftMark mark, bool scan)
{
    if (!FactoryForm)
        return;
    TKyrBtn* b = mark == ProcessViewDriftMark::Line
        ? (scan ? FactoryForm->SPB_DriftScanLine : FactoryForm->SPB_DriftLine)
        : (scan ? FactoryForm->SPB_DriftScan : FactoryForm->SPB_DriftSpot);
    if (b)
        b->setDown(false);
}

void ProcessViewEnableProcDataButtons(bool enabled)
{
    if (!FactoryForm)
        return;
    if (FactoryForm->BtnRegistProcData)
        FactoryForm->BtnRegistProcData->setEnabled(enabled);
    if (FactoryForm->BtnEditProcData)
        FactoryForm->BtnEditProcData->setEnabled(enabled);
}

void ProcessViewHideLineReference()
{
    if (FactoryForm && FactoryForm->PaintBox_LineRef1)
        FactoryForm->PaintBox_LineRef1->hide();
}

void ProcessViewSetMonitorPeriod(int ms)
{
    if (FactoryForm && FactoryForm->Timer_ProcessMonit)
        FactoryForm->Timer_ProcessMonit->setInterval(ms);
}

void ProcessViewEnableCadNavigation(bool enabled)
{
    if (FactoryForm && FactoryForm->CadNavi)
        FactoryForm->CadNavi->setEnabled(enabled);
}

std::optional<int> ProcessViewImageWidth()
{
    // The width is that of the picture as PictureSizeOf reports it, which need not be the widget's
    // width when the view is scaled to a narrow room.
    if (FactoryForm && FactoryForm->FImageView)
        return PictureSizeOf(FactoryForm->FImageView).width();
    return std::nullopt;
}

void ProcessViewShowEndPointCurve(const std::vector<QPointF>& curve, double fromTime, double toTime)
{
    if (!FactoryForm)
        return;
    // Must come before the chart and series pointers are read for the next call, as it is what
    // makes the chart.
    FactoryForm->MakeEndPointChart();
    monitorchart::ShowEndPointCurve(FactoryForm->DBChartEndPoint, FactoryForm->SeriesTemp, curve, fromTime, toTime);
}

// Shows or hides the reference series. With show false the reference argument is ignored and the
// series keeps its points, only hidden.
void ProcessViewShowEndPointReference(bool show, const std::vector<QPointF>& reference)
{
    if (!FactoryForm)
        return;
    FactoryForm->MakeEndPointChart();
    if (show)
        monitorchart::Show(FactoryForm->SeriesBase, reference);
    FactoryForm->SeriesBase->setVisible(show);
    // The menu text names what the next choice will do, so it is the opposite of the state just
    // set.
    FactoryForm->MenuDispRef->setText(show ? QStringLiteral("Hide Reference Data") : QStringLiteral("Show Reference Data"));
}

void ProcessViewShowRefArea(const QRect& area)
{
    if (FactoryForm && FactoryForm->Shape_RefArea)
        FactoryForm->Shape_RefArea->setGeometry(area);
}
