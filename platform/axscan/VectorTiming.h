#pragma once
// The scan board's timing of vector scan data, shared by the scan control and
// by the processing windows that time a vector file before it is sent.
//
// The data is a run of strokes, each a 16-byte header (little-endian words:
// magic 0x4949, point count high and low, dwell in ns high and low, flags,
// blank wait in units of 103 clocks, settle wait in clocks) followed by four
// bytes a point. The board counts 12.5 ns clocks: 54 before and 8 after each
// stroke's points, the dwell clocks of every point, a blanking move of
// blank x 103 + 5 + settle clocks when flag bit 0 is set, and
// frame x 1003 + 2 clocks a pass. The stream ends at its end or at the first
// header that is short or lacks the magic.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vectortiming
{

// The board refuses data larger than this.
inline constexpr size_t kMaxBytes = 8u * 1024u * 1024u;
inline constexpr size_t kStrokeHeaderBytes = 16;
inline constexpr size_t kPointBytes = 4;
inline constexpr uint16_t kStrokeMagic = 0x4949;

[[nodiscard]] inline uint16_t Word(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

// Board clocks a vector point takes at a dwell of ns nanoseconds: one dwell
// counter of 14 bits, repeated for long dwells.
[[nodiscard]] inline double DwellTicks(double ns)
{
    const auto round = [](double v) { return std::trunc(v + 0.5); };
    double counter = 0.0;
    double repeat = 1.0;
    if (ns < 205750.0) {
        counter = std::max(1.0, round(ns / 12.5 - 74.0 - 3.0));
    } else if (ns >= 3355648900.0) {
        counter = 16383.0;
        repeat = 16383.0;
    } else {
        counter = 16383.0;
        repeat = std::max(1.0, round((ns / 12.5 - 74.0) / (16383.0 + 3.0)));
        if (repeat < 100.0) {
            counter = 1024.0;
            repeat = round((ns / 12.5 - 74.0) / (1024.0 + 3.0));
        }
    }
    return (counter + 3.0) * repeat + 74.0;
}

// One stroke as its header gives it.
struct Stroke {
    uint32_t count = 0; // points
    uint32_t dwellNs = 0;
    int64_t ticks = 0; // clocks of the whole stroke, blanking included
    [[nodiscard]] size_t bytes() const { return kStrokeHeaderBytes + static_cast<size_t>(count) * kPointBytes; }
};

// Reads the strokes of one pass with the default blank and settle waits for
// strokes that leave their own at 0. The strokes of a file share a few dwells,
// whose clocks it works out once each.
class StrokeReader
{
public:
    StrokeReader(int blank, int settle)
        : blank_(blank)
        , settle_(settle)
    {
    }

    // The stroke whose 16-byte header starts at h; false when the header
    // lacks the magic.
    [[nodiscard]] bool Read(const uint8_t* h, Stroke& out)
    {
        if (Word(h) != kStrokeMagic)
            return false;
        out.count = static_cast<uint32_t>(Word(h + 2)) << 16 | Word(h + 4);
        const uint32_t ns = static_cast<uint32_t>(Word(h + 6)) << 16 | Word(h + 8);
        out.dwellNs = ns;
        // Worked out without a branch: blanking moves come and go in no order.
        const uint16_t ownBlank = Word(h + 12);
        const uint16_t ownSettle = Word(h + 14);
        const int64_t b = ownBlank != 0 ? int64_t { ownBlank } : blank_;
        const int64_t s = ownSettle != 0 ? int64_t { ownSettle } : settle_;
        const int64_t extra = (b * 103 + 5 + s) * int64_t { Word(h + 10) & 1 };
        out.ticks = 54 + ticksOf(ns) * int64_t { out.count } + extra + 8;
        return true;
    }

private:
    int64_t ticksOf(uint32_t ns)
    {
        const size_t slot = ns % kSlots;
        const uint64_t key = uint64_t { ns } + 1;
        if (keys_[slot] != key) {
            keys_[slot] = key;
            ticks_[slot] = static_cast<int64_t>(DwellTicks(static_cast<double>(ns)));
        }
        return ticks_[slot];
    }

    static constexpr size_t kSlots = 64;
    int64_t blank_;
    int64_t settle_;
    uint64_t keys_[kSlots] = {}; // dwell + 1; 0 for an empty slot
    int64_t ticks_[kSlots] = {};
};

// Milliseconds of one pass whose strokes take strokeTicks clocks.
[[nodiscard]] inline double PassMs(int64_t strokeTicks, int frame)
{
    return (frame * 1003.0 + 2.0 + static_cast<double>(strokeTicks)) * 12.5 / 1.0e6;
}

} // namespace vectortiming
