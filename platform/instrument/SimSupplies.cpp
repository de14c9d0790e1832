// The charge neutraliser (E-shower), the CPD detector and the monitoring
// SEM's gun supplies of the simulated instrument.
#include "platform/instrument/SimState.h"

namespace {

// Proxy for the neutraliser's setters. It keeps no values itself: each call goes through run() or
// store() with its slot number and method name, and the value lands in the shared state, where
// every client's proxy finds it. SimServerBase is inherited privately, which keeps those helpers
// from callers.
class SimEShowerServer : public ISockEShower98, SimServerBase {
public:
    SimEShowerServer(SimInstrument& sim, int client) : SimServerBase(sim, client, SockServer::EShower98) {}

    HRESULT SetParam1(double v) override { return store(7, "SetParam1", "EShower.Param1", v); }
    HRESULT SetParam2(double v) override { return store(8, "SetParam2", "EShower.Param2", v); }
    HRESULT SetParam3(double v) override { return store(9, "SetParam3", "EShower.Param3", v); }
    HRESULT SetParam4(double v) override { return store(10, "SetParam4", "EShower.Param4", v); }
    HRESULT SetEGunCL(double v) override { return store(11, "SetEGunCL", "EShower.EGunCL", v); }
    HRESULT SetSetValue(double v) override
    {
        return run(12, "SetSetValue", {v}, [&](SimState& s) {
            // Store before publishing: simPublishSupplies reads the value back from the map, so
            // the other order would publish the previous one. Setting 3.5 puts 3.5 into items 12.2
            // and 12.5.
            s.store("EShower.SetValue", v);
            simPublishSupplies(s, false);
            return S_OK;
        });
    }
    HRESULT SetMode(std::int32_t mode) override { return store(13, "SetMode", "EShower.Mode", mode); }
};

class SimCpdServer : public ISockCPD98, SimServerBase {
public:
    SimCpdServer(SimInstrument& sim, int client) : SimServerBase(sim, client, SockServer::CPD98) {}

    HRESULT SetValueA(double v) override { return store(7, "SetValueA", "CPD.ValueA", v); }
    HRESULT SetValueB(double v) override { return store(8, "SetValueB", "CPD.ValueB", v); }
    HRESULT SetSwitch(std::int32_t bits) override
    {
        return run(9, "SetSwitch", {bits}, [&](SimState& s) {
            // Only the low seven bits are kept: 0xFF is stored as 0x7F and 0x80 as 0, still with
            // S_OK. The argument handed to run() stays unmasked.
            s.store("CPD.Switch", bits & 0x7F);
            return S_OK;
        });
    }
};

// The setters take two paths: the acceleration voltage is stored and published through set(),
// while the three gun supplies go through setGun() to the gun model. Readings come back through
// get() and are worked out at the time of the call.
class SimMonitoringSemServer : public ISockMonitoringSEM, SimServerBase {
public:
    SimMonitoringSemServer(SimInstrument& sim, int client) : SimServerBase(sim, client, SockServer::MonitoringSEM) {}

    HRESULT SetAccVoltage(double v) override { return set(7, "SetAccVoltage", "MSem.AccVoltage", v); }
    // The gun's supplies (SimGun.cpp) follow their set-points over time.
    HRESULT SetExtractorVoltage(double v) override { return setGun(8, "SetExtractorVoltage", "MSem.ExtractorVoltage", 2, v); }
    HRESULT SetSuppressorVoltage(double v) override
    {
        return setGun(9, "SetSuppressorVoltage", "MSem.SuppressorVoltage", 1, v);
    }
    HRESULT SetFilamentCurrent(double v) override { return setGun(10, "SetFilamentCurrent", "MSem.FilamentCurrent", 0, v); }
    HRESULT GetFilamentCurrent(double& v) override
    {
        // Asks the gun model, not the stored set-point, so a reading soon after a set may still be
        // on its way to the new value.
        return get(11, "GetFilamentCurrent", v, [](SimState& s) { return simGunReadBack(s, 0); });
    }
    HRESULT GetEmissionCurrent(double& v) override
    {
        return get(12, "GetEmissionCurrent", v, [](SimState& s) { return simGunEmission(s); });
    }
    // A tenth of the emission at this moment: 50 microamperes emitted read as 5.
    HRESULT GetAccCurrent(double& v) override
    {
        // Most of the emission is stopped by the column; a small share reaches the anode.
        return get(13, "GetAccCurrent", v, [](SimState& s) { return 0.1 * simGunEmission(s); });
    }
    HRESULT GetSuppressorVoltage(double& v) override
    {
        return get(14, "GetSuppressorVoltage", v, [](SimState& s) { return simGunReadBack(s, 1); });
    }
    HRESULT GetExtractorVoltage(double& v) override
    {
        return get(15, "GetExtractorVoltage", v, [](SimState& s) { return simGunReadBack(s, 2); });
    }
    HRESULT GetAccVoltage(double& v) override
    {
        // No supply is modelled here: the reading is the set value at once, and 0 before the first
        // set.
        return get(16, "GetAccVoltage", v, [](SimState& s) { return s.storedDouble("MSem.AccVoltage"); });
    }
    HRESULT GetFilamentVoltage(double& v) override
    {
        // The filament acts as a fixed resistance of 1.2 ohms, so a current of 2 A reads 2.4 V.
        return get(17, "GetFilamentVoltage", v, [](SimState& s) { return 1.2 * simGunReadBack(s, 0); });
    }
    HRESULT GetGunStatus(std::int32_t& status) override
    {
        return run(18, "GetGunStatus", {}, [&](SimState& s) {
            status = s.gunStatus;
            return S_OK;
        });
    }
    HRESULT SetFieldWidth(double v) override { return store(20, "SetFieldWidth", "MSem.FieldWidth", v); }
    HRESULT PrepareTfeStart() override
    {
        return run(21, "PrepareTfeStart", {}, [&](SimState& s) {
            // Only a flag is recorded; no supply is changed by this step.
            s.store("MSem.TfeStartPrepared", true);
            return S_OK;
        });
    }

private:
    HRESULT set(int slot, const char* method, const char* key, double v)
    {
        return run(slot, method, {v}, [&](SimState& s) {
            // Must come before the publish, which takes its values from the state.
            s.store(QString::fromLatin1(key), v);
            simPublishSupplies(s, false);
            return S_OK;
        });
    }
    // The supply number has to match the gun model's order: 0 filament, 1 suppressor, 2 extractor.
    // The key holds the value as requested, apart from what the model reads back.
    HRESULT setGun(int slot, const char* method, const char* key, int supply, double v)
    {
        return run(slot, method, {v}, [&](SimState& s) {
            s.store(QString::fromLatin1(key), v);
            simGunSet(s, supply, v);
            return S_OK;
        });
    }
    // A plain function pointer accepts only lambdas without captures, so each getter writes its
    // supply number into its own lambda. The state is passed non-const because the gun readers
    // require it.
    HRESULT get(int slot, const char* method, double& out, double (*read)(SimState&))
    {
        return run(slot, method, {}, [&](SimState& s) {
            out = read(s);
            return S_OK;
        });
    }
};

}  // namespace

// Refreshes the neutraliser's items, then the monitoring SEM's readings. The setters pass force as
// false, which leaves unchanged items unwritten.
void simPublishSupplies(SimState& s, bool force)
{
    const double setValue = s.storedDouble("EShower.SetValue");
    s.publish(12, 2, SimValue::real(setValue), force);  // E-shower read-back follows its set value
    s.publish(12, 5, SimValue::real(setValue), force);  // E-shower set-value read-back
    // Written as 0 whatever mode was set through SetMode.
    s.publish(9, 13, SimValue::word(0), force);         // neutraliser state flag
    simPublishMSemReadings(s, force);
}

// Each call makes a new proxy that holds the instrument by reference, so the instrument must
// outlive every server handed out. The same holds for the two factories below.
std::shared_ptr<ISockUnknown> simMakeEShowerServer(SimInstrument& sim, int client)
{
    return std::make_shared<SimEShowerServer>(sim, client);
}

std::shared_ptr<ISockUnknown> simMakeCpdServer(SimInstrument& sim, int client)
{
    return std::make_shared<SimCpdServer>(sim, client);
}

std::shared_ptr<ISockUnknown> simMakeMonitoringSemServer(SimInstrument& sim, int client)
{
    return std::make_shared<SimMonitoringSemServer>(sim, client);
}
