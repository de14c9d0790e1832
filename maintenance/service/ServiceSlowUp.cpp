// The high-voltage slow-up panel of the "Power" tab: the four lenses' upper
// limits and time constants, sent to the column controller, drawn as the
// expected curves and compared with two minutes of recorded lens voltages.
#include "maintenance/service/ServiceMain.h"
#include "maintenance/utility/PlaceControl.h"

#include <cmath>

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>

#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Grids.h"
#include "foundation/windows/AppNumbers.h"
#include "foundation/windows/ScreenTools.h"
#include "foundation/windows/SideStrip.h"

namespace serviceslowup
{
// Row order of the grid and of SlowUpParam.
constexpr size_t kFibCL = 0, kFibOL = 1, kSemCL1 = 2, kSemCL2 = 3;
// Indexed by the row constants above; the grid shows entry i in row i + 1, under the title row.
constexpr const char* kLensCaptions[4] = { "FIB CL", "FIB OL", "SEM CL1", "SEM CL2" };
// One pair per lens in the same row order. InitSlowUpGrid copies the set into SlowUpParam before
// it tries to load saved values.
constexpr std::array<TSlowUpParam, 4> kSlowUpDefaults = { { { 4.0, 26.0 }, { 0.5, 53.0 }, { 10.0, 15.0 },
    { 10.0, 6.0 } } };
// Full-scale voltages (kV) of the lenses whose ratio is sent.
constexpr double kOLFullScaleIos2 = 45.0;
// Used for every ion source type other than 1, which takes the 45 kV scale.
constexpr double kOLFullScale = 35.0;
constexpr double kSemCL1FullScale = 15.0;
constexpr double kSemCL2FullScale = 6.0;
constexpr int kSemSendPauseMs = 500;
// Four samples a second, so a full two-minute recording holds about 480 points per curve.
constexpr int kMonitorIntervalMs = 250;
constexpr int kHVSelectSem = 1;

using maintenancecontrols::Placed;

// The chart owns the series. It has to be in the chart before an axis can be attached to it, so
// this runs ahead of the axis setup in buildSlowUpPanel.
QLineSeries* addSlowUpSeries(QChart* chart, const char* name, const QColor& colour)
{
    auto* s = new QLineSeries(chart);
    s->setObjectName(QString::fromLatin1(name));
    s->setColor(colour);
    chart->addSeries(s);
    return s;
}

// Which two rows the selection draws and records: "SEM" the J-type pair,
// anything else the ion pair.
std::pair<size_t, size_t> selectedSlowUpRows(const TRadioGroup* select)
{
    // With nothing selected ItemIndex is not 1 either, so the ion pair is also the fallback.
    if (select->ItemIndex() == kHVSelectSem)
        return { kSemCL1, kSemCL2 };
    return { kFibCL, kFibOL };
}
} // namespace serviceslowup

// Expected voltage after the given seconds: zero at the start, then rising with the logarithm of
// the root of time. The upper limit is reached where seconds times time constant is 81, since
// log10(9 + 1) is 1: a constant of 4 gets there at 20.25 s. The curve is not capped and goes on
// climbing past the limit. The product must not be negative, or the root is not a number.
double TForm_Service::SlowUpVoltage(double seconds, const TSlowUpParam& row)
{
    return std::log10(std::sqrt(seconds * row.TimeConstant) + 1.0) * row.UpperLimit;
}

// Creates the controls, the chart and the stopped timer. It has to run before InitSlowUpGrid and
// the handlers, which use these pointers without checking them.
void TForm_Service::buildSlowUpPanel()
{
    using namespace serviceslowup;
    Panel_HighVolSlowup = Placed(new TPanel(TabPower), "Panel_HighVolSlowup", 416, 8, 580, 900);

    StringGrid_HVSlowupPara = Placed(new TStringGrid(Panel_HighVolSlowup), "StringGrid_HVSlowupPara", 8,
        8, 330, 160);
    StringGrid_HVSlowupPara->setColCount(3);
    StringGrid_HVSlowupPara->setRowCount(5);
    StringGrid_HVSlowupPara->setFixedCols(1);
    StringGrid_HVSlowupPara->setFixedRows(1);
    // The window's large bold face would cut the titles in columns this wide.
    QFont gridFont = StringGrid_HVSlowupPara->font();
    gridFont.setBold(false);
    SetFontSize(gridFont, 10);
    StringGrid_HVSlowupPara->setFont(gridFont);
    for (const auto& [col, width] : { std::pair { 0, 90 }, std::pair { 1, 110 }, std::pair { 2, 120 } })
        StringGrid_HVSlowupPara->setColWidths(col, width);
    // Qt reports row before column while the handler takes column before row, hence the swap. The
    // signal also fires for cells set by code, which is why InitSlowUpGrid blocks it.
    QObject::connect(StringGrid_HVSlowupPara, &QTableWidget::cellChanged, this, [this](int row, int col) {
        StringGrid_HVSlowupParaSetEditText(col, row, StringGrid_HVSlowupPara->Cells(col, row));
    });

    RadioGroup_HVSelect = Placed(new TRadioGroup(Panel_HighVolSlowup), "RadioGroup_HVSelect", 350, 8,
        200, 80);
    RadioGroup_HVSelect->setTitle(QStringLiteral("HV Select"));
    RadioGroup_HVSelect->setItems({ QStringLiteral("FIB"), QStringLiteral("SEM") });
    RadioGroup_HVSelect->setItemIndex(0);

    auto button = [this](const char* name, const char* caption, int left, int top) {
        auto* b = Placed(new TKyrBtn(Panel_HighVolSlowup), name, left, top, 100, 36);
        b->setCaption(QString::fromLatin1(caption));
        return b;
    };
    KyrBtn_HVSimulationStart = button("KyrBtn_HVSimulationStart", "Calculate", 8, 180);
    KyrBtn_HVMonitorStart = button("KyrBtn_HVMonitorStart", "Monitor", 116, 180);
    // A group of its own that may be all up makes the button a toggle; its handler reads Down() to
    // tell start from stop.
    KyrBtn_HVMonitorStart->setGroupIndex(1);
    KyrBtn_HVMonitorStart->setAllowAllUp(true);
    KyrBtn_HVSlowupParaSend = button("KyrBtn_HVSlowupParaSend", "Send", 350, 100);
    KyrBtn_HVSlowupParaSave = button("KyrBtn_HVSlowupParaSave", "Save", 458, 100);
    KyrBtn_HVSimulationStart->OnClick = [this](QObject* s) { KyrBtn_HVSimulationStartClick(s); };
    KyrBtn_HVMonitorStart->OnClick = [this](QObject* s) { KyrBtn_HVMonitorStartClick(s); };
    KyrBtn_HVSlowupParaSend->OnClick = [this](QObject* s) { KyrBtn_HVSlowupParaSendClick(s); };
    KyrBtn_HVSlowupParaSave->OnClick = [this](QObject* s) { KyrBtn_HVSlowupParaSaveClick(s); };

    auto* chart = new QChart();
    chart->setTitle(QStringLiteral("HV Simulation"));
    chart->legend()->setVisible(false);
    Series_HVSumilation = addSlowUpSeries(chart, "Series_HVSumilation", Qt::red);
    Series_HVSumilation2 = addSlowUpSeries(chart, "Series_HVSumilation2", Qt::cyan);
    // The platform's colour value 8421631 (blue 128, green 128, red 255).
    Series_HVMonitor = addSlowUpSeries(chart, "Series_HVMonitor", QColor(255, 128, 128));
    Series_HVMonitor2 = addSlowUpSeries(chart, "Series_HVMonitor2", Qt::blue);
    auto* time = new QValueAxis(chart);
    time->setTitleText(QStringLiteral("Time(sec)"));
    // The axis ends where the recording stops, so it never has to scroll or rescale.
    time->setRange(0.0, kHVMonitorSeconds);
    auto* volt = new QValueAxis(chart);
    volt->setTitleText(QStringLiteral("Volt (KV)"));
    // Leaves room above the limits: an upper limit of 26 with a constant of 4 is drawn at about
    // 35.3 after 119 s.
    volt->setRange(-5.0, 40.0);
    // Both axes must belong to the chart before the series attach to them below.
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(volt, Qt::AlignLeft);
    for (QLineSeries* s : { Series_HVSumilation, Series_HVSumilation2, Series_HVMonitor, Series_HVMonitor2 }) {
        s->attachAxis(time);
        s->attachAxis(volt);
    }
    // The view takes ownership of the chart, and with it of the series and axes.
    Chart_HVSimulation = Placed(new QChartView(chart, Panel_HighVolSlowup), "Chart_HVSimulation", 8,
        230, 560, 420);

    Timer_HVMonitor = new TTimer(this);
    Timer_HVMonitor->setObjectName(QStringLiteral("Timer_HVMonitor"));
    Timer_HVMonitor->setInterval(kMonitorIntervalMs);
    Timer_HVMonitor->setEnabled(false);
    Timer_HVMonitor->OnTimer = [this] { Timer_HVMonitorTimer(); };
}

// Fills SlowUpParam first, sends it, and only then shows it in the cells. A failed send is
// reported in the status bar and does not stop the cells from being filled.
void TForm_Service::InitSlowUpGrid()
{
    using namespace serviceslowup;
    TStringGrid* g = StringGrid_HVSlowupPara;
    // Without this each setCells below would run the edit handler, which would parse the rounded
    // text back into SlowUpParam: a loaded 5.26 would become 5.3.
    const QSignalBlocker quiet(g);
    g->setCells(1, 0, QStringLiteral("Upper Limit"));
    g->setCells(2, 0, QStringLiteral("Time Constant"));
    for (size_t i = 0; i < 4; ++i)
        g->setCells(0, static_cast<int>(i) + 1, QString::fromLatin1(kLensCaptions[i]));
    SlowUpParam = kSlowUpDefaults;
    try {
        LoadSlowUpParameter();
    } catch (const Exception& e) {
        // The file's values are refused: the defaults stay.
        ShowMessage(e.text);
    }
    // The send works from SlowUpParam and not from the cells, so it can come before they are
    // filled.
    KyrBtn_HVSlowupParaSendClick(this);
    for (size_t i = 0; i < 4; ++i) {
        g->setCells(1, static_cast<int>(i) + 1, Format(QStringLiteral("%4.1f"), { SlowUpParam[i].UpperLimit }));
        g->setCells(2, static_cast<int>(i) + 1, Format(QStringLiteral("%4.1f"), { SlowUpParam[i].TimeConstant }));
    }
}

// Keeps SlowUpParam in step with the grid as cells change; row 3, column 1 sets the upper limit of
// entry 2, SEM CL1. Titles are ignored, and text that is no number leaves the previous value in
// force.
void TForm_Service::StringGrid_HVSlowupParaSetEditText(int ACol, int ARow, const QString& Value)
{
    if (ARow < 1 || ARow > 4 || (ACol != 1 && ACol != 2))
        return;
    bool ok = false;
    const double v = Value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return;
    TSlowUpParam& row = SlowUpParam[static_cast<size_t>(ARow - 1)];
    (ACol == 1 ? row.UpperLimit : row.TimeConstant) = v;
}

// Turns each upper limit into a ratio on a scale of ten and sends it with its time constant, one
// message per lens pair. An exception in the first message also skips the second.
void TForm_Service::KyrBtn_HVSlowupParaSendClick(QObject*)
{
    using namespace serviceslowup;
    TKyrCom& com = link();
    try {
        const double clMin = com.GetCLMinKV();
        const double clMax = com.GetCLMaxKV();
        // This lens is scaled between its minimum and maximum: with 5 and 30 kV a limit of 17.5
        // gives 5. The ratio stays within 0 to 10 only for limits between the two. Equal ends
        // would divide by zero, so they send 0.
        const double ratio1 = clMax != clMin ? (SlowUpParam[kFibCL].UpperLimit - clMin) / (clMax - clMin) * 10.0 : 0.0;
        const double olScale = com.GetIosType() == 1 ? kOLFullScaleIos2 : kOLFullScale;
        // The other lenses scale from zero: 17.5 kV on the 35 kV scale gives 5.
        const double ratio2 = SlowUpParam[kFibOL].UpperLimit / olScale * 10.0;
        com.SendHVSlowupParams(0, ratio1, SlowUpParam[kFibCL].TimeConstant, ratio2, SlowUpParam[kFibOL].TimeConstant);
        if (hasOption("JSEM")) {
            const double semRatio1 = SlowUpParam[kSemCL1].UpperLimit / kSemCL1FullScale * 10.0;
            const double semRatio2 = SlowUpParam[kSemCL2].UpperLimit / kSemCL2FullScale * 10.0;
            // Keeps half a second between the two messages; the calling thread waits here.
            Sleep(kSemSendPauseMs);
            com.SendHVSlowupParams(1, semRatio1, SlowUpParam[kSemCL1].TimeConstant, semRatio2,
                SlowUpParam[kSemCL2].TimeConstant);
        }
    } catch (const Exception& e) {
        StatusBarService->setSimpleText(e.text);
    }
}

void TForm_Service::KyrBtn_HVSlowupParaSaveClick(QObject*)
{
    try {
        SaveSlowUpParameter();
    } catch (const Exception& e) {
        ShowMessage(e.text);
    }
}

// Redraws both expected curves from the values now in SlowUpParam, sent or not, with one point per
// whole second starting at 0.
void TForm_Service::KyrBtn_HVSimulationStartClick(QObject*)
{
    using namespace serviceslowup;
    Series_HVSumilation->clear();
    Series_HVSumilation2->clear();
    const auto [first, second] = selectedSlowUpRows(RadioGroup_HVSelect);
    QList<QPointF> a, b;
    for (int t = 0; t < static_cast<int>(kHVMonitorSeconds); ++t) {
        a.append(QPointF(t, SlowUpVoltage(t, SlowUpParam[first])));
        b.append(QPointF(t, SlowUpVoltage(t, SlowUpParam[second])));
    }
    Series_HVSumilation->append(a);
    Series_HVSumilation2->append(b);
}

// Acts on the button's state, so code that starts a recording must set the button down before
// calling this. Stopping leaves the recorded points on the chart.
void TForm_Service::KyrBtn_HVMonitorStartClick(QObject*)
{
    if (KyrBtn_HVMonitorStart->Down()) {
        Series_HVMonitor->clear();
        Series_HVMonitor2->clear();
        // Taken before the timer is enabled, because each sample's time is counted from this tick.
        hvMonitorStartTick_ = KyrClock().tickCount();
        Timer_HVMonitor->setEnabled(true);
    } else {
        Timer_HVMonitor->setEnabled(false);
    }
}

void TForm_Service::Timer_HVMonitorTimer()
{
    using namespace serviceslowup;
    const double elapsed = static_cast<double>(KyrClock().tickCount() - hvMonitorStartTick_) / 1000.0;
    // The recording ends itself here: the timer is stopped directly and the button released, ready
    // for the next start.
    if (elapsed > kHVMonitorSeconds) {
        Timer_HVMonitor->setEnabled(false);
        KyrBtn_HVMonitorStart->setDown(false);
        return;
    }
    TKyrCom& com = link();
    try {
        double first = 0.0, second = 0.0;
        // The selection is looked up on every tick, not held from the start of the recording.
        if (RadioGroup_HVSelect->ItemIndex() == kHVSelectSem) {
            // The sign is turned for both SEM lenses and for the ion OL, but not for the ion CL,
            // so that the readings lie on the positive side like the expected curves.
            first = -com.GetJSemCL1Voltage();
            second = -com.GetJSemCL2Voltage();
        } else {
            first = com.GetCLValue();
            second = -com.GetOLValue();
        }
        // Both points are added only after both reads have succeeded, so the two curves keep the
        // same sample times. After a failed read the timer runs on and the next tick tries again.
        Series_HVMonitor->append(elapsed, first);
        Series_HVMonitor2->append(elapsed, second);
    } catch (const Exception& e) {
        StatusBarService->setSimpleText(e.text);
    }
}

// Starts a recording without a click, but only while the service window is shown with its Power
// tab in front.
void TForm_Service::AutoStartHVMonitor(int Beam)
{
    const bool serviceShown = MainStripShows(TMainApp::Service)
        || (SideStripTools() && SideStripTools()->AppIndex == appsel::kService);
    // A recording already running is left alone; starting again would clear its points and reset
    // its time.
    if (!serviceShown || shownTab() != TabPower || KyrBtn_HVMonitorStart->Down())
        return;
    // Any other number keeps the present selection.
    if (Beam == 0 || Beam == 1)
        RadioGroup_HVSelect->setItemIndex(Beam);
    KyrBtn_HVSimulationStartClick(this);
    // Has to precede the handler call, which would otherwise see the button up and stop the timer.
    KyrBtn_HVMonitorStart->setDown(true);
    KyrBtn_HVMonitorStartClick(KyrBtn_HVMonitorStart);
}
