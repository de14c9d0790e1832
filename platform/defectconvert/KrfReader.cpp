#include "platform/defectconvert/KrfReader.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/defectconvert/KrfLexer.h"

namespace defectconvert
{

namespace
{

using krf::Token;
using Kind = krf::Token::Kind;

// The columns of a defect record the reader uses; the rest are skipped.
enum class KrfColumn : uint8_t { Other, DefectId, XRel, YRel, XIndex, YIndex, X, Y, XSize, YSize, DSize, ClassNumber,
    ImageCount, ImageList };

KrfColumn krfColumnOf(std::string_view name)
{
    static const std::pair<std::string_view, KrfColumn> kNames[] = { { "DEFECTID", KrfColumn::DefectId },
        { "XREL", KrfColumn::XRel }, { "YREL", KrfColumn::YRel }, { "XINDEX", KrfColumn::XIndex },
        { "YINDEX", KrfColumn::YIndex }, { "X", KrfColumn::X }, { "Y", KrfColumn::Y }, { "XSIZE", KrfColumn::XSize },
        { "YSIZE", KrfColumn::YSize }, { "DSIZE", KrfColumn::DSize }, { "CLASSNUMBER", KrfColumn::ClassNumber },
        { "IMAGECOUNT", KrfColumn::ImageCount }, { "IMAGELIST", KrfColumn::ImageList } };
    for (const auto& [n, c] : kNames)
        if (krf::SameWord(name, n))
            return c;
    return KrfColumn::Other;
}

// Settings that later wafers of the file inherit.
struct KrfSettings {
    QByteArray lotId;
    QByteArray dateTime;
    int32_t orientType = 0;
    int32_t orientDirec = 0;
    double waferSize = 0.0;
    double pitchX = 0.0; // micrometres
    double pitchY = 0.0;
    double originX = 0.0;
    double originY = 0.0;
    double centreX = 0.0;
    double centreY = 0.0;
};

// Images listed per defect are few; more is a damaged count.
constexpr int32_t kMaxImagesPerDefect = 4096;
// Columns of a defect record; more is a damaged specification.
constexpr int32_t kMaxColumns = 1024;

// The blanks that separate words: one table look-up a byte in the defect list.
struct KrfBlankTable {
    bool blank[256] = {};
    constexpr KrfBlankTable()
    {
        for (char c : { ' ', '\t', '\r', '\n', '\f', '\v' })
            blank[static_cast<unsigned char>(c)] = true;
    }
};
constexpr KrfBlankTable kKrfBlanks;
inline bool krfBlank(char c) { return kKrfBlanks.blank[static_cast<unsigned char>(c)]; }

// Eight bytes at once (little-endian: the first byte lowest). The lowest
// byte each test flags is exact; bytes above it may be flagged wrongly,
// which no caller looks at.
inline uint64_t krfLoad8(const char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
constexpr uint64_t kKrfOnes = 0x0101010101010101ull;
constexpr uint64_t kKrfHigh = 0x8080808080808080ull;
// The first n bytes (0 to 8) of a load.
constexpr uint64_t kKrfLow[] = { 0, 0xFFull, 0xFFFFull, 0xFFFFFFull, 0xFFFFFFFFull, 0xFFFFFFFFFFull,
    0xFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFull, ~0ull };
// Flags in each byte that is no decimal digit.
inline uint64_t krfNonDigits(uint64_t v)
{
    const uint64_t nibble = 0xF0F0F0F0F0F0F0F0ull;
    const uint64_t three = 0x3030303030303030ull;
    return ((v & nibble) ^ three) | (((v + 0x0606060606060606ull) & nibble) ^ three);
}
// The number of leading decimal digits of the eight bytes (8: all are).
inline int krfDigitRun(uint64_t v)
{
    const uint64_t other = krfNonDigits(v);
    return other ? std::countr_zero(other) >> 3 : 8;
}
// The value of the first n (1 to 8) bytes, all digits, most significant first
// (the bytes after them leave at the top).
inline uint64_t krfDigits(uint64_t v, int n)
{
    uint64_t d = (v - 0x3030303030303030ull) << ((64 - 8 * n) & 63);
    d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFull;
    d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFull;
    return (d * 10000 + (d >> 32)) & 0xFFFFFFFFull;
}
// Where a word ends: the first blank or ";" from e on.
inline const char* krfWordEnd(const char* e, const char* const end)
{
    while (end - e >= 8) {
        const uint64_t v = krfLoad8(e);
        // Bytes below 0x21 (the blanks among them) and ";".
        const uint64_t semi = v ^ (kKrfOnes * ';');
        const uint64_t hit = ((v - kKrfOnes * 0x21) & ~v & kKrfHigh) | ((semi - kKrfOnes) & ~semi & kKrfHigh);
        if (!hit) {
            e += 8;
            continue;
        }
        e += std::countr_zero(hit) >> 3;
        if (krfBlank(*e) || *e == ';')
            return e;
        ++e; // a control byte that is no blank belongs to the word
    }
    while (e < end && !krfBlank(*e) && *e != ';')
        ++e;
    return e;
}

constexpr uint64_t kKrfTensWhole[] = { 1, 10, 100, 1000, 10000, 100000, 1000000, 10000000 };
constexpr double kKrfTens[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
    1e15 };

// A word of 1 to 8 bytes that is digits with at most one point, read from
// one load: the digits before the point move up over it, so that all of
// them convert as one whole number. False for any other word.
[[gnu::always_inline]] inline bool krfShortNumber(const char* s, size_t length, bool negative, double& d)
{
    // The bytes past the word are never looked at: the point is sought
    // within it, and the digits' conversion drops what follows them.
    const uint64_t v = krfLoad8(s);
    const uint64_t dots = v ^ (kKrfOnes * '.');
    const uint64_t dot = (dots - kKrfOnes) & ~dots & kKrfHigh & kKrfLow[length];
    uint64_t digits = v;
    size_t count = length;
    int fraction = 0;
    if (dot) {
        const int k = std::countr_zero(dot) >> 3;
        digits = (((v & kKrfLow[k]) << 8) | (v & ~kKrfLow[k + 1])) >> 8;
        count = length - 1;
        fraction = static_cast<int>(length) - 1 - k;
    }
    if (count == 0)
        return false;
    // Bytes past the word are flagged too, but only above it.
    if (krfNonDigits(digits) & kKrfLow[count])
        return false;
    const double m = static_cast<double>(static_cast<int64_t>(krfDigits(digits, static_cast<int>(count))));
    const double value = fraction > 0 ? m / kKrfTens[fraction] : m;
    d = negative ? -value : value;
    return true;
}

// The number of the word from first to wordEnd (its first blank or ";", or
// the file's end); false when it is none. The value is the same as the
// general conversion gives.
[[gnu::always_inline]] inline bool krfNumber(
    const char* const first, const char* const wordEnd, const char* const end, double& d)
{
    if (end - first >= 24) {
        const bool negative = *first == '-';
        const char* const digits = first + (negative ? 1 : 0);
        const size_t length = static_cast<size_t>(wordEnd - digits);
        if (length - 1 < 8 && krfShortNumber(digits, length, negative, d))
            return true;
        // Longer decimals ("-12345.375") eight bytes at a time: the digits
        // before and after the point as whole numbers.
        const char* e = first + (negative ? 1 : 0);
        const int whole = krfDigitRun(krfLoad8(e));
        if (whole < 8) {
            uint64_t mantissa = whole ? krfDigits(krfLoad8(e), whole) : 0;
            int fraction = 0;
            e += whole;
            if (*e == '.') {
                ++e;
                const uint64_t v = krfLoad8(e);
                fraction = krfDigitRun(v);
                if (fraction < 8 && fraction > 0) {
                    mantissa = mantissa * kKrfTensWhole[fraction] + krfDigits(v, fraction);
                    e += fraction;
                } else if (fraction == 8) {
                    fraction = 16; // too long for this way
                }
            }
            if (whole + fraction > 0 && whole + fraction <= 15 && e == wordEnd) {
                const double m = static_cast<double>(static_cast<int64_t>(mantissa));
                // A whole number needs no division.
                const double v = fraction > 0 ? m / kKrfTens[fraction] : m;
                d = negative ? -v : v;
                return true;
            }
        }
    } else {
        const char* e = first;
        const bool negative = *e == '-';
        if (negative)
            ++e;
        uint64_t mantissa = 0;
        int digits = 0;
        int fraction = -1;
        for (; e < end && digits <= 15; ++e) {
            const char c = *e;
            if (c >= '0' && c <= '9') {
                mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
                ++digits;
                if (fraction >= 0)
                    ++fraction;
            } else if (c == '.' && fraction < 0) {
                fraction = 0;
            } else {
                break;
            }
        }
        if (digits > 0 && digits <= 15 && e == wordEnd) {
            const double m = static_cast<double>(static_cast<int64_t>(mantissa));
            const double v = fraction > 0 ? m / kKrfTens[fraction] : m;
            d = negative ? -v : v;
            return true;
        }
    }
    return krf::ParseNumber(std::string_view(first, static_cast<size_t>(wordEnd - first)), d);
}

// The words of a defect list found 64 bytes at a time: a mask of the blanks
// and one of the ";" of each block give where every word begins and ends at
// once, so that reading one word never waits for the one before it. The
// ";" and the quotes together flag the words that need a closer look.
struct KrfBlockMasks {
    uint64_t blank;
    uint64_t semi;
    uint64_t special;
};

inline KrfBlockMasks krfMasks64(const char* p)
{
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i belowTab = _mm_set1_epi8(0x08);
    const __m128i aboveReturn = _mm_set1_epi8(0x0E);
    const __m128i semicolon = _mm_set1_epi8(';');
    const __m128i quote = _mm_set1_epi8('"');
    uint64_t blank = 0;
    uint64_t semi = 0;
    uint64_t quotes = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        // Tab to carriage return (0x09 to 0x0D) and the space; bytes from 0x80 compare as negative.
        const __m128i b = _mm_or_si128(_mm_cmpeq_epi8(v, space),
            _mm_and_si128(_mm_cmpgt_epi8(v, belowTab), _mm_cmplt_epi8(v, aboveReturn)));
        blank |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(b))) << (16 * k);
        semi |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, semicolon))))
            << (16 * k);
        quotes |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote))))
            << (16 * k);
    }
    return { blank, semi, semi | quotes };
#else
    uint64_t blank = 0;
    uint64_t semi = 0;
    uint64_t quotes = 0;
    for (int i = 0; i < 64; ++i) {
        blank |= static_cast<uint64_t>(krfBlank(p[i])) << i;
        semi |= static_cast<uint64_t>(p[i] == ';') << i;
        quotes |= static_cast<uint64_t>(p[i] == '"') << i;
    }
    return { blank, semi, semi | quotes };
#endif
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KRF_WIDE 1
// The same masks from two 32-byte loads, for the wide build of the scan.
[[gnu::target("avx2")]] inline KrfBlockMasks krfMasks64Wide(const char* p)
{
    const __m256i space = _mm256_set1_epi8(' ');
    const __m256i belowTab = _mm256_set1_epi8(0x08);
    const __m256i aboveReturn = _mm256_set1_epi8(0x0E);
    const __m256i semicolon = _mm256_set1_epi8(';');
    const __m256i quote = _mm256_set1_epi8('"');
    uint64_t blank = 0;
    uint64_t semi = 0;
    uint64_t quotes = 0;
    for (int k = 0; k < 2; ++k) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
        const __m256i b = _mm256_or_si256(_mm256_cmpeq_epi8(v, space),
            _mm256_and_si256(_mm256_cmpgt_epi8(v, belowTab), _mm256_cmpgt_epi8(aboveReturn, v)));
        blank |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(b))) << (32 * k);
        semi |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, semicolon))))
            << (32 * k);
        quotes |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, quote))))
            << (32 * k);
    }
    return { blank, semi, semi | quotes };
}
#endif

#if defined(KRF_WIDE)
// Four short words read at once, each as krfShortNumber reads it: digits
// with at most one point, 1 to 8 bytes after an optional "-", in 64-bit
// lanes. The value of each lane is the same whole number divided by the
// same power of ten. Bit k of the result is set for a word it leaves to
// the general way (out[k] is then unset). Each word must have 8 bytes
// from its first within the text.
[[gnu::target("avx2")]] inline __m256i krfLanes(int64_t a, int64_t b, int64_t c, int64_t d)
{
    const __m128i low = _mm_insert_epi64(_mm_cvtsi64_si128(a), b, 1);
    const __m128i high = _mm_insert_epi64(_mm_cvtsi64_si128(c), d, 1);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

[[gnu::target("avx2")]] inline int krfShortNumbers4(
    const char* const first[4], const char* const wordEnd[4], double out[4])
{
    const __m256i raw = krfLanes(static_cast<int64_t>(krfLoad8(first[0])), static_cast<int64_t>(krfLoad8(first[1])),
        static_cast<int64_t>(krfLoad8(first[2])), static_cast<int64_t>(krfLoad8(first[3])));
    const __m256i starts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
    const __m256i ends = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wordEnd));
    // A sign moves the digits down a byte. A word of eight bytes after its
    // sign then lacks its last, and the zero byte in its place, no digit,
    // sends it the general way.
    const __m256i minus = _mm256_cmpeq_epi64(
        _mm256_and_si256(raw, _mm256_set1_epi64x(0xFF)), _mm256_set1_epi64x('-'));
    const __m256i v = _mm256_srlv_epi64(raw, _mm256_and_si256(minus, _mm256_set1_epi64x(8)));
    const __m256i length = _mm256_add_epi64(_mm256_sub_epi64(ends, starts), minus);
    const __m256i signs = _mm256_slli_epi64(minus, 63);
    const __m256i zero = _mm256_setzero_si256();
    // The word's bytes as digit values moved to the top of the lane: the
    // bytes past it drop out, zeros (leading naughts) come in below it.
    const __m256i top = _mm256_sllv_epi64(_mm256_sub_epi8(v, _mm256_set1_epi8('0')),
        _mm256_sub_epi64(_mm256_set1_epi64x(64), _mm256_slli_epi64(length, 3)));
    // The first point ("." less "0" is 0xFE): its lowest bit, none without one.
    const __m256i points = _mm256_cmpeq_epi8(top, _mm256_set1_epi8(static_cast<char>(0xFE)));
    const __m256i lowest = _mm256_and_si256(points, _mm256_sub_epi64(zero, points));
    const __m256i noPoint = _mm256_cmpeq_epi64(lowest, zero);
    // The bytes up to the point and those below it (none without one); the
    // point taken out, the digits below it move up over it.
    const __m256i throughPoint
        = _mm256_andnot_si256(noPoint, _mm256_sub_epi64(_mm256_slli_epi64(lowest, 8), _mm256_set1_epi64x(1)));
    const __m256i below = _mm256_srli_epi64(throughPoint, 8);
    const __m256i values = _mm256_or_si256(
        _mm256_slli_epi64(_mm256_and_si256(top, below), 8), _mm256_andnot_si256(throughPoint, top));
    // The digits after the point: those above its byte.
    const __m256i fraction = _mm256_andnot_si256(noPoint,
        _mm256_sub_epi64(_mm256_set1_epi64x(7), _mm256_sad_epu8(_mm256_and_si256(below, _mm256_set1_epi8(1)), zero)));
    // Lengths outside 1 to 8, no digit at all, or a byte that is no digit
    // (a second point, a sign, a letter; the lost last byte of a signed word).
    const __m256i count = _mm256_add_epi64(length, _mm256_xor_si256(noPoint, _mm256_set1_epi64x(-1)));
    const __m256i bad = _mm256_or_si256(
        _mm256_cmpgt_epi64(_mm256_set1_epi64x(1), count), _mm256_cmpgt_epi64(length, _mm256_set1_epi64x(8)));
    const __m256i good
        = _mm256_andnot_si256(bad, _mm256_cmpeq_epi64(_mm256_subs_epu8(values, _mm256_set1_epi8(9)), zero));
    // The digits as one whole number, the first most significant: paired,
    // quadrupled and joined.
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi16(0x010A));
    const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    const __m256i whole = _mm256_add_epi64(
        _mm256_mul_epu32(quads, _mm256_set1_epi64x(10000)), _mm256_srli_epi64(quads, 32));
    // Below 10^8: the low halves convert exactly, as do the powers of ten
    // up to 10^7 from single precision.
    const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    const __m256d m
        = _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(whole, lowHalves)));
    const __m256 tens = _mm256_setr_ps(1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f);
    const __m256d scale = _mm256_cvtps_pd(
        _mm256_castps256_ps128(_mm256_permutevar8x32_ps(tens, _mm256_permutevar8x32_epi32(fraction, lowHalves))));
    const __m256d value = _mm256_xor_pd(_mm256_div_pd(m, scale),
        _mm256_castsi256_pd(signs));
    _mm256_storeu_pd(out, value);
    return _mm256_movemask_pd(_mm256_castsi256_pd(good)) ^ 0xF;
}

#endif

// Wide: built into the scan for processors with 256-bit vectors.
template <bool Wide> class KrfListCursor
{
public:
    // from stands just after a word or at the start of a record.
    [[gnu::always_inline]] inline KrfListCursor(const char* from, const char* end)
        : block_(from)
        , end_(end)
    {
        const KrfBlockMasks m = masksAt(block_);
        blank_ = m.blank;
        semi_ = m.semi;
        special_ = m.special;
        loadNext();
        markStarts();
    }

    // The next word of a defect record; p then stands after it, as the
    // record scan reports positions: 1 a word, which begins at first; 0 the
    // record's end; -1 a quoted text or the file's end.
    [[gnu::always_inline]] inline int next(const char*& p, const char*& first) { return take<true>(p, first); }
    // The same for a word whose end is not wanted (p is then left as it is).
    [[gnu::always_inline]] inline int skip(const char*& p)
    {
        const char* first = nullptr;
        return take<false>(p, first);
    }

private:
    template <bool WantEnd> [[gnu::always_inline]] inline int take(const char*& p, const char*& first)
    {
        while (starts_ == 0) [[unlikely]] {
            if (end_ - block_ <= 64) {
                p = end_;
                return -1;
            }
            advance();
        }
        const int i = std::countr_zero(starts_);
        starts_ &= starts_ - 1;
        first = block_ + i;
        // A ";" or a quoted text: once a list at most.
        if ((special_ >> i) & 1) [[unlikely]] {
            if ((semi_ >> i) & 1) {
                p = first + 1;
                return 0;
            }
            p = first;
            return -1;
        }
        if constexpr (WantEnd) {
            // The first delimiter past the word's first byte (that byte is
            // none), in this block or the next: a word running on into the
            // next block is common, so it takes no branch.
            const uint64_t here = static_cast<uint64_t>(std::countr_zero(delimiter_ & (~0ull << i))); // 64: none here
            p = block_ + here + (there_ & (0 - (here >> 6)));
            if (here + there_ == 128) [[unlikely]]
                p = krfWordEnd(block_ + 128, end_);
        }
        return 1;
    }

    static KrfBlockMasks masks(const char* p)
    {
#if defined(KRF_WIDE)
        if constexpr (Wide)
            return krfMasks64Wide(p);
#endif
        return krfMasks64(p);
    }
    // The masks of the block at n; the file's last bytes are padded with
    // blanks, which end its last word, and past its end all are blanks.
    [[gnu::always_inline]] inline KrfBlockMasks masksAt(const char* n) const
    {
        if (end_ - n >= 64)
            return masks(n);
        if (end_ <= n)
            return { ~0ull, 0, 0 };
        char tail[64];
        std::memset(tail, ' ', sizeof tail);
        std::memcpy(tail, n, static_cast<size_t>(end_ - n));
        return masks(tail);
    }
    // The masks of the block after this one.
    [[gnu::always_inline]] inline void loadNext()
    {
        const KrfBlockMasks m = masksAt(block_ + 64);
        nextBlank_ = m.blank;
        nextSemi_ = m.semi;
        nextSpecial_ = m.special;
        there_ = static_cast<uint64_t>(std::countr_zero(m.blank | m.semi));
    }
    [[gnu::always_inline]] inline void markStarts()
    {
        delimiter_ = blank_ | semi_;
        // A word begins after a delimiter; each ";" is a word of its own.
        starts_ = (~delimiter_ & ((delimiter_ << 1) | afterDelimiter_)) | semi_;
        afterDelimiter_ = delimiter_ >> 63;
    }
    [[gnu::always_inline]] inline void advance()
    {
        block_ += 64;
        blank_ = nextBlank_;
        semi_ = nextSemi_;
        special_ = nextSpecial_;
        loadNext();
        markStarts();
    }

    const char* block_;
    const char* const end_;
    uint64_t blank_ = 0;
    uint64_t semi_ = 0;
    uint64_t special_ = 0;
    uint64_t nextBlank_ = 0;
    uint64_t nextSemi_ = 0;
    uint64_t nextSpecial_ = 0;
    uint64_t delimiter_ = 0;
    // Where the next block's first delimiter is (64: none there).
    uint64_t there_ = 64;
    uint64_t starts_ = 0;
    uint64_t afterDelimiter_ = 1;
};

// How a defect list's scan ended, and where.
enum class KrfListEnd : uint8_t { Done, BadValue, EndsEarly, CutShort, ImageCount, ImageListCutShort, OutOfRange };
struct KrfListScan {
    const char* p;
    KrfListEnd end;
};
// What the scan of one defect list needs from the records before it.
struct KrfListSetup {
    const KrfColumn* columns;
    size_t columnCount;
    bool hasIndex;
    double px, py; // die pitch in micrometres
    double originX, originY;
};

#if defined(KRF_WIDE)
// The four values a defect gives out in millimetres, in one division.
[[gnu::target("avx2")]] inline void krfMillimetres4(double a, double b, double c, double d, double* out)
{
    _mm256_storeu_pd(out, _mm256_div_pd(_mm256_setr_pd(a, b, c, d), _mm256_set1_pd(1000.0)));
}
#endif

// A defect made from its record's values, at(column) giving each (those the
// list lacks are 0); false when its number or class does not fit 32 bits.
template <bool Wide, class ValueOf>
[[gnu::always_inline]] inline bool krfAddDefect(
    const KrfListSetup& s, const ValueOf& at, int32_t images, std::vector<Defect>& defects)
{
    const double id = at(KrfColumn::DefectId);
    const double cls = at(KrfColumn::ClassNumber);
    // A defect number is a whole number from 0 up ("1.5", "-5" are none).
    if (!(id >= 0.0 && id <= 2147483647.0) || id != static_cast<double>(static_cast<int32_t>(id))
        || cls < -2147483648.0 || cls > 2147483647.0) [[unlikely]]
        return false;
    double x;
    double y;
    if (s.hasIndex) {
        x = at(KrfColumn::XIndex) * s.px + s.originX + at(KrfColumn::XRel);
        y = at(KrfColumn::YIndex) * s.py + s.originY + at(KrfColumn::YRel);
    } else {
        x = at(KrfColumn::X);
        y = at(KrfColumn::Y);
    }

    // Made in its place in the list: a copy of the record would go
    // through a block move for every defect.
    Defect& d = defects.emplace_back();
    d.id = static_cast<int32_t>(id);
    d.classNumber = static_cast<int32_t>(cls);
#if defined(KRF_WIDE)
    if constexpr (Wide) {
        static_assert(offsetof(Defect, y) == offsetof(Defect, x) + 8 && offsetof(Defect, sizeA) == offsetof(Defect, x) + 16
            && offsetof(Defect, sizeB) == offsetof(Defect, x) + 24);
        krfMillimetres4(x, y, at(KrfColumn::XSize), at(KrfColumn::YSize), &d.x);
    }
#endif
    if constexpr (!Wide) {
        d.x = x / 1000.0;
        d.y = y / 1000.0;
        d.sizeA = at(KrfColumn::XSize) / 1000.0;
        d.sizeB = at(KrfColumn::YSize) / 1000.0;
    }
    d.sizeC = at(KrfColumn::DSize) / 1000.0;
    d.imageCount = std::max(images, 0);
    return true;
}

// The usual list: records of at most kKrfRecordColumns columns without
// images. Each record's words are found first, kept by column, and only
// then converted, the values four at a time from fixed places (in the wide
// build), so that neither the finding nor the converting waits on a
// column's kind.
constexpr size_t kKrfRecordColumns = 60;

template <bool Wide>
[[gnu::always_inline]] inline KrfListScan krfScanRecords(
    const KrfListSetup& s, const char* p, const char* const end, std::vector<Defect>& defects)
{
    KrfListCursor<Wide> words(p, end);
    // The words of the columns used, in the order of the record, in slots
    // 0 to used - 1, and their values beside them. Slots past the used ones
    // up to a multiple of four keep a word of their own that the
    // four-at-a-time read can always take; the last value stays 0 for the
    // columns the list lacks.
    constexpr size_t kSlots = kKrfRecordColumns + 4;
    constexpr uint8_t kSkipped = 0xFF;
    static constexpr char kSpare[] = "0                       ";
    const char* first[kSlots];
    const char* wordEnd[kSlots];
    double value[kSlots + 1];
    uint8_t slotOf[kKrfRecordColumns];
    constexpr int kKinds = static_cast<int>(KrfColumn::ImageList) + 1;
    uint8_t slotOfKind[kKinds];
    std::fill(std::begin(slotOfKind), std::end(slotOfKind), static_cast<uint8_t>(kSlots));
    size_t used = 0;
    for (size_t col = 0; col < s.columnCount; ++col) {
        const KrfColumn c = s.columns[col];
        slotOf[col] = c != KrfColumn::Other ? static_cast<uint8_t>(used) : kSkipped;
        // A column named twice: the later one holds.
        if (c != KrfColumn::Other)
            slotOfKind[static_cast<int>(c)] = static_cast<uint8_t>(used++);
    }
    for (size_t k = used; k < kSlots; ++k) {
        first[k] = kSpare;
        wordEnd[k] = kSpare + 1;
    }
    value[kSlots] = 0.0;
    const auto at = [&value, &slotOfKind](KrfColumn c) { return value[slotOfKind[static_cast<int>(c)]]; };
    // Reads slots from to n - 1 one at a time, in order, so that the first
    // bad word is the one reported (at its end).
    const auto readOneByOne = [&](size_t from, size_t n) {
        for (size_t k = from; k < n; ++k) {
            if (!krfNumber(first[k], wordEnd[k], end, value[k])) [[unlikely]] {
                p = wordEnd[k];
                return false;
            }
        }
        return true;
    };
    const size_t columns = s.columnCount;
    for (;;) {
        // The record's words; a record cut short reads what it has first.
        for (size_t col = 0; col < columns; ++col) {
            const size_t slot = slotOf[col];
            const int got = slot != kSkipped ? words.next(p, first[slot]) : words.skip(p);
            if (got != 1) [[unlikely]] {
                const char* const stop = p;
                size_t have = 0;
                for (size_t c = 0; c < col; ++c)
                    have += slotOf[c] != kSkipped ? 1 : 0;
                if (!readOneByOne(0, have))
                    return { p, KrfListEnd::BadValue };
                p = stop;
                if (got == 0 && col == 0)
                    return { p, KrfListEnd::Done };
                return { p, col == 0 ? KrfListEnd::EndsEarly : KrfListEnd::CutShort };
            }
            if (slot != kSkipped)
                wordEnd[slot] = p;
        }
        size_t k = 0;
#if defined(KRF_WIDE)
        if constexpr (Wide) {
            // Each word needs eight bytes from its first within the text:
            // near the file's end they are read one by one. A last one or
            // two are read one by one too, for less than four lanes cost.
            for (; k + 3 <= used && end - first[used - 1] >= 24; k += 4) {
                const int slow = krfShortNumbers4(first + k, wordEnd + k, value + k);
                if (slow) [[unlikely]] {
                    for (size_t j = 0; j < 4; ++j) {
                        if (((slow >> j) & 1) && !krfNumber(first[k + j], wordEnd[k + j], end, value[k + j])) {
                            p = wordEnd[k + j];
                            return { p, KrfListEnd::BadValue };
                        }
                    }
                }
            }
        }
#endif
        if (k < used && !readOneByOne(k, used))
            return { p, KrfListEnd::BadValue };
        if (!krfAddDefect<Wide>(s, at, 0, defects))
            return { p, KrfListEnd::OutOfRange };
    }
}

// The defect list is nearly the whole file: its words are scanned here in
// place, the position handed back at the end. The position goes by value,
// so that it can stay in a register.
template <bool Wide>
[[gnu::always_inline]] inline KrfListScan krfScanDefects(
    const KrfListSetup& s, const char* p, const char* const end, std::vector<Defect>& defects)
{
    if (s.columnCount <= kKrfRecordColumns
        && std::none_of(s.columns, s.columns + s.columnCount, [](KrfColumn c) { return c >= KrfColumn::ImageCount; }))
        return krfScanRecords<Wide>(s, p, end, defects);
    KrfListCursor<Wide> words(p, end);
    // The same columns are written in every record: those the list
    // lacks stay 0.
    double v[static_cast<int>(KrfColumn::ImageList) + 1] = {};
    // Words whose values wait to be read four at a time (one at a time in
    // the plain build); they are read in their order before anything
    // later in the record is acted on, so that the first bad word is
    // the one reported.
    const char* first[4];
    const char* wordEnd[4];
    KrfColumn into[4];
    int waiting = 0;
    const auto readWaiting = [&]() {
        for (int k = 0; k < waiting; ++k) {
            double d = 0.0;
            if (!krfNumber(first[k], wordEnd[k], end, d)) [[unlikely]] {
                p = wordEnd[k];
                return false;
            }
            v[static_cast<int>(into[k])] = d;
        }
        waiting = 0;
        return true;
    };
    for (;;) {
        int32_t images = 0;
        for (size_t col = 0; col < s.columnCount; ++col) {
            const KrfColumn c = s.columns[col];
            const int got = words.next(p, first[waiting]);
            if (got != 1) [[unlikely]] {
                const char* const stop = p;
                if (!readWaiting())
                    return { p, KrfListEnd::BadValue };
                p = stop;
                if (got == 0 && col == 0)
                    return { p, KrfListEnd::Done };
                return { p, col == 0 ? KrfListEnd::EndsEarly : KrfListEnd::CutShort };
            }
            if (c == KrfColumn::Other)
                continue;
            if (c < KrfColumn::ImageCount) [[likely]] {
                wordEnd[waiting] = p;
                into[waiting] = c;
                ++waiting;
#if defined(KRF_WIDE)
                if constexpr (Wide) {
                    if (waiting < 4)
                        continue;
                    // Each word needs eight bytes after its first digit:
                    // near the file's end they are read one by one.
                    if (end - first[3] >= 24) {
                        double d[4];
                        const int slow = krfShortNumbers4(first, wordEnd, d);
                        for (int k = 0; k < 4; ++k) {
                            if (((slow >> k) & 1) && !krfNumber(first[k], wordEnd[k], end, d[k])) [[unlikely]] {
                                p = wordEnd[k];
                                return { p, KrfListEnd::BadValue };
                            }
                        }
                        for (int k = 0; k < 4; ++k)
                            v[static_cast<int>(into[k])] = d[k];
                        waiting = 0;
                        continue;
                    }
                }
#endif
                if (waiting == 4 || !Wide) {
                    if (!readWaiting())
                        return { p, KrfListEnd::BadValue };
                }
                continue;
            }
            // The image columns are read in order with the rest.
            const char* const stop = p;
            const char* const word = first[waiting];
            if (!readWaiting())
                return { p, KrfListEnd::BadValue };
            p = stop;
            if (c == KrfColumn::ImageCount) {
                double d = 0.0;
                if (!krfNumber(word, p, end, d))
                    return { p, KrfListEnd::BadValue };
                images = d >= 0 && d <= kMaxImagesPerDefect ? static_cast<int32_t>(d) : -1;
                continue;
            }
            // The list holds a page and a kind per image of the
            // record; an empty list stands as one word, 0.
            if (images < 0 || images > kMaxImagesPerDefect)
                return { p, KrfListEnd::ImageCount };
            for (int32_t k = 1; k < 2 * images; ++k) {
                const char* skipped = nullptr;
                if (words.next(p, skipped) != 1)
                    return { p, KrfListEnd::ImageListCutShort };
            }
        }
        if (!readWaiting())
            return { p, KrfListEnd::BadValue };
        if (!krfAddDefect<Wide>(s, [&v](KrfColumn c) { return v[static_cast<int>(c)]; }, images, defects))
            return { p, KrfListEnd::OutOfRange };
    }
}

// The same scan built twice: for any x86-64 processor, and for those with
// 256-bit vectors and the newer bit instructions, chosen once at run time.
// Fused multiply-add stays out of both, so the values are the same.
[[gnu::flatten]] KrfListScan krfScanDefectsPlain(const KrfListSetup& s, const char* p, const char* end, std::vector<Defect>& defects)
{
    return krfScanDefects<false>(s, p, end, defects);
}

#if defined(KRF_WIDE)
[[gnu::target("avx2,bmi,bmi2,lzcnt,popcnt"), gnu::flatten]] KrfListScan krfScanDefectsWide(
    const KrfListSetup& s, const char* p, const char* end, std::vector<Defect>& defects)
{
    return krfScanDefects<true>(s, p, end, defects);
}
#endif

KrfListScan krfScanDefectList(
    const KrfListSetup& s, const char* p, const char* end, std::vector<Defect>& defects, KrfReader::Scan scan)
{
#if defined(KRF_WIDE)
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    if (wide && scan == KrfReader::Scan::Auto)
        return krfScanDefectsWide(s, p, end, defects);
#endif
    return krfScanDefectsPlain(s, p, end, defects);
}

class KrfParse
{
public:
    KrfParse(std::string_view text, const QString& fileName, std::vector<Wafer>& wafers, QString& error,
        KrfReader::Scan scan)
        : scan(scan)
        , source(text)
        , lex(text)
        , fileName(fileName.toLocal8Bit())
        , wafers(wafers)
        , error(error)
    {
    }

    ReadResult run()
    {
        Token t = lex.Next();
        if (t.kind != Kind::Word || !krf::SameWord(t.text, "FileVersion"))
            return ReadResult::NotMine;
        lex.SkipRecord();
        for (t = lex.Next(); t.kind != Kind::Eof; t = lex.Next()) {
            if (t.kind == Kind::End)
                continue; // an empty record
            if (t.kind != Kind::Word)
                return damaged("a record begins with a text");
            if (krf::SameWord(t.text, "EndOfFile"))
                break;
            if (!record(t.text))
                return ReadResult::Damaged;
        }
        if (wafers.empty())
            return damaged("no WaferID record");
        return ReadResult::Done;
    }

private:
    ReadResult damaged(const QString& why)
    {
        error = QStringLiteral("damaged result file (%1) near byte %2").arg(why).arg(lex.Pos());
        return ReadResult::Damaged;
    }
    bool fail(const QString& why)
    {
        (void)damaged(why);
        return false;
    }

    bool number(double& v)
    {
        const Token t = lex.Next();
        return t.kind == Kind::Word && krf::ParseNumber(t.text, v);
    }
    bool integer(int32_t& v)
    {
        const Token t = lex.Next();
        return t.kind == Kind::Word && krf::ParseInt(t.text, v);
    }
    QByteArray text()
    {
        const Token t = lex.Next();
        return t.kind == Kind::Word || t.kind == Kind::Quoted ? QByteArray(t.text.data(), static_cast<qsizetype>(t.text.size())) : QByteArray();
    }
    Wafer* wafer() { return wafers.empty() ? nullptr : &wafers.back(); }

    bool record(std::string_view key)
    {
        bool ok = true;
        if (krf::SameWord(key, "WaferID")) {
            Wafer w;
            w.waferId = text();
            applySettings(w);
            wafers.push_back(std::move(w));
            recordColumns.clear();
        } else if (krf::SameWord(key, "LotID")) {
            settings.lotId = text();
            if (Wafer* w = wafer())
                w->lotId = settings.lotId;
        } else if (krf::SameWord(key, "ResultTimestamp")) {
            // The date and the time are two words.
            const Token d = lex.Next();
            if (d.kind == Kind::End || d.kind == Kind::Eof)
                return true;
            const Token h = lex.Next();
            settings.dateTime = QByteArray(d.text.data(), static_cast<qsizetype>(d.text.size()));
            if (h.kind == Kind::Word)
                settings.dateTime += ' ' + QByteArray(h.text.data(), static_cast<qsizetype>(h.text.size()));
            if (Wafer* w = wafer())
                w->dateTime = settings.dateTime;
            if (h.kind == Kind::End || h.kind == Kind::Eof)
                return true;
        } else if (krf::SameWord(key, "SampleSize")) {
            double kind = 0.0;
            ok = number(kind) && number(settings.waferSize) && settings.waferSize >= 0.0;
            if (Wafer* w = wafer())
                w->waferSize = settings.waferSize;
        } else if (krf::SameWord(key, "DiePitch")) {
            ok = number(settings.pitchX) && number(settings.pitchY);
            if (Wafer* w = wafer())
                applySettings(*w);
        } else if (krf::SameWord(key, "DieOrigin")) {
            ok = number(settings.originX) && number(settings.originY);
        } else if (krf::SameWord(key, "SampleCenterLocation")) {
            ok = number(settings.centreX) && number(settings.centreY);
            if (Wafer* w = wafer())
                applySettings(*w);
        } else if (krf::SameWord(key, "SampleOrientationMarkType")) {
            const QByteArray v = text().toUpper();
            settings.orientType = v == "NOTCH" ? 1 : 0;
            if (Wafer* w = wafer())
                w->orientType = settings.orientType;
        } else if (krf::SameWord(key, "OrientationMarkLocation")) {
            const QByteArray v = text().toUpper();
            settings.orientDirec = v == "RIGHT" ? 1 : v == "UP" || v == "TOP" ? 2 : v == "LEFT" ? 3 : 0;
            if (Wafer* w = wafer())
                w->orientDirec = settings.orientDirec;
        } else if (krf::SameWord(key, "Slot")) {
            Wafer* w = wafer();
            int32_t slot = 0;
            if (!w)
                return fail(QStringLiteral("Slot before WaferID"));
            ok = integer(slot);
            w->slotId = slot;
        } else if (krf::SameWord(key, "SampleTestPlan")) {
            return testPlan();
        } else if (krf::SameWord(key, "DefectRecordSpec")) {
            return recordSpec();
        } else if (krf::SameWord(key, "DefectList")) {
            return defectList();
        } else {
            lex.SkipRecord();
            return true;
        }
        if (!ok)
            return fail(QString::fromLatin1(key.data(), static_cast<int>(key.size())) + QStringLiteral(" value"));
        lex.SkipRecord();
        return true;
    }

    void applySettings(Wafer& w) const
    {
        w.equipId = 0;
        w.lotId = settings.lotId;
        w.dateTime = settings.dateTime;
        w.defectFile = fileName;
        w.orientType = settings.orientType;
        w.orientDirec = settings.orientDirec;
        w.waferSize = settings.waferSize;
        w.diePitchX = settings.pitchX / 1000.0;
        w.diePitchY = settings.pitchY / 1000.0;
        // The wafer centre lies at minus the origin offset from the origin die's corner.
        w.orgOffsetX = -settings.centreX / 1000.0;
        w.orgOffsetY = -settings.centreY / 1000.0;
    }

    bool testPlan()
    {
        Wafer* w = wafer();
        int32_t n = 0;
        if (!w || !integer(n) || n < 0)
            return fail(QStringLiteral("SampleTestPlan"));
        w->dieEnable = true;
        for (int32_t i = 0; i < n; ++i) {
            int32_t c = 0;
            int32_t r = 0;
            if (!integer(c) || !integer(r))
                return fail(QStringLiteral("SampleTestPlan die"));
            w->enabledDies.insert(Wafer::DieKey(c, r));
        }
        lex.SkipRecord();
        return true;
    }

    bool recordSpec()
    {
        int32_t n = 0;
        if (!integer(n) || n < 1 || n > kMaxColumns)
            return fail(QStringLiteral("DefectRecordSpec count"));
        recordColumns.clear();
        for (int32_t i = 0; i < n; ++i) {
            const Token t = lex.Next();
            if (t.kind != Kind::Word)
                return fail(QStringLiteral("DefectRecordSpec names"));
            recordColumns.push_back(krfColumnOf(t.text));
        }
        lex.SkipRecord();
        return true;
    }

    bool defectList()
    {
        Wafer* w = wafer();
        if (!w || recordColumns.empty())
            return fail(QStringLiteral("DefectList without WaferID or DefectRecordSpec"));
        const double px = w->diePitchX * 1000.0;
        const double py = w->diePitchY * 1000.0;
        bool hasIndex = false;
        for (KrfColumn c : recordColumns)
            hasIndex = hasIndex || c == KrfColumn::XIndex;
        // A defect takes a line of some 40 bytes or more: room for all at
        // once (pages never written are never touched).
        const char* const base = source.data();
        const char* const end = base + source.size();
        const char* const from = base + lex.Pos();
        w->defects.reserve(w->defects.size() + static_cast<size_t>(end - from) / 40);
        const KrfListSetup setup { recordColumns.data(), recordColumns.size(), hasIndex, px, py, settings.originX,
            settings.originY };
        const KrfListScan done = krfScanDefectList(setup, from, end, w->defects, scan);
        lex.SetPos(static_cast<size_t>(done.p - base));
        switch (done.end) {
        case KrfListEnd::Done:
            return true;
        case KrfListEnd::BadValue:
            return fail(QStringLiteral("defect value"));
        case KrfListEnd::EndsEarly:
            return fail(QStringLiteral("DefectList ends early"));
        case KrfListEnd::CutShort:
            return fail(QStringLiteral("defect record cut short"));
        case KrfListEnd::ImageCount:
            return fail(QStringLiteral("IMAGECOUNT"));
        case KrfListEnd::ImageListCutShort:
            return fail(QStringLiteral("IMAGELIST cut short"));
        case KrfListEnd::OutOfRange:
            break;
        }
        return fail(QStringLiteral("DEFECTID or CLASSNUMBER out of range"));
    }

    KrfReader::Scan scan;
    std::string_view source;
    krf::Lexer lex;
    QByteArray fileName;
    std::vector<Wafer>& wafers;
    QString& error;
    KrfSettings settings;
    std::vector<KrfColumn> recordColumns;
};

} // namespace

ReadResult KrfReader::Read(const QString& fileName, const QByteArray& bytes, std::vector<Wafer>& wafers, QString& error)
{
    KrfParse parse(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), fileName, wafers, error, scan_);
    const ReadResult r = parse.run();
    if (r != ReadResult::Done)
        wafers.clear();
    return r;
}

} // namespace defectconvert
