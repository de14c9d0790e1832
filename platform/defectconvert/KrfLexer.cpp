/*
 * Compares words without regard to ASCII case and turns text into a double or a 32-bit whole
 * number. ParseInt tries a plain integer first and falls back on ParseNumber for other spellings.
 * Both parsers must use up the whole text, blanks included, and write their result only on
 * success, so a caller's default survives a failure.
 */
#include "platform/defectconvert/KrfLexer.h"

#include <charconv>
#include <cmath>

namespace krf
{

bool SameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        // Only a to z are folded, by hand, so the locale has no say and other bytes must match
        // exactly.
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

bool ParseNumber(std::string_view text, double& value)
{
    // Most numbers of a result file are short decimals: digits as one whole
    // number divided by a power of ten give the correctly rounded value while
    // both are exact in a double; anything else goes the general way.
    static constexpr double kTens[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
        1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    bool point = false;
    bool simple = p < end;
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            // Fifteen digits stay below 2^53, so the mantissa is exact, and the fraction count
            // stays within kTens. Leading zeros count as digits too.
            if (++digits > 15) {
                simple = false;
                break;
            }
            mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
            fraction += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            simple = false;
            break;
        }
    }
    // "-12.50" gives mantissa 1250 and fraction 2, so 1250 / 100 = 12.5, then the sign. A lone "-"
    // or "." has no digits and is refused further down.
    if (simple && digits > 0) {
        const double v = static_cast<double>(mantissa) / kTens[fraction];
        value = negative ? -v : v;
        return true;
    }
    // Starts over from the whole text for exponents and long numbers. std::from_chars takes no
    // leading plus, so it is skipped here.
    const char* first = text.data();
    // One sign only: "+-5" is no number (the conversion takes a minus).
    if (first < text.data() + text.size() && *first == '+') {
        ++first;
        if (first < text.data() + text.size() && *first == '-')
            return false;
    }
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), v);
    // Refuses trailing text as in "5mm", values out of range, and "inf" or "nan", which the
    // conversion itself accepts.
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool ParseInt(std::string_view text, int32_t& value)
{
    const char* first = text.data();
    const char* const end = first + text.size();
    if (first < end && *first == '+') {
        ++first;
        if (first < end && *first == '-')
            return false;
    }
    int32_t v = 0;
    const auto [ptr, ec] = std::from_chars(first, end, v);
    if (ec == std::errc() && ptr == end) {
        value = v;
        return true;
    }
    // "12.0" and "1e3" end up here and give 12 and 1000, while "2.5" fails the floor test. The
    // range is checked before the cast, which is undefined for a double that does not fit:
    // "2147483648" is refused.
    double d = 0.0;
    if (!ParseNumber(text, d) || d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
        return false;
    value = static_cast<int32_t>(d);
    return true;
}

} // namespace krf
