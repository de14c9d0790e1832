#pragma once
// What the single-line and the three-line gas controllers share: the numbers
// of the gas lines, and the time-wait window shown for the length of a line
// sequence.

#include <QString>

#include "foundation/controls/MessageWindows.h"
#include "platform/base/Clock.h"

namespace mgs
{

inline bool IsGasLine(int line)
{
    return line >= 1 && line <= 5;
}

// The shared time-wait window for one sequence; it closes when the sequence
// ends, also when a step throws.
class WaitWindow
{
public:
    WaitWindow(int seconds, const QString& text)
    {
        if (!Form_TimeWaitMessage)
            return;
        Form_TimeWaitMessage->SetWaitTime(seconds);
        Form_TimeWaitMessage->SetMessage(text);
        Form_TimeWaitMessage->SetCancelVisible(false);
        Form_TimeWaitMessage->Show();
        ProcessMessages();
    }
    ~WaitWindow()
    {
        if (Form_TimeWaitMessage)
            Form_TimeWaitMessage->Close();
    }
    WaitWindow(const WaitWindow&) = delete;
    WaitWindow& operator=(const WaitWindow&) = delete;
};

} // namespace mgs
