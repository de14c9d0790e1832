#pragma once
// Esc on a maintenance window: the window has no close box of its own, so
// Esc leaves it as the strip showing it would, by choosing that strip's
// home application (the start-up screen on the main strip, the large view
// on the side panel). The window goes through the strip's own leaving, so
// no worker of it is stopped and nothing it set changes.

class QWidget;

// Installs the Esc handling on the window (once).
void LeaveOnEscape(QWidget* window);
