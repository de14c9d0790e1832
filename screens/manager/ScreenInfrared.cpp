// The chamber's infrared light, switched through the maintenance window's
// two light buttons so that they always show what the chamber has.
#include "foundation/controls/KyrBtn.h"
#include "maintenance/mainte/MainteApp.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/eds/EDSMessage.h"
#include "screens/manager/ScreenManager.h"

void TScreenManager::SwitchInfraredLightOff()
{
    if (!MainteForm || MainteForm->KyrBtn_IRLightOFF->Down())
        return;
    MainteForm->KyrBtn_IRLightOFF->setDown(true);
    MainteForm->KyrBtn_IRLightOFF->Click();
}

void TScreenManager::SwitchInfraredLightOn()
{
    // The infrared light would disturb the EDS analyser's detector.
    const TScanCtrl* fib = GetFibScanCtrl();
    if (!MainteForm || MainteForm->KyrBtn_IRLightON->Down() || (Form_EDSMessage && Form_EDSMessage->Shown) || !fib
        || fib->CurrentIndex == 0)
        return;
    MainteForm->KyrBtn_IRLightON->setDown(true);
    MainteForm->KyrBtn_IRLightON->Click();
}
