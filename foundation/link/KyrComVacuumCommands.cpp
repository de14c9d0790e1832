// The vacuum, transfer, lift and gas commands of the vacuum server, their
// read-backs in the monitor block and the texts of the vacuum error codes.
// The multi-gas valves have a second path over the gas-control ports while
// the multi-gas system is in direct gas control, and the ion-gun valve one
// over port 0x604 on a machine with the tilted second ion column.
#include "foundation/link/KyrCom.h"

#include <array>

#include "foundation/blocks/KyrBlockData.h"
#include "platform/base/Clock.h"

namespace {

// Gas-control ports of direct gas control.
constexpr int32_t kGasValvePort = 0xB01;
constexpr int32_t kGasPreValvePort = 0xB02;
constexpr int32_t kNozzleBit = 0x1000;
// The bits used on kGasValvePort, from 0x1 to 0x4000, are all different across this constant, the
// nozzle and the three valve tables. A new valve on that port must not reuse one of them.
constexpr int32_t kSharedEvacBit = 0x1;  // the common evacuation valve of the four channels
constexpr std::array<int32_t, 5> kLinePreValveBits{0x1, 0x2, 0x4, 0x8, 0x10};
constexpr std::array<int32_t, 5> kLineValveBits{0x2, 0x4, 0x8, 0x10, 0x20};
constexpr std::array<int32_t, 4> kEvacValveBits{0x40, 0x80, 0x100, 0x200};
// The order is by valve number, not by bit value: valve 3 is 0x800 and valve 4 is 0x400, so the
// bit cannot be computed by shifting.
constexpr std::array<int32_t, 4> kGasValveBits{0x2000, 0x4000, 0x800, 0x400};
// Each step of a direct gas-control sequence lets the valve settle first.
constexpr int64_t kGasValveSettleMs = 100;

// Ion-gun valve of the tilted column.
constexpr int32_t kTiltIGPort = 0x604;
// The same value as the second entry of kGasValveBits, but on another port, so the two do not
// collide.
constexpr int32_t kTiltIGBit = 0x4000;
// After the ion-gun valve was told to close, the optics server is told so
// once the valve has had time to shut.
constexpr int64_t kIGValveCloseMs = 5000;
// Used twice in ResetArm, before and after the pending messages are processed, which makes about
// 20 ms in all between its two commands.
constexpr int64_t kResetArmPauseMs = 10;

constexpr int32_t kStageLockBit = 0x400;
constexpr int32_t kValveOpen = 2;

// Vacuum error texts by code; code 2 ends with a blank, code 16 is spelt as the instrument spells it.
const std::array<const char*, 30> kVacuumErrorTexts{
    "Error None.",
    "Gas Pressure Error",
    "Can't close gate-valve(Sub-Chamber) ",
    "Vacuum Error(Main) SP1",
    "Vacuum Sensor Error",
    "V5 Valve Sensor Error",
    "Cassette Arm Position Error",
    "Vacuum Error(Ion) SP1",
    "Ion Chamber Error",
    "Main Chamber Error",
    "Sub Chamber Error",
    "TMP1 Error",
    "TMP2 Error",
    "Vacuum Error(Main) SP2",
    "Vacuum Error PI2",
    "Vacuum Error PI3",
    "Sub Shamber Gate Sensor Error",
    "Cassette Position Error",
    "V8 Valve Sensor Error",
    "TFE-GUN Error",
    "Vacuum Error(SEM-Ion2) SP1",
    "Vacuum Error(SEM-Ion3) SP1",
    "Ion Pump1 Error",
    "Ion Pump2 Error",
    "Ion Pump3 Error",
    "Vacuum Error(Main) PE2",
    "Dry Pump Error",
    "V6 Valve Sensor Error",
    "Rod Sensor Error",
    "Gas Gun Operation Error",
};

// The first text belongs to true. Callers list the open, on, down or in command first, and
// swapping the two would reverse the hardware action.
QString Pick(bool on, const char* whenTrue, const char* whenFalse)
{
    return QString::fromLatin1(on ? whenTrue : whenFalse);
}

// Appends the number without padding: the stem MGS_OPEN_LINE with 3 gives MGS_OPEN_LINE3.
QString Numbered(bool on, const char* openStem, const char* closeStem, int n)
{
    return QString::fromLatin1(on ? openStem : closeStem) + QString::number(n);
}

}  // namespace

// ---------------------------------------------------------------- generic read-backs

int32_t TKyrCom::GetVacuumStatus(int32_t item) { return monitData_->GetVacuumStatus(item); }
// Returns the raw state. Some readers below compare it with kValveOpen while the two gas valves
// accept any non-zero value, so the test depends on the item.
int32_t TKyrCom::GetValveState(int32_t item) { return monitData_->GetValveState(item); }

// ---------------------------------------------------------------- paired commands

void TKyrCom::SetLight(bool on) { SendVacuumCommand(Pick(on, "LIGHT_ON", "LIGHT_OFF")); }

// Switches the ion-gun valve over the port or by text command, depending on the column. Closing
// takes at least five seconds because the optics server is informed only after the wait; opening
// returns without that wait. An exception from the valve command skips both the wait and the
// notice.
void TKyrCom::OpenIGValve(bool open)
{
    // Done before the valve is opened, so if this call raises, no open command goes out. Closing
    // leaves the optics selection alone.
    if (open)
        SetOpticsSelect(0);
    // IsIGValveOpen chooses by the same flag and reads the same port bit, so command and read-back
    // have to change together.
    if (TiltFibColumn) {
        if (open)
            SetPortBits(kTiltIGPort, kTiltIGBit);
        else
            ClearPortBits(kTiltIGPort, kTiltIGBit);
    } else {
        SendVacuumCommand(Pick(open, "VOPEN_IG", "VCLOSE_IG"));
    }
    if (!open) {
        // The wait blocks the calling thread: on the GUI thread no timer or
        // handler that uses the link runs while the valve closes.
        HoldThread(kIGValveCloseMs);
        // Both columns come through here, since the optics server needs the notice whichever way
        // the valve was driven. A failure is raised although the close command has already gone
        // out.
        OleCheck(sockOptics_->SetIonGunValveClosed(kWordTrue));
    }
}

void TKyrCom::OpenSubValve(bool open) { SendVacuumCommand(Pick(open, "VOPEN_SUB", "VCLOSE_SUB")); }
void TKyrCom::OpenSEFEValve(bool open) { SendVacuumCommand(Pick(open, "SE_VOPEN_FE", "SE_VCLOSE_FE")); }
// False is an active command in the three chamber calls: it sends the vent text and does not
// merely end the evacuation.
void TKyrCom::EvacMainChamber(bool evac) { SendVacuumCommand(Pick(evac, "EVAC_MC", "VENT_MC")); }
void TKyrCom::EvacSubChamber(bool evac) { SendVacuumCommand(Pick(evac, "EVAC_SUB", "VENT_SUB")); }
void TKyrCom::EvacIonChamber(bool evac) { SendVacuumCommand(Pick(evac, "EVAC_IG", "VENT_IG")); }
void TKyrCom::MoveLoadArm(bool in) { SendVacuumCommand(Pick(in, "LOAD_IN", "LOAD_OUT")); }
void TKyrCom::MoveUnloadArm(bool in) { SendVacuumCommand(Pick(in, "UNLOAD_IN", "UNLOAD_OUT")); }

void TKyrCom::OpenSEFEBakingValve(bool open)
{
    SendVacuumCommand(Pick(open, "SE_VOPEN_FE_BAKING", "SE_VCLOSE_FE_BAKING"));
}

void TKyrCom::OpenSEDoor(bool open) { SendVacuumCommand(Pick(open, "SE_DOOR_OPEN", "SE_DOOR_CLOSE")); }
// True lowers the gun, so the DOWN text comes first, unlike the arm commands above where true
// means in.
void TKyrCom::LowerGasGun(bool down) { SendVacuumCommand(Pick(down, "DOWN_GAS", "UP_GAS")); }
void TKyrCom::OpenGasValve(bool open) { SendVacuumCommand(Pick(open, "OPEN_GAS", "CLOSE_GAS")); }
void TKyrCom::LowerGas2Gun(bool down) { SendVacuumCommand(Pick(down, "DOWN_GAS2", "UP_GAS2")); }
void TKyrCom::OpenGas2Valve(bool open) { SendVacuumCommand(Pick(open, "OPEN_GAS2", "CLOSE_GAS2")); }

void TKyrCom::LowerMGSNozzle(bool down)
{
    // In direct gas control the nozzle is a single bit and needs no settling step. IsMGSNozzleDown
    // makes the same choice of path when reading back.
    if (!GisCtrlMode) {
        SendVacuumCommand(Pick(down, "MGS_DOWN_NOZZLE", "MGS_UP_NOZZLE"));
        return;
    }
    if (down)
        SetPortBits(kGasValvePort, kNozzleBit);
    else
        ClearPortBits(kGasValvePort, kNozzleBit);
}

// Has no port bit, so it goes out as text in both modes; IsMGSGasOpen likewise reads only the
// monitor block.
void TKyrCom::OpenMGSGas(bool open) { SendVacuumCommand(Pick(open, "MGS_OPEN_GAS", "MGS_CLOSE_GAS")); }

void TKyrCom::SwitchMgsLine(int line, bool open)
{
    if (!GisCtrlMode) {
        SendVacuumCommand(Numbered(open, "MGS_OPEN_LINE", "MGS_CLOSE_LINE", line));
        return;
    }
    // The subscripts are not range-checked, so line must be 1 to 5. The callers below pass just
    // these constants; a sixth line would need an entry in both tables first.
    const int32_t pre = kLinePreValveBits[line - 1];
    const int32_t valve = kLineValveBits[line - 1];
    if (open) {
        SetPortBits(kGasPreValvePort, pre);
        Sleep(kGasValveSettleMs);
        SetPortBits(kGasValvePort, valve);
    } else {
        // Closing also starts with the pre-valve, not in the reverse of the opening order. If this
        // first call raises, the line valve is not touched.
        ClearPortBits(kGasPreValvePort, pre);
        Sleep(kGasValveSettleMs);
        ClearPortBits(kGasValvePort, valve);
    }
}

void TKyrCom::OpenMGSLine1(bool open) { SwitchMgsLine(1, open); }
void TKyrCom::OpenMGSLine2(bool open) { SwitchMgsLine(2, open); }
void TKyrCom::OpenMGSLine3(bool open) { SwitchMgsLine(3, open); }
void TKyrCom::OpenMGSLine4(bool open) { SwitchMgsLine(4, open); }
void TKyrCom::OpenMGSLine5(bool open) { SwitchMgsLine(5, open); }
void TKyrCom::OpenMGSLine6(bool open) { SendVacuumCommand(Pick(open, "MGS_OPEN_LINE6", "MGS_CLOSE_LINE6")); }
void TKyrCom::OpenMGSLine7(bool open) { SendVacuumCommand(Pick(open, "MGS_OPEN_LINE7", "MGS_CLOSE_LINE7")); }
void TKyrCom::OpenMGSWGas(bool open) { SendVacuumCommand(Pick(open, "MGS_OPEN_WGAS", "MGS_CLOSE_WGAS")); }
void TKyrCom::OpenMGSVEvac(bool open) { SendVacuumCommand(Pick(open, "MGS_OPEN_VEVAC", "MGS_CLOSE_VEVAC")); }

void TKyrCom::SwitchMgs4chVEvac(int valve, bool open)
{
    if (!GisCtrlMode) {
        SendVacuumCommand(Numbered(open, "MGS_4CH_OPEN_VEVAC", "MGS_4CH_CLOSE_VEVAC", valve));
        return;
    }
    // Valid for valves 1 to 4 only. Valve 2, for example, gives 0x80.
    const int32_t bit = kEvacValveBits[valve - 1];
    if (open) {
        // The common valve is switched before the channel's own. Both bits are on the same port,
        // so opening valve 2 sets 0x1, waits 100 ms and then sets 0x80.
        SetPortBits(kGasValvePort, kSharedEvacBit);
        Sleep(kGasValveSettleMs);
        SetPortBits(kGasValvePort, bit);
    } else {
        ClearPortBits(kGasValvePort, kSharedEvacBit);
        Sleep(kGasValveSettleMs);
        ClearPortBits(kGasValvePort, bit);
    }
}

void TKyrCom::OpenMGS4chVEvac1(bool open) { SwitchMgs4chVEvac(1, open); }
void TKyrCom::OpenMGS4chVEvac2(bool open) { SwitchMgs4chVEvac(2, open); }
void TKyrCom::OpenMGS4chVEvac3(bool open) { SwitchMgs4chVEvac(3, open); }
void TKyrCom::OpenMGS4chVEvac4(bool open) { SwitchMgs4chVEvac(4, open); }

// The fifth evacuation valve lies beyond the four-entry table, so it is commanded by text in both
// modes and read back from the monitor block alone.
void TKyrCom::OpenMGS4chVEvac5(bool open)
{
    SendVacuumCommand(Pick(open, "MGS_4CH_OPEN_VEVAC5", "MGS_4CH_CLOSE_VEVAC5"));
}

void TKyrCom::SwitchMgs4chGas(int valve, bool open)
{
    if (!GisCtrlMode) {
        SendVacuumCommand(Numbered(open, "MGS_4CH_OPEN_GAS", "MGS_4CH_CLOSE_GAS", valve));
        return;
    }
    // One bit per valve and no common valve, hence no wait. Valve 3 gives 0x800. The number must
    // be 1 to 4, as the table has four entries.
    if (open)
        SetPortBits(kGasValvePort, kGasValveBits[valve - 1]);
    else
        ClearPortBits(kGasValvePort, kGasValveBits[valve - 1]);
}

void TKyrCom::OpenMGS4chGas1(bool open) { SwitchMgs4chGas(1, open); }
void TKyrCom::OpenMGS4chGas2(bool open) { SwitchMgs4chGas(2, open); }
void TKyrCom::OpenMGS4chGas3(bool open) { SwitchMgs4chGas(3, open); }
void TKyrCom::OpenMGS4chGas4(bool open) { SwitchMgs4chGas(4, open); }

// The three gun evacuation valves have no port bits either, so the gas-control mode makes no
// difference to them.
void TKyrCom::OpenMGSGunVEvac0(bool open)
{
    SendVacuumCommand(Pick(open, "MGS_GUN_OPEN_VEVAC0", "MGS_GUN_CLOSE_VEVAC0"));
}

void TKyrCom::OpenMGSGunVEvac1(bool open)
{
    SendVacuumCommand(Pick(open, "MGS_GUN_OPEN_VEVAC1", "MGS_GUN_CLOSE_VEVAC1"));
}

void TKyrCom::OpenMGSGunVEvac2(bool open)
{
    SendVacuumCommand(Pick(open, "MGS_GUN_OPEN_VEVAC2", "MGS_GUN_CLOSE_VEVAC2"));
}

void TKyrCom::SetFrameLock(bool lock) { SendVacuumCommand(Pick(lock, "SE_FRAME_LOCK_ON", "SE_FRAME_LOCK_OFF")); }
void TKyrCom::SetEChuck(bool on) { SendVacuumCommand(Pick(on, "SE_ECHUCK_ON", "SE_ECHUCK_OFF")); }

// ---------------------------------------------------------------- one-shot commands

void TKyrCom::StartGasDegas(bool start)
{
    // Only true sends anything. Passing false does not end a degas that is running.
    if (start)
        SendVacuumCommand(QStringLiteral("DEGAS_GAS"));
}

void TKyrCom::StartGas2Degas(bool start)
{
    if (start)
        SendVacuumCommand(QStringLiteral("DEGAS_GAS2"));
}

void TKyrCom::MoveLift(uint8_t position)
{
    // Just 0 and 1 are commands; other positions are ignored. These numbers differ from the
    // read-back, where status item 44 reports up as 1 and down as 3.
    if (position == 1)
        SendVacuumCommand(QStringLiteral("LIFT_UP"));
    else if (position == 0)
        SendVacuumCommand(QStringLiteral("LIFT_DOWN"));
}

void TKyrCom::ResetArm()
{
    // If this command raises, neither the pauses nor the refresh follow.
    SendVacuumCommand(QStringLiteral("RESET_ARM"));
    Sleep(kResetArmPauseMs);
    // Pending messages are handled between the two commands, so handlers can run, and may use this
    // link, before CS_REFRESH is sent. Code calling ResetArm must tolerate that.
    ProcessMessages();
    Sleep(kResetArmPauseMs);
    SendVacuumCommand(QStringLiteral("CS_REFRESH"));
}

// ---------------------------------------------------------------- state read-backs

bool TKyrCom::TestMgsStatusOrPort(int32_t item, int32_t bit)
{
    // Direct gas control looks only at the port bit and ignores item; otherwise item is read and
    // bit is ignored. For a line this tests the line valve on 0xB01, so the state of its pre-valve
    // on 0xB02 is not part of the answer.
    if (GisCtrlMode)
        return TestPortBits(kGasValvePort, bit);
    return GetVacuumStatus(item) != 0;
}

// Only the value 1 counts as on here, whereas many of the gas valve tests below accept any
// non-zero status.
bool TKyrCom::IsLightOn() { return GetVacuumStatus(6) == 1; }

bool TKyrCom::IsIGValveOpen()
{
    // Must follow the same flag as OpenIGValve, or the state would be read from a path that the
    // command did not use.
    if (TiltFibColumn)
        return TestPortBits(kTiltIGPort, kTiltIGBit);
    return GetValveState(20) == kValveOpen;
}

bool TKyrCom::IsSubValveOpen() { return GetValveState(9) == kValveOpen; }
bool TKyrCom::IsSEFEValveOpen() { return GetValveState(32) == kValveOpen; }
bool TKyrCom::IsSEFEBakingValveOpen() { return GetValveState(44) == kValveOpen; }
bool TKyrCom::IsGasValveOpen() { return GetValveState(31) != 0; }
bool TKyrCom::IsGas2ValveOpen() { return GetValveState(38) != 0; }
int32_t TKyrCom::GetMainChamberState() { return GetVacuumStatus(0); }
int32_t TKyrCom::GetSubChamberState() { return GetVacuumStatus(1); }
int32_t TKyrCom::GetIonChamberState() { return GetVacuumStatus(2); }
int32_t TKyrCom::GetHolderPosition() { return GetVacuumStatus(3); }
bool TKyrCom::IsGasGunDown() { return GetVacuumStatus(4) == 1; }
bool TKyrCom::IsGasDegassing() { return GetVacuumStatus(5) == 1; }
int32_t TKyrCom::GetArmPosition() { return GetVacuumStatus(7); }

bool TKyrCom::IsVacuumNotReady()
{
    // The tilted column's machine has no such interlock word.
    if (TiltFibColumn)
        return false;
    // The sense is inverted: 1 means ready, and any other value, including 0, is reported as not
    // ready.
    return GetVacuumStatus(9) != 1;
}

bool TKyrCom::IsSubDoorOpen() { return GetVacuumStatus(11) == 1; }
bool TKyrCom::IsEChuckOn() { return GetVacuumStatus(14) == 1; }
bool TKyrCom::IsSampleDetected() { return GetVacuumStatus(25) == 1; }
bool TKyrCom::IsGas2GunDown() { return GetVacuumStatus(42) == 1; }
bool TKyrCom::IsGas2Degassing() { return GetVacuumStatus(43) == 1; }
bool TKyrCom::IsLiftUp() { return GetVacuumStatus(44) == 1; }
// Up is 1 and down is 3 in the same item. With any other value both tests are false, so a lift
// that is not up must not be taken to be down.
bool TKyrCom::IsLiftDown() { return GetVacuumStatus(44) == 3; }

bool TKyrCom::IsMGSNozzleDown()
{
    // Does not use TestMgsStatusOrPort because the monitor value must be exactly 1 here, while
    // that helper accepts any non-zero value.
    if (GisCtrlMode)
        return TestPortBits(kGasValvePort, kNozzleBit);
    return GetVacuumStatus(46) == 1;
}

bool TKyrCom::IsMGSLine1Open() { return TestMgsStatusOrPort(47, kLineValveBits[0]); }
bool TKyrCom::IsMGSLine2Open() { return TestMgsStatusOrPort(48, kLineValveBits[1]); }
bool TKyrCom::IsMGSLine3Open() { return TestMgsStatusOrPort(49, kLineValveBits[2]); }
bool TKyrCom::IsMGSLine4Open() { return TestMgsStatusOrPort(50, kLineValveBits[3]); }
bool TKyrCom::IsMGSLine5Open() { return TestMgsStatusOrPort(51, kLineValveBits[4]); }
bool TKyrCom::IsMGSWGasOpen() { return GetVacuumStatus(52) != 0; }
bool TKyrCom::IsMGSVEvacOpen() { return GetVacuumStatus(53) != 0; }
bool TKyrCom::IsMGSGasOpen() { return GetVacuumStatus(59) != 0; }
// Tests the channel's own bit, not the common evacuation bit that SwitchMgs4chVEvac also switches.
bool TKyrCom::IsMGS4chVEvac1Open() { return TestMgsStatusOrPort(61, kEvacValveBits[0]); }
bool TKyrCom::IsMGS4chVEvac2Open() { return TestMgsStatusOrPort(62, kEvacValveBits[1]); }
bool TKyrCom::IsMGS4chVEvac3Open() { return TestMgsStatusOrPort(63, kEvacValveBits[2]); }
bool TKyrCom::IsMGS4chVEvac4Open() { return TestMgsStatusOrPort(64, kEvacValveBits[3]); }
bool TKyrCom::IsMGS4chGas1Open() { return TestMgsStatusOrPort(65, kGasValveBits[0]); }
bool TKyrCom::IsMGS4chGas2Open() { return TestMgsStatusOrPort(66, kGasValveBits[1]); }
bool TKyrCom::IsMGS4chGas3Open() { return TestMgsStatusOrPort(67, kGasValveBits[2]); }
bool TKyrCom::IsMGS4chGas4Open() { return TestMgsStatusOrPort(68, kGasValveBits[3]); }
int32_t TKyrCom::GetFrameLockState() { return GetVacuumStatus(70); }
bool TKyrCom::IsMGSLine6Open() { return GetVacuumStatus(100) != 0; }
bool TKyrCom::IsMGSLine7Open() { return GetVacuumStatus(101) != 0; }
bool TKyrCom::IsMGSLine8Open() { return GetVacuumStatus(102) != 0; }
bool TKyrCom::IsMGS4chVEvac5Open() { return GetVacuumStatus(106) != 0; }
bool TKyrCom::IsMGSGunEvacV1Open() { return GetVacuumStatus(110) != 0; }
bool TKyrCom::IsMGSGunEvacV2Open() { return GetVacuumStatus(111) != 0; }
bool TKyrCom::IsMGSStatus102On() { return GetVacuumStatus(102) != 0; }
// Masks one bit out of the whole I/O word, so other bits that are set do not affect the answer.
bool TKyrCom::IsStageLockBit() { return (monitData_->GetVacuumIOWord() & kStageLockBit) != 0; }

// ---------------------------------------------------------------- error code and text

int32_t TKyrCom::GetVacuumErrorCode() { return monitData_->GetVacuumErrorCode(); }

void TKyrCom::GetVacuumErrorText(QString& text)
{
    const int32_t code = GetVacuumErrorCode();
    // Codes 0 to 29 have a text. For a negative code or one from 30 up, the caller's string keeps
    // whatever it held, so callers should set it beforehand.
    if (code >= 0 && code < static_cast<int32_t>(kVacuumErrorTexts.size()))
        text = QString::fromLatin1(kVacuumErrorTexts[code]);
}
