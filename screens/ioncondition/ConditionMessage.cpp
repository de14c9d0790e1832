/*
 * Wraps a message number and its two parameters in a Qt event and hands it straight to the
 * target's event dispatch.
 */
#include "screens/ioncondition/ConditionMessage.h"

#include <QCoreApplication>

TWindowMessage::TWindowMessage(int msg, intptr_t wParam, intptr_t lParam)
    : QEvent(EventType())
    , Msg(msg)
    , WParam(wParam)
    , LParam(lParam)
{
}

QEvent::Type TWindowMessage::EventType()
{
    // Registered once, on first use; a new registration per call would leave sender and handler
    // with different types.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool SendWindowMessage(QObject* target, int msg, intptr_t wParam, intptr_t lParam)
{
    if (!target)
        return false;
    TWindowMessage message(msg, wParam, lParam);
    return QCoreApplication::sendEvent(target, &message);
}
