// The start-up window's power button: the column supplies switched on by the
// service window's "Auto" choices, the ion condition's aperture selected and
// watched under the condition-change overlay, and all switched off again.
#include <QLoggingCategory>

#include "columns/ar/ArAdjForm.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ServiceConstants.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Clock.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/ioncondition/OverlayMessage.h"
#include "screens/manager/ScreenManager.h"
#include "shell/startup/StartupMainForm.h"
#include "transfer/gas/GasService.h"
#include "transfer/TransferPaths.h"

Q_LOGGING_CATEGORY(lcStartupPower, "kyr.shell.power")

void TStartupForm::createPowerButton()
{
    BtnPowerOn = new TKyrBtn(this);
    BtnPowerOn->setObjectName(QStringLiteral("BtnPowerOn"));
    BtnPowerOn->setCaption(QStringLiteral("Power ON"));
    BtnPowerOn->setGroupIndex(2);
    BtnPowerOn->setAllowAllUp(true);
    BtnPowerOn->move(856, 96);
    BtnPowerOn->OnClick = [this](QObject* s) { BtnPowerOnClick(s); };
}

void TStartupForm::BtnPowerOnClick(QObject*)
{
    if (!KyrCom) {
        qCWarning(lcStartupPower) << "no instrument link: the column power is not switched";
        return;
    }
    TKyrCom& k = *KyrCom;
    // The status timer must not fight the button while the commands go out;
    // it enables the button again once the hardware agrees.
    TimerMonitor->setEnabled(false);
    BtnPowerOn->StartBlink();
    BtnPowerOn->setEnabled(false);
    try {
        if (BtnPowerOn->Down()) {
            // The service window's modes; before it exists, the same reading of its file.
            servicewindow::SwitchOnAutoUnits(
                k, servicewindow::PowerRecoverModes());
            if (TransferOption(QStringLiteral("JSEM"))) {
                k.SetJSemCL2Power(true);
                k.SetJSemACLPower(true);
                k.SetJSemVIntPower(true);
            }
            if (TransferOption(QStringLiteral("Ar Ion Gun")) && FormArAdj)
                FormArAdj->RestoreArOptics();
            TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
            TScanData* condition = ion ? ion->GetCurrentCondition() : nullptr;
            if (condition) {
                k.SelectAperture(condition->GetApTableNo());
                if (Form_OverlayMessage) {
                    Form_OverlayMessage->StartWatch(0);
                    (void)Form_OverlayMessage->ShowModal();
                }
            }
        } else {
            // The ion gun stays on while its beam is on.
            if (!ActiveIonCtrlX1->BeamON())
                k.IonGunPowerOff();
            k.IAUPowerOff();
            k.CLPowerOff();
            k.PMT1PowerOff();
            k.SED1PowerOff();
            k.CPDPowerOff();
            k.SED2PowerOff();
            k.EGunPowerOff();
            k.GasTempPowerOff();
            k.SEIDPowerOff();
            if (TransferOption(QStringLiteral("JSEM"))) {
                k.SetJSemCL2Power(false);
                k.SetJSemACLPower(false);
                k.SetJSemVIntPower(false);
            }
            if (TransferOption(QStringLiteral("Ar Ion Gun")) && FormArAdj)
                FormArAdj->ZeroArOptics();
        }
    } catch (const Exception& e) {
        qCWarning(lcStartupPower) << "column power not switched:" << e.Message();
    }
    TimerMonitor->setEnabled(true);
}
