#include "linkage/map/WaferData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/base/SysUtils.h"

namespace wafer_data
{
// A pixel coordinate kept inside 32 bits: points far off a deeply zoomed
// wafer land on the edge of the range instead of wrapping round.
int SaturatedPixel(double value)
{
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, lo, hi));
}

int RoundedPixel(double value)
{
    constexpr double limit = 4.0e9;
    if (std::isnan(value))
        return 0;
    return SaturatedPixel(static_cast<double>(Round(std::clamp(value, -limit, limit))));
}

int HalfSum(int a, int b)
{
    // Integer division truncating toward zero, on a sum that may pass 32 bits.
    return static_cast<int>((static_cast<int64_t>(a) + b) / 2);
}

// More dies than any wafer has: a grid this large is refused as a failed
// resize rather than attempted.
constexpr int64_t kMostDies = 64 * 1024 * 1024;

// The grid's start index and count along one axis; false when they leave the
// range a grid can have.
bool AxisCount(double waferSize, double offset, double pitch, int& start, int& count)
{
    const double first = (waferSize / 2.0 + offset) / pitch;
    const double last = (waferSize - waferSize / 2.0 - offset) / pitch;
    if (!(std::fabs(first) < kMostDies && std::fabs(last) < kMostDies))
        return false;
    start = static_cast<int>(-Round(first) - 2);
    count = static_cast<int>(Round(last) + std::abs(start) + 2);
    return true;
}

int SubCount(double diePitch, double subPitch)
{
    return subPitch * 100.0 < 1.0 ? 1 : static_cast<int>(Round(diePitch / subPitch));
}
} // namespace wafer_data

bool TWaferData::SetCount(int count)
{
    dies_.clear();
    if (count > 0)
        dies_.resize(static_cast<size_t>(count));
    return true;
}

void TWaferData::SetDrawRect(const TRect& rect)
{
    DrawRect = rect;
    const int64_t w = std::llabs(static_cast<int64_t>(rect.Right) - rect.Left) + 1;
    const int64_t h = std::llabs(static_cast<int64_t>(rect.Bottom) - rect.Top) + 1;
    if (w <= 0 || h <= 0) {
        ScaleX = 0.0;
        ScaleY = 0.0;
        return;
    }
    ScaleX = WaferSize / static_cast<double>(w);
    ScaleY = WaferSize / static_cast<double>(h);
}

bool TWaferData::WaferToPixel(double x, double y, int& px, int& py) const
{
    if (!(ScaleX > 0.0) || !(ScaleY > 0.0)) {
        px = 0;
        py = 0;
        return false;
    }
    const double cx = wafer_data::HalfSum(DrawRect.Left, DrawRect.Right);
    const double cy = wafer_data::HalfSum(DrawRect.Top, DrawRect.Bottom);
    px = wafer_data::SaturatedPixel(wafer_data::RoundedPixel((x + OrgOffsetX) / ScaleX) + cx);
    py = wafer_data::SaturatedPixel(-static_cast<double>(wafer_data::RoundedPixel((y + OrgOffsetY) / ScaleY)) + cy);
    return true;
}

bool TWaferData::PixelToWafer(int px, int py, double& x, double& y) const
{
    if (!(ScaleX > 0.0) || !(ScaleY > 0.0)) {
        x = 0.0;
        y = 0.0;
        return false;
    }
    const double cx = (static_cast<double>(DrawRect.Left) + DrawRect.Right) / 2.0;
    const double cy = (static_cast<double>(DrawRect.Top) + DrawRect.Bottom) / 2.0;
    x = (px - cx) * ScaleX - OrgOffsetX;
    y = -(py - cy) * ScaleY - OrgOffsetY;
    return true;
}

bool TWaferData::GetDieRect(int column, int row, TRect& rect) const
{
    const TDieData& die = Items(row * CountX + column);
    WaferToPixel(die.X1, die.Y1, rect.Left, rect.Top);
    WaferToPixel(die.X2, die.Y2, rect.Right, rect.Bottom);
    return die.EnableFlag;
}

// The dies' edges are multiples of the pitch, so the die holding a point is
// one of the neighbours of its computed cell; those few are tested with the
// exact comparison, in the grid's order, so the first containing die is the
// one a walk over the whole grid would find.
int TWaferData::FindDieAt(double x, double y) const
{
    if (CountX < 1 || CountY < 1 || !(DiePitchX > 0.0) || !(DiePitchY > 0.0))
        return -1;
    const double ci = std::floor(x / DiePitchX) - StartX;
    const double cj = std::floor(y / DiePitchY) - StartY + 1;
    if (!(ci > -2.0 && ci < CountX + 1.0 && cj > -2.0 && cj < CountY + 1.0))
        return -1;
    const int i0 = static_cast<int>(ci);
    const int j0 = static_cast<int>(cj);
    for (int j = std::max(0, j0 - 1); j <= std::min(CountY - 1, j0 + 1); ++j) {
        for (int i = std::max(0, i0 - 1); i <= std::min(CountX - 1, i0 + 1); ++i) {
            const int index = j * CountX + i;
            if (index >= Count())
                return -1;
            const TDieData& die = dies_[static_cast<size_t>(index)];
            if (die.X1 <= x && x < die.X2 && die.Y2 <= y && y < die.Y1)
                return index;
        }
    }
    return -1;
}

int TWaferData::FindDieAt(double x, double y, TRect& rect) const
{
    const int index = FindDieAt(x, y);
    if (index >= 0)
        GetDieRect(index % CountX, index / CountX, rect);
    return index;
}

namespace wafer_data
{
// The circle of the inside test, worked out once for a drawing rectangle.
struct InsideCircle {
    double cx, cy, r2;
    explicit InsideCircle(const TRect& draw)
    {
        cx = static_cast<double>(Round((static_cast<double>(draw.Left) + draw.Right) / 2.0));
        cy = static_cast<double>(Round((static_cast<double>(draw.Top) + draw.Bottom) / 2.0));
        const int64_t w = std::llabs(static_cast<int64_t>(draw.Right) - draw.Left) + 1;
        const int64_t h = std::llabs(static_cast<int64_t>(draw.Bottom) - draw.Top) + 1;
        const double r = static_cast<double>(std::min(w, h) / 2) * 0.98;
        r2 = r * r;
    }
    [[nodiscard]] bool holds(int x, int y) const
    {
        const double dx = x - cx;
        const double dy = y - cy;
        return dx * dx + dy * dy < r2;
    }
    // Every corner strictly inside: one corner on or outside the circle puts the die out.
    [[nodiscard]] bool holds(const TRect& rect) const
    {
        return holds(rect.Left, rect.Top) && holds(rect.Left, rect.Bottom) && holds(rect.Right, rect.Top)
            && holds(rect.Right, rect.Bottom);
    }
};
} // namespace wafer_data

bool TWaferData::InsideWafer(const TRect& rect) const { return wafer_data::InsideCircle(DrawRect).holds(rect); }

bool TWaferData::Build(TWaferType waferType, const TRect& rect, double waferSize, double diePitchX, double diePitchY,
    double orgOffsetX, double orgOffsetY, double subDiePitchX, double subDiePitchY)
{
    WaferType = waferType;
    WaferSize = waferSize;
    DiePitchX = diePitchX;
    DiePitchY = diePitchY;
    OrgOffsetX = orgOffsetX;
    OrgOffsetY = orgOffsetY;
    SubDiePitchX = subDiePitchX;
    SubDiePitchY = subDiePitchY;
    SetDrawRect(rect);
    if (DiePitchX < 1.0 || DiePitchY < 1.0) {
        CountX = 0;
        CountY = 0;
    } else {
        if (!wafer_data::AxisCount(WaferSize, OrgOffsetX, DiePitchX, StartX, CountX)
            || !wafer_data::AxisCount(WaferSize, OrgOffsetY, DiePitchY, StartY, CountY)
            || (CountX > 0 && CountY > 0 && static_cast<int64_t>(CountX) * CountY > wafer_data::kMostDies)) {
            CountX = 0;
            CountY = 0;
            SubCountX = 0;
            SubCountY = 0;
            return false;
        }
        SubCountX = wafer_data::SubCount(DiePitchX, SubDiePitchX);
        SubCountY = wafer_data::SubCount(DiePitchY, SubDiePitchY);
    }
    if (CountX <= 0 || CountY <= 0) {
        CountX = 0;
        CountY = 0;
        SubCountX = 0;
        SubCountY = 0;
        return true;
    }
    try {
        SetCount(CountX * CountY);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const wafer_data::InsideCircle circle(DrawRect);
    // A die's edges and their pixels depend on its column or its row alone:
    // each is worked out once, not once for every die of its column or row.
    struct Edge {
        double low, high; // X1, X2 of a column; Y1, Y2 of a row
        int lowPixel, highPixel;
    };
    std::vector<Edge> columns(static_cast<size_t>(CountX)), rows(static_cast<size_t>(CountY));
    int unused = 0;
    for (int i = 0; i < CountX; ++i) {
        Edge& c = columns[static_cast<size_t>(i)];
        c.low = (StartX + i) * DiePitchX;
        c.high = c.low + DiePitchX;
        WaferToPixel(c.low, 0.0, c.lowPixel, unused);
        WaferToPixel(c.high, 0.0, c.highPixel, unused);
    }
    for (int j = 0; j < CountY; ++j) {
        Edge& r = rows[static_cast<size_t>(j)];
        r.low = (j + StartY) * DiePitchY;
        r.high = r.low - DiePitchY;
        WaferToPixel(0.0, r.low, unused, r.lowPixel);
        WaferToPixel(0.0, r.high, unused, r.highPixel);
    }
    for (int j = 0; j < CountY; ++j) {
        const Edge& r = rows[static_cast<size_t>(j)];
        for (int i = 0; i < CountX; ++i) {
            const Edge& c = columns[static_cast<size_t>(i)];
            TDieData& die = dies_[static_cast<size_t>(j * CountX + i)];
            die.X1 = c.low;
            die.Y1 = r.low;
            die.X2 = c.high;
            die.Y2 = r.high;
            die.EnableFlag = circle.holds(TRect { c.lowPixel, r.lowPixel, c.highPixel, r.highPixel });
            die.SelectFlag = false;
        }
    }
    return true;
}

void TWaferData::Rebuild()
{
    if (WaferSize > 0.0 && DiePitchX >= 0.0 && DiePitchY >= 0.0)
        Build(WaferType, DrawRect, WaferSize, DiePitchX, DiePitchY, OrgOffsetX, OrgOffsetY, SubDiePitchX,
            SubDiePitchY);
}

int TWaferData::ReduceAngle(int angle)
{
    if (std::abs(static_cast<int64_t>(angle)) >= 360)
        angle %= 360;
    if (angle < 0)
        angle += 360;
    return angle;
}

void TWaferData::Rotate(int angle)
{
    angle = ReduceAngle(angle);
    const int oldCountX = CountX;
    const int oldCountY = CountY;
    std::vector<bool> flags(static_cast<size_t>(std::max(0, oldCountX * oldCountY)));
    for (size_t k = 0; k < flags.size() && k < dies_.size(); ++k)
        flags[k] = dies_[k].EnableFlag;
    // The flag of old die (row, column), when it exists.
    const auto copyFrom = [&](int newIndex, int oldRow, int oldColumn) {
        if (oldRow < 0 || oldRow >= oldCountY || oldColumn < 0 || oldColumn >= oldCountX)
            return;
        const size_t k = static_cast<size_t>(oldRow * oldCountX + oldColumn);
        if (k < flags.size())
            dies_[static_cast<size_t>(newIndex)].EnableFlag = flags[k];
    };
    switch (angle) {
    case 90:
        Build(WaferType, DrawRect, WaferSize, DiePitchY, DiePitchX, -OrgOffsetY, OrgOffsetX, SubDiePitchY,
            SubDiePitchX);
        for (int j = 1; j < CountY; ++j)
            for (int i = 1; i < CountX; ++i)
                copyFrom(j * CountX + i, CountX - i, j - 1);
        break;
    case 180:
        Build(WaferType, DrawRect, WaferSize, DiePitchX, DiePitchY, -OrgOffsetX, -OrgOffsetY, SubDiePitchX,
            SubDiePitchY);
        for (int j = 2; j < CountY; ++j)
            for (int i = 0; i < CountX; ++i)
                copyFrom(j * CountX + i, CountY + 1 - j, CountX - 1 - i);
        break;
    case 270:
        Build(WaferType, DrawRect, WaferSize, DiePitchY, DiePitchX, OrgOffsetY, -OrgOffsetX, SubDiePitchY,
            SubDiePitchX);
        for (int j = 1; j < CountY; ++j)
            for (int i = 0; i <= CountX - 2; ++i)
                copyFrom(j * CountX + i, i + 1, CountY - j);
        break;
    default:
        break;
    }
    int side = static_cast<int>(OrientDirec) + angle / 90;
    if (side > 3)
        side -= 4;
    OrientDirec = static_cast<TOrientDirec>(side);
}
