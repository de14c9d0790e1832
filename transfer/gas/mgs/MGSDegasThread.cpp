// The degassings on their workers: a line's gas or the reservoir's W gas, and
// the degassing that first flushes the line with a raised flow.
#include <memory>

#include "columns/can/ZSEMCanIF.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "transfer/gas/mgs/MGSThreads.h"
#include "transfer/gas/mgs/MGSValves.h"

namespace
{
constexpr int64_t kV3LimitMs = 10000;
// Tries per valve step. When they run out the step ends without a message and the sequence goes
// on, unlike the steps in RunEvac, which abort on a stall.
constexpr int kRounds = 20;
} // namespace

TMGSDegasThread::TMGSDegasThread(const TMGSThreadContext& context, int32_t waitTime, int32_t degasTime,
    uint8_t gasLine, int32_t channel)
    : TMGSEvacThread(context, waitTime, channel)
    , DegasTime(degasTime)
    , GasLine(gasLine)
{
}

// Comes before OpenLink and talks to the CAN side alone. True means the valve is closed or there
// is none to close; false makes Execute return before any gas valve is touched.
bool TMGSDegasThread::SeparationValveGuard()
{
    // A copy of the shared pointer keeps the object alive for the whole wait on this worker.
    const std::shared_ptr<TCANCom> can = Ctx.Can;
    if (!Ctx.ASEM || !can || !can->V3Open.load())
        return true;
    const int64_t start = GetTickCount();
    // While EHTOn is set no close command is sent; the loop below then just waits for V3Open to
    // drop.
    if (!can->EHTOn.load()) {
        can->SetValveV3(false);
        Sleep(500);
    }
    while (can->V3Open.load()) {
        // The limit counts from before the 500 ms sleep. A stop request also returns false, but
        // without the message.
        if (GetTickCount() - start > kV3LimitMs) {
            Post([] {
                Beep();
                MessageDlg(QStringLiteral("Separation Valve Close Failure !!"), TMsgDlgType::mtError, mbOK);
            });
            return false;
        }
        if (Terminated())
            return false;
        Sleep(kV3PollMs);
    }
    return true;
}

void TMGSDegasThread::Execute()
{
    Done = false;
    if (!SeparationValveGuard())
        return;
    OpenLink();
    // SetValveWork stays on for the whole sequence, so every path after this point has to reach
    // the call that switches it off.
    Link->SetValveWork(true);
    Link->GisCtrlMode = Ctx.GisControl;
    if (!Ctx.MGS3 && GasLine != 6 && WaitTime > 0)
        RunEvac();
    DegasAfterEvac();
    Link->SetValveWork(false);
}

// The common end of both degassing threads. An evacuation that was stopped or stalled must not be
// followed by gas, so it is wound up here before any degassing starts.
void TMGSDegasThread::DegasAfterEvac()
{
    if (Stopped()) {
        EndUnfinished();
        return;
    }
    if (GasLine == 6)
        RunReservoirDegas();
    else
        RunDegas();
    if (!Terminated() && Done)
        PowerRecover();
    else if (IsGasValveOpen())
        CloseGasValve();
}

// The position is read before the command, so a nozzle already up costs neither a command nor a
// pause.
void TMGSDegasThread::RaiseNozzle()
{
    for (int round = 0; round < kRounds; ++round) {
        if (Terminated())
            return;
        ShowStep(QStringLiteral("Gas Gun UP"));
        if (!Link->IsMGSNozzleDown())
            return;
        Link->LowerMGSNozzle(false);
        Pause(1000);
    }
}

void TMGSDegasThread::OpenGunEvacValves()
{
    for (int round = 0; round < kRounds; ++round) {
        if (Terminated())
            return;
        ShowStep(QStringLiteral("Evac Valve Open"));
        // Both valves must report open; if one lags, the common command goes out again to both.
        if (Link->IsMGSGunEvacV1Open() && Link->IsMGSGunEvacV2Open())
            return;
        Link->OpenMGSGunVEvac0(true);
        Pause(1000);
    }
}

void TMGSDegasThread::CloseGunEvacValves()
{
    for (int round = 0; round < kRounds; ++round) {
        if (Terminated())
            return;
        ShowStep(QStringLiteral("Evac Valve Close"));
        if (!Link->IsMGSGunEvacV1Open() && !Link->IsMGSGunEvacV2Open())
            return;
        Link->OpenMGSGunVEvac0(false);
        Pause(1000);
    }
}

// Tests the vacuum once and does not wait for it, unlike FinishAtVacuum. The callers give up their
// sequence on false, before they open the line.
bool TMGSDegasThread::ResetInterlock()
{
    if (Link->IsVacuumNotReady()) {
        ShowStep(QStringLiteral("Interlock Error"));
        return false;
    }
    ShowStep(QStringLiteral("Interlock Reset"));
    Link->PulseInterlockReset();
    Pause(100);
    Link->PulseInterlockReset();
    return true;
}

// A try takes 500 ms and counts 0.5, so kRounds of 20 allows 40 tries in about 20 s. A line
// outside 1..5 returns without opening anything.
void TMGSDegasThread::OpenDegasLine()
{
    for (double count = 0; count < kRounds;) {
        if (Terminated())
            return;
        if (GasLine < 1 || GasLine > 5)
            return;
        ShowStep(QStringLiteral("Line %1 Open").arg(mgs::LineLetter(GasLine)));
        if (mgs::IsLineOpen(*Link, GasLine))
            return;
        mgs::OpenLine(*Link, GasLine, true);
        Pause(500);
        count += 0.5;
    }
}

// Sets Done when the vacuum is ready. On a stop or a timeout it returns without touching Done, and
// the interlock is not pulsed.
void TMGSDegasThread::FinishAtVacuum(const QString& finishText)
{
    ShowStep(QStringLiteral("Wait Vacuume Ready"));
    for (int step = 0;; ++step) {
        if (!Link->IsVacuumNotReady()) {
            ShowStep(QStringLiteral("Interlock Reset"));
            Link->PulseInterlockReset();
            Pause(100);
            Link->PulseInterlockReset();
            ShowStep(finishText);
            Done = true;
            return;
        }
        if (Terminated())
            return;
        Pause(100);
        // Step runs from 0 to 200, which makes 201 pauses of 100 ms.
        if (step + 1 > 200) // 20 s
            return;
    }
}

// The gas valve opens first and the line after the interlock reset; at the end the lines close
// before the gas valve. An early return leaves the valves as they are, and DegasAfterEvac deals
// with the gas valve.
void TMGSDegasThread::RunDegas()
{
    TKyrCom& k = *Link;
    ShowStep(QStringLiteral("Degas Start"));
    CloseColumnValves();
    RaiseNozzle();
    if (Ctx.MGS3)
        OpenGunEvacValves();
    for (int round = 0; round < kRounds; ++round) {
        if (Terminated())
            return;
        ShowStep(QStringLiteral("Gas Valve Open"));
        if (IsGasValveOpen())
            break;
        OpenGasValve();
        Pause(1000);
    }
    // This wait stands in for the evacuation that TMGSDegasThread::Execute skips on MGS3: gas
    // valve and gun evacuation valves are open together, and the latter close again before the
    // line opens.
    if (Ctx.MGS3) {
        ShowStep(Format(QStringLiteral("%d sec Wait"), { WaitTime }));
        if (!WaitSeconds(WaitTime))
            return;
    }
    if (!ResetInterlock())
        return;
    if (Ctx.MGS3)
        CloseGunEvacValves();
    OpenDegasLine();
    ShowStep(Format(QStringLiteral("%d sec Wait"), { DegasTime }));
    if (!WaitSeconds(DegasTime))
        return;
    for (int count = 0; count < kRounds;) {
        if (Terminated())
            return;
        bool closed = false;
        for (int line = 1; line <= 5 && !closed; ++line) {
            ShowStep(QStringLiteral("Line %1 Close").arg(mgs::LineLetter(line)));
            if (mgs::IsLineOpen(k, line)) {
                mgs::OpenLine(k, line, false);
                Pause(1000);
                ++count;
                closed = true;
            }
        }
        if (!closed)
            break;
    }
    ShowStep(QStringLiteral("Gas Valve Close"));
    for (int round = 0; round < kRounds; ++round) {
        if (Terminated())
            return;
        if (!IsGasValveOpen())
            break;
        CloseGasValve();
        Pause(1000);
    }
    if (Ctx.MGS3)
        OpenGunEvacValves();
    FinishAtVacuum(QStringLiteral("Degas Normal Finish"));
}

void TMGSDegasThread::RunReservoirDegas()
{
    TKyrCom& k = *Link;
    ShowStep(QStringLiteral("W Degas Start"));
    CloseColumnValves();
    RaiseNozzle();
    if (Ctx.MGS3)
        CloseGunEvacValves();
    // Channels 1 to 4 use their four-channel valve. For any other channel IsGasValveOpen would
    // read the common gas valve, so the W gas valve is addressed directly.
    const bool wValve = Channel < 1 || Channel > 4;
    for (int count = 0; count < kRounds; ++count) {
        if (Terminated())
            return;
        ShowStep(QStringLiteral("Gas Valve Open"));
        if (wValve ? k.IsMGSWGasOpen() : IsGasValveOpen())
            break;
        if (wValve)
            k.OpenMGSWGas(true);
        else
            OpenGasValve();
        Pause(1000);
    }
    // The reservoir's degassing time is fixed.
    DegasTime = 10;
    ShowStep(Format(QStringLiteral("%d sec Wait"), { DegasTime }));
    if (!WaitSeconds(DegasTime))
        return;
    ShowStep(QStringLiteral("Gas Valve Close"));
    for (int count = 0; count < kRounds; ++count) {
        if (Terminated())
            return;
        if (wValve ? !k.IsMGSWGasOpen() : !IsGasValveOpen())
            break;
        if (wValve)
            k.OpenMGSWGas(false);
        else
            CloseGasValve();
        Pause(1000);
    }
    if (Ctx.MGS3)
        OpenGunEvacValves();
    FinishAtVacuum(QStringLiteral("Reservoir Degas Normal Finish"));
}

// ---------------------------------------------------------------- gas-flow degas

TMGSGasFlowDegasThread::TMGSGasFlowDegasThread(const TMGSThreadContext& context, int32_t waitTime, int32_t degasTime,
    int32_t flowTime, double flowRate, uint8_t gasLine, int32_t channel)
    : TMGSDegasThread(context, waitTime, degasTime, gasLine, channel)
    , FlowTime(flowTime)
    , FlowRate(flowRate)
{
}

void TMGSGasFlowDegasThread::Execute()
{
    Done = false;
    // A raised flow needs the gas of the line; without one nothing is done.
    const bool flows = GasLine != 6 && FlowTime > 0;
    // The range test must come before the lookup, because LineFlow is indexed by the line number
    // itself. A negative flow marks a line without gas. The refusal comes before the link is
    // opened, so no valve has moved.
    if (flows && (GasLine < 1 || GasLine > 5 || Ctx.LineFlow[GasLine] < 0)) {
        ShowStep(QStringLiteral("No Gas On Line %1: Gas Flow Degas Refused").arg(GasLine));
        return;
    }
    if (!SeparationValveGuard())
        return;
    OpenLink();
    Link->SetValveWork(true);
    Link->GisCtrlMode = Ctx.GisControl;
    TKyrCom& k = *Link;
    if (flows)
        RunGasFlow();
    // A stop skips the evacuation and degassing and closes the gas valve and any open line.
    if (Terminated()) {
        if (IsGasValveOpen())
            CloseGasValve();
        for (int line = 1; line <= 5; ++line) {
            if (mgs::IsLineOpen(k, line)) {
                mgs::OpenLine(k, line, false);
                ShowStep(QStringLiteral("Line %1 Close").arg(mgs::LineLetter(line)));
            }
        }
    } else {
        // RunGasFlow leaves its line and gas valve open; RunEvac closes the line first and finds
        // the gas valve already in place.
        if (GasLine != 6 && WaitTime > 0)
            RunEvac();
        DegasAfterEvac();
    }
    Link->SetValveWork(false);
}

void TMGSGasFlowDegasThread::RunGasFlow()
{
    ShowStep(QStringLiteral("Gas Flow Start"));
    CloseColumnValves();
    RaiseNozzle();
    // Without vacuum the flush is skipped, and Execute still goes on to the evacuation and
    // degassing.
    if (!ResetInterlock())
        return;
    for (int round = 0; round < kRounds; ++round) {
        if (Terminated())
            return;
        ShowStep(QStringLiteral("Gas Valve Open"));
        if (IsGasValveOpen())
            break;
        OpenGasValve();
        Pause(1000);
    }
    const double normal = Ctx.LineFlow[GasLine];
    // A line flow of 2.00 and a FlowRate of 1.5 give 3.00. It is set before the line opens, so gas
    // starts at this flow, and the normal value returns after FlowTime.
    const double raised = normal * FlowRate;
    ShowStep(QStringLiteral("Gas Flow Set"));
    ShowStep(Format(QStringLiteral("Gas Flow Set %7.2f"), { raised }));
    mgs::SetLineFlow(*Link, GasLine, raised);
    OpenDegasLine();
    ShowStep(Format(QStringLiteral("%d sec Wait"), { FlowTime }));
    if (!WaitSeconds(FlowTime))
        return;
    ShowStep(Format(QStringLiteral("Gas Flow Reset %7.2f"), { normal }));
    mgs::SetLineFlow(*Link, GasLine, normal);
    ShowStep(QStringLiteral("Gas Flow Normal Finish"));
    Done = true;
}
