#include "platform/vcl/KeyPress.h"

#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace
{
class KeyPressFilter : public QObject
{
public:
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
        auto* key = static_cast<QKeyEvent*>(event);
        char ch = 0;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            ch = 13;
        else if (!key->text().isEmpty() && key->text().front().unicode() < 0x80)
            ch = static_cast<char>(key->text().front().unicode());
        else
            return false; // arrows, function keys and the like are no characters
        handler_(ch);
        return ch == 0;
    }

private:
    TKeyPressEvent handler_;
};
} // namespace

void SetOnKeyPress(QWidget* control, TKeyPressEvent handler)
{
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
