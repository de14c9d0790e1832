#include "platform/robotloader/RobotLoaderLink.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QTcpSocket>

#include "platform/base/IniFile.h"

Q_LOGGING_CATEGORY(lcRobotLink, "kyr.platform.robotloader")

RobotLoaderLink::RobotLoaderLink(int timeoutMs)
    : timeoutMs_(timeoutMs)
{
}

RobotLoaderLink::~RobotLoaderLink() = default;

void RobotLoaderLink::AddressOf(const QString& iniPath, int comId, QString& host, quint16& port)
{
    const QString key = QStringLiteral("COM%1").arg(comId);
    const QString fallback = QStringLiteral("127.0.0.1:%1").arg(kBasePort + comId);
    IniFile ini(iniPath);
    QString value = ini.ReadString(QStringLiteral("ROBOT_ADDRESS"), key, QString());
    if (value.isEmpty()) {
        value = fallback;
        ini.WriteString(QStringLiteral("ROBOT_ADDRESS"), key, value);
    }
    const int colon = value.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const uint p = colon > 0 ? value.mid(colon + 1).toUInt(&ok) : 0;
    if (!ok || p == 0 || p > 65535) {
        qCWarning(lcRobotLink) << "robot address" << value << "is not host:port; loopback used";
        host = QStringLiteral("127.0.0.1");
        port = static_cast<quint16>(kBasePort + comId);
        return;
    }
    host = value.left(colon).trimmed();
    port = static_cast<quint16>(p);
}

bool RobotLoaderLink::SetPort(int comId, const QString& iniPath)
{
    QString host;
    quint16 port = 0;
    AddressOf(iniPath, comId, host, port);
    port_ = comId;
    int value = 0;
    return Connect(host, port) && Request(QStringLiteral("PORT %1").arg(comId), value);
}

bool RobotLoaderLink::Connect(const QString& host, quint16 port)
{
    socket_ = std::make_unique<QTcpSocket>();
    socket_->connectToHost(host, port);
    if (!socket_->waitForConnected(timeoutMs_)) {
        qCWarning(lcRobotLink) << "robot loader at" << host << port << "not reached:" << socket_->errorString();
        linkError_ = kLinkError;
        return false;
    }
    linkError_ = 0;
    return true;
}

bool RobotLoaderLink::Connected() const
{
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

bool RobotLoaderLink::Request(const QString& line, int& value)
{
    value = 0;
    if (!Connected()) {
        linkError_ = kLinkError;
        return false;
    }
    socket_->write(line.toUtf8() + "\n");
    QDeadlineTimer deadline(timeoutMs_);
    while (!socket_->canReadLine()) {
        if (deadline.hasExpired() || !socket_->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            if (socket_->canReadLine())
                break;
            qCWarning(lcRobotLink) << "robot loader did not answer" << line;
            linkError_ = kLinkError;
            socket_->abort();
            return false;
        }
    }
    const QString reply = QString::fromUtf8(socket_->readLine()).trimmed();
    if (!reply.startsWith(QLatin1String("OK "))) {
        qCWarning(lcRobotLink) << "robot loader refused" << line << ":" << reply;
        linkError_ = kLinkError;
        return false;
    }
    bool ok = false;
    value = reply.mid(3).toInt(&ok);
    if (!ok) {
        linkError_ = kLinkError;
        return false;
    }
    return true;
}

namespace
{
bool asBool(RobotLoaderLink& link, const QString& line)
{
    int v = 0;
    return link.Request(line, v) && v != 0;
}
} // namespace

bool RobotLoaderLink::Map(int mode) { return asBool(*this, QStringLiteral("MAP %1").arg(mode)); }
bool RobotLoaderLink::Place(int station, int slot) { return asBool(*this, QStringLiteral("PLACE %1 %2").arg(station).arg(slot)); }
bool RobotLoaderLink::Pick(int station, int slot) { return asBool(*this, QStringLiteral("PICK %1 %2").arg(station).arg(slot)); }
bool RobotLoaderLink::Align() { return asBool(*this, QStringLiteral("ALIGN")); }
bool RobotLoaderLink::AlignerHolding() { return asBool(*this, QStringLiteral("ALIGNER?")); }
bool RobotLoaderLink::HandHolding() { return asBool(*this, QStringLiteral("HAND?")); }
bool RobotLoaderLink::PickFromAligner(int station) { return asBool(*this, QStringLiteral("PICKALIGNER %1").arg(station)); }
bool RobotLoaderLink::Initialize1() { return asBool(*this, QStringLiteral("INIT1")); }
bool RobotLoaderLink::Initialize2() { return asBool(*this, QStringLiteral("INIT2")); }

int RobotLoaderLink::SlotOccupied(int slotIndex)
{
    int v = 0;
    return Request(QStringLiteral("SLOT? %1").arg(slotIndex), v) ? v : 0;
}

int RobotLoaderLink::SlotCount()
{
    int v = 0;
    return Request(QStringLiteral("COUNT?"), v) ? v : 0;
}

int16_t RobotLoaderLink::RobotError()
{
    if (linkError_ != 0)
        return linkError_;
    int v = 0;
    if (!Request(QStringLiteral("ERROR?"), v))
        return linkError_;
    return static_cast<int16_t>(v);
}
