/*
 * Runs the brightness monitor from one timer: each tick lets the sampler take a value through
 * sampleValue and, when it asks for it, redraws both charts. BtnStartClick begins a run by
 * clearing the temporary table and the sampler, working out the measured rectangle and bringing
 * the ACB in line with its button. The state of the Start button is the record of whether a run is
 * on, so pausing, resuming and the timer all go by it. The scan control is looked up afresh for
 * each action and may be null.
 */
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/ProcessView.h"
#include "process_view/endpoint/EndPointForm.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QValueAxis>
#include <QXYSeries>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStripScan.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/endpoint/EditAcbAreaForm.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "screens/manager/ScreenManager.h"

Q_LOGGING_CATEGORY(lcEndPoint, "kyr.process.endpointform")

TFormEndPoint* FormEndPoint = nullptr;

namespace endpointform
{

// The longest the frame-count change waits for the scan to stop.
constexpr int64_t kScanStopLimitMs = 10000;

// Toggle buttons start in group 1; the callers give the reference and ACB buttons groups of their
// own, so that pressing one does not release another.
TKyrBtn* toolButton(QWidget* parent, const char* name, const QString& caption, int left, int width, bool toggle)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(left, 2, width, 26);
    b->setText(caption);
    if (toggle) {
        b->setGroupIndex(1);
        b->setAllowAllUp(true);
    }
    return b;
}

// The scan control of the processing view's image screen.
TAxScanForm* viewScan()
{
    return ScreenManager && FactoryForm ? ScreenManager->GetScanControlOfForm(FactoryForm) : nullptr;
}

bool processing()
{
    return ProcessViewProcessing();
}

// The centre half (left, top, width, height) of the image.
QRect centreHalf(const TAxScanForm* c)
{
    // The halves and quarters are whole numbers: 640 by 480 gives left 160, top 120, width 320 and
    // height 240. The control must not be null.
    const int w = c->ImageWidth(), h = c->ImageHeight();
    return QRect(w / 4, h / 4, w / 2, h / 2);
}

// Waits while the control scans, at most the limit; false when it still scans.
bool waitForScanStop(TAxScanForm* c)
{
    const int64_t start = GetTickCount();
    while (c->IsScanning() != 0) {
        // The time is checked before each pause, so the wait can end slightly after the limit.
        if (GetTickCount() - start >= kScanStopLimitMs)
            return false;
        // Messages are handled during the wait so that the window stays responsive; other handlers
        // may therefore run before this returns.
        ProcessMessages();
        Sleep(100);
    }
    return true;
}

} // namespace endpointform

TFormEndPoint::TFormEndPoint(QWidget* parent)
    : TForm(parent)
{
    using namespace endpointform;
    setObjectName(QStringLiteral("FormEndPoint"));
    setWindowTitle(QStringLiteral("Brightness Monitor"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setGeometry(0, 0, 1024, 300);
    move(0, 0);

    BtnStart = toolButton(this, "BtnStart", QStringLiteral("Start"), 2, 80, true);
    BtnDispRef = toolButton(this, "BtnDispRef", QStringLiteral("Disp Ref."), 84, 80, true);
    BtnDispRef->setGroupIndex(2);
    BtnSaveRef = toolButton(this, "BtnSaveRef", QStringLiteral("Save Ref."), 166, 80, false);
    KyrBtnAcb = toolButton(this, "KyrBtnAcb", QStringLiteral("ACB"), 248, 60, true);
    KyrBtnAcb->setGroupIndex(3);
    // The first states of the buttons and the frame list are set before any handler is attached,
    // so setting them cannot start an action.
    KyrBtnAcb->setDown(true);
    ComboBoxFrameCount = new TComboBox(this);
    ComboBoxFrameCount->setObjectName(QStringLiteral("ComboBoxFrameCount"));
    ComboBoxFrameCount->setGeometry(310, 3, 70, 24);
    ComboBoxFrameCount->setItems({ QStringLiteral("    1"), QStringLiteral("    5"), QStringLiteral("   10"),
        QStringLiteral("   20"), QStringLiteral("   40") });
    ComboBoxFrameCount->setItemIndex(0);
    KyrBtnChangeMonitoringArea = toolButton(
        this, "KyrBtnChangeMonitoringArea", QStringLiteral("Change Monitoring Area"), 384, 180, false);

    DBChartEndPoint = monitorchart::Make(this, "DBChartEndPoint", QRect(0, 30, 1024, 270));
    DBChartEndPoint.chart->legend()->setAlignment(Qt::AlignTop);
    DBChartEndPoint.left->setTitleText(QStringLiteral("Brightness"));
    DBChartEndPoint.view->setRubberBand(QChartView::RectangleRubberBand);
    SeriesBase = monitorchart::AddSeries(DBChartEndPoint, "SeriesBase", QStringLiteral("Reference Data"), Qt::yellow, 3);
    SeriesBase->setVisible(false);
    SeriesTemp
        = monitorchart::AddSeries(DBChartEndPoint, "SeriesTemp", QStringLiteral("Sampling   Data"), Qt::green, 3);

    TimerSampBright = new TTimer(this);
    TimerSampBright->setObjectName(QStringLiteral("TimerSampBright"));
    TimerSampBright->setInterval(100);
    TimerSampBright->setEnabled(false);
    // The sampler takes its interval from the timer, so that one change here keeps both in step.
    Sampler.IntervalMs = TimerSampBright->interval();
    TimerSampBright->OnTimer = [this] { TimerSampBrightTimer(); };

    BtnStart->OnClick = [this](QObject* s) { BtnStartClick(s); };
    BtnDispRef->OnClick = [this](QObject* s) { BtnDispRefClick(s); };
    BtnSaveRef->OnClick = [this](QObject* s) { BtnSaveRefClick(s); };
    KyrBtnAcb->OnClick = [this](QObject* s) { KyrBtnAcbClick(s); };
    ComboBoxFrameCount->OnChange = [this](QObject* s) { ComboBoxFrameCountChange(s); };
    KyrBtnChangeMonitoringArea->OnClick = [this](QObject* s) { KyrBtnChangeMonitoringAreaClick(s); };
    ShowCurves();
}

TFormEndPoint::~TFormEndPoint() = default;

void TFormEndPoint::FormShow(QObject*)
{
    // Without system information the user counts as level 0. Hiding does not alter the controls:
    // the ACB button, down since construction, still decides in BtnStartClick.
    const bool service = KyrSysInfo && KyrSysInfo->GetUserLevel() > 0;
    KyrBtnAcb->setVisible(service);
    ComboBoxFrameCount->setVisible(service);
}

void TFormEndPoint::FormHide(QObject*)
{
    // The averaging of more frames ends with the monitor. The list goes back to its first entry so
    // that FrameCount() agrees with the control.
    if (TAxScanForm* c = endpointform::viewScan())
        c->AddScanFrameAvgMax = 1;
    ComboBoxFrameCount->setItemIndex(0);
}

int TFormEndPoint::FrameCount() const
{
    // The entries are padded for alignment, so "   20" is trimmed to give 20; text that is no
    // number gives 1.
    return StrToIntDef(ComboBoxFrameCount->Text().trimmed(), 1);
}

void TFormEndPoint::OpenEndPointTables()
{
    TablesOpened = Tables.Open();
}

void TFormEndPoint::SetMonitoringArea(int x1, int y1, int x2, int y2)
{
    MonitoringArea = endpoint::NormalisedArea(x1, y1, x2, y2);
}

void TFormEndPoint::StartMonitoringArea(int left, int top, int right, int bottom)
{
    SetMonitoringArea(left, top, right, bottom);
    // BtnStartClick reads the button to choose between start and stop, so the state must be set
    // before the call.
    BtnStart->setDown(true);
    BtnStartClick(BtnStart);
}

void TFormEndPoint::StopMonitoring()
{
    BtnStart->setDown(false);
    BtnStartClick(BtnStart);
}

void TFormEndPoint::PauseSampling()
{
    // Only the sampling rests: the Start button stays down and the ACB is left alone, so
    // ResumeSampling can tell a paused run from a stopped one.
    TimerSampBright->setEnabled(false);
    Sampler.Pause();
}

void TFormEndPoint::ResumeSampling()
{
    if (BtnStart->Down())
        TimerSampBright->setEnabled(true);
}

void TFormEndPoint::ShowCurves()
{
    monitorchart::ShowEndPointCurve(
        DBChartEndPoint, SeriesTemp, Sampler.Curve, Sampler.OwnTime.min, Sampler.OwnTime.max);
    ProcessViewShowEndPointCurve(Sampler.Curve, Sampler.ViewTime.min, Sampler.ViewTime.max);
}

void TFormEndPoint::BtnStartClick(QObject*)
{
    using namespace endpointform;
    if (!BtnStart->Down()) {
        // Stopping leaves the curve and the charts as they are; they are cleared at the next
        // start.
        TimerSampBright->setEnabled(false);
        if (GetGenesis() == 0)
            if (TAxScanForm* c = viewScan())
                c->StopAcb();
        return;
    }
    if (!TablesOpened)
        OpenEndPointTables();
    // The old samples go before the timer runs, and the charts are redrawn at once so that they do
    // not show the previous run until the first tick.
    Tables.EmptyTemp();
    Sampler.Start();
    ShowCurves();

    if (GetGenesis() == 0) {
        TAxScanForm* c = viewScan();
        // Loading can lay the frame out anew when the area's size changed, so the frame is read
        // only afterwards. Without a selected area it also shows the operator a message.
        const bool loaded = FormEditAcbArea && FormEditAcbArea->LoadProcessAreaImage();
        if (!loaded) {
            if (c) {
                const int w = c->ImageWidth(), h = c->ImageHeight();
                // Without an area the centre half of the image is used, here given by its corners:
                // 640 by 480 gives (160, 120) and (480, 360).
                MonitoringArea = QRect(QPoint(w / 4, h / 4), QPoint(w / 4 + w / 2, h / 4 + h / 2));
            } else {
                MonitoringArea = QRect(QPoint(0, 0), QPoint(10, 10));
            }
        }
        const QRect frame = FormEditAcbArea
            ? QRect(FormEditAcbArea->GetAcbLeft(), FormEditAcbArea->GetAcbTop(), FormEditAcbArea->GetAcbWidth(),
                  FormEditAcbArea->GetAcbHeight())
            : QRect();
        measured_ = endpoint::MeasureRect(MonitoringArea, loaded, frame);
        // Only a disagreement between the button and the main ACB switch leads to action; when
        // they agree, the control is left as it is. The switch is set even without a scan control.
        if (KyrBtnAcb->Down() && !MainAcbOn()) {
            SwitchMainAcb(true);
            if (c) {
                // The ACB is stopped first so that it starts anew with the measured rectangle.
                c->StopAcb();
                c->StartAcb(measured_.x(), measured_.y(), measured_.width(), measured_.height());
            }
        } else if (!KyrBtnAcb->Down() && MainAcbOn()) {
            SwitchMainAcb(false);
            if (c)
                c->StopAcb();
        }
        if (GetDebugMode() == 3)
            ProcessViewShowRefArea(measured_);
    }
    Sampler.SkipCount = 0;
    TimerSampBright->setEnabled(true);
}

double TFormEndPoint::sampleValue()
{
    using namespace endpointform;
    TAxScanForm* c = viewScan();
    // The values are passed as functions, so none is read until SampleValue calls for it. The
    // brightness function needs a scan control, which is why hasScanControl goes along.
    endpoint::SampleSource s;
    s.acbDown = MainAcbOn();
    s.userLevel = KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
    s.realGrabber = GetGenesis() == 0;
    s.hasScanControl = c != nullptr;
    s.contrast = [] { return KyrCom ? KyrCom->GetContrast() : 0.0; };
    s.random01 = [] { return QRandomGenerator::global()->generateDouble(); };
    s.brightness = [this, c] {
        QRect r;
        // While processing, the frame's position is added to the corner of the monitoring area:
        // frame (20, 30) and area (300, 150) measure from (320, 180), in the frame's size.
        // Otherwise the centre half of the image is measured.
        if (processing() && FormEditAcbArea)
            r = QRect(FormEditAcbArea->GetAcbLeft() + MonitoringArea.left(),
                FormEditAcbArea->GetAcbTop() + MonitoringArea.top(), FormEditAcbArea->GetAcbWidth(),
                FormEditAcbArea->GetAcbHeight());
        else
            r = centreHalf(c);
        return c->GetAreaBrightness(r.x(), r.y(), r.width(), r.height());
    };
    return endpoint::SampleValue(s);
}

void TFormEndPoint::TimerSampBrightTimer()
{
    // The timer rests during the tick, so a slow sample cannot be overtaken by the next one. It is
    // enabled again only if Start is still down, which keeps a stop made meanwhile in force.
    TimerSampBright->setEnabled(false);
    if (Sampler.Tick([this] { return sampleValue(); }))
        ShowCurves();
    if (BtnStart->Down())
        TimerSampBright->setEnabled(true);
}

void TFormEndPoint::BtnSaveRefClick(QObject*)
{
    if (!TablesOpened)
        OpenEndPointTables();
    ProcessMessages();
    if (Tables.SaveReference(Sampler.Curve))
        ProcessMessages();
    // This reads the table again when the reference is on display, so the chart shows the curve
    // just saved.
    BtnDispRefClick(BtnDispRef);
}

void TFormEndPoint::BtnDispRefClick(QObject*)
{
    const bool show = BtnDispRef->Down();
    // The table is read only for showing; when hiding, the last curve read stays in Reference and
    // is passed on with show false.
    if (show) {
        if (!TablesOpened)
            OpenEndPointTables();
        Reference = Tables.LoadReference();
        monitorchart::Show(SeriesBase, Reference);
    }
    SeriesBase->setVisible(show);
    // The processing view's copy of the chart follows.
    ProcessViewShowEndPointReference(show, Reference);
}

void TFormEndPoint::KyrBtnAcbClick(QObject*)
{
    using namespace endpointform;
    if (!KyrBtnAcb->Down()) {
        if (MainAcbOn())
            SwitchMainAcb(false);
        return;
    }
    if (!MainAcbOn())
        SwitchMainAcb(true);
    // The main switch is already on at this point, so it stays on even when there is no control to
    // start.
    TAxScanForm* c = viewScan();
    if (GetGenesis() != 0 || !c)
        return;
    ScreenManager->StopAcbOfForm(FactoryForm);
    // The same choice as in sampleValue, so that the ACB works on the very rectangle whose
    // brightness is sampled.
    QRect r = centreHalf(c);
    if (processing() && FormEditAcbArea)
        r = QRect(FormEditAcbArea->GetAcbLeft() + MonitoringArea.left(),
            FormEditAcbArea->GetAcbTop() + MonitoringArea.top(), FormEditAcbArea->GetAcbWidth(),
            FormEditAcbArea->GetAcbHeight());
    ScreenManager->StartAcbOfForm(FactoryForm, r.x(), r.y(), r.width(), r.height());
}

void TFormEndPoint::ComboBoxFrameCountChange(QObject*)
{
    using namespace endpointform;
    TAxScanForm* c = viewScan();
    if (GetGenesis() != 0 || !c)
        return;
    // The old count is kept for the case that the scan does not stop in time.
    const int before = c->AddScanFrameAvgMax;
    c->AddScanFrameAvgMax = FrameCount();
    // Despite its name this only stops what runs, processing first and otherwise the live scan,
    // and tells whether there was anything to stop. The start follows at the end of the method.
    const auto restart = [] {
        if (ProcessViewStopProcessing())
            return true;
        if (ScreenManager && FactoryForm && ScreenManager->IsEyeDownOfForm(FactoryForm)) {
            ScreenManager->SetEyeDownOfForm(FactoryForm, false);
            ScreenManager->ClickEyeOfForm(FactoryForm);
            return true;
        }
        return false;
    };
    // This must be read before the stop, which would change the answer; it decides which of the
    // two is started again.
    const bool wasProcessing = processing();
    // With nothing running there is nothing to restart, and the new count simply stays set in the
    // control.
    if (!restart())
        return;
    if (!waitForScanStop(c)) {
        // The running scan keeps the frames it started with.
        c->AddScanFrameAvgMax = before;
        MessageDlgPos(QStringLiteral("The scan did not stop within 10 seconds; the frame count stays %1.").arg(before),
            TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
    }
    // What was stopped is started again in both cases, with the new count or, after the time
    // limit, with the old one.
    if (wasProcessing) {
        ProcessViewStartProcessing();
    } else {
        ScreenManager->SetEyeDownOfForm(FactoryForm, true);
        ScreenManager->ClickEyeOfForm(FactoryForm);
    }
}

void TFormEndPoint::KyrBtnChangeMonitoringAreaClick(QObject*)
{
    TKYRProcArea* area = ProcessViewProcArea();
    if (!area || area->KYRProc()->Count() == 0) {
        MessageDlgPos(
            QStringLiteral("Process data is not exist."), TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
        return;
    }
    // The editor needs a selected area to show, so the first one is taken when none is selected.
    if (area->CurrentIndex < 0)
        area->SelectArea(0);
    if (!FormEditAcbArea)
        return;
    FormEditAcbArea->hide();
    FormEditAcbArea->move(0, 0);
    FormEditAcbArea->ShowEditAcbArea();
}
