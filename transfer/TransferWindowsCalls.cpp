// The transfer windows' operations that lower units call (declared in
// foundation/windows/TransferWindows.h).
#include "foundation/windows/TransferWindows.h"

#include <QString>

#include "transfer/vacuum/FormVacuumLog.h"

void ShowVacuumLog()
{
    if (FormVacuumLog)
        FormVacuumLog->show();
}

bool VacuumLogAddAlarm(const QString& item)
{
    if (!FormVacuumLog)
        return false;
    (void)FormVacuumLog->AddAlarm(item, QString());
    return true;
}
