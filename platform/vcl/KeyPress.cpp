/*
 * Passes key presses on a control to a handler as characters, by way of an event filter. The
 * handler's answer decides whether the event goes on to the control. A separate dynamic property
 * marks controls that take their keys first.
 */
#include "platform/vcl/KeyPress.h"

#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace
{
class KeyPressFilter : public QObject
{
public:
    // As the filter's parent, the control deletes it.
    KeyPressFilter(QWidget* control, TKeyPressEvent handler)
        : QObject(control)
        , handler_(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        char ch = KeyCharOf(*static_cast<QKeyEvent*>(event));
        if (ch == 0)
            return false; // arrows, function keys and the like are no characters
        handler_(ch);
        // Only a zero has an effect; another character written to ch does not alter the event.
        return ch == 0;
    }

private:
    TKeyPressEvent handler_;
};
} // namespace

char KeyCharOf(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    default:
        break;
    }
    const QString text = key.text();
    // A typed é (0xE9) gives 0, so the filter lets it through without calling the handler.
    if (!text.isEmpty() && text.front().unicode() < 0x80)
        return static_cast<char>(text.front().unicode());
    return 0;
}

void SetOnKeyPress(QWidget* control, TKeyPressEvent handler)
{
    // A further call adds another filter, and Qt runs the newest first.
    control->installEventFilter(new KeyPressFilter(control, std::move(handler)));
}

namespace
{
constexpr char kKeyDownFirst[] = "kyrKeyDownFirst";
} // namespace

void MarkKeyDownFirst(QWidget* control)
{
    control->setProperty(kKeyDownFirst, true);
}

bool IsKeyDownFirst(const QObject* control)
{
    return control && control->property(kKeyDownFirst).toBool();
}
