// The column controller of the simulated instrument: analog outputs and
// inputs, bit ports, machine constants, hardware information and the
// server-run wobbler.
#include <algorithm>

#include "platform/base/Clock.h"
#include "platform/instrument/SimState.h"

namespace {

// Finds the word without inserting it: an address never written reads as 0 and leaves no entry
// behind. The port methods all read through this.
std::uint16_t lookup(const std::map<int, std::uint16_t>& m, int address)
{
    auto it = m.find(address);
    return it == m.end() ? 0 : it->second;
}

// Unlike the ports, an output never written need not read 0. simUnwrittenOutput gives 0 for all
// addresses but the J-type SEM's objective-lens DAC, which reads the code of best focus: 50 % at
// stage height 0, so 32768. A stored 0 stays a real 0, because the test is for the entry and not
// for its value.
std::uint16_t output(const SimState& s, int address)
{
    auto it = s.analogOut.find(address);
    return it == s.analogOut.end() ? simUnwrittenOutput(s, address) : it->second;
}

// An analog input reads its explicit setting, else follows the output of the
// same number (a DAC looped back to its monitor), else 0.
std::uint16_t analogInput(const SimState& s, int address)
{
    // The order here is the priority. An explicit setting comes first, so it hides the argon gas,
    // the SEM models and the loop-back for that address.
    auto o = s.analogInOverride.find(address);
    if (o != s.analogInOverride.end())
        return o->second;
    if (const auto argonGas = simArgonGasInput(s, address))
        return *argonGas;
    std::uint16_t code = 0;
    // The code counts only when one of the two calls returns true, and the first that does ends
    // the search.
    if (simMSemAnalogInput(s, address, code) || simJSemAnalogInput(s, address, code))
        return code;
    return output(s, address);
}

// An input port reads its explicit setting plus what the hardware behind it reports.
std::uint16_t inputPort(const SimState& s, int address)
{
    // Because the two are ORed, an explicit setting can add bits but cannot hide one the hardware
    // reports: a setting of 0x0001 with 0x0100 reported reads 0x0101.
    return static_cast<std::uint16_t>(lookup(s.inPorts, address) | simJSemInputPortBits(s, address));
}

// Each override hands run() its slot number, its name, its arguments and a lambda that does the
// work on the SimState. Results are written inside the lambda through captured references, so an
// out parameter keeps the caller's value if the lambda does not run or leaves early.
class SimHard3Server : public ISockHard3, SimServerBase {
public:
    SimHard3Server(SimInstrument& sim, int client) : SimServerBase(sim, client, SockServer::Hard3) {}

    HRESULT ReadAnalogInput(std::int32_t address, std::uint16_t& code) override
    {
        return run(7, "ReadAnalogInput", {address}, [&](SimState& s) {
            code = analogInput(s, address);
            return S_OK;
        });
    }
    HRESULT WriteAnalogOutput(std::int32_t address, std::int32_t code) override
    {
        return run(8, "WriteAnalogOutput", {address, code}, [&](SimState& s) {
            // The cast keeps the low 16 bits, so 65536 is stored as 0 and -1 as 65535. The map is
            // updated before simAnalogOutputWritten is called, so that call already finds the new
            // code in the state.
            s.analogOut[address] = static_cast<std::uint16_t>(code);
            simAnalogOutputWritten(s, address, static_cast<std::uint16_t>(code));
            return S_OK;
        });
    }
    HRESULT ReadAnalogOutput(std::int32_t address, std::uint16_t& code) override
    {
        return run(9, "ReadAnalogOutput", {address}, [&](SimState& s) {
            code = output(s, address);
            return S_OK;
        });
    }
    HRESULT ReadInputPort(std::int32_t address, std::uint16_t& word) override
    {
        return run(10, "ReadInputPort", {address}, [&](SimState& s) {
            word = inputPort(s, address);
            return S_OK;
        });
    }
    HRESULT TestInputPort(std::int32_t address, std::int32_t mask, WordBool& any) override
    {
        return run(11, "TestInputPort", {address, mask}, [&](SimState& s) {
            // One set bit under the mask is enough; they need not all be set. The port word has 16
            // bits, so mask bits above bit 15 never match.
            any = ToWordBool((inputPort(s, address) & mask) != 0);
            return S_OK;
        });
    }
    HRESULT SetPortBits(std::int32_t address, std::int32_t mask) override
    {
        return run(13, "SetPortBits", {address, mask}, [&](SimState& s) {
            // The old word must be taken before the write, because simOutputPortChanged is given
            // both words. It is called even when the write changes nothing.
            const std::uint16_t old = lookup(s.outPorts, address);
            s.outPorts[address] = static_cast<std::uint16_t>(old | mask);
            simOutputPortChanged(s, address, old, s.outPorts[address]);
            return S_OK;
        });
    }
    HRESULT ClearPortBits(std::int32_t address, std::int32_t mask) override
    {
        return run(14, "ClearPortBits", {address, mask}, [&](SimState& s) {
            const std::uint16_t old = lookup(s.outPorts, address);
            // Only the masked bits drop: 0x00F0 with mask 0x0030 becomes 0x00C0.
            s.outPorts[address] = static_cast<std::uint16_t>(old & ~mask);
            simOutputPortChanged(s, address, old, s.outPorts[address]);
            return S_OK;
        });
    }
    HRESULT WritePortBits(std::int32_t address, std::int32_t value, std::int32_t mask) override
    {
        return run(15, "WritePortBits", {address, value, mask}, [&](SimState& s) {
            const std::uint16_t old = lookup(s.outPorts, address);
            // Bits outside the mask keep their old state and value bits outside it are dropped:
            // old 0xABCD, value 0x1230 and mask 0x00FF give 0xAB30.
            s.outPorts[address] = static_cast<std::uint16_t>((old & ~mask) | (value & mask));
            simOutputPortChanged(s, address, old, s.outPorts[address]);
            return S_OK;
        });
    }
    HRESULT ReadOutputPort(std::int32_t address, std::uint16_t& word) override
    {
        return run(16, "ReadOutputPort", {address}, [&](SimState& s) {
            word = lookup(s.outPorts, address);
            return S_OK;
        });
    }
    HRESULT TestOutputPort(std::int32_t address, std::int32_t mask, WordBool& any) override
    {
        return run(17, "TestOutputPort", {address, mask}, [&](SimState& s) {
            any = ToWordBool((lookup(s.outPorts, address) & mask) != 0);
            return S_OK;
        });
    }
    HRESULT SetMagFactorX(double v) override { return setMagFactor(18, "SetMagFactorX", 0, v); }
    HRESULT SetMagFactorY(double v) override { return setMagFactor(19, "SetMagFactorY", 1, v); }
    HRESULT SetAccVoltage(double kV) override { return setPublished(20, "SetAccVoltage", "Hard3.AccVoltage", kV); }
    HRESULT SetShiftX(double v) override { return setShift(21, "SetShiftX", "Hard3.ShiftX", v); }
    HRESULT SetShiftY(double v) override { return setShift(22, "SetShiftY", "Hard3.ShiftY", v); }
    HRESULT ConfigDac(std::int32_t channel, std::int32_t kind, std::int32_t target, std::int32_t low, std::int32_t high,
                      std::int32_t direction, std::int32_t arg7, std::int32_t arg8) override
    {
        // One list serves both as the call's arguments and as the stored value, so the stored
        // entry includes the channel that is also in its key.
        const QVariantList args{channel, kind, target, low, high, direction, arg7, arg8};
        return run(23, "ConfigDac", args, [&](SimState& s) {
            s.store(QStringLiteral("Hard3.Dac%1").arg(channel), args);
            return S_OK;
        });
    }
    HRESULT GetBeamCtrlMode(std::int32_t& mode) override
    {
        return run(28, "GetBeamCtrlMode", {}, [&](SimState& s) {
            mode = s.servedBeamCtrlMode();
            return S_OK;
        });
    }
    HRESULT SetBeamCtrlMode(std::int32_t mode) override
    {
        return run(29, "SetBeamCtrlMode", {mode}, [&](SimState& s) {
            // A stuck mode still answers S_OK, so a caller learns of it only by reading the mode
            // back.
            if (s.beamCtrlStuck)
                return S_OK;
            // With no switch time the mode changes at once, and -1 clears a request that was still
            // pending.
            if (s.beamCtrlSwitchMs <= 0) {
                s.beamCtrlMode = mode;
                s.beamCtrlPending = -1;
            } else {
                // Otherwise beamCtrlMode is left alone and only the request and its due time are
                // kept: at tick 5000 with a switch time of 300 it is due at 5300. A further
                // request before then replaces the mode and starts the time again.
                s.beamCtrlPending = mode;
                s.beamCtrlDue = s.now + s.beamCtrlSwitchMs;
            }
            return S_OK;
        });
    }
    HRESULT GetAnalogVacuum(std::int32_t channel, double& value) override
    {
        return run(30, "GetAnalogVacuum", {channel}, [&](SimState& s) {
            auto it = s.analogVacuum.find(channel);
            // Channel 3 is computed from the gun state, so an entry for it in analogVacuum has no
            // effect here. Other channels without an entry read 0.
            value = channel == 3 ? simGunVacuum(s) : it == s.analogVacuum.end() ? 0.0 : it->second;
            return S_OK;
        });
    }
    HRESULT SetMagRatioCoefficient(std::int32_t kind, double value) override
    {
        return run(31, "SetMagRatioCoefficient", {kind, value}, [&](SimState& s) {
            s.store(QStringLiteral("Hard3.MagRatio%1").arg(kind), value);
            return S_OK;
        });
    }
    HRESULT GetIntConstant(std::int32_t group, std::int32_t item, std::int32_t& value) override
    {
        return run(33, "GetIntConstant", {group, item}, [&](SimState& s) {
            auto it = s.intConstants.find({group, item});
            // A constant never set reads 0 with S_OK, so the caller cannot tell it from one set to
            // 0.
            value = it == s.intConstants.end() ? 0 : it->second;
            return S_OK;
        });
    }
    HRESULT SetIntConstant(std::int32_t group, std::int32_t item, std::int32_t value) override
    {
        return run(34, "SetIntConstant", {group, item, value}, [&](SimState& s) {
            s.intConstants[{group, item}] = value;
            return S_OK;
        });
    }
    HRESULT GetRealConstant(std::int32_t group, std::int32_t item, double& value) override
    {
        return run(35, "GetRealConstant", {group, item}, [&](SimState& s) {
            auto it = s.realConstants.find({group, item});
            value = it == s.realConstants.end() ? 0.0 : it->second;
            return S_OK;
        });
    }
    HRESULT SetRealConstant(std::int32_t group, std::int32_t item, double value) override
    {
        return run(36, "SetRealConstant", {group, item, value}, [&](SimState& s) {
            // The write is reported as done but dropped, so a later read still gives the earlier
            // value.
            if (s.sedFactorsNeverTaken && simIsSedFactorConstant(group, item))
                return S_OK;
            s.realConstants[{group, item}] = value;
            return S_OK;
        });
    }
    HRESULT GetHardwareInfo(std::int32_t group, std::int32_t item, std::int32_t& value) override
    {
        return run(41, "GetHardwareInfo", {group, item}, [&](SimState& s) {
            auto it = s.hardwareInfo.find({group, item});
            value = it == s.hardwareInfo.end() ? 0 : it->second;
            return S_OK;
        });
    }
    HRESULT SetDialTuneTable(std::int32_t dial, const std::vector<std::int32_t>& table) override
    {
        QVariantList entries;
        for (std::int32_t v : table)
            entries << v;
        return run(42, "SetDialTuneTable", {dial, entries}, [&](SimState& s) {
            // A table of any other length is refused and the dial keeps the one it had.
            if (table.size() != 32)
                return E_INVALIDARG;
            s.dialTables[dial] = table;
            return S_OK;
        });
    }
    HRESULT GetDialTuneTable(std::int32_t dial, std::vector<std::int32_t>& table) override
    {
        return run(43, "GetDialTuneTable", {dial}, [&](SimState& s) {
            auto it = s.dialTables.find(dial);
            // A dial without a table reads as 32 zeros, the length SetDialTuneTable demands.
            table = it == s.dialTables.end() ? std::vector<std::int32_t>(32, 0) : it->second;
            return S_OK;
        });
    }
    HRESULT StartWobbler(std::int32_t target, std::int32_t upper, std::int32_t lower, std::int32_t division,
                         std::int32_t intervalMs) override
    {
        return run(44, "StartWobbler", {target, upper, lower, division, intervalMs}, [&](SimState& s) {
            // A swing already running first gives its target back the rest code. Without this, a
            // restart on the same target would save a code from mid-swing as the new rest.
            if (s.wobbler.on && s.wobbler.target > 1)
                s.analogOut[s.wobbler.target] = static_cast<std::uint16_t>(s.values["Hard3.WobblerRest"].toInt());
            // Division and interval are raised to at least 1 because simAdvanceRegisters divides
            // by both.
            s.wobbler = SimWobbler{true, target, upper, lower, std::max(division, 1), std::max(intervalMs, 1), s.now};
            // The rest code must be saved before the advance below, which overwrites the output
            // with the first code of the swing, the lower limit.
            s.store("Hard3.WobblerRest", output(s, target));
            simAdvanceRegisters(s);
            return S_OK;
        });
    }
    HRESULT StopWobbler() override
    {
        return run(45, "StopWobbler", {}, [&](SimState& s) {
            // The target gets back the code it had before the swing.
            if (s.wobbler.on && s.wobbler.target > 1)
                s.analogOut[s.wobbler.target] = static_cast<std::uint16_t>(s.values["Hard3.WobblerRest"].toInt());
            s.wobbler.on = false;
            return S_OK;
        });
    }
    HRESULT SetHVSlowup(std::int32_t column, double p1, double p2, double p3, double p4) override
    {
        const QVariantList args{column, p1, p2, p3, p4};
        return run(46, "SetHVSlowup", args, [&](SimState& s) {
            s.store(QStringLiteral("Hard3.HVSlowup%1").arg(column), args);
            // p1 and p3 are the upper limits in tenths of the supply's span, p2 and p4 the time
            // constants. For column 1, p1 = 8 gives 8 / 10 * 15 = 12 kV. Columns other than 0 and
            // 1 are stored above but start no rise.
            simStartSlowUp(s, column, p1, p2, p3, p4);
            return S_OK;
        });
    }
    HRESULT SetSignalInput(std::int32_t channel, std::int32_t value) override
    {
        return run(47, "SetSignalInput", {channel, value}, [&](SimState& s) {
            s.store(QStringLiteral("Hard3.SignalInput%1").arg(channel), value);
            // Inputs 0 and 1 carry the magnification steps of the two scan channels.
            if (channel == 0 || channel == 1) {
                // The stored signal input keeps the raw value while the step is limited: 60 is
                // stored as 60 but selects step 47.
                s.magChannel[channel] = std::clamp(value, 0, 47);
                simPublishOptics(s, false);
            }
            return S_OK;
        });
    }
    HRESULT SetProcessSignal(std::int32_t line, WordBool on) override
    {
        return run(48, "SetProcessSignal", {line, on}, [&](SimState& s) {
            s.store(QStringLiteral("Hard3.ProcessSignal%1").arg(line), on);
            return S_OK;
        });
    }

private:
    HRESULT setMagFactor(int slot, const char* method, int axis, double v)
    {
        return run(slot, method, {v}, [&](SimState& s) {
            simMagFactorSet(s, axis, v);
            return S_OK;
        });
    }
    // Shared by both shifts. The value is stored first and then the detectors are published,
    // whereas setPublished refreshes the optics.
    HRESULT setShift(int slot, const char* method, const char* key, double v)
    {
        return run(slot, method, {v}, [&](SimState& s) {
            s.store(QString::fromLatin1(key), v);
            simPublishDetectors(s, false);
            return S_OK;
        });
    }
    HRESULT setPublished(int slot, const char* method, const char* key, double v)
    {
        return run(slot, method, {v}, [&](SimState& s) {
            s.store(QString::fromLatin1(key), v);
            simPublishOptics(s, false);
            return S_OK;
        });
    }
};

}  // namespace

// Works out the wobbler's code from the time since its start, not from the number of calls, so
// late or repeated calls do not distort the swing. It runs from lower to upper and back in a
// triangle, and an upper below lower simply swings downwards first.
void simAdvanceRegisters(SimState& s)
{
    const SimWobbler& w = s.wobbler;
    // Targets 0 and 1 are the acceleration and extraction voltages, which have no DAC here.
    if (!w.on || w.target <= 1)
        return;
    // A clock reading before the start tick counts as step 0, which keeps the phase from going
    // negative.
    const std::int64_t step = std::max<std::int64_t>(0, (s.now - w.startTick) / w.intervalMs);
    const std::int64_t period = 2LL * w.division;
    const std::int64_t phase = step % period;
    // The second half of the period counts back down. With lower 1000, upper 2000, division 4 and
    // interval 100, 600 ms gives step 6 of a period of 8, position 2 and code 1500.
    const std::int64_t pos = phase <= w.division ? phase : period - phase;
    // The difference is taken in 64 bits because two 32-bit limits far apart would overflow.
    const std::int64_t code = w.lower + (static_cast<std::int64_t>(w.upper) - w.lower) * pos / w.division;
    s.analogOut[w.target] = static_cast<std::uint16_t>(code);
}

std::shared_ptr<ISockUnknown> simMakeHard3Server(SimInstrument& sim, int client)
{
    return std::make_shared<SimHard3Server>(sim, client);
}

void SimInstrument::setBeamCtrlSwitchTime(int ms)
{
    std::lock_guard lock(mutex_);
    // Read only when a mode is requested, so a switch already pending keeps its due time. Zero or
    // less makes later switches immediate.
    s_->beamCtrlSwitchMs = ms;
}

void SimInstrument::stickBeamCtrlMode(bool stuck)
{
    std::lock_guard lock(mutex_);
    // Only later requests are ignored; the current mode and a pending switch are left as they are.
    s_->beamCtrlStuck = stuck;
}

int SimInstrument::beamCtrlMode()
{
    std::lock_guard lock(mutex_);
    // The clock is brought up to date first because a pending switch falls due by s.now.
    s_->now = GetTickCount();
    return s_->servedBeamCtrlMode();
}
