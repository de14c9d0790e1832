#pragma once
// A real FTP server (Python's pyftpdlib, as the Debian package installs it)
// serving a folder anonymously on a free loopback port for as long as the
// object lives.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include "linkage/cad/tests/ExtSessionFixture.h"

namespace cadftptest
{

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
    bool Start(const QString& folder, QString& why)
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
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            why = QStringLiteral("no free port");
            return false;
        }
        port = probe.serverPort();
        probe.close();
        process.start(python, { QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
                                  QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                                  QStringLiteral("-d"), served });
        // Ready once it accepts a connection.
        const bool ready = process.waitForStarted(10000)
            && extsessionfixture::waitReal(
                [this] {
                    QTcpSocket s;
                    s.connectToHost(QHostAddress::LocalHost, port);
                    return s.waitForConnected(100);
                },
                10000);
        if (!ready)
            why = QStringLiteral("the FTP server did not answer");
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

} // namespace cadftptest
