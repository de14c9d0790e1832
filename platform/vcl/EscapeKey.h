#pragma once
// A window's answer to an Escape that none of its controls took: the action
// runs and, when it says it took the key, the key goes no further. A window
// has one such answer; a second install keeps the first.

#include <functional>

class QWidget;

void OnEscape(QWidget* window, std::function<bool()> action);
