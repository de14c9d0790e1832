// The monitoring SEM's column in the simulated instrument: the analog inputs
// that do not share a number with the output they watch, the lens readings
// of its block and its two clear pulses. The coil currents follow the coil
// drives and the coil voltages follow the currents through the coils' 40
// ohms (+-0.25 A is +-10 V); a coil clear drives both coils through zero
// while it lasts. The objective lens reads 0 A while it is cleared.
#include <algorithm>
#include <cmath>

#include "platform/instrument/SimState.h"

namespace {

bool portBit(const SimState& s, int address, int bit)
{
    auto it = s.outPorts.find(address);
    return it != s.outPorts.end() && (it->second & bit) != 0;
}

// A coil's drive as its read-backs see it: at rest while a coil clear runs.
std::uint16_t coilCode(const SimState& s, int drive)
{
    return portBit(s, 0x703, 0x1) ? 2048 : simregs::Output(s, drive, 2048);
}

}  // namespace

bool simMSemAnalogInput(const SimState& s, int address, std::uint16_t& code)
{
    switch (address) {
    // The current read-backs and the voltage monitors share the drives'
    // 12-bit scale: 4095 is +0.25 A, that is +10 V.
    case 0x70E:  // coil X current
    case 0x70D:  // coil X voltage
        code = coilCode(s, 0x718);
        return true;
    case 0x70C:  // coil Y current
    case 0x70B:  // coil Y voltage
        code = coilCode(s, 0x719);
        return true;
    default:
        return false;
    }
}

void simPublishMSemReadings(SimState& s, bool force)
{
    // Condenser lens: 0..-5 V while its supply is on.
    const double cl = portBit(s, 0x701, 0x2) ? -simregs::Output(s, 0x708, 0) / 4096.0 * 5.0 : 0.0;
    // Objective lens: the current the coarse pair sets (0 A at 4095/4095),
    // none while its clear pulse runs; its coil has 4 ohms.
    double olCurrent = 0.0;
    if (!portBit(s, 0x701, 0x10)) {
        double coarse = simregs::Output(s, 0x70A, 4095);
        double fine = simregs::Output(s, 0x70B, 4095);
        if (coarse == 4095)
            coarse = 4096;
        if (fine == 4095)
            fine = 4096;
        olCurrent = std::max(0.0, (1052672.0 - (coarse * 256.0 + fine)) * 0.5 / 1052672.0);
    }
    s.publish(20, 0, SimValue::real(cl), force);
    s.publish(20, 1, SimValue::real(olCurrent * 4.0), force);
    s.publish(20, 2, SimValue::real(olCurrent), force);
}

namespace {

// A clear line: high starts a pulse, low completes it; the count and the
// length of the last one are kept under "MSem.<name>Pulses" and
// "MSem.<name>PulseMs".
void followClearLine(SimState& s, const QString& name, bool wasHigh, bool isHigh)
{
    const QString start = QStringLiteral("MSem.%1Start").arg(name);
    if (!wasHigh && isHigh) {
        s.store(start, QVariant::fromValue<qint64>(s.now));
    } else if (wasHigh && !isHigh && s.values.count(start) != 0) {
        const QString pulses = QStringLiteral("MSem.%1Pulses").arg(name);
        s.store(pulses, static_cast<int>(s.storedDouble(pulses)) + 1);
        s.store(QStringLiteral("MSem.%1PulseMs").arg(name),
                QVariant::fromValue<qint64>(s.now - s.values[start].toLongLong()));
        s.values.erase(start);
    }
}

}  // namespace

void simMSemPortChanged(SimState& s, int address, std::uint16_t before, std::uint16_t after)
{
    if (address == 0x701)
        followClearLine(s, QStringLiteral("OLClear"), before & 0x10, after & 0x10);
    else if (address == 0x703)
        followClearLine(s, QStringLiteral("CoilClear"), before & 0x1, after & 0x1);
    else
        return;
    simPublishMSemReadings(s, false);
}
