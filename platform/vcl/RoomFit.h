#pragma once
// A window of controls placed at absolute positions kept inside a room
// smaller than its design (an application window on one strip of a screen
// too narrow for two): its controls stand on a page of the design size inside
// a scroll area that fills the window, and the window takes the room's size,
// so that every control stays reachable by scrolling and nothing of the
// window reaches past the room.

#include <QSize>

class QWidget;

// Fits the window into a room of that size. A window whose design fits the
// room keeps its design size; once fitted, it follows the room it is given
// next, back to its design size where the room holds it. Controls the window
// took on since (direct children) move onto the page as well.
void FitWindowToRoom(QWidget* window, QSize room);
// The window's design size (its size before it was first fitted).
[[nodiscard]] QSize DesignSizeOf(const QWidget* window);
// A window whose controls of first use stand at its right: a room narrower
// than its design shows that side until the operator scrolls.
void ShowRightSideFirst(QWidget* window);
