/*
 * Downloads one named file from an FTP server into a local file, and gathers the account data this
 * takes. SettingsFor combines the host it is given with the port and user from the session's
 * settings and the password from a separate file. Fetch checks the path and port, runs one
 * FtpClient through connect, change of directory and download, and turns its callbacks into a
 * single result with a reason. No state is kept between calls.
 */
#include "linkage/cad/CadFtp.h"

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
#include "platform/base/SettingsReader.h"
#include "platform/ftp/FtpClient.h"

Q_LOGGING_CATEGORY(lcCadFtp, "kyr.linkage.cadftp")

namespace cadftp
{

FtpSettings SettingsFor(const QString& host)
{
    const IniFile ini(TFormExtSession::SettingsPath());
    const QString section = QStringLiteral("Session");
    // The settings file does not override maxBytes and timeoutSeconds; they keep the struct's
    // defaults of 256 MiB and 60 s.
    FtpSettings s;
    s.host = host;
    s.port = ReadIntegerSetting(ini, section, QStringLiteral("FtpPort"));
    s.user = ReadTextSetting(ini, section, QStringLiteral("FtpUser"));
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
    // Read or write permission for the group or for others rules the file out: mode 0640 is
    // refused because of the group's read bit, 0600 passes.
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
    // One line of at most 4096 bytes is read. Trimming drops the line end, and with it spaces at
    // either end of the password.
    return QString::fromUtf8(f.readLine(4096)).trimmed();
}

QString UrlOf(const FtpSettings& settings, const QString& remotePath)
{
    return ftp::UrlOf(settings.host, settings.port, remotePath);
}

bool Fetch(const FtpSettings& settings, const QString& remotePath, const QString& localFile, QString& error)
{
    // FTP commands are text lines, so a line break inside the name would end the command early and
    // begin another.
    if (remotePath.isEmpty() || remotePath.contains(QLatin1Char('\r')) || remotePath.contains(QLatin1Char('\n'))
        || remotePath.contains(QChar(0))) {
        error = QStringLiteral("the file name is empty or holds a control character");
        return false;
    }
    if (settings.port < 1 || settings.port > 65535) {
        error = QStringLiteral("FTP port %1 lies outside 1 to 65535").arg(settings.port);
        return false;
    }
    FtpClient client;
    client.Host = settings.host;
    client.Port = settings.port;
    client.UserID = settings.user;
    client.Password = settings.password;
    client.TimeOut = settings.timeoutSeconds * 1000;
    client.MaxBytes = settings.maxBytes;
    bool failed = false;
    QString firstError; // what went wrong first, not the commands it stopped
    client.OnError = [&firstError](const QString& e) {
        if (firstError.isEmpty())
            firstError = e;
    };
    client.OnConnectionFailed = [&failed] { failed = true; };
    client.OnFailure = [&failed](ftp::Cmd) { failed = true; };
    // Backslashes become slashes, then the path is cut at the last slash: "dir\sub\a.txt" gives
    // the directory "dir/sub" and the file "a.txt". For "/a.txt" the slash is at 0 and the
    // directory is "/" itself, since left(0) would be empty. Without a slash the directory is not
    // changed.
    const QString path = QString(remotePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    client.Connect();
    if (slash >= 0)
        client.ChangeDir(slash == 0 ? QStringLiteral("/") : path.left(slash));
    client.Mode(2);
    client.Download(path.mid(slash + 1), localFile);
    client.WaitIdle();
    // The callbacks set failed and firstError by reference, so both are read only after WaitIdle
    // has returned.
    if (failed) {
        error = firstError.isEmpty() ? QStringLiteral("the download failed") : firstError;
        return false;
    }
    return true;
}

} // namespace cadftp
