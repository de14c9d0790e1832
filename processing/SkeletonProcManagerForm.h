#pragma once
// The auto bitmap generator ("Auto Bitmap Generator"): the settings with
// which the processing view turns the live image of the area it mills into
// the area's bitmap pattern, the brightness histogram of the last pattern
// with its threshold, and the request of a generation, once or at an
// interval while the view processes. The view does the generation and
// reports back through PatternGenerated.

#include <cstdint>
#include <vector>

#include <QColor>

#include "platform/vcl/Forms.h"

class QBarSet;
class QChart;
class QChartView;
class QObject;
class TCheckBox;
class TComboBox;
class TEdit;
class TKyrBtn;
class TKyrLabel;
class TTimer;

class TFormSkeletonProcManager : public TForm
{
    Q_OBJECT
public:
    explicit TFormSkeletonProcManager(QWidget* parent = nullptr);
    ~TFormSkeletonProcManager() override;

    // --- the state the processing view reads ---
    bool GenerateRequest = false;
    int32_t ThresholdValue = 128;
    bool AutoThreshold = false;
    bool GasGunControlEnabled = false;
    bool NoiseReduction = false;
    bool ExpandOutLine = false;
    bool FringeClipping = false;
    bool ReversePattern = false;
    bool MaskSpecifiedArea = false;
    // Percent of beam-on pixels of the last pattern, written by the view.
    double BeamOnPixelRatio = 0;
    // The view's area index where the interval generation started, -1 none.
    int32_t IntervalProcIndex = -1;

    [[nodiscard]] int GetAccumFrameCount() const;
    [[nodiscard]] int GetPreScanCount() const;
    [[nodiscard]] int GetNoiseReductionLevel() const;
    [[nodiscard]] int GetExpandOutLineSize() const;
    [[nodiscard]] int GetFringeClippingSize() const;
    // The target share of beam-on pixels; 10.0 when the text is no number.
    [[nodiscard]] double GetSelfProcEndTarget() const;
    // The beam-on share has fallen to the target or below.
    [[nodiscard]] bool IsSelfProcEndReached() const;

    // --- called by the processing view ---
    void PatternGenerated();
    // Limited to 0..255, stored and shown.
    void SetThresholdValue(int value);
    void SetAutoThreshold(bool value);
    void StopIntervalExec();
    // The histogram bars "Brightness": one count a grey level. The bars of
    // the levels that the pattern mills (below the threshold, from it up
    // reversed) stand out in the processed colour; a threshold outside
    // 0..255 marks none.
    void SetHistogram(const std::vector<double>& counts, int threshold = -1, bool reverse = false);
    // The colours of the bars on each side of the threshold.
    static QColor ProcessedBarColor();
    static QColor KeptBarColor();

    // --- controls ---
    TKyrBtn* KyrBtnMakeSkeletonProcPattern;
    TKyrBtn* KyrBtnIntervalExecSwitch;
    TEdit* EditIntervalTime;
    TTimer* TimerMakeSkeletonProcPattern;
    TEdit* EditThresholdVal;
    TKyrBtn* KyrBtnAutoThresholdVal;
    TComboBox* ComboBoxAccumFrameCount;
    TComboBox* ComboBoxPreScanCount;
    TCheckBox* CheckBoxGasGunControl;
    TCheckBox* CheckBoxNoiseReduction;
    TComboBox* ComboBoxNoiseReductionLevel;
    TCheckBox* CheckBoxFringeClipping;
    TComboBox* ComboBoxFringeClippingSize;
    TCheckBox* CheckBoxExpandOutLine;
    TComboBox* ComboBoxExpandOutLineSize;
    TCheckBox* CheckBoxReversePattern;
    TCheckBox* CheckBoxMaskSpecifiedArea;
    TKyrBtn* KyrBtnEditMaskArea;
    TKyrBtn* KyrBtnReadProcImageInfo;
    TCheckBox* CheckBoxSelfEndEnable;
    TEdit* EditSelfProcEndTarget;
    TKyrLabel* KyrLabeBeamOnPixelRatio;
    QChartView* ChartBrightness;

    // --- handlers ---
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void KyrBtnMakeSkeletonProcPatternClick(QObject* Sender);
    void KyrBtnIntervalExecSwitchClick(QObject* Sender);
    void EditIntervalTimeKeyPress(char& Key);
    void TimerMakeSkeletonProcPatternTimer();
    void EditThresholdValChange(QObject* Sender);
    void EditThresholdValKeyPress(char& Key);
    void KyrBtnAutoThresholdValClick(QObject* Sender);
    void CheckBoxClick(QObject* Sender);
    void KyrBtnEditMaskAreaClick(QObject* Sender);
    void KyrBtnReadProcImageInfoClick(QObject* Sender);
    void EditSelfProcEndTargetKeyPress(char& Key);

    // The chart's mouse, in chart-view pixels: a cursor line follows the
    // mouse over the plot, a click sets the threshold there.
    void ChartBrightnessMouseMove(int x, int y);
    void ChartBrightnessMouseDown(Qt::MouseButton button, int x, int y);
    void ChartBrightnessMouseUp(Qt::MouseButton button, int x, int y);
    // After each redraw both lines are forgotten and the threshold line is
    // drawn again at the threshold edit's value.
    void ChartBrightnessAfterDraw();
    // The lines' chart-view X positions, -1 for none.
    [[nodiscard]] int CursorLineX() const { return cursorLineX_; }
    [[nodiscard]] int ThresholdLineX() const { return thresholdLineX_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QChart* chart() const;
    [[nodiscard]] bool insidePlot(int x, int y) const;
    QBarSet* bars_ = nullptr;
    QWidget* overlay_ = nullptr;
    int cursorLineX_ = -1;
    int thresholdLineX_ = -1;
    int mouseDownX_ = -1;
};

extern TFormSkeletonProcManager* FormSkeletonProcManager;
