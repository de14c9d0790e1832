// The security page's "System BackUp": the backup dialog over the
// controller's folders and the common data location.
#include "foundation/config/HomeFolder.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/utility/SystemBkup.h"
#include "shell/KyrMainForm.h"

void TMainteForm::KyrBtnBackUpClick(QObject*)
{
    if (!FormBkup)
        return;
    TSystemBkup& engine = *FormBkup->SystemBkup;
    engine.SetHost(KyrCom ? KyrCom->GetIpAddress() : QString());
    engine.SetRemoteRoot(QStringLiteral("/h0/kyr_v4/data/"));
    engine.SetLocalRoot(KyrHomeFolder());
    engine.SetIniFile(QStringLiteral("SystemBkup.ini"));
    FormBkup->CloseCallback = [this] {
        setEnabled(true);
        if (Form_KyrMain)
            Form_KyrMain->setEnabled(true);
    };
    setEnabled(false);
    if (Form_KyrMain)
        Form_KyrMain->setEnabled(false);
    FormBkup->Show();
}
