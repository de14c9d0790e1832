/*
 * Turns a wafer point into a stage X, Y and Z. ForWaferPoint runs the chain: LinkedPoint, the
 * caller's adjustment, CarryRotation, then TargetHeight from the place HeightOrigin picks.
 * Instrument and map values come in through Sources, so the arithmetic does not touch the global
 * windows itself; LiveSources is the implementation that reads them. A point that is not finite
 * ends the chain with an empty result.
 */
#include "stage/StageTarget.h"

#include <cmath>
#include <numbers>

#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "stage/StageLink.h"
#include "stage/StageRMapDlg.h"
#include "stage/StageRZMapDlg.h"
#include "stage/StageZMapDlg.h"
#include "stage/StageZSettings.h"

namespace stagetarget
{
namespace
{

// The program's own instrument and maps, each read when asked, so a map
// created or loaded later counts at once.
class LiveSources final : public Sources
{
public:
    double RotCenterX() const override { return KyrCom ? KyrCom->GetRotCenterX() : 0.0; }
    double RotCenterY() const override { return KyrCom ? KyrCom->GetRotCenterY() : 0.0; }
    double RCorrection(double r) const override { return FormRmap ? FormRmap->GetRCorrection(r) : 0.0; }
    double RotationDeltaZ(double x, double y, double r1, double r2) const override
    {
        double dz = 0.0;
        if (FormRZmap)
            FormRZmap->CalcRotationDeltaZ(dz, x, y, r1, r2);
        return dz;
    }
    double ObliqueDeltaZ(const Place& from, const Place& to) const override
    {
        double dz = 0.0;
        if (FormRZmap)
            FormRZmap->CalcMoveDeltaZ(dz, from.x, from.y, from.r, to.x, to.y, to.r);
        return dz;
    }
    double MapDeltaZ(const Place& from, const Place& to) const override
    {
        double dz = 0.0;
        if (FormZmap)
            FormZmap->CalcMoveDeltaZ(dz, from.x, from.y, from.r, to.x, to.y, to.r);
        return dz;
    }
    std::optional<double> BaseHeight() const override { return stagezsettings::BaseHeightInUse(); }
};

} // namespace

const Sources& Live()
{
    // Built once at the first call. It holds no values of its own, so sharing one object cannot
    // give a stale reading.
    static const LiveSources live;
    return live;
}

Turned CarryRotation(const Sources& sources, double x, double y, double r1, double r2)
{
    const double c1 = r1 - sources.RCorrection(r1);
    const double c2 = r2 - sources.RCorrection(r2);
    // The RZ map gets the uncorrected angles; only the XY turn uses c1 and c2. The Z change is
    // therefore returned even when the corrected angles are equal.
    Turned t { x, y, sources.RotationDeltaZ(x, y, r1, r2) };
    // No turn leaves the point exactly where it is.
    if (c1 == c2)
        return t;
    const double a = (c2 - c1) * std::numbers::pi / 180.0;
    const double cx = sources.RotCenterX();
    const double cy = sources.RotCenterY();
    const double dx = x - cx;
    const double dy = y - cy;
    // A positive angle turns from +Y towards +X: about centre (0, 0), the point (10, 0) turned by
    // 90 degrees lands at (0, -10).
    t.x = cx + dx * std::cos(a) + dy * std::sin(a);
    t.y = cy - dx * std::sin(a) + dy * std::cos(a);
    return t;
}

Place HeightOrigin(const Sources& sources, const Place& otherwise)
{
    const std::optional<double> base = sources.BaseHeight();
    if (!base)
        return otherwise;
    return Place { sources.RotCenterX(), sources.RotCenterY(), *base, 0.0 };
}

Height TargetHeight(
    const Sources& sources, const Place& origin, double x, double y, double r, const AlignHeight& alignHeight)
{
    const Place to { x, y, 0.0, r };
    Height h;
    h.obliqueDz = sources.ObliqueDeltaZ(origin, to);
    h.mapDz = sources.MapDeltaZ(origin, to);
    // An alignment height replaces the whole sum, origin Z included. The two map changes are still
    // reported in the result.
    h.z = alignHeight ? alignHeight(x, y, r) : origin.z + h.obliqueDz + h.mapDz;
    return h;
}

std::optional<Turned> LinkedPoint(TStageLinkNew& link, const WaferPoint& point)
{
    Turned s;
    // A fitted link wins over unlinkedOrigin, which is a plain shift without rotation or scale.
    if (point.unlinkedOrigin && !link.HasFit()) {
        s.x = point.unlinkedOrigin->x + point.x;
        s.y = point.unlinkedOrigin->y + point.y;
    } else if (!link.WaferToStage(point.x, point.y, s.x, s.y)) {
        return std::nullopt;
    }
    if (!std::isfinite(s.x) || !std::isfinite(s.y))
        return std::nullopt;
    return s;
}

std::optional<Target> ForWaferPoint(const Sources& sources, TStageLinkNew& link, const WaferPoint& point)
{
    std::optional<Turned> s = LinkedPoint(link, point);
    if (!s)
        return std::nullopt;
    // Must come before the turn, since the correction applies in the frame of the alignment angle.
    if (point.adjust)
        point.adjust(s->x, s->y);
    const Turned turned = CarryRotation(sources, s->x, s->y, point.alignAngle, point.rotation);
    if (!std::isfinite(turned.x) || !std::isfinite(turned.y))
        return std::nullopt;
    Target t;
    t.x = turned.x;
    t.y = turned.y;
    // Uses the turned XY and the rotation of the move. The dz of the turn is left out, because Z
    // is counted from the height origin.
    t.height
        = TargetHeight(sources, HeightOrigin(sources, point.heightOrigin), t.x, t.y, point.rotation, point.alignHeight);
    return t;
}

} // namespace stagetarget
