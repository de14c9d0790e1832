/*
 * Exercises the CAN calls and their trace log against a simulated driver, a SocketCAN driver that
 * cannot load, and no driver at all. The fixture hands the binding a memo and, where a test asks
 * for it, a driver; calls then go through the free Can functions, and what the trace switches let
 * through is read back as lines of the memo. Driver, memo pointer and switches live outside the
 * fixture, so teardown puts them back for the next test.
 */
#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>

#include "platform/base/Dialogs.h"
#include "platform/can/CanBinding.h"
#include "platform/can/CanFrame.h"
#include "platform/can/SimCanDriver.h"
#include "platform/can/SocketCanDriver.h"
#include "platform/testing/TestEnv.h"

namespace
{
class CanBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        memo_ = std::make_unique<QPlainTextEdit>();
        SetCanTraceMemo(memo_.get());
        // Display is on but the three filters are off, so a test sees trace lines just for the
        // filter it switches on itself.
        CanTraceDisplay = true;
        CanTraceSend = CanTraceReceive = CanTraceStatus = false;
    }
    void TearDown() override
    {
        // The memo is freed with the fixture after this method, so the driver and the pointer to
        // the memo have to go first.
        UnloadCanDriver();
        SetCanTraceMemo(nullptr);
        CanTraceDisplay = CanTraceSend = CanTraceReceive = CanTraceStatus = false;
    }
    SimCanDriver& loadSim()
    {
        auto driver = std::make_unique<SimCanDriver>();
        // The reference is taken before the driver is moved away. It stays usable as long as the
        // binding holds the driver, which ends with UnloadCanDriver in TearDown.
        SimCanDriver& sim = *driver;
        EXPECT_TRUE(LoadCanDriver(std::move(driver)));
        return sim;
    }
    QStringList lines() const
    {
        const QString text = memo_->toPlainText();
        // Splitting an empty text would give a list with one empty line, so an empty memo is
        // turned into an empty list here.
        return text.isEmpty() ? QStringList() : text.split('\n');
    }
    std::unique_ptr<QPlainTextEdit> memo_;
};
} // namespace

TEST(CanTrace, FramesAndStatusesPrintTheirFieldsInFixedHexadecimalForms)
{
    // Bytes print in the order they lie in the frame, so E8 03 is not joined to a word. Each byte
    // brings its own leading space, which gives two spaces after the colon, and one when DLC is 0.
    struct Case {
        TCanObject obj;
        const char* line;
    } cases[] = {
        { CanFrame(0x534, 2, { 0xE8, 0x03 }), "ID:0x00000534 DLC:2 Data:  E8 03" },
        { CanFrame(0x524, 0), "ID:0x00000524 DLC:0 Data: " },
        { CanFrame(0x60B, 8, { 'H', 2, 0, 0, 0x10, 0x09, 0, 0 }),
            "ID:0x0000060B DLC:8 Data:  48 02 00 00 10 09 00 00" },
        // A length field above 8 never leads past the eight data bytes.
        { CanFrame(0x14A, 15, { 'V', '1', '2', '3', '4', '5', '6', '7' }),
            "ID:0x0000014A DLC:15 Data:  56 31 32 33 34 35 36 37" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanFrameTraceLine(c.obj), QString::fromLatin1(c.line));
    TCanStatus status;
    status.Id = 0x111;
    status.Flag = 0x01;
    EXPECT_EQ(CanStatusTraceLine(status), QStringLiteral("ID:0x00000111 Flag:01"));
}

TEST_F(CanBinding, EachFilterTracesOnlyItsOwnKindOfCall)
{
    SimCanDriver& sim = loadSim();
    // With the echo on, the frame sent on 0x401 comes back on 0x111 with the same data, which
    // gives the later calls something to find.
    sim.column().setLinkTestEcho(true);
    TCanObject echo;
    TCanStatus status;

    CanTraceSend = true;
    ASSERT_EQ(CanSendObj(CanFrame(0x401, 2, { 0x34, 0x12 })), kCanOk);
    CanTraceSend = false;
    CanTraceStatus = true;
    // Asking for the status leaves the frame unread: Flag is 01 here and the receive below still
    // gets the data.
    ASSERT_EQ(CanGetIDStatus(0x111, status), kCanOk);
    CanTraceStatus = false;
    CanTraceReceive = true;
    ASSERT_EQ(CanGetIDRcv(0x111, echo), kCanOk);
    CanTraceReceive = false;
    (void)CanSendObj(CanFrame(0x402, 1));

    // Four calls give three lines, since the last send runs with all filters off.
    EXPECT_EQ(lines(),
        QStringList(
            { "ID:0x00000401 DLC:2 Data:  34 12", "ID:0x00000111 Flag:01", "ID:0x00000111 DLC:2 Data:  34 12" }));
}

TEST_F(CanBinding, WithoutADriverEveryCallAnswersThreeAndTracesItsEntryAsInvalid)
{
    testenv::dialogs().clear();
    // A null driver is refused in the same way as one that fails to load, with one dialog.
    EXPECT_FALSE(LoadCanDriver(nullptr));
    EXPECT_EQ(testenv::dialogs().texts(), QStringList({ "Unable to load CAN32.DLL" }));
    CanTraceSend = CanTraceReceive = CanTraceStatus = true;
    TCanObject obj;
    TCanStatus status;
    EXPECT_EQ(CanSendObj(CanFrame(0x401, 0)), kCanNotLoaded);
    EXPECT_EQ(CanGetIDStatus(0x111, status), kCanNotLoaded);
    EXPECT_EQ(CanGetIDRcv(0x111, obj), kCanNotLoaded);
    EXPECT_EQ(CanSetBaud(3), kCanNotLoaded);
    EXPECT_EQ(CanInit(2), kCanNotLoaded);
    // Setting the baud rate and initialising leave no line, even with the three filters on.
    EXPECT_EQ(lines(), QStringList({ "SendCanObj = Invalid", "GetCanIDStatus = Invalid", "GetCanIDRcv = Invalid" }));
    EXPECT_FALSE(CanConnected());
    // The count is still the one dialog from the failed load; the five refused calls add none.
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
}

TEST_F(CanBinding, LinesDroppedWhileDisplayIsOffDoNotComeBack)
{
    loadSim();
    CanTraceSend = true;
    CanTraceDisplay = false;
    (void)CanSendObj(CanFrame(0x524, 0));
    CanTraceDisplay = true;
    EXPECT_TRUE(lines().isEmpty());
    (void)CanSendObj(CanFrame(0x402, 1));
    // The frame dropped above is missing for good. DLC is 1 and no data was given, so one zero
    // byte is printed.
    EXPECT_EQ(lines(), QStringList({ "ID:0x00000402 DLC:1 Data:  00" }));
}

TEST_F(CanBinding, TheLogKeepsOnlyTheNewestLines)
{
    // With 25 lines too many, 0 to 24 fall out at the front, so the log starts at 25 and ends at
    // the limit plus 24.
    for (int i = 0; i < kCanLogMaxLines + 25; ++i)
        CanLogLine(QString::number(i));
    const QStringList kept = lines();
    ASSERT_EQ(kept.size(), kCanLogMaxLines);
    EXPECT_EQ(kept.front(), QString::number(25));
    EXPECT_EQ(kept.back(), QString::number(kCanLogMaxLines + 24));
}

TEST_F(CanBinding, AWorkerThreadsTraceReachesTheMemoThroughItsOwnThread)
{
    loadSim();
    CanTraceSend = true;
    std::thread worker([] { (void)CanSendObj(CanFrame(0x404, 6, { 10, 0 })); });
    worker.join();
    // The worker's line waits for this thread's event loop; without this call the memo could still
    // be empty when it is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(lines(), QStringList({ "ID:0x00000404 DLC:6 Data:  0A 00 00 00 00 00" }));
}

// The GUI thread frees memos while a worker traces: the worker's lines reach
// whichever memo is there when the GUI thread takes them, and no line reaches
// a freed one (the address sanitizer watches every round's memo).
TEST_F(CanBinding, AWorkersTraceNeverReachesAMemoTheGuiThreadFrees)
{
    // This thread raises wanted and the worker raises traced; the worker writes lines as long as
    // it is behind, and yields otherwise.
    std::atomic<bool> done { false };
    std::atomic<int> wanted { 0 };
    std::atomic<int> traced { 0 };
    std::thread worker([&] {
        while (!done) {
            if (traced.load() < wanted.load()) {
                CanLogLine(QStringLiteral("worker"));
                ++traced;
            } else {
                std::this_thread::yield();
            }
        }
    });
    constexpr int kRounds = 300;
    constexpr int kLinesARound = 3;
    for (int round = 0; round < kRounds; ++round) {
        auto memo = std::make_unique<QPlainTextEdit>();
        SetCanTraceMemo(memo.get());
        // The worker traces while the memo goes.
        wanted += kLinesARound;
        // The memo is destroyed without being withdrawn first, while the worker may be in the
        // middle of a line.
        memo.reset();
        // Waiting for the worker to catch up fixes the number of lines at three a round, 900 over
        // the whole test.
        while (traced.load() < wanted.load())
            std::this_thread::yield();
        // Events are handled in even rounds alone, so lines of odd rounds outlive their memo. The
        // last round is 299, which leaves lines pending for memo_.
        if (round % 2 == 0)
            QCoreApplication::processEvents();
    }
    done = true;
    worker.join();
    SetCanTraceMemo(memo_.get());
    // The worker's lines still on their way reach the memo there is now,
    // before a line of the GUI thread's own.
    QCoreApplication::processEvents();
    CanLogLine(QStringLiteral("last"));
    const QStringList shown = lines();
    EXPECT_GT(shown.size(), 1);
    EXPECT_EQ(shown.value(0), QStringLiteral("worker"));
    EXPECT_EQ(shown.value(shown.size() - 1), QStringLiteral("last"));
}

namespace
{
// A Qt message handler is a plain function that cannot capture anything, so the count has to be a
// global.
int g_canWarnings = 0;
void countCanWarnings(QtMsgType type, const QMessageLogContext& context, const QString&)
{
    // The category may be null, so it is tested before it is compared.
    if (type == QtWarningMsg && context.category && QLatin1String(context.category) == QLatin1String("kyr.can"))
        ++g_canWarnings;
}
} // namespace

TEST_F(CanBinding, AFailingBusIsReportedOnceAndMarksTheLinkNotConnectedUntilItAnswersAgain)
{
    SimCanDriver& sim = loadSim();
    EXPECT_TRUE(CanConnected());
    sim.column().setBusDead(true);
    g_canWarnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countCanWarnings);
    EXPECT_EQ(CanSendObj(CanFrame(0x401, 2)), kCanBusError);
    TCanStatus status;
    EXPECT_EQ(CanGetIDStatus(0x111, status), kCanBusError);
    EXPECT_EQ(CanSendObj(CanFrame(0x401, 2)), kCanBusError);
    // The handler applies to the whole process, so the previous one is put back before the results
    // are checked.
    qInstallMessageHandler(previous);
    // Three calls failed in a row, but one warning stands for the whole outage.
    EXPECT_EQ(g_canWarnings, 1);
    EXPECT_FALSE(CanConnected());
    EXPECT_TRUE(CanDriverLoaded());
    sim.column().setBusDead(false);
    // A single successful send is enough to make the link count as connected again.
    EXPECT_EQ(CanSendObj(CanFrame(0x401, 2)), kCanOk);
    EXPECT_TRUE(CanConnected());
}

TEST_F(CanBinding, SocketCanOnAnInterfaceThatDoesNotExistIsReportedAndLeftUnloaded)
{
    // The name is short enough for Linux, so the load gets past the check of the name and fails on
    // the interface itself.
    SocketCanDriver missing(QStringLiteral("kyrnocan9"));
    QString why;
    EXPECT_FALSE(missing.load(&why));
    EXPECT_FALSE(why.isEmpty());

    testenv::dialogs().clear();
    EXPECT_FALSE(LoadCanDriver(std::make_unique<SocketCanDriver>(QStringLiteral("kyrnocan9"))));
    EXPECT_EQ(testenv::dialogs().texts(), QStringList({ "Unable to load CAN32.DLL" }));
    TCanStatus status;
    EXPECT_EQ(CanGetIDStatus(0x111, status), kCanNotLoaded);
    EXPECT_FALSE(CanDriverLoaded());
}

TEST(SocketCan, AnInterfaceNameTooLongOrEmptyIsRefusedWithAReason)
{
    // Linux interface names hold at most 15 characters; this one has 29.
    for (const QString& name : { QString(), QStringLiteral("a-name-far-too-long-for-linux") }) {
        SocketCanDriver driver(name);
        QString why;
        EXPECT_FALSE(driver.load(&why)) << qPrintable(name);
        EXPECT_TRUE(why.contains(QStringLiteral("not a network interface name"))) << qPrintable(why);
        TCanObject obj;
        // A send on a driver that failed to load answers with a bus error, not with the binding's
        // not-loaded code.
        EXPECT_EQ(driver.send(obj), kCanBusError);
    }
}
