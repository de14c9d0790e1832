/*
 * Turns arrow presses into small changes of the beam shift and keeps a running count of them in
 * µm. A press runs one step at once and arms a timer, whose ticks repeat the step for a straight
 * arrow that is still down. Corner buttons are split into an X and a Y arrow and take the same
 * path. Each step is sized from the image's pixel pitch and the Fast/Slow choice, checked against
 * the limit, sent to the instrument and then added to the counter.
 */
#include "foundation/link/InstrumentLink.h"
#include "shell/toolwin/BeamShiftCtrl.h"

#include <QLoggingCategory>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/instrument/OleError.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "screens/ImageInfo.h"
#include "screens/manager/ScreenManager.h"

Q_LOGGING_CATEGORY(lcFineShift, "kyr.shell.fineshift")

TFormBeamShiftCtrl* FormBeamShiftCtrl = nullptr;

namespace
{
// The beam-shift values run from -10 to +10; the 20 units span the
// instrument's full-scale range.
constexpr double kShiftLimit = 10.0;
constexpr double kShiftUnits = 20.0;

TSpeedButton* arrowButton(QWidget* parent, const char* name, const QString& caption, QRect r)
{
    auto* b = new TSpeedButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setGeometry(r);
    return b;
}
} // namespace

TFormBeamShiftCtrl::TFormBeamShiftCtrl(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormBeamShiftCtrl"));
    setWindowTitle(QStringLiteral("Fine Shift"));
    setStayOnTop(true);
    setFixedSize(321, 126);
    BtnFast = arrowButton(this, "BtnFast", QStringLiteral("Fast"), QRect(8, 10, 60, 26));
    BtnFast->setToolTip(QStringLiteral("5 Pixel / 1 Click"));
    BtnSlow = arrowButton(this, "BtnSlow", QStringLiteral("Slow"), QRect(8, 42, 60, 26));
    BtnSlow->setToolTip(QStringLiteral("0.5 Pixel / 1 Click"));
    // A shared group index makes the two buttons exclusive, which is why PixelsPerClick can look
    // at BtnFast alone.
    for (TSpeedButton* b : { BtnFast, BtnSlow })
        b->setGroupIndex(1);
    BtnFast->setDown(true);
    // The arrows form a 3 x 3 grid of 34-pixel cells with an empty centre; the upper row holds the
    // IncY buttons.
    constexpr int x0 = 80;
    constexpr int y0 = 8;
    constexpr int s = 34;
    BtnDecXIncY = arrowButton(this, "BtnDecXIncY", QStringLiteral("\u2196"), QRect(x0, y0, s, s));
    BtnIncY = arrowButton(this, "BtnIncY", QStringLiteral("\u2191"), QRect(x0 + s, y0, s, s));
    BtnIncXIncY = arrowButton(this, "BtnIncXIncY", QStringLiteral("\u2197"), QRect(x0 + 2 * s, y0, s, s));
    BtnDecX = arrowButton(this, "BtnDecX", QStringLiteral("\u2190"), QRect(x0, y0 + s, s, s));
    BtnIncX = arrowButton(this, "BtnIncX", QStringLiteral("\u2192"), QRect(x0 + 2 * s, y0 + s, s, s));
    BtnDecXDecY = arrowButton(this, "BtnDecXDecY", QStringLiteral("\u2199"), QRect(x0, y0 + 2 * s, s, s));
    BtnDecY = arrowButton(this, "BtnDecY", QStringLiteral("\u2193"), QRect(x0 + s, y0 + 2 * s, s, s));
    BtnIncXDecY = arrowButton(this, "BtnIncXDecY", QStringLiteral("\u2198"), QRect(x0 + 2 * s, y0 + 2 * s, s, s));
    for (TSpeedButton* b : { BtnIncY, BtnDecY, BtnDecX, BtnIncX })
        b->OnMouseDown = [this](QObject* snd, TMouseButton btn, Qt::KeyboardModifiers, int, int) {
            BtnArrowMouseDown(snd, btn);
        };
    for (TSpeedButton* b : { BtnDecXIncY, BtnIncXIncY, BtnDecXDecY, BtnIncXDecY })
        b->OnMouseDown = [this](QObject* snd, TMouseButton btn, Qt::KeyboardModifiers, int, int) {
            FineShiftXY(snd, btn);
        };
    Label_Counter = new TLabel(this);
    Label_Counter->setObjectName(QStringLiteral("Label_Counter"));
    Label_Counter->setCaption(QStringLiteral("Counter"));
    Label_Counter->move(198, 10);
    KyrLabel_ShiftX = new TKyrLabel(this);
    KyrLabel_ShiftX->setObjectName(QStringLiteral("KyrLabel_ShiftX"));
    KyrLabel_ShiftX->move(198, 34);
    KyrLabel_ShiftY = new TKyrLabel(this);
    KyrLabel_ShiftY->setObjectName(QStringLiteral("KyrLabel_ShiftY"));
    KyrLabel_ShiftY->move(198, 58);
    KyrBtn_Reset = new TKyrBtn(this);
    KyrBtn_Reset->setObjectName(QStringLiteral("KyrBtn_Reset"));
    KyrBtn_Reset->setCaption(QStringLiteral("Reset"));
    KyrBtn_Reset->setGeometry(198, 88, 80, 26);
    KyrBtn_Reset->OnClick = [this](QObject* snd) { KyrBtn_ResetClick(snd); };
    Timer_FineShiftArrow = new TTimer(this);
    Timer_FineShiftArrow->setInterval(300);
    // Off until the first arrow press arms it.
    Timer_FineShiftArrow->setEnabled(false);
    Timer_FineShiftArrow->OnTimer = [this] { Timer_FineShiftArrowTimer(Timer_FineShiftArrow); };
    showCounters();
}

void TFormBeamShiftCtrl::FormCreate(QObject*)
{
    move(324, 845);
}

double TFormBeamShiftCtrl::PixelsPerClick() const
{
    return BtnFast->Down() ? 5.0 : 0.5;
}

// Gives 0 when there is no screen manager or no image info, which Step takes as a refusal. Step
// asks afresh each time, so a changed pitch counts from the next step on.
double TFormBeamShiftCtrl::dispPitch() const
{
    const TImageInfo* info = ScreenManager ? ScreenManager->GetImageInfoOfForm(FactoryForm) : nullptr;
    return info ? info->GetDispPitch() : 0.0;
}

void TFormBeamShiftCtrl::showCounters()
{
    KyrLabel_ShiftX->setCaption(QStringLiteral("X:") + Format(QStringLiteral("%6.2fum"), { ShiftX }));
    KyrLabel_ShiftY->setCaption(QStringLiteral("Y:") + Format(QStringLiteral("%6.2fum"), { ShiftY }));
}

// The label is painted red synchronously by repaint(); a merely scheduled paint would come after
// the colour is set back and never show red. lastFlash_ ends up holding red, then the former
// colour.
void TFormBeamShiftCtrl::flash(TKyrLabel* label)
{
    const TColor former = label->FontColor();
    label->setFontColor(clRed);
    lastFlash_ = { clRed };
    label->setCaption(label->Caption());
    label->repaint();
    label->setFontColor(former);
    lastFlash_ << former;
}

// Moves one axis by one step. The counter changes after the instrument call, so a call that throws
// EOleError leaves it as it was.
bool TFormBeamShiftCtrl::Step(TSpeedButton* arrow)
{
    if (!KyrCom)
        return false;
    const bool xAxis = arrow == BtnIncX || arrow == BtnDecX;
    // Up (IncY) lowers Y, as on the image; the counter follows the beam shift.
    const double sign = (arrow == BtnIncX || arrow == BtnDecY) ? 1.0 : -1.0;
    try {
        const double s = dispPitch() * PixelsPerClick();
        const double full = KyrCom->GetMaxBeamShift();
        // A zero pitch would make a step without effect, and a zero full scale would divide by
        // zero below.
        if (s <= 0.0 || full <= 0.0)
            return false;
        // Converts the step from µm to shift units. With a pitch of 0.02 µm, Fast and a full scale
        // of 200 µm, s is 0.1 µm and b is 0.1 / 200 * 20 = 0.01 units.
        const double b = s / full * kShiftUnits;
        const double v = xAxis ? KyrCom->GetBeamShiftX() : KyrCom->GetBeamShiftY();
        const double next = v + sign * b;
        // The whole step is refused, not shortened to the limit: from 9.995 a step of 0.01 would
        // reach 10.005, so the shift stays at 9.995. Exactly 10 is still allowed.
        if (next > kShiftLimit || next < -kShiftLimit) {
            flash(xAxis ? KyrLabel_ShiftX : KyrLabel_ShiftY);
            return false;
        }
        if (xAxis) {
            KyrCom->SetBeamShiftX(next);
            ShiftX += sign * s;
        } else {
            KyrCom->SetBeamShiftY(next);
            ShiftY += sign * s;
        }
    } catch (const EOleError& e) {
        qCWarning(lcFineShift) << "fine shift step failed:" << e.Message();
        return false;
    }
    showCounters();
    return true;
}

void TFormBeamShiftCtrl::BtnArrowMouseDown(QObject* Sender, TMouseButton Button)
{
    if (Button != TMouseButton::mbLeft)
        return;
    // Stopping and restarting the timer around the step makes the first repeat wait a full
    // interval after it. The timer is armed even if the step was refused.
    Timer_FineShiftArrow->setEnabled(false);
    (void)Step(qobject_cast<TSpeedButton*>(Sender));
    Timer_FineShiftArrow->setEnabled(true);
}

void TFormBeamShiftCtrl::FineShiftXY(QObject* Sender, TMouseButton Button)
{
    if (Button != TMouseButton::mbLeft)
        return;
    // The upper right corner, for example, becomes BtnIncX and BtnIncY, so Step raises X and
    // lowers Y. The axes are checked separately: one can be refused at its limit while the other
    // still moves.
    TSpeedButton* x = (Sender == BtnIncXIncY || Sender == BtnIncXDecY) ? BtnIncX : BtnDecX;
    TSpeedButton* y = (Sender == BtnIncXIncY || Sender == BtnDecXIncY) ? BtnIncY : BtnDecY;
    BtnArrowMouseDown(x, Button);
    BtnArrowMouseDown(y, Button);
}

void TFormBeamShiftCtrl::Timer_FineShiftArrowTimer(QObject*)
{
    // The timer keeps running after the release; a tick that finds none of these arrows down does
    // nothing. At most one arrow is stepped per tick.
    for (TSpeedButton* b : { BtnIncX, BtnDecX, BtnIncY, BtnDecY }) {
        if (b->State() == TButtonState::bsDown) {
            (void)Step(b);
            return;
        }
    }
}

// Clears the counters alone; the beam shift stays where it is, so they show the movement since
// this point and not the absolute shift.
void TFormBeamShiftCtrl::KyrBtn_ResetClick(QObject*)
{
    ShiftX = 0.0;
    ShiftY = 0.0;
    showCounters();
}
