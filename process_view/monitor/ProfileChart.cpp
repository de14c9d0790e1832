/*
 * Scales a profile by the divisor stored behind its values and refuses bad input before the series
 * or an axis is touched.
 */
#include "process_view/monitor/ProfileChart.h"

#include <algorithm>

#include <QList>
#include <QPointF>
#include <QValueAxis>
#include <QXYSeries>

namespace profilechart
{

bool Show(QXYSeries* series, QValueAxis* x, QValueAxis* y, const int32_t* values, int n)
{
    // A divisor of 0 would make every point infinite.
    if (!series || n <= 0 || n > kMaxPoints || values[n] == 0)
        return false;
    const double divisor = values[n];
    QList<QPointF> points;
    points.reserve(n);
    double lo = values[0] / divisor;
    double hi = lo;
    for (int i = 0; i < n; ++i) {
        const double v = values[i] / divisor;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        points.append(QPointF(i, v));
    }
    series->replace(points);
    if (x)
        x->setRange(0.0, n);
    // A flat curve would leave the axis no height, so it gets one unit: all points at 0.5 show 0.5
    // to 1.5.
    if (y)
        y->setRange(lo, hi > lo ? hi : lo + 1.0);
    return true;
}

} // namespace profilechart
