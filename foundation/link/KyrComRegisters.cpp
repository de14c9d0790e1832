// Column register access through ISockHard3 and the channel code conversions
// every register operation uses.
#include "foundation/link/KyrCom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/instrument/MagnificationSteps.h"

// ---------------------------------------------------------------- conversions

int32_t ValueToCode(int32_t bits, double value, double min, double max)
{
    // At most 31 bits keeps the top code, 2147483647, within int32_t. Any other width yields 0.
    if (bits < 1 || bits > 31)
        return 0;
    const int64_t full = (int64_t{1} << bits) - 1;
    const double range = max - min;
    // An empty or reversed range, or no value at all, has no code of its own;
    // the bottom of the channel is the one output that cannot surprise.
    if (!(range > 0.0) || std::isnan(value))
        return 0;
    value = std::clamp(value, min, max);
    int64_t code;
    // A negative min means a range symmetric about zero, whose middle is half scale: with 16 bits
    // and -10 to 10, 0 gives 32768. Otherwise the range is taken to start at zero: with 12 bits
    // and 0 to 10, 10 gives 4095.
    if (min < -0.0001)
        code = Round((value + range / 2.0) / range * static_cast<double>(int64_t{1} << bits));
    else
        code = Round(value / range * static_cast<double>(full));
    // The top of a symmetric range computes to 65536 at 16 bits, one past the last code, so it is
    // held at 65535.
    return static_cast<int32_t>(std::min(code, full));
}

double CodeToValue(int32_t code, int32_t bits, double min, double max)
{
    if (bits < 1 || bits > 31)
        return min;
    const int64_t full = (int64_t{1} << bits) - 1;
    // The top code maps to max exactly, undoing the limit in ValueToCode: 65535 over -10 to 10
    // gives 10, not 9.9997.
    if (code >= full)
        return max;
    const double range = max - min;
    if (min < -0.0001)
        return range * code / static_cast<double>(int64_t{1} << bits) - range / 2.0;
    return range * code / static_cast<double>(full);
}

int32_t FovToMagIndex(double width)
{
    using magsteps::MagTable;
    const int last = magsteps::StepCount(MagTable::A) - 1;
    // Takes the first step whose midpoint with the next step is not above width, which relies on
    // pitches falling as the index rises. For pitches 4, 2 and 1 the midpoints are 3 and 1.5, so
    // width 2 gives index 1 and width 0.5 the last index.
    for (int i = 0; i < last; ++i)
        if ((magsteps::PixelPitchUm(MagTable::A, i) + magsteps::PixelPitchUm(MagTable::A, i + 1)) / 2.0 <= width)
            return i;
    return last;
}

QDateTime DeadlineAfter(double seconds)
{
    return Now().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

bool DeadlinePassed(const QDateTime& deadline)
{
    // The deadline's own millisecond still counts as in time.
    return deadline.msecsTo(Now()) > 0;
}

namespace {
void ReverseBytes(void* value, int n)
{
    // Works in place, so value must point to at least n writable bytes.
    auto* b = static_cast<unsigned char*>(value);
    std::reverse(b, b + n);
}
}  // namespace

void SwapBytes2(void* value) { ReverseBytes(value, 2); }
void SwapBytes4(void* value) { ReverseBytes(value, 4); }
void SwapBytes8(void* value) { ReverseBytes(value, 8); }

// ---------------------------------------------------------------- registers

uint16_t TKyrCom::ReadInputReg(int32_t address)
{
    uint16_t code = 0;
    OleCheck(sockHard3_->ReadAnalogInput(address, code));
    return code;
}

void TKyrCom::WriteReg(int32_t address, int32_t value)
{
    OleCheck(sockHard3_->WriteAnalogOutput(address, value));
}

uint16_t TKyrCom::ReadOutputReg(int32_t address)
{
    uint16_t code = 0;
    OleCheck(sockHard3_->ReadAnalogOutput(address, code));
    return code;
}

void TKyrCom::SetPortBits(int32_t address, int32_t mask) { OleCheck(sockHard3_->SetPortBits(address, mask)); }
void TKyrCom::ClearPortBits(int32_t address, int32_t mask) { OleCheck(sockHard3_->ClearPortBits(address, mask)); }

void TKyrCom::WritePortBits(int32_t address, int32_t value, int32_t mask)
{
    OleCheck(sockHard3_->WritePortBits(address, value, mask));
}

uint16_t TKyrCom::ReadPortBits(int32_t address)
{
    uint16_t word = 0;
    OleCheck(sockHard3_->ReadOutputPort(address, word));
    return word;
}

bool TKyrCom::TestPortBits(int32_t address, int32_t mask)
{
    WordBool any = kWordFalse;
    OleCheck(sockHard3_->TestOutputPort(address, mask, any));
    return any != 0;
}

double TKyrCom::ClampValue(double value, double bound1, double bound2)
{
    // The bounds may come in either order.
    if (bound1 > bound2)
        std::swap(bound1, bound2);
    if (value < bound1)
        return bound1;
    if (value > bound2)
        return bound2;
    return value;
}

int32_t TKyrCom::RegisterBlockAddress(int32_t offset)
{
    // Offset 4, for example, is 0x604 for type 1 and 0x304 for every other type.
    return offset + (GetIosType() == 1 ? 0x600 : 0x300);
}
