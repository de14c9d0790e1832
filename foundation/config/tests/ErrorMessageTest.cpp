/*
 * Checks the stored table of 150 error texts and the window that lists active hardware errors with
 * them. Creating the store object makes the table equal to the built-in texts, so the store tests
 * damage the table through a separate Table and then create a store again. The window tests raise
 * errors in the simulated instrument, pass the event to the main window and move the test clock to
 * let the window look again. What the window logs is read back from the operation log's file.
 */
#include <QFile>
#include <QProcess>
#include <QWindow>

#include "foundation/config/ErrMsgDataBase.h"
#include "foundation/config/FormErrMsg.h"
#include "foundation/config/tests/ConfigurationFixture.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/HardwareErrorLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/SimState.h"
#include "platform/vcl/StdCtrls.h"

namespace
{

class ErrorStoreTest : public ConfigurationTest
{
protected:
    void SetUp() override
    {
        ConfigurationTest::SetUp();
        // The database gets a folder under the test root, made before a store opens its table
        // there; the base class's reset drops the setting again.
        SetKyrDataBaseFolder(QDir(testenv::root()).filePath("Data/DBase"));
        QDir().mkpath(KyrDataBaseFolder());
    }
    // The stored rows, number -> text.
    static std::map<int, QString> rows()
    {
        Table t(kKyrDataBaseAlias, "ErrorMessage");
        t.Open();
        std::map<int, QString> out;
        for (t.First(); !t.Eof(); t.Next())
            out[t.FieldByName("MSG_NO").AsInteger()] = t.FieldByName("TITLE").AsString();
        return out;
    }
    static void expectBuiltIn()
    {
        const auto stored = rows();
        // The count is a hard stop. With exactly 150 different numbers, a gap means that some
        // other number lies outside 1 to 150, and at() then throws for the missing one.
        ASSERT_EQ(stored.size(), 150u);
        // Error numbers start at 1 and the built-in texts at index 0, so error 3 is compared with
        // entry 2.
        for (int n = 1; n <= 150; ++n)
            EXPECT_EQ(stored.at(n), TErrMsgDataBase::BuiltInMessages()[n - 1]) << n;
    }
};

} // namespace

TEST_F(ErrorStoreTest, AFreshDatabaseGetsTheHundredAndFiftyBuiltInTexts)
{
    TErrMsgDataBase store;
    // The store does not keep the table open after preparing it, and the checks open it through a
    // Table of their own.
    EXPECT_FALSE(store.Active());
    expectBuiltIn();
    EXPECT_EQ(store.GetMessage(3), "Vacuum Error 03: TMP1 Alarm");
    EXPECT_EQ(store.GetMessage(32), "Vacuum Error 32: Vacuum Shutdown.");
    EXPECT_EQ(store.GetMessage(70), "Electronics Error 06: SED OverLoad Alarm");
    // A text may hold a line break: this one goes on after CR LF and 16 spaces, so it takes two
    // lines in the window and in the log.
    EXPECT_EQ(store.GetMessage(87),
        QString("Stage Error 03: The specimen touched the SEM column") + QChar(0xFF01) + "\r\n" + QString(16, ' ')
            + "Please contact with the service person.");
    EXPECT_EQ(store.GetMessage(105), "Ion Error 01: ");
    EXPECT_EQ(store.GetMessage(106), "Ion Error   : HV Hardware Alarm");
    EXPECT_EQ(store.GetMessage(124), "Ion Error 20: Reserved");
    EXPECT_EQ(store.GetMessage(125), "ERROR No.125: Unknown error.");
    EXPECT_EQ(store.GetMessage(150), "ERROR No.150: Unknown error.");
    // Past the last number the answer is one blank, not an empty text.
    EXPECT_EQ(store.GetMessage(151), " ");
    EXPECT_TRUE(testenv::dialogs().requests.empty());
}

TEST_F(ErrorStoreTest, EveryStartMakesTheTableEqualToTheBuiltInTexts)
{
    // The cases break different signs of a good table: the number of rows, the text of a row, or
    // the run of the numbers. A check of the count alone would miss the row edited by hand.
    const struct {
        const char* name;
        std::function<void(Table&)> damage;
    } cases[] = {
        { "empty", [](Table& t) { t.EmptyTable(); } },
        { "120 rows",
            [](Table& t) {
                while (t.RecordCount() > 120) {
                    t.Last();
                    t.Delete();
                }
            } },
        { "151 rows",
            [](Table& t) {
                t.AppendRecord({ 151, "extra" });
            } },
        { "edited by hand",
            [](Table& t) {
                ASSERT_TRUE(t.Locate("MSG_NO", 3));
                t.Edit();
                t.FieldByName("TITLE").SetAsString("my own text");
                t.Post();
            } },
        { "numbers with gaps",
            [](Table& t) {
                ASSERT_TRUE(t.Locate("MSG_NO", 5));
                t.Delete();
                ASSERT_TRUE(t.Locate("MSG_NO", 140));
                t.Delete();
            } },
    };
    for (const auto& c : cases) {
        {
            // A store made first repairs what the previous case left, so the damages do not add
            // up. The blocks end the life of one object before the next one uses the table.
            TErrMsgDataBase fresh;
        }
        {
            Table t(kKyrDataBaseAlias, "ErrorMessage");
            t.Open();
            c.damage(t);
        }
        {
            TErrMsgDataBase store;
        }
        SCOPED_TRACE(c.name);
        expectBuiltIn();
    }
}

TEST_F(ErrorStoreTest, AnUnreadableTableIsKeptAsideAndBuiltAgain)
{
    testenv::writeFile("Data/DBase/ErrorMessage.db", "this is no table at all, only some words of text");
    TErrMsgDataBase store;
    expectBuiltIn();
    // The bytes that could not be read as a table are kept unchanged under another name, so the
    // rebuild does not destroy them.
    EXPECT_EQ(testenv::readFile(KyrDataBaseFolder() + "/ErrorMessage.db.damaged"),
        "this is no table at all, only some words of text");
}

TEST_F(ErrorStoreTest, AnEmptyStoredTextIsReportedAndListedAsABlank)
{
    TErrMsgDataBase store;
    {
        Table t(kKyrDataBaseAlias, "ErrorMessage");
        t.Open();
        ASSERT_TRUE(t.Locate("MSG_NO", 9));
        t.Edit();
        t.FieldByName("TITLE").Clear();
        t.Post();
    }
    // The text was emptied while the store was already in use, so no rebuild has happened: the
    // lookup itself reports the loss and answers a blank.
    EXPECT_EQ(store.GetMessage(9), " ");
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "DataBase is destroyed... ErrMessage.db" });
    store.SetMessage(9, "Vacuum Error 09: again");
    // Number 200 lies outside the table: the call is ignored without an error, and a later lookup
    // still gives a blank.
    store.SetMessage(200, "nothing");
    EXPECT_EQ(store.GetMessage(9), "Vacuum Error 09: again");
    EXPECT_EQ(store.GetMessage(200), " ");
}

TEST_F(ErrorStoreTest, AnEmptyStoredTextIsReportedAtTheNextStartAndRebuilt)
{
    {
        TErrMsgDataBase first;
        Table t(kKyrDataBaseAlias, "ErrorMessage");
        t.Open();
        ASSERT_TRUE(t.Locate("MSG_NO", 12));
        t.Edit();
        t.FieldByName("TITLE").SetAsString("");
        t.Post();
    }
    // Drops whatever the first start said, so that the single message below must come from the
    // second.
    testenv::dialogs().clear();
    TErrMsgDataBase next;
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "DataBase is destroyed... ErrMessage.db" });
    expectBuiltIn();
}

// ---- the hardware-error window on the simulated instrument

namespace
{

class HardwareErrorWindowTest : public ConfigurationTest
{
protected:
    void SetUp() override
    {
        ConfigurationTest::SetUp();
        SimInstrument::instance().reset();
        // The window builds its own instrument link over the shared blocks.
        blocks_ = std::make_unique<SimSharedBlocks>();
        // The shared blocks exist by now because the error window connects to the servers while it
        // is being created.
        CreateForm(Form_KyrMain);
        CreateForm(FormErrMsg);
        FormErrMsg->OpenErrorStore(true);
        Form_KyrMain->StartupFinished = true;
    }
    void TearDown() override
    {
        FormErrMsg = nullptr;
        blocks_.reset();
        SimInstrument::instance().reset();
        ConfigurationTest::TearDown();
    }
    // Sets the errors in the instrument first and then sends one event for them together; an empty
    // list sends the event alone.
    static void raise(std::initializer_list<int> numbers)
    {
        for (int n : numbers)
            SimInstrument::instance().raiseHardwareError(n);
        Form_KyrMain->HandleServerEvent(simevent::HardwareError);
    }
    std::unique_ptr<SimSharedBlocks> blocks_;
    // Reads the log as lines without the empty ones, so a text with its own line break counts as
    // two.
    static QStringList alarms()
    {
        QStringList lines = QString::fromUtf8(testenv::readFile(OperationLogPath())).split("\r\n");
        lines.removeAll(QString());
        return lines;
    }
};

} // namespace

TEST_F(HardwareErrorWindowTest, TheErrorEventListsEachActiveErrorAndLogsItOnce)
{
    raise({ 3, 70 });
    ASSERT_TRUE(FormErrMsg->isVisible());
    EXPECT_EQ(FormErrMsg->MemoErr->Lines(),
        (QStringList { "Vacuum Error 03: TMP1 Alarm", "", "Electronics Error 06: SED OverLoad Alarm", "" }));
    EXPECT_EQ(alarms(),
        (QStringList { "2026-01-05 09:00:00 Alarm: Vacuum Error 03: TMP1 Alarm",
            "2026-01-05 09:00:00 Alarm: Electronics Error 06: SED OverLoad Alarm" }));

    // For a second the same two errors stay active: the window beeps but adds nothing to the log,
    // because the set has not changed.
    testenv::clock().advance(1000);
    EXPECT_EQ(testenv::dialogs().beeps, 2);
    EXPECT_EQ(alarms().size(), 2);
    EXPECT_TRUE(FormErrMsg->isVisible());

    SimInstrument::instance().raiseHardwareError(87);
    testenv::clock().advance(500);
    // A changed set logs every listed text again; the stage text carries its own line break.
    EXPECT_EQ(alarms().size(), 6);
    EXPECT_TRUE(
        alarms()[4].endsWith("Alarm: Stage Error 03: The specimen touched the SEM column" + QString(QChar(0xFF01))));
    // Two texts with their empty lines make 4; the stage text adds its two lines and an empty one,
    // 4 + 3 = 7.
    EXPECT_EQ(FormErrMsg->MemoErr->Lines().size(), 7); // the stage text spans two lines

    for (int n : { 3, 70, 87 })
        SimInstrument::instance().clearHardwareError(n);
    // The next look finds no error left, so the window closes itself, empties its list and stops
    // its timer.
    testenv::clock().advance(500);
    EXPECT_FALSE(FormErrMsg->isVisible());
    EXPECT_TRUE(FormErrMsg->MemoErr->Lines().isEmpty());
    EXPECT_FALSE(FormErrMsg->TimerMonitor->enabled());
}

TEST_F(HardwareErrorWindowTest, CloseAsksTheServersToClearAndTheSameErrorsLaterLogNothingNew)
{
    raise({ 3, 70 });
    FormErrMsg->BtnClose->Click();
    EXPECT_FALSE(FormErrMsg->isVisible());
    // A connection made just for this check answers -1 when no error is active.
    EXPECT_EQ(TKyrCom().GetFirstHardwareError(), -1); // the instrument cleared them

    raise({ 3, 70 });
    EXPECT_TRUE(FormErrMsg->isVisible());
    EXPECT_EQ(FormErrMsg->MemoErr->Lines().size(), 4);
    // The set logged last is remembered across the closing, so the same two errors fill the list
    // again but add no log lines.
    EXPECT_EQ(alarms().size(), 2);
}

TEST_F(HardwareErrorWindowTest, AnEventThatFindsNoActiveErrorLeavesNoWindowOnScreen)
{
    raise({});
    ProcessMessages();
    EXPECT_FALSE(FormErrMsg->isVisible());
    // The native window must exist for the next check to mean something: a widget can count as
    // hidden while its native window is still on the screen.
    ASSERT_TRUE(FormErrMsg->windowHandle());
    EXPECT_FALSE(FormErrMsg->windowHandle()->isVisible());
    EXPECT_FALSE(FormErrMsg->TimerMonitor->enabled());

    // An event without errors must not leave the window unable to open for a real one.
    raise({ 3 });
    EXPECT_TRUE(FormErrMsg->windowHandle()->isVisible());
    FormErrMsg->BtnClose->Click();
    EXPECT_FALSE(FormErrMsg->windowHandle()->isVisible());
}

TEST_F(HardwareErrorWindowTest, TheEventWaitsUntilTheMainWindowHasStarted)
{
    Form_KyrMain->StartupFinished = false;
    raise({ 3 });
    EXPECT_FALSE(FormErrMsg->isVisible());
}

TEST_F(HardwareErrorWindowTest, AWindowWhoseServersCannotBeReachedStaysQuiet)
{
    // With one server that cannot be created, the window must still come into being without an
    // exception, only with no connection in KyrCom.
    SimInstrument::instance().failCreation(SockServer::System);
    TFormErrMsg* lonely = nullptr;
    EXPECT_NO_THROW(CreateForm(lonely));
    ASSERT_NE(lonely, nullptr);
    EXPECT_FALSE(lonely->KyrCom);
    SimInstrument::instance().clearFailures();
    lonely->Free();
}

// Prepares the error-message store in the database folder given.
KYR_TEST_HELPER(prepare_store)
{
    SetKyrDataBaseFolder(args.value(0));
    // The exit code carries the result to the parent process: 0 for a good table, 3 for a wrong
    // last text, 2 for an exception. Number 150 is looked up because a table cut short would lack
    // it.
    try {
        TErrMsgDataBase store;
        return store.GetMessage(150) == "ERROR No.150: Unknown error." ? 0 : 3;
    } catch (const std::exception&) {
        return 2;
    }
}

TEST_F(ErrorStoreTest, ProgramsStartingTogetherOnAFreshLocationBothFindTheTableBuiltOnce)
{
    QProcess starters[3];
    // The three processes are started before the first is waited for, so that they can meet on the
    // empty folder.
    for (QProcess& p : starters)
        p.start(testenv::programPath(), testenv::helperArguments("prepare_store", { KyrDataBaseFolder() }));
    for (QProcess& p : starters) {
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    }
    expectBuiltIn();
    // Hidden files are searched too: no file with .~new in its name may stay behind once the table
    // is built.
    const QStringList left = QDir(KyrDataBaseFolder()).entryList({ "*.~new*" }, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}
