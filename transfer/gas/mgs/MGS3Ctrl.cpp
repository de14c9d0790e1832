/*
 * Drives the multi-gas valves for one selected gas and keeps the line and valve assignment and the
 * times in an ini file. SetGas picks the gas and with it the active line; OpenLine, CloseLine and
 * Evac then act on that pair and use WaitValveTime to space the valve actions. OpenLine leaves the
 * gas's line and valve in OpenedLine and OpenedWValve, and its next call compares the new gas with
 * them to decide whether the evacuation time and the changed flow are needed. LineGas must be
 * filled before a line can supply its flow value.
 */
#include "transfer/gas/mgs/MGS3Ctrl.h"

#include <cmath>

#include <QLoggingCategory>

#include "foundation/controls/MessageWindows.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/instrument/OleError.h"
#include "platform/vcl/Spin.h"
#include "transfer/TransferLink.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/MGSCtrl.h"
#include "transfer/gas/mgs/MGSValves.h"
#include "transfer/gas/mgs/MGSWaitWindow.h"

Q_LOGGING_CATEGORY(lcMGS3, "kyr.transfer.mgs3")

namespace
{

const QString kMgs3Header = QStringLiteral("MGS_HEADER");
const QString kMgs3Degas0 = QStringLiteral("MGS_DEGAS0");
// WaitValveTime takes this share of a wait as covered by the valve interval, so passing exactly
// this value asks for the interval alone.
constexpr double kGuardSeconds = 3.0;
constexpr int64_t kPaceStepMs = 200;
constexpr int64_t kVacuumPollMs = 100;
constexpr int64_t kVacuumWaitMs = 60000;

void mgs3Memo(const QString& text)
{
    // The panel may not exist; the valve sequence then runs without its messages.
    if (FormMGSCtrl)
        FormMGSCtrl->AddMemoLine(text);
}

void lineOnDown(int line, bool down)
{
    if (FormMGSCtrl)
        FormMGSCtrl->SetLineOnDown(line, down);
}

QString filePath()
{
    return TMGSCtrl::FilePath();
}

// A key of "KyrMGS.Ini" (declared by its owner, TMGSCtrl); a key missing or
// refused gives this control's own default, which for the shared keys
// differs from the owner's.
int mgs3Integer(const IniFile& ini, const QString& section, const char* key, int def)
{
    const SettingValue v = ReadSetting(ini, section, QLatin1String(key));
    return v.present && !v.refused ? v.integer : def;
}

} // namespace

TMGS3Ctrl::TMGS3Ctrl()
{
    LoadHeader();
}

// ValveGas is looked up through LineGas. In the constructor LineGas is still empty, so the lookups
// give nullptr; a call after AssignLineGas finds the gases.
void TMGS3Ctrl::LoadHeader()
{
    const IniFile ini(filePath());
    ActiveLine = static_cast<uint8_t>(ReadIntegerSetting(ini, kMgs3Header, QStringLiteral("ACTIVELINE")));
    for (int n = 1; n <= 4; ++n) {
        const auto line
            = static_cast<uint8_t>(ReadIntegerSetting(ini, kMgs3Header, QStringLiteral("ACTIVE_V%1_LINE").arg(n)));
        ValveLine[static_cast<size_t>(n - 1)] = line;
        if (line != 0 && line != 6)
            ValveGas[static_cast<size_t>(n - 1)] = GetLineGas(line);
    }
}

bool TMGS3Ctrl::SaveHeader()
{
    IniFile ini(filePath());
    bool ok = ini.WriteInteger(kMgs3Header, QStringLiteral("ACTIVELINE"), ActiveLine);
    // The write stands before "&& ok", so one failed key does not keep the rest from being
    // written.
    for (int n = 1; n <= 4; ++n)
        ok = ini.WriteInteger(kMgs3Header, QStringLiteral("ACTIVE_V%1_LINE").arg(n), ValveLine[static_cast<size_t>(n - 1)]) && ok;
    if (!ok)
        qCWarning(lcMGS3) << "the multi-gas line assignment could not be written to" << filePath();
    return ok;
}

// The constructor does not call this. Until it runs the fields hold their built-in values, with
// VGWaitTime at 0 instead of the 30 used here for a missing key.
void TMGS3Ctrl::LoadDegasTimes()
{
    const IniFile ini(filePath());
    GIEvacTime = mgs3Integer(ini, kMgs3Degas0, "GI_EVAC_TIME", 10);
    EvacTime = mgs3Integer(ini, kMgs3Degas0, "EVAC_TIME", 10);
    FlowTime1 = mgs3Integer(ini, kMgs3Degas0, "FLOW_TIME1", 10);
    FlowRate = ReadFloatSetting(ini, kMgs3Degas0, QStringLiteral("FLOW_RATE"));
    DegasTime = mgs3Integer(ini, kMgs3Degas0, "DEGAS_TIME", 60);
    VGWaitTime = mgs3Integer(ini, kMgs3Degas0, "VG_WAIT_TIME", 30);
    FlowTime2 = mgs3Integer(ini, kMgs3Degas0, "FLOW_TIME2", 60);
}

// Without the panel or one of its edits the field's own value is written back. The edited values
// go to the ini file and not into the fields; LoadDegasTimes brings them in.
bool TMGS3Ctrl::SaveDegasTimes()
{
    IniFile ini(filePath());
    auto spin = [](TSpinEdit* edit, int fallback) { return edit ? edit->Value() : fallback; };
    TFormMGSCtrl* f = FormMGSCtrl;
    bool ok = ini.WriteInteger(kMgs3Degas0, QStringLiteral("GI_EVAC_TIME"), spin(f ? f->SpinEdit_MGSGIEvacTime : nullptr, GIEvacTime));
    ok = ini.WriteInteger(kMgs3Degas0, QStringLiteral("EVAC_TIME"), spin(f ? f->SpinEdit_MGSEvacTime : nullptr, EvacTime)) && ok;
    ok = ini.WriteInteger(kMgs3Degas0, QStringLiteral("FLOW_TIME1"), spin(f ? f->SpinEdit_MGSFlowTime : nullptr, FlowTime1)) && ok;
    ok = ini.WriteString(kMgs3Degas0, QStringLiteral("FLOW_RATE"), FloatToStr(FlowRate)) && ok;
    ok = ini.WriteInteger(kMgs3Degas0, QStringLiteral("DEGAS_TIME"), spin(f ? f->SpinEdit_DegasTime : nullptr, DegasTime)) && ok;
    ok = ini.WriteInteger(kMgs3Degas0, QStringLiteral("FLOW_TIME2"), spin(f ? f->SpinEdit_LineEvacTime : nullptr, FlowTime2)) && ok;
    ok = ini.WriteInteger(kMgs3Degas0, QStringLiteral("VG_WAIT_TIME"), VGWaitTime) && ok;
    if (!ok)
        qCWarning(lcMGS3) << "the multi-gas times could not be written to" << filePath();
    return ok;
}

void TMGS3Ctrl::SetGas(TGasGunData* gas)
{
    SelectedGas = gas;
    ActiveLine = gas ? gas->MGSLine : 0;
}

TGasGunData* TMGS3Ctrl::GetLineGas(uint8_t line) const
{
    return mgs::IsGasLine(line) ? LineGas[line - 1].Gas : nullptr;
}

void TMGS3Ctrl::ClearLineGases()
{
    LineGas.fill({});
}

void TMGS3Ctrl::AssignLineGas(uint8_t line, TGasGunData* gas, TGasGunCtrl* list)
{
    if (mgs::IsGasLine(line))
        LineGas[line - 1] = { 1, gas, list };
}

void TMGS3Ctrl::OpenGasValve()
{
    if (SelectedGas)
        SelectedGas->SetValveOpen(true);
}

void TMGS3Ctrl::CloseGasValve()
{
    if (SelectedGas)
        SelectedGas->SetValveOpen(false);
}

// With 10 s the gas's interval counts for 3 s and 7 s remain: 7 / 0.2 gives 35 steps, and the loop
// runs from 0 to 35 inclusive, so 36 sleeps or 7.2 s. With no gas selected the interval part is
// skipped.
void TMGS3Ctrl::WaitValveTime(double seconds)
{
    if (SelectedGas) {
        SelectedGas->WaitValveInterval();
        SelectedGas->StampValveTime();
    }
    const double remaining = seconds - kGuardSeconds;
    // This also catches negative rests: an EvacTime of 2 reaches here from OpenLine as -1 and
    // leaves -4.
    if (remaining < 0.2)
        return;
    const auto steps = static_cast<int64_t>(std::nearbyint(remaining / 0.2));
    for (int64_t i = 0; i <= steps; ++i) {
        Sleep(kPaceStepMs);
        // Events are handled here, so other code on this thread can run in the middle of a valve
        // sequence.
        ProcessMessages();
    }
    if (SelectedGas)
        SelectedGas->StampValveTime();
}

void TMGS3Ctrl::OpenLine()
{
    TGasGunData* gas = SelectedGas;
    if (ActiveLine == 0 || !gas)
        return;
    mgs::WaitWindow wait(EvacTime + FlowTime1, QStringLiteral("Please Wait ...\r\n Now M.G.S. Line Open"));
    TKyrCom& k = TransferLink();

    bool changing = true;
    if (gas->MGSLine == 0)
        changing = false;
    else if (gas->MGSLine == 6 && gas->MGSValveNo == OpenedWValve)
        changing = false;
    else if (gas->MGSLine != 6 && gas->MGSLine == OpenedLine)
        changing = false;

    if (gas->MGSValveNo >= 1 && gas->MGSValveNo <= 4 && FormMGSCtrl) {
        FormMGSCtrl->SetValveSelectDown(gas->MGSValveNo, true);
        FormMGSCtrl->SetValveGasCaption(gas->MGSValveNo, gas->GasName);
    }
    if (changing && OpenedLine != 6) {
        WaitValveTime(kGuardSeconds);
        if (mgs::IsGasLine(OpenedLine)) {
            mgs::OpenLine(k, OpenedLine, false);
            lineOnDown(OpenedLine, false);
        }
    }
    if (changing && FormMGSCtrl)
        FormMGSCtrl->HighlightSelection();

    // The gas's two flags choose which of the gun's evacuation valves are open before its gas
    // valve opens; the Evac0 call moves both together.
    if (gas->WithEvac1 && gas->WithEvac2) {
        k.OpenMGSGunVEvac0(true);
        mgs3Memo(QStringLiteral("EvacAll Still Open"));
    } else if (gas->WithEvac1) {
        k.OpenMGSGunVEvac1(true);
        k.OpenMGSGunVEvac2(false);
        mgs3Memo(QStringLiteral("Evac Valve 2 Close"));
    } else if (gas->WithEvac2) {
        k.OpenMGSGunVEvac1(false);
        k.OpenMGSGunVEvac2(true);
        mgs3Memo(QStringLiteral("Evac Valve 1 Close"));
    } else {
        k.OpenMGSGunVEvac0(false);
        mgs3Memo(QStringLiteral("EvacAll Close"));
    }

    WaitValveTime(kGuardSeconds);
    OpenGasValve();
    mgs3Memo(QStringLiteral("Gas Valve Open"));

    const int line = ActiveLine;
    // A line whose record holds no gas keeps the set point it has: there is
    // no flow value to give it.
    TGasGunData* lineGas = GetLineGas(static_cast<uint8_t>(line));
    if (line != 6) {
        double factor = 1.0;
        if (changing) {
            // For an EvacTime of 10 this passes 7, which gives the 3 s interval and 4.2 s of
            // steps; the pause before the line opens adds the last 3 s.
            WaitValveTime(EvacTime - kGuardSeconds);
            factor = FlowRate;
        }
        mgs3Memo(QStringLiteral("Line Open"));
        if (mgs::IsGasLine(line)) {
            if (!mgs::IsLineOpen(k, line)) {
                WaitValveTime(kGuardSeconds);
                mgs::OpenLine(k, line, true);
            }
            lineOnDown(line, true);
            // After a change a FlowValue of 2.0 with a FlowRate of 1.5 sets 3.0 here, and 2.0
            // comes back once FlowTime1 has passed. Without a change the factor is 1.
            if (lineGas)
                mgs::SetLineFlow(k, line, lineGas->FlowValue * factor);
        }
    }
    WaitValveTime(kGuardSeconds);
    if (changing && line != 6) {
        WaitValveTime(FlowTime1 - kGuardSeconds);
        if (mgs::IsGasLine(line) && lineGas)
            mgs::SetLineFlow(k, line, lineGas->FlowValue);
    }
    // CloseLine leaves these two alone, so opening the same gas again counts as no change and
    // skips the long waits.
    OpenedLine = gas->MGSLine;
    OpenedWValve = gas->MGSValveNo;
}

void TMGS3Ctrl::CloseLine()
{
    mgs::WaitWindow wait(10, QStringLiteral("Please Wait ...\r\n Now M.G.S. Line Close"));
    if (SelectedGas && SelectedGas->MGSValveNo >= 1 && SelectedGas->MGSValveNo <= 4 && FormMGSCtrl)
        FormMGSCtrl->SetValveSelectDown(SelectedGas->MGSValveNo, false);
    if (mgs::IsGasLine(ActiveLine)) {
        WaitValveTime(kGuardSeconds);
        mgs::OpenLine(TransferLink(), ActiveLine, false);
        lineOnDown(ActiveLine, false);
        mgs3Memo(QStringLiteral("Line %1 Close").arg(mgs::LineLetter(ActiveLine)));
    }
    CloseGasValve();
}

void TMGS3Ctrl::Evac()
{
    mgs::WaitWindow wait(EvacTime, QStringLiteral("Please Wait ...\r\n Now M.G.S. Evac"));
    TKyrCom& k = TransferLink();
    if (mgs::IsGasLine(ActiveLine)) {
        WaitValveTime(kGuardSeconds);
        mgs::OpenLine(k, ActiveLine, false);
        lineOnDown(ActiveLine, false);
        mgs3Memo(QStringLiteral("Evac Line %1 Close").arg(mgs::LineLetter(ActiveLine)));
    }
    WaitValveTime(kGuardSeconds);
    k.OpenMGSGunVEvac0(true);
    mgs3Memo(QStringLiteral("EvacAll Open"));
    // The gas valve stays as it is until the evacuation time has passed; it closes before the
    // evacuation valves do.
    WaitValveTime(EvacTime - kGuardSeconds);
    CloseGasValve();
    WaitValveTime(kGuardSeconds);
    k.OpenMGSGunVEvac0(false);
    mgs3Memo(QStringLiteral("EvacAll Close"));
    // The vacuum wait lets no messages through; it gives up after 60 s and
    // then leaves the interlock as it is.
    const int64_t start = GetTickCount();
    while (k.IsVacuumNotReady() && GetTickCount() - start <= kVacuumWaitMs)
        Sleep(kVacuumPollMs);
    // The loop above ends on vacuum or on timeout, so the state is read again before the interlock
    // is pulsed.
    if (!k.IsVacuumNotReady()) {
        k.PulseInterlockReset();
        Sleep(100);
        k.PulseInterlockReset();
    }
}

// Moves no valve; it just lets the time pass. With GIEvacTime 10 the wait gets 7: the 3 s interval
// and 4.2 s of steps.
void TMGS3Ctrl::InjectorEvac()
{
    mgs::WaitWindow wait(GIEvacTime - 3, QStringLiteral("Please Wait ...\r\n Now M.G.S. Injector Evac"));
    WaitValveTime(GIEvacTime - kGuardSeconds);
}

// Goes by what the hardware reports and not by ActiveLine or OpenedLine, which keep their values.
// A valve already closed costs no pause.
void TMGS3Ctrl::CloseAll()
{
    TKyrCom& k = TransferLink();
    for (int line = 1; line <= 5; ++line) {
        if (mgs::IsLineOpen(k, line)) {
            WaitValveTime(kGuardSeconds);
            mgs::OpenLine(k, line, false);
        }
    }
    for (int valve = 1; valve <= 4; ++valve) {
        if (mgs::IsGas4chOpen(k, valve)) {
            WaitValveTime(kGuardSeconds);
            mgs::OpenGas4ch(k, valve, false);
        }
    }
}
