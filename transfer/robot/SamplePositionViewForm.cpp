/*
 * Shows where the sample is between cassette, aligner, hand, sub chamber and main chamber, and
 * lets the user choose a slot and start loading or unloading. The work is done by
 * RobotLoaderControl: a click in the grid selects a slot there, and Load or Unload starts a run
 * when pressed and stops it when released. Slot and robot states are read from that control, and
 * the chamber state from KyrCom, at the time of a redraw. TimerRobotLoadingTimer copies the
 * loader's buttons back to this form and frees the controls when both are up.
 */
#include "foundation/link/InstrumentLink.h"
#include "platform/vcl/FrontWindow.h"
#include "transfer/robot/SamplePositionViewForm.h"

#include <QEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/InfoNote.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/robot/RobotLoaderForm.h"

// The loader's steps test this pointer before they ask for a redraw, so a run also works while it
// is null.
TFormSamplePositionView* FormSamplePositionView = nullptr;

namespace
{

// Green is the middle byte, so the value is the same colour in red-first and in blue-first order.
constexpr TColor kLime = 0x00FF00;

// Starts in the unlit look of lit(), a silver round square. The parent widget deletes it.
TShape* shape(QWidget* parent, const char* name, QRect r)
{
    auto* s = new TShape(parent);
    s->setObjectName(QLatin1String(name));
    s->setGeometry(r);
    s->setShape(TShapeType::stRoundSquare);
    s->setBrushColor(clSilver);
    return s;
}

TLabel* positionLabel(QWidget* parent, const char* name, const QString& text, int x, int y, bool visible = false)
{
    auto* l = new TLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->move(x, y);
    l->setVisible(visible);
    return l;
}

// The label may be null for a shape without one, such as the loading arm.
void lit(TShape* s, TLabel* l, bool on)
{
    s->setShape(on ? TShapeType::stEllipse : TShapeType::stRoundSquare);
    s->setBrushColor(on ? kLime : clSilver);
    if (l)
        l->setVisible(on);
}

// The slot the robot loader has chosen keeps its sample colours and gets a
// raised frame, lime above and left, green below and right.
constexpr int kFrameWidthRole = Qt::UserRole + 1;

class SlotFrameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The cell is painted as usual first, so the frame lies on top of its colours. A cell without
    // the role gives 0 and gets no frame.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const int w = index.data(kFrameWidthRole).toInt();
        if (w <= 0)
            return;
        const QRect r = option.rect;
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0x00, 0x80, 0x00));
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: for rows 0 to 29
        // and w = 3 the strip covers 27 to 29.
        painter->drawRect(r.left(), r.bottom() - w + 1, r.width(), w);
        painter->drawRect(r.right() - w + 1, r.top(), w, r.height());
        painter->setBrush(QColor(0x00, 0xFF, 0x00));
        // The lime strips stop w short of the right and bottom edges and so leave the green strips
        // drawn before them whole.
        painter->drawRect(r.left(), r.top(), r.width() - w, w);
        painter->drawRect(r.left(), r.top(), w, r.height() - w);
        painter->restore();
    }
};

// A down toggle released, or an up one pressed, with its handler run.
void setDownAndClick(TKyrBtn* b, bool down)
{
    b->setDown(down);
    b->Click();
}

} // namespace

TFormSamplePositionView::TFormSamplePositionView(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormSamplePositionView"));
    setWindowTitle(QStringLiteral("Sample Loader"));
    setStayOnTop(true);
    resize(420, 520);
    move(840, 20);

    GroupCassette = new TGroupBox(QStringLiteral("Cassette Folder"), this);
    GroupCassette->setObjectName(QStringLiteral("GroupCassette"));
    GroupCassette->setGeometry(8, 8, 120, 460);
    BtnSlotScan = new TKyrBtn(GroupCassette);
    BtnSlotScan->setObjectName(QStringLiteral("BtnSlotScan"));
    SetCaption(BtnSlotScan, QStringLiteral("Slot Scan"));
    BtnSlotScan->setGeometry(8, 20, 104, 30);
    BtnSlotScan->setGroupIndex(201);
    BtnSlotScan->setAllowAllUp(true);
    BtnSlotScan->OnClick = [this](QObject*) { BtnSlotScanClick(); };
    StringGridSampleMap = new TStringGrid(GroupCassette);
    StringGridSampleMap->setObjectName(QStringLiteral("StringGridSampleMap"));
    StringGridSampleMap->setGeometry(8, 56, 104, 396);
    StringGridSampleMap->setColCount(1);
    // A view does not take ownership of its delegate; with the grid as parent it is deleted
    // together with the grid.
    StringGridSampleMap->setItemDelegate(new SlotFrameDelegate(StringGridSampleMap));
    StringGridSampleMap->OnSelectCell = [this](QObject*, int, int row, bool&) { SelectCell(row); };

    LblSlotNo = new TLabel(QStringLiteral("Slot No. ---"), this);
    LblSlotNo->setObjectName(QStringLiteral("LblSlotNo"));
    LblSlotNo->move(140, 12);
    auto toggle = [this](const char* name, const QString& caption, int y, int group) {
        auto* b = new TKyrBtn(this);
        b->setObjectName(QLatin1String(name));
        SetCaption(b, caption);
        b->setGeometry(140, y, 120, 34);
        // Load and Unload get a group each with all-up allowed, so they work as toggles and do not
        // release one another. Group 0 leaves Close a plain push button.
        if (group) {
            b->setGroupIndex(group);
            b->setAllowAllUp(true);
        }
        return b;
    };
    BtnLoad = toggle("BtnLoad", QStringLiteral("Load"), 36, 202);
    BtnUnload = toggle("BtnUnload", QStringLiteral("Unload"), 76, 203);
    BtnClose = toggle("BtnClose", QStringLiteral("Close"), 476, 0);
    BtnLoad->OnClick = [this](QObject*) { BtnLoadClick(); };
    BtnUnload->OnClick = [this](QObject*) { BtnUnloadClick(); };
    BtnClose->OnClick = [this](QObject*) { Close(); };

    PanelPicture = new TPanel(this);
    PanelPicture->setObjectName(QStringLiteral("PanelPicture"));
    PanelPicture->setGeometry(136, 120, 276, 348);
    PanelPicture->installEventFilter(this);
    ShapeHandCassette = shape(PanelPicture, "ShapeHandCassette", { 10, 10, 60, 40 });
    LblHandCassette = positionLabel(PanelPicture, "LblHandCassette", QStringLiteral("Handler"), 14, 52);
    ShapeAligner = shape(PanelPicture, "ShapeAligner", { 10, 80, 60, 40 });
    LblAligner = positionLabel(PanelPicture, "LblAligner", QStringLiteral("Aligner"), 14, 122);
    ShapeHandSub = shape(PanelPicture, "ShapeHandSub", { 100, 10, 60, 40 });
    LblHandSub = positionLabel(PanelPicture, "LblHandSub", QStringLiteral("Handler"), 104, 52);
    ShapeSubChamber = shape(PanelPicture, "ShapeSubChamber", { 100, 80, 60, 40 });
    LblSubChamber = positionLabel(PanelPicture, "LblSubChamber", QStringLiteral("Sub Chamber"), 96, 122);
    ShapeLoadingArm = shape(PanelPicture, "ShapeLoadingArm", { 100, 150, 60, 30 });
    GroupMainChamber = new TGroupBox(QStringLiteral("Main Chamber"), PanelPicture);
    GroupMainChamber->setObjectName(QStringLiteral("GroupMainChamber"));
    GroupMainChamber->setGeometry(40, 200, 200, 136);
    ShapeMainChamber = shape(GroupMainChamber, "ShapeMainChamber", { 20, 24, 160, 100 });
    ShapeMainChamber->setShape(TShapeType::stRectangle);
    ShapeWaferUpper = shape(GroupMainChamber, "ShapeWaferUpper", { 50, 50, 100, 16 });
    ShapeWaferUpper->setShape(TShapeType::stRectangle);
    ShapeWaferLower = shape(GroupMainChamber, "ShapeWaferLower", { 50, 70, 100, 16 });
    ShapeWaferLower->setShape(TShapeType::stRectangle);
    // The shapes are widgets of their own lying over the panel, so the filter is installed on them
    // as well, and a double-click on a shape opens the loader window too.
    for (TShape* s : { ShapeHandCassette, ShapeAligner, ShapeHandSub, ShapeSubChamber, ShapeLoadingArm,
                       ShapeMainChamber, ShapeWaferUpper, ShapeWaferLower })
        s->installEventFilter(this);

    TimerRobotLoading = new TTimer(this);
    TimerRobotLoading->setObjectName(QStringLiteral("TimerRobotLoading"));
    TimerRobotLoading->setInterval(1000);
    TimerRobotLoading->setEnabled(false);
    TimerRobotLoading->OnTimer = [this] { TimerRobotLoadingTimer(); };
}

bool TFormSamplePositionView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick)
        PictureDblClick();
    return TForm::eventFilter(watched, event);
}

void TFormSamplePositionView::PictureDblClick()
{
    if (RobotLoaderControl)
        ShowInFront(RobotLoaderControl);
}

// Changes the display only: the loader is not told and the buttons stay as they are, unlike in
// SelectCell. The index counts from 0, so 0 is shown as "Slot No. 1".
void TFormSamplePositionView::ShowSelectedSlot(int index)
{
    SelectedSlot = index;
    SetCaption(LblSlotNo, QStringLiteral("Slot No. %1").arg(index + 1));
    RedrawGrid();
}

void TFormSamplePositionView::ClearSelection()
{
    SetCaption(LblSlotNo, QStringLiteral("Slot No. ---"));
    SelectedSlot = -1;
    if (RobotLoaderControl)
        RobotLoaderControl->SelectSlot(-1);
    BtnLoad->setEnabled(false);
    BtnUnload->setEnabled(false);
    RedrawGrid();
}

void TFormSamplePositionView::SetupGrid(int count)
{
    // At least 12 rows, also when the count is 0, which keeps the divisor below above zero.
    const int rows = std::max(count, 12);
    StringGridSampleMap->setColCount(1);
    StringGridSampleMap->setRowCount(rows);
    StringGridSampleMap->setColWidths(0, StringGridSampleMap->width() - 6);
    // The height less rows + 1 grid lines and 4 spare pixels is shared out. At a height of 396, 12
    // rows give (396 - 13 - 4) / 12 = 31 pixels and 25 rows give 366 / 25 = 14; the font gets half
    // of that.
    const int rowHeight = std::max(1, (StringGridSampleMap->height() - (rows + 1) - 4) / rows);
    for (int r = 0; r < rows; ++r)
        StringGridSampleMap->setRowHeights(r, rowHeight);
    QFont f = StringGridSampleMap->font();
    f.setPixelSize(std::max(1, rowHeight / 2));
    StringGridSampleMap->setFont(f);
    RedrawGrid();
}

void TFormSamplePositionView::RedrawGrid()
{
    const int rows = StringGridSampleMap->RowCount();
    // Without a loader the count is 0, and all rows come out grey like those beyond the last slot.
    const int count = RobotLoaderControl ? RobotLoaderControl->GetSlotCount() : 0;
    for (int r = 0; r < rows; ++r) {
        const int slot = rows - r - 1;  // slot 1 at the bottom
        StringGridSampleMap->setCells(0, r, QString::number(slot + 1));
        QTableWidgetItem* item = StringGridSampleMap->item(r, 0);
        if (!item)
            continue;
        item->setTextAlignment(Qt::AlignCenter);
        QColor back = Qt::black, fore = Qt::white;
        if (slot >= count) {
            back = Qt::gray;
            fore = QColor(0xC0, 0xC0, 0xC0);
        } else if (RobotLoaderControl && RobotLoaderControl->SamplePresent[slot]) {
            back = Qt::white;
            fore = Qt::black;
        }
        int frame = 0;
        // SlotSelected is read for slots 0 to 24 only; a row beyond that gets no frame.
        if (RobotLoaderControl && slot < 25 && RobotLoaderControl->SlotSelected[slot]) {
            const int rowHeight = StringGridSampleMap->rowHeight(r);
            const QFont& f = StringGridSampleMap->font();
            // pixelSize() is -1 when the font was set in points. With a row of 31 and a font of 15
            // the frame is (31 - 15) / 3 = 5 wide; the minimum of 1 keeps a chosen slot marked in
            // very low rows.
            const int fontSize = f.pixelSize() > 0 ? f.pixelSize() : f.pointSize();
            frame = std::max(1, (rowHeight - fontSize) / 3);
        }
        item->setData(kFrameWidthRole, frame);
        item->setBackground(back);
        item->setForeground(fore);
    }
}

void TFormSamplePositionView::SelectCell(int row)
{
    // The choice of slot is fixed while Load or Unload is down.
    if (BtnLoad->Down() || BtnUnload->Down() || !RobotLoaderControl)
        return;
    // On Yes the old choice is dropped and the slots are scanned through the loader's own button;
    // the user then has to click a slot again. On another answer the change mark is cleared, the
    // known slot map stays in use and the click goes on.
    if (RobotLoaderControl->IsCassetteChanged()) {
        if (MessageDlgPos(QStringLiteral("The state of slots may be updated. Slot Scan OK ?"), TMsgDlgType::mtWarning,
                          mbYes | mbNo, 0, 400, 400)
            == mrYes) {
            ClearSelection();
            setDownAndClick(RobotLoaderControl->BtnSlotScan, true);
            RedrawGrid();
            return;
        }
        RobotLoaderControl->ClearCassetteChanged();
    }
    const int rows = StringGridSampleMap->RowCount();
    const int count = RobotLoaderControl->GetSlotCount();
    // Reverses the row order of RedrawGrid: with 12 rows, row 9 gives 12 - 9 - 1 = 2, shown as
    // slot 3. A click on a grey row lies outside the count and is ignored.
    const int index = rows - row - 1;
    if (index < 0 || index >= count)
        return;
    if (count <= 0) {
        ClearSelection();
        return;
    }
    // Comes before RedrawGrid, which takes the frame from the loader's SlotSelected.
    RobotLoaderControl->SelectSlot(index);
    SetCaption(LblSlotNo, QStringLiteral("Slot No. %1").arg(index + 1));
    SelectedSlot = index;
    BtnLoad->setEnabled(true);
    BtnUnload->setEnabled(true);
    RedrawGrid();
}

// Has the loader's scan button do the work and then redraws from its slot map. The button here is
// released with setDown alone, so this handler is not run a second time.
void TFormSamplePositionView::BtnSlotScanClick()
{
    if (RobotLoaderControl)
        setDownAndClick(RobotLoaderControl->BtnSlotScan, true);
    RedrawGrid();
    BtnSlotScan->setDown(false);
}

// With false the pressed Load or Unload button is disabled as well. TimerRobotLoadingTimer calls
// it with true once the loader's buttons are both up.
void TFormSamplePositionView::setIdle(bool idle)
{
    BtnSlotScan->setEnabled(idle);
    BtnLoad->setEnabled(idle);
    BtnUnload->setEnabled(idle);
    GroupCassette->setEnabled(idle);
}

void TFormSamplePositionView::lockMain(bool on)
{
    SetMainTransferLock(on);
}

// Down() tells a press from a release. Below user level 3 the main transfer lock is set for the
// run; a release takes it off whatever the level.
void TFormSamplePositionView::BtnLoadClick()
{
    if (!RobotLoaderControl)
        return;
    if (BtnLoad->Down()) {
        // The controls go off before StartLoad, so the slot cannot be changed by a click once the
        // run has begun.
        setIdle(false);
        if (KyrSysInfo && KyrSysInfo->UserLevel < 3)
            lockMain(true);
        RobotLoaderControl->StartLoad();
    } else {
        lockMain(false);
        RobotLoaderControl->StopLoad();
    }
}

void TFormSamplePositionView::BtnUnloadClick()
{
    if (!RobotLoaderControl)
        return;
    if (BtnUnload->Down()) {
        setIdle(false);
        if (KyrSysInfo && KyrSysInfo->UserLevel < 3)
            lockMain(true);
        RobotLoaderControl->StartUnload();
    } else {
        lockMain(false);
        RobotLoaderControl->StopUnload();
    }
}

// Works as a one-shot: the timer is turned off first and on again at the end only while one of the
// loader's buttons is down. The states are copied with setDown and without Click, so copying them
// does not start or stop a run.
void TFormSamplePositionView::TimerRobotLoadingTimer()
{
    TimerRobotLoading->setEnabled(false);
    if (!RobotLoaderControl)
        return;
    const bool load = RobotLoaderControl->BtnLoad->Down();
    const bool unload = RobotLoaderControl->BtnUnload->Down();
    BtnLoad->setDown(load);
    BtnUnload->setDown(unload);
    if (!load && !unload) {
        setIdle(true);
        lockMain(false);
        return;
    }
    TimerRobotLoading->setEnabled(true);
}

void TFormSamplePositionView::UpdateRobotView()
{
    if (!RobotLoaderControl)
        return;
    if (RobotLoaderControl->IsHandHolding()) {
        const bool load = RobotLoaderControl->BtnLoad->Down();
        const bool unload = RobotLoaderControl->BtnUnload->Down();
        const bool aligned = RobotLoaderControl->Aligned;
        // While loading, a sample not yet aligned is shown at the cassette side and an aligned one
        // at the sub chamber side. A sample held outside a run has no known direction, so neither
        // side is lit.
        if (load || unload) {
            // Loading carries an aligned sample towards the sub chamber; unloading the other way.
            const bool subSide = load ? aligned : !aligned;
            lit(ShapeHandSub, LblHandSub, subSide);
            lit(ShapeHandCassette, LblHandCassette, !subSide);
        } else {
            lit(ShapeHandSub, LblHandSub, false);
            lit(ShapeHandCassette, LblHandCassette, false);
        }
    } else {
        lit(ShapeHandSub, LblHandSub, false);
        lit(ShapeHandCassette, LblHandCassette, false);
    }
    // On a robot error the update ends here, and the aligner and the chambers keep the look they
    // had.
    if (RobotLoaderControl->RobotErrorState() != 0)
        return;
    lit(ShapeAligner, LblAligner, RobotLoaderControl->IsAlignerHolding());
    if (RobotLoaderControl->RobotErrorState() != 0)
        return;
    UpdateChamberView();
}

// Needs the link but not the loader, so the arm steps can call it by itself on each try.
void TFormSamplePositionView::UpdateChamberView()
{
    if (!KyrCom)
        return;
    const int32_t at = KyrCom->GetVacuumStatus(3);
    lit(ShapeSubChamber, LblSubChamber, at == 1);
    const bool main = at == 3;
    // Set directly and not through lit(), which would turn the rectangle into an ellipse or a
    // round square.
    ShapeMainChamber->setBrushColor(main ? kLime : clSilver);
    ShapeWaferUpper->setBrushStyle(main ? TBrushStyle::bsCross : TBrushStyle::bsClear);
    ShapeWaferUpper->setBrushColor(main ? clGray : clSilver);
    // rgb() adds an opaque alpha byte; the mask takes it off, so 0xFFF0F0F0 becomes 0xF0F0F0.
    ShapeWaferLower->setBrushColor(main ? clGray : QColor(0xF0, 0xF0, 0xF0).rgb() & 0xFFFFFF);
    // The arm is lit on its way between the two ends: gate open and a status other than 1, the sub
    // chamber, or 3, the main chamber.
    lit(ShapeLoadingArm, nullptr, KyrCom->IsSubValveOpen() && at != 1 && at != 3);
}

void TFormSamplePositionView::FormShow(QObject*)
{
    if (!RobotLoaderControl)
        return;
    // A debug mode of 10 or more leaves out this call and UpdateRobotView below.
    if (GetDebugMode() < 10)
        RobotLoaderControl->FirstShowInit();
    StringGridSampleMap->setEnabled(true);
    if (SelectedSlot >= 0) {
        // SelectCell expects a grid row, so the slot is turned back into one: index 2 of 12 rows
        // is row 9. Going through it repeats the question about a changed cassette and the range
        // check.
        SelectCell(StringGridSampleMap->RowCount() - SelectedSlot - 1);
    } else {
        BtnLoad->setEnabled(false);
        BtnUnload->setEnabled(false);
        SetCaption(LblSlotNo, QStringLiteral("Slot No. ---"));
    }
    // The note lives until the method returns, so it stays up during the grid setup and the robot
    // queries.
    TInfoNote note(QStringLiteral("\r\rPlease wait.\r\r   Initializing... Sample Position Status."), this);
    SetupGrid(RobotLoaderControl->GetSlotCount());
    if (GetDebugMode() < 10)
        UpdateRobotView();
}
