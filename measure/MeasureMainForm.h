#pragma once
// The measure view: the recipe header, the run state and the result output
// (the result CSV and the binary result files of a measured point). The
// image area, the recipe and line editing, matching and the measurement run
// join it as they are built.

#include <cstdint>
#include <memory>

#include <QString>

#include "measure/MeasureRecipe.h"
#include "platform/vcl/Forms.h"

class TCheckBox;
class TMeasureArea;
class TResultSave;

class TMeasureForm : public TForm
{
    Q_OBJECT
public:
    explicit TMeasureForm(QWidget* parent = nullptr);
    ~TMeasureForm() override;

    TMeasureArea* MeasureArea;
    TCheckBox* CkBox_Printer;
    TCheckBox* CkBox_PrintConfirm;
    TCheckBox* CkBox_CSVFile;
    TCheckBox* CkBox_OutputPosition;
    TCheckBox* CkBox_OutputImage;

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
    [[nodiscard]] QString ResultBaseName() const;
    // folder + pattern + "_" + point name, every ":" after a drive letter's
    // made "_"; the names cannot leave the folder.
    [[nodiscard]] static QString ResultBaseName(const QString& folder, const QString& pattern, const QString& point);

    std::unique_ptr<TResultSave> ResultSave;

private:
    [[nodiscard]] QByteArray CsvHeader() const;
    [[nodiscard]] QByteArray CsvDataLine(bool error, const QString& errorText) const;
    uint8_t measureMode_ = 0;
};

extern TMeasureForm* MeasureForm;
