#pragma once
// The window messages a beam-condition change sends to the window that owns
// the conditions. A message is delivered at once, through the owner's event
// dispatch, as a Windows message sent with SendMessage would be: the owner
// handles TWindowMessage events and looks at Msg.

#include <cstdint>

#include <QEvent>

class QObject;

inline constexpr int WM_USER = 0x0400;
// The condition changed (both parameters 0): the owner refreshes its
// condition buttons from the model.
inline constexpr int kWmConditionChanged = WM_USER + 200; // 0x4C8

class TWindowMessage : public QEvent
{
public:
    TWindowMessage(int msg, intptr_t wParam, intptr_t lParam);
    // The one event type every window message travels under.
    [[nodiscard]] static QEvent::Type EventType();

    int Msg;
    intptr_t WParam;
    intptr_t LParam;
};

// Delivers the message to target now; nothing without a target. Returns
// whether the target's event dispatch handled it.
bool SendWindowMessage(QObject* target, int msg, intptr_t wParam = 0, intptr_t lParam = 0);
