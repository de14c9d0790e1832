/*
 * Edits which dies of a wafer are active and which sub-dies are active within a die, and also
 * serves as a picker that drives the stage to a sub-die. A press on the wafer map toggles a die or
 * chooses one, depending on mode_ and BtnEditSubDie. Die flags are copied to the other maps as
 * they change. Sub-die edits live in Work, a copy of one die's map: chooseDie fills it from
 * SubDieMapList and storeWork writes it back, so storeWork has to come before choosing another die
 * or saving. FormShow lays the window out from mode_.
 */
#include "foundation/config/WaferAlignValues.h"
#include "foundation/link/InstrumentLink.h"
#include "linkage/waferinfo/FormActiveDieMap.h"


#include <cmath>
#include <optional>

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>

#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/ProcPlanningWindow.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/StageTarget.h"

Q_LOGGING_CATEGORY(lcActiveDieMap, "kyr.linkage.activediemap")

TFormActiveDieMap* FormActiveDieMap = nullptr;

namespace
{
const QColor kSubDieGray(128, 128, 128);
const QColor kSubDieSilver(192, 192, 192);
const QColor kSubDieBlue(0, 0, 255);
const QColor kSubDieYellow(255, 255, 0);
const QColor kSubDieLime(0, 255, 0);
constexpr int kActiveScreenWidth = 1280;
constexpr int kActiveScreenHeight = 1024;
constexpr int kActiveMessageX = 400;
constexpr int kActiveMessageY = 400;
} // namespace

// --- TSubDieImage ---

TSubDieImage::TSubDieImage(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking Qt reports moves only while a button is held, and OnHover would miss plain
    // hovering.
    setMouseTracking(true);
}

void TSubDieImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Drawn unscaled at the origin, so a mouse position in the widget is also a pixel of Picture.
    // CellAt and CellRect rely on that.
    if (!Picture.isNull())
        p.drawImage(0, 0, Picture);
}

void TSubDieImage::mousePressEvent(QMouseEvent* event)
{
    if (OnPress)
        OnPress(event->position().toPoint().x(), event->position().toPoint().y());
}

void TSubDieImage::mouseMoveEvent(QMouseEvent* event)
{
    if (OnHover)
        OnHover(event->position().toPoint().x(), event->position().toPoint().y());
}

// --- TFormActiveDieMap ---

TFormActiveDieMap::TFormActiveDieMap(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormActiveDieMap"));
    setWindowTitle(QStringLiteral("Edit Active Die Map"));
    resize(kNarrowWidth, 448);
    DefectMap = new TDefectMap(this);
    DefectMap->setObjectName(QStringLiteral("DefectMap"));
    DefectMap->setGeometry(8, 8, 400, 400);
    DefectMap->SetPaletteType(TPaletteType::pltNone);
    DefectMap->SetOriginDieVisibled(false);
    DefectMap->OnMouseDown = [this](QObject*, TMouseButton, Qt::KeyboardModifiers, int x, int y) {
        double wx = 0.0;
        double wy = 0.0;
        // A press that PixelToWafer can't convert is dropped.
        if (DefectMap->PixelToWafer(x, y, wx, wy))
            MapPressAt(wx, wy);
    };
    DefectMap->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) { MapHoverAt(x, y); };
    PanelControl = new TPanel(this);
    PanelControl->setObjectName(QStringLiteral("PanelControl"));
    PanelControl->setGeometry(416, 8, 142, 400);
    const auto button = [](QWidget* parent, const char* name, const char* caption, int top) {
        auto* b = new TButton(QString::fromLatin1(caption), parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(8, top, 126, 28);
        return b;
    };
    BtnSelectAll = button(PanelControl, "BtnSelectAll", "Select All", 8);
    BtnReverse = button(PanelControl, "BtnReverse", "Reverse", 40);
    BtnClearAll = button(PanelControl, "BtnClearAll", "Clear All", 72);
    BtnEditSubDie = new TSpeedButton(PanelControl);
    BtnEditSubDie->setObjectName(QStringLiteral("BtnEditSubDie"));
    BtnEditSubDie->setText(QStringLiteral("Edit Sub Die Map"));
    BtnEditSubDie->setGeometry(8, 120, 126, 28);
    // A non-zero group makes the button stay down when clicked, and allowing all up lets a second
    // click release it. Down() is therefore the on/off state of sub-die editing.
    BtnEditSubDie->setGroupIndex(1);
    BtnEditSubDie->setAllowAllUp(true);
    BtnSubSelectAll = button(PanelControl, "BtnSubSelectAll", "Select All", 168);
    BtnSubReverse = button(PanelControl, "BtnSubReverse", "Reverse", 200);
    BtnSubClearAll = button(PanelControl, "BtnSubClearAll", "Clear All", 232);
    BtnCopyToAll = button(PanelControl, "BtnCopyToAll", "Copy to All Die", 264);
    BtnOK = button(PanelControl, "BtnOK", "OK", 328);
    // This button belongs to the form and not to PanelControl, because FormShow hides the panel in
    // navigation, where this is the button left to close the window.
    BtnClose = button(this, "BtnClose", "Close", 0);
    BtnClose->setGeometry(416, 412, 142, 28);
    BtnClose->hide();
    const auto label = [this](const char* name, const char* caption, int left) {
        auto* l = new TLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setCaption(QString::fromLatin1(caption));
        l->setGeometry(left, 416, 100, 20);
        return l;
    };
    LabelDieX = label("LabelDieX", "X: ---", 8);
    LabelDieY = label("LabelDieY", "Y: ---", 112);
    LabelSubXY = label("LabelSubXY", "XY: ---", 574);
    ImageSubDie = new TSubDieImage(this);
    ImageSubDie->setObjectName(QStringLiteral("ImageSubDie"));
    ImageSubDie->setGeometry(566, 8, 550, 400);
    ImageSubDie->OnPress = [this](int x, int y) { SubDiePressAt(x, y); };
    ImageSubDie->OnHover = [this](int x, int y) { SubDieHoverAt(x, y); };

    BtnSelectAll->OnClick = [this](QObject* s) { BtnSelectAllClick(s); };
    BtnReverse->OnClick = [this](QObject* s) { BtnReverseClick(s); };
    BtnClearAll->OnClick = [this](QObject* s) { BtnClearAllClick(s); };
    BtnEditSubDie->OnClick = [this](QObject* s) { BtnEditSubDieClick(s); };
    // Builds a click handler that runs change over each sub-die of Work and redraws. It touches
    // the working copy alone; the list gets the result at the next storeWork.
    const auto onWork = [this](auto change) {
        return [this, change](QObject*) {
            for (int i = 0; i < Work.Count; ++i)
                Work.SetActive(i, change(Work.GetActive(i)));
            DrawSubDies();
        };
    };
    BtnSubSelectAll->OnClick = onWork([](bool) { return true; });
    BtnSubReverse->OnClick = onWork([](bool on) { return !on; });
    BtnSubClearAll->OnClick = onWork([](bool) { return false; });
    BtnCopyToAll->OnClick = [this](QObject* s) { BtnCopyToAllClick(s); };
    BtnOK->OnClick = [this](QObject* s) { BtnOKClick(s); };
    BtnClose->OnClick = [this](QObject*) { Close(); };

    // The map is connected to its data here and nowhere else in this class, so the linkage window
    // has to exist before this form is made.
    if (FormLinkageApp) {
        DefectMap->SetWaferDataSource(FormLinkageApp->DataSourceWaferData);
        DefectMap->SetDieMapDataSource(FormLinkageApp->DataSourceDieMap);
    }
}

TFormActiveDieMap::~TFormActiveDieMap() = default;

// Starts the sub-die maps afresh for a grid of countX by countY per die. Counts below 1 are
// ignored and leave the present maps as they are. Setting DieIndex to -1 detaches Work from any
// die, so a later storeWork can't write it over one of the new maps.
void TFormActiveDieMap::InitSubDies(int countX, int countY)
{
    if (countX < 1 || countY < 1)
        return;
    (void)SubDieMapList.SetSize(DefectMap->GetCountX() * DefectMap->GetCountY(), countX, countY);
    Work.SetSize(countX, countY);
    Work.DieIndex = -1;
    DrawSubDies();
}

bool TFormActiveDieMap::SaveSubDieFile(const QString& fileName)
{
    // The die being edited may have changes that exist only in Work; they would be left out of the
    // file without this.
    storeWork();
    QString why;
    if (SubDieMapList.SaveToFile(lines_, fileName, why))
        return true;
    MessageDlg(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, why), TMsgDlgType::mtError, mbOK);
    return false;
}

// Returns true only for LoadResult::Loaded. A refused file shows its reason and returns before
// Work is touched; any other result still resizes Work and redraws, but returns false.
bool TFormActiveDieMap::LoadSubDieFile(const QString& fileName)
{
    QString why;
    const TSubDieMapList::LoadResult r = SubDieMapList.LoadFromFile(lines_, fileName, why);
    if (r == TSubDieMapList::LoadResult::Refused) {
        MessageDlg(why, TMsgDlgType::mtError, mbOK);
        return false;
    }
    Work.SetSize(SubDieMapList.SubDieCountX, SubDieMapList.SubDieCountY);
    // Work still held a map from before the load, and with its old index storeWork would put that
    // over the loaded one.
    Work.DieIndex = -1;
    DrawSubDies();
    // Sub-die editing is on, so entering it again chooses a die and fills Work from the loaded
    // list.
    if (BtnEditSubDie->Down())
        BtnEditSubDieClick(BtnEditSubDie);
    return r == TSubDieMapList::LoadResult::Loaded;
}

// Copies the die flags by index to the linkage window's map, the main map and, if asked, the
// planning map. A map that doesn't exist or has a different number of dies is skipped, since its
// indexes would not match. A single toggled die passes true for toPlanning; the buttons that
// change the whole map pass false.
void TFormActiveDieMap::copyDieFlagsToMaps(bool toPlanning)
{
    const int n = DefectMap->GetCountX() * DefectMap->GetCountY();
    TDefectMap* const others[] = { FormLinkageApp ? FormLinkageApp->DefectMap : nullptr,
        MainDefectMap(),
        toPlanning ? ProcPlanningDefectMap() : nullptr };
    for (TDefectMap* m : others) {
        if (!m || m->GetCountX() * m->GetCountY() != n)
            continue;
        for (int i = 0; i < n; ++i)
            m->SetDieSelect(i, DefectMap->GetDieSelect(i));
        m->update();
    }
    DefectMap->update();
}

// Handles a press at a wafer position in two ways. In plain die editing it toggles an enabled die
// and copies the flags on. In sub-die editing and navigation it chooses the die if it is selected.
// The marker on the linkage window's map moves first, even when the press hits no die.
void TFormActiveDieMap::MapPressAt(double wx, double wy)
{
    if (FormLinkageApp)
        FormLinkageApp->DefectMap->ShowDieMarkerAt(wx, wy);
    TRect rect {};
    const int index = DefectMap->FindDieAt(wx, wy, rect);
    if (index < 0)
        return;
    if (mode_ == kEditDies && !BtnEditSubDie->Down()) {
        if (!DefectMap->GetDieEnable(index))
            return;
        DefectMap->SetDieSelect(index, !DefectMap->GetDieSelect(index));
        copyDieFlagsToMaps(true);
        return;
    }
    if (DefectMap->GetDieSelect(index)) {
        // chooseDie overwrites Work, so the edits of the previous die have to go back to the list
        // first.
        storeWork();
        chooseDie(index);
    } else if (index == currentDie_) {
        // Pressing the current die after it lost its selection drops it, and moveToSubDie then
        // does nothing until another die is chosen.
        currentDie_ = -1;
    }
}

void TFormActiveDieMap::BtnSelectAllClick(QObject*)
{
    const int n = DefectMap->GetCountX() * DefectMap->GetCountY();
    for (int i = 0; i < n; ++i)
        if (DefectMap->GetDieEnable(i))
            DefectMap->SetDieSelect(i, true);
    copyDieFlagsToMaps(false);
}

void TFormActiveDieMap::BtnReverseClick(QObject*)
{
    const int n = DefectMap->GetCountX() * DefectMap->GetCountY();
    // Disabled dies keep their flag here, unlike in Clear All, which clears the flag of each die
    // whether enabled or not.
    for (int i = 0; i < n; ++i)
        if (DefectMap->GetDieEnable(i))
            DefectMap->SetDieSelect(i, !DefectMap->GetDieSelect(i));
    copyDieFlagsToMaps(false);
}

void TFormActiveDieMap::BtnClearAllClick(QObject*)
{
    const int n = DefectMap->GetCountX() * DefectMap->GetCountY();
    for (int i = 0; i < n; ++i)
        DefectMap->SetDieSelect(i, false);
    copyDieFlagsToMaps(false);
}

void TFormActiveDieMap::BtnEditSubDieClick(QObject*)
{
    // The button has already changed state when this runs, so mode_ follows Down(). LoadSubDieFile
    // also calls this directly to enter the mode again.
    if (BtnEditSubDie->Down()) {
        mode_ = kEditSubDies;
        setWindowTitle(QStringLiteral("Edit Sub Die Map"));
        enterSubDieEditing();
    } else {
        mode_ = kEditDies;
        setWindowTitle(QStringLiteral("Edit Active Die Map"));
        leaveSubDieEditing();
    }
}

void TFormActiveDieMap::enterSubDieEditing()
{
    for (QWidget* w : std::initializer_list<QWidget*> { BtnSelectAll, BtnReverse, BtnClearAll, BtnOK })
        w->setEnabled(false);
    DefectMap->ClearDieFrame();
    framedDie_ = -1;
    LabelDieX->setCaption(QStringLiteral("X: ---"));
    LabelDieY->setCaption(QStringLiteral("Y: ---"));
    // The resize has to come before the position checks, which use the new width().
    resize(kWideWidth, height());
    // The widened window stays on the screen the program was laid out for.
    int left = x();
    int top = y();
    if (left + width() > kActiveScreenWidth)
        left = (kActiveScreenWidth - width()) / 2;
    if (top + height() > kActiveScreenHeight)
        top = (kActiveScreenHeight - height()) / 2;
    move(left, top);
    chooseFirstDie();
}

void TFormActiveDieMap::leaveSubDieEditing()
{
    // Puts the last edits back in the list before the die buttons, OK among them, are enabled
    // again.
    storeWork();
    DefectMap->HideDieMarker();
    resize(kNarrowWidth, height());
    for (QWidget* w : std::initializer_list<QWidget*> { BtnSelectAll, BtnReverse, BtnClearAll, BtnOK })
        w->setEnabled(true);
}

// Prefers the die chosen last if it is still selected, otherwise takes the selected die with the
// lowest index. Work is detached first, so if no die is selected, further sub-die presses change a
// map that storeWork won't save.
void TFormActiveDieMap::chooseFirstDie()
{
    Work.DieIndex = -1;
    const int n = DefectMap->GetCountX() * DefectMap->GetCountY();
    if (currentDie_ >= 0 && currentDie_ < n && DefectMap->GetDieSelect(currentDie_)) {
        chooseDie(currentDie_);
        return;
    }
    for (int i = 0; i < n; ++i)
        if (DefectMap->GetDieSelect(i)) {
            chooseDie(i);
            return;
        }
    // No die selected: the marker stays on the die it stands on.
    double wx = 0.0;
    double wy = 0.0;
    if (DefectMap->GetDieMarkerPosition(wx, wy))
        DefectMap->ShowDieMarkerAt(wx, wy);
}

// Marks the die at its centre, shows its numbers and loads its sub-die map into Work. Whatever
// Work held is lost, so a caller with unsaved edits must call storeWork first. An index beyond the
// list leaves Work as it was.
void TFormActiveDieMap::chooseDie(int index)
{
    const double cx = DefectMap->GetDieLeft(index) + DefectMap->DiePitchX() / 2.0;
    const double cy = DefectMap->GetDieBottom(index) + DefectMap->DiePitchY() / 2.0;
    DefectMap->ShowDieMarkerAt(cx, cy);
    showDieNumbers(index);
    currentDie_ = index;
    if (index >= 0 && index < static_cast<int>(SubDieMapList.Items.size()))
        TSubDieMap::Copy(SubDieMapList.Items[static_cast<size_t>(index)], Work);
    DrawSubDies();
}

void TFormActiveDieMap::MapHoverAt(int x, int y)
{
    if (BtnEditSubDie->Down())
        return;
    TRect rect {};
    const int index = DefectMap->FindDieAtPixel(x, y, rect);
    // Moves within the framed die end here without redrawing, and so do moves off the dies while
    // nothing is framed, as both values are then -1.
    if (index == framedDie_)
        return;
    DefectMap->ClearDieFrame();
    framedDie_ = -1;
    if (index < 0 || !DefectMap->GetDieEnable(index))
        return;
    DefectMap->FrameDie(rect, clLime);
    framedDie_ = index;
    showDieNumbers(index);
}

// Writes Work back to the list entry of the die it came from. Does nothing while DieIndex is -1 or
// lies outside the list.
void TFormActiveDieMap::storeWork()
{
    const int i = Work.DieIndex;
    if (i >= 0 && i < static_cast<int>(SubDieMapList.Items.size()))
        TSubDieMap::Copy(Work, SubDieMapList.Items[static_cast<size_t>(i)]);
}

void TFormActiveDieMap::showDieNumbers(int index)
{
    const double px = DefectMap->DiePitchX();
    const double py = DefectMap->DiePitchY();
    if (px <= 0.0 || py <= 0.0)
        return;
    const double cx = DefectMap->GetDieLeft(index) + px / 2.0;
    const double cy = DefectMap->GetDieBottom(index) + py / 2.0;
    // Dividing the centre rather than the edge keeps rounding errors from tipping the result to a
    // neighbour, and floor keeps negative columns right. With pitch 10 and left edge -10 the
    // centre is -5, and floor(-0.5) gives -1 where a plain cast would give 0.
    LabelDieX->setCaption(QString::asprintf("X: %3d", static_cast<int>(std::floor(cx / px))));
    LabelDieY->setCaption(QString::asprintf("Y: %3d", static_cast<int>(std::floor(cy / py))));
}

// Gives the pixels inside a sub-die's grid lines, with row 0 at the bottom. For 5 by 4 sub-dies on
// 550 x 400 pixels a cell is 110 x 100 and left and top are -1, so cell (0, 0) is drawn in row 3
// at (0, 300), sized 109 x 99. Empty when Work has no sub-dies.
QRect TFormActiveDieMap::CellRect(int x, int y) const
{
    if (Work.Count <= 0)
        return {};
    const int w = ImageSubDie->width();
    const int h = ImageSubDie->height();
    const int cw = w / Work.CountX;
    const int ch = h / Work.CountY;
    const int left = (w - Work.CountX * cw) / 2 - 1;
    const int top = (h - Work.CountY * ch) / 2 - 1;
    const int row = Work.CountY - 1 - y;
    return QRect(left + x * cw + 1, top + row * ch + 1, cw - 1, ch - 1);
}

// The inverse of CellRect, and must use the same left, top and cell size. On that 5 by 4 grid,
// pixel (120, 50) gives x = 121 / 110 = 1 and y = 3 - 51 / 100 = 3. Returns false outside the
// grid, leaving x and y unchanged. A pixel on a line counts to the cell right of or below it.
bool TFormActiveDieMap::CellAt(int px, int py, int& x, int& y) const
{
    if (Work.Count <= 0)
        return false;
    const int w = ImageSubDie->width();
    const int h = ImageSubDie->height();
    const int cw = w / Work.CountX;
    const int ch = h / Work.CountY;
    // More sub-dies than pixels makes the cell size 0, which would divide by zero below.
    if (cw <= 0 || ch <= 0)
        return false;
    const int left = (w - Work.CountX * cw) / 2 - 1;
    const int top = (h - Work.CountY * ch) / 2 - 1;
    if (px < left || py < top || px >= left + Work.CountX * cw || py >= top + Work.CountY * ch)
        return false;
    x = (px - left) / cw;
    y = Work.CountY - 1 - (py - top) / ch;
    return true;
}

void TFormActiveDieMap::DrawSubDies()
{
    QImage& img = ImageSubDie->Picture;
    img = QImage(ImageSubDie->size(), QImage::Format_RGB32);
    img.fill(kSubDieGray);
    if (Work.Count <= 0 || img.isNull()) {
        ImageSubDie->update();
        return;
    }
    QPainter p(&img);
    p.setPen(Qt::white);
    // The top left cell on the picture has the highest y, because rows count upwards; the last
    // one, at the bottom right, has y = 0.
    const QRect first = CellRect(0, Work.CountY - 1);
    const QRect last = CellRect(Work.CountX - 1, 0);
    // CellRect leaves one pixel for the line, so adding it back gives the spacing of the grid.
    const int cw = first.width() + 1;
    const int ch = first.height() + 1;
    for (int k = 0; k <= Work.CountX; ++k)
        p.drawLine(first.left() - 1 + k * cw, first.top() - 1, first.left() - 1 + k * cw, last.bottom() + 1);
    for (int k = 0; k <= Work.CountY; ++k)
        p.drawLine(first.left() - 1, first.top() - 1 + k * ch, last.right() + 1, first.top() - 1 + k * ch);
    // fillCell opens its own painter on the same image, and Qt allows just one active painter on
    // it at a time.
    p.end();
    for (int y = 0; y < Work.CountY; ++y)
        for (int x = 0; x < Work.CountX; ++x)
            fillCell(x, y);
    ImageSubDie->update();
}

void TFormActiveDieMap::fillCell(int x, int y)
{
    QPainter p(&ImageSubDie->Picture);
    // The sub-die navigated to stays yellow whether it is active or not; the others show blue for
    // active and silver for inactive.
    const QColor c = x == navX_ && y == navY_ ? kSubDieYellow : Work.GetActiveAt(x, y) ? kSubDieBlue : kSubDieSilver;
    p.fillRect(CellRect(x, y), c);
    p.end();
    ImageSubDie->update();
}

void TFormActiveDieMap::SubDieHoverAt(int px, int py)
{
    int x = 0;
    int y = 0;
    if (!CellAt(px, py, x, y))
        return;
    // Refilling the cell left behind wipes its lime outline. The upper bounds matter because Work
    // may have been resized to a smaller grid since the last hover.
    if (hoverX_ >= 0 && (hoverX_ != x || hoverY_ != y) && hoverX_ < Work.CountX && hoverY_ < Work.CountY)
        fillCell(hoverX_, hoverY_);
    hoverX_ = x;
    hoverY_ = y;
    QPainter p(&ImageSubDie->Picture);
    p.setPen(kSubDieLime);
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height.
    // Shrinking it keeps the outline inside the cell, where fillCell can wipe it: a 109 x 99 cell
    // is drawn as 108 x 98.
    p.drawRect(CellRect(x, y).adjusted(0, 0, -1, -1));
    p.end();
    ImageSubDie->update();
    LabelSubXY->setCaption(QString::asprintf("XY: %3d, %3d", x, y));
}

// In navigation a press marks the sub-die and sends the stage to it. Otherwise it toggles the
// sub-die in Work, provided BtnEditSubDie is down.
void TFormActiveDieMap::SubDiePressAt(int px, int py)
{
    int x = 0;
    int y = 0;
    if (!CellAt(px, py, x, y))
        return;
    if (mode_ == kNavigate) {
        const int oldX = navX_;
        const int oldY = navY_;
        // The new position has to be set before the old cell is refilled, or fillCell would paint
        // the old one yellow again.
        navX_ = x;
        navY_ = y;
        if (oldX >= 0 && oldX < Work.CountX && oldY >= 0 && oldY < Work.CountY)
            fillCell(oldX, oldY);
        fillCell(x, y);
        moveToSubDie(x, y);
        return;
    }
    if (!BtnEditSubDie->Down())
        return;
    Work.SetActiveAt(x, y, !Work.GetActiveAt(x, y));
    fillCell(x, y);
}

// Sends the stage to a sub-die of the die under the map's marker. Gives up without a move if no
// die is chosen, the linkage window or instrument link doesn't exist, or the marker is not on a
// die.
void TFormActiveDieMap::moveToSubDie(int x, int y)
{
    if (currentDie_ < 0 || !FormLinkageApp || !KyrCom)
        return;
    double mx = 0.0;
    double my = 0.0;
    if (!DefectMap->GetDieMarkerPosition(mx, my))
        return;
    TRect rect {};
    const int die = DefectMap->FindDieAt(mx, my, rect);
    if (die < 0)
        return;
    // Counted from the die's left and bottom edges, so sub-die (0, 0) is the die's lower left
    // corner. With a left edge of 20 and a sub-die pitch of 2, x = 3 gives 26.
    const double wx = DefectMap->GetDieLeft(die) + x * DefectMap->SubDiePitchX();
    const double wy = DefectMap->GetDieBottom(die) + y * DefectMap->SubDiePitchY();
    stagetarget::WaferPoint point;
    point.x = wx;
    point.y = wy;
    point.alignAngle = appvalues::AlignAngle();
    point.rotation = KyrCom->GetStageAxisPosition(4) / 1000.0;
    // A wafer not aligned lies where the linkage window's own moves put it.
    point.unlinkedOrigin = FormLinkageApp->UnlinkedOrigin();
    // Only X and Y move: the target's Z plays no part.
    const std::optional<stagetarget::Target> target
        = stagetarget::ForWaferPoint(stagetarget::Live(), FormLinkageApp->StageLink, point);
    if (!target) {
        qCWarning(lcActiveDieMap) << "no stage position for the sub-die" << x << y << "of die" << die;
        return;
    }
    // The target is in mm and the move in um: 10.5 is sent as 10500.
    KyrCom->MoveStageAxes(target->x * 1000.0, target->y * 1000.0, 0.0, 0.0, 0.0, 0, 0, 2, 2, 2);
}

void TFormActiveDieMap::BtnCopyToAllClick(QObject*)
{
    // Replaces the map of each die in the list, selected or not, so sub-die edits made separately
    // for other dies are lost.
    for (size_t i = 0; i < SubDieMapList.Items.size(); ++i)
        TSubDieMap::CopyAs(static_cast<int>(i), Work, SubDieMapList.Items[i]);
}

// Stores pending sub-die edits, closes the window and then asks whether to save. Answering No
// skips the save but takes nothing back: the flags were copied to the other maps as they were
// changed.
void TFormActiveDieMap::BtnOKClick(QObject*)
{
    storeWork();
    Close();
    if (MessageDlgPos(QStringLiteral("Would you like to save modificated Active Die Map as current wafer information ?"),
            TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, kActiveMessageX, kActiveMessageY)
        == mrYes
        && FormWaferInfo)
        FormWaferInfo->SaveWaferInfo();
}

// Resets the marks left from the last showing and lays the window out for mode_, which the caller
// sets beforehand.
void TFormActiveDieMap::FormShow(QObject*)
{
    currentDie_ = -1;
    navX_ = navY_ = -1;
    hoverX_ = hoverY_ = -1;
    DefectMap->ClearDieFrame();
    framedDie_ = -1;
    const bool navigate = mode_ == kNavigate;
    PanelControl->setVisible(!navigate);
    BtnClose->setVisible(navigate);
    // In navigation the picture takes the place of the hidden panel. Otherwise it starts at the
    // narrow width, out of sight until the window is widened.
    ImageSubDie->move(navigate ? PanelControl->x() : kNarrowWidth, ImageSubDie->y());
    LabelSubXY->move(ImageSubDie->x() + 8, LabelSubXY->y());
    if (navigate) {
        setWindowTitle(QStringLiteral("Sub Die Navigation"));
        resize(kWideWidth - PanelControl->width(), height());
        chooseFirstDie();
    } else if (mode_ == kEditSubDies || BtnEditSubDie->Down()) {
        // Either the mode or the button may have asked for sub-die editing. Both are brought into
        // line, because the mouse handlers test Down() as well as mode_.
        mode_ = kEditSubDies;
        BtnEditSubDie->setDown(true);
        setWindowTitle(QStringLiteral("Edit Sub Die Map"));
        enterSubDieEditing();
    } else {
        // The title depends on the mode the window was opened with, so it has to be chosen before
        // mode_ changes on the next line.
        setWindowTitle(mode_ == kEditDies ? QStringLiteral("Edit Active Die Map") : QStringLiteral("Active Die Map"));
        mode_ = kEditDies;
        resize(kNarrowWidth, height());
        DefectMap->HideDieMarker();
    }
    // Draws the grid for the paths that chose no die, and clears any yellow cell or hover outline
    // left from the last showing.
    DrawSubDies();
}
