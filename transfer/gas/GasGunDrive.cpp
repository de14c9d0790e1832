// What a gas does on the instrument: its nozzle, valve, heater, mass flow and
// degassing, dispatched by the gas's port to the GUI thread's instrument
// link. Commands to the injectors of one gas list go out at least 3 s apart.
#include <QLoggingCategory>

#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/instrument/OleError.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/TransferLink.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/MGSCtrl.h"
#include "transfer/gas/mgs/MGSValves.h"

Q_DECLARE_LOGGING_CATEGORY(lcGasData)

namespace
{

constexpr double kCommandInterval = 3.0; // seconds between commands of one list
// At 200 ms a step the 3 s take about 15 steps; the 30 steps allowed below end the wait after
// about 6 s of sleeping.
constexpr int64_t kPacingStepMs = 200;
// The pacing wait ends after this many steps even if the clock was set back.
constexpr int kPacingStepsMax = 30;
// Longer than the command interval; it separates the opening of the two evacuation valves in
// setValveCommand.
constexpr int64_t kEvacPauseMs = 6000;

void memoLine(const QString& line)
{
    if (FormMGSCtrl && FormMGSCtrl->Memo_MGS)
        FormMGSCtrl->Memo_MGS->appendPlainText(line);
}

// Valves are numbered from 1 and the counters from 0, so valve 3 raises ValveCount[2]. Without a
// controller, or for another number, nothing is counted.
void countValve(int valve)
{
    TMGSCtrl* mgs = CurrentMGSCtrl();
    if (mgs && valve >= 1 && valve <= 4)
        mgs->setValveCounter(valve, mgs->ValveCount[static_cast<size_t>(valve - 1)] + 1);
}

// The unit of ElapseTime: 21600000 ms, or 6 hours, gives 0.25.
double days(const QDateTime& from, const QDateTime& to)
{
    return static_cast<double>(from.msecsTo(to)) / 86400000.0;
}

} // namespace

// ---------------------------------------------------------------- pacing

void TGasGunData::WaitValveInterval()
{
    // A gas of no list is not paced, as the time of the last command is kept in the list.
    if (!collection_)
        return;
    for (int step = 0; step < kPacingStepsMax; ++step) {
        // Read anew in every step, because ProcessMessages can run another handler that sends a
        // command and stamps a later time; the wait then counts from that one.
        const QDateTime last = collection_->LastCommandTime;
        if (last.isNull() || last.msecsTo(Now()) >= static_cast<int64_t>(kCommandInterval * 1000))
            return;
        Sleep(kPacingStepMs);
        ProcessMessages();
    }
}

void TGasGunData::StampValveTime()
{
    // The pacing rests on this stamp: a command sent without it does not hold back the next one.
    if (collection_)
        collection_->LastCommandTime = Now();
}

void TGasGunData::MarkActiveValve()
{
    if (collection_)
        collection_->ActiveValveNo = MGSValveNo;
}

// ---------------------------------------------------------------- queries

bool TGasGunData::IsGunDown()
{
    // Port -1 is the manual injector: there is nothing to ask, so the last state set is the
    // answer.
    if (GunPort == -1)
        return GunDown;
    // Queries are paced as well. One made right after a command can take up to 3 s and handles
    // window messages meanwhile, so other state may have changed when it returns.
    WaitValveInterval();
    TKyrCom& k = TransferLink();
    switch (GunPort) {
    case 2:
        GunDown = k.IsGas2GunDown();
        break;
    case 3:
    case 4:
    case 5:
        GunDown = k.IsMGSNozzleDown();
        break;
    default:
        GunDown = k.IsGasGunDown();
        break;
    }
    return GunDown;
}

bool TGasGunData::IsGunUp()
{
    if (GunPort == -1)
        return !GunDown;
    WaitValveInterval();
    TKyrCom& k = TransferLink();
    switch (GunPort) {
    // Ports 3 to 5 report only whether the nozzle is down, so up is taken as not down. The other
    // ports read a status of their own, in which 0 counts as up. GunDown is not updated here.
    case 2:
        return k.GetVacuumStatus(42) == 0;
    case 3:
    case 4:
    case 5:
        return !k.IsMGSNozzleDown();
    default:
        return k.GetVacuumStatus(4) == 0;
    }
}

bool TGasGunData::IsValveOpen()
{
    if (GunPort == -1)
        return ValveOpen;
    WaitValveInterval();
    TKyrCom& k = TransferLink();
    switch (GunPort) {
    case 2:
        ValveOpen = k.IsGas2ValveOpen();
        break;
    case 3:
        ValveOpen = MGSLine == 6 ? k.IsMGSWGasOpen() : k.IsMGSGasOpen();
        break;
    case 4:
    case 5:
        // With a valve number outside 1 to 4 no channel is asked and the last known state is
        // returned.
        if (MGSValveNo >= 1 && MGSValveNo <= 4)
            ValveOpen = mgs::IsGas4chOpen(k, MGSValveNo);
        break;
    default:
        ValveOpen = k.IsGasValveOpen();
        break;
    }
    return ValveOpen;
}

bool TGasGunData::IsHeaterOn()
{
    if (GunPort == -1)
        return HeaterOn;
    // One power state serves all ports, and it is read without the pacing wait.
    HeaterOn = TransferLink().GetGasTempPower() != 0;
    return HeaterOn;
}

// ---------------------------------------------------------------- nozzle

void TGasGunData::shiftBeamForNozzle(bool down)
{
    TKyrCom& k = TransferLink();
    const double m = k.GetMaxBeamShift();
    // Lowering subtracts the offset and raising adds it back, so a pair of moves cancels out. With
    // DeltaX 10 and a maximum shift of 50 the step is 10 / 50 * 20 = 4: a shift of 1 goes to -3
    // and returns to 1. That holds only while DeltaX and DeltaY stay the same between the two
    // moves.
    const double sign = down ? -1.0 : 1.0;
    const double x = k.GetBeamShiftX() + sign * DeltaX / m * 20.0;
    const double y = k.GetBeamShiftY() + sign * DeltaY / m * 20.0;
    k.SetBeamShiftX(x);
    k.SetBeamShiftY(y);
}

void TGasGunData::SetGunDown(bool down)
{
    if (down == GunDown)
        return;
    // The remembered state differs, so the instrument is asked; IsGunDown also corrects GunDown.
    // If the nozzle is already where it should be, no command goes out and the beam is not
    // shifted.
    if (IsGunDown() == down)
        return;
    GunDown = down;
    switch (GunPort) {
    case -1:
        if (down) {
            if (TMGSCtrl* mgs = CurrentMGSCtrl())
                mgs->SetNozzleCounter(mgs->NozzleCount + 1);
        }
        break;
    case 1:
    case 2: {
        WaitValveInterval();
        TKyrCom& k = TransferLink();
        // The two injectors cannot both be down at the sample.
        if (down && (GunPort == 1 ? k.IsGas2GunDown() : k.IsGasGunDown())) {
            // The flag was set in advance and is taken back, since the nozzle does not move.
            // Returning here also skips the beam shift.
            GunDown = false;
            return;
        }
        StampValveTime();
        if (GunPort == 1)
            k.LowerGasGun(down);
        else
            k.LowerGas2Gun(down);
        break;
    }
    case 3:
    case 4: {
        WaitValveInterval();
        TKyrCom& k = TransferLink();
        // The nozzle can have come down while the wait above handled messages. Then only the flag
        // is set: no command, no count and no second beam shift.
        if (down && k.IsMGSNozzleDown()) {
            GunDown = true;
            return;
        }
        StampValveTime();
        k.LowerMGSNozzle(down);
        if (GunPort == 4 && down) {
            if (TMGSCtrl* mgs = CurrentMGSCtrl())
                mgs->SetNozzleCounter(mgs->NozzleCount + 1);
        }
        break;
    }
    // The stamp before the wait makes the wait run its full length from here, whenever the last
    // command was.
    case 5:
        StampValveTime();
        WaitValveInterval();
        TransferLink().LowerMGSNozzle(down);
        StampValveTime();
        break;
    default:
        // No wait is needed here, because IsGunDown above has already waited out the interval.
        StampValveTime();
        TransferLink().LowerGasGun(down);
        break;
    }
    shiftBeamForNozzle(down);
}

// ---------------------------------------------------------------- valve

void TGasGunData::setValveCommand(bool open)
{
    // A manual gas sends no command; opening it only raises the counter of its valve.
    if (GunPort == -1) {
        if (open)
            countValve(MGSValveNo);
        return;
    }
    TKyrCom& k = TransferLink();
    switch (GunPort) {
    case 1:
        WaitValveInterval();
        StampValveTime();
        k.OpenGasValve(open);
        break;
    case 2:
        WaitValveInterval();
        StampValveTime();
        k.OpenGas2Valve(open);
        break;
    case 3:
        WaitValveInterval();
        // The W gas and the line gases share the nozzle: only one valve is open.
        if (MGSLine == 6) {
            // The other valve is closed before this one opens. The stamp makes the next wait put 3
            // s between the two commands; when nothing had to be closed, that wait normally
            // returns at once.
            if (open && k.IsMGSGasOpen()) {
                StampValveTime();
                k.OpenMGSGas(false);
            }
            WaitValveInterval();
            StampValveTime();
            k.OpenMGSWGas(open);
        } else {
            if (open && k.IsMGSWGasOpen()) {
                StampValveTime();
                k.OpenMGSWGas(false);
            }
            WaitValveInterval();
            StampValveTime();
            k.OpenMGSGas(open);
        }
        break;
    case 4:
    case 5:
        // Only opening touches the other channels: for valve 2 the channels 1, 3 and 4 are asked,
        // and each open one is closed, with the pacing wait before each closing.
        if (open) {
            for (int v = 1; v <= 4; ++v) {
                if (v != MGSValveNo && mgs::IsGas4chOpen(k, v)) {
                    WaitValveInterval();
                    StampValveTime();
                    mgs::OpenGas4ch(k, v, false);
                }
            }
        }
        WaitValveInterval();
        if (MGSValveNo >= 1 && MGSValveNo <= 4) {
            mgs::OpenGas4ch(k, MGSValveNo, open);
            StampValveTime();
            // Openings are counted here for port 4 only.
            if (GunPort == 4 && open)
                countValve(MGSValveNo);
        }
        if (GunPort == 5) {
            if (MGSValveNo >= 1 && MGSValveNo <= 4)
                memoLine(QStringLiteral("Valve OpenClose V%1").arg(MGSValveNo));
            if (!open) {
                // The injector is pumped out behind the closed valve, V2 first.
                WaitValveInterval();
                StampValveTime();
                k.OpenMGSGunVEvac2(true);
                memoLine(QStringLiteral("Evac2 Open"));
                WaitWithMessages(kEvacPauseMs);
                // The pause has outlasted the interval, so this waits only if another command of
                // the list was stamped while messages were handled.
                WaitValveInterval();
                StampValveTime();
                k.OpenMGSGunVEvac1(true);
                memoLine(QStringLiteral("Evac1 Open"));
            }
        }
        break;
    default:
        WaitValveInterval();
        StampValveTime();
        k.OpenGasValve(open);
        break;
    }
}

void TGasGunData::SetValveOpen(bool open)
{
    if (open == ValveOpen)
        return;
    if (FormVacuumLog)
        FormVacuumLog->AddEvent(QStringLiteral("Gas Valve"), open ? QStringLiteral("Open") : QStringLiteral("Close"));
    // IsValveOpen refreshes ValveOpen, so a valve already in the wanted state ends here with the
    // flag corrected and the life-time count unchanged.
    if (IsValveOpen() == open)
        return;
    ValveOpen = open;
    if (open) {
        // The electron column's gun valve is shut against the gas unless the
        // column is differentially pumped and the gas allows it. A manual gas
        // without a link has no valve to shut.
        TKyrCom* k = GunPort == -1 ? KyrCom : &TransferLink();
        if (k && !TransferOption(QStringLiteral("SEM Differential Pumping")))
            k->OpenSEFEValve(false);
        if (k && !SEMEnable)
            k->OpenSEFEValve(false);
    }
    setValveCommand(open);
    // Taken after the command, so the waits inside setValveCommand lie before this time.
    const QDateTime now = Now();
    if (ValveOpen) {
        MarkActiveValve();
        LastOpenTime = now;
    } else {
        // Without a usable opening time the valve counts as opened just now, so this closing adds
        // 0 instead of a huge span.
        if (!LastOpenTime.isValid() || LastOpenTime.date().year() < 1900)
            LastOpenTime = now;
        // Adds up over all openings: two of 6 hours each raise ElapseTime by 0.5 days.
        ElapseTime += days(LastOpenTime, now);
    }
}

// ---------------------------------------------------------------- heater

void TGasGunData::SetHeaterOn(bool on)
{
    if (on == HeaterOn)
        return;
    if (IsHeaterOn() == on)
        return;
    // For a manual gas only the flag changes.
    if (GunPort != -1) {
        if (on)
            TransferLink().GasTempPowerOn();
        else
            TransferLink().GasTempPowerOff();
    }
    HeaterOn = on;
}

// ---------------------------------------------------------------- mass flow

namespace
{
bool hasFlowLine(const TGasGunData& g)
{
    return g.IsMGSPort() && g.MGSLine >= 1 && g.MGSLine <= 5;
}
} // namespace

void TGasGunData::CloseFlow()
{
    // FlowValue is kept, so ApplyFlow can bring the set flow back after CloseFlow or FullFlow.
    if (hasFlowLine(*this))
        mgs::SetLineFlow(TransferLink(), MGSLine, 0.0);
}

void TGasGunData::FullFlow()
{
    if (hasFlowLine(*this))
        mgs::SetLineFlow(TransferLink(), MGSLine, 100.0);
}

void TGasGunData::ApplyFlow()
{
    if (hasFlowLine(*this))
        mgs::SetLineFlow(TransferLink(), MGSLine, FlowValue);
}

double TGasGunData::GetFlow()
{
    // Without a flow line the stored value stands in for a reading.
    return hasFlowLine(*this) ? mgs::GetLineFlow(TransferLink(), MGSLine) : FlowValue;
}

void TGasGunData::SetFlowValue(double value)
{
    // For a gas with a flow line the new value is compared with what the line reports, not with
    // FlowValue.
    if (GetFlow() != value) {
        FlowValue = value;
        ApplyFlow();
    }
}

// ---------------------------------------------------------------- degas

void TGasGunData::StartDegas()
{
    if (GunPort != -1) {
        TKyrCom& k = TransferLink();
        // The electron column's gun valve is shut before degassing starts, here without regard to
        // SEMEnable.
        k.OpenSEFEValve(false);
        // Port 2 has its own degas command; the other ports share one. A degas already running is
        // not started again.
        if (GunPort == 2) {
            if (!k.IsGas2Degassing())
                k.StartGas2Degas(true);
        } else if (!k.IsGasDegassing()) {
            k.StartGasDegas(true);
        }
    }
    // LifeTime is in hours and ElapseTime in days: 100 hours are about 4.17 days, so 4.2 days
    // bring the message. It only warns, after degassing has been started, and it also appears for
    // a manual gas.
    if (LifeTime / 24.0 <= ElapseTime) {
        MessageBox(GasName + QStringLiteral(" DEPO/GAE time elapsed ")
                + Format(QStringLiteral("%d"), { static_cast<int>(LifeTime) })
                + QStringLiteral(" hours. Please contact maintenance staff"),
            QString(), MB_OK);
    }
}
