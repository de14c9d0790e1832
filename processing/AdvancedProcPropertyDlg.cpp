// The advanced area properties.
#include "processing/AdvancedProcPropertyDlg.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/EditorControls.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcDataDlg.h"

TAdvancedProcPropertyDlg* AdvancedProcPropertyDlg = nullptr;

namespace advancedprocdlg
{
const QColor kYellow(255, 255, 0);
const QColor kGray(128, 128, 128);
// Counts the heading row, so a short list still shows seven rows for areas.
constexpr int kMinRows = 8;

// The grid draws a cell, then the dialog paints over it where it must.
class ProcessCellDelegate : public QStyledItemDelegate
{
public:
    // The dialog is borrowed, not owned. The delegate belongs to the grid, which sits inside the
    // dialog and goes with it.
    ProcessCellDelegate(const TAdvancedProcPropertyDlg* dialog, QObject* parent)
        : QStyledItemDelegate(parent)
        , dialog_(dialog)
    {
    }
    // The order matters: the dialog's fill has to come after the normal drawing or it would be
    // covered. The index's row is passed on unchanged, so the dialog must count area i as row i +
    // 1.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        dialog_->DrawProcessCell(*painter, index.column(), index.row(), option.rect);
    }

private:
    const TAdvancedProcPropertyDlg* dialog_;
};

// A kind outside these four gives an empty text, which leaves the Process cell blank.
QString kindText(uint8_t kind)
{
    switch (kind) {
    case pkEtch:
        return QStringLiteral("ETCH");
    case pkDepo:
        return QStringLiteral("DEPO");
    case pkTrim:
        return QStringLiteral("TRIM");
    case pkSlope:
        return QStringLiteral("SLOPE");
    default:
        return QString();
    }
}
} // namespace advancedprocdlg

// Builds the controls and wires them, with starting values only. The grid's headings come from
// FormCreate, and the rows and the current area's settings from FormShow.
TAdvancedProcPropertyDlg::TAdvancedProcPropertyDlg(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("AdvancedProcPropertyDlg"));
    setWindowTitle(QStringLiteral("Advanced Properties"));
    setStayOnTop(true);
    resize(400, 520);
    // The interlace and blanking groups: a count and a switch each.
    const auto countGroup = [this](const QString& name, const QString& caption, int x, TSpinEdit*& spin,
                                const QString& spinName, int max, int step, int value, TCheckBox*& box,
                                const QString& boxName, const QString& boxCaption) {
        auto* group = NamedControl(new TGroupBox(caption, this), name);
        group->setGeometry(x, 8, 188, 80);
        // spin and box are references to the dialog's members, so the call fills those in as well
        // as returning the group.
        spin = NamedControl(new TSpinEdit(group), spinName);
        // The range is set before the value, so that the value is held against this range and not
        // a default one.
        spin->setMinValue(1);
        spin->setMaxValue(max);
        spin->setSingleStep(step);
        spin->setValue(value);
        spin->setGeometry(10, 22, 70, 24);
        box = NamedControl(new TCheckBox(boxCaption, group), boxName);
        box->setGeometry(10, 50, 120, 22);
        box->setChecked(true);
        return group;
    };
    GroupBox_Interlase = countGroup(QStringLiteral("GroupBox_Interlase"), QStringLiteral("Interlase"), 8,
        SpinEdit_InterlaseNumber, QStringLiteral("SpinEdit_InterlaseNumber"), 64, 1, 1, CheckBox_InterlaseDirec,
        QStringLiteral("CheckBox_InterlaseDirec"), QStringLiteral("Opposite"));
    GroupBox_Blanking = countGroup(QStringLiteral("GroupBox_Blanking"), QStringLiteral("Blanking"), 204,
        SpinEdit_BlankingDot, QStringLiteral("SpinEdit_BlankingDot"), 1000, 2, 20, CheckBox_Blanking,
        QStringLiteral("CheckBox_Blanking"), QStringLiteral("Blanking"));

    KyrGroupBox_VecScanType = NamedControl(new TGroupBox(QStringLiteral("Scan Type"), this), QStringLiteral("KyrGroupBox_VecScanType"));
    KyrGroupBox_VecScanType->setGeometry(8, 94, 384, 60);
    const auto scanType = [this](const QString& name, const QString& caption, int x) {
        auto* b = NamedControl(new TSpeedButton(KyrGroupBox_VecScanType), name);
        b->setCaption(caption);
        // A shared group index lets one button be down at a time. Because all may be up, clicking
        // the pressed one releases it and leaves none down, which Btn_OKClick stores as 0, the
        // same as Serpentine.
        b->setGroupIndex(1);
        b->setAllowAllUp(true);
        b->setGeometry(x, 22, 86, 28);
        return b;
    };
    KYRBtn_VecSerpentine = scanType(QStringLiteral("KYRBtn_VecSerpentine"), QStringLiteral("Serpentine"), 8);
    KYRBtn_VecRaster = scanType(QStringLiteral("KYRBtn_VecRaster"), QStringLiteral("Raster"), 100);
    KYRBtn_VecInside = scanType(QStringLiteral("KYRBtn_VecInside"), QStringLiteral("Inside"), 192);
    KYRBtn_VecOutside = scanType(QStringLiteral("KYRBtn_VecOutside"), QStringLiteral("Outside"), 284);
    KYRBtn_VecSerpentine->setDown(true);

    PageControl_ProgramData = NamedControl(new TPageControl(this), QStringLiteral("PageControl_ProgramData"));
    PageControl_ProgramData->setGeometry(8, 160, 384, 310);
    TabSheet_ProcessList = NamedControl(new TTabSheet(PageControl_ProgramData, QStringLiteral("Process")), QStringLiteral("TabSheet_ProcessList"));
    const auto groupButton = [this](const QString& name, const QString& caption, int x) {
        auto* b = NamedControl(new TKyrBtn(TabSheet_ProcessList), name);
        b->setCaption(caption);
        b->setGeometry(x, 4, 80, 28);
        return b;
    };
    KyrBtn_AddGroup = groupButton(QStringLiteral("KyrBtn_AddGroup"), QStringLiteral("Add"), 4);
    KyrBtn_RemoveGroup = groupButton(QStringLiteral("KyrBtn_RemoveGroup"), QStringLiteral("Remove"), 88);
    KyrBtn_ResetGroup = groupButton(QStringLiteral("KyrBtn_ResetGroup"), QStringLiteral("Reset"), 196);
    KyrBtn_SelectAll = groupButton(QStringLiteral("KyrBtn_SelectAll"), QStringLiteral("All"), 280);
    // These two wait for a row to be selected: StringGrid_ProcessListSelectCell switches them by
    // that row's role. Reset and All work from the current area and need no selection.
    KyrBtn_AddGroup->setEnabled(false);
    KyrBtn_RemoveGroup->setEnabled(false);
    KyrBtn_AddGroup->OnClick = [this](QObject* s) { KyrBtn_AddGroupClick(s); };
    KyrBtn_RemoveGroup->OnClick = [this](QObject* s) { KyrBtn_RemoveGroupClick(s); };
    KyrBtn_ResetGroup->OnClick = [this](QObject* s) { KyrBtn_ResetGroupClick(s); };
    KyrBtn_SelectAll->OnClick = [this](QObject* s) { KyrBtn_SelectAllClick(s); };
    StringGrid_ProcessList = NamedControl(new TStringGrid(TabSheet_ProcessList), QStringLiteral("StringGrid_ProcessList"));
    StringGrid_ProcessList->setGeometry(4, 38, 370, 236);
    StringGrid_ProcessList->setColCount(5);
    StringGrid_ProcessList->setFixedCols(0);
    StringGrid_ProcessList->setFixedRows(1);
    StringGrid_ProcessList->setRowCount(advancedprocdlg::kMinRows);
    const int widths[5] = { 33, 72, 72, 69, 82 };
    for (int c = 0; c < 5; ++c)
        StringGrid_ProcessList->setColWidths(c, widths[c]);
    StringGrid_ProcessList->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid_ProcessList->setItemDelegate(new advancedprocdlg::ProcessCellDelegate(this, StringGrid_ProcessList));
    // The last argument is a reference: the handler refuses a row by setting it to false.
    StringGrid_ProcessList->OnSelectCell = [this](QObject* s, int c, int r, bool& can) {
        StringGrid_ProcessListSelectCell(s, c, r, can);
    };

    Btn_OK = NamedControl(new TButton(this), QStringLiteral("Btn_OK"));
    Btn_OK->setCaption(QStringLiteral("OK"));
    Btn_OK->setGeometry(200, 480, 90, 30);
    Btn_Cancel = NamedControl(new TButton(this), QStringLiteral("Btn_Cancel"));
    Btn_Cancel->setCaption(QStringLiteral("Cancel"));
    Btn_Cancel->setGeometry(300, 480, 90, 30);
    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(Btn_OK); });
    connect(Btn_Cancel, &QPushButton::clicked, this, [this] { Btn_CancelClick(Btn_Cancel); });
}

void TAdvancedProcPropertyDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape takes the same way out as the Cancel button. Other keys reach the form only when
    // EnterMovesFocus has not used them.
    if (event->key() == Qt::Key_Escape) {
        Btn_CancelClick(Btn_Cancel);
        return;
    }
    if (!EnterMovesFocus(this, event))
        TForm::keyPressEvent(event);
}

// Asked for anew each time instead of being kept, and it can be null, so callers test it or rely
// on currentIndex.
TKYRProcArea* TAdvancedProcPropertyDlg::areas() const
{
    return ProcessViewProcArea();
}

// The area being edited is the one the process data dialog points to. An index of 0 or more also
// promises that areas() is not null and that the dialog exists, and the button handlers
// dereference on the strength of that. With 3 areas, 0 to 2 pass and 3 gives -1.
int TAdvancedProcPropertyDlg::currentIndex() const
{
    const TKYRProcArea* a = areas();
    if (!a || !KYRPropertyDlg_ProcessData)
        return -1;
    const int c = KYRPropertyDlg_ProcessData->AreaIndex;
    return c >= 0 && c < a->KYRProc()->Count() ? c : -1;
}

void TAdvancedProcPropertyDlg::FormCreate(QObject*)
{
    // The headings follow the column numbers that ProcessCellText answers for; change both
    // together.
    StringGrid_ProcessList->setCells(0, 0, QStringLiteral("#"));
    StringGrid_ProcessList->setCells(1, 0, QStringLiteral("Process"));
    StringGrid_ProcessList->setCells(2, 0, QStringLiteral("Width"));
    StringGrid_ProcessList->setCells(3, 0, QStringLiteral("Height"));
    StringGrid_ProcessList->setCells(4, 0, QStringLiteral("Type"));
}

void TAdvancedProcPropertyDlg::FormShow(QObject*)
{
    // Filled at each showing, since the areas and the current index can change while the dialog is
    // closed.
    FillProcessList();
}

void TAdvancedProcPropertyDlg::ShowVectorParams(const TProcParam& p)
{
    // The position in this array is the stored scan type, 0 to 3, and Btn_OKClick writes the same
    // numbers back. A type of 4 or more leaves the buttons as they are.
    TSpeedButton* const buttons[4] = { KYRBtn_VecSerpentine, KYRBtn_VecRaster, KYRBtn_VecInside, KYRBtn_VecOutside };
    if (p.PvecScanType < 4)
        buttons[p.PvecScanType]->setDown(true);
    CheckBox_InterlaseDirec->setChecked(p.PvecInterlaceOpposite);
    SpinEdit_InterlaseNumber->setValue(p.PvecInterlaceNum);
    CheckBox_Blanking->setChecked(p.PvecBlankOn);
    SpinEdit_BlankingDot->setValue(p.PvecBlankDistance);
}

// Row 0 is the heading, so row 1 describes area 0. Rows beyond the last area give an empty text,
// which FillProcessList uses to blank them.
QString TAdvancedProcPropertyDlg::ProcessCellText(int col, int row) const
{
    const TKYRProcArea* a = areas();
    const int i = row - 1;
    if (!a || i < 0 || i >= a->KYRProc()->Count())
        return QString();
    const TProcParam& p = a->KYRProc()->GetItem(i)->Param;
    switch (col) {
    case 0:
        return QString::number(row);
    case 1:
        return advancedprocdlg::kindText(p.Kind);
    case 2:
        return FloatToStr(p.Width);
    case 3:
        return FloatToStr(p.Height);
    default: {
        const int c = currentIndex();
        // The Type text is relative to the current area's group. With the current area in group 5,
        // a Sub of group 5 reads "Sub" and one of group 7 reads "Other Group". Without a current
        // area the comparison is with group 0.
        const int32_t g = c >= 0 ? a->KYRProc()->GetItem(c)->Param.PvecMargeId : 0;
        // Tested before the group id, because an area without a role belongs to no group; setRole
        // is given id 0 for it.
        if (p.PvecMarge == procmarge::None)
            return QStringLiteral("Standard");
        if (p.PvecMargeId != g)
            return QStringLiteral("Other Group");
        return p.PvecMarge == procmarge::Solo ? QStringLiteral("Solo")
            : p.PvecMarge == procmarge::Main  ? QStringLiteral("Main")
                                              : QStringLiteral("Sub");
    }
    }
}

void TAdvancedProcPropertyDlg::FillProcessList()
{
    TKYRProcArea* a = areas();
    const int n = a ? a->KYRProc()->Count() : 0;
    // Seven areas fit the minimum of 8 rows with the heading; from 8 areas on the grid gets one
    // row more than there are areas, so 8 areas make 9 rows.
    StringGrid_ProcessList->setRowCount(n >= advancedprocdlg::kMinRows ? n + 1 : advancedprocdlg::kMinRows);
    const int c = currentIndex();
    // An index of 0 or more implies that a is not null. Without a current area the controls above
    // keep what they show.
    if (c >= 0)
        ShowVectorParams(a->KYRProc()->GetItem(c)->Param);
    // The spare rows are written too, which clears texts left from a longer list.
    for (int row = 1; row < StringGrid_ProcessList->RowCount(); ++row)
        for (int col = 0; col < 5; ++col)
            StringGrid_ProcessList->setCells(col, row, ProcessCellText(col, row));
}

// No colour means the grid's own drawing stands. The tests follow the order used in
// StringGrid_ProcessListSelectCell, so that the look of a row matches whether it can be picked;
// keep the two in step.
std::optional<QColor> TAdvancedProcPropertyDlg::ProcessCellColour(int, int row) const
{
    if (row < 1)
        return std::nullopt;
    const TKYRProcArea* a = areas();
    const int i = row - 1;
    // Rows below the last area are greyed out as well.
    if (!a || i >= a->KYRProc()->Count())
        return advancedprocdlg::kGray;
    const int c = currentIndex();
    if (c < 0)
        return std::nullopt;
    // Rows take the same colours whatever the current area's kind.
    const TProcParam& cur = a->KYRProc()->GetItem(c)->Param;
    const TProcParam& p = a->KYRProc()->GetItem(i)->Param;
    // Kind comes before group: an area of another kind cannot join, whatever its role or id.
    if (p.Kind != cur.Kind)
        return advancedprocdlg::kGray;
    if (p.PvecMarge == procmarge::None)
        return std::nullopt;
    if (p.PvecMargeId != cur.PvecMargeId)
        return advancedprocdlg::kGray;
    // Yellow marks the Solo or Main area of the current group, which the user cannot pick. A Sub
    // of that group falls through and stays plain, as an ungrouped area of the same kind does.
    if (p.PvecMarge == procmarge::Solo || p.PvecMarge == procmarge::Main)
        return advancedprocdlg::kYellow;
    return std::nullopt;
}

void TAdvancedProcPropertyDlg::DrawProcessCell(QPainter& painter, int col, int row, const QRect& rect) const
{
    const std::optional<QColor> colour = ProcessCellColour(col, row);
    if (!colour)
        return;
    // The fill covers the text the grid has just drawn, so it is drawn again below. Rows without
    // an area have no text and stop after the fill.
    painter.fillRect(rect, *colour);
    const TKYRProcArea* a = areas();
    if (!a || row - 1 >= a->KYRProc()->Count())
        return;
    painter.setPen(Qt::black);
    painter.drawText(rect.adjusted(0, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, ProcessCellText(col, row));
}

// Decides at once whether the row may be selected and which group button applies to it: an
// ungrouped area of the current kind can be added, a Sub of the current group can be removed, and
// its Solo or Main area can be neither.
void TAdvancedProcPropertyDlg::StringGrid_ProcessListSelectCell(QObject*, int, int ARow, bool& CanSelect)
{
    const TKYRProcArea* a = areas();
    const int i = ARow - 1;
    const int c = currentIndex();
    // Without a current area there is no kind or group to compare with, and the heading and spare
    // rows have no area behind them.
    if (!a || c < 0 || i < 0 || i >= a->KYRProc()->Count()) {
        CanSelect = false;
        return;
    }
    const TProcParam& cur = a->KYRProc()->GetItem(c)->Param;
    const TProcParam& p = a->KYRProc()->GetItem(i)->Param;
    if (p.Kind != cur.Kind) {
        CanSelect = false;
        KyrBtn_AddGroup->setEnabled(false);
        KyrBtn_RemoveGroup->setEnabled(false);
    } else if (p.PvecMarge == procmarge::None) {
        CanSelect = true;
        KyrBtn_AddGroup->setEnabled(true);
        KyrBtn_RemoveGroup->setEnabled(false);
    } else if (p.PvecMargeId != cur.PvecMargeId) {
        CanSelect = false;
    } else if (p.PvecMarge == procmarge::Sub) {
        CanSelect = true;
        KyrBtn_AddGroup->setEnabled(false);
        KyrBtn_RemoveGroup->setEnabled(true);
    } else {
        CanSelect = false;
        KyrBtn_AddGroup->setEnabled(false);
        KyrBtn_RemoveGroup->setEnabled(false);
    }
}

// Stores a new role and group for one area at once, without waiting for OK. The caller must pass a
// valid index with areas() not null; nothing is checked here.
void TAdvancedProcPropertyDlg::setRole(int index, uint8_t role, int32_t group)
{
    TKYRProcArea* a = areas();
    // Works on a copy, so the change goes in through SetProcParam and the area's other values are
    // handed back as they were.
    TProcParam p = a->KYRProc()->GetItem(index)->Param;
    p.PvecMarge = role;
    p.PvecMargeId = group;
    a->SetProcParam(index, p);
    // Only the Type column depends on the role. Area 2, for example, is on row 3.
    StringGrid_ProcessList->setCells(4, index + 1, ProcessCellText(4, index + 1));
    // Colours are worked out while painting, so the whole grid is redrawn and not just the changed
    // cell.
    StringGrid_ProcessList->viewport()->update();
}

// Turns the grid's row into an area index, or -1 for the heading and the spare rows: with 3 areas,
// row 3 gives 2 and row 4 gives -1.
int TAdvancedProcPropertyDlg::selectedArea() const
{
    const TKYRProcArea* a = areas();
    const int i = StringGrid_ProcessList->Row() - 1;
    return a && i >= 0 && i < a->KYRProc()->Count() ? i : -1;
}

void TAdvancedProcPropertyDlg::KyrBtn_AddGroupClick(QObject*)
{
    const int c = currentIndex();
    const int i = selectedArea();
    if (c < 0 || i < 0)
        return;
    // The selected area joins by taking over the current area's group id; the current area's own
    // role is not touched.
    setRole(i, procmarge::Sub, areas()->KYRProc()->GetItem(c)->Param.PvecMargeId);
}

void TAdvancedProcPropertyDlg::KyrBtn_RemoveGroupClick(QObject*)
{
    const int c = currentIndex();
    const int i = selectedArea();
    if (c < 0 || i < 0)
        return;
    const TKYRProc& proc = *areas()->KYRProc();
    // Only an area that shares the current group's id is released, so one from another group keeps
    // its role.
    if (proc.GetItem(i)->Param.PvecMargeId == proc.GetItem(c)->Param.PvecMargeId)
        setRole(i, procmarge::None, 0);
}

// Brings the areas of the current kind into the current group as Sub. With an etching area of
// group 5 current, etching areas with id 0 or 7 get id 5, while those already in group 5, the
// current one included, keep their roles. Does nothing when the current area has no role.
void TAdvancedProcPropertyDlg::KyrBtn_SelectAllClick(QObject*)
{
    const int c = currentIndex();
    if (c < 0)
        return;
    const TKYRProc& proc = *areas()->KYRProc();
    const TProcParam cur = proc.GetItem(c)->Param;
    if (cur.PvecMarge == procmarge::None)
        return;
    for (int i = 0; i < proc.Count(); ++i) {
        const TProcParam& p = proc.GetItem(i)->Param;
        if (p.Kind == cur.Kind && p.PvecMargeId != cur.PvecMargeId)
            setRole(i, procmarge::Sub, cur.PvecMargeId);
    }
}

// Dissolves the current group: its areas of the current kind, the current one among them, go back
// to no role and id 0.
void TAdvancedProcPropertyDlg::KyrBtn_ResetGroupClick(QObject*)
{
    const int c = currentIndex();
    if (c < 0)
        return;
    const TKYRProc& proc = *areas()->KYRProc();
    // This has to be a copy, because the loop resets the current area too. With areas 1, 2 and 4
    // in group 5 and area 2 current, a reference would read id 0 after area 2 and area 4 would no
    // longer match.
    const TProcParam cur = proc.GetItem(c)->Param;
    if (cur.PvecMarge == procmarge::None)
        return;
    for (int i = 0; i < proc.Count(); ++i) {
        const TProcParam& p = proc.GetItem(i)->Param;
        if (p.Kind == cur.Kind && p.PvecMargeId == cur.PvecMargeId)
            setRole(i, procmarge::None, 0);
    }
}

// Collects the scan settings only; group roles were already stored by setRole when their buttons
// were clicked. The dialog closes even if there is no current area.
void TAdvancedProcPropertyDlg::Btn_OKClick(QObject*)
{
    const int c = currentIndex();
    if (c >= 0) {
        // Starting from the area's own values keeps its size, kind and group, which have no
        // controls here.
        TProcParam p = areas()->KYRProc()->GetItem(c)->Param;
        // Serpentine is not asked: it is the 0 left over when none of the other three is down,
        // which also covers no button being down.
        p.PvecScanType = KYRBtn_VecRaster->Down() ? 1 : KYRBtn_VecInside->Down() ? 2 : KYRBtn_VecOutside->Down() ? 3 : 0;
        p.PvecInterlaceOpposite = CheckBox_InterlaseDirec->Checked();
        p.PvecInterlaceNum = SpinEdit_InterlaseNumber->Value();
        p.PvecBlankOn = CheckBox_Blanking->Checked();
        p.PvecBlankDistance = SpinEdit_BlankingDot->Value();
        // While the process data dialog is open the settings are handed to it and not written to
        // the area here; otherwise they go straight into the area.
        if (KYRPropertyDlg_ProcessData && KYRPropertyDlg_ProcessData->isVisible())
            KYRPropertyDlg_ProcessData->SetVectorScanParams(p);
        else
            areas()->SetProcParam(c, p);
    }
    Close();
}

// The scan settings are read from the controls only in Btn_OKClick, so closing is enough to drop
// them; the next FormShow loads the current area's values again.
void TAdvancedProcPropertyDlg::Btn_CancelClick(QObject*)
{
    Close();
}
