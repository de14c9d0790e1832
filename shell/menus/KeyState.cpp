/*
 * Keeps one set of held key codes for the whole program. An event filter on the application fills
 * and empties it, and the queries only read it, so real keys count only after FollowKeyState has
 * run.
 */
#include "shell/menus/KeyState.h"

#include <set>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

namespace
{

std::set<int>& held()
{
    static std::set<int> keys;
    return keys;
}

class KeyFollower : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Some window systems report a repeating key as releases and presses in turn, which
            // would make a held key seem to be let go. An event seen again at a parent widget does
            // no harm, as the set holds each key once.
            if (!key->isAutoRepeat())
                SetKeyHeld(key->key(), event->type() == QEvent::KeyPress);
        } else if (event->type() == QEvent::ApplicationDeactivate) {
            // Releases made in another program never reach this one.
            held().clear();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void FollowKeyState()
{
    static KeyFollower* follower = nullptr;
    if (follower || !QCoreApplication::instance())
        return;
    follower = new KeyFollower(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(follower);
}

bool IsKeyHeld(int key)
{
    return held().count(key) != 0;
}

void SetKeyHeld(int key, bool held_)
{
    if (held_)
        held().insert(key);
    else
        held().erase(key);
}

bool AltF4Held()
{
    return IsKeyHeld(Qt::Key_Alt) && IsKeyHeld(Qt::Key_F4);
}

bool IsAltF4Close(bool spontaneous)
{
    // With both keys known to be down, even a close that the program itself asked for counts.
    if (AltF4Held())
        return true;
    return spontaneous && (IsKeyHeld(Qt::Key_Alt) || (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier));
}
