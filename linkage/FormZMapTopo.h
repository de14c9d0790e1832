#pragma once
// The topography window of a Z map. The map that creates it hands it seven
// operations of its own, in this order: the surface type, the local blend
// height, the plane height, the residual height, the mean height, apply,
// and the point count. So far the window shows the point count and the mean
// height; its drawing of the surface comes with the wafer-linkage windows.

#include <functional>

#include "platform/vcl/Forms.h"

class QLabel;

class TFormZMapTopo : public TForm
{
    Q_OBJECT
public:
    explicit TFormZMapTopo(QWidget* parent = nullptr);

    std::function<int()> GetSurfaceType;
    std::function<double(double X, double Y)> LocalBlendZ;
    std::function<double(double X, double Y)> PlaneZ;
    std::function<double(double X, double Y)> ResidualZ;
    std::function<double()> MeanZ;
    std::function<void()> Apply;
    std::function<int()> GetDataNum;

    QLabel* LabelSummary;

    void FormShow(QObject* Sender) override;
};
