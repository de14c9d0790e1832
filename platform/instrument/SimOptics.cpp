// The optics, optics-monitor and scan servers of the simulated instrument, and
// the optics items they publish in the monitor block.
#include <algorithm>

#include "platform/instrument/SimState.h"

namespace simoptics
{

// The objective lens's working point: coarse, fine and super-fine set values
// in the middle of their 0..10 V ranges, so that focusing has room both ways.
constexpr double kWorkingCoarse = 5.0;
constexpr double kWorkingFine = 5.0;
constexpr double kWorkingSuperFine = 5.0;
// Weights of the three set values in the lens drive, and the supply's kV per
// unit of drive at 30 kV (the IOS2 column's supply is steeper).
constexpr double kCoarseWeight = 0.9;
// Each weight is a tenth of the one before, so one unit of coarse moves the lens as far as ten
// units of fine or a hundred of super-fine.
constexpr double kFineWeight = 0.09;
constexpr double kSuperFineWeight = 0.009;
constexpr double kSupplyKvPerUnit = -3.5;
constexpr double kIos2SupplyKvPerUnit = -4.5;

} // namespace simoptics

double simIonLensFocusOffset(const SimState& s)
{
    using namespace simoptics;
    return (kCoarseWeight * (s.storedDouble("Optics.OLCoarse") - kWorkingCoarse)
               + kSuperFineWeight * (s.storedDouble("Optics.OLSuperFine") - kWorkingSuperFine))
        / kFineWeight;
}

// Folds the three set values into one focus on the fine scale, so a coarse change and the
// equivalent fine change give the same result. With all three at the working point it equals
// simIonLensWorkingFocus().
double simIonLensFocus(const SimState& s)
{
    return s.storedDouble("Optics.OLFine") + simIonLensFocusOffset(s);
}

double simIonLensWorkingFocus()
{
    return simoptics::kWorkingFine;
}

// The supply voltage in kV is the weighted drive times the column's slope, scaled in proportion to
// the acceleration voltage. With all three set values at 5.0 the drive is 4.995, which gives about
// -17.48 kV at 30 kV and half of that at 15 kV; with iosType 1 it is about -22.48 kV at 30 kV.
double simIonLensVoltage(const SimState& s)
{
    using namespace simoptics;
    const double perUnit = s.config.iosType == 1 ? kIos2SupplyKvPerUnit : kSupplyKvPerUnit;
    const double acc = s.storedDouble("Hard3.AccVoltage", 30.0);
    const double drive = kCoarseWeight * s.storedDouble("Optics.OLCoarse") + kFineWeight * s.storedDouble("Optics.OLFine")
        + kSuperFineWeight * s.storedDouble("Optics.OLSuperFine");
    return drive * perUnit * acc / 30.0;
}

// Only stores the values: the monitor block shows them after the next simPublishOptics().
// Afterwards simIonLensFocusOffset() is 0.
void simStoreApertureLenses(SimState& s)
{
    using namespace simoptics;
    s.store("Optics.OLCoarse", kWorkingCoarse);
    s.store("Optics.OLFine", kWorkingFine);
    s.store("Optics.OLSuperFine", kWorkingSuperFine);
}

// Rebuilds the optics items from the stored state in one pass, so a setter has to store its value
// first and call this afterwards. Because derived readings are worked out here too, a change to
// one set value also brings the voltages that depend on it up to date.
void simPublishOptics(SimState& s, bool force)
{
    auto ext = [&](int item, const char* key, double fallback = 0.0) {
        s.publish(9, item, SimValue::extended(s.storedDouble(QString::fromLatin1(key), fallback)), force);
    };
    ext(0, "Optics.CL");          // condenser-lens set value
    ext(1, "Optics.OLCoarse");    // objective-lens coarse set value
    ext(2, "Optics.OLFine");      // objective-lens fine set value
    ext(3, "Optics.OLSuperFine"); // objective-lens super-fine set value
    ext(4, "Optics.StigmaX");     // stigmator X set value
    ext(5, "Optics.StigmaY");     // stigmator Y set value
    ext(6, "Optics.AlignX");      // fine deflection (alignment position) X
    ext(7, "Optics.AlignY");      // fine deflection (alignment position) Y
    ext(8, "Optics.BeamShiftX");  // beam shift X
    ext(9, "Optics.BeamShiftY");  // beam shift Y
    // Packed magnification word: the step index and the field-width step of both scan channels.
    const int m = s.magIndex & 0xFF;
    // Every part is masked to eight bits so that none spills into its neighbour. Step 5 on the
    // index and both channels packs to 0x050505.
    const int m0 = s.magChannel[0] & 0xFF;
    const int m1 = s.magChannel[1] & 0xFF;
    s.publish(9, 10, SimValue::int32(m | (m0 << 8) | (m1 << 16)), force);
    ext(12, "Optics.Contrast");   // image contrast
    // The readings, in kV, follow the set values, or the slow-up while it
    // runs, up to the set voltage (the objective reads negative).
    const double cl = simCondenserLensVoltage(s.storedDouble("Optics.CL"));
    const double ol = simObjectiveLensReading(s);
    // An empty result means that no slow-up is running for that supply, and the reading then goes
    // straight to the voltage derived from the set value.
    const std::optional<double> clSlowUp = simSlowUpReading(s, 0, 0);
    const std::optional<double> olSlowUp = simSlowUpReading(s, 0, 1);
    s.publish(9, 14, SimValue::extended(clSlowUp ? simSlowUpTowards(*clSlowUp, cl) : cl), force);
    s.publish(9, 15, SimValue::extended(olSlowUp ? simSlowUpTowards(*olSlowUp, ol) : ol), force);
    s.publish(9, 16, SimValue::extended(2.0e-6), force);  // vacuum of the second ion column, Pa
    // A key that was not stored yet yields an empty variant, which converts to 0, so gamma reads
    // as off until it is switched on.
    s.publish(9, 20, SimValue::word(s.values["Optics.GammaOn"].toInt() != 0 ? 1 : 0), force);
    ext(21, "Optics.GammaValue", 1.0);
    s.publish(9, 22, SimValue::word(1), force);   // gas-injector temperature ready
    s.publish(10, 0, SimValue::word(1), force);   // electron gun on
    // The spot state follows the last switch; off until then.
    const auto spot = s.values.find(QStringLiteral("Optics.SpotMode"));
    // On is published as -1 here, unlike the 1 used for gamma above, so a reader should test for
    // non-zero.
    s.publish(10, 3, SimValue::word(spot != s.values.end() && spot->second.toInt() != 0 ? -1 : 0), force);
    // The scan mode the scan server was last given; 0 (normal) until then.
    const auto scanMode = s.values.find(QStringLiteral("Scan.ScanMode"));
    s.publish(14, 2, SimValue::int32(scanMode == s.values.end() ? 0 : scanMode->second.toInt()), force);
    s.publish(15, 0, SimValue::real(s.storedDouble("Hard3.MagFactorX", 1.0)), force);
    s.publish(15, 1, SimValue::real(s.storedDouble("Hard3.MagFactorY", 1.0)), force);
    // The 30 kV fallback has to match the one in simIonLensVoltage(), or the published
    // acceleration voltage and the lens reading would disagree before a voltage is stored.
    s.publish(15, 2, SimValue::real(s.storedDouble("Hard3.AccVoltage", 30.0)), force);
}

namespace {

// Carries out the optics calls on the shared simulator state. Each call goes through run() with
// its slot number, method name and arguments, and a lambda does the work; those that change a
// published item end with simPublishOptics(), the others only store. The lambdas mostly capture
// the call's arguments by reference, so they are valid only while the call is in progress and must
// not be kept for later.
class SimOpticsServer : public ISockOptics, SimServerBase {
public:
    SimOpticsServer(SimInstrument& sim, int client) : SimServerBase(sim, client, SockServer::Optics) {}

    HRESULT SetCL(double v) override { return setValue(7, "SetCL", "Optics.CL", v); }
    HRESULT SetOLCoarse(double v) override { return setValue(8, "SetOLCoarse", "Optics.OLCoarse", v); }
    HRESULT SetOLFine(double v) override { return setValue(9, "SetOLFine", "Optics.OLFine", v); }
    HRESULT SetOLSuperFine(double v) override { return setValue(10, "SetOLSuperFine", "Optics.OLSuperFine", v); }
    HRESULT SetStigmaX(double v) override { return setValue(11, "SetStigmaX", "Optics.StigmaX", v); }
    HRESULT SetStigmaY(double v) override { return setValue(12, "SetStigmaY", "Optics.StigmaY", v); }
    HRESULT SetAlignX(double v) override { return setValue(13, "SetAlignX", "Optics.AlignX", v); }
    HRESULT SetAlignY(double v) override { return setValue(14, "SetAlignY", "Optics.AlignY", v); }
    HRESULT SetBeamShiftX(double v) override { return setValue(15, "SetBeamShiftX", "Optics.BeamShiftX", v); }
    HRESULT SetBeamShiftY(double v) override { return setValue(16, "SetBeamShiftY", "Optics.BeamShiftY", v); }
    HRESULT SetMagIndex(std::int32_t index) override
    {
        return run(17, "SetMagIndex", {index}, [&](SimState& s) {
            // The server has 24 steps; anything else lands on the nearest end.
            const int step = std::clamp(index, 0, 23);
            // Clamping comes first, so asking for step 30 while already at 23 counts as no change
            // and raises no event. A repeated step also leaves the two channel steps alone, even
            // if they have been set apart from the index; a new step brings both back in line with
            // it.
            if (step != s.magIndex) {
                s.magIndex = step;
                s.magChannel[0] = s.magChannel[1] = step;
                s.raise(simevent::MagnificationChanged);
            }
            simPublishOptics(s, false);
            return S_OK;
        });
    }
    HRESULT SetContrast(double v) override
    {
        // The extra step runs after the contrast is stored and before the items are published, so
        // whatever it changes in the state is included in the same publication.
        return setImageCondition(19, "SetContrast", "Optics.Contrast", v, [v](SimState& s) {
            simServedContrastSet(s, v);
        });
    }
    HRESULT SetSpotMode(WordBool on) override
    {
        return run(20, "SetSpotMode", {on}, [&](SimState& s) {
            s.store(QStringLiteral("Optics.SpotMode"), on);
            simPublishOptics(s, false);
            return S_OK;
        });
    }
    HRESULT SetOpticsSelect(std::int32_t select) override
    {
        return store(21, "SetOpticsSelect", "Optics.Select", select);
    }
    HRESULT SetSupply(std::int32_t unit, std::int32_t on) override
    {
        return run(22, "SetSupply", {unit, on}, [&](SimState& s) {
            // Each unit has its own key, so unit 2 is kept under "Optics.Supply2". GetSupply()
            // must build the same key to find it.
            s.store(QStringLiteral("Optics.Supply%1").arg(unit), on != 0);
            return S_OK;
        });
    }
    HRESULT GetSupply(std::int32_t unit, WordBool& on) override
    {
        return run(23, "GetSupply", {unit}, [&](SimState& s) {
            // A unit that was never switched has an empty variant, which converts to false, so it
            // reads as off.
            on = ToWordBool(s.values[QStringLiteral("Optics.Supply%1").arg(unit)].toBool());
            return S_OK;
        });
    }
    HRESULT SetWobbler(std::int32_t mode, std::int32_t amplitude, std::int32_t speed) override
    {
        // The settings are kept for reading back from the state only; nothing is published and no
        // event is raised here.
        return run(24, "SetWobbler", {mode, amplitude, speed}, [&](SimState& s) {
            s.store("Optics.WobblerMode", mode);
            s.store("Optics.WobblerAmplitude", amplitude);
            s.store("Optics.WobblerSpeed", speed);
            return S_OK;
        });
    }
    HRESULT SetOpticsMode(std::int32_t mode) override { return store(25, "SetOpticsMode", "Optics.Mode", mode); }
    HRESULT SetGammaValue(double v) override { return setImageCondition(26, "SetGammaValue", "Optics.GammaValue", v); }
    HRESULT SetGammaOn(WordBool on) override
    {
        return setImageCondition(27, "SetGammaOn", "Optics.GammaOn", static_cast<int>(on));
    }
    HRESULT SetIonGunValveClosed(WordBool on) override
    {
        return store(28, "SetIonGunValveClosed", "Optics.IonGunValveClosed", on);
    }
    HRESULT SetCLDirect(double v) override
    {
        // The value goes under both keys because the published set value and the condenser voltage
        // are derived from "Optics.CL" alone. A later SetCL() changes that key and leaves
        // "Optics.CLDirect" at the last direct value.
        return run(29, "SetCLDirect", {v}, [&](SimState& s) {
            s.store("Optics.CLDirect", v);
            s.store("Optics.CL", v);
            simPublishOptics(s, false);
            return S_OK;
        });
    }
    HRESULT GetBrightnessOffset(double& value) override
    {
        return run(32, "GetBrightnessOffset", {}, [&](SimState& s) {
            value = s.brightnessOffset;
            return S_OK;
        });
    }
    HRESULT SetBrightnessOffset(double value) override
    {
        // GetBrightnessOffset() answers from the field, while the stored copy serves lookups by
        // key, so the two have to be written together.
        return run(33, "SetBrightnessOffset", {value}, [&](SimState& s) {
            s.brightnessOffset = value;
            s.store("Optics.BrightnessOffset", value);
            return S_OK;
        });
    }
    HRESULT SetSeidCollectorVoltage(std::int32_t mode, double value) override
    {
        return run(34, "SetSeidCollectorVoltage", {mode, value}, [&](SimState& s) {
            s.store(QStringLiteral("Optics.SeidCollectorVoltage%1").arg(mode), value);
            return S_OK;
        });
    }

private:
    // Common path of the plain set values: the number is stored as given, without a range check,
    // and published within the same call, so the block already shows it when the caller gets its
    // answer.
    HRESULT setValue(int slot, const char* method, const char* key, double v)
    {
        return run(slot, method, {v}, [&](SimState& s) {
            s.store(QString::fromLatin1(key), v);
            simPublishOptics(s, false);
            return S_OK;
        });
    }
    // Contrast and gamma change what the image looks like: the windows hear of it.
    HRESULT setImageCondition(int slot, const char* method, const char* key, const QVariant& v,
        const std::function<void(SimState&)>& alsoDo = {})
    {
        return run(slot, method, {v}, [&](SimState& s) {
            const QString k = QString::fromLatin1(key);
            // Has to be compared before the store below, since afterwards the old value is gone
            // and the two would match.
            const bool changed = s.values[k] != v;
            s.store(k, v);
            if (alsoDo)
                alsoDo(s);
            simPublishOptics(s, false);
            // Raised last, so that a window reacting to the event finds the new value already
            // published. Setting the same value again still stores and publishes, but raises
            // nothing.
            if (changed)
                s.raise(simevent::ImageConditionChanged);
            return S_OK;
        });
    }
};

// Adds no calls of its own; it only gives the base class the identity of the optics-monitor
// server.
class SimOpticsMonitorServer : public ISockOpticsMonitor, SimServerBase {
public:
    SimOpticsMonitorServer(SimInstrument& sim, int client) : SimServerBase(sim, client, SockServer::OpticsMonitor) {}
};

// Keeps the scan rotation and the scan mode. The rotation lives in a field and is read back by
// call, while the mode is stored by key and published with the optics items.
class SimScanServer : public ISockScan, SimServerBase {
public:
    SimScanServer(SimInstrument& sim, int client) : SimServerBase(sim, client, SockServer::Scan) {}

    HRESULT GetScanRotation(double& degrees) override
    {
        return run(16, "GetScanRotation", {}, [&](SimState& s) {
            degrees = s.scanRotation;
            return S_OK;
        });
    }
    HRESULT SetScanRotation(double degrees) override
    {
        return run(17, "SetScanRotation", {degrees}, [&](SimState& s) {
            // Taken as given, without folding into one turn: 370 is kept as 370.
            s.scanRotation = degrees;
            return S_OK;
        });
    }
    HRESULT SetScanMode(std::int32_t mode) override
    {
        return run(20, "SetScanMode", {mode}, [&](SimState& s) {
            s.store(QStringLiteral("Scan.ScanMode"), mode);
            simPublishOptics(s, false);
            return S_OK;
        });
    }
};

}  // namespace

// The server classes are local to this source, so callers get them through these three functions
// and hold them by the common interface. The shared pointer remembers the concrete type and
// destroys the object correctly when the last holder lets go.
std::shared_ptr<ISockUnknown> simMakeOpticsServer(SimInstrument& sim, int client)
{
    return std::make_shared<SimOpticsServer>(sim, client);
}

std::shared_ptr<ISockUnknown> simMakeOpticsMonitorServer(SimInstrument& sim, int client)
{
    return std::make_shared<SimOpticsMonitorServer>(sim, client);
}

std::shared_ptr<ISockUnknown> simMakeScanServer(SimInstrument& sim, int client)
{
    return std::make_shared<SimScanServer>(sim, client);
}
