/*
 * Shows a window, raises it and activates it; null is ignored.
 */
#include "platform/vcl/FrontWindow.h"

#include <QWidget>

void ShowInFront(QWidget* window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}
