// The maintenance window's grid titles, column widths and default contents,
// and the selection lists filled with the instrument's voltages, apertures
// and magnifications.

#include <algorithm>

#include "foundation/config/AccessCtrl.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/utility/OpticsIniFile.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "stage/HolderData.h"
#include "transfer/gas/GasService.h"

namespace maintelayouts
{
// Writes the texts left to right along one row, beginning at firstCol. The length of the list
// alone decides how many cells are written; the grid's column count is not consulted here, so the
// grid has to be shaped to fit beforehand.
void titles(TStringGrid* g, int row, int firstCol, std::initializer_list<const char*> texts)
{
    int c = firstCol;
    for (const char* t : texts)
        g->setCells(c++, row, QLatin1String(t));
}

// The vertical counterpart of titles: the column stays fixed and the row advances, so a grid with
// one title row passes firstRow 1 to keep its corner cell.
void rowTitles(TStringGrid* g, int col, int firstRow, std::initializer_list<const char*> texts)
{
    int r = firstRow;
    for (const char* t : texts)
        g->setCells(col, r++, QLatin1String(t));
}

// Sets widths from column 0 onward. Columns beyond the end of the list keep the width they already
// had.
void widths(TStringGrid* g, std::initializer_list<int> w)
{
    int c = 0;
    for (int v : w)
        g->setColWidths(c++, v);
}

// The totals are set before the fixed counts because a VCL grid wants fewer fixed columns and rows
// than it has in total.
void shape(TStringGrid* g, int cols, int rows, int fixedCols = 1, int fixedRows = 1)
{
    g->setColCount(cols);
    g->setRowCount(rows);
    g->setFixedCols(fixedCols);
    g->setFixedRows(fixedRows);
}

const char* const kAxisTitles[] = { "   X(mm)", "   Y(mm)", "   Z(mm)", "  T(deg)", "  R(deg)" };

// Titles the five axis columns and the limit rows below them, but does not set the column or row
// count. The grid needs at least six columns: one for the row titles and five for the axes. The
// widths add up to 128 + 5 * 80 = 528 pixels.
void axisGrid(TStringGrid* g, std::initializer_list<const char*> rows)
{
    for (int c = 1; c <= 5; ++c)
        g->setCells(c, 0, QLatin1String(kAxisTitles[c - 1]));
    rowTitles(g, 0, 1, rows);
    g->setColWidths(0, 128);
    for (int c = 1; c <= 5; ++c)
        g->setColWidths(c, 80);
}

// A grid as wide and as tall as its cells and their lines, so that every
// column shows whole without scrolling.
void wholeGrid(TStringGrid* g)
{
    // A grid line takes one pixel per column and row only when lines are drawn. Six columns from
    // axisGrid thus need 528 + 6 = 534 pixels plus the frame on both sides.
    const int line = g->showGrid() ? 1 : 0;
    int width = 2 * g->frameWidth();
    for (int c = 0; c < g->ColCount(); ++c)
        width += g->ColWidths(c) + line;
    int height = 2 * g->frameWidth();
    for (int r = 0; r < g->RowCount(); ++r)
        height += g->RowHeights(r) + line;
    // Taking the maximum means the grid can grow but never shrink below the size it already has.
    g->resize(std::max(width, g->width()), std::max(height, g->height()));
}

// Returns a pointer the caller does not own, or null as long as the screen manager, its beam
// control or the scan control is absent. Callers test for null and then fill their lists without
// selecting a condition's value.
TScanCtrl* fib()
{
    return ScreenManager && ScreenManager->BeamCtrl ? ScreenManager->BeamCtrl->FibScanCtrl.get() : nullptr;
}
} // namespace maintelayouts

// Translates a condition's voltage index into a row of the list built by FillAccLists. Indexes 0
// to 5 stand for 5 to 30 kV and 6 to 8 for 1 to 3 kV, while the list shows the low voltages first.
// Index 0 is therefore row 3 with the low voltages and row 0 without them, and index 6 is row 0
// or, without them, -1 for no selection.
int32_t AccIndexToListIndex(uint8_t accIndex, bool extraLow)
{
    static constexpr int32_t withLow[] = { 3, 4, 5, 6, 7, 8, 0, 1, 2 };
    static constexpr int32_t without[] = { 0, 1, 2, 3, 4, 5, -1, -1, -1 };
    // Both tables hold nine entries, so a larger index must not reach them. It selects the last
    // row, 30 kV, which is row 8 or row 5 depending on the list.
    if (accIndex > 8)
        return extraLow ? 8 : 5;
    return extraLow ? withLow[accIndex] : without[accIndex];
}

// The names decide the number of rows, and every count is set anew, so the grid can be refilled
// after the access settings change. Without KyrAccessCtrl both lists stay empty and only the title
// row remains.
void TMainteForm::FillAccessGrid()
{
    auto* g = ControlAs<TStringGrid>("GridAccessCtrl");
    QStringList names;
    QStringList states;
    if (KyrAccessCtrl) {
        KyrAccessCtrl->GetNames(names);
        KyrAccessCtrl->GetStates(states);
    }
    g->setColCount(2);
    g->setFixedCols(0);
    g->setFixedRows(1);
    g->setDefaultRowHeight(22);
    g->setRowCount(static_cast<int>(names.size()) + g->FixedRows());
    g->setCells(0, 0, QStringLiteral("Function"));
    g->setCells(1, 0, QStringLiteral("Status"));
    for (int i = 0; i < names.size(); ++i) {
        g->setCells(0, i + 1, names[i]);
        // The two lists are fetched separately, so a name without a matching state gets an empty
        // status cell instead of an index past the end.
        g->setCells(1, i + 1, i < states.size() ? states[i] : QString());
    }
}

void TMainteForm::SetupIonGrids()
{
    using namespace maintelayouts;
    auto* list = ControlAs<TStringGrid>("GridIonLIst1");
    shape(list, 6, 5);
    list->resize(730, 407);
    titles(list, 0, 0, { "", "N o .", "START", "STOP", "TIME", "TOTAL" });
    widths(list, { 50, 74, 104, 104, 104, 140 });
    auto* event = ControlAs<TStringGrid>("GridIonEvent");
    shape(event, 2, 27);
    event->resize(318, 361);
    // The default width comes before the width of column 0, because in the VCL setting
    // DefaultColWidth resets the columns to that default.
    event->setDefaultColWidth(90);
    titles(event, 0, 0, { "EVENT", "COUNT" });
    event->setColWidths(0, 220);
    auto* eventData = ControlAs<TStringGrid>("GridIonEventData");
    shape(eventData, 3, 20);
    eventData->resize(409, 361);
    titles(eventData, 0, 0, { "No.", "DATE", "VAC" });
    widths(eventData, { 70, 200, 120 });
    auto* data3 = ControlAs<TStringGrid>("GridIonData3");
    shape(data3, 5, 100);
    data3->resize(393, 361);
    data3->setDefaultColWidth(100);
    titles(data3, 0, 0, { "No.", "DATE", "TIME", "Time", "Count" });
    widths(data3, { 50, 94, 60, 76, 80 });
    auto* data31 = ControlAs<TStringGrid>("GridIonData31");
    shape(data31, 8, 5);
    data31->resize(386, 361);
    data31->setDefaultColWidth(60);
    titles(data31, 0, 0, { "No.", "AccV", "ExtV", "EmiA", "Ibm", "FilW", "FilA", "FilV" });
    data31->setColWidths(0, 60);
}

void TMainteForm::SetupStageGrids()
{
    using namespace maintelayouts;
    auto* sts = ControlAs<TStringGrid>("GridStgSts");
    shape(sts, 7, 6);
    widths(sts, { 30, 120, 80, 80, 80, 80, 80 });
    int total = 0;
    for (int c = 0; c < 7; ++c)
        total += sts->ColWidths(c);
    // The columns add up to 30 + 120 + 5 * 80 = 550 pixels; seven more for the grid lines and
    // three for the border give 560.
    sts->resize(total + 7 + 3, 153);
    rowTitles(sts, 0, 1, { "X", "Y", "Z", "T", "R" });
    titles(sts, 0, 1, { "Address", "Init", "Limit-", "Limit+", "Moving", "Lock" });

    // The moving limits keep their defaults until the stage limits' file
    // fills them at the end of creation.
    auto* moving = StringGridStageMovingLimit;
    axisGrid(moving, { "  Limit Off Min", "  Limit Off Max", "  Limit On Min", "  Limit On Max" });
    const char* const minimum[] = { "   0.000", "   0.000", "   0.000", "  -3.000", "   0.000" };
    const char* const maximum[] = { " 205.000", " 205.000", "  21.500", "  60.000", " 720.000" };
    // Start row 1 fills the two Limit Off rows and start row 3 the two Limit On rows, so both
    // pairs begin with the same values. Column 3, for example, gets 0.000 and 21.500 in each pair.
    for (int c = 1; c <= 5; ++c)
        for (int r : { 1, 3 }) {
            moving->setCells(c, r, QLatin1String(minimum[c - 1]));
            moving->setCells(c, r + 1, QLatin1String(maximum[c - 1]));
        }

    auto* hr = ControlAs<TStringGrid>("StringGridHRHolder");
    shape(hr, 6, 3);
    // The HR holder's limits are for display only; ShowHRHolderLimits writes them, and the user
    // cannot edit them here.
    hr->setEnabled(false);
    axisGrid(hr, { "  Lower Limit  ", "  Upper Limit  " });
    ShowHRHolderLimits();
    axisGrid(StringGridMultiStageLimit, { "  Lower Limit  ", "  Upper Limit  " });
    // The limits of the holder chosen in the list: its five axes shown whole,
    // as the HR holder's grid shows them, not a scroll away. So wide, it
    // stands above the list and the title edit, its right edge on theirs.
    wholeGrid(StringGridMultiStageLimit);
    // Depends on the size wholeGrid has just set. QRect::right() is the last pixel inside the
    // rectangle, so 1 is added to get the true edge before the grid's width is subtracted. The 6
    // leaves a gap above the list.
    if (DBGridMultiStageLimit && EditMultiStageLimit)
        StringGridMultiStageLimit->move(EditMultiStageLimit->geometry().right() + 1 - StringGridMultiStageLimit->width(),
            DBGridMultiStageLimit->y() - StringGridMultiStageLimit->height() - 6);
}

void TMainteForm::ShowHRHolderLimits()
{
    // The limits the stage applies for the HR holder, from the holder data
    // of the holder-type window; before that window exists, from the same
    // file, whose missing keys get the machine type's limits.
    std::unique_ptr<THolderData> own;
    const THolderData* holder = FormSelectHolderType ? FormSelectHolderType->HolderData : nullptr;
    if (!holder) {
        own = std::make_unique<THolderData>();
        holder = own.get();
    }
    const double lower[] = { holder->GetLowerX(), holder->GetLowerY(), holder->GetLowerZ(), holder->GetLowerT(),
        holder->GetLowerR() };
    const double upper[] = { holder->GetUpperX(), holder->GetUpperY(), holder->GetUpperZ(), holder->GetUpperT(),
        holder->GetUpperR() };
    auto* hr = ControlAs<TStringGrid>("StringGridHRHolder");
    for (int c = 1; c <= 5; ++c) {
        // Eight characters with three decimals line the numbers up with the default texts of the
        // moving limits: -3 becomes "  -3.000".
        hr->setCells(c, 1, Format(QStringLiteral("%8.3f"), { lower[c - 1] }));
        hr->setCells(c, 2, Format(QStringLiteral("%8.3f"), { upper[c - 1] }));
    }
}

void TMainteForm::SetupGasGrids()
{
    using namespace maintelayouts;
    const auto rest = [](TStringGrid* g, int cols, int rows, int fixedRows, int width, int height, int widthCols) {
        shape(g, cols, rows, 1, fixedRows);
        g->resize(width, height);
        g->setEditing(true);
        for (int c = 1; c <= widthCols; ++c)
            g->setColWidths(c, 120);
        constexpr int kLine = 1;
        // Column 0 takes what six columns of 120 pixels and the grid lines leave: 977 - 720 - 8 =
        // 249 with 7 columns. The 720 stays the same for the grid with 21 columns, whose column 0
        // gets 235 and whose later columns are reached by scrolling. The resize has to come first,
        // since the width is read here.
        g->setColWidths(0, g->width() - 720 - (cols + 1) * kLine);
    };
    rest(ControlAs<TStringGrid>("StringGrid_EtchRate"), 7, 30, 1, 977, 278, 6);
    // This grid has no fixed title row, so its data begins in row 0, unlike the other three.
    rest(ControlAs<TStringGrid>("StringGrid_EtchPara"), 7, 20, 0, 977, 201, 6);
    rest(ControlAs<TStringGrid>("StringGrid_DepoPara"), 7, 20, 1, 977, 201, 6);
    rest(ControlAs<TStringGrid>("StringGrid_DepoRate"), 21, 9, 2, 977, 246, 20);
}

void TMainteForm::SetupGasListGrids()
{
    using namespace maintelayouts;
    // The 0 for Name is a placeholder that is never applied; that column gets the remaining width
    // after the loop.
    static const std::pair<const char*, int> columns[] = { { "Id", 20 }, { "Name", 0 }, { "Type", 60 },
        { "Port", 60 }, { "Line", 90 }, { "Start Time", 120 }, { "Elapse", 90 }, { "Life(H)", 60 },
        { "DX(um)", 60 }, { "DY(um)", 60 }, { "UP/DN", 60 }, { "Valve", 60 }, { "Temp.", 60 }, { "SEM", 70 } };
    for (const char* name : { "StringGrid_EtchGasList", "StringGrid_DepoGasList" }) {
        auto* g = ControlAs<TStringGrid>(name);
        // The shape and size are set only while the grid does not have its 14 columns yet. A later
        // call then keeps the row count and only renews titles and widths.
        if (g->ColCount() != 14) {
            shape(g, 14, 7, 0, 1);
            g->resize(985, 177);
            g->setSelectionBehavior(QAbstractItemView::SelectRows);
        }
        int others = 0;
        for (int c = 0; c < 14; ++c) {
            g->setCells(c, 0, QLatin1String(columns[c].first));
            if (c != 1) {
                g->setColWidths(c, columns[c].second);
                others += columns[c].second;
            }
        }
        // The other thirteen columns take 870 pixels, so at a grid width of 985 the Name column
        // gets 985 - 870 - 6 = 109.
        g->setColWidths(1, g->width() - others - 6);
    }
}

void TMainteForm::SetupStagePresetGrid()
{
    using namespace maintelayouts;
    auto* g = ControlAs<TStringGrid>("StringGrid_StageAddressPreset");
    shape(g, 7, 6);
    g->setEditing(true);
    g->setColWidths(0, 50);
    for (int c = 1; c <= 6; ++c)
        g->setColWidths(c, 100);
    titles(g, 0, 1, { " X", " Y", " Z", " T", " R", " Scan R" });
    rowTitles(g, 0, 1, { " 1", " 2", " 3", " 4", " 5" });
    g->resize(661, 154);
}

void TMainteForm::SetupTFEGrids()
{
    using namespace maintelayouts;
    auto* set = StringGrid_TFESet;
    set->setCells(0, 0, QString());
    titles(set, 0, 1, { "Acc V(kV)", "Fil  I(A)", "Sup V(kV)", "Ext V(kV)" });
    rowTitles(set, 0, 1, { "Default", "Target" });
    // Puts the current cell in the "Fil  I(A)" column, since the titles start in column 1.
    set->setCol(2);
    auto* monitor = ControlAs<TStringGrid>("StringGrid_TFEMonitor");
    shape(monitor, 6, 3);
    monitor->resize(500, 78);
    monitor->setCells(0, 0, QString());
    titles(monitor, 0, 1, { " Acc", " Fil", " Sup", " Ext", " Emi" });
    rowTitles(monitor, 0, 1, { "Current", "Voltage (kV)" });
}

// The list row is the aperture's number in ApInitData, which lets GetApTableNo serve directly as
// the item index. The items must therefore stay unsorted and complete.
void TMainteForm::FillApertureLists()
{
    QStringList items;
    if (ApInitData)
        for (int i = 0; i < ApInitData->Count(); ++i)
            items << QString::asprintf("%2d   ", i) + ApInitData->GetItem(i)->DispIp;
    TScanCtrl* conditions = maintelayouts::fib();
    // The position in this array is the condition number passed to GetCondition, so the order must
    // not change: CbBox_User1 is condition 6 and CbBox_WideView condition 9.
    const char* const lists[]
        = { "CbBox_View", "CbBox_UFine", "CbBox_Fine", "CbBox_Mid", "CbBox_Rough", "CbBox_URough", "CbBox_User1",
              "CbBox_User2", "CbBox_User3", "CbBox_WideView" };
    for (int i = 0; i < 10; ++i) {
        auto* box = ControlAs<TComboBox>(lists[i]);
        box->setItems(items);
        // An empty aperture table still asks for one visible row, so the drop-down count is never
        // 0.
        box->setMaxVisibleItems(std::max(1, static_cast<int>(items.size())));
        const TScanData* c = conditions ? conditions->GetCondition(i) : nullptr;
        if (c)
            box->setItemIndex(c->GetApTableNo());
    }
    if (auto* names = ControlAs<TComboBox>("CbBox_MarkCondName"); names && conditions)
        names->setItems(conditions->GetConditionNames());
}

void TMainteForm::FillAccLists()
{
    const bool extraLow = TransferOption(QStringLiteral("Extra Low Acc Voltage"));
    QStringList items;
    // These three entries move 5 kV from row 0 to row 3. AccIndexToListIndex must get the same
    // extraLow flag, or the boxes would select the wrong voltage.
    if (extraLow)
        items << QStringLiteral(" 1  kV") << QStringLiteral(" 2  kV") << QStringLiteral(" 3  kV");
    items << QStringLiteral(" 5  kV") << QStringLiteral(" 10 kV") << QStringLiteral(" 15 kV") << QStringLiteral(" 20 kV")
          << QStringLiteral(" 25 kV") << QStringLiteral(" 30 kV");
    TScanCtrl* conditions = maintelayouts::fib();
    // The three user conditions are numbers 6 to 8, the same ones FillApertureLists gives to
    // CbBox_User1 to CbBox_User3.
    int condition = 6;
    for (const char* name : { "CbBox_AccUser1", "CbBox_AccUser2", "CbBox_AccUser3" }) {
        auto* box = ControlAs<TComboBox>(name);
        box->setItems(items);
        const TScanData* c = conditions ? conditions->GetCondition(condition) : nullptr;
        box->setItemIndex(c ? AccIndexToListIndex(c->GetAccIndex(), extraLow) : -1);
        ++condition;
    }
}

void TMainteForm::FillDialTuneLists()
{
    QStringList mags;
    MakeMagList(mags, 1);
    for (const char* name : { "CbBox_DialTuneMagFIBFocus", "CbBox_DialTuneMagFIBStigma", "CbBox_DialTuneMagSEMFocus",
             "CbBox_DialTuneMagSEMStigma" }) {
        auto* box = ControlAs<TComboBox>(name);
        box->setItems(mags);
        // Rows count from 0, so all four boxes start on the seventeenth magnification.
        box->setItemIndex(16);
    }
}

void TMainteForm::FillSEMLists()
{
    if (TransferOption(QStringLiteral("ASEM"))) {
        // The A-type lists are the A-type optics data's (filled with the window).
        return;
    }
    QStringList acc;
    // The two loops make one ascending list with a coarser step at the top: 26 entries from 500 to
    // 3000 in rows 0 to 25, then 12 from 4000 to 15000 in rows 26 to 37. Inserting a value shifts
    // every row after it.
    for (int v = 500; v <= 3000; v += 100)
        acc << QString::asprintf("%5d", v);
    for (int v = 4000; v <= 15000; v += 1000)
        acc << QString::asprintf("%5d", v);
    QStringList ip;
    for (int i = 1; i <= 8; ++i)
        ip << QStringLiteral("IP %1").arg(i);
    for (int i = 1; i <= 6; ++i) {
        // The temporary string behind qPrintable lives until the end of this statement, long
        // enough for the lookup by name.
        ControlAs<TComboBox>(qPrintable(QStringLiteral("CbBox_AccSEM%1").arg(i)))->setItems(acc);
        ControlAs<TComboBox>(qPrintable(QStringLiteral("CbBox_IPSEM%1").arg(i)))->setItems(ip);
    }
}
