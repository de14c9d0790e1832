#include "linkage/om/OmReply.h"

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
            try {
                *fields[k] = StrToFloat(text.trimmed()) / 1000.0;
            } catch (const EConvertError& e) {
                error = e.Message();
                return Result::BadField;
            }
        }
        ++out.count;
    }
    return out.count <= 2 ? Result::TooFew : Result::Points;
}

} // namespace omreply
