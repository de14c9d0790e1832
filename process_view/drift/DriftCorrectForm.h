#pragma once
// The drift-correction window and its engine. A reference mark milled beside
// the work (a small spot) is imaged in a small reference window; every later
// measurement finds the mark again and moves the processing view's drift
// offset by the difference, so every later scan follows the specimen. The
// engine runs as a step machine on Timer_DriftCorrect whose Tag is the step:
// 1 to 30 for the spot mark, 100 to 120 for the line mark, 16 when done,
// -1 when failed. It also keeps the parameter record and the reference and
// their files.

#include <array>
#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QPoint>
#include <QString>
#include <opencv2/core.hpp>

#include "process_view/drift/DriftAnalysis.h"

#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Forms.h"

// The drift-correction settings (section "DRIFT_CORRECT"); the values are
// those the window starts with.
struct TDriftParam {
    int32_t SpotBeam = 10;
    int32_t SpotSize = 6;
    double RefDwell = 32.0;
    int32_t CalcSize = 80;
    bool AutoContrast = true;
    double ThreshRatio = 30.0;
    double MaxDiffUm = 0.1;
    double MaxDiffDot = 5.0;
    int32_t AcbTarget = 60;
    bool ExpReduceFilter = false;
    int32_t LineBeamTime = 15;
    int32_t LineHeight = 1;
    int32_t LineExpand = 10;
    int32_t LineLeft = 0;
    int32_t LineTop = 0;
    int32_t LineRight = 0;
    int32_t LineBottom = 0;
    double LineMaxAngle = 5.0;
    double LineMaxDiff = 20.0;
    int32_t TiltStep = 5;
    bool UseChangeBeam = false;
    double ChangeLimitCurrent = 3000.0;
    uint8_t SubScanCondButton = 1;

    bool operator==(const TDriftParam&) const = default;
};

// The drift reference (section "DRIFT_STATUS").
struct TDriftState {
    double BestRatio = 5.0;
    int32_t CenterX = 0;
    int32_t CenterY = 0;
    double OriginX = 0.0;
    double OriginY = 0.0;
    double SavedContrast = 5.0;
    double LineWide = 0.0;

    bool operator==(const TDriftState&) const = default;
};

class TTimer;
class TAxScanForm;
class QTabWidget;
class QPainter;
class TPanel;
class TPaintBox;
class TLabel;
class TKyrBtn;
class TGroupBox;
class TTrackBar;
class TCheckBox;
class TNumEdit;
class TRadioGroup;
class TSpinEdit;
class TComboBox;
class TMLineCtrl;
class QChartView;

class TFormDriftCorrect : public TForm
{
    Q_OBJECT
public:
    explicit TFormDriftCorrect(QWidget* parent = nullptr);
    ~TFormDriftCorrect() override;

    // Reads every key of "DRIFT_CORRECT" from the file (an empty name: the
    // common "ProcessView.Ini"), missing keys taking their defaults. A value
    // that is no number leaves the record as it was and raises
    // EProcFileError naming file, section and key.
    void LoadParameters(const QString& fileName);

    TDriftParam Param;

    // Writes every key of "DRIFT_CORRECT" (an empty name: the common
    // "ProcessView.Ini"); EProcFileError when the file cannot be written.
    void SaveParameters(const QString& fileName);
    // The drift reference to and from section "DRIFT_STATUS". Loading takes
    // the reference (missing keys take their defaults) and marks it as
    // existing; the saved contrast stays the window's own.
    void SaveDriftStatus(const QString& fileName);
    void LoadDriftStatus(const QString& fileName);
    void GetDriftState(TDriftState& state) const;
    void SetDriftState(const TDriftState& state);
    double FBestRatio = 5.0;
    int32_t FCenterX = 0;
    int32_t FCenterY = 0;
    double FOriginX = 0.0;
    double FOriginY = 0.0;
    double FSavedContrast = 5.0;
    double FLineWide = 0.0;
    bool FRefExists = false;
    // The reference window: its side and top-left image pixel, which the
    // processing view frames on its image.
    int32_t FRefImageSize = 100;
    int32_t FRefLeft = 0;
    int32_t FRefTop = 0;
    // Replaces the whole parameter record.
    void SetParameters(const TDriftParam& p);

    // Its step machine (100 ms): processing starts it at step 0 for a drift
    // scan and reads the end step 16 and the result; the mark kind (0 spot,
    // 1 line) chooses the processing view's interval and switch.
    TTimer* Timer_DriftCorrect = nullptr;
    bool FLastOk = false;
    uint8_t FMarkKind = 0;

    // Scan-DAC steps per image pixel in X (4 with the 12-bit, 64 with the 16-bit board).
    [[nodiscard]] int32_t DacStepX() const { return dacStepX_; }
    void SetDacStepX(int32_t value);

    // ---------------------------------------------------------------- placing the mark
    // The mark centre in image pixels from the image centre (Y up), kept so
    // that the reference window stays inside the image; a reference image
    // larger than 100 pixels shrinks instead.
    void SetCenterX(int32_t x);
    void SetCenterY(int32_t y);
    void SetRefImageSize(int32_t n);
    void SetRefPixelStep(int32_t s) { FRefPixelStep = s; }
    void SetLineRect(const QPoint& a, const QPoint& b);
    [[nodiscard]] int32_t GetTiltStep() const { return Param.TiltStep; }
    // The largest drift (display pixels) accepted by one measurement.
    [[nodiscard]] double GetDriftLimitDots() const;
    int32_t FRefW = 100;
    int32_t FRefH = 100;
    int32_t FCalcMargin = 0;
    int32_t FRefPixelStep = 4;

    // ---------------------------------------------------------------- contrast data
    // Reads "KYRACBData.INI" (an empty name: the one of the common data
    // location); a damaged file is reported once and the values read stay.
    void LoadAcbData(const QString& fileName = QString());
    // One step of the detector contrast towards the grey target.
    void AdjustContrast(int32_t target, double average);
    [[nodiscard]] bool CheckContrast();
    [[nodiscard]] float ContrastStep(int error) const { return FContrastTable[static_cast<size_t>(error + 255)]; }
    int32_t FAdjustCount = 0;
    std::array<float, 100> FAdjustBrightness {};
    std::array<float, 100> FAdjustFactor {};
    std::array<float, 511> FContrastTable {};
    int32_t FVeryGoodPoint = 80;
    int32_t FGoodPoint = 70;
    float FSlowlyK = 0.5f;

    // ---------------------------------------------------------------- the engine
    // One step of the sequence (the timer's handler).
    void Timer_DriftCorrectTimer();
    void ExposeSpotMark();
    void AcquireReferenceImage();
    void StartAcbScan();
    void SmoothReferenceImage();
    void MakeHistogram(bool show);
    void Binarize(int32_t t, int32_t size);
    [[nodiscard]] bool FindThresholdRange(int32_t size);
    [[nodiscard]] int32_t GetAdaptiveThreshold(int32_t size) const;
    [[nodiscard]] bool FindReferenceSpot(int32_t size);
    [[nodiscard]] bool MeasureSpot(int32_t size, double& x, double& y);
    void SaveAndZeroBrightness();
    void RestoreBrightness();
    void LogDriftResult(const QString& prefix, const QString& message, double dx, double dy);

    // ---------------------------------------------------------------- the line mark
    // A short horizontal line milled across the reference window; its two
    // edges give the vertical drift (and with two segments the horizontal).
    // The rectangle of the line in image pixels, kept in the parameter record.
    void UpdateLineMarkRect();
    void ExposeLineMark();
    // The line's centre relative to the reference window's centre (display
    // pixels); false when no line is found or its edges are out of limits.
    [[nodiscard]] bool MeasureLine(double& x, double& y);
    // The measurement lines of "Program\Drift\DriftLineData.Ini": line 0
    // gives the settings of the mark's segment, line 1 of the second one.
    // At creation a file without lines gets the default lines.
    void LoadLineData(bool makeDefaults);
    void KyrBtn_LoadLineDataClick(QObject* Sender);
    std::unique_ptr<TMLineCtrl> LineCtrl;

    // ---------------------------------------------------------------- after a lowered magnification
    // The last good reference picture as a bitmap: for a flat stage as both
    // the flat and the tilt template, else as the tilt template.
    void SaveTemplate(const cv::Mat& picture);
    [[nodiscard]] QString GetTemplateFileName() const;
    // Finds the shrunk template in the reference window (ratio: the mark's
    // size now over its size in the template); the match relative to the
    // window's centre in display pixels.
    [[nodiscard]] bool MatchPattern(const QString& file, double& x, double& y, double ratio);
    // The reference window taken through the spot filter of the
    // magnification ratio instead of the plain smoothing.
    void FilterSpotImage();
    // The picture the analysis measures in: the reference window as imaged
    // (shown in the diagnostic area as Image_OrginalBitmap).
    cv::Mat FRefPicture;
    driftanalysis::Histogram FHistogram {};
    driftanalysis::Histogram FAccumHist {};
    driftanalysis::BinImage FBinImage {};
    int32_t FLowThresh = 0;
    int32_t FHighThresh = 0;
    int32_t FMidThresh = 0;
    uint8_t FLineTwoEdge = 0;
    double FLastDriftX = 0.0;
    double FLastDriftY = 0.0;
    int32_t FMeasureCount = 0;
    int32_t FRetryCount = 0;
    int32_t FRefMagIndex = -1;
    bool FMagChanged = false;
    double FMagRatio = 1.0;
    uint8_t FSavedCondIndex = 16;
    int32_t FContrastWait = 500;
    double FSavedBrightness = 0.0;
    bool FBrightnessSaved = false;
    QDateTime FStartTime;
    double FStartDotX = 0.0;
    double FStartDotY = 0.0;
    // The drift data text: a header and one row per accepted measurement.
    QByteArray FDriftCsv;
    int32_t FLineW = 0;
    int32_t FLineH = 0;
    // The milling time (s) and repetitions of the last mark, for the progress.
    int32_t FSpotTime = 0;
    int32_t FSpotRepeat = 1;
    QDateTime FSpotStart;

    // ---------------------------------------------------------------- the window
    // Pages "Reference", "Parameter", "Parameter2" and "Else" over the
    // parameter record, and for service users (levels 3 and 4) a
    // diagnostic area with the reference picture and its histogram.
    void FormShow(QObject* Sender) override;
    // The record shown in the edits.
    void ShowParameters();
    // A numeric edit that still has the focus is committed (its exit
    // handler runs) before a save, a page change or a close.
    void CommitFocusedEdit();
    // The window sees its controls' keys first: Enter moves the focus to the
    // next control in tab order (leaving an edit applies its value) and is
    // swallowed; other keys pass.
    void FormKeyPress(char& Key);
    QTabWidget* PageControl_DriftCorrect = nullptr;
    QWidget* TabSheet_RefDisp = nullptr;
    QWidget* TabSheet_Parameter = nullptr;
    QWidget* TabSheet_ParameterLine = nullptr;
    QWidget* TabSheet_ParameterElse = nullptr;
    TPanel* Panel_CalcArea = nullptr;
    TPanel* Panel_DriftParameter = nullptr;
    TPanel* Panel_DriftParameterLine = nullptr;
    TPaintBox* PaintBox_CalcResults = nullptr;
    TLabel* Label_CurrenThresh = nullptr;
    TLabel* Label_CenterDisp = nullptr;
    TKyrBtn* KyrBtn_SaveDriftData = nullptr;
    TGroupBox* GroupBoxClippingRatio = nullptr;
    TTrackBar* TrackBarClippingRatio = nullptr;
    TLabel* LabelClippingRatio = nullptr;
    TCheckBox* CheckBox_MagDownPattern = nullptr;
    TNumEdit* NumEdit_SpotBeam = nullptr;
    TNumEdit* NumEdit_RefDwellTime = nullptr;
    TNumEdit* NumEdit_CalcSize = nullptr;
    TNumEdit* NumEdit_ThreshRatio = nullptr;
    TNumEdit* NumEdit_MaxDiffUm = nullptr;
    TNumEdit* NumEdit_MaxDiffDot = nullptr;
    TNumEdit* NumEdit_ContrastTarget = nullptr;
    TNumEdit* NumEdit_SpotSize = nullptr;
    TCheckBox* CkBox_AutoCont = nullptr;
    TKyrBtn* KyrBtn_ParameterSave = nullptr;
    TKyrBtn* KyrBtn_ParameterSaveAs = nullptr;
    TNumEdit* NumEditl_LineBeam = nullptr;
    TNumEdit* NumEdit_LineHeight = nullptr;
    TNumEdit* NumEdit_LineExpand = nullptr;
    TNumEdit* NumEdit_MaxAngle = nullptr;
    TNumEdit* NumEdit_MaxDifference = nullptr;
    TRadioGroup* RdGroup_TiltStep = nullptr;
    TKyrBtn* KyrBtn_LoadLineData = nullptr;
    TKyrBtn* KyrBtn_Profile = nullptr;
    TLabel* Label_ProcessTimerInt = nullptr;
    TSpinEdit* SpinEdit_ProcessTimerInt = nullptr;
    TLabel* Label_CotrastSetWaitTime = nullptr;
    TSpinEdit* SpinEditl_CotrastSetWaitTime = nullptr;
    TCheckBox* CheckBox_UseSubBeamCondition = nullptr;
    TNumEdit* NumEdit_ChangeLimitCurrent = nullptr;
    TComboBox* CbBox_SubCondName = nullptr;
    TCheckBox* CheckBox_RefFrameAccumScan = nullptr;
    TSpinEdit* SpinEdit_FramAccumCount = nullptr;
    TLabel* Label_AccumTest = nullptr;
    TCheckBox* CheckBox_UseSmooth = nullptr;
    TPanel* Panel_Bitmap = nullptr;
    TPaintBox* PaintBox_OrginalBitmap = nullptr;
    TPaintBox* PaintBox_BinBitmap = nullptr;
    TPanel* Panel_Histogram = nullptr;
    // The diagnostic buttons, run by hand on the reference window.
    TKyrBtn* KyrBtn_GetOrigin = nullptr;
    TKyrBtn* KyrBtn_GetMedian = nullptr;
    TKyrBtn* KyrBtn_EdgeTrace = nullptr;
    TKyrBtn* KyrBtn_Save = nullptr;
    TKyrBtn* KyrBtn_GetHistogram = nullptr;
    TKyrBtn* KyrBtn_GetThreshRange = nullptr;
    TSpinEdit* SpinEdit_Thresh = nullptr;
    TLabel* Label_LowThresh = nullptr;
    TLabel* Label_HighThresh = nullptr;
    TLabel* Label_MidThresh = nullptr;
    TLabel* Label_BestRatio = nullptr;
    TLabel* Label_TargetCout = nullptr;
    TLabel* Label_OnCount = nullptr;
    // The histogram chart: "Count" over "AccumCount" (its counts / 20).
    QChartView* Chart_Histogram = nullptr;
    TOpenDialog OpenDialog_DriftFile;
    TSaveDialog SaveDialog_DriftData;
    void KyrBtn_SaveDriftDataClick(QObject* Sender);
    void KyrBtn_ParameterSaveAsClick(QObject* Sender);
    void KyrBtn_GetOriginClick(QObject* Sender);
    void KyrBtn_GetMedianClick(QObject* Sender);
    void KyrBtn_EdgeTraceClick(QObject* Sender);
    void KyrBtn_SaveClick(QObject* Sender);
    void KyrBtn_GetHistogramClick(QObject* Sender);
    void KyrBtn_GetThreshRangeClick(QObject* Sender);
    // The plain binary image of "Get": the calculation window, white for 0, red for the rest.
    QImage FBinPicture;

private:
    void buildWindow();
    void buildHistogramChart();
    // The counts and the centre of a centroid in the window's labels.
    void showCentroid(const driftanalysis::Centroid& c);
    // Fills the chart from the histograms.
    void showHistogram();
    void paintCalcResults(QPainter& canvas);
    // The step machine's parts.
    void spotStep(int step);
    // Steps 25 and 28: the spot filter while the mark is still at its
    // lowered size and pattern matching is off, else the usual smoothing.
    void smoothOrFilter();
    void lineStep(int step);
    // Steps 2 and 101 (the first image for a new reference) and 17 and 115
    // (a measurement); acbStep is the first contrast step after them.
    int startReference(int step, int acbStep);
    int startMeasurement(int step, int acbStep);
    // "ACB off": the control's ACB stops unless the main window runs one.
    void acbOff();
    [[nodiscard]] bool sidePanelScanning() const;
    void releaseLineButton(bool scan);
    // The new reference image smoothed and searched for the spot.
    [[nodiscard]] bool findSpotInNewImage();
    int32_t acbSteps(int step, int base, int next);
    void startData();
    void keepContrast();
    void appendDataRow();
    void applyDrift(double dx, double dy);
    void releaseButton(bool scan);
    [[nodiscard]] bool realGrabber() const;
    [[nodiscard]] bool scanning() const;
    [[nodiscard]] TAxScanForm* scanControl() const;
    // The view's drift information of the current mark: a line added, or cleared.
    void showDriftText(const QString& line) const;
    void clearDriftText() const;
    [[nodiscard]] double dispPitch() const;
    [[nodiscard]] int32_t imageWidth() const;
    [[nodiscard]] int32_t imageHeight() const;
    void finishStep(bool failed);
    double measureX1_ = 0.0;
    double measureY1_ = 0.0;
    double measureX2_ = 0.0;
    double measureY2_ = 0.0;
    int32_t dacStepX_ = 4;
};

extern TFormDriftCorrect* FormDriftCorrect;

namespace driftcorrectsteps
{
// The processing view's progress gauge of a mark's milling (0..100), repainted at once.
void setProgress(int value);
} // namespace driftcorrectsteps
