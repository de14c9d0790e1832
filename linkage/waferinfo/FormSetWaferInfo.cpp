/*
 * Takes the lot and slot identifiers from two editable combos and passes them to the measure
 * window and the automatic process information. Each combo has a one-column history table, opened
 * by the constructor and handled by the same pair of methods: AddHistory rewrites it with the
 * newest value first, LoadHistory reads it back into the combo. The order of the records is the
 * order of the list, so nothing else may sort or append to these tables.
 */
#include "linkage/waferinfo/FormSetWaferInfo.h"

#include <QDir>

#include "measure/MeasureMainForm.h"
#include "foundation/windows/AutoProcWindow.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableOpenOrMake.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

TFormSetWaferInfo* FormSetWaferInfo = nullptr;

namespace
{
// The definitions are used when the table has to be made. The result of opening is dropped: a
// table that did not open stays inactive, and AddHistory and LoadHistory both check for that.
void setWaferInfoOpenHistory(Table& t, const QString& name, const QString& field)
{
    t.SetDatabaseName(QStringLiteral("KyrDataBase"));
    t.SetTableName(name);
    QDir().mkpath(KyrDataBaseFolder());
    (void)OpenOrMakeTable(t, [field](Table& d) {
        d.FieldDefs().Clear();
        d.FieldDefs().Add(field, TFieldType::ftString, 64);
        // Without an index the records are read back in the order they were appended, which the
        // history relies on.
        d.IndexDefs().Clear();
    });
}
} // namespace

TFormSetWaferInfo::TFormSetWaferInfo(QWidget* parent)
    : TForm(parent)
    , TableLotID(std::make_unique<Table>())
    , TableSlotID(std::make_unique<Table>())
{
    setObjectName(QStringLiteral("FormSetWaferInfo"));
    setWindowTitle(QStringLiteral("Setting Wafer Information"));
    resize(330, 150);
    LabelMessage = new TLabel(this);
    LabelMessage->setObjectName(QStringLiteral("LabelMessage"));
    LabelMessage->setCaption(QStringLiteral("Enter Wafer Lot Information."));
    LabelMessage->setGeometry(16, 8, 300, 20);
    const auto row = [this](const char* labelName, const char* caption, const char* comboName, int top) {
        auto* l = new TLabel(this);
        l->setObjectName(QString::fromLatin1(labelName));
        l->setCaption(QString::fromLatin1(caption));
        l->setGeometry(16, top + 3, 70, 20);
        auto* c = new TComboBox(this);
        c->setObjectName(QString::fromLatin1(comboName));
        c->setEditable(true);
        c->setGeometry(90, top, 220, 24);
        return c;
    };
    ComboLotID = row("LabelLotID", "Lot ID  :", "ComboLotID", 36);
    ComboSlotID = row("LabelSlotID", "Slot ID :", "ComboSlotID", 68);
    BtnOK = new TButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(140, 110, 80, 28);
    BtnCancel = new TButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(230, 110, 80, 28);
    BtnOK->OnClick = [this](QObject* s) { BtnOKClick(s); };
    BtnCancel->OnClick = [this](QObject* s) { BtnCancelClick(s); };
    setWaferInfoOpenHistory(*TableLotID, QStringLiteral("WaferLotID.db"), QStringLiteral("LotID"));
    setWaferInfoOpenHistory(*TableSlotID, QStringLiteral("WaferSlotID.db"), QStringLiteral("SlotID"));
}

TFormSetWaferInfo::~TFormSetWaferInfo() = default;

void TFormSetWaferInfo::AddHistory(Table& table, const QString& field, const QString& value)
{
    if (!table.Active())
        return;
    QStringList entries;
    for (const QVariantList& r : table.ReadRecords({ field }))
        entries << r.value(0).toString();
    // Room is made before the value goes in front: a full list of 12 drops to 11 and ends at 12
    // again. In a shorter list A, B, C the value C gives C, A, B.
    if (entries.size() >= kHistoryLength)
        entries.removeLast();
    entries.removeOne(value);
    entries.prepend(value);
    // The table has no index to keep an order by: the list is written anew.
    TableBatch batch(table);
    // Emptying and refilling belong to one batch, so the table is not left half written between
    // the two; Commit must come after the last append.
    table.EmptyTable();
    for (const QString& e : entries)
        table.AppendRecord({ e });
    batch.Commit();
}

// An inactive or empty table clears the combo's list and chooses no item.
void TFormSetWaferInfo::LoadHistory(Table& table, const QString& field, TComboBox& combo)
{
    QStringList entries;
    if (table.Active())
        for (const QVariantList& r : table.ReadRecords({ field }))
            entries << r.value(0).toString();
    combo.setItems(entries);
    if (!entries.isEmpty())
        combo.setItemIndex(0);
}

void TFormSetWaferInfo::FormShow(QObject*)
{
    if (MeasureForm) {
        ComboLotID->setText(MeasureForm->MeasureIDs.LotID);
        ComboSlotID->setText(MeasureForm->MeasureIDs.SlotID);
    }
    ComboLotID->setFocus();
    // Runs after the texts were set from the measure window, so where a history has entries its
    // newest one is what the combo shows.
    LoadHistory(*TableLotID, QStringLiteral("LotID"), *ComboLotID);
    LoadHistory(*TableSlotID, QStringLiteral("SlotID"), *ComboSlotID);
}

void TFormSetWaferInfo::BtnOKClick(QObject*)
{
    // Both texts are taken before anything else, since LoadHistory below refills the combos.
    const QString lot = ComboLotID->Text();
    const QString slot = ComboSlotID->Text();
    if (MeasureForm) {
        MeasureForm->MeasureIDs.LotID = lot;
        MeasureForm->MeasureIDs.SlotID = slot;
        // Called once both identifiers are stored, so the measure window takes them as a pair.
        MeasureForm->SetMeasureIDs();
    }
    AddHistory(*TableLotID, QStringLiteral("LotID"), lot);
    AddHistory(*TableSlotID, QStringLiteral("SlotID"), slot);
    AutoProcInfoSetIdentifiers(lot, slot);
    LoadHistory(*TableLotID, QStringLiteral("LotID"), *ComboLotID);
    LoadHistory(*TableSlotID, QStringLiteral("SlotID"), *ComboSlotID);
    setModalResult(mrOk);
}

// Puts the measure window's identifiers back into the combos; the histories and the measure window
// itself are not touched.
void TFormSetWaferInfo::BtnCancelClick(QObject*)
{
    if (MeasureForm) {
        ComboLotID->setText(MeasureForm->MeasureIDs.LotID);
        ComboSlotID->setText(MeasureForm->MeasureIDs.SlotID);
    }
    setModalResult(mrCancel);
}

void TFormSetWaferInfo::ApplyResult()
{
    if (ModalResult() == mrOk)
        BtnOKClick(BtnOK);
}
