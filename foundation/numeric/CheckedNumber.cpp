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
    return TryStrToCheckedFloat(text, v, scale, limit) ? v : def;
}
