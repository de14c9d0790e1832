// The A-type column's EHT and emission start and stop sequences: one step
// per 200 ms tick, each step sending through the CAN link and waiting for
// the column to report its supplies on target before the next.

#include <algorithm>

#include <QLoggingCategory>

#include "columns/asem/ASEMTFEData.h"
#include "columns/asem/ZTFEMonitorForm.h"
#include "columns/asem/ZSEMData.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/windows/StartupScreen.h"

// Runs four column sequences as one state machine held in SequenceState: 10 to 14 start the EHT,
// 20 to 24 stop it, 30 to 36 start the emission and 40 to 44 stop it. A start or stop method sets
// the first state and enables the timer. A tick then polls the column, checks the step's time
// limit and calls one step function, which moves on by at most one state. The sequences share the
// state, the timer and the step clock, so only one can run at a time. The End functions bring the
// windows in line with the outcome.
Q_LOGGING_CATEGORY(lcZSemSequence, "kyr.columns.asem.sequence")

QDateTime EHTStartTime;
// Set in state 23 once the liner has come down to zero; state 24 measures the hold time from it.
QDateTime EHTStopTime;

namespace
{
// Supply-state entries of the link and the on-target code.
constexpr int kEHT = 0;
constexpr int kFilament = 1;
constexpr int kExtractor = 2;
constexpr int kLiner = 3;
constexpr uint8_t kOnTarget = 2;

// Whole seconds since a moment.
int64_t secondsSince(const QDateTime& since)
{
    // An unset time counts as no time passed, so it cannot trip a limit. The division drops the
    // fraction: 1999 ms gives 1, so a test for more than n seconds first holds at n + 1 full
    // seconds.
    if (!since.isValid())
        return 0;
    return since.msecsTo(Now()) / 1000;
}

bool onTarget(const TCANCom& c, int supply)
{
    return c.SupplyState[supply] == kOnTarget;
}

} // namespace

bool TZSEMData::SequenceRunning() const
{
    return SequenceState != 0 && SequenceState != kSequenceDone && SequenceState != kSequenceFailed;
}

// Clearing stepState_ makes the first tick take a fresh start time. Without it, a retry that
// begins in the state where the last run failed would inherit the old step time and could time out
// at once.
void TZSEMData::startSequence(int state)
{
    SequenceState = state;
    stepState_ = 0;
    SequenceTimer->setEnabled(true);
}

// A request made while another sequence runs is dropped, not queued. The start time has to be
// taken before state 10 runs, because that step measures its wait for the valve and the EHT status
// from it.
void TZSEMData::StartEHT()
{
    if (SequenceRunning())
        return;
    if (!CANCom) {
        qCWarning(lcZSemSequence) << "no CAN link to the A-type column: the EHT is not started";
        return;
    }
    EHTStartTime = Now();
    if (!CANCom->V3Open)
        CANCom->SetValveV3(true);
    startSequence(10);
}

void TZSEMData::StopEHT()
{
    if (SequenceRunning())
        return;
    if (!CANCom) {
        qCWarning(lcZSemSequence) << "no CAN link to the A-type column: the EHT is not stopped";
        return;
    }
    startSequence(20);
}

void TZSEMData::StartEmission()
{
    if (SequenceRunning())
        return;
    if (!CANCom) {
        qCWarning(lcZSemSequence) << "no CAN link to the A-type column: the emission is not started";
        return;
    }
    startSequence(30);
}

void TZSEMData::StopEmission()
{
    if (SequenceRunning())
        return;
    if (!CANCom) {
        qCWarning(lcZSemSequence) << "no CAN link to the A-type column: the emission is not stopped";
        return;
    }
    startSequence(40);
}

void TZSEMData::pollColumn(TCANCom& c)
{
    // The steps judge by what the column last reported; reading its replies
    // here keeps a sequence going whether or not a monitor polls meanwhile.
    (void)c.PollEHTPowerStatus();
    (void)c.PollHVReadback143();
    (void)c.PollHVReadback144();
    (void)c.PollHVReadback145();
    (void)c.PollHVReadback146();
    (void)c.PollHVReadback147();
    c.PollVacStatus();
}

// The timer is off while a tick works, so a slow poll or an open message box cannot let a second
// tick in. It is enabled again even after the last step; the next tick then finds nothing running
// and leaves it off.
void TZSEMData::SequenceTimerTick()
{
    SequenceTimer->setEnabled(false);
    if (!SequenceRunning())
        return;
    if (!CANCom) {
        // The link went away under a running sequence: nothing can follow.
        SequenceState = kSequenceFailed;
        return;
    }
    TCANCom& c = *CANCom;
    pollColumn(c);
    if (stepTimedOut())
        return;
    // SequenceRunning() has already ruled out the idle, done and failed states, so the tens digit
    // alone picks the sequence. A new state must stay within its sequence's range of ten.
    if (SequenceState < 20)
        stepEHTStart(c);
    else if (SequenceState < 30)
        stepEHTStop(c);
    else if (SequenceState < 40)
        stepEmissionStart(c);
    else
        stepEmissionStop(c);
    SequenceTimer->setEnabled(true);
}

// The failed state is set before the message box opens, so SequenceRunning() is already false
// while the operator reads it. The end callback runs after MessageDlg returns. It is a plain
// function pointer, so a lambda passed here cannot capture anything.
void TZSEMData::fail(const QString& text, void (*end)())
{
    SequenceState = kSequenceFailed;
    qCWarning(lcZSemSequence) << text;
    Beep();
    (void)MessageDlg(text, TMsgDlgType::mtError, mbOK);
    end();
}

bool TZSEMData::stepTimedOut()
{
    // The first tick in a new state only notes the time, so the limit applies to each step and not
    // to the whole sequence.
    if (SequenceState != stepState_) {
        stepState_ = SequenceState;
        stepSince_ = Now();
        return false;
    }
    if (stepSince_.msecsTo(Now()) <= StepLimitMs)
        return false;
    struct Sequence {
        const char* name;
        void (*end)();
    };
    static const Sequence sequences[] = {
        { "EHT Start", EndEHTStartFailed },
        { "EHT Stop", EndEHTStop },
        { "Emission Start", EndEmissionStartFailed },
        { "Emission Stop", EndEmissionStop },
    };
    // The table order must follow the state ranges: state 34 gives 34 / 10 - 1 = 2, the Emission
    // Start entry. The clamp keeps the index inside the table.
    const Sequence& seq = sequences[std::clamp(SequenceState / 10 - 1, 0, 3)];
    fail(QStringLiteral("%1 Failure !! Step %2 did not finish within %3 s.")
             .arg(QLatin1String(seq.name))
             .arg(SequenceState)
             .arg(StepLimitMs / 1000),
        seq.end);
    return true;
}

void TZSEMData::stepEHTStart(TCANCom& c)
{
    switch (SequenceState) {
    case 10:
        // The valve and the EHT status share one limit counted from EHTStartTime. Until it passes,
        // the state stays at 10 and both are checked again on the next tick.
        if (!c.V3Open) {
            if (secondsSince(EHTStartTime) > kEHTStartLimitSec)
                fail(QStringLiteral("EHT Start Failure !! Can not Open Separation Valve."), EndEHTStartFailed);
        } else if (c.EHTStatus != 0) {
            if (secondsSince(EHTStartTime) > kEHTStartLimitSec)
                fail(QStringLiteral("EHT Start Failure !! EHT Status Error."), EndEHTStartFailed);
        } else {
            SequenceState = 11;
        }
        break;
    case 11:
        // Both supplies are switched on at zero volts and must report on target there before any
        // voltage is raised.
        c.SetLinerOn(true);
        c.SetLinerVoltage(0);
        c.SetEHTOn(true);
        c.SetEHTVoltage(0);
        c.SetScintillatorOn(true);
        SequenceState = 12;
        break;
    case 12:
        if (c.EHTOn && onTarget(c, kEHT) && c.LinerOn && onTarget(c, kLiner) && c.ScintillatorOn) {
            // Only a target below the threshold raises the liner. Otherwise the liner stays at
            // zero, and state 13 merely confirms that it is still on target before the EHT goes
            // up.
            if (c.TargetEHT < kLinerStepBelowVolts)
                c.SetLinerVoltage(kLinerVolts);
            SequenceState = 13;
        }
        break;
    case 13:
        if (c.LinerOn && onTarget(c, kLiner)) {
            c.SetEHTVoltage(c.TargetEHT);
            SequenceState = 14;
        }
        break;
    case 14:
        if (c.EHTOn && onTarget(c, kEHT)) {
            // The state is done before the callbacks run, so code they reach already sees the
            // sequence as finished.
            SequenceState = kSequenceDone;
            EndEHTStart();
            reselectSemCondition();
        }
        break;
    default:
        SequenceState = kSequenceFailed;
        break;
    }
}

void TZSEMData::stepEHTStop(TCANCom& c)
{
    // Taken once from this tick's poll. A voltage sent in one state is judged in the next state,
    // on a later tick and after another poll.
    const bool bothOnTarget = c.EHTOn && onTarget(c, kEHT) && c.LinerOn && onTarget(c, kLiner);
    switch (SequenceState) {
    case 20:
        // The end callback is empty here, so neither ReleaseEHTOn nor ShowSemSourceOff is called.
        if (c.EHTStatus != 0) {
            // Nothing is switched off under a controller that reports a fault;
            // the operator is told the voltage stays on.
            fail(QStringLiteral("EHT Stop Failure !! EHT Status Error. The EHT stays on."), [] { });
            return;
        }
        c.SetScintillatorOn(false);
        SequenceState = 21;
        break;
    case 21:
        // The EHT comes down first, and the liner follows only when both supplies report on target
        // again.
        if (bothOnTarget) {
            c.SetEHTVoltage(0);
            SequenceState = 22;
        }
        break;
    case 22:
        if (bothOnTarget) {
            c.SetLinerVoltage(0);
            SequenceState = 23;
        }
        break;
    case 23:
        if (c.LinerOn && onTarget(c, kLiner)) {
            EHTStopTime = Now();
            SequenceState = 24;
        }
        break;
    case 24:
        // The supplies are switched off only after the zero voltage has been held for this time,
        // counted from EHTStopTime.
        if (secondsSince(EHTStopTime) >= kEHTStopHoldSec) {
            c.SetEHTOn(false);
            c.SetLinerOn(false);
            SequenceState = kSequenceDone;
            EndEHTStop();
        }
        break;
    default:
        SequenceState = kSequenceFailed;
        break;
    }
}

void TZSEMData::stepEmissionStart(TCANCom& c)
{
    // The targets are read afresh on every tick, so a change made before the step that sends them
    // still takes effect. The defaults stand in when no data object exists.
    const int32_t targetFil = ASEMTFEData ? ASEMTFEData->TargetFilA : TASEMTFEData::kDefaultTargetFilA;
    const int32_t targetExt = ASEMTFEData ? ASEMTFEData->TargetExtV : TASEMTFEData::kDefaultTargetExtV;
    switch (SequenceState) {
    case 30:
        if (c.EHTStatus != 0)
            fail(QStringLiteral("Emission Start Failure !! EHT Status Error."), EndEmissionStartFailed);
        else
            SequenceState = 31;
        break;
    case 31:
        c.SetScintillatorOn(true);
        // The filament maximum goes out before the filament is switched on, and its current
        // follows one tick later in state 32.
        c.SendFilamentMax();
        c.SetFilamentOn(true);
        SequenceState = 32;
        break;
    case 32:
        c.SetFilamentCurrent(targetFil);
        SequenceState = 33;
        break;
    case 33:
        // The extractor waits for the on flag, the on-target code and a readback of at least
        // kMonitLevel. State 35 uses the same level the other way round, as the most the liner may
        // read at zero volts.
        if (c.FilamentOn && onTarget(c, kFilament) && c.FilMonit >= kMonitLevel) {
            c.SetExtOn(true);
            c.SetExtVoltage(targetExt);
            SequenceState = 34;
        }
        break;
    case 34:
        if (c.ExtractorOn && onTarget(c, kExtractor) && c.ExtVMonit >= kMonitLevel) {
            c.SetLinerOn(true);
            c.SetLinerVoltage(0);
            SequenceState = 35;
        }
        break;
    case 35:
        if (c.LinerOn && onTarget(c, kLiner) && c.LinerMonit <= kMonitLevel) {
            // Emission start leaves the liner and the EHT on at zero volts; raising them is the
            // work of the EHT start sequence.
            c.SetEHTOn(true);
            c.SetEHTVoltage(0);
            SequenceState = 36;
        }
        break;
    case 36:
        if (c.EHTOn && onTarget(c, kEHT) && c.EHTMonit <= kMonitLevel) {
            SequenceState = kSequenceDone;
            EndEmissionStart();
        }
        break;
    default:
        SequenceState = kSequenceFailed;
        break;
    }
}

void TZSEMData::stepEmissionStop(TCANCom& c)
{
    switch (SequenceState) {
    case 40:
        SequenceState = 41;
        break;
    case 41:
        c.SetScintillatorOn(false);
        c.SetExtVoltage(0);
        SequenceState = 42;
        break;
    case 42:
        // The extractor must be down before the filament current is cut, the reverse of the start
        // order. The on flag is not asked for here, unlike in the start steps.
        if (onTarget(c, kExtractor) && c.ExtVMonit <= kMonitLevel) {
            c.SetFilamentCurrent(0);
            SequenceState = 43;
        }
        break;
    case 43:
        if (onTarget(c, kFilament) && c.FilMonit <= kMonitLevel) {
            c.SetFilamentOn(false);
            c.SetExtOn(false);
            SequenceState = 44;
        }
        break;
    case 44:
        // The liner is switched off only once the column reports both the filament and the
        // extractor off.
        if (!c.FilamentOn && !c.ExtractorOn) {
            c.SetLinerOn(false);
            c.SetScintillatorOn(false);
            SequenceState = kSequenceDone;
            EndEmissionStop();
        }
        break;
    default:
        SequenceState = kSequenceFailed;
        break;
    }
}

void TZSEMData::reselectSemCondition()
{
    // Selecting the condition again lets its settings follow the new voltage.
    TScanCtrl* sem = ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
    if (!sem)
        return;
    // Copied first, because selecting kNoCondition may change CurrentIndex and the second call
    // needs the earlier one.
    const uint8_t current = sem->CurrentIndex;
    if (current != kNoCondition) {
        (void)sem->SelectCondition(kNoCondition);
        (void)sem->SelectCondition(current);
    } else {
        (void)sem->SelectCondition(10);
    }
}

// ---------------------------------------------------------------- ends

void EndEHTStart()
{
    maintewindow::StopEHTOnBlink();
    ShowSemSourceStartEnded();
}

// The End functions are free functions so that they fit the function pointer taken by fail() and
// the table in stepTimedOut().
void EndEHTStartFailed()
{
    maintewindow::ReleaseEHTOn();
    ShowSemSourceOff();
}

void EndEHTStop()
{
    maintewindow::ReleaseEHTOn();
    ShowSemSourceOff();
}

void EndEmissionStart()
{
    // The button is updated even when no monitor form exists; only the monitoring itself depends
    // on the form.
    maintewindow::StopGunStartBlink();
    if (FormZTFEMonitor)
        FormZTFEMonitor->StartMonitor(10000);
}

void EndEmissionStartFailed()
{
    maintewindow::ResetGunStart();
    if (FormZTFEMonitor)
        FormZTFEMonitor->StopMonitor();
}

void EndEmissionStop()
{
    maintewindow::ResetGunStart();
    if (FormZTFEMonitor)
        FormZTFEMonitor->StopMonitor();
}
