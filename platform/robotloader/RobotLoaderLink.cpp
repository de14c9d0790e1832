/*
 * Sends operations to the robot loader over TCP and blocks until each is answered or times out.
 * Every operation goes through Request, which drains leftovers, sends the line with a fresh number
 * and sorts the incoming lines with Classify. A request that timed out is remembered, so that the
 * next drain can wait for its late answer. The outcome of each exchange is kept in linkError_,
 * which RobotError reports ahead of the robot's own code. SetPort or Connect must succeed before a
 * request can be sent.
 */
#include "platform/robotloader/RobotLoaderLink.h"

#include <algorithm>

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTcpSocket>

#include "platform/base/IniFile.h"
#include "platform/base/SettingsReader.h"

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
    // The file is declared by the robot loader's parameters, which own it;
    // the link reads its section by the file's name.
    IniFile ini(iniPath);
    QString value = ReadTextSetting(ini, QStringLiteral("ROBOT_ADDRESS"), key);
    if (value.isEmpty()) {
        value = fallback;
        ini.WriteString(QStringLiteral("ROBOT_ADDRESS"), key, value);
    }
    // The port follows the last colon, so a host may itself contain colons. Without a colon, or
    // with nothing before it, ok stays false and the loopback address is used; the bad value stays
    // in the file.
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
    // Any OK answer counts as success here; the value that comes with it is not looked at.
    return Connect(host, port) && Request(QStringLiteral("PORT %1").arg(comId), value);
}

bool RobotLoaderLink::Connect(const QString& host, quint16 port)
{
    // A new socket drops the old connection, and with it go the half-read line and the requests
    // whose answers could only have come over it. The request number runs on, so numbers are not
    // reused after a reconnect.
    socket_ = std::make_unique<QTcpSocket>();
    framer_ = LineFramer('\n', '\r');
    unanswered_.clear();
    socket_->connectToHost(host, port);
    if (!socket_->waitForConnected(timeoutMs_)) {
        report(QStringLiteral("Robot loader at %1:%2 not reached: %3").arg(host).arg(port).arg(socket_->errorString()));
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

void RobotLoaderLink::report(const QString& text)
{
    qCWarning(lcRobotLink) << text;
    if (OnMessage)
        OnMessage(text);
}

void RobotLoaderLink::discard(const QByteArray& line, const char* why)
{
    // A flood of lines must not become a flood of log entries: the first few
    // of an exchange are told one by one, the rest in one line at its end.
    if (++discarded_ > kToldDiscards)
        return;
    report(QStringLiteral("Robot loader reply discarded (%1): %2")
               .arg(QLatin1String(why), QString::fromLatin1(line.left(64))));
}

void RobotLoaderLink::tellDiscards()
{
    // With 8 discarded lines, five were told one by one and this reports the other 3.
    if (discarded_ > kToldDiscards)
        report(QStringLiteral("Robot loader: %1 more reply lines discarded").arg(discarded_ - kToldDiscards));
    discarded_ = 0;
}

// For operation "HAND?" and tag "#12", "OK HAND? 1 #12" and "OK HAND? 1" are answers, "OK HAND? 1
// #11" is a stray, "NG HAND? unknown #12" a refusal and "OK HAND? #12" garbled. value is nonzero
// only for an answer.
RobotLoaderLink::Reply RobotLoaderLink::Classify(const QByteArray& line, const QByteArray& op, int& value,
                                                 const QByteArray& tag)
{
    value = 0;
    QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() > 1 && words.back().startsWith('#')) {
        if (!tag.isEmpty() && words.back() != tag)
            return Reply::Stray;
        words.removeLast();
    }
    // Splitting keeps empty words, so a doubled space can put an empty word here; the test for an
    // empty op stops the two from matching.
    if (words.size() < 2 || words[1] != op || op.isEmpty())
        return Reply::Stray;
    if (words[0] == "NG")
        return Reply::Refusal;
    if (words[0] != "OK")
        return Reply::Stray;
    bool ok = false;
    const int v = words.size() == 3 ? words[2].toInt(&ok) : 0;
    if (!ok)
        return Reply::Garbled;
    value = v;
    return Reply::Answer;
}

bool RobotLoaderLink::settleLate(const QByteArray& line)
{
    for (auto it = unanswered_.begin(); it != unanswered_.end(); ++it) {
        int v = 0;
        // A refusal or a garbled line settles the old request as well, since either shows that the
        // device has dealt with it.
        if (Classify(line, it->op, v, it->tag) != Reply::Stray) {
            unanswered_.erase(it);
            return true;
        }
    }
    return false;
}

void RobotLoaderLink::drain()
{
    // Bytes the peer sent since the last exchange answer nothing sent now.
    // While a request that timed out may still be answered, its answer is
    // waited for first: one that comes without its number would otherwise
    // be taken for the next request's.
    (void)socket_->waitForReadyRead(0);
    for (;;) {
        for (const LineFramer::Piece& p : framer_.Feed(socket_->readAll())) {
            if (p.tooLong)
                discard(p.line, "line too long");
            else
                discard(p.line, settleLate(p.line) ? "late answer of an earlier request" : "no request waiting");
        }
        // Waiting ends when no late answer is due, the extra time is up or the connection is gone.
        if (unanswered_.empty() || lateUntil_.hasExpired() || socket_->state() != QAbstractSocket::ConnectedState)
            break;
        (void)socket_->waitForReadyRead(static_cast<int>(std::max<qint64>(lateUntil_.remainingTime(), 1)));
    }
    unanswered_.clear();
    // An unfinished line is taken out of the framer, or the next reply would be joined to its end.
    const QByteArray fragment = framer_.TakeFragment();
    if (!fragment.isEmpty())
        discard(fragment, "part of a line");
}

bool RobotLoaderLink::Request(const QString& line, int& value)
{
    value = 0;
    if (!Connected()) {
        report(QStringLiteral("Robot loader not connected: %1 not sent").arg(line));
        linkError_ = kLinkError;
        return false;
    }
    discarded_ = 0;
    // Runs on every return below, so the summary also covers lines discarded by drain.
    const auto told = qScopeGuard([this] { tellDiscards(); });
    drain();
    // The device names the operation in upper case and Classify compares exactly, so "hand?" must
    // become "HAND?" here.
    const QByteArray op = line.trimmed().section(QLatin1Char(' '), 0, 0).toUpper().toLatin1();
    const QByteArray tag = '#' + QByteArray::number(++requestNumber_);
    socket_->write(line.trimmed().toUtf8() + ' ' + tag + "\n");
    // The clock starts after drain, so a request that follows a timed-out one can block for nearly
    // twice the time-out: about 10 s with the default 5000 ms.
    QDeadlineTimer deadline(timeoutMs_);
    for (;;) {
        bool answered = false;
        bool refused = false;
        for (const LineFramer::Piece& p : framer_.Feed(socket_->readAll())) {
            if (p.tooLong) {
                if (++discarded_ <= kToldDiscards)
                    report(QStringLiteral("Robot loader reply longer than %1 bytes refused").arg(LineFramer::kMaxLine));
                continue;
            }
            // The rest of the batch is still walked through after the answer, so that a doubled
            // reply is reported and dropped now.
            if (answered || refused) {
                discard(p.line, "after the answer");
                continue;
            }
            int v = 0;
            const Reply c = Classify(p.line, op, v, tag);
            switch (c) {
            case Reply::Answer:
                answered = true;
                value = v;
                break;
            case Reply::Refusal:
            case Reply::Garbled:
                refused = true;
                report(QStringLiteral("Robot loader %1 %2: %3")
                           .arg(QLatin1String(c == Reply::Refusal ? "refused" : "garbled the answer to"), line,
                                QString::fromLatin1(p.line.left(64))));
                break;
            case Reply::Stray:
                discard(p.line, "does not answer the request");
                break;
            }
        }
        if (answered || refused) {
            linkError_ = answered ? 0 : kLinkError;
            return answered;
        }
        // The state is checked after the received bytes were read, so an answer that arrived just
        // before the device hung up still counts.
        const bool open = socket_->state() == QAbstractSocket::ConnectedState;
        if (!open || deadline.hasExpired()) {
            report(open ? QStringLiteral("Robot loader did not answer %1").arg(line)
                        : QStringLiteral("Robot loader connection lost during %1").arg(line));
            linkError_ = kLinkError;
            // On a lost connection no late answer can come, so only a request on an open one is
            // remembered, with one more time-out to wait for it.
            if (open) {
                unanswered_.push_back({ op, tag });
                lateUntil_ = QDeadlineTimer(timeoutMs_);
            }
            return false;
        }
        (void)socket_->waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
    }
}

namespace
{
// False means either that the robot answered 0 or that the exchange failed; RobotError tells them
// apart, giving kLinkError for the second.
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

// A failed exchange also gives 0, the same as an empty slot, so a caller that must know the
// difference has to check RobotError.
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
    // The failed exchange's error stands until another exchange succeeds.
    if (linkError_ != 0)
        return linkError_;
    int v = 0;
    // When this request itself fails, Request has just set linkError_, so the value returned is
    // kLinkError and not 0.
    if (!Request(QStringLiteral("ERROR?"), v))
        return linkError_;
    return static_cast<int16_t>(v);
}
