#pragma once
// "Image Editting": the intensity histogram of a screen's live image, with
// two handles that stretch the displayed intensity range and a display
// gamma. Range and gamma go to the screen's scan control, which shows its
// image through them. The main window and the side panel set the large
// viewer's default contrast through it when they are shown.

#include <cstdint>
#include <vector>

#include <QWidget>

#include "platform/vcl/Forms.h"

class TGroupBox;
class TKyrBtn;
class TKyrLabel;
class TPageControl;
class TShape;
class TSpeedButton;
class TTabSheet;
class TTrackBar;
class TAxScanForm;

// One bar of the chart: its centre, its height and its colour.
struct TBrightBar {
    double x = 0.0;
    double height = 0.0;
    TColor color = 0;
};

// The bars of a 65536-count histogram: one bar per 512 intensities at
// x = 257, 769, ..., 64769 with the running sum before it (the count at the
// bar's own boundary intensity starts the next sum and is not shown); max
// is the tallest bar between x 512 and 65023.
struct TBrightBars {
    std::vector<TBrightBar> bars;
    double max = 0.0;
};
void MakeBrightBars(const uint32_t* counts, TBrightBars& out);

// The chart: a fixed bottom axis, a left axis and the bars, painted.
class TBrightnessChartView : public QWidget
{
    Q_OBJECT
public:
    explicit TBrightnessChartView(QWidget* parent = nullptr);

    double BottomMin = 0.0;
    double BottomMax = 65535.0;
    double LeftMax = 10000.0;
    std::vector<TBrightBar> Bars;

    // Where a value of the bottom axis lies on the widget, and back.
    [[nodiscard]] int XScreen(double value) const;
    [[nodiscard]] double XValue(int x) const;
    [[nodiscard]] QRect PlotArea() const;
    // Bars from lo to hi get the colour.
    void ColorBars(double lo, double hi, TColor color);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TFormBrightnessChart : public TForm
{
    Q_OBJECT
public:
    explicit TFormBrightnessChart(QWidget* parent = nullptr);

    TPageControl* PageControl;
    TTabSheet* TabSheet_Chart;
    TSpeedButton* BtnReadHistogram;
    TSpeedButton* BtnReset;
    TBrightnessChartView* ChartBrightness;
    TShape* ShapeLower;
    TShape* ShapeUpper;
    TGroupBox* GroupBox_TargetMonitor;
    TKyrBtn* KyrBtnMainScreen;
    TKyrBtn* KyrBtnSubScreen;
    TGroupBox* GroupBox_Gamma;
    TTrackBar* TrackBarGamma;
    TKyrLabel* KyrLabelGamma;

    std::vector<uint32_t> Histogram; // 65536 counts
    double LowerLevel = 0.0;
    double UpperLevel = 65535.0;
    double Gamma = 1.0;
    double DefaultGainFactor = 2.0;

    void FormShow(QObject* Sender) override;
    void BtnReadHistogramClick(QObject* Sender);
    void BtnResetClick(QObject* Sender);
    void TrackBarGammaChange(QObject* Sender);
    // The default contrast of the large viewer's board (0 or 1).
    void SetDefaultGain(int board, double factor);

    // A handle moved to its new left edge by a drag.
    void ShapeLowerMoved(int left);
    void ShapeUpperMoved(int left);

    // 1 or 0; the screen the level operations go to.
    [[nodiscard]] int TargetScreen() const;
    // The level operation as the control receives it.
    [[nodiscard]] double GainPercent() const;
    [[nodiscard]] double OffsetPercent() const;
    // Sends the levels and gamma to the target screen's control.
    void SendLevels();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] TAxScanForm* targetControl() const;
    void resetChartLevels();
    void placeHandle(TShape* shape, double level);
    void recolor();
    bool dragging_ = false;
};

extern TFormBrightnessChart* FormBrightnessChart;
