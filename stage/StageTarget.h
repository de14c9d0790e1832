#pragma once
// The stage position for a point of the wafer, computed in one place for
// every unit that drives the stage to a wafer point (the linkage window's
// moves, the automatic sequence, CAD navigation, the defect maps):
//   1. the wafer link turns the wafer point into a stage XY in the frame of
//      the alignment angle (before the link is fitted, a caller may give the
//      stage place of the wafer origin instead);
//   2. the stage rotation carries that XY about the rotation centre from the
//      alignment angle to the rotation of the move, both angles corrected by
//      the rotation map;
//   3. Z is the height origin's Z plus the RZ map's oblique change and the
//      Z map's change from the origin to the target, or, where the
//      alignment measured its own Z map, that map's height at the target.
// The height origin is the caller's (the present stage place, or a recipe's
// reference place), replaced by the rotation centre at the base height and
// rotation 0 when the base height is in use.
// All lengths are millimetres, all angles degrees.

#include <functional>
#include <optional>

class TStageLinkNew;

namespace stagetarget
{

// A place of the stage.
struct Place {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double r = 0.0;
};

// What the computation reads from the instrument and the stage's correction
// maps. Each map gives 0 where it is missing or its correction is off.
class Sources
{
public:
    virtual ~Sources() = default;
    [[nodiscard]] virtual double RotCenterX() const = 0;
    [[nodiscard]] virtual double RotCenterY() const = 0;
    // The rotation map's error at angle r.
    [[nodiscard]] virtual double RCorrection(double r) const = 0;
    // The RZ map's Z change for a turn from r1 to r2 with the XY held.
    [[nodiscard]] virtual double RotationDeltaZ(double x, double y, double r1, double r2) const = 0;
    // The RZ map's oblique Z change of a move from one place to another.
    [[nodiscard]] virtual double ObliqueDeltaZ(const Place& from, const Place& to) const = 0;
    // The stage Z map's change of a move from one place to another.
    [[nodiscard]] virtual double MapDeltaZ(const Place& from, const Place& to) const = 0;
    // The base height when the maintenance setting uses it.
    [[nodiscard]] virtual std::optional<double> BaseHeight() const = 0;
};

// The running program's instrument link, correction maps and base height.
[[nodiscard]] const Sources& Live();

// A stage XY carried to another rotation, with the RZ map's Z change of the turn.
struct Turned {
    double x = 0.0;
    double y = 0.0;
    double dz = 0.0;
};

// The stage point (x, y) carried about the rotation centre from rotation r1 to r2.
[[nodiscard]] Turned CarryRotation(const Sources& sources, double x, double y, double r1, double r2);

// The origin of the height correction: `otherwise`, or with the base height
// in use the rotation centre at the base height and rotation 0.
[[nodiscard]] Place HeightOrigin(const Sources& sources, const Place& otherwise);

// A height map that the alignment measured: the surface height at (x, y) for
// rotation r. Empty where there is no such map (or fewer than 3 points).
using AlignHeight = std::function<double(double x, double y, double r)>;

// The Z parts of a target.
struct Height {
    double z = 0.0;
    double obliqueDz = 0.0; // the RZ map's change from the origin
    double mapDz = 0.0; // the Z map's change from the origin
};

// The Z of a target at (x, y) for rotation r from a height origin (already
// through HeightOrigin).
[[nodiscard]] Height TargetHeight(
    const Sources& sources, const Place& origin, double x, double y, double r, const AlignHeight& alignHeight = {});

// A wafer point to drive the stage to.
struct WaferPoint {
    double x = 0.0; // wafer mm
    double y = 0.0;
    double alignAngle = 0.0; // the rotation the wafer link holds for
    double rotation = 0.0; // the rotation of the move
    Place heightOrigin; // before the base height replaces it
    AlignHeight alignHeight;
    // The stage place of the wafer origin, used while the link has no fit.
    std::optional<Place> unlinkedOrigin;
    // A correction of the linked stage XY before it is turned (the die
    // grid's slant while a fine alignment runs).
    std::function<void(double& x, double& y)> adjust;
};

// A stage target: X, Y, Z (mm) and its Z parts.
struct Target {
    double x = 0.0;
    double y = 0.0;
    Height height;
};

// The stage XY of a wafer point in the frame of the alignment angle; empty
// when the link gives no finite point (a fit through points in a line).
[[nodiscard]] std::optional<Turned> LinkedPoint(TStageLinkNew& link, const WaferPoint& point);

// The stage target of a wafer point; empty when the link gives no finite point.
[[nodiscard]] std::optional<Target> ForWaferPoint(const Sources& sources, TStageLinkNew& link, const WaferPoint& point);

} // namespace stagetarget
