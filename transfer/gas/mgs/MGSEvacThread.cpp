// The injector and line evacuations on their workers.
#include <QLoggingCategory>

#include "foundation/link/KyrCom.h"
#include "foundation/windows/ServiceConstants.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/MGSCtrl.h"
#include "transfer/gas/mgs/MGSThreads.h"
#include "transfer/gas/mgs/MGSValves.h"

Q_LOGGING_CATEGORY(lcMGSEvac, "kyr.transfer.mgs.evac")

TMGSEvacThread::TMGSEvacThread(const TMGSThreadContext& context, int32_t waitTime, int32_t channel)
    : TMGSThread(context)
    , WaitTime(waitTime)
{
    // A channel is taken over on the MGS2 and MGS3 systems and within 0..4; otherwise Channel
    // keeps its initial value. The valve methods treat anything outside 1..4 as the single common
    // valve.
    if ((Ctx.MGS2 || Ctx.MGS3) && channel >= 0 && channel <= 4)
        Channel = channel;
}

// ---------------------------------------------------------------- channel valves

void TMGSEvacThread::OpenGasValve()
{
    if (Channel >= 1 && Channel <= 4) {
        mgs::OpenGas4ch(*Link, Channel, true);
        // The count belongs to the control object and not to this worker, so the update is posted.
        // The valve number is copied into the call, which therefore does not depend on this thread
        // object, and the control may be gone by the time it runs.
        if (Ctx.MGS2) {
            const int valve = Channel;
            Post([valve] {
                if (TMGSCtrl* state = CurrentMGSCtrl())
                    state->setValveCounter(valve, state->ValveCount[static_cast<size_t>(valve - 1)] + 1);
            });
        }
    } else {
        Link->OpenMGSGas(true);
    }
}

void TMGSEvacThread::CloseGasValve()
{
    if (Channel >= 1 && Channel <= 4)
        mgs::OpenGas4ch(*Link, Channel, false);
    else
        Link->OpenMGSGas(false);
}

bool TMGSEvacThread::IsGasValveOpen()
{
    return Channel >= 1 && Channel <= 4 ? mgs::IsGas4chOpen(*Link, Channel) : Link->IsMGSGasOpen();
}

void TMGSEvacThread::OpenEvacValve()
{
    if (Channel >= 1 && Channel <= 4)
        mgs::OpenEvac4ch(*Link, Channel, true);
    else
        Link->OpenMGSVEvac(true);
}

void TMGSEvacThread::CloseEvacValve()
{
    if (Channel >= 1 && Channel <= 4)
        mgs::OpenEvac4ch(*Link, Channel, false);
    else
        Link->OpenMGSVEvac(false);
}

bool TMGSEvacThread::IsEvacValveOpen()
{
    return Channel >= 1 && Channel <= 4 ? mgs::IsEvac4chOpen(*Link, Channel) : Link->IsMGSVEvacOpen();
}

// Sends one close command to each valve that reports open and does not wait for the result, so
// that winding up cannot hang.
void TMGSEvacThread::CloseChannelValves()
{
    if (IsGasValveOpen())
        CloseGasValve();
    if (IsEvacValveOpen())
        CloseEvacValve();
}

// After each command the loop starts over, so V1 must report closed before the SEM gate is
// commanded. Both valves share the 20 tries. The method returns nothing, so callers notice a stop
// at their own next check.
void TMGSEvacThread::CloseColumnValves()
{
    TKyrCom& k = *Link;
    for (int count = 0; count < 20;) {
        if (Terminated())
            return;
        ShowStep(QStringLiteral("V1 Close"));
        if (k.IsIGValveOpen()) {
            k.OpenIGValve(false);
            Pause(1000);
            ++count;
            continue;
        }
        ShowStep(QStringLiteral("SEM Gate Close"));
        if (k.IsSEFEValveOpen()) {
            k.OpenSEFEValve(false);
            Pause(1000);
            ++count;
            continue;
        }
        break;
    }
}

// ---------------------------------------------------------------- body

void TMGSEvacThread::Execute()
{
    Done = false;
    OpenLink();
    Link->SetValveWork(true);
    Link->GisCtrlMode = Ctx.GisControl;
    // RunEvac returns nothing; Stopped tells afterwards whether it finished, was terminated or
    // gave up on a stall.
    RunEvac();
    if (Stopped()) {
        EndUnfinished();
    } else {
        PowerRecover();
        Done = true;
    }
    Link->SetValveWork(false);
}

// After a stall power is restored, after a termination it is not. The channel valves are closed in
// both cases.
void TMGSEvacThread::EndUnfinished()
{
    CloseChannelValves();
    if (Aborted && !Terminated())
        PowerRecover();
}

TMGSEvacThread::StallClock TMGSEvacThread::StartStallClock(int64_t limitMs)
{
    return { GetTickCount(), limitMs };
}

void TMGSEvacThread::Progressed(StallClock& clock)
{
    clock.Since = GetTickCount();
}

// Measures the time since the last progress and not the length of the step. With a limit of 30000
// and progress noted at 12000, it trips once the clock passes 42000.
bool TMGSEvacThread::Stalled(const StallClock& clock)
{
    if (GetTickCount() - clock.Since <= clock.LimitMs)
        return false;
    // Taken before ShowStep puts up the stall text, so the message and the log name the step that
    // hung.
    const QString step = StepText;
    const int32_t seconds = static_cast<int32_t>(clock.LimitMs / 1000);
    ShowStep(Format(QStringLiteral("%s Stalled: no progress for %d sec"), { step, seconds }));
    qCWarning(lcMGSEvac).noquote() << "multi-gas step" << step << "made no progress for" << seconds << "s; given up";
    Post([step, seconds] {
        MessageDlg(Format(QStringLiteral("M.G.S. sequence stopped: \"%s\" made no progress for %d sec.\r\n"
                                         "The gas and evacuation valves are closed."),
                       { step, seconds }),
            TMsgDlgType::mtError, mbOK);
    });
    // This lets the callers tell a stall from a termination; whoever gets true has to leave the
    // sequence.
    Aborted = true;
    return true;
}

namespace
{
int openLineCount(TKyrCom& k)
{
    int open = 0;
    for (int line = 1; line <= 5; ++line)
        open += mgs::IsLineOpen(k, line) ? 1 : 0;
    return open;
}
} // namespace

// Closes the lines and column valves, raises the nozzle, pumps through the open gas and evacuation
// valves for WaitTime, closes both and waits for the vacuum. Each phase that waits on hardware has
// its own stall clock, and any failure returns early with the valves as they stand.
void TMGSEvacThread::RunEvac()
{
    TKyrCom& k = *Link;
    ShowStep(QStringLiteral("EvacStart"));

    // Each line that closes is progress.
    StallClock clock = StartStallClock(kStallLimitMs);
    // Progress means falling below the lowest count so far. With two lines open the first closing
    // gives 1 and restarts the clock; a line that opens and closes again gets back to 1 and does
    // not, so a fluttering valve still runs into the limit.
    int fewestOpen = openLineCount(k);
    for (;;) {
        if (Stopped())
            return;
        bool closed = false;
        for (int line = 1; line <= 5 && !closed; ++line) {
            ShowStep(QStringLiteral("Line %1 Close").arg(mgs::LineLetter(line)));
            if (mgs::IsLineOpen(k, line)) {
                mgs::OpenLine(k, line, false);
                Pause(500);
                closed = true;
            }
        }
        // The phase ends when a full pass finds no line open, so a line that ignored its command
        // is tried again.
        if (!closed)
            break;
        if (const int open = openLineCount(k); open < fewestOpen) {
            fewestOpen = open;
            Progressed(clock);
        }
        if (Stalled(clock))
            return;
    }

    // Each column valve that closes is progress.
    clock = StartStallClock(kStallLimitMs);
    // Counts 0 to 2 open valves for the same lowest-so-far rule as with the lines.
    const auto openColumnValves = [&k] { return (k.IsIGValveOpen() ? 1 : 0) + (k.IsSEFEValveOpen() ? 1 : 0); };
    int fewestColumnOpen = openColumnValves();
    for (;;) {
        if (Stopped())
            return;
        ShowStep(QStringLiteral("V1 Close"));
        if (k.IsIGValveOpen()) {
            k.OpenIGValve(false);
            Pause(1000);
        } else if (k.IsSEFEValveOpen()) {
            k.OpenSEFEValve(false);
            Pause(500);
        } else {
            break;
        }
        if (const int open = openColumnValves(); open < fewestColumnOpen) {
            fewestColumnOpen = open;
            Progressed(clock);
        }
        if (Stalled(clock))
            return;
    }

    // The nozzle is either down or up, so there is no partial progress to note and the clock runs
    // through.
    clock = StartStallClock(kStallLimitMs);
    for (;;) {
        if (Stopped())
            return;
        ShowStep(QStringLiteral("Gas Gun UP"));
        if (!k.IsMGSNozzleDown())
            break;
        k.LowerMGSNozzle(false);
        Pause(1000);
        if (Stalled(clock))
            return;
    }

    // Each valve step repeats until the valve reports its new position; a
    // valve that never gets there makes no progress.
    auto valveStep = [&](const QString& text, const std::function<bool()>& reached, const std::function<void()>& act,
                         int64_t pauseMs) {
        const StallClock stepClock = StartStallClock(kStallLimitMs);
        for (;;) {
            if (Stopped())
                return false;
            ShowStep(text);
            // The position is tested before acting, so a valve already there gets no command and
            // no pause.
            if (reached())
                return true;
            act();
            Pause(pauseMs);
            if (Stalled(stepClock))
                return false;
        }
    };
    if (!valveStep(QStringLiteral("Gas Valve Open"), [&] { return IsGasValveOpen(); }, [&] { OpenGasValve(); }, 1000))
        return;
    // Opens after the gas valve and closes after it too, so the evacuation valve is open for as
    // long as both are needed during WaitTime.
    if (!valveStep(QStringLiteral("Evac Valve Open"), [&] { return IsEvacValveOpen(); }, [&] { OpenEvacValve(); }, 1000))
        return;

    ShowStep(Format(QStringLiteral("%d sec Wait"), { WaitTime }));
    if (!WaitSeconds(WaitTime))
        return;

    if (!valveStep(QStringLiteral("Gas Valve Close"), [&] { return !IsGasValveOpen(); }, [&] { CloseGasValve(); }, 500))
        return;
    if (!valveStep(QStringLiteral("Evav Valve Close"), [&] { return !IsEvacValveOpen(); }, [&] { CloseEvacValve(); }, 500))
        return;

    // The chamber pumping down (its pressure falling by a tenth below the
    // best reading so far) is progress.
    ShowStep(QStringLiteral("Wait Vacuume Ready"));
    // The pump-down has its own limit. From a best reading of 100 a value of 95 is no progress,
    // while 89 is and becomes the new best; the next must fall below 80.1. A slow fall adds up,
    // because the best value stays until it is beaten by a tenth.
    clock = StartStallClock(kVacuumStallLimitMs);
    double best = k.GetVacuumPressure();
    while (k.IsVacuumNotReady()) {
        if (Stopped())
            return;
        Pause(100);
        if (const double p = k.GetVacuumPressure(); p < best * 0.9) {
            best = p;
            Progressed(clock);
        }
        if (Stalled(clock))
            return;
    }
    ShowStep(QStringLiteral("Interlock Reset"));
    k.PulseInterlockReset();
    Pause(100);
    k.PulseInterlockReset();
    ShowStep(QStringLiteral("Evac Normal Finish"));
}

// Does nothing unless RecoverPower is set. A negative ApTableNo means there is no aperture to
// select; 0 is a valid number and is selected.
void TMGSEvacThread::PowerRecover()
{
    if (!RecoverPower)
        return;
    TKyrCom& k = *Link;
    ShowStep(QStringLiteral("Power Recover"));
    servicewindow::SwitchOnAutoUnits(k, Ctx.PowerRecover);
    if (Ctx.JSEM) {
        k.SetJSemCL2Power(true);
        k.SetJSemACLPower(true);
        k.SetJSemVIntPower(true);
    }
    if (Ctx.ApTableNo >= 0)
        k.SelectAperture(Ctx.ApTableNo);
}

// ---------------------------------------------------------------- line evacuation

TMGSLineEvacThread::TMGSLineEvacThread(const TMGSThreadContext& context, int32_t waitTime, int32_t vgWaitTime,
    uint8_t line)
    : TMGSEvacThread(context, waitTime, 0)
    , Line(line)
    , VGWaitTime(vgWaitTime)
{
}

void TMGSLineEvacThread::Execute()
{
    Done = false;
    OpenLink();
    Link->SetValveWork(true);
    Link->GisCtrlMode = Ctx.GisControl;
    TKyrCom& k = *Link;
    RunLineEvac();
    // Testing for termination is enough, because the steps of RunLineEvac count their tries and
    // use no stall clock that could abort the run.
    if (Terminated()) {
        // A stopped run closes the VG valve first and then the lines that report open, asking the
        // hardware and not relying on how far the sequence got.
        if (k.IsMGSVEvacOpen()) {
            k.OpenMGSVEvac(false);
            Pause(1000);
        }
        for (int line = 1; line <= 5; ++line) {
            if (mgs::IsLineOpen(k, line))
                mgs::OpenLine(k, line, false);
        }
        if (k.IsMGSLine6Open())
            k.OpenMGSLine6(false);
        if (k.IsMGSLine7Open())
            k.OpenMGSLine7(false);
        if (k.IsMGSStatus102On())
            k.OpenMGSLine6(false);
    } else {
        PowerRecover();
        Done = true;
    }
    Link->SetValveWork(false);
}

// Opens the VG valve, waits VGWaitTime, opens the line's evacuation valve, waits WaitTime, then
// closes in reverse order. A step that uses up its tries goes on to the next one.
void TMGSLineEvacThread::RunLineEvac()
{
    TKyrCom& k = *Link;
    ShowStep(QStringLiteral("Line Evac Start"));
    // A stop while the valves close ends the run at the next step's check.
    CloseColumnValves();
    for (int round = 0; round < 20; ++round) {
        if (Terminated())
            return;
        ShowStep(QStringLiteral("VG Valve Open"));
        if (k.IsMGSVEvacOpen())
            break;
        k.OpenMGSVEvac(true);
        Pause(1000);
    }
    ShowStep(Format(QStringLiteral("%d sec Wait"), { VGWaitTime }));
    if (!WaitSeconds(VGWaitTime))
        return;
    // Each try counts 0.5 for its 500 ms, so 20 allows 40 tries. A line outside 1..5 opens no
    // evacuation valve, but both waits still run.
    for (double count = 0; count < 20;) {
        if (Terminated())
            return;
        if (Line < 1 || Line > 5)
            break;
        ShowStep(QStringLiteral("Line %1 Evac Open").arg(mgs::LineLetter(Line)));
        if (mgs::IsEvac4chOpen(k, Line))
            break;
        mgs::OpenEvac4ch(k, Line, true);
        Pause(500);
        count += 0.5;
    }
    ShowStep(Format(QStringLiteral("%d sec Wait"), { WaitTime }));
    if (!WaitSeconds(WaitTime))
        return;
    // Closes any open evacuation valve, not just that of Line. Numbers run to 5 because they stand
    // for lines here, whereas Channel ends at 4. After each command the search restarts at 1.
    for (int count = 0; count < 20;) {
        if (Terminated())
            return;
        bool closed = false;
        for (int valve = 1; valve <= 5 && !closed; ++valve) {
            ShowStep(QStringLiteral("Line %1 Evac Close").arg(mgs::LineLetter(valve)));
            if (mgs::IsEvac4chOpen(k, valve)) {
                mgs::OpenEvac4ch(k, valve, false);
                Pause(1000);
                ++count;
                closed = true;
            }
        }
        if (!closed)
            break;
    }
    // The VG valve closes last, after the evacuation valves have had their tries.
    for (int count = 0; count < 20 && !Terminated();) {
        ShowStep(QStringLiteral("VG Valve Close"));
        if (!k.IsMGSVEvacOpen())
            break;
        k.OpenMGSVEvac(false);
        Pause(1000);
        ++count;
    }
}
