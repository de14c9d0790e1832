/*
 * Switches one screen's reduced scan from a button's state and takes its area from two dragged
 * corners. SetArea hands the area to ScreenManager first, then presses the button and goes through
 * Click, so a drag and a press share one switching path.
 */
#include "shell/zoom/ReduceScan.h"

#include <algorithm>

#include "platform/vcl/Buttons.h"
#include "screens/KYRDragLine.h"
#include "screens/manager/ScreenManager.h"
#include "shell/ScreenTools.h"
#include "shell/zoom/MagRepeat.h"

namespace reducescan
{
namespace
{
constexpr uint8_t kScanAreaAction = 4;
}

void Click(TScreenTools& tools, TSpeedButton* button)
{
    if (!button || !tools.ToolsStarted() || !tools.AppScanControl || !ScreenManager)
        return;
    const bool on = button->Down();
    ScreenManager->SetReducedScan(tools.ScreenNumber, on);
    if (on) {
        const bool live = tools.SPB_Eye && tools.SPB_Eye->Down();
        if (!live && tools.MouseAction != kScanAreaAction)
            tools.SetMouseAction(kScanAreaAction);
    } else {
        magrepeat::ShowIndex(tools);
    }
}

void SetArea(TScreenTools& tools, TSpeedButton* button, int X1, int Y1, int X2, int Y2)
{
    const int left = std::min(X1, X2);
    const int right = std::max(X1, X2);
    // Image Y runs upward, the scan area's downward.
    const int top = std::min(-Y1, -Y2);
    // Negating swaps the order: Y1 = 30 and Y2 = -10 give top -30 and bottom 10.
    const int bottom = std::max(-Y1, -Y2);
    if (tools.AppDragLine)
        tools.AppDragLine->update();
    if (ScreenManager)
        ScreenManager->SetScanAreaRect(tools.ScreenNumber, QRect(QPoint(left, top), QPoint(right, bottom)));
    if (!button)
        return;
    // Click reads the button's state, so it must be down before the call.
    button->setDown(true);
    Click(tools, button);
}
} // namespace reducescan
