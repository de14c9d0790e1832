#pragma once
// The splash window shown while the start-up creates the program's windows:
// the title, the animated ion-column icon, a gauge and a status line. It
// fades in from a faint opacity while the icon cycles, as long as the start-up
// lets pending messages through. It is no window of the window list and is
// freed as soon as the windows exist.

#include <vector>

#include <QPixmap>

#include "platform/vcl/Forms.h"

class QLabel;
class TKYRGauge;
class TPanel;
class TStatusBar;
class TTimer;

// The window system's opacity call. Where the platform has none the splash is
// shown opaque at once; the icon still cycles.
using LayeredWindowCall = void (*)(QWidget* window, unsigned char alpha);
// The call in use: the platform's own unless a test replaced it.
[[nodiscard]] LayeredWindowCall LookupLayeredWindowCall();
// Replaces the call (nullptr: the platform has none); restored by passing
// the value LookupLayeredWindowCall gave before.
void OverrideLayeredWindowCall(LayeredWindowCall call);

class TFormKyrAppSplash : public TForm
{
    Q_OBJECT
public:
    static constexpr int kClientWidth = 397;
    static constexpr int kClientHeight = 244;

    explicit TFormKyrAppSplash(QWidget* parent = nullptr);
    ~TFormKyrAppSplash() override;

    TPanel* PanelBase;
    QWidget* Title;
    QLabel* ImageFIB;
    TPanel* PanelGauge;
    TKYRGauge* Gauge;
    TStatusBar* StatusBar;
    TTimer* TimerEvent;
    // The icon frames, 120 x 120 each.
    std::vector<QPixmap> ImageListFibIcon;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;
    void TimerEventTimer();

    // The opacity call was found.
    [[nodiscard]] bool Layered() const { return layered_; }
    // The opacity to be applied next (starts at 64).
    [[nodiscard]] unsigned char Alpha() const { return alpha_; }
    // The opacity last applied, 255 until one is.
    [[nodiscard]] unsigned char AppliedAlpha() const { return applied_; }
    // The index of the icon frame that shows next.
    [[nodiscard]] int FrameIndex() const;

    // The company line under the title.
    static const char* const kCompanyLine;

private:
    void applyAlpha();
    LayeredWindowCall call_ = nullptr;
    bool layered_ = false;
    unsigned char alpha_ = 64;
    unsigned char applied_ = 255;
};

// Where the splash goes: centred on the last monitor of the list when that
// monitor is the rightmost of the desktop. Left = desktop width - (monitor
// width - splash width) div 2 - splash width; Top = (monitor height - splash
// height) div 2.
[[nodiscard]] QPoint SplashPosition(int desktopWidth, const QSize& lastMonitor, const QSize& splash);
// The splash placed on this system's monitors.
void PlaceSplash(TFormKyrAppSplash* splash);

extern TFormKyrAppSplash* FormKyrAppSplash;
