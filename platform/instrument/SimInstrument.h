#pragma once
// The simulated instrument: the hardware servers of the twelve interfaces in
// this process, one for the whole process, serving every link of every
// thread. It keeps plausible state that changes over clock time (stage axes
// travel at finite speed, the lift and the aperture drive take their time, a
// wobbler swings its DAC), publishes it in the blocks through a SimBlockWriter,
// raises the event codes 1128..1147 to every connected sink and as
// "OLEMESSAGE", records every call and can be told to fail.
//
// Published block items (table.item):
//   stage   4.4 Z, 4.5 T, 4.6 R (32-bit), 4.7 X, 4.8 Y (extended), 4.12..4.21
//           status words A/B per axis (A: 0x1 moving, 0x4 initialised;
//           B: 0x1, 0x2 axis signals, 0x8 locked), 4.23 owner key -2 at start
//   monitor 3.0 aperture number, 3.1/3.2 aperture drive X/Y, 3.5 aperture busy
//           5.2 vacuum error code, 6.i vacuum status words (6.0 main chamber,
//           6.44 lift: 1 up, 2 travelling, 3 down), 9.0..9.5 lens and
//           stigmator set values, 9.8/9.9 beam shift, 9.10 magnification
//           word, 9.12 contrast, 9.13 neutraliser flag, 9.14 CL reading, 9.15 OL reading, 9.16
//           second-column vacuum, 9.17 chamber vacuum, 9.18 probe current,
//           9.20/9.21 gamma, 9.22 gas temperature ready, 10.0 gun state,
//           10.1 move flag, 10.4 CL type, 12.2/12.5 E-shower read-backs,
//           13.2 detector kind, 14.2 scan mode, 15.0..15.2 magnification
//           factors and acceleration voltage, 15.3/15.4 scan shift
//           constants, 18.0 acknowledge request,
//           18.1 error cursor, 19.i hardware error flags
//   MSEM    20.0 acceleration voltage, 20.1 extractor voltage, 20.2 emission
//   stage memory 1.6 tilt direction (1: about X, the pictures' vertical axis shortens)
// Items the program writes and the instrument reads back: 18.0 (2 = the
// operator cleared the error list: the instrument clears its error flags).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QVariant>

#include "platform/instrument/MagnificationSteps.h"
#include "platform/instrument/SimBlocks.h"
#include "platform/instrument/SockServers.h"

// Named only: the specimen's headers bring the image library, which most
// users of the instrument never touch.
namespace specimen
{
enum class Beam;
class IFrameSource;
class SpecimenModel;
class SpecimenRenderer;
struct SpecimenView;
}

class TTimer;
class Clock;

// The dials of the instrument's operation panel.
enum class SimDial { FocusCoarse, FocusFine, StigmaX, StigmaY, Magnification, Brightness, Contrast, ShiftX, ShiftY };
struct SimState;
struct SimAccess;

// One server call as the instrument saw it.
struct SimCall {
    SockServer server = SockServer::System;
    int slot = 0;
    QString method;      // the interface method's name
    QVariantList args;   // inputs in wire order
    HRESULT result = S_OK;
    int client = 0;      // serial number of the server object that was called
    Qt::HANDLE thread = nullptr;
};

// The answers of the configuration queries and fixed texts.
// The stage memory's tilt-direction item (table 1) and the installation's
// direction: 1, tilt about X, which foreshortens the vertical picture axis.
inline constexpr int kStageMemoryTiltDirec = 6;
inline constexpr double kSimTiltDirection = 1.0;

inline constexpr int kSimDefaultMaxBeamShift = 20;

struct SimConfig {
    QString hardName = QStringLiteral("HARD3");
    int machineKind = 0;
    int iosType = 0;
    // The beam-shift full scale the system server reports, in um: the
    // installation's "FIBSystem.INI" sets it when the instrument resets.
    int maxBeamShift = kSimDefaultMaxBeamShift;
    int stageType = 1;
    // The ion source's kind: 4 is a source that flushes now and then.
    int sourceKind = 4;
    QString serverVersion = QStringLiteral("3.00");
    // The real-time controller's software version once it has booted. Until
    // then it answers bootingControllerVersion: for controllerBootMs after
    // power-on (the last reset) and, besides, for its first
    // controllerBootQueries version queries.
    QString controllerVersion = QStringLiteral("V4.2");
    QString bootingControllerVersion = QStringLiteral("V4.0");
    int controllerBootMs = 4000;
    int controllerBootQueries = 0;
    // The refresh that brings time-dependent state up to the clock runs every
    // 100 ms while something happens: a published item changed or something
    // travels, pumps or settles (a query changes nothing). Once nothing has
    // happened for pumpRestAfterMs it runs every idlePumpMs until a call or a
    // refresh changes something. An item the program writes into a block for
    // the instrument to act on (the error acknowledge) is then seen within
    // idlePumpMs.
    int idlePumpMs = 100;
    int pumpRestAfterMs = 2000;
    QString dataPath = QStringLiteral("C:\\KYR\\Data");
    QString ipAddress = QStringLiteral("192.168.0.10");
};

class SimInstrument : public HardwareServerBackend {
public:
    static SimInstrument& instance();
    ~SimInstrument() override;

    // One server object (a proxy of the one instrument) for the calling link.
    [[nodiscard]] std::shared_ptr<ISockUnknown> createServer(SockServer server) override;

    // Back to the power-on state: record, failures, connected sinks, settings
    // and the internal block store cleared, the internal store attached again
    // and the initial items published. Tests call it before each test.
    void reset();

    // Blocks. nullptr attaches the internal store. The writer must outlive its
    // attachment (reset() detaches it).
    void attachBlocks(SimBlockWriter* writer);
    [[nodiscard]] MemoryBlockStore& memoryBlocks();
    // Brings time-dependent state up to the clock and publishes it. A timer on
    // the GUI thread does this every 100 ms (idlePumpMs while the instrument
    // rests, see SimConfig); every server call does it first.
    void refresh();
    // The period the refresh timer runs at now; 0 without one.
    [[nodiscard]] int pumpInterval() const;

    // Call record: the calls since the last reset or clearCalls, at most the
    // latest kMaxRecordedCalls of them (the older half goes once the record
    // is full): the program runs on the simulated instrument for whole
    // shifts, and a record of every call would take its memory without end.
    static constexpr std::size_t kMaxRecordedCalls = std::size_t{1} << 17;
    [[nodiscard]] std::vector<SimCall> calls() const;
    [[nodiscard]] std::vector<SimCall> callsTo(SockServer server, int slot = -1) const;
    void clearCalls();

    // Failures. failCall makes the next `times` calls of (server, slot) answer
    // hr without effect (times < 0: until cleared); text becomes the error
    // description. failCreation makes creating that co-class raise.
    void failCall(SockServer server, int slot, HRESULT hr = E_FAIL, int times = -1, const QString& text = {});
    void failCreation(SockServer server, HRESULT hr = REGDB_E_CLASSNOTREG);
    void clearFailures();
    // A stuck axis reports moving but never gets anywhere until stopped.
    void stickAxis(int axis, bool stuck = true);
    // Sets hardware error flag 19.number and raises event 1145.
    void raiseHardwareError(int number);
    void clearHardwareError(int number);
    void setVacuumError(int code);  // item 5.2

    // Events: to every connected system sink (dispatch identifier 1) and as "OLEMESSAGE".
    void raiseEvent(std::int32_t code);
    void raiseIonEvent(std::int32_t code);
    // A raw dispatch to the system sinks, for tests of odd identifiers or arguments.
    void dispatchSystemEvent(std::int32_t dispId, const QVariant& argument);
    [[nodiscard]] int connectedSinks(SockServer server) const;

    // Settings and state for tests.
    [[nodiscard]] SimConfig config() const;
    void setConfig(const SimConfig& config);
    void setAnalogInput(int address, int code);  // overrides the input that follows the output
    void setInputPort(int address, int word);
    [[nodiscard]] std::uint16_t analogOutput(int address) const;
    [[nodiscard]] std::uint16_t outputPort(int address) const;
    [[nodiscard]] std::optional<double> realConstant(int group, int item) const;
    [[nodiscard]] std::optional<std::int32_t> intConstant(int group, int item) const;
    void setRealConstant(int group, int item, double value);
    void setIntConstant(int group, int item, std::int32_t value);
    void setHardwareInfo(int group, int item, std::int32_t value);
    void setAnalogVacuum(int channel, double value);
    void setAxisPosition(int axis, double position);
    [[nodiscard]] double axisPosition(int axis);
    [[nodiscard]] bool axisMoving(int axis);
    void setAxisSpeed(int axis, double unitsPerSecond);
    void setAxisLimits(int axis, double lower, double upper);
    // A controller that takes written software limits without applying them:
    // their read-back keeps what it held, so it never confirms a change.
    void setLimitsNeverConfirm(bool on);
    // A column that takes written SED factors and AFC OL rate without
    // keeping them: their read-back never confirms a change.
    void setSedFactorsNeverTaken(bool on);
    // The scan and signal chain's beam-control mode (ISockHard3 slots 28/29):
    // a switch takes effect after the given time, or never while stuck.
    void setBeamCtrlSwitchTime(int ms);
    void stickBeamCtrlMode(bool stuck = true);
    [[nodiscard]] int beamCtrlMode();
    // The drive stands on the aperture, at rest, as a column that has been
    // running was left: nothing travels and nothing is called.
    void placeAperture(int aperture);
    // A stuck aperture drive takes its next move and never arrives: the
    // aperture number reads as unknown until it is freed.
    void stickAperture(bool stuck = true);
    // The aperture in place; -1 while the drive travels.
    [[nodiscard]] int apertureInPlace();
    // The drive position that centres the beam in the apertures, as an
    // offset from each aperture's nominal place (0, 0 unless set).
    void setApertureBestOffset(int dx, int dy);
    // Drive steps between the drive's position and the best one of the
    // aperture in place; a burnt spot grows with it.
    [[nodiscard]] double apertureMisalignment();
    void setAxisInitialized(int axis, bool initialized);
    void setAxisSignals(int axis, bool signal0, bool signal1);
    void setGunStatus(std::int32_t status);  // ISockMonitoringSEM slot 18
    // A value a plain setter stored, by "Area.Name" (for example
    // "Optics.Contrast", "CPD.Switch", "System.ClientTitle"); invalid when never set.
    [[nodiscard]] QVariant storedValue(const QString& key) const;
    [[nodiscard]] QString lastVacuumCommand() const;

    // -- First showing and the main window's title --
    // The model name the system server reports (SimShowing.cpp).
    void setModelName(const QString& name);
    // The image detector the column reports selected (monitor item 13.2):
    // true the electron (SE) detector, false the ion (SI) one.
    void setElectronDetector(bool electron);

    // -- Argon gun, gas flow and hardware errors --
    // Codes reported through ISockSystem slot 34 and not withdrawn, ascending.
    [[nodiscard]] std::vector<std::int32_t> reportedSystemErrors() const;
    // The argon gun's timing: how long the chamber reads not ready after the
    // gas is let in, how long the discharge takes to ignite; faults: the
    // chamber never ready while gas flows, a discharge that never ignites.
    void setArgonTiming(int vacuumSettleMs, int ignitionMs);
    void setArgonFaults(bool vacuumNeverReady, bool noDischarge);

    // -- Vacuum, transfer and gas commands --
    // Every command token changes the vacuum words as the plant would
    // (SimVacuumCommands.cpp): 7.i valve words 0 closed, 1 travelling, 2 open;
    // chambers 6.0 main, 6.1 sub, 6.2 ion: 0 vented, 1 venting, 4 roughing,
    // 2 rough vacuum, 3 high vacuum; 6.7 arm 1 out, 2 travelling, 3 in;
    // 6.3 holder 1 sub-chamber, 2 on the arm, 3 main chamber; guns and the
    // nozzle 0 up, 2 travelling, 1 down. A command its interlock refuses
    // changes nothing and sets the vacuum error code 5.2.
    static constexpr int kVacuumValveTravelMs = 1000;
    static constexpr int kGasGunTravelMs = 2000;
    static constexpr int kTransferArmTravelMs = 5000;
    static constexpr int kChamberRoughingMs = 20000;
    static constexpr int kChamberHighVacuumMs = 40000;
    static constexpr int kChamberVentMs = 10000;
    static constexpr int kGasDegasMs = 60000;
    [[nodiscard]] int vacuumStatus(int item) const;  // 6.item
    [[nodiscard]] int valveState(int item) const;    // 7.item
    [[nodiscard]] std::int32_t vacuumIOWord() const; // 5.7
    // Presets a word; the plant's pending changes of that word are dropped.
    void setVacuumStatus(int item, int value);
    void setValveState(int item, int value);
    // The transfer world the vacuum words follow (6.3 both ways; 6.17, 6.23,
    // 6.24 from it; nullptr detaches). reset() detaches it.
    void attachTransferWorld(class TransferWorld* world);

    // -- The field-emission gun (SimGun.cpp) --
    // The supplies follow their set-points at a finite rate; every raise of
    // the filament or the extractor outgasses the gun, whose vacuum (channel
    // 3, resting near 2.5e-7 Pa; setAnalogVacuum(3, ...) moves the rest)
    // decays back over tens of seconds. A failing gun call is
    // failCall(SockServer::MonitoringSEM, slot).
    // The gun vacuum reads pa whatever the gun does; 0 frees it.
    void setGunVacuumStuck(double pa);
    // A sudden outgassing of pa above the rest, decaying like the others.
    void gunBurst(double pa);
    // A tip that gives no emission at all.
    void setGunNoEmission(bool none = true);
    // A newly fitted tip: it emits from a lower extractor voltage (past 1 uA
    // by 0.5 kV) and is not yet conditioned.
    void setGunFreshTip(bool fresh = true);

    // -- The charge neutraliser (SimShower.cpp) --
    // With signal input 15 selected, item 9.18 reads the neutraliser's
    // collected current: a sigmoid in filament current (1.5 to 1.9 A),
    // rising with the emission set-point above 2.5, focused by the condenser;
    // it dies away over seconds after the filament or emission goes to 0.
    // The meter's noise spreads each reading by up to amplitude (1 at start).
    void setShowerNoise(double amplitude);
    // A gun whose current wanders high whatever it is set to.
    void setShowerUnstable(bool unstable = true);
    // The neutraliser's current now, without the meter's noise.
    [[nodiscard]] double showerCurrent() const;

    // -- J-type SEM registers --
    // Whether a wobbler started through ISockHard3 slot 44 is swinging, and its target.
    [[nodiscard]] bool hardWobblerRunning() const;
    [[nodiscard]] int hardWobblerTarget() const;

    // -- FIB column, deflection and selection --
    // What the ion column makes of its IOS2 deflection registers. A stage's
    // gains are its two 14-bit DACs as fractions of full deflection (code /
    // 8192 - 1): 0, 0 for a stage at rest. Stages: 0 upper X, 1 upper Y,
    // 2 lower X, 3 lower Y.
    struct FibStageGains {
        double first = 0.0;
        double second = 0.0;
    };
    [[nodiscard]] FibStageGains fibDeflectionStage(int stage) const;
    // The beam shift on the IOS2 beam-shift outputs 0x612 / 0x614, in the
    // units of the full-scale beam shift the system server reports.
    [[nodiscard]] std::pair<double, double> fibBeamShiftOutput() const;
    // 1: the first ion column, 2: the tilted second one (port 0x604 bit 0x2000).
    [[nodiscard]] int selectedFibColumn() const;

    // -- Detectors and composite optics --
    // A detector channel's output in volts (detectors 0 SED-R, 1 SED-L,
    // 2 SED-W, 3 the fourth, 4 the Add image): brightness over -10..10 V,
    // contrast over 0..10 V, both 12-bit.
    [[nodiscard]] double detectorBrightness(int detector) const;
    [[nodiscard]] double detectorContrast(int detector) const;
    // System output lines on port 0x002: tower lamps 1..3, the EDS line
    // (active when its bit is low) and the chamber's infrared light.
    [[nodiscard]] bool towerLamp(int lamp) const;
    [[nodiscard]] bool edsLineActive() const;
    [[nodiscard]] bool infraredLight() const;
    // Alarm inputs on input port 0: the micro-probe contact and inputs 1 and 2.
    void setProbeContact(bool on);
    void setAlarmInput(int input, bool on);
    // Completed vacuum interlock reset pulses of the main or the ion chamber,
    // and the width of the last one in milliseconds.
    [[nodiscard]] int interlockResetPulses(bool ionChamber) const;
    [[nodiscard]] std::int64_t lastInterlockPulseMs(bool ionChamber) const;

    // -- SEM alignment, deflection and scan; stage movement and settings --
    // The J-type SEM's scan deflection stages as the column sees them, in the
    // form of the ion column's (code / 8192 - 1 of the two 14-bit gain DACs,
    // 0, 0 at rest). Stages: 0 upper X (0xA29, 0xA2A), 1 upper Y, 2 lower X,
    // 3 lower Y (0xA2F, 0xA30).
    [[nodiscard]] FibStageGains semDeflectionStage(int stage) const;
    // One stage axis as the stage server holds it, brought up to the clock.
    struct StageAxisView {
        double position = 0.0;
        double target = 0.0;
        double speed = 0.0;     // of the move under way, else the axis speed
        double lower = 0.0;     // software limits
        double upper = 0.0;
        bool moving = false;
        bool locked = false;
        int jogDirection = 0;   // +1 up, -1 down while jogging
        int stops = 0;          // stop commands received since reset
    };
    [[nodiscard]] StageAxisView stageAxis(int axis);
    // The stage server's Z-axis settings and jog speed factors as it holds
    // them (the factors are 1 until set).
    struct StageSettings {
        double zWarningHeight = 0.0;
        bool upConfirm = false;
        bool upConfirmPosiMemo = false;
        int zSpeed = 0;
        int zSlowSpeed = 0;
        double fastSpeedRatio = 1.0;
        double slowSpeedRatio = 1.0;
    };
    [[nodiscard]] StageSettings stageSettings() const;
    // Settings as the stage server would have them from its own settings file.
    void setStageSettings(const StageSettings& settings);

    // -- Specimen and imaging --
    // The scan boards' pictures of the sample on the stage, one source per
    // beam for the whole process; each always serves the instrument's
    // present sample as that beam sees it.
    [[nodiscard]] std::shared_ptr<specimen::IFrameSource> frameSource(specimen::Beam beam);
    [[nodiscard]] std::shared_ptr<specimen::SpecimenModel> specimen() const;
    // A number for each scan since the last reset, from 1: it seeds the
    // scan's detector noise, so that the pictures after a reset do not
    // depend on the scans before it.
    [[nodiscard]] std::uint64_t nextScanSerial();
    // The beam's view of a picture pixelsAcross pixels wide: the field of the
    // magnification step in the beam's scan channel (the signal inputs 0 for
    // the ion and argon beams, 1 for the SEM), the focus, stigmators, beam
    // shift and scan rotation of its column, and the contrast, brightness and
    // detector of its picture's channel.
    [[nodiscard]] specimen::SpecimenView specimenView(specimen::Beam beam, double dwellUs, int pixelsAcross);
    // The controller's magnification table (by its firmware version) and
    // the pixel pitch of the step in a beam's scan channel, micrometres.
    [[nodiscard]] magsteps::MagTable magTable() const;
    [[nodiscard]] double pixelPitchUm(specimen::Beam beam) const;
    // Objective lens of the ion (0) or electron (1) column: the value the
    // column's focus set-points add up to, and the value that focuses on the
    // surface at the present stage height.
    [[nodiscard]] double objectiveFocus(int beam) const;
    void setObjectiveFocus(int beam, double value);
    [[nodiscard]] double bestFocus(int beam);
    // The operation panel's dials (the knob panel turns them): a turn of
    // some detents (negative: back) acts on the beam the scan and signal
    // chain serves, as the hardware dial box does, and raises the event the
    // hardware raises. Each dial stops at the end of its output's range.
    void turnDial(SimDial dial, int detents);
    // The detector signal of a beam's picture (its detector channel's
    // outputs): contrast 0..100, brightness -100..100.
    void setImageSignal(int beam, double contrast, double brightness);
    [[nodiscard]] std::pair<double, double> imageSignal(int beam) const;
    // The ion beam's probe current, picoamperes: the aperture's unless set
    // (0 or less goes back to the aperture's).
    [[nodiscard]] double ionProbeCurrentPa() const;
    void setIonProbeCurrent(double pa);
    // A deposition gas flows onto the sample (a gas gun's or the multi-gas nozzle's valve open).
    [[nodiscard]] bool depositionGasFlowing() const;
    // A slow drift of the sample under the beam, micrometres per second; 0, 0 stops it where it is.
    void setStageDrift(double xUmPerSecond, double yUmPerSecond);
    [[nodiscard]] std::shared_ptr<specimen::SpecimenRenderer> specimenRenderer() const;

    // -- Processing faults (SimProcessFaults.cpp) --
    // Gas injectors and gas valves take ms longer to arrive; negative: stuck,
    // they report travelling until freed (0 frees them: what is under way
    // arrives after its plain travel from the call that frees it).
    void setGasDriveDelay(std::int64_t ms);
    // The objective-lens voltage reads kV whatever the set values (a supply
    // drop); nullopt: the reading follows them again.
    void setObjectiveLensReading(std::optional<double> kV);

private:
    friend struct SimAccess;
    SimInstrument();
    HRESULT call(int client, SockServer server, int slot, const char* method, QVariantList args,
                 const std::function<HRESULT(SimState&)>& body);
    void ensurePump();
    void deliverPending();
    void resetLocked();

    mutable std::mutex mutex_;
    MemoryBlockStore memory_;  // kept across resets, so references to it stay valid
    std::unique_ptr<SimState> s_;
    TTimer* pump_ = nullptr;
    // Tick of the last change or motion a call or the refresh saw; under mutex_.
    std::int64_t lastActivity_ = 0;
    // Changes counted by SimState::publish at the last refresh; under mutex_.
    std::uint64_t changesSeen_ = 0;
};
