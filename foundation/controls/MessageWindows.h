#pragma once
// The small message windows that other windows show while they work: the busy
// message with its blinking request, the timed "Please Wait ..." message, the
// flash message that hides itself, and the conversion progress window.

#include <QPointer>

#include "platform/vcl/Forms.h"

class QMouseEvent;
class TButton;
class TKYRGauge;
class TKyrLabel;
class TLabel;
class TPanel;
class TTimer;

// "Processing..." above a blinking "Please Wait.".
class TFormWaitMessage : public TForm
{
    Q_OBJECT
public:
    explicit TFormWaitMessage(QWidget* parent = nullptr);

    TKyrLabel* LabelPrompt;
    TKyrLabel* LabelRequest;
    TTimer* BlinkCaption;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;
    void BlinkCaptionTimer();

    // What the window says above and in its blinking line; a job that puts
    // its own words there gives the old ones back when it ends.
    [[nodiscard]] QString Prompt() const;
    void SetPrompt(const QString& text);
    [[nodiscard]] QString Request() const;
    void SetRequest(const QString& text);
    // Stops the blinking and hides the window.
    void FormDblClick(QObject* Sender);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void centreRequest();
    TColor requestColor_ = clBlack;
    int requestSize_ = 0;
    int requestTop_ = 0;
};

// Shown modally, it closes itself with OK after its wait time, or with
// Cancel; shown without blocking, its timer has no effect.
class TForm_TimeWaitMessage : public TForm
{
    Q_OBJECT
public:
    explicit TForm_TimeWaitMessage(QWidget* parent = nullptr);

    TLabel* Label_Message;
    TButton* Btn_Cancel;
    TTimer* Timer_WaitCheck;

    void SetMessage(const QString& text);
    void SetWaitTime(int seconds);
    void SetCancelVisible(bool visible);
    // Shows the window modally through the dialog service.
    [[nodiscard]] int ShowModal();

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void Timer_WaitCheckTimer();

private:
    bool modal_ = false;
};

// One coloured line on navy that hides itself after some seconds; a message
// showing is never replaced.
class TFormShowMessage : public TForm
{
    Q_OBJECT
public:
    explicit TFormShowMessage(QWidget* parent = nullptr);

    TPanel* PanelMessage;
    TKyrLabel* KyrLabelMessage;
    TTimer* TimerDispMessage;

    void ShowText(const QString& text);
    // Kind 0 yellow, 1 red, 2 lime, 3 yellow, others white; shown for
    // `ticks` seconds.
    void ShowTextEx(const QString& text, uint8_t kind, int ticks);

    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;
    void TimerDispMessageTimer();

private:
    int tickCount_ = 0;
    int showTicks_ = 0;
};

// "Converting...  Please Wait " with a progress gauge, placed beside the
// wafer-linkage window's read-data button.
class TFormMessage : public TForm
{
    Q_OBJECT
public:
    explicit TFormMessage(QWidget* parent = nullptr);

    TPanel* PanelMessage;
    TKyrLabel* TextMessage;
    TKYRGauge* GaugeMessage;
    // The control the window shows up and left of (the reading window's
    // "Read" button); it stays where it was without one.
    QPointer<QWidget> PlaceBy;

    void FormShow(QObject* Sender) override;
    // A click on the window or its message panel hides it.
    void FormClick(QObject* Sender);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TFormWaitMessage* FormWaitMessage;

// Shows the busy message (painted at once, before the work starts) or hides
// it; nothing while the window does not exist.
void ShowWaitMessage(bool on);
extern TForm_TimeWaitMessage* Form_TimeWaitMessage;
extern TFormShowMessage* FormShowMessage;
extern TFormMessage* FormMessage;
