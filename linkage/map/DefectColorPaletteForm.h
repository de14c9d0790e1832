#pragma once
// "Color Palette": the size and class ranges and colours of the defect map,
// edited beside histograms of the wafer's defect sizes and classes, each bar
// coloured by the range it falls in.

#include <array>
#include <vector>

#include <QColor>

#include "platform/vcl/Forms.h"

class QChart;
class QChartView;
class QLineSeries;
class QTabWidget;
class Table;
class TEdit;
class TPanel;
class TButton;
class TFormColorPalette;
class TUpDown;

// One histogram's bins.
struct TChartData {
    double MinValue = 0.0;
    double MaxValue = 255.0;
    int BinCount = 16;
    std::vector<double> Bins = std::vector<double>(16, 0.0);
};

class TFormColorPalette : public TForm
{
    Q_OBJECT
public:
    explicit TFormColorPalette(QWidget* parent = nullptr);

    static constexpr int kSizeBins = 64;
    static constexpr int kClassBins = 256;
    // The size bin of a size in the window starting at minimum with bins of
    // width w (halves to even); outside 0 .. 63 the size is not counted.
    [[nodiscard]] static int SizeBin(double size, double minimum, double width);
    // The class bin: the class number held within 0 .. 255.
    [[nodiscard]] static int ClassBin(int classNumber);

    QTabWidget* PageControl;
    TEdit* EditSizeMin;
    TEdit* EditSizeMax;
    // The window's up-downs (0 .. 999 and 1 .. 1000) and, between them, the
    // scroll arrows that move the window by half its width.
    TUpDown* UpDownSizeMin;
    TUpDown* UpDownSizeMax;
    TUpDown* UpDownScroll;
    std::array<TPanel*, 5> PaletteSize {};
    std::array<TEdit*, 5> EditSizeA {};
    std::array<TEdit*, 5> EditSizeB {};
    std::array<TPanel*, 5> PaletteClass {};
    std::array<TEdit*, 5> EditClassA {};
    std::array<TEdit*, 5> EditClassB {};
    QChartView* ChartSize;
    QChartView* ChartClass;
    TButton* OKBtn;
    TButton* CancelBtn;
    TChartData SizeData;
    TChartData ClassData;
    // The bar colours as last coloured (one per bin).
    std::vector<QColor> SizeColors;
    std::vector<QColor> ClassColors;

    // Builds both histograms from the defect table and colours them.
    void SetData(Table* defects);
    void BuildSizeHistogram();
    void ColorHistograms();
    // One click of the scroll arrows: the size window moves by half its width.
    void ScrollWindow(bool up);
    // Enter in or leaving a window edit: its text written back, the window
    // checked and the histogram rebuilt; a text that is no number is refused
    // with a message and the former text comes back.
    void WindowEditDone(TEdit* edit);
    // The mouse released over a window up-down: the window checked and the
    // histogram rebuilt.
    void WindowUpDownReleased();
    // Enter in a bound edit: its text written back formatted, or the former
    // text restored with a message.
    void SizeBoundDone(TEdit* edit);
    void ClassBoundDone(TEdit* edit);
    // A click on a colour panel: the colour dialog; on OK the panel takes
    // the chosen colour and both histograms are recoloured.
    void PaletteClick(TPanel* panel);
    // A click in a chart's plot area at this chart value: the bound edit of
    // that page that has the focus takes it.
    void ChartClick(bool sizeChart, double value);
    // A bound's text set by the program; the text an error brings back.
    static void SetBoundText(TEdit* edit, const QString& text);
    void setPanelColor(TPanel* panel, const QColor& colour);
    [[nodiscard]] static QColor panelColor(const TPanel* panel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void colorSeries(QLineSeries* series, const TChartData& data, const std::array<TEdit*, 5>& a,
        const std::array<TEdit*, 5>& b, const std::array<TPanel*, 5>& panels, std::vector<QColor>& out);
    bool boundDone(TEdit* edit, bool integer);
    // The window on the chart's bottom axis, the up-downs and the histogram.
    void applyWindow(int lo, int hi);
    void colorSize();
    void colorClass();
    // An error box is up: the focus it takes does not check the edit again.
    bool checking_ = false;

    Table* defects_ = nullptr;
    std::vector<std::pair<double, int>> values_; // (larger size, class) per defect
    QChart* sizeChart_ = nullptr;
    QChart* classChart_ = nullptr;
    QLineSeries* sizeSeries_ = nullptr;
    QLineSeries* classSeries_ = nullptr;
};
