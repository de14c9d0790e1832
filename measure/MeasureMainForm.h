#pragma once
// The measure view: the recipe header, the run state and the result output
// (the result CSV and the binary result files of a measured point). The
// image area, the recipe and line editing, matching and the measurement run
// join it as they are built.

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "measure/MeasureRecipe.h"
#include "platform/vcl/Forms.h"

class TAxScanForm;
class TCheckBox;
class TImageInfo;
class TKyrBtn;
class TLineCalc;
class TMeasureArea;
class TResultInfo;
class TResultSave;
class TStringGrid;
class TPaintBox;
class TStatusBar;
class QPainter;
class QWidget;

class TMeasureForm : public TForm
{
    Q_OBJECT
public:
    explicit TMeasureForm(QWidget* parent = nullptr);
    ~TMeasureForm() override;

    // The 800 x 800 image area: the display control with the edge marks and
    // the measure area over it.
    QWidget* Panel_ImageArea;
    TPaintBox* PaintBox_EdgeMark;
    TMeasureArea* MeasureArea;
    TStatusBar* KYRStatusBar_Measure;
    TCheckBox* CkBox_Printer;
    TCheckBox* CkBox_PrintConfirm;
    TCheckBox* CkBox_CSVFile;
    TCheckBox* CkBox_OutputPosition;
    TCheckBox* CkBox_OutputImage;
    TKyrBtn* KyrBtn_MeasureStart;
    TStringGrid* StringGrid_MeasureResult;
    // The display control of the image area (the main window hosts it);
    // none until it is hosted.
    TAxScanForm* AxGen_Measure = nullptr;
    // What the displayed image is: pitch, tilt, beam, scan rotation.
    TImageInfo* ImageInfo;
    // Takes the display control into the image area, under the edge marks
    // and the measure area, with its display and board numbers.
    void HostDisplayControl(TAxScanForm* control);
    // The display control's search-complete event: the matching score.
    void AxGen_MeasureSearchComplete(double score, double level);
    // The segments of the results: every item's after a run, else the current procedure's.
    void PaintEdgeMarks(QPainter& canvas);

    TMeasureRecipe MeasureRecipe;
    TMeasureID MeasureIDs;
    bool UsePrintout = false, UseCsvFile = true, AddPosition = false, AddImage = false;

    // 0 manual, 1 and 2 driven by automatic processing.
    void SetMeasureMode(uint8_t mode);
    [[nodiscard]] uint8_t MeasureMode() const { return measureMode_; }
    // The outcome of the last matching or measurement (0 good, 1 no
    // reference image, 2 magnification differs, 3 matching failed, 4 no
    // value, 5 a missing line).
    uint8_t Status = 0;
    bool Replay = false;
    // The edge marks of every procedure are painted (after a run), else only the current one's.
    bool ShowAllResults = false;

    // Makes the engine on first need, with the calibration window.
    void InitMeasureEngine();
    [[nodiscard]] TLineCalc* Engine() const { return engine_.get(); }
    // Frees the engine (made again on next need); the logged-in user's level.
    uint8_t ReleaseMeasureEngine();
    [[nodiscard]] uint8_t CheckUserLevel() const;
    // Drops the engine's results and repaints the edge marks.
    void ClearResults();
    // Shows the standard-length window, or makes the engine when there is none.
    void KyrBtn_ProfileClick(QObject* Sender);
    // The measurement run of the "Measure" button (only while it is down;
    // the button comes up on every way out).
    void KyrBtn_MeasureStartClick(QObject* Sender);
    // A procedure's status when it was not measured at all (an offset kind):
    // its value is missing, the view's status stays.
    static constexpr uint8_t kNotMeasured = 6;

    // Shows the identifiers and sets the result folder and file name from them.
    void SetMeasureIDs();
    QString ResultFolder;
    QString ResultFileName;

    // Appends a data line to the result CSV (a new file gets its header,
    // unit and label lines first); only with CkBox_CSVFile checked. False
    // when the file could not be read or written.
    bool WriteResultCsv(bool error, const QString& errorText = QString());
    bool WriteResultError(const QString& text) { return WriteResultCsv(true, text); }

    // The binary files of the point automatic processing is at: the base
    // name they were saved under (empty when nothing was saved).
    QString SaveMatchFiles();
    QString SaveCalcFiles();
    bool LoadCalcFiles();
    // The data folder of the automatic-processing recipe + the pattern and
    // point names; empty when automatic processing has no recipe folder.
    [[nodiscard]] virtual QString ResultBaseName() const;
    // folder + pattern + "_" + point name, every ":" after a drive letter's
    // made "_"; the names cannot leave the folder.
    [[nodiscard]] static QString ResultBaseName(const QString& folder, const QString& pattern, const QString& point);

    std::unique_ptr<TResultSave> ResultSave;

private:
    void MeasureRun();
    void StoreEdgePoints(int lineIndex, int k, const TResultInfo* results, int item);
    [[nodiscard]] QByteArray CsvHeader() const;
    [[nodiscard]] QByteArray CsvDataLine(bool error, const QString& errorText) const;
    uint8_t measureMode_ = 0;
    std::unique_ptr<TLineCalc> engine_;
    std::vector<int> procedureItem_; // per procedure of the last run, its result item (-1: none)
};

extern TMeasureForm* MeasureForm;
