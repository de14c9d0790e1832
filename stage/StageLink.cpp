/*
 * Converts points between wafer and stage coordinates. With two or more stored point pairs the
 * conversion comes from an affine fit over them; with fewer it uses the rotation and centre found
 * by AlignByFlat or AlignByNotch. Coefficients are worked out anew on each conversion, so a new
 * pair or alignment takes effect at once. The offsets are a separate shift on the stage side that
 * the fit does not see.
 */
#include "stage/StageLink.h"

#include <cmath>

#include "foundation/numeric/LeastSquares.h"

namespace
{

constexpr double kTwoPi = 6.283185307179586;

// atan(num / den), or 0 when the quotient is no number (both points equal).
double safeAtan(double num, double den)
{
    const double q = num / den;
    // Two equal points give 0 / 0. The NaN survives the subtraction from kTwoPi in the callers,
    // whose own test then sets Angle to 0.
    if (!std::isfinite(q))
        return std::nan("");
    return std::atan(q);
}

} // namespace

TStageLinkNew::TStageLinkNew()
    : WaferXs(kMaxPoints)
    , WaferYs(kMaxPoints)
    , StageXs(kMaxPoints)
    , StageYs(kMaxPoints)
{
}

// Angle, centre and origin stay, so conversions fall back to the last alignment.
void TStageLinkNew::Reset()
{
    ClearOffsets();
    PointCount = 0;
}

void TStageLinkNew::ClearOffsets()
{
    offsetX_ = 0.0;
    offsetY_ = 0.0;
}

// Returns the number of pairs stored. When the arrays are full the pair is dropped and the count
// stays at kMaxPoints.
int TStageLinkNew::AddPoint(double waferX, double waferY, double stageX, double stageY)
{
    if (PointCount >= kMaxPoints)
        return kMaxPoints;
    WaferXs[PointCount] = waferX;
    WaferYs[PointCount] = waferY;
    StageXs[PointCount] = stageX;
    StageYs[PointCount] = stageY;
    return ++PointCount;
}

bool TStageLinkNew::fitEdge(int n, const double* edgeX, const double* edgeY, double orgOffsetX, double orgOffsetY)
{
    OriginX = -orgOffsetX;
    OriginY = -orgOffsetY;
    double cx = 0.0, cy = 0.0, r = 0.0;
    // The test of n comes first so that a negative count is never cast to a huge unsigned one.
    const bool ok = n > 0 && FitCircle(static_cast<uint32_t>(n), edgeX, edgeY, cx, cy, r) >= 0;
    CentreX = ok ? cx : 0.0;
    CentreY = ok ? cy : 0.0;
    Radius = ok ? r : 0.0;
    return ok;
}

bool TStageLinkNew::AlignByFlat(int n, const double* edgeX, const double* edgeY, double orgOffsetX, double orgOffsetY,
    const double* flatX, const double* flatY)
{
    const bool ok = fitEdge(n, edgeX, edgeY, orgOffsetX, orgOffsetY);
    const double dx = flatX[1] - flatX[0];
    const double dy = flatY[1] - flatY[0];
    // Dividing by the larger difference keeps the quotient within -1 to 1 and copes with a flat
    // along either axis. For dx = 10, dy = 1 the angle is 2 pi - 0.0997; for dx = 1, dy = 10 it is
    // 0.0997.
    const double a = std::fabs(dx) >= std::fabs(dy) ? kTwoPi - safeAtan(dy, dx) : safeAtan(dx, dy);
    Angle = std::isfinite(a) ? a : 0.0;
    return ok;
}

bool TStageLinkNew::AlignByNotch(int n, const double* edgeX, const double* edgeY, double orgOffsetX, double orgOffsetY,
    const double* notchX, const double* notchY)
{
    // Must run first: the angle below is taken from the fitted centre to the midpoint of the two
    // notch points.
    const bool ok = fitEdge(n, edgeX, edgeY, orgOffsetX, orgOffsetY);
    const double mx = (notchX[0] + notchX[1]) / 2.0;
    const double my = (notchY[0] + notchY[1]) / 2.0;
    const double dx = CentreX - mx;
    const double dy = my - CentreY;
    const double a = std::fabs(dx) >= std::fabs(dy) ? safeAtan(dy, dx) : kTwoPi - safeAtan(dx, dy);
    Angle = std::isfinite(a) ? a : 0.0;
    return ok;
}

void TStageLinkNew::CalcCoefficients(Direction direction, double* first, double* second)
{
    if (PointCount >= 2) {
        if (PointCount == 2) {
            // A third pair turned by -90 degrees from the first two in each
            // frame: two pairs give rotation, scale and shift without a mirror.
            const auto madeUp = [](std::vector<double>& xs, std::vector<double>& ys) {
                // Pairs (0, 0) and (10, 0) give the third point (0, -10). PointCount stays 2, so
                // the next AddPoint overwrites this slot.
                xs[2] = xs[0] + (ys[1] - ys[0]);
                ys[2] = ys[0] - (xs[1] - xs[0]);
            };
            madeUp(WaferXs, WaferYs);
            madeUp(StageXs, StageYs);
        }
        const auto n = static_cast<uint32_t>(std::max(PointCount, 3));
        const bool forward = direction == Direction::Forward;
        // The inverse is a fit of its own with the two frames swapped, not the forward matrix
        // inverted.
        const int status = forward
            ? FitAffine(n, WaferXs.data(), WaferYs.data(), StageXs.data(), StageYs.data(), first, second)
            : FitAffine(n, StageXs.data(), StageYs.data(), WaferXs.data(), WaferYs.data(), first, second);
        if (status != 0)
            for (int i = 0; i < 3; ++i)
                first[i] = second[i] = 0.0;
        return;
    }
    // Forward turns the wafer point about the origin and moves it to the centre; the inverse
    // undoes this with the transposed rotation. With Angle 0, origin (0, 0) and centre (5, 3),
    // wafer (1, 1) becomes stage (6, 4).
    const double c = std::cos(Angle);
    const double s = std::sin(Angle);
    if (direction == Direction::Forward) {
        first[0] = c;
        first[1] = s;
        first[2] = CentreX - c * OriginX - s * OriginY;
        second[0] = -s;
        second[1] = c;
        second[2] = CentreY + s * OriginX - c * OriginY;
    } else {
        first[0] = c;
        first[1] = -s;
        first[2] = OriginX - c * CentreX + s * CentreY;
        second[0] = s;
        second[1] = c;
        second[2] = OriginY - s * CentreX - c * CentreY;
    }
}

bool TStageLinkNew::WaferToStage(double waferX, double waferY, double& stageX, double& stageY)
{
    double u[3], v[3];
    CalcCoefficients(Direction::Forward, u, v);
    stageX = u[0] * waferX + u[1] * waferY + u[2] + offsetX_;
    stageY = v[0] * waferX + v[1] * waferY + v[2] + offsetY_;
    return true;
}

bool TStageLinkNew::StageToWafer(double stageX, double stageY, double& waferX, double& waferY)
{
    double u[3], v[3];
    CalcCoefficients(Direction::Inverse, u, v);
    // The offset is in stage units, so it comes off before the coefficients are applied, mirroring
    // WaferToStage, which adds it last.
    const double x = stageX - offsetX_;
    const double y = stageY - offsetY_;
    waferX = u[0] * x + u[1] * y + u[2];
    waferY = v[0] * x + v[1] * y + v[2];
    return true;
}
