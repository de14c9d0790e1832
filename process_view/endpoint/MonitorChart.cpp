/*
 * Builds dark blue charts and copies the models' curves into them. Make gives the view, chart and
 * axes, AddSeries ties a series to both axes, Show replaces its points and ApplyAxis sets a range.
 * Show must come before an automatic ApplyAxis, because that range is read from the points already
 * in the chart.
 */
#include "process_view/endpoint/MonitorChart.h"

#include <algorithm>

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

namespace monitorchart
{

// Chart holds plain pointers: the view belongs to parent and owns the chart, which takes the axes
// at addAxis.
Chart Make(QWidget* parent, const char* name, const QRect& geometry)
{
    Chart c;
    c.chart = new QChart();
    c.chart->setBackgroundBrush(QColor(0, 0, 128));
    c.chart->setPlotAreaBackgroundVisible(false);
    c.chart->setMargins(QMargins(2, 2, 2, 2));
    c.chart->legend()->setLabelColor(Qt::white);
    c.chart->setTitleBrush(Qt::white);
    c.view = new QChartView(c.chart, parent);
    c.view->setObjectName(QString::fromLatin1(name));
    c.view->setGeometry(geometry);
    c.bottom = new QValueAxis();
    c.left = new QValueAxis();
    for (QValueAxis* a : { c.bottom, c.left }) {
        a->setLabelsColor(Qt::white);
        a->setLinePenColor(Qt::white);
        a->setGridLineColor(QColor(64, 64, 160));
        a->setTitleBrush(Qt::white);
    }
    c.chart->addAxis(c.bottom, Qt::AlignBottom);
    c.chart->addAxis(c.left, Qt::AlignLeft);
    return c;
}

// width is used for a line alone; with pointSize above 0 it is ignored.
QXYSeries* AddSeries(const Chart& chart, const char* name, const QString& title, const QColor& color, int width,
    int pointSize)
{
    QXYSeries* s = nullptr;
    if (pointSize > 0) {
        auto* points = new QScatterSeries();
        points->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        points->setMarkerSize(pointSize);
        points->setBorderColor(color);
        s = points;
    } else {
        s = new QLineSeries();
        QPen pen(color);
        pen.setWidth(width);
        s->setPen(pen);
    }
    s->setObjectName(QString::fromLatin1(name));
    s->setName(title);
    s->setColor(color);
    // A series must be in the chart before it can be attached to the chart's axes.
    chart.chart->addSeries(s);
    s->attachAxis(chart.bottom);
    s->attachAxis(chart.left);
    return s;
}

void Show(QXYSeries* series, const thickness::Series& points)
{
    QList<QPointF> list;
    list.reserve(static_cast<qsizetype>(points.size()));
    for (const thickness::Point& p : points)
        list.append(QPointF(p.x, p.y));
    series->replace(list);
}

void Show(QXYSeries* series, const std::vector<QPointF>& points)
{
    series->replace(QList<QPointF>(points.begin(), points.end()));
}

void ApplyAxis(const Chart& chart, QValueAxis* axis, const thickness::Axis& limits)
{
    if (!limits.automatic) {
        axis->setRange(limits.min, limits.max);
        return;
    }
    const bool horizontal = axis == chart.bottom;
    // Starting the wrong way round makes lo > hi mean that no visible series had a point; the axis
    // then keeps its range.
    double lo = 1e300, hi = -1e300;
    for (QAbstractSeries* a : chart.chart->series()) {
        const auto* s = qobject_cast<QXYSeries*>(a);
        if (!s || !s->isVisible())
            continue;
        for (const QPointF& p : s->points()) {
            const double v = horizontal ? p.x() : p.y();
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    if (lo > hi)
        return;
    // Equal values would give a range of no length, so a flat curve at 5 is shown from 4 to 6.
    if (hi - lo < 1e-9) {
        lo -= 1.0;
        hi += 1.0;
    }
    axis->setRange(lo, hi);
}

// The brightness range also counts points outside fromTime to toTime.
void ShowEndPointCurve(
    const Chart& chart, QXYSeries* series, const std::vector<QPointF>& curve, double fromTime, double toTime)
{
    Show(series, curve);
    chart.bottom->setRange(fromTime, toTime);
    ApplyAxis(chart, chart.left, thickness::Axis { 0.0, 0.0, true });
}

} // namespace monitorchart
