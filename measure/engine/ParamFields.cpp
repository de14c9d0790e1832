/*
 * Reads and writes one field of a settings record through a member pointer; the type held in the
 * variant selects real, 32-bit or byte handling.
 */
#include "measure/engine/ParamFields.h"

#include "platform/base/SysUtils.h"

QString ParamFieldText(const TMLineParam& record, const TParamMember& member)
{
    if (const auto* d = std::get_if<double TMLineParam::*>(&member))
        return FloatToStr(record.*(*d));
    if (const auto* i = std::get_if<int32_t TMLineParam::*>(&member))
        return QString::number(record.*(*i));
    // Only the byte type is left here, and its value is promoted to int, so digits come out, not a
    // character.
    return QString::number(record.*std::get<uint8_t TMLineParam::*>(member));
}

bool ParamFieldIsReal(const TParamMember& member)
{
    return std::holds_alternative<double TMLineParam::*>(member);
}

void SetParamField(TMLineParam& record, const TParamMember& member, double value)
{
    // Fractions are cut towards zero: 3.9 stores 3. For a byte, 300 stores 44.
    if (const auto* d = std::get_if<double TMLineParam::*>(&member))
        record.*(*d) = value;
    else if (const auto* i = std::get_if<int32_t TMLineParam::*>(&member))
        record.*(*i) = static_cast<int32_t>(value);
    else
        record.*std::get<uint8_t TMLineParam::*>(member) = static_cast<uint8_t>(static_cast<int64_t>(value) & 0xFF);
}
