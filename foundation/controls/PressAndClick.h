#pragma once
// An owner's operation that starts what its latching button starts does it
// as the operator's press would: the button goes down, then its click runs,
// so the window shows what was done and the handler sees the button down.

#include "platform/vcl/Buttons.h"

inline void PressAndClick(TSpeedButton& button)
{
    button.setDown(true);
    button.Click();
}
