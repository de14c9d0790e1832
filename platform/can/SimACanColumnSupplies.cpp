// The simulated column's EHT and VAC nodes.

#include <algorithm>
#include <cstring>

#include "platform/base/Clock.h"
#include "platform/can/CanFrame.h"
#include "platform/can/SimACanColumn.h"

namespace
{
// The supply-on bits of the EHT status reply, bit 0 first.
constexpr char kStatusLetters[8] = { 'C', 'S', 'E', 'H', 'W', 'L', 'A', 'X' };
// Which reply identifier carries which supply's read-back.
uint16_t readbackId(char letter)
{
    // A letter without a read-back answers 0, which reportSupply takes as nothing to send.
    switch (letter) {
    case 'E':
        return 0x143;
    case 'X':
        return 0x144;
    case 'I':
        return 0x145;
    case 'H':
        return 0x146;
    case 'L':
        return 0x147;
    default:
        return 0;
    }
}
// How far a supply's actual value rises toward its set value per status round.
int32_t stepOf(char letter)
{
    // Set values arrive as 16-bit words, at most 65535, so a step of 100000 brings every supply
    // but E to its target in a single round.
    return letter == 'E' ? 1000 : 100000;
}
// The acceleration supply discharges faster than it ramps up: from 30 kV it
// is off within three seconds, inside the program's shutdown waits.
constexpr int32_t kEhtFallPerRound = 5000;
} // namespace

// ---------------------------------------------------------------- EHT node

void SimACanColumn::handleEHT(const TCanObject& f)
{
    switch (f.Id) {
    case 0x600:
        // Only the switches go off. The actual values stay where they are and fall in later calls
        // of stepSupplies.
        for (auto& [letter, supply] : s_.supplies)
            supply.on = false;
        reportEHTStatus();
        break;
    case 0x602:
        if (CanU8(f, 0) == 'T') {
            reportEHTStatus();
            for (const char letter : { 'E', 'X', 'I', 'H', 'L' })
                reportSupply(letter);
        }
        break;
    case 0x608: {
        const char letter = static_cast<char>(CanU8(f, 0));
        auto it = s_.supplies.find(letter);
        // The lookup uses find, so an unknown letter is dropped without a reply and adds no supply
        // to the map.
        if (it == s_.supplies.end())
            break;
        int32_t value = CanU16(f, 2);
        // A limit of 0 means none was given. With a limit of 200, a request for 300 is stored and
        // read back as 200.
        if (letter == 'H' && s_.filamentMax > 0)
            value = std::min(value, s_.filamentMax);
        it->second.set = value;
        reportSupply(letter);
        // A supply with a new target ramps toward it.
        reportEHTStatus();
        break;
    }
    case 0x609: {
        const char letter = static_cast<char>(CanU8(f, 0));
        auto it = s_.supplies.find(letter);
        if (it == s_.supplies.end())
            break;
        it->second.on = CanU8(f, 1) != 0;
        // The extraction current follows the extractor.
        if (letter == 'X')
            s_.supplies['I'].on = it->second.on;
        reportEHTStatus();
        break;
    }
    case 0x60A: {
        const char kind = static_cast<char>(CanU8(f, 0));
        // Kinds other than G and V leave text null and get no answer.
        const char* text = kind == 'G' ? kEHTHard : kind == 'V' ? kEHTFirm : nullptr;
        if (!text)
            break;
        TCanObject r = CanFrame(0x14A, 1, { static_cast<uint8_t>(kind) });
        const int n = std::min<int>(int(std::strlen(text)), kCanMaxData - 1);
        for (int i = 0; i < n; ++i)
            CanPutU8(r, 1 + i, static_cast<uint8_t>(text[i]));
        // The length counts the kind letter plus the text without its terminator: "HVA-01" gives
        // 7, "2.05" gives 5.
        r.Dlc = static_cast<uint8_t>(1 + n);
        emitFrame(r);
        break;
    }
    case 0x60B:
        // The limit applies to filament values set from now on; one already stored is not cut
        // down.
        if (CanU8(f, 0) == 'H')
            s_.filamentMax = CanU16(f, 4);
        break;
    case 0x60C: {
        // A parameter's value: its supply, member and index as decimal digits.
        TCanObject r = CanFrame(0x14C, 2);
        CanPut16(r, 0, CanU8(f, 0) * 100 + CanU8(f, 1) * 10 + CanU8(f, 2));
        emitFrame(r);
        break;
    }
    default:
        break;
    }
}

// Reads the on switches, not the actual values, so a supply's bit clears at once although its
// voltage is still falling. With C and E on, bits 0 and 2 give 0x05. Letters missing from the map
// count as off.
uint8_t SimACanColumn::supplyBits() const
{
    uint8_t bits = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const auto it = s_.supplies.find(kStatusLetters[bit]);
        if (it != s_.supplies.end() && it->second.on)
            bits |= static_cast<uint8_t>(1u << bit);
    }
    return bits;
}

// Moves each actual value one round closer to its target, clamping the step so that it never
// overshoots. Switching off makes the target 0 but keeps the set value, so switching on again
// ramps back to it. E set to 2500 goes 0, 1000, 2000, 2500; switched off at 12000 it goes 7000,
// 2000, 0.
void SimACanColumn::stepSupplies()
{
    for (auto& [letter, supply] : s_.supplies) {
        const int32_t target = supply.on ? supply.set : 0;
        const int32_t rise = stepOf(letter);
        const int32_t fall = letter == 'E' ? kEhtFallPerRound : rise;
        supply.actual += std::clamp(target - supply.actual, -fall, rise);
    }
    // The emission current follows the extractor voltage.
    Supply& current = s_.supplies['I'];
    current.actual = s_.supplies['X'].actual / 100;
}

uint8_t SimACanColumn::supplyStateOf(int supply) const
{
    // An injected state wins over everything below, even for a supply that is off.
    if (s_.supplyStateFaults[supply] >= 0)
        return static_cast<uint8_t>(s_.supplyStateFaults[supply]);
    static constexpr char kStateLetters[4] = { 'E', 'H', 'X', 'L' };
    // The table names only four supplies, so positions 4 and 5 report 0 unless a state is
    // injected.
    if (supply >= 4)
        return 0;
    const auto it = s_.supplies.find(kStateLetters[supply]);
    if (it == s_.supplies.end() || !it->second.on)
        return 0;
    // Only a supply that is on gets here. One being discharged has already answered 0, and one
    // that is on with both values at 0 counts as on target.
    return it->second.actual == it->second.set ? 2 : 3;
}

// Byte 0 holds the on bits, byte 1 the controller status and bytes 2 to 7 the six supply states.
// The states are worked out afresh here and kept in supplyStates, so that array holds what was
// last sent.
void SimACanColumn::reportEHTStatus()
{
    TCanObject r = CanFrame(0x142, 8, { supplyBits(), s_.ehtStatus });
    for (int i = 0; i < 6; ++i) {
        s_.supplyStates[i] = supplyStateOf(i);
        CanPutU8(r, 2 + i, s_.supplyStates[i]);
    }
    emitFrame(r);
}

// The actual value goes out twice, in the words at bytes 4 and 6, after the set value at byte 2.
void SimACanColumn::reportSupply(char letter)
{
    const uint16_t id = readbackId(letter);
    const auto it = s_.supplies.find(letter);
    if (id == 0 || it == s_.supplies.end())
        return;
    TCanObject r = CanFrame(id, 8, { static_cast<uint8_t>(letter) });
    CanPut16(r, 2, it->second.set);
    CanPut16(r, 4, it->second.actual);
    CanPut16(r, 6, it->second.actual);
    emitFrame(r);
}

// ---------------------------------------------------------------- VAC node

void SimACanColumn::handleVAC(const TCanObject& f)
{
    switch (f.Id) {
    case 0x401:
        if (s_.linkTestEcho)
            emitFrame(CanFrame(0x111, 2, { CanU8(f, 0), CanU8(f, 1) }));
        break;
    case 0x402:
        reportVacStatus();
        break;
    case 0x404:
        switch (CanU8(f, 0)) {
        case 10:
            if (!CanU8(f, 1)) {
                // Closing takes effect at once and also cancels a pending opening; otherwise
                // stepValve would open the valve again when the old tick came due.
                s_.v3State = 0;
                s_.v3OpensAt = -1;
            } else if (!s_.v3Stuck && s_.v3State != 1) {
                // Ordered at tick 5000 with a delay of 1000, the opening is due at 6000. Repeating
                // the order before then starts the delay anew. With a delay of 0 the status reply
                // below already shows the valve open.
                s_.v3OpensAt = GetTickCount() + s_.v3OpeningDelayMs;
            }
            break;
        case 4: {
            // Over night, weekend, quick; 4 breaks a bake-out off.
            static constexpr uint8_t kBake[5] = { 5, 1, 2, 3, 7 };
            const uint8_t mode = CanU8(f, 1);
            // A mode above 4 leaves the state alone, yet the bake report still goes out.
            if (mode < 5)
                s_.bakeState = kBake[mode];
            reportLocks(1);
            break;
        }
        default:
            break;
        }
        // Every 0x404 command is answered with the status, including one for an element not
        // handled above.
        reportVacStatus();
        break;
    case 0x407:
        if (CanU8(f, 0) == 3) {
            TCanObject r = CanFrame(0x127, 4);
            // The version is split by 255, not 256: 300 goes out as 45 and 1, since 1 * 255 + 45 =
            // 300.
            CanPutU8(r, 2, kVACFirm % 255);
            CanPutU8(r, 3, kVACFirm / 255);
            emitFrame(r);
        }
        break;
    case 0x408:
        // Both values are floats starting at byte 4. They are stored without a reply, and other
        // byte pairs are ignored.
        if (CanU8(f, 0) == 0x3A && CanU8(f, 1) == 4)
            s_.gridLevel = CanFloat(f, 4);
        else if (CanU8(f, 0) == 0x3A && CanU8(f, 1) == 3)
            s_.gridEnable = CanFloat(f, 4);
        break;
    default:
        break;
    }
}

// Nothing here waits for the due tick: the valve opens at the first call at or after it. Resetting
// the tick to -1 marks that no opening is pending.
void SimACanColumn::stepValve()
{
    if (s_.v3OpensAt >= 0 && GetTickCount() >= s_.v3OpensAt) {
        s_.v3State = 1;
        s_.v3OpensAt = -1;
    }
}

void SimACanColumn::stepTemperature()
{
    // Heating needs both missing water and power. Cooling stops at room temperature: 236 drops to
    // 235, not 234. A value below room temperature is left as it is.
    if (s_.waterFlow == 0 && s_.powerOn)
        s_.temperature = static_cast<uint16_t>(s_.temperature + kHeatPerRound);
    else if (s_.temperature > kRoomTemperature)
        s_.temperature = static_cast<uint16_t>(std::max<int>(kRoomTemperature, s_.temperature - kCoolPerRound));
}

void SimACanColumn::reportVacStatus()
{
    // Stepping the valve first lets this very frame show an opening that has just come due.
    stepValve();
    emitFrame(CanFrame(0x112, 8, { s_.waterFlow, 0, 0, s_.v3State, 0, s_.ipsState, s_.touchState, 0 }));
}

void SimACanColumn::reportLocks(int kind)
{
    if (kind == 1) {
        // A broken-off bake-out has cooled down by its next report.
        const uint8_t reported = s_.bakeState;
        // The state was copied beforehand, so 7 is sent exactly once and the following report
        // carries 3. Other states persist.
        if (s_.bakeState == 7)
            s_.bakeState = 3;
        emitFrame(CanFrame(0x122, 8, { 1, 0, 0, 0, reported }));
        return;
    }
    emitFrame(CanFrame(0x122, 8, { 2, 0, s_.sciLock, s_.filamentLock, s_.ehtLock }));
}

// The position in the array picks the identifier, 0x113 to 0x116, so the order of the values must
// not change. Each float fills bytes 2 to 5 of a six-byte frame.
void SimACanColumn::reportGauges()
{
    const float values[4] = { s_.pvg, s_.hvg, s_.ips, s_.sca };
    for (int i = 0; i < 4; ++i) {
        TCanObject r = CanFrame(static_cast<uint16_t>(0x113 + i), 6);
        CanPutFloat(r, 2, values[i]);
        emitFrame(r);
    }
}
