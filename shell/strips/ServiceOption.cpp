// The service window's option page, hidden but for a deliberate Alt + click
// on either strip's Service button.

#include "platform/vcl/Controls.h"
#include "platform/vcl/PageControl.h"
#include "shell/strips/AppSelect.h"

namespace appsel
{

// A plain left click with Alt shows the page; each other click hides it again.
void ServiceMouseUp(TMouseButton button, Qt::KeyboardModifiers shift, QObject* sender)
{
    QWidget* service = AppWindowOf(1, kService);
    auto* option = service ? service->findChild<TTabSheet*>(QStringLiteral("TabSheetOption")) : nullptr;
    if (!option)
        return;
    // The mask drops modifiers such as the keypad's, so the comparison means Alt alone: Alt + Ctrl
    // does not match and hides the page.
    const Qt::KeyboardModifiers keys = shift & (Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier);
    if (button == TMouseButton::mbLeft && keys == Qt::AltModifier) {
        option->setTabVisible(true);
        return;
    }
    // If the page to hide is the active one, TabSheetStage takes over first and OnChange is run
    // for the switch.
    TPageControl* pages = option->PageControl();
    if (pages && pages->ActivePage() == option) {
        if (auto* stage = service->findChild<TTabSheet*>(QStringLiteral("TabSheetStage")))
            pages->setActivePage(stage);
        if (pages->OnChange)
            pages->OnChange(sender);
    }
    option->setTabVisible(false);
}

} // namespace appsel
