// The processing view's injector monitor: it follows a commanded nozzle
// move until the nozzle reports the position (at most 20 s), keeps the two
// buttons on the nozzle's reported position while idle, and shows heater
// trouble on the gas panel.
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "transfer/gas/GasGunData.h"

namespace factoryformgasmonitor
{

constexpr TColor kAppWorkSpace = clSystemColor | 12;
// A nozzle that has not arrived after this many whole seconds is in trouble.
constexpr int64_t kMoveLimitSeconds = 20;

} // namespace factoryformgasmonitor

void TFactoryForm::Timer_GasGunMonitTimer()
{
    namespace c = factoryformgasmonitor;
    TGasGunData* gas = CurrentGas;
    if (!gas)
        return;
    Timer_GasGunMonit->setEnabled(false);
    if (GetHardState() == 0 && KyrCom) {
        const bool trouble = !KyrCom->GetGasTempPower() || KyrCom->IsGasTempReady() == 0;
        const TColor colour = trouble ? clRed : c::kAppWorkSpace;
        if (Panel_GasGunBase->Color() != colour) {
            Panel_GasGunBase->setColor(colour);
            Panel_GasGunBase->setToolTip(trouble ? QStringLiteral("Gas Injector Temperature Error") : QString());
        }
    }
    const bool down = gas->IsGunDown();
    if (GasGunMonitorTag == 0) {
        Timer_GasGunMonit->setInterval(1000);
        SPB_GGUp->setEnabled(true);
        SPB_GGDown->setEnabled(true);
        if (down && !SPB_GGDown->Down()) {
            CbBox_GasSelect->setEnabled(false);
            SPB_GGDown->setDown(true);
        } else if (!down && !SPB_GGUp->Down()) {
            CbBox_GasSelect->setEnabled(true);
            SPB_GGUp->setDown(true);
        }
        FGasGunPhase = 0;
    } else if (FGasGunPhase == 0) {
        (GasGunMonitorTag == 1 ? SPB_GGUp : SPB_GGDown)->setEnabled(false);
        FGasGunMoveStart = GetTickCount();
        FGasGunPhase = 1;
        Timer_GasGunMonit->setInterval(200);
    } else {
        // A nozzle still on its way is neither down nor up: "not down" is
        // no arrival at the top.
        const bool arrived = GasGunMonitorTag == 1 ? down : gas->IsGunUp();
        if (arrived) {
            CbBox_GasSelect->setEnabled(!down);
            GasGunMonitorTag = 0;
        } else if ((GetTickCount() - FGasGunMoveStart) / 1000 > c::kMoveLimitSeconds) {
            if (FStartMode != 2)
                MessageDlg(QStringLiteral("Gas Injector Trouble"), TMsgDlgType::mtError, mbOK);
            GasGunMonitorTag = 0;
        }
    }
    Timer_GasGunMonit->setEnabled(true);
}
