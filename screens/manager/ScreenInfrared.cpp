// The chamber's infrared light, switched through the maintenance window's
// two light buttons so that they always show what the chamber has.
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/eds/EDSMessage.h"
#include "screens/manager/ScreenManager.h"

void TScreenManager::SwitchInfraredLightOff()
{
    if (!maintewindow::InfraredLightOff().value_or(true))
        maintewindow::SwitchInfraredLight(false);
}

void TScreenManager::SwitchInfraredLightOn()
{
    // The infrared light would disturb the EDS analyser's detector.
    const TScanCtrl* fib = GetFibScanCtrl();
    if (maintewindow::InfraredLightOn().value_or(true) || (Form_EDSMessage && Form_EDSMessage->Shown) || !fib
        || fib->CurrentIndex == 0)
        return;
    maintewindow::SwitchInfraredLight(true);
}
