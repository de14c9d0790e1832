#include "screens/view/DragActions.h"

#include <cstdlib>

#include "foundation/windows/MainStrip.h"
#include "screens/KYRDragLine.h"
#include "screens/manager/ScreenManager.h"
#include "screens/view/ViewFormParts.h"
#include "foundation/windows/ShellTools.h"

bool dragactions::RunShared(QWidget* window, const TKYRDragLine& line, uint8_t action)
{
    using namespace viewparts;
    if (!ScreenManager)
        return false;
    const int sdx = line.GetStartDX();
    const int sdy = line.GetStartDY();
    const int edx = line.GetEndDX();
    const int edy = line.GetEndDY();
    const bool dragged = std::abs(edx - sdx) >= kClickPixels || std::abs(edy - sdy) >= kClickPixels;
    switch (action) {
    case kStageRotation:
        if (dragged)
            ShowMainStageRotationDialog(line.Angle);
        return true;
    case kScanRotation:
        if (dragged)
            ScreenManager->AddScanRotAngleOfForm(window, line.Angle);
        return true;
    case kScanArea:
        if (dragged)
            reducescan::TakeDraggedArea(window, sdx, sdy, edx, edy);
        return true;
    case kSpot:
        // Upwards on the image is a smaller DAC row. The row goes to the
        // spot's Y and the mode is 0 (a point): handed over as the mode, a
        // row would pick a spot mode by accident.
        ScreenManager->SpotBeamOfForm(window, sdx * ScreenManager->DacStepX + ScreenManager->DacCentreX,
            ScreenManager->DacCentreY - sdy * ScreenManager->DacStepY, 0);
        return true;
    default:
        return false;
    }
}
