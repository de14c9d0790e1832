/*
 * Runs the small window shown during an EDS analysis and holds the analyser while the stage moves.
 * SetEDSMode turns the mode on or off over the instrument link. BeginStageMove sets the hold,
 * records the stage position and starts a timer, whose ticks release the hold once the stage has
 * moved and stopped, or after a time-out if no move was seen. Stopping from the window turns the
 * mode off before closing it.
 */
#include "foundation/link/InstrumentLink.h"
#include "screens/eds/EDSMessage.h"

#include <cmath>

#include <QLoggingCategory>
#include <QMouseEvent>

#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

Q_LOGGING_CATEGORY(lcEds, "kyr.screens.eds")

TForm_EDSMessage* Form_EDSMessage = nullptr;

namespace
{
// Both the length of a recorded position and the range of axis numbers asked for, 0 to 4.
// Positions are kept in the order x, y, z, t, r.
constexpr int kAxes = 5;
} // namespace

TForm_EDSMessage::TForm_EDSMessage(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_EDSMessage"));
    setWindowTitle(QStringLiteral("EDS"));
    setColor(clNavy);
    setStayOnTop(true);
    setNoBorderIcons();
    setFixedSize(226, 90);
    Panel_MessageBase = new TPanel(this);
    Panel_MessageBase->setObjectName(QStringLiteral("Panel_MessageBase"));
    Panel_MessageBase->setGeometry(0, 0, 226, 90);
    Label_Message = new TLabel(Panel_MessageBase);
    Label_Message->setObjectName(QStringLiteral("Label_Message"));
    Label_Message->setCaption(QStringLiteral("EDS Analysis ....."));
    Label_Message->setGeometry(8, 6, 210, 20);
    KyrBtn_EDSStop = new TKyrBtn(Panel_MessageBase);
    KyrBtn_EDSStop->setObjectName(QStringLiteral("KyrBtn_EDSStop"));
    KyrBtn_EDSStop->setCaption(QStringLiteral("Stop"));
    KyrBtn_EDSStop->setGeometry(23, 36, 180, 40);
    KyrBtn_EDSStop->OnClick = [this](QObject* s) { KyrBtn_EDSStopClick(s); };
    Timer_EDSStageCheck = new TTimer(this);
    Timer_EDSStageCheck->setObjectName(QStringLiteral("Timer_EDSStageCheck"));
    // Stays off until BeginStageMove has recorded a start position and time, which each tick
    // compares against.
    Timer_EDSStageCheck->setEnabled(false);
    Timer_EDSStageCheck->setInterval(kCheckIntervalMs);
    Timer_EDSStageCheck->OnTimer = [this] { Timer_EDSStageCheckTimer(); };
}

// Looked up again on each use instead of being stored; it can be null, so callers test it first.
TKyrCom* TForm_EDSMessage::link()
{
    return KyrCom;
}

void TForm_EDSMessage::SetEDSMode(bool on)
{
    // A repeated call writes nothing, so calling with true during a stage move does not clear the
    // hold that BeginStageMove has set.
    if (on == EdsMode)
        return;
    EdsMode = on;
    TKyrCom* com = link();
    if (!com)
        return;
    // Hold while EDS mode is off; the V1 close may only run while no
    // analysis needs the column open.
    com->SetEdsSignal(on ? kWordFalse : kWordTrue);
    com->SetV1CloseTimer(on ? kWordFalse : kWordTrue);
}

// Call this before the stage is told to move, so that RecordedPosition is the starting point.
// Without EDS mode or a link it does nothing, and no watch starts.
void TForm_EDSMessage::BeginStageMove()
{
    TKyrCom* com = link();
    if (!EdsMode || !com)
        return;
    com->SetEdsSignal(kWordTrue);
    // The hold must take effect before the stage starts, so the caller is kept waiting here.
    Sleep(kHoldSettleMs);
    StageMoved = false;
    MoveStartTime = Now();
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    com->GetStagePosition(x, y, z, t, r);
    RecordedPosition = { x, y, z, t, r };
    Timer_EDSStageCheck->setEnabled(true);
}

// Clears the hold only in EDS mode. With the mode off, the signal is meant to stay set, and a late
// call must not undo that.
void TForm_EDSMessage::ReleaseEdsHold()
{
    TKyrCom* com = link();
    if (EdsMode && com && com->GetEdsSignal())
        com->SetEdsSignal(kWordFalse);
}

// True as soon as one axis is kDisplacedBy or more away from its recorded value, in either
// direction; the same limit serves all five axes. Without a link it answers false, which means not
// known to have moved.
bool TForm_EDSMessage::IsStageDisplaced()
{
    TKyrCom* com = link();
    if (!com)
        return false;
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    com->GetStagePosition(x, y, z, t, r);
    const std::array<float, kAxes> now = { x, y, z, t, r };
    for (int i = 0; i < kAxes; ++i)
        if (std::abs(static_cast<double>(now[i]) - RecordedPosition[i]) >= kDisplacedBy)
            return true;
    return false;
}

// Ends the watch without touching the hold, so each caller decides separately whether the analyser
// is released.
void TForm_EDSMessage::endWatch()
{
    StageMoved = false;
    Timer_EDSStageCheck->setEnabled(false);
}

void TForm_EDSMessage::Timer_EDSStageCheckTimer()
{
    TKyrCom* com = link();
    if (!com) {
        endWatch();
        return;
    }
    // Covers the release as well as the reading: if any link call throws, the watch ends in the
    // handler below instead of failing again at every tick.
    try {
        bool moving = false;
        for (int axis = 0; axis < kAxes && !moving; ++axis)
            moving = com->IsStageAxisMoving(axis);
        if (moving) {
            // Remembered for later ticks, because a stop can only be recognised after movement was
            // seen. A move that starts and ends between two ticks is never seen here; the position
            // comparison below catches it.
            StageMoved = true;
        } else if (StageMoved || IsStageDisplaced()) {
            ReleaseEdsHold();
            endWatch();
            return;
        }
        // Rounded to whole seconds, so a limit is reached up to half a second early: 9.6 s counts
        // as 10.
        const int64_t seconds = Round(static_cast<double>(MoveStartTime.msecsTo(Now())) / 1000.0);
        // The time-out is for a move that never showed; a stage that still
        // moves keeps the analyser held until it stops.
        if (!moving && seconds >= kReleaseAfterSeconds) {
            MoveStartTime = Now();
            ReleaseEdsHold();
            endWatch();
        } else if (moving && seconds >= kMovingGiveUpSeconds) {
            // The watch ends before the message opens. The dialog keeps processing events while it
            // waits, so a running timer could tick again and open a second one.
            endWatch();
            qCWarning(lcEds) << "stage still moving after" << seconds << "s: the EDS hold stays set";
            (void)MessageDlgPos(QStringLiteral("The stage is still moving after %1 s.\r\n\r\n"
                                               "   EDS analysis stays held.")
                                    .arg(seconds),
                TMsgDlgType::mtWarning, mbOK, 0, 400, 400);
        }
    } catch (const Exception& e) {
        // The hold stays set: the analyser is never released on a guess.
        endWatch();
        qCWarning(lcEds) << "stage watch stopped:" << e.Message();
    }
}

void TForm_EDSMessage::FormShow(QObject*)
{
    Shown = true;
    if (ScreenManager && ScreenManager->BeamCtrl)
        ScreenManager->BeamCtrl->PrepareBeam(0);
    // Centres the window on x = 1780: with a width of 226 its left edge is at 1780 - 113 = 1667.
    move(1780 - width() / 2, 25);
    Label_Message->setCaption(QStringLiteral("EDS Analysis ....."));
    Timer_EDSStageCheck->setInterval(kCheckIntervalMs);
}

void TForm_EDSMessage::FormClose(QObject*, TCloseAction&)
{
    Shown = false;
    Timer_EDSStageCheck->setEnabled(false);
    if (ScreenManager)
        ScreenManager->SwitchInfraredLightOn();
}

void TForm_EDSMessage::FormClick(QObject*)
{
    setModalResult(mrOk);
}

// The mouse button is not checked, so any press that reaches the form sets the modal result.
void TForm_EDSMessage::mousePressEvent(QMouseEvent* event)
{
    TForm::mousePressEvent(event);
    FormClick(this);
}

void TForm_EDSMessage::KyrBtn_EDSStopClick(QObject*)
{
    // The mode goes off first, which sets the hold and allows the V1 close again, before closing
    // stops the timer and turns the infrared light back on.
    SetEDSMode(false);
    Close();
}
