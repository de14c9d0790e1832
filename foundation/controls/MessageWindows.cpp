/*
 * Implements four notice windows: a blinking wait notice, a timed wait with an optional cancel
 * button, a short message that hides itself, and a progress note placed near a button. The first
 * three follow one pattern: the constructor builds the controls and a timer, FormShow starts the
 * timer and FormHide stops it. Settings such as the wait time or the tick count must therefore be
 * in place before the window is shown. The global pointers start as null, and ShowWaitMessage does
 * nothing while its window is missing.
 */
#include "foundation/controls/MessageWindows.h"

#include <QFontMetrics>
#include <QMouseEvent>

#include "foundation/controls/KYRGauge.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/StdCtrls.h"

TFormWaitMessage* FormWaitMessage = nullptr;

void ShowWaitMessage(bool on)
{
    if (!FormWaitMessage)
        return;
    if (on) {
        FormWaitMessage->Show();
        // Handles pending events so that the notice can be painted before the caller goes on with
        // work that blocks the event loop. Handlers of other waiting events may run inside this
        // call.
        ProcessMessages();
    } else {
        FormWaitMessage->Hide();
    }
}
TForm_TimeWaitMessage* Form_TimeWaitMessage = nullptr;
TFormShowMessage* FormShowMessage = nullptr;
TFormMessage* FormMessage = nullptr;

namespace
{

constexpr TColor clDarkBlue = 0x400000;
constexpr int kLargeRequestSize = 23;

QFont boldFont(int pointSize = 0)
{
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    // A size of 0 keeps the default size of the font.
    if (pointSize > 0)
        SetFontSize(f, pointSize);
    return f;
}

int textWidth(const QWidget* w, const QString& text)
{
    return QFontMetrics(w->font()).horizontalAdvance(text);
}

} // namespace

// ---- TFormWaitMessage

TFormWaitMessage::TFormWaitMessage(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormWaitMessage"));
    setNoBorderIcons();
    setStayOnTop(true);
    Position = TPosition::poScreenCenter;
    setCursor(Qt::WaitCursor);
    resize(320, 120);
    LabelPrompt = new TKyrLabel(this);
    LabelPrompt->setObjectName(QStringLiteral("LabelPrompt"));
    LabelPrompt->setFont(boldFont(14));
    LabelPrompt->setCaption(QStringLiteral("Processing..."));
    LabelPrompt->setFontColor(clBlack);
    LabelPrompt->setTransparent(true);
    LabelPrompt->move(20, 16);
    LabelRequest = new TKyrLabel(this);
    LabelRequest->setObjectName(QStringLiteral("LabelRequest"));
    LabelRequest->setFont(boldFont(16));
    LabelRequest->setCaption(QStringLiteral("Please Wait."));
    LabelRequest->setFontColor(clBlack);
    LabelRequest->setTransparent(true);
    LabelRequest->move(20, 64);
    BlinkCaption = new TTimer(this);
    BlinkCaption->setObjectName(QStringLiteral("BlinkCaption"));
    BlinkCaption->OnTimer = [this] { BlinkCaptionTimer(); };
}

void TFormWaitMessage::FormCreate(QObject*)
{
    // The constructor does not switch this timer off, so it is stopped here until FormShow starts
    // it.
    BlinkCaption->setEnabled(false);
    // Records the normal look of the request line. FormShow and BlinkCaptionTimer restore from
    // these three values, so this has to run before either of them.
    requestColor_ = LabelRequest->FontColor();
    requestSize_ = FontSize(LabelRequest->font());
    requestTop_ = LabelRequest->Top();
}

QString TFormWaitMessage::Prompt() const
{
    return LabelPrompt->text();
}

void TFormWaitMessage::SetPrompt(const QString& text)
{
    LabelPrompt->setText(text);
}

QString TFormWaitMessage::Request() const
{
    return LabelRequest->text();
}

void TFormWaitMessage::SetRequest(const QString& text)
{
    SetCaption(LabelRequest, text);
    centreRequest();
}

void TFormWaitMessage::centreRequest()
{
    // The label must take its new size first, as its width decides the position: a label 120 wide
    // in a window 320 wide goes to 100.
    LabelRequest->adjustSize();
    LabelRequest->setLeft((Width() - LabelRequest->Width()) / 2);
}

void TFormWaitMessage::FormShow(QObject*)
{
    // Short messages stand in front of whatever window the operator works in.
    raise();
    // The window may have been hidden in the large yellow phase, so each showing starts again from
    // the normal look, which lasts 300 ms before the first change.
    BlinkCaption->setInterval(300);
    LabelRequest->setFontColor(requestColor_);
    QFont f = LabelRequest->font();
    SetFontSize(f, requestSize_);
    LabelRequest->setFont(f);
    LabelRequest->setTop(requestTop_);
    centreRequest();
    BlinkCaption->setEnabled(true);
}

void TFormWaitMessage::FormHide(QObject*)
{
    BlinkCaption->setEnabled(false);
}

void TFormWaitMessage::BlinkCaptionTimer()
{
    // Stopped while the look and the interval change; it is started again at the end only if the
    // window is still visible.
    BlinkCaption->setEnabled(false);
    QFont f = LabelRequest->font();
    // The font colour itself tells the phase, so the normal colour must not be clYellow, or the
    // line would never enlarge.
    if (LabelRequest->FontColor() != clYellow) {
        BlinkCaption->setInterval(600);
        LabelRequest->setFontColor(clYellow);
        SetFontSize(f, kLargeRequestSize);
        LabelRequest->setFont(f);
        // Moves the line up by half the growth in size so that it seems to swell about its middle:
        // from size 16 this is (23 - 16) / 2 = 3.
        LabelRequest->setTop(requestTop_ - (kLargeRequestSize - requestSize_) / 2);
    } else {
        BlinkCaption->setInterval(300);
        LabelRequest->setFontColor(requestColor_);
        SetFontSize(f, requestSize_);
        LabelRequest->setFont(f);
        LabelRequest->setTop(requestTop_);
    }
    centreRequest();
    if (isVisible())
        BlinkCaption->setEnabled(true);
}

void TFormWaitMessage::FormDblClick(QObject*)
{
    // Only the notice goes away; no result or signal tells the code that showed it.
    BlinkCaption->setEnabled(false);
    Hide();
}

void TFormWaitMessage::mouseDoubleClickEvent(QMouseEvent* event)
{
    FormDblClick(this);
    event->accept();
}

// ---- TForm_TimeWaitMessage

TForm_TimeWaitMessage::TForm_TimeWaitMessage(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_TimeWaitMessage"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    Position = TPosition::poScreenCenter;
    setColor(clNavy);
    resize(360, 110);
    Label_Message = new TLabel(this);
    Label_Message->setObjectName(QStringLiteral("Label_Message"));
    Label_Message->setFont(boldFont(12));
    Label_Message->setFontColor(clWhite);
    Label_Message->setTransparent(true);
    Label_Message->setCaption(QStringLiteral("Please Wait ... "));
    Label_Message->move(24, 20);
    Btn_Cancel = new TButton(QStringLiteral("Cancel"), this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_Cancel->setGeometry(135, 66, 90, 28);
    // Pressing the button ends ShowModal with mrCancel, whereas running out of time ends it with
    // mrOk. It stays hidden until SetCancelVisible asks for it.
    Btn_Cancel->setModalResult(mrCancel);
    Btn_Cancel->setVisible(false);
    Timer_WaitCheck = new TTimer(this);
    Timer_WaitCheck->setObjectName(QStringLiteral("Timer_WaitCheck"));
    Timer_WaitCheck->setEnabled(false);
    Timer_WaitCheck->OnTimer = [this] { Timer_WaitCheckTimer(); };
}

void TForm_TimeWaitMessage::FormCreate(QObject*)
{
    Timer_WaitCheck->setEnabled(false);
}

void TForm_TimeWaitMessage::SetMessage(const QString& text)
{
    Label_Message->setCaption(text);
}

void TForm_TimeWaitMessage::SetWaitTime(int seconds)
{
    // Seconds to milliseconds, so 5 becomes 5000. FormShow starts the timer with whatever interval
    // was last set.
    Timer_WaitCheck->setInterval(seconds * 1000);
}

void TForm_TimeWaitMessage::SetCancelVisible(bool visible)
{
    Btn_Cancel->setVisible(visible);
}

int TForm_TimeWaitMessage::ShowModal()
{
    // Must be set before the modal loop starts, because the timer runs inside it and its handler
    // acts only while this flag is set.
    modal_ = true;
    const int result = ::ShowModal(this);
    // Cleared so that a later plain showing is not given a modal result by the timer.
    modal_ = false;
    Timer_WaitCheck->setEnabled(false);
    return result;
}

void TForm_TimeWaitMessage::FormShow(QObject*)
{
    raise();
    Timer_WaitCheck->setEnabled(true);
}

void TForm_TimeWaitMessage::FormHide(QObject*)
{
    Timer_WaitCheck->setEnabled(false);
}

void TForm_TimeWaitMessage::FormClose(QObject*, TCloseAction&)
{
    Timer_WaitCheck->setEnabled(false);
}

void TForm_TimeWaitMessage::Timer_WaitCheckTimer()
{
    // Only a modal showing ends by time; callers that show the window while
    // they work close it themselves.
    if (modal_)
        setModalResult(mrOk);
}

// ---- TFormShowMessage

TFormShowMessage::TFormShowMessage(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormShowMessage"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    Position = TPosition::poScreenCenter;
    // The operator keeps typing where he was: the notice takes no focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(200, 48);
    PanelMessage = new TPanel(this);
    PanelMessage->setObjectName(QStringLiteral("PanelMessage"));
    PanelMessage->setColor(clNavy);
    PanelMessage->setGeometry(0, 0, 200, 48);
    KyrLabelMessage = new TKyrLabel(PanelMessage);
    KyrLabelMessage->setObjectName(QStringLiteral("KyrLabelMessage"));
    KyrLabelMessage->setFont(boldFont(14));
    KyrLabelMessage->setFontColor(clYellow);
    KyrLabelMessage->setTransparent(true);
    KyrLabelMessage->setCaption(QStringLiteral("Message !"));
    KyrLabelMessage->move(24, 12);
    TimerDispMessage = new TTimer(this);
    TimerDispMessage->setObjectName(QStringLiteral("TimerDispMessage"));
    TimerDispMessage->setInterval(1000);
    TimerDispMessage->setEnabled(false);
    TimerDispMessage->OnTimer = [this] { TimerDispMessageTimer(); };
}

void TFormShowMessage::ShowText(const QString& text)
{
    // Yellow text for two ticks, which is two seconds at the timer's interval of 1000 ms.
    ShowTextEx(text, 0, 2);
}

void TFormShowMessage::ShowTextEx(const QString& text, uint8_t kind, int ticks)
{
    // A notice already on screen keeps its text and time; the new one is dropped, not queued.
    if (isVisible())
        return;
    TColor colour = clWhite;
    switch (kind) {
    case 0:
    case 3:
        colour = clYellow;
        break;
    case 1:
        colour = clRed;
        break;
    case 2:
        colour = clLime;
        break;
    default:
        break;
    }
    KyrLabelMessage->setFontColor(colour);
    // Compared for equality after each tick is counted, so the first test sees 1. With 0 or a
    // negative count the notice stays until something else hides it.
    showTicks_ = ticks;
    KyrLabelMessage->setCaption(text);
    // Measured in the label's own font, which is why the width does not depend on the old caption.
    // The 48 pixels are a margin of 24 on each side: a text of 100 gives a window of 148.
    setWidth(textWidth(KyrLabelMessage, text) + 48);
    PanelMessage->setWidth(Width());
    KyrLabelMessage->setLeft(24);
    Show();
}

void TFormShowMessage::FormShow(QObject*)
{
    // In front of every window, the stage controller that stays on top included.
    raise();
    // The count restarts on each showing; left over from the last notice, it would already be at
    // or past the limit.
    tickCount_ = 0;
    TimerDispMessage->setEnabled(true);
}

void TFormShowMessage::FormHide(QObject*)
{
    TimerDispMessage->setEnabled(false);
}

void TFormShowMessage::TimerDispMessageTimer()
{
    ++tickCount_;
    if (tickCount_ == showTicks_) {
        TimerDispMessage->setEnabled(false);
        Hide();
    }
}

// ---- TFormMessage

TFormMessage::TFormMessage(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormMessage"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setCursor(Qt::WaitCursor);
    setColor(clSilver);
    resize(330, 110);
    PanelMessage = new TPanel(this);
    PanelMessage->setObjectName(QStringLiteral("PanelMessage"));
    PanelMessage->setColor(clNavy);
    PanelMessage->setGeometry(6, 6, 318, 98);
    // The panel covers all but a rim 6 pixels wide, so a press on it is caught by eventFilter,
    // while mousePressEvent serves the rim.
    PanelMessage->installEventFilter(this);
    TextMessage = new TKyrLabel(PanelMessage);
    TextMessage->setObjectName(QStringLiteral("TextMessage"));
    TextMessage->setFont(boldFont(12));
    TextMessage->setFontColor(clWhite);
    TextMessage->setTransparent(true);
    TextMessage->setCaption(QStringLiteral("Converting...  Please Wait "));
    TextMessage->move(40, 14);
    GaugeMessage = new TKYRGauge(PanelMessage);
    GaugeMessage->setObjectName(QStringLiteral("GaugeMessage"));
    GaugeMessage->setGeometry(16, 56, 286, 24);
    GaugeMessage->setBackColor(clDarkBlue);
    GaugeMessage->setForeColor(clGreen);
    GaugeMessage->setProgress(0);
}

void TFormMessage::FormShow(QObject*)
{
    // Without a button to place it by, the window keeps its position.
    if (!PlaceBy)
        return;
    // Up and left of the read-data button's own corner on the screen: the
    // button's Left and Top taken once more as client coordinates would add
    // its offset twice and put the note away from the button.
    const QPoint at = PlaceBy->mapToGlobal(QPoint(0, 0)) - QPoint(100, 100);
    // A button whose corner is at 500, 400 on the screen puts the note at 400, 300.
    move(at);
}

void TFormMessage::FormClick(QObject*)
{
    Hide();
}

void TFormMessage::mousePressEvent(QMouseEvent* event)
{
    FormClick(this);
    event->accept();
}

bool TFormMessage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PanelMessage && event->type() == QEvent::MouseButtonPress) {
        FormClick(PanelMessage);
        // The press is used up here, so the panel does not handle it as well.
        return true;
    }
    return TForm::eventFilter(watched, event);
}
