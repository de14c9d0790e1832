// The CAN link's EHT node: the high-voltage, filament and detector supplies.

#include "columns/can/ZSEMCanIF.h"
#include "platform/base/Dialogs.h"
#include "platform/can/CanFrame.h"

void TCANCom::SendSupplySwitch(char letter, bool on)
{
    // Byte 0 names the supply by its letter and byte 1 is the state: switching on 'E' sends 0x45,
    // 0x01.
    Send(CanFrame(0x609, 2, { static_cast<uint8_t>(letter), on ? uint8_t(1) : uint8_t(0) }));
}

// Returns false, with nothing sent, when the value does not fit. For example 70000 is refused with
// a message, while 65535 passes.
bool TCANCom::SendSupplyValue(char letter, uint8_t kind, int32_t value)
{
    // The value field is 16 bits without sign: anything else would reach the
    // supply wrapped.
    if (!SupplyValueFits(QStringLiteral("The %1 supply value").arg(QLatin1Char(letter)), value, 0, 0xFFFF))
        return false;
    // Letter and kind fill bytes 0 and 1, and the value follows in bytes 2 and 3.
    TCanObject f = CanFrame(0x608, 4, { static_cast<uint8_t>(letter), kind });
    CanPut16(f, 2, value);
    Send(f);
    return true;
}

// Both limits are inclusive. The 64-bit parameters take any 32-bit value or limit without
// wrapping. A refusal shows a message box, so a caller has to stop on false and need not report it
// again.
bool TCANCom::SupplyValueFits(const QString& what, int64_t value, int64_t lo, int64_t hi)
{
    if (value >= lo && value <= hi)
        return true;
    MessageDlg(QStringLiteral("%1 %2 is refused: the limit is %3 to %4.").arg(what).arg(value).arg(lo).arg(hi),
        TMsgDlgType::mtError, mbOK);
    return false;
}

void TCANCom::SetEHTOn(bool on)
{
    // This flag also decides whether SendEHTValueToEO passes a voltage on to the EO node.
    EHTOn = on;
    SendSupplySwitch('E', on);
}
void TCANCom::SetExtOn(bool on)
{
    ExtractorOn = on;
    SendSupplySwitch('X', on);
}
void TCANCom::SetFilamentOn(bool on)
{
    // The filament's letter is 'H', not its initial; PollHVReadback expects the same letter in the
    // reply.
    FilamentOn = on;
    SendSupplySwitch('H', on);
}
void TCANCom::SetLinerOn(bool on)
{
    LinerOn = on;
    SendSupplySwitch('L', on);
}
void TCANCom::SetCollectorOn(bool on)
{
    CollectorOn = on;
    SendSupplySwitch('C', on);
}
void TCANCom::SetScintillatorOn(bool on)
{
    ScintillatorOn = on;
    SendSupplySwitch('S', on);
}
void TCANCom::SetSupressorOn(bool on)
{
    SuppressorOn = on;
    SendSupplySwitch('U', on);
}
void TCANCom::SetCapVoltageOn(bool on)
{
    CapOn = on;
    SendSupplySwitch('A', on);
}

void TCANCom::SetEHTVoltage(int32_t volts)
{
    // Checked before anything is stored, so a refused voltage leaves EHTSet as it was.
    if (!SupplyValueFits(QStringLiteral("The EHT voltage (V)"), volts, 0, kMaxEHTVolts))
        return;
    EHTSet = volts;
    // Unlike the supplies below, the EHT value is sent even while the EHT is off. The EO node gets
    // its copy only after the value has passed the 16-bit check.
    if (SendSupplyValue('E', 3, volts))
        SendEHTValueToEO(volts);
}

// A supply that is off only keeps its new value: switching it on later does
// not send it again.
void TCANCom::SetExtVoltage(int32_t volts)
{
    ExtVSet = volts;
    if (ExtractorOn)
        SendSupplyValue('X', 3, volts);
}

void TCANCom::SetFilamentCurrent(int32_t milliamps)
{
    FilSet = milliamps;
    if (FilamentOn)
        SendSupplyValue('H', 3, milliamps);
}

void TCANCom::SetLinerVoltage(int32_t volts)
{
    LinerSet = volts;
    if (LinerOn)
        SendSupplyValue('L', 3, volts);
}

void TCANCom::SetSupressorVoltage(int32_t volts)
{
    SuppressorSet = volts;
    if (SuppressorOn)
        SendSupplyValue('U', 3, volts);
}

void TCANCom::SetCapVoltage(int32_t volts)
{
    CapSet = volts;
    if (CapOn)
        SendSupplyValue('A', 3, volts);
}

void TCANCom::SetCollectorVoltage(int32_t volts)
{
    CollectorSet = volts;
    if (CollectorOn)
        SendSupplyValue('C', 3, volts);
}

void TCANCom::SendFilamentMax()
{
    TCanObject f = CanFrame(0x60B, 8, { 'H', 2, 0, 0 });
    CanPut16(f, 4, FilamentMax);
    Send(f);
}

void TCANCom::SetEHTWobblerOn(bool on)
{
    // Must be set before the two calls below, which send nothing while the flag is false. This is
    // how an amplitude or period chosen while the wobbler was off reaches the column.
    EHTWobblerOn = on;
    SendSupplySwitch('W', on);
    if (on) {
        SetEHTWobblerAmp(EHTWobblerAmp);
        SetEHTWobblerPeriod(EHTWobblerPeriod);
    }
}

void TCANCom::SetEHTWobblerAmp(int32_t amp)
{
    EHTWobblerAmp = amp;
    if (EHTWobblerOn)
        SendSupplyValue('W', 1, amp);
}

void TCANCom::SetEHTWobblerPeriod(int32_t period)
{
    EHTWobblerPeriod = period;
    // The period travels under its own letter 'F', while the switch and the amplitude use 'W'.
    if (EHTWobblerOn)
        SendSupplyValue('F', 1, period);
}

void TCANCom::ResetEHT()
{
    Send(CanFrame(0x600, 0));
}

// Returns the switch bits, 0 to 255, or -1 without a reply, in which case the flags keep their
// last values. A first byte of 0x05 sets CollectorOn and EHTOn, clears the other six and returns
// 5. SuppressorOn has no bit here and is left alone.
int32_t TCANCom::PollEHTPowerStatus()
{
    TCanObject f;
    if (!Poll(0x142, f))
        return -1;
    const uint8_t bits = CanU8(f, 0);
    const auto bit = [bits](int n) { return (bits & (1u << n)) != 0; };
    CollectorOn = bit(0);
    ScintillatorOn = bit(1);
    EHTOn = bit(2);
    FilamentOn = bit(3);
    EHTWobblerOn = bit(4);
    LinerOn = bit(5);
    CapOn = bit(6);
    ExtractorOn = bit(7);
    // Bytes 2 to 7 hold six state codes; anything above 4 is stored as 4, so 9 becomes 4.
    for (int i = 0; i < 6; ++i)
        SupplyState[i] = std::min<uint8_t>(CanU8(f, 2 + i), 4);
    EHTStatus = CanU8(f, 1);
    return bits;
}

// The letter in byte 0, not the frame's id, decides which quantity is updated. The return value is
// the EHTStatus last stored by PollEHTPowerStatus, with or without a reply.
int32_t TCANCom::PollHVReadback(uint16_t id)
{
    TCanObject f;
    if (Poll(id, f)) {
        int32_t* triple[3] = {};
        switch (CanU8(f, 0)) {
        case 'E':
            triple[0] = &EHTSet, triple[1] = &EHTActual, triple[2] = &EHTMonit;
            break;
        case 'X':
            triple[0] = &ExtVSet, triple[1] = &ExtVActual, triple[2] = &ExtVMonit;
            break;
        case 'I':
            triple[0] = &ExtISet, triple[1] = &ExtIActual, triple[2] = &ExtIMonit;
            break;
        case 'H':
            triple[0] = &FilSet, triple[1] = &FilActual, triple[2] = &FilMonit;
            break;
        case 'L':
            triple[0] = &LinerSet, triple[1] = &LinerActual, triple[2] = &LinerMonit;
            break;
        default:
            break;
        }
        // An unknown letter leaves the pointers null and the frame is ignored.
        if (triple[0]) {
            // Set, actual and monitor values lie at bytes 2, 4 and 6. The set value is overwritten
            // too, so it follows what the column reports.
            for (int i = 0; i < 3; ++i)
                *triple[i] = CanU16(f, 2 + 2 * i);
        }
    }
    return EHTStatus;
}

int32_t TCANCom::PollHVReadback143()
{
    return PollHVReadback(0x143);
}
int32_t TCANCom::PollHVReadback144()
{
    return PollHVReadback(0x144);
}
int32_t TCANCom::PollHVReadback145()
{
    return PollHVReadback(0x145);
}
int32_t TCANCom::PollHVReadback146()
{
    return PollHVReadback(0x146);
}
int32_t TCANCom::PollHVReadback147()
{
    return PollHVReadback(0x147);
}

void TCANCom::PollEHTVersion()
{
    TCanObject f;
    if (!Poll(0x14A, f))
        return;
    QString text;
    // The text starts after the letter in byte 0: a frame of 5 bytes gives 4 characters.
    for (int i = 1; i < CanDataLength(f); ++i)
        text += QChar::fromLatin1(static_cast<char>(f.Data[i]));
    switch (CanU8(f, 0)) {
    case 'G':
        EHTHardVersion = text;
        break;
    case 'V':
        EHTFirmVersion = text;
        break;
    default:
        break;
    }
}

QString TCANCom::GetEHTHardVersion()
{
    // One frame carries one of the two texts. If the reply is the firmware text, this still
    // returns the hardware text of an earlier poll.
    PollEHTVersion();
    return EHTHardVersion;
}

QString TCANCom::GetEHTFirmVersion()
{
    PollEHTVersion();
    return EHTFirmVersion;
}

int32_t TCANCom::GetParameterReply()
{
    TCanObject f;
    // An unsigned 16-bit reply cannot be negative, so -1 plainly means no reply.
    return Poll(0x14C, f) ? CanU16(f, 0) : -1;
}
