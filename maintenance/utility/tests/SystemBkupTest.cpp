// The system backup against a real FTP server standing in for the
// controller: its rules file, what a run copies where, the log, and the
// runs that stop early (no controller, too little space, an abort).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "foundation/controls/KyrBtn.h"
#include "maintenance/utility/SystemBkup.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/db/Database.h"
#include "platform/ftp/FtpClient.h"
#include "platform/testing/LocalFtpServer.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/StdCtrls.h"

namespace systembkuptest
{

// Each test gets its own server and engine, and SetUp aims the engine at the server and the local
// data. The members are destroyed in reverse order, so the engine goes before the server it talks
// to.
class SystemBackup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        // Without a running server the test is skipped with the reason instead of failing. The
        // skip also leaves SetUp, so nothing below runs with a port that was never set.
        if (!server_.Start(testenv::root() + QStringLiteral("/os9"), why, QStringLiteral("super"), QStringLiteral("wqzj")))
            GTEST_SKIP() << why.toStdString();
        // The controller's folders in their own case.
        const QString data = QStringLiteral("h0/kyr_v4/data/");
        // Every ion file the rules name, so that a run copies all it is
        // asked for, and one they do not.
        for (const char* f : { "Memory.ion", "levKyrC.ion", "memKyrC.ion", "mngKyrC.ion", "monKyrA.ion", "other.ion" })
            ASSERT_TRUE(server_.Serve(data + QStringLiteral("ionlog/") + QString::fromLatin1(f), f));
        ASSERT_TRUE(server_.Serve(data + QStringLiteral("HARD/IONData1.003"), "h1"));
        ASSERT_TRUE(server_.Serve(data + QStringLiteral("STAGE/limits"), "s"));
        ASSERT_TRUE(server_.Serve(data + QStringLiteral("MANAGER/.keep"), ""));
        ASSERT_TRUE(server_.Serve(data + QStringLiteral("STAGE2/.keep"), ""));
        // This PC's common data location.
        local_ = testenv::root() + QStringLiteral("/Data");
        testenv::writeFile(QStringLiteral("Data/Option.ini"), "[o]\r\n");
        testenv::writeFile(QStringLiteral("Data/Other.ini"), "[x]\r\n");
        testenv::writeFile(QStringLiteral("Data/notes.txt"), "not copied");
        testenv::writeFile(QStringLiteral("Data/DBase/ApTable1.txt"), "ap");
        // Too short for "Ap*", as the pattern test shows, so its arrival in the backup needs
        // another rule.
        testenv::writeFile(QStringLiteral("Data/DBase/Apx"), "three letters");
        testenv::writeFile(QStringLiteral("Data/KyrCion/a.ion"), "ion");
        {
            // A table of the tables folder: copied through the database.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bkup_live"));
            db.setDatabaseName(local_ + QStringLiteral("/DBase/Users.db"));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE Users (Name TEXT)")));
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO Users VALUES ('op')")));
        }
        // The connection and query objects must be gone before this call, hence the inner block;
        // Qt warns and the connection breaks if one is still alive.
        QSqlDatabase::removeDatabase(QStringLiteral("bkup_live"));
        engine_.SetHost(QStringLiteral("127.0.0.1"));
        engine_.Ftp().Port = server_.port;
        engine_.SetRemoteRoot(QStringLiteral("/h0/kyr_v4/data/"));
        engine_.SetLocalRoot(local_);
        // The bare file name ends up under the local root, so the root is set first. Giving the
        // name also writes the rules file.
        engine_.SetIniFile(QStringLiteral("SystemBkup.ini"));
        // Messages raised while setting up must not count in the exact lists the tests compare.
        testenv::dialogs().clear();
    }
    QString dest(const QString& rel = {}) const { return testenv::root() + QStringLiteral("/Backup") + rel; }
    // The window's backup pointed at the local server and this PC's data.
    void aimAtTheServer(TFormBkup& dialog) const
    {
        dialog.SystemBkup->SetHost(QStringLiteral("127.0.0.1"));
        dialog.SystemBkup->Ftp().Port = server_.port;
        dialog.SystemBkup->SetRemoteRoot(QStringLiteral("/h0/kyr_v4/data"));
        dialog.SystemBkup->SetLocalRoot(local_);
        dialog.SystemBkup->SetIniFile(QStringLiteral("SystemBkup.ini"));
    }
    static bool has(const QString& path) { return QFile::exists(path); }

    ftptest::LocalFtpServer server_;
    TSystemBkup engine_;
    QString local_;
};

TEST(SystemBackupRules, PatternsMatchAsTheRulesWantAndMasksReadAsHexadecimal)
{
    // After "Ap" one more character is not enough: "Apx" fails and "APERTURE" passes, which also
    // shows that case is ignored. A star that would stand for nothing fails too, as with ".ini"
    // and "IonGunExchange".
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        { "Ap*", "Ap", false }, { "Ap*", "Apx", false }, { "Ap*", "APERTURE", true }, { "Ap*", "apTable", true },
        { "*.ini", "Option.INI", true }, { "*.ini", ".ini", false }, { "Option.ini", "option.ini", true },
        { "Option.ini", "Option.ini2", false }, { "*", "anything", true }, { "IonGunExchange*", "IonGunExchange", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(systembkup::MatchPattern(QString::fromLatin1(c.pattern), QString::fromLatin1(c.name)), c.match)
            << c.pattern << " " << c.name;
    EXPECT_EQ(systembkup::ReadMask(QStringLiteral("$00100021")), 0x00100021u);
    // Without the dollar sign the digits are not read at all, and text that is not hexadecimal
    // gives 0 as well, so a bad entry sets no mask bits.
    EXPECT_EQ(systembkup::ReadMask(QStringLiteral("100021")), 0u);
    EXPECT_EQ(systembkup::ReadMask(QStringLiteral("$zz")), 0u);
}

TEST_F(SystemBackup, TheRulesFileIsWrittenAfreshEveryTimeItIsGiven)
{
    const QString file = local_ + QStringLiteral("/SystemBkup.ini");
    const QByteArray first = testenv::readFile(file);
    EXPECT_EQ(engine_.SectionNames(), (QStringList { QStringLiteral("AllFiles"), QStringLiteral("AllFiles0"),
                                          QStringLiteral("AllFiles1"), QStringLiteral("AllFiles2"),
                                          QStringLiteral("AllFiles3") }));
    EXPECT_EQ(engine_.SourceDirs().size(), 7);
    IniFile ini(file);
    EXPECT_EQ(ini.ReadString(QStringLiteral("AllFiles"), QStringLiteral("Ap*"), {}), QStringLiteral("$00400008"));
    // The edit on disk gives the next SetIniFile something to undo; the whole file must then equal
    // the first reading byte for byte.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("AllFiles"), QStringLiteral("Ap*"), QStringLiteral("$00000000")));
    engine_.SetIniFile(QStringLiteral("SystemBkup.ini"));
    EXPECT_EQ(testenv::readFile(file), first);
}

TEST_F(SystemBackup, ARunCopiesEachRuleIntoItsFolderOnceAndLogsIt)
{
    // The destination is typed once plain and once with a closing backslash, and both must lead to
    // the same folder. The second run therefore meets the copies of the first and must still
    // finish without a message.
    for (const QString& typed : { dest(), dest(QStringLiteral("\\")) }) {
        ASSERT_TRUE(engine_.Backup(typed, 0)) << testenv::dialogs().texts().join('|').toStdString();
        EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
        // The root's setting files, the tables' folder and the ion files.
        EXPECT_TRUE(has(dest(QStringLiteral("/Option.ini"))));
        EXPECT_TRUE(has(dest(QStringLiteral("/Other.ini"))));
        EXPECT_FALSE(has(dest(QStringLiteral("/notes.txt"))));
        EXPECT_TRUE(has(dest(QStringLiteral("/dbase/ApTable1.txt"))));
        EXPECT_TRUE(has(dest(QStringLiteral("/dbase/Apx"))));
        EXPECT_TRUE(has(dest(QStringLiteral("/KyrCion/a.ion"))));
        // The controller's named ion files and whole folders.
        EXPECT_TRUE(has(dest(QStringLiteral("/ionlog/Memory.ion"))));
        EXPECT_TRUE(has(dest(QStringLiteral("/ionlog/levKyrC.ion"))));
        // The ion rules name single files, so a neighbour in the same folder stays behind, unlike
        // HARD and STAGE, which are taken whole.
        EXPECT_FALSE(has(dest(QStringLiteral("/ionlog/other.ion"))));
        EXPECT_EQ(testenv::readFile(dest(QStringLiteral("/HARD/IONData1.003"))), QByteArray("h1"));
        EXPECT_TRUE(has(dest(QStringLiteral("/STAGE/limits"))));
    }
    // The table came through the database: the copy opens and holds its row.
    ASSERT_TRUE(IsDatabaseFile(dest(QStringLiteral("/dbase/Users.db"))));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bkup_copy"));
        db.setDatabaseName(dest(QStringLiteral("/dbase/Users.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(QStringLiteral("SELECT Name FROM Users"), db);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("op"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bkup_copy"));

    const QString log = QString::fromUtf8(testenv::readFile(dest(QStringLiteral("/Bkup.txt"))));
    const QString option = local_ + QStringLiteral("/Option.ini");
    EXPECT_TRUE(log.contains(QStringLiteral("o--Copy ") + option + QStringLiteral(" to ")));
    // A file that an earlier rule has copied is logged with x and not copied again.
    EXPECT_TRUE(log.contains(QStringLiteral("x--Copy(ignored) ") + option + QStringLiteral(" to ")))
        << "\"*.ini\" finds it again";
    EXPECT_TRUE(log.contains(QStringLiteral("o--OS9-B /h0/kyr_v4/data/HARD/IONData1.003 to ")));
    EXPECT_TRUE(log.contains(QStringLiteral("00400008 00000008"))) << "the mask line of \"Ap*\" in dbase";
    EXPECT_TRUE(log.contains(QStringLiteral("Download success")));
}

// Two different failures are set up: a folder with content sits where Option.ini must go, so the
// file cannot take its name, and a controller file is missing. The run must go on past both,
// report them in one message and leave no trace in the next run's result.
TEST_F(SystemBackup, ARunWithAFailedCopyAndAFailedDownloadEndsAsFailedAndSaysWhat)
{
    // A folder where a copy must go, and a controller file that is gone.
    ASSERT_TRUE(QDir().mkpath(dest(QStringLiteral("/Option.ini/taken"))));
    // Deleting it from the server's folder on disk leaves the rule that names it in place, so the
    // download is tried and fails.
    ASSERT_TRUE(QFile::remove(testenv::root() + QStringLiteral("/os9/h0/kyr_v4/data/ionlog/Memory.ion")));
    // The message box opens inside Backup, so its answer must be queued beforehand.
    testenv::dialogs().answer(mrOk);
    // The return value stays true although files are missing; LastRunFailed and Failures carry the
    // result of the copies.
    EXPECT_TRUE(engine_.Backup(dest(), 0));
    EXPECT_TRUE(engine_.LastRunFailed());
    const QString option = local_ + QStringLiteral("/Option.ini");
    EXPECT_TRUE(engine_.Failures().contains(option)) << engine_.Failures().join('|').toStdString();
    EXPECT_FALSE(engine_.Failures().filter(QStringLiteral("Memory.ion")).isEmpty()) << engine_.Failures().join('|').toStdString();
    ASSERT_EQ(testenv::dialogs().texts().size(), 1) << testenv::dialogs().texts().join('|').toStdString();
    const QString message = testenv::dialogs().texts().first();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Backup failed."))) << message.toStdString();
    EXPECT_TRUE(message.contains(option)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Memory.ion"))) << message.toStdString();
    // What did work is still there, and the log ends with the failure.
    EXPECT_TRUE(has(dest(QStringLiteral("/Other.ini"))));
    const QString log = QString::fromUtf8(testenv::readFile(dest(QStringLiteral("/Bkup.txt"))));
    EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral("-----> Backup failed: %1 not backed up").arg(engine_.Failures().size())))
        << log.toStdString();

    // The next run that copies everything ends as done.
    ASSERT_TRUE(QDir(dest(QStringLiteral("/Option.ini"))).removeRecursively());
    ASSERT_TRUE(server_.Serve(QStringLiteral("h0/kyr_v4/data/ionlog/Memory.ion"), "m"));
    testenv::dialogs().clear();
    EXPECT_TRUE(engine_.Backup(dest(), 0));
    EXPECT_FALSE(engine_.LastRunFailed());
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
}

// The two early stops differ in their result: a failed connection returns true, too little space
// returns false. Both are found before the first copy.
TEST_F(SystemBackup, NoControllerOrTooLittleSpaceCopiesNothing)
{
    engine_.Ftp().Port = 1; // nothing listens there
    testenv::dialogs().answer(mrOk);
    EXPECT_TRUE(engine_.Backup(dest(), 0));
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Cannot Connect To OS9  !!!") });
    // The connection is tried before the destination is made, so not even the folder is left.
    EXPECT_FALSE(has(dest()));

    engine_.Ftp().Port = server_.port;
    testenv::dialogs().clear();
    // Replaces the query of the real disk, which would make the outcome depend on the machine;
    // 3072 KiB are 3 MiB.
    engine_.FreeSpaceKiB = [](const QString&) -> int64_t { return 3072; };
    EXPECT_FALSE(engine_.Backup(dest(), 0));
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Not enough disk capacity. ") });
    EXPECT_FALSE(has(dest(QStringLiteral("/Option.ini"))));
    EXPECT_FALSE(has(dest(QStringLiteral("/Bkup.txt"))));
}

TEST_F(SystemBackup, TheDialogRunsBlinksRefusesToCloseAndAnAbortKeepsTheLogSoFar)
{
    TFormBkup dialog;
    aimAtTheServer(dialog);
    int closed = 0;
    dialog.CloseCallback = [&closed] { ++closed; };
    dialog.EditDestDir->setText(dest());
    for (const char c : { 'a', 'Z', '7', '\\', '/', '_', '~', ':', '.' })
        EXPECT_TRUE(TFormBkup::AcceptsDestChar(QChar::fromLatin1(c))) << c;
    for (const char c : { ' ', '"', '*', ';', '$' })
        EXPECT_FALSE(TFormBkup::AcceptsDestChar(QChar::fromLatin1(c))) << c;

    // The operator aborts at the first local copy; the window stays shut
    // while the run goes on and comes back once it has stopped.
    bool sawDuringRun = false;
    // The log callback runs inside the backup, which lets the test act in the middle of a run
    // without a second thread.
    dialog.SystemBkup->OnLog = [&](const QString& line) {
        if (!line.startsWith(QStringLiteral("o--Copy")) || sawDuringRun)
            return;
        // Set before the abort is clicked, so that a log line written from within the click does
        // not enter this block again.
        sawDuringRun = true;
        EXPECT_TRUE(dialog.Running());
        EXPECT_TRUE(dialog.KyrBtnStartBkup->Blinking());
        EXPECT_FALSE(dialog.KyrBtnClose->isEnabled());
        EXPECT_TRUE(dialog.BtnAbort->isEnabled());
        // The action starts as caHide so that caNone can only come from FormClose refusing.
        TCloseAction action = TCloseAction::caHide;
        dialog.FormClose(&dialog, action);
        EXPECT_EQ(action, TCloseAction::caNone);
        testenv::dialogs().answer(mrOk);
        dialog.BtnAbortClick(dialog.BtnAbort);
        EXPECT_EQ(closed, 0) << "not while the run is still going";
    };
    dialog.KyrBtnStartBkupClick(dialog.KyrBtnStartBkup);
    EXPECT_TRUE(sawDuringRun);
    // The click returns only after the run has ended, so the close that was held back during the
    // run has happened by now.
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(dialog.Running());
    EXPECT_FALSE(dialog.KyrBtnStartBkup->Blinking());
    EXPECT_TRUE(dialog.KyrBtnClose->isEnabled());
    EXPECT_FALSE(dialog.BtnAbort->isEnabled());
    const QString log = QString::fromUtf8(testenv::readFile(dest(QStringLiteral("/Bkup.txt"))));
    EXPECT_TRUE(log.contains(QStringLiteral("-----> Backup aborted")));
    // Local files are copied first and the abort fell on one of them, so no controller file may
    // have arrived.
    EXPECT_FALSE(has(dest(QStringLiteral("/HARD/IONData1.003")))) << "nothing after the abort";
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Really abort backup ?") });

    // A destination that cannot be made.
    testenv::dialogs().clear();
    testenv::writeFile(QStringLiteral("blocker"), "a file where a folder would go");
    // The parent is a plain file, so no folder can be made under it, whatever rights the user has.
    dialog.EditDestDir->setText(testenv::root() + QStringLiteral("/blocker/sub"));
    dialog.KyrBtnStartBkupClick(dialog.KyrBtnStartBkup);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Make sure the directory pass and try again.") });
}

} // namespace systembkuptest

namespace systembkuptest
{
// One file goes through three states: absent, private to its owner and readable by others. The
// last returns to the default, so the file is judged anew on each call.
TEST(SystemBackupLogin, TheControllerPasswordComesFromItsOwnersFileElseTheDefault)
{
    QString user, password;
    systembkup::ControllerFtpLogin(user, password);
    EXPECT_EQ(user, QStringLiteral("super"));
    EXPECT_EQ(password, QStringLiteral("wqzj"));
    const QString file = testenv::writeFile(QStringLiteral("Data/OS9Ftp.pwd"), "s3cret\n");
    // Set explicitly because the permissions of a new file depend on the process's settings. The
    // line break written at its end is not part of the password.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    systembkup::ControllerFtpLogin(user, password);
    EXPECT_EQ(password, QStringLiteral("s3cret"));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    systembkup::ControllerFtpLogin(user, password);
    EXPECT_EQ(password, QStringLiteral("wqzj")) << "a file others can read is not used";
}
} // namespace systembkuptest
