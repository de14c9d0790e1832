#pragma once
// The class library's key-press event for any control: the handler sees the
// typed character (Enter as 13); set to 0, the key is consumed and the
// control never sees it. Keys that type no character (arrows, function keys)
// do not reach the handler.

#include <functional>

class QWidget;

using TKeyPressEvent = std::function<void(char& Key)>;

// Installs the handler on the control; it lives as long as the control.
void SetOnKeyPress(QWidget* control, TKeyPressEvent handler);
