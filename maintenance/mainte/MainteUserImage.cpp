// The user table's memory of each user's image folders.
#include "foundation/config/HomeFolder.h"
#include "maintenance/mainte/MainteApp.h"

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/db/Table.h"

namespace
{

uint8_t LoggedLevel()
{
    return KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
}

bool UsableUserTable(Table* t)
{
    return t && t->Active() && !t->IsEmpty();
}

} // namespace

void TMainteForm::GetUserImageDataPath(int32_t userId, QString& path)
{
    path = JoinPath(KyrHomeFolder(), QStringLiteral("MainteData"));
    if (LoggedLevel() >= 3 || !UsableUserTable(UserTable))
        return;
    path = JoinPath(KyrHomeFolder(), QStringLiteral("UserData"));
    try {
        const QVariant v = UserTable->Lookup(QStringLiteral("UserID"), { userId }, QStringLiteral("ImageDataPath"));
        if (!VarIsNull(v) && !v.toString().trimmed().isEmpty())
            path = MapWindowsPath(v.toString().trimmed());
    } catch (const Exception&) {
        // A user table without the field keeps the common folder.
    }
}

void TMainteForm::GetUserImageTable(int32_t userId, QString& name)
{
    name.clear();
    if (!UsableUserTable(UserTable))
        return;
    try {
        const QVariant v = UserTable->Lookup(QStringLiteral("UserID"), { userId }, QStringLiteral("UserImageTable"));
        if (!VarIsNull(v))
            name = v.toString();
    } catch (const Exception&) {
    }
}

void TMainteForm::SetUserImageTable(int32_t userId, int32_t folderId, const QString& table)
{
    if (LoggedLevel() >= 3 || !UsableUserTable(UserTable))
        return;
    if (!UserTable->Locate(QStringLiteral("UserID"), userId))
        return;
    UserTable->Edit();
    try {
        UserTable->FieldByName(QStringLiteral("UserImageTableID")).SetAsInteger(folderId);
        UserTable->FieldByName(QStringLiteral("UserImageTable")).SetAsString(table);
        UserTable->Post();
    } catch (...) {
        UserTable->Cancel();
        throw;
    }
}

QString TMainteForm::GetUserProgDataPath(int32_t userId)
{
    const QString common = KyrHomeFolder();
    if (LoggedLevel() >= 3 || !UsableUserTable(UserTable))
        return common;
    try {
        const QVariant v = UserTable->Lookup(QStringLiteral("UserID"), { userId }, QStringLiteral("ProgDataPath"));
        if (!VarIsNull(v) && !v.toString().trimmed().isEmpty())
            return MapWindowsPath(v.toString().trimmed());
    } catch (const Exception&) {
        // A user table without the field keeps the common location.
    }
    return common;
}
