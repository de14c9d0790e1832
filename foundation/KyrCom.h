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

#include "foundation/VersionInfo.h"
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

    // The link's server interfaces, for code that talks to a server slot
    // the link has no operation for yet.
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

    // (operations of this area go here)

    // ================================================================
    // Vacuum, transfer and gas commands (KyrComVacuumCommands.cpp)
    // ================================================================

    // (operations of this area go here)

    // ================================================================
    // Monitoring SEM (KyrComMonitoringSEM.cpp)
    // ================================================================

    // (operations of this area go here)

    // ================================================================
    // J-type SEM (KyrComJSem.cpp)
    // ================================================================

    // (operations of this area go here)

    // ================================================================
    // SEM alignment, deflection and scan (KyrComSemDeflection.cpp)
    // ================================================================

    // (operations of this area go here)

    // ================================================================
    // FIB deflection and selection (KyrComFibDeflection.cpp)
    // ================================================================

    // (operations of this area go here)

    // ================================================================
    // FIB column registers (KyrComFib.cpp)
    // ================================================================

    // (operations of this area go here)

    // ================================================================
    // Detector registers (KyrComDetectors.cpp)
    // ================================================================

    // (operations of this area go here)

    // ================================================================
    // Composite optics and detector operations (KyrComComposite.cpp)
    // ================================================================

    // (operations of this area go here)

    // ================================================================
    // Stage movement, beam shift and scan rotation (KyrComStageMove.cpp)
    // ================================================================

    // (operations of this area go here)

    // ================================================================
    // Stage settings and monitor values (KyrComStageSettings.cpp)
    // ================================================================

    // (operations of this area go here)

    // ================================================================
    // Fields, in the order of the link's record
    // ================================================================
private:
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
};
