/*
 * Keeps a table of stage angles with the rotation error registered at each, lets the operator edit
 * it in a grid, stores it in an INI section and answers lookups by angle. A registration reads the
 * stage position, has CalcDelta compare it with the reference point and writes the result to the
 * bottom row. Recalculate then packs the rows and sets DataNum, the count SaveData and
 * GetRCorrection go by, so it has to follow a change to the cells. SetRefPoint has to come before
 * a registration.
 */
#include "stage/StageRMapDlg.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/KyrGeometry.h"
#include "foundation/numeric/LineAngle.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/MapTable.h"

TFormRmap* FormRmap = nullptr;

namespace
{
const QString kRAngleSection = QStringLiteral("RAngle");
constexpr int kGridWidth = 40 + 2 * 86 + 20;
} // namespace

TFormRmap::TFormRmap(QWidget* parent)
    : TForm(parent)
    , Table(new TMapTable(3, 2, this))
{
    setObjectName(QStringLiteral("FormRmap"));
    setWindowTitle(QStringLiteral("Stage Rmap"));
    setStayOnTop(true);
    resize(kGridWidth + 4, 348);
    StrGCorrect = new TStringGrid(this);
    StrGCorrect->setObjectName(QStringLiteral("StrGCorrect"));
    StrGCorrect->setGeometry(0, 0, kGridWidth, 240);
    StrGCorrect->setSelectionBehavior(QAbstractItemView::SelectRows);
    StrGCorrect->setEditing(true);
    const char* heads[] = { "  N0. ", "Angle(deg)", "Delta(deg)" };
    for (int c = 0; c < 3; ++c)
        Table->setCells(c, 0, QString::fromLatin1(heads[c]));
    Table->setCells(0, 1, QStringLiteral("1"));
    Table->Bind(StrGCorrect);
    StrGCorrect->setColWidths(0, 40);
    StrGCorrect->setColWidths(1, 86);
    StrGCorrect->setColWidths(2, 86);

    const auto button = [this](const char* name, const QString& caption, int left, int top) {
        auto* b = new TKyrBtn(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setCaption(caption);
        b->setGeometry(left, top, 80, 40);
        return b;
    };
    // Stays hidden; its handler does the saving when the window closes, called directly by
    // KyrBtnCloseClick and FormClose.
    KyrBtnApply = button("KyrBtnApply", QStringLiteral("None"), 0, 250);
    KyrBtnApply->hide();
    KyrBtnCalcCorr = button("KyrBtnCalcCorr", QStringLiteral("Regist"), 4, 250);
    KyrBtnDel = button("KyrBtnDel", QStringLiteral("Delete"), 88, 250);
    // Inside the window's right edge, under the grid.
    KyrBtnClose = button("KyrBtnClose", QStringLiteral("Close"), 152, 296);
    KyrBtnApply->OnClick = [this](QObject* s) { KyrBtnApplyClick(s); };
    KyrBtnCalcCorr->OnClick = [this](QObject* s) { KyrBtnCalcCorrClick(s); };
    KyrBtnDel->OnClick = [this](QObject* s) { KyrBtnDelClick(s); };
    KyrBtnClose->OnClick = [this](QObject* s) { KyrBtnCloseClick(s); };
    Edit1 = new TEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->hide();
}

QString TFormRmap::mapFile() const
{
    return CorrectionMapFile(DataDir, QStringLiteral("\\StageCorrection.ini"));
}

// Works in two passes: all rows are read and checked first, and the table is rewritten only
// afterwards, so a bad cell can end the call with nothing changed. The rewrite closes gaps, brings
// the numbers to one text form and renumbers column 0.
bool TFormRmap::Recalculate()
{
    std::vector<std::pair<double, double>> rows;
    for (int r = 1; r < Table->RowCount(); ++r) {
        const QString angle = Table->Cells(1, r);
        const QString delta = Table->Cells(2, r);
        // A row with a blank angle or delta is dropped here, which is how KyrBtnDelClick removes
        // one.
        if (angle.trimmed().isEmpty() || delta.trimmed().isEmpty())
            continue;
        double a = 0, d = 0;
        for (const auto& [text, value] : { std::pair { &angle, &a }, std::pair { &delta, &d } })
            if (!MapCellValue(*text, *value)) {
                MessageDlg(NotANumberMessage(*text), TMsgDlgType::mtError, mbOK);
                return false;
            }
        rows.emplace_back(a, d);
    }
    if (rows.size() > static_cast<size_t>(kMaxEntries))
        rows.resize(kMaxEntries);
    const int n = static_cast<int>(rows.size());
    for (int r = 1; r < Table->RowCount(); ++r) {
        Table->setCells(1, r, QString());
        Table->setCells(2, r, QString());
    }
    // Header, n rows and one blank row for the next registration: 5 entries give 7 rows, none
    // gives 2. At 99 entries the limit of 100 leaves no blank row.
    Table->setRowCount(std::min(n == 0 ? 2 : n + 2, kMaxRows));
    for (int i = 0; i < n; ++i) {
        Table->setCells(1, i + 1, MapCellText(rows[i].first));
        Table->setCells(2, i + 1, MapCellText(rows[i].second));
    }
    for (int r = 1; r < Table->RowCount(); ++r)
        Table->setCells(0, r, QString::number(r));
    DataNum = n;
    return true;
}

// Fills the cells as stored; Recalculate has to follow to check them and trim the spare rows.
void TFormRmap::LoadData()
{
    IniFile ini(mapFile());
    const std::optional<int> count = ReadMapDataNum(ini, kRAngleSection, kMaxEntries);
    if (!count)
        return; // the table in use stays
    DataNum = *count;
    const int rows = DataNum;
    Table->setRowCount(rows >= 3 ? rows + 2 : 4);
    for (int r = 1; r < Table->RowCount(); ++r) {
        Table->setCells(0, r, QString::number(r));
        Table->setCells(1, r, QString());
        Table->setCells(2, r, QString());
    }
    for (int i = 0; i < rows; ++i)
        for (int j = 1; j <= 2; ++j)
            Table->setCells(j, i + 1, ReadMapCell(ini, kRAngleSection, i, j));
    // A first lookup loads the table by itself; the switch comes with it.
    CorrectWhenMove = ReadCorrectWhenMove(ini, kRAngleSection);
}

void TFormRmap::SaveData()
{
    IniFile ini(mapFile());
    std::vector<std::pair<QString, QString>> values = { { QStringLiteral("DataNum"), QString::number(DataNum) } };
    // Keys are 10 * row + column with the row counted from 0: the first entry has 1 and 2, the
    // thirteenth 121 and 122.
    for (int i = 0; i < DataNum; ++i)
        for (int j = 1; j <= 2; ++j)
            values.emplace_back(QString::number(10 * i + j), Table->Cells(j, i + 1));
    values.emplace_back(kCorrectWhenMoveKey, CorrectWhenMoveValue(CorrectWhenMove));
    if (!ini.WriteSections({ { kRAngleSection, values } }, { kRAngleSection }))
        MessageDlg(CannotSaveMessage(ini.FileName()), TMsgDlgType::mtError, mbOK);
}

void TFormRmap::LoadAndShow()
{
    LoadData();
    (void)Recalculate();
    Show();
}

void TFormRmap::GetStagePosition(double& x, double& y, double& z, double& t, double& r)
{
    int32_t p[5] = {};
    OnGetPosition(p[0], p[1], p[2], p[3], p[4]);
    x = p[0] / 1000.0;
    y = p[1] / 1000.0;
    z = p[2] / 1000.0;
    t = p[3] / 1000.0;
    r = p[4] / 1000.0;
}

void TFormRmap::SetRefPoint(double x, double y)
{
    RefX = x;
    RefY = y;
}

// Turns the reference point by r about the centre to get where an exact rotation would put it,
// then takes the angle between that direction and the one to (x, y).
double TFormRmap::CalcDelta(double r, double x, double y) const
{
    const TDoublePoint centre = DPoint(RotCenterX, RotCenterY);
    TDoublePoint ref = DPoint(RefX, RefY);
    RotatePoint(centre, ref, r);
    double delta = (LineAngle(ref, centre) - LineAngle(DPoint(x, y), centre)) * 180.0 / std::numbers::pi;
    // Two directions on either side of the 0 direction differ by nearly a
    // full turn; the error is the short way round.
    while (delta > 180.0)
        delta -= 360.0;
    // This bound is open and the upper one closed, so -180 becomes 180, while 359.9 has already
    // become -0.1 above.
    while (delta <= -180.0)
        delta += 360.0;
    return delta;
}

// Nearest-row lookup without interpolation. With rows at 90 and 180, an angle of 50 is 40 from the
// first and gets its delta, while 30 is nearer to 0 than to 90 and gets no correction.
double TFormRmap::GetRCorrection(double r)
{
    if (!Loaded) {
        // Set before loading, so this method reads the file only once, even if it holds no table.
        Loaded = true;
        LoadData();
        (void)Recalculate();
    }
    if (!GetCorrectWhenMove())
        return 0.0;
    // Larger than the distance between two angles of one turn, so an empty table leaves it
    // standing and the test against 0 below returns no correction.
    double best = 720.0;
    int k = 0;
    for (int i = 0; i < DataNum; ++i) {
        double angle = 0.0;
        if (!MapCellValue(Table->Cells(1, i + 1), angle))
            continue;
        double d = std::fabs(r - angle);
        // The short way round: 359 and 1 are 358 apart by subtraction but 2 on the circle.
        if (d > 180.0)
            d = 360.0 - d;
        if (d < best) {
            best = d;
            k = i;
        }
    }
    // Rotation 0 itself, with no correction, is nearer than every row.
    if (std::fabs(r) < best)
        return 0.0;
    double delta = 0.0;
    return MapCellValue(Table->Cells(2, k + 1), delta) ? delta : 0.0;
}

bool TFormRmap::GetCorrectWhenMove()
{
    if (!Loaded)
        CorrectWhenMove = ReadCorrectWhenMove(IniFile(mapFile()), kRAngleSection);
    return CorrectWhenMove;
}

// Written to the file at once, because GetCorrectWhenMove reads it from there until the table is
// loaded.
void TFormRmap::SetCorrectWhenMove(bool on)
{
    CorrectWhenMove = on;
    IniFile(mapFile()).WriteString(kRAngleSection, kCorrectWhenMoveKey, CorrectWhenMoveValue(on));
}

void TFormRmap::KyrBtnCalcCorrClick(QObject*)
{
    double x = 0, y = 0, z = 0, t = 0, r = 0;
    GetStagePosition(x, y, z, t, r);
    // The bottom row is the blank one Recalculate keeps; in a full table it is the last entry,
    // which is overwritten.
    const int last = Table->RowCount() - 1;
    StrGCorrect->setRow(last);
    Table->setCells(1, last, MapCellText(r));
    Table->setCells(2, last, MapCellText(CalcDelta(r, x, y)));
    if (Table->RowCount() < kMaxRows) {
        Table->setRowCount(last + 2);
        Table->setCells(0, last + 1, QString::number(last + 1));
        StrGCorrect->setRow(last + 1);
        StrGCorrect->setCol(1);
    }
    (void)Recalculate();
}

void TFormRmap::KyrBtnDelClick(QObject*)
{
    if (MessageDlgPos(
            QStringLiteral("Delete this line?"), TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, Left() + 100, Top() + 50)
        != mrYes)
        return;
    Table->setCells(1, StrGCorrect->Row(), QString());
    (void)Recalculate();
}

void TFormRmap::KyrBtnApplyClick(QObject*)
{
    if (Recalculate())
        SaveData();
}

void TFormRmap::KyrBtnCloseClick(QObject*)
{
    Hide();
    KyrBtnApplyClick(this);
}

void TFormRmap::FormClose(QObject*, TCloseAction& Action)
{
    // Hidden and not destroyed, because the table goes on serving GetRCorrection.
    Action = TCloseAction::caHide;
    KyrBtnApplyClick(this);
}
