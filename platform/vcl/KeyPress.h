#pragma once
// The platform's key-press event for any control: the handler sees the
// typed character (Enter as 13); set to 0, the key is consumed and the
// control never sees it. Keys that type no character (arrows, function keys)
// do not reach the handler.

#include <functional>

class QKeyEvent;
class QObject;
class QWidget;

using TKeyPressEvent = std::function<void(char& Key)>;

// The character a key types, as a local keyboard gives it: Return and Enter
// 13, Escape 27, Backspace 8, Tab 9, else the event's first character when it
// is ASCII; 0 for keys that type none. A remote viewer's key events name the
// key but may carry no text, so the keys that edit and answer come from the
// key code.
char KeyCharOf(const QKeyEvent& key);

// Installs the handler on the control; it lives as long as the control.
void SetOnKeyPress(QWidget* control, TKeyPressEvent handler);

// A control whose own key-down handler takes Enter (a box that applies what
// was typed) sees the key before its window's key preview, as in the
// platform, where the window's key-press handler comes after the control's
// key-down. The preview leaves such a control's Enter to it and acts after.
void MarkKeyDownFirst(QWidget* control);
bool IsKeyDownFirst(const QObject* control);
