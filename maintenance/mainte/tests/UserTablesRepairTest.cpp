// What the maintenance window does with tables it finds damaged, and a user
// table rebuild that is killed before it ends.
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "maintenance/mainte/TableRebuildBeside.h"
#include "platform/db/Database.h"
#include "platform/testing/TestEnv.h"
#include "shell/login/tests/LoginFixture.h"

namespace userrepairtest
{

// Compared byte for byte later on, to show that a damaged file was kept and not written over.
const QByteArray kJunk = "this file holds no table at all\n";

class UserTablesRepairTest : public LoginTest
{
protected:
    static QString dbFile(const char* name) { return QDir(KyrDataBaseFolder()).filePath(QLatin1String(name)); }
    // Void because the ASSERT macros return from the function they stand in. Truncating matters:
    // the tail of a longer old table would otherwise stay behind the junk.
    static void writeJunk(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(kJunk), kJunk.size());
    }
    // Puts a user table of the old layout (no "UserID") with Alice and Bob in
    // place of the open one, without opening it again.
    static void writeOldUserTable()
    {
        users().Close();
        Table old(QLatin1String(kKyrDataBaseAlias), QStringLiteral("KyrUser.db"));
        old.FieldDefs().Add(QStringLiteral("UserName"), TFieldType::ftString, 32, true);
        old.FieldDefs().Add(QStringLiteral("Password"), TFieldType::ftString, 128, true);
        old.FieldDefs().Add(QStringLiteral("UserLevel"), TFieldType::ftInteger, 0, true);
        old.CreateTable();
        old.Open();
        // One password is already a hash and the other is in clear, so a rebuild has to deal with
        // both kinds.
        old.AppendRecord({ QStringLiteral("Alice"), HashPassword(QStringLiteral("alpha")), 1 });
        old.AppendRecord({ QStringLiteral("Bob"), QStringLiteral("bravo"), 2 });
    }
    // The names in the user table file as it is on the disk, in row order.
    static QStringList namesOnDisk()
    {
        // A table object of its own, so the names come from the file and not from what the window
        // holds open.
        Table t(QLatin1String(kKyrDataBaseAlias), QStringLiteral("KyrUser.db"));
        t.Open();
        QStringList names;
        for (t.First(); !t.Eof(); t.Next())
            names << t.FieldByName(QStringLiteral("UserName")).AsString();
        return names;
    }
};

// Rebuilds the user table of the database folder given and is killed at the
// step given (a count of users carried, or -1: just before the rename).
int g_killAtStep = 0;
// Runs in a child process, since the kill would otherwise end the tests too. It takes the folder
// and the step as arguments and calls the rebuild directly, without the window's usual opening of
// the tables.
KYR_TEST_HELPER(rebuild_users_killed)
{
    SetKyrDataBaseFolder(args.value(0));
    g_killAtStep = args.value(1).toInt();
    // The hook has to be set before the rebuild begins. Leaving through _Exit runs no destructors
    // or exit handlers, so nothing gets tidied up, just as in a real kill.
    tablerebuild::SetStepHook([](int carried) {
        if (carried == g_killAtStep)
            std::_Exit(9);
    });
    TMainteForm form;
    form.TableUser = std::make_unique<Table>(QLatin1String(kKyrDataBaseAlias), QStringLiteral("KyrUser.db"));
    form.TableUser->Open();
    form.RebuildUserTable();
    // Reached only if the step never came; the parent expects 9 and so fails on this 0.
    return 0;
}

TEST_F(UserTablesRepairTest, ARebuildKilledMidwayLeavesTheOldTableWithEveryUser)
{
    start();
    // Step 1 stops with one of the two users carried, step -1 with both carried but the old file
    // still in place. The old table is written anew each round, because the round before ended
    // with a finished rebuild.
    for (const int step : { 1, -1 }) {
        writeOldUserTable();
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(testenv::programPath(),
            testenv::helperArguments(QStringLiteral("rebuild_users_killed"), { KyrDataBaseFolder(), QString::number(step) }));
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitCode(), 9) << step << child.readAll().constData();

        EXPECT_EQ(namesOnDisk(), (QStringList { QStringLiteral("Alice"), QStringLiteral("Bob") })) << step;
        // The next start rebuilds it whole over what the killed one left.
        MainteForm->OpenUserTables();
        ASSERT_TRUE(users().Active());
        // The old layout began with "UserName", so this first field shows that the rebuild took
        // place.
        EXPECT_EQ(users().Fields(0).FieldName(), QStringLiteral("UserID"));
        EXPECT_EQ(users().RecordCount(), 2);
        // Hidden entries are listed as well, so a leftover whose name begins with a dot is also
        // found.
        const QStringList left = QDir(KyrDataBaseFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_TRUE(left.filter(QStringLiteral("rebuild")).isEmpty()) << left.join(' ').toStdString();
    }
}

TEST_F(UserTablesRepairTest, TheRebuildStoresAClearPasswordOnlyAsItsHash)
{
    start();
    writeOldUserTable();
    MainteForm->OpenUserTables();
    ASSERT_TRUE(users().Locate(QStringLiteral("UserName"), QStringLiteral("Bob")));
    const QString stored = users().FieldByName(QStringLiteral("Password")).AsString();
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword(stored, QStringLiteral("bravo")));
    ASSERT_TRUE(users().Locate(QStringLiteral("UserName"), QStringLiteral("Alice")));
    // Alice's hash has to be carried over as it is: hashed a second time, it would no longer match
    // "alpha".
    EXPECT_TRUE(VerifyPassword(users().FieldByName(QStringLiteral("Password")).AsString(), QStringLiteral("alpha")));
}

TEST_F(UserTablesRepairTest, AUserTableThatCannotBeReadIsLeftUntouchedAndClosed)
{
    start();
    users().Close();
    writeJunk(dbFile("KyrUser.db"));
    MainteForm->OpenUserTables();
    EXPECT_FALSE(users().Active());
    // Unlike the log and condition tables, this one is neither moved aside nor made afresh: an
    // empty table in its place would have lost the users.
    EXPECT_EQ(MainteForm->UserTable, nullptr);
    EXPECT_EQ(testenv::readFile(dbFile("KyrUser.db")), kJunk);
    EXPECT_FALSE(QFileInfo::exists(dbFile("KyrUser.db.bad")));
}

TEST_F(UserTablesRepairTest, AnUnreadableLogOrConditionTableIsMovedAsideAndStartsAfresh)
{
    struct Case {
        const char* file;
        int freshRows;
    };
    start();
    // A fresh log is empty, while a fresh condition table comes with its five rows already filled
    // in.
    for (const Case& c : { Case { "LoginLog.db", 0 }, Case { "EGunCondition.db", 5 } }) {
        Table& t = QLatin1String(c.file) == QLatin1String("LoginLog.db") ? loginLog() : *MainteForm->TableEGunCondition;
        t.Close();
        writeJunk(dbFile(c.file));
        testenv::dialogs().requests.clear();
        MainteForm->OpenUserTables();
        ASSERT_TRUE(t.Active()) << c.file;
        EXPECT_EQ(t.RecordCount(), c.freshRows) << c.file;
        EXPECT_EQ(testenv::readFile(dbFile(c.file) + QStringLiteral(".bad")), kJunk) << c.file;
        EXPECT_TRUE(testenv::dialogs().texts().join(' ').contains(QStringLiteral(".bad"))) << c.file;
    }
}

TEST_F(UserTablesRepairTest, ADamagedApertureOrHolderTableIsNamedAtTheStartAndLeftAsItIs)
{
    struct Case {
        const char* file;
        bool unreadable;
    };
    const Case cases[] = { { "ApOpticsCtrl.db", false }, { "ApOpticsCtrl.db", true },
        { "MultiStageLimitData.db", false }, { "MultiStageLimitData.db", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.unreadable ? " unreadable" : " garbage"));
        // Written before start(), because the tables are opened and the faults reported there.
        const QString path = testenv::writeFile(QStringLiteral("Data/DBase/") + QLatin1String(c.file), kJunk);
        if (c.unreadable) {
            // Every read of the file fails, as for a file the program's user
            // may not read.
            ASSERT_TRUE(QFile::remove(path));
            // On Linux this link opens normally, but a read at offset 0 fails because no memory is
            // mapped at that address. That gives a read error whatever rights the tests run with.
            ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path));
        }
        testenv::dialogs().requests.clear();
        start();
        const QString shown = testenv::dialogs().texts().join('|');
        EXPECT_TRUE(shown.contains(QLatin1String(c.file))) << qPrintable(shown);
        EXPECT_TRUE(shown.contains(QStringLiteral("cannot be read"))) << qPrintable(shown);
        if (!c.unreadable)
            EXPECT_EQ(testenv::readFile(dbFile(c.file)), kJunk) << "never made afresh over";
        EXPECT_FALSE(QFileInfo::exists(dbFile(c.file) + QStringLiteral(".bad")));
        if (QLatin1String(c.file) == QLatin1String("MultiStageLimitData.db"))
            EXPECT_FALSE(MainteForm->TableMultiStageLimit->Active()) << "not taken as an empty table";
        else
            EXPECT_FALSE(MainteForm->ApTableFault.isEmpty());
        // Called by hand to give each case a new window. The closing SetUp also leaves a state
        // that the framework's own TearDown can take down after the last round.
        TearDown();
        ASSERT_TRUE(QFile::remove(path));
        SetUp();
    }
}

TEST_F(UserTablesRepairTest, AConditionTableThatHasRowFiveGetsNoSecondOne)
{
    start();
    Table& t = *MainteForm->TableEGunCondition;
    t.EmptyTable();
    t.AppendRecord({ 1, QStringLiteral("GasGun:Up  Detec:Elec"), 0.5, NullVariant() });
    t.AppendRecord({ 5, QStringLiteral("Sampling Mode"), 1.5, NullVariant() });
    t.Close();
    MainteForm->OpenUserTables();
    ASSERT_TRUE(t.Active());
    // Still two rows: neither a second row 5 nor the absent rows 2 to 4 were added, although a
    // fresh table has five.
    ASSERT_EQ(t.RecordCount(), 2);
    ASSERT_TRUE(t.Locate(QStringLiteral("ID"), 5));
    EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("ShiftX")).AsFloat(), 1.5);
}

} // namespace userrepairtest
