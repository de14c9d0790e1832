// The start-up window's SEM start button.
#include <QLoggingCategory>

#include "foundation/controls/KyrBtn.h"
#include "shell/StartupMainForm.h"
#include "transfer/FormVacuumLog.h"

Q_LOGGING_CATEGORY(lcStartupSem, "kyr.shell.semstart")

void TStartupForm::KyrBtn_SEMStartClick(QObject*)
{
    const bool on = KyrBtn_SEMStart->Down();
    if (FormVacuumLog)
        FormVacuumLog->AddEvent(QStringLiteral("SEM ACC"), on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    if (on && !BtnPowerOn->Down()) {
        BtnPowerOn->setDown(true);
        BtnPowerOnClick(BtnPowerOn);
    }
    qCWarning(lcStartupSem) << "the SEM acceleration is not switched: the maintenance window's acceleration buttons are"
                               " not there yet";
}
