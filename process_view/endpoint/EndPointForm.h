#pragma once
// The brightness monitor. While an area is milled it samples a brightness
// ten times a second and draws it against time beside a reference curve of
// an earlier run kept in "EndPointBase.db", so that the operator sees the
// end point by comparison. It restricts the ACB and the measurement to a
// rectangle of the processing area and sets the frames the scan control
// averages. The curve and its time axes live in endpoint::BrightnessSampler;
// the charts (its own and the processing view's small copy) only show them.

#include <memory>

#include <QRect>

#include "platform/vcl/Forms.h"
#include "process_view/endpoint/EndPointModel.h"
#include "process_view/endpoint/MonitorChart.h"

class QXYSeries;
class TComboBox;
class TKyrBtn;
class TTimer;

class TFormEndPoint : public TForm
{
    Q_OBJECT
public:
    explicit TFormEndPoint(QWidget* parent = nullptr);
    ~TFormEndPoint() override;

    // Left, top, right, bottom in image pixels.
    QRect MonitoringArea { QPoint(0, 0), QPoint(10, 10) };
    endpoint::BrightnessSampler Sampler;
    int& SampleCount = Sampler.SampleCount;
    int& SkipCount = Sampler.SkipCount;
    bool TablesOpened = false;
    endpoint::EndPointTables Tables;
    // The reference curve as last read from its table.
    std::vector<QPointF> Reference;

    TKyrBtn* BtnStart = nullptr;
    TKyrBtn* BtnDispRef = nullptr;
    TKyrBtn* BtnSaveRef = nullptr;
    TKyrBtn* KyrBtnAcb = nullptr;
    TComboBox* ComboBoxFrameCount = nullptr;
    TKyrBtn* KyrBtnChangeMonitoringArea = nullptr;
    TTimer* TimerSampBright = nullptr;
    monitorchart::Chart DBChartEndPoint;
    QXYSeries* SeriesBase = nullptr;
    QXYSeries* SeriesTemp = nullptr;

    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;

    // Opens or makes both tables (a damaged one is kept as "<name>.bad").
    void OpenEndPointTables();
    void StartMonitoringArea(int left, int top, int right, int bottom);
    void StopMonitoring();
    void PauseSampling();
    void ResumeSampling();
    void SetMonitoringArea(int x1, int y1, int x2, int y2);
    // The frames chosen in ComboBoxFrameCount.
    [[nodiscard]] int FrameCount() const;

    void BtnStartClick(QObject* Sender);
    void BtnDispRefClick(QObject* Sender);
    void BtnSaveRefClick(QObject* Sender);
    void KyrBtnAcbClick(QObject* Sender);
    void ComboBoxFrameCountChange(QObject* Sender);
    void KyrBtnChangeMonitoringAreaClick(QObject* Sender);
    void TimerSampBrightTimer();
    // Both charts show the sampling curve and follow its time axes.
    void ShowCurves();
    // The rectangle (left, top, width, height) measured and given to the ACB.
    [[nodiscard]] QRect MeasuredRect() const { return measured_; }

private:

    [[nodiscard]] double sampleValue();
    QRect measured_;
};

extern TFormEndPoint* FormEndPoint;
