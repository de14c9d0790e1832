// The maintenance window's charge neutraliser: the electron shower switched
// for an ion probe current, and its electron-gun filament.
#include <QLoggingCategory>

#include "foundation/link/KyrCom.h"
#include "shell/StartupMainForm.h"
#include "maintenance/MainteApp.h"
#include "platform/instrument/OleError.h"
#include "platform/vcl/StdCtrls.h"

Q_LOGGING_CATEGORY(lcMainteEShower, "kyr.maintenance.eshower")

namespace
{
constexpr int32_t kShowerOff = 0;
constexpr int32_t kShowerOn = 1;

// Runs call on the link in KyrCom and does nothing when there is none. An EOleError is logged with
// what as its opening words and goes no further, so a failing link does not throw into a click
// handler; other exceptions pass through.
template <typename Call> void onLink(const char* what, Call call)
{
    if (!KyrCom)
        return;
    try {
        call(*KyrCom);
    } catch (const EOleError& e) {
        qCWarning(lcMainteEShower) << what << e.Message();
    }
}
} // namespace

void TMainteForm::createEShowerControls()
{
    CheckBoxFialmentOnOff = new TCheckBox(QStringLiteral("Filament On/Off"), this);
    CheckBoxFialmentOnOff->setObjectName(QStringLiteral("CheckBoxFialmentOnOff"));
    CheckBoxFialmentOnOff->setGeometry(8, 660, 140, 20);
    CheckBoxFialmentOnOff->OnClick = [this](QObject* s) { CheckBoxFialmentOnOffClick(s); };
}

void TMainteForm::EShowerOn(double probeCurrent)
{
    onLink("the charge neutraliser could not be switched on:", [probeCurrent](TKyrCom& k) {
        // The set value goes out before the mode, so the shower is switched on with the new
        // current already set. If this call throws, the mode is not sent.
        k.SetEShowerSetValue(probeCurrent);
        k.SetEShowerMode(kShowerOn);
    });
}

void TMainteForm::EShowerOff()
{
    onLink("the charge neutraliser could not be switched off:", [](TKyrCom& k) { k.SetEShowerMode(kShowerOff); });
}

void TMainteForm::CheckBoxFialmentOnOffClick(QObject*)
{
    // The state is read once and captured by value; true powers the gun on, false powers it off.
    const bool on = CheckBoxFialmentOnOff->Checked();
    onLink("the neutraliser's filament could not be switched:", [on](TKyrCom& k) {
        if (on)
            k.EGunPowerOn();
        else
            k.EGunPowerOff();
    });
}
