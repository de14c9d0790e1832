#pragma once
// Fetching a file that a CAD navigation program names from its FTP server.
// The host is the peer's; port and user are settings of the session
// ("ExtSession.ini"), the password the first line of "ExtSessionFtp.pwd"
// beside it, used only while no other user may read that file; empty
// credentials mean an anonymous log-in.
// The transfer is binary, bounded in size and time, and lands in the local
// file only when complete.

#include <cstdint>

#include <QString>

namespace cadftp
{

struct FtpSettings {
    QString host;
    int port = 21;
    QString user;
    QString password;
    int64_t maxBytes = 256LL * 1024 * 1024;
    int timeoutSeconds = 60;
};

// The settings for a peer host.
[[nodiscard]] FtpSettings SettingsFor(const QString& host);
// "ExtSessionFtp.pwd" beside the session settings.
[[nodiscard]] QString PasswordFilePath();
// The first line of a password file that only its owner can read; empty,
// with a warning, for a file open to other users or unreadable.
[[nodiscard]] QString ReadPasswordFile(const QString& path);
// The URL of the remote path, each path segment percent-encoded.
[[nodiscard]] QString UrlOf(const FtpSettings& settings, const QString& remotePath);
// False with the reason when the file could not be fetched; the local file
// is then left as it was.
[[nodiscard]] bool Fetch(const FtpSettings& settings, const QString& remotePath, const QString& localFile, QString& error);

} // namespace cadftp
