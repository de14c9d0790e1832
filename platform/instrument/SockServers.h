#pragma once
// The twelve hardware-server interfaces and their two event interfaces, as the
// instrument link calls them. Each method is one slot of the server's virtual
// table (slots 0-6 are the COM base methods, so the first method of every
// interface is slot 7); the slot is noted beside each method, the argument
// order and types are the wire contract. Every method answers an HRESULT that
// the caller passes to OleCheck (platform/instrument/OleError.h); results come
// back through the final reference argument.
//
// A co-class is created with Co<Name>::Create(), which asks the installed
// server back end (the simulated instrument unless another one is installed)
// and raises EOleError when the server cannot be created.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QUuid>
#include <QVariant>

#include "platform/instrument/OleError.h"

class QObject;

// A 16-bit Boolean of the servers: 0 false, -1 true.
using WordBool = std::int16_t;
constexpr WordBool kWordTrue = -1;
constexpr WordBool kWordFalse = 0;
[[nodiscard]] constexpr WordBool ToWordBool(bool on) { return on ? kWordTrue : kWordFalse; }

// The servers in the order the link holds them.
enum class SockServer : int {
    System = 1,
    Optics = 2,
    OpticsMonitor = 3,
    Ion = 4,
    Scan = 5,
    Vacuum = 6,
    Stage = 7,
    Aperture = 8,
    EShower98 = 9,
    CPD98 = 10,
    Hard3 = 11,
    MonitoringSEM = 12,
};
constexpr int kSockServerCount = 12;
[[nodiscard]] QString SockServerName(SockServer server);  // "ISockSystem", ...
[[nodiscard]] QUuid SockServerIid(SockServer server);
[[nodiscard]] QUuid SockServerClsid(SockServer server);

// Common base of every server interface (the COM IUnknown/IDispatch part).
class ISockUnknown {
public:
    virtual ~ISockUnknown() = default;
};

// The event interfaces are dispatch interfaces: Invoke with dispatch
// identifier 1 and one argument, the 32-bit event code (1128..1147). The
// servers deliver each event on the thread that connected the sink, through
// that thread's event loop. Invoke answers success whatever it does.
class ISockEventSink {
public:
    virtual ~ISockEventSink() = default;
    virtual HRESULT Invoke(std::int32_t dispId, const QVariant& argument) = 0;
};
class ISockSystemEvents : public ISockEventSink {};
class ISockIonEvents : public ISockEventSink {};

// A connection point: Advise connects a sink (not owned; it must stay alive
// until Unadvise) and answers a cookie.
class ISockSystem : public ISockUnknown {
public:
    virtual HRESULT Advise(ISockSystemEvents* sink, std::uint32_t& cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;

    virtual HRESULT SetConnect(WordBool on) = 0;                        // slot 8
    virtual HRESULT GetIpAddress(QString& address) = 0;                 // slot 9
    virtual HRESULT SetIpAddress(const QString& address) = 0;           // slot 10
    virtual HRESULT SetClientTitle(const QString& title) = 0;           // slot 11
    virtual HRESULT ShowServerWindow(WordBool show) = 0;                // slot 13
    virtual HRESULT GetDataPath(QString& path) = 0;                     // slot 14
    virtual HRESULT SetDataPath(const QString& path) = 0;               // slot 15
    virtual HRESULT IsServerConnected(WordBool& connected) = 0;         // slot 16
    virtual HRESULT SetVirtualHardware(WordBool on) = 0;                // slot 17
    virtual HRESULT SetSystemSwitch(std::int32_t id, WordBool on) = 0;  // slot 18
    virtual HRESULT GetServerVersion(QString& version) = 0;             // slot 22
    virtual HRESULT GetControllerVersion(QString& version) = 0;         // slot 23
    virtual HRESULT GetHardName(QString& name) = 0;                     // slot 24
    // The model name of the instrument, as its system server knows it.
    virtual HRESULT GetModelName(QString& name) = 0;                    // slot 25
    virtual HRESULT GetStageType(std::int32_t& type) = 0;               // slot 30
    virtual HRESULT QuitServer() = 0;                                   // slot 32
    virtual HRESULT SetServerEventFlag(std::int32_t value) = 0;         // slot 33
    // An error code the program reports to the server, and its withdrawal.
    virtual HRESULT RaiseSystemError(std::int32_t code) = 0;            // slot 34
    virtual HRESULT ClearSystemError(std::int32_t code) = 0;            // slot 35
    virtual HRESULT GetMachineKind(std::int32_t& kind) = 0;             // slot 40
    virtual HRESULT SetClientKind(std::int32_t kind) = 0;               // slot 41
    virtual HRESULT SetValveWork(WordBool working) = 0;                 // slot 43
    virtual HRESULT GetIosType(std::int32_t& type) = 0;                 // slot 46
    // The kind of ion source fitted; 4 is one that flushes now and then.
    virtual HRESULT GetSourceKind(std::int32_t& kind) = 0;              // slot 55
    virtual HRESULT GetMaxBeamShift(std::int32_t& value) = 0;           // slot 47
    virtual HRESULT GetV1CloseTimer(WordBool& on) = 0;                  // slot 49
    virtual HRESULT SetV1CloseTimer(WordBool on) = 0;                   // slot 50
    virtual HRESULT NotifyScanStopped() = 0;                            // slot 51
    virtual HRESULT NotifyScanStarted() = 0;                            // slot 52
    // Whether the program works on real hardware (false) or not (true).
    virtual HRESULT SetOffline(WordBool on) = 0;                        // slot 53
    virtual HRESULT GetOffline(WordBool& on) = 0;                       // slot 54
};

class ISockOptics : public ISockUnknown {
public:
    virtual HRESULT SetCL(double value) = 0;                             // slot 7
    virtual HRESULT SetOLCoarse(double value) = 0;                       // slot 8
    virtual HRESULT SetOLFine(double value) = 0;                         // slot 9
    virtual HRESULT SetOLSuperFine(double value) = 0;                    // slot 10
    virtual HRESULT SetStigmaX(double value) = 0;                        // slot 11
    virtual HRESULT SetStigmaY(double value) = 0;                        // slot 12
    virtual HRESULT SetAlignX(double value) = 0;                         // slot 13
    virtual HRESULT SetAlignY(double value) = 0;                         // slot 14
    virtual HRESULT SetBeamShiftX(double value) = 0;                     // slot 15
    virtual HRESULT SetBeamShiftY(double value) = 0;                     // slot 16
    virtual HRESULT SetMagIndex(std::int32_t index) = 0;                 // slot 17
    virtual HRESULT SetContrast(double value) = 0;                       // slot 19
    virtual HRESULT SetSpotMode(WordBool on) = 0;                        // slot 20
    virtual HRESULT SetOpticsSelect(std::int32_t select) = 0;            // slot 21
    virtual HRESULT SetSupply(std::int32_t unit, std::int32_t on) = 0;   // slot 22 (on: 1 or 0)
    virtual HRESULT GetSupply(std::int32_t unit, WordBool& on) = 0;      // slot 23
    virtual HRESULT SetWobbler(std::int32_t mode, std::int32_t amplitude, std::int32_t speed) = 0;  // slot 24
    virtual HRESULT SetOpticsMode(std::int32_t mode) = 0;                // slot 25
    virtual HRESULT SetGammaValue(double value) = 0;                     // slot 26
    virtual HRESULT SetGammaOn(WordBool on) = 0;                         // slot 27
    virtual HRESULT SetIonGunValveClosed(WordBool on) = 0;               // slot 28
    virtual HRESULT SetCLDirect(double value) = 0;                       // slot 29
    virtual HRESULT GetBrightnessOffset(double& value) = 0;              // slot 32
    virtual HRESULT SetBrightnessOffset(double value) = 0;               // slot 33
    // Collector voltage of the SEID detector for its mode 0 or 1.
    virtual HRESULT SetSeidCollectorVoltage(std::int32_t mode, double value) = 0;  // slot 34
};

// No slot of the optics monitor is called by the program; the link holds it.
class ISockOpticsMonitor : public ISockUnknown {};

class ISockIon : public ISockUnknown {
public:
    virtual HRESULT Advise(ISockIonEvents* sink, std::uint32_t& cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;

    virtual HRESULT SetServerEventFlag(std::int32_t value) = 0;  // slot 29
};

class ISockScan : public ISockUnknown {
public:
    virtual HRESULT GetScanRotation(double& degrees) = 0;  // slot 16
    virtual HRESULT SetScanRotation(double degrees) = 0;   // slot 17
    virtual HRESULT SetScanMode(std::int32_t mode) = 0;    // slot 20
};

class ISockVacuum : public ISockUnknown {
public:
    // One upper-case text command; its effect shows later in the monitor block.
    virtual HRESULT SendCommand(const QString& command) = 0;  // slot 7
};

// Axis numbers: 0 X, 1 Y, 2 Z, 3 T, 4 R. Positions in the stage block's units
// (X, Y, Z in micrometres; T, R in thousandths of a degree).
class ISockStage : public ISockUnknown {
public:
    virtual HRESULT InitAll() = 0;                                                // slot 7
    virtual HRESULT InitAxis(std::int32_t axis) = 0;                              // slot 8
    virtual HRESULT MoveAxis(std::int32_t axis, float position) = 0;              // slot 9
    virtual HRESULT MoveXYRelative(float dx, float dy) = 0;                       // slot 11
    virtual HRESULT Jog(std::int32_t axis, std::int32_t direction) = 0;           // slot 13
    virtual HRESULT Stop(std::int32_t axis) = 0;                                  // slot 14
    virtual HRESULT SetLock(std::uint8_t axis, WordBool on) = 0;                  // slot 15
    virtual HRESULT Param(std::int32_t cmd, std::uint8_t axis, double& value, std::int32_t arg1,
                          std::int32_t arg2) = 0;                                 // slot 16
    virtual HRESULT MoveXY(float x, float y) = 0;                                 // slot 18
    virtual HRESULT MoveAll(double x, double y, double z, double t, double r, std::int32_t wait) = 0;  // slot 19
    // Selector 0 moves an axis to its value, 1 by its value, 2 leaves it where it is.
    virtual HRESULT MoveAxes(double x, double y, double z, double t, double r, std::int32_t selX,
                             std::int32_t selY, std::int32_t selZ, std::int32_t selT,
                             std::int32_t selR) = 0;                              // slot 20
    virtual HRESULT GetZWarningHeight(double& value) = 0;                         // slot 21
    virtual HRESULT SetZWarningHeight(double value) = 0;                          // slot 22
    virtual HRESULT GetUpConfirm(WordBool& on) = 0;                               // slot 23
    virtual HRESULT SetUpConfirm(WordBool on) = 0;                                // slot 24
    virtual HRESULT GetUpConfirmPosiMemo(WordBool& on) = 0;                       // slot 25
    virtual HRESULT SetUpConfirmPosiMemo(WordBool on) = 0;                        // slot 26
    virtual HRESULT GetZSpeed(std::int32_t& value) = 0;                           // slot 27
    virtual HRESULT SetZSpeed(std::int32_t value) = 0;                            // slot 28
    virtual HRESULT GetZSlowSpeed(std::int32_t& value) = 0;                       // slot 29
    virtual HRESULT SetZSlowSpeed(std::int32_t value) = 0;                        // slot 30
    virtual HRESULT SetFastSpeedRatio(double value) = 0;                          // slot 33
    virtual HRESULT SetSlowSpeedRatio(double value) = 0;                          // slot 35
};

class ISockAperture : public ISockUnknown {
public:
    virtual HRESULT SetPosition(std::int32_t x, std::int32_t y) = 0;           // slot 7
    virtual HRESULT SetPositionX(std::int32_t x) = 0;                          // slot 8
    virtual HRESULT SetPositionY(std::int32_t y) = 0;                          // slot 9
    virtual HRESULT MoveAxis(std::int32_t position, std::int32_t axis) = 0;    // slot 10 (axis 0 X, 1 Y)
    virtual HRESULT Init(std::int32_t a, std::int32_t b) = 0;                  // slot 11
    virtual HRESULT Select(std::int32_t aperture) = 0;                         // slot 12
    // Moves the drive by steps relative to where it stands.
    virtual HRESULT MoveBy(std::int32_t dx, std::int32_t dy) = 0;              // slot 13
};

class ISockEShower98 : public ISockUnknown {
public:
    virtual HRESULT SetParam1(double value) = 0;    // slot 7
    virtual HRESULT SetParam2(double value) = 0;    // slot 8
    virtual HRESULT SetParam3(double value) = 0;    // slot 9
    virtual HRESULT SetParam4(double value) = 0;    // slot 10
    virtual HRESULT SetEGunCL(double value) = 0;    // slot 11
    virtual HRESULT SetSetValue(double value) = 0;  // slot 12
    virtual HRESULT SetMode(std::int32_t mode) = 0; // slot 13
};

class ISockCPD98 : public ISockUnknown {
public:
    virtual HRESULT SetValueA(double value) = 0;          // slot 7
    virtual HRESULT SetValueB(double value) = 0;          // slot 8
    virtual HRESULT SetSwitch(std::int32_t bits) = 0;     // slot 9 (low 7 bits)
};

// The column controller: analog outputs (DACs) and inputs (ADCs), output and
// input bit ports, machine constants and hardware information. Analog
// channels and bit ports are separate address spaces.
class ISockHard3 : public ISockUnknown {
public:
    virtual HRESULT ReadAnalogInput(std::int32_t address, std::uint16_t& code) = 0;                 // slot 7
    virtual HRESULT WriteAnalogOutput(std::int32_t address, std::int32_t code) = 0;                 // slot 8
    virtual HRESULT ReadAnalogOutput(std::int32_t address, std::uint16_t& code) = 0;                // slot 9
    virtual HRESULT ReadInputPort(std::int32_t address, std::uint16_t& word) = 0;                   // slot 10
    virtual HRESULT TestInputPort(std::int32_t address, std::int32_t mask, WordBool& any) = 0;      // slot 11
    virtual HRESULT SetPortBits(std::int32_t address, std::int32_t mask) = 0;                       // slot 13
    virtual HRESULT ClearPortBits(std::int32_t address, std::int32_t mask) = 0;                     // slot 14
    virtual HRESULT WritePortBits(std::int32_t address, std::int32_t value, std::int32_t mask) = 0; // slot 15
    virtual HRESULT ReadOutputPort(std::int32_t address, std::uint16_t& word) = 0;                  // slot 16
    virtual HRESULT TestOutputPort(std::int32_t address, std::int32_t mask, WordBool& any) = 0;     // slot 17
    virtual HRESULT SetMagFactorX(double value) = 0;                                                // slot 18
    virtual HRESULT SetMagFactorY(double value) = 0;                                                // slot 19
    virtual HRESULT SetAccVoltage(double kV) = 0;                                                   // slot 20
    virtual HRESULT SetShiftX(double value) = 0;                                                    // slot 21
    virtual HRESULT SetShiftY(double value) = 0;                                                    // slot 22
    virtual HRESULT ConfigDac(std::int32_t channel, std::int32_t kind, std::int32_t target, std::int32_t low,
                              std::int32_t high, std::int32_t direction, std::int32_t arg7,
                              std::int32_t arg8) = 0;                                               // slot 23
    virtual HRESULT GetBeamCtrlMode(std::int32_t& mode) = 0;                                        // slot 28
    virtual HRESULT SetBeamCtrlMode(std::int32_t mode) = 0;                                         // slot 29
    virtual HRESULT GetAnalogVacuum(std::int32_t channel, double& value) = 0;                       // slot 30
    virtual HRESULT SetMagRatioCoefficient(std::int32_t kind, double value) = 0;                    // slot 31
    virtual HRESULT GetIntConstant(std::int32_t group, std::int32_t item, std::int32_t& value) = 0; // slot 33
    virtual HRESULT SetIntConstant(std::int32_t group, std::int32_t item, std::int32_t value) = 0;  // slot 34
    virtual HRESULT GetRealConstant(std::int32_t group, std::int32_t item, double& value) = 0;      // slot 35
    virtual HRESULT SetRealConstant(std::int32_t group, std::int32_t item, double value) = 0;       // slot 36
    virtual HRESULT GetHardwareInfo(std::int32_t group, std::int32_t item, std::int32_t& value) = 0; // slot 41
    // The 32-entry tune table of a panel dial (a VARIANT integer array on the wire).
    virtual HRESULT SetDialTuneTable(std::int32_t dial, const std::vector<std::int32_t>& table) = 0; // slot 42
    virtual HRESULT GetDialTuneTable(std::int32_t dial, std::vector<std::int32_t>& table) = 0;       // slot 43
    virtual HRESULT StartWobbler(std::int32_t target, std::int32_t upper, std::int32_t lower,
                                 std::int32_t division, std::int32_t intervalMs) = 0;               // slot 44
    virtual HRESULT StopWobbler() = 0;                                                              // slot 45
    virtual HRESULT SetHVSlowup(std::int32_t column, double p1, double p2, double p3, double p4) = 0; // slot 46
    virtual HRESULT SetSignalInput(std::int32_t channel, std::int32_t value) = 0;                   // slot 47
    virtual HRESULT SetProcessSignal(std::int32_t line, WordBool on) = 0;                           // slot 48
};

class ISockMonitoringSEM : public ISockUnknown {
public:
    virtual HRESULT SetAccVoltage(double value) = 0;        // slot 7
    virtual HRESULT SetExtractorVoltage(double value) = 0;  // slot 8
    virtual HRESULT SetSuppressorVoltage(double value) = 0; // slot 9
    virtual HRESULT SetFilamentCurrent(double value) = 0;   // slot 10
    virtual HRESULT GetFilamentCurrent(double& value) = 0;  // slot 11
    virtual HRESULT GetEmissionCurrent(double& value) = 0;  // slot 12
    virtual HRESULT GetAccCurrent(double& value) = 0;       // slot 13
    virtual HRESULT GetSuppressorVoltage(double& value) = 0; // slot 14
    virtual HRESULT GetExtractorVoltage(double& value) = 0; // slot 15
    virtual HRESULT GetAccVoltage(double& value) = 0;       // slot 16
    virtual HRESULT GetFilamentVoltage(double& value) = 0;  // slot 17
    virtual HRESULT GetGunStatus(std::int32_t& status) = 0; // slot 18
    virtual HRESULT SetFieldWidth(double value) = 0;        // slot 20
    virtual HRESULT PrepareTfeStart() = 0;                  // slot 21
};

// Where co-classes come from. The simulated instrument is the back end until
// another one is installed; a back end answers nullptr (or raises EOleError)
// for a server it cannot provide.
class HardwareServerBackend {
public:
    virtual ~HardwareServerBackend() = default;
    [[nodiscard]] virtual std::shared_ptr<ISockUnknown> createServer(SockServer server) = 0;
};
// nullptr restores the simulated instrument. The caller keeps ownership.
void InstallHardwareServerBackend(HardwareServerBackend* backend);
[[nodiscard]] HardwareServerBackend& ActiveHardwareServerBackend();

// The co-classes: Create makes one server object for the calling thread and
// raises EOleError (REGDB_E_CLASSNOTREG, or the back end's code) when it
// cannot.
#define KYR_DECLARE_COCLASS(Name, Iface, Server)                                  \
    struct Name {                                                                  \
        static std::shared_ptr<Iface> Create();                                    \
        [[nodiscard]] static QUuid clsid() { return SockServerClsid(Server); }     \
    };
KYR_DECLARE_COCLASS(CoSockSystem, ISockSystem, SockServer::System)
KYR_DECLARE_COCLASS(CoSockOptics, ISockOptics, SockServer::Optics)
KYR_DECLARE_COCLASS(CoSockOpticsMonitor, ISockOpticsMonitor, SockServer::OpticsMonitor)
KYR_DECLARE_COCLASS(CoSockIon, ISockIon, SockServer::Ion)
KYR_DECLARE_COCLASS(CoSockScan, ISockScan, SockServer::Scan)
KYR_DECLARE_COCLASS(CoSockVacuum, ISockVacuum, SockServer::Vacuum)
KYR_DECLARE_COCLASS(CoSockStage, ISockStage, SockServer::Stage)
KYR_DECLARE_COCLASS(CoSockAperture, ISockAperture, SockServer::Aperture)
KYR_DECLARE_COCLASS(CoSockEShower98, ISockEShower98, SockServer::EShower98)
KYR_DECLARE_COCLASS(CoSockCPD98, ISockCPD98, SockServer::CPD98)
KYR_DECLARE_COCLASS(CoSockHard3, ISockHard3, SockServer::Hard3)
KYR_DECLARE_COCLASS(CoSockMonitoringSEM, ISockMonitoringSEM, SockServer::MonitoringSEM)
#undef KYR_DECLARE_COCLASS

// The registered message "OLEMESSAGE": the servers also post every event code
// to the application window. The window registers a receiver here; codes are
// delivered on the receiver's thread (context's thread) through its event loop.
void SetOleMessageReceiver(QObject* context, std::function<void(std::int32_t code)> handler);
void ClearOleMessageReceiver(QObject* context);
// Posted by a server back end.
void PostOleMessage(std::int32_t code);
