#include "linkage/om/OmReply.h"

#include "foundation/numeric/CheckedNumber.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"

namespace omreply
{
namespace
{
constexpr int kHeader = 3;
constexpr int kRecord = 27;
constexpr int kFieldWidth = 7;
constexpr int kFieldAt[] = { 3, 11, 19 };
constexpr double kFieldLimitUm = 9999999.0;
} // namespace

bool IsComplete(const char* data, int length)
{
    return (length > 0 && data[0] == kErrorCode) || (length >= 3 && data[length - 3] == 'E');
}

Result Parse(const char* data, int length, Points& out, QString& error)
{
    out = Points {};
    for (int p = kHeader; p < length && data[p] != 'E' && out.count < kMaxPoints; p += kRecord) {
        if (p + kRecord > length)
            break;
        const auto at = static_cast<size_t>(out.count);
        double* const fields[] = { &out.x[at], &out.y[at], &out.z[at] };
        for (int k = 0; k < 3; ++k) {
            const QString text = QString::fromLatin1(data + p + kFieldAt[k], kFieldWidth);
            // A field of seven characters holds at most 9999999 um written
            // out: a number past that ("1e308") is no position of the stage.
            double um = 0.0;
            if (!TryStrToCheckedFloat(text.trimmed(), um, 1.0, kFieldLimitUm)) {
                error = FloatConversionError(text.trimmed());
                if (TryStrToFloat(text.trimmed(), um))
                    error = QStringLiteral("'%1' is out of range (limit %2 um)").arg(text.trimmed(), FloatToStr(kFieldLimitUm));
                return Result::BadField;
            }
            *fields[k] = um / 1000.0;
        }
        ++out.count;
    }
    return out.count <= 2 ? Result::TooFew : Result::Points;
}

} // namespace omreply
