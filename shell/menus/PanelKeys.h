#pragma once
// The side panel's buttons that stand for function keys of the main window.

class QObject;

// "PM": shows the main window's position memory, as F7 does.
void ShowPositionMemory(QObject* Sender);
