#include "maintenance/utility/LeaveOnEscape.h"

#include <QWidget>

#include "foundation/controls/PressAndClick.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/ScreenTools.h"
#include "foundation/windows/SideStrip.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/EscapeKey.h"

namespace
{
// The strip whose application the window is, nullptr when none shows it.
TScreenTools* stripShowing(const QWidget* window)
{
    for (TScreenTools* tools : { MainStripTools(), SideStripTools() })
        if (tools && tools->AppForm == window)
            return tools;
    return nullptr;
}

// Leaves the window as its strip would; false when no strip shows it.
bool leave(QWidget* window)
{
    TScreenTools* tools = stripShowing(window);
    if (!tools)
        return false;
    if (tools == MainStripTools()) {
        SelectMainApp(TMainApp::Startup);
    } else {
        auto* strip = dynamic_cast<QWidget*>(tools);
        auto* home = strip ? strip->findChild<TSpeedButton*>(QStringLiteral("SPB_Image")) : nullptr;
        if (!home)
            return false;
        PressAndClick(*home);
    }
    // Left by its strip, the window is put away (hidden, not closed: its
    // workers go on).
    if (stripShowing(window) != tools)
        window->hide();
    return true;
}
} // namespace

void LeaveOnEscape(QWidget* window)
{
    if (window)
        OnEscape(window, [window] { return leave(window); });
}
