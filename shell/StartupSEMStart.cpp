// The start-up window's SEM start button: it presses the maintenance
// window's source button of the fitted SEM kind and runs its handler.
#include <QLoggingCategory>

#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/MainteApp.h"
#include "platform/base/Exceptions.h"
#include "shell/StartupMainForm.h"
#include "transfer/FormVacuumLog.h"

Q_LOGGING_CATEGORY(lcStartupSem, "kyr.shell.semstart")

namespace
{
constexpr uint8_t kATypeSem = 3;
} // namespace

void TStartupForm::KyrBtn_SEMStartClick(QObject*)
{
    const bool on = KyrBtn_SEMStart->Down();
    if (FormVacuumLog)
        FormVacuumLog->AddEvent(QStringLiteral("SEM ACC"), on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    if (on && !BtnPowerOn->Down()) {
        BtnPowerOn->setDown(true);
        BtnPowerOnClick(BtnPowerOn);
    }
    if (!MainteForm || !KyrCom) {
        qCWarning(lcStartupSem) << "the SEM source is not switched: no maintenance window or instrument link";
        return;
    }
    uint8_t kind = 0;
    try {
        kind = KyrCom->GetSemType();
    } catch (const Exception& e) {
        qCWarning(lcStartupSem) << "the SEM kind cannot be read:" << e.Message();
        return;
    }
    if (kind == kATypeSem) {
        MainteForm->KyrBtn_EHTOn->setDown(on);
        MainteForm->KyrBtn_EHTOnClick(MainteForm->KyrBtn_EHTOn);
        return;
    }
    // The other kinds' acceleration comes with the maintenance window's
    // acceleration button.
    qCWarning(lcStartupSem) << "the SEM acceleration of SEM kind" << kind << "is not switched yet";
}
