/*
 * Turns typed text into a number that is finite and within a limit, or reports why it was refused.
 * TryStrToCheckedFloat makes the decision, and the throwing, defaulting and field variants build
 * on it. Field checks add a range and, on request, a test that the text itself is written as a
 * whole number. A refused text leaves the caller's value untouched.
 */
#include "foundation/numeric/CheckedNumber.h"

#include <cmath>

#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"

bool TryStrToCheckedFloat(const QString& text, double& value, double scale, double limit)
{
    double v = 0.0;
    if (!TryStrToFloat(text, v) || !std::isfinite(v))
        return false;
    const double scaled = v * scale;
    // The product is tested again because scaling can push a finite number out of range: 1e38 with
    // scale 1000 gives 1e41, beyond the Single limit.
    if (!std::isfinite(scaled) || std::fabs(scaled) > limit)
        return false;
    value = scaled;
    return true;
}

QString FloatConversionError(const QString& text)
{
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

double StrToCheckedFloat(const QString& text, double scale, double limit)
{
    double v = 0.0;
    if (!TryStrToCheckedFloat(text, v, scale, limit))
        throw EConvertError(FloatConversionError(text));
    return v;
}

double StrToCheckedFloatDef(const QString& text, double def, double scale, double limit)
{
    double v = 0.0;
    // The default is returned as given, neither scaled nor checked against limit.
    return TryStrToCheckedFloat(text, v, scale, limit) ? v : def;
}

namespace
{
// Judges the spelling, not the value: one optional sign and then digits only, so "5.0" and "1e3"
// are refused although both are whole numbers. Empty text or a lone sign is refused too.
bool isWholeText(const QString& text)
{
    const QString t = text.trimmed();
    int start = (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) ? 1 : 0;
    if (start >= t.size())
        return false;
    for (int i = start; i < t.size(); ++i)
        if (!t[i].isDigit())
            return false;
    return true;
}
} // namespace

QString FieldValueMessage(const QString& field, const QString& text, double lo, double hi, bool whole)
{
    // All texts go into one arg call, which replaces the markers in a single pass, so a "%3"
    // inside the operator's text is not taken for a marker.
    if (std::isinf(hi))
        return QStringLiteral("%1: '%2' is not a %3number of %4 or more.")
            .arg(field, text, whole ? QStringLiteral("whole ") : QString(), FloatToStr(lo));
    return QStringLiteral("%1: '%2' is not a %3number from %4 to %5.")
        .arg(field, text, whole ? QStringLiteral("whole ") : QString(), FloatToStr(lo), FloatToStr(hi));
}

QString FieldNumberMessage(const QString& field, const QString& text)
{
    return QStringLiteral("%1: '%2' is not a number.").arg(field, text);
}

bool TryFieldValue(const QString& field, const QString& text, double lo, double hi, double& value, QString& message,
                   bool whole)
{
    double v = 0.0;
    // Both bounds are inclusive. The default Single limit still applies when hi is infinite, so an
    // open-ended field does not accept every double.
    if (TryStrToCheckedFloat(text.trimmed(), v) && (!whole || isWholeText(text)) && v >= lo && v <= hi) {
        value = v;
        return true;
    }
    // The message is written only on refusal; after a success it keeps its earlier content.
    message = FieldValueMessage(field, text, lo, hi, whole);
    return false;
}
