// The detectors and the system lines of the simulated column controller: the
// detector channels as volts, the scan constants the controller keeps for its
// outputs, the system output lines, the alarm inputs and the vacuum interlock
// reset pulses.
#include <algorithm>
#include <cmath>

#include "platform/instrument/SimState.h"

namespace
{

constexpr int kSystemLinesPort = 0x002;
constexpr int kResetPort = 0x001;
constexpr int kGasResetPort = 0xB00;
constexpr int kAlarmInputPort = 0x000;

constexpr int kMainReset = 0;
constexpr int kIonReset = 1;

// Detector 4, the sum, has a brightness output of its own. Numbers without a case share 0x63B.
int brightnessChannel(int detector)
{
    switch (detector) {
    case 0:
        return 0x61B;
    case 1:
        return 0x63A;
    case 2:
        return 0x619;
    case 4:
        return 0x63C;
    default:
        return 0x63B;
    }
}

// There is no case for the sum here: detector 4 falls to the default channel, and the image
// functions below work the sum's contrast through the channels of SED-W and SED-R instead.
int contrastChannel(int detector)
{
    switch (detector) {
    case 0:
        return 0x61A;
    case 1:
        return 0x61D;
    case 2:
        return 0x618;
    default:
        return 0x61E;
    }
}

// A port that was never written reads as 0, and the lookup adds no entry to the map. The bit tests
// below rely on that for their starting state.
std::uint16_t port(const std::map<int, std::uint16_t>& ports, int address)
{
    auto it = ports.find(address);
    return it == ports.end() ? 0 : it->second;
}

// A reset line: high starts a pulse, low completes it.
void followResetLine(SimState& s, int line, bool wasHigh, bool isHigh)
{
    if (!wasHigh && isHigh) {
        // A start of -1 marks that no pulse is open, so a falling edge without a recorded rise is
        // not counted. High at 1000 and low at 1500 adds one pulse of width 500.
        s.interlockPulseStart[line] = s.now;
    } else if (wasHigh && !isHigh && s.interlockPulseStart[line] >= 0) {
        ++s.interlockPulses[line];
        s.interlockPulseWidth[line] = s.now - s.interlockPulseStart[line];
        s.interlockPulseStart[line] = -1;
    }
}

// The constant outputs of the beam (0x315, 0x316) and the stigmator
// (0x30D..0x310) are what the controller keeps as its beam constants.
int beamConstantItem(int address)
{
    // The four stigmator outputs map to items 4 to 7 and the two beam outputs to 8 and 9: 0x30F
    // gives 4 + 2 = 6. Any other address gives -1, which the caller takes as no constant.
    if (address >= 0x30D && address <= 0x310)
        return 4 + (address - 0x30D);
    if (address == 0x315 || address == 0x316)
        return 8 + (address - 0x315);
    return -1;
}

// The pictures' detector channels: the ion image selection and the SEM's
// detector operations (Add and Sub. bits of SED-R and SED-W).
constexpr int kImageSelectPort = 0x604;
constexpr int kImage2Bit = 0x001;
constexpr int kImageAddBit = 0x800;
constexpr int kSedOperationPort = 0x607;
constexpr int kSedRBits = 0x03;
constexpr int kSedWBits = 0x30;
// Detector numbers of the channel outputs: SED-R, SED-W and the sum.
constexpr int kDetectorSedR = 0;
constexpr int kDetectorSedW = 2;
constexpr int kDetectorAdd = 4;
// Channel volts as the renderer's contrast and brightness units; an output
// never written stands at the plain signal.
constexpr double kUnitsPerVolt = 10.0;
constexpr double kPlainContrastVolts = 5.0;

// Beam 1 is chosen by the detector operation bits, any other beam by the image selection port.
// With both ports at 0 either path ends at SED-W.
specimen::Detector imageDetector(const SimState& s, int beam)
{
    if (beam == 1) {
        const std::uint16_t ops = port(s.outPorts, kSedOperationPort);
        // The order matters when both groups are clear: this test comes first, so SED-W wins. Only
        // with bits set in both groups is the result the sum.
        if ((ops & kSedRBits) == 0)
            return specimen::Detector::SedW;
        if ((ops & kSedWBits) == 0)
            return specimen::Detector::SedR;
        return specimen::Detector::Add;
    }
    const std::uint16_t select = port(s.outPorts, kImageSelectPort);
    // The Add bit is tested before the image 2 bit and overrides it.
    if (select & kImageAddBit)
        return specimen::Detector::Add;
    return (select & kImage2Bit) ? specimen::Detector::SedR : specimen::Detector::SedW;
}

double contrastVolts(const SimState& s, int detector)
{
    const auto it = s.analogOut.find(contrastChannel(detector));
    // Full code 4095 stands for 10 V. An unwritten output gives 5 V, which simImageSignal turns
    // into a contrast of 50.
    return it == s.analogOut.end() ? kPlainContrastVolts : 10.0 * it->second / 4095.0;
}

double brightnessVolts(const SimState& s, int detector)
{
    const auto it = s.analogOut.find(brightnessChannel(detector));
    if (it == s.analogOut.end())
        return 0.0;
    // The code is offset binary: 0 is -10 V and 2048 is 0 V. The formula would give only about
    // 9.995 V for 4095, so the top code is read as exactly 10 V.
    return it->second >= 4095 ? 10.0 : 20.0 * it->second / 4096.0 - 10.0;
}

void writeContrastVolts(SimState& s, int detector, double volts)
{
    s.analogOut[contrastChannel(detector)]
        = static_cast<std::uint16_t>(std::lround(std::clamp(volts, 0.0, 10.0) / 10.0 * 4095.0));
}

void writeBrightnessVolts(SimState& s, int detector, double volts)
{
    // 10 V computes to 4096, one above the top code, so the clamp follows the rounding. The
    // resulting 4095 reads back as 10 V in brightnessVolts.
    s.analogOut[brightnessChannel(detector)]
        = static_cast<std::uint16_t>(std::clamp(std::lround((volts + 10.0) / 20.0 * 4096.0), 0L, 4095L));
}

// The sum image is as strong as the two contrast channels together.
void writeImageContrastVolts(SimState& s, specimen::Detector detector, double volts)
{
    // For the sum both conditions hold and both channels get the same volts, so the average taken
    // in simImageSignal returns the value set here.
    if (detector != specimen::Detector::SedR)
        writeContrastVolts(s, kDetectorSedW, volts);
    if (detector != specimen::Detector::SedW)
        writeContrastVolts(s, kDetectorSedR, volts);
}

} // namespace

SimImageSignal simImageSignal(const SimState& s, int beam)
{
    SimImageSignal signal;
    signal.detector = imageDetector(s, beam);
    double contrast = 0.0;
    int brightnessDetector = kDetectorAdd;
    switch (signal.detector) {
    case specimen::Detector::SedW:
        contrast = contrastVolts(s, kDetectorSedW);
        brightnessDetector = kDetectorSedW;
        break;
    case specimen::Detector::SedR:
        contrast = contrastVolts(s, kDetectorSedR);
        brightnessDetector = kDetectorSedR;
        break;
    case specimen::Detector::Add:
        // The sum's contrast is the mean of the two channels: 4 V and 6 V give 5 V, or 50 units.
        // Its brightness stays on the sum's own channel, preset above.
        contrast = (contrastVolts(s, kDetectorSedW) + contrastVolts(s, kDetectorSedR)) / 2.0;
        break;
    }
    signal.contrast = contrast * kUnitsPerVolt;
    signal.brightness = brightnessVolts(s, brightnessDetector) * kUnitsPerVolt;
    return signal;
}

// The inverse of simImageSignal, acting on whichever detector the ports select at the moment of
// the call. Values are clamped and rounded to output codes, so a read-back can differ slightly:
// contrast 50 is 5 V, code 2048, and reads as about 50.01.
void simSetImageSignal(SimState& s, int beam, double contrast, double brightness)
{
    const specimen::Detector detector = imageDetector(s, beam);
    writeImageContrastVolts(s, detector, contrast / kUnitsPerVolt);
    const int brightnessDetector = detector == specimen::Detector::SedW ? kDetectorSedW
        : detector == specimen::Detector::SedR                          ? kDetectorSedR
                                                                        : kDetectorAdd;
    writeBrightnessVolts(s, brightnessDetector, brightness / kUnitsPerVolt);
}

void simServedContrastSet(SimState& s, double volts)
{
    // Any control mode other than 1 is treated as beam 0. Brightness is left as it was.
    writeImageContrastVolts(s, imageDetector(s, s.servedBeamCtrlMode() == 1 ? 1 : 0), volts);
}

void simPublishDetectors(SimState& s, bool force)
{
    s.publish(15, 3, SimValue::real(s.storedDouble("Hard3.ShiftX")), force);
    s.publish(15, 4, SimValue::real(s.storedDouble("Hard3.ShiftY")), force);
}

void simAnalogOutputWritten(SimState& s, int address, std::uint16_t code)
{
    const int item = beamConstantItem(address);
    // The constant keeps the raw output code, not volts: a write to 0x315 lands under the key 3,
    // 8.
    if (item >= 0)
        s.realConstants[{ 3, item }] = code;
    if (address == 0x708 || address == 0x70A || address == 0x70B)
        simPublishMSemReadings(s, false);
    simArgonOutputWritten(s, address, code);
}

// Needs the port word from before and after the write, because pulses are found from edges; a
// write that leaves a reset bit unchanged has no effect on the counters. Bit 0 of the reset port
// is the main line and bit 1 the ion line.
void simOutputPortChanged(SimState& s, int address, std::uint16_t before, std::uint16_t after)
{
    if (address == kResetPort) {
        followResetLine(s, kMainReset, before & 0x1, after & 0x1);
        followResetLine(s, kIonReset, before & 0x2, after & 0x2);
    } else if (address == kGasResetPort) {
        // Under direct gas control the ion chamber's reset line moves to the gas controller.
        followResetLine(s, kIonReset, before & 0x1, after & 0x1);
    }
    simMSemPortChanged(s, address, before, after);
    simArgonPortChanged(s, address, before, after);
}

void simMagFactorSet(SimState& s, int axis, double value)
{
    s.store(axis == 0 ? QStringLiteral("Hard3.MagFactorX") : QStringLiteral("Hard3.MagFactorY"), value);
    // The value is stored for each iosType, but only type 1 also keeps it as a real constant.
    // Publishing comes last, after both are updated.
    if (s.config.iosType == 1)
        s.realConstants[{ 6, axis }] = value;
    simPublishOptics(s, false);
}

// ---------------------------------------------------------------- test controls

double SimInstrument::detectorBrightness(int detector) const
{
    // The free functions above take no lock themselves; these SimInstrument methods take the mutex
    // before they touch the state.
    std::lock_guard lock(mutex_);
    const int code = simregs::Output(*s_, brightnessChannel(detector));
    return code >= 4095 ? 10.0 : 20.0 * code / 4096.0 - 10.0;
}

double SimInstrument::detectorContrast(int detector) const
{
    std::lock_guard lock(mutex_);
    return 10.0 * simregs::Output(*s_, contrastChannel(detector)) / 4095.0;
}

bool SimInstrument::towerLamp(int lamp) const
{
    // Rejects other numbers before the shift below, which maps lamps 1, 2 and 3 to bits 0x1, 0x2
    // and 0x4.
    if (lamp < 1 || lamp > 3)
        return false;
    std::lock_guard lock(mutex_);
    return (port(s_->outPorts, kSystemLinesPort) & (1 << (lamp - 1))) != 0;
}

bool SimInstrument::edsLineActive() const
{
    std::lock_guard lock(mutex_);
    // This line is active low, unlike the lamps and the infrared light on the same port: a port
    // never written counts as active.
    return (port(s_->outPorts, kSystemLinesPort) & 0x8) == 0;
}

bool SimInstrument::infraredLight() const
{
    std::lock_guard lock(mutex_);
    return (port(s_->outPorts, kSystemLinesPort) & 0x10) != 0;
}

void SimInstrument::setProbeContact(bool on)
{
    std::lock_guard lock(mutex_);
    std::uint16_t& word = s_->inPorts[kAlarmInputPort];
    // Changes bit 15 alone, so the alarm bits that setAlarmInput keeps in the same word survive.
    word = static_cast<std::uint16_t>(on ? word | 0x8000 : word & ~0x8000);
}

void SimInstrument::setAlarmInput(int input, bool on)
{
    // Input 1 is bit 0x40 and input 2 is bit 0x10; any other number leaves the word untouched.
    const int bit = input == 1 ? 0x40 : input == 2 ? 0x10 : 0;
    if (bit == 0)
        return;
    std::lock_guard lock(mutex_);
    std::uint16_t& word = s_->inPorts[kAlarmInputPort];
    word = static_cast<std::uint16_t>(on ? word | bit : word & ~bit);
}

int SimInstrument::interlockResetPulses(bool ionChamber) const
{
    std::lock_guard lock(mutex_);
    // Counts completed pulses only: a line still held high is added when it falls.
    return s_->interlockPulses[ionChamber ? kIonReset : kMainReset];
}

std::int64_t SimInstrument::lastInterlockPulseMs(bool ionChamber) const
{
    std::lock_guard lock(mutex_);
    // The width of the latest completed pulse; a pulse in progress does not change it until the
    // line goes low.
    return s_->interlockPulseWidth[ionChamber ? kIonReset : kMainReset];
}
