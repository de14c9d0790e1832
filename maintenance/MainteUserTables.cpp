// The user table and the login log of the maintenance window.
#include "maintenance/MainteApp.h"

#include <QLoggingCategory>

#include "foundation/config/PasswordHash.h"
#include "platform/base/Exceptions.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

Q_DECLARE_LOGGING_CATEGORY(lcMainte)

namespace
{
const QString kUserTable = QStringLiteral("KyrUser.db");
const QString kLoginLog = QStringLiteral("LoginLog.db");
const QString kPassword = QStringLiteral("Password");

// A salted hash is far longer than the 32 characters a clear password had.
constexpr int kPasswordWidth = 128;

// Clears the old definitions first, because OpenUserTables may define the same table object twice:
// before creating a missing log and again when it makes an unreadable one anew.
void defineLoginLog(Table& t)
{
    TFieldDefs& f = t.FieldDefs();
    f.Clear();
    // RecordLogin appends its values by position, so the order of these four fields must match it.
    // The last two are not required, as they stay null until the logout.
    f.Add(QStringLiteral("UserName"), TFieldType::ftString, 32, true);
    f.Add(QStringLiteral("LoginTime"), TFieldType::ftString, 32, true);
    f.Add(QStringLiteral("LogoutTime"), TFieldType::ftString, 32);
    f.Add(QStringLiteral("PassTime"), TFieldType::ftString, 32);
    t.IndexDefs().Clear();
}

// Rows written before passwords were hashed hold them in clear: each is
// replaced by its hash in one batch, so a failure leaves the table as it was.
void hashClearPasswords(Table& t)
{
    if (t.IsEmpty() || !t.FindField(kPassword))
        return;
    // The loop below runs the cursor to the end of the table; the bookmark brings it back to the
    // row it stood on.
    const int64_t mark = t.Bookmark();
    int converted = 0;
    {
        // The inner scope ends the batch before the cursor is moved back.
        TableBatch batch(t);
        for (t.First(); !t.Eof(); t.Next()) {
            const QString stored = t.FieldByName(kPassword).AsString();
            // This runs each time the table is opened, so a value that is already a hash must be
            // left alone: hashing it again would make the password unusable.
            if (IsPasswordHash(stored))
                continue;
            t.Edit();
            t.FieldByName(kPassword).SetAsString(HashPassword(stored));
            t.Post();
            ++converted;
        }
        batch.Commit();
    }
    t.GotoBookmark(mark);
    if (converted > 0)
        qCInfo(lcMainte) << "the user table's" << converted << "clear passwords were replaced by their hashes";
}
} // namespace

// Builds the fields and indexes from nothing and creates the table. TableUser must be set already,
// and OpenUserTables calls this only when the table does not exist.
void TMainteForm::CreateUserTable()
{
    Table& t = *TableUser;
    TFieldDefs& f = t.FieldDefs();
    f.Clear();
    f.Add(QStringLiteral("UserID"), TFieldType::ftInteger);
    f.Add(QStringLiteral("UserName"), TFieldType::ftString, 32, true);
    f.Add(kPassword, TFieldType::ftString, kPasswordWidth, true);
    f.Add(QStringLiteral("UserLevel"), TFieldType::ftInteger, 0, true);
    f.Add(QStringLiteral("UserImageTableID"), TFieldType::ftInteger);
    for (const char* name : { "UserImageTable", "UserFolderPath", "ProgDataPath", "PosiDataPath", "ImageDataPath" })
        f.Add(QLatin1String(name), TFieldType::ftString, 255);
    TIndexDefs& ix = t.IndexDefs();
    ix.Clear();
    // UserID carries the primary index and, from the loop below, a further one under its own name,
    // as the other three fields do.
    ix.Add(QString(), QStringLiteral("UserID"), ixPrimary);
    for (const char* name : { "UserID", "UserName", "UserLevel", "UserImageTableID" })
        ix.Add(QLatin1String(name), QLatin1String(name));
    t.CreateTable();
}

// May be called again: a table that is already active is left as it is. Each table has its own
// error handling, so a user table that fails to open does not keep the login log from opening.
void TMainteForm::OpenUserTables()
{
    if (!TableUser)
        TableUser = std::make_unique<Table>(QLatin1String(kKyrDataBaseAlias), kUserTable);
    if (!TableUser->Active()) {
        try {
            if (!TableUser->Exists())
                CreateUserTable();
            TableUser->Open();
            hashClearPasswords(*TableUser);
        } catch (const Exception& e) {
            // Nothing is created over a table that exists but cannot be read:
            // the users in it must not be lost.
            qCWarning(lcMainte) << "the user table cannot be opened:" << e.Message();
        } catch (const std::exception& e) {
            qCWarning(lcMainte) << "the user table's passwords cannot be hashed:" << e.what();
        }
    }
    // UserTable only points at what TableUser owns. Active() is asked, not whether the block above
    // succeeded, so a table that opened but whose passwords could not be hashed is still handed
    // out.
    UserTable = TableUser->Active() ? TableUser.get() : nullptr;

    if (!TableLoginLog)
        TableLoginLog = std::make_unique<Table>(QLatin1String(kKyrDataBaseAlias), kLoginLog);
    if (!TableLoginLog->Active()) {
        try {
            if (!TableLoginLog->Exists()) {
                defineLoginLog(*TableLoginLog);
                TableLoginLog->CreateTable();
            }
            TableLoginLog->Open();
        } catch (const Exception& e) {
            // The log is only a record: an unreadable one starts afresh.
            qCWarning(lcMainte) << "the login log cannot be opened and is made anew:" << e.Message();
            // A second failure is only logged. The log then stays inactive, and RecordLogin and
            // RecordLogout return without doing anything.
            try {
                defineLoginLog(*TableLoginLog);
                TableLoginLog->CreateTable();
                TableLoginLog->Open();
            } catch (const Exception& e2) {
                qCWarning(lcMainte) << "the login log cannot be made:" << e2.Message();
            }
        }
    }
}

// Returns the UserID of the row the cursor stands on; level is only checked for its range, 0 to 2.
// The result is -1 for a higher level or when the table is closed or empty.
int32_t TMainteForm::GetUserID(uint8_t level) const
{
    if (level >= 3 || !UserTable || !UserTable->Active() || UserTable->IsEmpty())
        return -1;
    return UserTable->FieldByName(QStringLiteral("UserID")).AsInteger();
}

void TMainteForm::RecordLogin(const QString& userName, const QString& loginTime)
{
    if (!TableLoginLog || !TableLoginLog->Active())
        return;
    Table& t = *TableLoginLog;
    try {
        // Trimming and appending form one batch, so old rows are not given up for a login that
        // could not be added.
        TableBatch batch(t);
        // Deletes from the front until there is room for one more, so the log holds at most
        // kLoginLogRows rows after the append. A loop also brings down a log that was longer than
        // that.
        while (t.RecordCount() >= kLoginLogRows) {
            t.First();
            t.Delete();
        }
        // The name is cut to the 32 characters of its field; the two nulls are the logout and pass
        // times that RecordLogout fills in.
        t.AppendRecord({ userName.left(32), loginTime, NullVariant(), NullVariant() });
        batch.Commit();
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "the login could not be recorded:" << e.Message();
    }
}

void TMainteForm::RecordLogout(const QString& logoutTime, const QString& passTime)
{
    if (!TableLoginLog || !TableLoginLog->Active() || TableLoginLog->IsEmpty())
        return;
    Table& t = *TableLoginLog;
    try {
        // The last row is taken as the login that is now ending, so RecordLogin must have added it
        // before.
        t.Last();
        t.Edit();
        t.FieldByName(QStringLiteral("LogoutTime")).SetAsString(logoutTime);
        t.FieldByName(QStringLiteral("PassTime")).SetAsString(passTime);
        t.Post();
    } catch (const Exception& e) {
        // Drops the half-made edit, so the table does not stay in edit mode for the next call.
        t.Cancel();
        qCWarning(lcMainte) << "the logout could not be recorded:" << e.Message();
    }
}

// Accepts a name that can stand as one part of a path. "anna.k" passes; "../x" fails on its
// leading dot, "a/b" on the slash, and a name of blanks alone is refused. Blanks around other
// characters are allowed, as the trimming serves only the test.
bool TMainteForm::IsSafeUserName(const QString& name)
{
    if (name.trimmed().isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}
