#pragma once
// The charts of the thickness and brightness monitors: dark blue with white
// axes, showing series kept by the monitors' models. A chart here only
// draws; the numbers stay in the model.

#include <vector>

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QString>

#include "process_view/endpoint/ThicknessModel.h"

class QWidget;
class QChart;
class QChartView;
class QValueAxis;
class QXYSeries;
class QAbstractSeries;

namespace monitorchart
{

// A chart view with its two value axes (bottom and left).
struct Chart {
    QChartView* view = nullptr;
    QChart* chart = nullptr;
    QValueAxis* bottom = nullptr;
    QValueAxis* left = nullptr;
};
[[nodiscard]] Chart Make(QWidget* parent, const char* name, const QRect& geometry);

// A line (or, with pointSize > 0, square points of that size) on both axes.
QXYSeries* AddSeries(const Chart& chart, const char* name, const QString& title, const QColor& color, int width,
    int pointSize = 0);

void Show(QXYSeries* series, const thickness::Series& points);
void Show(QXYSeries* series, const std::vector<QPointF>& points);
// Fixed limits, or, when automatic, the range of the points of the chart's
// series along that axis.
void ApplyAxis(const Chart& chart, QValueAxis* axis, const thickness::Axis& limits);
// The end-point monitor's sampled curve on its chart: the time axis from
// fromTime to toTime (seconds), the brightness axis fitted to what is shown.
void ShowEndPointCurve(
    const Chart& chart, QXYSeries* series, const std::vector<QPointF>& curve, double fromTime, double toTime);

} // namespace monitorchart
