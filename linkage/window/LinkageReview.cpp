// The review's changes from the linkage window: class codes edited, review
// points added and images appended to defects, and the export of the
// defect-review result file.

#include <cmath>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "linkage/EditClassCode.h"
#include "linkage/FiltCtrlDlg.h"
#include "linkage/FormAddToMap.h"
#include "linkage/KrfEditor.h"
#include "linkage/map/DefectMap.h"
#include "linkage/window/LinkageEquipment.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/instrument/OleError.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/StageTarget.h"

// Carries the operator's review changes into the defect table and, alongside, into the editor
// returned by KrfEditor(), which collects them until ExportKrfFile writes them out and clears
// them. Class changes and new points go to both places and then have the map reload its defects;
// an appended image goes to the editor alone. Class edits and images work on the table's current
// row, so the row of the defect selected in the map is made current first. Input is checked before
// the table is touched, so a refused value changes neither place.
Q_LOGGING_CATEGORY(lcLinkageReview, "kyr.linkage.review")

namespace
{
// The class numbers the result file's defect records take.
constexpr int kMaxClass = 255;
// A die pitch below this is no die grid along that axis.
constexpr double kNoPitch = 0.001;

// Both ends are included: 0 and 255 pass, -1 and 256 do not. The range also keeps the later
// narrowing to int16_t from changing the value.
bool reviewClassFits(int code) { return code >= 0 && code <= kMaxClass; }

void reviewRefused(const char* text)
{
    MessageDlgPos(QString::fromLatin1(text), TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
}
} // namespace

// Acts on the table's current row, so the caller must have selected the defect beforehand. A
// closed or empty table, or a class outside the range, gives false before anything is written.
bool TFormLinkageApp::SetDefectClass(int classCode)
{
    Table& t = *TableDefectData;
    if (!t.Active() || t.IsEmpty() || !reviewClassFits(classCode))
        return false;
    const int id = t.FieldByName(QStringLiteral("ID")).AsInteger();
    t.Edit();
    // Right-aligned as the readers write it, so that the class filter finds it.
    t.FieldByName(QStringLiteral("Class")).SetAsString(Format(QStringLiteral("%5d"), { classCode }));
    t.Post();
    // The edit is handed over after Post, so a row that could not be stored leaves no class edit
    // waiting for the export.
    KrfEditor()->AddClassEdit(id, static_cast<int16_t>(classCode));
    DefectMap->LoadDefects();
    return true;
}

void TFormLinkageApp::SelectMapDefectRow()
{
    Table& t = *TableDefectData;
    const int index = DefectMap->IndexOfDefectID(DefectMap->SelectedID);
    // The map's index counts from 0 and record numbers from 1, so index 4 selects record 5. A
    // negative index or one past the last record leaves the current row as it was.
    if (t.Active() && index >= 0 && index + 1 <= t.RecordCount())
        t.SetRecNo(index + 1);
}

void TFormLinkageApp::MenuEditClassCodeClick(QObject*)
{
    if (DefectMap->SelectedID <= 0) {
        MessageBox(QStringLiteral("None Selecting Defect Data."), QStringLiteral("Error"), MB_OK);
        return;
    }
    SelectMapDefectRow();
    EditClassCode();
}

// Edits the current row, whichever way it was selected. The stored text is padded with blanks,
// hence the trim before the conversion.
void TFormLinkageApp::EditClassCode()
{
    Table& t = *TableDefectData;
    if (!t.Active() || t.IsEmpty())
        return;
    int stored = 0;
    try {
        stored = StrToInt(t.FieldByName(QStringLiteral("Class")).AsString().trimmed());
    } catch (const EConvertError& e) {
        // The platform's conversion error; the dialog is not shown.
        MessageDlgPos(e.Message(), TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
        return;
    }
    if (!FormEditClassCode)
        FormEditClassCode = new TFormEditClassCode(this);
    // The form has this window as its parent; the flag makes it a window of its own instead of a
    // control drawn inside the parent.
    FormEditClassCode->setWindowFlag(Qt::Window);
    FormEditClassCode->SetDefectID(t.FieldByName(QStringLiteral("ID")).AsInteger());
    FormEditClassCode->SetClassCode(stored);
    if (::ShowModal(FormEditClassCode) != mrOk)
        return;
    try {
        // Text that is no number arrives as a conversion error and a number outside the range as
        // false; the operator gets the same message for both.
        if (!SetDefectClass(FormEditClassCode->GetClassCode()))
            reviewRefused("Incorrect Class Parameter! Please Retry to Enter");
    } catch (const EConvertError&) {
        reviewRefused("Incorrect Class Parameter! Please Retry to Enter");
    }
}

void TFormLinkageApp::MenuAppendDefectDataClick(QObject*)
{
    if (!FormAddToMap)
        CreateForm(FormAddToMap);
    // Zero is the place offered when there is no instrument link, no alignment fit or no readable
    // position; the operator can still enter the coordinates by hand.
    double wx = 0.0, wy = 0.0;
    if (KyrCom) {
        try {
            float sx = 0, sy = 0, sz = 0, st = 0, sr = 0;
            KyrCom->GetStagePosition(sx, sy, sz, st, sr);
            // The present place as it lies at the alignment angle, where the link holds.
            const stagetarget::Turned at = stagetarget::CarryRotation(stagetarget::Live(), sx / 1000.0, sy / 1000.0,
                sr / 1000.0, appvalues::AlignAngle());
            if (!StageLink.HasFit() || !StageLink.StageToWafer(at.x, at.y, wx, wy))
                wx = wy = 0.0;
        } catch (const EOleError& e) {
            qCWarning(lcLinkageReview) << "stage position not read:" << e.message();
        }
    }
    FormAddToMap->SetPosiX(wx);
    FormAddToMap->SetPosiY(wy);
    (void)AddPositionFromDialog();
}

bool TFormLinkageApp::AddPositionFromDialog()
{
    if (!FormAddToMap)
        CreateForm(FormAddToMap);
    if (::ShowModal(FormAddToMap) != mrOk)
        return false;
    double x = 0.0, y = 0.0, z = 0.0, sizeX = 0.0, sizeY = 0.0;
    int classCode = 0;
    // Every field is converted before the point is appended, so one unreadable entry leaves the
    // table and the editor unchanged.
    try {
        x = FormAddToMap->GetPosiX();
        y = FormAddToMap->GetPosiY();
        z = FormAddToMap->GetPosiZ();
        sizeX = FormAddToMap->GetSizeX();
        sizeY = FormAddToMap->GetSizeY();
        classCode = FormAddToMap->GetClassCode();
    } catch (const EConvertError&) {
        reviewRefused("Incorrect Parameter! Please Retry to Enter");
        return false;
    }
    return AppendReviewPoint(x, y, z, sizeX, sizeY, classCode);
}

bool TFormLinkageApp::AppendReviewPoint(double x, double y, double z, double sizeX, double sizeY, int classCode)
{
    Table& t = *TableDefectData;
    if (!t.Active())
        return false;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(sizeX) || !std::isfinite(sizeY)) {
        reviewRefused("Incorrect Parameter! Please Retry to Enter");
        return false;
    }
    if (sizeX < 0.0 || sizeY < 0.0) {
        reviewRefused("Incorrect Size Parameter! Please Retry to Enter");
        return false;
    }
    if (!reviewClassFits(classCode)) {
        reviewRefused("Incorrect Class Parameter! Please Retry to Enter");
        return false;
    }
    // A point with its own height is taken as it stands, without the system's Z shift.
    if (z >= linkequip::kNoHeight && KyrSysInfo)
        appvalues::SetOffsetZ(0.0);
    if (!t.IsEmpty() && (BtnSizeFiltSw->Down() || BtnClassFiltSw->Down())) {
        // The next number must follow the highest ID in the full list. Behind a filter that row
        // could be hidden, and a repeated ID would break the table's unique primary index. Both
        // switches are released before the handler runs.
        BtnSizeFiltSw->setDown(false);
        BtnClassFiltSw->setDown(false);
        BtnFiltSwClick(this);
    }
    // The number after the highest, whatever order the grid shows.
    int id = 0;
    if (!t.IsEmpty()) {
        // Ordering by ID makes the last row the one with the highest number: after 41 the new
        // point becomes 42, and in an empty table it becomes 1.
        t.SetIndexName(QStringLiteral("ID"));
        t.Last();
        id = t.FieldByName(QStringLiteral("ID")).AsInteger();
    }
    ++id;
    // The values follow the field order set in DefineDefectTable, so a change there must be
    // matched here. The picture fields after Class stay unset.
    t.AppendRecord({ id, x, y, z, sizeX, sizeY, Format(QStringLiteral("%5d"), { classCode }) });
    const double px = DefectMap->DiePitchX();
    const double py = DefectMap->DiePitchY();
    // Rounding down keeps the offset within the die from 0 up to the pitch, left of the origin
    // too: with pitch 10, x 23.5 gives column 2 and offset 3.5, x -3 gives column -1 and offset 7.
    // Without a pitch the column is 0 and the offset is x itself.
    const int col = px >= kNoPitch ? static_cast<int>(std::floor(x / px)) : 0;
    const int row = py >= kNoPitch ? static_cast<int>(std::floor(y / py)) : 0;
    const double relX = x - col * (px >= kNoPitch ? px : 0.0);
    const double relY = y - row * (py >= kNoPitch ? py : 0.0);
    KrfEditor()->AddDefect(id, col, row, relX, relY, x, y, sizeX, sizeY, static_cast<int16_t>(classCode));
    DefectMap->LoadDefects();
    DefectMap->update();
    if (TDefectMap* mainMap = MainDefectMap()) {
        mainMap->LoadDefects(t);
        mainMap->update();
    }
    TextDefectNumber->setCaption(Format(QStringLiteral("%d"), { t.RecordCount() }));
    return true;
}

QString TFormLinkageApp::GetAppendImageFile() const
{
    // The scratch image lies in the common data location, where the image windows write it.
    return JoinPath(HomePath(), QStringLiteral("AppendKrfImage.bmp"));
}

void TFormLinkageApp::AppendImageToDefect(const QString& fileName)
{
    if (DefectMap->SelectedID <= 0) {
        MessageBox(QStringLiteral("None Selecting Defect Data."), QStringLiteral("Error"), MB_OK);
        return;
    }
    SelectMapDefectRow();
    Table& t = *TableDefectData;
    if (!t.Active() || t.IsEmpty())
        return;
    // The ID is read from the selected row, so the question names the same defect that receives
    // the image.
    const int id = t.FieldByName(QStringLiteral("ID")).AsInteger();
    if (MessageDlgPos(Format(QStringLiteral("Append Image to the Selecting Defect ID ( %d )."), { id }),
            TMsgDlgType::mtConfirmation, mbOKCancel, 0, kMessageX, kMessageY)
        != mrOk)
        return;
    KrfEditor()->AddImage(id, fileName);
}

void TFormLinkageApp::MenuExportKrfFileClick(QObject*) { (void)ExportKrfFile(); }

bool TFormLinkageApp::ExportKrfFile()
{
    QString step;
    if (!InputQuery(QStringLiteral("StepID for KRF"), QStringLiteral("Please Enter StepID."), step))
        return false;
    TFormKrfEditor* editor = KrfEditor();
    TSaveDialog dialog;
    dialog.Name = QStringLiteral("ExportKrfDialog");
    dialog.InitialDir = editor->GetExportPath().isEmpty() ? MapWindowsPath(QStringLiteral("C:\\")) : editor->GetExportPath();
    // In this format "nn" stands for minutes, since "mm" means the month.
    dialog.FileName = FormatDateTime(QStringLiteral("yyyymmdd_hhnnss"), Now());
    if (!dialog.Execute(this))
        return false;
    const QFileInfo chosen(dialog.FileName);
    const QString folder = chosen.absolutePath();
    // Drops only the last extension: "run1.a.krf" gives "run1.a".
    const QString name = chosen.completeSuffix().isEmpty() ? chosen.fileName() : chosen.completeBaseName();
    if (!editor->ExportKrfFile(QString::number(DefectMap->SlotID), step, folder, name))
        return false;
    // Reached only after a successful export; a failed one keeps the collected edits for another
    // try and leaves the remembered folder alone.
    editor->ClearEditData();
    editor->SetExportPath(folder);
    return true;
}
