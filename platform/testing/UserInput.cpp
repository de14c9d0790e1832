/*
 * Drives Qt widgets by building mouse, wheel, context-menu and key events and handing them to
 * QApplication::sendEvent, which runs the handlers before it returns. Checked clicks and drags
 * first pass through reachable, which scrolls the point into view and returns the widget lying
 * there, and the event then goes to that widget in its own coordinates. Typing clicks first and
 * then sends keys to the inner line edit if there is one. SendClick and SendDoubleClick skip both
 * the check and the final ProcessMessages. Modal windows run through a hook that OnModal installs
 * and ClearModal removes, with the callback kept in one static shared by both.
 */
#include "platform/testing/UserInput.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QWidget>

#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"

namespace userinput
{
namespace
{

// Names a widget for failure messages as window.widget, using the class name where the object name
// is empty. A top-level widget gives its own name alone, and null gives "(none)", so callers need
// no test of their own.
QString describe(QWidget* w)
{
    if (!w)
        return QStringLiteral("(none)");
    QString path = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (QWidget* top = w->window(); top != w)
        path = (top->objectName().isEmpty() ? QString::fromLatin1(top->metaObject()->className()) : top->objectName())
            + QLatin1Char('.') + path;
    return path;
}

// A click on a scroll bar's groove beside its handle, toward the end given
// (+1 the far end): the bar moves a page, as the operator's click moves it.
void clickScrollBarPage(QScrollBar* bar, int toward)
{
    // QScrollBar fills such an option itself only in a protected method, so the fields are copied
    // by hand. The style works out the groove rectangles from them; a range or slider position
    // left out would put the click in the wrong place.
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.upsideDown = bar->invertedAppearance();
    if (bar->orientation() == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    const QRect page = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt,
        toward > 0 ? QStyle::SC_ScrollBarAddPage : QStyle::SC_ScrollBarSubPage, bar);
    // With the handle already at the end asked for, no groove is left on that side. Nothing is
    // sent and the value stays, which scrollIntoView reads as its signal to stop.
    if (page.isEmpty())
        return;
    const QPoint at = page.center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), bar->mapToGlobal(QPointF(at)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    // Holding the press would keep the bar paging on its repeat timer, so the release has to
    // follow at once for a single page.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), bar->mapToGlobal(QPointF(at)), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
    ProcessMessages();
}

// A control on a scrolled page that lies out of view there is brought into
// view as the operator brings it: clicks on the scroll bars beside their
// handles, until the point shows or the page moves no further.
void scrollIntoView(QWidget* w, QPoint at)
{
    // Goes outward from the innermost scroll area, so a nested page is settled before the one
    // around it. isAncestorOf stops at a window boundary: a dialog whose parent sits on a scrolled
    // page is not treated as part of that page.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(p);
        if (!area || !area->isAncestorOf(w))
            continue;
        QWidget* viewport = area->viewport();
        // The position is mapped anew each turn because the last click moved the page. With a
        // viewport 200 wide and a page step of 200, a point at x 500 goes to 300 and then 100,
        // where it shows, if the range allows two full pages. The cap of 100 turns bounds the
        // loop.
        for (int turn = 0; turn < 100; ++turn) {
            const QPoint inView = w->mapTo(viewport, at);
            const QRect r = viewport->rect();
            QScrollBar* bar = nullptr;
            int toward = 0;
            // Horizontal comes first; the vertical bar gets its turn only once x lies within the
            // viewport. QRect's right() and bottom() are the last pixels inside, so the
            // comparisons are strict.
            if (inView.x() < r.left() || inView.x() > r.right()) {
                bar = area->horizontalScrollBar();
                toward = inView.x() < r.left() ? -1 : 1;
            } else if (inView.y() < r.top() || inView.y() > r.bottom()) {
                bar = area->verticalScrollBar();
                toward = inView.y() < r.top() ? -1 : 1;
            }
            if (!bar || !bar->isVisible())
                break;
            const int before = bar->value();
            clickScrollBarPage(bar, toward);
            if (bar->value() == before)
                break;
        }
    }
}

// Where a press at this point of w goes, checked as the operator would see
// it: the widget is shown, enabled and not covered there (on a scrolled page,
// once scrolled into view).
QWidget* reachable(QWidget* w, QPoint at)
{
    // The state checks come before scrolling, so a hidden or disabled widget fails without moving
    // the page. isEnabled is also false when a parent is disabled.
    if (!w) {
        ADD_FAILURE() << "no widget to click";
        return nullptr;
    }
    if (!w->isVisible()) {
        ADD_FAILURE() << describe(w).toStdString() << " is not shown";
        return nullptr;
    }
    if (!w->isEnabled()) {
        ADD_FAILURE() << describe(w).toStdString() << " is disabled";
        return nullptr;
    }
    scrollIntoView(w, at);
    QWidget* hit = WidgetAt(w, at);
    // A child of w counts as w, since a click in the middle of a spin box lands on its line edit.
    // A null hit, for a point outside the window, is no descendant either and is reported as
    // covered by "(none)".
    if (hit != w && !w->isAncestorOf(hit)) {
        ADD_FAILURE() << describe(w).toStdString() << " is covered by " << describe(hit).toStdString();
        return nullptr;
    }
    return hit;
}

// `button` is the one that changed and `held` the state after the event: a press lists its button
// in both, a release has NoButton held, and a move has NoButton changed with the dragging button
// held.
void sendMouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent e(type, QPointF(local), target->mapToGlobal(QPointF(local)), button, held, modifiers);
    QApplication::sendEvent(target, &e);
}

// Press and release at a point of target, twice with the double click's
// press between; stops when a handler took the widget away.
void sendClick(QWidget* target, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool twice)
{
    // QPointer turns null when the widget is destroyed, for example by a press handler that
    // deletes its window. A widget that is merely hidden keeps the guard set and still gets its
    // release.
    QPointer<QWidget> guard(target);
    sendMouse(target, QEvent::MouseButtonPress, at, button, button, modifiers);
    if (guard)
        sendMouse(target, QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
    if (twice && guard) {
        sendMouse(target, QEvent::MouseButtonDblClick, at, button, button, modifiers);
        if (guard)
            sendMouse(target, QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
    }
}

// True means that the events were delivered, not that the widget reacted to them.
bool clickWith(QWidget* w, QPoint at, Qt::MouseButton button, bool twice)
{
    QWidget* hit = reachable(w, at);
    if (!hit)
        return false;
    // StrongFocus and WheelFocus contain the ClickFocus bit and pass this test as well. Focus
    // moves before the press, so the press handler already runs with the focus in place.
    if (hit->focusPolicy() & Qt::ClickFocus)
        hit->setFocus(Qt::MouseFocusReason);
    // `at` is in w's coordinates while the event goes to hit. For a child at (30, 0) in w, the
    // point (40, 8) becomes (10, 8).
    sendClick(hit, hit->mapFrom(w, at), button, Qt::NoModifier, twice);
    ProcessMessages();
    return true;
}

// The widget that takes the typed keys after a click on w.
QWidget* keyTarget(QWidget* w)
{
    // Only an editable combo box has a line edit; any other takes the keys itself. A spin box
    // keeps its lineEdit() protected, hence the search among its children.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        return combo->lineEdit();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        if (QLineEdit* edit = spin->findChild<QLineEdit*>())
            return edit;
    return w;
}

// An edit inserts the event's text, while shortcuts go by key and modifiers. Command keys such as
// Ctrl+A are therefore sent with an empty text.
void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Returned by reference so that OnModal and ClearModal can assign through it. The static keeps the
// callback alive between tests until one of them replaces it.
std::function<bool(QWidget*)>& modalOperator()
{
    static std::function<bool(QWidget*)> op;
    return op;
}

} // namespace

QWidget* Find(QWidget* top, const QString& name)
{
    if (!top)
        return nullptr;
    if (top->objectName() == name && top->isVisible())
        return top;
    // isVisible needs each parent up to the window to be shown as well, so a namesake on an
    // unselected tab page is passed over.
    for (QWidget* w : top->findChildren<QWidget*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// ADD_FAILURE does not end the test, so the caller goes on with nullptr. Click accepts that and
// returns false without a second failure.
QWidget* Get(QWidget* top, const QString& name)
{
    QWidget* w = Find(top, name);
    if (!w)
        ADD_FAILURE() << "no visible \"" << name.toStdString() << "\" in " << describe(top).toStdString();
    return w;
}

QWidget* WidgetAt(QWidget* w, QPoint at)
{
    // The search stays within w's own window; another window lying over it is not noticed. childAt
    // gives null on bare window area, and the window itself is then the answer.
    QWidget* top = w->window();
    const QPoint inTop = w->mapTo(top, at);
    if (!top->rect().contains(inTop))
        return nullptr;
    QWidget* hit = top->childAt(inTop);
    return hit ? hit : top;
}

bool Click(QWidget* w)
{
    // The null test has to come before rect(). For a widget of 80 by 20 the centre is (39, 9).
    return w && ClickAt(w, w->rect().center());
}

bool ClickAt(QWidget* w, QPoint at)
{
    return clickWith(w, at, Qt::LeftButton, false);
}

bool DoubleClickAt(QWidget* w, QPoint at)
{
    return clickWith(w, at, Qt::LeftButton, true);
}

bool RightClickAt(QWidget* w, QPoint at)
{
    return clickWith(w, at, Qt::RightButton, false);
}

bool ContextMenuAt(QWidget* w, QPoint at)
{
    QWidget* hit = reachable(w, at);
    if (!hit)
        return false;
    const QPoint local = hit->mapFrom(w, at);
    QContextMenuEvent e(QContextMenuEvent::Mouse, local, hit->mapToGlobal(local));
    // sendEvent returns when the handler does: a menu opened with popup() is up afterwards for
    // ShownMenu, while one run with exec() holds this call until it closes.
    QApplication::sendEvent(hit, &e);
    ProcessMessages();
    return true;
}

QMenu* ShownMenu()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
            return menu;
    return nullptr;
}

bool ClickMenuItem(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        // The '&' is taken from the item's text and not from the argument, so "&Open" is found as
        // "Open". The first match decides, even when it is disabled and a later item has the same
        // text.
        if (a->isSeparator() || a->text().remove(QLatin1Char('&')) != text)
            continue;
        if (!a->isVisible() || !a->isEnabled()) {
            ADD_FAILURE() << "the menu item \"" << text.toStdString() << "\" is not offered";
            return false;
        }
        return ClickAt(menu, menu->actionGeometry(a).center());
    }
    ADD_FAILURE() << "no menu item \"" << text.toStdString() << "\"";
    return false;
}

bool ClickTab(QWidget* pageControl, const QString& caption)
{
    auto* tabs = qobject_cast<QTabWidget*>(pageControl);
    if (!tabs) {
        ADD_FAILURE() << describe(pageControl).toStdString() << " is no page control";
        return false;
    }
    QTabBar* bar = tabs->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i) || bar->tabText(i).remove(QLatin1Char('&')) != caption)
            continue;
        const QRect r = bar->tabRect(i);
        // A tab past the bar's edge still has a rectangle. In a bar 200 wide, a tab 60 wide
        // starting at x 180 has its centre at 209, so it fails here instead of clicking beside the
        // bar.
        if (!bar->rect().contains(r.center())) {
            ADD_FAILURE() << "the tab \"" << caption.toStdString() << "\" of " << describe(pageControl).toStdString()
                          << " lies outside its tab bar";
            return false;
        }
        return ClickAt(bar, r.center());
    }
    ADD_FAILURE() << "no tab \"" << caption.toStdString() << "\" on " << describe(pageControl).toStdString();
    return false;
}

bool Drag(QWidget* w, QPoint from, QPoint to)
{
    QWidget* hit = reachable(w, from);
    if (!hit)
        return false;
    // The position of w's origin in hit's coordinates; adding it turns a point of w into one of
    // hit. All events go to hit, even when the path leaves it, as a pressed widget keeps the
    // mouse.
    const QPoint offset = hit->mapFrom(w, QPoint(0, 0));
    constexpr int kMoves = 4;
    sendMouse(hit, QEvent::MouseButtonPress, from + offset, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= kMoves; ++i) {
        // From x 10 to x 50 the moves land on 20, 30, 40 and 50, so the last one is already at
        // `to` before the release. Only `from` was checked for reach; `to` may lie outside w.
        const QPoint p = from + (to - from) * i / kMoves;
        sendMouse(hit, QEvent::MouseMove, p + offset, Qt::NoButton, Qt::LeftButton);
    }
    sendMouse(hit, QEvent::MouseButtonRelease, to + offset, Qt::LeftButton, Qt::NoButton);
    ProcessMessages();
    return true;
}

// Sent to w without the reachable check, so w must not be null and may even be covered.
void Wheel(QWidget* w, bool forward)
{
    const QPoint at = w->rect().center();
    QWheelEvent e(QPointF(at), w->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, forward ? 120 : -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    ProcessMessages();
}

void SendClick(QWidget* w, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // (-1, -1) stands for the centre, so that exact point cannot be clicked. Messages the handlers
    // post stay queued until the test processes them.
    sendClick(w, at == QPoint(-1, -1) ? w->rect().center() : at, button, modifiers, false);
}

void SendDoubleClick(QWidget* w, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    sendClick(w, at == QPoint(-1, -1) ? w->rect().center() : at, button, modifiers, true);
}

namespace
{
// Each character of text typed, then Return when `enter`.
void typeKeys(QWidget* target, const QString& text, bool enter)
{
    // '7' becomes Qt::Key_7 and 'a' becomes Qt::Key_A. The text keeps the typed case, and no Shift
    // is sent for capitals.
    for (const QChar c : text)
        sendKey(target, c.isDigit() ? Qt::Key_0 + c.digitValue() : int(c.toUpper().unicode()), Qt::NoModifier,
            QString(c));
    if (enter)
        sendKey(target, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    ProcessMessages();
}
} // namespace

bool Type(QWidget* w, const QString& text, bool enter)
{
    // The click puts the cursor in the edit without selecting its content, so the text is added to
    // what is there. Retype replaces it.
    if (!Click(w))
        return false;
    typeKeys(keyTarget(w), text, enter);
    return true;
}

bool Retype(QWidget* w, const QString& text, bool enter)
{
    if (!Click(w))
        return false;
    QWidget* target = keyTarget(w);
    // Select and delete come before typing, so an empty `text` clears the edit.
    sendKey(target, Qt::Key_A, Qt::ControlModifier, QString());
    sendKey(target, Qt::Key_Delete, Qt::NoModifier, QString());
    typeKeys(target, text, enter);
    return true;
}

void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers)
{
    sendKey(keyTarget(w), key, modifiers, QString());
    ProcessMessages();
}

// Replaces any earlier callback; one callback serves each modal window until it is changed or
// cleared.
void OnModal(std::function<bool(QWidget*)> operate)
{
    modalOperator() = std::move(operate);
    // The hook captures nothing and looks the callback up at each call. ModalResult is reset
    // before the window shows, because a result left from an earlier showing would end the wait at
    // once.
    testenv::dialogs().onModal = [](QWidget* window) {
        // As the dialog service shows a modal window: on screen, its result
        // open until one of its buttons gives one.
        window->setProperty("ModalResult", 0);
        window->show();
        ProcessMessages();
        // A copy is run, so a callback may itself call OnModal or ClearModal without destroying
        // the function being executed.
        const std::function<bool(QWidget*)> op = modalOperator();
        const bool known = op && op(window);
        // An empty callback counts as unknown too. The failure does not shorten the wait below,
        // which takes up to 1200 steps of 50 ms.
        if (!known)
            ADD_FAILURE() << "a modal window nobody expected: " << describe(window).toStdString();
        // Its own buttons end it; a window still open after a minute of the
        // program's time is closed as its close box would.
        for (int waited = 0; waited < 60000 && window->isVisible() && window->property("ModalResult").toInt() == 0;
             waited += 50)
            WaitWithMessages(50);
        window->hide();
        const int result = window->property("ModalResult").toInt();
        // A result of 0 means no button ended the window, whether it timed out or was hidden, and
        // is returned as mrCancel; other values pass through unchanged.
        return result == 0 ? static_cast<int>(mrCancel) : result;
    };
}

// Call this before objects captured by the callback go out of scope, since the static would
// otherwise keep references to them.
void ClearModal()
{
    modalOperator() = nullptr;
    testenv::dialogs().onModal = nullptr;
}

} // namespace userinput
