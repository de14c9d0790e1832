// The linkage window's defect data as the main window's map page uses it.

#include <QHeaderView>
#include <QLoggingCategory>
#include <QTableView>

#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/MainStrip.h"
#include "linkage/DefectCvt.h"
#include "linkage/EditClassCode.h"
#include "linkage/LDFConvertForm.h"
#include "linkage/KrfEditor.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/map/DefectMap.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/window/DBImage.h"
#include "screens/ImageInfo.h"
#include "linkage/om/SerialCom.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/StdCtrls.h"


// The grids' models listen to the table: they let go of it before it goes,
// the main window's too, which outlives this window.
TFormLinkageApp::~TFormLinkageApp()
{
    // The dialogs this window made go with it; their pointers must not outlive them.
    if (FormLDFConverter && FormLDFConverter->parent() == this)
        FormLDFConverter = nullptr;
    if (FormEditClassCode && FormEditClassCode->parent() == this)
        FormEditClassCode = nullptr;
    if (FormAlignType && FormAlignType->parent() == this)
        FormAlignType = nullptr;
    DBImageDisp->SetDataField(nullptr, QString(), false);
    DefectMap->SetWaferDataSource(nullptr);
    DefectMap->SetDieMapDataSource(nullptr);
    DefectMap->SetDefectDataSource(nullptr);
    DataSourceWaferData->SetTable(nullptr);
    DataSourceDieMap->SetTable(nullptr);
    ReleaseMainDefectTable(TableWaferData.get());
    ReleaseMainDefectTable(TableDieMap.get());
    ReleaseMainDefectTable(TableDefectData.get());
    DataSourceDefectData->SetTable(nullptr);
}

void TFormLinkageApp::createDefectControls()
{
    TableDefectData = std::make_unique<Table>();
    DataSourceDefectData = new TableModel(TableDefectData.get(), this);
    DBGridDefectData = new QTableView(this);
    DBGridDefectData->setObjectName(QStringLiteral("DBGridDefectData"));
    DBGridDefectData->setModel(DataSourceDefectData);
    DBGridDefectData->setGeometry(8, 520, 480, 300);
    DefectMap = new TDefectMap(this);
    DefectMap->setGeometry(8, 40, 480, 470);
    BtnFineStartManu = new TKyrBtn(this);
    BtnFineStartManu->setObjectName(QStringLiteral("BtnFineStartManu"));
    BtnFineStartManu->setCaption(QStringLiteral("Fine Manual"));
    BtnFineStartManu->setGroupIndex(21);
    BtnFineStartManu->setAllowAllUp(true);
    BtnFineStartAuto = new TKyrBtn(this);
    BtnFineStartAuto->setObjectName(QStringLiteral("BtnFineStartAuto"));
    BtnFineStartAuto->setCaption(QStringLiteral("Fine Auto"));
    BtnFineStartAuto->setGroupIndex(22);
    BtnFineStartAuto->setAllowAllUp(true);
}

void TFormLinkageApp::OpenDefectTable(const QString& path)
{
    Table& t = *TableDefectData;
    t.Close();
    t.SetTableName(path);
    if (!t.Exists()) {
        DefineDefectTable(t);
        t.CreateTable();
    }
    t.Open();
    DefectMap->SetDefectDataSource(DataSourceDefectData);
    DefectMap->LoadDefects(t);
}

// The order comes from the table layer by a field name that must be one of
// the table's own; a name from elsewhere never reaches the query.
void TFormLinkageApp::DBGridDefectDataTitleClick(const QString& fieldName)
{
    Table& t = *TableDefectData;
    if (!t.Active() || !t.FieldNames().contains(fieldName))
        return;
    // A size range holds only on the size index: it goes with another order.
    if (BtnSizeFiltSw->Down()) {
        BtnSizeFiltSw->setDown(false);
        BtnFiltSwClick(this);
    }
    // The table's index of the field gives its direction (sizes largest first).
    if (t.IndexDefs().IndexOf(fieldName) >= 0)
        t.SetIndexName(fieldName);
    else
        t.SetIndexFieldNames(fieldName);
    t.First();
}

void TFormLinkageApp::ShowCurrentDefect()
{
    Table& t = *TableDefectData;
    if (!t.Active() || t.IsEmpty())
        return;
    const int id = t.FieldByName(QStringLiteral("ID")).AsInteger();
    ShowMainDefectID(id);
    DefectMap->SetSelectedID(id);
    if (TDefectMap* mainMap = MainDefectMap())
        mainMap->SetSelectedID(id);
    DBGridDefectData->viewport()->update();
    RepaintMainDefectList();
}

double TFormLinkageApp::GetDefectZ(int number)
{
    Table& t = *TableDefectData;
    if (!t.Active() || number < 1 || number > t.RecordCount())
        return 0.0;
    const int64_t mark = t.Bookmark();
    t.SetRecNo(number);
    const double z = t.FieldByName(QStringLiteral("PosiZ")).AsFloat();
    (void)t.GotoBookmark(mark);
    return z;
}
