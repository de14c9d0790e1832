#pragma once

#include <QWidget>

#include "platform/vcl/Buttons.h"

// Whether the speed button of that name on a window is down: the state of a
// window's button read by code that does not hold the window's class.
inline bool SpeedButtonDown(const QWidget* window, const char* name)
{
    if (!window)
        return false;
    const auto* b = window->findChild<TSpeedButton*>(QLatin1String(name));
    return b && b->Down();
}
