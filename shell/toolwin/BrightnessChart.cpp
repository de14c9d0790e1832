/*
 * Turns 65536 intensity counts into bars, paints them, and lets two draggable handles and a gamma
 * slider set the display range of a scan control. A drag goes from eventFilter to ShapeLowerMoved
 * or ShapeUpperMoved, which turn the pixel into a level, settle a crossing, recolour the bars and
 * end in SendLevels. LowerLevel, UpperLevel and Gamma are the shared state; handle positions, bar
 * colours, gain and offset are derived from them. resetChartLevels puts the three back without
 * sending, so a caller that wants the control changed sends levels itself, as SetDisplayLevel
 * followed by ApplyDisplayLevel.
 */
#include "shell/toolwin/BrightnessChart.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "shell/strips/KyrMainFormSub.h"

TFormBrightnessChart* FormBrightnessChart = nullptr;

namespace
{
constexpr int kLevels = 65536;
constexpr int kBarWidth = 512;
constexpr double kMaxLevel = 65535.0;
constexpr int kHandleWidth = 10;
} // namespace

// Replaces whatever out held. The length of counts is not passed, so the caller must supply the
// full histogram; it is read up to index 65024. The last end is 65025, which gives 127 bars and
// leaves levels 65025 to 65535 in none.
void MakeBrightBars(const uint32_t* counts, TBrightBars& out)
{
    out.bars.clear();
    out.bars.reserve(kLevels / kBarWidth);
    out.max = 0.0;
    // A bar ends at each level one past a multiple of the bar width; that
    // level itself starts no bar and is counted in none. The counts of a
    // bar are summed as integers (exact, and without a chain of floating
    // additions through 65536 levels).
    int from = 0;
    // The first bar takes levels 0 to 512, 513 counts, and is centred at 513 - 256 = 257. Level
    // 513 is skipped, so the second takes 514 to 1024, 511 counts, centred at 769.
    for (int end = kBarWidth + 1; end < kLevels; end += kBarWidth) {
        // The sum is 64 bits wide because several hundred 32-bit counts can overflow a uint32_t.
        uint64_t s = 0;
        for (int i = from; i < end; ++i)
            s += counts[i];
        const double x = end - kBarWidth / 2;
        const double height = static_cast<double>(s);
        out.bars.push_back({ x, height, clLime });
        // Only the first bar, centred at 257, fails this test. A large count in the lowest levels
        // therefore does not set the scale and flatten the other bars.
        if (x >= 512 && x <= 65023 && height > out.max)
            out.max = height;
        from = end + 1;
    }
}

// ---------------------------------------------------------------- the chart

TBrightnessChartView::TBrightnessChartView(QWidget* parent)
    : QWidget(parent)
{
    // paintEvent draws no background, so Qt has to fill the widget with the palette's black first.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
}

QRect TBrightnessChartView::PlotArea() const
{
    // The margins hold the axis labels: 44 pixels on the left, 20 below. A chart of 370 x 156
    // gives a plot of 314 x 128 at (44, 8). Width and height stay at least 1 however small the
    // widget gets.
    return QRect(44, 8, std::max(width() - 56, 1), std::max(height() - 28, 1));
}

int TBrightnessChartView::XScreen(double value) const
{
    const QRect a = PlotArea();
    const double span = BottomMax - BottomMin;
    // The axis ends fall on the first and last pixel columns, hence width - 1. With a plot 314
    // wide, 0 maps to 44, 65535 to 357 and 32767.5 to 44 + 157 = 201. Values off the axis are not
    // clamped.
    return a.left() + static_cast<int>(std::lround((value - BottomMin) / (span > 0 ? span : 1.0) * (a.width() - 1)));
}

double TBrightnessChartView::XValue(int x) const
{
    const QRect a = PlotArea();
    const double span = BottomMax - BottomMin;
    // One pixel covers about 65535 / 313 = 209 levels, so a level sent through XScreen and back
    // can shift: 32767.5 goes to pixel 201, which reads back as about 32872. A pixel outside the
    // plot gives a level off the axis, which the callers clamp.
    return BottomMin + double(x - a.left()) / std::max(a.width() - 1, 1) * span;
}

// A bar is coloured as a whole by its centre, so one that straddles lo or hi follows the side its
// centre is on.
void TBrightnessChartView::ColorBars(double lo, double hi, TColor color)
{
    for (TBrightBar& b : Bars)
        if (b.x >= lo && b.x <= hi)
            b.color = color;
}

void TBrightnessChartView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect a = PlotArea();
    p.setPen(Qt::gray);
    p.drawRect(a.adjusted(0, 0, -1, -1));
    p.drawText(QRect(0, a.bottom() + 2, width(), 18), Qt::AlignLeft, QString::number(BottomMin, 'f', 0));
    p.drawText(QRect(0, a.bottom() + 2, width() - 8, 18), Qt::AlignRight, QString::number(BottomMax, 'f', 0));
    p.drawText(QRect(0, a.top(), a.left() - 2, 18), Qt::AlignRight, QString::number(LeftMax, 'f', 0));
    // A bar spans 512 levels, here 314 * 512 / 65535 = 2.45 pixels, less one pixel as a gap. It
    // never gets thinner than one pixel.
    const double w = std::max(1.0, double(a.width()) * kBarWidth / std::max(BottomMax - BottomMin, 1.0) - 1.0);
    for (const TBrightBar& b : Bars) {
        // Bars taller than LeftMax are cut at the top of the plot; this can happen to the first
        // bar, which MakeBrightBars leaves out of the maximum. LeftMax is 0 when that maximum is
        // 0, and the bars are then drawn flat instead of dividing by it.
        const double h = LeftMax > 0 ? std::min(b.height / LeftMax, 1.0) * a.height() : 0.0;
        const double x = XScreen(b.x) - w / 2.0;
        p.fillRect(QRectF(x, a.bottom() - h, w, h), ColorToQColor(b.color));
    }
}

// ---------------------------------------------------------------- the window

TFormBrightnessChart::TFormBrightnessChart(QWidget* parent)
    : TForm(parent)
    , Histogram(kLevels, 0)
{
    setObjectName(QStringLiteral("FormBrightnessChart"));
    setWindowTitle(QStringLiteral("Image Editting"));
    setStayOnTop(true);
    setFixedSize(541, 233);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    setFont(f);
    PageControl = new TPageControl(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setGeometry(4, 4, 533, 225);
    TabSheet_Chart = new TTabSheet(PageControl, QStringLiteral("Brightness Chart"));
    TabSheet_Chart->setObjectName(QStringLiteral("TabSheet_Chart"));
    // The lambda uses ChartBrightness unchecked, and the chart is created further down, so the
    // page must not change before then.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { ChartBrightness->update(); });
    BtnReadHistogram = new TSpeedButton(TabSheet_Chart);
    BtnReadHistogram->setObjectName(QStringLiteral("BtnReadHistogram"));
    BtnReadHistogram->setText(QStringLiteral("Histogram"));
    BtnReadHistogram->setGeometry(6, 6, 80, 24);
    BtnReadHistogram->OnClick = [this](QObject* s) { BtnReadHistogramClick(s); };
    BtnReset = new TSpeedButton(TabSheet_Chart);
    BtnReset->setObjectName(QStringLiteral("BtnReset"));
    BtnReset->setText(QStringLiteral("Default"));
    BtnReset->setGeometry(90, 6, 80, 24);
    BtnReset->OnClick = [this](QObject* s) { BtnResetClick(s); };
    ChartBrightness = new TBrightnessChartView(TabSheet_Chart);
    ChartBrightness->setObjectName(QStringLiteral("ChartBrightness"));
    ChartBrightness->setGeometry(6, 34, 370, 156);
    // The handles are children of the chart, so their positions use the same coordinates as
    // XScreen and XValue.
    ShapeLower = new TShape(ChartBrightness);
    ShapeLower->setObjectName(QStringLiteral("ShapeLower"));
    ShapeUpper = new TShape(ChartBrightness);
    ShapeUpper->setObjectName(QStringLiteral("ShapeUpper"));
    for (TShape* s : { ShapeLower, ShapeUpper }) {
        s->setBrushColor(clYellow);
        // Only y and the size count here: resetChartLevels sets x at the end of the constructor,
        // and later moves keep y.
        s->setGeometry(0, ChartBrightness->PlotArea().bottom() - 12, kHandleWidth, 14);
        s->setCursor(Qt::SizeHorCursor);
        s->installEventFilter(this);
    }
    GroupBox_TargetMonitor = new TGroupBox(QStringLiteral("Target Monitor"), TabSheet_Chart);
    GroupBox_TargetMonitor->setObjectName(QStringLiteral("GroupBox_TargetMonitor"));
    GroupBox_TargetMonitor->setGeometry(384, 6, 140, 76);
    KyrBtnMainScreen = new TKyrBtn(GroupBox_TargetMonitor);
    KyrBtnMainScreen->setObjectName(QStringLiteral("KyrBtnMainScreen"));
    KyrBtnMainScreen->setCaption(QStringLiteral("Main"));
    KyrBtnMainScreen->setGeometry(8, 22, 60, 44);
    KyrBtnSubScreen = new TKyrBtn(GroupBox_TargetMonitor);
    KyrBtnSubScreen->setObjectName(QStringLiteral("KyrBtnSubScreen"));
    KyrBtnSubScreen->setCaption(QStringLiteral("Sub"));
    KyrBtnSubScreen->setGeometry(72, 22, 60, 44);
    for (TKyrBtn* b : { KyrBtnMainScreen, KyrBtnSubScreen })
        b->setGroupIndex(1);
    KyrBtnSubScreen->setDown(true);
    GroupBox_Gamma = new TGroupBox(QStringLiteral("Gamma Correction"), TabSheet_Chart);
    GroupBox_Gamma->setObjectName(QStringLiteral("GroupBox_Gamma"));
    GroupBox_Gamma->setGeometry(384, 88, 140, 100);
    TrackBarGamma = new TTrackBar(GroupBox_Gamma);
    TrackBarGamma->setObjectName(QStringLiteral("TrackBarGamma"));
    TrackBarGamma->setOrientation(Qt::Horizontal);
    TrackBarGamma->setMin(0);
    TrackBarGamma->setMax(20);
    TrackBarGamma->setPosition(10);
    TrackBarGamma->setGeometry(8, 24, 124, 30);
    // Connected after the range and position are set, because the handler writes to KyrLabelGamma,
    // which is created just below, and sends levels.
    TrackBarGamma->OnChange = [this](QObject* s) { TrackBarGammaChange(s); };
    KyrLabelGamma = new TKyrLabel(GroupBox_Gamma);
    KyrLabelGamma->setObjectName(QStringLiteral("KyrLabelGamma"));
    KyrLabelGamma->setCaption(QStringLiteral("1.0"));
    KyrLabelGamma->move(56, 62);
    // Comes last because it uses the chart, both handles, the slider and the label. It puts the
    // handles at 0 and 65535 / 2 = 32767.5.
    resetChartLevels();
}

TAxScanForm* TFormBrightnessChart::targetControl() const
{
    return ScreenManager ? ScreenManager->GetScanControl(TargetScreen()) : nullptr;
}

// Main is asked first, so the answer is 1 when both buttons are down as well as when neither is.
int TFormBrightnessChart::TargetScreen() const
{
    if (KyrBtnMainScreen->Down())
        return 1;
    if (KyrBtnSubScreen->Down())
        return 0;
    return 1;
}

// The full range 0 to 65535 gives 65536 / 65536 = 100 percent, and 16384 to 49151 gives 65536 /
// 32768 = 200. Levels no more than 1 apart give 0, which also keeps out the difference of -1 that
// would make the divisor zero.
double TFormBrightnessChart::GainPercent() const
{
    return std::fabs(UpperLevel - LowerLevel) > 1.0 ? 65536.0 / (UpperLevel - LowerLevel + 1.0) * 100.0 : 0.0;
}

// The offset is negative or zero, since LowerLevel stays on the axis: a lower level of 16384 gives
// -25 percent.
double TFormBrightnessChart::OffsetPercent() const
{
    return -LowerLevel / 65536.0 * 100.0;
}

void TFormBrightnessChart::SendLevels()
{
    if (TAxScanForm* c = targetControl()) {
        c->SetDisplayLevel(GainPercent(), OffsetPercent(), Gamma);
        c->ApplyDisplayLevel();
    }
}

void TFormBrightnessChart::FormShow(QObject*)
{
    if (Form_KyrMainSub)
        move(Form_KyrMainSub->width(), y());
    // Keeps the x set above and puts the window one pixel above the bottom of the primary screen:
    // on a height of 1080, y is 1080 - 233 - 1 = 846.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(x(), s->geometry().height() - height() - 1);
    // An earlier show may have disabled everything on the page, so all of it is enabled before the
    // monitor buttons are set one by one. In the other order this would enable buttons whose board
    // is not available.
    for (QWidget* w : TabSheet_Chart->findChildren<QWidget*>())
        w->setEnabled(true);
    bool any = false;
    for (auto [button, screen] : { std::pair { KyrBtnMainScreen, 1 }, std::pair { KyrBtnSubScreen, 0 } }) {
        TAxScanForm* c = ScreenManager ? ScreenManager->GetScanControl(screen) : nullptr;
        const bool ok = c && c->BoardAvailable();
        button->setEnabled(ok);
        button->setDown(ok);
        any = any || ok;
    }
    // With no board available there is nothing to send levels to, so the whole page is disabled,
    // nested controls included.
    if (!any)
        for (QWidget* w : TabSheet_Chart->findChildren<QWidget*>())
            w->setEnabled(false);
    GroupBox_TargetMonitor->setVisible(MonitorCount() > 1);
}

void TFormBrightnessChart::BtnReadHistogramClick(QObject*)
{
    BtnReadHistogram->setEnabled(false);
    // The destructor enables the button again on every way out, including the early return when
    // there is no control.
    struct Reenable {
        TSpeedButton* b;
        ~Reenable() { b->setEnabled(true); }
    } reenable { BtnReadHistogram };
    TAxScanForm* c = targetControl();
    if (!c)
        return;
    // The control gets a bare pointer, so Histogram has to keep its 65536 entries.
    c->GetHistogram(Histogram.data());
    TBrightBars bars;
    MakeBrightBars(Histogram.data(), bars);
    ChartBrightness->Bars = std::move(bars.bars);
    // The extra tenth leaves room above the tallest measured bar: a maximum of 1000 gives an axis
    // to 1100, and that bar fills about 91 percent of the height.
    ChartBrightness->LeftMax = bars.max * 1.1;
    ChartBrightness->update();
    if (TAxScanForm* t = targetControl()) {
        t->SetDisplayLevel(100.0 * DefaultGainFactor, 0.0, 1.0);
        t->ApplyDisplayLevel();
    }
}

void TFormBrightnessChart::BtnResetClick(QObject*)
{
    // The target screen's control gets the default gain here; the SetDefaultGain calls below reach
    // the large viewer instead, once for each board, and leave the factor as it was.
    if (TAxScanForm* c = targetControl()) {
        c->SetDisplayLevel(100.0 * DefaultGainFactor, 0.0, 1.0);
        c->ApplyDisplayLevel();
    }
    resetChartLevels();
    SetDefaultGain(0, DefaultGainFactor);
    SetDefaultGain(1, DefaultGainFactor);
}

void TFormBrightnessChart::SetDefaultGain(int board, double factor)
{
    // Has to be stored before resetChartLevels, which divides by it to find the upper level: a
    // factor of 4 puts that level at 65535 / 4 = 16383.75. The factor must not be zero.
    DefaultGainFactor = factor;
    if (ScreenManager && ScreenManager->ImageViewerScanCtrl) {
        TAxScanForm* v = ScreenManager->ImageViewerScanCtrl;
        // The board is selected first so that the levels that follow are meant for it. The chart
        // is reset below even when there is no viewer.
        v->SetActiveBoardId(board);
        v->SetDisplayLevel(100.0 * factor, 0.0, 1.0);
        v->ApplyDisplayLevel();
    }
    resetChartLevels();
}

void TFormBrightnessChart::resetChartLevels()
{
    LowerLevel = ChartBrightness->BottomMin;
    UpperLevel = ChartBrightness->BottomMax / DefaultGainFactor;
    Gamma = 1.0;
    // Moving the slider from code must not count as a change by the user, which would run
    // TrackBarGammaChange and send levels from a method that only resets the chart.
    const QSignalBlocker quiet(TrackBarGamma);
    TrackBarGamma->setPosition(static_cast<int>(Round(Gamma * 10.0)));
    KyrLabelGamma->setCaption(Format(QStringLiteral("%3.1f"), { Gamma }));
    placeHandle(ShapeLower, LowerLevel);
    placeHandle(ShapeUpper, UpperLevel);
    recolor();
}

void TFormBrightnessChart::placeHandle(TShape* shape, double level)
{
    // Centres the handle on the level's pixel. The width / 2 + 1 taken off here is what the two
    // Moved methods add back, so both directions have to change together: pixel 201 means a left
    // edge of 201 - 5 - 1 = 195.
    shape->move(ChartBrightness->XScreen(level) - shape->width() / 2 - 1, shape->y());
}

void TFormBrightnessChart::recolor()
{
    // All bars go white first, so those that have left the range lose their lime. With levels 0
    // and 32767.5, the 64 bars centred at 257 to 32513 turn lime again.
    ChartBrightness->ColorBars(ChartBrightness->BottomMin, ChartBrightness->BottomMax, clWhite);
    ChartBrightness->ColorBars(LowerLevel, UpperLevel, clLime);
    ChartBrightness->update();
}

// Where a crossing pushes a level 512 beyond the other, it still stays on the
// axis: a level outside 0..65535 would send a gain or offset the control
// cannot show.
void TFormBrightnessChart::ShapeLowerMoved(int left)
{
    // The handle follows the mouse first and is placed again from the final level below, which
    // pulls it back when the drag left the axis or crossed the other handle.
    ShapeLower->move(left, ShapeLower->y());
    const double v = ChartBrightness->XValue(left + ShapeLower->width() / 2 + 1);
    LowerLevel = std::clamp(v, ChartBrightness->BottomMin, ChartBrightness->BottomMax);
    // With the upper level at 32767.5, a drag to 40000 gives 32255.5. With the upper level at 300
    // the result would be -212 and becomes 0, so the gap can be less than 512.
    if (LowerLevel > UpperLevel)
        LowerLevel = std::clamp(UpperLevel - 512.0, 0.0, kMaxLevel);
    placeHandle(ShapeLower, LowerLevel);
    recolor();
    SendLevels();
}

void TFormBrightnessChart::ShapeUpperMoved(int left)
{
    ShapeUpper->move(left, ShapeUpper->y());
    const double v = ChartBrightness->XValue(left + ShapeUpper->width() / 2 + 1);
    UpperLevel = std::clamp(v, ChartBrightness->BottomMin, ChartBrightness->BottomMax);
    // Mirrors the lower handle: a lower level of 65300 would give 65812, which is limited to
    // 65535. Equal levels do not count as a crossing.
    if (UpperLevel < LowerLevel)
        UpperLevel = std::clamp(LowerLevel + 512.0, 0.0, kMaxLevel);
    placeHandle(ShapeUpper, UpperLevel);
    recolor();
    SendLevels();
}

void TFormBrightnessChart::TrackBarGammaChange(QObject*)
{
    // The slider counts tenths, so position 15 is a gamma of 1.5 and its range of 0 to 20 covers
    // 0.0 to 2.0. The current levels are sent along with it.
    Gamma = TrackBarGamma->Position() / 10.0;
    KyrLabelGamma->setCaption(Format(QStringLiteral("%3.1f"), { Gamma }));
    SendLevels();
}

bool TFormBrightnessChart::eventFilter(QObject* watched, QEvent* event)
{
    auto* shape = qobject_cast<TShape*>(watched);
    if (shape && (shape == ShapeLower || shape == ShapeUpper)) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // One flag serves both handles; which of them moves is decided by the watched shape.
            // Returning true keeps the mouse events from the shape itself.
            dragging_ = true;
            return true;
        case QEvent::MouseMove:
            if (dragging_) {
                const auto* me = static_cast<QMouseEvent*>(event);
                // The handle moves under the cursor during the drag, so its own coordinates keep
                // shifting. Mapping to the chart gives a steady x, and the left edge is then
                // chosen to centre the handle on it.
                const int x = shape->mapToParent(me->position().toPoint()).x();
                const int left = x - shape->width() / 2 - 1;
                if (shape == ShapeLower)
                    ShapeLowerMoved(left);
                else
                    ShapeUpperMoved(left);
            }
            return true;
        case QEvent::MouseButtonRelease:
            dragging_ = false;
            return true;
        default:
            break;
        }
    }
    // Other events, painting among them, must go on to the base class, or the handles would not be
    // drawn.
    return TForm::eventFilter(watched, event);
}
