#pragma once
// Shows or enables a control the layout may not have made.

#include <QWidget>

namespace showlayout
{

inline void showIf(QWidget* w, bool on)
{
    if (w)
        w->setVisible(on);
}

inline void enableIf(QWidget* w, bool on)
{
    if (w)
        w->setEnabled(on);
}

} // namespace showlayout
