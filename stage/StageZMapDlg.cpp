/*
 * Keeps the table of measured stage heights, one X, Y, Z point per row, and the surface worked out
 * from it. Loading, registering and deleting all change the table first and then call Recalculate,
 * so the cells are the source of the surface. Applying or closing copies Coef to CoefWork and
 * writes the file, but only after a successful recalculation. Loaded tells whether the file still
 * has to be consulted.
 */
#include "stage/StageZMapDlg.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QMenu>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/KyrGeometry.h"
#include "foundation/numeric/LineAngle.h"
#include "linkage/FormZMapTopo.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/Grids.h"
#include "stage/MapTable.h"

TFormZmap* FormZmap = nullptr;

namespace
{
const QString kTypeSection = QStringLiteral("ZmapType");
const QString kZSection = QStringLiteral("Zmap");
// The number column of 40 and three value columns of 86, plus 20 more beside them: 318 in all. The
// column widths set in the constructor have to agree with this sum.
constexpr int kZGridWidth = 40 + 3 * 86 + 20;
} // namespace

TFormZmap::TFormZmap(QWidget* parent)
    : TForm(parent)
    , Table(new TMapTable(4, 2, this))
    , X(kMaxPoints + 2)
    , Y(kMaxPoints + 2)
    , Z(kMaxPoints + 2)
{
    setObjectName(QStringLiteral("FormZmap"));
    setWindowTitle(QStringLiteral("Stage Zmap"));
    setStayOnTop(true);
    resize(kZGridWidth + 4, 362);

    StrGCorrect = new TStringGrid(this);
    StrGCorrect->setObjectName(QStringLiteral("StrGCorrect"));
    StrGCorrect->setGeometry(0, 0, kZGridWidth, 230);
    StrGCorrect->setSelectionBehavior(QAbstractItemView::SelectRows);
    StrGCorrect->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StrGCorrect->setEditing(true);
    const char* heads[] = { "  N0. ", " X(mm)", "  Y(mm) ", "Z(mm)" };
    for (int c = 0; c < 4; ++c)
        Table->setCells(c, 0, QString::fromLatin1(heads[c]));
    Table->setCells(0, 1, QStringLiteral("1"));
    Table->Bind(StrGCorrect);
    StrGCorrect->setColWidths(0, 40);
    for (int c = 1; c < 4; ++c)
        StrGCorrect->setColWidths(c, 86);

    RadioSurfaceType = new TRadioGroup(this);
    RadioSurfaceType->setObjectName(QStringLiteral("RadioSurfaceType"));
    RadioSurfaceType->setCaption(QStringLiteral("Surface"));
    RadioSurfaceType->setItems({ QStringLiteral("Flat"), QStringLiteral("Spline") });
    RadioSurfaceType->setItemIndex(0);
    RadioSurfaceType->setGeometry(4, 236, 110, 70);

    const auto button = [this](const char* name, const QString& caption, int left, int top) {
        auto* b = new TKyrBtn(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setCaption(caption);
        b->setGeometry(left, top, 96, 40);
        return b;
    };
    KyrBtnRegist = button("KyrBtnRegist", QStringLiteral("Regist"), 120, 240);
    KyrBtnDelete = button("KyrBtnDelete", QStringLiteral("Delete"), 220, 240);
    KyrBtnClose = button("KyrBtnClose", QStringLiteral("Close"), 220, 300);
    KyrBtnRegist->OnClick = [this](QObject* s) { KyrBtnRegistClick(s); };
    KyrBtnDelete->OnClick = [this](QObject* s) { KyrBtnDeleteClick(s); };
    KyrBtnClose->OnClick = [this](QObject* s) { KyrBtnCloseClick(s); };
    Button1 = new TButton(QStringLiteral("Load Inifile"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Hidden, as is Button2 below, but the click handler is still connected.
    Button1->hide();
    Button1->OnClick = [this](QObject* s) { Button1Click(s); };
    Button2 = new TButton(QStringLiteral("Calculate"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->hide();
    Button2->OnClick = [this](QObject* s) { Button2Click(s); };

    PopupZmap = new QMenu(this);
    PopupZmap->setObjectName(QStringLiteral("PopupZmap"));
    // Menu handlers receive the form itself as Sender, not the action that was chosen.
    const auto item = [this](const char* name, const QString& caption, void (TFormZmap::*handler)(QObject*)) {
        QAction* a = PopupZmap->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(this); });
        return a;
    };
    GoXY = item("GoXY", QStringLiteral("Move stage XY to focused psition"), &TFormZmap::GoXYClick);
    ShowTopo = item("ShowTopo", QStringLiteral("Show Visual Map"), &TFormZmap::ShowTopoClick);
    MenuLoadData = item("MenuLoadData", QStringLiteral("Load Data"), &TFormZmap::MenuLoadDataClick);
    MenuSaveData = item("MenuSaveData", QStringLiteral("Save Data"), &TFormZmap::MenuSaveDataClick);
    StrGCorrect->setContextMenuPolicy(Qt::CustomContextMenu);
    // The visibility of the menu entries is settled just before each popup, so a changed user
    // level counts at once. The position comes in viewport coordinates, hence the mapping through
    // the viewport.
    connect(StrGCorrect, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupZmapPopup(PopupZmap);
        PopupZmap->popup(StrGCorrect->viewport()->mapToGlobal(at));
    });
}

// The name is stored after the delegated constructor has run, which works because nothing there
// reads the file.
TFormZmap::TFormZmap(QWidget* parent, const QString& fileName)
    : TFormZmap(parent)
{
    FileName = fileName;
}

QString TFormZmap::mapFile() const
{
    return CorrectionMapFile(DataDir, FileName);
}

void TFormZmap::LoadData()
{
    IniFile ini(mapFile());
    // Read before ClearAll, so a file without a usable count leaves the present table untouched.
    const std::optional<int> count = ReadMapDataNum(ini, kZSection, kMaxPoints);
    if (!count) {
        // The map in use stays; one never loaded corrects nothing and is
        // not read again at every move.
        Loaded = true;
        return;
    }
    ClearAll();
    RadioSurfaceType->setItemIndex(
        ReadTextSetting(ini, kTypeSection, QStringLiteral("Curve")) == QLatin1String("1") ? 1 : 0);
    // Has to follow ClearAll, which sets DataNum to 0.
    DataNum = *count;
    const int rows = DataNum;
    // One heading row, the points, and one empty row for the next registration: 5 points give 7
    // rows, and no points give 2.
    Table->setRowCount(rows < 1 ? 2 : rows + 2);
    for (int r = 1; r < Table->RowCount(); ++r)
        Table->setCells(0, r, QString::number(r));
    for (int i = 0; i < rows; ++i)
        for (int j = 1; j <= 3; ++j)
            Table->setCells(j, i + 1, ReadMapCell(ini, kZSection, i, j));
    CorrectWhenMove = ReadCorrectWhenMove(ini, kZSection);
    if (!Recalculate()) {
        // A refused map corrects nothing, and is not read again at every move.
        Coef = {};
        Loaded = true;
    }
}

void TFormZmap::SaveData()
{
    IniFile ini(mapFile());
    // Gathers the whole section so that it goes out in one call. The key of a cell is 10 * i + j,
    // so the second point (i = 1) is stored under 11, 12 and 13.
    std::vector<std::pair<QString, QString>> values = { { QStringLiteral("DataNum"), QString::number(DataNum) } };
    for (int i = 0; i < DataNum; ++i)
        for (int j = 1; j <= 3; ++j)
            values.emplace_back(QString::number(10 * i + j), Table->Cells(j, i + 1));
    values.emplace_back(kCorrectWhenMoveKey, CorrectWhenMoveValue(CorrectWhenMove));
    // If the surface type cannot be written, the points are not tried, and one message covers
    // either failure.
    if (!ini.WriteString(kTypeSection, QStringLiteral("Curve"), QString::number(GetSurfaceType()))
        || !ini.WriteStrings(kZSection, values))
        MessageDlg(CannotSaveMessage(ini.FileName()), TMsgDlgType::mtError, mbOK);
}

void TFormZmap::LoadAndShow()
{
    LoadData();
    Show();
}

// Before the map is loaded, the flag comes from the file at each call; afterwards the value in
// memory counts.
bool TFormZmap::GetCorrectWhenMove()
{
    if (!Loaded)
        CorrectWhenMove = ReadCorrectWhenMove(IniFile(mapFile()), kZSection);
    return CorrectWhenMove;
}

void TFormZmap::SetCorrectWhenMove(bool on)
{
    CorrectWhenMove = on;
    // Written at once rather than left to SaveData, because GetCorrectWhenMove reads the file
    // again while the map is not loaded.
    IniFile(mapFile()).WriteString(kZSection, kCorrectWhenMoveKey, CorrectWhenMoveValue(on));
}

int TFormZmap::GetSurfaceType() const
{
    return RadioSurfaceType->ItemIndex();
}

void TFormZmap::SetSurfaceType(int index)
{
    RadioSurfaceType->setItemIndex(index);
}

// Cells are blanked before the row count shrinks, so rows that are added again later cannot show
// old text. Coef is not touched here; LoadData sees to it afterwards.
void TFormZmap::ClearAll()
{
    for (int r = 1; r < Table->RowCount(); ++r)
        for (int c = 1; c <= 3; ++c)
            Table->setCells(c, r, QString());
    Table->setRowCount(2);
    Table->setCells(0, 1, QStringLiteral("1"));
    DataNum = 0;
    PointCount = 0;
}

// Converts the integer readings from thousandths: 12345 becomes 12.345. The array starts at zero,
// so an axis that is not filled in reads as 0.
void TFormZmap::GetStagePosition(double& x, double& y, double& z, double& t, double& r)
{
    int32_t p[5] = {};
    OnGetPosition(p[0], p[1], p[2], p[3], p[4]);
    x = p[0] / 1000.0;
    y = p[1] / 1000.0;
    z = p[2] / 1000.0;
    t = p[3] / 1000.0;
    r = p[4] / 1000.0;
}

// Fills the spare last row and adds a new one below it. With 7 rows, the point goes into row 6 and
// row 7 appears with its number. At kMaxRows no row is added, and a further point replaces the
// last one.
void TFormZmap::registRow(double x, double y, double z)
{
    const int last = Table->RowCount() - 1;
    StrGCorrect->setRow(last);
    Table->setCells(1, last, MapCellText(x));
    Table->setCells(2, last, MapCellText(y));
    Table->setCells(3, last, MapCellText(z));
    if (Table->RowCount() < kMaxRows) {
        Table->setRowCount(last + 2);
        Table->setCells(0, last + 1, QString::number(last + 1));
    }
}

void TFormZmap::KyrBtnRegistClick(QObject*)
{
    double x = 0, y = 0, z = 0, t = 0, r = 0;
    GetStagePosition(x, y, z, t, r);
    // The position is stored as read, without turning it back, so the stage must stand within 0.01
    // of rotation zero. RegistAt is the way in for other rotations.
    if (std::fabs(r) > 0.01) {
        MessageDlgPos(
            QStringLiteral("Rotation Angle is not Zero !!"), TMsgDlgType::mtError, mbOK, 0, Left() + 50, Top() + 20);
        return;
    }
    registRow(x, y, z);
    (void)Recalculate();
}

void TFormZmap::RegistAt(double x, double y, double z, double, double r)
{
    TDoublePoint p = DPoint(x, y);
    // Turns the point about the rotation centre by -r before storing it, so that points taken at
    // different rotations share one frame in the table. The unnamed fourth argument plays no part.
    RotatePoint(DPoint(RotCenterX, RotCenterY), p, -r);
    registRow(p.X, p.Y, z);
    (void)Recalculate();
}

void TFormZmap::RegistCurrent()
{
    double x = 0, y = 0, z = 0, t = 0, r = 0;
    GetStagePosition(x, y, z, t, r);
    RegistAt(x, y, z, t, r);
}

void TFormZmap::KyrBtnDeleteClick(QObject*)
{
    if (MessageDlgPos(
            QStringLiteral("Delete this line?"), TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, Left() + 100, Top() + 50)
        != mrYes)
        return;
    // Only the X cell is emptied before the recalculation; the Y and Z cells are not touched here.
    Table->setCells(1, StrGCorrect->Row(), QString());
    (void)Recalculate();
}

void TFormZmap::KyrBtnApplyClick(QObject*)
{
    // A table that cannot be calculated neither replaces CoefWork nor overwrites the file.
    if (!Recalculate())
        return;
    CoefWork = Coef;
    SaveData();
}

void TFormZmap::KyrBtnCloseClick(QObject*)
{
    // Hides first, so the window is already gone if saving brings up an error message.
    Hide();
    KyrBtnApplyClick(this);
}

void TFormZmap::FormClose(QObject*, TCloseAction& Action)
{
    // Closing only hides the window.
    Action = TCloseAction::caHide;
    // Closing by the window frame applies and saves just as the Close button does.
    KyrBtnApplyClick(this);
}

void TFormZmap::GoXYClick(QObject*)
{
    const int row = StrGCorrect->Row();
    double x = 0, y = 0;
    // An empty or unreadable X or Y, as in the spare last row, means no move.
    if (!MapCellValue(Table->Cells(1, row), x) || !MapCellValue(Table->Cells(2, row), y))
        return;
    MoveStage(x, y, -1, -1, -1);
}

void TFormZmap::ShowTopography()
{
    // Created at the first request and then kept. Being a child of this form, it is destroyed with
    // it, so the callbacks that capture this do not outlive the form. They ask for values when
    // called, which lets the view follow later changes of the map.
    if (!Topography) {
        Topography = new TFormZMapTopo(nullptr);
        Topography->setParent(this, Qt::Window);
        Topography->GetSurfaceType = [this] { return GetSurfaceType(); };
        Topography->LocalBlendZ = [this](double x, double y) { return LocalBlendZ(x, y); };
        Topography->PlaneZ = [this](double x, double y) { return PlaneZ(x, y); };
        Topography->ResidualZ = [this](double x, double y) { return ResidualZ(x, y); };
        Topography->MeanZ = [this] { return MeanZ(); };
        Topography->Apply = [this] { KyrBtnApplyClick(this); };
        Topography->GetDataNum = [this] { return GetDataNum(); };
        Topography->resize(301, 380);
    }
    ShowInFront(Topography);
}

void TFormZmap::ShowTopoClick(QObject*)
{
    ShowTopography();
}

void TFormZmap::MenuLoadDataClick(QObject*)
{
    LoadData();
}

void TFormZmap::MenuSaveDataClick(QObject*)
{
    SaveData();
}

void TFormZmap::PopupZmapPopup(QObject*)
{
    // Without KyrSysInfo the user counts as below level 3, and both file entries stay hidden.
    const bool service = KyrSysInfo && KyrSysInfo->UserLevel >= 3;
    MenuLoadData->setVisible(service);
    MenuSaveData->setVisible(service);
}

void TFormZmap::Button1Click(QObject*)
{
    LoadAndShow();
}

void TFormZmap::Button2Click(QObject*) { }
