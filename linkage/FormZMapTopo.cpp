/*
 * Draws a height map as a square grid of coloured dots and shows the height under the mouse.
 * BtnDrawClick runs Apply, reads the grid settings, samples ZAt at each node, finds the height
 * range and only then colours the points, grouping them into one series per hue. Mouse moves over
 * the chart go through eventFilter to ShowZAt, which evaluates the same ZAt afresh. Heights come
 * from callbacks that may be unset, so each is tested before it is called.
 */
#include "linkage/FormZMapTopo.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QChart>
#include <QChartView>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QValueAxis>

#include "foundation/numeric/CheckedNumber.h"
#include "linkage/LabelledEdit.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

namespace
{
// Caption and edit take 84 pixels from x, which leaves room for the second pair at 92 and the
// button at 184.
TEdit* zmapTopoEdit(QWidget* parent, const char* name, const char* caption, const QString& text, int x)
{
    return LabelledEdit(parent, name, caption, QRect(x, 8, 34, 20), QRect(x + 34, 8, 50, 20), text);
}
} // namespace

TFormZMapTopo::TFormZMapTopo(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormZMapTopo"));
    setWindowTitle(QStringLiteral("ZMap"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    EditSize = zmapTopoEdit(this, "EditSize", "Size", FloatToStr(kDefaultSize), 4);
    EditDot = zmapTopoEdit(this, "EditDot", "Dot", QString::number(kDefaultSplit), 92);
    BtnDraw = new TButton(QStringLiteral("Draw"), this);
    BtnDraw->setObjectName(QStringLiteral("BtnDraw"));
    BtnDraw->setGeometry(184, 6, 60, 24);
    BtnDraw->OnClick = [this](QObject* s) { BtnDrawClick(s); };
    auto* z = new TLabel(this);
    z->setCaption(QStringLiteral("Z(mm)"));
    z->setGeometry(4, 34, 40, 20);
    LabelZpos = new TLabel(this);
    LabelZpos->setObjectName(QStringLiteral("LabelZpos"));
    LabelZpos->setGeometry(46, 34, 90, 20);
    LabelWidth = new TLabel(this);
    LabelWidth->setObjectName(QStringLiteral("LabelWidth"));
    LabelWidth->setGeometry(150, 34, 60, 20);
    LabelHeight = new TLabel(this);
    LabelHeight->setObjectName(QStringLiteral("LabelHeight"));
    LabelHeight->setGeometry(214, 34, 60, 20);

    auto* chart = new QChart();
    chart->legend()->hide();
    ChartTopo = new QChartView(chart, this);
    ChartTopo->setObjectName(QStringLiteral("ChartTopo"));
    ChartTopo->setMouseTracking(true);
    // Tracking delivers moves with no button held. The viewport receives the chart view's mouse
    // events, so the filter sits there.
    ChartTopo->viewport()->setMouseTracking(true);
    ChartTopo->viewport()->installEventFilter(this);
    ChartTopo->setGeometry(0, 58, 301, 322);
    resize(301, 380);
}

TFormZMapTopo::~TFormZMapTopo() = default;

// Converts a hue at full saturation and brightness to RGB. Each 60 degree sector holds one channel
// at 255 and one at 0 while the third ramps: hue 80 is sector 1 with f = 1/3, so q = 170 and the
// colour is (170, 255, 0). A hue outside 0 to 360 counts as 0.
QColor TFormZMapTopo::HueColour(double hue)
{
    if (hue >= 360.0 || hue < 0.0)
        hue = 0.0;
    const int sector = static_cast<int>(std::trunc(hue / 60.0));
    const double f = hue / 60.0 - sector;
    const int v = 255;
    const int p = 0;
    const int q = static_cast<int>(std::nearbyint((1.0 - f) * 255.0));
    const int t = static_cast<int>(std::nearbyint(f * 255.0));
    switch (sector) {
    case 0: return QColor(v, t, p);
    case 1: return QColor(q, v, p);
    case 2: return QColor(p, v, t);
    case 3: return QColor(p, q, v);
    case 4: return QColor(t, p, v);
    default: return QColor(v, p, q);
    }
}

int TFormZMapTopo::HueOf(double z, double zMin, double zMax)
{
    // A flat map has no range to spread: it is drawn at the top colour.
    const double h0 = std::fabs(zMax - zMin) < 1e-7 ? 120.0 : (z - zMin) * 120.0 / (zMax - zMin);
    // Rounds to a whole degree and shifts by 320 around the circle: the lowest point gets 320, the
    // middle (60) gets 20 and the highest (120) gets 80.
    return (static_cast<int>(std::trunc(h0 + 0.5)) + 320) % 360;
}

double TFormZMapTopo::ZAt(double x, double y) const
{
    // The plane alone, or 0 without one; the residual is added only for a surface type other than
    // 0.
    double z = PlaneZ ? PlaneZ(x, y) : 0.0;
    if (GetSurfaceType && GetSurfaceType() != 0 && ResidualZ)
        z += ResidualZ(x, y);
    return z;
}

void TFormZMapTopo::BtnDrawClick(QObject*)
{
    // Runs before the count is taken, so the drawing uses whatever it changes.
    if (Apply)
        Apply();
    // Three points are the least that fix a plane. With fewer, the earlier plot stays as it is.
    if (!GetDataNum || GetDataNum() < 3)
        return;
    int split = kDefaultSplit;
    // Unreadable text falls back to the last value drawn with.
    if (!TryStrToInt(EditDot->Text(), split))
        split = IeSplit;
    double size = kDefaultSize;
    if (!TryStrToCheckedFloat(EditSize->Text(), size, 1.0, kMillimetreLimit))
        size = ReSize;
    // Limits the grid to between 11 x 11 and 501 x 501 points; the edits are then rewritten with
    // the values really used.
    IeSplit = std::clamp(split, 10, 500);
    ReSize = std::max(size, 1.0);
    EditDot->setText(QString::number(IeSplit));
    EditSize->setText(FloatToStr(ReSize));
    // Size 100 with 50 splits gives a step of 2 and 51 x 51 = 2601 points, both edges included.
    const double step = ReSize / IeSplit;
    Points.clear();
    Points.reserve(static_cast<size_t>(IeSplit + 1) * static_cast<size_t>(IeSplit + 1));
    double zMin = 0.0, zMax = 0.0;
    for (int i = 0; i <= IeSplit; ++i) {
        for (int j = 0; j <= IeSplit; ++j) {
            const double x = i * step;
            const double y = j * step;
            const double z = ZAt(x, y);
            if (Points.empty()) {
                // The first point starts both limits; starting from 0 would stretch the range of a
                // map lying wholly above or below it.
                zMin = zMax = z;
            } else {
                zMin = std::min(zMin, z);
                zMax = std::max(zMax, z);
            }
            Points.push_back({ x, y, z, QColor() });
        }
    }
    // One plot per colour: a height range has at most 121 hues, so the
    // chart holds a few series of many points instead of one per point.
    std::map<int, QList<QPointF>> byHue;
    // A second pass, since a hue depends on the final range.
    for (TopoPoint& p : Points) {
        const int hue = HueOf(p.z, zMin, zMax);
        p.colour = HueColour(hue);
        byHue[hue] << QPointF(p.x, p.y);
    }
    QChart* chart = ChartTopo->chart();
    for (QScatterSeries* s : SeriesTopo) {
        // removeSeries hands ownership back to the caller, so the series must be deleted here.
        chart->removeSeries(s);
        delete s;
    }
    SeriesTopo.clear();
    for (auto& [hue, xy] : byHue) {
        auto* s = new QScatterSeries();
        s->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        s->setMarkerSize(3.0);
        s->setColor(HueColour(hue));
        s->setBorderColor(HueColour(hue));
        s->replace(xy);
        chart->addSeries(s);
        SeriesTopo.push_back(s);
    }
    // Default axes are built from the series present, so this follows the adding; both are then
    // set to span exactly 0 to ReSize.
    chart->createDefaultAxes();
    for (QAbstractAxis* axis : ChartTopo->chart()->axes())
        axis->setRange(0.0, ReSize);
    Drawn = true;
}

void TFormZMapTopo::ShowZAt(double x, double y)
{
    // Nothing is shown before the first drawing, when the chart has no axes to give the mouse
    // position a meaning.
    if (!Drawn || !GetDataNum || GetDataNum() < 3)
        return;
    ReZpos = ZAt(x, y);
    LabelZpos->setCaption(FloatToStr(ReZpos));
}

void TFormZMapTopo::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    LabelWidth->setCaption(QString::number(width()));
    LabelHeight->setCaption(QString::number(height()));
    // The top 58 pixels belong to the controls; a lower window gives the chart height 0, not a
    // negative one.
    if (ChartTopo)
        ChartTopo->setGeometry(0, 58, width(), std::max(0, height() - 58));
}

bool TFormZMapTopo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ChartTopo->viewport() && event->type() == QEvent::MouseMove) {
        // Goes from viewport pixel to scene, to chart, to axis values. The event is still passed
        // on afterwards.
        const QPointF at = ChartTopo->chart()->mapToValue(
            ChartTopo->chart()->mapFromScene(ChartTopo->mapToScene(static_cast<QMouseEvent*>(event)->position().toPoint())));
        ShowZAt(at.x(), at.y());
    }
    return TForm::eventFilter(watched, event);
}
