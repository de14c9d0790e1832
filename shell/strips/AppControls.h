#pragma once
// Controls of the strips and application windows, found by name: a window
// of an area not made in this configuration simply has none.

#include <QWidget>

#include "platform/vcl/Buttons.h"

namespace appsel
{

template <typename T> T* control(QWidget* window, const char* name)
{
    return window ? window->findChild<T*>(QLatin1String(name)) : nullptr;
}

inline bool down(const TSpeedButton* b)
{
    return b && b->Down();
}

} // namespace appsel
