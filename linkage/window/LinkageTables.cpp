// The linkage window's tables: the wafer record, the die map and the defect
// list in the database folder, the equipment names and the wafer-setting
// controls that write the wafer record.

#include <QHeaderView>
#include <QLoggingCategory>
#include <QTableView>

#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/MainStrip.h"
#include "linkage/DefectCvt.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/window/DBImage.h"
#include "linkage/waferinfo/FormActiveDieMap.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/SerialCom.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/db/TableOpenOrMake.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

// Builds the wafer-setting controls, defines and opens the three tables behind the linkage window,
// and writes the operator's wafer settings back to the wafer record. createWaferControls has to
// run before OpenTables, which uses the tables and data sources made there. OpenTables then opens
// each table through OpenLinkageTable with its own definition function and connects the map to the
// data sources. ApplyWaferInfo takes the opposite path, from the controls into the wafer record
// and from there into the map. A table that could not be opened stays inactive, so code that uses
// one has to check Active() first.
Q_LOGGING_CATEGORY(lcLinkageTables, "kyr.linkage.tables")

namespace
{
// Room for one character per die column of the finest grid a 300 mm wafer
// gets (pitches of 0.01 mm and less count as none).
constexpr int kLineMapSize = 4096;
// Grid picture of coordinates, pitches and sizes: to the thousandth.
const QString kThousandthsFormat = QStringLiteral("###0.000");

// The parent widget owns the new box and deletes it with itself; the caller just keeps the
// pointer. The size is fixed, and a box that needs another one gets its geometry set again
// afterwards.
TEdit* linkageEdit(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    auto* e = new TEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setText(text);
    e->setGeometry(x, y, 90, 24);
    return e;
}

TComboBox* linkageCombo(QWidget* parent, const char* name, const QStringList& items, int x, int y)
{
    auto* c = new TComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setItems(items);
    c->setGeometry(x, y, 100, 24);
    return c;
}

// A plain search through the list; the codes have gaps, so 11 or 50 ends in "None Information",
// the caption the label also starts with.
QString equipmentName(int code)
{
    static const std::pair<int, const char*> kNames[] = { { 0, "KLA Result" }, { 1, "KLA21xx" }, { 2, "KLA20xx" },
        { 3, "SFS7000" }, { 4, "SFS6200" }, { 5, "SFS5500" }, { 6, "IS2000" }, { 7, "IS1010" }, { 8, "LS6500" },
        { 9, "LS6000" }, { 10, "AS5000" }, { 13, "TCP8500" }, { 96, "LDF" }, { 97, "CAD Navigation" },
        { 98, "VRT Series" }, { 99, "Optical Microscope" } };
    for (const auto& [c, name] : kNames)
        if (c == code)
            return QString::fromLatin1(name);
    return QStringLiteral("None Information");
}
} // namespace

void TFormLinkageApp::createWaferControls()
{
    // The tables must exist before the models, which are built on plain pointers to them.
    // Ownership of the tables stays with the form.
    TableWaferData = std::make_unique<Table>();
    TableDieMap = std::make_unique<Table>();
    DataSourceWaferData = new TableModel(TableWaferData.get(), this);
    DataSourceWaferData->setObjectName(QStringLiteral("DataSourceWaferData"));
    DataSourceDieMap = new TableModel(TableDieMap.get(), this);
    DataSourceDieMap->setObjectName(QStringLiteral("DataSourceDieMap"));
    const int x = 500;
    // ApplyWaferInfo stores the position in this list, not the text: FLAT is 0 and NOTCH is 1.
    // Reordering the items would change the meaning of records already written.
    ComboOrientType = linkageCombo(this, "ComboOrientType", { QStringLiteral("FLAT"), QStringLiteral("NOTCH") }, x, 60);
    ComboOrientType->setItemIndex(0);
    // Stored by position as well: BOTTOM 0, RIGHT 1, TOP 2, LEFT 3.
    ComboOrientDirec = linkageCombo(this, "ComboOrientDirec",
        { QStringLiteral("BOTTOM"), QStringLiteral("RIGHT"), QStringLiteral("TOP"), QStringLiteral("LEFT") }, x + 110, 60);
    ComboOrientDirec->setItemIndex(0);
    ComboWaferSize = linkageCombo(this, "ComboWaferSize",
        { QStringLiteral(" 75"), QStringLiteral("100"), QStringLiteral("125"), QStringLiteral("150"),
            QStringLiteral("200"), QStringLiteral("300") },
        x + 220, 60);
    // The drop-down style leaves the text open to typing, so a size missing from the list can be
    // entered. That is why ApplyWaferInfo reads this box by its text and not by its position.
    ComboWaferSize->setStyle(TComboBoxStyle::csDropDown);
    ComboWaferSize->setText(QStringLiteral("200"));
    EditDiePitchX = linkageEdit(this, "EditDiePitchX", QStringLiteral("10.0"), x, 90);
    EditDiePitchY = linkageEdit(this, "EditDiePitchY", QStringLiteral("10.0"), x + 100, 90);
    EditSubDiePitchX = linkageEdit(this, "EditSubDiePitchX", QStringLiteral("0.0"), x, 120);
    EditSubDiePitchY = linkageEdit(this, "EditSubDiePitchY", QStringLiteral("0.0"), x + 100, 120);
    EditOrgOffsetX = linkageEdit(this, "EditOrgOffsetX", QStringLiteral("0.0"), x, 150);
    EditOrgOffsetY = linkageEdit(this, "EditOrgOffsetY", QStringLiteral("0.0"), x + 100, 150);
    EditRefOffsetX = linkageEdit(this, "EditRefOffsetX", QStringLiteral("0.0"), x, 180);
    EditRefOffsetY = linkageEdit(this, "EditRefOffsetY", QStringLiteral("0.0"), x + 100, 180);
    LabelEquip = new TLabel(this);
    LabelEquip->setObjectName(QStringLiteral("LabelEquip"));
    LabelEquip->setCaption(QStringLiteral("None Information"));
    LabelEquip->setGeometry(x, 220, 200, 24);
    TextDefectNumber = new TLabel(this);
    TextDefectNumber->setObjectName(QStringLiteral("TextDefectNumber"));
    TextDefectNumber->setCaption(QStringLiteral("0"));
    TextDefectNumber->setGeometry(x, 250, 100, 24);
    TextSlotID = new TLabel(this);
    TextSlotID->setObjectName(QStringLiteral("TextSlotID"));
    TextSlotID->setCaption(QStringLiteral("0"));
    TextSlotID->setGeometry(x + 110, 250, 100, 24);
    EditDefaultPath = linkageEdit(this, "EditDefaultPath", QStringLiteral("C:\\Temp"), x, 290);
    // Widens the box from the helper's standard 90 to 400, to give a folder path room.
    EditDefaultPath->setGeometry(x, 290, 400, 24);
    BtnSizeFiltSw = new TKyrBtn(this);
    BtnSizeFiltSw->setObjectName(QStringLiteral("BtnSizeFiltSw"));
    BtnSizeFiltSw->setCaption(QStringLiteral("ON"));
    // As with speed buttons, separate group numbers let the size and class filters be on together,
    // and allowing all up lets each be released again.
    BtnSizeFiltSw->setGroupIndex(31);
    BtnSizeFiltSw->setAllowAllUp(true);
    BtnSizeFiltSw->setGeometry(x, 330, 50, 28);
    BtnClassFiltSw = new TKyrBtn(this);
    BtnClassFiltSw->setObjectName(QStringLiteral("BtnClassFiltSw"));
    BtnClassFiltSw->setCaption(QStringLiteral("ON"));
    BtnClassFiltSw->setGroupIndex(32);
    BtnClassFiltSw->setAllowAllUp(true);
    BtnClassFiltSw->setGeometry(x, 365, 50, 28);
    PanelDispSizeRange = new TPanel(this);
    PanelDispSizeRange->setObjectName(QStringLiteral("PanelDispSizeRange"));
    PanelDispSizeRange->setCaption(QStringLiteral("0.0 <= Size(um) <= 1000.0"));
    PanelDispSizeRange->setGeometry(x + 60, 330, 300, 28);
    PanelDispClassCode = new TPanel(this);
    PanelDispClassCode->setObjectName(QStringLiteral("PanelDispClassCode"));
    PanelDispClassCode->setCaption(QStringLiteral("Non Specified"));
    PanelDispClassCode->setGeometry(x + 60, 365, 300, 28);
    DefectCvt = new TDefectCvt(this);
}

// Describes the wafer record's layout. A field added here also reaches existing tables through
// OpenLinkageTable, which compares names only; a changed type or length takes effect just in
// tables that are newly made. There is no index, as ApplyWaferInfo keeps rewriting one record.
void TFormLinkageApp::DefineWaferTable(Table& t)
{
    TFieldDefs& f = t.FieldDefs();
    f.Clear();
    for (const char* name : { "OrientType", "OrientDirec" })
        f.Add(QString::fromLatin1(name), TFieldType::ftInteger);
    for (const char* name : { "WaferSize", "DiePitchX", "DiePitchY", "OrgOffsetX", "OrgOffsetY", "SubDiePitchX",
             "SubDiePitchY" })
        f.Add(QString::fromLatin1(name), TFieldType::ftFloat);
    for (const char* name : { "DateTime", "LotID", "WaferID" })
        f.Add(QString::fromLatin1(name), TFieldType::ftString, 32);
    f.Add(QStringLiteral("SlotID"), TFieldType::ftInteger);
    f.Add(QStringLiteral("EquipID"), TFieldType::ftInteger);
    f.Add(QStringLiteral("FileName"), TFieldType::ftString, 255);
    f.Add(QStringLiteral("WaferType"), TFieldType::ftInteger);
    t.IndexDefs().Clear();
}

void TFormLinkageApp::DefineDieMapTable(Table& t)
{
    TFieldDefs& f = t.FieldDefs();
    f.Clear();
    for (const char* name : { "CountX", "CountY", "StartX", "StartY" })
        f.Add(QString::fromLatin1(name), TFieldType::ftInteger);
    // One long text instead of a field per column, so the layout does not depend on the number of
    // dies.
    f.Add(QStringLiteral("LineMap"), TFieldType::ftString, kLineMapSize);
    t.IndexDefs().Clear();
}

// The order of the first seven fields is part of the contract with AppendReviewPoint, which
// appends its values by position. Those seven are required; the pictures may stay empty.
void TFormLinkageApp::DefineDefectTable(Table& t)
{
    TFieldDefs& f = t.FieldDefs();
    f.Clear();
    f.Add(QStringLiteral("ID"), TFieldType::ftInteger, 0, true);
    for (const char* name : { "PosiX", "PosiY", "PosiZ", "SizeX", "SizeY" })
        f.Add(QString::fromLatin1(name), TFieldType::ftFloat, 0, true);
    // Five characters hold the class right-aligned. With the padding the text index sorts like
    // numbers: "    7" comes before "   12", while a bare "7" would come after "12".
    f.Add(QStringLiteral("Class"), TFieldType::ftString, 5, true);
    for (const char* name : { "Image", "ExtImgA", "ExtImgB", "ExtImgC" })
        f.Add(QString::fromLatin1(name), TFieldType::ftGraphic);
    TIndexDefs& ix = t.IndexDefs();
    ix.Clear();
    ix.Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
    // The primary index has an empty name, so ID gets a second, named index that callers can
    // choose through SetIndexName.
    ix.Add(QStringLiteral("ID"), QStringLiteral("ID"));
    ix.Add(QStringLiteral("PosiX"), QStringLiteral("PosiX"));
    ix.Add(QStringLiteral("PosiY"), QStringLiteral("PosiY"));
    ix.Add(QStringLiteral("PosiZ"), QStringLiteral("PosiZ"));
    // Descending, so that ordering by size brings the largest defects to the top.
    ix.Add(QStringLiteral("SizeX"), QStringLiteral("SizeX"), ixDescending);
    ix.Add(QStringLiteral("SizeY"), QStringLiteral("SizeY"), ixDescending);
    ix.Add(QStringLiteral("Class"), QStringLiteral("Class"));
}

// Opens the named table, or makes it from the definition, and returns true only when it is open
// with all defined fields. On a failed upgrade the table is left closed and no longer exclusive.
bool TFormLinkageApp::OpenLinkageTable(Table& t, const QString& name, void (*define)(Table&))
{
    t.Close();
    t.SetDatabaseName(QStringLiteral("KyrDataBase"));
    t.SetTableName(name);
    // A damaged table is reported and kept aside as "<name>.bad" before a fresh one is made.
    if (!OpenOrMakeTable(t, define))
        return false;
    // A table of an older layout gains the fields added since; its rows stay.
    Table current;
    define(current);
    QList<TFieldDef> missing;
    for (int i = 0; i < current.FieldDefs().Count(); ++i)
        if (!t.FindField(current.FieldDefs()[i].Name))
            missing << current.FieldDefs()[i];
    if (missing.isEmpty())
        return true;
    try {
        // Changing the structure needs the table to itself, and the exclusive setting is changed
        // while the table is closed. Hence the close and open on both sides of the additions, the
        // second pair returning it to shared use.
        t.Close();
        t.SetExclusive(true);
        t.Open();
        for (const TFieldDef& f : missing)
            t.AddField(f);
        t.Close();
        t.SetExclusive(false);
        t.Open();
        qCInfo(lcLinkageTables) << t.FilePath() << "gained" << missing.size() << "fields";
        return true;
    } catch (const std::exception& e) {
        MessageDlg(QStringLiteral("The table %1 cannot take its new fields: %2").arg(t.FilePath(), QString::fromUtf8(e.what())),
            TMsgDlgType::mtError, mbOK);
        t.Close();
        t.SetExclusive(false);
        return false;
    }
}

void TFormLinkageApp::OpenTables()
{
    // The grids show the fields in their own pictures, as the operator reads them.
    TableWaferData->SetDisplayFormat(QStringLiteral("WaferSize"), QStringLiteral("####"));
    for (const char* name : { "DiePitchX", "DiePitchY" })
        TableWaferData->SetDisplayFormat(QString::fromLatin1(name), kThousandthsFormat);
    TableDefectData->SetDisplayFormat(QStringLiteral("ID"), QStringLiteral("####0"));
    for (const char* name : { "PosiX", "PosiY", "SizeX", "SizeY" })
        TableDefectData->SetDisplayFormat(QString::fromLatin1(name), kThousandthsFormat);
    (void)OpenLinkageTable(*TableWaferData, QStringLiteral("WaferData.db"), &DefineWaferTable);
    (void)OpenLinkageTable(*TableDieMap, QStringLiteral("DieMap.db"), &DefineDieMapTable);
    (void)OpenLinkageTable(*TableDefectData, QStringLiteral("DefectData.db"), &DefineDefectTable);
    if (TableDefectData->Active())
        TableDefectData->SetIndexName(QStringLiteral("ID"));
    // The microscope's link keeps its stored points in a table beside these.
    if (!OmCvt)
        OmCvt = std::make_unique<TOmCvt>(*SerialCom, *TableOmData);
    DefectMap->SetWaferDataSource(DataSourceWaferData);
    DefectMap->SetDieMapDataSource(DataSourceDieMap);
    DefectMap->SetDefectDataSource(DataSourceDefectData);
    // Reloading comes last, when all three data sources are connected.
    DefectMap->Reload();
}

void TFormLinkageApp::SetEquipment(int code)
{
    InspectionKind = code;
    LabelEquip->setCaption(equipmentName(code));
    // Only microscope files carry external pictures.
    DBImageDisp->setVisible(code == 98);
    // Inspection lists give channel, picture count and attribute where others give sizes and class.
    const bool list = code == 96;
    // Only the headings change; the fields keep their names, so code that reads SizeX works for
    // either kind. Titles and formats are set in both cases, so going from code 96 to another
    // brings the usual ones back.
    DataSourceDefectData->SetTitle(QStringLiteral("SizeX"), list ? QStringLiteral("ChNo") : QStringLiteral("SizeX"));
    DataSourceDefectData->SetTitle(QStringLiteral("SizeY"), list ? QStringLiteral("PicCnt") : QStringLiteral("SizeY"));
    DataSourceDefectData->SetTitle(QStringLiteral("Class"), list ? QStringLiteral("Attr") : QStringLiteral("Class"));
    // Channel numbers and picture counts are whole numbers.
    for (const char* name : { "SizeX", "SizeY" })
        TableDefectData->SetDisplayFormat(QString::fromLatin1(name), list ? QStringLiteral("##0") : kThousandthsFormat);
    // The grid may not exist yet when the equipment is set; if it does, it is repainted to show
    // the new titles and number formats.
    if (DBGridDefectData)
        DBGridDefectData->viewport()->update();
    RepaintMainDefectList();
}

// Writes the controls into the wafer record and rebuilds the die map from it. With the wafer table
// closed it returns before the map is hidden, so the display stays as it is.
void TFormLinkageApp::ApplyWaferInfo()
{
    Table& w = *TableWaferData;
    if (!w.Active())
        return;
    DefectMap->hide();
    DefectMap->HideDieMarker();
    // Trimming matters for list entries such as " 75", which carry a leading blank.
    const auto value = [](const QString& text) { return StrToCheckedFloatDef(text.trimmed(), 0.0, 1.0, kMillimetreLimit); };
    if (w.IsEmpty())
        w.Append();
    else
        w.Edit();
    // Without a selection the item index is -1; it is stored as 0, which means FLAT here and
    // BOTTOM for the direction.
    w.FieldByName(QStringLiteral("OrientType")).SetAsInteger(std::max(0, ComboOrientType->ItemIndex()));
    w.FieldByName(QStringLiteral("OrientDirec")).SetAsInteger(std::max(0, ComboOrientDirec->ItemIndex()));
    w.FieldByName(QStringLiteral("WaferSize")).SetAsFloat(value(ComboWaferSize->Text()));
    w.FieldByName(QStringLiteral("DiePitchX")).SetAsFloat(value(EditDiePitchX->Text()));
    w.FieldByName(QStringLiteral("DiePitchY")).SetAsFloat(value(EditDiePitchY->Text()));
    w.FieldByName(QStringLiteral("OrgOffsetX")).SetAsFloat(value(EditOrgOffsetX->Text()));
    w.FieldByName(QStringLiteral("OrgOffsetY")).SetAsFloat(value(EditOrgOffsetY->Text()));
    w.FieldByName(QStringLiteral("SubDiePitchX")).SetAsFloat(value(EditSubDiePitchX->Text()));
    w.FieldByName(QStringLiteral("SubDiePitchY")).SetAsFloat(value(EditSubDiePitchY->Text()));
    w.Post();
    // The record must be posted first, because the map takes the new wafer from the table. Saving
    // the die map comes after that, so that it holds the new grid.
    DefectMap->LoadWaferData();
    try {
        DefectMap->SaveDieMap();
    } catch (const std::exception& e) {
        // A failed save is logged and the rest goes on, so the map is shown again and the active
        // die map is still brought up to date.
        qCWarning(lcLinkageTables) << "die map not saved:" << e.what();
    }
    // The new grid leaves every sub-die inactive; the active die map follows the new wafer.
    if (FormActiveDieMap) {
        FormActiveDieMap->DefectMap->Reload();
        FormActiveDieMap->InitSubDies(DefectMap->GetSubCountX(), DefectMap->GetSubCountY());
    }
    DefectMap->show();
}

// A usable grid needs both pitches above zero and a wafer larger than one die in each direction.
// With size 200, a pitch of 10 passes, while 0 or 200 on either axis makes the grid invalid.
bool TFormLinkageApp::IsDieGridInvalid() const
{
    const double px = DefectMap->DiePitchX();
    const double py = DefectMap->DiePitchY();
    const double size = DefectMap->WaferSize();
    return px <= 0.0 || py <= 0.0 || size <= px || size <= py;
}
