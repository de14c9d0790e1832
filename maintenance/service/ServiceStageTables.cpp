// The stage tab's two tables: "StageRange.db" (one row an axis) and
// "StageData.db", whose first record holds the wafer orientation that the
// wafer-map linkage turns wafer coordinates by.
#include <QLoggingCategory>

#include "foundation/controls/KyrBtn.h"
#include "maintenance/service/ServiceMain.h"
#include "maintenance/service/ServiceStageControls.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableOpenOrMake.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/PageControl.h"

namespace servicestagetables
{
Q_LOGGING_CATEGORY(lcServiceStage, "kyr.maintenance.service.stage")

void defineStageRange(Table& t)
{
    TFieldDefs& f = t.FieldDefs();
    f.Clear();
    f.Add(QStringLiteral("Axis"), TFieldType::ftString, 10);
    f.Add(QStringLiteral("MIN"), TFieldType::ftFloat);
    f.Add(QStringLiteral("MAX"), TFieldType::ftFloat);
    t.IndexDefs().Clear();
    t.IndexDefs().Add(QString(), QStringLiteral("Axis"), ixPrimary | ixUnique);
}

void defineStageData(Table& t)
{
    TFieldDefs& f = t.FieldDefs();
    f.Clear();
    f.Add(QStringLiteral("RotCenterX"), TFieldType::ftFloat);
    f.Add(QStringLiteral("RotCenterY"), TFieldType::ftFloat);
    f.Add(QStringLiteral("OrientType"), TFieldType::ftString, 10);
    f.Add(QStringLiteral("OrientDirec"), TFieldType::ftString, 10);
    t.IndexDefs().Clear();
}
} // namespace servicestagetables

void TForm_Service::buildOrientPage()
{
    using namespace servicestage;
    TGroupBox* info = group(TabSheetOrientPara, "GroupWaferInfo", "Wafer Information", 8, 8, 420, 170);
    TGroupBox* orient = group(info, "GroupOrientInfo", " Orient Information ", 12, 24, 396, 100);
    text(orient, nullptr, "Type        :  ", 12, 28);
    DBComboBoxOrientType = place(new TComboBox(orient), "DBComboBoxOrientType", 150, 24, 180, 26);
    DBComboBoxOrientType->setStyle(TComboBoxStyle::csDropDown);
    DBComboBoxOrientType->setItems({ QStringLiteral("Flat"), QStringLiteral("Notch") });
    text(orient, nullptr, "Direction : ", 12, 64);
    DBComboBoxOrientDirec = place(new TComboBox(orient), "DBComboBoxOrientDirec", 150, 60, 180, 26);
    DBComboBoxOrientDirec->setStyle(TComboBoxStyle::csDropDown);
    DBComboBoxOrientDirec->setItems(
        { QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Right"), QStringLiteral("Bottom") });
    BtnSavePara = button(info, "BtnSavePara", "Save", 12, 130, 120);
    BtnSavePara->OnClick = [this](QObject* s) { BtnSaveParaClick(s); };
}

void TForm_Service::OpenStageTables()
{
    using namespace servicestagetables;
    const QString alias = QLatin1String(kKyrDataBaseAlias);
    TableMovingRange = std::make_unique<Table>(alias, QStringLiteral("StageRange.db"));
    TableStageData = std::make_unique<Table>(alias, QStringLiteral("StageData.db"));
    try {
        if (OpenOrMakeTable(*TableMovingRange, defineStageRange) && TableMovingRange->IsEmpty()) {
            TableMovingRange->StartTransaction();
            for (const char* axis : { "X", "Y", "Z", "T", "R" })
                TableMovingRange->AppendRecord({ QString::fromLatin1(axis), NullVariant(), NullVariant() });
            TableMovingRange->Commit();
        }
        if (OpenOrMakeTable(*TableStageData, defineStageData) && TableStageData->IsEmpty())
            TableStageData->AppendRecord({ 100.0, 100.0, QStringLiteral("Flat"), QStringLiteral("Top") });
    } catch (const Exception& e) {
        qCWarning(lcServiceStage) << "the stage tables cannot be opened:" << e.Message();
    }
    // The lists show the first record, as bound controls do.
    if (TableStageData->Active() && !TableStageData->IsEmpty()) {
        TableStageData->First();
        DBComboBoxOrientType->setText(TableStageData->FieldByName(QStringLiteral("OrientType")).AsString());
        DBComboBoxOrientDirec->setText(TableStageData->FieldByName(QStringLiteral("OrientDirec")).AsString());
    }
}

uint8_t TForm_Service::OrientDirectionCode(const QString& text)
{
    static const char* const names[] = { "Bottom", "Right", "Top", "Left" };
    for (uint8_t code = 0; code < 4; ++code)
        if (text.compare(QLatin1String(names[code]), Qt::CaseInsensitive) == 0)
            return code;
    return 2;
}

uint8_t TForm_Service::GetOrientDirection() const
{
    if (!TableStageData || !TableStageData->Active() || TableStageData->IsEmpty())
        return 2;
    return OrientDirectionCode(DBComboBoxOrientDirec->Text());
}

void TForm_Service::BtnSaveParaClick(QObject*)
{
    if (!TableStageData || !TableStageData->Active() || TableStageData->IsEmpty())
        return;
    try {
        TableStageData->First();
        TableStageData->Edit();
        TableStageData->FieldByName(QStringLiteral("OrientType")).SetAsString(DBComboBoxOrientType->Text());
        TableStageData->FieldByName(QStringLiteral("OrientDirec")).SetAsString(DBComboBoxOrientDirec->Text());
        TableStageData->Post();
    } catch (const Exception& e) {
        if (TableStageData->State() != TDataSetState::dsBrowse)
            TableStageData->Cancel();
        ShowMessage(e.text);
    }
}
