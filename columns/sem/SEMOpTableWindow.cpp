// The SEM optics table window: the six conditions side by side, the optics
// table with the registration date of every cell and the content of the
// selected one, and the factor table. The grids only show the tables; what
// is typed into the CL or setting grid is never taken back.
#include <algorithm>

#include <QAbstractItemDelegate>
#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <QStyleOptionViewItem>
#include <QTableWidgetItem>

#include "columns/fib/AdjustControls.h"
#include "columns/sem/JSemAdjForm.h"
#include "columns/sem/SEMOpTableForm.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"

namespace semoptablewindow
{
// The sizes count the caption row and column too: 7 is the captions plus six conditions, 31 the
// title row plus the 30 entries of listCaptions, and 40 the voltage, "Available" and the 38 factor
// values.
constexpr int kListColumns = 7;
constexpr int kListRows = 31;
constexpr int kFactorColumns = 40;
constexpr int kGridRows = kSemAccRows + 1;
constexpr int kDateFontPoints = 10;

// The reals of a condition in the order of the list's rows 5 to 30.
constexpr double TSEMOpticsRecord::*kListReals[] = {
    &TSEMOpticsRecord::CL1,
    &TSEMOpticsRecord::CL2,
    &TSEMOpticsRecord::ACL,
    &TSEMOpticsRecord::IP,
    &TSEMOpticsRecord::Ext,
    &TSEMOpticsRecord::AL1_SHIFT_X,
    &TSEMOpticsRecord::AL1_SHIFT_Y,
    &TSEMOpticsRecord::AL1_TILT_X,
    &TSEMOpticsRecord::AL1_TILT_Y,
    &TSEMOpticsRecord::VINT,
    &TSEMOpticsRecord::AL4_SHIFT_X,
    &TSEMOpticsRecord::AL4_SHIFT_Y,
    &TSEMOpticsRecord::AL4_TILT_X,
    &TSEMOpticsRecord::AL4_TILT_Y,
    &TSEMOpticsRecord::Stigma_X,
    &TSEMOpticsRecord::Stigma_Y,
    &TSEMOpticsRecord::AFC,
    &TSEMOpticsRecord::OL,
    &TSEMOpticsRecord::Rotation_Offset,
    &TSEMOpticsRecord::Beam_Size,
    &TSEMOpticsRecord::Contrast,
    &TSEMOpticsRecord::Brightness,
    &TSEMOpticsRecord::HR_OL,
    &TSEMOpticsRecord::HR_Stigma_X,
    &TSEMOpticsRecord::HR_Stigma_Y,
    &TSEMOpticsRecord::HR_Rotation_Offset,
};

// The reals of a cell in the order of the setting grid's rows 4 to 23.
constexpr double TSEMOpticsRecord::*kSettingReals[] = {
    &TSEMOpticsRecord::IP,
    &TSEMOpticsRecord::Ext,
    &TSEMOpticsRecord::AL1_SHIFT_X,
    &TSEMOpticsRecord::AL1_SHIFT_Y,
    &TSEMOpticsRecord::AL1_TILT_X,
    &TSEMOpticsRecord::AL1_TILT_Y,
    &TSEMOpticsRecord::VINT,
    &TSEMOpticsRecord::AL4_SHIFT_X,
    &TSEMOpticsRecord::AL4_SHIFT_Y,
    &TSEMOpticsRecord::AL4_TILT_X,
    &TSEMOpticsRecord::AL4_TILT_Y,
    &TSEMOpticsRecord::Stigma_X,
    &TSEMOpticsRecord::Stigma_Y,
    &TSEMOpticsRecord::AFC,
    &TSEMOpticsRecord::OL,
    &TSEMOpticsRecord::Rotation_Offset,
    &TSEMOpticsRecord::Beam_Size,
    &TSEMOpticsRecord::HR_OL,
    &TSEMOpticsRecord::HR_Stigma_X,
    &TSEMOpticsRecord::HR_Stigma_Y,
};

// The first four captions belong to rows 1 to 4, which ShowBeamCondList fills one by one. The
// other 26 must stay in step with kListReals, entry for entry, or values appear under the wrong
// name.
const QStringList& listCaptions()
{
    static const QStringList c { "ACC ", "IP #", "Hint", "Date/Time", "CL1", "CL2", "ACL", "Probe", "Ext",
        "AL1 SHIFT X", "AL1 SHIFT Y", "AL1 TILT  X", "AL1 TILT  Y", "VINT", "AL4 SHIFT X", "AL4 SHIFT Y",
        "AL4 TILT  X", "AL4 TILT  Y", "Stigma X", "Stigma Y", "AFC", "O.L.", "Rotation Offset", "Beam Size",
        "Contrast", "Brightness", "HR O.L.", "HR Stigma X", "HR Stigma Y", "HR Rotation Offset" };
    return c;
}

// Three captions for the text rows 1 to 3, then one for each entry of kSettingReals in the same
// order. A field added to one list needs its caption here and a further row in the grid, which
// buildWindow makes with 24.
const QStringList& settingCaptions()
{
    static const QStringList c { "Caption", "Hint", "Date/Time", "Probe", "Ext", "AL1 SHIFT X", "AL1 SHIFT Y",
        "AL1 TILT  X", "AL1 TILT  Y", "VINT", "AL4 SHIFT X", "AL4 SHIFT Y", "AL4 TILT  X", "AL4 TILT  Y",
        "Stigma  X", "Stigma  Y", "AFC", "O.L.", "Rotation Offset", "Beam Size", "HR O.L.", "HR Stigma  X",
        "HR Stigma  Y" };
    return c;
}

QString real(double v)
{
    return Format(QStringLiteral("%8.3f"), { v });
}

// In this format "mmm" is the short month name and "nn" the minutes, since "mm" stands for the
// month.
QString longDate(double serial)
{
    return FormatDateTime(QStringLiteral("yy/mmm/dd hh:nn"), SerialToDateTime(serial));
}

QFont arial(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Row 0 and column 0 are fixed for captions, so table entry [r][c] is shown at grid row r + 1 and
// column c + 1.
TStringGrid* grid(QWidget* parent, const char* name, QRect r, int cols, int rows, int colWidth, int rowHeight)
{
    auto* g = new TStringGrid(parent);
    g->setObjectName(QLatin1String(name));
    g->setGeometry(r);
    g->setColCount(cols);
    g->setRowCount(rows);
    g->setFixedCols(1);
    g->setFixedRows(1);
    g->setDefaultColWidth(colWidth);
    g->setDefaultRowHeight(rowHeight);
    return g;
}

TKyrLabel* label(QWidget* parent, const char* name, const QString& text, QPoint at)
{
    auto* l = new TKyrLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setCaption(text);
    l->move(at);
    return l;
}

TKyrBtn* button(QWidget* parent, const char* name, const QString& text, const QString& hint, QRect r)
{
    TKyrBtn* b = adjustcontrols::KyrButton(parent, name, text, r);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

// Column 0 right-aligned, as the fixed captions of the voltages are drawn.
void alignCaptionColumn(TStringGrid& g)
{
    // A cell that was never written may have no item and is passed over, so this has an effect
    // only after the captions have been set.
    for (int r = 0; r < g.RowCount(); ++r)
        if (QTableWidgetItem* it = g.item(r, 0))
            it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// The length of the list decides how many rows are written; the grid must already have firstRow
// plus that many rows.
void setRowCaptions(TStringGrid& g, int col, int firstRow, const QStringList& captions)
{
    for (int i = 0; i < captions.size(); ++i)
        g.setCells(col, firstRow + i, captions[i]);
}
} // namespace semoptablewindow

// Runs from the constructor and makes each control before its handler can be needed. The captions
// that depend on the tables are set separately, by setOpticsGridCaptions and
// setListAndFactorCaptions.
void TFormSEMOpTable::buildWindow()
{
    using namespace semoptablewindow;
    setGeometry(412, 89, 875, 841);
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    setFont(arial(19));

    PageControl_SEMTable = new TPageControl(this);
    PageControl_SEMTable->setObjectName(QStringLiteral("PageControl_SEMTable"));
    PageControl_SEMTable->setGeometry(0, 0, 875, 841);
    TabSheet_DataList = new TTabSheet(PageControl_SEMTable, QStringLiteral("Beam Condition List"));
    TabSheet_DataList->setObjectName(QStringLiteral("TabSheet_DataList"));
    TabSheet_OpticsTable = new TTabSheet(PageControl_SEMTable, QStringLiteral("Table"));
    TabSheet_OpticsTable->setObjectName(QStringLiteral("TabSheet_OpticsTable"));
    TabSheet_FactorTable = new TTabSheet(PageControl_SEMTable, QStringLiteral("Factor"));
    TabSheet_FactorTable->setObjectName(QStringLiteral("TabSheet_FactorTable"));
    // The first page is chosen before OnChange is connected. Otherwise the handler could call
    // ShowBeamCondList while StringGrid_BeamCondList is still null.
    PageControl_SEMTable->setActivePage(TabSheet_DataList);
    PageControl_SEMTable->OnChange = [this](QObject* s) { PageControl_SEMTableChange(s); };

    StringGrid_BeamCondList
        = grid(TabSheet_DataList, "StringGrid_BeamCondList", QRect(8, 8, 836, 778), kListColumns, kListRows, 118, 24);
    StringGrid_BeamCondList->setFont(arial(15));

    StringGrid_OpticsTable = grid(TabSheet_OpticsTable, "StringGrid_OpticsTable", QRect(8, 8, 554, 744),
        kSemIPColumns + 1, kGridRows, 60, 18);
    StringGrid_OpticsTable->setColWidths(0, 62);
    StringGrid_OpticsTable->setFont(arial(16, true));
    {
        // The focused cell is drawn lime, not in the style's selection colour.
        QPalette pal = StringGrid_OpticsTable->palette();
        // A selected cell is painted with the highlight colour over its own background, so the
        // lime fill from StringGrid_OpticsTableDrawCell would not show there without this palette.
        // The black text keeps the date readable on it.
        pal.setColor(QPalette::Highlight, ColorToQColor(clLime));
        pal.setColor(QPalette::HighlightedText, ColorToQColor(clBlack));
        StringGrid_OpticsTable->setPalette(pal);
    }
    // The handler writes to the two labels and two grids created just below, so no cell may be
    // selected in code until those exist.
    StringGrid_OpticsTable->OnSelectCell
        = [this](QObject* s, int c, int r, bool& can) { StringGrid_OpticsTableSelectCell(s, c, r, can); };
    KyrLabel_CLNo = label(TabSheet_OpticsTable, "KyrLabel_CLNo", QStringLiteral("IP #"), QPoint(600, 8));
    StringGrid_CLTable = grid(TabSheet_OpticsTable, "StringGrid_CLTable", QRect(600, 32, 257, 103), 2, 4, 100, 24);
    StringGrid_CLTable->setColWidths(1, 151);
    StringGrid_CLTable->setEditing(true);
    KyrLabel_TableNo = label(TabSheet_OpticsTable, "KyrLabel_TableNo", QStringLiteral("ACC XXX IP #"), QPoint(600, 144));
    StringGrid_SettingData
        = grid(TabSheet_OpticsTable, "StringGrid_SettingData", QRect(600, 168, 257, 579), 2, 24, 123, 23);
    StringGrid_SettingData->setColWidths(1, 128);
    StringGrid_SettingData->setFont(arial(15, true));
    StringGrid_SettingData->setEditing(true);
    KyrBtn_OpticsTableSave = button(TabSheet_OpticsTable, "KyrBtn_OpticsTableSave", QStringLiteral("Save"),
        QStringLiteral("Save Optics Table"), QRect(8, 766, 120, 30));
    KyrBtn_OpticsTableSave->OnClick = [this](QObject* s) { KyrBtn_OpticsTableSaveClick(s); };
    KyrBtn_ResetCL = button(TabSheet_OpticsTable, "KyrBtn_ResetCL", QStringLiteral("Reset C.L. Data"),
        QStringLiteral("Reset Select Data to Default CL Setting "), QRect(136, 766, 180, 30));
    KyrBtn_ResetCL->OnClick = [this](QObject* s) { KyrBtn_ResetCLClick(s); };
    KyrBtn_OpticsTableSet = button(TabSheet_OpticsTable, "KyrBtn_OpticsTableSet",
        QStringLiteral("Regsiter Current Setting"), QStringLiteral("Register Current data to Select Cell"),
        QRect(324, 766, 238, 30));
    KyrBtn_OpticsTableSet->OnClick = [this](QObject* s) { KyrBtn_OpticsTableSetClick(s); };
    // Starts hidden with its handler already connected, so making it visible is enough to put it
    // to use.
    KyrBtn_OpticsTableSet->setVisible(false);

    StringGrid_FactorTable = grid(TabSheet_FactorTable, "StringGrid_FactorTable", QRect(8, 8, 849, 761),
        kFactorColumns, kGridRows, 60, 18);
    // Whole rows are selected because KyrBtn_FactorTableSetClick works on a voltage's row and
    // takes no account of the column.
    StringGrid_FactorTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid_FactorTable->setFont(arial(13));
    KyrBtn_FactorTableSave = button(
        TabSheet_FactorTable, "KyrBtn_FactorTableSave", QStringLiteral("Save"), QString(), QRect(8, 774, 120, 30));
    KyrBtn_FactorTableSave->OnClick = [this](QObject* s) { KyrBtn_FactorTableSaveClick(s); };
    KyrBtn_FactorTableSet = button(TabSheet_FactorTable, "KyrBtn_FactorTableSet",
        QStringLiteral("Regiter Current Factor"), QStringLiteral("Register Current Factor to Select Acc"),
        QRect(136, 774, 220, 30));
    KyrBtn_FactorTableSet->OnClick = [this](QObject* s) { KyrBtn_FactorTableSetClick(s); };
    KyrBtn_FactorTableSet->setVisible(false);
}

// Must run before setListAndFactorCaptions, which copies the voltage captions out of this grid
// instead of building them again.
void TFormSEMOpTable::setOpticsGridCaptions()
{
    using namespace semoptablewindow;
    TStringGrid& optics = *StringGrid_OpticsTable;
    optics.setCells(0, 0, QStringLiteral("ACC/IP"));
    // The captions count from 1 while IPCode and the table's second index count from 0: column "
    // IP 3" shows OpticsTable[r][2].
    for (int c = 1; c <= kSemIPColumns; ++c)
        optics.setCells(c, 0, QStringLiteral(" IP %1").arg(c));
    QStringList voltages;
    for (int r = 0; r < kSemAccRows; ++r)
        voltages << QString::number(SemAccVoltage(r)) + QLatin1Char(' ');
    setRowCaptions(optics, 0, 1, voltages);
    // Comes after the captions because the alignment is stored in the cells' items, and a missing
    // item is skipped.
    alignCaptionColumn(optics);
    // Only a placeholder; ShowSelectedRecord replaces it with the voltage of the selected cell.
    StringGrid_CLTable->setCells(1, 0, QStringLiteral("ACC "));
    setRowCaptions(*StringGrid_CLTable, 0, 1, { "  CL1", "  CL2", "  ACL" });
    setRowCaptions(*StringGrid_SettingData, 0, 1, settingCaptions());
}

void TFormSEMOpTable::setListAndFactorCaptions()
{
    using namespace semoptablewindow;
    TStringGrid& list = *StringGrid_BeamCondList;
    const QStringList columns { "SEM 1", "SEM 2", "SEM 3", "SEM 4", "SEM 5", "Extra" };
    // Columns 1 to 6 stand for the condition indexes 10 to 15 in this order, the same mapping that
    // ShowBeamCondList uses.
    for (int c = 0; c < columns.size(); ++c)
        list.setCells(c + 1, 0, columns[c]);
    setRowCaptions(list, 0, 1, listCaptions());
    TStringGrid& factors = *StringGrid_FactorTable;
    factors.setCells(1, 0, QStringLiteral("Available"));
    const QStringList& names = TSEMFactorRecord::Names();
    // Name i heads column i + 2, after the voltage and "Available", and ShowFactorTable puts
    // Values[i] in the same column. The last of the 38, index 37, lands in column 39, the grid's
    // last.
    for (int i = 0; i < names.size(); ++i)
        factors.setCells(i + 2, 0, names[i]);
    // Takes the voltages from column 0 of the optics grid; mid(1) drops its corner caption
    // "ACC/IP" so that the first voltage falls on row 1.
    setRowCaptions(factors, 0, 1, StringGrid_OpticsTable->Cols(0).mid(1));
    alignCaptionColumn(factors);
    // The longer factor names are wider than the grid's columns: their
    // columns widen, and the grid scrolls across.
    QStyleOptionViewItem option;
    // The delegate measures text with the font in this option, so the grid's own font is set
    // explicitly to make the widths fit what is drawn.
    option.initFrom(&factors);
    option.font = factors.font();
    option.fontMetrics = QFontMetrics(factors.font());
    for (int c = 0; c < factors.columnCount(); ++c) {
        // The titles are ordinary cells of row 0, not a Qt header, so their width is asked of the
        // item delegate. Only this row is measured, which is why the captions must be set first.
        const QModelIndex title = factors.model()->index(0, c);
        const int needed = factors.itemDelegateForIndex(title)->sizeHint(option, title).width() + 1;
        // Columns only ever grow: a title needing 85 pixels widens a column of 60, one needing 41
        // leaves it at 60.
        factors.setColumnWidth(c, std::max(factors.columnWidth(c), needed));
    }
}

// Brings the window back from a minimized or maximized state and refills all three pages, as the
// tables may have changed while it was hidden. Sender is not used, so other handlers can call it
// directly.
void TFormSEMOpTable::FormShow(QObject*)
{
    setWindowState(Qt::WindowNoState);
    ShowOpticsTable();
    ShowBeamCondList();
    ShowFactorTable();
}

// Entering the "Table" page goes through FormShow and so refreshes every page, while the condition
// list refreshes only itself. The "Factor" page has no branch and shows what was last filled in.
void TFormSEMOpTable::PageControl_SEMTableChange(QObject* Sender)
{
    const TTabSheet* page = PageControl_SEMTable->ActivePage();
    if (page == TabSheet_OpticsTable)
        FormShow(Sender);
    else if (page == TabSheet_DataList)
        ShowBeamCondList();
}

// Refills the whole list from SEMCond, one column per condition, without changing any record.
void TFormSEMOpTable::ShowBeamCondList()
{
    using namespace semoptablewindow;
    TStringGrid& g = *StringGrid_BeamCondList;
    for (int c = 1; c <= kExtraCondition - kFirstCondition + 1; ++c) {
        // Grid column c shows condition index 9 + c: column 1 reads SEMCond[10] and column 6 reads
        // SEMCond[15], "Extra".
        const TSEMOpticsRecord& rec = SEMCond[static_cast<size_t>(kFirstCondition - 1 + c)];
        g.setCells(c, 1, Format(QStringLiteral("%4d"), { rec.AccV }));
        // A negative IPCode marks a condition taken from an optics file, which has no table column
        // to name. Otherwise the code is shown counted from 1, so IPCode 2 appears as 3.
        if (rec.IPCode >= 0) {
            g.setCells(c, 2, Format(QStringLiteral("%4d"), { rec.IPCode + 1 }));
            // Drops the first three characters of a table cell's hint; a hint of three characters
            // or fewer shows as empty. The hint of a file condition is shown whole.
            g.setCells(c, 3, rec.Hint.mid(3));
        } else {
            g.setCells(c, 2, QStringLiteral("File"));
            g.setCells(c, 3, rec.Hint);
        }
        g.setCells(c, 4, longDate(rec.Date_Time));
        // Rows 1 to 4 are written above; from here the row advances with kListReals, so CL1 goes
        // to row 5 and HR_Rotation_Offset to row 30.
        int row = 5;
        for (const auto field : kListReals)
            g.setCells(c, row++, real(rec.*field));
    }
}

// Puts the registration date in each cell whose Available is above 0 and an empty text in the
// others, so a date left from an earlier state disappears. The date alone does not count:
// KyrBtn_ResetCLClick stamps one but clears Available.
void TFormSEMOpTable::ShowOpticsTable()
{
    TStringGrid& g = *StringGrid_OpticsTable;
    for (int r = 0; r < kSemAccRows; ++r)
        for (int c = 0; c < kSemIPColumns; ++c) {
            const TSEMOpticsRecord& cell = OpticsTable[r][c];
            g.setCells(c + 1, r + 1,
                cell.Available > 0 ? FormatDateTime(QStringLiteral("yy/mm/dd"), SerialToDateTime(cell.Date_Time))
                                   : QString());
        }
    // Fill and font depend on Available as well, so they are renewed together with the texts.
    StringGrid_OpticsTableDrawCell();
}

// Despite its name this is not called per cell by the painting: it sets alignment, fill and font
// on the items of all 38 by 8 data cells at once. It therefore has to be called again whenever the
// focus moves or a cell's Available changes.
void TFormSEMOpTable::StringGrid_OpticsTableDrawCell()
{
    TStringGrid& g = *StringGrid_OpticsTable;
    semoptablewindow::alignCaptionColumn(g);
    QFont small = g.font();
    // Setting a point size replaces the pixel size inherited from the grid's font, in this copy
    // only.
    small.setPointSize(semoptablewindow::kDateFontPoints);
    for (int r = 1; r < g.RowCount(); ++r)
        for (int c = 1; c < g.ColCount(); ++c) {
            // Writing an empty text creates the item, since the lines below use it without a null
            // check.
            if (!g.item(r, c))
                g.setCells(c, r, QString());
            QTableWidgetItem* it = g.item(r, c);
            const bool available = OpticsTable[r - 1][c - 1].Available > 0;
            // Stays an empty brush for a cell that is neither focused nor registered, which clears
            // the colour it had before. Focus is tested first, so a registered cell in focus is
            // lime, not yellow.
            QBrush fill;
            if (r == g.Row() && c == g.Col())
                fill = QBrush(ColorToQColor(clLime));
            else if (available)
                fill = QBrush(ColorToQColor(clYellow));
            it->setBackground(fill);
            it->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
            it->setFont(available ? small : g.font());
        }
}

// The factor grid has no fills of its own, so only the caption column needs renewing.
void TFormSEMOpTable::StringGrid_FactorTableDrawCell()
{
    semoptablewindow::alignCaptionColumn(*StringGrid_FactorTable);
}

// Row and Col are the zero-based table indexes, not grid positions, and must lie within the table,
// as no range check is made. Callers pass SelAcc and SelIP, which are both 0 until a cell is
// selected.
void TFormSEMOpTable::ShowSelectedRecord(int Row, int Col)
{
    using semoptablewindow::real;
    const TSEMOpticsRecord& cell = OpticsTable[Row][Col];
    TStringGrid& cl = *StringGrid_CLTable;
    cl.setCells(1, 0, QStringLiteral("ACC ") + QString::number(cell.AccV));
    cl.setCells(1, 1, real(cell.CL1));
    cl.setCells(1, 2, real(cell.CL2));
    cl.setCells(1, 3, real(cell.ACL));
    TStringGrid& s = *StringGrid_SettingData;
    s.setCells(1, 1, cell.Caption);
    s.setCells(1, 2, cell.Hint);
    s.setCells(1, 3, semoptablewindow::longDate(cell.Date_Time));
    // The lens values CL1, CL2 and ACL are in the smaller grid above. kSettingReals fills rows 4
    // to 23 and leaves out Contrast, Brightness and HR_Rotation_Offset, which are shown only in
    // the condition list.
    int row = 4;
    for (const auto field : semoptablewindow::kSettingReals)
        s.setCells(1, row++, real(cell.*field));
}

// A row whose Available is below 1 is blanked across all its columns, so numbers from an earlier
// fill do not remain beside a voltage without factors.
void TFormSEMOpTable::ShowFactorTable()
{
    TStringGrid& g = *StringGrid_FactorTable;
    for (int r = 0; r < kSemAccRows; ++r) {
        const TSEMFactorRecord& f = FactorTable[r];
        const bool shown = f.Available >= 1;
        g.setCells(1, r + 1, shown ? QString::number(f.Available) : QString());
        for (size_t i = 0; i < f.Values.size(); ++i)
            g.setCells(static_cast<int>(i) + 2, r + 1, shown ? semoptablewindow::real(f.Values[i]) : QString());
    }
    StringGrid_FactorTableDrawCell();
}

// Keeps the selection that the buttons and ShowSelectedRecord work on. ACol and ARow are grid
// positions of a data cell, so both are at least 1: column 3, row 5 gives SelIP 2 and SelAcc 4,
// while the labels keep the number counted from 1.
void TFormSEMOpTable::StringGrid_OpticsTableSelectCell(QObject*, int ACol, int ARow, bool& CanSelect)
{
    CanSelect = true;
    SelAcc = ARow - 1;
    SelIP = ACol - 1;
    KyrLabel_CLNo->setCaption(QStringLiteral("IP #") + QString::number(ACol));
    KyrLabel_TableNo->setCaption(
        QStringLiteral("ACC : %1   IP #%2").arg(SemAccVoltage(SelAcc)).arg(ACol));
    ShowSelectedRecord(SelAcc, SelIP);
    // Repaints the grid so that the lime fill leaves the cell selected before, which turns yellow
    // again if it is registered.
    StringGrid_OpticsTableDrawCell();
}

void TFormSEMOpTable::KyrBtn_OpticsTableSaveClick(QObject*)
{
    SaveOpticsTable();
}

void TFormSEMOpTable::KyrBtn_OpticsTableSetClick(QObject*)
{
    // The column's data belongs to another form that may not exist; without it nothing is
    // registered and the display is merely refreshed.
    if (FormJSemAdj && FormJSemAdj->JSEMData)
        RegisterCurrentSetting(*FormJSemAdj->JSEMData);
    ShowOpticsTable();
    ShowSelectedRecord(SelAcc, SelIP);
}

// Works on a copy of the selected cell and writes it back at the end. The condenser values come
// from the CL table, the rest from fixed defaults; fields not assigned here, such as the aligners
// and stigmators, keep their values.
void TFormSEMOpTable::KyrBtn_ResetCLClick(QObject*)
{
    TSEMOpticsRecord rec;
    GetSelectSEMOptics(rec);
    // The CL table is indexed by the codes stored in the record, not by SelAcc and SelIP. If
    // either code is out of range the condenser values stay as they were, but the defaults below
    // are still applied.
    if (rec.AccCode >= 0 && rec.AccCode < kSemAccRows && rec.IPCode >= 0 && rec.IPCode < kSemIPColumns) {
        const TSEMCLRecord& cl = CLTable[rec.AccCode][rec.IPCode];
        rec.CL1 = cl.CL1;
        rec.CL2 = cl.CL2;
        rec.ACL = cl.ACL;
    }
    // The intermediate lens is used only at the lower voltages.
    rec.VINT = rec.AccV <= 6950 ? 8.0 : 0.0;
    // The limit for VINT above is inclusive: a cell at 6950 V or below gets 8.0, one at 7000 V
    // gets 0.0. The objective lens default does not depend on the voltage.
    rec.OL = 70.0;
    rec.Date_Time = DateTimeToSerial(Now());
    // The cell no longer counts as registered, so its date vanishes from the optics grid, although
    // the time stamped here still appears in the setting grid.
    rec.Available = 0;
    // Has to come before the two Show calls, which read OpticsTable and not this copy.
    SetSelectSEMOptics(rec);
    ShowOpticsTable();
    ShowSelectedRecord(SelAcc, SelIP);
}

void TFormSEMOpTable::KyrBtn_FactorTableSetClick(QObject*)
{
    // Grid row 1 is the first voltage, so the table row is one less.
    RegisterFactorRow(StringGrid_FactorTable->Row() - 1);
}

void TFormSEMOpTable::KyrBtn_LoadClick(QObject*)
{
    LoadOpticsTable(false);
}
