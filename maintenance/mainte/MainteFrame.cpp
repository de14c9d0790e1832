// The maintenance window's frame: the eleven pages of PageMainte with their
// sub-pages, the controls each page carries, and the window's timers. The
// controls the other page sources made are moved onto their pages here.
// A control whose function this program does not provide is laid out
// disabled with a tooltip saying so, and stays disabled at every login.

#include <algorithm>
#include <initializer_list>

#include <QFont>
#include <QGroupBox>
#include <QTabBar>
#include <QHash>
#include <QSet>
#include <QListWidget>
#include <QScrollArea>
#include <QStyle>
#include <QTableView>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/controls/NumEdit.h"
#include "maintenance/mainte/MainteApp.h"
#include "columns/fib/FocusStigmaChecker.h"
#include "maintenance/utility/LeaveOnEscape.h"
#include "maintenance/utility/PlaceControl.h"
#include "platform/base/Clock.h"
#include "platform/vacuumpanel/VacuumFormX.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/semcond/SemButtons.h"

namespace maintefame
{
// Marks a control that has no function behind it. buildPageContents sets the mark together with
// the disabled state and the tooltip, and EnableControl reads it through IsUnavailable, so it has
// to stay on the widget for as long as a login may ask to enable the control.
const char* const kUnavailableProperty = "kyrUnavailable";

using maintenancecontrols::sheets;

TPageControl* pageControl(QWidget* parent, const char* name, QRect r)
{
    return maintenancecontrols::PageControlAt(parent, name, r);
}

// The compare is case sensitive and looks at the start of the name only, so LblV52 does not match
// V5. An empty list gives false.
bool startsWithAny(const QString& name, std::initializer_list<const char*> prefixes)
{
    for (const char* p : prefixes)
        if (name.startsWith(QLatin1String(p)))
            return true;
    return false;
}

// The class of a control follows its name's prefix, as the window's
// designer named them.
QWidget* makeControl(const QString& name, QWidget* parent, QSize& size)
{
    // The branches are tried from the top and the first prefix that fits decides, so a longer
    // prefix that begins like an older one must go above it. V5Open becomes a button here, while
    // LblV52 falls through to the label branch. Each branch also hands back a starting size; the
    // widget itself is not resized, as buildPageContents passes that size to Flow::next and then
    // sets the whole geometry.
    if (startsWithAny(name, { "KyrBtn", "SPB_", "StgUpdate", "V5", "V8", "MainEvac", "MainVent", "SubEvac", "SubVent",
                                "ArmUnload", "ArmLoad", "ArmErrReset" })) {
        size = QSize(132, 32);
        return new TKyrBtn(parent);
    }
    if (startsWithAny(name, { "KyrLabel", "Label", "Lbl" })) {
        size = QSize(180, 22);
        return new TLabel(parent);
    }
    if (startsWithAny(name, { "Panel", "Pnl", "Bevel", "SEIDSequencePage", "CPDSequencePage" })) {
        // Two panels get a starting size of their own. The rest begin at 300 by 160 and, being
        // flowed, are grown by layOutFlows when their controls need more.
        size = name == QLatin1String("Panel_DepoRate") ? QSize(975, 300)
            : name == QLatin1String("Panel_DepoGasGun") ? QSize(975, 90)
                                                         : QSize(300, 160);
        return new TPanel(parent);
    }
    if (startsWithAny(name, { "GrBox", "GroupBox", "KyrGroupBox", "Grp" })) {
        size = QSize(300, 120);
        return new TKyrGroupBox(parent);
    }
    if (startsWithAny(name, { "CkBox", "CheckBox" })) {
        size = QSize(200, 24);
        return new TCheckBox(parent);
    }
    if (startsWithAny(name, { "CbBox", "ComboBox" })) {
        size = QSize(150, 26);
        return new TComboBox(parent);
    }
    if (startsWithAny(name, { "StringGrid", "Grid" })) {
        // The grids take their room as their layouts size them.
        static const QHash<QString, QSize> sizes = { { QStringLiteral("StringGrid_EtchGasList"), { 975, 177 } },
            { QStringLiteral("StringGrid_DepoGasList"), { 975, 177 } },
            { QStringLiteral("StringGrid_EtchRate"), { 977, 278 } },
            { QStringLiteral("StringGrid_EtchPara"), { 977, 201 } },
            { QStringLiteral("StringGrid_DepoRate"), { 977, 246 } },
            { QStringLiteral("StringGrid_DepoPara"), { 977, 201 } },
            { QStringLiteral("StringGrid_StageAddressPreset"), { 661, 154 } },
            { QStringLiteral("StringGrid_TFEMonitor"), { 500, 78 } }, { QStringLiteral("GridStgSts"), { 570, 153 } },
            { QStringLiteral("GridIonLIst1"), { 730, 407 } }, { QStringLiteral("GridIonEvent"), { 318, 361 } },
            { QStringLiteral("GridIonEventData"), { 409, 361 } }, { QStringLiteral("GridIonData3"), { 393, 361 } },
            { QStringLiteral("GridIonData31"), { 386, 361 } }, { QStringLiteral("StringGridHRHolder"), { 537, 79 } },
            { QStringLiteral("GridAccessCtrl"), { 733, 525 } } };
        size = sizes.value(name, QSize(420, 150));
        return new TStringGrid(parent);
    }
    if (name.startsWith(QLatin1String("SpinEdit"))) {
        size = QSize(90, 26);
        return new TSpinEdit(parent);
    }
    if (name.startsWith(QLatin1String("NumEdit"))) {
        size = QSize(110, 26);
        return new TNumEdit(parent);
    }
    if (name.startsWith(QLatin1String("Edit"))) {
        size = QSize(110, 26);
        return new TEdit(parent);
    }
    if (startsWithAny(name, { "RadioGroup", "RdGroup" })) {
        size = QSize(240, 60);
        return new TRadioGroup(parent);
    }
    if (name.startsWith(QLatin1String("Memo"))) {
        size = QSize(400, 120);
        return new TMemo(parent);
    }
    if (name.startsWith(QLatin1String("UpDown"))) {
        size = QSize(20, 26);
        return new TUpDown(parent);
    }
    // DBGrid names get this far because the grid test above wants Grid or StringGrid at the very
    // start of the name.
    if (name.startsWith(QLatin1String("DBGrid"))) {
        size = QSize(700, 300);
        return new QTableView(parent);
    }
    if (name.startsWith(QLatin1String("DirList"))) {
        size = QSize(240, 200);
        return new QListWidget(parent);
    }
    // When no prefix fits, a bare widget is made, so the caller gets a usable pointer for every
    // name.
    size = QSize(120, 26);
    return new QWidget(parent);
}

// Places controls in rows across their parent, left to right, as they come,
// around the controls that stand there at places of their own.
class Flow
{
public:
    // The width and the fixed places carry all that next() needs; the parent itself is not read.
    // The fixed rectangles must be in the parent's coordinates, since the returned places are
    // meant for its children.
    Flow(QWidget* parent, int top, int width, QList<QRect> fixed = {})
        : width_(width)
        , y_(top)
        , fixed_(std::move(fixed))
    {
        Q_UNUSED(parent);
    }
    // Qt gives a new child widget a width of 100 until it is sized, so 100 or less is taken as not
    // yet known and 980 is used instead. This form knows no fixed places, which suits a first
    // draft of the rows; flowIn passes them for the final one.
    explicit Flow(QWidget* parent, int top = 8)
        : Flow(parent, top, parent->width() > 100 ? parent->width() : 980)
    {
    }
    // Returns the next free place and moves the cursor past it. With a width of 980 and buttons of
    // 132 by 32, seven fit in a row, at x = 8, 146 and so on up to 836. The eighth would start at
    // 974 and end past 972, so it opens a new row 38 pixels further down. Calls must come in the
    // order in which the controls are to stand.
    QRect next(QSize size)
    {
        // Bounded: each turn moves right past a fixed control or down a row.
        for (int turn = 0; turn < 10000; ++turn) {
            // The test on x_ lets a control that is wider than the row stand at the left edge
            // instead of being sent down again and again. A grid 977 wide in a width of 980 would
            // end past 972, but it is still placed at x = 8.
            if (x_ + size.width() > width_ - 8 && x_ > 8)
                newRow();
            const QRect r(QPoint(x_, y_), size);
            // Each fixed rectangle is widened by 3 pixels on every side, so that a flowed control
            // does not touch it. The first hit in the list is enough, because the next turn tests
            // the new place against the whole list again.
            const auto hit = std::find_if(fixed_.cbegin(), fixed_.cend(),
                [&r](const QRect& f) { return f.adjusted(-3, -3, 3, 3).intersects(r); });
            if (hit == fixed_.cend()) {
                x_ += size.width() + 6;
                rowHeight_ = std::max(rowHeight_, size.height());
                return r;
            }
            // right() is the last pixel inside a QRect, so adding 7 leaves a gap of 6: a fixed
            // control that covers x = 100 to 199 sends the cursor to 206. That is beyond the 3
            // pixel margin, so the same rectangle cannot be hit again in this row.
            x_ = hit->right() + 7;
            if (x_ + size.width() > width_ - 8)
                newRow();
        }
        // Reached when no turn found a free place. The control then gets the current place even if
        // it overlaps another, and the cursor stays where it is.
        return QRect(QPoint(x_, y_), size);
    }

private:
    void newRow()
    {
        x_ = 8;
        // A row in which nothing could be placed has height 0. The step of 8 still moves down in
        // that case, so the search works its way below a tall fixed control. After a row of
        // buttons 32 high the step is 38.
        y_ += rowHeight_ > 0 ? rowHeight_ + 6 : 8;
        rowHeight_ = 0;
    }
    // Rows end 8 pixels before this width, which mirrors the 8 pixels kept free at the left.
    int width_;
    int x_ = 8;
    int y_;
    // Height of the tallest control placed in the current row, and 0 while the row is empty;
    // newRow depends on that 0.
    int rowHeight_ = 0;
    QList<QRect> fixed_;
};

// Set on a parent as soon as a control has been flowed onto it, with the y of its first row as
// value. flowIn and layOutFlows ask whether the property is there, not whether it is above zero,
// so the top of 0 used for TabSheetAccessControl counts as well.
const char* const kFlowTopProperty = "kyrFlowTop";
// Set on each control that the table in buildPageContents makes. A control without it counts as
// fixed, and the rows are led around it.
const char* const kFlowedProperty = "kyrFlowed";

// Qt names inner helper widgets with a leading qt_, such as the viewport of a scroll area, and a
// dialog can be a child object while being a window of its own. Neither takes room among the
// page's controls, so measuring and laying out leave them aside.
bool isOwnPart(const QWidget* w)
{
    return w->objectName().startsWith(QLatin1String("qt_")) || w->isWindow();
}

// The room a page of a page control gives its controls; the pages are sized
// only when the control is first shown.
QSize roomOf(const QWidget* parent)
{
    if (auto* sheet = qobject_cast<const TTabSheet*>(parent)) {
        // The tab bar's size hint is used because the bar may have no real size before the first
        // show. For PageOptics, 997 by 920, the room is 993 wide, and a hint of 30 would leave a
        // height of 920 - 30 - 4 = 886. The sheet must already belong to a page control.
        const TPageControl* pages = sheet->PageControl();
        return QSize(pages->width() - 4, pages->height() - pages->tabBar()->sizeHint().height() - 4);
    }
    return parent->size();
}

// A panel or group box the flow made holds whatever was put in it: the flow
// rows of its own and controls moved onto it at places of their own.
bool holdsFlow(const QWidget* w)
{
    // Both tests are needed: a flowed button or grid holds no rows, and a panel that stands at a
    // place of its own keeps the size it was given. Of the parents layOutFlows visits, it resizes
    // those that pass here.
    return w->property(kFlowedProperty).toBool() && (qobject_cast<const TPanel*>(w) || qobject_cast<const QGroupBox*>(w));
}

QRect childrenBounds(const QWidget* parent)
{
    // A null QRect joined with another gives the other, so a parent without controls returns a
    // null rectangle whose right and bottom are -1. Hidden controls are measured too, which keeps
    // room for those that are shown later.
    QRect bounds;
    for (QObject* o : parent->children())
        if (auto* c = qobject_cast<QWidget*>(o); c && !isOwnPart(c))
            bounds |= c->geometry();
    return bounds;
}

// Lays the flowed controls of every parent out again once every control is
// in place, innermost parents first: the controls flow around those that
// stand at places of their own, and a panel or group box the flow made
// grows to hold what it holds (across its parent first, then down), so that
// nothing lies past its edge.
// Places a parent's flowed controls in rows across the given width, around
// the controls that stand at places of their own.
void flowIn(QWidget* parent, int width)
{
    // Without a stored top nothing was flowed onto this parent, so its controls stay as they are.
    const QVariant top = parent->property(kFlowTopProperty);
    if (!top.isValid())
        return;
    QList<QRect> fixed;
    QList<QWidget*> flowed;
    // children() lists the controls in the order in which they were added, and for the made
    // controls that is the order of the table. Raising or lowering a control changes this list and
    // with it the control's turn in the rows.
    for (QObject* o : parent->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c || isOwnPart(c))
            continue;
        if (c->property(kFlowedProperty).toBool())
            flowed << c;
        else
            fixed << c->geometry();
    }
    Flow flow(parent, top.toInt(), width, fixed);
    // Only the place comes from the flow; the size is the one the control has now. A panel inside
    // this parent must therefore have grown to its final size before the parent is laid out.
    for (QWidget* c : flowed)
        c->setGeometry(flow.next(c->size()));
}

// A panel or group box grows to hold what it holds.
void growToHold(QWidget* parent)
{
    // right() and bottom() name the last pixel, so 9 stands for that pixel's far edge plus a
    // margin of 8. Controls that end at right 984 and bottom 291 need 993 by 300. The larger of
    // the old and the new size is taken, so a parent does not shrink here.
    const QRect bounds = childrenBounds(parent);
    if (!bounds.isEmpty())
        parent->resize(std::max(parent->width(), bounds.right() + 9), std::max(parent->height(), bounds.bottom() + 9));
}

void layOutFlows(QWidget* window)
{
    // findChildren lists a widget ahead of the widgets inside it, so prepending turns the order
    // round and the inner parents come first. Their grown sizes are then known when the rows
    // around them are laid.
    QList<QWidget*> parents;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->property(kFlowTopProperty).isValid() || holdsFlow(w))
            parents.prepend(w);
    for (QWidget* parent : parents) {
        if (!holdsFlow(parent)) {
            // A tab sheet, or a panel with a place of its own, has its rows laid but keeps its
            // size. What reaches past a sheet is left to scrollOverflowingPages.
            flowIn(parent, roomOf(parent).width() > 100 ? roomOf(parent).width() : 980);
            continue;
        }
        flowIn(parent, parent->width());
        const QRect bounds = childrenBounds(parent);
        // PanelRQ5 shows the steps. In its starting width of 300, three boxes of 300 by 120 stack
        // up and reach y = 379, past the height of 160. At x = 8 on a page with room for 1005, the
        // panel may become 1005 - 8 - 8 = 989 wide. The boxes then stand in one row at x = 8, 314
        // and 620, and the height of 160 is enough.
        if (bounds.bottom() + 8 > parent->height() && parent->parentWidget()) {
            const int across = roomOf(parent->parentWidget()).width() - parent->x() - 8;
            if (across > parent->width()) {
                parent->resize(across, parent->height());
                flowIn(parent, parent->width());
            }
        }
        // This comes last because widening may have been impossible or too little. Whatever still
        // lies past the edge now stretches the panel, mostly downwards.
        growToHold(parent);
    }
}

// Controls of one parent: name, caption, whether this program provides
// the control's function.
struct ControlSpec {
    const char* name;
    const char* caption;
    bool available;
};
constexpr bool kAvailable = true;
constexpr bool kUnavailable = false;
// Keeps a widget over the whole of its parent as the parent is resized.
class ResizeFollowerOf : public QObject
{
public:
    // The filter belongs to the follower and is deleted with it. The constructor does not install
    // it: the caller has to pass it to installEventFilter of the parent, or no resize arrives.
    ResizeFollowerOf(QWidget* parent, QWidget* follower)
        : QObject(follower)
        , parent_(parent)
        , follower_(follower)
    {
    }

protected:
    // Handing back the base result lets the event go on to the watched widget. Returning true
    // would keep that widget from handling its own resize.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent_ && event->type() == QEvent::Resize)
            follower_->setGeometry(parent_->rect());
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* parent_;
    QWidget* follower_;
};

// Keeps a scrolled page's content as large as what it holds, and at least as
// large as the room the page shows: the controls' places are set after the
// page is made (by the configuration and the login), so it is measured each
// time the page is shown.
class ContentFitter : public QObject
{
public:
    // Owned by the scroll area and installed on it right here, so unlike ResizeFollowerOf it needs
    // no further call. The content is expected to be the widget that this same area shows, so that
    // both pointers stay valid together.
    ContentFitter(QScrollArea* area, QWidget* content)
        : QObject(area)
        , area_(area)
        , content_(content)
    {
        area->installEventFilter(this);
    }

    void fit()
    {
        // The size is worked out anew from the present places, so the content can become smaller
        // again as well as larger. A control with its right edge at 1100 in a viewport 993 wide
        // makes the content 1109 wide; if everything ends before the viewport does, the viewport's
        // size is taken.
        const QRect bounds = childrenBounds(content_);
        const QSize room = area_->viewport()->size();
        content_->resize(std::max(room.width(), bounds.right() + 9), std::max(room.height(), bounds.bottom() + 9));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Show picks up controls that were moved or resized while another page was in front, and
        // Resize picks up a change in the room of the page itself.
        if (watched == area_ && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    QScrollArea* area_;
    QWidget* content_;
};

// A page whose controls reach past its bottom or its right edge scrolls: its
// controls move, at their places, onto a content that a scroll area over the
// whole page shows. The window keeps its fixed size on every screen, and
// every control stays where its page puts it.
void scrollOverflowingPages(QWidget* window)
{
    for (TTabSheet* sheet : window->findChildren<TTabSheet*>()) {
        const QRect bounds = childrenBounds(sheet);
        const QSize room = roomOf(sheet);
        // bottom() and right() are last pixels, so a control that ends exactly at the edge still
        // fits: with a room 886 high, a bottom of 885 passes. The scroll area made below covers
        // exactly the room, so it does not count as overflow itself when this runs again, as it
        // does from placeFlowedPanel.
        if (bounds.isEmpty() || (bounds.bottom() < room.height() && bounds.right() < room.width()))
            continue;
        auto* area = new QScrollArea(sheet);
        area->setFrameShape(QFrame::NoFrame);
        // With resizing switched on, the scroll area would set the content's size itself and work
        // against ContentFitter.
        area->setWidgetResizable(false);
        // Made inside the window, so that the controls move within it: a move
        // into a widget of its own window would resolve every font and the
        // window's focus chain again for each control.
        auto* content = new QWidget(area);
        for (QObject* o : sheet->children()) {
            auto* c = qobject_cast<QWidget*>(o);
            if (!c || c == area || isOwnPart(c))
                continue;
            const bool shown = !c->isHidden();
            const QRect r = c->geometry();
            c->setParent(content);
            c->setGeometry(r);
            c->setVisible(shown);
        }
        // From here on the scroll area owns the content and deletes it together with itself.
        area->setWidget(content);
        area->setGeometry(QRect(QPoint(0, 0), room));
        // The sheet gets its real size when its page control lays it out. The follower then
        // stretches the area over the sheet, and that resize in turn makes ContentFitter measure
        // the content again.
        sheet->installEventFilter(new ResizeFollowerOf(sheet, area));
        (new ContentFitter(area, content))->fit();
    }
}

// Once every control of the window is made: the flowed controls find their
// places, then pages too full for their room scroll.
void arrangePages(QWidget* window)
{
    // The order matters, because overflow is judged by the places the flow has just set. The other
    // way round, pages would be measured with the draft places from buildPageContents and with
    // panels that have not yet grown.
    layOutFlows(window);
    scrollOverflowingPages(window);
}

QSize pageRoom(const QWidget* sheet)
{
    return roomOf(sheet);
}

// A panel the flow made, given its place on its page after the window was
// arranged: its controls flow again across its new width, it grows down to
// hold them, and its page scrolls when they reach past the page's room.
void placeFlowedPanel(QWidget* panel, const QRect& place)
{
    // Only this panel is laid out again; the other flowed controls of its page keep their places.
    // The given height is a minimum, since growToHold may stretch the panel, and a single control
    // too wide for the panel stretches its width as well.
    panel->setGeometry(place);
    flowIn(panel, panel->width());
    growToHold(panel);
    if (panel->height() > place.height()) {
        // The page will scroll down: the controls flow across the width its
        // scroll bar leaves, less the margin a scrolled content keeps at its
        // right, so that the page needs no scrolling across.
        const int bar = panel->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // With a place 900 wide and a scroll bar of 17, the panel becomes 900 - (17 + 9) = 874
        // wide. Setting the whole geometry also takes back the height reached in the first try, so
        // the second growToHold starts from the given height.
        panel->setGeometry(place.adjusted(0, 0, -(bar + 9), 0));
        flowIn(panel, panel->width());
        growToHold(panel);
    }
    scrollOverflowingPages(panel->window());
}
} // namespace maintefame

const QString& TMainteForm::UnavailableHint()
{
    // Built at the first call and kept, so the returned reference stays valid and the tooltips
    // share one text.
    static const QString hint = QStringLiteral("This function is not available in this program.");
    return hint;
}

bool TMainteForm::IsUnavailable(const QWidget* control)
{
    // A null control gives false, and so does one without the mark, because a property that was
    // not set reads as an invalid QVariant whose toBool() is false.
    return control && control->property(maintefame::kUnavailableProperty).toBool();
}

void TMainteForm::EnableControl(QWidget* control, bool enabled)
{
    // Code that enables controls by login or state has to come through here. A direct
    // setEnabled(true) on a marked control would wake a button with no function behind it.
    // Disabling works for marked and unmarked controls alike, and a null pointer is ignored.
    if (control)
        control->setEnabled(enabled && !IsUnavailable(control));
}

QWidget* TMainteForm::Control(const QString& name) const
{
    // The registry is asked first because the search below walks the widget tree. That search
    // serves names which are not registered yet, as happens while the window is being built. The
    // result is null when neither finds the name, so callers have to check it.
    if (QWidget* w = controls_.value(name))
        return w;
    return findChild<QWidget*>(name);
}

QStringList TMainteForm::ControlNames() const
{
    // Holds registered names only. Once moveBuiltControls has run, these take in the named widgets
    // the window had at that moment.
    return controls_.keys();
}

void TMainteForm::registerControl(QWidget* w)
{
    // A widget without a name could not be looked up and is left out. A second widget with the
    // same name takes over the entry of the first, so names have to be unique for Control to
    // return the expected one.
    if (w && !w->objectName().isEmpty())
        controls_.insert(w->objectName(), w);
}

void TMainteForm::buildFrame()
{
    setWindowTitle(QStringLiteral("Maintenance"));
    setNoBorderIcons();
    // No close box: Esc leaves it for the strip's home application.
    LeaveOnEscape(this);
    // The font is set before the controls are made, so that they inherit it from the window. Its
    // size is given in pixels and does not vary with the screen's dots per inch, which suits a
    // layout in fixed pixels.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(19);
    setFont(f);
    setToolTipDuration(-1);
    // The height is the sum of the base panel, 972, and the status bar below it, 24.
    resize(1009, 996);
    StatusBar_Mainte = maintenancecontrols::Placed(new TStatusBar(this), "StatusBar_Mainte", 0, 972, 1009, 24);
    StatusBar_Mainte->setPanels({ TStatusPanel { QString(), 50 } });
    PnlMainteBase = maintenancecontrols::Placed(new TPanel(this), "PnlMainteBase", 0, 0, 1009, 972);
    // These steps depend on each other. The pages come first because the control table looks up
    // its parents by name. The move comes after the table because some controls go into panels and
    // group boxes that the table makes.
    buildPageControls();
    buildPageContents();
    moveBuiltControls();
    createTimers();
}

void TMainteForm::buildPageControls()
{
    using namespace maintefame;
    PageMainte = pageControl(PnlMainteBase, "PageMainte", QRect(0, 0, 1009, 972));
    // Each entry pairs the member that receives the sheet with its object name and tab caption.
    // buildPageContents and moveBuiltControls find the sheets by object name, so a name changed
    // here has to be changed in their tables too. Captions can repeat, the names cannot.
    sheets(PageMainte, { { &TabSecurity, "TabSecurity", "Security" }, { &TabIon, "TabIon", "Ion Beam" },
                           { &TabSheet_ElectronBeam, "TabSheet_ElectronBeam", "Electron Beam" },
                           { &TabOptics, "TabOptics", "Optics" },
                           { &TabSheet_SEMOptics, "TabSheet_SEMOptics", "SEM Optics" }, { &TabStage, "TabStage", "Stage" },
                           { &TabGusGunDepoEtch, "TabGusGunDepoEtch", "Etch/Depo" },
                           { &TabSheet_MGS, "TabSheet_MGS", "M.G.S." },
                           { &TabCassette, "TabCassette", "Vacuum/Cas. Trans." },
                           { &TabSheet_AutoExec, "TabSheet_AutoExec", "Auto Execution" },
                           { &TabSheet_GMF, "TabSheet_GMF", "GMF Parameter" } });
    // Only the tab is hidden. The page is still registered and filled below, so code that looks up
    // its controls finds them.
    TabSheet_GMF->setTabVisible(false);
    // Shared by the page controls that fill a main page. It ends at x = 4 + 997 = 1001, inside the
    // 1005 that a page of PageMainte offers.
    const QRect inner(4, 4, 997, 920);

    // The user grid above it starts at y = 8 and is 300 high, so it ends at 308 and stays clear of
    // this page control at 352.
    PageControlLog = pageControl(TabSecurity, "PageControlLog", QRect(4, 352, 995, 568));
    sheets(PageControlLog, { { &TabSheetLoginLog, "TabSheetLoginLog", "Login Log" },
                               { &TabSheetAccessControl, "TabSheetAccessControl", "Operator Function" },
                               { &TabSheetDataLocation, "TabSheetDataLocation", "Data Location" } });
    auto* ftp = maintenancecontrols::Placed(new TPanel(TabIon), "PnlIonFTPBase", 4, 260, 995, 660);
    PageStoredData = pageControl(ftp, "PageStoredData", QRect(0, 0, 995, 660));
    sheets(PageStoredData, { { &TabFtp, "TabFtp", "FTP Transfer" }, { &TabDataRead, "TabDataRead", "Select File" },
                               { &TabAna, "TabAna", "Data Analysys" } });

    PageControl_TFECtrl = pageControl(TabSheet_ElectronBeam, "PageControl_TFECtrl", QRect(4, 120, 995, 800));
    sheets(PageControl_TFECtrl, { { &TabSheet_TFEStart, "TabSheet_TFEStart", "TFE" },
                                    { &TabSheet_TFEService, "TabSheet_TFEService", "Service" },
                                    { &TabSheet_ASEM_EHT, "TabSheet_ASEM_EHT", "TFE" },
                                    { &TabSheet_ASEM_EHTService, "TabSheet_ASEM_EHTService", "EHT Service" } });

    PageOptics = pageControl(TabOptics, "PageOptics", inner);
    sheets(PageOptics, { { &TabOpticsAdjust, "TabOpticsAdjust", "Daily Adjust " },
                           { &TabBaseAdjust, "TabBaseAdjust", "Base Adjust" },
                           { &TabInitialAdjust, "TabInitialAdjust", "Initial Adjust" },
                           { &TabSheet_Defocus, "TabSheet_Defocus", "Process Mode" },
                           { &TabOpticsEShower, "TabOpticsEShower", "Charge Neutralizer" },
                           { &TabOpticsCPD, "TabOpticsCPD", "  CPD  " },
                           { &TabSheet_OpticsList, "TabSheet_OpticsList", "Optics Data List" },
                           { &TabOpticsSEID, "TabOpticsSEID", "SEID" },
                           { &TabSheet_ArAdjust, "TabSheet_ArAdjust", "Ar Adjust" } });
    // The left edge at 512 keeps it clear of AxGen_Mainte_org, which stands on the same page from
    // x = 4 to 508.
    PageControl_AdjustItem = pageControl(TabOpticsAdjust, "PageControl_AdjustItem", QRect(512, 4, 480, 420));
    sheets(PageControl_AdjustItem, { { &TabSheet_FocusStigManual, "TabSheet_FocusStigManual", "" },
                                       { &TabSheet_FocusStigAuto, "TabSheet_FocusStigAuto", "" },
                                       { &TabSheet_ApPosManual, "TabSheet_ApPosManual", "" },
                                       { &TabSheet_ApPosAuto, "TabSheet_ApPosAuto", "" },
                                       { &TabSheet_BeamPosManual, "TabSheet_BeamPosManual", "" },
                                       { &TabSheet_BeamPosAuto, "TabSheet_BeamPosAuto", "" },
                                       { &TabSheet_ProbeManual, "TabSheet_ProbeManual", "" },
                                       { &TabSheet_ProbeAuto, "TabSheet_ProbeAuto", "" },
                                       { &TabSheet_AlignerManual, "TabSheet_AlignerManual", "Aligner" },
                                       { &TabSheet_CLSetting, "TabSheet_CLSetting", "Setting" } });
    PageControl_InitAdjust = pageControl(TabInitialAdjust, "PageControl_InitAdjust", QRect(512, 4, 480, 420));
    sheets(PageControl_InitAdjust, { { &TabSheet_UserVIntOffset, "TabSheet_UserVIntOffset", "User Setting" } });
    PageControl_ArAdjustItem = pageControl(TabSheet_ArAdjust, "PageControl_ArAdjustItem", QRect(512, 4, 480, 420));

    PageControl_SEMOptics = pageControl(TabSheet_SEMOptics, "PageControl_SEMOptics", inner);
    sheets(PageControl_SEMOptics, { { &TabSheet_SEMDaily, "TabSheet_SEMDaily", "Daily Adjust " },
                                      { &TabSheet_SEMBase, "TabSheet_SEMBase", "Base Adjust" },
                                      { &TabSheet_SEMBaseASEM, "TabSheet_SEMBaseASEM", "Base Adjust" },
                                      { &TabSheet_SEMInitial, "TabSheet_SEMInitial", "Initial Adjust" } });
    PageControl_SEMAdjustItem
        = pageControl(TabSheet_SEMDaily, "PageControl_SEMAdjustItem", QRect(512, 79, 480, 444));
    PageControl_SEMAdjustItemASEM
        = pageControl(TabSheet_SEMBaseASEM, "PageControl_SEMAdjustItemASEM", QRect(512, 4, 480, 420));

    PageMainteStage = pageControl(TabStage, "PageMainteStage", inner);
    sheets(PageMainteStage, { { &TabStgInit, "TabStgInit", "Init. Data" }, { &TabStgStatus, "TabStgStatus", "Status" },
                                { &TabSheetHolderSetting, "TabSheetHolderSetting", "Holder Setting" } });
    PageControl_GasGunDepoEtch = pageControl(TabGusGunDepoEtch, "PageControl_GasGunDepoEtch", inner);
    sheets(PageControl_GasGunDepoEtch,
        { { &TabSheet_Etch, "TabSheet_Etch", "Etch" }, { &TabSheet_Depo, "TabSheet_Depo", "Depo" } });

    // Registered before any control is made, so that Control finds the parents by a lookup instead
    // of a search when the table's rows ask for them.
    for (TPageControl* p : findChildren<TPageControl*>())
        registerControl(p);
    for (TTabSheet* s : findChildren<TTabSheet*>())
        registerControl(s);
}

void TMainteForm::buildPageContents()
{
    using namespace maintefame;
    // Each parent's controls in the order they are laid out; the parents
    // made by an earlier row serve the later rows.
    struct ParentSpec {
        const char* parent;
        // The y of the first row, chosen to clear what stands at the top of the page.
        // TabOpticsAdjust starts at 520 because AxGen_Mainte_org ends at 508, and TabCassette
        // starts at 240 because ActXVac ends at 228.
        int top;
        std::initializer_list<ControlSpec> controls;
    };
    // A parent that is itself made by this table must be listed after the entry that makes it.
    // PanelRQ5 and GrpStage are made under TabCassette and get their own entries below it. Placed
    // above, they would not be found yet and their controls would be left out without any message.
    const std::initializer_list<ParentSpec> pages = {
        { "TabSecurity", 8,
            { { "DBGridUser", "", kAvailable }, { "KyrBtnBackUp", "System BackUp", kAvailable } } },
        { "TabSheetLoginLog", 8, { { "DBGridLoginLog", "", kAvailable } } },
        { "TabSheetAccessControl", 0, { { "GridAccessCtrl", "", kAvailable } } },
        { "TabIon", 8, { { "PnlIonActBase", "Ion Gun Controller", kAvailable } } },
        { "TabDataRead", 8,
            { { "DirListPc", "", kAvailable }, { "DirListPc2", "", kAvailable }, { "GridIonLIst1", "", kAvailable } } },
        { "TabAna", 8,
            { { "GridIonEvent", "", kAvailable }, { "GridIonEventData", "", kAvailable },
                { "GridIonData3", "", kAvailable }, { "GridIonData31", "", kAvailable } } },
        { "TabSheet_TFEStart", 440,
            { { "StringGrid_TFEMonitor", "", kAvailable }, { "KyrLabel_V8_EBTab", "V8", kAvailable },
                { "KyrBtn_V8Open_EBTab", "Open", kAvailable }, { "KyrBtn_V8Close_EBTab", "Close", kAvailable } } },
        { "TabSheet_TFEService", 8,
            { { "Label_ExtOffsetTitle", "Ext. Offset", kAvailable }, { "Label_ExtOffset", "", kAvailable } } },
        { "TabSheet_ASEM_EHT", 8,
            { { "KyrBtn_ASEMGunStart", "Emission Start", kAvailable }, { "RdGroup_TipType", "Tip Type", kAvailable },
                { "NumEdit_TFETargetFil", "", kAvailable }, { "NumEdit_TFETargetExt", "", kAvailable } } },
        { "TabOpticsAdjust", 520,
            { { "RdGroup_AMApPos", "Aperture Position", kUnavailable }, { "KyrBtn_StartApPos", "Start", kUnavailable },
                { "KyrBtn_StartAligner", "Aligner", kUnavailable },
                { "CkBox_DailyFocusStig", "Focus/Stigma", kUnavailable },
                { "CkBox_DailyBeamPos", "Beam Position", kUnavailable }, { "KyrBtn_ApXLeftL", "<<", kUnavailable },
                { "KyrBtn_ApXRightL", ">>", kUnavailable }, { "KyrBtn_ApYLeftL", "<<", kUnavailable },
                { "KyrBtn_ApYRightL", ">>", kUnavailable },
                { "KyrBtn_OptAdjustSetting", "Setting", kAvailable },
                { "KyrBtn_OpticsDefault", "Default", kUnavailable }, { "KyrBtn_ApPosCall", "Ap. Pos.", kAvailable },
                { "KyrBtn_Abort", "Abort", kAvailable }, { "Label_OLCoarseAdjust", "O.L. Coarse", kAvailable },
                { "KyrBtn_StartOLCoarseAdjust", "Start", kAvailable },
                { "Label_MessOLCoarseAdjust", "", kAvailable }, { "Label_OLSettingDate", "", kAvailable },
                { "CbBox_View", "", kAvailable }, { "CbBox_UFine", "", kAvailable }, { "CbBox_Fine", "", kAvailable },
                { "CbBox_Mid", "", kAvailable }, { "CbBox_Rough", "", kAvailable }, { "CbBox_URough", "", kAvailable },
                { "CbBox_User1", "", kAvailable }, { "CbBox_User2", "", kAvailable }, { "CbBox_User3", "", kAvailable },
                { "CbBox_WideView", "", kAvailable }, { "CbBox_MarkCondName", "", kAvailable },
                { "CbBox_AccUser1", "", kAvailable }, { "CbBox_AccUser2", "", kAvailable },
                { "CbBox_AccUser3", "", kAvailable }, { "SpinEdit_IonPosApNo", "", kAvailable },
                { "SpinEdit_CLSetApNo", "", kAvailable }, { "CbBox_DialTuneMagFIBFocus", "", kAvailable },
                { "CbBox_DialTuneMagFIBStigma", "", kAvailable } } },
        { "TabBaseAdjust", 520, { { "KyrBtn_BaseAdjustSaveAs", "Save As", kUnavailable } } },
        { "TabSheet_SEMBase", 8,
            { { "KyrBtn_Load", "Load", kAvailable }, { "KyrBtn_Save", "Save", kAvailable },
                { "KyrBtn_SaveAs", "Save As", kAvailable }, { "KyrBtn_BaseAdjustTableOpen", "Table", kAvailable } } },
        { "TabSheet_Defocus", 8, { { "CheckBox_UseDefocus", "Use Defocus", kAvailable } } },
        { "TabOpticsCPD", 8, { { "CPDSequencePage", "", kAvailable } } },
        { "TabOpticsSEID", 300, { { "SEIDSequencePage", "", kAvailable } } },
        { "TabSheet_ArAdjust", 520,
            { { "KyrBtn_SaveFCupAr", "Save F.Cup", kAvailable }, { "Label_ArProbeAdjust", "Probe Current", kAvailable },
                { "KyrBtn_Start_ArProbeAdjust", "Start", kUnavailable },
                { "Label_Mess_ArProbeAdjust", "", kAvailable } } },
        { "TabSheet_SEMDaily", 560,
            { { "Panel_SEMFile", "", kAvailable }, { "KyrBtn_SEMSetting", "Setting", kAvailable },
                { "Panel_JeolSEMOptics", "", kAvailable }, { "Panel_ASEMOptics", "", kAvailable },
                { "KyrBtn_Start_SEMProbe", "Probe", kAvailable },
                { "KyrBtn_Start_SEMBeamPosition", "Beam Pos.", kAvailable },
                { "KyrBtn_Start_ASEMProbe", "Probe", kUnavailable }, { "KyrBtn_Start_ASEMBP", "Beam Pos.", kUnavailable },
                { "Panel_DialTuneSEM", "", kAvailable }, { "KyrBtn_SIMSEM_OffsetClear", "Offset Clear", kUnavailable },
                { "KyrBtn_SEMReset", "Reset", kUnavailable }, { "RadioGroup_SEMReset", "", kUnavailable },
                { "KyrBtn_SEMOLClear", "O.L. Clear", kAvailable }, { "CbBox_JSEMAlignIncValue", "", kAvailable },
                { "ComboBox_MagAdjust", "", kAvailable }, { "ComboBox_AFCDEFAdjust", "", kAvailable },
                { "KyrBtn_SEMBeamSizeEdit", "Edit", kUnavailable }, { "StringGrid_SEMBeamSize", "", kAvailable },
                { "KyrBtn_AbortASEM", "Abort", kAvailable }, { "CbBox_AccSEM1", "", kAvailable },
                { "CbBox_AccSEM2", "", kAvailable }, { "CbBox_AccSEM3", "", kAvailable },
                { "CbBox_AccSEM4", "", kAvailable }, { "CbBox_AccSEM5", "", kAvailable },
                { "CbBox_AccSEM6", "", kAvailable }, { "CbBox_IPSEM1", "", kAvailable },
                { "CbBox_IPSEM2", "", kAvailable }, { "CbBox_IPSEM3", "", kAvailable },
                { "CbBox_IPSEM4", "", kAvailable }, { "CbBox_IPSEM5", "", kAvailable },
                { "CbBox_IPSEM6", "", kAvailable } } },
        { "Panel_DialTuneSEM", 8,
            { { "CbBox_DialTuneMagSEMFocus", "", kAvailable }, { "CbBox_DialTuneMagSEMStigma", "", kAvailable } } },
        { "TabSheet_SEMBaseASEM", 440, { { "CbBox_ASEMAlignIncValue", "", kAvailable } } },
        { "TabStgInit", 260,
            { { "StringGrid_StageAddressPreset", "", kAvailable }, { "StgUpdate1", "Update", kUnavailable },
                { "StgUpdate2", "Update", kUnavailable } } },
        { "TabStgStatus", 8, { { "GridStgSts", "", kAvailable } } },
        { "TabSheetHolderSetting", 560, { { "StringGridHRHolder", "", kAvailable } } },
        { "TabSheet_Etch", 8,
            { { "StringGrid_EtchGasList", "", kAvailable }, { "SPB_AddGasData", "Add", kAvailable },
                { "SPB_RemoveEtch", "Remove", kAvailable }, { "SPB_ResetEtch", "Reset", kAvailable },
                { "SPB_GunUpEtch", "Up", kAvailable }, { "SPB_GunDownEtch", "Down", kAvailable },
                { "SPB_GunOpenEtch", "Open", kAvailable }, { "SPB_GunCloseEtch", "Close", kAvailable },
                { "SPB_TempOnEtch", "Temp On", kAvailable }, { "SPB_TempOffEtch", "Temp Off", kAvailable },
                { "SPB_DeGasEtch", "Degas", kAvailable }, { "KyrBtn_MGS3CallEtch", "M.G.S.", kAvailable },
                { "StringGrid_EtchRate", "", kAvailable }, { "SPB_AddMaterial", "Add", kAvailable },
                { "SPB_RemoveMaterialEtch", "Remove", kAvailable }, { "StringGrid_EtchPara", "", kAvailable } } },
        { "TabSheet_Depo", 8,
            { { "StringGrid_DepoGasList", "", kAvailable }, { "Panel_DepoGasGun", "", kAvailable },
                { "KyrBtn_MGS3CallDepo", "M.G.S.", kAvailable }, { "Panel_DepoRate", "", kAvailable },
                { "StringGrid_DepoPara", "", kAvailable } } },
        { "Panel_DepoGasGun", 8,
            { { "SPB_AddGasDataDepo", "Add", kAvailable }, { "SPB_RemoveDepo", "Remove", kAvailable },
                { "SPB_ResetDepo", "Reset", kAvailable }, { "SPB_GunUpDepo", "Up", kAvailable },
                { "SPB_GunDownDepo", "Down", kAvailable }, { "SPB_GunOpenDepo", "Open", kAvailable },
                { "SPB_GunCloseDepo", "Close", kAvailable }, { "SPB_TempOnDepo", "Temp On", kAvailable },
                { "SPB_TempOffDepo", "Temp Off", kAvailable }, { "SPB_DeGasDepo", "Degas", kAvailable } } },
        { "Panel_DepoRate", 8,
            { { "StringGrid_DepoRate", "", kAvailable }, { "SPB_AddSettingDepo", "Add", kAvailable },
                { "SPB_RemoveSettingDepo", "Remove", kAvailable } } },
        { "TabSheet_MGS", 8, { { "Panel_MGSSystem", "", kAvailable }, { "Panel_4CHGun_Operation", "", kAvailable } } },
        { "Panel_MGSSystem", 330,
            { { "GrBox_MGSEvacValve", "Evac Valve", kAvailable }, { "GrBox_MGSValve", "Gas Valve", kAvailable },
                { "KyrBtn_MGSEvac", "Evac", kAvailable }, { "KyrBtn_MGSDegas", "Degas", kAvailable },
                { "GrBox_MGSNozzle", "Nozzle", kAvailable },
                { "KyrLabel_NozzleCount", "0", kAvailable }, { "KyrBtn_NozzleCountReset", "Reset", kAvailable },
                { "CkBox_FlowEdit", "Flow Edit", kUnavailable }, { "KyrBtn_MGSOpenLineA", "Open A", kAvailable },
                { "KyrBtn_MGSOpenLineB", "Open B", kAvailable }, { "KyrBtn_MGSOpenLineC", "Open C", kAvailable },
                { "KyrBtn_MGSOpenLineD", "Open D", kAvailable }, { "KyrBtn_MGSOpenLineE", "Open E", kAvailable },
                { "KyrBtn_MGSCloseLineA", "Close A", kAvailable },
                { "KyrBtn_MGSCloseLineB", "Close B", kAvailable },
                { "KyrBtn_MGSCloseLineC", "Close C", kAvailable },
                { "KyrBtn_MGSCloseLineD", "Close D", kAvailable },
                { "KyrBtn_MGSCloseLineE", "Close E", kAvailable }, { "KyrBtn_MGSA_LineOn", "A", kAvailable },
                { "KyrBtn_MGSB_LineOn", "B", kAvailable }, { "KyrBtn_MGSC_LineOn", "C", kAvailable },
                { "KyrBtn_MGSD_LineOn", "D", kAvailable }, { "KyrBtn_MGSE_LineOn", "E", kAvailable },
                { "Bevel_MGSDegas0", "", kAvailable }, { "Bevel_MGSDegas1", "", kAvailable },
                { "KyrBtn_DegasTimeSave", "Save", kAvailable }, { "KyrLabel_MGSDegas0", "Degas", kAvailable },
                { "KyrLabel_DegasTime", "Degas Time", kAvailable }, { "SpinEdit_DegasTime", "", kAvailable },
                { "KyrLabel_EvacTime", "Evac Time", kAvailable }, { "SpinEdit_EvacTime", "", kAvailable },
                { "KyrLabel_MGSDegas1", "Gas Flow Degas", kAvailable },
                { "KyrLabel_NewDegasFlow1", "Flow 1", kAvailable }, { "SpinEdit_NewDegasFlow1", "", kAvailable },
                { "KyrLabel_NewDegasFlowRate", "Flow Rate", kAvailable }, { "Edit_NewDegasFlowRate", "", kAvailable },
                { "UpDown_NewDegasFlowRate", "", kAvailable },
                { "KyrLabel_NewDegasEvacTime", "Evac Time", kAvailable },
                { "SpinEdit_NewDegasEvacTime", "", kAvailable }, { "KyrLabel_NewDegasFlow2", "Flow 2", kAvailable },
                { "SpinEdit_NewDegasFlow2", "", kAvailable } } },
        { "Panel_4CHGun_Operation", 8,
            { { "GrBox_EvacValve_CH1", "Evac CH1", kAvailable }, { "GrBox_EvacValve_CH2", "Evac CH2", kAvailable },
                { "GrBox_EvacValve_CH3", "Evac CH3", kAvailable }, { "GrBox_EvacValve_CH4", "Evac CH4", kAvailable },
                { "GrBox_MGS2Valve_CH1", "Gas CH1", kAvailable }, { "GrBox_MGS2Valve_CH2", "Gas CH2", kAvailable },
                { "GrBox_MGS2Valve_CH3", "Gas CH3", kAvailable }, { "GrBox_MGS2Valve_CH4", "Gas CH4", kAvailable },
                { "KyrLabel_MGSV1Count", "0", kAvailable }, { "KyrBtn_V1CountReset", "Reset", kAvailable },
                { "KyrLabel_MGSV2Count", "0", kAvailable }, { "KyrBtn_V2CountReset", "Reset", kAvailable },
                { "KyrLabel_MGSV3Count", "0", kAvailable }, { "KyrBtn_V3CountReset", "Reset", kAvailable },
                { "KyrLabel_MGSV4Count", "0", kAvailable }, { "KyrBtn_V4CountReset", "Reset", kAvailable } } },
        { "TabCassette", 240,
            { { "PanelRQ5", "", kAvailable }, { "GroupBox_IRLightPower", "IR Light", kAvailable },
                { "Panel_V6EnableCtrl", "", kAvailable }, { "PnlBaseCstSeq", "", kAvailable },
                { "PnlBaseVacErr", "", kAvailable }, { "GrpVacCtrl2", "", kAvailable }, { "GrpVacCtrl3", "", kAvailable },
                { "GrpStage", "Stage", kAvailable }, { "GrpSample", "Sample", kAvailable },
                { "GroupBox_SE_BakingValve", "SE Baking Valve", kAvailable }, { "LblMain2", "Main", kAvailable },
                { "MainEvac", "Evac", kAvailable }, { "MainVent", "Vent", kAvailable },
                { "LblSub2", "Sub", kAvailable }, { "SubEvac", "Evac", kAvailable }, { "SubVent", "Vent", kAvailable },
                { "LblV52", "V5", kAvailable }, { "V5Close", "Close", kAvailable }, { "V5Open", "Open", kAvailable },
                { "LblV82", "V8", kAvailable }, { "V8Close", "Close", kAvailable }, { "V8Open", "Open", kAvailable },
                { "LblCassette", "Cassette", kAvailable }, { "LblCassette2", "", kAvailable },
                { "LblArm", "Arm", kAvailable }, { "LblArm2", "", kAvailable }, { "LblArm3", "Arm", kAvailable },
                { "ArmUnload", "Unload", kUnavailable }, { "ArmLoad", "Load", kUnavailable },
                { "LblArmErr1", "", kAvailable }, { "ArmErrReset", "Reset", kAvailable },
                { "LblElevator", "Elevator", kAvailable }, { "KyrBtn_ElevatorUpper", "Upper", kAvailable },
                { "KyrBtn_ElevatorLower", "Lower", kAvailable }, { "LblElevatorPos", "", kAvailable },
                { "LblElevatorStatus", "", kAvailable }, { "Label_Degas", "Degas", kAvailable },
                { "KyrBtn_StartDegas", "Start", kAvailable }, { "KyrBtn_GoFCup", "F.Cup", kAvailable } } },
        { "PanelRQ5", 8,
            { { "KyrGroupBoxMainChamber", "Main Chamber", kAvailable },
                { "KyrGroupBoxColumnFIB", "FIB Column", kAvailable },
                { "KyrGroupBoxColumnEB", "EB Column", kAvailable } } },
        { "GrpStage", 20,
            { { "GrpStage1", "", kAvailable }, { "GrpStage2", "", kAvailable }, { "GrpStage4", "", kAvailable },
                { "GrpStage5", "", kAvailable }, { "GrpPos2", "", kAvailable } } },
        { "TabSheet_AutoExec", 8,
            { { "Label_BaseHeight", "Base Height (mm)", kAvailable }, { "EditBaseHeightValue", "", kAvailable },
                { "KyrBtn_BaseHeightSave", "Save", kAvailable } } },
        { "TabSheet_GMF", 8, { { "KyrBtn_GMFSave", "Save", kAvailable } } },
    };
    // The names of the controls there already (those the other page sources
    // made, not all registered yet), gathered in one walk of the window: a
    // search of the window's thousand widgets for each row's name cost as much
    // as making the controls.
    QSet<QString> present;
    const auto addNames = [&present](const QWidget* root) {
        for (const QWidget* w : root->findChildren<QWidget*>())
            if (!w->objectName().isEmpty())
                present.insert(w->objectName());
    };
    addNames(this);
    for (const ParentSpec& p : pages) {
        QWidget* parent = Control(QLatin1String(p.parent));
        if (!parent)
            continue;
        // Works with the parent's size of this moment and knows no fixed controls, so the places
        // it gives are a draft. layOutFlows sets them again when all controls are there.
        Flow flow(parent, p.top);
        for (const ControlSpec& c : p.controls) {
            const QString name = QLatin1String(c.name);
            // A control that another page source has made is kept as it is. It is not marked as
            // flowed either, so the rows later go around it. The registry and the name set are
            // both asked, since some of these controls are not registered yet. The same test drops
            // a name that appears twice in the table.
            if (controls_.value(name) || present.contains(name))
                continue;
            QSize size;
            QWidget* w = makeControl(name, parent, size);
            w->setObjectName(name);
            present.insert(name);
            // A new control may bring named widgets of its own. Adding them keeps the set equal to
            // what a fresh search of the window would find.
            addNames(w);
            w->setGeometry(flow.next(size));
            w->setProperty(kFlowedProperty, true);
            // Set only after a control has really been made here, so a parent whose listed
            // controls all existed already does not take part in the flow.
            parent->setProperty(kFlowTopProperty, p.top);
            if (*c.caption)
                SetCaption(w, QLatin1String(c.caption));
            // The three settings work together: the property makes EnableControl refuse later on,
            // the tooltip tells the user why, and the disabled state holds from the start, before
            // any login has run.
            if (!c.available) {
                w->setProperty(kUnavailableProperty, true);
                w->setToolTip(UnavailableHint());
                w->setEnabled(false);
            }
            // Registering at once lets the following table entries use this control as their
            // parent.
            registerControl(w);
        }
    }
    // The step rows of the SEM daily page: label, start button, message. A
    // row that a column's arrangement leaves at its own place lies below the
    // rows the arrangements move (to 40 ... 200), so that none covers another.
    struct StepRow {
        const char* label;
        const char* button;
        const char* message;
        const char* caption;
        bool available;
    };
    static const StepRow steps[] = {
        { "Label_SEMCLAdjust", "KyrBtn_Start_SEMCLAdjust", "Label_Mess_SEMCLAdjust", "C.L. Adjust", kAvailable },
        { "Label_SEMOLAdjust", "KyrBtn_Start_SEMOLAdjust", "Label_Mess_SEMOLAdjust", "O.L. Adjust", kAvailable },
        { "Label_SEMFOVAdjust", "KyrBtn_Start_SEMFOVAdjust", "Label_Mess_SEMFOVAdjust", "F.O.V. Adjust", kAvailable },
        { "Label_SEMScanRotationAdjust", "KyrBtn_Start_SEMScanRotAdjust", "Label_Mess_SEMScanRotAdjust",
            "Scan Rotation", kAvailable },
        { "Label_SEMMagAdjust", "KyrBtn_Start_SEMMagAdjust", "Label_Mess_SEMMagAdjust", "Mag Adjust", kAvailable },
        { "Label_SEMAFCAdjust", "KyrBtn_Start_SEMAFCAdjust", "Label_Mess_SEMAFCAdjust", "AFC Adjust", kAvailable },
        { "Label_SEMProbeAdjust", "KyrBtn_Start_SEMProbeAdjust", "Label_Mess_SEMProbeAdjust", "Probe Adjust", kAvailable },
        { "Label_ASEMGunApAtAdjust", "KyrBtn_Start_ASEMGunApAtAdjust", "Label_Mess_ASEMGunApAtAdjust",
            "Gun/Ap. Align", kAvailable },
        { "Label_ASEMStigBalanceAdjust", "KyrBtnl_ASEMStigBalanceAdjust", "Label_Mess_ASEMStigBalanceAdjust",
            "Stigma Balance", kUnavailable },
    };
    // The rows go down in steps of 40, so the ninth stands at 40 + 8 * 40 = 360. That is well
    // above 560, where the flowed controls of this page begin. Across, the button runs from 196 to
    // 296 and leaves 8 pixels before the message at 304.
    int top = 40;
    for (const StepRow& r : steps) {
        auto* label = maintenancecontrols::Placed(new TLabel(TabSheet_SEMDaily), r.label, 8, top, 180, 22);
        label->setCaption(QLatin1String(r.caption));
        auto* start = maintenancecontrols::Placed(new TKyrBtn(TabSheet_SEMDaily), r.button, 196, top - 8, 100, 32);
        start->setCaption(QStringLiteral("Start"));
        start->setAllowAllUp(true);
        // The loop further down finds start buttons by _Start in their names.
        // KyrBtnl_ASEMStigBalanceAdjust has no such part and would be missed there, so its group
        // has to be set here.
        start->setGroupIndex(400);
        if (!r.available) {
            start->setProperty(kUnavailableProperty, true);
            start->setToolTip(UnavailableHint());
            start->setEnabled(false);
        }
        auto* message = maintenancecontrols::Placed(new TLabel(TabSheet_SEMDaily), r.message, 304, top, 200, 22);
        // None of the three carries the flowed mark, so layOutFlows leaves them in place and leads
        // the page's rows around them.
        for (QWidget* w : { static_cast<QWidget*>(label), static_cast<QWidget*>(start), static_cast<QWidget*>(message) })
            registerControl(w);
        top += 40;
    }
    AxGen_Mainte_org = maintenancecontrols::Placed(new QWidget(TabOpticsAdjust), "AxGen_Mainte_org", 4, 4, 504, 504);
    registerControl(AxGen_Mainte_org);
    ActXVac = maintenancecontrols::Placed(new TVacuumFormX(TabCassette), "ActXVac", 8, 8, 520, 220);
    registerControl(ActXVac);
    // The entry for TabSheet_ASEM_EHT has to provide these four names in the classes asked for, as
    // the button and the radio group are used right away. The button keeps its group 306: its name
    // contains GunStart but not _Start, so the loop below passes it by.
    KyrBtn_ASEMGunStart = ControlAs<TKyrBtn>("KyrBtn_ASEMGunStart");
    KyrBtn_ASEMGunStart->setAllowAllUp(true);
    KyrBtn_ASEMGunStart->setGroupIndex(306);
    KyrBtn_ASEMGunStart->OnClick = [this](QObject* s) { KyrBtn_ASEMGunStartClick(s); };
    RdGroup_TipType = ControlAs<TRadioGroup>("RdGroup_TipType");
    RdGroup_TipType->setItems({ QStringLiteral("Normal"), QStringLiteral("Long") });
    RdGroup_TipType->setColumns(2);
    NumEdit_TFETargetFil = ControlAs<TNumEdit>("NumEdit_TFETargetFil");
    NumEdit_TFETargetExt = ControlAs<TNumEdit>("NumEdit_TFETargetExt");
    // The adjustment sequences' start buttons hold their state.
    for (QWidget* w : controls_)
        if (auto* b = qobject_cast<TKyrBtn*>(w); b && w->objectName().contains(QLatin1String("_Start")))
            b->setAllowAllUp(true), b->setGroupIndex(400);
    if (auto* b = ControlAs<TKyrBtn>("KyrBtn_OptAdjustSetting")) {
        b->setAllowAllUp(true);
        b->setGroupIndex(307);
        b->OnClick = [this](QObject* s) { KyrBtn_OptAdjustSettingClick(s); };
    }
    if (auto* b = ControlAs<TKyrBtn>("KyrBtn_StartOLCoarseAdjust"))
        b->OnClick = [this](QObject* s) { KyrBtn_StartOLCoarseAdjustClick(s); };
    if (auto* b = ControlAs<TKyrBtn>("KyrBtn_Abort"))
        b->OnClick = [this](QObject* s) { KyrBtn_AbortClick(s); };
    if (auto* b = ControlAs<TKyrBtn>("KyrBtnBackUp"))
        b->OnClick = [this](QObject* s) { KyrBtnBackUpClick(s); };
    if (auto* b = ControlAs<TKyrBtn>("KyrBtn_AbortASEM"))
        b->OnClick = [this](QObject* s) { KyrBtn_AbortASEMClick(s); };
    // The page handlers are set near the end, after the controls of the pages have been made, so a
    // page change during the building above does not call them.
    PageOptics->OnChange = [this](QObject* s) { PageOpticsChange(s); };
    PageMainte->OnChange = [this](QObject* s) { PageMainteChange(s); };
    // An empty host for the main panel of the focus and stigma dialog.
    // PageControl_AdjustItemChange puts that panel in here, so the host is made before the handler
    // is set.
    Panel_FocusStigManual = maintenancecontrols::Placed(new TPanel(TabSheet_FocusStigManual), "Panel_FocusStigManual", 0, 0,
        470, 390);
    PageControl_AdjustItem->OnChange = [this](QObject* s) { PageControl_AdjustItemChange(s); };
    PageControl_SEMOptics->OnChange = [this](QObject* s) { PageControl_SEMOpticsChange(s); };
}

void TMainteForm::moveBuiltControls()
{
    // The controls the page sources made on the window itself, each onto
    // its page; a control keeps its own visibility and place.
    struct Move {
        const char* name;
        const char* page;
    };
    // Some targets are panels or group boxes, such as Panel_SEMFile and GroupBox_IRLightPower, and
    // have to exist by now, which is why this runs after buildPageContents. An entry is passed
    // over when its control or its target is missing.
    static const Move moves[] = {
        { "KyrGroupBoxStageMovingLimit", "TabStgInit" }, { "CkBox_ZWarning", "TabStgInit" },
        { "DBGridMultiStageLimit", "TabSheetHolderSetting" }, { "EditMultiStageLimit", "TabSheetHolderSetting" },
        { "StringGridMultiStageLimit", "TabSheetHolderSetting" },
        { "CheckBox_SRotInProcs", "TabSheetHolderSetting" }, { "NumEdit_SRotJogStep", "TabSheetHolderSetting" },
        { "NumEdit_SRotJogInterval", "TabSheetHolderSetting" }, { "Label_SRotJogStep", "TabSheetHolderSetting" },
        { "Label_SRotJogInterval", "TabSheetHolderSetting" }, { "KyrGroupBox_SEMSource", "TabSheet_ElectronBeam" },
        { "GrBox_TFEStart", "TabSheet_TFEStart" }, { "GrBox_TFESetting", "TabSheet_TFEStart" },
        { "KyrBtn_IRLightOFF", "GroupBox_IRLightPower" }, { "KyrBtn_IRLightON", "GroupBox_IRLightPower" },
        { "Shape_FileName", "Panel_SEMFile" }, { "KyrLabel_FileName", "Panel_SEMFile" },
        { "Shape_ArFileName", "TabSheet_ArAdjust" }, { "KyrLabel_ArFileName", "TabSheet_ArAdjust" },
        { "KyrBtn_ArHVOnArAdjust", "TabSheet_ArAdjust" }, { "KyrBtn_ArModeArAdjust", "TabSheet_ArAdjust" },
        { "KyrBtn_EB", "TabOpticsAdjust" }, { "KyrBtn_FIB", "TabOpticsAdjust" },
        { "GroupBoxEquipState", "TabCassette" }, { "KyrGroupBoxRobotController", "TabCassette" },
        { "Panel_MGSBase", "Panel_MGSSystem" }, { "CheckBoxFialmentOnOff", "TabOpticsEShower" },
        { "DBChartFilaData", "TabOpticsEShower" }, { "DBChartEmiData", "TabOpticsEShower" },
        { "BtnFilaSampling", "TabOpticsEShower" }, { "BtnEmiSampling", "TabOpticsEShower" },
        { "BtnFilaRange", "TabOpticsEShower" }, { "BtnEmiRange", "TabOpticsEShower" },
    };
    for (const Move& m : moves) {
        QWidget* w = findChild<QWidget*>(QLatin1String(m.name));
        QWidget* page = Control(QLatin1String(m.page));
        // Only a control that still lies directly on the window is moved. One that has found
        // another parent stays there, so a second run would change nothing for the controls moved
        // before.
        if (!w || !page || w->parentWidget() != this)
            continue;
        // setParent hides a widget and puts it at the new parent's top left corner, so place and
        // visibility are noted first and set again afterwards. isHidden() is asked instead of
        // isVisible() because the latter is false for every child of a window not yet on screen,
        // and the moved controls would all end up hidden. The same x and y now count from the
        // page's corner.
        const bool shown = !w->isHidden();
        const QRect r = w->geometry();
        w->setParent(page);
        w->setGeometry(r);
        w->setVisible(shown);
        registerControl(w);
    }
    // The rest the page sources made (the SEM condition buttons, the SEID
    // and A-type controls) stay on the pages that show them.
    const auto moveAll = [this](const QStringList& prefixes, QWidget* page) {
        // Looks at direct children of the window only, so what already stands on a page or in a
        // panel is not pulled out of it. findChildren returns a list of its own, which stays valid
        // while the loop changes parents.
        for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w->isWindow())
                continue;
            const QString name = w->objectName();
            for (const QString& p : prefixes)
                if (name.startsWith(p)) {
                    const bool shown = !w->isHidden();
                    const QRect r = w->geometry();
                    w->setParent(page);
                    w->setGeometry(r);
                    w->setVisible(shown);
                    // One fitting prefix is enough; a control matching two of them would otherwise
                    // be moved twice.
                    break;
                }
        }
    };
    // This must come before the loop below, which places only buttons whose parent is now this
    // page. Both kinds of button with the same number get the same place: at a width of 60, number
    // 3 stands at 8 + 2 * 64 = 136.
    moveAll({ QStringLiteral("KyrBtnSem") }, TabSheet_SEMDaily);
    // The SEM condition buttons stand in one row above the page's first step
    // row, clear of its label and start button.
    for (int i = 1; i <= kSemButtons; ++i)
        for (bool aType : { false, true })
            if (TKyrBtn* b = SemButton(this, i, aType); b && b->parentWidget() == TabSheet_SEMDaily)
                b->move(8 + (i - 1) * (b->width() + 4), 6);
    moveAll({ QStringLiteral("ReS"), QStringLiteral("KyrLabVC_"), QStringLiteral("SEID") }, TabOpticsSEID);
    // CbBox_AccSEM1 to CbBox_AccSEM6 are also listed for TabSheet_SEMDaily in buildPageContents.
    // One that stood on the window before was skipped there and moves to this panel now. One that
    // the table made is no direct child of the window and stays on the page.
    moveAll({ QStringLiteral("CbBox_AccSEM"), QStringLiteral("CbBox_ApNoSEM"), QStringLiteral("CkBox_HiCurrentSEM") },
        Control(QStringLiteral("Panel_ASEMOptics")));
    moveAll({ QStringLiteral("CbBox_ASEM_BASE") }, TabSheet_SEMBaseASEM);
    // A last pass for named widgets that no step above has registered. The contains test keeps the
    // existing entry when two widgets share a name, where registerControl alone would replace it.
    for (QWidget* w : findChildren<QWidget*>())
        if (!controls_.contains(w->objectName()))
            registerControl(w);
}

void TMainteForm::createTimers()
{
    // The field is the address of the member that receives the timer, so a single loop can make
    // them all.
    struct TimerSpec {
        TTimer** field;
        const char* name;
        int interval;
        bool enabled;
    };
    // The intervals are in milliseconds. TimerEGunPara alone starts enabled, at five ticks a
    // second; the others are made stopped and tick only after something enables them.
    const TimerSpec timers[] = {
        { &TimerMainte, "TimerMainte", 5000, false },
        { &TimerSamp, "TimerSamp", 500, false },
        { &TimerEGunPara, "TimerEGunPara", 200, true },
        { &Timer_GasGunMoniter, "Timer_GasGunMoniter", 1000, false },
        { &Timer_ApPositionJog, "Timer_ApPositionJog", 1000, false },
        { &Timer_SEMApPositionJog, "Timer_SEMApPositionJog", 1000, false },
        { &Timer_OptAdjust, "Timer_OptAdjust", 100, false },
        { &Timer_SEMOptAdjust, "Timer_SEMOptAdjust", 100, false },
        { &Timer_ArOptAdjust, "Timer_ArOptAdjust", 100, false },
        { &Timer_AlignerJog, "Timer_AlignerJog", 500, false },
        { &Timer_CLJog, "Timer_CLJog", 500, false },
        { &Timer_OLCoarseJog, "Timer_OLCoarseJog", 500, false },
        { &Timer_Degas, "Timer_Degas", 500, false },
        { &Timer_SEMFOVJog, "Timer_SEMFOVJog", 500, false },
        { &Timer_SEMCLJog, "Timer_SEMCLJog", 500, false },
        { &TimerStageLimitSafetyMove, "TimerStageLimitSafetyMove", 500, false },
    };
    for (const TimerSpec& t : timers) {
        // The window is the parent of each timer and deletes it with itself.
        auto* timer = new TTimer(this);
        timer->setObjectName(QLatin1String(t.name));
        timer->setInterval(t.interval);
        timer->setEnabled(t.enabled);
        *t.field = timer;
    }
    // Handlers can be set only after the loop, as the members are filled there. Each one passes
    // the tick on to a method of the window.
    TimerStageLimitSafetyMove->OnTimer = [this] { TimerStageLimitSafetyMoveTimer(); };
    TimerMainte->OnTimer = [this] { TimerMainteTimer(); };
    // On from the start, shown or not: a parameter typed on the neutraliser
    // page reaches the shower at the next tick.
    TimerEGunPara->OnTimer = [this] { TimerEGunParaTimer(); };
    // Timer_Degas gets its handler with the multi-gas page. TimerSamp,
    // Timer_GasGunMoniter and the jog and adjustment timers carry none: no
    // page of this program starts them.
}

void TMainteForm::PageControl_AdjustItemChange(QObject*)
{
    // The dialog may not exist yet, or may have no main panel. There is nothing to host then, and
    // the change of page has no further effect here.
    if (!FocusStigCheckDlg || !FocusStigCheckDlg->Panel_DialogMain)
        return;
    QWidget* panel = FocusStigCheckDlg->Panel_DialogMain;
    // The dialog has one main panel, and it is lent to this page while the manual sheet is in
    // front. On another sheet it is released with a null host, but only if it stands in
    // Panel_FocusStigManual at that moment. Without that test, a change between two other sheets
    // would also call it back from a place where it is shown for another purpose.
    if (PageControl_AdjustItem->ActivePage() == TabSheet_FocusStigManual)
        FocusStigCheckDlg->HostPanel(Panel_FocusStigManual);
    else if (panel->parentWidget() == Panel_FocusStigManual)
        FocusStigCheckDlg->HostPanel(nullptr);
}
