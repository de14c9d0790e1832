/*
 * Runs the client against a server on this machine that serves a temporary folder, and checks both
 * the events reported and what is left on disk. The fixture's handlers turn each event into one
 * text in a shared list. take() waits for the command queue to drain, hands that list over and
 * empties it, so commands queued between two calls are compared as one ordered sequence. The last
 * test covers the name and URL helpers without a server.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include "platform/ftp/FtpClient.h"
#include "platform/testing/LocalFtpServer.h"

namespace ftpclienttest
{

// The controller's history folder as the ion-gun pages find it, its case kept.
const QString kHard = QStringLiteral("h0/KYR_V4/CUSTOMDATA/HARD");

class FtpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        // GTEST_SKIP returns from SetUp and the test body is not run, so a server that cannot
        // start counts as a skip with its reason, not as a failure.
        if (!server_.Start(QDir(dir_.path()).filePath(QStringLiteral("served")), why, QStringLiteral("super"),
                QStringLiteral("wqzj")))
            GTEST_SKIP() << why.toStdString();
        client_.Host = QStringLiteral("127.0.0.1");
        client_.Port = server_.port;
        client_.UserID = QStringLiteral("super");
        client_.Password = QStringLiteral("wqzj");
        client_.OnConnect = [this] { events_ << QStringLiteral("connect"); };
        client_.OnConnectionFailed = [this] { events_ << QStringLiteral("connection failed"); };
        client_.OnSuccess = [this](ftp::Cmd c) { events_ << ftp::CmdName(c) + QStringLiteral(" ok"); };
        client_.OnFailure = [this](ftp::Cmd c) { events_ << ftp::CmdName(c) + QStringLiteral(" failed"); };
        client_.OnListItem = [this](const QString& n) { events_ << QStringLiteral("item ") + n; };
    }
    QString local(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    QStringList take()
    {
        // The events arrive through this thread's event loop, which WaitIdle runs; reading the
        // list without it would miss commands still queued or under way.
        client_.WaitIdle();
        const QStringList e = events_;
        events_.clear();
        return e;
    }

    // Members are destroyed in reverse order, so the client goes before the server and the folder
    // holding the served files goes last.
    QTemporaryDir dir_;
    ftptest::LocalFtpServer server_;
    FtpClient client_;
    QStringList events_;
};

TEST_F(FtpClientTest, ConnectsTwiceListsFetchesAndDeletesInTheHistoryFolder)
{
    // The length is given because the data holds a NUL: taken as a C string it would end after
    // five of its seven bytes.
    ASSERT_TRUE(server_.Serve(kHard + QStringLiteral("/IONData1.003"), QByteArray("one\r\n\x00\xff", 7)));
    ASSERT_TRUE(server_.Serve(kHard + QStringLiteral("/IONData2.003"), "two"));
    client_.Connect();
    client_.Connect();
    EXPECT_EQ(take(), (QStringList { QStringLiteral("connect"), QStringLiteral("connect") }));
    EXPECT_TRUE(client_.Connected());

    // kHard has no leading slash, as Serve takes it; the client needs one to read the folder as
    // absolute.
    client_.ChangeDir(QLatin1Char('/') + kHard);
    client_.Mode(2);
    client_.List();
    QStringList e = take();
    // The least that can be right is ChangeDir, two items and List. Stopping here also keeps
    // first() and last() off an empty list.
    ASSERT_GE(e.size(), 4) << e.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(e.first(), QStringLiteral("ChangeDir ok"));
    EXPECT_EQ(e.last(), QStringLiteral("List ok"));
    // Drops the ChangeDir and List entries at the two ends. The names between are sorted because
    // their order in the listing is not part of the check.
    QStringList items = e.mid(1, e.size() - 2);
    items.sort();
    EXPECT_EQ(items, (QStringList { QStringLiteral("item IONData1.003"), QStringLiteral("item IONData2.003") }));
    EXPECT_EQ(client_.CurrentDir(), QLatin1Char('/') + kHard);

    // Image type: the bytes arrive as they are.
    client_.Download(QStringLiteral("IONData1.003"), local(QStringLiteral("IONData1.003")));
    EXPECT_EQ(take(), QStringList { QStringLiteral("Download ok") });
    QFile got(local(QStringLiteral("IONData1.003")));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), QByteArray("one\r\n\x00\xff", 7));

    client_.Delete(QStringLiteral("IONData2.003"));
    client_.List();
    EXPECT_EQ(take(), (QStringList { QStringLiteral("Delete ok"), QStringLiteral("item IONData1.003"),
                          QStringLiteral("List ok") }));
    EXPECT_FALSE(QFile::exists(QDir(server_.served).filePath(kHard + QStringLiteral("/IONData2.003"))));
}

TEST_F(FtpClientTest, FailuresKeepTheFolderTheLocalFileAndTheServersFiles)
{
    ASSERT_TRUE(server_.Serve(QStringLiteral("h0/keep.txt"), "keep"));
    // Nothing runs before a connection.
    client_.List();
    EXPECT_EQ(take(), QStringList { QStringLiteral("List failed") });
    EXPECT_EQ(client_.LastError(), QStringLiteral("Not connected"));

    client_.Connect();
    // Relative to "/" after connecting, so this gives "/h0"; the failed change that follows must
    // leave that folder in place.
    client_.ChangeDir(QStringLiteral("h0"));
    client_.ChangeDir(QStringLiteral("missing"));
    EXPECT_EQ(take(), (QStringList { QStringLiteral("connect"), QStringLiteral("ChangeDir ok"),
                          QStringLiteral("ChangeDir failed") }));
    EXPECT_EQ(client_.CurrentDir(), QStringLiteral("/h0"));

    // A missing file leaves what the local file held.
    QFile old(local(QStringLiteral("old.txt")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("before");
    old.close();
    client_.Download(QStringLiteral("nothing.txt"), local(QStringLiteral("old.txt")));
    EXPECT_EQ(take(), QStringList { QStringLiteral("Download failed") });
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("before"));

    // Names that are no plain file of the folder never reach the server.
    for (const QString& name : { QStringLiteral("../h0/keep.txt"), QStringLiteral("keep.txt\r\nRMD h0"),
             QStringLiteral("..") }) {
        // From "/h0" the first name leads back to the existing keep.txt, and the line end in the
        // second would start another command on the control connection. Each must fail with
        // exactly one event.
        client_.Delete(name);
        EXPECT_EQ(take(), QStringList { QStringLiteral("Delete failed") }) << name.toStdString();
    }
    EXPECT_TRUE(QFile::exists(QDir(server_.served).filePath(QStringLiteral("h0/keep.txt"))));

    // Up one folder, by name.
    client_.ChangeDir(QStringLiteral(".."));
    // ".." is refused as a file name above but is valid as a folder to change to.
    EXPECT_EQ(take(), QStringList { QStringLiteral("ChangeDir ok") });
    EXPECT_EQ(client_.CurrentDir(), QStringLiteral("/"));
}

TEST_F(FtpClientTest, AWrongPasswordOrAClosedPortFailsTheConnection)
{
    client_.Password = QStringLiteral("wrong");
    client_.Connect();
    EXPECT_EQ(take(), QStringList { QStringLiteral("connection failed") });
    EXPECT_FALSE(client_.Connected());
    EXPECT_FALSE(client_.LastError().contains(QStringLiteral("wrong"))) << "the password is never shown";

    QTcpServer probe;
    // Port 0 lets the system pick a free port; once the probe is closed, nothing of this test
    // listens on it.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closed = probe.serverPort();
    probe.close();
    // Settings are read when a command runs, so they are changed only after take() has seen the
    // first attempt end.
    client_.Password = QStringLiteral("wqzj");
    client_.Port = closed;
    client_.Connect();
    EXPECT_EQ(take(), QStringList { QStringLiteral("connection failed") });
}

TEST(FtpNames, CommandKindsAndPlainFileNames)
{
    EXPECT_EQ(ftp::CmdName(ftp::Cmd::ChangeDir), QStringLiteral("ChangeDir"));
    EXPECT_EQ(ftp::CmdName(ftp::Cmd::List), QStringLiteral("List"));
    EXPECT_EQ(ftp::CmdName(ftp::Cmd::Download), QStringLiteral("Download"));
    EXPECT_EQ(ftp::CmdName(ftp::Cmd::DoCommand), QStringLiteral("DoCommand"));
    // The kinds run from 0 to 14, so 15 is the first value past the table.
    EXPECT_EQ(ftp::CmdName(static_cast<ftp::Cmd>(15)), QString());
    const struct {
        const char* name;
        bool plain;
    } cases[] = { { "IONData1.003", true }, { "a b", true }, { "", false }, { ".", false }, { "..", false },
        { "a/b", false }, { "a\\b", false }, { "a\nb", false } };
    for (const auto& c : cases)
        EXPECT_EQ(ftp::IsPlainFileName(QString::fromLatin1(c.name)), c.plain) << c.name;
    // This case cannot stand in the table: as a C string it would end at the NUL and test the
    // empty name again.
    EXPECT_FALSE(ftp::IsPlainFileName(QString(QChar(0))));
    // Covers three rules at once: brackets around the IPv6 address, a slash put before a relative
    // path, and the space encoded while the separator stays.
    EXPECT_EQ(ftp::UrlOf(QStringLiteral("::1"), 21, QStringLiteral("a b/c")), QStringLiteral("ftp://[::1]:21/a%20b/c"));
}

} // namespace ftpclienttest
