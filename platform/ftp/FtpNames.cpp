// The FTP client's name helpers: command names, the plain-file-name check
// every listed name passes before it is used, URLs, and a name listing split
// into its names. Kept apart from the transfer code so the listing path can be
// tried on its own.
#include <iterator>

#include <QAbstractSocket>
#include <QHostAddress>
#include <QStringList>
#include <QUrl>

#include "platform/ftp/FtpClient.h"

namespace ftp
{

QString CmdName(Cmd cmd)
{
    static const char* const kNames[] = { "ChangeDir", "MakeDir", "Delete", "RemoveDir", "List", "Rename",
        "UploadRestore", "DownloadRestore", "Download", "Upload", "UploadAppend", "ReInit", "Allocate", "NList",
        "DoCommand" };
    const int i = static_cast<int>(cmd);
    return i >= 0 && i < static_cast<int>(std::size(kNames)) ? QString::fromLatin1(kNames[i]) : QString();
}

bool IsPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0) || c == QLatin1Char('\r')
            || c == QLatin1Char('\n'))
            return false;
    return true;
}

namespace
{
QString hostPart(const QString& host, int port)
{
    QString h = host;
    if (QHostAddress(h).protocol() == QAbstractSocket::IPv6Protocol)
        h = QLatin1Char('[') + h + QLatin1Char(']');
    return QStringLiteral("ftp://%1:%2").arg(h).arg(port);
}

QString encodedSegments(const QString& path)
{
    QStringList segments;
    for (const QString& part : QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/')))
        segments << QString::fromLatin1(QUrl::toPercentEncoding(part));
    return segments.join(QLatin1Char('/'));
}
} // namespace

QString UrlOf(const QString& host, int port, const QString& path)
{
    QString p = encodedSegments(path);
    if (!p.startsWith(QLatin1Char('/')))
        p.prepend(QLatin1Char('/'));
    return hostPart(host, port) + p;
}

QStringList ListingNames(const QByteArray& listing)
{
    QStringList names;
    for (const QByteArray& line : listing.split('\n')) {
        const QString name = QString::fromUtf8(line).remove(QLatin1Char('\r'));
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

} // namespace ftp
