// The review's changes from the linkage window: class codes edited, review
// points added and images appended to defects, and the export of the
// defect-review result file.

#include <cmath>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include "foundation/config/KyrSysInfo.h"
#include "linkage/EditClassCode.h"
#include "linkage/FiltCtrlDlg.h"
#include "linkage/FormAddToMap.h"
#include "linkage/KrfEditor.h"
#include "linkage/window/LinkageForm.h"

#include "linkage/FormAddToMap.h"
#include "linkage/map/DefectMap.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/StdCtrls.h"

Q_LOGGING_CATEGORY(lcLinkageReview, "kyr.linkage.review")

namespace
{
// A class code that fits the result file's 16-bit class numbers.
bool reviewClassFits(int code) { return code >= 0 && code <= 32767; }
} // namespace

bool TFormLinkageApp::SetDefectClass(int classCode)
{
    Table& t = *TableDefectData;
    if (!t.Active() || t.IsEmpty() || !reviewClassFits(classCode))
        return false;
    const int id = t.FieldByName(QStringLiteral("ID")).AsInteger();
    t.Edit();
    t.FieldByName(QStringLiteral("Class")).SetAsString(Format(QStringLiteral("%5d"), { classCode }));
    t.Post();
    KrfEditor()->AddClassEdit(id, static_cast<int16_t>(classCode));
    DefectMap->LoadDefects();
    return true;
}

void TFormLinkageApp::EditClassCode()
{
    Table& t = *TableDefectData;
    if (!t.Active() || t.IsEmpty())
        return;
    if (!FormEditClassCode)
        FormEditClassCode = new TFormEditClassCode(this);
    FormEditClassCode->setWindowFlag(Qt::Window);
    FormEditClassCode->SetDefectID(t.FieldByName(QStringLiteral("ID")).AsInteger());
    FormEditClassCode->SetClassCode(StrToIntDef(t.FieldByName(QStringLiteral("Class")).AsString().trimmed(), 0));
    if (::ShowModal(FormEditClassCode) != mrOk)
        return;
    try {
        const int code = FormEditClassCode->GetClassCode();
        if (!SetDefectClass(code))
            MessageDlg(QStringLiteral("Incorrect Class Parameter! Please Retry to Enter"), TMsgDlgType::mtError, mbOK);
    } catch (const EConvertError&) {
        MessageDlg(QStringLiteral("Incorrect Class Parameter! Please Retry to Enter"), TMsgDlgType::mtError, mbOK);
    }
}

bool TFormLinkageApp::AddPositionFromDialog()
{
    if (!FormAddToMap)
        CreateForm(FormAddToMap);
    if (::ShowModal(FormAddToMap) != mrOk)
        return false;
    double x = 0.0, y = 0.0, sizeX = 0.0, sizeY = 0.0;
    try {
        x = FormAddToMap->GetPosiX();
        y = FormAddToMap->GetPosiY();
    } catch (const EConvertError&) {
        MessageDlg(QStringLiteral("Incorrect Parameter! Please Retry to Enter"), TMsgDlgType::mtError, mbOK);
        return false;
    }
    try {
        sizeX = FormAddToMap->GetSizeX();
        sizeY = FormAddToMap->GetSizeY();
    } catch (const EConvertError&) {
        MessageDlg(QStringLiteral("Incorrect Size Parameter! Please Retry to Enter"), TMsgDlgType::mtError, mbOK);
        return false;
    }
    int classCode = 0;
    try {
        classCode = FormAddToMap->GetClassCode();
    } catch (const EConvertError&) {
        MessageDlg(QStringLiteral("Incorrect Class Parameter! Please Retry to Enter"), TMsgDlgType::mtError, mbOK);
        return false;
    }
    return AppendReviewPoint(x, y, sizeX, sizeY, classCode);
}

void TFormLinkageApp::AddPositionOffset(double dX, double dY)
{
    StageLink.SetOffsetX(StageLink.GetOffsetX() + dX);
    StageLink.SetOffsetY(StageLink.GetOffsetY() + dY);
    qCInfo(lcLinkageReview).noquote() << Format(QStringLiteral("wafer-to-stage offsets now %8.3f, %8.3f mm"),
        { StageLink.GetOffsetX(), StageLink.GetOffsetY() });
}

bool TFormLinkageApp::AppendReviewPoint(double x, double y, double sizeX, double sizeY, int classCode)
{
    Table& t = *TableDefectData;
    if (!t.Active())
        return false;
    if (!std::isfinite(x) || !std::isfinite(y)) {
        MessageDlg(QStringLiteral("Incorrect Parameter! Please Retry to Enter"), TMsgDlgType::mtError, mbOK);
        return false;
    }
    if (!std::isfinite(sizeX) || !std::isfinite(sizeY) || sizeX < 0.0 || sizeY < 0.0) {
        MessageDlg(QStringLiteral("Incorrect Size Parameter! Please Retry to Enter"), TMsgDlgType::mtError, mbOK);
        return false;
    }
    if (!reviewClassFits(classCode)) {
        MessageDlg(QStringLiteral("Incorrect Class Parameter! Please Retry to Enter"), TMsgDlgType::mtError, mbOK);
        return false;
    }
    // The new point takes the number after the highest of the whole table,
    // also of defects a filter hides.
    Table all(t.FilePath());
    all.Open();
    int id = 0;
    for (const QVariantList& r : all.ReadRecords({ QStringLiteral("ID") }))
        id = std::max(id, r[0].toInt());
    all.Close();
    ++id;
    t.AppendRecord({ id, x, y, 0.0, sizeX, sizeY, Format(QStringLiteral("%5d"), { classCode }) });
    const double px = DefectMap->DiePitchX();
    const double py = DefectMap->DiePitchY();
    const int col = px > 0.0 ? static_cast<int>(std::floor(x / px)) : 0;
    const int row = py > 0.0 ? static_cast<int>(std::floor(y / py)) : 0;
    KrfEditor()->AddDefect(id, col, row, x - col * px, y - row * py, x, y, sizeX, sizeY, static_cast<int16_t>(classCode));
    if (FormFiltCtrlDlg)
        FormFiltCtrlDlg->OKBtnClick();
    else
        DefectMap->LoadDefects();
    TextDefectNumber->setCaption(Format(QStringLiteral("%d"), { t.RecordCount() }));
    return true;
}

QString TFormLinkageApp::GetAppendImageFile() const
{
    const QString data = KyrSysInfo ? KyrSysInfo->GetDataPath() : JoinPath(KyrRoot(), QStringLiteral("Data"));
    return JoinPath(data, QStringLiteral("AppendKrfImage.bmp"));
}

void TFormLinkageApp::AppendImageToDefect(const QString& fileName)
{
    Table& t = *TableDefectData;
    if (!t.Active() || t.IsEmpty())
        return;
    KrfEditor()->AddImage(t.FieldByName(QStringLiteral("ID")).AsInteger(), fileName);
}

bool TFormLinkageApp::ExportKrfFile()
{
    QString step;
    if (!InputQuery(QStringLiteral("StepID for KRF"), QStringLiteral("Please Enter StepID."), step))
        return false;
    TFormKrfEditor* editor = KrfEditor();
    TSaveDialog dialog;
    dialog.Name = QStringLiteral("ExportKrfDialog");
    dialog.InitialDir = editor->GetExportPath().isEmpty() ? MapWindowsPath(QStringLiteral("C:\\")) : editor->GetExportPath();
    dialog.FileName = FormatDateTime(QStringLiteral("yyyymmdd_hhnnss"), Now());
    if (!dialog.Execute(this))
        return false;
    const QFileInfo chosen(dialog.FileName);
    const QString folder = chosen.absolutePath();
    const QString name = chosen.completeSuffix().isEmpty() ? chosen.fileName() : chosen.completeBaseName();
    if (!editor->ExportKrfFile(QString::number(DefectMap->SlotID), step, folder, name))
        return false;
    editor->ClearEditData();
    editor->SetExportPath(folder);
    return true;
}
