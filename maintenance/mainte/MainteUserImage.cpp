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

bool NamesAFolder(const QString& value)
{
    return value.contains(QLatin1Char('/')) || value.contains(QLatin1Char('\\'));
}

// The native path of a stored one: a relative path lies under the root; an
// absolute one, as roots that ran before stored it, stays as it is.
QString NativeImageTable(const QString& stored)
{
    return NamesAFolder(stored) ? FromRootRelative(stored) : stored;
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

// An image table under the root is kept relative to it, so that a copied or
// moved root opens its own folder and never the original's; a bare name
// stays as it is.
QString TMainteForm::StoredUserImageTable(const QString& table)
{
    return NamesAFolder(table) ? ToRootRelative(table) : table;
}

void TMainteForm::GetUserImageTable(int32_t userId, QString& name)
{
    name.clear();
    if (!UsableUserTable(UserTable))
        return;
    try {
        const QVariant v = UserTable->Lookup(QStringLiteral("UserID"), { userId }, QStringLiteral("UserImageTable"));
        if (!VarIsNull(v))
            name = NativeImageTable(v.toString().trimmed());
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
        UserTable->FieldByName(QStringLiteral("UserImageTable")).SetAsString(StoredUserImageTable(table));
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
