#pragma once
// The EDS notice: shown while an outside X-ray analyser (EDS) works on the
// specimen. The analyser is told through one controller output line (the
// EDS signal, bit 0x8 of controller register 2) when it must hold: set means
// hold (the stage is or may be moving), cleared means it may acquire. In EDS
// mode every stage move of the program sets the hold first; the window then
// watches the stage and clears it once the stage has moved and stopped, or
// stands displaced, or, when no move showed at all, after about 21 s. The
// hold is never cleared while the stage still moves.

#include <array>
#include <cstdint>

#include <QDateTime>

#include "platform/vcl/Forms.h"

class TKyrBtn;
class TKyrCom;
class TLabel;
class TPanel;
class TTimer;

class TForm_EDSMessage : public TForm
{
    Q_OBJECT
public:
    explicit TForm_EDSMessage(QWidget* parent = nullptr);

    static constexpr int kCheckIntervalMs = 200;
    static constexpr int kHoldSettleMs = 500;
    // A move that never showed is released after this many seconds.
    static constexpr int kReleaseAfterSeconds = 21;
    // A stage still moving after this many seconds ends the watch with a
    // message; the analyser stays held.
    static constexpr int kMovingGiveUpSeconds = 600;
    // Micrometres or millidegrees on any axis.
    static constexpr double kDisplacedBy = 2.0;

    TPanel* Panel_MessageBase;
    TLabel* Label_Message;
    TKyrBtn* KyrBtn_EDSStop;
    TTimer* Timer_EDSStageCheck;

    bool EdsMode = false;
    QDateTime MoveStartTime;
    bool Shown = false;
    bool StageMoved = false;
    // X, Y, Z (um), T, R (millidegrees) when the last move began.
    std::array<float, 5> RecordedPosition {};

    // Only on a change. On: the analyser may acquire and the hardware
    // server's automatic V1 close is off; off: hold, and the V1 close on.
    void SetEDSMode(bool on);
    // Run before every stage move of the program; nothing unless in EDS mode.
    void BeginStageMove();
    // In EDS mode, clears a set hold.
    void ReleaseEdsHold();
    [[nodiscard]] bool IsStageDisplaced();
    void Timer_EDSStageCheckTimer();

    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void FormClick(QObject* Sender);
    // Leaves EDS mode and closes the window.
    void KyrBtn_EDSStopClick(QObject* Sender);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The GUI thread's link; nullptr until the start-up made it.
    [[nodiscard]] static TKyrCom* link();
    void endWatch();
};

extern TForm_EDSMessage* Form_EDSMessage;
