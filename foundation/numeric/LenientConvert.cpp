/*
 * Reads a number from the start of a text and ignores what follows the first unsuitable character.
 * Each function collects the acceptable characters and passes them to the strict conversion. Text
 * with nothing usable gives a fallback value and still counts as ok; only a failed strict
 * conversion clears the flag, which may be null.
 */
#include "foundation/numeric/LenientConvert.h"

#include "platform/base/SysUtils.h"

namespace {
// Characters beyond this count are not looked at.
constexpr int kMaxTyped = 32;

bool isHexLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}
}  // namespace

double LenientStrToFloat(const QString& text, bool* ok)
{
    if (ok)
        *ok = true;
    QString kept;
    for (QChar c : text.left(kMaxTyped)) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')) {
            kept += c;
        } else if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
            // A sign counts only in first place. A later one is skipped without ending the scan,
            // so "1-2" is read as 12.
            if (kept.isEmpty())
                kept += c;
        } else {
            // A comma ends the number too: "1,5" gives 1.
            break;
        }
    }
    if (kept.isEmpty())
        return 0.0;
    double value = 0.0;
    if (!TryStrToFloat(kept, value)) {
        if (ok)
            *ok = false;
        return 0.0;
    }
    return value;
}

int32_t LenientStrToInt(const QString& text, bool* ok)
{
    if (ok)
        *ok = true;
    QString kept;
    for (QChar c : text.left(kMaxTyped)) {
        // Hexadecimal letters and "$" are collected wherever they stand, and the strict conversion
        // decides whether the result is a number.
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || isHexLetter(c) || c == QLatin1Char('$')) {
            kept += c;
        } else if (c == QLatin1Char('-')) {
            if (kept.isEmpty())
                kept += c;
        } else {
            // A plus sign ends the scan here, so "+5" collects nothing and gives kNoInteger with
            // ok still true.
            break;
        }
    }
    if (kept.isEmpty() || kept == QLatin1String("-"))
        return kNoInteger;
    int value = 0;
    if (!TryStrToInt(kept, value)) {
        if (ok)
            *ok = false;
        return kNoInteger;
    }
    return value;
}
