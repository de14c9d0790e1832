// The system server and the ion server of the simulated instrument.
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/instrument/SimState.h"

namespace {

// Each call of the system server is passed to run or store of the base with a number, its name and
// its arguments, and the lambda given to run does the work on the SimState. Getters copy a value
// out of the configuration or the state. Setters whose value is just remembered store it under a
// "System." key, and that text is a contract: readers, some in the vacuum code, look the value up
// by the same spelling.
class SimSystemServer : public ISockSystem, SimServerBase {
public:
    SimSystemServer(SimInstrument& sim, int client) : SimServerBase(sim, client, SockServer::System) {}

    HRESULT Advise(ISockSystemEvents* sink, std::uint32_t& cookie) override
    {
        // The subscription goes to the instrument under this server's tag rather than through run.
        // Unadvise passes the cookie without a tag, so the cookie alone has to identify the sink.
        return SimAccess::advise(sim_, SockServer::System, sink, cookie);
    }
    HRESULT Unadvise(std::uint32_t cookie) override { return SimAccess::unadvise(sim_, cookie); }

    HRESULT SetConnect(WordBool on) override
    {
        return run(8, "SetConnect", {on}, [&](SimState& s) {
            // The flag is what IsServerConnected reports, while the stored value keeps the
            // argument as it came, so both are written together. Any nonzero argument counts as
            // connected, 1 as well as -1.
            s.connected = on != 0;
            s.store("System.Connect", on);
            return S_OK;
        });
    }
    HRESULT GetIpAddress(QString& address) override
    {
        return run(9, "GetIpAddress", {}, [&](SimState& s) {
            address = s.config.ipAddress;
            return S_OK;
        });
    }
    HRESULT SetIpAddress(const QString& address) override
    {
        return run(10, "SetIpAddress", {address}, [&](SimState& s) {
            // This replaces the configured address that GetIpAddress returns; the connected flag
            // stays as it was.
            s.config.ipAddress = address;
            return S_OK;
        });
    }
    HRESULT SetClientTitle(const QString& title) override
    {
        return store(11, "SetClientTitle", "System.ClientTitle", title);
    }
    HRESULT ShowServerWindow(WordBool show) override
    {
        return store(13, "ShowServerWindow", "System.ServerWindow", show);
    }
    HRESULT GetDataPath(QString& path) override
    {
        return run(14, "GetDataPath", {}, [&](SimState& s) {
            path = s.config.dataPath;
            return S_OK;
        });
    }
    HRESULT SetDataPath(const QString& path) override
    {
        return run(15, "SetDataPath", {path}, [&](SimState& s) {
            s.config.dataPath = path;
            return S_OK;
        });
    }
    HRESULT IsServerConnected(WordBool& connected) override
    {
        return run(16, "IsServerConnected", {}, [&](SimState& s) {
            connected = ToWordBool(s.connected);
            return S_OK;
        });
    }
    HRESULT SetVirtualHardware(WordBool on) override
    {
        return store(17, "SetVirtualHardware", "System.VirtualHardware", on);
    }
    HRESULT SetSystemSwitch(std::int32_t id, WordBool on) override
    {
        return run(18, "SetSystemSwitch", {id, on}, [&](SimState& s) {
            // The id becomes part of the key, so each switch has its own entry: id 3 is kept under
            // "System.Switch3".
            s.store(QStringLiteral("System.Switch%1").arg(id), on);
            return S_OK;
        });
    }
    HRESULT GetServerVersion(QString& version) override
    {
        return run(22, "GetServerVersion", {}, [&](SimState& s) {
            version = s.config.serverVersion;
            return S_OK;
        });
    }
    HRESULT GetControllerVersion(QString& version) override
    {
        return run(23, "GetControllerVersion", {}, [&](SimState& s) {
            // The controller counts as booting until both the time since power-on and the number
            // of earlier queries reach their limits. With limits of 5000 ms and 3 queries, a
            // client that first asks at 6000 ms still gets the booting version three times and the
            // real one on the fourth query.
            const bool booting = s.now - s.powerOnTick < s.config.controllerBootMs
                || s.controllerVersionQueries < s.config.controllerBootQueries;
            // Counting after the test keeps the current query out of its own decision. Queries
            // made during the boot time count too.
            ++s.controllerVersionQueries;
            version = booting ? s.config.bootingControllerVersion : s.config.controllerVersion;
            return S_OK;
        });
    }
    HRESULT GetHardName(QString& name) override
    {
        return run(24, "GetHardName", {}, [&](SimState& s) {
            name = s.config.hardName;
            return S_OK;
        });
    }
    HRESULT GetModelName(QString& name) override
    {
        return run(25, "GetModelName", {}, [&](SimState& s) {
            name = s.modelName;
            return S_OK;
        });
    }
    HRESULT GetStageType(std::int32_t& type) override
    {
        return run(30, "GetStageType", {}, [&](SimState& s) {
            type = s.config.stageType;
            return S_OK;
        });
    }
    HRESULT QuitServer() override
    {
        return run(32, "QuitServer", {}, [&](SimState& s) {
            // The request is just recorded; this step neither disconnects nor changes the
            // connected flag.
            s.store("System.QuitRequested", true);
            return S_OK;
        });
    }
    HRESULT SetServerEventFlag(std::int32_t value) override
    {
        return store(33, "SetServerEventFlag", "System.EventFlag", value);
    }
    HRESULT RaiseSystemError(std::int32_t code) override
    {
        // The helper's result becomes the result of the lambda, where most calls here end in a
        // fixed S_OK.
        return run(34, "RaiseSystemError", {code}, [&](SimState& s) { return simRaiseSystemError(s, code); });
    }
    HRESULT ClearSystemError(std::int32_t code) override
    {
        return run(35, "ClearSystemError", {code}, [&](SimState& s) { return simClearSystemError(s, code); });
    }
    HRESULT GetMachineKind(std::int32_t& kind) override
    {
        return run(40, "GetMachineKind", {}, [&](SimState& s) {
            kind = s.config.machineKind;
            return S_OK;
        });
    }
    HRESULT SetClientKind(std::int32_t kind) override { return store(41, "SetClientKind", "System.ClientKind", kind); }
    HRESULT SetValveWork(WordBool working) override
    {
        // The vacuum plant reads this key when the multi-gas valve is told to open. While it is
        // nonzero, MGS_OPEN_GAS works even with the nozzle raised; otherwise that command is
        // refused with vacuum error 29. Clearing it does not shut a valve that is already open.
        return store(43, "SetValveWork", "System.ValveWork", working);
    }
    HRESULT GetIosType(std::int32_t& type) override
    {
        return run(46, "GetIosType", {}, [&](SimState& s) {
            type = s.config.iosType;
            return S_OK;
        });
    }
    HRESULT GetSourceKind(std::int32_t& kind) override
    {
        return run(55, "GetSourceKind", {}, [&](SimState& s) {
            kind = s.config.sourceKind;
            return S_OK;
        });
    }
    HRESULT GetMaxBeamShift(std::int32_t& value) override
    {
        return run(47, "GetMaxBeamShift", {}, [&](SimState& s) {
            // The value comes from simReadSystemSettings, which has to run first for the settings
            // file to count.
            value = s.config.maxBeamShift;
            return S_OK;
        });
    }
    HRESULT GetV1CloseTimer(WordBool& on) override
    {
        return run(49, "GetV1CloseTimer", {}, [&](SimState& s) {
            // Indexing creates the entry if it is missing, so a timer that was never set reads as
            // off.
            on = ToWordBool(s.values["System.V1CloseTimer"].toInt() != 0);
            return S_OK;
        });
    }
    HRESULT SetV1CloseTimer(WordBool on) override
    {
        return store(50, "SetV1CloseTimer", "System.V1CloseTimer", on);
    }
    HRESULT NotifyScanStopped() override
    {
        return run(51, "NotifyScanStopped", {}, [&](SimState& s) {
            // Start and stop write one flag and keep no count, so a single stop ends any number of
            // starts.
            s.store("System.Scanning", false);
            return S_OK;
        });
    }
    HRESULT NotifyScanStarted() override
    {
        return run(52, "NotifyScanStarted", {}, [&](SimState& s) {
            s.store("System.Scanning", true);
            return S_OK;
        });
    }
    HRESULT SetOffline(WordBool on) override { return store(53, "SetOffline", "System.Offline", on); }
    HRESULT GetOffline(WordBool& on) override
    {
        return run(54, "GetOffline", {}, [&](SimState& s) {
            // Until the program says otherwise the server takes it as online.
            const auto it = s.values.find(QStringLiteral("System.Offline"));
            // The test for a missing entry must come first, since the iterator may not be
            // dereferenced at the end. Both conditions together choose between the two words, and
            // the lookup adds no entry.
            on = it != s.values.end() && it->second.toInt() != 0 ? kWordTrue : kWordFalse;
            return S_OK;
        });
    }
};

// The ion server offers event subscription and an event flag. Its tag and its "Ion." key keep both
// apart from those of the system server, whose flag call has the same name.
class SimIonServer : public ISockIon, SimServerBase {
public:
    SimIonServer(SimInstrument& sim, int client) : SimServerBase(sim, client, SockServer::Ion) {}

    HRESULT Advise(ISockIonEvents* sink, std::uint32_t& cookie) override
    {
        return SimAccess::advise(sim_, SockServer::Ion, sink, cookie);
    }
    HRESULT Unadvise(std::uint32_t cookie) override { return SimAccess::unadvise(sim_, cookie); }
    HRESULT SetServerEventFlag(std::int32_t value) override
    {
        return store(29, "SetServerEventFlag", "Ion.EventFlag", value);
    }
};

}  // namespace

// Each call builds a new server object for one client, while the state it works on belongs to the
// instrument, so clients of the same instrument see each other's changes.
std::shared_ptr<ISockUnknown> simMakeSystemServer(SimInstrument& sim, int client)
{
    return std::make_shared<SimSystemServer>(sim, client);
}

std::shared_ptr<ISockUnknown> simMakeIonServer(SimInstrument& sim, int client)
{
    return std::make_shared<SimIonServer>(sim, client);
}

namespace
{

// The ion column's optics settings: the widest beam shift, which the service
// window's FIB optics page sets to 20 or 60 um for the next start.
const settings::File kFibSystemFile {
    "FIBSystem.INI",
    "SimInstrument",
    false,
    {
        { "OPTICS", "MAX_BEAMSHIFT", settings::Type::Integer, "20", 20, 60, "um", true, "" },
    },
};
// Objects at namespace scope in one source file are initialized in order of definition, so this
// must stay below the file description it is built from.
const settings::Declare kDeclareFibSystemFile(kFibSystemFile);

} // namespace

void simReadSystemSettings(SimState& s)
{
    // The description names the file without its folder, so the full path is put together here.
    const IniFile fibSystem(JoinPath(KyrRoot(), QStringLiteral("Data/FIBSystem.INI")));
    // Section and key must match the row declared in kFibSystemFile, through which the value is
    // read. A later change to the file shows in GetMaxBeamShift after this function has run again.
    s.config.maxBeamShift
        = ReadIntegerSetting(fibSystem, kFibSystemFile, QStringLiteral("OPTICS"), QStringLiteral("MAX_BEAMSHIFT"));
}
