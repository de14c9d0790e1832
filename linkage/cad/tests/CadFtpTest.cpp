/*
 * Checks FTP downloads, FTP addresses and the reading of a password file. The download cases run
 * against a real server on loopback: the fixture starts it, a case places content with serve(),
 * then calls Fetch() with settings() and compares the local file. The address and password cases
 * need no server, so they run even where the server program is not installed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "linkage/cad/CadFtp.h"
#include "linkage/cad/tests/ExtSessionFixture.h"
#include "platform/testing/LocalFtpServer.h"
#include "platform/testing/TestEnv.h"

namespace cadftptest
{

class CadFtpServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        // A machine without the server program skips the case, whereas another start error fails
        // it. Both macros return from SetUp(), so served_ and port_ are set after a successful
        // start.
        if (!server_.Start(testenv::root() + QStringLiteral("/ftp"), why)) {
            if (why.contains(QStringLiteral("not installed")))
                GTEST_SKIP() << why.toStdString();
            FAIL() << why.toStdString();
        }
        served_ = server_.served;
        port_ = server_.port;
    }
    void serve(const QString& relative, const QByteArray& content) { ASSERT_TRUE(server_.Serve(relative, content)); }
    cadftp::FtpSettings settings() const
    {
        cadftp::FtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port_;
        s.timeoutSeconds = 10;
        return s;
    }

    LocalFtpServer server_;
    QString served_;
    quint16 port_ = 0;
};

TEST_F(CadFtpServer, AnAnonymousBinaryDownloadLandsWhole)
{
    // The explicit length keeps the NUL in the header; the whole image is 4 + 70000 + 10 = 70014
    // bytes. The bare CR and LF runs would change under a transfer that converts line ends.
    QByteArray image("II*\0", 4);
    image += QByteArray(70000, '\r') + QByteArray(10, '\n');
    serve(QStringLiteral("pub/with space/a#b.tif"), image);
    const QString local = testenv::root() + QStringLiteral("/ReceiveImage.tif");
    QString error;
    ASSERT_TRUE(cadftp::Fetch(settings(), QStringLiteral("/pub/with space/a#b.tif"), local, error)) << error.toStdString();
    EXPECT_EQ(testenv::readFile(local), image) << "binary mode keeps every byte";
}

TEST_F(CadFtpServer, AFailedDownloadLeavesTheLocalFileAsItWas)
{
    serve(QStringLiteral("pub/big.tif"), QByteArray(5000, 'x'));
    const QString local = testenv::writeFile(QStringLiteral("ReceiveImage.tif"), "old");
    struct Case {
        const char* name;
        QString path;
        int64_t limit;
    };
    // The limits keep the causes apart: big.tif has 5000 bytes, so 1000 is too small for it, while
    // 1000000 leaves the name as the reason to refuse the last path.
    const std::vector<Case> cases {
        { "missing file", QStringLiteral("/pub/none.tif"), 1000000 },
        { "larger than the bound", QStringLiteral("/pub/big.tif"), 1000 },
        { "line break in the name", QStringLiteral("/pub/big.tif\r\nDELE big.tif"), 1000000 },
    };
    for (const Case& c : cases) {
        cadftp::FtpSettings s = settings();
        s.maxBytes = c.limit;
        QString error;
        EXPECT_FALSE(cadftp::Fetch(s, c.path, local, error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(testenv::readFile(local), QByteArray("old")) << c.name;
    }
    // The file must outlive the DELE that follows the line break in the last path.
    EXPECT_TRUE(QFile::exists(served_ + QStringLiteral("/pub/big.tif")));
}

TEST(CadFtpUrl, PathSegmentsAreEscaped)
{
    // An IPv6 host such as ::1 needs brackets, or its colons would run into the port's.
    cadftp::FtpSettings s;
    s.host = QStringLiteral("::1");
    s.port = 2121;
    EXPECT_EQ(cadftp::UrlOf(s, QStringLiteral("\\dir a\\x#y%z.tif")), QStringLiteral("ftp://[::1]:2121/dir%20a/x%23y%25z.tif"));
    s.host = QStringLiteral("10.0.0.2");
    EXPECT_EQ(cadftp::UrlOf(s, QStringLiteral("img.tif")), QStringLiteral("ftp://10.0.0.2:2121/img.tif"));
}

TEST(CadFtpPassword, APasswordFileIsUsedOnlyWhileItsOwnerAloneCanReadIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ExtSessionFtp.pwd"));
    EXPECT_TRUE(cadftp::ReadPasswordFile(path).isEmpty()) << "no file: anonymous";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The password is the first line without its CR LF; the second line must not reach it.
    f.write("s3cret\r\nignored\r\n");
    f.close();
    ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(cadftp::ReadPasswordFile(path), QStringLiteral("s3cret"));
    ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    EXPECT_TRUE(cadftp::ReadPasswordFile(path).isEmpty()) << "readable by others: not used";
}

} // namespace cadftptest
