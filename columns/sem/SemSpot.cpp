/*
 * Carries one switch through the link, the active image window and the probe button; steps whose
 * global is null are left out, but probeSet itself is used unchecked and must exist.
 */
#include "columns/sem/SemSpot.h"

#include <QWidget>

#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "screens/manager/ScreenManager.h"

void SwitchSemSpot(bool on, QWidget* probeSet)
{
    if (KyrCom)
        KyrCom->SetSpotMode(on ? kWordTrue : kWordFalse);
    QWidget* form = ScreenManager ? ScreenManager->GetActiveImageForm() : nullptr;
    if (ScreenManager) {
        ScreenManager->SetSpotButtonOfForm(form, on);
        if (on)
            ScreenManager->SpotBeamOfForm(form, ScreenManager->DacCentreX, ScreenManager->DacCentreY, 0);
    }
    probeSet->setEnabled(on);
    if (ScreenManager)
        ScreenManager->ClickSpotButtonOfForm(form);
}
