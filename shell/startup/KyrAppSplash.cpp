/*
 * Builds the splash window, draws its title and icon frames in code, and drives its animation and
 * fade from one timer. FormCreate fetches the opacity call, FormShow applies the first opacity and
 * starts the timer, and each tick shows the next frame and raises the opacity a step. The frame
 * position lives in the icon label's tag, the fade position in alpha_. FormCreate has to run
 * before FormShow, or the window appears without a fade. Ticks arrive only while messages are
 * processed.
 */
#include "shell/startup/KyrAppSplash.h"

#include <cmath>
#include <numbers>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include "foundation/controls/KYRGauge.h"
#include "platform/base/Clock.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"

TFormKyrAppSplash* FormKyrAppSplash = nullptr;

const char* const TFormKyrAppSplash::kCompanyLine = "Dual Beam FIB-SEM System";

namespace
{

constexpr int kFrameCount = 12;
constexpr int kIconSize = 120;
// The title's room, left of the icon.
constexpr int kTitleWidth = 232;

void PlatformOpacity(QWidget* window, unsigned char alpha)
{
    // The divisor is a double: 64 gives about 0.25, where integer division would give 0 for
    // everything below 255.
    window->setWindowOpacity(alpha / 255.0);
}

// Platforms that draw into memory only have no window opacity.
LayeredWindowCall PlatformCall()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return nullptr;
    return PlatformOpacity;
}

LayeredWindowCall& InstalledCall()
{
    // Set on first use, so the platform is asked once, and that has to be after the application
    // object exists, since platformName is empty before. Returned by reference so that
    // OverrideLayeredWindowCall can replace it.
    static LayeredWindowCall call = PlatformCall();
    return call;
}

// The title drawn twice, white and then black a little lower right, for a
// shadow; the company line beneath it the same way.
class SplashTitle : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont big(QStringLiteral("Arial"));
        big.setBold(true);
        big.setPixelSize(128);
        // Where Arial is missing a wider face stands in: the title is made
        // smaller until it fits left of the icon.
        while (big.pixelSize() > 48 && QFontMetrics(big).horizontalAdvance(QStringLiteral("KYR")) > kTitleWidth)
            big.setPixelSize(big.pixelSize() - 4);
        p.setFont(big);
        // A title of the full 232 pixels has its shadow start at 15; with this widget placed at 3
        // it ends at 250, short of the icon at 254.
        const QRect titleBox(0, 0, kTitleWidth + 8, 150);
        drawTwice(p, titleBox.translated(12, 0), titleBox.translated(15, 2), QStringLiteral("KYR"));
        QFont line(QStringLiteral("Arial"));
        line.setBold(true);
        line.setPixelSize(19);
        p.setFont(line);
        const QRect lineBox(0, 136, 380, 28);
        drawTwice(p, lineBox.translated(12, 0), lineBox.translated(14, 1),
            QString::fromLatin1(TFormKyrAppSplash::kCompanyLine));
    }

private:
    static void drawTwice(QPainter& p, const QRect& first, const QRect& second, const QString& text)
    {
        p.setPen(Qt::white);
        p.drawText(first, Qt::AlignLeft | Qt::AlignTop, text);
        p.setPen(Qt::black);
        p.drawText(second, Qt::AlignLeft | Qt::AlignTop, text);
    }
};

// One frame of the icon: an ion column whose beam sweeps across a sample.
QPixmap IconFrame(int frame)
{
    QPixmap pm(kIconSize, kIconSize);
    pm.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Column body.
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(0x60, 0x70, 0x90));
    p.drawRoundedRect(QRectF(44, 6, 32, 56), 4, 4);
    p.setBrush(QColor(0x40, 0x48, 0x60));
    p.drawPolygon(QPolygonF({ QPointF(44, 62), QPointF(76, 62), QPointF(64, 78), QPointF(56, 78) }));
    // Sample.
    p.setBrush(QColor(0x90, 0x90, 0x90));
    p.drawRect(QRectF(18, 100, 84, 10));
    // Beam, sweeping to and fro.
    const double phase = 2.0 * std::numbers::pi * frame / kFrameCount;
    // Frame 0 gives 60, frame 3 gives 90, frame 6 is back at 60 and frame 9 gives 30, so frame 11
    // runs on into frame 0 without a jump and the spot stays on the sample.
    const double x = 60.0 + 30.0 * std::sin(phase);
    QLinearGradient beam(QPointF(60, 78), QPointF(x, 100));
    beam.setColorAt(0.0, QColor(0x00, 0xFF, 0x00));
    beam.setColorAt(1.0, QColor(0xFF, 0xFF, 0x00));
    p.setPen(QPen(QBrush(beam), 3));
    p.drawLine(QPointF(60, 78), QPointF(x, 100));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xFF, 0x80));
    p.drawEllipse(QPointF(x, 100), 4, 3);
    return pm;
}

} // namespace

LayeredWindowCall LookupLayeredWindowCall()
{
    return InstalledCall();
}

void OverrideLayeredWindowCall(LayeredWindowCall call)
{
    // A splash copies the call in FormCreate, so a change here reaches only those whose FormCreate
    // runs later.
    InstalledCall() = call;
}

TFormKyrAppSplash::TFormKyrAppSplash(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormKyrAppSplash"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(kClientWidth, kClientHeight);

    PanelBase = new TPanel(this);
    PanelBase->setObjectName(QStringLiteral("PanelBase"));
    PanelBase->setColor(clSilver);
    PanelBase->setBevelOuter(TPanelBevel::bvRaised);
    PanelBase->setBevelInner(TPanelBevel::bvRaised);
    PanelBase->setGeometry(0, 0, kClientWidth, kClientHeight);

    Title = new SplashTitle(PanelBase);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setGeometry(3, 3, kClientWidth - 6, 166);

    ImageFIB = new QLabel(PanelBase);
    ImageFIB->setObjectName(QStringLiteral("ImageFIB"));
    ImageFIB->setGeometry(254, 22, kIconSize, kIconSize);
    SetTag(ImageFIB, 0);

    PanelGauge = new TPanel(PanelBase);
    PanelGauge->setObjectName(QStringLiteral("PanelGauge"));
    PanelGauge->setBevelOuter(TPanelBevel::bvLowered);
    PanelGauge->setGeometry(14, 170, 368, 33);
    Gauge = new TKYRGauge(PanelGauge);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setGeometry(2, 2, 364, 29);
    Gauge->setForeColor(clLime);
    Gauge->setBackColor(clBtnFace);
    Gauge->setBorderStyle(TBorderStyle::bsNone);
    Gauge->setShowGrid(false);
    QFont gaugeFont(QStringLiteral("Arial"));
    gaugeFont.setBold(true);
    gaugeFont.setPixelSize(19);
    Gauge->setFont(gaugeFont);
    Gauge->setProgress(0);

    StatusBar = new TStatusBar(PanelBase);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSimplePanel(true);
    QFont statusFont(QStringLiteral("Arial"));
    statusFont.setBold(true);
    statusFont.setItalic(true);
    statusFont.setPixelSize(13);
    StatusBar->setFont(statusFont);
    StatusBar->setGeometry(3, kClientHeight - 3 - 22, kClientWidth - 6, 22);

    TimerEvent = new TTimer(this);
    TimerEvent->setObjectName(QStringLiteral("TimerEvent"));
    TimerEvent->setInterval(100);
    TimerEvent->setEnabled(false);
    TimerEvent->OnTimer = [this] { TimerEventTimer(); };

    ImageListFibIcon.reserve(kFrameCount);
    for (int i = 0; i < kFrameCount; ++i)
        ImageListFibIcon.push_back(IconFrame(i));
    ImageFIB->setPixmap(ImageListFibIcon.front());
}

TFormKyrAppSplash::~TFormKyrAppSplash()
{
    // Only the instance the global points to clears it; the end of another one leaves it alone.
    if (FormKyrAppSplash == this)
        FormKyrAppSplash = nullptr;
}

void TFormKyrAppSplash::FormCreate(QObject*)
{
    call_ = LookupLayeredWindowCall();
    layered_ = call_ != nullptr;
    if (layered_)
        alpha_ = 64;
}

void TFormKyrAppSplash::FormShow(QObject*)
{
    TimerEvent->setEnabled(true);
    // Applied here because the first tick is 100 ms away and the window would be opaque until
    // then.
    if (layered_)
        applyAlpha();
}

void TFormKyrAppSplash::FormHide(QObject*)
{
    TimerEvent->setEnabled(false);
}

void TFormKyrAppSplash::FormDestroy(QObject*)
{
    // Stopped before call_ is cleared: layered_ keeps its value, so a later tick would call
    // through a null pointer.
    TimerEvent->setEnabled(false);
    call_ = nullptr;
}

int TFormKyrAppSplash::FrameIndex() const
{
    // Can be 12, one past the last frame, after frame 11 has been shown; TimerEventTimer turns
    // that into 0.
    return static_cast<int>(GetTag(ImageFIB));
}

void TFormKyrAppSplash::TimerEventTimer()
{
    // Off for the length of the tick, because ProcessMessages below could otherwise deliver the
    // next tick inside this one.
    TimerEvent->setEnabled(false);
    int frame = FrameIndex();
    if (frame >= static_cast<int>(ImageListFibIcon.size()))
        frame = 0;
    ImageFIB->setPixmap(ImageListFibIcon[static_cast<std::size_t>(frame)]);
    SetTag(ImageFIB, frame + 1);
    ProcessMessages();
    // Applied values run 64, 68 and so on to 248, then stay at 250, as 252 and later 254 are cut
    // back first. The addition therefore never passes 254 and cannot wrap the byte.
    if (layered_) {
        if (alpha_ > 250)
            alpha_ = 250;
        applyAlpha();
        alpha_ = static_cast<unsigned char>(alpha_ + 4);
    }
    TimerEvent->setEnabled(true);
}

void TFormKyrAppSplash::applyAlpha()
{
    call_(this, alpha_);
    applied_ = alpha_;
}

// For a desktop 3840 wide, a last monitor of 1920 x 1080 and the 397 x 244 splash, left is 3840 -
// 761 - 397 = 2682 and top is 418. That leaves 762 pixels free on the left and 761 on the right.
QPoint SplashPosition(int desktopWidth, const QSize& lastMonitor, const QSize& splash)
{
    // div truncates toward zero, as the integer division here does.
    const int left = desktopWidth - (lastMonitor.width() - splash.width()) / 2 - splash.width();
    const int top = (lastMonitor.height() - splash.height()) / 2;
    return { left, top };
}

// The desktop width comes from virtualGeometry, which spans the joined monitors, the monitor size
// from geometry. With no screen the splash keeps its position.
void PlaceSplash(TFormKyrAppSplash* splash)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    const QScreen* last = screens.last();
    const int desktopWidth = last->virtualGeometry().width();
    splash->move(SplashPosition(desktopWidth, last->geometry().size(), splash->size()));
}
