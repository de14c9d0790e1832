/*
 * Keeps a table of stage points with the focus height at rotation 0 and 180, fits a plane to half
 * the height differences and derives Z corrections for rotations and moves from it. Recalculate
 * packs the rows, fills column 5 and sets Coef and PointCount, so it has to run after a load or an
 * edit and before SaveData. ObliqueZ loads the table itself on first use and then reads Coef, not
 * the cells. The registration buttons fill one row in two steps, rotation 0 first. MoveStage goes
 * through PrepareMove, which adds the linked Z map's correction to this one.
 */
#include "stage/StageRZMapDlg.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <QAction>
#include <QMenu>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/RZNEdit.h"
#include "foundation/numeric/KyrGeometry.h"
#include "foundation/numeric/LeastSquares.h"
#include "foundation/numeric/LineAngle.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/MapTable.h"
#include "stage/StageZMapDlg.h"

TFormRZmap* FormRZmap = nullptr;

namespace
{
const QString kRZSection = QStringLiteral("ROblique");
constexpr int kColumns = 6;
constexpr int kRZGridWidth = 40 + 5 * 86 + 20;
} // namespace

TFormRZmap::TFormRZmap(QWidget* parent)
    : TForm(parent)
    , Table(new TMapTable(kColumns, 2, this))
{
    setObjectName(QStringLiteral("FormRZmap"));
    setWindowTitle(QStringLiteral("Stage RZmap"));
    setStayOnTop(true);
    resize(kRZGridWidth + 4, 350);
    StrGCorrect = new TStringGrid(this);
    StrGCorrect->setObjectName(QStringLiteral("StrGCorrect"));
    StrGCorrect->setGeometry(0, 0, kRZGridWidth, 200);
    StrGCorrect->setSelectionBehavior(QAbstractItemView::SelectRows);
    StrGCorrect->setEditing(true);
    const char* heads[] = { "  N0. ", "X (R=0)", "Y (R=0)", "Z1 (R=0)", "Z2 (R=180)", "(Z2-Z1) / 2" };
    for (int c = 0; c < kColumns; ++c)
        Table->setCells(c, 0, QString::fromLatin1(heads[c]));
    Table->setCells(0, 1, QStringLiteral("1"));
    Table->Bind(StrGCorrect);
    StrGCorrect->setColWidths(0, 40);
    for (int c = 1; c < kColumns; ++c)
        StrGCorrect->setColWidths(c, 86);

    const auto button = [this](const char* name, const QString& caption, int left, int top) {
        auto* b = new TKyrBtn(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setCaption(caption);
        b->setGeometry(left, top, 110, 40);
        return b;
    };
    KyrBtnRegist0 = button("KyrBtnRegist0", QStringLiteral("Regist (R=0)"), 4, 250);
    KyrBtnRegist180 = button("KyrBtnRegist180", QStringLiteral("Regist (R=180)"), 118, 250);
    KyrBtnDelete = button("KyrBtnDelete", QStringLiteral("Delete"), 232, 250);
    KyrBtnClose = button("KyrBtnClose", QStringLiteral("Close"), 380, 300);
    KyrBtnRegist0->OnClick = [this](QObject* s) { KyrBtnRegist0Click(s); };
    KyrBtnRegist180->OnClick = [this](QObject* s) { KyrBtnRegist180Click(s); };
    KyrBtnDelete->OnClick = [this](QObject* s) { KyrBtnDeleteClick(s); };
    KyrBtnClose->OnClick = [this](QObject* s) { KyrBtnCloseClick(s); };
    Edit1 = new TEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->hide();
    Button1 = new TButton(QStringLiteral("Load Inifile"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->hide();
    Button1->OnClick = [this](QObject* s) { Button1Click(s); };

    BtnMoveStg = new TButton(QStringLiteral(" X                Y                     Z                 R"), this);
    BtnMoveStg->setObjectName(QStringLiteral("BtnMoveStg"));
    BtnMoveStg->setGeometry(4, 206, 360, 18);
    BtnMoveStg->OnClick = [this](QObject* s) { BtnMoveStgClick(s); };
    int left = 4;
    for (auto [edit, name] : { std::pair { &ReX, "ReX" }, std::pair { &ReY, "ReY" }, std::pair { &ReZ, "ReZ" },
             std::pair { &ReR, "ReR" } }) {
        *edit = new TRealEdit(this);
        (*edit)->setObjectName(QString::fromLatin1(name));
        (*edit)->setGeometry(left, 224, 88, 22);
        left += 90;
    }

    PopupRZmap = new QMenu(this);
    PopupRZmap->setObjectName(QStringLiteral("PopupRZmap"));
    GoXY = PopupRZmap->addAction(QStringLiteral("Move stage XY to focused psition"));
    GoXY->setObjectName(QStringLiteral("GoXY"));
    connect(GoXY, &QAction::triggered, this, [this] { GoXYClick(this); });
    // Without this policy Qt does not emit customContextMenuRequested. The position it passes is
    // relative to the grid's viewport, hence the mapping to the screen.
    StrGCorrect->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StrGCorrect, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { PopupRZmap->popup(StrGCorrect->viewport()->mapToGlobal(at)); });
}

QString TFormRZmap::mapFile() const
{
    return CorrectionMapFile(DataDir, QStringLiteral("\\StageCorrection.ini"));
}

// Reads and checks the four input columns of all rows before it rewrites anything; column 5 is not
// read but computed anew, so a value typed there is lost. The plane is fitted over offsets from
// the rotation centre, not over stage coordinates.
bool TFormRZmap::Recalculate()
{
    std::vector<std::array<double, 4>> rows;
    for (int r = 1; r < Table->RowCount(); ++r) {
        std::array<double, 4> v {};
        bool filled = true;
        for (int c = 1; c <= 4 && filled; ++c)
            filled = !Table->Cells(c, r).trimmed().isEmpty();
        if (!filled)
            continue;
        for (int c = 1; c <= 4; ++c)
            if (!MapCellValue(Table->Cells(c, r), v[c - 1])) {
                MessageDlg(NotANumberMessage(Table->Cells(c, r)), TMsgDlgType::mtError, mbOK);
                return false;
            }
        rows.push_back(v);
    }
    // The fit takes 1000 rows and the centre.
    if (rows.size() > static_cast<size_t>(kMaxEntries))
        rows.resize(kMaxEntries);
    const int n = static_cast<int>(rows.size());
    for (int r = 1; r < Table->RowCount(); ++r)
        for (int c = 1; c < kColumns; ++c)
            Table->setCells(c, r, QString());
    Table->setRowCount(std::min(n == 0 ? 2 : n + 2, kMaxEntries + 1));
    std::vector<double> fx, fy, fh;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 4; ++c)
            Table->setCells(c + 1, i + 1, MapCellText(rows[i][c]));
        // CalcHalfDiff reads the cells, so the row has to be written before this call.
        const double h = CalcHalfDiff(i + 1);
        Table->setCells(5, i + 1, MapCellText(h));
        fx.push_back(rows[i][0] - RotCenterX);
        fy.push_back(rows[i][1] - RotCenterY);
        fh.push_back(h);
    }
    for (int r = 1; r < Table->RowCount(); ++r)
        Table->setCells(0, r, QString::number(r));
    // The rotation centre joins as one more sample with difference 0, since turning does not
    // displace it. It draws the plane towards 0 there and lets two registered rows make up the
    // three points a plane needs.
    fx.push_back(0.0);
    fy.push_back(0.0);
    fh.push_back(0.0);
    double c[3] = {};
    // With fewer than three samples, or when FitPlane reports an error, the coefficients are
    // zeroed and ObliqueZ yields 0 rather than a value from an earlier fit.
    if (n + 1 >= 3 && FitPlane(static_cast<uint32_t>(n + 1), fx.data(), fy.data(), fh.data(), c) == 0)
        Coef = { c[0], c[1], c[2] };
    else
        Coef = { 0.0, 0.0, 0.0 };
    Edit1->setText(
        FloatToStr(Coef[0]) + QStringLiteral("  ") + FloatToStr(Coef[1]) + QStringLiteral("  ") + FloatToStr(Coef[2]));
    PointCount = n + 1;
    return true;
}

double TFormRZmap::CalcHalfDiff(int row) const
{
    double z1 = 0, z2 = 0;
    if (!MapCellValue(Table->Cells(3, row), z1) || !MapCellValue(Table->Cells(4, row), z2))
        return 0.0;
    // Heights of 10.000 at 0 degrees and 10.040 at 180 give 0.020.
    return (z2 - z1) / 2.0;
}

// Only the cells and the switch are loaded; Coef and PointCount keep their old values until
// Recalculate runs.
void TFormRZmap::LoadData()
{
    IniFile ini(mapFile());
    // The count is of the rows and the empty row below them.
    const std::optional<int> count = ReadMapDataNum(ini, kRZSection, kMaxEntries + 1);
    if (!count)
        return; // the table in use stays
    const int rows = *count;
    Table->setRowCount(rows >= 3 ? rows + 2 : 4);
    for (int r = 1; r < Table->RowCount(); ++r) {
        Table->setCells(0, r, QString::number(r));
        for (int c = 1; c < kColumns; ++c)
            Table->setCells(c, r, QString());
    }
    for (int i = 0; i < rows; ++i)
        for (int j = 1; j <= 5; ++j)
            Table->setCells(j, i + 1, ReadMapCell(ini, kRZSection, i, j));
    // A first lookup loads the table by itself; the switch comes with it.
    CorrectWhenMove = ReadCorrectWhenMove(ini, kRZSection);
}

void TFormRZmap::SaveData()
{
    IniFile ini(mapFile());
    // With 3 rows DataNum is 4, and the keys run from 1 to 5 for the first row up to 31 to 35 for
    // the blank one; LoadData allows for the extra row in its limit.
    std::vector<std::pair<QString, QString>> values = { { QStringLiteral("DataNum"), QString::number(PointCount) } };
    // The rows and the empty row below them, whose keys are written empty.
    for (int i = 0; i < PointCount; ++i)
        for (int j = 1; j <= 5; ++j)
            values.emplace_back(QString::number(10 * i + j), Table->Cells(j, i + 1));
    if (!ini.WriteStrings(kRZSection, values))
        MessageDlg(CannotSaveMessage(ini.FileName()), TMsgDlgType::mtError, mbOK);
}

// Both ways of closing the window end here. A bad cell stops the save, so the file keeps its
// previous table.
void TFormRZmap::Apply()
{
    if (Recalculate())
        SaveData();
}

void TFormRZmap::LoadAndShow()
{
    // Set so that a later ObliqueZ does not reload the file over rows edited in the grid.
    Loaded = true;
    LoadData();
    (void)Recalculate();
    Show();
}

void TFormRZmap::GetStagePosition(double& x, double& y, double& z, double& t, double& r)
{
    int32_t p[5] = {};
    OnGetPosition(p[0], p[1], p[2], p[3], p[4]);
    x = p[0] / 1000.0;
    y = p[1] / 1000.0;
    z = p[2] / 1000.0;
    t = p[3] / 1000.0;
    r = p[4] / 1000.0;
}

// The plane belongs to rotation 0, so the point is first turned back by ra, and its direction
// theta is then turned to each of the two angles. The difference of the plane's values there is
// the result. For equal angles it is 0; from 0 to 180 the terms are opposite and give twice the
// plane's value, which undoes the halving in CalcHalfDiff.
double TFormRZmap::ObliqueZ(double x, double y, double ra, double rb)
{
    if (!Loaded) {
        Loaded = true;
        LoadData();
        (void)Recalculate();
    }
    const TDoublePoint centre = DPoint(RotCenterX, RotCenterY);
    TDoublePoint p = DPoint(x, y);
    RotatePoint(centre, p, -ra);
    const double pi = std::numbers::pi;
    const double theta = 2 * pi - LineAngle(p, centre);
    const double alpha = pi * (360.0 - ra) / 180.0;
    const double beta = pi * (360.0 - rb) / 180.0;
    const double r = std::hypot(x - RotCenterX, y - RotCenterY);
    // Coef[2] is left out because a constant height cancels between the two angles.
    return Coef[0] * (r * std::cos(theta + alpha) - r * std::cos(theta + beta))
        + Coef[1] * (r * std::sin(theta + alpha) - r * std::sin(theta + beta));
}

void TFormRZmap::CalcRotationDeltaZ(double& deltaZ, double x, double y, double ra, double rb)
{
    deltaZ = GetCorrectWhenMove() ? ObliqueZ(x, y, ra, rb) : 0.0;
}

void TFormRZmap::CalcMoveDeltaZ(double& deltaZ, double x1, double y1, double r1, double x2, double y2, double r2)
{
    deltaZ = 0.0;
    // Each end is compared with rotation 0 at its own position, and the difference is the
    // correction between them; identical ends give 0.
    if (GetCorrectWhenMove())
        deltaZ = ObliqueZ(x1, y1, r1, 0) - ObliqueZ(x2, y2, r2, 0);
}

bool TFormRZmap::PrepareMove(double& x, double& y, double& z, double& t, double& r, double& deltaZ)
{
    int32_t c[5] = {};
    OnGetPosition(c[0], c[1], c[2], c[3], c[4]);
    double* v[5] = { &x, &y, &z, &t, &r };
    // A negative value means that the axis keeps its present position: a call with z = -1 at 5.2
    // mm goes on with 5.2.
    for (int i = 0; i < 5; ++i)
        if (*v[i] < 0)
            *v[i] = c[i] / 1000.0;
    deltaZ = 0.0;
    // Kept before the linked map is given z; the final height is built from this value and the
    // summed deltaZ.
    const double z0 = z;
    if (LinkedZmap && LinkedZmap->GetCorrectWhenMove() && !LinkedZmap->PrepareMove(x, y, z, t, r, deltaZ))
        return false;
    // Uses the position and angle the stage has now, not the target position; a move that leaves R
    // alone adds 0.
    if (GetCorrectWhenMove())
        deltaZ += ObliqueZ(c[0] / 1000.0, c[1] / 1000.0, c[4] / 1000.0, r);
    // A target below 0 is held at 0: 0.010 with a correction of -0.030 gives 0, not -0.020.
    z = std::max(z0 + deltaZ, 0.0);
    return true;
}

void TFormRZmap::MoveStage(double x, double y, double z, double t, double r)
{
    double deltaZ = 0.0;
    if (!PrepareMove(x, y, z, t, r, deltaZ))
        return;
    // Rounded to thousandths only here, after the corrections: 12.3456 is sent as 12346.
    OnMoveStage(RoundHalfAway(x * 1000.0), RoundHalfAway(y * 1000.0), RoundHalfAway(z * 1000.0),
        RoundHalfAway(t * 1000.0), RoundHalfAway(r * 1000.0));
}

bool TFormRZmap::GetCorrectWhenMove()
{
    if (!Loaded)
        CorrectWhenMove = ReadCorrectWhenMove(IniFile(mapFile()), kRZSection);
    return CorrectWhenMove;
}

void TFormRZmap::SetCorrectWhenMove(bool on)
{
    CorrectWhenMove = on;
    IniFile(mapFile()).WriteString(kRZSection, kCorrectWhenMoveKey, CorrectWhenMoveValue(on));
}

void TFormRZmap::KyrBtnRegist0Click(QObject*)
{
    double x = 0, y = 0, z = 0, t = 0, r = 0;
    GetStagePosition(x, y, z, t, r);
    if (std::fabs(r) > 0.01) {
        MessageDlgPos(
            QStringLiteral("Rotation Angle is not Zero !!"), TMsgDlgType::mtError, mbOK, 0, Left() + 100, Top() + 20);
        return;
    }
    // Recalculate is not called in this step: it would drop the row, whose Z2 is still blank.
    // Pressing the button again overwrites the same row.
    const int last = Table->RowCount() - 1;
    StrGCorrect->setRow(last);
    Table->setCells(1, last, MapCellText(x));
    Table->setCells(2, last, MapCellText(y));
    Table->setCells(3, last, MapCellText(z));
}

void TFormRZmap::KyrBtnRegist180Click(QObject*)
{
    const int last = Table->RowCount() - 1;
    if (Table->Cells(1, last).trimmed().isEmpty())
        return;
    double x = 0, y = 0, z = 0, t = 0, r = 0;
    GetStagePosition(x, y, z, t, r);
    if (std::fabs(r - 180.0) > 0.01) {
        MessageDlgPos(QStringLiteral("Rotation Angle is not 180 degree !!"), TMsgDlgType::mtError, mbOK, 0,
            Left() + 100, Top() + 20);
        return;
    }
    // X and Y stay as registered at rotation 0, where the plane is defined; only the height is
    // added.
    StrGCorrect->setRow(last);
    Table->setCells(4, last, MapCellText(z));
    Table->setCells(5, last, MapCellText(CalcHalfDiff(last)));
    // A full table keeps no empty row: the next registration overwrites its last row.
    if (Table->RowCount() <= kMaxEntries) {
        Table->setRowCount(last + 2);
        Table->setCells(0, last + 1, QString::number(last + 1));
    }
    (void)Recalculate();
}

void TFormRZmap::KyrBtnDeleteClick(QObject*)
{
    if (MessageDlgPos(
            QStringLiteral("Delete this line?"), TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, Left() + 100, Top() + 50)
        != mrYes)
        return;
    // A blank X makes the row incomplete, and Recalculate then removes it and fits again.
    Table->setCells(1, StrGCorrect->Row(), QString());
    (void)Recalculate();
}

void TFormRZmap::KyrBtnCloseClick(QObject*)
{
    Hide();
    Apply();
}

void TFormRZmap::FormClose(QObject*, TCloseAction& Action)
{
    Action = TCloseAction::caHide;
    Apply();
}

void TFormRZmap::GoXYClick(QObject*)
{
    const int row = StrGCorrect->Row();
    double x = 0, y = 0;
    if (!MapCellValue(Table->Cells(1, row), x) || !MapCellValue(Table->Cells(2, row), y))
        return;
    // The -1 values leave Z, T and R to PrepareMove, which puts in the present ones; Z may still
    // change by the linked map's correction.
    MoveStage(x, y, -1, -1, -1);
}

void TFormRZmap::BtnMoveStgClick(QObject*)
{
    // T has no edit here and keeps its position. A negative entry keeps its axis as well.
    MoveStage(ReX->Value(), ReY->Value(), ReZ->Value(), -1, ReR->Value());
}

void TFormRZmap::Button1Click(QObject*)
{
    LoadAndShow();
}
