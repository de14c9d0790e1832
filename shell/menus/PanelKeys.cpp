#include "shell/menus/PanelKeys.h"

#include "platform/vcl/FrontWindow.h"
#include "stage/PmemPanel.h"

void ShowPositionMemory(QObject*)
{
    // The window belongs to the main window, which makes it at its creation.
    if (PmForm)
        ShowInFront(PmForm);
}
