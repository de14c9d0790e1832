#pragma once

#include <QLatin1String>
#include <QRect>
#include <QWidget>

// The control of that name on a window, made (on parent, or on the window when
// parent is null) when the window has none yet; made tells which. Lets a
// window's parts be installed again without doubling their controls.
template <typename T> T* EnsureChild(QWidget* window, QWidget* parent, const char* name, bool& made)
{
    made = false;
    if (T* existing = window->findChild<T*>(QLatin1String(name)))
        return existing;
    made = true;
    T* control = new T(parent ? parent : window);
    control->setObjectName(QLatin1String(name));
    return control;
}

// A new control on parent, named and placed: how the hand-built windows lay
// out their children.
template <typename T> T* MakeControl(QWidget* parent, const char* name, const QRect& bounds)
{
    T* control = new T(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(bounds);
    return control;
}
