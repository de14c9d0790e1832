#pragma once
// The thickness monitor. After each slice it takes the mean brightness of
// the monitoring and reference frames of the secondary view, and the
// forecast of its model (thickness::ThicknessMonitor) raises the end flag
// that makes the processing shorten its last slice and end. It also keeps a
// template of the frames' surroundings to find them again after drift,
// shows and sets the detector brightness and contrast, and saves and loads
// its samples and its parameters.

#include "platform/vcl/Forms.h"
#include "process_view/endpoint/MonitorChart.h"
#include "process_view/endpoint/ThicknessModel.h"

class QXYSeries;
class TCheckBox;
class TKyrBtn;
class TLabel;
class TSpeedButton;
class TTimer;

class TFormThicknessAnalizer : public TForm
{
    Q_OBJECT
public:
    explicit TFormThicknessAnalizer(QWidget* parent = nullptr);
    ~TFormThicknessAnalizer() override;

    // The samples, fit and forecast; the charts show them.
    thickness::ThicknessMonitor Model;
    int& InitialAveragePoints = Model.InitialAveragePoints;
    int& FittingPoints = Model.FittingPoints;
    double& ProcessEndRatio = Model.ProcessEndRatio;
    double& Slope = Model.Slope;
    double& Intercept = Model.Intercept;
    // Set when the forecast says processing is to end.
    bool& ProcessEnd = Model.ProcessEnd;
    // Slices still to go by the thickness forecast.
    double& ForecastSliceCount = Model.ForecastSliceCount;
    // Pixel pitch times displayed width of the image the template came from.
    double TempImageFOV = 0.0;

    monitorchart::Chart DBChart;
    monitorchart::Chart DBChartChangeRate;
    QXYSeries* SeriesBrightA = nullptr;
    QXYSeries* SeriesBrightB = nullptr;
    QXYSeries* SeriesBrightRatio = nullptr;
    QXYSeries* SeriesBrightReference = nullptr;
    QXYSeries* SeriesOffset = nullptr;
    QXYSeries* SeriesChangeRate = nullptr;
    QXYSeries* SeriesLeastSquare = nullptr;

    TSpeedButton* SpeedButtonBrightVal = nullptr;
    TSpeedButton* SpeedButtonContrastVal = nullptr;
    TKyrBtn* KyrBtnShowAll = nullptr;
    TKyrBtn* KyrBtnClearAll = nullptr;
    TKyrBtn* KyrBtnSave = nullptr;
    TKyrBtn* KyrBtnLoad = nullptr;
    TSpeedButton* SpeedButtonReferenceRequire = nullptr;
    TSpeedButton* SpeedButtonCalcRequire = nullptr;
    TSpeedButton* SpeedButtonTargetChangeRate = nullptr;
    TLabel* KyrLabelForecastCount = nullptr;
    TKyrBtn* KyrBtnAppend = nullptr;
    TKyrBtn* KyrBtnShowAnalizeArea = nullptr;
    TCheckBox* CheckBoxEnableAdjustPosi = nullptr;
    TKyrBtn* KyrBtnStoreTemplate = nullptr;
    TKyrBtn* KyrBtnAdjustPosition = nullptr;
    TKyrBtn* KyrBtnSaveRecipe = nullptr;
    TKyrBtn* KyrBtnLoadRecipe = nullptr;
    TTimer* OpticsMonitor = nullptr;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;

    // Takes one sample of the secondary view's frames.
    void AppendSampling();
    // Asks before clearing samples (not while automatic processing runs);
    // false when the operator kept them.
    bool ClearMonitoringData();
    void ShowAllData();
    // screen: 0 the secondary view, 1 the main view; mode: 0 correct by
    // image shift, 1 move the frames, 2 and above only mark the match.
    void AdjustPosition(uint8_t screen, uint8_t mode);
    void StoreTemplate();
    void SaveGraphData(const QString& fileName);
    void LoadGraphData(const QString& fileName);
    // The result series of one point of an automatic run, as CSV at exactly
    // that path. Saving answers false when the file could not be written
    // whole (an earlier one stays as it was); loading replaces the samples
    // without asking (the point's result is what the operator asked to see)
    // and answers false, changing nothing, when the file is missing or holds
    // no series.
    [[nodiscard]] bool SaveResult(const QString& fileName);
    bool LoadResult(const QString& fileName);
    void SaveParameter(const QString& fileName);
    void LoadParameter(const QString& fileName);
    void SetInitialAveragePoints(int n);
    void SetFittingPoints(int n);
    void SetProcessEndRatio(double ratio);
    [[nodiscard]] int GetSampleCount() const { return Model.SampleCount(); }
    [[nodiscard]] static QString GetTemplateFileName();
    [[nodiscard]] static QString GetModelFileName();
    [[nodiscard]] static QString GetBackupFileName();
    [[nodiscard]] static QString GetDefaultParameterFileName();

    void OpticsMonitorTimer();
    void SpeedButtonBrightValClick(QObject* Sender);
    void SpeedButtonContrastValClick(QObject* Sender);
    void SpeedButtonReferenceRequireClick(QObject* Sender);
    void SpeedButtonCalcRequireClick(QObject* Sender);
    void SpeedButtonTargetChangeRateClick(QObject* Sender);
    void KyrBtnSaveClick(QObject* Sender);
    void KyrBtnLoadClick(QObject* Sender);
    void KyrBtnShowAnalizeAreaClick(QObject* Sender);
    void CheckBoxEnableAdjustPosiClick(QObject* Sender);
    void KyrBtnSaveRecipeClick(QObject* Sender);
    void KyrBtnLoadRecipeClick(QObject* Sender);

    // The charts follow the model.
    void Redraw();

private:
    void buildWindow();
    void takeSettingsFromCaptions();
    void placeOnLastMonitor();
};

extern TFormThicknessAnalizer* FormThicknessAnalizer;
