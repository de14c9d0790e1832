// The security page's "System BackUp": the backup dialog over the
// controller's folders and the common data location.
#include "foundation/config/HomeFolder.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/utility/SystemBkup.h"
#include "platform/vcl/FrontWindow.h"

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
        EnableMainStrip(true);
    };
    setEnabled(false);
    EnableMainStrip(false);
    ShowInFront(FormBkup);
}
