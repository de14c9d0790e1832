/*
 * Looks at the last row of the maintenance window's login log and passes the two texts to
 * RecordLogout only if its logout time is still blank.
 */
#include "shell/strips/LogoutRecord.h"

#include <QLoggingCategory>

#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Exceptions.h"
#include "platform/db/Table.h"

Q_LOGGING_CATEGORY(lcLogoutRecord, "kyr.shell.logout")

bool RecordLogoutOnce(const QString& logoutTime, const QString& passTime)
{
    if (!MainteForm || !MainteForm->TableLoginLog || !MainteForm->TableLoginLog->Active()
        || MainteForm->TableLoginLog->IsEmpty())
        return false;
    Table& t = *MainteForm->TableLoginLog;
    try {
        t.Last();
        // A field holding only spaces counts as not written.
        if (!t.FieldByName(QStringLiteral("LogoutTime")).AsString().trimmed().isEmpty())
            return false;
    } catch (const Exception& e) {
        qCWarning(lcLogoutRecord) << "the login log could not be read:" << e.Message();
        return false;
    }
    // Outside the try block, so an Exception raised while writing reaches the caller.
    MainteForm->RecordLogout(logoutTime, passTime);
    return true;
}
