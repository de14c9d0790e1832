/*
 * Raises and lowers the field-emission source and the acceleration voltage step by step on worker
 * threads, so that the long waits don't block the caller. A start zeroes its outputs, then runs
 * one of three sequences through shared helpers that make a step, check the gun vacuum, report and
 * pause. The set-points kept in the worker drive the loops, and they are also what goes to the
 * link. A start that does not set Finished is brought back to zero, while a stopped shutdown or
 * acceleration ramp stays at the step it reached. Loops look for a stop request between steps, and
 * waits are cut into slices for the same reason.
 */
#include "columns/tfe/TFEThreads.h"

#include <algorithm>
#include <cmath>

#include "columns/tfe/TFEData.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/gas/GasService.h"

namespace
{
// Shared by both acceleration threads, which report it after a completed ramp and after a stopped
// one alike; only an exception skips it.
const QString kAccFinish = QStringLiteral("Acc Setting Finish");
// Bounds how long a stop request can go unnoticed inside Wait.
constexpr int64_t kSliceMs = 100;
constexpr int64_t kPassMs = 1000;
// The extractor's pace: 0.1 kV a minute (normal) or in five minutes (initial).
constexpr int64_t kNormalExtPauseMs = 6000;
// Ten steps take one minute at 6 s a step and five minutes at 30 s, so the stated 0.1 kV depends
// on the size of ExtFineStep; change step and pause together.
constexpr int64_t kInitialExtPauseMs = 30000;
constexpr double kFirstFilA = 1.0; // A
constexpr double kQuickFilLimit = 2.0; // A
constexpr double kInitialExtLimit = 0.5; // kV
constexpr double kEmissionOver = 1.0; // uA
constexpr double kEmissionRise = 5.0; // uA
} // namespace

// ---------------------------------------------------------------- worker

TTFEWorker::TTFEWorker(const TMGSThreadContext& context, TLabel* statusControl)
    : TMGSThread(context)
    , StatusControl(statusControl)
{
}

// Reads the options and the hardware state once, into a plain value. The sequences then test their
// own copy in Ctx, so an option changed during a run does not switch branches halfway.
TMGSThreadContext TTFEWorker::CaptureContext()
{
    TMGSThreadContext c;
    c.JSEM = TransferOption(QStringLiteral("JSEM"));
    c.ASEM = TransferOption(QStringLiteral("ASEM"));
    c.RealHardware = GetHardState() == kHardReal;
    return c;
}

void TTFEWorker::Report(const QString& text)
{
    Status = text;
    ShowStep(text);
    // The label and the text are captured as copies, not through this, so the posted call needs no
    // member of the worker when it runs.
    Post([label = StatusControl, text] {
        if (label)
            label->setCaption(text);
    });
}

// Sleeps in slices and returns false once a stop is requested. Wait(250) sleeps 100, 100 and 50
// ms; zero or less does not sleep and only tells whether the thread may go on. Callers that
// discard the result must test Terminated() themselves before the next step.
bool TTFEWorker::Wait(int64_t ms)
{
    for (int64_t waited = 0; waited < ms; waited += kSliceMs) {
        if (Terminated())
            return false;
        Sleep(std::min(kSliceMs, ms - waited));
    }
    return !Terminated();
}

// ---------------------------------------------------------------- starts

TThreadTFEStart::TThreadTFEStart(const TMGSThreadContext& context, const TTFEData& data, TLabel* statusControl)
    : TTFEWorker(context, statusControl)
    , MakerFilA(data.MakerFilA)
    , MakerSupV(data.MakerSupV)
    , MakerExtV(data.MakerExtV)
    , TargetFilA(data.TargetFilA)
    , TargetSupV(data.TargetSupV)
    , TargetExtV(data.TargetExtV)
    , VacuumGood(data.VacuumGood)
    , VacuumReady(data.VacuumReady)
{
}

// Without hardware the set-points are only kept.
void TThreadTFEStart::SetFilA(double value)
{
    FilA = value;
    if (Ctx.RealHardware)
        Link->SetMSemFilA(value);
}

void TThreadTFEStart::SetSupV(double value)
{
    SupV = value;
    // SupV is kept as a positive magnitude and negated only for the link, so the suppressor can
    // climb through the same upward loops as the other outputs.
    if (Ctx.RealHardware)
        Link->SetMSemSupV(-value);
}

void TThreadTFEStart::SetExtV(double value)
{
    ExtV = value;
    if (Ctx.RealHardware)
        Link->SetMSemExtV(value);
}

// An exception from one setter leaves the later outputs untouched; Execute's handler then covers
// them through ZeroAfterLinkError.
void TThreadTFEStart::ZeroSetPoints()
{
    SetFilA(0.0);
    SetSupV(0.0);
    SetExtV(0.0);
}

// Called while Execute handles an exception, so a further link error is swallowed here and the
// first one is what gets rethrown.
void TThreadTFEStart::ZeroAfterLinkError() noexcept
{
    // Each output on its own: one that fails again must not keep the others up.
    for (void (TThreadTFEStart::*set)(double) :
        { &TThreadTFEStart::SetFilA, &TThreadTFEStart::SetSupV, &TThreadTFEStart::SetExtV }) {
        try {
            if (Link)
                (this->*set)(0.0);
        } catch (const std::exception&) {
        }
    }
}

double TThreadTFEStart::GetTFEVacuum()
{
    // Without hardware the reading is constant, so VacuumGood and VacuumReady alone decide whether
    // a run passes its vacuum checks.
    return Ctx.RealHardware ? Link->GetGunVacuum() : 0.003;
}

double TThreadTFEStart::GetTFEEmission()
{
    // Zero without hardware means that neither emission branch of the initial start is taken.
    return Ctx.RealHardware ? Link->GetMSemEmiA() : 0.0;
}

bool TThreadTFEStart::IsVacuumGood()
{
    // Lower is better, and a reading equal to the limit is not yet good.
    return GetTFEVacuum() < VacuumGood;
}

bool TThreadTFEStart::IsTimeElapsed(int seconds, const QDateTime& since) const
{
    return IsSpanElapsed(seconds, since.msecsTo(Now()));
}

bool TThreadTFEStart::IsSpanElapsed(int seconds, int64_t elapsedMs) const
{
    // Without hardware the waits shrink to a tenth, at most 5 s: 20 s becomes 2 s, and both 60 s
    // and 300 s become 5 s.
    const int64_t limit = Ctx.RealHardware ? seconds : std::min(seconds / 10, 5);
    return elapsedMs > limit * 1000;
}

// Returns false only for a timeout. A stop returns true, so the caller's loop has to notice it
// through Terminated(). The bound counts from SequenceStart, not from this call, and in whole
// minutes: with 30 it gives up when 31 full minutes have passed.
bool TThreadTFEStart::WaitVacuumReady(int minutes)
{
    while (GetTFEVacuum() > VacuumReady) {
        if (Terminated())
            return true;
        if (SequenceStart.msecsTo(Now()) / 60000 > minutes)
            return false;
        Report(QStringLiteral("Wait Vacuum Ready"));
        (void)Wait(kPassMs);
    }
    return true;
}

// Two limits work here: a reading below VacuumGood passes at once, otherwise the wait lasts until
// the reading is no longer above VacuumReady.
bool TThreadTFEStart::CheckVacuum(int minutes)
{
    return IsVacuumGood() || WaitVacuumReady(minutes);
}

// The last step lands exactly on the limit, which ends the callers' "less than" loops without
// overshoot or a rounding remainder: from 0.95 with step 0.1 and limit 1.0 the result is 1.0, not
// 1.05.
double TThreadTFEStart::StepTo(double present, double limit, double step)
{
    const double next = present + step;
    return next < limit ? next : limit;
}

QString TThreadTFEStart::Value(double v)
{
    return Format(QStringLiteral("%6.3f"), { v });
}

// True means "carry on", not "stepped": with poor vacuum the output is held and the caller tries
// the same step again after its pause. False comes only when one hold has lasted
// kHoldLimitMinutes.
bool TThreadTFEStart::StepWhenGood(void (TThreadTFEStart::*set)(double), double next)
{
    if (IsVacuumGood()) {
        // A good reading ends the hold, so the limit applies to each unbroken spell of poor vacuum
        // and not to their sum.
        holdStart_ = QDateTime();
        (this->*set)(next);
        return true;
    }
    // Waiting for the vacuum here has its bound too.
    if (!holdStart_.isValid())
        holdStart_ = Now();
    return holdStart_.msecsTo(Now()) / 60000 < kHoldLimitMinutes;
}

// Repeats the body until the time is up; false means a stop or a body that gave up. The body must
// pause by itself, or the loop spins. Time is checked only between passes, so a long body
// stretches the wait.
bool TThreadTFEStart::TimedWait(int seconds, const std::function<bool()>& body)
{
    // Measured on the tick count: a time of day is dear to take at every pass
    // of a wait of hours, and it can be set back under a running start.
    const int64_t since = GetTickCount();
    while (!IsSpanElapsed(seconds, GetTickCount() - since)) {
        if (Terminated())
            return false;
        if (!body())
            return false;
    }
    return true;
}

// The frame around each start sequence. The link is opened before the try, so a failure to open it
// goes straight out without any zeroing. After that there are three ways out: a finished run keeps
// its outputs, a stop or vacuum timeout zeroes them, and an exception zeroes them one by one and
// is passed on.
void TThreadTFEStart::Execute()
{
    Finished = false;
    OpenLink();
    SequenceStart = Now();
    try {
        // The ramps count up from the stored set-points, so these and the real outputs must agree
        // at zero before the first step.
        ZeroSetPoints();
        (void)RunSequence();
    } catch (const std::exception&) {
        // The link failed: the source is not left half raised. The error
        // itself is shown by the worker frame.
        Finished = false;
        ZeroAfterLinkError();
        throw;
    }
    // The outputs are commanded down before the text is reported. A sequence that gave up without
    // a stop request did so on a vacuum limit, hence the two texts.
    if (!Finished) {
        ZeroSetPoints();
        Report(Terminated() ? QStringLiteral("Abort End") : QStringLiteral("Time Out (30 min). Vacuum Error"));
    }
}

// The value must be the member that the setter writes, since the loop sees progress only through
// it. A value already at or above the limit is left alone, never lowered. During a vacuum hold the
// same value is reported again at each pause.
bool TThreadTFEStart::RaiseWhenGood(double& value, void (TThreadTFEStart::*set)(double), double limit, double step,
    const QString& before, const QString& after, int64_t pauseMs)
{
    while (value < limit) {
        if (Terminated() || !StepWhenGood(set, StepTo(value, limit, step)))
            return false;
        Report(before + Value(value) + after);
        (void)Wait(pauseMs);
    }
    return true;
}

// Order matters here: the filament reaches its maker value first, then the suppressor, then the
// extractor; only then do filament and extractor go on to their targets.
bool TTFEQuickStart::RunSequence()
{
    Report(QStringLiteral("Quick Start "));
    // With MakerFilA at 2.3 the coarse steps end at 2.0 and the fine ones cover the rest; with 1.8
    // the coarse loop goes all the way and the fine loop does nothing.
    const double firstLimit = MakerFilA < kQuickFilLimit ? MakerFilA : kQuickFilLimit;
    while (FilA < firstLimit) {
        if (Terminated())
            return false;
        SetFilA(StepTo(FilA, firstLimit, FilStep));
        Report(QStringLiteral("Quick FilA ") + Value(FilA) + QStringLiteral(" (for 2.0A)"));
        // Checked after the step, so the new current stays on while the vacuum recovers.
        // RaiseWhenGood does it the other way round and checks before stepping.
        if (!CheckVacuum(30))
            return false;
        (void)Wait(kPassMs);
    }
    while (FilA < MakerFilA) {
        if (Terminated())
            return false;
        SetFilA(StepTo(FilA, MakerFilA, FilFineStep));
        Report(QStringLiteral("Quick FilA ") + Value(FilA) + QStringLiteral(" (for Default)"));
        if (!CheckVacuum(30))
            return false;
        (void)Wait(kPassMs);
    }
    if (!TimedWait(20, [this] {
            Report(QStringLiteral("Quick Wait 20Sec"));
            // Time spent waiting for the vacuum counts toward the 20 seconds.
            if (!CheckVacuum(120))
                return false;
            (void)Wait(kPassMs);
            return true;
        }))
        return false;
    if (!RaiseWhenGood(SupV, &TThreadTFEStart::SetSupV, MakerSupV, SupStep, QStringLiteral("Quick SupV"),
            QStringLiteral(" (for Default)"), kPassMs))
        return false;
    if (!RaiseWhenGood(ExtV, &TThreadTFEStart::SetExtV, MakerExtV, ExtStep, QStringLiteral("Quick ExtV "),
            QStringLiteral(" (for Default)"), kPassMs))
        return false;
    if (!RaiseWhenGood(FilA, &TThreadTFEStart::SetFilA, TargetFilA, FilFineStep, QStringLiteral("Quick FilA "),
            QStringLiteral(" (for Target)"), kPassMs))
        return false;
    if (!TimedWait(20, [this] {
            Report(QStringLiteral("Quick Wait 20Sec"));
            (void)Wait(kPassMs);
            return true;
        }))
        return false;
    if (!RaiseWhenGood(ExtV, &TThreadTFEStart::SetExtV, TargetExtV, ExtStep, QStringLiteral("Quick ExtV "),
            QStringLiteral(" (for Target)"), kPassMs))
        return false;
    // Execute discards the return value and looks at this flag; without it the outputs just raised
    // would be zeroed.
    Finished = true;
    Report(QStringLiteral("Quick End"));
    return true;
}

bool TThreadTFEStart::HeatFilamentAndSuppressor(
    const QString& firstFilament, const QString& makerFilament, const QString& suppressor)
{
    while (FilA < kFirstFilA) {
        if (Terminated())
            return false;
        SetFilA(StepTo(FilA, kFirstFilA, FilStep));
        Report(firstFilament + Value(FilA) + QStringLiteral(" (for 1.0A)"));
        if (!CheckVacuum(30))
            return false;
        (void)Wait(kPassMs);
    }
    while (FilA < MakerFilA) {
        if (Terminated())
            return false;
        // The minute comes before each step, so the filament also rests at the first-stage current
        // before it climbs further.
        if (!TimedWait(60, [this] {
                if (!CheckVacuum(30))
                    return false;
                (void)Wait(kPassMs);
                return true;
            }))
            return false;
        SetFilA(StepTo(FilA, MakerFilA, FilStep));
        Report(makerFilament + Value(FilA) + QStringLiteral(" (for Default)"));
        if (!CheckVacuum(30))
            return false;
    }
    if (!RaiseWhenGood(
            SupV, &TThreadTFEStart::SetSupV, MakerSupV, SupStep, suppressor, QStringLiteral(" (for Default)"), kPassMs))
        return false;
    return true;
}

bool TTFENormalStart::RunSequence()
{
    Report(QStringLiteral("Normal Start "));
    if (!HeatFilamentAndSuppressor(
            QStringLiteral("Normal FilA"), QStringLiteral("Normal FilA "), QStringLiteral("Normal SupV ")))
        return false;
    if (!RaiseWhenGood(ExtV, &TThreadTFEStart::SetExtV, MakerExtV, ExtFineStep, QStringLiteral("Normal ExtV "),
            QStringLiteral(" (for Default)"), kNormalExtPauseMs))
        return false;
    if (!RaiseWhenGood(FilA, &TThreadTFEStart::SetFilA, TargetFilA, FilFineStep, QStringLiteral("Normal FilA "),
            QStringLiteral(" (for Target)"), kPassMs))
        return false;
    if (!TimedWait(20, [this] {
            Report(QStringLiteral("Normal Wait 20Sec"));
            (void)Wait(kPassMs);
            return true;
        }))
        return false;
    if (!RaiseWhenGood(ExtV, &TThreadTFEStart::SetExtV, TargetExtV, ExtFineStep, QStringLiteral("Normal ExtV "),
            QStringLiteral(" (for Target)"), kNormalExtPauseMs))
        return false;
    Finished = true;
    Report(QStringLiteral("Normal End"));
    return true;
}

bool TTFEInitialStart::RunSequence()
{
    Report(QStringLiteral("Initial Start "));
    if (!HeatFilamentAndSuppressor(
            QStringLiteral("Initial FilA"), QStringLiteral("Initial FilA"), QStringLiteral("Initial SupV")))
        return false;
    while (ExtV < kInitialExtLimit) {
        if (Terminated() || !StepWhenGood(&TThreadTFEStart::SetExtV, StepTo(ExtV, kInitialExtLimit, ExtStep)))
            return false;
        Report(QStringLiteral("Initial Ext") + Value(ExtV) + QStringLiteral(" (for 0.5KV)"));
        if (GetTFEEmission() > kEmissionOver) {
            Report(QStringLiteral("Emission Over 1.0uA"));
            // The extractor stays at the voltage that gave this emission, and the ramp to
            // MakerExtV below goes on from there.
            break;
        }
        (void)Wait(kPassMs);
    }
    if (!TimedWait(300, [this] {
            (void)Wait(kPassMs);
            Report(QStringLiteral("Wait 5 min"));
            return true;
        }))
        return false;
    // The reference is the emission after the rest plus 5 uA. From 0.8 it is 5.8; a reading of 6.0
    // starts another five-minute rest, and if it still reads 6.0 afterwards the next reference is
    // 11.0.
    double reference = GetTFEEmission() + kEmissionRise;
    while (ExtV < MakerExtV) {
        if (Terminated() || !StepWhenGood(&TThreadTFEStart::SetExtV, StepTo(ExtV, MakerExtV, ExtFineStep)))
            return false;
        Report(QStringLiteral("Initial Ext") + Value(ExtV) + QStringLiteral(" (for Default)"));
        if (GetTFEEmission() > reference) {
            if (!TimedWait(300, [this] {
                    (void)Wait(kPassMs);
                    Report(QStringLiteral("Wait 5 min. (Emission Increse 5uA)"));
                    return true;
                }))
                return false;
            // Read again after the rest, so that the next rise is measured from the settled
            // emission and not from the peak.
            reference = GetTFEEmission() + kEmissionRise;
        } else {
            (void)Wait(kPassMs);
        }
        (void)Wait(kInitialExtPauseMs);
    }
    if (!RaiseWhenGood(FilA, &TThreadTFEStart::SetFilA, TargetFilA, FilFineStep, QStringLiteral("Initial FilA"),
            QStringLiteral(" (for Target)"), kPassMs))
        return false;
    if (!TimedWait(20, [this] {
            Report(QStringLiteral("Normal Wait 20Sec"));
            (void)Wait(kPassMs);
            return true;
        }))
        return false;
    if (!RaiseWhenGood(ExtV, &TThreadTFEStart::SetExtV, TargetExtV, ExtFineStep, QStringLiteral("Initial Ext"),
            QStringLiteral(" (for Target)"), kInitialExtPauseMs))
        return false;
    Finished = true;
    Report(QStringLiteral("Initial End"));
    return true;
}

// ---------------------------------------------------------------- shutdown

TTFEShutDown::TTFEShutDown(const TMGSThreadContext& context, const TTFEData& data, TLabel* statusControl)
    : TTFEWorker(context, statusControl)
    , FilA(data.TargetFilA)
{
}

void TTFEShutDown::SetFilA(double value)
{
    FilA = value;
    // A step can take the value below zero; the link is given zero instead.
    if (Ctx.RealHardware)
        Link->SetMSemFilA(std::max(value, 0.0));
}

void TTFEShutDown::Execute()
{
    OpenLink();
    try {
        // The filament comes down from where it is: starting from the
        // target would first raise a filament that is low or off.
        if (Ctx.RealHardware)
            FilA = Link->GetMSemFilA();
        RunDown();
    } catch (const std::exception&) {
        // A second failure is swallowed here so that the rethrow below passes on the original
        // error.
        try {
            if (Ctx.RealHardware)
                Link->SetMSemFilA(0.0);
        } catch (const std::exception&) {
        }
        throw;
    }
}

// Each range has its own step size, and a filament that is already low skips the upper loops. A
// stop returns at once, leaving the current where it is and "Shutdown End" unreported.
void TTFEShutDown::RunDown()
{
    while (FilA > SlowLimit) {
        if (Terminated())
            return;
        SetFilA(FilA - SlowStep);
        Report(QStringLiteral("Slow Down FilA ") + Format(QStringLiteral("%6.3f"), { FilA }));
        (void)Wait(kPassMs);
    }
    while (FilA > MiddleLimit) {
        if (Terminated())
            return;
        SetFilA(FilA - MiddleStep);
        Report(QStringLiteral("Middle Down FilA ") + Format(QStringLiteral("%6.3f"), { FilA }));
        (void)Wait(kPassMs);
    }
    while (FilA > 0.0) {
        if (Terminated())
            return;
        // The last step goes to exactly zero: at 0.05 with a step of 0.1 the filament is switched
        // to 0, not to -0.05.
        if (FilA - FastStep > 0.0) {
            SetFilA(FilA - FastStep);
            Report(QStringLiteral("Fast Down FilA ") + Format(QStringLiteral("%6.3f"), { FilA }));
            (void)Wait(kPassMs);
        } else {
            SetFilA(0.0);
            break;
        }
    }
    Report(QStringLiteral("Shutdown End"));
}

// ---------------------------------------------------------------- acceleration

TThreadTFEAccOn::TThreadTFEAccOn(const TMGSThreadContext& context, TLabel* statusControl, double targetAccV)
    : TTFEWorker(context, statusControl)
    , TargetAccV(targetAccV)
{
}

void TThreadTFEAccOn::SetAcc(double value)
{
    AccV = value;
    Link->SetMSemAccV(-value);
}

bool TThreadTFEAccOn::RunRamp()
{
    OpenLink();
    // The read-back is negative, so it is turned positive and cut to a tenth: -4.97 gives 4.9.
    // Cutting instead of rounding keeps the ramp from starting above the present voltage.
    AccV = std::trunc(-Link->GetMSemAccV() * 10.0) / 10.0;
    // Downwards there is no ramp; the target is set in one move.
    if (AccV > TargetAccV) {
        SetAcc(TargetAccV);
    } else {
        while (AccV < TargetAccV) {
            if (Terminated())
                return false;
            const double next = std::min(AccV + AccStep, TargetAccV);
            SetAcc(next);
            Report(QStringLiteral("Set Acc ") + FloatToStr(next));
            // A stop during the pause after the last step also counts as not completed, although
            // the target was already set.
            if (!Wait(kStepMs))
                return false;
        }
    }
    // The J-type column has no scan modes of its own to settle.
    if (!Ctx.JSEM) {
        // Normal mode must come last, as it is the one left selected. A stopped ramp returns
        // before this point.
        Link->SetMSemScanModeCLAlign();
        Link->SetMSemScanModeNormal();
    }
    return true;
}

void TThreadTFEAccOn::Execute()
{
    (void)RunRamp();
    Report(kAccFinish);
}

TThreadTFEAccAndCLOn::TThreadTFEAccAndCLOn(
    const TMGSThreadContext& context, TLabel* statusControl, double targetAccV, double targetCL1)
    : TThreadTFEAccOn(context, statusControl, targetAccV)
    , TargetCL1(targetCL1)
{
}

// CL1 follows the acceleration at the same positive value, set after it.
void TThreadTFEAccAndCLOn::SetAcc(double value)
{
    TThreadTFEAccOn::SetAcc(value);
    Link->SetJSemCL1(value);
}

void TThreadTFEAccAndCLOn::Execute()
{
    // With a CL1 target of 12 and a ramp stopped at 5, CL1 becomes 5 plus the margin, or 12 if
    // that is lower.
    const bool completed = RunRamp();
    // CL1 is set also after a stop, but never far above the acceleration the
    // ramp reached.
    if (Link)
        Link->SetJSemCL1(completed ? TargetCL1 : std::min(TargetCL1, AccV + kStoppedCL1Margin));
    Report(kAccFinish);
}
