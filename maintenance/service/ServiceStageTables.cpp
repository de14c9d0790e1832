// The stage tab's two tables: "StageRange.db" (one row an axis) and
// "StageData.db", whose first record holds the wafer orientation that the
// wafer-map linkage turns wafer coordinates by.
#include <utility>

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

// Shows a stored value in its list as a bound list does: the item of the
// same text, case aside. A value that is none of the items leaves the list
// without a choice and is reported, so that nothing turns the wafer by a
// direction the record does not hold.
void showStored(TComboBox* list, const QString& field, const QString& value)
{
    const int i = list->findText(value, Qt::MatchFixedString);
    list->setItemIndex(i);
    if (i < 0)
        ShowMessage(QStringLiteral("\"StageData.db\": %1 = \"%2\" is not one of %3; choose one and press Save.")
                        .arg(field, value, list->Items().join(QStringLiteral(", "))));
}
} // namespace servicestagetables

void TForm_Service::buildOrientPage()
{
    using namespace servicestage;
    TGroupBox* info = group(TabSheetOrientPara, "GroupWaferInfo", "Wafer Information", 8, 8, 420, 170);
    TGroupBox* orient = group(info, "GroupOrientInfo", " Orient Information ", 12, 24, 396, 100);
    text(orient, nullptr, "Type        :  ", 12, 28);
    DBComboBoxOrientType = place(new TComboBox(orient), "DBComboBoxOrientType", 150, 24, 180, 26);
    // Drop-down lists: only a listed orientation can be chosen or saved.
    DBComboBoxOrientType->setStyle(TComboBoxStyle::csDropDownList);
    DBComboBoxOrientType->setItems({ QStringLiteral("Flat"), QStringLiteral("Notch") });
    text(orient, nullptr, "Direction : ", 12, 64);
    DBComboBoxOrientDirec = place(new TComboBox(orient), "DBComboBoxOrientDirec", 150, 60, 180, 26);
    DBComboBoxOrientDirec->setStyle(TComboBoxStyle::csDropDownList);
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
        showStored(DBComboBoxOrientType, QStringLiteral("OrientType"),
            TableStageData->FieldByName(QStringLiteral("OrientType")).AsString());
        showStored(DBComboBoxOrientDirec, QStringLiteral("OrientDirec"),
            TableStageData->FieldByName(QStringLiteral("OrientDirec")).AsString());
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
    // A list left without a choice (its record held an unknown value) is
    // not saved as an empty text.
    for (const auto& [list, caption] : { std::pair { DBComboBoxOrientType, "Type" },
             std::pair { DBComboBoxOrientDirec, "Direction" } })
        if (list->ItemIndex() < 0) {
            ShowMessage(QStringLiteral("Orient Information: no %1 chosen; choose one of %2.")
                            .arg(QLatin1String(caption), list->Items().join(QStringLiteral(", "))));
            return;
        }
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
