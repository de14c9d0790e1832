#pragma once

#include "foundation/controls/KyrBtn.h"

// A blinking button that shows a sequence running: when the sequence ends the
// button stops blinking, and when it fails or stops the button also comes up.
// A missing button is left alone.
inline void StopKyrBtnBlink(TKyrBtn* b)
{
    if (b && b->Blinking())
        b->StopBlink();
}

inline void ReleaseKyrBtn(TKyrBtn* b)
{
    if (!b)
        return;
    if (b->Down())
        b->setDown(false);
    StopKyrBtnBlink(b);
}
