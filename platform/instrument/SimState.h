#pragma once
// Inside the simulated instrument: its state, shared by the server objects of
// every area. Only the instrument's own sources include this header; all of
// it is touched with the instrument's mutex held.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <QVariant>

#include "platform/instrument/SimBlocks.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/SockServers.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"

struct SimFailure {
    HRESULT hr = E_FAIL;
    int remaining = -1;  // < 0: every call
    QString text;
};

struct SimConnection {
    std::uint32_t cookie = 0;
    SockServer server = SockServer::System;
    ISockEventSink* sink = nullptr;
    QObject* context = nullptr;  // lives on the thread that connected
    std::shared_ptr<bool> active;
};

struct SimPendingEvent {
    SockServer server = SockServer::System;
    std::int32_t dispId = 1;
    QVariant argument;
    bool oleMessage = true;
};

// Stage units: X, Y, Z in micrometres, T and R in thousandths of a degree.
struct SimAxis {
    double position = 0.0;
    double start = 0.0;
    double target = 0.0;
    std::int64_t startTick = 0;
    double speed = 5000.0;  // units per second
    double lower = -75000.0;
    double upper = 75000.0;
    bool moving = false;
    bool homing = false;  // an initialisation run: initialised on arrival
    bool initialized = true;
    bool locked = false;
    bool stuck = false;
    bool signal0 = false;
    bool signal1 = false;
    // A jog runs at its own speed towards the end of travel until stopped.
    double runSpeed = 0.0;  // 0: the axis speed
    int jogDirection = 0;   // +1 up, -1 down while jogging
    int stops = 0;          // stop commands the axis received
};

struct SimWobbler {
    bool on = false;
    int target = 0;
    int upper = 0;
    int lower = 0;
    int division = 1;
    int intervalMs = 100;
    std::int64_t startTick = 0;
};

// A slow-up of one column's two lens supplies (0 ion CL and OL, 1 J-type
// SEM CL1 and CL2) after the controller got its parameters: each reading
// rises along log10(sqrt(t x time constant) + 1) x upper limit, held at the
// upper limit, for two minutes.
struct SimSlowUp {
    bool running = false;
    std::int64_t startTick = 0;
    std::array<double, 2> upperKV {};
    std::array<double, 2> timeConstant {};
};

// Event codes the instrument raises by itself.
namespace simevent {
constexpr std::int32_t StagePositionChanged = 1128;
constexpr std::int32_t HolderPositionChanged = 1130;
constexpr std::int32_t MagnificationChanged = 1138;
constexpr std::int32_t ImageConditionChanged = 1139;
constexpr std::int32_t HardwareError = 1145;
constexpr std::int32_t StageLimitExceeded = 1147;
}  // namespace simevent

struct SimState {
    SimConfig config;
    SimBlockWriter* writer = nullptr;  // the instrument's own store unless another is attached
    // The last value the instrument wrote to each item: unchanged values are not rewritten.
    std::map<std::pair<int, int>, SimValue> published;
    // Items written with a new value since the state was made.
    std::uint64_t publishedChanges = 0;
    std::int64_t now = 0;  // clock tick of the call being served
    std::int64_t powerOnTick = 0;  // the last reset
    int controllerVersionQueries = 0;

    std::vector<SimCall> calls;
    std::map<std::pair<int, int>, SimFailure> failures;  // (server, slot)
    std::map<int, HRESULT> creationFailures;
    std::vector<SimPendingEvent> pending;
    std::vector<SimConnection> connections;
    std::uint32_t nextCookie = 1;
    int nextClient = 1;
    std::map<QString, QVariant> values;  // what plain setters stored

    // System.
    bool connected = false;

    // Registers and constants.
    // The detector channels come up at a plain picture: contrast 5 V on
    // 0x618, 0x61A, 0x61D, 0x61E and brightness 0 V on 0x619, 0x61B, 0x63A,
    // 0x63B, 0x63C (12-bit codes), so that a program reading them back before
    // it ever wrote them keeps the picture it sees. For the same reason the
    // J-type SEM's stigmators (0xA1B, 0xA1C) come up at their centre, no
    // correction. (Its objective lens, 0xA18, stays unwritten: it reads
    // back the focus the column shows until it is written, simUnwrittenOutput.)
    std::map<int, std::uint16_t> analogOut { { 0x618, 2048 }, { 0x61A, 2048 }, { 0x61D, 2048 }, { 0x61E, 2048 },
        { 0x619, 2048 }, { 0x61B, 2048 }, { 0x63A, 2048 }, { 0x63B, 2048 }, { 0x63C, 2048 }, { 0xA1B, 32768 },
        { 0xA1C, 32768 } };
    std::map<int, std::uint16_t> analogInOverride;
    std::map<int, std::uint16_t> outPorts;
    std::map<int, std::uint16_t> inPorts;
    std::map<std::pair<int, int>, std::int32_t> intConstants;
    // A powered controller holds its beam-axis constants from its own
    // memory; without them the program warns that the IOS is not ready.
    std::map<std::pair<int, int>, double> realConstants { { { 3, 8 }, 2048.0 }, { { 3, 9 }, 2048.0 } };
    std::map<std::pair<int, int>, std::int32_t> hardwareInfo;
    // A column that answers the writes of its SED factors and AFC OL rate
    // without keeping them (SimJSemConstants.cpp).
    bool sedFactorsNeverTaken = false;
    std::map<int, std::vector<std::int32_t>> dialTables;
    std::map<int, double> analogVacuum;
    int beamCtrlMode = 0;
    // The chain's relays take their time (0: at once); a stuck chain keeps its mode.
    int beamCtrlSwitchMs = 0;
    bool beamCtrlStuck = false;
    int beamCtrlPending = -1;
    std::int64_t beamCtrlDue = 0;
    // The mode as the chain has it at the tick being served.
    int servedBeamCtrlMode()
    {
        if (beamCtrlPending >= 0 && now >= beamCtrlDue) {
            beamCtrlMode = beamCtrlPending;
            beamCtrlPending = -1;
        }
        return beamCtrlMode;
    }
    SimWobbler wobbler;
    std::array<SimSlowUp, 2> slowUp;

    // Optics.
    int magIndex = 10;
    // Step of each scan channel (0 ion, 1 electron) as the signal inputs set it.
    int magChannel[2] = {10, 10};
    double brightnessOffset = 0.0;
    double scanRotation = 0.0;

    // Stage.
    std::array<SimAxis, 5> axes;
    double zWarningHeight = 10000.0;
    bool upConfirm = false;
    bool upConfirmPosiMemo = false;
    int zSpeed = 800;
    int zSlowSpeed = 8;
    // A controller that takes written software limits without applying them,
    // so that their read-back never confirms what was sent.
    bool limitsNeverConfirm = false;
    // The stage controller's parameters of X, Y, Z, T, R, AP-X and AP-Y:
    // thirteen common ones and six in each of the four move groups (initial,
    // preset, manual, joy-stick). The limits (common 4 and 5) of the five
    // stage axes and the preset group's top speed are those of `axes`.
    struct StageParams {
        std::array<double, 13> common {};
        std::array<std::array<double, 6>, 4> move {};
    };
    std::array<StageParams, 7> stageParams {};

    // Vacuum and aperture.
    std::map<int, int> vacuumStatus;  // 6.i
    int liftTarget = 3;
    std::int64_t liftArrives = -1;
    int vacuumError = 0;
    QString lastVacuumCommand;
    int apertureNo = 0;
    int apertureX = 0;
    int apertureY = 0;
    std::int64_t apertureArrives = -1;
    bool apertureStuck = false;  // the drive travels but never arrives
    // A position move a stuck drive takes never gets anywhere: it reports
    // the position it had before the move (an aperture selection, which the
    // optics controller makes, reports its place as before).
    bool apertureHeld = false;
    int apertureStuckX = 0;
    int apertureStuckY = 0;
    // The drive position that centres the beam in each aperture, as an
    // offset from the aperture's nominal place; a spot grows with the
    // distance from it.
    int apertureBestDX = 0;
    int apertureBestDY = 0;

    // Hardware errors 0..150.
    std::set<int> hardwareErrors;

    // Monitoring SEM.
    std::int32_t gunStatus = 0;

    // -- Argon gun, gas flow and hardware errors --
    // Codes the program reported through the system server and has not withdrawn.
    std::set<std::int32_t> reportedSystemErrors;
    // Tick both argon gas valves last opened (-1 while either is closed), and
    // tick the discharge output last went from zero to a value (-1 at zero).
    std::int64_t argonGasOpenedAt = -1;
    std::int64_t argonDischargeSetAt = -1;
    // The chamber reads not ready this long after the argon gas is let in;
    // the discharge ignites this long after it is set while gas flows.
    std::int64_t argonVacuumSettleMs = 10'000;
    std::int64_t argonIgnitionMs = 2'000;
    bool argonVacuumNeverReady = false;
    bool argonNoDischarge = false;
    // The argon valves were switched once: the ready word follows the gas.
    bool argonGasUsed = false;

    // -- Vacuum, transfer and gas commands --
    // A change the vacuum plant makes later: item table.index takes value at
    // tick `due`, then `then` runs (arrivals that move something else).
    struct VacuumStep {
        std::int64_t due = 0;
        int table = 6;
        int index = 0;
        int value = 0;
        std::function<void(SimState&)> then;
    };
    std::vector<VacuumStep> vacuumSteps;
    // -- Processing faults (SimProcessFaults.cpp) --
    // Extra travel of the gas injectors and gas valves, ms; negative: they
    // never arrive.
    std::int64_t gasDriveExtraMs = 0;
    // The objective-lens voltage reading when it no longer follows the set values.
    std::optional<double> olReading;
    std::map<int, int> valveState;  // 7.i valve words: 0 closed, 1 travelling, 2 open
    std::int32_t vacuumIOWord = 0;  // 5.7
    bool vacuumPlantReady = false;  // the power-on words are set
    // Where the samples and the holder are, shared with the simulated peers (none: not attached).
    class TransferWorld* transferWorld = nullptr;

    // -- Monitoring SEM registers --
    // (state of this area goes here)
    // The field-emission gun (SimGun.cpp), made at its first use.
    std::shared_ptr<struct SimGun> gun;
    // The charge neutraliser's electron gun (SimShower.cpp), made at its first use.
    std::shared_ptr<struct SimShower> shower;

    // -- J-type SEM registers --
    // (state of this area goes here)

    // -- FIB column, deflection and selection --
    // (state of this area goes here)

    // -- Detectors and composite optics --
    // Vacuum interlock reset pulses, [0] the main chamber, [1] the ion chamber:
    // the tick the reset line went high (-1 while low), the pulses completed
    // and the width of the last one in milliseconds.
    std::array<std::int64_t, 2> interlockPulseStart{-1, -1};
    std::array<int, 2> interlockPulses{};
    std::array<std::int64_t, 2> interlockPulseWidth{};

    // -- SEM alignment, deflection and scan; stage movement and settings --
    // (state of this area goes here)

    // -- Specimen and imaging --
    // The sample on the stage and the pictures of it; a reset brings a fresh sample.
    std::shared_ptr<specimen::SpecimenModel> specimen = std::make_shared<specimen::SpecimenModel>();
    std::shared_ptr<specimen::SpecimenRenderer> renderer = std::make_shared<specimen::SpecimenRenderer>(specimen);
    std::uint64_t scanSerial = 0;
    // Stage drift: micrometres per second since driftStart, on top of driftBase.
    double driftVx = 0.0;
    double driftVy = 0.0;
    std::int64_t driftStart = 0;
    double driftBaseX = 0.0;
    double driftBaseY = 0.0;

    SimState();

    // Whether something travels, pumps, settles or swings: its state changes
    // with the clock even while no call comes.
    [[nodiscard]] bool inMotion() const;

    void publish(int table, int index, const SimValue& value, bool force = false);
    [[nodiscard]] SimValue readBack(int table, int index, BlockItemKind kind);
    void raise(std::int32_t code);
    void store(const QString& key, const QVariant& value) { values[key] = value; }
    [[nodiscard]] double storedDouble(const QString& key, double fallback = 0.0) const;

    // Areas added side by side; each keeps its state under its own heading.
    // ---- application selection, mouse action and tool gates of the screens ----

    // ---- side panel, magnification, scan speed and condition buttons ----

    // ---- first showing, option layout, scan boards, screen 0's conditions and events ----
    // The model name the system server reports (ISockSystem slot 25).
    QString modelName = QStringLiteral("KYR-C");

    // ---- image information, photo scan, image-condition tools, screen 1's beam switch ----

    // ---- centring, key filter, stage services, power and beam, exit, transfer, status monitor ----

    // ---- detectors, scan rotation, printing, export and import, holder limits ----

    // ---- defect page, signal tower, clock, slide show, menus, tool windows, equipment view ----

    // ---- wafer robots and sample loader ----

};

// Reads of the register file the instrument link writes, shared by the
// simulated parts that see it.
namespace simregs
{
// An analogue output's last written value, or unset when the program never wrote it.
inline std::uint16_t Output(const SimState& s, int address, std::uint16_t unset = 0)
{
    auto it = s.analogOut.find(address);
    return it == s.analogOut.end() ? unset : it->second;
}

// The middle of a 14-bit output, where an output the program never wrote
// rests after power-on.
inline constexpr int kCentre14 = 8192;

inline int OutputOrCentre(const SimState& s, int address)
{
    return Output(s, address, kCentre14);
}

// A 14-bit output as a fraction of its half range about the centre.
inline double Fraction(int code)
{
    return static_cast<double>(code) / kCentre14 - 1.0;
}
} // namespace simregs

// Per-area parts of the instrument, each in its own source file.
void simPublishStage(SimState& s, bool force);
void simAdvanceStage(SimState& s);
void simPublishOptics(SimState& s, bool force);
// The extra travel of the gas drives now (a stuck drive: far beyond any wait),
// and the objective-lens voltage reading (SimProcessFaults.cpp).
std::int64_t simGasDriveExtraMs(const SimState& s);
double simObjectiveLensReading(const SimState& s);

// -- The ion column's objective lens (SimOptics.cpp) --
// The focus its coarse, fine and super-fine set values give, as the fine
// value that gives the same lens drive with coarse and super-fine at their
// working point (a coarse step is ten fine steps, a super-fine step a tenth
// of one).
[[nodiscard]] double simIonLensFocus(const SimState& s);
// What coarse and super-fine away from their working point add to the focus.
[[nodiscard]] double simIonLensFocusOffset(const SimState& s);
// The focus of a surface at stage height 0: the working point's fine value.
[[nodiscard]] double simIonLensWorkingFocus();
// The lens voltage in kV its set values drive at the column's acceleration
// voltage (negative, as the supply reads it).
[[nodiscard]] double simIonLensVoltage(const SimState& s);
// The working point the column comes up with and every aperture selection
// loads (the optics controller sets the lenses for the aperture).
void simStoreApertureLenses(SimState& s);
// The system server's own settings as the installation's files give them:
// the beam-shift full scale of "FIBSystem.INI" (section "OPTICS", key
// "MAX_BEAMSHIFT") in the working root's "Data", which the server reads when
// it starts; without the file or the key, the 20 um column.
void simReadSystemSettings(SimState& s);
void simPublishVacuum(SimState& s, bool force);
void simAdvanceVacuum(SimState& s);
void simAdvanceRegisters(SimState& s);
// The lens slow-up (SimSlowUp.cpp): started by the parameters of a column,
// the reading of a lens (0 or 1) while it runs, and its end.
void simStartSlowUp(SimState& s, int column, double ratio1, double timeConstant1, double ratio2, double timeConstant2);
[[nodiscard]] std::optional<double> simSlowUpReading(const SimState& s, int column, int lens);
// The condenser supply's voltage in kV for its set value of 0 to 10 over its
// range (type 1, -4 to 27.5 kV).
[[nodiscard]] double simCondenserLensVoltage(double setValue);
// A lens reading on its slow-up: the supply rises along the curve towards its
// set voltage and stops there.
[[nodiscard]] double simSlowUpTowards(double rise, double target);
void simAdvanceSlowUp(SimState& s);
void simPublishSupplies(SimState& s, bool force);

// -- Argon gun, gas flow and hardware errors --
// The argon-gun and gas-flow ADCs, derived from their set-points and valves;
// nullopt for any other input.
[[nodiscard]] std::optional<std::uint16_t> simArgonGasInput(const SimState& s, int address);
// The argon gas valves and the discharge output as the gun's timing follows them.
void simArgonPortChanged(SimState& s, int address, std::uint16_t before, std::uint16_t after);
void simArgonOutputWritten(SimState& s, int address, std::uint16_t code);
// While the argon gas settles the main chamber does not read ready.
[[nodiscard]] bool simArgonDisturbsVacuum(const SimState& s);
// Codes 0..150 raise and clear the error flag of that number.
HRESULT simRaiseSystemError(SimState& s, std::int32_t code);
HRESULT simClearSystemError(SimState& s, std::int32_t code);

// -- Vacuum, transfer and gas commands --
// Acts on one command token; false for a token the plant does not know.
bool simServeVacuumCommand(SimState& s, const QString& command);
void simAdvanceVacuumCommands(SimState& s);
// Takes a peer's holder move from the transfer world and publishes the world's words.
void simSyncTransferWorld(SimState& s);
void simPublishVacuumCommands(SimState& s, bool force);
// Main-chamber pressure in Pa, from the chamber state.
[[nodiscard]] double simMainChamberPressure(const SimState& s);
// The ion probe current in pA: a current a test set, else the one of the
// aperture in place (SimVacuum.cpp).
[[nodiscard]] double simIonProbeCurrentPa(const SimState& s);

// -- Monitoring SEM registers --
// The monitoring SEM's analog inputs (coil read-backs, voltage monitors),
// which answer from other channels than their own number; false for any
// other address.
bool simMSemAnalogInput(const SimState& s, int address, std::uint16_t& code);
// Items 20.0..20.2, the condenser-lens reading and the objective lens's
// voltage and current, from the registers that drive them.
void simPublishMSemReadings(SimState& s, bool force);
// The monitoring SEM's side of a change of its bit ports: the lens and coil
// clear pulses are counted and timed, the readings follow.
void simMSemPortChanged(SimState& s, int address, std::uint16_t before, std::uint16_t after);

// -- The field-emission gun (SimGun.cpp) --
// Supplies: 0 the filament (A), 1 the suppressor (V, as sent), 2 the extractor (kV).
void simGunSet(SimState& s, int supply, double value);
[[nodiscard]] double simGunReadBack(SimState& s, int supply);
// Microamperes.
[[nodiscard]] double simGunEmission(SimState& s);
// Pa: the resting vacuum (analogue vacuum channel 3) plus the gun's outgassing.
[[nodiscard]] double simGunVacuum(SimState& s);

// -- The charge neutraliser (SimShower.cpp) --
// Signal input 15 routes the neutraliser's cup to the probe-current meter.
[[nodiscard]] bool simShowerSelected(const SimState& s);
// The meter's reading of the neutraliser's current now, noise included.
[[nodiscard]] double simShowerReading(SimState& s);

// -- J-type SEM registers --
// The J-type column's analog read-backs (supply voltages and currents)
// derived from the outputs that drive them; false for any other address.
bool simJSemAnalogInput(const SimState& s, int address, std::uint16_t& code);
// What an analogue output the program never wrote reads back: the J-type
// SEM's objective lens reads the code of the focus the column shows (it
// comes up focused and follows the working distance until written), so that
// a program reading it and writing it again keeps the picture it sees; any
// other reads 0.
[[nodiscard]] std::uint16_t simUnwrittenOutput(const SimState& s, int address);
// Bits an input port shows by itself: the J-type column status reports the
// supplies that are switched on.
std::uint16_t simJSemInputPortBits(const SimState& s, int address);

// -- Detectors and composite optics --
// Items 15.3 and 15.4, the scan shift constants.
void simPublishDetectors(SimState& s, bool force);
// The controller's side of an analog output write: the beam and stigmator
// constant outputs are kept as the beam constants of group 3.
void simAnalogOutputWritten(SimState& s, int address, std::uint16_t code);
// The controller's side of a change of an output bit port (reset pulses).
void simOutputPortChanged(SimState& s, int address, std::uint16_t before, std::uint16_t after);
// The detector channel a beam's picture comes through (0 the ion beam: the
// image selection on port 0x604; 1 the SEM: the detector operations on port
// 0x607) and the contrast (0..100, 50 plain) and brightness (-100..100) of
// that channel, from its volts on the channel outputs.
struct SimImageSignal {
    specimen::Detector detector = specimen::Detector::SedW;
    double contrast = 50.0;
    double brightness = 0.0;
};
[[nodiscard]] SimImageSignal simImageSignal(const SimState& s, int beam);
void simSetImageSignal(SimState& s, int beam, double contrast, double brightness);
// The optics server's contrast (volts) goes to the channel of the picture of
// the beam the scan chain serves.
void simServedContrastSet(SimState& s, double volts);
// Magnification factor of one scan axis (0 X, 1 Y): published in 15.0/15.1,
// and on IOS2 also kept as the real constant (6, 0) / (6, 1).
void simMagFactorSet(SimState& s, int axis, double value);

// -- SEM alignment, deflection and scan; stage movement and settings --
// The speed of a jog starting now: the axis speed times the fast factor, or
// a tenth of it times the slow factor, as the program's jog-speed flag (4.24)
// chooses; never below 1 unit per second.
[[nodiscard]] double simJogSpeed(SimState& s, int axis);
// Stage-server parameter commands on one axis: 4 reads and 5 writes a
// software limit (parameter 4 the lower, 5 the upper), 6 reads and 7 writes
// the axis speed (parameter 1, units per second; below 1 is refused);
// false for a command or parameter the stage does not know.
// Commands 1 (read from the controller) and 4 to 8 of the stage parameters;
// false for an axis, group or index the controller does not have.
bool simStageParam(SimState& s, int cmd, int axis, double& value, int group, int index);
// The parameter table a controller comes with, from the axes' ranges and speeds.
void simSeedStageParams(SimState& s);

// The server objects: thin proxies of the one instrument, one per Create.
struct SimAccess {
    static HRESULT call(SimInstrument& sim, int client, SockServer server, int slot, const char* method,
                        QVariantList args, const std::function<HRESULT(SimState&)>& body)
    {
        return sim.call(client, server, slot, method, std::move(args), body);
    }
    static HRESULT advise(SimInstrument& sim, SockServer server, ISockEventSink* sink, std::uint32_t& cookie);
    static HRESULT unadvise(SimInstrument& sim, std::uint32_t cookie);
};

class SimServerBase {
protected:
    SimServerBase(SimInstrument& sim, int client, SockServer server) : sim_(sim), client_(client), server_(server) {}
    HRESULT run(int slot, const char* method, QVariantList args, const std::function<HRESULT(SimState&)>& body)
    {
        return SimAccess::call(sim_, client_, server_, slot, method, std::move(args), body);
    }
    // A plain setter: stores the value under "Area.Name".
    HRESULT store(int slot, const char* method, const QString& key, const QVariant& value)
    {
        return run(slot, method, {value}, [&](SimState& s) {
            s.store(key, value);
            return S_OK;
        });
    }
    SimInstrument& sim_;
    int client_;
    SockServer server_;
};

// Whether a real constant is one of the SED factors or the AFC OL rate.
[[nodiscard]] bool simIsSedFactorConstant(int group, int item);

std::shared_ptr<ISockUnknown> simMakeSystemServer(SimInstrument& sim, int client);
std::shared_ptr<ISockUnknown> simMakeIonServer(SimInstrument& sim, int client);
std::shared_ptr<ISockUnknown> simMakeOpticsServer(SimInstrument& sim, int client);
std::shared_ptr<ISockUnknown> simMakeOpticsMonitorServer(SimInstrument& sim, int client);
std::shared_ptr<ISockUnknown> simMakeScanServer(SimInstrument& sim, int client);
std::shared_ptr<ISockUnknown> simMakeVacuumServer(SimInstrument& sim, int client);
std::shared_ptr<ISockUnknown> simMakeStageServer(SimInstrument& sim, int client);
std::shared_ptr<ISockUnknown> simMakeApertureServer(SimInstrument& sim, int client);
std::shared_ptr<ISockUnknown> simMakeEShowerServer(SimInstrument& sim, int client);
std::shared_ptr<ISockUnknown> simMakeCpdServer(SimInstrument& sim, int client);
std::shared_ptr<ISockUnknown> simMakeHard3Server(SimInstrument& sim, int client);
std::shared_ptr<ISockUnknown> simMakeMonitoringSemServer(SimInstrument& sim, int client);
