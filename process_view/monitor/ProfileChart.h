#pragma once
// The profile chart's curve from a projection profile: n column sums and,
// after them at values[n], the divisor (the number of rows summed).

#include <cstdint>

class QValueAxis;
class QXYSeries;

namespace profilechart
{

// The control hands back at most this many points.
inline constexpr int kMaxPoints = 4096;

// Replaces the curve by (i, values[i] / values[n]) and fits both axes to it;
// false, with the curve as it was, for no points, too many or a divisor of 0.
bool Show(QXYSeries* series, QValueAxis* x, QValueAxis* y, const int32_t* values, int n);

} // namespace profilechart
