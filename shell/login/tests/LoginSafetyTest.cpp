// The login's safety: the check off the GUI thread, wrong passwords logged
// and locked out, and a changed service password that never falls back to
// the factory word.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include <QFile>
#include <QLineEdit>

#include "foundation/config/AccessCtrl.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/PasswordHash.h"
#include "foundation/config/ServicePassword.h"
#include "foundation/config/tests/FactoryServiceWord.h"
#include "foundation/controls/OperationLog.h"
#include "platform/base/ChangeNotices.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/login/ServicePasswordCommand.h"
#include "shell/login/tests/LoginFixture.h"

namespace
{

// Runs the service and user logins end to end: a test sets up users and settings files, lets
// showLogin of the base fixture fill in and confirm the dialog, and then looks at the modal
// result, ResultName, the recorded message texts and the operation log. Time passes on the test
// clock, so a lock or a failure delay is skipped by advancing it. Tests that remove or alter a
// settings file by hand must call changenotices::Announce() before the next login, or the program
// may go on with what it read earlier. The tests declared with TEST use no login window and switch
// to the cheap password hash themselves.
class LoginSafetyTest : public LoginTest
{
protected:
    void TearDown() override
    {
        // The hook is static and would outlive this test, so it is taken out before the windows
        // go; otherwise a later test's check would also run into HoldCheck.
        TFormPassDlg::SetCheckHook(nullptr);
        LoginTest::TearDown();
    }
    static QString home() { return KyrSysInfo->GetHomePath(); }
    static QString accessCtrl() { return JoinPath(home(), QStringLiteral("AccessCtrl.ini")); }
    // A log that cannot be opened reads as empty text. The tests that look for the absence of a
    // word therefore also count an expected line, which fails on an empty log.
    static QString operationLog()
    {
        QFile f(OperationLogPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static QString messages() { return testenv::dialogs().texts().join(QLatin1Char('|')); }
};

// These are atomic because the hook touches them on the check's thread while the test uses them on
// the GUI thread. The hook sets g_held and g_checkThread, the test sets g_release.
std::atomic<bool> g_release { false };
std::atomic<bool> g_held { false };
std::atomic<std::thread::id> g_checkThread;

// Holds the check on its thread until the test lets it go.
void HoldCheck()
{
    // The id is stored before g_held is set, so a reader that sees g_held true also finds the id
    // of the checking thread.
    g_checkThread = std::this_thread::get_id();
    g_held = true;
    // The count bounds the wait: should a test end without setting g_release, the thread still
    // finishes after a billion yields instead of spinning for good.
    for (long i = 0; i < 1'000'000'000 && !g_release; ++i)
        std::this_thread::yield();
}

} // namespace

TEST_F(LoginSafetyTest, ThePasswordIsCheckedOnAnotherThreadWhileTheDialogShowsThatItChecksAndTheProgramRuns)
{
    start();
    addUser(11, QStringLiteral("Alice"), QStringLiteral("alpha"), 1);
    // The flags live as long as the program, so they are reset before the hook goes in. A
    // g_release left true by an earlier run would let the check through at once and nothing would
    // be held.
    g_release = false;
    g_held = false;
    TFormPassDlg::SetCheckHook(HoldCheck);
    // The test brings its own modal handler instead of answerLogin, because it has to look at the
    // dialog between the click and the verdict.
    testenv::dialogs().onModal = [&](QWidget* w) {
        auto* dlg = qobject_cast<TFormPassDlg*>(w);
        dlg->FormShow(dlg);
        users().SetRecNo(1);
        dlg->Password->setText(QStringLiteral("alpha"));
        dlg->OKBtnClick(dlg);
        // The click returned while the check is held on its thread.
        EXPECT_TRUE(dlg->Checking());
        EXPECT_FALSE(dlg->OKBtn->isEnabled());
        EXPECT_FALSE(dlg->CancelBtn->isEnabled());
        EXPECT_FALSE(dlg->Password->isEnabled());
        EXPECT_TRUE(dlg->GroupBoxPassword->title().contains(QStringLiteral("checking")))
            << qPrintable(dlg->GroupBoxPassword->title());
        // The GUI thread goes on meanwhile: its events are handled.
        bool handled = false;
        // The queued connection only posts the call, so handled turns true in ProcessMessages and
        // not here. That shows the event queue being served while the check is still held. The
        // captured reference stays valid because the call runs before this handler returns.
        QMetaObject::invokeMethod(dlg, [&handled] { handled = true; }, Qt::QueuedConnection);
        ProcessMessages();
        EXPECT_TRUE(handled);
        EXPECT_EQ(dlg->ModalResult(), mrNone);
        EXPECT_TRUE(dlg->Checking());
        // The release has to come before waitForAnswer, which looks for the end of the check at
        // most 100 times and then fails the test.
        g_release = true;
        waitForAnswer(*dlg);
        EXPECT_FALSE(dlg->Checking());
        EXPECT_EQ(dlg->GroupBoxPassword->title(), QStringLiteral("Password"));
        return dlg->ModalResult();
    };
    EXPECT_EQ(FormPassDlg->ShowModal(), mrOk);
    EXPECT_TRUE(g_held);
    // The modal handler and this line both run on the test's thread, which is the GUI thread here,
    // so a different id proves that the hook ran elsewhere.
    EXPECT_NE(g_checkThread.load(), std::this_thread::get_id());
    EXPECT_EQ(FormPassDlg->ResultName, QStringLiteral("Alice"));
}

TEST_F(LoginSafetyTest, EveryWrongPasswordIsLoggedAndFiveInARowLockTheUserForAMinute)
{
    start();
    addUser(11, QStringLiteral("Alice"), QStringLiteral("alpha"), 1);
    addUser(22, QStringLiteral("Bob"), QStringLiteral("bravo"), 2);
    QString lockedUntil;
    for (int i = 1; i <= TFormPassDlg::kTriesBeforeLock; ++i) {
        SCOPED_TRACE(i);
        // Cleared on each turn, so that after the loop messages() holds the answer to the last try
        // alone.
        testenv::dialogs().requests.clear();
        // Taken before each login, so after the loop it is the start of the fifth try plus
        // kLockMs. The failure delay that waitForAnswer adds to the clock during the login is not
        // part of it. In this format nn stands for the minutes.
        lockedUntil = FormatDateTime(QStringLiteral("hh:nn:ss"), Now().addMSecs(TFormPassDlg::kLockMs));
        EXPECT_EQ(showLogin(QStringLiteral("guess%1").arg(i), 1), mrCancel);
        // The comparison checks both sides of the limit: with five tries, IsLocked must be false
        // after tries 1 to 4 and true after the fifth.
        EXPECT_EQ(FormPassDlg->IsLocked(QStringLiteral("Alice")), i == TFormPassDlg::kTriesBeforeLock);
    }
    // The fifth answer names the user and when to try again.
    EXPECT_TRUE(messages().contains(QStringLiteral("\"Alice\" is locked")) && messages().contains(lockedUntil))
        << qPrintable(messages()) << " " << qPrintable(lockedUntil);
    const QString log = operationLog();
    EXPECT_EQ(log.count(QStringLiteral("Wrong password for the user \"Alice\"")), TFormPassDlg::kTriesBeforeLock)
        << qPrintable(log);
    // The typed words are guess1 to guess5, so the common stem finds any one of them.
    EXPECT_FALSE(log.contains(QStringLiteral("guess"))) << "a typed word was logged";

    // Locked: not even the right password is tried, and the answer says so.
    testenv::dialogs().requests.clear();
    EXPECT_EQ(showLogin(QStringLiteral("alpha"), 1), mrCancel);
    EXPECT_TRUE(messages().contains(QStringLiteral("\"Alice\" is locked")) && messages().contains(lockedUntil))
        << qPrintable(messages());
    // Another user is not locked with her.
    EXPECT_EQ(showLogin(QStringLiteral("bravo"), 2), mrOk);
    EXPECT_EQ(FormPassDlg->ResultName, QStringLiteral("Bob"));

    // The clock already stands later than the start of the lock, so a further kLockMs is certain
    // to pass its end.
    testenv::clock().advance(TFormPassDlg::kLockMs);
    EXPECT_FALSE(FormPassDlg->IsLocked(QStringLiteral("Alice")));
    EXPECT_EQ(showLogin(QStringLiteral("alpha"), 1), mrOk);
    EXPECT_EQ(FormPassDlg->ResultName, QStringLiteral("Alice"));
    // A right password starts the count again.
    for (int i = 1; i < TFormPassDlg::kTriesBeforeLock; ++i)
        EXPECT_EQ(showLogin(QStringLiteral("guess"), 1), mrCancel);
    // Four wrong words came after the right one. Had the five earlier ones still counted, the
    // first of these four would have locked her again.
    EXPECT_FALSE(FormPassDlg->IsLocked(QStringLiteral("Alice")));
}

TEST_F(LoginSafetyTest, AChangedServicePasswordNeverFallsBackToTheFactoryWordWhateverHappensToItsSetting)
{
    enum class Harm { StrayByte, HashKeyDeleted, HashAndMarkerDeleted, FileDeleted, FileMovedAside, StrayByteInHash };
    struct Case {
        const char* what;
        Harm harm;
        bool reasonTold; // the refusal names the file and the repair
    };
    const Case cases[] = {
        { "a stray byte in the file", Harm::StrayByte, true },
        { "the hash key deleted", Harm::HashKeyDeleted, true },
        { "the hash and the marker deleted", Harm::HashAndMarkerDeleted, true },
        { "the file deleted", Harm::FileDeleted, true },
        { "the file moved aside and made afresh", Harm::FileMovedAside, true },
        { "a stray byte inside the hash", Harm::StrayByteInHash, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        // Leaves Alice as the only user and so at row 1, which is the row her own login further
        // down asks for.
        users().EmptyTable();
        addUser(11, QStringLiteral("Alice"), QStringLiteral("alpha"), 1);
        // Each case starts on an installation that never changed it.
        for (const QString& file : { accessCtrl(), accessCtrl() + QStringLiteral(".bad"),
                 JoinPath(home(), QStringLiteral("ServicePassword.sign")) })
            QFile::remove(file);
        // The files were removed behind the program's back; the notice makes it drop what it knew
        // of the turn before.
        changenotices::Announce();
        // The installation changes the service password.
        ASSERT_TRUE(StoreServicePasswordHash(home(), HashPassword(QStringLiteral("s3rvice"))));
        // No row is given, so the table's current row stays as it is. The service password is
        // accepted whatever user is selected, and ResultName then holds the engineer's name
        // instead of that user's.
        EXPECT_EQ(showLogin(QStringLiteral("s3rvice")), mrOk);
        EXPECT_EQ(FormPassDlg->ResultName, QStringLiteral("WYX Engineer"));
        // The factory word is already refused before any harm is done, so an acceptance later on
        // could only come from the harm.
        EXPECT_EQ(showLogin(FactoryServiceWord()), mrCancel);

        IniFile ini(accessCtrl());
        switch (c.harm) {
        case Harm::StrayByte: {
            QFile f(accessCtrl());
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            // The file grows by one byte, so writing it again from the start covers all the old
            // content and needs no truncation: 100 bytes become 101, with the zero at index 50.
            // Leaving the block closes the file, which puts the bytes on disk before the notice
            // below.
            bytes.insert(bytes.size() / 2, '\0');
            ASSERT_TRUE(f.seek(0));
            ASSERT_EQ(f.write(bytes), bytes.size());
            break;
        }
        case Harm::HashKeyDeleted:
            ASSERT_TRUE(ini.DeleteKey(QStringLiteral("LOGIN"), QStringLiteral("ServicePassword")));
            break;
        case Harm::HashAndMarkerDeleted:
            // Takes the whole section, where the case before removes one key and leaves its
            // neighbours.
            ASSERT_TRUE(ini.EraseSection(QStringLiteral("LOGIN")));
            break;
        case Harm::FileDeleted:
            // Only AccessCtrl.ini goes. ServicePassword.sign, which the start of each turn removes
            // to get an installation that never changed the word, is left alone.
            ASSERT_TRUE(QFile::remove(accessCtrl()));
            break;
        case Harm::FileMovedAside:
            // As the start-up's settings check keeps a damaged file, and the
            // access switches make the file again.
            ASSERT_TRUE(QFile::rename(accessCtrl(), accessCtrl() + QStringLiteral(".bad")));
            (void)TAccessCtrl(home());
            // Makes sure that the constructor wrote a new file; without one this case would be the
            // same as the deleted file.
            ASSERT_TRUE(QFile::exists(accessCtrl()));
            break;
        case Harm::StrayByteInHash: {
            QString hash = ini.ReadString(QStringLiteral("LOGIN"), QStringLiteral("ServicePassword"), {});
            // The third character from the end becomes A, or B if it was A already, so the hash
            // differs in every case while its length stays. The file itself remains well formed,
            // which is why this case expects no message about a repair.
            hash[hash.size() - 3] = hash[hash.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
            ASSERT_TRUE(ini.WriteString(QStringLiteral("LOGIN"), QStringLiteral("ServicePassword"), hash));
            break;
        }
        }
        // The program learns of a change by hand as the system's notice of
        // it arrives; here at once.
        changenotices::Announce();
        // The changed word is tried too: once its hash is lost or altered, neither word may open
        // the service login.
        for (const QString& word : { FactoryServiceWord(), QStringLiteral("s3rvice") }) {
            SCOPED_TRACE(word.toStdString());
            testenv::dialogs().requests.clear();
            // The service login above left the engineer's name here. Only after clearing does an
            // empty name show that the refused login set none.
            FormPassDlg->ResultName.clear();
            EXPECT_EQ(showLogin(word), mrCancel);
            EXPECT_TRUE(FormPassDlg->ResultName.isEmpty()) << qPrintable(FormPassDlg->ResultName);
            if (c.reasonTold) {
                EXPECT_TRUE(messages().contains(QStringLiteral("AccessCtrl.ini"))
                    && messages().contains(QStringLiteral("kyr --set-service-password")))
                    << qPrintable(messages());
            }
        }
        // The user's own login is not touched.
        EXPECT_EQ(showLogin(QStringLiteral("alpha"), 1), mrOk);

        // The engineer's repair sets a new word; the factory word stays out.
        QString why;
        // The repair has to work from each kind of harm, the damaged file included. It is the
        // program's own write, so the next login is expected to know the new word without a
        // notice.
        ASSERT_TRUE(RepairServicePassword(home(), HashPassword(QStringLiteral("n3w")), &why)) << qPrintable(why);
        EXPECT_EQ(showLogin(QStringLiteral("n3w")), mrOk);
        EXPECT_EQ(FormPassDlg->ResultName, QStringLiteral("WYX Engineer"));
        EXPECT_EQ(showLogin(FactoryServiceWord()), mrCancel);
        // Gives the next turn fresh windows and a fresh configuration. SetUp follows at once
        // because the framework calls TearDown once more after the last turn and needs a fixture
        // that is set up.
        TearDown();
        SetUp();
    }
}

TEST_F(LoginSafetyTest, AnInstallationThatNeverChangedTheServicePasswordKeepsTheFactoryWordWithoutItsSetting)
{
    start();
    addUser(11, QStringLiteral("Alice"), QStringLiteral("alpha"), 1);
    EXPECT_EQ(showLogin(FactoryServiceWord()), mrOk);
    // Removing fails if the file does not exist, so this also proves that there was a setting to
    // lose.
    ASSERT_TRUE(QFile::remove(accessCtrl()));
    changenotices::Announce();
    EXPECT_EQ(showLogin(FactoryServiceWord()), mrOk);
    EXPECT_EQ(FormPassDlg->ResultName, QStringLiteral("WYX Engineer"));
}

TEST(ServicePasswordRepair, ADamagedSettingIsKeptBesideAndItsReadableKeysCarriedIntoTheFreshOne)
{
    SetCheapPasswordHashForTests();
    const QString home = JoinPath(testenv::root(), QStringLiteral("Data"));
    const QString file = JoinPath(home, QStringLiteral("AccessCtrl.ini"));
    // The LOGIN header lacks its closing bracket, which makes the file damaged, while the two
    // sections before it can still be read and are the ones expected in the fresh file.
    testenv::writeFile("Data/AccessCtrl.ini",
        "[ACCESS_CTRL]\r\nIon Beam Control=1\r\n[USER_ENTRY]\r\nDefaultPassword=Gulm\r\n[LOGIN\r\nServicePassword=x\r\n");
    ASSERT_FALSE(IniFile(file).Damage().isEmpty());
    EXPECT_EQ(ReadServicePasswordSetting(home).kind, ServicePasswordSetting::Kind::Refused);
    // A change from the maintenance window does not write over a damaged file.
    QString why;
    // Storing refuses and gives the reason in why, where the repair below accepts the same file
    // and first moves it aside.
    EXPECT_FALSE(StoreServicePasswordHash(home, HashPassword(QStringLiteral("x")), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("damaged"))) << qPrintable(why);

    ASSERT_TRUE(RepairServicePassword(home, HashPassword(QStringLiteral("n3w")), &why)) << qPrintable(why);
    EXPECT_TRUE(QFile::exists(file + QStringLiteral(".bad")));
    const IniFile fresh(file);
    EXPECT_TRUE(fresh.Damage().isEmpty());
    EXPECT_EQ(fresh.ReadString(QStringLiteral("ACCESS_CTRL"), QStringLiteral("Ion Beam Control"), {}), QStringLiteral("1"));
    EXPECT_EQ(fresh.ReadString(QStringLiteral("USER_ENTRY"), QStringLiteral("DefaultPassword"), {}), QStringLiteral("Gulm"));
    const ServicePasswordSetting s = ReadServicePasswordSetting(home);
    ASSERT_EQ(s.kind, ServicePasswordSetting::Kind::Hash);
    EXPECT_TRUE(ServicePasswordMatches(s, QStringLiteral("n3w")));
    EXPECT_TRUE(QFile::exists(JoinPath(home, QStringLiteral("ServicePassword.sign"))));
}

TEST(ServicePasswordCommand, TheTerminalCommandSetsTheServicePasswordOnlyFromTwoEqualEntriesOfSixCharactersOrMore)
{
    SetCheapPasswordHashForTests();
    struct Case {
        const char* what;
        const char* input;
        int status;
        const char* takes; // the word the login takes afterwards; empty: none was set
    };
    const Case cases[] = {
        { "two equal entries", "n3wword\nn3wword\n", 0, "n3wword" },
        { "entries with CR LF", "s3cr3t!\r\ns3cr3t!\r\n", 0, "s3cr3t!" },
        { "different entries", "n3wword\nn3wwore\n", 2, "" },
        { "too short", "abc\nabc\n", 2, "" },
        { "nothing typed", "", 2, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString home = ServicePasswordHomeFolder();
        // Both files go, so that each case starts from the factory setting. Otherwise the refused
        // entries would find the hash stored by the case before them and the check for
        // Kind::Factory would fail.
        QFile::remove(JoinPath(home, QStringLiteral("AccessCtrl.ini")));
        QFile::remove(JoinPath(home, QStringLiteral("ServicePassword.sign")));
        // As the system's notice of the removal would tell the settings.
        changenotices::Announce();
        std::FILE* in = std::tmpfile();
        std::FILE* out = std::tmpfile();
        ASSERT_TRUE(in && out);
        std::fputs(c.input, in);
        // Brings the stream back to its start, and a stream must be repositioned anyway between
        // writing and reading.
        std::rewind(in);
        EXPECT_EQ(RunSetServicePasswordCommand(in, out), c.status);
        std::rewind(out);
        char buffer[4096] = {};
        // One byte less than the buffer is read, so the zeroed array stays terminated.
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
        const QString said = QString::fromLocal8Bit(buffer, static_cast<int>(n));
        // The typed word is never written back to the terminal.
        EXPECT_FALSE(std::strlen(c.input) > 0 && said.contains(QString::fromLatin1(c.input).section(QLatin1Char('\n'), 0, 0).trimmed()))
            << qPrintable(said);
        std::fclose(in);
        std::fclose(out);
        const ServicePasswordSetting s = ReadServicePasswordSetting(home);
        if (*c.takes) {
            ASSERT_EQ(s.kind, ServicePasswordSetting::Kind::Hash) << qPrintable(said);
            EXPECT_TRUE(ServicePasswordMatches(s, QString::fromLatin1(c.takes)));
            EXPECT_FALSE(ServicePasswordMatches(s, FactoryServiceWord()));
        } else {
            EXPECT_EQ(s.kind, ServicePasswordSetting::Kind::Factory) << qPrintable(said);
        }
    }
}

TEST_F(LoginSafetyTest, TheEngineerChangesTheServicePasswordOnTheSecurityPageWithThePresentWord)
{
    start();
    addUser(11, QStringLiteral("Alice"), QStringLiteral("alpha"), 1);
    auto* button = MainteForm->findChild<QWidget*>(QStringLiteral("KyrBtnServicePassword"));
    ASSERT_NE(button, nullptr);
    for (const auto& [level, shown] : { std::pair { 1, false }, std::pair { 2, false }, std::pair { 3, true },
             std::pair { 4, true } }) {
        SCOPED_TRACE(level);
        KyrSysInfo->UserLevel = static_cast<uint8_t>(level);
        // The level is set directly, without a login, so the window has to be told to apply it.
        // The last turn leaves level 4, at which the button is shown for the clicks below.
        MainteForm->ApplyLoginSettings();
        // isHidden tells of the button's own state; isVisible would also be false merely because
        // the maintenance window is not on the screen.
        EXPECT_EQ(!button->isHidden(), shown);
    }
    struct Case {
        const char* what;
        QString present, fresh, again;
        bool changed;
        const char* told;
    };
    // The order matters: the three refused cases leave the factory word in force, so the last one
    // can still give it as the present word.
    const Case cases[] = {
        { "a wrong present word", QStringLiteral("guess!"), QStringLiteral("s3rvice1"), QStringLiteral("s3rvice1"),
            false, "Incorrect Password" },
        { "entries that differ", FactoryServiceWord(), QStringLiteral("s3rvice1"), QStringLiteral("s3rvice2"), false,
            "differ" },
        { "a new word too short", FactoryServiceWord(), QStringLiteral("s3r"), QStringLiteral("s3r"), false,
            "at least 6" },
        { "the present word and a new one twice", FactoryServiceWord(), QStringLiteral("s3rvice1"),
            QStringLiteral("s3rvice1"), true, "changed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::dialogs().requests.clear();
        testenv::dialogs().onModal = [&c](QWidget* w) {
            // Other modal windows, which are not the password entry, are simply confirmed.
            if (w->objectName() != QLatin1String("FormServicePasswordDlg"))
                return static_cast<int>(mrOk);
            w->findChild<QLineEdit*>(QStringLiteral("EditPresent"))->setText(c.present);
            w->findChild<QLineEdit*>(QStringLiteral("EditNew"))->setText(c.fresh);
            w->findChild<QLineEdit*>(QStringLiteral("EditReconfirm"))->setText(c.again);
            return static_cast<int>(mrOk);
        };
        userinput::SendClick(button);
        EXPECT_TRUE(messages().contains(QLatin1String(c.told))) << qPrintable(messages());
        const ServicePasswordSetting s = ReadServicePasswordSetting(home());
        EXPECT_EQ(ServicePasswordMatches(s, QStringLiteral("s3rvice1")), c.changed);
        EXPECT_EQ(ServicePasswordMatches(s, FactoryServiceWord()), !c.changed);
    }
    testenv::dialogs().onModal = nullptr;
    // Counted before the factory word is tried below, which is one more wrong password. Of the
    // four cases only the wrong present word counts; entries that differ or are too short do not.
    EXPECT_EQ(operationLog().count(QStringLiteral("Wrong password for the user \"WYX Engineer\"")), 1);
    EXPECT_FALSE(operationLog().contains(QStringLiteral("guess!")));
    EXPECT_EQ(showLogin(QStringLiteral("s3rvice1")), mrOk);
    EXPECT_EQ(FormPassDlg->ResultName, QStringLiteral("WYX Engineer"));
    EXPECT_EQ(showLogin(FactoryServiceWord()), mrCancel);
    // Changed once: the factory word never comes back without the setting.
    ASSERT_TRUE(QFile::remove(accessCtrl()));
    changenotices::Announce();
    EXPECT_EQ(showLogin(FactoryServiceWord()), mrCancel);
    EXPECT_TRUE(messages().contains(QStringLiteral("is missing"))) << qPrintable(messages());
}
