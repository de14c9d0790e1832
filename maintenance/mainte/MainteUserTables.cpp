// The user table and the login log of the maintenance window.
#include "foundation/config/HomeFolder.h"
#include "foundation/config/ImageStoreValues.h"
#include "maintenance/mainte/MainteApp.h"

#include <set>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QScopeGuard>

#include "foundation/config/DBFieldCtrl.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/PasswordHash.h"
#include "foundation/config/ShellCalls.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/windows/MainStrip.h"
#include "maintenance/mainte/TableRebuildBeside.h"
#include "maintenance/mainte/UserPasswordBatch.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/base/StopSignals.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableExclusive.h"
#include "platform/db/TableOpenOrMake.h"

Q_DECLARE_LOGGING_CATEGORY(lcMainte)

namespace
{
const QString kUserTable = QStringLiteral("KyrUser.db");
const QString kLoginLog = QStringLiteral("LoginLog.db");
const QString kPassword = QStringLiteral("Password");

// A salted hash is far longer than the 32 characters a clear password had.
constexpr int kPasswordWidth = 128;

void defineLoginLog(Table& t)
{
    TFieldDefs& f = t.FieldDefs();
    f.Clear();
    f.Add(QStringLiteral("UserName"), TFieldType::ftString, 32, true);
    f.Add(QStringLiteral("LoginTime"), TFieldType::ftString, 32, true);
    f.Add(QStringLiteral("LogoutTime"), TFieldType::ftString, 32);
    f.Add(QStringLiteral("PassTime"), TFieldType::ftString, 32);
    t.IndexDefs().Clear();
}

const QString kEGunCondition = QStringLiteral("EGunCondition.db");

void defineEGunCondition(Table& t)
{
    TFieldDefs& f = t.FieldDefs();
    f.Clear();
    f.Add(QStringLiteral("ID"), TFieldType::ftInteger, 0, true);
    f.Add(QStringLiteral("Condition"), TFieldType::ftString, 32, true);
    f.Add(QStringLiteral("ShiftX"), TFieldType::ftFloat);
    f.Add(QStringLiteral("ShiftY"), TFieldType::ftFloat);
    t.IndexDefs().Clear();
    t.IndexDefs().Add(QString(), QStringLiteral("ID"), ixPrimary);
}

// The standard conditions: all five in an empty table; an older table with
// only the detector conditions gets the sampling mode, unless a row already
// holds its number (a second row 5 would break the key).
void fillEGunConditions(Table& t)
{
    if (!t.Active())
        return;
    static const char* const kConditions[] = { "GasGun:Up  Detec:Elec", "GasGun:Dn  Detec:Elec",
        "GasGun:Up  Detec:Ion", "GasGun:Dn  Detec:Ion", "Sampling Mode" };
    try {
        const int rows = t.RecordCount();
        if (rows >= 5 || (rows > 0 && t.Locate(QStringLiteral("ID"), 5)))
            return;
        TableBatch batch(t);
        for (int id = rows == 0 ? 1 : 5; id <= 5; ++id)
            t.AppendRecord({ id, QLatin1String(kConditions[id - 1]), NullVariant(), NullVariant() });
        batch.Commit();
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "the standard electron-shower conditions cannot be added:" << e.Message();
    }
}

void defineUserTable(Table& t)
{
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
    ix.Add(QString(), QStringLiteral("UserID"), ixPrimary);
    for (const char* name : { "UserID", "UserName", "UserLevel", "UserImageTableID" })
        ix.Add(QLatin1String(name), QLatin1String(name));
}

constexpr int kUserColumns = 10;

QStringList userColumnNames()
{
    return { QStringLiteral("UserID"), QStringLiteral("UserName"), kPassword, QStringLiteral("UserLevel"),
        QStringLiteral("UserImageTableID"), QStringLiteral("UserImageTable"), QStringLiteral("UserFolderPath"),
        QStringLiteral("ProgDataPath"), QStringLiteral("PosiDataPath"), QStringLiteral("ImageDataPath") };
}

bool hasPrimaryIndex(Table& t)
{
    const TIndexDefs& ix = t.IndexDefs();
    for (int i = 0; i < ix.Count(); ++i)
        if (ix[i].Name.isEmpty() || (ix[i].Options & ixPrimary))
            return true;
    return false;
}

bool hasUserIdFirst(Table& t)
{
    return t.FieldCount() > 0 && t.Fields(0).FieldName().compare(QStringLiteral("UserID"), Qt::CaseInsensitive) == 0;
}

} // namespace

void TMainteForm::CreateUserTable()
{
    defineUserTable(*TableUser);
    TableUser->CreateTable();
}

void TMainteForm::OpenUserTables()
{
    SelectApTable(5);
    // A damaged table of the 30 kV apertures is never taken as empty nor
    // made afresh over its rows: the start says which file and why.
    if (!ApTableFault.isEmpty())
        MessageDlg(QStringLiteral("The aperture table \"%1.db\" cannot be read: %2\n"
                                  "It is left as it is until it is repaired.")
                       .arg(ApTableName(5), ApTableFault),
            TMsgDlgType::mtError, mbOK);
    if (!TableUser)
        TableUser = std::make_unique<Table>(QLatin1String(kKyrDataBaseAlias), kUserTable);
    if (!TableUser->Active()) {
        bool opened = false;
        try {
            if (!TableUser->Exists())
                CreateUserTable();
            TableUser->Open();
            opened = true;
            UserTableFault.clear();
        } catch (const Exception& e) {
            // Nothing is created over a table that exists but cannot be read:
            // the users in it must not be lost. Nobody logs in with a user's
            // password until it is repaired; the operator is told which file
            // and why.
            UserTableFault = e.Message();
            qCWarning(lcMainte) << "the user table cannot be opened:" << e.Message();
            MessageDlg(QStringLiteral("The user table \"%1\" cannot be read: %2\n"
                                      "Nobody can log in with a user's password until it is repaired.")
                           .arg(kUserTable, e.Message()),
                TMsgDlgType::mtError, mbOK);
        }
        if (opened) {
            try {
                if (!hasUserIdFirst(*TableUser))
                    RebuildUserTable();
                if (TableUser->Active() && !TableUser->FindField(QStringLiteral("ProgDataPath")))
                    addUserPathColumns();
            } catch (const Exception& e) {
                // The table stays as it was, with every user.
                qCWarning(lcMainte) << "the user table's layout cannot be brought up to date:" << e.Message();
                MessageDlg(QStringLiteral("The user table \"%1\" cannot be brought up to date: %2\n"
                                          "It is kept as it is.")
                               .arg(kUserTable, e.Message()),
                    TMsgDlgType::mtWarning, mbOK);
            }
        }
    }
    if (TableUser->Active()) {
        try {
            AddUserIndexes();
            // Rows written in clear are hashed at the start, the splash
            // telling how far; a stop leaves the rest for the next start.
            const userpasswords::BatchResult batch = userpasswords::HashClearPasswords(
                *TableUser,
                [](int written, int total) {
                    if (ShellCalls().ShowStartProgress)
                        ShellCalls().ShowStartProgress(
                            QStringLiteral("Initializing... Login Data (password %1 of %2 hashed)").arg(written).arg(total));
                },
                [] { return StopRequested(); });
            if (batch.written > 0)
                qCInfo(lcMainte) << "the user table's" << batch.written << "of" << batch.total
                                 << "clear passwords were replaced by their hashes";
        } catch (const Exception& e) {
            qCWarning(lcMainte) << "the user table's indexes cannot be added:" << e.Message();
        } catch (const std::exception& e) {
            qCWarning(lcMainte) << "the user table's passwords cannot be hashed:" << e.what();
        }
    }
    UserTable = TableUser->Active() ? TableUser.get() : nullptr;

    if (!TableLoginLog)
        TableLoginLog = std::make_unique<Table>(QLatin1String(kKyrDataBaseAlias), kLoginLog);
    // An unreadable log or condition table is moved aside as "<name>.bad"
    // with a message before a fresh one starts.
    if (!TableLoginLog->Active() && !OpenOrMakeTable(*TableLoginLog, defineLoginLog))
        qCWarning(lcMainte) << "the login log cannot be opened or made";

    if (!TableEGunCondition)
        TableEGunCondition = std::make_unique<Table>(QLatin1String(kKyrDataBaseAlias), kEGunCondition);
    if (!TableEGunCondition->Active() && !OpenOrMakeTable(*TableEGunCondition, defineEGunCondition))
        qCWarning(lcMainte) << "the electron-shower condition table cannot be opened or made";
    fillEGunConditions(*TableEGunCondition);
    OpenHolderTable();
}

void TMainteForm::AddUserIndexes()
{
    Table& t = *TableUser;
    if (!t.Exists())
        return;
    // The primary index on "UserID" first. The table engine makes a primary
    // index only with a table, so a table without one is carried whole into
    // a fresh one that has it; rows whose identifiers clash keep the old
    // table as it is, working by the secondary index.
    if (t.Active() && !hasPrimaryIndex(t) && t.FieldCount() == kUserColumns) {
        try {
            const std::vector<QVariantList> rows = t.ReadRecords(userColumnNames());
            tablerebuild::ReplaceTableBeside(t, defineUserTable, [&](Table& fresh) {
                TableBatch batch(fresh);
                for (const QVariantList& row : rows)
                    fresh.AppendRecord(row);
                batch.Commit();
            });
            t.Open();
            qCInfo(lcMainte) << "the user table got its primary index";
        } catch (const Exception& e) {
            qCWarning(lcMainte) << "the user table keeps working without its primary index:" << e.Message();
            if (!t.Active())
                t.Open();
        }
    }
    WithTableExclusive(t, [&] {
        for (const char* name : { "UserID", "UserName", "UserLevel", "UserImageTableID" }) {
            if (t.FindField(QLatin1String(name)))
                t.AddIndex({ QLatin1String(name), QLatin1String(name), 0 });
        }
    });
}

void TMainteForm::RebuildUserTable()
{
    struct Saved {
        QString name;
        QString password;
        QString level;
    };
    std::vector<Saved> users;
    Table& t = *TableUser;
    ShowWaitMessage(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto done = qScopeGuard([] {
        QApplication::restoreOverrideCursor();
        ShowWaitMessage(false);
        ProcessMessages();
    });
    if (t.Active() && !t.IsEmpty()) {
        const auto text = [&t](const char* name) {
            const TField* f = t.FindField(QLatin1String(name));
            return f ? f->AsString() : QString();
        };
        for (t.First(); !t.Eof(); t.Next())
            users.push_back({ text("UserName"), text("Password"), text("UserLevel") });
    }
    // The old table stays in place, with every user, until the new one is
    // complete; only then does the new file take its name. The paths are
    // kept relative to the root, as every writer of the table keeps them; one
    // that does not fit its field stops the rebuild with the old table there.
    const QString home = KyrHomeFolder();
    const QString imageTable = appvalues::ImageTable();
    std::vector<QString> folders;
    // A rebuild that fails leaves the old table open as it was, so that its
    // users still log in.
    auto reopenOld = qScopeGuard([&t]() noexcept {
        try {
            if (!t.Active())
                t.Open();
        } catch (const Exception& e) {
            qCWarning(lcMainte) << "the user table cannot be opened again:" << e.Message();
        }
    });
    tablerebuild::ReplaceTableBeside(t, defineUserTable, [&](Table& fresh) {
        const auto stored = [&fresh](const char* field, const QString& path) {
            return StoredUserPath(fresh, QLatin1String(field), path);
        };
        const QString storedTable = stored("UserImageTable", imageTable);
        const QString storedHome = stored("ProgDataPath", home);
        std::set<int32_t> ids;
        TableBatch batch(fresh);
        for (const Saved& u : users) {
            int32_t id = NewUserID();
            const QString folder = MakeUserFolder(u.name);
            const QString storedFolder = stored("UserFolderPath", folder);
            while (ids.count(id))
                id = NewUserID();
            ids.insert(id);
            // A password still in clear is hashed with the others of the
            // start, off the GUI thread, right after the rebuild.
            fresh.AppendRecord({ id, u.name, u.password, u.level.toInt(), 0, storedTable, storedFolder, storedHome,
                storedFolder, storedFolder });
            folders.push_back(folder);
            tablerebuild::ReportStep(static_cast<int>(ids.size()));
        }
        batch.Commit();
    });
    reopenOld.dismiss();
    t.Open();
    AddUserIndexes();
    // The position memos are copies; a user whose copy fails keeps the row.
    for (const QString& folder : folders) {
        if (!folder.isEmpty())
            BackupMainPositionMemory(folder);
    }
    qCInfo(lcMainte) << "the user table was rebuilt with" << users.size() << "users";
}

void TMainteForm::FillUserDataPaths()
{
    Table& t = *TableUser;
    if (!t.Active() || t.IsEmpty())
        return;
    // The user's folder as this root reads it (an absolute one stored by an
    // earlier run included) is stored relative to the root. A path that does
    // not fit its field raises, and the batch gives back every row written.
    const QString storedHome = StoredUserPath(t, QStringLiteral("ProgDataPath"), KyrHomeFolder());
    TableBatch batch(t);
    for (t.First(); !t.Eof(); t.Next()) {
        const QString folder = NativeUserPath(t.FieldByName(QStringLiteral("UserFolderPath")).AsString().trimmed());
        QString storedFolder;
        for (const char* field : { "PosiDataPath", "ImageDataPath" })
            storedFolder = StoredUserPath(t, QLatin1String(field), folder);
        t.Edit();
        t.FieldByName(QStringLiteral("ProgDataPath")).SetAsString(storedHome);
        t.FieldByName(QStringLiteral("PosiDataPath")).SetAsString(storedFolder);
        t.FieldByName(QStringLiteral("ImageDataPath")).SetAsString(storedFolder);
        t.Post();
    }
    batch.Commit();
}

int32_t TMainteForm::NewUserID()
{
    return static_cast<int32_t>(QRandomGenerator::global()->bounded(2147483647));
}

bool TMainteForm::IsUserIDUnused(int32_t id)
{
    Table& t = *TableUser;
    if (!t.Active() || t.IsEmpty())
        return true;
    return !t.Locate(QStringLiteral("UserID"), id);
}

QString TMainteForm::MakeUserFolder(const QString& name)
{
    if (!IsSafeUserName(name)) {
        qCWarning(lcMainte) << "no folder is made for a user name that would name another place";
        return {};
    }
    const QString folder = JoinPath(JoinPath(KyrHomeFolder(), QStringLiteral("UserData")), name);
    if (!QDir().mkpath(folder))
        qCWarning(lcMainte) << "the user folder cannot be made:" << folder;
    return folder;
}

void TMainteForm::addUserPathColumns()
{
    ShowWaitMessage(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto done = qScopeGuard([] {
        QApplication::restoreOverrideCursor();
        ShowWaitMessage(false);
        ProcessMessages();
    });
    TDBFieldCtrl fields;
    for (const char* name : { "ProgDataPath", "PosiDataPath", "ImageDataPath" })
        fields.AddField(*TableUser, QLatin1String(name), bde::fldZSTRING, 0, 255);
    TableUser->Open();
    FillUserDataPaths();
    qCInfo(lcMainte) << "the user table got its data path columns";
}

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
        TableBatch batch(t);
        while (t.RecordCount() >= kLoginLogRows) {
            t.First();
            t.Delete();
        }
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
        t.Last();
        t.Edit();
        t.FieldByName(QStringLiteral("LogoutTime")).SetAsString(logoutTime);
        t.FieldByName(QStringLiteral("PassTime")).SetAsString(passTime);
        t.Post();
    } catch (const Exception& e) {
        t.Cancel();
        qCWarning(lcMainte) << "the logout could not be recorded:" << e.Message();
    }
}

bool TMainteForm::IsSafeUserName(const QString& name)
{
    return ::IsSafeUserName(name);
}
