// The main window's "Map" page: the wafer's defect map and list, Next and
// Prev through the list, and a map click that drives the stage.

#include <QHeaderView>
#include <QLoggingCategory>
#include <QTableView>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/LinkageWindow.h"
#include "linkage/map/DefectMap.h"
#include "linkage/window/LinkageEquipment.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/instrument/OleError.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/eds/EDSMessage.h"
#include "shell/main/KyrMainForm.h"
#include "shell/main/DefectDataModel.h"
#include "stage/StageControl.h"
#include "stage/StageTarget.h"

// The page shares its tables with the linkage window: models over the wafer, die map and defect
// tables feed the map and the grid, so the table's cursor is common to both windows. Grid clicks,
// Next and Prev first set that cursor and then let the linkage window move to the record and show
// it. A click on the map takes its own path, working out a stage target from the clicked point or
// the selected defect and sending the move itself. CreateDefectPage must run before
// ConnectDefectData, which hands the tables to the models.
Q_LOGGING_CATEGORY(lcDefectPage, "kyr.shell.defect")

namespace
{
constexpr int kInspectionWithOffsets = 98;

// Null unless the linkage window exists and its defect table is open, so callers need to test just
// the one pointer.
Table* defectTable()
{
    return FormLinkageApp && FormLinkageApp->TableDefectData && FormLinkageApp->TableDefectData->Active()
        ? FormLinkageApp->TableDefectData.get()
        : nullptr;
}

void repaintGrids()
{
    if (Form_KyrMain && Form_KyrMain->DBGridDefectData)
        Form_KyrMain->DBGridDefectData->viewport()->update();
    LinkageRepaintDefectGrid();
}

// The record of the defect with the ID: the cursor moves there once (the
// grids follow one move only) and true; false and the cursor stays when no
// record has it. IDs are the table's primary key, so the first match is the
// one.
bool findDefectRecord(Table& t, int id)
{
    return t.RecordCount() > 0 && t.Locate(QStringLiteral("ID"), id);
}
} // namespace

void TForm_KyrMain::CreateDefectPage()
{
    QWidget* page = Sheet_DieMap;
    // The top row fills this width exactly: Prev covers 2 to 62, the ID panel 64 to 186 and Next
    // 188 to 248.
    constexpr int kPageWidth = 248;
    PnlDefectID = new TPanel(page);
    PnlDefectID->setObjectName(QStringLiteral("PnlDefectID"));
    // The three panels lie across the page's whole width.
    PnlDefectID->setGeometry(0, 0, kPageWidth, 32);
    SPB_PrevID = new TKyrBtn(PnlDefectID);
    SPB_PrevID->setObjectName(QStringLiteral("SPB_PrevID"));
    SPB_PrevID->setCaption(QStringLiteral("Prev"));
    SPB_PrevID->setToolTip(QStringLiteral("Go Previous Data Position"));
    SPB_PrevID->setGeometry(2, 2, 60, 28);
    SPB_PrevID->OnClick = [this](QObject* s) { SPB_PrevIDClick(s); };
    Panel_DispID = new TPanel(PnlDefectID);
    Panel_DispID->setObjectName(QStringLiteral("Panel_DispID"));
    Panel_DispID->setGeometry(64, 2, 122, 28);
    Label_DefectID = new TLabel(Panel_DispID);
    Label_DefectID->setObjectName(QStringLiteral("Label_DefectID"));
    Label_DefectID->setCaption(QStringLiteral("0"));
    Label_DefectID->setAlignment(Qt::AlignCenter);
    Label_DefectID->setGeometry(0, 0, 122, 28);
    SPB_NextID = new TKyrBtn(PnlDefectID);
    SPB_NextID->setObjectName(QStringLiteral("SPB_NextID"));
    SPB_NextID->setCaption(QStringLiteral("Next"));
    SPB_NextID->setToolTip(QStringLiteral("Go Next Data Position"));
    SPB_NextID->setGeometry(188, 2, 60, 28);
    SPB_NextID->OnClick = [this](QObject* s) { SPB_NextIDClick(s); };
    Panel_DieMap = new TPanel(page);
    Panel_DieMap->setObjectName(QStringLiteral("Panel_DieMap"));
    Panel_DieMap->setGeometry(0, 32, kPageWidth, 120);
    DefectMap = new TDefectMap(Panel_DieMap);
    DefectMap->setGeometry(0, 0, kPageWidth, 120);
    DefectMap->OnMouseDown = [this](QObject* s, TMouseButton b, Qt::KeyboardModifiers k, int x, int y) {
        DefectMapMouseDown(s, b, k, x, y);
    };
    DefectMap->OnSelect = [this](QObject* s) { DefectMapSelect(s); };
    PanelWaitMessage = new TPanel(Panel_DieMap);
    PanelWaitMessage->setObjectName(QStringLiteral("PanelWaitMessage"));
    PanelWaitMessage->setCaption(QStringLiteral("Processing...  Please Wait."));
    PanelWaitMessage->setGeometry(25, 40, 200, 40);
    PanelWaitMessage->setVisible(false);
    Panel_DefectList = new TPanel(page);
    Panel_DefectList->setObjectName(QStringLiteral("Panel_DefectList"));
    Panel_DefectList->setGeometry(0, 152, kPageWidth, 96);
    // The model takes the map as an argument, so the map has to be created before it.
    DataSourceDefectData = new TDefectDataModel(DefectMap, this);
    // This model and the die map's start without a table; ConnectDefectData sets it later.
    DataSourceWaferData = new TableModel(nullptr, this);
    DataSourceWaferData->setObjectName(QStringLiteral("DataSourceWaferData"));
    DataSourceDieMap = new TableModel(nullptr, this);
    DataSourceDieMap->setObjectName(QStringLiteral("DataSourceDieMap"));
    // The map draws the wafer, its dies and its defects from the three sources.
    DefectMap->SetWaferDataSource(DataSourceWaferData);
    DefectMap->SetDieMapDataSource(DataSourceDieMap);
    DefectMap->SetDefectDataSource(DataSourceDefectData);
    DBGridDefectData = new QTableView(Panel_DefectList);
    DBGridDefectData->setObjectName(QStringLiteral("DBGridDefectData"));
    DBGridDefectData->setModel(DataSourceDefectData);
    DBGridDefectData->setGeometry(0, 0, kPageWidth, 96);
    DBGridDefectData->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The cell-click handler is told the column but not the row, so the clicked row must become
    // the current record first; otherwise the stage would go to the defect that was current
    // before.
    connect(DBGridDefectData, &QTableView::clicked, this, [this](const QModelIndex& at) {
        DataSourceDefectData->SetCurrentRow(at.row());
        DBGridDefectDataCellClick(at.column());
    });
    connect(DBGridDefectData->horizontalHeader(), &QHeaderView::sectionClicked, this,
        [this](int column) { DBGridDefectListTitleClick(column); });
}

// Does nothing while the linkage window or its defect table is absent. The models get their tables
// before the map loads, because the map reads through them.
void TForm_KyrMain::ConnectDefectData()
{
    if (!FormLinkageApp || !FormLinkageApp->TableDefectData)
        return;
    Table* wafer = FormLinkageApp->TableWaferData.get();
    Table* dieMap = FormLinkageApp->TableDieMap.get();
    DataSourceWaferData->SetTable(wafer);
    DataSourceDieMap->SetTable(dieMap);
    DataSourceDefectData->SetTable(FormLinkageApp->TableDefectData.get());
    // Tables the linkage window has not opened yet load into the map when it
    // opens them.
    if (wafer && wafer->Active())
        DefectMap->LoadWaferData();
    if (dieMap && dieMap->Active())
        DefectMap->LoadDieMap();
    // The map page is out of sight at the start: the defects are read when
    // it shows.
    DefectMap->LoadDefectsWhenSeen();
    // The offsets are copied as they stand at this moment; a later change in the linkage window's
    // map does not arrive through this code.
    DefectMap->SetOrgOffsetX(FormLinkageApp->DefectMap->OrgOffsetX());
    DefectMap->SetOrgOffsetY(FormLinkageApp->DefectMap->OrgOffsetY());
}

// Selecting a defect refreshes the image information only while EyeDown() holds.
void TForm_KyrMain::DefectMapSelect(QObject*)
{
    if (EyeDown())
        UpdateImageInfo();
}

QString TForm_KyrMain::ScreenWaferID() const
{
    return DefectMap ? DefectMap->WaferID : QString();
}

void TForm_KyrMain::UpdateLinkageWaferPosition()
{
    LinkageUpdateCursorPosition();
}

void TForm_KyrMain::DBGridDefectListTitleClick(int column)
{
    Table* t = defectTable();
    if (!t || !FormLinkageApp)
        return;
    const QString field = DataSourceDefectData->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // The title shows the field's name; the linkage window takes only a name of its table.
    LinkageOrderDefectsBy(field);
}

// Works on the table's current record and ignores the column, which is why Next and Prev can pass
// 0 after moving the cursor.
void TForm_KyrMain::DBGridDefectDataCellClick(int)
{
    if (!FormLinkageApp)
        return;
    FormLinkageApp->MoveToSelectedDefect();
    FormLinkageApp->ShowCurrentDefect();
}

// Steps from the defect selected on the map, not from wherever the shared cursor happens to stand:
// the cursor is first put on that ID, then moved on by one. With a negative ID, or one that no
// record has, neither the cursor nor the stage moves.
void TForm_KyrMain::SPB_NextIDClick(QObject*)
{
    Table* t = defectTable();
    if (!t || DefectMap->SelectedID < 0)
        return;
    if (!findDefectRecord(*t, DefectMap->SelectedID))
        return;
    t->Next();
    DBGridDefectDataCellClick(0);
}

// Mirrors SPB_NextIDClick, with the same refusals, one record back.
void TForm_KyrMain::SPB_PrevIDClick(QObject*)
{
    Table* t = defectTable();
    if (!t || DefectMap->SelectedID < 0)
        return;
    if (!findDefectRecord(*t, DefectMap->SelectedID))
        return;
    t->Prior();
    DBGridDefectDataCellClick(0);
}

// Carries the point X0, Y0 from one stage angle to the other with the live stage values; the
// result comes back through X and Y.
void TForm_KyrMain::CalcStagePosition(double& X, double& Y, double FromAngle, double ToAngle, double X0, double Y0)
{
    const stagetarget::Turned t = stagetarget::CarryRotation(stagetarget::Live(), X0, Y0, FromAngle, ToAngle);
    X = t.x;
    Y = t.y;
}

// Finds the target in the stage's X, Y and Z, asks the operator when fine alignment applies, then
// sends one move. Lengths are worked on here at a thousandth of the instrument's numbers: a Z read
// as 5000 becomes 5.0 and goes back as 5000.
void TForm_KyrMain::DefectMapMouseDown(QObject*, TMouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    if (Button != TMouseButton::mbLeft || !KyrCom || !FormLinkageApp)
        return;
    DefectMap->SetPopupEnabled(true);
    double wx = 0.0;
    double wy = 0.0;
    // This is the clicked point; it stays the target only if no defect is selected, since a
    // defect's own position replaces it below.
    DefectMap->PixelToWafer(X, Y, wx, wy);
    try {
        float sx0 = 0, sy0 = 0, sz0 = 0, st0 = 0, sr0 = 0;
        KyrCom->GetStagePosition(sx0, sy0, sz0, st0, sr0);
        double z = sz0 / 1000.0;
        const int index = DefectMap->IndexOfDefectID(DefectMap->SelectedID);
        // A defect without a stored height keeps the Z the stage's height
        // maps give for its place (below); 0 would drive Z to its origin.
        bool storedHeight = false;
        if (index >= 0) {
            // The map counts defects from 0 and GetDefectZ from 1, so the map's index 0 asks for
            // defect 1.
            const double defectZ = FormLinkageApp->GetDefectZ(index + 1);
            storedHeight = defectZ >= linkequip::kNoHeight;
            if (storedHeight)
                z = defectZ;
            (void)DefectMap->GetDefectPosition(index, wx, wy);
        }
        // The linkage window's map, its grid and the ID label follow the selection before the
        // target is known, so they show the new defect even when the move is refused or cancelled.
        FormLinkageApp->DefectMap->SetSelectedID(DefectMap->SelectedID);
        LinkageRepaintDefectGrid();
        Label_DefectID->setCaption(Format(QStringLiteral("%d"), { DefectMap->SelectedID }));

        // The linkage window's target: its wafer link once fitted, before
        // that the stage centre and its map's origin offsets (this map's copy).
        const std::optional<stagetarget::Target> target
            = FormLinkageApp->WaferPointTarget(wx, wy, KyrCom->GetStageAxisPosition(4) / 1000.0);
        // Without a target no move may be sent; the linkage window handles the refusal.
        if (!target) {
            FormLinkageApp->RefuseWaferPoint();
            return;
        }
        double tx = target->x;
        double ty = target->y;
        // Z thus has three sources: a click with no defect keeps the present height, a defect with
        // a stored height uses that, and one without takes the target's.
        if (index >= 0 && !storedHeight)
            z = target->height.z;
        // Both the pressed button and a finished alignment are required. Otherwise the move goes
        // out without a question and without the offsets.
        const bool fine = LinkageFineAlignDown() && FormLinkageApp->FineAlignmentDone;
        if (fine) {
            if (MessageDlgPos(QStringLiteral("Move Stage to the Target. OK ?"), TMsgDlgType::mtConfirmation,
                    mbOKCancel, 0, 400, 400)
                != mrOk) {
                repaintGrids();
                return;
            }
            // The offsets are in the target's unit and must be added before the scaling: 12.5 with
            // an offset of 0.02 is sent as 12520.
            if (FormLinkageApp->InspectionKind == kInspectionWithOffsets && KyrSysInfo) {
                tx += appvalues::OffsetX();
                ty += appvalues::OffsetY();
            }
        }
        // The EDS window is told before the stage starts to move.
        if (Form_EDSMessage)
            Form_EDSMessage->BeginStageMove();
        // Tilt and rotation go back exactly as they were read, so they are not scaled like X, Y
        // and Z.
        KyrCom->MoveStageAxes(tx * 1000.0, ty * 1000.0, z * 1000.0, st0, sr0, 0, 0, 0, 0, 0);
    } catch (const EOleError& e) {
        qCWarning(lcDefectPage) << "stage move to the map position failed:" << e.message();
        MessageDlgPos(e.message(), TMsgDlgType::mtError, mbOK, 0, 400, 400);
    }
    repaintGrids();
}
