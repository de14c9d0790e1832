#pragma once
// A real FTP server (Python's pyftpdlib, as the Debian package installs it)
// serving a folder on a free loopback port for as long as the object lives:
// anonymously and read-only, or to one user with write rights.

#include <cctype>
#include <functional>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>


namespace ftptest
{

// Waits in real time for a peer process, letting events run; bounded.
inline bool waitRealFor(const std::function<bool()>& done, int boundMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < boundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

class LocalFtpServer
{
public:
    ~LocalFtpServer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // False with why when there is no such server to start or it does not answer.
    // With a user, the server admits only that user, with write rights.
    bool Start(const QString& folder, QString& why, const QString& user = {}, const QString& password = {})
    {
        QString python;
        // The system's Python first: the Debian package installs the server there.
        for (const QString& candidate : { QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable(QStringLiteral("python3")) })
            if (python.isEmpty() && !candidate.isEmpty()
                && QProcess::execute(candidate, { QStringLiteral("-c"), QStringLiteral("import pyftpdlib") }) == 0)
                python = candidate;
        if (python.isEmpty()) {
            why = QStringLiteral("python3 with pyftpdlib is not installed");
            return false;
        }
        served = folder;
        QDir().mkpath(served);
        // The server takes a free port itself and names it: a port probed
        // here and handed over could be taken by another test meanwhile,
        // and a server that cannot bind it ends while this one would talk
        // to whoever holds it.
        QStringList args { QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
            QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QStringLiteral("0"), QStringLiteral("-d"), served };
        if (!user.isEmpty())
            args << QStringLiteral("-w") << QStringLiteral("-u") << user << QStringLiteral("-P") << password;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(python, args);
        QByteArray said;
        const QByteArray mark("starting FTP server on 127.0.0.1:");
        const bool named = process.waitForStarted(10000)
            && waitRealFor(
                [&] {
                    said += process.readAll();
                    const qsizetype at = said.indexOf(mark);
                    if (at < 0)
                        return process.state() == QProcess::NotRunning;
                    const qsizetype from = at + mark.size();
                    qsizetype to = from;
                    while (to < said.size() && std::isdigit(static_cast<unsigned char>(said[to])))
                        ++to;
                    port = static_cast<quint16>(said.mid(from, to - from).toUInt());
                    return to < said.size(); // the whole number is in
                },
                10000)
            && port != 0;
        // Ready once it accepts a connection.
        const bool ready = named
            && waitRealFor(
                [this] {
                    QTcpSocket s;
                    s.connectToHost(QHostAddress::LocalHost, port);
                    return s.waitForConnected(100);
                },
                10000);
        if (!ready)
            why = QStringLiteral("the FTP server did not answer: ") + QString::fromLocal8Bit(said.right(300));
        return ready;
    }
    bool Serve(const QString& relative, const QByteArray& content) const
    {
        const QString path = QDir(served).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    }

    QString served;
    quint16 port = 0;
    QProcess process;
};

} // namespace ftptest

namespace cadftptest
{
using ftptest::LocalFtpServer;
} // namespace cadftptest
