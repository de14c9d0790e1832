/*
 * Keeps a grid of 5 by 10 magnification texts in step with one of the two strips' screens. While
 * the window is shown, a timer asks for that screen's beam, list mode and present magnification
 * index and hands them to setters that return early when nothing changed; a full redraw ends the
 * tick. The redraw also refreshes FirstIndex and LastIndex from the beam's scan control, and the
 * cell-selection handler tests against the same two fields, so colour and selectability agree. A
 * mouse release over the current cell goes the other way and writes its index to the screen
 * manager.
 */
#include "shell/toolwin/MagSelectDlg.h"
#include "foundation/windows/ShellTools.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScreen>
#include <QTableWidgetItem>

#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/Grids.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"

TMagSelectDlg* MagSelectDlg = nullptr;

namespace
{
// TColor keeps red in the lowest byte, so 0x00FFFF is red plus green and 0xFFFF00 below is green
// plus blue.
constexpr TColor kEbColor = 0x00FFFF; // yellow
constexpr TColor kFibColor = 0xFFFF00; // aqua
constexpr int kTop = 473;

QRect screenArea(const QWidget* onWidget)
{
    // A null widget, or one without a screen, falls back to the primary screen; with no screen at
    // all a 1280 by 1024 area keeps the placement arithmetic working.
    QScreen* s = onWidget && onWidget->screen() ? onWidget->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1280, 1024);
}
} // namespace

TMagSelectDlg::TMagSelectDlg(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("MagSelectDlg"));
    setWindowTitle(QStringLiteral("F.O.V."));
    setStayOnTop(true);
    setFixedSize(247, 272);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(13);
    setFont(f);
    Panel_DialogMain = new TPanel(this);
    Panel_DialogMain->setObjectName(QStringLiteral("Panel_DialogMain"));
    Panel_DialogMain->setGeometry(0, 0, 247, 272);
    StringGrid_FOV = new TStringGrid(Panel_DialogMain);
    StringGrid_FOV->setObjectName(QStringLiteral("StringGrid_FOV"));
    StringGrid_FOV->setGeometry(5, 5, 237, 262);
    // With no fixed column or row all 50 cells hold data, which the index arithmetic relies on: it
    // divides by the full RowCount.
    StringGrid_FOV->setFixedCols(0);
    StringGrid_FOV->setFixedRows(0);
    StringGrid_FOV->setColCount(5);
    StringGrid_FOV->setRowCount(10);
    StringGrid_FOV->setDefaultColWidth(45);
    StringGrid_FOV->horizontalHeader()->hide();
    StringGrid_FOV->verticalHeader()->hide();
    StringGrid_FOV->setSelectionMode(QAbstractItemView::SingleSelection);
    QFont gf(QStringLiteral("Arial"));
    gf.setBold(true);
    gf.setPixelSize(16);
    StringGrid_FOV->setFont(gf);
    StringGrid_FOV->OnSelectCell = [this](QObject* s, int c, int r, bool& can) { StringGrid_FOVSelectCell(s, c, r, can); };
    // An item view receives its mouse events on the viewport, so the filter has to sit there and
    // not on the grid itself.
    StringGrid_FOV->viewport()->installEventFilter(this);
    connect(StringGrid_FOV, &QTableWidget::cellDoubleClicked, this, [this] { StringGrid_FOVDblClick(StringGrid_FOV); });
    Timer_FOVTable = new TTimer(this);
    Timer_FOVTable->setInterval(200);
    Timer_FOVTable->setEnabled(false);
    Timer_FOVTable->OnTimer = [this] { Timer_FOVTableTimer(Timer_FOVTable); };
}

int TMagSelectDlg::ColOfIndex(int index) const
{
    // With 10 rows, index 23 lies in column 2 (23 / 10), row 3 (23 % 10); IndexOfCell turns it
    // back with 2 * 10 + 3.
    return index / StringGrid_FOV->RowCount();
}

int TMagSelectDlg::RowOfIndex(int index) const
{
    return index % StringGrid_FOV->RowCount();
}

int TMagSelectDlg::IndexOfCell(int col, int row) const
{
    return col * StringGrid_FOV->RowCount() + row;
}

void TMagSelectDlg::FormCreate(QObject*)
{
    MainScreen = true;
    move(screenArea(this).right() - width(), kTop);
    Kind = 0;
    SelectedIndex = 0;
    Texts.clear();
    // Zeroed first so that SetTableMode(3) sees a change; with an equal mode it would return
    // before filling the cells.
    TableMode = 0;
    SetTableMode(3);
}

void TMagSelectDlg::ShowFor(bool mainScreen)
{
    SetScreen(mainScreen);
    if (mainScreen) {
        const QRect area = screenArea(Form_KyrMain);
        move(area.right() - width(), kTop);
    } else {
        // The null argument picks the primary screen, whose left edge is used for the side panel's
        // window.
        move(screenArea(nullptr).left(), kTop);
    }
    Show();
}

void TMagSelectDlg::FormShow(QObject*)
{
    Timer_FOVTable->setEnabled(true);
}

void TMagSelectDlg::FormClose(QObject*, TCloseAction&)
{
    Timer_FOVTable->setEnabled(false);
}

uint8_t TMagSelectDlg::servedKind() const
{
    return ScreenManager ? ScreenManager->GetBeamKind(MainScreen ? 1 : 0) : Kind;
}

TScreenTools* TMagSelectDlg::servedTools() const
{
    return MainScreen ? static_cast<TScreenTools*>(Form_KyrMain) : static_cast<TScreenTools*>(Form_KyrMainSub);
}

uint8_t TMagSelectDlg::servedListMode() const
{
    const TScreenTools* t = servedTools();
    // Without a strip the present mode is returned, which makes SetTableMode do nothing.
    return t ? t->MagListMode : TableMode;
}

void TMagSelectDlg::fillCells()
{
    MakeMagListB(Texts, TableMode);
    for (int i = 0; i < Texts.size() && i < StringGrid_FOV->ColCount() * StringGrid_FOV->RowCount(); ++i)
        StringGrid_FOV->setCells(ColOfIndex(i), RowOfIndex(i), Texts[i]);
    StringGrid_FOVDrawCell();
}

void TMagSelectDlg::SetScreen(bool mainScreen)
{
    if (mainScreen == MainScreen)
        return;
    // MainScreen changes first because servedKind and servedListMode read it. The cells are then
    // filled even if kind and mode are the same, so the new screen shows at once and not at the
    // next tick.
    MainScreen = mainScreen;
    SetKind(servedKind());
    TableMode = servedListMode();
    fillCells();
}

void TMagSelectDlg::SetKind(uint8_t kind)
{
    if (kind == Kind)
        return;
    Kind = kind;
    if (kind == beamkind::Eb) {
        gridColor_ = kEbColor;
        // These limits are a fallback: the redraw below replaces them with the scan control's own
        // when the beam has one.
        FirstIndex = 0;
        LastIndex = 45;
    } else {
        gridColor_ = kFibColor;
        FirstIndex = 8;
        LastIndex = 42;
    }
    StringGrid_FOVDrawCell();
}

void TMagSelectDlg::SetTableMode(uint8_t mode)
{
    if (mode == TableMode)
        return;
    TableMode = mode;
    fillCells();
}

void TMagSelectDlg::SetFirstIndex(int index)
{
    // The redraw reads the minimum from the scan control again, so the index given here stands
    // only where there is none.
    FirstIndex = index;
    StringGrid_FOVDrawCell();
}

void TMagSelectDlg::SetLastIndex(int index)
{
    LastIndex = index;
    StringGrid_FOVDrawCell();
}

void TMagSelectDlg::SelectIndex(int index)
{
    if (index == SelectedIndex)
        return;
    SelectedIndex = index;
    StringGrid_FOV->setCurrentCell(RowOfIndex(index), ColOfIndex(index));
}

void TMagSelectDlg::Timer_FOVTableTimer(QObject*)
{
    // The kind has to be settled first, since it decides below whether the electron or the ion
    // beam's index is followed.
    SetKind(servedKind());
    SetTableMode(servedListMode());
    if (ScreenManager)
        SelectIndex(Kind == beamkind::Eb ? ScreenManager->GetEbMagIndex() : ScreenManager->GetFibMagIndex());
    StringGrid_FOVDrawCell();
}

void TMagSelectDlg::PaintBelowMin()
{
    if (ScreenManager && ScreenManager->BeamCtrl) {
        const TBeamCtrl& b = *ScreenManager->BeamCtrl;
        const TScanCtrl* c = Kind == beamkind::Eb ? b.EbScanCtrl.get() : b.FibScanCtrl.get();
        if (c)
            FirstIndex = c->MagIndexMin;
    }
    // With a minimum of 8, indices 0 to 7 turn white, the upper eight cells of the first column.
    // The limit stays in FirstIndex, where StringGrid_FOVSelectCell finds it.
    for (int i = 0; i < FirstIndex && i < StringGrid_FOV->ColCount() * StringGrid_FOV->RowCount(); ++i)
        if (QTableWidgetItem* it = StringGrid_FOV->item(RowOfIndex(i), ColOfIndex(i)))
            it->setBackground(ColorToQColor(clWhite));
}

void TMagSelectDlg::PaintAboveMax()
{
    if (ScreenManager && ScreenManager->BeamCtrl) {
        const TBeamCtrl& b = *ScreenManager->BeamCtrl;
        const TScanCtrl* c = Kind == beamkind::Eb ? b.EbScanCtrl.get() : b.FibScanCtrl.get();
        if (c)
            LastIndex = c->MagIndexMax;
    }
    const int cells = StringGrid_FOV->ColCount() * StringGrid_FOV->RowCount();
    // With a maximum of 42, indices 43 to 49 turn white, the lower seven cells of the last column.
    // The lower bound of 0 keeps a negative limit from giving a negative cell.
    for (int i = std::max(LastIndex + 1, 0); i < cells; ++i)
        if (QTableWidgetItem* it = StringGrid_FOV->item(RowOfIndex(i), ColOfIndex(i)))
            it->setBackground(ColorToQColor(clWhite));
}

void TMagSelectDlg::StringGrid_FOVDrawCell()
{
    const int cells = StringGrid_FOV->ColCount() * StringGrid_FOV->RowCount();
    for (int i = 0; i < cells; ++i) {
        const int c = ColOfIndex(i);
        const int r = RowOfIndex(i);
        if (!StringGrid_FOV->item(r, c))
            StringGrid_FOV->setCells(c, r, QString());
        StringGrid_FOV->item(r, c)->setBackground(ColorToQColor(gridColor_));
    }
    // The white ends go over the beam colour, so both calls must follow the loop that fills every
    // cell.
    PaintBelowMin();
    PaintAboveMax();
}

TColor TMagSelectDlg::CellColor(int col, int row) const
{
    const QTableWidgetItem* it = StringGrid_FOV->item(row, col);
    return it ? QColorToColor(it->background().color()) : clWhite;
}

void TMagSelectDlg::StringGrid_FOVSelectCell(QObject*, int ACol, int ARow, bool& CanSelect)
{
    const int i = IndexOfCell(ACol, ARow);
    CanSelect = i >= FirstIndex && i <= LastIndex;
}

void TMagSelectDlg::StringGrid_FOVMouseUp(int col, int row)
{
    // Only a release over the grid's current cell sets a magnification; a release elsewhere, or
    // without a screen manager, changes nothing.
    if (col < 0 || row < 0 || col != StringGrid_FOV->Col() || row != StringGrid_FOV->Row() || !ScreenManager)
        return;
    const int i = IndexOfCell(col, row);
    if (Kind == beamkind::Eb)
        ScreenManager->SetEbMagIndex(i);
    else
        ScreenManager->SetFibMagIndex(i);
    if (TScreenTools* served = servedTools(); served && served->EyeDown())
        served->UpdateImageInfo();
}

void TMagSelectDlg::StringGrid_FOVDblClick(QObject*)
{
    Close();
}

bool TMagSelectDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == StringGrid_FOV->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        const QModelIndex at = StringGrid_FOV->indexAt(me->position().toPoint());
        if (at.isValid())
            StringGrid_FOVMouseUp(at.column(), at.row());
    }
    // The event is passed on after the release was handled, so the grid still does its own mouse
    // work.
    return TForm::eventFilter(watched, event);
}

void ShowMagSelection(bool mainScreen)
{
    if (MagSelectDlg)
        MagSelectDlg->ShowFor(mainScreen);
}

void ShowMagSelectionFirstIndex(int index)
{
    if (MagSelectDlg && MagSelectDlg->isVisible())
        MagSelectDlg->SetFirstIndex(index);
}

void ShowMagSelectionLastIndex(int index)
{
    if (MagSelectDlg && MagSelectDlg->isVisible())
        MagSelectDlg->SetLastIndex(index);
}
