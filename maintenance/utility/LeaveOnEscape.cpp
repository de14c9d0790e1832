#include "maintenance/utility/LeaveOnEscape.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "foundation/controls/PressAndClick.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/ScreenTools.h"
#include "foundation/windows/SideStrip.h"
#include "platform/vcl/Buttons.h"

namespace
{
constexpr const char* kLeaver = "kyrLeaveOnEscape";

// The strip whose application the window is, nullptr when none shows it.
TScreenTools* stripShowing(const QWidget* window)
{
    for (TScreenTools* tools : { MainStripTools(), SideStripTools() })
        if (tools && tools->AppForm == window)
            return tools;
    return nullptr;
}

class EscapeLeaver : public QObject
{
public:
    explicit EscapeLeaver(QWidget* window)
        : QObject(window)
        , window_(window)
    {
        setObjectName(QLatin1String(kLeaver));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window_ || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        TScreenTools* tools = stripShowing(window_);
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
        if (stripShowing(window_) != tools)
            window_->hide();
        return true;
    }

private:
    QWidget* window_;
};
} // namespace

void LeaveOnEscape(QWidget* window)
{
    if (window && !window->findChild<QObject*>(QLatin1String(kLeaver), Qt::FindDirectChildrenOnly))
        new EscapeLeaver(window);
}
