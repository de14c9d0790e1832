#pragma once
// The operator's hands: mouse clicks, drags, wheel turns and keys sent as
// input events to the widgets of the program's windows, found by their
// object names, and a modal window answered through its own controls. A
// click lands on whatever lies at the point, as a mouse's would: a control
// hidden under another or disabled is not reached, and the helpers say so.
// Below them, for tests of one window that is not laid out as on screen,
// clicks delivered straight to a widget.

#include <functional>

#include <QPoint>
#include <Qt>
#include <QString>

class QMenu;
class QWidget;

namespace userinput
{

// The visible widget of this object name under top (top included); nullptr
// when there is none. Several visible ones: the first in creation order.
QWidget* Find(QWidget* top, const QString& name);
// The same, failing the test when it is not there.
QWidget* Get(QWidget* top, const QString& name);

// The widget that a mouse at this point of w would reach, or nullptr when
// the point lies outside every visible window.
QWidget* WidgetAt(QWidget* w, QPoint at);

// A left click at the centre of w (or at `at`), on what lies there; false,
// with the reason as a test failure, when w is hidden, disabled or covered.
bool Click(QWidget* w);
bool ClickAt(QWidget* w, QPoint at);
bool DoubleClickAt(QWidget* w, QPoint at);
bool RightClickAt(QWidget* w, QPoint at);
// A click on the tab of this caption of a page control (a QTabWidget),
// where the tab bar shows it.
bool ClickTab(QWidget* pageControl, const QString& caption);
// The context menu asked for at a point of w, as the right mouse button or
// the menu key asks for it; ShownMenu is the popup menu then shown.
bool ContextMenuAt(QWidget* w, QPoint at);
QMenu* ShownMenu();
// A click on the item of this text (its '&' marks aside) of a shown menu.
bool ClickMenuItem(QMenu* menu, const QString& text);
// A left-button drag from one point of w to another, in a few moves.
bool Drag(QWidget* w, QPoint from, QPoint to);
// One wheel notch (forward: away from the operator) over the centre of w.
void Wheel(QWidget* w, bool forward);

// For a test of a window that is not laid out as on screen: the press and
// release of a click (a double click adds its second press and release)
// delivered to w itself at `at` (its centre without one), shown or not, as
// the window system would deliver them. No check that an operator could
// reach it.
void SendClick(QWidget* w, QPoint at = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void SendDoubleClick(QWidget* w, QPoint at = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Keys to the widget that has the keyboard focus after a click on w: each
// character of text typed, then Return when `enter`.
bool Type(QWidget* w, const QString& text, bool enter = false);
// Select all and type over: what an operator does to replace an edit's text.
bool Retype(QWidget* w, const QString& text, bool enter = false);
// One key (Qt::Key_...) with modifiers, to w as it has the focus.
void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Answers modal windows through their controls: while a modal window is
// open, `operate` gets it (shown, as on screen) and works its controls;
// the window's own buttons end it. A modal window that `operate` leaves
// open, or one it does not know (it returns false), is closed as the
// window's close box would close it.
void OnModal(std::function<bool(QWidget*)> operate);
void ClearModal();

} // namespace userinput
