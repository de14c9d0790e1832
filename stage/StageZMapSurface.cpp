// Recalculation, heights and corrected moves of the Z map.
#include <algorithm>
#include <cmath>

#include "foundation/config/DebugSettings.h"
#include "foundation/numeric/KyrGeometry.h"
#include "foundation/numeric/LeastSquares.h"
#include "foundation/numeric/LineAngle.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "stage/MapTable.h"
#include "stage/StageLimit.h"
#include "stage/StageZMapDlg.h"

namespace
{

constexpr double kMinDistance = 1e-20;
constexpr double kMinWeight = 1e-8;

// Inverse squared distance, each coordinate difference held above 1e-20 so a
// query on a point gets a huge but finite weight.
double weight(double x, double y, double px, double py)
{
    const double dx = std::max(std::fabs(x - px), kMinDistance);
    const double dy = std::max(std::fabs(y - py), kMinDistance);
    return 1.0 / (dx * dx + dy * dy);
}

// Point coordinates beyond this (mm) are no stage position at all, and their
// squares and products in the plane fit would overflow.
constexpr double kLargestMapXY = 1.0e6;

int pointSide(const TDoublePoint& a, const TDoublePoint& b, const TDoublePoint& c)
{
    const double v = (b.Y - c.Y) * a.X + (c.Y - a.Y) * b.X + (a.Y - b.Y) * c.X;
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

} // namespace

bool TFormZmap::Recalculate()
{
    struct Point {
        double x, y, z;
    };
    std::vector<Point> points;
    for (int r = 1; r < Table->RowCount(); ++r) {
        double v[3] = {};
        bool filled = true;
        for (int c = 1; c <= 3; ++c) {
            const QString text = Table->Cells(c, r);
            if (text.trimmed().isEmpty()) {
                filled = false;
                continue;
            }
            if (!MapCellValue(text, v[c - 1])) {
                MessageDlg(NotANumberMessage(text), TMsgDlgType::mtError, mbOK);
                return false;
            }
        }
        if (filled)
            points.push_back({ v[0], v[1], v[2] });
    }
    if (points.size() > static_cast<size_t>(kMaxPoints))
        points.resize(kMaxPoints);
    // A height the stage cannot reach (a map typed in micrometres, say) would
    // command the stage far outside its range: the whole map is refused.
    const std::array<double, 2> range = ZRange();
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        const bool xyPlausible = std::fabs(p.x) <= kLargestMapXY && std::fabs(p.y) <= kLargestMapXY;
        const bool zInRange = p.z >= range[0] && p.z <= range[1];
        if (!xyPlausible || !zInRange) {
            MessageDlg(Format(QStringLiteral("Point %d (X %s, Y %s, Z %s) is outside the stage's range "
                                             "(Z %s to %s mm): the map is not used."),
                           { static_cast<int>(i + 1), MapCellText(p.x), MapCellText(p.y), MapCellText(p.z),
                               MapCellText(range[0]), MapCellText(range[1]) }),
                TMsgDlgType::mtError, mbOK);
            return false;
        }
    }
    const int n = static_cast<int>(points.size());
    const int rows = std::min(n >= 1 ? n + 2 : 2, kMaxRows);
    for (int r = 1; r < Table->RowCount(); ++r)
        for (int c = 1; c <= 3; ++c)
            Table->setCells(c, r, QString());
    Table->setRowCount(rows);
    for (int i = 0; i < n; ++i) {
        // The map works with the values its table shows.
        const double v[3] = { points[i].x, points[i].y, points[i].z };
        double* arrays[3] = { &X[i], &Y[i], &Z[i] };
        for (int c = 0; c < 3; ++c) {
            const QString text = MapCellText(v[c]);
            Table->setCells(c + 1, i + 1, text);
            (void)MapCellValue(text, *arrays[c]);
        }
    }
    for (int r = 1; r < rows; ++r)
        Table->setCells(0, r, QString::number(r));
    PointCount = n;
    DataNum = n;
    Loaded = true;
    double coef[3] = {};
    if (n >= 3 && FitPlane(static_cast<uint32_t>(n), X.data(), Y.data(), Z.data(), coef) == 0 && std::isfinite(coef[0])
        && std::isfinite(coef[1]) && std::isfinite(coef[2]))
        Coef = { coef[0], coef[1], coef[2] };
    else
        Coef = { 0.0, 0.0, Z[0] };
    return true;
}

std::array<double, 2> TFormZmap::ZRange() const
{
    if (StageLimit)
        return { StageLimit->GetOrgMinZ(), StageLimit->GetOrgMaxZ() };
    const auto range = TStageLimit::BuiltInRange(TStageLimit::StageSizeSection(GetMachineType()));
    return { range[2], range[2 + kStageAxes] };
}

double TFormZmap::PlaneZ(double x, double y)
{
    if (!Loaded)
        LoadData();
    return Coef[0] * x + Coef[1] * y + Coef[2];
}

double TFormZmap::ResidualZ(double x, double y)
{
    // The plane's coefficients read once, not through PlaneZ at every point:
    // its load check in the loop kept the blend from running as the plain
    // loop it is (a grid of heights over a full map took several times as
    // long). The sums are the same, term by term.
    if (!Loaded)
        LoadData();
    const double a = Coef[0], b = Coef[1], c = Coef[2];
    const double* px = X.data();
    const double* py = Y.data();
    const double* pz = Z.data();
    double sum = 0.0, weights = 0.0;
    for (int i = 0; i < PointCount; ++i) {
        const double w = weight(x, y, px[i], py[i]);
        weights += w;
        sum += w * (pz[i] - (a * px[i] + b * py[i] + c));
    }
    return weights >= kMinWeight ? sum / weights : 0.0;
}

double TFormZmap::localPlaneZ(int i, double qx, double qy) const
{
    const TDoublePoint q = DPoint(qx, qy);
    const TDoublePoint pi = DPoint(X[i], Y[i]);
    const auto dist = [&](int j) { return std::hypot(X[j] - qx, Y[j] - qy); };
    const double di = dist(i);
    int j1 = -1;
    double best = 1e10;
    for (int j = 0; j < PointCount; ++j) {
        const double d = dist(j);
        if (j != i && d <= di && d < best) {
            best = d;
            j1 = j;
        }
    }
    if (j1 < 0)
        return Z[i];
    const int side1 = pointSide(DPoint(X[j1], Y[j1]), q, pi);
    int j2 = -1;
    best = 1e10;
    for (int j = 0; j < PointCount; ++j) {
        if (j == i || j == j1)
            continue;
        const double d = dist(j);
        if (d <= di && d < best && side1 * pointSide(DPoint(X[j], Y[j]), q, pi) < 0) {
            best = d;
            j2 = j;
        }
    }
    if (j2 < 0)
        return Z[i];
    const double px[3] = { X[i], X[j1], X[j2] };
    const double py[3] = { Y[i], Y[j1], Y[j2] };
    const double pz[3] = { Z[i], Z[j1], Z[j2] };
    double c[3] = {};
    if (FitPlane(3, px, py, pz, c) != 0)
        return Z[i];
    return c[0] * qx + c[1] * qy + c[2];
}

double TFormZmap::LocalBlendZ(double x, double y)
{
    double sum = 0.0, weights = 0.0;
    for (int i = 0; i < PointCount; ++i) {
        const double w = weight(x, y, X[i], Y[i]);
        weights += w;
        sum += w * localPlaneZ(i, x, y);
    }
    return weights >= kMinWeight ? sum / weights : 0.0;
}

double TFormZmap::MeanZ() const
{
    if (PointCount <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < PointCount; ++i)
        sum += Z[i];
    return sum / PointCount;
}

double TFormZmap::ZAt(double x, double y, double r)
{
    // The points are kept at rotation 0: turn the position back into that frame.
    TDoublePoint p = DPoint(x, y);
    RotatePoint(DPoint(RotCenterX, RotCenterY), p, -r);
    const double plane = PlaneZ(p.X, p.Y);
    return GetSurfaceType() == 0 ? plane : plane + ResidualZ(p.X, p.Y);
}

bool TFormZmap::PrepareMove(double& x, double& y, double& z, double& t, double& r, double& deltaZ)
{
    int32_t c[5] = {};
    OnGetPosition(c[0], c[1], c[2], c[3], c[4]);
    double* v[5] = { &x, &y, &z, &t, &r };
    for (int i = 0; i < 5; ++i)
        if (*v[i] < 0)
            *v[i] = c[i] / 1000.0;
    deltaZ = 0.0;
    int32_t zc = c[2];
    if (GetCorrectWhenMove()) {
        // Worked out in floating point and checked against the stage's range
        // before it becomes a whole number of micrometres, so no sum wraps.
        const double d = (ZAt(x, y, r) - ZAt(c[0] / 1000.0, c[1] / 1000.0, c[4] / 1000.0)) * 1000.0;
        const double target = c[2] + std::round(d);
        const std::array<double, 2> range = ZRange();
        if (!std::isfinite(d) || target > range[1] * 1000.0) {
            MessageDlg(Format(QStringLiteral("The Z map would move Z to %s mm, outside the stage's range "
                                             "(Z %s to %s mm): the move is not made."),
                           { std::isfinite(d) ? MapCellText(target / 1000.0) : QStringLiteral("?"),
                               MapCellText(range[0]), MapCellText(range[1]) }),
                TMsgDlgType::mtError, mbOK);
            return false;
        }
        zc = static_cast<int32_t>(std::max(target, std::max(range[0] * 1000.0, 0.0)));
        deltaZ = d / 1000.0;
    }
    z = zc / 1000.0;
    return true;
}

void TFormZmap::MoveStage(double x, double y, double z, double t, double r)
{
    double deltaZ = 0.0;
    if (!PrepareMove(x, y, z, t, r, deltaZ))
        return;
    OnMoveStage(RoundHalfAway(x * 1000.0), RoundHalfAway(y * 1000.0), RoundHalfAway(z * 1000.0),
        RoundHalfAway(t * 1000.0), RoundHalfAway(r * 1000.0));
}

void TFormZmap::CalcMoveDeltaZ(double& deltaZ, double x1, double y1, double r1, double x2, double y2, double r2)
{
    deltaZ = GetCorrectWhenMove() ? ZAt(x2, y2, r2) - ZAt(x1, y1, r1) : 0.0;
}
