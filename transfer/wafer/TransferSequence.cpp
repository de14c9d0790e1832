// The transfer sequence's steps: instrument actions and waits through the GUI
// thread's link, robot steps through the commander's buttons.
#include <cmath>

#include <QLineEdit>

#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/wafer/RobotCommanderForm.h"
#include "transfer/wafer/SampleLoaderForm.h"

namespace
{

constexpr int kSubChamberItem = 1;
constexpr int kStateVenting = 1;
constexpr int kStateEvacuating = 2;
constexpr int kStateEvacuated = 3;
constexpr int kFrameLocked = 1;
constexpr int kFrameUnlocked = 2;

TKyrCom& com()
{
    return *KyrCom;
}

// Vented needs both readings at once. The sub chamber's own status item is not used here;
// WaitSubChamberVented reads it only to decide whether a retry is due.
bool subChamberVented()
{
    return com().GetVacuumStatus(27) == 1 && com().GetValveState(18) == 1;
}

}  // namespace

TTransferSequence::TTransferSequence(TFormRobotCommander* owner)
    : owner_(owner)
{
}

// Milliseconds as a double, the type of the step timers that waitStep takes by pointer.
double TTransferSequence::now()
{
    return static_cast<double>(GetTickCount());
}

void TTransferSequence::ShowStep(const QString& text)
{
    // A step's line is shown by its log entry too, and a line edit lays its
    // text out afresh on every set, the same text or not.
    const auto show = [&text](QLineEdit* edit) {
        if (edit->text() != text)
            edit->setText(text);
    };
    show(owner_->EditSeqState);
    if (FormSampleLoader)
        show(FormSampleLoader->EditSeqState);
}

void TTransferSequence::Log(int kind, const QString& text)
{
    ShowStep(text);
    owner_->AddLog(kind, text);
}

// Unlocking the stage undoes StageLock, so an aborted transfer does not leave the axes locked. It
// also logs, so "Stage Unlock" becomes the step shown.
void TTransferSequence::Abort()
{
    Aborted = true;
    Running = false;
    StageUnlock();
}

// Runs a step that is finished as soon as its command is given, hence the 0. The text is logged
// before the work, so lines the work logs itself, such as the unlock inside MoveStageInitial,
// follow it.
int TTransferSequence::action(const QString& text, const std::function<void()>& work)
{
    Log(kAction, text);
    work();
    return 0;
}

// Makes one poll and does not block by itself: 1 means call again, 0 means finished. A give-up
// returns 0 as well, so a caller that must tell the two apart has to look at Aborted. The text is
// also the key of the start time, so it must stay the same from poll to poll and differ between
// waits.
int TTransferSequence::waitStep(const QString& text, const std::function<bool()>& test, const QString& doneText,
                                double* timer, int64_t retryMs, const std::function<void()>& retry)
{
    ShowStep(text);
    // Only the first poll records the start; renewing it on later polls would keep the bound from
    // ever being reached.
    if (!waitSince_.contains(text))
        waitSince_.insert(text, GetTickCount());
    // Tested before the bound, so a condition met on the last poll still counts as done.
    if (test()) {
        waitSince_.remove(text);
        if (!doneText.isEmpty())
            Log(kStatus, doneText);
        return 0;
    }
    // A step with retries is bounded by a multiple of its interval: at 15000 ms it gives up after
    // 15000 * kBoundIntervals, counted from the first poll and not from the last retry.
    const int64_t bound = retryMs > 0 ? retryMs * kBoundIntervals : kNoRetryBoundMs;
    if (GetTickCount() - waitSince_.value(text) >= bound) {
        // Left to itself the step would wait for ever on a stuck mechanism.
        waitSince_.remove(text);
        Log(kError, Format(QStringLiteral("Time Over ! (%s)"), { text }));
        owner_->AbortSequence();
        return 0;
    }
    // The timer is set by the action that started the movement, so that action has to run before
    // its wait. It is restarted after the retry returns, which keeps any Sleep inside the retry
    // out of the next interval.
    if (timer && retryMs > 0 && now() - *timer >= static_cast<double>(retryMs)) {
        retry();
        *timer = now();
    }
    return 1;
}

// -- stage --

int TTransferSequence::StageLock()
{
    return action(QStringLiteral("Stage Lock"), [] {
        for (uint8_t a = 0; a < 5; ++a)
            com().SetStageLock(a, true);
    });
}

int TTransferSequence::StageUnlock()
{
    // com() dereferences the link unchecked, so without a link the unlock is skipped before
    // anything is logged. Abort comes through here too.
    if (!KyrCom)
        return 0;
    return action(QStringLiteral("Stage Unlock"), [] {
        for (uint8_t a = 0; a < 5; ++a)
            com().SetStageLock(a, false);
    });
}

int TTransferSequence::StopStage()
{
    return action(QStringLiteral("Stop Stage"), [] {
        for (int a = 0; a < 5; ++a)
            com().StopStage(a);
    });
}

// Not a plain query: a poll that finds an axis moving also releases the stage's owner if the key
// is positive. Every wait built on this has that side effect.
bool TTransferSequence::stageStopped()
{
    bool moving = false;
    // Once one axis is found moving, the short circuit leaves the remaining ones unasked.
    for (int a = 0; a < 5; ++a)
        moving = moving || com().IsStageAxisMoving(a);
    if (moving) {
        const int32_t key = com().GetStageOwnerKey();
        if (key > 0)
            com().ReleaseStageOwner(key);
    }
    return !moving;
}

// There is no command to repeat here, so no timer is passed and kNoRetryBoundMs limits the wait.
int TTransferSequence::WaitStageStop()
{
    return waitStep(QStringLiteral("Waiting... Stage Stop"), [this] { return stageStopped(); },
                    QStringLiteral("Stage Stopped"), nullptr, 0, {});
}

int TTransferSequence::MoveStageInitial()
{
    return action(QStringLiteral("Move Stage Initial Position."), [this] {
        // Locks set by StageLock are taken off before the axes are told to move.
        StageUnlock();
        com().InitStageAll();
    });
}

// Standing still is not enough: all five axes must also report initialised, with both remaining
// flags clear. The moving flag is read again per axis because the status comes from a separate
// call.
bool TTransferSequence::stageInitialised()
{
    if (!stageStopped())
        return false;
    for (int a = 0; a < 5; ++a) {
        bool moving = false, initialised = false, b0 = false, b1 = false;
        com().GetStageAxisStatus(a, moving, initialised, b0, b1);
        if (moving || !initialised || b0 || b1)
            return false;
    }
    return true;
}

int TTransferSequence::WaitStageInitialised()
{
    return waitStep(QStringLiteral("Initializing... Stage All Axis"), [this] { return stageInitialised(); },
                    QStringLiteral("Stage Moved for Initial Position."), nullptr, 0, {});
}

int TTransferSequence::MoveStageTransfer()
{
    return action(QStringLiteral("Move Stage Transfer Position."), [this] {
        StageUnlock();
        // The factor 1000 brings the stored positions to the units of the stage calls.
        // stageAtTransfer scales its targets the same way, so the two must change together.
        com().MoveStageAll(com().GetBPositionX() * 1000, com().GetBPositionY() * 1000, com().GetBPositionZ() * 1000,
                           com().GetBPositionT() * 1000, com().GetBPositionR() * 1000, 1);
        // Gives the axes a second to start. A poll made before they move would find the stage
        // stopped out of place and send the move again.
        Sleep(1000);
    });
}

// Returns 0 when the stage stands at the transfer position and 1 while it does not. A stopped
// stage in the wrong place is only reported in manual mode; otherwise the move is sent again.
int TTransferSequence::stageAtTransfer(bool manual)
{
    if (!stageStopped())
        return 1;
    const double target[5] = { com().GetBPositionX() * 1000, com().GetBPositionY() * 1000,
                               com().GetBPositionZ() * 1000, com().GetBPositionT() * 1000,
                               com().GetBPositionR() * 1000 };
    float p[5];
    com().GetStagePosition(p[0], p[1], p[2], p[3], p[4]);
    bool inPlace = true;
    // The first four axes may each be off by up to 10 units, in the scaled values.
    for (int a = 0; a < 4; ++a)
        inPlace = inPlace && std::fabs(p[a] - target[a]) <= 10;
    // The rotation axis wraps at 360000. With a target of 0, a reading of 359995 differs by 359995
    // and is accepted as 5 units away, while 180000 is refused.
    const double dr = std::fabs(p[4] - target[4]);
    inPlace = inPlace && (dr <= 10 || dr >= 359990);
    const QString where = Format(QStringLiteral("X:%8.3f Y:%8.3f Z:%8.3f T:%8.3f R:%8.3f"),
                                 { p[0], p[1], p[2], p[3], p[4] });
    if (inPlace) {
        Log(kStatus, QStringLiteral("Stage Position: ") + where);
        Log(kStatus, QStringLiteral("Stage Moved for Transfer Position."));
        return 0;
    }
    if (manual) {
        Log(kError, QStringLiteral("Position Error: ") + where);
        return 1;
    }
    Log(kStatus, QStringLiteral("Incorrect Position: ") + where);
    MoveStageTransfer();
    return 1;
}

// Either transfer button being down makes this a manual transfer, in which the stage is not moved
// on its own.
int TTransferSequence::WaitStageTransfer()
{
    const bool manual = owner_->BtnSubToMain->Down() || owner_->BtnMainToSub->Down();
    int result = 1;
    // The result is captured in the test because waitStep's own 0 could also mean a give-up. The
    // done text is empty since stageAtTransfer logs the arrival with the position.
    waitStep(QStringLiteral("Moving... Stage Transfer Position"),
             [&] {
                 result = stageAtTransfer(manual);
                 return result == 0;
             },
             QString(), nullptr, 0, {});
    // A give-up has aborted the transfer; the step counts as done then.
    return Aborted ? 0 : result;
}

// -- frame lock, chuck --

int TTransferSequence::FrameLock()
{
    return action(QStringLiteral("Frame Lock"), [this] {
        com().SetFrameLock(true);
        // DoorTimer is shared by the frame lock, the doors and the elevator, so only one of these
        // movements can be waited for at a time; starting a second would shift the first one's
        // retry.
        DoorTimer = now();
    });
}

// Sends the lock command again every 20 seconds until the state reads locked or the bound ends the
// wait.
int TTransferSequence::WaitFrameLock()
{
    return waitStep(QStringLiteral("Waiting... Frame Lock"), [] { return com().GetFrameLockState() == kFrameLocked; },
                    QStringLiteral("Frame Locked."), &DoorTimer, 20000, [this] {
                        Log(kAction, QStringLiteral("Retry... Frame Lock"));
                        com().SetFrameLock(true);
                    });
}

int TTransferSequence::FrameUnlock()
{
    return action(QStringLiteral("Frame Unlock"), [this] {
        com().SetFrameLock(false);
        DoorTimer = now();
    });
}

int TTransferSequence::WaitFrameUnlock()
{
    // Compares with the unlocked state instead of "not locked", so a reading that is neither 1 nor
    // 2 keeps the step waiting.
    return waitStep(QStringLiteral("Waiting... Frame Unlock"),
                    [] { return com().GetFrameLockState() == kFrameUnlocked; }, QStringLiteral("Frame Unlocked."),
                    &DoorTimer, 20000, [this] {
                        Log(kAction, QStringLiteral("Retry... Frame Unlock"));
                        com().SetFrameLock(false);
                    });
}

int TTransferSequence::ChuckOn()
{
    return action(QStringLiteral("Chuck ON"), [] { com().SetEChuck(true); });
}

// The chuck is switched on once and not retried; only the reading ends the wait, or the fixed
// bound.
int TTransferSequence::WaitChuckOn()
{
    return waitStep(QStringLiteral("Waiting... Chuck ON"), [] { return com().IsEChuckOn(); },
                    QStringLiteral("Chuck Turned ON"), nullptr, 0, {});
}

int TTransferSequence::ChuckOff()
{
    return action(QStringLiteral("Chuck OFF"), [this] {
        com().SetEChuck(false);
        // WaitChuckOff measures its 20 seconds from here, so ChuckOff has to run first.
        ChuckOffTimer = now();
    });
}

int TTransferSequence::WaitChuckOff()
{
    // Needs the chuck to read off and 20 seconds to have passed. A chuck that reads off after 1
    // second still holds the step for the other 19. kNoRetryBoundMs must stay longer than this, or
    // the wait would end in an abort.
    return waitStep(QStringLiteral("Waiting... Chuck OFF"),
                    [this] { return !com().IsEChuckOn() && now() - ChuckOffTimer >= 20000; },
                    QStringLiteral("Chuck Turned OFF"), nullptr, 0, {});
}

// -- doors --

int TTransferSequence::OpenMainDoor()
{
    return action(QStringLiteral("Open Main Door"), [this] {
        // The main door is worked through the link's sub valve calls, both for the command and for
        // the reading.
        com().OpenSubValve(true);
        DoorTimer = now();
    });
}

int TTransferSequence::WaitMainDoorOpen()
{
    // The picture is changed inside the test, so it follows the door's reading and not the
    // command. This happens once per wait, since a true result ends it. The other door waits do
    // the same.
    return waitStep(QStringLiteral("Openning... Main Door"),
                    [] {
                        if (!com().IsSubValveOpen())
                            return false;
                        if (FormSampleLoader)
                            FormSampleLoader->ShowMainDoorOpened();
                        return true;
                    },
                    QStringLiteral("Main Door Opend"), &DoorTimer, 15000, [this] {
                        Log(kAction, QStringLiteral("Retry to Open Main Door"));
                        com().OpenSubValve(true);
                    });
}

int TTransferSequence::CloseMainDoor()
{
    return action(QStringLiteral("Close Main Door"), [this] {
        com().OpenSubValve(false);
        DoorTimer = now();
    });
}

// Closed here means no longer reading open; there is no separate closed reading as for the IO
// door.
int TTransferSequence::WaitMainDoorClosed()
{
    return waitStep(QStringLiteral("Closing... Main Door"),
                    [] {
                        if (com().IsSubValveOpen())
                            return false;
                        if (FormSampleLoader)
                            FormSampleLoader->ShowMainDoorClosed();
                        return true;
                    },
                    QStringLiteral("Main Door Closed"), &DoorTimer, 15000, [this] {
                        Log(kAction, QStringLiteral("Retry to Close Main Door"));
                        com().OpenSubValve(false);
                    });
}

int TTransferSequence::OpenSubDoor()
{
    return action(QStringLiteral("Open Sub Door"), [this] {
        com().OpenSEDoor(true);
        // Blocks the calling thread for 3 seconds. The timer is set afterwards, so the first retry
        // comes no sooner than about 18 seconds after the command (3 + 15).
        Sleep(3000);
        DoorTimer = now();
    });
}

int TTransferSequence::WaitSubDoorOpen()
{
    return waitStep(QStringLiteral("Openning... Sub Door"),
                    [] {
                        if (!com().IsSubDoorOpen())
                            return false;
                        if (FormSampleLoader)
                            FormSampleLoader->ShowSubDoorOpened();
                        return true;
                    },
                    QStringLiteral("Sub Door Opend"), &DoorTimer, 15000, [this] {
                        Log(kAction, QStringLiteral("Retry to Open Sub Door"));
                        com().OpenSEDoor(true);
                    });
}

int TTransferSequence::CloseSubDoor()
{
    return action(QStringLiteral("Close Sub Door"), [this] {
        com().OpenSEDoor(false);
        Sleep(3000);
        DoorTimer = now();
    });
}

// Like the main door, the sub door counts as closed as soon as it stops reading open.
int TTransferSequence::WaitSubDoorClosed()
{
    return waitStep(QStringLiteral("Closing... Sub Door"),
                    [] {
                        if (com().IsSubDoorOpen())
                            return false;
                        if (FormSampleLoader)
                            FormSampleLoader->ShowSubDoorClosed();
                        return true;
                    },
                    QStringLiteral("Sub Door Closed"), &DoorTimer, 15000, [this] {
                        Log(kAction, QStringLiteral("Retry to Close Sub Door"));
                        com().OpenSEDoor(false);
                    });
}

int TTransferSequence::OpenIODoor()
{
    return action(QStringLiteral("Open IO Door"), [this] {
        com().SetIODoorState(true);
        DoorTimer = now();
    });
}

int TTransferSequence::WaitIODoorOpen()
{
    return waitStep(QStringLiteral("Openning... IO Door"),
                    [] {
                        if (!com().IsIODoorOpen())
                            return false;
                        if (FormSampleLoader)
                            FormSampleLoader->ShowIODoorOpened();
                        return true;
                    },
                    QStringLiteral("IO Door Opened"), &DoorTimer, 15000, [this] {
                        Log(kAction, QStringLiteral("Retry to Open IO Door"));
                        com().SetIODoorState(true);
                    });
}

int TTransferSequence::CloseIODoor()
{
    return action(QStringLiteral("Close IO Door"), [this] {
        com().SetIODoorState(false);
        DoorTimer = now();
    });
}

// Uses the door's own closed reading, so a door that reads neither open nor closed keeps the step
// waiting.
int TTransferSequence::WaitIODoorClosed()
{
    return waitStep(QStringLiteral("Closing... IO Door"),
                    [] {
                        if (!com().IsIODoorClosed())
                            return false;
                        if (FormSampleLoader)
                            FormSampleLoader->ShowIODoorClosed();
                        return true;
                    },
                    QStringLiteral("IO Door Closed"), &DoorTimer, 15000, [this] {
                        Log(kAction, QStringLiteral("Retry to Close IO Door"));
                        com().SetIODoorState(false);
                    });
}

// -- elevator --

int TTransferSequence::ElevatorUp()
{
    return action(QStringLiteral("Move Elevator to Upper"), [this] {
        // MoveLift takes 1 for up and 0 for down; the retries in the waits must pass the same
        // value as the action.
        com().MoveLift(1);
        DoorTimer = now();
    });
}

int TTransferSequence::WaitElevatorUp()
{
    return waitStep(QStringLiteral("Waiting... Elevator Up"), [] { return com().IsLiftUp(); },
                    QStringLiteral("Elevator Moved to Upper"), &DoorTimer, 10000, [this] {
                        Log(kAction, QStringLiteral("Retry to Move Elevator to Upper"));
                        com().MoveLift(1);
                    });
}

int TTransferSequence::ElevatorDown()
{
    return action(QStringLiteral("Move Elevator to Lower"), [this] {
        com().MoveLift(0);
        DoorTimer = now();
    });
}

// Up and down have separate readings, so a lift between its ends satisfies neither wait. The
// command is repeated every 10 seconds.
int TTransferSequence::WaitElevatorDown()
{
    return waitStep(QStringLiteral("Waiting... Elevator Down"), [] { return com().IsLiftDown(); },
                    QStringLiteral("Elevator Moved to Lower"), &DoorTimer, 10000, [this] {
                        Log(kAction, QStringLiteral("Retry to Move Elevator to Lower"));
                        com().MoveLift(0);
                    });
}

// -- sub chamber --

int TTransferSequence::EvacSubChamber()
{
    return action(QStringLiteral("Evac Sub Chamber"), [this] {
        // A chamber already evacuated gets no new command. The timer is set in both cases, and the
        // wait then passes on its first poll if the status still holds.
        if (com().GetVacuumStatus(kSubChamberItem) != kStateEvacuated) {
            Sleep(3000);
            com().EvacSubChamber(true);
        }
        SubChamberTimer = now();
    });
}

int TTransferSequence::WaitSubChamberEvacuated()
{
    return waitStep(QStringLiteral("Evacuating... Sub Chamber"),
                    [] { return com().GetVacuumStatus(kSubChamberItem) == kStateEvacuated; },
                    QStringLiteral("Sub Chamber Evac Ready"), &SubChamberTimer, 60000, [this] {
                        // While evacuation is still in progress the retry sends nothing; waitStep
                        // merely starts another 60 seconds. The overall bound runs on regardless,
                        // so a pump-down that never finishes still ends in a give-up.
                        if (com().GetVacuumStatus(kSubChamberItem) != kStateEvacuating) {
                            Sleep(3000);
                            Log(kAction, QStringLiteral("Retry to Evac Sub Chamber"));
                            com().EvacSubChamber(true);
                        }
                    });
}

// Unlike EvacSubChamber, this sends its command without looking at the present state.
int TTransferSequence::VentSubChamber()
{
    return action(QStringLiteral("Vent Sub Chamber"), [this] {
        com().EvacSubChamber(false);
        SubChamberTimer = now();
    });
}

int TTransferSequence::WaitSubChamberVented()
{
    return waitStep(QStringLiteral("Ventilating... Sub Chamber"), [] { return subChamberVented(); },
                    QStringLiteral("Sub Chamber Vent Ready"), &SubChamberTimer, 60000, [this] {
                        // Venting in progress is left alone; the command is repeated only if the
                        // chamber reports some other state.
                        if (com().GetVacuumStatus(kSubChamberItem) != kStateVenting) {
                            Sleep(3000);
                            Log(kAction, QStringLiteral("Retry to Vent Sub Chamber"));
                            com().EvacSubChamber(false);
                        }
                    });
}

// -- robot --

int TTransferSequence::RobotStep(const QString& text, TKyrBtn* button, int kind)
{
    Log(kind, text);
    // Goes through the commander's button, so the sequence takes the same path as the operator.
    // The 0 means the button was pressed, not that the robot has finished.
    TFormRobotCommander::Press(button);
    return 0;
}

// Called again until it returns 0. Each call first blocks for 2 seconds, which also sets the pace
// of the polling.
int TTransferSequence::SubToMain()
{
    Sleep(2000);
    // The order matters: stageAtTransfer may start a move, so it is not reached until the axes are
    // initialised. A stage still travelling is held at the first wait, because that one also needs
    // it stopped.
    if (WaitStageInitialised() != 0 || WaitStageTransfer() != 0)
        return Aborted ? 0 : 1;
    return RobotStep(QStringLiteral("Move Sample from Sub to Main"), owner_->BtnSubToMain);
}

// The same stage checks as SubToMain, since the stage has to stand at the transfer position for
// either direction; only the button differs.
int TTransferSequence::MainToSub()
{
    Sleep(2000);
    if (WaitStageInitialised() != 0 || WaitStageTransfer() != 0)
        return Aborted ? 0 : 1;
    return RobotStep(QStringLiteral("Move Sample from Main to Sub"), owner_->BtnMainToSub);
}
