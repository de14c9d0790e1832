/*
 * Drives the login dialog as a user would and checks its result, name, id, level, messages and
 * timing, together with the tables and the ini file behind it. A test starts the fixture, fills
 * the tables it needs, then has showLogin or its own onModal handler type a word while the dialog
 * is up. The outcome is read from FormPassDlg, the recorded dialog requests, the operation log or
 * the stored files. Loops whose cases need a fresh program call TearDown and SetUp at the end of
 * the round. Waits run on the test clock, which makes exact millisecond checks possible.
 */
#include <cstdlib>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QScreen>
#include <QTableView>

#include "foundation/config/PasswordHash.h"
#include "foundation/controls/OperationLog.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/vcl/Buttons.h"
#include "shell/login/tests/LoginFixture.h"

namespace
{

class LoginDialogTest : public LoginTest
{
};

QString OperationLogText()
{
    QFile f(OperationLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A key typed into a control of the dialog, as the keyboard gives it.
void TypeKey(QWidget* control, int key)
{
    // Any key but Escape carries the return character, so the helper suits just Return, keypad
    // Enter and Escape. Qt gives the two Enters different key codes, and the keypad one also
    // carries the keypad modifier.
    const QString text = key == Qt::Key_Escape ? QStringLiteral("\x1b") : QStringLiteral("\r");
    QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier, text);
    // Sent, not posted: the control has handled the key when this returns, so callers can look at
    // the dialog at once.
    QCoreApplication::sendEvent(control, &press);
}

QString AccessCtrlIni()
{
    return JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("AccessCtrl.ini"));
}

} // namespace

// With no users a word gets in as TempStaff on level 2, even an empty one, except the service
// word, which gives level 3. With users the word has to match the chosen row, and the service word
// still works while a user row is chosen.
TEST_F(LoginDialogTest, ATableOfLoginCasesGivesTheLevelsAndMessages)
{
    struct Case {
        const char* what;
        bool withUsers;
        int row;
        const char* password;
        int result;
        const char* name;
        // The expected id is the position of the row and not the number passed to addUser: Carol
        // is added third with 33, and 3 is expected.
        int32_t userId;
        int level;
    };
    const Case cases[] = {
        { "empty table, service word", false, 0, "tavrok", mrOk, "WYX Engineer", 0, 3 },
        { "empty table, any word", false, 0, "nonsense", mrOk, "TempStaff", 0, 2 },
        { "empty table, empty word", false, 0, "", mrOk, "TempStaff", 0, 2 },
        { "stored password of the chosen row", true, 2, "bravo", mrOk, "Bob", 2, 2 },
        { "wrong password", true, 1, "bravo!", mrCancel, "", 0, 0 },
        { "password of another row", true, 1, "bravo", mrCancel, "", 0, 0 },
        { "service word over a user row", true, 1, "tavrok", mrOk, "WYX Engineer", 0, 3 },
        { "empty word for the default password", true, 3, "", mrOk, "Carol", 3, 1 },
        { "default word typed", true, 3, "Gulm", mrOk, "Carol", 3, 1 },
        { "empty word for a set password", true, 1, "", mrCancel, "", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        users().EmptyTable();
        if (c.withUsers) {
            addUser(11, QStringLiteral("Alice"), QStringLiteral("alpha"), 1);
            addUser(22, QStringLiteral("Bob"), QStringLiteral("bravo"), 2);
            // Carol's stored word is the default one, so she gets in both by typing it and with an
            // empty entry. Alice has a word of her own, and an empty entry on her row is refused.
            addUser(33, QStringLiteral("Carol"), QStringLiteral("Gulm"), 1);
        }
        FormPassDlg->ResultName.clear();
        FormPassDlg->ResultUserId = 0;
        FormPassDlg->ResultLevel = 0;
        testenv::dialogs().requests.clear();
        EXPECT_EQ(showLogin(QString::fromLatin1(c.password), c.row), c.result);
        EXPECT_EQ(FormPassDlg->ResultName, QString::fromLatin1(c.name));
        EXPECT_EQ(FormPassDlg->ResultUserId, c.userId);
        EXPECT_EQ(FormPassDlg->ResultLevel, c.level);
        const QStringList texts = testenv::dialogs().texts();
        EXPECT_EQ(texts.contains(QStringLiteral("Incorrect Password !")), c.result == mrCancel) << qPrintable(texts.join('|'));
        // The typed word is never left in the dialog.
        EXPECT_TRUE(FormPassDlg->Password->Text().isEmpty());
        // The next round calls start() again and needs a fresh fixture. The last SetUp is paired
        // with the TearDown that the test framework runs after the body.
        TearDown();
        SetUp();
    }
}

TEST_F(LoginDialogTest, AnEmptyUserTableAdmitsTempStaffAndTheOperationLogSaysSo)
{
    start();
    EXPECT_EQ(showLogin(QStringLiteral("whatever")), mrOk);
    EXPECT_TRUE(OperationLogText().contains(QStringLiteral("admitted as TempStaff"))) << qPrintable(OperationLogText());
}

// An empty table admits whoever comes, so a table that fails to load must not look like one
// without rows; otherwise a damaged file would let people in as TempStaff.
TEST_F(LoginDialogTest, AUserTableThatCannotBeReadIsNeverTakenAsEmpty)
{
    enum class Damage { Garbage, CutInHalf, Unreadable };
    struct Case {
        const char* what;
        Damage damage;
    };
    const Case cases[] = {
        { "garbage", Damage::Garbage },
        { "cut in half", Damage::CutInHalf },
        { "unreadable to the program", Damage::Unreadable },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        users().EmptyTable();
        {
            TableBatch batch(users());
            for (int i = 1; i <= 200; ++i)
                addUser(i, QStringLiteral("User%1").arg(i), QStringLiteral("word%1").arg(i), 1);
            batch.Commit();
        }
        const QString file = users().FilePath();
        // Closed first, so that the file is damaged while the table does not have it open, and
        // OpenUserTables has to read it afresh.
        users().Close();
        switch (c.damage) {
        case Damage::Garbage: {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("this file holds no table at all\n");
            break;
        }
        case Damage::CutInHalf: {
            QFile f(file);
            ASSERT_TRUE(f.resize(f.size() / 2));
            break;
        }
        case Damage::Unreadable:
            // Every read of the file fails, as it does for a file the
            // program's user may not read.
            ASSERT_TRUE(QFile::remove(file));
            // Reading /proc/self/mem from its start fails on Linux because address zero is not
            // mapped.
            ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), file));
            break;
        }
        testenv::dialogs().requests.clear();
        MainteForm->OpenUserTables();
        // The start says which table and why.
        EXPECT_TRUE(testenv::dialogs().texts().join(' ').contains(QStringLiteral("KyrUser.db")))
            << qPrintable(testenv::dialogs().texts().join('|'));
        // A wrong word, an empty one and the true password of User1: even the right word is
        // refused, since there is no readable row to check it against.
        for (const char* word : { "wrong", "", "word1" }) {
            FormPassDlg->ResultName.clear();
            FormPassDlg->ResultLevel = 0;
            testenv::dialogs().requests.clear();
            EXPECT_EQ(showLogin(QString::fromLatin1(word)), mrCancel) << word;
            EXPECT_TRUE(FormPassDlg->ResultName.isEmpty()) << qPrintable(FormPassDlg->ResultName);
            EXPECT_EQ(FormPassDlg->ResultLevel, 0);
            EXPECT_TRUE(testenv::dialogs().texts().join(' ').contains(QStringLiteral("user table cannot be read")))
                << qPrintable(testenv::dialogs().texts().join('|'));
        }
        // The service engineer, whose password lives outside the table, can
        // still come in to repair it.
        EXPECT_EQ(showLogin(QStringLiteral("tavrok")), mrOk);
        EXPECT_EQ(FormPassDlg->ResultName, QStringLiteral("WYX Engineer"));
        EXPECT_FALSE(OperationLogText().contains(QStringLiteral("admitted as TempStaff")));
        // The next case starts on a fresh table.
        TearDown();
        ASSERT_TRUE(QFile::remove(file));
        SetUp();
    }
}

TEST_F(LoginDialogTest, TheServicePasswordIsAHashedSettingThatCanBeChanged)
{
    start();
    addUser(11, QStringLiteral("Alice"), QStringLiteral("alpha"), 1);
    EXPECT_EQ(showLogin(QStringLiteral("tavrok")), mrOk);
    // The factory word was written back as its hash, never in clear.
    const QString stored = IniFile(AccessCtrlIni()).ReadString(QStringLiteral("LOGIN"), QStringLiteral("ServicePassword"), {});
    EXPECT_TRUE(IsPasswordHash(stored)) << qPrintable(stored);

    // An installation that wrote its own word in clear has it hashed on use.
    ASSERT_TRUE(IniFile(AccessCtrlIni()).WriteString(QStringLiteral("LOGIN"), QStringLiteral("ServicePassword"),
        QStringLiteral("s3rvice")));
    EXPECT_EQ(showLogin(QStringLiteral("tavrok")), mrCancel);
    EXPECT_EQ(showLogin(QStringLiteral("s3rvice")), mrOk);
    EXPECT_EQ(FormPassDlg->ResultName, QStringLiteral("WYX Engineer"));
    // The raw bytes are searched, not the parsed key, so that the clear word is found wherever in
    // the file it might remain.
    QFile ini(AccessCtrlIni());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains("s3rvice"));
}

TEST_F(LoginDialogTest, TheDebugModeBypassIsHonouredOnlyWithVirtualHardware)
{
    // The two runs differ in HardState alone: with DebugMode=10 in both, the wrong word is
    // admitted at HardState=1 and refused at HardState=0.
    for (const auto& [debug, result] : { std::pair { QByteArray("HardState=1\r\nDebugMode=10\r\n"), int(mrOk) },
             std::pair { QByteArray("HardState=0\r\nDebugMode=10\r\n"), int(mrCancel) } }) {
        SCOPED_TRACE(debug.constData());
        start(debug);
        users().EmptyTable();
        addUser(11, QStringLiteral("Alice"), QStringLiteral("alpha"), 1);
        EXPECT_EQ(showLogin(QStringLiteral("wrong")), result);
        TearDown();
        SetUp();
    }
}

// The wait starts with the second failure and then doubles: 0, 1000, 2000 and 4000 ms on top of
// the time for one look. A right password sets the count back to 0.
TEST_F(LoginDialogTest, WrongPasswordsInARowAreAnsweredEverLater)
{
    start();
    addUser(11, QStringLiteral("Alice"), QStringLiteral("alpha"), 1);
    std::vector<int64_t> waits;
    for (int i = 0; i < 4; ++i) {
        const int64_t before = GetTickCount();
        EXPECT_EQ(showLogin(QStringLiteral("guess")), mrCancel);
        waits.push_back(GetTickCount() - before);
    }
    // Each answer comes after the check's look for its verdict, then the wait.
    const int64_t look = TFormPassDlg::kCheckPollMs;
    EXPECT_EQ(waits, (std::vector<int64_t> { look, look + 1000, look + 2000, look + 4000 }));
    EXPECT_EQ(showLogin(QStringLiteral("alpha")), mrOk);
    EXPECT_EQ(FormPassDlg->FailedAttempts, 0);
    // Plain doubling would be far past this value after twenty failures, so the expected 16
    // seconds show that the wait is capped.
    EXPECT_EQ(TFormPassDlg::FailureDelayMs(20), 16000);
}

TEST_F(LoginDialogTest, ATableWithClearPasswordsIsConvertedOnFirstOpen)
{
    start();
    addUser(11, QStringLiteral("Alice"), QStringLiteral("alpha"), 1);
    users().AppendRecord({ 22, QStringLiteral("Bob"), QStringLiteral("bravo"), 2, 0, QString(), QString(), QString(),
        QString(), QString() });
    // The conversion belongs to opening the tables, so the table is closed and opened again once
    // Bob's row with its clear word is in.
    MainteForm->TableUser->Close();
    MainteForm->OpenUserTables();
    // Asserted before the loop, which would pass without checking a single row if the table came
    // back empty.
    ASSERT_EQ(users().RecordCount(), 2);
    for (users().First(); !users().Eof(); users().Next())
        EXPECT_TRUE(IsPasswordHash(users().FieldByName(QStringLiteral("Password")).AsString()));
    EXPECT_EQ(showLogin(QStringLiteral("bravo"), 2), mrOk);
    EXPECT_EQ(FormPassDlg->ResultName, QStringLiteral("Bob"));
}

TEST_F(LoginDialogTest, TheLoginLogKeepsTheLastThousandLoginsAndTheLogoutFillsTheLastRow)
{
    start();
    // A logout with no login on record must not add a row.
    MainteForm->RecordLogout(QStringLiteral("10:00:00 12/13"), QStringLiteral("00 00:00:01"));
    EXPECT_EQ(loginLog().RecordCount(), 0);
    {
        TableBatch batch(loginLog());
        for (int i = 0; i < 1000; ++i)
            loginLog().AppendRecord({ QStringLiteral("U%1").arg(i), QStringLiteral("09:00:00 12/13"), NullVariant(),
                NullVariant() });
        batch.Commit();
    }
    // The log is full with U0 to U999. One more row pushes out U0, so the count stays at 1000 and
    // the first row becomes U1.
    MainteForm->RecordLogin(QStringLiteral("U1000"), QStringLiteral("09:00:00 12/13"));
    EXPECT_EQ(loginLog().RecordCount(), 1000);
    loginLog().First();
    EXPECT_EQ(loginLog().FieldByName(QStringLiteral("UserName")).AsString(), QStringLiteral("U1"));
    MainteForm->RecordLogout(QStringLiteral("10:00:00 12/13"), QStringLiteral("00 01:00:00"));
    loginLog().Last();
    EXPECT_EQ(loginLog().FieldByName(QStringLiteral("UserName")).AsString(), QStringLiteral("U1000"));
    EXPECT_EQ(loginLog().FieldByName(QStringLiteral("LogoutTime")).AsString(), QStringLiteral("10:00:00 12/13"));
    EXPECT_EQ(loginLog().FieldByName(QStringLiteral("PassTime")).AsString(), QStringLiteral("00 01:00:00"));
}

// The refused names are empty or blank, begin with a dot, or hold a slash, a backslash, a colon or
// a control character. A dot, a blank or an apostrophe inside a name is allowed.
TEST(UserNames, NamesThatWouldMakePathsAreRefused)
{
    for (const char* bad : { "", "  ", "..", ".hidden", "a/b", "a\\b", "C:x", "tab\there" })
        EXPECT_FALSE(TMainteForm::IsSafeUserName(QString::fromLatin1(bad))) << bad;
    for (const char* good : { "Alice", "Bob Smith", "o'Neil", "x.y" })
        EXPECT_TRUE(TMainteForm::IsSafeUserName(QString::fromLatin1(good))) << good;
}

TEST_F(LoginDialogTest, EnterPressesOkAndEscCancels)
{
    struct Case {
        const char* what;
        bool inGrid;
        int key;
        const char* password;
        int result;
        const char* name;
        // Tells a refusal from Esc: both end in mrCancel, but the wrong password alone brings up
        // the message.
        bool refusedMessage;
    };
    const Case cases[] = {
        { "Enter in the password", false, Qt::Key_Return, "alpha", mrOk, "Alice", false },
        { "keypad Enter in the password", false, Qt::Key_Enter, "alpha", mrOk, "Alice", false },
        { "Enter with a wrong password", false, Qt::Key_Return, "nope", mrCancel, "", true },
        { "Enter in the user list", true, Qt::Key_Return, "alpha", mrOk, "Alice", false },
        { "Esc in the password", false, Qt::Key_Escape, "alpha", mrCancel, "", false },
        { "Esc in the user list", true, Qt::Key_Escape, "alpha", mrCancel, "", false },
    };
    start();
    addUser(11, QStringLiteral("Alice"), QStringLiteral("alpha"), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormPassDlg->ResultName.clear();
        testenv::dialogs().requests.clear();
        // Runs in place of the dialog's modal loop; what it returns is what ShowModal gives back.
        testenv::dialogs().onModal = [&c](QWidget* w) {
            auto* dlg = qobject_cast<TFormPassDlg*>(w);
            if (!dlg)
                return static_cast<int>(mrOk);
            dlg->FormShow(dlg);
            users().SetRecNo(1);
            dlg->Password->setText(QString::fromLatin1(c.password));
            TypeKey(c.inGrid ? static_cast<QWidget*>(dlg->DBGridUser) : dlg->Password, c.key);
            waitForAnswer(*dlg);
            return dlg->ModalResult();
        };
        EXPECT_EQ(FormPassDlg->ShowModal(), c.result);
        EXPECT_EQ(FormPassDlg->ResultName, QString::fromLatin1(c.name));
        EXPECT_EQ(testenv::dialogs().texts().contains(QStringLiteral("Incorrect Password !")), c.refusedMessage);
    }
}

TEST_F(LoginDialogTest, TheDialogOpensCentredOnTheScreen)
{
    start();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Moved to the corner first, so that a centred position can come only from showing the dialog.
    FormPassDlg->move(0, 0);
    FormPassDlg->show();
    QApplication::processEvents();
    EXPECT_EQ(FormPassDlg->size(), QSize(393, 433));
    // Within the window frame, which is not known before the first showing.
    const QPoint off = FormPassDlg->frameGeometry().center() - screen.center();
    EXPECT_LE(std::abs(off.x()), 3);
    EXPECT_LE(std::abs(off.y()), 3);
    FormPassDlg->hide();
}

TEST_F(LoginDialogTest, TheWaitAfterAWrongPasswordLetsTheProgramRunAndCannotBeSkipped)
{
    start();
    addUser(11, QStringLiteral("Alice"), QStringLiteral("alpha"), 1);
    // Another timer of the program, as the status timers are.
    int ticks = 0;
    TTimer status;
    status.setInterval(250);
    status.OnTimer = [&ticks] { ++ticks; };
    status.setEnabled(true);
    EXPECT_EQ(showLogin(QStringLiteral("guess")), mrCancel);  // the first one is answered at once

    testenv::dialogs().requests.clear();
    testenv::dialogs().onModal = [&](QWidget* w) {
        auto* dlg = qobject_cast<TFormPassDlg*>(w);
        dlg->FormShow(dlg);
        dlg->Password->setText(QStringLiteral("guess"));
        // The second failure in a row, hence the wait of 1000 ms here and the FailedAttempts of 2
        // at the end.
        dlg->OKBtnClick(dlg);
        waitForCheck(*dlg);
        // From the verdict on, the answer waits one second.
        const int64_t before = GetTickCount();
        ticks = 0;
        EXPECT_EQ(GetTickCount(), before);
        EXPECT_TRUE(dlg->AnswerWaiting());
        EXPECT_EQ(dlg->ModalResult(), mrNone);
        EXPECT_FALSE(dlg->OKBtn->isEnabled());
        EXPECT_FALSE(dlg->Password->isEnabled());
        // Neither closing the window nor Esc may cut the wait short.
        bool canClose = true;
        dlg->FormCloseQuery(dlg, canClose);
        EXPECT_FALSE(canClose);
        TypeKey(dlg->Password, Qt::Key_Escape);
        EXPECT_TRUE(dlg->AnswerWaiting());

        // The status timer (every 250 ms) keeps ticking while the answer
        // waits: four times in these 999 ms, at its phase on this clock.
        testenv::clock().advance(999);
        EXPECT_EQ(ticks, 4);
        EXPECT_EQ(dlg->ModalResult(), mrNone);
        EXPECT_FALSE(testenv::dialogs().texts().contains(QStringLiteral("Incorrect Password !")));
        // The last millisecond completes the 1000 ms: the message appears and the button works
        // again.
        testenv::clock().advance(1);
        EXPECT_FALSE(dlg->AnswerWaiting());
        EXPECT_TRUE(dlg->OKBtn->isEnabled());
        EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("Incorrect Password !")));
        return dlg->ModalResult();
    };
    EXPECT_EQ(FormPassDlg->ShowModal(), mrCancel);
    EXPECT_EQ(FormPassDlg->FailedAttempts, 2);
}
