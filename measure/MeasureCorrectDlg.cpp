/*
 * Lets the user enter measured and true lengths for X and Y and turns each pair of columns into an
 * offset and a gain. LoadTable fills the grid from the file, ComputeCorrection fits both axes
 * through FitAxis, and SaveTable writes the cells back. Two results are held apart: Table is the
 * reference that ConfirmClose compares a new fit with, Active is the one in force and is neutral
 * while the box is unticked. The data folder has to be set before the table is loaded or saved, as
 * the file name is built from it on each use.
 */
#include "measure/MeasureCorrectDlg.h"

#include <cmath>
#include <vector>

#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/numeric/LeastSquares.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

// The constructor does not set this pointer, so it stays null until the code that creates the
// window assigns it.
TFormMeasCorrect* FormMeasCorrect = nullptr;

namespace meascorrect
{

const QString kSection = QStringLiteral("Value");

// The calibration table, one key per cell ("0" to "39": column × 10 + row −
// 1), each the cell's text as typed, which may be empty or no number: the fit
// skips such rows.
const settings::File kMeasCorrectionFile {
    "MeasCorrection.ini",
    "TFormMeasCorrect",
    false,
    {
        { "Value", "*", settings::Type::Text, "", 0, 0, "um" },
    },
};
// Must stand after kMeasCorrectionFile, because objects of one source file are initialised in the
// order of their definition.
const settings::Declare kDeclareMeasCorrectionFile(kMeasCorrectionFile);
constexpr int kRows = 10;

// Column 2, row 3 gives "22". The keys are unique only while a column has at most ten rows: an
// eleventh row in column 0 would share "10" with the first row of column 1.
QString CellKey(int col, int row)
{
    return QString::number(col * 10 + (row - 1));
}

} // namespace meascorrect

TFormMeasCorrect::TFormMeasCorrect(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormMeasCorrect"));
    setWindowTitle(QStringLiteral("Calibration"));
    setStayOnTop(true);
    const int colWidth = 86;
    const int gridWidth = 4 * colWidth + 8;
    StrGCorrect = new TStringGrid(this);
    StrGCorrect->setObjectName(QStringLiteral("StrGCorrect"));
    StrGCorrect->setColCount(4);
    StrGCorrect->setRowCount(11);
    StrGCorrect->setFixedCols(0);
    StrGCorrect->setFixedRows(1);
    StrGCorrect->setDefaultColWidth(colWidth);
    StrGCorrect->setEditing(true);
    StrGCorrect->setGeometry(8, 8, gridWidth, 11 * 24 + 6);
    const char* headers[] = { "  X(um) ", "Std. X(um)", "  Y(um) ", "Std. Y(um)" };
    for (int c = 0; c < 4; ++c)
        StrGCorrect->setCells(c, 0, QString::fromLatin1(headers[c]));
    EdCorrectCoefficientX = new TEdit(this);
    EdCorrectCoefficientX->setObjectName(QStringLiteral("EdCorrectCoefficientX"));
    EdCorrectCoefficientX->setReadOnly(true);
    EdCorrectCoefficientX->setGeometry(8, 286, gridWidth, 24);
    EdCorrectCoefficientY = new TEdit(this);
    EdCorrectCoefficientY->setObjectName(QStringLiteral("EdCorrectCoefficientY"));
    EdCorrectCoefficientY->setReadOnly(true);
    EdCorrectCoefficientY->setGeometry(8, 314, gridWidth, 24);
    CBCalibration = new TCheckBox(this);
    CBCalibration->setObjectName(QStringLiteral("CBCalibration"));
    CBCalibration->setText(QStringLiteral("Calibration "));
    CBCalibration->setChecked(true);
    CBCalibration->setGeometry(8, 346, 120, 24);
    // clicked is emitted for the user's clicks and not for setChecked(), so ticking the box from
    // code does not change Active.
    connect(CBCalibration, &QCheckBox::clicked, this, [this] { CBCalibrationClick(CBCalibration); });
    KyrBtnSave = new TKyrBtn(this);
    KyrBtnSave->setObjectName(QStringLiteral("KyrBtnSave"));
    KyrBtnSave->setCaption(QStringLiteral("Save"));
    KyrBtnSave->setGeometry(gridWidth - 172, 344, 80, 28);
    KyrBtnSave->OnClick = [this](QObject* s) { KyrBtnSaveClick(s); };
    KyrBtnClose = new TKyrBtn(this);
    KyrBtnClose->setObjectName(QStringLiteral("KyrBtnClose"));
    KyrBtnClose->setCaption(QStringLiteral("Close"));
    KyrBtnClose->setGeometry(gridWidth - 84, 344, 80, 28);
    KyrBtnClose->OnClick = [this](QObject* s) { KyrBtnCloseClick(s); };
    setFixedSize(gridWidth + 16, 380);
}

QString TFormMeasCorrect::FileName() const
{
    return DataFolder + QStringLiteral("/MeasCorrection.ini");
}

void TFormMeasCorrect::LoadTable()
{
    const IniFile ini(FileName());
    for (int c = 0; c < 4; ++c)
        for (int r = 1; r <= meascorrect::kRows; ++r)
            StrGCorrect->setCells(c, r, ReadTextSetting(ini, meascorrect::kMeasCorrectionFile, meascorrect::kSection, meascorrect::CellKey(c, r)));
}

// Writes empty cells as well, so that a cell the user has cleared does not keep its old value in
// the file.
bool TFormMeasCorrect::SaveTable()
{
    std::vector<std::pair<QString, QString>> values;
    for (int c = 0; c < 4; ++c)
        for (int r = 1; r <= meascorrect::kRows; ++r)
            values.emplace_back(meascorrect::CellKey(c, r), StrGCorrect->Cells(c, r));
    IniFile ini(FileName());
    return ini.WriteStrings(meascorrect::kSection, values);
}

// Fits standard = offset + gain * measured for the pair of columns starting at the given one. The
// pairs (10, 21) and (20, 41) give gain 2 and offset 1, shown as "X(Result) = 2.0000 X + 1.0000".
// It also rewrites the grid, so computing a correction changes what the user sees.
void TFormMeasCorrect::FitAxis(int column, double& offset, double& gain, TEdit* edit, const QString& axis)
{
    std::vector<double> measured, standard;
    for (int r = 1; r <= meascorrect::kRows; ++r) {
        double m = 0, s = 0;
        const QString mt = StrGCorrect->Cells(column, r).trimmed();
        const QString st = StrGCorrect->Cells(column + 1, r).trimmed();
        if (!mt.isEmpty() && !st.isEmpty() && TryStrToCheckedFloat(mt, m) && TryStrToCheckedFloat(st, s)) {
            measured.push_back(m);
            standard.push_back(s);
        }
    }
    // Moves the rows that count to the top, in their order and as formatted numbers, and empties
    // the rest. A row with only one number typed is lost here.
    for (int r = 1; r <= meascorrect::kRows; ++r) {
        const size_t i = static_cast<size_t>(r - 1);
        StrGCorrect->setCells(column, r, i < measured.size() ? FloatToStr(measured[i]) : QString());
        StrGCorrect->setCells(column + 1, r, i < measured.size() ? FloatToStr(standard[i]) : QString());
    }
    // These neutral values remain if there are no pairs or the fit fails. A single pair sets only
    // the gain: 50 measured for a true 52 gives 1.04.
    offset = 0;
    gain = 1;
    if (measured.size() == 1) {
        // A pair measured as 0 defines no gain: left uncorrected, as a failed fit is.
        if (measured[0] != 0 && std::isfinite(standard[0] / measured[0]))
            gain = standard[0] / measured[0];
    } else if (measured.size() >= 2) {
        double c[2] = { 0, 1 };
        if (FitPolynomial(2, static_cast<uint32_t>(measured.size()), measured.data(), standard.data(), c) == 0
            && std::isfinite(c[0]) && std::isfinite(c[1])) {
            offset = c[0];
            gain = c[1];
        }
    }
    // The sign is written separately and the offset without it, so -0.5 reads " - 0.5000" rather
    // than "+ -0.5000".
    edit->setText(axis + QStringLiteral("(Result) = ") + QString::number(gain, 'f', 4) + QStringLiteral(" ") + axis
        + (offset < 0 ? QStringLiteral(" - ") : QStringLiteral(" + ")) + QString::number(std::fabs(offset), 'f', 4));
}

void TFormMeasCorrect::ComputeCorrection(double& offsetX, double& gainX, double& offsetY, double& gainY)
{
    FitAxis(0, offsetX, gainX, EdCorrectCoefficientX, QStringLiteral("X"));
    FitAxis(2, offsetY, gainY, EdCorrectCoefficientY, QStringLiteral("Y"));
}

TMeasCorrection TFormMeasCorrect::ComputeCorrection()
{
    TMeasCorrection c;
    ComputeCorrection(c.OffsetX, c.GainX, c.OffsetY, c.GainY);
    return c;
}

// Fits the grid as it stands now, while CBCalibrationClick falls back on Table. Table is left
// alone, so it still serves as the reference for ConfirmClose.
void TFormMeasCorrect::ApplyCorrection()
{
    Active = CBCalibration->isChecked() ? ComputeCorrection() : TMeasCorrection {};
}

// Table is taken right after loading, so that later edits are judged against the stored values.
// Active does not change until a save, a close or a click on the box.
void TFormMeasCorrect::ShowCalibration()
{
    LoadTable();
    Table = ComputeCorrection();
    Show();
}

// Compares the fitted corrections and not the texts, so an edit that leaves the offsets and gains
// equal closes without a question.
bool TFormMeasCorrect::ConfirmClose()
{
    if (ComputeCorrection() == Table) {
        ApplyCorrection();
        return true;
    }
    if (MessageDlg(QStringLiteral("Calibration is not saved.  Really quit?"), TMsgDlgType::mtConfirmation,
            mbYes | mbNo)
        != mrYes)
        return false;
    // The user gave up the edits: the stored table is read back, so that the correction applied
    // next comes from the file.
    LoadTable();
    ApplyCorrection();
    return true;
}

// The fit comes first and compacts the grid, so the file receives just the rows that count. The
// new correction is in force even if writing fails; the message then tells the user.
void TFormMeasCorrect::KyrBtnSaveClick(QObject*)
{
    Table = ComputeCorrection();
    ApplyCorrection();
    if (!SaveTable())
        MessageDlg(QStringLiteral("\"%1\" could not be written.").arg(FileName()), TMsgDlgType::mtError, mbOK);
}

void TFormMeasCorrect::KyrBtnCloseClick(QObject*)
{
    if (ConfirmClose())
        Hide();
}

// Uses the correction last kept in Table, so ticking the box does not bring in edits that are
// still unsaved.
void TFormMeasCorrect::CBCalibrationClick(QObject*)
{
    Active = CBCalibration->isChecked() ? Table : TMeasCorrection {};
}

// Closing the window by other means than the Close button goes through the same question.
void TFormMeasCorrect::FormCloseQuery(QObject*, bool& CanClose)
{
    CanClose = ConfirmClose();
}
