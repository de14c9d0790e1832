// The user table's memory of each user's folders, kept relative to the root.
#include "foundation/config/HomeFolder.h"
#include "maintenance/mainte/MainteApp.h"

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Dialogs.h"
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

// The row's path in `field` as a native one; empty without a row or a value.
QString RowPathOf(Table& users, int32_t userId, const QString& field)
{
    const QVariant v = users.Lookup(QStringLiteral("UserID"), { userId }, field);
    return VarIsNull(v) ? QString() : TMainteForm::NativeUserPath(v.toString().trimmed());
}

} // namespace

QString TMainteForm::StoredUserPath(const QString& path)
{
    if (!NamesAFolder(path))
        return path;
    const QString stored = ToRootRelative(path);
    // A place right in the root keeps a "./" so that it is never read back
    // as a bare name.
    if (stored == QLatin1String("."))
        return QStringLiteral("./");
    return NamesAFolder(stored) ? stored : QStringLiteral("./") + stored;
}

QString TMainteForm::StoredUserPath(Table& users, const QString& field, const QString& path)
{
    const QString stored = StoredUserPath(path);
    const int limit = users.FieldByName(field).Size();
    if (limit > 0 && stored.size() > limit)
        throw Exception(
            QStringLiteral("The user table's \"%1\" would hold %2 characters, more than its limit of %3: %4")
                .arg(field)
                .arg(stored.size())
                .arg(limit)
                .arg(stored));
    return stored;
}

QString TMainteForm::NativeUserPath(const QString& stored)
{
    return NamesAFolder(stored) ? FromRootRelative(stored) : stored;
}

void TMainteForm::GetUserImageDataPath(int32_t userId, QString& path)
{
    path = JoinPath(KyrHomeFolder(), QStringLiteral("MainteData"));
    if (LoggedLevel() >= 3 || !UsableUserTable(UserTable))
        return;
    path = JoinPath(KyrHomeFolder(), QStringLiteral("UserData"));
    try {
        const QString stored = RowPathOf(*UserTable, userId, QStringLiteral("ImageDataPath"));
        if (!stored.isEmpty())
            path = stored;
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
        name = RowPathOf(*UserTable, userId, QStringLiteral("UserImageTable"));
    } catch (const Exception&) {
    }
}

void TMainteForm::SetUserImageTable(int32_t userId, int32_t folderId, const QString& table)
{
    if (LoggedLevel() >= 3 || !UsableUserTable(UserTable))
        return;
    if (!UserTable->Locate(QStringLiteral("UserID"), userId))
        return;
    // A table whose stored form does not fit is not remembered (the folder
    // itself is open); the operator is told why.
    QString stored;
    try {
        stored = StoredUserPath(*UserTable, QStringLiteral("UserImageTable"), table);
    } catch (const Exception& e) {
        MessageDlg(
            QStringLiteral("The folder is not remembered for the user: ") + e.Message(), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    UserTable->Edit();
    try {
        UserTable->FieldByName(QStringLiteral("UserImageTableID")).SetAsInteger(folderId);
        UserTable->FieldByName(QStringLiteral("UserImageTable")).SetAsString(stored);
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
        const QString stored = RowPathOf(*UserTable, userId, QStringLiteral("ProgDataPath"));
        if (!stored.isEmpty())
            return stored;
    } catch (const Exception&) {
        // A user table without the field keeps the common location.
    }
    return common;
}
