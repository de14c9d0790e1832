/*
 * Turns the microscope's raw reply bytes into points in millimetres and refuses points the stage
 * could not reach. IsComplete tells the gatherer of the bytes when to stop; Parse then walks the
 * records and hands each converted point to PointOutOfRange, so the first bad point ends the
 * reading with a reason. No state is kept between calls.
 */
#include "linkage/om/OmReply.h"

#include <cmath>

#include "foundation/link/StageTravel.h"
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
// Offsets inside a record, and records start after the header: the second record begins at byte
// 30, so its X is bytes 33 to 39.
constexpr int kFieldAt[] = { 3, 11, 19 };
constexpr double kFieldLimitUm = 9999999.0;
} // namespace

QString PointOutOfRange(int point, double x, double y, double z)
{
    const double values[] = { x, y, z };
    const char* names[] = { "X", "Y", "Z" };
    for (int axis = 0; axis < 3; ++axis) {
        const AxisTravel travel = StageTravelOf(axis);
        const double v = values[axis];
        // Z is a height above the place the alignment drove to: a step.
        const double reach = travel.upper - travel.lower;
        // A Z travel of 0 to 10 mm admits heights from -10 to 10, both ends included. NaN fails
        // either comparison and is reported as outside.
        const bool inside = axis == 2 ? std::fabs(v) <= reach : v >= travel.lower && v <= travel.upper;
        if (inside)
            continue;
        const QString limit = axis == 2 ? QStringLiteral("-%1 to %1").arg(FloatToStr(reach))
                                        : QStringLiteral("%1 to %2").arg(FloatToStr(travel.lower), FloatToStr(travel.upper));
        return QStringLiteral("OM point %1 %2: %3 mm is outside the stage travel %4 mm")
            .arg(point)
            .arg(QLatin1String(names[axis]), FloatToStr(v), limit);
    }
    return {};
}

bool IsComplete(const char* data, int length)
{
    return (length > 0 && data[0] == kErrorCode) || (length >= 3 && data[length - 3] == 'E');
}

Result Parse(const char* data, int length, Points& out, QString& error)
{
    out = Points {};
    // The 'E' test looks only at a record's first byte; an 'E' inside a field goes to the number
    // conversion instead.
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
                // The plain conversion tells a number past the limit from text that is no number,
                // and so picks the message.
                if (TryStrToFloat(text.trimmed(), um))
                    error = QStringLiteral("'%1' is out of range (limit %2 um)").arg(text.trimmed(), FloatToStr(kFieldLimitUm));
                return Result::BadField;
            }
            *fields[k] = um / 1000.0;
        }
        error = PointOutOfRange(out.count + 1, out.x[at], out.y[at], out.z[at]);
        if (!error.isEmpty())
            return Result::BadField;
        ++out.count;
    }
    return out.count <= 2 ? Result::TooFew : Result::Points;
}

} // namespace omreply
