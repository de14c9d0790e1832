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
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Walks the strokes of one pass and adds up their clocks, with the default
// blank and settle waits for strokes that leave their own at 0. The data may
// come in pieces: each Walk call takes the headers lying whole in its span.
class StrokeWalker
{
public:
    StrokeWalker(int blank, int settle)
        : blank_(blank)
        , settle_(settle)
    {
        std::fill(std::begin(keys_), std::end(keys_), ~uint64_t { 0 });
    }

    // Walks the strokes whose headers lie whole in data[at, size) and returns
    // the offset of the next header: past size when the last stroke's points
    // run beyond the span, and where it stopped when a header lacks the magic
    // (ended() is then true).
    [[nodiscard]] size_t Walk(const uint8_t* data, size_t size, size_t at)
    {
        // The sums live in locals while walking: stores to members could
        // alias the data bytes and would chain every stroke to the last.
        int64_t ticks = ticks_;
        uint32_t firstNs = firstNs_;
        while (!ended_ && at + kStrokeHeaderBytes <= size) {
            const uint64_t head = Load(data + at);
            if (static_cast<uint16_t>(head) != kStrokeMagic) {
                ended_ = true;
                break;
            }
            const uint64_t count = (head >> 16 & 0xFFFF) << 16 | (head >> 32 & 0xFFFF);
            const size_t stride = kStrokeHeaderBytes + static_cast<size_t>(count) * kPointBytes;
            // The next header's place hangs on this one's count. A file's
            // strokes mostly have one length, so the run of strokes with this
            // count steps by a fixed stride and only checks each count: the
            // processor then reads ahead instead of waiting on every header.
            const uint64_t key = head & kMagicAndCount;
            int64_t dwellTicks = 0;
            int64_t strokes = 0;
            uint64_t blanked = 0; // blanking moves with the default waits, at bit 16
            const size_t groupSpan = 3 * stride + kStrokeHeaderBytes;
            for (;;) {
                // Four strokes or more at a time with one branch while all
                // have this count, dwells it can work out and the default
                // waits; the rest go one by one below.
                if (firstNs >= 100 && at + groupSpan <= size)
                    at = groups(data, size - groupSpan, at, stride, key, dwellTicks, blanked, strokes);
                if (at + kStrokeHeaderBytes > size || (Load(data + at) & kMagicAndCount) != key)
                    break;
                const uint32_t dwellWords = Load32(data + at + 6);
                const uint32_t ns = std::rotl(dwellWords, 16); // high word first
                const uint64_t tail = Load(data + at + 8);
                if (firstNs < 100)
                    firstNs = ns;
                const size_t slot = ns % kSlots;
                if (keys_[slot] != dwellWords)
                    fill(slot, dwellWords, ns);
                dwellTicks += slotTicks_[slot];
                if ((tail >> 32) == 0)
                    blanked += tail & kBlankFlag;
                else
                    ticks += ownWaits(tail);
                ++strokes;
                at += stride;
            }
            ticks += static_cast<int64_t>(blanked >> 16) * (blank_ * 103 + 5 + settle_);
            ticks += dwellTicks * static_cast<int64_t>(count) + strokes * (54 + 8);
        }
        ticks_ = ticks;
        firstNs_ = firstNs;
        return at;
    }

    [[nodiscard]] bool ended() const { return ended_; }
    // Clocks of the strokes walked so far.
    [[nodiscard]] int64_t ticks() const { return ticks_; }
    // The dwell of the first stroke of at least 100 ns (of the last one when
    // none is that long; 0 before any stroke).
    [[nodiscard]] uint32_t firstDwellNs() const { return firstNs_; }

private:
    static constexpr uint64_t kMagicAndCount = 0xFFFF'FFFF'FFFFu;
    // Flag bit 0 of a header's last 8 bytes: the stroke starts with a blanking move.
    static constexpr uint64_t kBlankFlag = 0x1'0000u;
    // The stroke's own blank and settle waits.
    static constexpr uint64_t kOwnWaits = 0xFFFF'FFFF'0000'0000u;

    // The 8 little-endian bytes at p as one number.
    static uint64_t Load(const uint8_t* p)
    {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        if constexpr (std::endian::native == std::endian::big)
            v = __builtin_bswap64(v);
        return v;
    }

    // Walks the run of strokes at `at` while all of them have the run's
    // count (key), dwells it can work out and the default waits, and the
    // fourth header of a group starts at or before last; returns where the
    // first group that needs the careful way starts. Kept apart so that its
    // few sums stay in registers. Where the processor has 256-bit vectors,
    // the strokes go eight at a time in vector lanes (a walk one by one
    // costs as much as reading the file); then, and elsewhere, four at a
    // time through the cache of dwells.
    [[gnu::noinline]] size_t groups(const uint8_t* data, size_t last, size_t at, size_t stride, uint64_t key,
        int64_t& dwellTicksOut, uint64_t& blankedOut, int64_t& strokesOut) const
    {
#if defined(__GNUC__) && defined(__x86_64__)
        static const bool wide = __builtin_cpu_supports("avx2");
        if (wide) {
            const size_t start = at;
            int64_t counters = 0;
            uint64_t blanked = 0;
            at = wideGroups(data, last, at, stride, key, counters, blanked);
            const int64_t strokes = static_cast<int64_t>((at - start) / stride);
            dwellTicksOut += counters + strokes * 77;
            blankedOut += blanked << 16;
            strokesOut += strokes;
        }
#endif
        return tableGroups(data, last, at, stride, key, dwellTicksOut, blankedOut, strokesOut);
    }

#if defined(__GNUC__) && defined(__x86_64__)
    // groups' way eight strokes at a time, on processors with 256-bit
    // vectors; returns where it stopped, with the counters and the
    // blanking moves of the strokes it walked. Headers k and k + 4 share a
    // vector, their fields side by side, one field of each in a lane:
    // (magic, count high), (count low, dwell high), (dwell low, flags),
    // (blank, settle). A dwell below kCounterNs takes one counter of
    // max(1, round(ns / 12.5 - 77)) clocks; ns / 12.5 - 76.5 lies at least
    // 1/50 from a whole number, so single precision rounds it down to the
    // same counter. Header bits unlike the run's, own waits and dwells of
    // more than one counter (or of 2^31 ns and more) stop the walk.
    [[gnu::target("avx2")]] size_t wideGroups(const uint8_t* data, size_t last, size_t at, size_t stride, uint64_t key,
        int64_t& counters, uint64_t& blanked) const
    {
        const __m256i first = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(key)));
        const __m256i countLow = _mm256_set1_epi32(static_cast<int32_t>(key >> 32 & 0xFFFF));
        const __m256i lowWord = _mm256_set1_epi32(0xFFFF);
        const __m256i highWord = _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
        const __m256i sign = _mm256_set1_epi32(static_cast<int32_t>(0x80000000u));
        const __m256i longest = _mm256_set1_epi32(static_cast<int32_t>((kCounterNs - 1) ^ 0x80000000u));
        const __m256i blankFlag = _mm256_set1_epi32(0x10000);
        const __m256 perNs = _mm256_set1_ps(0.08f);
        const __m256 half = _mm256_set1_ps(76.5f);
        const __m256 least = _mm256_set1_ps(1.0f);
        const size_t step = 8 * stride;
        // The eighth header lies whole in the data while the fourth of the next four does.
        const size_t wideLast = last >= 4 * stride ? last - 4 * stride : 0;
        if (at > wideLast || last < 4 * stride)
            return at;
        while (at <= wideLast) {
            __m256i counterSum = _mm256_setzero_si256();
            __m256i blankSum = _mm256_setzero_si256();
            size_t left = 1u << 14;
            for (; at <= wideLast && left != 0; at += step, --left) {
                const uint8_t* h = data + at;
                // Headers k and k + 4 in the two halves.
                const uint8_t* const g = h + 4 * stride;
                const __m256i h0
                    = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(g), reinterpret_cast<const __m128i*>(h));
                const __m256i h1 = _mm256_loadu2_m128i(
                    reinterpret_cast<const __m128i*>(g + stride), reinterpret_cast<const __m128i*>(h + stride));
                const __m256i h2 = _mm256_loadu2_m128i(
                    reinterpret_cast<const __m128i*>(g + 2 * stride), reinterpret_cast<const __m128i*>(h + 2 * stride));
                const __m256i h3 = _mm256_loadu2_m128i(
                    reinterpret_cast<const __m128i*>(g + 3 * stride), reinterpret_cast<const __m128i*>(h + 3 * stride));
                const __m256i a01 = _mm256_unpacklo_epi32(h0, h1);
                const __m256i a23 = _mm256_unpacklo_epi32(h2, h3);
                const __m256i b01 = _mm256_unpackhi_epi32(h0, h1);
                const __m256i b23 = _mm256_unpackhi_epi32(h2, h3);
                const __m256i f0 = _mm256_unpacklo_epi64(a01, a23);
                const __m256i f1 = _mm256_unpackhi_epi64(a01, a23);
                const __m256i f2 = _mm256_unpacklo_epi64(b01, b23);
                const __m256i f3 = _mm256_unpackhi_epi64(b01, b23);
                const __m256i ns = _mm256_or_si256(_mm256_and_si256(f1, highWord), _mm256_and_si256(f2, lowWord));
                const __m256i odd = _mm256_or_si256(_mm256_or_si256(_mm256_xor_si256(f0, first), f3),
                    _mm256_or_si256(_mm256_and_si256(_mm256_xor_si256(f1, countLow), lowWord),
                        _mm256_cmpgt_epi32(_mm256_xor_si256(ns, sign), longest)));
                if (!_mm256_testz_si256(odd, odd))
                    break;
                const __m256 counter
                    = _mm256_max_ps(_mm256_sub_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(ns), perNs), half), least);
                counterSum = _mm256_add_epi32(counterSum, _mm256_cvttps_epi32(counter));
                blankSum = _mm256_add_epi32(blankSum, _mm256_and_si256(f2, blankFlag));
            }
            alignas(32) uint32_t c[8];
            alignas(32) uint32_t b[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(c), counterSum);
            _mm256_store_si256(reinterpret_cast<__m256i*>(b), blankSum);
            for (int k = 0; k < 8; ++k) {
                counters += c[k];
                blanked += b[k] >> 16;
            }
            if (left != 0)
                break;
        }
        return at;
    }
#endif

    // groups' way without vectors, for dwells the cache holds.
    size_t tableGroups(const uint8_t* data, size_t last, size_t at, size_t stride, uint64_t key, int64_t& dwellTicksOut,
        uint64_t& blankedOut, int64_t& strokesOut) const
    {
        int64_t dwellTicks = 0;
        uint64_t blanked = 0;
        const size_t start = at;
        const size_t step = 4 * stride;
        for (; at <= last; at += step) {
            uint64_t odd = 0; // header bits that differ from the run's
            uint64_t own = 0; // the strokes' own waits
            uint64_t unknown = 0; // dwells the cache does not hold
            int64_t groupTicks = 0;
            uint64_t groupBlanked = 0;
            const uint8_t* h = data + at;
#pragma GCC unroll 4
            for (size_t k = 0; k < 4; ++k, h += stride) {
                const uint64_t tail = Load(h + 8);
                const size_t slot = tail % kSlots; // the dwell's low bits
                odd |= Load(h) ^ key;
                own |= tail;
                unknown |= keys_[slot] ^ Load32(h + 6);
                groupTicks += slotTicks_[slot];
                groupBlanked += tail & kBlankFlag;
            }
            if (((odd & kMagicAndCount) | (own & kOwnWaits) | unknown) != 0)
                break;
            dwellTicks += groupTicks;
            blanked += groupBlanked;
        }
        dwellTicksOut += dwellTicks;
        blankedOut += blanked;
        strokesOut += static_cast<int64_t>((at - start) / stride);
        return at;
    }

    // The 4 little-endian bytes at p as one number.
    static uint32_t Load32(const uint8_t* p)
    {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        if constexpr (std::endian::native == std::endian::big)
            v = __builtin_bswap32(v);
        return v;
    }

    // The blanking move of a stroke that sets its own blank or settle wait
    // (tail holds its header's last 8 bytes).
    int64_t ownWaits(uint64_t tail) const
    {
        const int64_t ownBlank = static_cast<int64_t>(tail >> 32 & 0xFFFF);
        const int64_t ownSettle = static_cast<int64_t>(tail >> 48);
        const int64_t b = ownBlank != 0 ? ownBlank : blank_;
        const int64_t s = ownSettle != 0 ? ownSettle : settle_;
        return (b * 103 + 5 + s) * static_cast<int64_t>(tail >> 16 & 1);
    }

    // The strokes of a file share a few dwells, whose clocks are worked out
    // once each.
    // The slot is keyed by the dwell's words as they lie in the header.
    void fill(size_t slot, uint32_t dwellWords, uint32_t ns)
    {
        keys_[slot] = dwellWords;
        slotTicks_[slot] = static_cast<int64_t>(DwellTicks(static_cast<double>(ns)));
    }

    // Dwells below this take one counter.
    static constexpr uint32_t kCounterNs = 205750;
    static constexpr size_t kSlots = 64;
    int64_t blank_;
    int64_t settle_;
    int64_t ticks_ = 0;
    uint32_t firstNs_ = 0;
    bool ended_ = false;
    // The dwell each slot holds, as its header words; an empty slot holds a
    // value no pair of words has.
    uint64_t keys_[kSlots];
    int64_t slotTicks_[kSlots] = {};
};

// Milliseconds of one pass whose strokes take strokeTicks clocks.
[[nodiscard]] inline double PassMs(int64_t strokeTicks, int frame)
{
    return (frame * 1003.0 + 2.0 + static_cast<double>(strokeTicks)) * 12.5 / 1.0e6;
}

} // namespace vectortiming
