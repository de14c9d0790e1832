// The reduced-area scan of both strips: each strip's button switches it for
// its own screen.

#include <algorithm>

#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/ShellTools.h"
#include "screens/KYRDragLine.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "foundation/windows/ScreenTools.h"
#include "shell/strips/StripLayout.h"
#include "shell/strips/scan/MagRepeat.h"

namespace
{
constexpr uint8_t kScanAreaAction = 4;
constexpr int kReduceScanGroup = 11;
}

void TScreenTools::CreateReduceScanButton(QWidget* page)
{
    SPB_ReduceScan = new TKyrBtn(page);
    SPB_ReduceScan->setObjectName(QStringLiteral("SPB_ReduceScan"));
    SPB_ReduceScan->setCaption(QStringLiteral("Reduce Scan"));
    SPB_ReduceScan->setToolTip(QStringLiteral("Reduce Scan"));
    SPB_ReduceScan->setGroupIndex(kReduceScanGroup);
    // Lets a second click release the button although it belongs to a group; the released state is
    // what switches the reduced scan off.
    SPB_ReduceScan->setAllowAllUp(true);
    SPB_ReduceScan->setGeometry(striplayout::kReduceScanBounds);
    SPB_ReduceScan->OnClick = [this](QObject* s) { SPB_ReduceScanClick(s); };
}

void TScreenTools::SPB_ReduceScanClick(QObject*)
{
    if (!SPB_ReduceScan || !ToolsStarted() || !AppScanControl || !ScreenManager)
        return;
    // The button's state is the request, so it must be set before this handler runs.
    const bool on = SPB_ReduceScan->Down();
    ScreenManager->SetReducedScan(ScreenNumber, on);
    if (on) {
        const bool live = EyeDown();
        // While the image is live the current mouse action stays; otherwise the mouse changes to
        // area selection.
        if (!live && MouseAction != kScanAreaAction)
            SetMouseAction(kScanAreaAction);
    } else {
        magrepeat::ShowIndex(*this);
    }
}

void TScreenTools::SetReduceScanArea(int X1, int Y1, int X2, int Y2)
{
    // A drag may run in either direction, so the corners are sorted. Y is negated first: a drag
    // from 100 to -50 gives top -100 and bottom 50.
    const int left = std::min(X1, X2);
    const int right = std::max(X1, X2);
    // Image Y runs upward, the scan area's downward.
    const int top = std::min(-Y1, -Y2);
    const int bottom = std::max(-Y1, -Y2);
    if (AppDragLine)
        AppDragLine->update();
    // The rectangle is stored before the button's handler turns the reduced scan on, so the scan
    // mode changes with the new area already in place.
    if (ScreenManager)
        ScreenManager->SetScanAreaRect(ScreenNumber, QRect(QPoint(left, top), QPoint(right, bottom)));
    if (!SPB_ReduceScan)
        return;
    SPB_ReduceScan->setDown(true);
    SPB_ReduceScanClick(SPB_ReduceScan);
}

void reducescan::TakeDraggedArea(const QWidget* view, int StartDX, int StartDY, int EndDX, int EndDY)
{
    // With several monitors, a view on monitor 0 belongs to the side panel; without that panel the
    // drag is dropped, not passed to the main window. On a single monitor the main window takes
    // every drag.
    if (MonitorCount() > 1 && MonitorOfWindow(view) == 0) {
        if (Form_KyrMainSub)
            Form_KyrMainSub->StartReduceScanArea(StartDX, StartDY, EndDX, EndDY);
    } else if (Form_KyrMain) {
        Form_KyrMain->SetReduceScanArea(StartDX, StartDY, EndDX, EndDY);
    }
}
