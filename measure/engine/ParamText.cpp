/*
 * Converts setting text to numbers and back. The strict and prefix parsers share one pattern:
 * convert, then on failure throw an EConvertError that names the file, section and key; the
 * real-number ones also refuse infinities and NaN. Apart from these, one function formats reals in
 * a fixed layout and another reads a key, storing its default when it is missing.
 */
#include "measure/engine/ParamText.h"

#include <algorithm>
#include <cmath>

#include "foundation/numeric/LenientConvert.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/SysUtils.h"

QString TParamWhere::Text() const
{
    const QString file = Ini ? Ini->FileName() : QString();
    return QStringLiteral("%1 [%2] %3").arg(file, Section, Key);
}

namespace paramtext
{

// Never returning lets the parsers use their value straight after the check without an else
// branch.
[[noreturn]] void Refuse(const QString& text, const TParamWhere& where, const char* kind)
{
    throw EConvertError(
        QStringLiteral("%1: '%2' is not a valid %3 value").arg(where.Text(), text, QLatin1String(kind)));
}

} // namespace paramtext

int32_t ParamStrictInt(const QString& text, const TParamWhere& where)
{
    int v = 0;
    if (!TryStrToInt(text, v))
        paramtext::Refuse(text, where, "integer");
    return v;
}

double ParamStrictFloat(const QString& text, const TParamWhere& where)
{
    double v = 0;
    if (!TryStrToFloat(text, v) || !std::isfinite(v))
        paramtext::Refuse(text, where, "floating point");
    return v;
}

int32_t ParamPrefixInt(const QString& text, const TParamWhere& where)
{
    bool ok = true;
    const int32_t v = LenientStrToInt(text, &ok);
    if (!ok)
        paramtext::Refuse(text, where, "integer");
    return v;
}

double ParamPrefixFloat(const QString& text, const TParamWhere& where)
{
    bool ok = true;
    const double v = LenientStrToFloat(text, &ok);
    if (!ok || !std::isfinite(v))
        paramtext::Refuse(text, where, "floating point");
    return v;
}

QString FixedText7(double value)
{
    constexpr int kPrecision = 7;
    constexpr int kDecimals = 3;
    if (!std::isfinite(value))
        return FloatToStr(value);
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e7) {
        // Too many whole digits for seven significant ones: the general
        // exponent form of the platform ("1.234568E7").
        QString mantissa = QString::number(value, 'e', kPrecision - 1);
        // 12345678 gives "1.234568e+07"; the part after the e reads as 7, so the result is
        // "1.234568E7".
        const qsizetype e = mantissa.indexOf(QLatin1Char('e'));
        const int exponent = mantissa.mid(e + 1).toInt();
        mantissa.truncate(e);
        // Zeros go first, then a bare point: 1e7 runs from "1.000000" through "1." to "1E7".
        while (mantissa.endsWith(QLatin1Char('0')))
            mantissa.chop(1);
        if (mantissa.endsWith(QLatin1Char('.')))
            mantissa.chop(1);
        return mantissa + QLatin1Char('E') + QString::number(exponent);
    }
    // Digits before the point use up the seven: 12345.678 has five, so two decimals are shown and
    // a zero is added, giving "12345.680". Below 1 no whole digit is counted.
    const int whole = magnitude >= 1 ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 0;
    const int shown = std::max(0, std::min(kDecimals, kPrecision - whole));
    QString text = QString::number(value, 'f', shown);
    if (shown < kDecimals) {
        if (shown == 0)
            text += QLatin1Char('.');
        text += QString(kDecimals - shown, QLatin1Char('0'));
    }
    // A small negative value can round to "-0.000"; when nothing but zeros and the point follow
    // the sign, the sign is dropped.
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).remove(QLatin1Char('0')) == QLatin1String("."))
        text.remove(0, 1);
    return text;
}

QString ParamReadSeeded(IniFile& ini, const QString& section, const QString& key, const QString& defaultText)
{
    // The marker is passed as the default, so getting it back means the key is missing and must be
    // written.
    static const QString marker = QStringLiteral("nostr");
    const QString first = ini.ReadString(section, key, marker);
    if (first != marker)
        return first;
    // A file that cannot be written still gives the default to go on with.
    if (!ini.WriteString(section, key, defaultText))
        return defaultText;
    return ini.ReadString(section, key, defaultText);
}
