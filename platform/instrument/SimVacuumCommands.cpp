// The vacuum plant behind the vacuum server's command tokens: valves open and
// close, chambers pump down and vent, the transfer arm carries the sample
// holder between the sub-chamber and the main chamber, gas guns and the
// multi-gas nozzle move, and each change shows in the monitor block after the
// time the mechanism takes. Interlocks refuse what a real plant would refuse
// and set the vacuum error code. The lift is served in SimVacuum.cpp.
#include <algorithm>

#include <QHash>

#include "platform/instrument/SimState.h"
#include "platform/instrument/TransferWorld.h"
#include "platform/instrument/VacuumWords.h"

namespace {

using vacwords::kMainChamber;
using vacwords::kSubChamber;
using vacwords::kIonChamber;
using vacwords::kHolder;
using vacwords::kGasGun;
using vacwords::kGasDegas;
using vacwords::kLight;
using vacwords::kArm;
using vacwords::kVacuumReady;
using vacwords::kSubDoor;
using vacwords::kEChuck;
using vacwords::kCassetteSensed;
using vacwords::kHandSample;
using vacwords::kAlignerSample;
using vacwords::kSampleDetected;
using vacwords::kSubVented;
using vacwords::kGas2Gun;
using vacwords::kGas2Degas;
using vacwords::kMgsNozzle;
using vacwords::kMgsGas;
using vacwords::kFrameLock;
using vacwords::kSubValve;
using vacwords::kSubVentValve;
using vacwords::kIGValve;
using vacwords::kGasValve;
using vacwords::kSEFEValve;
using vacwords::kGas2Valve;
using vacwords::kSEFEBakingValve;
using vacwords::kHighVacuum;

// Vacuum IO word 5.7.
constexpr std::int32_t kStageLockBit = 0x400;

// Chamber states.
// The chamber words read as the program's callers read them: 0 vented,
// 1 venting, 2 rough vacuum, 3 high vacuum (ready); 4 while roughing.
constexpr int kVented = 0;
constexpr int kVenting = 1;
constexpr int kRoughVacuum = 2;
constexpr int kRoughing = 4;
// Mechanisms (guns, nozzle): 0 up, 1 down, 2 travelling. Arm: 1 out, 2 travelling, 3 in.
constexpr int kUp = 0;
constexpr int kDown = 1;
constexpr int kTravelling = 2;
constexpr int kArmOut = 1;
constexpr int kArmIn = 3;
constexpr int kHolderInSub = 1;
constexpr int kHolderOnArm = 2;
constexpr int kHolderInMain = 3;
// Valve words.
constexpr int kClosed = 0;
constexpr int kOpen = vacwords::kValveOpen;

// Vacuum error codes the interlocks raise.
constexpr int kErrCannotCloseSubGate = 2;
constexpr int kErrArmPosition = 6;
constexpr int kErrIonChamber = 8;
constexpr int kErrMainChamber = 9;
constexpr int kErrSubChamber = 10;
constexpr int kErrSubGateSensor = 16;
constexpr int kErrCassettePosition = 17;
constexpr int kErrGasGun = 29;

int word(const SimState& s, int table, int index)
{
    const std::map<int, int>& m = table == 7 ? s.valveState : s.vacuumStatus;
    auto it = m.find(index);
    return it == m.end() ? 0 : it->second;
}

int status(const SimState& s, int index) { return word(s, 6, index); }
int valve(const SimState& s, int index) { return word(s, 7, index); }
bool evacuated(int chamberState) { return chamberState == kRoughVacuum || chamberState == kHighVacuum; }

void setErrorCode(SimState& s, int errorCode)
{
    s.vacuumError = errorCode;
    s.publish(5, 2, SimValue::int32(errorCode));
}

// The words that follow from others: vacuum ready and sample detected.
void publishDerived(SimState& s, bool force)
{
    const bool ready = status(s, kMainChamber) == kHighVacuum && evacuated(status(s, kIonChamber))
        && !simArgonDisturbsVacuum(s);
    s.vacuumStatus[kVacuumReady] = ready ? 1 : 0;
    s.vacuumStatus[kSampleDetected] = status(s, kHolder) == kHolderInMain ? 1 : 0;
    s.publish(6, kVacuumReady, SimValue::word(s.vacuumStatus[kVacuumReady]), force);
    s.publish(6, kSampleDetected, SimValue::word(s.vacuumStatus[kSampleDetected]), force);
}

void setWord(SimState& s, int table, int index, int value)
{
    if (table == 7) {
        s.valveState[index] = value;
        s.publish(7, index, SimValue::word(value));
    } else {
        const int old = status(s, index);
        s.vacuumStatus[index] = value;
        s.publish(6, index, SimValue::word(value));
        if (index == kHolder && old != value)
            s.raise(simevent::HolderPositionChanged);
    }
    publishDerived(s, false);
}

// A new command on a word replaces what the plant still meant to do with it.
void cancelSteps(SimState& s, int table, int index)
{
    std::erase_if(s.vacuumSteps, [&](const SimState::VacuumStep& st) { return st.table == table && st.index == index; });
}

void schedule(SimState& s, std::int64_t afterMs, int table, int index, int value,
              std::function<void(SimState&)> then = {})
{
    s.vacuumSteps.push_back({s.now + afterMs, table, index, value, std::move(then)});
}

// Immediate switches (lamps, solenoid valves): on 1 / off 0.
void switchStatus(SimState& s, int index, bool on)
{
    cancelSteps(s, 6, index);
    setWord(s, 6, index, on ? 1 : 0);
}

// Pneumatic valves travel before they report their new position.
void moveValve(SimState& s, int index, bool open)
{
    cancelSteps(s, 7, index);
    const int target = open ? kOpen : kClosed;
    if (valve(s, index) == target)
        return;
    setWord(s, 7, index, 1);
    schedule(s, SimInstrument::kVacuumValveTravelMs, 7, index, target);
}

void closeValveAtOnce(SimState& s, int index)
{
    cancelSteps(s, 7, index);
    setWord(s, 7, index, kClosed);
}

void moveGun(SimState& s, int index, bool down)
{
    cancelSteps(s, 6, index);
    const int target = down ? kDown : kUp;
    if (status(s, index) == target)
        return;
    setWord(s, 6, index, kTravelling);
    schedule(s, SimInstrument::kGasGunTravelMs + simGasDriveExtraMs(s), 6, index, target);
}

void evacuate(SimState& s, int chamber)
{
    const int now = status(s, chamber);
    if (now == kHighVacuum || now == kRoughing)
        return;
    cancelSteps(s, 6, chamber);
    if (now == kRoughVacuum) {
        schedule(s, SimInstrument::kChamberHighVacuumMs, 6, chamber, kHighVacuum);
        return;
    }
    setWord(s, 6, chamber, kRoughing);
    schedule(s, SimInstrument::kChamberRoughingMs, 6, chamber, kRoughVacuum);
    schedule(s, SimInstrument::kChamberRoughingMs + SimInstrument::kChamberHighVacuumMs, 6, chamber,
             kHighVacuum);
}

void vent(SimState& s, int chamber)
{
    const int now = status(s, chamber);
    if (now == kVented || now == kVenting)
        return;
    cancelSteps(s, 6, chamber);
    setWord(s, 6, chamber, kVenting);
    // The sub chamber reports itself vented by its own word and its vent valve.
    std::function<void(SimState&)> then;
    if (chamber == kSubChamber) {
        setWord(s, 7, kSubVentValve, 1);
        then = [](SimState& st) { setWord(st, 6, kSubVented, 1); };
    }
    schedule(s, SimInstrument::kChamberVentMs, 6, chamber, kVented, then);
}

void degas(SimState& s, int index)
{
    cancelSteps(s, 6, index);
    setWord(s, 6, index, 1);
    schedule(s, SimInstrument::kGasDegasMs, 6, index, 0);
}

// The arm runs through the open gate between the sub-chamber and the main
// chamber. Loading carries the holder in; unloading picks it up in the main
// chamber and brings it back out.
void armIn(SimState& s, bool load)
{
    if (!evacuated(status(s, kSubChamber)))
        return setErrorCode(s, kErrSubChamber);
    if (valve(s, kSubValve) != kOpen)
        return setErrorCode(s, kErrArmPosition);
    const int holder = status(s, kHolder);
    if (status(s, kArm) == kArmOut && holder != (load ? kHolderInSub : kHolderInMain))
        return setErrorCode(s, kErrCassettePosition);
    cancelSteps(s, 6, kArm);
    if (load && holder == kHolderInSub)
        setWord(s, 6, kHolder, kHolderOnArm);
    setWord(s, 6, kArm, kTravelling);
    schedule(s, SimInstrument::kTransferArmTravelMs, 6, kArm, kArmIn, [load](SimState& st) {
        if (load && status(st, kHolder) == kHolderOnArm)
            setWord(st, 6, kHolder, kHolderInMain);
        else if (!load && status(st, kHolder) == kHolderInMain)
            setWord(st, 6, kHolder, kHolderOnArm);
    });
}

void armOut(SimState& s)
{
    if (status(s, kArm) == kArmOut)
        return;
    cancelSteps(s, 6, kArm);
    setWord(s, 6, kArm, kTravelling);
    schedule(s, SimInstrument::kTransferArmTravelMs, 6, kArm, kArmOut, [](SimState& st) {
        if (status(st, kHolder) == kHolderOnArm)
            setWord(st, 6, kHolder, kHolderInSub);
    });
}

void openIGValve(SimState& s, bool open)
{
    if (open) {
        if (status(s, kMainChamber) != kHighVacuum)
            return setErrorCode(s, kErrMainChamber);
        if (!evacuated(status(s, kIonChamber)))
            return setErrorCode(s, kErrIonChamber);
    }
    moveValve(s, kIGValve, open);
}

void openSubValve(SimState& s, bool open)
{
    // The gate cannot close on the arm.
    if (!open && status(s, kArm) != kArmOut)
        return setErrorCode(s, kErrCannotCloseSubGate);
    moveValve(s, kSubValve, open);
}

void evacMain(SimState& s, bool evac)
{
    if (evac)
        return evacuate(s, kMainChamber);
    // Air must not reach the ion gun.
    closeValveAtOnce(s, kIGValve);
    vent(s, kMainChamber);
}

void evacSub(SimState& s, bool evac)
{
    if (evac) {
        if (status(s, kSubDoor) != 0)
            return setErrorCode(s, kErrSubGateSensor);
        setWord(s, 6, kSubVented, 0);
        setWord(s, 7, kSubVentValve, 0);
        return evacuate(s, kSubChamber);
    }
    // Venting through an open gate would vent the main chamber too.
    if (valve(s, kSubValve) != kClosed)
        return setErrorCode(s, kErrSubChamber);
    vent(s, kSubChamber);
}

void evacIon(SimState& s, bool evac)
{
    if (evac)
        return evacuate(s, kIonChamber);
    closeValveAtOnce(s, kIGValve);
    vent(s, kIonChamber);
}

void openSEDoor(SimState& s, bool open)
{
    if (open && status(s, kSubChamber) != kVented)
        return setErrorCode(s, kErrSubChamber);
    switchStatus(s, kSubDoor, open);
}

// A valve sequence that the program announced (the system server's valve
// work) holds the multi-gas valves: the controller then lets the gas valve
// open onto the raised nozzle, which the injector's evacuation and degassing
// pump through the evacuation valve rather than into the chamber.
bool valveWorkAnnounced(const SimState& s)
{
    auto it = s.values.find(QStringLiteral("System.ValveWork"));
    return it != s.values.end() && it->second.toInt() != 0;
}

// A gas valve opens only onto a lowered gun (the multi-gas valve also during
// announced valve work); raising a gun shuts its gas first.
void openGasOnGun(SimState& s, int table, int index, int gun, bool open)
{
    const bool heldBySequence = gun == kMgsNozzle && valveWorkAnnounced(s);
    if (open && status(s, gun) != kDown && !heldBySequence)
        return setErrorCode(s, kErrGasGun);
    cancelSteps(s, table, index);
    if (table == 7 && s.gasDriveExtraMs != 0) {
        // A slow or stuck gas valve (SimProcessFaults.cpp).
        setWord(s, table, index, 1);
        schedule(s, simGasDriveExtraMs(s), table, index, open ? kOpen : kClosed);
        return;
    }
    setWord(s, table, index, open ? (table == 7 ? kOpen : 1) : 0);
}

void lowerGun(SimState& s, int gun, int gasTable, int gasIndex, bool down)
{
    if (!down) {
        cancelSteps(s, gasTable, gasIndex);
        setWord(s, gasTable, gasIndex, 0);
    }
    moveGun(s, gun, down);
}

void setFrameLock(SimState& s, bool lock)
{
    cancelSteps(s, 6, kFrameLock);
    setWord(s, 6, kFrameLock, lock ? 1 : 2);
    s.vacuumIOWord = lock ? (s.vacuumIOWord | kStageLockBit) : (s.vacuumIOWord & ~kStageLockBit);
    s.publish(5, 7, SimValue::int32(s.vacuumIOWord));
}

void resetArm(SimState& s)
{
    if (s.vacuumError == kErrArmPosition || s.vacuumError == kErrCassettePosition)
        setErrorCode(s, 0);
    armOut(s);
}

// The cassette state is read again: a transfer error is forgotten and every
// word published afresh.
void refreshCassette(SimState& s)
{
    setErrorCode(s, 0);
    simPublishVacuum(s, true);
}

using Action = std::function<void(SimState&)>;

void addPair(QHash<QString, Action>& t, const QString& on, const QString& off, const std::function<void(SimState&, bool)>& f)
{
    t.insert(on, [f](SimState& s) { f(s, true); });
    t.insert(off, [f](SimState& s) { f(s, false); });
}

const QHash<QString, Action>& commandTable()
{
    static const QHash<QString, Action> table = [] {
        QHash<QString, Action> t;
        auto onOff = [](int index) { return [index](SimState& s, bool on) { switchStatus(s, index, on); }; };
        addPair(t, "LIGHT_ON", "LIGHT_OFF", onOff(kLight));
        addPair(t, "VOPEN_IG", "VCLOSE_IG", openIGValve);
        addPair(t, "VOPEN_SUB", "VCLOSE_SUB", openSubValve);
        addPair(t, "SE_VOPEN_FE", "SE_VCLOSE_FE", [](SimState& s, bool o) { moveValve(s, kSEFEValve, o); });
        addPair(t, "SE_VOPEN_FE_BAKING", "SE_VCLOSE_FE_BAKING",
                [](SimState& s, bool o) { moveValve(s, kSEFEBakingValve, o); });
        addPair(t, "EVAC_MC", "VENT_MC", evacMain);
        addPair(t, "EVAC_SUB", "VENT_SUB", evacSub);
        addPair(t, "EVAC_IG", "VENT_IG", evacIon);
        addPair(t, "LOAD_IN", "LOAD_OUT", [](SimState& s, bool in) { in ? armIn(s, true) : armOut(s); });
        addPair(t, "UNLOAD_IN", "UNLOAD_OUT", [](SimState& s, bool in) { in ? armIn(s, false) : armOut(s); });
        addPair(t, "SE_DOOR_OPEN", "SE_DOOR_CLOSE", openSEDoor);
        addPair(t, "DOWN_GAS", "UP_GAS", [](SimState& s, bool d) { lowerGun(s, kGasGun, 7, kGasValve, d); });
        addPair(t, "OPEN_GAS", "CLOSE_GAS", [](SimState& s, bool o) { openGasOnGun(s, 7, kGasValve, kGasGun, o); });
        addPair(t, "DOWN_GAS2", "UP_GAS2", [](SimState& s, bool d) { lowerGun(s, kGas2Gun, 7, kGas2Valve, d); });
        addPair(t, "OPEN_GAS2", "CLOSE_GAS2",
                [](SimState& s, bool o) { openGasOnGun(s, 7, kGas2Valve, kGas2Gun, o); });
        addPair(t, "MGS_DOWN_NOZZLE", "MGS_UP_NOZZLE",
                [](SimState& s, bool d) { lowerGun(s, kMgsNozzle, 6, kMgsGas, d); });
        addPair(t, "MGS_OPEN_GAS", "MGS_CLOSE_GAS",
                [](SimState& s, bool o) { openGasOnGun(s, 6, kMgsGas, kMgsNozzle, o); });
        for (int n = 1; n <= 5; ++n)
            addPair(t, QStringLiteral("MGS_OPEN_LINE%1").arg(n), QStringLiteral("MGS_CLOSE_LINE%1").arg(n),
                    onOff(46 + n));
        // Closing line 6 also clears the controller's status 102, which a
        // line-6 valve left busy holds.
        addPair(t, "MGS_OPEN_LINE6", "MGS_CLOSE_LINE6", [](SimState& s, bool o) {
            switchStatus(s, 100, o);
            if (!o)
                switchStatus(s, 102, false);
        });
        addPair(t, "MGS_OPEN_LINE7", "MGS_CLOSE_LINE7", onOff(101));
        addPair(t, "MGS_OPEN_WGAS", "MGS_CLOSE_WGAS", onOff(52));
        addPair(t, "MGS_OPEN_VEVAC", "MGS_CLOSE_VEVAC", onOff(53));
        for (int n = 1; n <= 4; ++n) {
            addPair(t, QStringLiteral("MGS_4CH_OPEN_VEVAC%1").arg(n), QStringLiteral("MGS_4CH_CLOSE_VEVAC%1").arg(n),
                    onOff(60 + n));
            addPair(t, QStringLiteral("MGS_4CH_OPEN_GAS%1").arg(n), QStringLiteral("MGS_4CH_CLOSE_GAS%1").arg(n),
                    onOff(64 + n));
        }
        addPair(t, "MGS_4CH_OPEN_VEVAC5", "MGS_4CH_CLOSE_VEVAC5", onOff(106));
        // The gun's evacuation valve 0 has no read-back of the program; it shows next to valves 1 and 2
        // and, being the command for both, moves them with it.
        for (int n = 1; n <= 2; ++n)
            addPair(t, QStringLiteral("MGS_GUN_OPEN_VEVAC%1").arg(n), QStringLiteral("MGS_GUN_CLOSE_VEVAC%1").arg(n),
                    onOff(109 + n));
        addPair(t, "MGS_GUN_OPEN_VEVAC0", "MGS_GUN_CLOSE_VEVAC0", [](SimState& s, bool o) {
            for (int index : {109, 110, 111})
                switchStatus(s, index, o);
        });
        addPair(t, "SE_FRAME_LOCK_ON", "SE_FRAME_LOCK_OFF", setFrameLock);
        addPair(t, "SE_ECHUCK_ON", "SE_ECHUCK_OFF", onOff(kEChuck));
        t.insert("DEGAS_GAS", [](SimState& s) { degas(s, kGasDegas); });
        t.insert("DEGAS_GAS2", [](SimState& s) { degas(s, kGas2Degas); });
        t.insert("RESET_ARM", resetArm);
        t.insert("CS_REFRESH", refreshCassette);
        return t;
    }();
    return table;
}

// The plant at power-on: chambers under high vacuum, gates and gas shut,
// arm out, holder on the stage in the main chamber, frame unlocked.
void powerOn(SimState& s)
{
    s.vacuumPlantReady = true;
    s.vacuumStatus[kMainChamber] = kHighVacuum;
    s.vacuumStatus[kSubChamber] = kHighVacuum;
    s.vacuumStatus[kIonChamber] = kHighVacuum;
    s.vacuumStatus[kHolder] = kHolderInMain;
    s.vacuumStatus[kArm] = kArmOut;
    s.vacuumStatus[kFrameLock] = 2;
    for (int index : {kSubValve, kIGValve, kGasValve, kSEFEValve, kGas2Valve, kSEFEBakingValve})
        s.valveState[index] = kClosed;
}

}  // namespace

void simSyncTransferWorld(SimState& s)
{
    TransferWorld* w = s.transferWorld;
    if (!w || !w->IsOpen())
        return;
    TransferWorldData& d = w->Data();
    if (d.peerHolderChange.exchange(0) != 0)
        setWord(s, 6, kHolder, d.holderLocation.load());
    else
        d.holderLocation = status(s, kHolder);
    const bool wafer = d.waferActive.load() != 0;
    const int inSub = status(s, kHolder) == kHolderInSub ? 1 : 0;
    const int hand = wafer ? (inSub && d.holderSample.load() ? 1 : 0) : d.hand.load();
    const int aligner = wafer ? inSub : d.aligner.load();
    for (auto [index, value] : { std::pair{ kCassetteSensed, d.cassetteSensed.load() },
                                 std::pair{ kHandSample, hand }, std::pair{ kAlignerSample, aligner } })
        if (status(s, index) != value)
            setWord(s, 6, index, value);
}

bool simServeVacuumCommand(SimState& s, const QString& command)
{
    auto it = commandTable().find(command);
    if (it == commandTable().end())
        return false;
    it.value()(s);
    return true;
}

void simAdvanceVacuumCommands(SimState& s)
{
    // Argon gas settling in the chamber changes the ready word with time alone.
    if (s.argonGasUsed)
        publishDerived(s, false);
    // Due steps in time order; an arrival may schedule further steps.
    for (;;) {
        auto due = std::min_element(s.vacuumSteps.begin(), s.vacuumSteps.end(),
                                    [](const auto& a, const auto& b) { return a.due < b.due; });
        if (due == s.vacuumSteps.end() || due->due > s.now)
            return;
        SimState::VacuumStep step = std::move(*due);
        s.vacuumSteps.erase(due);
        setWord(s, step.table, step.index, step.value);
        if (step.then)
            step.then(s);
    }
}

void simPublishVacuumCommands(SimState& s, bool force)
{
    if (!s.vacuumPlantReady)
        powerOn(s);
    for (const auto& [index, value] : s.valveState)
        s.publish(7, index, SimValue::word(value), force);
    s.publish(5, 7, SimValue::int32(s.vacuumIOWord), force);
    publishDerived(s, force);
}

double simMainChamberPressure(const SimState& s)
{
    switch (status(s, kMainChamber)) {
    case kHighVacuum: return 1.0e-4;
    case kRoughVacuum: return 1.0e-1;
    case kRoughing: return 1.0e2;
    case kVenting: return 1.0e4;
    default: return 1.0e5;
    }
}

int SimInstrument::vacuumStatus(int item) const
{
    std::lock_guard lock(mutex_);
    return status(*s_, item);
}

int SimInstrument::valveState(int item) const
{
    std::lock_guard lock(mutex_);
    return valve(*s_, item);
}

std::int32_t SimInstrument::vacuumIOWord() const
{
    std::lock_guard lock(mutex_);
    return s_->vacuumIOWord;
}

void SimInstrument::setVacuumStatus(int item, int value)
{
    std::lock_guard lock(mutex_);
    cancelSteps(*s_, 6, item);
    setWord(*s_, 6, item, value);
}

void SimInstrument::setValveState(int item, int value)
{
    std::lock_guard lock(mutex_);
    cancelSteps(*s_, 7, item);
    setWord(*s_, 7, item, value);
}
