// The processing view's tools for the processing run and its image: the
// step clock and the blocking wait, the status of merged groups, the area
// monitor panels, the array preview and the matching score.
#include <cmath>

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTime>

#include "foundation/controls/KYRStatusBar.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/EndPointForm.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcDataDlg.h"
#include "processing/TestArray.h"
#include "shell/KyrMainForm.h"

namespace factoryformtools
{

// Milliseconds since midnight of the clock's time.
int32_t msecsOfDay()
{
    return Now().time().msecsSinceStartOfDay();
}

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
    const int nx = std::max(1, p.ArrayNumX);
    const int ny = std::max(1, p.ArrayNumY);
    const QRect first(QPoint(area.Left, area.Top), QPoint(area.Right, area.Bottom));
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int dx = scale > 0 ? static_cast<int>(std::lround(i * p.ArrayPitchX / scale)) : 0;
            const int dy = scale > 0 ? static_cast<int>(std::lround(j * p.ArrayPitchY / scale)) : 0;
            copies.push_back(first.translated(dx, dy));
        }
    return copies;
}

} // namespace factoryformtools

void TFactoryForm::WaitSeconds(double seconds)
{
    const auto times = static_cast<int64_t>(Round(seconds * 1000.0 / 100.0));
    for (int64_t i = 0; i < times; ++i)
        Sleep(100);
}

void TFactoryForm::StartStepClock()
{
    FStepClockMs = factoryformtools::msecsOfDay();
}

int64_t TFactoryForm::StepClockElapsed() const
{
    return static_cast<int64_t>(factoryformtools::msecsOfDay()) - FStepClockMs;
}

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
    Panel_ProfileCtrl = new TPanel(Panel_EPMBase);
    Panel_ProfileCtrl->setObjectName(QStringLiteral("Panel_ProfileCtrl"));
    Panel_EPMCtrl = new TPanel(Panel_EPMBase);
    Panel_EPMCtrl->setObjectName(QStringLiteral("Panel_EPMCtrl"));
    for (TPanel* p : { Panel_ProfileCtrl, Panel_EPMCtrl }) {
        p->setGeometry(Panel_EPMBase->rect());
        p->hide();
    }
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
}

void TFactoryForm::StartAreaMonitor(int index)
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

void TFactoryForm::StopAreaMonitor()
{
    if (FormEndPoint)
        FormEndPoint->StopMonitoring();
    TimerProjection->setEnabled(false);
}

void TFactoryForm::PauseAreaMonitor()
{
    if (factoryformtools::shown(Panel_EPMCtrl)) {
        if (FormEndPoint)
            FormEndPoint->PauseSampling();
    } else if (factoryformtools::shown(Panel_ProfileCtrl)) {
        TimerProjection->setEnabled(false);
    }
}

void TFactoryForm::ResumeAreaMonitor()
{
    if (FormEndPoint)
        FormEndPoint->ResumeSampling();
    TimerProjection->setEnabled(true);
}

void TFactoryForm::TestArrayProcClick(QObject*)
{
    if (factoryformtools::shown(FArrayPaintBox)) {
        FArrayPaintBox->hide();
        ProcArea->show();
        if (Form_KyrMain)
            Form_KyrMain->setEnabled(true);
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
    if (Form_KyrMain)
        Form_KyrMain->setEnabled(false);
    if (!FArrayPaintBox) {
        auto* box = new TPaintBox(Panel_ImageArea);
        box->setObjectName(QStringLiteral("FArrayPaintBox"));
        box->setGeometry(ProcArea->geometry());
        box->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        box->OnPaint = [this](QPainter& p) { PaintArrayPreview(p); };
        FArrayPaintBox = box;
    }
    FArrayPaintBox->show();
    FArrayPaintBox->raise();
    FArrayPaintBox->update();
}

bool TFactoryForm::PaintArrayPreview(QPainter& p)
{
    TKYRProc& areas = *ProcArea->KYRProc();
    const int index = ProcArea->CurrentIndex;
    if (index < 0 || index >= areas.Count())
        return true;
    const TKYRProcData& area = *areas.GetItem(index);
    const bool frames = !FormTestArray || FormTestArray->CbShowFrame->Checked();
    const QImage& pattern = area.Pattern ? area.PatternPicture() : QImage();
    const QRect image(0, 0, ProcArea->width(), ProcArea->height());
    bool inside = true;
    p.setPen(QPen(QColor(255, 255, 0), 1));
    p.setBrush(Qt::NoBrush);
    for (const QRect& r : factoryformtools::arrayCopies(area, ProcArea->ImageScale())) {
        if (!pattern.isNull())
            p.drawImage(r.topLeft(), pattern);
        // A rectangle area shows its copies by their frames alone.
        if (frames || pattern.isNull())
            p.drawRect(r);
        inside = inside && image.contains(r);
    }
    if (FormTestArray)
        FormTestArray->LblError->setCaption(inside ? QString() : QStringLiteral("Out Of Range"));
    return inside;
}

void TFactoryForm::AxGenA_Factory_orgSearchComplete(double Score, double Level)
{
    auto& panels = KYRStatusBar_Factory->Panels();
    if (panels.size() < 3)
        return;
    panels[2].Text = QStringLiteral("Matching Score= ") + FormatFloat(QStringLiteral("0.00"), Score)
        + QStringLiteral("% (Level=") + FormatFloat(QStringLiteral("0.00"), Level) + QStringLiteral("%)");
    KYRStatusBar_Factory->update();
}
