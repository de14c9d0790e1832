// The automatic cassette load and unload of the cassette window: the start,
// the load/unload log, the main sequence (1 s ticks), the KYR-D sequence with
// its elevator (500 ms ticks) and the watch over the robot loader (KYR-CE).
#include <cmath>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/TextTable.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ScreenManager.h"
#include "stage/HolderData.h"
#include "stage/StageLimit.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/robot/CassetteMainte.h"
#include "transfer/robot/RobotLoaderForm.h"
#include "transfer/robot/TestStage.h"

// A start request goes, by machine type, to one of three tick-driven runs. The two state machines
// here keep their place in FSeqState and share FDirection, the log and the endings, so one starts
// only while FSeqState is -1. A tick polls KyrCom, sends the next command once the expected
// reading is there, and otherwise waits until a limit runs out and fail() moves to state 100. Both
// keep one order: stage in place and locked, V5 open, arm in, hand-over, arm out, V5 closed, and a
// vent when unloading. FResult leaves 1 only at the end of an ending.
Q_LOGGING_CATEGORY(lcCassette, "kyr.transfer.cassette")

namespace
{

// Log kinds. The values index the kinds[] table in WriteLoadUnloadLog, so the two must keep the
// same order.
constexpr uint8_t kAction = 0;
constexpr uint8_t kError = 1;
constexpr uint8_t kStatus = 2;

// Sub chamber state that counts as evacuated. The vent states use it the other way round: they
// wait for the reading to leave this value.
constexpr int32_t kReady = 3;
// Arm readings at the two ends of travel. Any other value counts as neither in nor out, so a
// waiting state goes on waiting and an abort warns about the arm.
constexpr int32_t kArmOut = 1;
constexpr int32_t kArmIn = 3;
// Cassette position readings. A load must end with kInMain and an unload with kInSub before V5 may
// close.
constexpr int32_t kInSub = 1;
constexpr int32_t kInMain = 3;

void processLog(const QString& text)
{
    if (FormTestStage)
        FormTestStage->AddProcessLine(text);
}

// Brings angles above 180 degrees to their negative equivalent, so that readings on either side of
// zero compare as neighbours: 359.98 becomes -0.02, which is 0.03 away from 0.01 instead of
// 359.97.
double fold(double r)
{
    return r > 180.0 ? r - 360.0 : r;
}

} // namespace

QString TFormCassetteMainte::LogTablePath()
{
    return JoinPath(KyrSysInfo ? KyrSysInfo->GetHomePath() : QString(), QStringLiteral("LoadUnloadLog.txt"));
}

// ---------------------------------------------------------------- starting

void TFormCassetteMainte::StartLoad()
{
    startTransfer(true);
}

void TFormCassetteMainte::StartUnload()
{
    startTransfer(false);
}

// Common entry for both directions. It does the preparation that does not depend on the machine,
// then hands over to the robot loader, the KYR-D timer or the main sequence. It returns at once;
// callers follow the outcome through FResult.
void TFormCassetteMainte::startTransfer(bool load)
{
    // Cleared before the first log line of the transfer, so that this very line makes the size
    // check and the later ones skip it.
    FLogSizeDone = 0;
    WriteLoadUnloadLog(kAction, 0,
                       load ? QStringLiteral("******  Start Load Sequence  ******")
                            : QStringLiteral("******  Start Unload Sequence  ******"));
    // Set here and not in the first tick, so that a caller polling FResult straight after the
    // start does not read the previous outcome.
    FResult = 1;
    if (MainHasOption("HR Holder")
        && FormSelectHolderType) {
        // The dialog's result is ignored: however it is closed, the load goes on. On an unload the
        // holder type is read before it is reset to 0, because limit 4 is disabled only when the
        // holder leaving is type 1.
        if (load) {
            (void)FormSelectHolderType->ShowModal();
        } else {
            if (FormSelectHolderType->GetHolderType() == 1 && StageLimit)
                StageLimit->DisableLimit(4);
            FormSelectHolderType->SetHolderType(0);
        }
    }
    if (ScreenManager && ScreenManager->HRModeState)
        ScreenManager->SetHRMode(false);
    if (FormVacuumLog)
        FormVacuumLog->AddEvent(QStringLiteral("Sample Loading"), load ? QStringLiteral("Load") : QStringLiteral("Unload"));

    const uint8_t machine = GetMachineType();
    if (machine == 4) {
        // Kept for TimerRobotLoadingTimer, which must ask the robot window about a completed run
        // in this same direction.
        robotUnload_ = !load;
        if (RobotLoaderControl) {
            if (load)
                RobotLoaderControl->StartLoad();
            else
                RobotLoaderControl->StartUnload();
        }
        // Enabled even when there is no robot window. The first tick then finds no completed run
        // and sets FResult to 2, where otherwise it would stay at 1.
        TimerRobotLoading->setEnabled(true);
        return;
    }
    if (machine == 3) {
        // A second start would restart the running transfer half-way.
        if (FSeqState != -1) {
            qCWarning(lcCassette) << "a cassette transfer is already running; start refused";
            return;
        }
        // State and step clock are set before the timer is enabled, because state 1 already
        // measures its wait for the door from StepStartTime.
        FDirection = load ? 1 : 2;
        FSeqState = 1;
        StepStartTime = Now();
        StepRetries = 0;
        Timer_KyrDLoadSeq->setEnabled(true);
        return;
    }
    // The run mode comes first because SetRunMode does nothing once FSeqState has left -1. While a
    // sequence is running both calls return without effect, so a second start leaves it
    // undisturbed.
    SetRunMode(1);
    BeginSequence(load ? 1 : 2);
}

// Chooses between automatic running (1) and single steps (0), where ShowSequenceStep stops the
// timer after a step. The mode cannot change during a sequence.
void TFormCassetteMainte::SetRunMode(uint8_t Auto)
{
    if (FSeqState != -1)
        return;
    FAutoRun = Auto;
    if (Auto == 0) {
        BtnNext->setEnabled(true);
        Show();
    } else {
        BtnNext->setEnabled(false);
    }
}

// Direction 0 only goes back to the manual page picked by the spinner. For 1 or 2 the manual pages
// are hidden, the sequence page is shown and state 1 is armed; the first command goes out on the
// next timer tick, not from here.
void TFormCassetteMainte::BeginSequence(uint8_t Direction)
{
    if (FSeqState != -1)
        return;
    FDirection = Direction;
    if (Direction == 0) {
        ShowManualStep(UpDownSeq->Position());
        return;
    }
    for (TTabSheet* page : FStepPages)
        page->setTabVisible(false);
    PageCassette->setTabText(PageCassette->indexOf(ShtSeq),
                             Direction == 1 ? QStringLiteral("Load Sequence") : QStringLiteral("Unload Sequence"));
    // Locks out the operator's manual page changes during the run. The sequence itself still sets
    // the spinner's position in states 4 and 6.
    UpDownSeq->setEnabled(false);
    ShtSeq->setTabVisible(true);
    PageCassette->setActivePage(ShtSeq);
    FSeqState = 1;
    FSeqCount = 0;
    TimerSeq->setEnabled(true);
}

// Text is left as the caller passed it when the direction is 0.
void TFormCassetteMainte::GetSequenceText(QString& Text) const
{
    if (FDirection == 1)
        Text = QStringLiteral("Load Sequence : ") + FStepText;
    else if (FDirection == 2)
        Text = QStringLiteral("Unload Sequence : ") + FStepText;
}

// ---------------------------------------------------------------- positions

bool TFormCassetteMainte::isAt(bool positionA)
{
    // Without the instrument link the stage counts as not in position, so no caller can go on to
    // move the arm.
    if (!KyrCom)
        return false;
    float p[5];
    KyrCom->GetStagePosition(p[0], p[1], p[2], p[3], p[4]);
    // Targets are held in units a thousand times larger than the stage readings, hence the
    // division by 1000 here and the multiplication in moveToA and moveToB.
    const double t[5] = { positionA ? KyrCom->GetAPositionX() : KyrCom->GetBPositionX(),
                          positionA ? KyrCom->GetAPositionY() : KyrCom->GetBPositionY(),
                          positionA ? KyrCom->GetAPositionZ() : KyrCom->GetBPositionZ(),
                          positionA ? KyrCom->GetAPositionT() : KyrCom->GetBPositionT(),
                          positionA ? KyrCom->GetAPositionR() : KyrCom->GetBPositionR() };
    // The first four axes must be within 0.01 of the target. The added 1e-9 absorbs binary
    // rounding: a reading of 12010 against a target of 12.0 may compute as slightly more than 0.01
    // and still has to pass.
    for (int a = 0; a < 4; ++a) {
        if (std::fabs(p[a] / 1000.0 - t[a]) > 0.01 + 1e-9)
            return false;
    }
    // The fifth axis is an angle, so both sides are folded first, and its tolerance is wider,
    // 0.05.
    return std::fabs(fold(p[4] / 1000.0) - fold(t[4])) <= 0.05 + 1e-9;
}

bool TFormCassetteMainte::IsAtPositionA()
{
    return isAt(true);
}

bool TFormCassetteMainte::IsAtPositionB()
{
    return isAt(false);
}

// Only sends the move and does not wait for it. Callers release the axis locks beforehand and then
// poll IsAtPositionB on later ticks.
void TFormCassetteMainte::moveToB()
{
    if (KyrCom)
        KyrCom->MoveStageAll(KyrCom->GetBPositionX() * 1000, KyrCom->GetBPositionY() * 1000,
                             KyrCom->GetBPositionZ() * 1000, KyrCom->GetBPositionT() * 1000,
                             KyrCom->GetBPositionR() * 1000, 0);
}

void TFormCassetteMainte::moveToA()
{
    if (KyrCom)
        KyrCom->MoveStageAll(KyrCom->GetAPositionX() * 1000, KyrCom->GetAPositionY() * 1000,
                             KyrCom->GetAPositionZ() * 1000, KyrCom->GetAPositionT() * 1000,
                             KyrCom->GetAPositionR() * 1000, 0);
}

// Locks or releases all five axes together, which is why abortCommon can look at axis 0 alone.
// KyrCom is not checked, so callers must have done that. The sequences release the axes before a
// stage move and lock them before the arm moves.
void TFormCassetteMainte::lockAxes(bool lock)
{
    for (uint8_t a = 0; a < 5; ++a)
        KyrCom->SetStageLock(a, lock);
}

bool TFormCassetteMainte::anyAxisMoving()
{
    for (int a = 0; a < 5; ++a)
        if (KyrCom->IsStageAxisMoving(a))
            return true;
    return false;
}

bool TFormCassetteMainte::allAxesInitialized()
{
    for (int a = 0; a < 5; ++a)
        if (!KyrCom->IsStageAxisInitialized(a))
            return false;
    return true;
}

void TFormCassetteMainte::LogStagePosition()
{
    float p[5];
    KyrCom->GetStagePosition(p[0], p[1], p[2], p[3], p[4]);
    WriteLoadUnloadLog(kStatus, FSeqState,
                       QStringLiteral("Stage : ")
                           + Format(QStringLiteral("%7.3f,%7.3f,%7.3f,%7.3f,%7.3f"),
                                    { p[0] / 1000.0, p[1] / 1000.0, p[2] / 1000.0, p[3] / 1000.0, p[4] / 1000.0 }));
}

// ---------------------------------------------------------------- log and steps

void TFormCassetteMainte::openLog()
{
    // The table object is created once and reused, while the file is opened and closed around each
    // line. When opening fails because there is no file yet, a new table is simply created. An
    // exception from creating or reopening it passes on to WriteLoadUnloadLog.
    if (!log_)
        log_ = std::make_unique<TextTable>(LogTablePath(), std::vector<TextField>{ TextField::Text("DateTime", 20),
                                                                                   TextField::Text("Type", 10),
                                                                                   TextField::Text("Message", 50) });
    if (log_->Active())
        return;
    try {
        log_->Open();
    } catch (const Exception& e) {
        // A log that is there but cannot be read is kept aside under ".bad",
        // never written over; the new one starts beside it.
        if (log_->Exists()) {
            const QString aside = log_->MoveAside(QStringLiteral(".bad"));
            qCWarning(lcCassette) << log_->FilePath() << "could not be opened:" << e.Message() << "- kept as" << aside;
            (void)WriteOperationLogEntry(OperationLogKind::Alarm,
                QStringLiteral("%1 could not be opened (%2); kept as %3")
                    .arg(QDir::toNativeSeparators(log_->FilePath()), e.Message(), QDir::toNativeSeparators(aside)));
        }
        log_->CreateTable();
        log_->Open();
    }
}

// Appends one line, prefixed with the state number: state 4 gives " 4: V5 Open Command". A log
// failure is caught and only reported as a warning, so that it cannot stop a transfer with the arm
// part-way.
void TFormCassetteMainte::WriteLoadUnloadLog(uint8_t Kind, int32_t Number, const QString& Text)
{
    static const char* kinds[] = { "Action ", "Error  ", "Status " };
    const QString message = Format(QStringLiteral("%2d: %s"), { Number, Text });
    try {
        openLog();
        // One size check per transfer. The flag is set before the work, so a rotation that throws
        // is not tried again for every following line.
        if (FLogSizeDone == 0) {
            FLogSizeDone = 1;
            if (log_->RecordCount() > 10000) {
                log_->Close();
                const QString folder = QFileInfo(log_->FilePath()).absolutePath();
                // Above 10000 records the table is closed, since its file is about to be moved,
                // and rotated to BackLoadUnloadLog.txt in the same folder. Reopening it lets the
                // current line be the first of the new log.
                log_->Rotate(folder + QStringLiteral("/Back") + QStringLiteral("LoadUnloadLog.txt"));
                log_->Open();
            }
        }
        log_->AppendRecord({ FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Now()),
                             QLatin1String(Kind < 3 ? kinds[Kind] : "UnKnown"), message });
        log_->Close();
    } catch (const Exception& e) {
        // An exception may leave the table open; closing it makes the next line start from a fresh
        // Open().
        if (log_ && log_->Active())
            log_->Close();
        qCWarning(lcCassette) << "load/unload log:" << e.Message();
    }
    if (GetDebugMode() == 2)
        MemoCasSeq->appendPlainText(message);
}

// Announces a step. In single-step mode it also stops TimerSeq, so the sequence rests until the
// timer is enabled again. Callers use it before next(), so the number shown is that of the state
// just being completed.
void TFormCassetteMainte::ShowSequenceStep(const QString& Text)
{
    if (FAutoRun == 0) {
        BtnNext->setEnabled(true);
        TimerSeq->setEnabled(false);
        SetCaption(TxtSeq, Text);
        return;
    }
    FStepText = Text;
    const QString line = Format(QStringLiteral("%d:%s"), { FSeqState, Text });
    // Only the first memo line is replaced. The lines below it hold the log text that
    // WriteLoadUnloadLog adds in debug mode 2, and they stay.
    QStringList lines = MemoCasSeq->Lines();
    if (lines.isEmpty())
        lines << line;
    else
        lines[0] = line;
    MemoCasSeq->setLines(lines);
    processLog(line);
}

// Keeps the failing state for the message and redirects to state 100, which does the clean-up.
// Unless the caller also asks to continue at once, that happens on the next tick, so the caller
// must leave its state without sending further commands.
void TFormCassetteMainte::fail()
{
    FErrorState = FSeqState;
    FSeqState = 100;
}

// ---------------------------------------------------------------- main sequence

void TFormCassetteMainte::TimerSeqTimer()
{
    // An ended sequence switches its own timer off, in case a tick arrives after the ending.
    if (FSeqState == -1) {
        TimerSeq->setEnabled(false);
        return;
    }
    if (!KyrCom)
        return;
    // A vacuum error is logged on each tick while it lasts but does not end the sequence; the
    // limits of the states decide that.
    if (KyrCom->GetVacuumErrorCode() != 0) {
        QString text;
        KyrCom->GetVacuumErrorText(text);
        WriteLoadUnloadLog(kError, FSeqState, QStringLiteral("Vacuum: ") + text);
    }
    const bool load = FDirection == 1;
    // FSeqState is read at the time of the call, so a line logged after next() would carry the
    // number of the following state.
    auto log = [this](uint8_t kind, const QString& text) { WriteLoadUnloadLog(kind, FSeqState, text); };
    // Clearing the counter matters as much as the increment: each state counts its own ticks,
    // about one a second, against its own limit.
    auto next = [this] {
        ++FSeqState;
        FSeqCount = 0;
    };
    auto stageAdrs = [this] {
        float p[5];
        KyrCom->GetStagePosition(p[0], p[1], p[2], p[3], p[4]);
        ShowSequenceStep(Format(QStringLiteral("Stage Adrs X:%7.3f Y:%7.3f"), { p[0] / 1000.0, p[1] / 1000.0 }));
    };

    // A state that sets again lets its successor run in the same tick. Without it, the next state
    // waits for the following tick about a second later.
    bool again = true;
    while (again) {
        again = false;
        switch (FSeqState) {
        case 1:
            // V5 must be closed at the start, since state 2 may pump the sub chamber and the main
            // chamber would otherwise be joined to it.
            if (KyrCom->IsSubValveOpen()) {
                log(kError, QStringLiteral("V5 is Open, Dont Start Load/Unload"));
                fail();
                break;
            }
            if (StageLimit && StageLimit->IsLimitEnabled(0))
                (void)StageLimit->ApplyMachineRange();
            // Switches 9 and 10 stay at -1 for the whole transfer. Both finishCommon and
            // abortCommon put them back to 0, so a new way out of the sequence has to go through
            // one of them.
            KyrCom->SetSystemSwitch(9, -1);
            KyrCom->SetSystemSwitch(10, -1);
            FResult = 1;
            FRetryBudget = 5;
            ShowSequenceStep(QStringLiteral("CassetteTras. Seq. Start..."));
            next();
            again = true;
            break;
        case 2:
            // This also applies when state 4 comes back here for a retry: an axis still moving
            // then ends the transfer instead of using up another retry.
            if (anyAxisMoving()) {
                log(kError, QStringLiteral("Cannot initialize stage because stage is moving now."));
                fail();
                break;
            }
            lockAxes(false);
            log(kAction, QStringLiteral("StageUnlock"));
            log(kAction, QStringLiteral("Stage Unlock & Stage Initialize All"));
            log(kStatus, QStringLiteral("StageOwnerID : ") + QString::number(KyrCom->GetStageOwnerKey()));
            LogStagePosition();
            // Initialization and pumping run side by side. Neither is waited for here; state 4
            // waits for both under one limit.
            KyrCom->InitStageAll();
            if (KyrCom->IsIGValveOpen()) {
                KyrCom->OpenIGValve(false);
                log(kAction, QStringLiteral("V1 Close Command; V1 Status : Open"));
            } else {
                log(kStatus, QStringLiteral("V1 Status : Close"));
            }
            if (KyrCom->IsSEFEValveOpen()) {
                KyrCom->OpenSEFEValve(false);
                log(kAction, QStringLiteral("V8 Close Command; V8 Status : Open"));
            }
            if (KyrCom->IsGasGunDown()) {
                KyrCom->LowerGasGun(false);
                log(kAction, QStringLiteral("Gas Gun Up Command; Gas Gun Status : Down"));
            } else {
                log(kStatus, QStringLiteral("Gas Gun Status : Up"));
            }
            if (KyrCom->GetSubChamberState() != kReady) {
                KyrCom->EvacSubChamber(true);
                log(kAction, QStringLiteral("EVAC Sub Chamber Command; Status : Not Ready"));
            } else {
                log(kStatus, QStringLiteral("Sub Chamber : Ready"));
            }
            ShowSequenceStep(QStringLiteral("Sub Chamber EVAC. & Stage Initialize."));
            next();
            break;
        case 3:
            // Ten ticks pass before state 4 starts to poll the initialization flags and the
            // chamber state.
            if (++FSeqCount >= 10) {
                ShowSequenceStep(QStringLiteral("Wait 10Sec(For Seq Start)..."));
                next();
                again = true;
            }
            break;
        case 4: {
            // One pass takes 310 ticks, 10 in state 3 and 300 here. With five retries there are up
            // to six passes, about 31 minutes in all, before the error. Both a stage that does not
            // initialize and a chamber that does not pump down lead here.
            if (++FSeqCount > 300) {
                if (FRetryBudget > 0) {
                    --FRetryBudget;
                    ShowSequenceStep(QStringLiteral("Retry Seq No-2..."));
                    FSeqState = 2;
                    FSeqCount = 0;
                    again = true;
                } else {
                    log(kError, QStringLiteral("Sub Chamber Evac Error"));
                    fail();
                    again = true;
                }
                break;
            }
            if (FSeqCount > 20) {
                // Past 20 ticks the evacuation command is repeated while the chamber reads 0. At
                // other values pumping is taken to be under way and only logged.
                if (KyrCom->GetSubChamberState() == 0) {
                    KyrCom->EvacSubChamber(true);
                    log(kAction, QStringLiteral("EVAC Sub Chamber Command; Sub Chamber : VENT_OUT"));
                } else {
                    log(kStatus, QStringLiteral("Sub Chamber : Evac In"));
                }
            }
            const int32_t key = KyrCom->GetStageOwnerKey();
            log(kStatus, QStringLiteral("StageOwnerID : ") + QString::number(key));
            // A positive owner key means the stage is still held, so its flags are not relied on
            // until the key is released.
            if (key > 0 || !allAxesInitialized())
                break;
            log(kStatus, QStringLiteral("StageInitialized Check OK"));
            LogStagePosition();
            if (KyrCom->GetSubChamberState() != kReady)
                break;
            log(kStatus, QStringLiteral("Sub Chamber Ready Check OK"));
            // BtnGoLoadClick takes no argument, so the spinner is set first to choose the target:
            // 1 goes with position B and 3 with position A, as the checks in states 5 and 7 show.
            // A load starts at B and an unload at A.
            UpDownSeq->setPosition(load ? 1 : 3);
            lockAxes(false);
            log(kAction, QStringLiteral("Stage Unlock Command"));
            BtnGoLoadClick();
            log(kAction, load ? QStringLiteral("Stage Go Cas. Move Position Command")
                              : QStringLiteral("Stage Go Arm Move Position Command"));
            KyrCom->OpenSubValve(true);
            log(kAction, QStringLiteral("V5 Open Command"));
            ShowSequenceStep(QStringLiteral("Go Stage Load Position. and V5 Open..."));
            next();
            break;
        }
        case 5: {
            if (++FSeqCount > 100) {
                LogStagePosition();
                log(kError, QStringLiteral("Wait Stage Load Position. and V5 Open Time Out Error"));
                fail();
                break;
            }
            if (FSeqCount >= 20) {
                processLog(QStringLiteral("5:Go Stage Load/Rod Pos. and V5 Open:")
                           + QString::number(KyrCom->GetValveState(9)));
                // Up to three more open commands, at ticks 20, 25 and 30; after that the state
                // only waits for its limit of 100.
                if (FSeqCount == 20 || FSeqCount == 25 || FSeqCount == 30) {
                    KyrCom->OpenSubValve(true);
                    log(kAction, QStringLiteral("V5 Open Command"));
                }
            }
            // The arm may move only when the stage is in place, locked, and valve 9 reads 2. If
            // the valve is late, the lock command and its log line are repeated on each tick,
            // which leaves the axes locked.
            if (!(load ? IsAtPositionB() : IsAtPositionA()))
                break;
            lockAxes(true);
            log(kAction, QStringLiteral("Stage Lock Command (1)"));
            if (load)
                log(kStatus, QStringLiteral("Check Stage Cas./Arm Move Position OK"));
            if (KyrCom->GetValveState(9) != 2)
                break;
            log(kStatus, QStringLiteral("Check VAC_MV_SUB OK"));
            if (load)
                KyrCom->MoveLoadArm(true);
            else
                KyrCom->MoveUnloadArm(true);
            log(kAction, QStringLiteral("Arm Load/Unload Command"));
            // The next call overwrites this text in the memo at once, so in automatic mode the
            // coordinates remain only in the process log.
            stageAdrs();
            ShowSequenceStep(QStringLiteral("Arm Load IN."));
            next();
            break;
        }
        case 6: {
            if (++FSeqCount > 100) {
                log(kError, QStringLiteral("Wait Arm IN Time Out Error"));
                fail();
                break;
            }
            const int32_t arm = KyrCom->GetVacuumStatus(7);
            if (FSeqCount > 20)
                processLog(QStringLiteral("4:Arm Load TimeOut Pos:") + QString::number(arm));
            // The command is repeated only if the arm still reads fully out, that is, has not
            // started. An arm between its ends is left alone.
            if ((FSeqCount == 5 || FSeqCount == 15) && arm == kArmOut) {
                if (load)
                    KyrCom->MoveLoadArm(true);
                else
                    KyrCom->MoveUnloadArm(true);
                log(kAction, QStringLiteral("Arm Load/Unload Command"));
                processLog(load ? QStringLiteral("6:Arm Load Retry") : QStringLiteral("6:Arm Unload retry"));
            }
            if (arm != kArmIn)
                break;
            log(kStatus, QStringLiteral("Check Arm Load IN OK"));
            // Half a second for the cassette to settle before the lock bit is judged. A set bit
            // here means the stage must not be moved with the arm in.
            Sleep(500);
            if (KyrCom->IsStageLockBit()) {
                log(kError, QStringLiteral("Cassette Position Error"));
                fail();
                break;
            }
            // The opposite target to state 4. With the arm in, the stage moves from B to A on a
            // load and from A to B on an unload, and this movement is the hand-over.
            UpDownSeq->setPosition(load ? 3 : 1);
            lockAxes(false);
            log(kAction, QStringLiteral("Stage Unlock Command"));
            BtnGoLoadClick();
            log(kAction, load ? QStringLiteral("Stage Go Arm Move Position Command")
                              : QStringLiteral("Stage Go Cas. Move Position Command"));
            ShowSequenceStep(QStringLiteral("Go Stage Rod/Load Position."));
            next();
            break;
        }
        case 7:
            // The lock bit ends the state on any tick, under the same log text as the limit of 50
            // ticks.
            if (++FSeqCount > 50 || KyrCom->IsStageLockBit()) {
                log(kError, QStringLiteral("Wait 50Sec Cassette Position Error"));
                fail();
                break;
            }
            if (!(load ? IsAtPositionA() : IsAtPositionB())) {
                // A single retry at tick 20. The axes are released again first, as before any
                // other stage move.
                if (FSeqCount == 20) {
                    lockAxes(false);
                    log(kAction, QStringLiteral("Stage Unlock Command for Retry Stage Go"));
                    BtnGoLoadClick();
                    log(kAction, QStringLiteral("Retry Stage Go Load/Rod Position Command"));
                    processLog(QStringLiteral("7:Retry Stage Go To Trans. Position..."));
                }
                break;
            }
            // The stage is locked again before the arm is drawn out, as it was before the arm went
            // in.
            lockAxes(true);
            log(kAction, QStringLiteral("Stage Lock Command (2)"));
            log(kStatus, QStringLiteral("Check Stage Arm/Cas. Position OK"));
            if (load)
                KyrCom->MoveLoadArm(false);
            else
                KyrCom->MoveUnloadArm(false);
            log(kAction, QStringLiteral("Arm Load OUT Command"));
            FSeqCount = 0;
            stageAdrs();
            ShowSequenceStep(QStringLiteral("Arm Load OUT."));
            next();
            break;
        case 8: {
            if (++FSeqCount > 100) {
                log(kError, QStringLiteral("Wait Arm OUT Time Out Error"));
                fail();
                break;
            }
            const int32_t arm = KyrCom->GetVacuumStatus(7);
            if (FSeqCount > 20)
                processLog(QStringLiteral("8:Arm Unload TimeOut Pos:") + QString::number(arm));
            if ((FSeqCount == 5 || FSeqCount == 15) && arm == kArmIn) {
                if (load)
                    KyrCom->MoveLoadArm(false);
                else
                    KyrCom->MoveUnloadArm(false);
                log(kAction, QStringLiteral("Retry Arm Load OUT Command"));
                processLog(QStringLiteral("6: Retry Arm Unload"));
            }
            if (arm != kArmOut)
                break;
            log(kStatus, QStringLiteral("Check Arm Out OK"));
            // Arm out is not enough: the cassette must also have arrived in the right chamber. If
            // it stayed with the arm on a load, V5 is left open and the state runs into its limit.
            if (KyrCom->GetVacuumStatus(3) != (load ? kInMain : kInSub))
                break;
            log(kStatus, load ? QStringLiteral("Check Cassette MC OK") : QStringLiteral("Check Cassette SC OK"));
            KyrCom->OpenSubValve(false);
            log(kAction, QStringLiteral("V5 Close Command"));
            FSeqCount = 0;
            ShowSequenceStep(QStringLiteral("Wait V5 Close."));
            next();
            break;
        }
        case 9:
            // Ticks 1 to 4 only wait; on the fifth the close command is sent a second time,
            // whatever the valve reads. State 10 then checks the result.
            if (++FSeqCount < 5) {
                log(kStatus, QStringLiteral("Wait 5sec V5 Close"));
                break;
            }
            KyrCom->OpenSubValve(false);
            log(kAction, QStringLiteral("Retry V5 Close Command"));
            FSeqCount = 0;
            ShowSequenceStep(QStringLiteral("V5 Close."));
            next();
            break;
        case 10:
            if (++FSeqCount > 30) {
                log(kError, QStringLiteral("Wait 30Sec V5 Close Time Out Error"));
                fail();
                break;
            }
            if (KyrCom->IsSubValveOpen()) {
                log(kStatus, QStringLiteral("Check V5 Close N.G."));
                // Repeats the close command at ticks 12 and 24, within the limit of 30.
                if (FSeqCount % 12 == 0)
                    KyrCom->OpenSubValve(false);
                break;
            }
            log(kStatus, QStringLiteral("Check V5 Close OK"));
            if (!load) {
                KyrCom->EvacSubChamber(false);
                log(kAction, QStringLiteral("Sub Chamber Vent Command"));
                ShowSequenceStep(QStringLiteral("Sub Chamber VENT."));
                next();
            } else {
                // A load leaves the sub chamber evacuated and skips the vent in state 11. An
                // unload vents it so that the cassette can be taken out.
                ShowSequenceStep(QStringLiteral("Load Complete."));
                FSeqState = 12;
                FSeqCount = 0;
                again = true;
            }
            break;
        case 11:
            if (++FSeqCount > 40) {
                fail();
                break;
            }
            // Venting counts as done as soon as the chamber is no longer ready, not when it has
            // reached a particular end state.
            if (KyrCom->GetSubChamberState() == kReady) {
                if (FSeqCount == 5 || FSeqCount == 15) {
                    KyrCom->EvacSubChamber(false);
                    log(kAction, QStringLiteral("Retry Sub Chamber Vent Command"));
                }
                break;
            }
            log(kStatus, QStringLiteral("Check Sub Chamber Vent OK"));
            ShowSequenceStep(QStringLiteral("Unload Complete."));
            next();
            break;
        case 12:
            // FinishSequence sets FSeqState to -1, so the closing log line is numbered -1. FResult
            // comes last, so a caller who sees 0 finds the timer stopped and the axes released.
            FinishSequence();
            WriteLoadUnloadLog(kStatus, FSeqState, QStringLiteral("******  End Load/Unload Sequence  ******"));
            FResult = 0;
            break;
        case 100:
            endWithError(false);
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------- KYR-D sequence

int TFormCassetteMainte::elapsedSeconds() const
{
    // Measured by the clock, so the pauses in states 5 to 7 count too. Part seconds are dropped: a
    // limit of 300 is passed only when 301 full seconds have gone by.
    return static_cast<int>(StepStartTime.msecsTo(Now()) / 1000);
}

void TFormCassetteMainte::startStep()
{
    StepStartTime = Now();
}

void TFormCassetteMainte::Timer_KyrDLoadSeqTimer()
{
    // The timer is off while the handler runs and is enabled again at the end only if the sequence
    // is still going. The pauses and the error dialog therefore cannot let a second tick in.
    Timer_KyrDLoadSeq->setEnabled(false);
    if (FSeqState == -1 || !KyrCom)
        return;
    if (KyrCom->GetVacuumErrorCode() != 0) {
        QString text;
        KyrCom->GetVacuumErrorText(text);
        WriteLoadUnloadLog(kError, FSeqState, QStringLiteral("Vacuum: ") + text);
    }
    const bool load = FDirection == 1;
    auto log = [this](uint8_t kind, const QString& text) { WriteLoadUnloadLog(kind, FSeqState, text); };
    auto over = [this](int seconds) { return elapsedSeconds() > seconds; };
    // Grants up to three repeats per step, once more than 10, 20 and 30 seconds have passed, that
    // is from 11, 21 and 31 full seconds. Asking uses one up, so the caller must send the command
    // whenever this returns true.
    auto resend = [this] {
        if (StepRetries < 3 && elapsedSeconds() > (StepRetries + 1) * 10) {
            ++StepRetries;
            return true;
        }
        return false;
    };
    // Enters a state with a fresh clock. States 2, 4, 9 and 10 call resend() and are entered with
    // resetRetries true; a new state that repeats commands needs the same, or it inherits a spent
    // count.
    auto go = [this](int32_t state, bool resetRetries) {
        startStep();
        if (resetRetries)
            StepRetries = 0;
        FSeqState = state;
    };

    switch (FSeqState) {
    case 1:
        if (anyAxisMoving()) {
            log(kError, QStringLiteral("Cannot initialize stage because stage is moving now."));
            fail();
            break;
        }
        if (KyrCom->IsSubValveOpen()) {
            log(kError, QStringLiteral("V5 is Open, Dont Start Load/Unload"));
            fail();
            break;
        }
        // Nothing has been commanded yet at this point, so the state can be repeated on each tick
        // until the door is closed.
        if (KyrCom->IsSubDoorOpen()) {
            log(kStatus, QStringLiteral("Door Status : Open"));
            // An open door would hold the start for ever; it gets the bound of the other waits.
            if (over(300)) {
                log(kError, QStringLiteral("Sub Chamber Door Open Time Out Error"));
                fail();
            }
            break;
        }
        log(kStatus, QStringLiteral("Door Status : Close"));
        if (StageLimit && StageLimit->IsLimitEnabled(0)) {
            (void)StageLimit->ApplyMachineRange();
            log(kAction, QStringLiteral("StageLimit OFF"));
        }
        KyrCom->SetSystemSwitch(9, -1);
        KyrCom->SetSystemSwitch(10, -1);
        lockAxes(false);
        KyrCom->InitStageAll();
        log(kAction, QStringLiteral("Stage Unlock & Stage Initialize All"));
        if (KyrCom->IsIGValveOpen()) {
            KyrCom->OpenIGValve(false);
            log(kAction, QStringLiteral("V1 Close Command; V1 Status : Open"));
        } else {
            log(kStatus, QStringLiteral("V1 Status : Close"));
        }
        if (KyrCom->IsSEFEValveOpen()) {
            KyrCom->OpenSEFEValve(false);
            log(kAction, QStringLiteral("V8 Close Command; V8 Status : Open"));
        }
        if (KyrCom->IsGasGunDown()) {
            KyrCom->LowerGasGun(false);
            log(kAction, QStringLiteral("Gas Gun Up Command; Gas Gun Status : Down"));
        } else {
            log(kStatus, QStringLiteral("Gas Gun Status : Up"));
        }
        // A chamber already evacuated skips state 2. The stage initialization started above goes
        // on meanwhile and is waited for in state 3.
        if (KyrCom->GetSubChamberState() != kReady) {
            KyrCom->EvacSubChamber(true);
            log(kAction, QStringLiteral("EVAC Sub Chamber Command; Status : Not Ready"));
            go(2, true);
        } else {
            log(kStatus, QStringLiteral("Sub Chamber : Ready"));
            go(3, true);
        }
        break;
    case 2: {
        const int32_t sub = KyrCom->GetSubChamberState();
        if (sub == kReady) {
            log(kStatus, QStringLiteral("Sub Chamber : Ready"));
            go(3, false);
        } else if (over(300)) {
            log(kError, QStringLiteral("Sub Chamber EVAC Time Out Error"));
            // While the chamber reads 2 no repeat is sent. That test has to come before resend(),
            // which would otherwise use up a retry for nothing.
            fail();
        } else if (sub != 2 && resend()) {
            KyrCom->EvacSubChamber(true);
            log(kAction, QStringLiteral("EVAC Sub Chamber Command; Status : Not Ready"));
        }
        break;
    }
    case 3: {
        if (over(300)) {
            log(kError, QStringLiteral("Stage Inititialize Time Out Error"));
            fail();
            break;
        }
        const int32_t key = KyrCom->GetStageOwnerKey();
        log(kStatus, QStringLiteral("StageOwnerID : ") + QString::number(key));
        if (key > 0 || !allAxesInitialized())
            break;
        log(kStatus, QStringLiteral("StageInitialized Check OK"));
        lockAxes(false);
        log(kAction, QStringLiteral("Stage Unlock Command"));
        // Position B serves both directions here. The stage then stays there, locked from state 4
        // to the end, and the elevator makes the hand-over that a stage move makes in the main
        // sequence.
        moveToB();
        log(kAction, QStringLiteral("Stage Go Load Position Command"));
        KyrCom->OpenSubValve(true);
        log(kAction, QStringLiteral("V5 Open Command"));
        go(4, true);
        break;
    }
    case 4:
        if (over(300)) {
            log(kError, QStringLiteral("Stage Load Position or V5 Open Time Out Error"));
            fail();
            break;
        }
        // The valve is checked before the position, so a repeat of the open command does not
        // depend on how far the stage has come.
        if (!KyrCom->IsSubValveOpen()) {
            if (resend()) {
                KyrCom->OpenSubValve(true);
                log(kAction, QStringLiteral("V5 Open Command"));
            }
            break;
        }
        log(kStatus, QStringLiteral("Check V5 Open OK"));
        if (!IsAtPositionB())
            break;
        log(kStatus, QStringLiteral("Check Stage Load Position OK"));
        lockAxes(true);
        log(kAction, QStringLiteral("Stage Lock Command"));
        // Sets the level at which the arm comes in: up for a load, down for an unload. State 6
        // sends the elevator the other way.
        KyrCom->MoveLift(load ? 1 : 0);
        log(kAction, load ? QStringLiteral("Elevator Upper Command") : QStringLiteral("Elevator Lower Command"));
        go(5, false);
        break;
    case 5:
    case 7: {
        if (over(120)) {
            log(kError, QStringLiteral("Elevator Position Time Out Error"));
            fail();
            break;
        }
        // State 5 takes the elevator to the arm's level, state 7 away from it.
        const bool wantUp = (FSeqState == 5) == load;
        if (!(wantUp ? KyrCom->IsLiftUp() : KyrCom->IsLiftDown()))
            break;
        log(kStatus, wantUp ? QStringLiteral("Check Elevator Position OK : Upper")
                            : QStringLiteral("Check Elevator Position OK : Lower"));
        // Two seconds for the elevator to come to rest before the arm moves past it.
        Sleep(2000);
        const bool in = FSeqState == 5;
        if (load)
            KyrCom->MoveLoadArm(in);
        else
            KyrCom->MoveUnloadArm(in);
        log(kAction, in ? (load ? QStringLiteral("Arm Load IN Command") : QStringLiteral("Arm Unload IN Command"))
                        : (load ? QStringLiteral("Arm Load OUT Command") : QStringLiteral("Arm Unload OUT Command")));
        // Leads from 5 to 6 after the arm-in command and from 7 to 8 after the arm-out command.
        go(FSeqState + 1, false);
        break;
    }
    case 6:
        if (over(120)) {
            log(kError, QStringLiteral("Arm IN Time Out Error"));
            fail();
            break;
        }
        if (KyrCom->GetArmPosition() != kArmIn)
            break;
        log(kStatus, QStringLiteral("Check Arm IN OK"));
        Sleep(2000);
        // With the arm in, this change of level passes the cassette between arm and stage. State 7
        // waits for it to finish before the arm is drawn out.
        KyrCom->MoveLift(load ? 0 : 1);
        log(kAction, load ? QStringLiteral("Elevator Lower Command") : QStringLiteral("Elevator Upper Command"));
        go(7, false);
        break;
    case 8:
        if (over(120)) {
            log(kError, QStringLiteral("Arm Out Or Cassette Position Time Out Error"));
            fail();
            break;
        }
        if (KyrCom->GetArmPosition() != kArmOut)
            break;
        log(kStatus, QStringLiteral("Check Arm Out OK"));
        // As in the main sequence, the cassette must be in its target chamber before the sequence
        // goes on to V5. Both conditions share the limit of 120 seconds.
        if (KyrCom->GetHolderPosition() != (load ? kInMain : kInSub))
            break;
        log(kStatus, load ? QStringLiteral("Check Cassette Main Chamber OK")
                          : QStringLiteral("Check Cassette Sub Chamber OK"));
        go(9, true);
        break;
    case 9:
        if (KyrCom->IsSubValveOpen()) {
            if (over(120)) {
                log(kError, QStringLiteral("V5 Close Time Out Error"));
                fail();
            } else if (resend()) {
                KyrCom->OpenSubValve(false);
                log(kAction, QStringLiteral("V5 Close Command"));
            }
            break;
        }
        log(kStatus, QStringLiteral("Check V5 Close OK"));
        if (!load) {
            KyrCom->EvacSubChamber(false);
            log(kAction, QStringLiteral("Sub Chamber Vent Command"));
            go(10, true);
        } else {
            // Set directly, without go(), because state 11 looks at neither the clock nor the
            // retries.
            FSeqState = 11;
        }
        break;
    case 10:
        // The same rule as in the main sequence: leaving the ready state is enough to count as
        // vented.
        if (KyrCom->GetSubChamberState() == kReady) {
            if (over(300)) {
                log(kError, QStringLiteral("Sub Chamber VENT Time Out Error"));
                fail();
            } else if (resend()) {
                KyrCom->EvacSubChamber(false);
                log(kAction, QStringLiteral("VENT Sub Chamber Command; Status : Not Ready"));
            }
            break;
        }
        log(kStatus, QStringLiteral("Check Sub Chamber Vent OK"));
        FSeqState = 11;
        break;
    case 11:
        FinishKyrDSequence();
        WriteLoadUnloadLog(kStatus, FSeqState, QStringLiteral("******  End Load/Unload Sequence  ******"));
        FResult = 0;
        break;
    case 100:
        endWithError(true);
        break;
    default:
        break;
    }
    if (FSeqState != -1)
        Timer_KyrDLoadSeq->setEnabled(true);
}

// ---------------------------------------------------------------- endings

void TFormCassetteMainte::endWithError(bool kyrD)
{
    // The failed state is part of the text, so a failure in state 8 shows as "100:8:Time Out
    // Error". The wording is the same for every failure, including a V5 found open at the start.
    ShowSequenceStep(Format(QStringLiteral("%d:Time Out Error"), { FErrorState }));
    if (kyrD)
        AbortKyrDSequence();
    else
        AbortSequence();
    WriteLoadUnloadLog(kStatus, FSeqState, QStringLiteral("******  Error END Load/Unload Sequence  ******"));
    // Set after the abort, and so after the operator has closed its message. Until then FResult
    // still reads 1.
    FResult = 2;
}

// The successful ending for both state machines; the timer passed in is the one that drives the
// caller. KyrCom must exist, which the timer handlers have checked before they get here.
void TFormCassetteMainte::finishCommon(TTimer* timer)
{
    lockAxes(false);
    KyrCom->SetSystemSwitch(9, 0);
    KyrCom->SetSystemSwitch(10, 0);
    timer->setEnabled(false);
    // Frees the window for the next transfer and keeps the KYR-D handler from enabling its timer
    // again.
    FSeqState = -1;
    if (StageLimit && StageLimit->IsLimitEnabled(0))
        StageLimit->RestoreLimitSet(6);
}

// The failed ending. Unlike finishCommon it does not release the axes, since the arm may still be
// in the main chamber; it only tells the operator. It also works without the instrument link.
void TFormCassetteMainte::abortCommon(TTimer* timer, int32_t armPosition)
{
    if (KyrCom) {
        KyrCom->SetSystemSwitch(9, 0);
        KyrCom->SetSystemSwitch(10, 0);
    }
    // Timer and state are settled before the dialog opens, because timers can go on firing while
    // it is shown.
    timer->setEnabled(false);
    FSeqState = -1;
    QString text = FDirection == 1 ? QStringLiteral("Load Trouble !!!\r\n") : QStringLiteral("Unload Trouble !!!\r\n");
    // An arm between its ends gets the warning too, not just one that is fully in.
    if (armPosition != kArmOut)
        text += QStringLiteral("  Warning Arm in the Main Chamber !!!") + QStringLiteral("\r\n");
    if (KyrCom && KyrCom->IsStageAxisLocked(0))
        text += QStringLiteral("  Warning Stage Locked !!!") + QStringLiteral("\r\n");
    MessageDlg(text, TMsgDlgType::mtError, mbOK);
    if (StageLimit && StageLimit->IsLimitEnabled(0))
        StageLimit->DisableLimit(0);
}

void TFormCassetteMainte::FinishSequence()
{
    finishCommon(TimerSeq);
}

void TFormCassetteMainte::FinishKyrDSequence()
{
    finishCommon(Timer_KyrDLoadSeq);
}

void TFormCassetteMainte::AbortSequence()
{
    // The arm is read from the same source that states 6 and 8 use. Without a link, kArmOut is
    // passed, so no arm warning appears.
    abortCommon(TimerSeq, KyrCom ? KyrCom->GetVacuumStatus(7) : kArmOut);
}

void TFormCassetteMainte::AbortKyrDSequence()
{
    // The KYR-D sequence reads its arm through GetArmPosition, hence the separate wrapper.
    abortCommon(Timer_KyrDLoadSeq, KyrCom ? KyrCom->GetArmPosition() : kArmOut);
}

// ---------------------------------------------------------------- robot loader

void TFormCassetteMainte::TimerRobotLoadingTimer()
{
    // Stopped first and enabled again only while one of the robot window's two buttons is down,
    // which is the sign that a run is in progress. Once both are up, the outcome is set a single
    // time and the watch ends.
    TimerRobotLoading->setEnabled(false);
    if (RobotLoaderControl && (RobotLoaderControl->BtnLoad->Down() || RobotLoaderControl->BtnUnload->Down())) {
        FResult = 1;
        TimerRobotLoading->setEnabled(true);
        return;
    }
    // Done only when the run reached its end: a run stopped by its checks, its
    // time-out or the operator, or one that never started, is a failure.
    const bool completed = RobotLoaderControl && RobotLoaderControl->LastRunCompleted(robotUnload_)
                           && RobotLoaderControl->RobotErrorState() == 0;
    FResult = completed ? 0 : 2;
}
