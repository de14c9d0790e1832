#include "linkage/cad/CadFtp.h"

#include <curl/curl.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>

#include "linkage/cad/ExtSession.h"
#include "platform/base/IniFile.h"

Q_LOGGING_CATEGORY(lcCadFtp, "kyr.linkage.cadftp")

namespace cadftp
{

namespace
{

struct FtpSink {
    QSaveFile* file;
    int64_t written = 0;
    int64_t limit = 0;
    bool failed = false;
};

size_t ftpWrite(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<FtpSink*>(user);
    const size_t n = size * count;
    sink->written += static_cast<int64_t>(n);
    // A server that sends more than it announced still cannot fill the disk.
    if (sink->written > sink->limit || sink->file->write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
        sink->failed = true;
        return 0;
    }
    return n;
}

} // namespace

FtpSettings SettingsFor(const QString& host)
{
    const IniFile ini(TFormExtSession::SettingsPath());
    const QString section = QStringLiteral("Session");
    FtpSettings s;
    s.host = host;
    s.port = ini.ReadInteger(section, QStringLiteral("FtpPort"), 21);
    s.user = ini.ReadString(section, QStringLiteral("FtpUser"), QString());
    // The password never sits in the settings file, which anyone may read:
    // it is kept alone in a file only its owner can read.
    if (ini.ValueExists(section, QStringLiteral("FtpPassword")))
        qCWarning(lcCadFtp) << "\"FtpPassword\" in" << ini.FileName()
                            << "is not used; the FTP password belongs in" << PasswordFilePath();
    s.password = ReadPasswordFile(PasswordFilePath());
    return s;
}

QString PasswordFilePath()
{
    return QFileInfo(TFormExtSession::SettingsPath()).absoluteDir().filePath(QStringLiteral("ExtSessionFtp.pwd"));
}

QString ReadPasswordFile(const QString& path)
{
    QFile f(path);
    if (!f.exists())
        return {};
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther;
    if (f.permissions() & others) {
        qCWarning(lcCadFtp) << "the FTP password file" << path
                            << "is open to other users and is not used; make it readable by its owner only";
        return {};
    }
    if (!f.open(QIODevice::ReadOnly)) {
        qCWarning(lcCadFtp) << "the FTP password file" << path << "cannot be read:" << f.errorString();
        return {};
    }
    return QString::fromUtf8(f.readLine(4096)).trimmed();
}

QString UrlOf(const FtpSettings& settings, const QString& remotePath)
{
    QStringList segments;
    for (const QString& part : QString(remotePath).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/')))
        segments << QString::fromLatin1(QUrl::toPercentEncoding(part));
    QString host = settings.host;
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    QString path = segments.join(QLatin1Char('/'));
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return QStringLiteral("ftp://%1:%2%3").arg(host).arg(settings.port).arg(path);
}

bool Fetch(const FtpSettings& settings, const QString& remotePath, const QString& localFile, QString& error)
{
    if (remotePath.isEmpty() || remotePath.contains(QLatin1Char('\r')) || remotePath.contains(QLatin1Char('\n'))
        || remotePath.contains(QChar(0))) {
        error = QStringLiteral("the file name is empty or holds a control character");
        return false;
    }
    if (settings.port < 1 || settings.port > 65535) {
        error = QStringLiteral("FTP port %1 lies outside 1 to 65535").arg(settings.port);
        return false;
    }
    QSaveFile file(localFile);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write %1: %2").arg(localFile, file.errorString());
        return false;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = QStringLiteral("no transfer handle");
        return false;
    }
    const QByteArray url = UrlOf(settings, remotePath).toUtf8();
    FtpSink sink { &file, 0, settings.maxBytes };
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(settings.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ftpWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK || sink.failed) {
        error = sink.written > settings.maxBytes ? QStringLiteral("the file is larger than %1 bytes").arg(settings.maxBytes)
                                                 : QString::fromLatin1(curl_easy_strerror(rc));
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = QStringLiteral("cannot complete %1: %2").arg(localFile, file.errorString());
        return false;
    }
    return true;
}

} // namespace cadftp
