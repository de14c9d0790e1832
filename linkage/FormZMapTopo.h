#pragma once
// "ZMap": the topography of a Z map as a coloured point chart. The map that
// creates it hands it seven operations of its own, in this order: the surface
// type, the local blend height, the plane height, the residual height (the
// curved-surface term), the mean height, apply, and the point count. "Draw"
// samples a square grid of the plane plus, for a curved surface, the
// residual, coloured from magenta (lowest) through red and orange to
// yellow-green (highest); the mouse over the chart reads the height there.

#include <functional>
#include <vector>

#include <QColor>

#include "platform/vcl/Forms.h"

class QChart;
class QChartView;
class QScatterSeries;
class TButton;
class TEdit;
class TLabel;

class TFormZMapTopo : public TForm
{
    Q_OBJECT
public:
    static constexpr double kDefaultSize = 300.0;
    static constexpr int kDefaultSplit = 80;

    explicit TFormZMapTopo(QWidget* parent = nullptr);
    ~TFormZMapTopo() override;

    std::function<int()> GetSurfaceType;
    std::function<double(double X, double Y)> LocalBlendZ;
    std::function<double(double X, double Y)> PlaneZ;
    std::function<double(double X, double Y)> ResidualZ;
    std::function<double()> MeanZ;
    std::function<void()> Apply;
    std::function<int()> GetDataNum;

    QChartView* ChartTopo;
    // The plots of the last drawing, one per colour.
    std::vector<QScatterSeries*> SeriesTopo;
    TEdit* EditSize;
    TEdit* EditDot;
    TLabel* LabelZpos;
    TLabel* LabelWidth;
    TLabel* LabelHeight;
    TButton* BtnDraw;

    struct TopoPoint {
        double x;
        double y;
        double z;
        QColor colour;
    };
    // The points of the last drawing.
    std::vector<TopoPoint> Points;
    bool Drawn = false;
    double ReSize = kDefaultSize;
    int IeSplit = kDefaultSplit;
    double ReZpos = 0.0;

    void BtnDrawClick(QObject* Sender);
    // The height shown for a point of the chart (axis units); nothing before
    // a drawing.
    void ShowZAt(double x, double y);
    [[nodiscard]] double ZAt(double x, double y) const;
    // Hue (degrees) at saturation and value 1, components rounded from 255.
    [[nodiscard]] static QColor HueColour(double hue);
    // The hue of a height between the lowest and the highest.
    [[nodiscard]] static int HueOf(double z, double zMin, double zMax);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
