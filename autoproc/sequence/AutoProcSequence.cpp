#include "autoproc/sequence/AutoProcSequence.h"

#include <cmath>

#include <QLoggingCategory>

#include "foundation/controls/KyrBtn.h"
#include "platform/base/Clock.h"
#include "process_view/FactoryForm.h"
#include "process_view/ProcessViewAccess.h"
#include "transfer/GasGunData.h"

Q_LOGGING_CATEGORY(lcAutoProcSeq, "kyr.autoproc.sequence")

void TAutoProcSequence::Wait(double seconds)
{
    const auto slices = static_cast<int64_t>(std::lround(seconds * 10.0));
    if (slices >= 1) {
        for (int64_t i = 0; i < slices; ++i) {
            Sleep(100);
            ProcessMessages();
        }
        return;
    }
    Sleep(static_cast<int64_t>(std::lround(seconds * 1000.0)));
    ProcessMessages();
}

TGasGunData* TAutoProcSequence::currentGas()
{
    return ProcessViewCurrentGas();
}

int32_t TAutoProcSequence::StepGasGunUp()
{
    GasGunMoved = false;
    TGasGunData* gas = currentGas();
    if (!gas || !gas->IsGunDown())
        return 1;
    // PENDING(TAutoProcSequence): log Action "GasGun UP" once the automatic-processing log exists.
    qCInfo(lcAutoProcSeq) << "GasGun UP";
    GasGunMoved = true;
    if (FactoryForm) {
        FactoryForm->GasGunMonitorTag = 2;
        FactoryForm->SPB_GGUp->setDown(true);
        FactoryForm->SPB_GGUpClick(FactoryForm->SPB_GGUp);
    } else {
        // No process view to press: its button's work on the same gas item.
        gas->SetGunDown(false);
    }
    return 1;
}

int32_t TAutoProcSequence::StepWaitGasGunUp()
{
    if (!GasGunMoved)
        return 1;
    // Not down is not yet up: a stuck injector must end in the time-out.
    TGasGunData* gas = currentGas();
    if (gas && !gas->IsGunUp())
        return 0;
    qCInfo(lcAutoProcSeq) << "Completed GasGun UP";
    return 1;
}
