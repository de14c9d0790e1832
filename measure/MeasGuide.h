#pragma once
// The measure guide: the workbench of the line-measurement engine. It edits
// the edge-search settings of the standard-length window's current line,
// steps that line through the engine with its profiles on a chart, runs each
// of the engine's measurements on lines chosen by number and writes what it
// finds into its answer memo, where the engine and the edge finder also
// write their diagnostics.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "measure/engine/ProfileSegment.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

class QChart;
class QChartView;
class QLineSeries;
class TButton;
class TCheckBox;
class TCommonEdit;
class TEdit;
class TIntegerEdit;
class TLineCalc;
class TMemo;
class TPageControl;
class TPanel;
class TRadioButton;
class TRealEdit;
class TStdSegment;
class TTabSheet;

// One parameter edit of the guide and the field of the current line it shows and sets.
struct TGuideField {
    TCommonEdit* Edit = nullptr;
    std::function<void(const TMLineParam&)> Show;
    std::function<void(TMLineParam&)> Store;
};

class TFormMeasGuide : public TForm
{
    Q_OBJECT
public:
    explicit TFormMeasGuide(QWidget* parent = nullptr);

    TMemo* MemoAns;
    TEdit* TxtLineNum;
    TButton* BtnReverse;
    TButton* BtnNextLine;
    TButton* BtnMemoClr;
    TPageControl* PageControl1;
    TTabSheet* TabSheet_Profile;
    TTabSheet* TabSheet_Measure;
    // "Profile"
    QChartView* Chart1;
    QLineSeries* Series1; // raw profile
    QLineSeries* Series2; // filtered profile
    QLineSeries* Series3; // fitted slope line
    TButton* BtnProfile;
    TButton* Button1;
    TEdit* EdLinePos;
    TCheckBox* CbErrPrint;
    TCheckBox* CBShowLineRoughness;
    TRadioButton* RBNo;
    TRadioButton* RBadjustX;
    TRadioButton* RBadjustY;
    TIntegerEdit* IePeakType;
    TIntegerEdit* IePkNum;
    TIntegerEdit* IeVarianceMode;
    TIntegerEdit* IeVarianceSum;
    TRealEdit* ReFilter;
    TIntegerEdit* IeDetectLev;
    TIntegerEdit* IeDetectType;
    TRealEdit* ReFitLevLo;
    TRealEdit* ReFitLevHi;
    TIntegerEdit* IeSlope;
    TRealEdit* ReThresAuto;
    TRealEdit* ReDeviationLev;
    // "Measure"
    TIntegerEdit* IeProjHeight;
    TIntegerEdit* IeProjWidth;
    TIntegerEdit* IeProjStep;
    TIntegerEdit* IePeakRecogCou;
    TIntegerEdit* IeRejectDistance;
    TIntegerEdit* IEfitArea;
    TRealEdit* ReDownToUp;
    TIntegerEdit* IeConnectXn;
    TRealEdit* ReNoiseLevel;
    TButton* BtnCal2L;
    TIntegerEdit* IeCalLine0;
    TIntegerEdit* IeCalLine1;
    TButton* BtnCal4L;
    TIntegerEdit* IeCalLineC00;
    TIntegerEdit* IeCalLineC01;
    TIntegerEdit* IeCalLineC10;
    TIntegerEdit* IeCalLineC11;
    TButton* BtnPtoL;
    TIntegerEdit* IePtoL11;
    TIntegerEdit* IePtoL12;
    TIntegerEdit* IePtoL21;
    TButton* BtnLtoLAngle;
    TIntegerEdit* IeLtoLAngle11;
    TIntegerEdit* IeLtoLAngle12;
    TButton* BtnEdgeWidth;
    TIntegerEdit* IeEdgeWEdge;
    TButton* BtnLineMark;
    TIntegerEdit* IeLineMark0;
    TIntegerEdit* IeLineMark1;
    TButton* BtnPCross;
    TIntegerEdit* IePCross0;
    TIntegerEdit* IePCross1;
    TButton* BtnRepeat;
    TIntegerEdit* IeRepeat;
    TPanel* Panel_Roughness;
    TButton* ButtonCalcRoughness;
    TIntegerEdit* IeRoughness;

    // What the engine and the standard-length window show here.
    void AddAnswer(const QString& text);
    // The current line's number and settings (none: only the number).
    void ShowLine(int index, const TStdSegment* line);
    // Replaces chart series 0, 1 or 2 by the points.
    void ShowSeries(int series, int count, const double* x, const double* y, TColor color);

    void BtnProfileClick();
    void Button1Click();
    void BtnNextLineClick();
    void BtnReverseClick();
    void BtnMemoClrClick();
    void RBAdjustClick(QObject* Sender);
    void BtnCal2LClick();
    void BtnCal4LClick();
    void BtnPtoLClick();
    void BtnLtoLAngleClick();
    void BtnEdgeWidthClick();
    void BtnLineMarkClick();
    void BtnRepeatClick();
    void BtnPCrossClick();
    void ButtonCalcRoughnessClick();

private:
    // The engine of the standard-length window with its line set handed
    // over; none without that window.
    [[nodiscard]] TLineCalc* PreparedEngine() const;
    void ParameterChanged(TCommonEdit* edit);
    std::vector<TGuideField> fields_;
    bool filling_ = false;
};

extern TFormMeasGuide* FormMeasGuide;
