// A parse reused on the word of change notices: a program write anywhere is
// seen at the next read, a change by hand once its notice arrives, and without
// notices every read checks the file.
#include <functional>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>

#include "platform/base/ChangeNotices.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/shm/SharedMemory.h"
#include "platform/testing/TestEnv.h"

namespace
{

// Files count as left alone at once, so that a parse is reused from the start.
struct NoSettleTime {
    NoSettleTime() { IniFile::SetSettleTime(0); }
    ~NoSettleTime() { IniFile::SetSettleTime(1000000000); }
};

// Writes a file as an editor does: a new file renamed over the old one.
bool ReplaceByHand(const QString& path, const QByteArray& bytes)
{
    const QString next = path + QStringLiteral(".edit");
    QFile f(next);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return ::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0;
}

// Waits, letting events run, until the watcher has caught a change; bounded.
bool SeenSoon(const std::function<bool()>& seen)
{
    RealClock clock;
    for (int ms = 0; ms < 10000; ++ms) {
        if (seen())
            return true;
        clock.waitWithMessages(1);
    }
    return seen();
}

} // namespace

TEST(IniFileNotices, AWriteByAnotherProcessIsSeenByTheVeryNextRead)
{
    const NoSettleTime noSettle;
    const QString path = testenv::writeFile("n.ini", "[S]\r\nlast-x=-5\r\n");
    IniFile ini(path);
    for (int round = 0; round < 3; ++round) {
        const int before = ini.ReadInteger("S", "last-x", -1);
        EXPECT_EQ(ini.ReadInteger("S", "last-x", -1), before); // from the reused parse
        ASSERT_EQ(testenv::runHelper("ini_writer", { path, "x", QString::number(round + 1) }, 30000), 0);
        EXPECT_EQ(ini.ReadInteger("S", "last-x", -1), round);
    }
}

TEST(IniFileNotices, AChangeByHandIsSeenOnceTheWatcherCatchesIt)
{
    const NoSettleTime noSettle;
    const QString path = testenv::writeFile("h.ini", "[A]\r\nx=10\r\n");
    IniFile ini(path);
    EXPECT_TRUE(IniFile::ChangeNoticesActive());
    struct Change {
        const char* how;
        std::function<bool()> make;
        int x;
    };
    const Change changes[] = {
        { "renamed over", [&] { return ReplaceByHand(path, "[A]\r\nx=20\r\n"); }, 20 },
        { "same size in place, its time set back",
            [&] {
                QFile f(path);
                if (!f.open(QIODevice::ReadWrite) || !f.seek(7) || f.write("30") != 2)
                    return false;
                return f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
            },
            30 },
        { "deleted", [&] { return QFile::remove(path); }, 0 },
        { "created again", [&] { return testenv::writeFile("h.ini", "[A]\r\nx=40\r\n") == path; }, 40 },
    };
    for (const Change& c : changes) {
        const int before = ini.ReadInteger("A", "x", 0);
        EXPECT_EQ(ini.ReadInteger("A", "x", 0), before);
        ASSERT_TRUE(c.make()) << c.how;
        EXPECT_TRUE(SeenSoon([&] { return ini.ReadInteger("A", "x", 0) == c.x; })) << c.how;
    }
}

// Right after its own write a process reads from what it wrote, checked by
// the file's stamp, not by reading the bytes back, and from then on on the
// word of the change notices: a change by another process after that write
// shows at the very next read, a change by hand, in place or by replacing the
// file, once its notice arrives, and a notice of a change keeps nothing.
TEST(IniFileNotices, AfterItsOwnWriteAProcessSeesEveryLaterChange)
{
    const QString path = testenv::writeFile("o.ini", "[S]\r\nlast-x=-5\r\n");
    IniFile ini(path);
    struct Change {
        const char* how;
        std::function<bool()> make;
        int x;
        bool atTheNextRead;
    };
    const Change changes[] = {
        { "written by another process",
            [&] {
                return testenv::runHelper("ini_writer", { path, "x", "3" }, 30000) == 0;
            },
            2, true },
        { "replaced by hand", [&] { return ReplaceByHand(path, "[S]\r\nlast-x=20\r\n"); }, 20, false },
        { "grown in place", [&] { return testenv::writeFile("o.ini", "[S]\r\nlast-x=300\r\n") == path; }, 300, false },
        { "deleted", [&] { return QFile::remove(path); }, -1, false },
    };
    for (const Change& c : changes) {
        ASSERT_TRUE(ini.WriteInteger("S", "last-x", 7)) << c.how;
        for (int read = 0; read < 3; ++read)
            EXPECT_EQ(ini.ReadInteger("S", "last-x", -1), 7) << c.how;
        EXPECT_EQ(IniFile(path).ReadInteger("S", "last-x", -1), 7) << c.how;
        ASSERT_TRUE(c.make()) << c.how;
        if (c.atTheNextRead)
            EXPECT_EQ(ini.ReadInteger("S", "last-x", -1), c.x) << c.how;
        EXPECT_TRUE(SeenSoon([&] { return ini.ReadInteger("S", "last-x", -1) == c.x; })) << c.how;
    }
}

// Holds no descriptor to spare while change notices start, so that neither
// the counter nor the watcher can be had, then reads the file as it changes.
KYR_TEST_HELPER(ini_without_notices)
{
    const NoSettleTime noSettle;
    const QString path = args.value(0);
    IniFile ini(path);
    rlimit old {};
    getrlimit(RLIMIT_NOFILE, &old);
    const int lowest = ::dup(0);
    ::close(lowest);
    const rlimit none { static_cast<rlim_t>(lowest), old.rlim_max };
    setrlimit(RLIMIT_NOFILE, &none);
    (void)ini.ReadInteger("A", "x", 0);
    setrlimit(RLIMIT_NOFILE, &old);
    if (IniFile::ChangeNoticesActive())
        return 2;
    for (int x = 1; x <= 3; ++x) {
        if (ini.ReadInteger("A", "x", 0) != x || ini.ReadInteger("A", "x", 0) != x)
            return 3;
        if (!ReplaceByHand(path, "[A]\r\nx=" + QByteArray::number(x + 1) + "\r\n"))
            return 4;
    }
    return ini.ReadInteger("A", "x", 0) == 4 ? 0 : 5;
}

TEST(IniFileNotices, WithoutTheWatcherEveryReadChecksTheFile)
{
    const QString path = testenv::writeFile("w.ini", "[A]\r\nx=1\r\n");
    QByteArray output;
    EXPECT_EQ(testenv::runHelper("ini_without_notices", { path }, 30000, &output), 0) << output.constData();
}

// Writes a setting, which takes hold of the change counter, and leaves.
KYR_TEST_HELPER(ini_write_and_leave)
{
    return IniFile(args.value(0)).WriteInteger("A", "x", args.value(1).toInt()) ? 0 : 2;
}

// The change counter lives in shared memory of its own name: the last
// process holding it removes the name when it leaves, one that leaves while
// others hold it leaves it to them.
TEST(IniFileNotices, TheLastProcessToLeaveRemovesTheChangeCounter)
{
    const QString path = testenv::writeFile("c.ini", "[A]\r\nx=0\r\n");
    const auto exists = [](const QByteArray& name) {
        const int fd = shm_open(name.constData(), O_RDONLY | O_CLOEXEC, 0);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    };
    const QByteArray ours = qgetenv("KYR_SHM_PREFIX");
    qputenv("KYR_SHM_PREFIX", ours + "alone_");
    const QByteArray alone = kyrshm::ObjectName(QString::fromLatin1(changenotices::kCounterName));
    const int aloneResult = testenv::runHelper("ini_write_and_leave", { path, "1" });
    qputenv("KYR_SHM_PREFIX", ours);
    EXPECT_EQ(aloneResult, 0);
    EXPECT_FALSE(exists(alone));
    EXPECT_EQ(IniFile(path).ReadInteger("A", "x", 0), 1);

    ASSERT_TRUE(IniFile(path).WriteInteger("A", "x", 2));
    const QByteArray shared = kyrshm::ObjectName(QString::fromLatin1(changenotices::kCounterName));
    ASSERT_TRUE(exists(shared));
    EXPECT_EQ(testenv::runHelper("ini_write_and_leave", { path, "3" }), 0);
    EXPECT_TRUE(exists(shared));
    EXPECT_EQ(IniFile(path).ReadInteger("A", "x", 0), 3);
}

// A file rewritten in place at its size by hand (or by another program) is
// answered from the parse of what it held until the folder's notice comes.
// The damage report a caller decides a write on, and the write itself, read
// the bytes: a damaged file never takes a write on the word of that parse,
// and a mended one takes it at once.
TEST(IniFileNotices, AWriteIsNeverDecidedOnTheParseOfWhatAFileHeldBefore)
{
    const NoSettleTime noSettle;
    const QByteArray whole = "[A]\r\nx=1\r\n[B]\r\ny=2\r\n";
    const QByteArray damaged = "[A]\r\nx=1\r\n[B\r\n y=2\r\n";
    ASSERT_EQ(whole.size(), damaged.size());
    const auto rewriteInPlace = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    };
    RealClock clock;
    // The watcher's notice may come before the next call or after it: many
    // rounds, so that the calls run before it in some of them.
    for (int round = 0; round < 200; ++round) {
        const QString path = testenv::writeFile(QStringLiteral("Data/same%1.ini").arg(round), whole);
        IniFile ini(path);
        ASSERT_EQ(ini.ReadString("B", "y", "?"), "2");
        // The notice of the file's making has come: the parse stands on the notices' word.
        clock.waitWithMessages(5);
        ASSERT_EQ(ini.ReadString("B", "y", "?"), "2");
        ASSERT_TRUE(rewriteInPlace(path, damaged));
        ASSERT_FALSE(ini.Damage().isEmpty()) << "round " << round;
        ASSERT_FALSE(ini.WriteString("A", "x", "3")) << "round " << round;
        ASSERT_EQ(testenv::readFile(path), damaged) << "round " << round;
        ASSERT_TRUE(rewriteInPlace(path, whole));
        ASSERT_EQ(ini.Damage(), QString()) << "round " << round;
        ASSERT_TRUE(ini.WriteString("A", "x", "3")) << "round " << round;
        ASSERT_EQ(ini.ReadString("A", "x", "?"), "3") << "round " << round;
    }
}
