#pragma once
// The instrument link: one client's connection to the hardware servers. It
// holds the twelve server interfaces, an accessor of each shared block and the
// two event sinks, and offers the instrument's operations on top of them.
//
// A link belongs to the thread that built it: the start-up window's main link
// serves every window of the GUI thread; the hardware-error window, the CPD
// detector controller and every worker thread that talks to the hardware
// build their own. Kept values (beam shifts, scan rotations, detector set-up,
// aligner and deflection values, axis-busy flags) are fields of one link and
// are not seen by the others. The SEM constant table is one per process and
// shared by all links.
//
// Every server call's result is checked: a failure raises EOleError in the
// caller; the link catches nothing. Block reads follow the block accessors
// (a read that could not happen gives 0).
//
// The operations are many, so they are declared here by area and defined in
// one source file per area:
//   KyrCom.cpp             construction, events, configuration queries
//   KyrComBlocks.cpp       stage-block and monitor-block operations
//   KyrComRegisters.cpp    column register access and code conversions
//   KyrComShared.cpp       beam-control mode, SEM constant table, shared column values
//   KyrComSystem.cpp       system server
//   KyrComOptics.cpp       optics and scan servers, detector-mode and signal bits
//   KyrComVacuum.cpp       vacuum server
//   KyrComAperture.cpp     aperture server
//   KyrComCharge.cpp       E-shower and CPD servers

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <QDateTime>
#include <QString>

#include "foundation/config/VersionRecord.h"
// The link's users have had the table class through this header.
#include "platform/db/Table.h"
#include "platform/instrument/SockServers.h"

class QObject;
class Table;
class TOLEEventSink;
class TKyrMonitData;
class TKyrIonData;
class TKyrStageData;
class TMonitoringSEMData;
class TKyrCanDialData;
class TApertureTable;
class TVersionInfo;

// ---- Channel code conversions and small routines of the register operations

// Physical value -> n-bit channel code over [Min, Max]: clamped to the range;
// a bipolar range (Min < -0.0001) is centred on 2^Bits / 2; the code never
// exceeds 2^Bits - 1. Halves round to even.
[[nodiscard]] int32_t ValueToCode(int32_t bits, double value, double min, double max);
// n-bit channel code -> physical value; the full-scale code gives exactly Max.
[[nodiscard]] double CodeToValue(int32_t code, int32_t bits, double min, double max);
// The magnification step 0..23 of a field width (the 24 field-of-view steps;
// a width on a midpoint gets the wider step).
[[nodiscard]] int32_t FovToMagIndex(double width);
// Time-outs against the program clock.
[[nodiscard]] QDateTime DeadlineAfter(double seconds);
[[nodiscard]] bool DeadlinePassed(const QDateTime& deadline);
// Reverse the byte order of a 2-, 4- or 8-byte value in place.
void SwapBytes2(void* value);
void SwapBytes4(void* value);
void SwapBytes8(void* value);

class TKyrCom {
public:
    using TEventHandler = std::function<void(int32_t code)>;
    static constexpr int kSemConstCount = 64;

    // ================================================================
    // Construction, events and configuration queries
    // ================================================================

    // Creates the twelve servers, connects the two event sinks, opens the
    // five blocks as slave and asks the server for the data folder. A server
    // that cannot be created raises EOleError and no link is built.
    explicit TKyrCom(QObject* owner = nullptr);
    // Disconnects the sinks and closes the link's block views.
    ~TKyrCom();
    TKyrCom(const TKyrCom&) = delete;
    TKyrCom& operator=(const TKyrCom&) = delete;

    // Run by the sinks; call the handlers when they are set.
    void SystemEventReceived(int32_t code);
    void IonEventReceived(int32_t code);

    // ISockSystem slots 24, 40, 46, asked again at every use.
    [[nodiscard]] QString GetHardName();
    [[nodiscard]] int32_t GetMachineKind();
    [[nodiscard]] int32_t GetIosType();
    // The ion source's kind (4: a source that flushes); 2 in debug mode 98,
    // without asking.
    [[nodiscard]] int32_t GetSourceKind();

    // The link's server interfaces, for code that talks to a server slot
    // the link has no named operation for.
    [[nodiscard]] ISockSystem& SockSystem() { return *sockSystem_; }
    [[nodiscard]] ISockOptics& SockOptics() { return *sockOptics_; }
    [[nodiscard]] ISockOpticsMonitor& SockOpticsMonitor() { return *sockOpticsMonitor_; }
    [[nodiscard]] ISockIon& SockIon() { return *sockIon_; }
    [[nodiscard]] ISockScan& SockScan() { return *sockScan_; }
    [[nodiscard]] ISockVacuum& SockVacuum() { return *sockVacuum_; }
    [[nodiscard]] ISockStage& SockStage() { return *sockStage_; }
    [[nodiscard]] ISockAperture& SockAperture() { return *sockAperture_; }
    [[nodiscard]] ISockEShower98& SockEShower98() { return *sockEShower98_; }
    [[nodiscard]] ISockCPD98& SockCPD98() { return *sockCPD98_; }
    [[nodiscard]] ISockHard3& SockHard3() { return *sockHard3_; }
    [[nodiscard]] ISockMonitoringSEM& SockMonitoringSEM() { return *sockMonitoringSEM_; }

    // The link's block accessors.
    [[nodiscard]] TKyrMonitData& MonitData() { return *monitData_; }
    [[nodiscard]] TKyrIonData& IonData() { return *ionData_; }
    [[nodiscard]] TKyrStageData& StageData() { return *stageData_; }
    [[nodiscard]] TMonitoringSEMData& MonitoringSEMData() { return *monitoringSEMData_; }
    [[nodiscard]] TKyrCanDialData& CanDialData() { return *canDialData_; }
    [[nodiscard]] TVersionInfo& VersionInfo() { return *versionInfo_; }
    [[nodiscard]] const TVersionInfoRec& VersionRecord() const { return versionRec_; }

    // ================================================================
    // Stage block (each forwards to the stage accessor)
    // ================================================================

    void SetStageStatusWords(int32_t w0, int32_t w1, int32_t w2, int32_t w3, int32_t w4, int32_t w5,
                             int32_t w6, int32_t w7, int32_t w8, int32_t w9);
    void GetStagePosition(float& x, float& y, float& z, float& t, float& r);
    [[nodiscard]] float GetStageAxisPosition(int32_t axis);
    [[nodiscard]] bool IsStageAxisInitialized(int32_t axis);
    [[nodiscard]] bool IsStageAxisMoving(int32_t axis);
    [[nodiscard]] bool IsStageAxisLocked(int32_t axis);
    void GetStageAxisStatus(int32_t axis, bool& moving, bool& initialized, bool& signal0, bool& signal1);
    // The present stage position becomes the Faraday-cup position.
    void RegisterFCupPosition();
    // The stage ownership token: a key 1..999, or -1 when it is held.
    [[nodiscard]] int32_t AcquireStageOwner(const QString& name);
    void ReleaseStageOwner(int32_t key);
    void GetStageOwnerName(QString& name);
    [[nodiscard]] int32_t GetStageOwnerKey();
    void SetStageJogFast(bool fast);
    [[nodiscard]] int32_t GetScanMode();  // 14.2

    // ================================================================
    // Monitor block read-backs
    // ================================================================

    [[nodiscard]] int16_t GetGammaOn();  // non-zero: on
    [[nodiscard]] double GetGammaValue();
    [[nodiscard]] int16_t GetNeutraliserFlag();
    [[nodiscard]] int32_t GetCLType();
    // Condenser-lens range of the fitted type, in kV.
    [[nodiscard]] double GetCLMinKV();
    [[nodiscard]] double GetCLMaxKV();
    // -1 (ready) whenever the multi-gas system is in direct gas control.
    [[nodiscard]] int16_t IsGasTempReady();
    [[nodiscard]] int16_t GetMoveFlag();
    void SetMoveFlag(int16_t flag);
    // The monitoring SEM's gun state while the SEM has the scan, else the ion gun's.
    [[nodiscard]] int16_t GetGunState();
    [[nodiscard]] double GetVacuumPressure();
    [[nodiscard]] double GetCLValue();
    [[nodiscard]] double GetOLValue();
    [[nodiscard]] double GetProbeCurrent();
    // The spot (stopped-beam) state the optics server publishes; non-zero = on.
    [[nodiscard]] int16_t GetSpotMode();
    [[nodiscard]] int32_t GetApNo();  // -1 while the aperture drive is busy
    [[nodiscard]] int32_t GetApPositionX();
    [[nodiscard]] int32_t GetApPositionY();
    // The probe current recorded for an aperture in the aperture table; 0
    // without a table or for an aperture it does not list.
    [[nodiscard]] double GetApProbeCurrent(int32_t apertureNumber);
    // Hands the aperture table ("AP-No", "ProbeCurrent") to the monitor accessor;
    // not owned, nullptr forgets it.
    void SetApTable(Table* table);
    [[nodiscard]] double GetEShowerReadback();
    [[nodiscard]] double GetEShowerSetReadback();
    [[nodiscard]] uint8_t GetDetectorKind();  // 0: ion detector

    // ================================================================
    // Column registers (ISockHard3)
    // ================================================================

    [[nodiscard]] uint16_t ReadInputReg(int32_t address);    // slot 7
    void WriteReg(int32_t address, int32_t value);           // slot 8
    [[nodiscard]] uint16_t ReadOutputReg(int32_t address);   // slot 9
    void SetPortBits(int32_t address, int32_t mask);         // slot 13
    void ClearPortBits(int32_t address, int32_t mask);       // slot 14
    void WritePortBits(int32_t address, int32_t value, int32_t mask);  // slot 15
    [[nodiscard]] uint16_t ReadPortBits(int32_t address);    // slot 16
    [[nodiscard]] bool TestPortBits(int32_t address, int32_t mask);   // slot 17: any bit of mask
    // Value limited to the two bounds, in whichever order they come.
    [[nodiscard]] static double ClampValue(double value, double bound1, double bound2);
    // The ion-column register block: 0x600 on IOS2, else 0x300, plus offset.
    [[nodiscard]] int32_t RegisterBlockAddress(int32_t offset);

    // ================================================================
    // Beam-control mode, SEM constant table, shared column values
    // ================================================================

    // 1: the scan and signal hardware serves the SEM; otherwise the ion beam.
    [[nodiscard]] int32_t GetBeamCtrlMode();
    // Fills the process-wide table from the server's real constants (10, 0..63).
    void LoadSemConstants();
    // Items outside 0..63 read as 0 and are never written.
    [[nodiscard]] double GetSemConst(int32_t item);
    [[nodiscard]] int32_t GetSemConstInt(int32_t item);
    void SetSemConst(int32_t item, double value);
    void SetSemConstInt(int32_t item, int32_t value);
    // 0 monitoring SEM only, 1 J-type, 2, 3 A-type (any other stored value).
    [[nodiscard]] uint8_t GetSemType();
    static constexpr uint8_t kSemTypeA = 3;
    // Real constant (6, item) on the server; items outside 0..63 do nothing.
    void SetFibConst(int32_t item, double value);
    [[nodiscard]] double GetFibMagRatioXK() const { return fibMagRatioXK_; }
    [[nodiscard]] double GetFibMagRatioYK() const { return fibMagRatioYK_; }
    // Full-scale beam shift of the ion column.
    [[nodiscard]] double GetMaxBeamShift();

    // ================================================================
    // System server
    // ================================================================

    void SetConnect(WordBool on);
    [[nodiscard]] QString GetIpAddress();
    void SetIpAddress(const QString& address);
    void SetClientTitle(const QString& title);
    void ShowServerWindow(WordBool show);
    [[nodiscard]] QString GetDataPath();
    // Tells the server, then the monitor and monitoring-SEM accessors.
    void SetDataPath(const QString& path);
    [[nodiscard]] WordBool IsServerConnected();
    void SetVirtualHardware(WordBool on);
    void SetSystemSwitch(int32_t id, WordBool on);
    [[nodiscard]] QString GetServerVersion();
    [[nodiscard]] QString GetControllerVersion();
    [[nodiscard]] int32_t GetStageType();
    // Server 0: the system server, 1: the ion server; any other: nothing.
    void SetServerEventFlag(int32_t server, int32_t value);
    void QuitServer();
    void SetClientKind(int32_t kind);
    void SetValveWork(WordBool working);
    [[nodiscard]] WordBool GetV1CloseTimer();
    void SetV1CloseTimer(WordBool on);
    void NotifyScanStopped();
    void NotifyScanStarted();

    // ================================================================
    // Optics and scan
    // ================================================================

    void SetCL(double value);
    void SetOLCoarse(double value);
    void SetOLFine(double value);
    void SetOLSuperFine(double value);
    void SetStigmaX(double value);
    void SetStigmaY(double value);
    void SetMagIndex(int32_t index);
    void SetContrast(double value);
    void SetSpotMode(WordBool on);
    void SetOpticsSelect(int32_t select);
    // The numbered signal input of the optics server (the FIB adjust window
    // sends the ion channel's magnification step after the Normal scan mode).
    void SetSignalSelect(int32_t index) { SetOpticsSelect(index); }
    void SetWobbler(int32_t mode, int32_t amplitude, int32_t speed);
    void SetOpticsMode(int32_t mode);
    void SetGammaValue(double value);
    void SetGammaOn(WordBool on);
    void SetCLDirect(double value);
    [[nodiscard]] double GetBrightnessOffset();
    // Also kept as the link's BrightnessOffset.
    void SetBrightnessOffset(double value);

    // Detector mode 1..3 on bit port 0x304.
    void SetDetectorMode(int32_t mode);
    [[nodiscard]] int32_t GetDetectorMode();
    void SetBeamBlankBit(WordBool on);
    void SetSedSlow(WordBool on);
    void SetProcessSignal0(WordBool on);
    void SetProcessSignal1(WordBool on);
    [[nodiscard]] double GetGunVacuum();
    [[nodiscard]] double GetSecondFibVacuum();  // Pa
    [[nodiscard]] double GetIOPressure();
    // Degrees, of the beam the scan hardware serves.
    [[nodiscard]] double GetScanRotation();
    [[nodiscard]] double GetFibScanRotation();
    [[nodiscard]] double GetSemScanRotation();

    // ================================================================
    // Vacuum
    // ================================================================

    void SendVacuumCommand(const QString& command);

    // ================================================================
    // Aperture
    // ================================================================

    void SetApPosition(int32_t x, int32_t y);
    void SetApPositionX(int32_t x);
    void SetApPositionY(int32_t y);
    void MoveApertureAxis(int32_t position, int32_t axis);
    void InitAperture();
    void SelectAperture(int32_t apertureNumber);
    // Moves the aperture drive by steps relative to where it stands.
    void MoveApertureBy(int32_t dx, int32_t dy);

    // ================================================================
    // E-shower (charge neutraliser) and CPD detector
    // ================================================================

    void SetEShowerParam1(double value);
    void SetEShowerParam2(double value);
    void SetEShowerParam3(double value);
    void SetEShowerParam4(double value);
    void SetEGunCLValue(double value);
    void SetEShowerSetValue(double value);
    void SetEShowerMode(int32_t mode);
    void SetCPDValueA(double value);
    void SetCPDValueB(double value);
    void SetCPDSwitch(uint8_t bits);  // the low 7 bits

    // ================================================================
    // Argon gun, gas flow, system errors and the version record (KyrComArgon.cpp)
    // ================================================================

    // Argon-gun monitor inputs (12-bit ADCs of the 0x900 block).
    [[nodiscard]] double GetArDischargeCurrent();  // mA
    [[nodiscard]] double GetArAccCurrent();        // mA
    [[nodiscard]] double GetArDischargeVoltage();
    [[nodiscard]] double GetArMonitorV1();
    [[nodiscard]] double GetArMonitorV2();
    [[nodiscard]] double GetArMonitorV3();
    [[nodiscard]] double GetArMonitorV4();
    [[nodiscard]] double GetArAccVoltage();
    [[nodiscard]] double GetArCLVoltage();
    [[nodiscard]] double GetArOLVoltage();
    [[nodiscard]] double GetArMonitorKVA();    // kV
    [[nodiscard]] double GetArMonitorKVB();    // kV
    [[nodiscard]] double GetArFlowMonitor();   // percent
    // Argon-gun set-points (12-bit DACs); setters clamp to the channel range.
    [[nodiscard]] double GetArDischarge();
    void SetArDischarge(double value);
    [[nodiscard]] double GetArAcc();
    void SetArAcc(double value);
    [[nodiscard]] double GetArVExt();
    void SetArVExt(double value);
    [[nodiscard]] double GetArVInt();
    void SetArVInt(double value);
    [[nodiscard]] double GetArCL();
    void SetArCL(double value);
    [[nodiscard]] double GetArCLF();
    void SetArCLF(double value);
    [[nodiscard]] double GetArOL();
    void SetArOL(double value);
    [[nodiscard]] double GetArOLF();
    void SetArOLF(double value);
    [[nodiscard]] double GetArDefX();
    void SetArDefX(double value);
    [[nodiscard]] double GetArDefY();
    void SetArDefY(double value);
    [[nodiscard]] double GetArFlow();
    void SetArFlow(double value);
    // The gains are codes themselves, 0..4095.
    [[nodiscard]] double GetArMagGainX();
    void SetArMagGainX(double value);
    [[nodiscard]] double GetArMagGainY();
    void SetArMagGainY(double value);
    // Bit port 0x900.
    void SetArScanOn();
    void SetArScanOff();
    void SetArStopValve(bool open);
    [[nodiscard]] bool IsArStopValveOpen();
    void SetArMassFlowValve(bool open);
    [[nodiscard]] bool IsArMassFlowValveOpen();
    // The argon gun has no blanker of its own: these return at once.
    void SetArBlankingOn();
    void SetArBlankingOff();

    // Multi-gas flow of lines 1..5, percent.
    void SetMgsGasFlow1(double percent);
    void SetMgsGasFlow2(double percent);
    void SetMgsGasFlow3(double percent);
    void SetMgsGasFlow4(double percent);
    void SetMgsGasFlow5(double percent);
    [[nodiscard]] double GetMgsGasFlow1();
    [[nodiscard]] double GetMgsGasFlow2();
    [[nodiscard]] double GetMgsGasFlow3();
    [[nodiscard]] double GetMgsGasFlow4();
    [[nodiscard]] double GetMgsGasFlow5();
    // In direct gas control a set-point register of either ion-column block
    // (0x629.. or 0x321..) goes to 0xB00.., a read-back register (0x620.. or
    // 0x320..) comes from input 0xB00..; any other register raises EOleError
    // (E_INVALIDARG) instead of being skipped or read as a made-up code.
    void WriteGasFlowReg(int32_t reg, double percent);
    [[nodiscard]] double ReadGasFlowReg(int32_t reg);

    // SEID detector collector voltage of its first and second mode.
    void SetSeidCollectorVoltage0(double value);
    void SetSeidCollectorVoltage1(double value);

    // Error codes reported to and withdrawn from the hardware server.
    void RaiseSystemError(int32_t code);
    void ClearSystemError(int32_t code);
    // The server's active errors (monitor block flags 0..150): the first and
    // the next after the cursor; -1 when there is none.
    [[nodiscard]] int32_t GetFirstHardwareError();
    [[nodiscard]] int32_t GetNextHardwareError();
    // Asks the server to clear its active errors.
    void RequestHardwareErrorClear();

    // The 32-entry tune table of a panel dial.
    void SetDialTuneTable(int32_t dial, const std::vector<int32_t>& table);
    void GetDialTuneTable(int32_t dial, std::vector<int32_t>& table);

    // Fills the version record once, from the version table of the database
    // the machine kind selects.
    void LoadVersionRecord(const QString& fileName);

    // ================================================================
    // Vacuum, transfer and gas commands (KyrComVacuumCommands.cpp)
    // ================================================================

    // Every action is one text command to the vacuum server; its effect shows
    // later in the monitor block (tables 5, 6, 7). The multi-gas valves drive
    // the gas-control ports 0xB01/0xB02 instead while GisCtrlMode is set, the
    // ion-gun valve port 0x604 while TiltFibColumn is set. Nothing here waits
    // for a command to take effect: callers poll the read-backs.

    // Word items 6.item and 7.item, zero-extended.
    [[nodiscard]] int32_t GetVacuumStatus(int32_t item);
    [[nodiscard]] int32_t GetValveState(int32_t item);

    void SetLight(bool on);
    // Opening first selects optics 0; closing waits 5 s (the GUI keeps
    // processing messages meanwhile) and then tells the optics server.
    void OpenIGValve(bool open);
    void OpenSubValve(bool open);
    void OpenSEFEValve(bool open);
    void EvacMainChamber(bool evac);
    void EvacSubChamber(bool evac);
    void EvacIonChamber(bool evac);
    void MoveLoadArm(bool in);
    void MoveUnloadArm(bool in);
    void OpenSEFEBakingValve(bool open);
    void OpenSEDoor(bool open);
    void LowerGasGun(bool down);
    void OpenGasValve(bool open);
    void LowerGas2Gun(bool down);
    void OpenGas2Valve(bool open);
    void LowerMGSNozzle(bool down);
    void OpenMGSGas(bool open);
    void OpenMGSLine1(bool open);
    void OpenMGSLine2(bool open);
    void OpenMGSLine3(bool open);
    void OpenMGSLine4(bool open);
    void OpenMGSLine5(bool open);
    void OpenMGSLine6(bool open);
    void OpenMGSLine7(bool open);
    void OpenMGSWGas(bool open);
    void OpenMGSVEvac(bool open);
    void OpenMGS4chVEvac1(bool open);
    void OpenMGS4chVEvac2(bool open);
    void OpenMGS4chVEvac3(bool open);
    void OpenMGS4chVEvac4(bool open);
    void OpenMGS4chVEvac5(bool open);
    void OpenMGS4chGas1(bool open);
    void OpenMGS4chGas2(bool open);
    void OpenMGS4chGas3(bool open);
    void OpenMGS4chGas4(bool open);
    void OpenMGSGunVEvac0(bool open);
    void OpenMGSGunVEvac1(bool open);
    void OpenMGSGunVEvac2(bool open);
    void SetFrameLock(bool lock);
    void SetEChuck(bool on);
    // Only a true start sends anything.
    void StartGasDegas(bool start);
    void StartGas2Degas(bool start);
    // 1 up, 0 down; any other position sends nothing.
    void MoveLift(uint8_t position);
    // Resets the transfer arm and refreshes the cassette state (GUI thread).
    void ResetArm();

    [[nodiscard]] bool IsLightOn();
    [[nodiscard]] bool IsIGValveOpen();
    [[nodiscard]] bool IsSubValveOpen();
    [[nodiscard]] bool IsSEFEValveOpen();
    [[nodiscard]] bool IsSEFEBakingValveOpen();
    [[nodiscard]] bool IsGasValveOpen();
    [[nodiscard]] bool IsGas2ValveOpen();
    // Chamber states: 1 vented; 2, 3 evacuated; 0, 4 down.
    [[nodiscard]] int32_t GetMainChamberState();
    [[nodiscard]] int32_t GetSubChamberState();
    [[nodiscard]] int32_t GetIonChamberState();
    // 1 in the sub-chamber, 3 in the main chamber.
    [[nodiscard]] int32_t GetHolderPosition();
    [[nodiscard]] bool IsGasGunDown();
    [[nodiscard]] bool IsGasDegassing();
    // 1 out, 3 in the main chamber.
    [[nodiscard]] int32_t GetArmPosition();
    [[nodiscard]] bool IsVacuumNotReady();
    [[nodiscard]] bool IsSubDoorOpen();
    [[nodiscard]] bool IsEChuckOn();
    [[nodiscard]] bool IsSampleDetected();
    [[nodiscard]] bool IsGas2GunDown();
    [[nodiscard]] bool IsGas2Degassing();
    [[nodiscard]] bool IsLiftUp();
    [[nodiscard]] bool IsLiftDown();
    [[nodiscard]] bool IsMGSNozzleDown();
    [[nodiscard]] bool IsMGSLine1Open();
    [[nodiscard]] bool IsMGSLine2Open();
    [[nodiscard]] bool IsMGSLine3Open();
    [[nodiscard]] bool IsMGSLine4Open();
    [[nodiscard]] bool IsMGSLine5Open();
    [[nodiscard]] bool IsMGSWGasOpen();
    [[nodiscard]] bool IsMGSVEvacOpen();
    [[nodiscard]] bool IsMGSGasOpen();
    [[nodiscard]] bool IsMGS4chVEvac1Open();
    [[nodiscard]] bool IsMGS4chVEvac2Open();
    [[nodiscard]] bool IsMGS4chVEvac3Open();
    [[nodiscard]] bool IsMGS4chVEvac4Open();
    [[nodiscard]] bool IsMGS4chGas1Open();
    [[nodiscard]] bool IsMGS4chGas2Open();
    [[nodiscard]] bool IsMGS4chGas3Open();
    [[nodiscard]] bool IsMGS4chGas4Open();
    // 1 locked, 2 unlocked.
    [[nodiscard]] int32_t GetFrameLockState();
    [[nodiscard]] bool IsMGSLine6Open();
    [[nodiscard]] bool IsMGSLine7Open();
    [[nodiscard]] bool IsMGSLine8Open();
    [[nodiscard]] bool IsMGS4chVEvac5Open();
    [[nodiscard]] bool IsMGSGunEvacV1Open();
    [[nodiscard]] bool IsMGSGunEvacV2Open();
    // Item 6.102: the line-6 valve controller still reports the valve busy.
    [[nodiscard]] bool IsMGSStatus102On();
    [[nodiscard]] bool IsStageLockBit();

    // Item 5.2; 0 is no error.
    [[nodiscard]] int32_t GetVacuumErrorCode();
    // The English text of codes 0..29; any other code leaves text as passed.
    void GetVacuumErrorText(QString& text);

private:
    // The direct gas-control sequences of the multi-gas valves.
    void SwitchMgsLine(int line, bool open);
    void SwitchMgs4chVEvac(int valve, bool open);
    void SwitchMgs4chGas(int valve, bool open);
    [[nodiscard]] bool TestMgsStatusOrPort(int32_t item, int32_t bit);

public:
    // ================================================================
    // Monitoring SEM (KyrComMonitoringSEM.cpp)
    // ================================================================

    // The monitoring SEM: its gun through ISockMonitoringSEM, its column
    // through registers 0x700..0x719, its adjustment values in the
    // "MonitoringSEMData" block (table 21; coefficients 0..24 are also saved
    // in "MonitoringSEMData.INI") and a few machine constants of group 7.
    // Nothing is kept in the link: every value lives in the server or the block.

    // Gun supplies. The acceleration voltage (kV, 0 or negative) is limited
    // by the fitted SEM type (-15 type 1, -30 type 2, else -5).
    void SetMSemAccV(double value);
    void SetMSemExtV(double value);  // also machine constant (7, 10)
    void SetMSemSupV(double value);  // (7, 11)
    void SetMSemFilA(double value);  // (7, 12)
    [[nodiscard]] double GetMSemFilA();
    [[nodiscard]] double GetMSemEmiA();
    [[nodiscard]] double GetMSemAccA();
    [[nodiscard]] double GetMSemSupV();
    [[nodiscard]] double GetMSemExtV();
    [[nodiscard]] double GetMSemAccV();
    [[nodiscard]] double GetMSemFilV();
    // Tells the server the TFE start was pressed, before the start sequence runs.
    void PrepareMSemTfeStart();
    // Block items 20.0, 20.1, 20.2.
    [[nodiscard]] double GetMSemMonitor0();
    [[nodiscard]] double GetMSemMonitor1();
    [[nodiscard]] double GetMSemMonitor2();
    // Voltage monitors 0x70D and 0x70B, -10..+10 V.
    [[nodiscard]] double GetMSemMonitorVoltageA();
    [[nodiscard]] double GetMSemMonitorVoltageB();

    // Lenses.
    void SetMSemCL(double value);  // V, -5..0
    void SetMSemCLPowerOn();
    void SetMSemCLPowerOff();
    void SetMSemOLCoarse(double value);  // 0..0.5
    [[nodiscard]] double GetMSemOLCoarse();
    void ResetMSemOverLoad();
    // Pulses the objective-lens clear bit for 3 s; the thread keeps
    // processing its events meanwhile.
    void PulseMSemOLClear();
    // To the server while the scan serves the ion beam, else as a magnification step.
    void SetMSemFieldWidth(double width);

    // Alignment, scan mode, blanking and beam mode.
    void WriteMSemAlign1Outputs();
    void WriteMSemAlign2Outputs();
    void SetMSemScanModeNormal();
    void SetMSemScanModeCLAlign();
    [[nodiscard]] bool IsMSemCLAlignMode();
    void SetMSemBlankingOn();
    void SetMSemBlankingOff();
    // 0 neutralize on, 1 neutralize off, 2 scan, 3 blank.
    void SetMSem2BeamMode(uint8_t mode);
    void SetMSemDefFilterOn();
    void SetMSemDefFilterOff();
    void ClearMSemModeBit4();

    // Wobblers: an "on" writes the amplitude code and sets the wobbler-on bit
    // and its selection bit. A caller changing the mode runs every "off" first.
    void SetMSemWobblerExt(double amplitude);  // 0..0.5
    void SetMSemWobblerCL(double amplitude);   // 0..1
    void SetMSemWobblerOL(double amplitude);   // 0..0.05
    void SetMSemWobblerStigX1(double amplitude);
    void SetMSemWobblerStigY1(double amplitude);
    void SetMSemWobblerStigX2(double amplitude);
    void SetMSemWobblerStigY2(double amplitude);
    void ClearMSemWobblerExt();
    void ClearMSemWobblerCL();
    void ClearMSemWobblerOL();
    void ClearMSemWobblerAux();
    // A stigma channel leaves the wobbler on while another stigma channel runs.
    void ClearMSemWobblerStigX1();
    void ClearMSemWobblerStigY1();
    void ClearMSemWobblerStigX2();
    void ClearMSemWobblerStigY2();

    // Stigmator values and coefficients: machine constants (7, 0..5).
    [[nodiscard]] double GetMSemStigmaX();
    void SetMSemStigmaX(double value);
    [[nodiscard]] double GetMSemStigmaY();
    void SetMSemStigmaY(double value);
    [[nodiscard]] double GetMSemStigmaK1();
    void SetMSemStigmaK1(double value);
    [[nodiscard]] double GetMSemStigmaK2();
    void SetMSemStigmaK2(double value);
    [[nodiscard]] double GetMSemStigmaK3();
    void SetMSemStigmaK3(double value);
    [[nodiscard]] double GetMSemStigmaK4();
    void SetMSemStigmaK4(double value);
    void ResetMSemStigma();

    // Deflection coefficients: DVX/DVY are machine constants (7, 8), (7, 9);
    // the others are block items written through to their outputs.
    [[nodiscard]] double GetMSemDvxK();
    void SetMSemDvxK(double value);
    [[nodiscard]] double GetMSemDvyK();
    void SetMSemDvyK(double value);
    [[nodiscard]] double GetMSemDgxK();
    void SetMSemDgxK(double value);  // 0..2.5
    [[nodiscard]] double GetMSemDgyK();
    void SetMSemDgyK(double value);
    [[nodiscard]] double GetMSemDrxK();
    void SetMSemDrxK(double value);  // -0.6..+0.6
    [[nodiscard]] double GetMSemDryK();
    void SetMSemDryK(double value);
    [[nodiscard]] double GetMSemFsxK();
    void SetMSemFsxK(double value);  // recomputes the beam-shift output, writes nothing
    [[nodiscard]] double GetMSemFsyK();
    void SetMSemFsyK(double value);
    [[nodiscard]] double GetMSemVblk();
    void SetMSemVblk(double value);

    // Alignment 1: the setters store the value and re-run the C.L. align
    // mode when it is on; the caller writes the outputs next.
    [[nodiscard]] double GetMSemAlign1ShiftX();
    void SetMSemAlign1ShiftX(double value);
    [[nodiscard]] double GetMSemAlign1TiltX();
    void SetMSemAlign1TiltX(double value);
    [[nodiscard]] double GetMSemAlign1ShiftY();
    void SetMSemAlign1ShiftY(double value);
    [[nodiscard]] double GetMSemAlign1TiltY();
    void SetMSemAlign1TiltY(double value);
    [[nodiscard]] double GetMSemAlign1ShiftXK();
    void SetMSemAlign1ShiftXK(double value);
    [[nodiscard]] double GetMSemAlign1TiltXK();
    void SetMSemAlign1TiltXK(double value);
    [[nodiscard]] double GetMSemAlign1ShiftYK();
    void SetMSemAlign1ShiftYK(double value);
    [[nodiscard]] double GetMSemAlign1TiltYK();
    void SetMSemAlign1TiltYK(double value);
    // Alignment 2: the setters only store; the caller writes the outputs next.
    [[nodiscard]] double GetMSemAlign2ShiftX();
    void SetMSemAlign2ShiftX(double value);
    [[nodiscard]] double GetMSemAlign2TiltX();
    void SetMSemAlign2TiltX(double value);
    [[nodiscard]] double GetMSemAlign2ShiftY();
    void SetMSemAlign2ShiftY(double value);
    [[nodiscard]] double GetMSemAlign2TiltY();
    void SetMSemAlign2TiltY(double value);
    [[nodiscard]] double GetMSemAlign2ShiftXK();
    void SetMSemAlign2ShiftXK(double value);
    [[nodiscard]] double GetMSemAlign2TiltXK();
    void SetMSemAlign2TiltXK(double value);
    [[nodiscard]] double GetMSemAlign2ShiftYK();
    void SetMSemAlign2ShiftYK(double value);
    [[nodiscard]] double GetMSemAlign2TiltYK();
    void SetMSemAlign2TiltYK(double value);

    // Working distance and beam shift (um).
    [[nodiscard]] double GetMSemWD();
    void SetMSemWD(double value);
    [[nodiscard]] double GetMSemBeamShiftX();
    void SetMSemBeamShiftX(double value);
    [[nodiscard]] double GetMSemBeamShiftY();
    void SetMSemBeamShiftY(double value);
    // Beam-shift output (block items 21.33 / 21.34) from the request; no register is written.
    void UpdateMSemBeamShiftX();
    void UpdateMSemBeamShiftY();

    // Coil, -0.25..+0.25.
    void CenterMSemCoil();
    void SetMSemCoilX(double value);
    void SetMSemCoilY(double value);
    [[nodiscard]] double GetMSemCoilX();
    [[nodiscard]] double GetMSemCoilY();
    // Pulses the coil clear bit for 1 s, processing events meanwhile.
    void PulseMSemCoilClear();

private:
    [[nodiscard]] double GetMSemItem(int32_t item);
    void SetMSemItem(int32_t item, double value);
    [[nodiscard]] double GetMSemConstant(int32_t item);
    void SetMSemConstant(int32_t item, double value);
    void SetMSemAlign1Item(int32_t item, double value);
    void UpdateMSemBeamShift(int32_t coefficient, int32_t request, int32_t output);
    void SetMSemWobbler(double amplitude, double limit, double codeScale, int32_t selectPort, int32_t selectBit);
    void ClearMSemWobblerStig(int32_t bit);
    void PulseMSemPortBit(int32_t port, int32_t bit, int64_t ms);

public:

    // ================================================================
    // J-type SEM (KyrComJSem.cpp)
    // ================================================================

    // The J-type SEM column through registers 0xA00..0xA30, its gun
    // read-backs through ISockMonitoringSEM, and the voltage linking kept in
    // the SEM constant table (Ue ratio item 0, Ub ratio item 1, maxima 36/35,
    // VInt 57, VAcc 58): the aligner, scan and AFC outputs are rescaled so the
    // deflections stay calibrated when the beam energy changes.

    // 0 monitoring SEM only, 1 J-type, 2, 3 A-type; reloads the constant table
    // first and sets the voltage maxima of types 1 and 2.
    void SetSemType(uint8_t semType);

    // Analog read-backs of the column.
    [[nodiscard]] double GetJSemCL1Voltage();   // kV, -15..0
    [[nodiscard]] double GetJSemCL2Voltage();   // kV, -6..0
    [[nodiscard]] double GetJSemACLVoltage();   // kV, -6..0
    [[nodiscard]] double GetJSemACLCurrent();   // mA, 0..650
    [[nodiscard]] double GetJSemOLCurrent();    // A, 0..1.1
    [[nodiscard]] double GetJSemAlign4UpperXCurrent();  // mA, -500..500
    [[nodiscard]] double GetJSemAlign4UpperYCurrent();
    [[nodiscard]] double GetJSemAlign4LowerXCurrent();
    [[nodiscard]] double GetJSemAlign4LowerYCurrent();
    [[nodiscard]] double GetJSemAfcDefXCurrent();  // mA, -200..200
    [[nodiscard]] double GetJSemAfcDefYCurrent();
    [[nodiscard]] double GetJSemAfcCurrent();
    [[nodiscard]] double GetJSemStigmaXCurrent();
    [[nodiscard]] double GetJSemStigmaYCurrent();

    // Supplies and lenses; the getters read back the code last written.
    void SetJSemCL1(double kV);
    [[nodiscard]] double GetJSemCL1();
    void SetJSemCL2(double kV);
    [[nodiscard]] double GetJSemCL2();
    void SetJSemACL(double kV);
    [[nodiscard]] double GetJSemACL();
    void SetJSemVInt(double kV);  // also relinks the Ub ratio
    void SetJSemVS(double value);
    void SetJSemOL(double percent);  // also stops the OL wobbler and clear
    [[nodiscard]] double GetJSemOL();
    void SetJSemCL3(double percent);
    [[nodiscard]] double GetJSemCL3();
    void SetJSemStigmaX(double percent);
    [[nodiscard]] double GetJSemStigmaX();
    void SetJSemStigmaY(double percent);
    [[nodiscard]] double GetJSemStigmaY();
    void SetJSemAFC(double percent);
    [[nodiscard]] double GetJSemAFC();
    void SetJSemAFCOffset(double percent);
    void SetJSemAfcDefXK(double value);  // -1..1
    [[nodiscard]] double GetJSemAfcDefXK();
    void SetJSemAfcDefYK(double value);
    [[nodiscard]] double GetJSemAfcDefYK();
    void SetJSemAfcStigXK(double value);
    void SetJSemAfcStigYK(double value);
    void SetJSemWobblerAmplitude(double value);

    // Other settings.
    void SetJSemWD(double mm);  // machine constant (7, 6), 0..10
    void SetSemAfcOLRate(double value);
    [[nodiscard]] double GetSemAfcOLRate();

    // Voltage linking.
    void SetJSemVAcc(double kV);
    void SetSemUeMax(double kV);
    void SetSemUbMax(double kV);
    [[nodiscard]] double GetSemUeMax();  // never below 0.0001
    [[nodiscard]] double GetSemUbMax();
    void SetSemUeRatio(double ratio);  // 0.0001..1, then every gain it scales
    void SetSemUbRatio(double ratio);
    [[nodiscard]] double GetSemUeRatio();
    [[nodiscard]] double GetSemUbRatio();
    void WriteJSemUeGain();
    void WriteJSemAlign1Gain();
    void WriteJSemAlign23Gain();
    void WriteJSemAlign4Gain();
    void WriteJSemUbGain();
    // Rewrites the dynamic scan and the AFC deflection coefficients at the stored Ub ratio.
    void RefreshSemDynamicScan();
    // An unlinked aligner gets its full gain whatever the ratios; only a
    // change of the flag rewrites the gain.
    void SetJSemAlign1Unlink(bool unlink);
    void SetJSemAlign23Unlink(bool unlink);
    void SetJSemAlign4Unlink(bool unlink);
    [[nodiscard]] bool IsJSemAlign1Unlink() const { return jsemAl1Unlink_; }
    [[nodiscard]] bool IsJSemAlign23Unlink() const { return jsemAl23Unlink_; }
    [[nodiscard]] bool IsJSemAlign4Unlink() const { return jsemAl4Unlink_; }
    // Moves the focus held in the AFC coil into the objective lens (J-type
    // SEM on machine kind 1 only). The stage moves of Z and T run it.
    void TransferJSemAfcToOL();

    // Dynamic scan (AFC scan coefficient item 39, switch item 40). The AFC
    // bipolar flag ("-100 - 100 %" against "0 - 100 %") is set by the J-type
    // data record.
    void SetSemAfcBipolar(bool bipolar) { afcBipolar_ = bipolar; }
    [[nodiscard]] bool IsSemAfcBipolar() const { return afcBipolar_; }
    void SetSemDynamicScan(bool on);
    [[nodiscard]] bool IsSemDynamicScan();
    void SetSemAfcScanK(double value);
    void WriteSemDynamicScanOutput();

    // Switches.
    void SetJSemCL1Power(bool on);
    void SetJSemCL2Power(bool on);
    void SetJSemACLPower(bool on);
    void SetJSemVIntPower(bool on);
    void SetJSemSampleBiasPower(bool on);
    [[nodiscard]] bool IsJSemCL1PowerOn();
    [[nodiscard]] bool IsJSemCL2PowerOn();
    [[nodiscard]] bool IsJSemACLPowerOn();
    [[nodiscard]] bool IsJSemVIntPowerOn();
    [[nodiscard]] bool IsJSemSampleBiasPowerOn();
    void SetJSemWobblerCL1(bool on);
    void SetJSemWobblerCL2(bool on);
    void SetJSemWobblerOL(bool on);
    void SetJSemWobblerCL3(bool on);
    void SetJSemWobblerStigX(bool on);
    void SetJSemWobblerStigY(bool on);
    // Pulses the OL clear bit for 2 s, processing events meanwhile.
    void ClearJSemOL();
    // The column status word (input port 0xA00) AND 0xC1F7.
    [[nodiscard]] uint16_t GetJSemStatus();

    // Wobblers run by the server (ISockHard3 slots 44, 45). Channels: 0
    // acceleration voltage, 1 extraction voltage, 2 VInt, 3 ACL, 4 AFC.
    // Range 0..2 is "L", "M", "H". Anything but On stops the running wobbler.
    void SetJSemWobblerVAcc(uint8_t range, uint8_t speed, bool on);
    void SetJSemWobblerVExt(uint8_t range, uint8_t speed, bool on);
    void SetJSemWobblerVInt(uint8_t range, uint8_t speed, bool on);
    void SetJSemWobblerACL(uint8_t range, uint8_t speed, bool on);
    void SetJSemWobblerAFC(uint8_t range, uint8_t speed, bool on);
    void RunJSemWobbler(uint8_t channel, uint8_t range, uint8_t speed, bool on);
    void SetSemHardWobbler(int32_t channel, int32_t amplitude, int32_t division, int32_t interval, bool on);

    // Gun read-backs (ISockMonitoringSEM slots 11..17).
    [[nodiscard]] double GetJSemFilA();
    [[nodiscard]] double GetJSemEmiA();
    [[nodiscard]] double GetJSemAccA();
    [[nodiscard]] double GetJSemSupV();
    [[nodiscard]] double GetJSemExtV();
    [[nodiscard]] double GetJSemAccV();
    [[nodiscard]] double GetJSemFilV();
    // The gun's error bits as a code (0: no error), from one status reading.
    [[nodiscard]] int32_t GetJSemGunError();

private:
    [[nodiscard]] double ReadJSemCurrent(int32_t channel, double scale, double low, double high);
    void StartJSemWobbler(int32_t channel, int32_t amplitude, int32_t division, int32_t interval);
    void SetJSemPowerBit(int32_t bit, bool on);

public:

    // ================================================================
    // SEM alignment, deflection and scan (KyrComSemDeflection.cpp)
    // ================================================================

    // The J-type column's electron-optical geometry on registers 0xA06..0xA30:
    // four beam aligners, the beam shift (carried by aligner 4), the scan
    // field-size and magnification coefficients, the scan-rotation offset and
    // the upper and lower scan deflection stages. Each setter limits its
    // value, keeps it in the link, stores it as a SEM constant where it has
    // one and then rewrites the outputs that depend on it. A coefficient
    // setter switches its deflection stage on, even one SetSemDefUpperLower
    // switched off: the stage selection is a set-up choice, a coefficient
    // being adjusted is meant to be seen.

    // Aligner 1: values -100..100 (constants 6, 7, 12, 13), coefficients
    // -2..2 kept only as constants (2..5 for X, 8..11 for Y: shift upper,
    // tilt upper, shift lower, tilt lower).
    void SetSemAlign1ShiftX(double value);
    void SetSemAlign1TiltX(double value);
    void SetSemAlign1ShiftY(double value);
    void SetSemAlign1TiltY(double value);
    [[nodiscard]] double GetSemAlign1ShiftX() const { return semAl1ShiftX_; }
    [[nodiscard]] double GetSemAlign1TiltX() const { return semAl1TiltX_; }
    [[nodiscard]] double GetSemAlign1ShiftY() const { return semAl1ShiftY_; }
    [[nodiscard]] double GetSemAlign1TiltY() const { return semAl1TiltY_; }
    void SetSemAlign1ShiftXUK(double value);
    void SetSemAlign1TiltXUK(double value);
    void SetSemAlign1ShiftXLK(double value);
    void SetSemAlign1TiltXLK(double value);
    void SetSemAlign1ShiftYUK(double value);
    void SetSemAlign1TiltYUK(double value);
    void SetSemAlign1ShiftYLK(double value);
    void SetSemAlign1TiltYLK(double value);
    [[nodiscard]] double GetSemAlign1ShiftXUK();
    [[nodiscard]] double GetSemAlign1TiltXUK();
    [[nodiscard]] double GetSemAlign1ShiftXLK();
    [[nodiscard]] double GetSemAlign1TiltXLK();
    [[nodiscard]] double GetSemAlign1ShiftYUK();
    [[nodiscard]] double GetSemAlign1TiltYUK();
    [[nodiscard]] double GetSemAlign1ShiftYLK();
    [[nodiscard]] double GetSemAlign1TiltYLK();
    // The codes last written to 0xA06, 0xA07, 0xA08, 0xA09.
    [[nodiscard]] double GetSemAlign1UpperXCode();
    [[nodiscard]] double GetSemAlign1UpperYCode();
    [[nodiscard]] double GetSemAlign1LowerXCode();
    [[nodiscard]] double GetSemAlign1LowerYCode();
    // Aligner 2: -100..100 straight to DAC 0xA10 / 0xA11.
    void SetSemAlign2X(double value);
    void SetSemAlign2Y(double value);
    [[nodiscard]] double GetSemAlign2X() const { return semAl2X_; }
    [[nodiscard]] double GetSemAlign2Y() const { return semAl2Y_; }
    // Aligner 3: values -100..100 and coefficients -2..2, all kept in the link only.
    void SetSemAlign3ShiftX(double value);
    void SetSemAlign3TiltX(double value);
    void SetSemAlign3ShiftY(double value);
    void SetSemAlign3TiltY(double value);
    [[nodiscard]] double GetSemAlign3ShiftX() const { return semAl3ShiftX_; }
    [[nodiscard]] double GetSemAlign3TiltX() const { return semAl3TiltX_; }
    [[nodiscard]] double GetSemAlign3ShiftY() const { return semAl3ShiftY_; }
    [[nodiscard]] double GetSemAlign3TiltY() const { return semAl3TiltY_; }
    void SetSemAlign3ShiftXUK(double value);
    void SetSemAlign3TiltXUK(double value);
    void SetSemAlign3ShiftXLK(double value);
    void SetSemAlign3TiltXLK(double value);
    void SetSemAlign3ShiftYUK(double value);
    void SetSemAlign3TiltYUK(double value);
    void SetSemAlign3ShiftYLK(double value);
    void SetSemAlign3TiltYLK(double value);
    [[nodiscard]] double GetSemAlign3ShiftXUK() const { return semAl3Coef_[kAl3ShiftXU]; }
    [[nodiscard]] double GetSemAlign3TiltXUK() const { return semAl3Coef_[kAl3TiltXU]; }
    [[nodiscard]] double GetSemAlign3ShiftXLK() const { return semAl3Coef_[kAl3ShiftXL]; }
    [[nodiscard]] double GetSemAlign3TiltXLK() const { return semAl3Coef_[kAl3TiltXL]; }
    [[nodiscard]] double GetSemAlign3ShiftYUK() const { return semAl3Coef_[kAl3ShiftYU]; }
    [[nodiscard]] double GetSemAlign3TiltYUK() const { return semAl3Coef_[kAl3TiltYU]; }
    [[nodiscard]] double GetSemAlign3ShiftYLK() const { return semAl3Coef_[kAl3ShiftYL]; }
    [[nodiscard]] double GetSemAlign3TiltYLK() const { return semAl3Coef_[kAl3TiltYL]; }
    // Aligner 4: values -100..100 (constants 18, 19, 24, 25), coefficients
    // -2..2 kept only as constants (14..17 for X, 20..23 for Y).
    void SetSemAlign4ShiftX(double value);
    void SetSemAlign4TiltX(double value);
    void SetSemAlign4ShiftY(double value);
    void SetSemAlign4TiltY(double value);
    [[nodiscard]] double GetSemAlign4ShiftX() const { return semAl4ShiftX_; }
    [[nodiscard]] double GetSemAlign4TiltX() const { return semAl4TiltX_; }
    [[nodiscard]] double GetSemAlign4ShiftY() const { return semAl4ShiftY_; }
    [[nodiscard]] double GetSemAlign4TiltY() const { return semAl4TiltY_; }
    void SetSemAlign4ShiftXUK(double value);
    void SetSemAlign4TiltXUK(double value);
    void SetSemAlign4ShiftXLK(double value);
    void SetSemAlign4TiltXLK(double value);
    void SetSemAlign4ShiftYUK(double value);
    void SetSemAlign4TiltYUK(double value);
    void SetSemAlign4ShiftYLK(double value);
    void SetSemAlign4TiltYLK(double value);
    [[nodiscard]] double GetSemAlign4ShiftXUK();
    [[nodiscard]] double GetSemAlign4TiltXUK();
    [[nodiscard]] double GetSemAlign4ShiftXLK();
    [[nodiscard]] double GetSemAlign4TiltXLK();
    [[nodiscard]] double GetSemAlign4ShiftYUK();
    [[nodiscard]] double GetSemAlign4TiltYUK();
    [[nodiscard]] double GetSemAlign4ShiftYLK();
    [[nodiscard]] double GetSemAlign4TiltYLK();
    // The codes last written to 0xA13, 0xA14, 0xA15, 0xA16.
    [[nodiscard]] double GetSemAlign4UpperXCode();
    [[nodiscard]] double GetSemAlign4UpperYCode();
    [[nodiscard]] double GetSemAlign4LowerXCode();
    [[nodiscard]] double GetSemAlign4LowerYCode();
    // Upper and lower DAC of one aligner axis from its shift, tilt and coefficients.
    void WriteSemAlign1XOutputs();  // 0xA06, 0xA08
    void WriteSemAlign1YOutputs();  // 0xA07, 0xA09
    void WriteSemAlign3XOutputs();  // 0xA0C, 0xA0E
    void WriteSemAlign3YOutputs();  // 0xA0D, 0xA0F
    void WriteSemAlign4XOutputs();  // 0xA13, 0xA15, with the beam-shift term 26
    void WriteSemAlign4YOutputs();  // 0xA14, 0xA16, with the beam-shift term 27

    // Beam shift, -20..20 (constants 32, 33). Without a J-type or A-type
    // column (SEM type 0) it is the monitoring SEM's beam shift.
    void SetSemBeamShiftX(double value);
    void SetSemBeamShiftY(double value);
    void SetSemBeamShift(double x, double y);
    [[nodiscard]] double GetSemBeamShiftX();
    [[nodiscard]] double GetSemBeamShiftY();
    // Field-size coefficients -2000..2000 (constants 28..31). XY acts as an
    // angle added to the scan rotation; YX is stored and enters no output.
    void SetSemFieldSizeXXK(double value);
    void SetSemFieldSizeXYK(double value);
    void SetSemFieldSizeYXK(double value);
    void SetSemFieldSizeYYK(double value);
    [[nodiscard]] double GetSemFieldSizeXXK() const { return semFieldSizeXX_; }
    [[nodiscard]] double GetSemFieldSizeYYK() const { return semFieldSizeYY_; }
    [[nodiscard]] double GetSemFieldSizeXYK();
    [[nodiscard]] double GetSemFieldSizeYXK();
    // The beam shift turned by the scan rotation and scaled by the field
    // size, into the beam-shift terms (constants 26, 27) aligner 4 adds.
    void UpdateSemBeamShiftTerms();

    // Magnification coefficients (1.0 in a new link): constants 42 and 43
    // both hold the larger of the two, limited to 0..1, and the axis with the
    // smaller one is scaled down in its deflection stages.
    void SetSemMagXK(double value);
    void SetSemMagYK(double value);
    // The A-type column's magnification-to-field-of-view coefficient: kept and
    // written as the X magnification constant; other columns ignore it.
    void SetSemMagToFovK(double k);
    [[nodiscard]] double GetSemMagXK() const { return semMagCoefX_; }
    [[nodiscard]] double GetSemMagYK() const { return semMagCoefY_; }
    // Magnification-ratio coefficients -2..2 (constants 44, 45) of the upper stages.
    void SetSemMagRatioXK(double value);
    void SetSemMagRatioYK(double value);
    [[nodiscard]] double GetSemMagRatioXK() const { return semMagRatioXK_; }
    [[nodiscard]] double GetSemMagRatioYK() const { return semMagRatioYK_; }
    // Deflection coefficients: V -2..2 (constants 46..49), C -1..1 (50..53).
    void SetSemDefVax(double value);
    void SetSemDefVay(double value);
    void SetSemDefVbx(double value);
    void SetSemDefVby(double value);
    void SetSemDefCax(double value);
    void SetSemDefCay(double value);
    void SetSemDefCbx(double value);
    void SetSemDefCby(double value);
    [[nodiscard]] double GetSemDefVax() const { return semVax_; }
    [[nodiscard]] double GetSemDefVay() const { return semVay_; }
    [[nodiscard]] double GetSemDefVbx() const { return semVbx_; }
    [[nodiscard]] double GetSemDefVby() const { return semVby_; }
    [[nodiscard]] double GetSemDefCax() const { return semCax_; }
    [[nodiscard]] double GetSemDefCay() const { return semCay_; }
    [[nodiscard]] double GetSemDefCbx() const { return semCbx_; }
    [[nodiscard]] double GetSemDefCby() const { return semCby_; }
    // Degrees -360..360 (constant 54) added to the scan rotation.
    void SetSemScanRotOffset(double degrees);
    [[nodiscard]] double GetSemScanRotOffset() const { return semScanRotationOffset_; }
    // Stage selection (integer constant 34): 0 all four stages on, 1 upper
    // only, 2 lower only, anything else (stored as 3) all off.
    void SetSemDefUpperLower(uint8_t mode);
    // One deflection stage's two 14-bit gain DACs; switched off, both rest
    // at 8192. A magnification coefficient below 0.01 in magnitude that
    // would divide is raised to 0.01 in the link first, keeping its sign.
    void WriteSemDefUpperX(bool on);  // 0xA29, 0xA2A
    void WriteSemDefUpperY(bool on);  // 0xA2B, 0xA2C
    void WriteSemDefLowerX(bool on);  // 0xA2D, 0xA2E
    void WriteSemDefLowerY(bool on);  // 0xA2F, 0xA30
    // 0 neutralize on, 1 neutralize off, 3 blank (bits 0x01, 0x02 of port
    // 0xA01); 2 and others change nothing. SEM type 0: the monitoring SEM's.
    void SetSemBeamMode(uint8_t mode);

private:
    // Indexes of the aligner-3 coefficients in the link.
    static constexpr size_t kAl3ShiftXU = 0, kAl3TiltXU = 1, kAl3ShiftYU = 2, kAl3TiltYU = 3;
    static constexpr size_t kAl3ShiftXL = 4, kAl3TiltXL = 5, kAl3ShiftYL = 6, kAl3TiltYL = 7;
    void SetSemAlign3Coef(size_t index, double value, bool xAxis);
    void WriteSemAlignPair(double shift, double tilt, double su, double tu, double sl, double tl, int32_t upper,
                           int32_t lower);
    void WriteSemAlign4Pair(double shift, double tilt, int32_t firstCoefItem, int32_t upper, int32_t lower);
    void WriteSemDefStage(bool on, bool xAxis, double k, double c, int32_t first, int32_t second);

public:

    // ================================================================
    // FIB deflection and selection (KyrComFibDeflection.cpp)
    // ================================================================

    // Deflection coefficients of the ion column on IOS2 hardware: limited
    // (V: -2..2, C: -1..1), kept, stored as real constants (6, 36..43), then
    // the stages they act on are rewritten switched on.
    void SetFibDefVax(double value);
    void SetFibDefVay(double value);
    void SetFibDefVbx(double value);
    void SetFibDefVby(double value);
    void SetFibDefCax(double value);
    void SetFibDefCay(double value);
    void SetFibDefCbx(double value);
    void SetFibDefCby(double value);
    [[nodiscard]] double GetFibDefVax() const { return fibVax_; }
    [[nodiscard]] double GetFibDefVay() const { return fibVay_; }
    [[nodiscard]] double GetFibDefVbx() const { return fibVbx_; }
    [[nodiscard]] double GetFibDefVby() const { return fibVby_; }
    [[nodiscard]] double GetFibDefCax() const { return fibCax_; }
    [[nodiscard]] double GetFibDefCay() const { return fibCay_; }
    [[nodiscard]] double GetFibDefCbx() const { return fibCbx_; }
    [[nodiscard]] double GetFibDefCby() const { return fibCby_; }
    // One deflection stage's two gain DACs (14 bit) from the coefficients,
    // the ion scan rotation, the magnification factors and the
    // magnification-ratio coefficients; switched off, both get the centre
    // code 8192. A magnification factor below 0.01 in magnitude that would
    // divide is raised to 0.01 in the link first.
    void WriteFibDefUpperX(bool on);  // 0x631, 0x632
    void WriteFibDefUpperY(bool on);  // 0x633, 0x634
    void WriteFibDefLowerX(bool on);  // 0x635, 0x636
    void WriteFibDefLowerY(bool on);  // 0x637, 0x638
    // The ion beam shift kept in the link, rotated and scaled by the
    // field-size coefficients (6, 26), (6, 27), on DACs 0x612 and 0x614.
    void WriteFibBeamShiftOutputs();
    // The second (tilted) ion column is selected by port 0x604 bit 0x2000;
    // only a link with TiltFibColumn set honours the selection.
    [[nodiscard]] uint8_t GetFibSelect() const;
    void SetFibSelect(uint8_t sel);
    // The wafer robot's IO door, as its commander last set it.
    void SetIODoorState(bool open);
    [[nodiscard]] bool IsIODoorOpen() const { return ioDoorState_[kIODoorOpen]; }
    [[nodiscard]] bool IsIODoorClosed() const { return ioDoorState_[kIODoorClosed]; }
    // Operation-panel dials of the "Tron" column controller. The link does
    // not carry them: GetDialRates answers false with its outputs zeroed,
    // the coarse ratio is always 1 and the setters have no effect.
    [[nodiscard]] bool GetDialRates(uint8_t target, uint8_t kind, int32_t& baseRate, int32_t& minRate,
                                    int32_t& maxRate, float& coefficient);
    [[nodiscard]] int32_t GetDialCoarseRatio(uint8_t target, uint8_t kind);
    void SetDialRates(uint8_t target, uint8_t kind, int32_t baseRate, int32_t minRate, int32_t maxRate,
                      float coefficient);
    void SetDialCoarseRatio(uint8_t target, uint8_t kind, int32_t coarseRatio);
    // Scan-setting notifications of the scan controls; nothing listens to them.
    void NotifyScanSettingA(uint8_t beam, int32_t value);
    void NotifyScanSettingB(uint8_t beam, int32_t value);

    // ================================================================
    // FIB column registers (KyrComFib.cpp)
    // ================================================================

    // Axis-correction coefficients: integer constants (6, 18..21), kept by
    // the server only.
    [[nodiscard]] int32_t GetFibAxisUpXK();
    [[nodiscard]] int32_t GetFibAxisUpYK();
    [[nodiscard]] int32_t GetFibAxisLoXK();
    [[nodiscard]] int32_t GetFibAxisLoYK();
    void SetFibAxisUpXK(int32_t value);
    void SetFibAxisUpYK(int32_t value);
    void SetFibAxisLoXK(int32_t value);
    void SetFibAxisLoYK(int32_t value);
    // Alignment 1: values (6, 28..31) and coefficients (6, 32..35). Every
    // setter stores its constant and then rewrites the four aligner DACs.
    [[nodiscard]] double GetFibAlign1ShiftX();
    [[nodiscard]] double GetFibAlign1ShiftY();
    [[nodiscard]] double GetFibAlign1TiltX();
    [[nodiscard]] double GetFibAlign1TiltY();
    void SetFibAlign1ShiftX(double value);
    void SetFibAlign1ShiftY(double value);
    void SetFibAlign1TiltX(double value);
    void SetFibAlign1TiltY(double value);
    [[nodiscard]] double GetFibAlign1ShiftXK();
    [[nodiscard]] double GetFibAlign1ShiftYK();
    [[nodiscard]] double GetFibAlign1TiltXK();
    [[nodiscard]] double GetFibAlign1TiltYK();
    void SetFibAlign1ShiftXK(double value);
    void SetFibAlign1ShiftYK(double value);
    void SetFibAlign1TiltXK(double value);
    void SetFibAlign1TiltYK(double value);
    void SetFibAlign1(double shiftX, double shiftY, double tiltX, double tiltY);
    void RefreshFibAlign1Outputs();
    // 12-bit DACs 0x609, 0x60A (coefficient-weighted) and 0x627, 0x628 (sum).
    void WriteFibAlign1Outputs(double shiftX, double shiftY, double tiltX, double tiltY);
    // Alignment 2: values (6, 6..9) and coefficients (6, 22..25).
    [[nodiscard]] double GetFibAlign2ShiftX();
    [[nodiscard]] double GetFibAlign2ShiftY();
    [[nodiscard]] double GetFibAlign2TiltX();
    [[nodiscard]] double GetFibAlign2TiltY();
    void SetFibAlign2ShiftX(double value);
    void SetFibAlign2ShiftY(double value);
    void SetFibAlign2TiltX(double value);
    void SetFibAlign2TiltY(double value);
    [[nodiscard]] double GetFibAlign2ShiftXK();
    [[nodiscard]] double GetFibAlign2ShiftYK();
    [[nodiscard]] double GetFibAlign2TiltXK();
    [[nodiscard]] double GetFibAlign2TiltYK();
    void SetFibAlign2ShiftXK(double value);
    void SetFibAlign2ShiftYK(double value);
    void SetFibAlign2TiltXK(double value);
    void SetFibAlign2TiltYK(double value);
    void SetFibAlign2(double shiftX, double shiftY, double tiltX, double tiltY);
    void RefreshFibAlign2Outputs();
    // With the IOS2 beam-shift hardware: 12-bit DACs 0x63E, 0x63F, 0x640,
    // 0x641; otherwise 14-bit DACs 0x612, 0x614, 0x622, 0x624 that also
    // carry the aligner-path beam shift on the field-size coefficients.
    void WriteFibAlign2Outputs(double shiftX, double shiftY, double tiltX, double tiltY);
    // Beam shift of the aligner path: kept, stored as (6, 12) / (6, 13),
    // then alignment 2 is rewritten.
    [[nodiscard]] double GetFibBeamShiftXHw() const { return ionBeamShiftX_; }
    [[nodiscard]] double GetFibBeamShiftYHw() const { return ionBeamShiftY_; }
    void SetFibBeamShiftXHw(double value);
    void SetFibBeamShiftYHw(double value);
    // Scan field-size coefficients (6, 26) / (6, 27).
    [[nodiscard]] double GetFibFieldSizeXK();
    [[nodiscard]] double GetFibFieldSizeYK();
    void SetFibFieldSizeXK(double value);
    void SetFibFieldSizeYK(double value);
    // Magnification-ratio coefficient handled by the server: ISockHard3
    // slot 31, kind 2 (X) or 3 (Y).
    void SendFibMagRatioX(double value);
    void SendFibMagRatioY(double value);
    // Limited to -10..10 and kept; with the IOS2 deflection hardware in ion
    // beam control it is stored as (6, 2) / (6, 3) and the axis's two
    // deflection stages are rewritten, otherwise the server handles it.
    void SetFibMagRatioXK(double value);
    void SetFibMagRatioYK(double value);
    // -1 unless the system is IOS2; then the IOS2 hardware revision (6, 5).
    [[nodiscard]] int32_t GetIos2Hardware();
    // Scan modes: on IOS2 hardware 1 "Normal", 2 "C.L. Align", 3, 4,
    // 5 "DEFUpper", 6 "DEFLower" on ports 0x601 / 0x602; otherwise the
    // scan server's modes (ISockScan slot 20).
    void SetScanMode(uint8_t mode);
    // 0..255, repeated in both bytes of DAC 0x317; outside it throws and
    // writes nothing.
    void SetScanAreaReg(int32_t value);

    // ================================================================
    // Detector registers (KyrComDetectors.cpp)
    // ================================================================
    // Detectors: 0 SED-R, 1 SED-L, 2 SED-W, 3 a fourth channel, 4 the Add image.
    // SED operations: 0 Add, 1 None, 2 Sub. Image modes and selections:
    // 0 SED-W (Image1), 1 SED-R (Image2), 2 Add.

    // Brightness in volts over -10..10 on a 12-bit channel (detector 4 has no
    // contrast channel of its own: it shares the fourth one).
    void SetDetectorBrightness(uint8_t detector, double value);
    [[nodiscard]] double GetDetectorBrightness(uint8_t detector);
    // Contrast in volts over 0..10 on a 12-bit channel.
    void SetDetectorContrast(uint8_t detector, double value);
    [[nodiscard]] double GetDetectorContrast(uint8_t detector);

    // Correction factors: machine constants of the ion-column group, none kept here.
    void SetSedKUse(uint8_t detector, bool use);
    [[nodiscard]] bool GetSedKUse(uint8_t detector);
    void SetSedA1(double value);
    void SetSedA2(double value);
    void SetSedA3(double value);
    void SetSedA4(double value);
    [[nodiscard]] double GetSedA1();
    [[nodiscard]] double GetSedA2();
    [[nodiscard]] double GetSedA3();
    [[nodiscard]] double GetSedA4();
    // K1 and K2 are also kept as SedK1 / SedK2, the single-detector weights.
    void SetSedK1(double value);
    void SetSedK2(double value);
    void SetSedK3(double value);
    void SetSedK4(double value);
    // A factor below 0.001 (or none at all) reads as 1.0: it is used as a gain.
    [[nodiscard]] double GetSedK1();
    [[nodiscard]] double GetSedK2();
    [[nodiscard]] double GetSedK3();
    [[nodiscard]] double GetSedK4();
    // The weights of the Add image; written to the server only while it is shown.
    void SetSedAddRatio(double k1, double k2);

    // Port 0x607. The R and W setters reload the SEM detector mode while the
    // hardware serves the SEM; the L setter never does.
    void SetSedOperationR(uint8_t op);
    void SetSedOperationW(uint8_t op);
    void SetSedOperationL(uint8_t op);
    [[nodiscard]] uint8_t GetSedOperationR();
    [[nodiscard]] uint8_t GetSedOperationW();
    [[nodiscard]] uint8_t GetSedOperationL();
    void SetSedImageMode(uint8_t mode);
    // Image selection of the ion column on port 0x604; the setter reloads the
    // detector mode while the hardware serves the ion beam.
    [[nodiscard]] uint8_t GetDetectorSelect();
    void SetDetectorSelect(uint8_t mode);
    // Switches the beam the scan and signal hardware serves (1: the SEM) and
    // loads the detector mode that goes with it.
    void SetBeamCtrlMode(uint8_t mode);
    // Loads detector mode 0 (SED-W), 1 (SED-R) or 2 (Add); any other does nothing.
    void ApplySemDetectorMode(uint8_t mode);

    // ================================================================
    // Composite optics and detector operations (KyrComComposite.cpp)
    // ================================================================

    // Column supplies (ISockOptics slots 22 and 23, units 0..8). The I.A.U
    // and CL switches zero their lens first (on) or after (off) and wait
    // 100 ms; the SED1 and CPD switches assign the operator-panel dials on
    // "HARD3" hardware.
    void IonGunPowerOn();
    void IonGunPowerOff();
    [[nodiscard]] WordBool GetIonGunPower();
    void IAUPowerOn();
    void IAUPowerOff();
    [[nodiscard]] WordBool GetIAUPower();
    void CLPowerOn();
    void CLPowerOff();
    [[nodiscard]] WordBool GetCLPower();
    void PMT1PowerOn();
    void PMT1PowerOff();
    [[nodiscard]] WordBool GetPMT1Power();
    void SED1PowerOn();
    void SED1PowerOff();
    [[nodiscard]] WordBool GetSED1Power();
    void CPDPowerOn();
    void CPDPowerOff();
    [[nodiscard]] WordBool GetCPDPower();
    void SED2PowerOn();
    void SED2PowerOff();
    [[nodiscard]] WordBool GetSED2Power();
    void EGunPowerOn();
    void EGunPowerOff();
    [[nodiscard]] WordBool GetEGunPower();
    void GasTempPowerOn();
    void GasTempPowerOff();
    // True without asking while the gas is controlled directly.
    [[nodiscard]] WordBool GetGasTempPower();
    // The SEID detector is switched on the ion-column register block.
    void SEIDPowerOn();
    void SEIDPowerOff();
    [[nodiscard]] bool GetSEIDPower();
    // Assigns an operator-panel dial channel to a controller output (slot 23).
    void ConfigHard3Dac(int32_t channel, int32_t kind, int32_t target, int32_t low, int32_t high,
                        int32_t direction, int32_t arg7, int32_t arg8);

    // Magnification factors of the scan axes. With the IOS2 deflection
    // hardware both axes carry the larger factor and the smaller one is made
    // good by the deflection outputs.
    void SetMagFactorX(double value);
    void SetMagFactorY(double value);
    [[nodiscard]] double GetMagFactorX();
    [[nodiscard]] double GetMagFactorY();
    // Acceleration voltage index: 0..4 = 5..25 kV, 6, 7, 8 = 1, 2, 3 kV, any other 30 kV.
    void SetAccIndex(uint8_t index);
    [[nodiscard]] uint8_t GetAccIndex();
    void SetShiftX(double value);
    void SetShiftY(double value);
    [[nodiscard]] double GetShiftX();
    [[nodiscard]] double GetShiftY();
    void SetAxisX(int32_t value);
    void SetAxisY(int32_t value);
    [[nodiscard]] int32_t GetBeamConstant();  // AxisX
    [[nodiscard]] int32_t GetAxisY();
    void SetStigmaXConst(int32_t value);
    void SetStigmaXMConst(int32_t value);
    void SetStigmaYConst(int32_t value);
    void SetStigmaYMConst(int32_t value);
    [[nodiscard]] int32_t GetStigmaXConst();
    [[nodiscard]] int32_t GetStigmaXMConst();
    [[nodiscard]] int32_t GetStigmaYConst();
    [[nodiscard]] int32_t GetStigmaYMConst();
    // Column 0 the ion column, 1 the SEM.
    void SendHVSlowupParams(uint8_t column, double p1, double p2, double p3, double p4);
    void SetSignalInput0(int32_t value);
    void SetSignalInput1(int32_t value);

    // Brightness and contrast, routed to the detector channel of the image
    // shown (SetContrast, the optics server's own, is with the optics).
    void SetBrightness(double value);
    void SetSemBrightness(double value);
    void SetFibBrightness(double value);
    void SetSemContrast(double value);
    void SetFibContrast(double value);
    [[nodiscard]] double GetBrightness();
    [[nodiscard]] double GetBrightnessSel();
    [[nodiscard]] double GetBrightnessHw();
    [[nodiscard]] double GetContrastSel();
    [[nodiscard]] double GetContrastHw();
    [[nodiscard]] double GetContrast();

    // System output lines (port 0x002), alarm inputs and interlock resets.
    void SetTowerLamp1(WordBool on);
    void SetTowerLamp2(WordBool on);
    void SetTowerLamp3(WordBool on);
    [[nodiscard]] WordBool GetTowerLamp1();
    [[nodiscard]] WordBool GetTowerLamp2();
    [[nodiscard]] WordBool GetTowerLamp3();
    // The EDS line is active low.
    void SetEdsSignal(WordBool on);
    [[nodiscard]] WordBool GetEdsSignal();
    void SetIRLight(WordBool on);
    [[nodiscard]] WordBool GetIRLight();
    [[nodiscard]] bool IsProbeContact();
    [[nodiscard]] bool IsAlarmInput1();
    [[nodiscard]] bool IsAlarmInput2();
    // 100 ms pulses on the reset lines; they block the calling thread.
    void PulseInterlockReset();
    void PulseIonInterlockReset();

    // ================================================================
    // Stage movement, beam shift and scan rotation (KyrComStageMove.cpp)
    // ================================================================

    // Ion beam alignment and shift: on IOS2 (GetIosType 1) with machine kind
    // 1 through the column registers, otherwise the optics server's slots 13
    // to 16. With the IOS2 beam-shift hardware (hardware information (6, 5)
    // above 0) the beam shift is kept, stored as (6, 12) / (6, 13) and sent
    // out on its own outputs.
    void SetAlignX(double value);
    void SetAlignY(double value);
    // The ion column's fine deflection (alignment position), V: the
    // alignment above under the name the adjust windows use.
    void SetFineX(double value) { SetAlignX(value); }
    void SetFineY(double value) { SetAlignY(value); }
    void SetBeamShiftX(double value);
    void SetBeamShiftY(double value);
    void SetBeamShift(double x, double y);
    // Scan rotation in degrees, kept as given. On the register paths (IOS2
    // deflection hardware, J-type SEM) it is stored limited to -360..360 and
    // the deflection stages are rewritten switched on; otherwise the scan
    // server takes it (ISockScan slot 17).
    void SetFibScanRotation(double degrees);
    void SetSemScanRotation(double degrees);
    // To the beam the scan hardware serves.
    void SetScanRotation(double degrees);

    // Stage moves (ISockStage). Each marks the axes it moves busy before it
    // calls the server, so a failing call leaves them marked; only
    // ClearStageBusy clears them. After a move that can change the sample
    // height (initialisation, Z or T) the J-type SEM's focus correction is
    // folded into its objective lens. Axes: 0 X, 1 Y, 2 Z, 3 T, 4 R; an axis
    // number outside 0..4 marks nothing and the server refuses it.
    void InitStageAll();
    void InitStageAxis(int32_t axis);
    void MoveStageAxis(int32_t axis, float position);
    void MoveStageXYRel(float dx, float dy);
    // Direction or speed as the stage search window gives it; 0 stops.
    void JogStage(int32_t axis, int32_t direction);
    void StopStage(int32_t axis);
    // Z and T first, so nothing moves up or tilts while X, Y and R stop.
    void StopStageAll();
    void SetStageLock(uint8_t axis, WordBool on);
    // A controller parameter of one axis, passed through unchanged.
    void StageParam(int32_t cmd, uint8_t axis, double& value, int32_t arg1, int32_t arg2);
    void MoveStageXY(float x, float y);
    // Wait non-zero: the server answers once the axes have arrived.
    void MoveStageAll(double x, double y, double z, double t, double r, int32_t wait);
    // Selector per axis: 0 absolute, 1 relative, 2 leaves the axis (and its
    // busy flag as it was).
    void MoveStageAxes(double x, double y, double z, double t, double r, uint8_t selX, uint8_t selY, uint8_t selZ,
                       uint8_t selT, uint8_t selR);
    void ClearStageBusy();
    // Whether a move command of this link has included the axis since the
    // last ClearStageBusy; false for an axis outside 0..4.
    [[nodiscard]] bool IsStageAxisBusy(int32_t axis) const;

private:
    void MarkStageAxisBusy(int32_t axis);

public:

    // ================================================================
    // Stage settings and monitor values (KyrComStageSettings.cpp)
    // ================================================================

    // Stage memory (monitor block table 1), in the stage's units. Each
    // writer also saves its item to section "STAGE" of "KYRInitData.INI".
    [[nodiscard]] double GetRotCenterX();
    [[nodiscard]] double GetRotCenterY();
    [[nodiscard]] double GetZSafetyLimit();
    [[nodiscard]] double GetOriFlat();
    [[nodiscard]] double GetEucentric();
    [[nodiscard]] double GetEuOffset();
    // The largest integer not above item 1.6 (0 to 3).
    [[nodiscard]] int32_t GetTiltDirec();
    [[nodiscard]] double GetAPositionX();
    [[nodiscard]] double GetAPositionY();
    [[nodiscard]] double GetAPositionZ();
    [[nodiscard]] double GetAPositionT();
    [[nodiscard]] double GetAPositionR();
    [[nodiscard]] double GetBPositionX();
    [[nodiscard]] double GetBPositionY();
    [[nodiscard]] double GetBPositionZ();
    [[nodiscard]] double GetBPositionT();
    [[nodiscard]] double GetBPositionR();
    [[nodiscard]] double GetFCupPositionX();
    [[nodiscard]] double GetFCupPositionY();
    [[nodiscard]] double GetFCupPositionZ();
    [[nodiscard]] double GetFCupPositionT();
    [[nodiscard]] double GetFCupPositionR();
    void SetRotCenterX(double value);
    void SetRotCenterY(double value);
    void SetZSafetyLimit(double value);
    void SetEucentric(double value);
    void SetEuOffset(double value);
    void SetAPositionX(double value);
    void SetAPositionY(double value);
    void SetAPositionZ(double value);
    void SetAPositionT(double value);
    void SetAPositionR(double value);
    void SetBPositionX(double value);
    void SetBPositionY(double value);
    void SetBPositionZ(double value);
    void SetBPositionT(double value);
    void SetBPositionR(double value);
    // Item 1.22 above 0.5. SetZSafety writes 1.0 or 0.0 without saving;
    // SaveZSafety also saves "Z_SAFETY_FLAG".
    [[nodiscard]] bool GetZSafety();
    void SetZSafety(bool on);
    void SaveZSafety(bool on);

    // Ion-column set values (monitor block 9.0 to 9.9). On an IOS2 system of
    // machine kind 1 the fine-deflection and beam-shift readers answer the
    // aligner-path values (alignment-1 shift, kept beam shift) instead.
    [[nodiscard]] double GetCLSet();
    [[nodiscard]] double GetOLCSet();
    [[nodiscard]] double GetOLFSet();
    [[nodiscard]] double GetOLSFSet();
    [[nodiscard]] double GetStigmaXSet();
    [[nodiscard]] double GetStigmaYSet();
    [[nodiscard]] double GetFineXSet();
    [[nodiscard]] double GetFineYSet();
    [[nodiscard]] double GetBeamShiftX();  // um
    [[nodiscard]] double GetBeamShiftY();
    // Bytes 0, 1, 2 of the magnification word 9.10: the magnification step
    // and the field-width step indexes of scan channels 0 and 1.
    [[nodiscard]] uint8_t GetMagStep();
    [[nodiscard]] uint8_t GetMagIndex1();
    [[nodiscard]] uint8_t GetMagIndex2();

    // Z-axis settings of the stage server (ISockStage slots 21 to 35); the
    // link keeps no copy.
    [[nodiscard]] double GetZWarningHeight();
    void SetZWarningHeight(double value);
    // Confirm before the stage moves up (also for moves to remembered positions).
    [[nodiscard]] bool GetUpConfirm();
    void SetUpConfirm(bool on);
    [[nodiscard]] bool GetUpConfirmPosiMemo();
    void SetUpConfirmPosiMemo(bool on);
    [[nodiscard]] int32_t GetZSpeed();
    void SetZSpeed(int32_t value);
    [[nodiscard]] int32_t GetZSlowSpeed();
    void SetZSlowSpeed(int32_t value);
    // Jog speed factors chosen in the stage search window.
    void SetFastSpeedRatio(double value);
    void SetSlowSpeedRatio(double value);

    // ================================================================
    // Fields, in the order of the link's record
    // ================================================================
private:
    static constexpr size_t kIODoorOpen = 0, kIODoorClosed = 1;
    std::array<bool, 3> ioDoorState_{};  // IO-door state flags

    std::shared_ptr<ISockSystem> sockSystem_;
    std::shared_ptr<ISockOptics> sockOptics_;
    std::shared_ptr<ISockOpticsMonitor> sockOpticsMonitor_;
    std::shared_ptr<ISockIon> sockIon_;
    std::shared_ptr<ISockScan> sockScan_;
    std::shared_ptr<ISockVacuum> sockVacuum_;
    std::shared_ptr<ISockStage> sockStage_;
    std::shared_ptr<ISockAperture> sockAperture_;
    std::shared_ptr<ISockEShower98> sockEShower98_;
    std::shared_ptr<ISockCPD98> sockCPD98_;
    std::shared_ptr<ISockHard3> sockHard3_;
    std::shared_ptr<ISockMonitoringSEM> sockMonitoringSEM_;

    std::unique_ptr<TKyrMonitData> monitData_;
    std::unique_ptr<TKyrIonData> ionData_;
    std::unique_ptr<TKyrStageData> stageData_;
    std::unique_ptr<TMonitoringSEMData> monitoringSEMData_;

    std::unique_ptr<TOLEEventSink> systemEventSink_;

public:
    TEventHandler OnSystemEvent;

private:
    std::unique_ptr<TOLEEventSink> ionEventSink_;

public:
    TEventHandler OnIonEvent;

private:
    std::unique_ptr<TVersionInfo> versionInfo_;
    TVersionInfoRec versionRec_;  // Loaded false until the version record is filled

public:
    double BrightnessOffset = 0.0;
    double BrightnessOffsetSedR = 0.0;

private:
    double semScanRotation_ = 0.0;  // last set
    // FIB deflection coefficients.
    double fibVax_ = 0.0, fibVay_ = 0.0, fibVbx_ = 0.0, fibVby_ = 0.0;
    double fibCax_ = 0.0, fibCay_ = 0.0, fibCbx_ = 0.0, fibCby_ = 0.0;
    // SEM deflection coefficients.
    double semVax_ = 0.0, semVay_ = 0.0, semVbx_ = 0.0, semVby_ = 0.0;
    double semCax_ = 0.0, semCay_ = 0.0, semCbx_ = 0.0, semCby_ = 0.0;
    double fibMagRatioXK_ = 0.0, fibMagRatioYK_ = 0.0;

public:
    double MagFactorX = 1.0;
    double MagFactorY = 1.0;

private:
    double semScanRotationOffset_ = 0.0;
    double semBeamShiftX_ = 0.0, semBeamShiftY_ = 0.0;
    double semFieldSizeXX_ = 0.0, semFieldSizeYY_ = 0.0;
    double semMagRatioXK_ = 0.0, semMagRatioYK_ = 0.0;
    double semMagCoefX_ = 1.0, semMagCoefY_ = 1.0;
    // SEM aligners.
    double semAl1ShiftX_ = 0.0, semAl1ShiftY_ = 0.0, semAl1TiltX_ = 0.0, semAl1TiltY_ = 0.0;
    double semAl2X_ = 0.0, semAl2Y_ = 0.0;
    double semAl3ShiftX_ = 0.0, semAl3ShiftY_ = 0.0, semAl3TiltX_ = 0.0, semAl3TiltY_ = 0.0;
    std::array<double, 8> semAl3Coef_{};
    double semAl4ShiftX_ = 0.0, semAl4ShiftY_ = 0.0, semAl4TiltX_ = 0.0, semAl4TiltY_ = 0.0;

public:
    double ContrastDifferenceSedW = 0.0;

private:
    // J-type SEM aligner unlink flags and the AFC bipolar flag.
    bool jsemAl1Unlink_ = false, jsemAl23Unlink_ = false, jsemAl4Unlink_ = false, afcBipolar_ = false;
    std::array<bool, 5> axisBusy_{};  // X, Y, Z, T, R
    double ionBeamShiftX_ = 0.0, ionBeamShiftY_ = 0.0;  // IOS2 beam-shift path
    double fibScanRotation_ = 0.0;  // last set

public:
    uint8_t SedOperationL = 0;
    uint8_t SedOperationW = 0;
    uint8_t SedOperationR = 0;
    uint8_t SedImageMode = 0;
    double SedK1 = 1.0;
    double SedK2 = 1.0;
    double SedAddK1 = 0.75;
    double SedAddK2 = 0.75;

private:
    uint8_t fibSelection_ = 0;

public:
    // Direct gas control of the multi-gas system.
    bool GisCtrlMode = false;
    // The tilted second ion column is fitted.
    bool TiltFibColumn = false;

private:
    std::unique_ptr<TKyrCanDialData> canDialData_;

    // Adapter of the aperture table for the monitor accessor.
    std::unique_ptr<TApertureTable> apTable_;
    QObject* owner_ = nullptr;

public:
    // --- The server's offline flag (KyrComOffline.cpp) ---
    // True while the program does not work on real hardware: set at start and
    // when the main window or the side panel closes, cleared right before the
    // link connects to real hardware.
    void SetOffline(WordBool on);
    [[nodiscard]] WordBool GetOffline();

    // Areas added side by side; each keeps its members under its own heading.
public:
    // ---- application selection, mouse action and tool gates of the screens ----

public:
    // ---- side panel, magnification, scan speed and condition buttons ----

public:
    // ---- first showing, option layout, scan boards, screen 0's conditions and events ----
    // (KyrComShowing.cpp) The model name the system server reports; the
    // monitor block's detector read-back (13.2) as "the SE detector is the
    // selected image detector", under the two names its callers use.
    [[nodiscard]] QString GetModelName();
    [[nodiscard]] bool GetDetectorSE();
    [[nodiscard]] bool IsElectronDetector();
    // The program's version as the title shows it.
    [[nodiscard]] static QString VersionText();

public:
    // ---- image information, photo scan, image-condition tools, screen 1's beam switch ----

public:
    // ---- centring, key filter, stage services, power and beam, exit, transfer, status monitor ----
    // (KyrComPower.cpp) The condenser-lens voltage in kV, as the optics
    // server's CL value; the ion-gun chamber's vacuum state (word 6.2); the
    // vacuum of the FIB column of the start-up screen's Tilt FIB group.
    void SetCLVoltage(double kV);
    [[nodiscard]] int32_t GetIonGunChamberState();
    [[nodiscard]] double GetFibColumnVacuum();

public:
    // ---- detectors, scan rotation, printing, export and import, holder limits ----

public:
    // ---- defect page, signal tower, clock, slide show, menus, tool windows, equipment view ----
    // (KyrComDualScan.cpp) The SEM detector selection of the Dual Scan page:
    // 0 lower, 1 upper, 2 both; kept as the SEM image mode, and the two SE
    // detectors' operation flags set to match (read back by GetSedOperationW
    // and GetSedOperationR).
    void SetSedOperation(uint8_t mode);

public:
    // ---- wafer robots and sample loader ----
    // The gate on the main-chamber side of the wafer-robot transfer: the
    // gate valve V5, the only one between sub and main chamber.
    [[nodiscard]] bool MainGateOpen();

};
