#pragma once
// "Calibration": a table of measured lengths against a standard's true
// lengths per axis, the straight-line correction fitted through them, kept in
// "MeasCorrection.ini", and the offsets and gains the measure view copies
// into the engine before each measurement.

#include <QString>

#include "platform/vcl/Forms.h"

class TStringGrid;
class TEdit;
class TCheckBox;
class TKyrBtn;

struct TMeasCorrection {
    double OffsetX = 0, GainX = 1, OffsetY = 0, GainY = 1;
    bool operator==(const TMeasCorrection&) const = default;
};

class TFormMeasCorrect : public TForm
{
    Q_OBJECT
public:
    explicit TFormMeasCorrect(QWidget* parent = nullptr);

    TStringGrid* StrGCorrect;
    TEdit* EdCorrectCoefficientX;
    TEdit* EdCorrectCoefficientY;
    TCheckBox* CBCalibration;
    TKyrBtn* KyrBtnSave;
    TKyrBtn* KyrBtnClose;

    void SetDataFolder(const QString& folder) { DataFolder = folder; }
    [[nodiscard]] QString FileName() const;
    void LoadTable();
    // false when the file could not be written.
    bool SaveTable();
    // Fits both axes from the table (dropping rows that do not count) and
    // shows the formulas.
    void ComputeCorrection(double& offsetX, double& gainX, double& offsetY, double& gainY);
    [[nodiscard]] TMeasCorrection ComputeCorrection();
    void ApplyCorrection();
    void ShowCalibration();
    // Whether the window may close; asks when the table differs from the
    // correction last computed or saved.
    bool ConfirmClose();

    void KyrBtnSaveClick(QObject* Sender);
    void KyrBtnCloseClick(QObject* Sender);
    void CBCalibrationClick(QObject* Sender);
    void FormCloseQuery(QObject* Sender, bool& CanClose) override;

    TMeasCorrection Active; // what the measurement uses
    TMeasCorrection Table; // as last computed from the table
    QString DataFolder = QStringLiteral("c:");

private:
    void FitAxis(int column, double& offset, double& gain, TEdit* edit, const QString& axis);
};

extern TFormMeasCorrect* FormMeasCorrect;
