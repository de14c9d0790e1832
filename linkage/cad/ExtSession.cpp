/*
 * Runs the text-line session between the instrument and a CAD navigation program, in the Knights
 * or the Advantest dialect. Accepted connections pass through acceptPeers and watchPeer; their
 * bytes are cut into lines in ReceiveText, answered in processLine and turned into handler calls
 * in dispatch. Knights requests and answers share the accepted connection, remembered in
 * replySocket_, while Advantest texts go out over the separate Client socket. The map peers_ holds
 * each connection's unfinished text and last activity, which decide when it is closed or gives
 * way. Sending waits in polling loops that run the event loop, so handlers can run and sockets can
 * close in the middle of a send.
 */
#include "linkage/cad/ExtSession.h"

#include <netdb.h>

#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/CheckedNumber.h"
#include "linkage/LabelledEdit.h"
#include "linkage/cad/RegistKnightsWindowPosition.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/StdCtrls.h"

Q_LOGGING_CATEGORY(lcExtSession, "kyr.linkage.cad.session")

TFormExtSession* FormExtSession = nullptr;

using extsession::Dialect;

namespace
{

const QString kSettingsSection = QStringLiteral("Session");

// The session's own settings: where it listens, whom it takes, how many
// connections it keeps and for how long an idle one stays, where it connects
// to, and the FTP account of the CAD peer (its password is kept apart, in
// "ExtSessionFtp.pwd").
const settings::File kExtSessionFile {
    "ExtSession.ini",
    "TFormExtSession",
    false,
    {
        { "Session", "ListenAddress", settings::Type::Text, "127.0.0.1" },
        { "Session", "AllowedPeers", settings::Type::Text, "127.0.0.1,::1" },
        { "Session", "MaxConnections", settings::Type::Integer, "8", 1, TFormExtSession::kMaxConnectionsLimit },
        { "Session", "IdleSeconds", settings::Type::Integer, "3600", TFormExtSession::kMinIdleSeconds,
            TFormExtSession::kMaxIdleSeconds, "s" },
        { "Session", "KnightsHost", settings::Type::Text, "127.0.0.1" },
        { "Session", "AdvantestHost", settings::Type::Text, "127.0.0.1" },
        { "Session", "FtpPort", settings::Type::Integer, "21", 1, 65535, "", false, "cadftp::SettingsFor" },
        { "Session", "FtpUser", settings::Type::Text, "", 0, 0, "", false, "cadftp::SettingsFor" },
    },
};
const settings::Declare kDeclareExtSessionFile(kExtSessionFile);
// The table holds the defaults as text, which the compiler cannot compare with the constants.
// Whoever changes a constant is stopped here and must change both the text "8" or "3600" above and
// this check.
static_assert(TFormExtSession::kDefaultMaxConnections == 8 && TFormExtSession::kDefaultIdleSeconds == 3600,
    "the declared defaults of the session's settings");

TEdit* extSessionEdit(QWidget* parent, const char* name, const char* caption, int y)
{
    return LabelledEdit(parent, name, caption, QRect(8, y, 110, 22), QRect(120, y, 300, 22));
}

TSpeedButton* extSessionToggle(QWidget* parent, const char* name, const char* caption, int group, int x, int y)
{
    auto* b = new TSpeedButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCaption(QString::fromLatin1(caption));
    // A group index other than 0 makes the button stay down after a click, and AllowAllUp lets a
    // second click raise it again. The two toggles need different groups, or pressing one would
    // release the other.
    b->setGroupIndex(group);
    b->setAllowAllUp(true);
    b->setGeometry(x, y, 130, 26);
    return b;
}

// A null socket counts as not open, and so does one that is still connecting or already closing.
bool extSessionIsOpen(const QTcpSocket* s) { return s && s->state() == QAbstractSocket::ConnectedState; }

// Latin-1 gives each byte exactly one character, so toLatin1 on the shown text returns the same
// bytes. The answer to a coordinate request relies on this when it repeats tokens.
QString extSessionShown(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

// A received text for the log: control characters as \xNN, so that a NUL or
// a line break cannot cut or forge a log line.
QString extSessionLogged(const QByteArray& bytes)
{
    QString out;
    for (char c : bytes) {
        // Where char is signed, bytes from 128 up are negative and would pass the test for control
        // characters; the cast keeps them printable. A carriage return (13) comes out as \x0d.
        const auto u = static_cast<uint8_t>(c);
        out += u < 32 || u == 127 ? QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0')) : QString(QChar(u));
    }
    return out;
}

} // namespace

TFormExtSession::TFormExtSession(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormExtSession"));
    setWindowTitle(QStringLiteral("External Session"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    ComboBoxSessionType = new TComboBox(this);
    ComboBoxSessionType->setObjectName(QStringLiteral("ComboBoxSessionType"));
    // The order of the items is fixed: SessionKind and SetSessionKind use the item index directly
    // as the session kind.
    ComboBoxSessionType->setItems({ QStringLiteral("None"), QStringLiteral("Knights"), QStringLiteral("Advantest") });
    ComboBoxSessionType->setGeometry(120, 8, 160, 22);
    EditAddr = extSessionEdit(this, "EditAddr", "Target Addr :", 38);
    EditTarget = extSessionEdit(this, "EditTarget", "Target Host : ", 64);
    EditPort = extSessionEdit(this, "EditPort", "Service Port : ", 90);
    EditSendReq = extSessionEdit(this, "EditSendReq", "Send Req : ", 116);
    EditRecvReq = extSessionEdit(this, "EditRecvReq", "Recv Req : ", 142);
    EditReply = extSessionEdit(this, "EditReply", "Reply : ", 168);
    auto* status = new TLabel(this);
    status->setCaption(QStringLiteral("Status : "));
    status->setGeometry(8, 196, 110, 22);
    ClientStat = new TLabel(this);
    ClientStat->setObjectName(QStringLiteral("ClientStat"));
    ClientStat->setCaption(QStringLiteral("None Connection"));
    ClientStat->setGeometry(120, 196, 300, 22);
    ServerStat = new TLabel(this);
    ServerStat->setObjectName(QStringLiteral("ServerStat"));
    // Two lines down to the buttons: a refusal names the peer's address,
    // which may be a long IPv6 one.
    ServerStat->setAutoSize(false);
    ServerStat->setWordWrap(true);
    ServerStat->setGeometry(120, 218, 300, 28);
    BtnActivateServer = extSessionToggle(this, "BtnActivateServer", "Activate Server", 1, 8, 246);
    BtnConnectTotarget = extSessionToggle(this, "BtnConnectTotarget", "Connect to Target", 2, 146, 246);
    BtnSendReq = new TButton(QStringLiteral("Send Request"), this);
    BtnSendReq->setObjectName(QStringLiteral("BtnSendReq"));
    BtnSendReq->setGeometry(284, 246, 136, 26);
    KyrBtnOpenKnightsPara = new TKyrBtn(this);
    KyrBtnOpenKnightsPara->setObjectName(QStringLiteral("KyrBtnOpenKnightsPara"));
    KyrBtnOpenKnightsPara->setCaption(QStringLiteral("Knights Para."));
    KyrBtnOpenKnightsPara->setGeometry(8, 280, 130, 26);
    setFixedSize(430, 316);

    BtnActivateServer->OnClick = [this](QObject* s) { BtnActivateServerClick(s); };
    BtnConnectTotarget->OnClick = [this](QObject* s) { BtnConnectTotargetClick(s); };
    BtnSendReq->OnClick = [this](QObject* s) { BtnSendReqClick(s); };
    KyrBtnOpenKnightsPara->OnClick = [](QObject*) {
        if (FormRegistKnightsWindowPosition)
            ShowInFront(FormRegistKnightsWindowPosition);
    };

    Server = new QTcpServer(this);
    Client = new QTcpSocket(this);
    connect(Server, &QTcpServer::newConnection, this, [this] { acceptPeers(); });
    // The first text to arrive counts as the whole answer: the wait timer stops, the text is shown
    // and the connection is dropped. An empty read changes nothing, so the timer goes on waiting.
    connect(Client, &QTcpSocket::readyRead, this, [this] {
        const QByteArray text = Client->readAll();
        if (text.isEmpty())
            return;
        ClientWaitTimer->setEnabled(false);
        EditReply->setText(extSessionShown(text));
        // Each outgoing request has a connection of its own.
        Client->abort();
    });
    // A peer that closes the connection is an ordinary end and just releases the connect button.
    // Other errors go to clientError, which also marks the attempt as failed and reports the loss
    // of synchronisation.
    connect(Client, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError) {
            releaseConnectButton();
            return;
        }
        clientError();
    });
    ClientWaitTimer = new TTimer(this);
    ClientWaitTimer->setInterval(kClientWaitMs);
    ClientWaitTimer->setEnabled(false);
    ClientWaitTimer->OnTimer = [this] { ClientWaitTimerTimer(); };
    PeerIdleTimer = new TTimer(this);
    // Idle connections are looked for once a second, so one may outlive its limit by about that
    // long. The timer starts with the first accepted peer.
    PeerIdleTimer->setInterval(1000);
    PeerIdleTimer->setEnabled(false);
    PeerIdleTimer->OnTimer = [this] { PeerIdleTimerTimer(); };
}

TFormExtSession::~TFormExtSession()
{
    // The sockets go after the controls: their closing must reach none of
    // the handlers, which read the controls.
    disconnect(Client, nullptr, this, nullptr);
    Client->abort();
    // Qt makes accepted sockets children of the server. Disconnecting them also removes the
    // destroyed handler, which would otherwise reach into peers_ when the child objects are
    // deleted, after this class's members are gone.
    for (QTcpSocket* peer : Server->findChildren<QTcpSocket*>()) {
        disconnect(peer, nullptr, this, nullptr);
        peer->abort();
    }
    Server->close();
    // The global pointer is cleared only if it still names this window, so deleting another
    // instance leaves it alone.
    if (FormExtSession == this)
        FormExtSession = nullptr;
}

void TFormExtSession::FormCreate(QObject*)
{
    const TOption options(HomePath());
    // The options are tried in order: with both linkages installed the session starts as Knights.
    SetSessionKind(options.IsOption(QStringLiteral("CAD Linkage for Knights"))         ? kKnights
                       : options.IsOption(QStringLiteral("CAD Linkage for Advantest")) ? kAdvantest
                                                                                         : kNoSession);
}

int TFormExtSession::SessionKind() const
{
    const int k = ComboBoxSessionType->ItemIndex();
    // An index of neither kind, such as -1 when nothing is selected, reads as no session.
    return k == kKnights || k == kAdvantest ? k : kNoSession;
}

void TFormExtSession::SetSessionKind(int kind)
{
    ComboBoxSessionType->setItemIndex(kind == kKnights || kind == kAdvantest ? kind : kNoSession);
}

QString TFormExtSession::HomePath()
{
    // Without the system information the path falls back to "Data" below the program root, so the
    // settings can be located before KyrSysInfo exists.
    return KyrSysInfo ? KyrSysInfo->GetHomePath() : JoinPath(KyrRoot(), QStringLiteral("Data"));
}

QString TFormExtSession::SettingsPath() { return JoinPath(HomePath(), QStringLiteral("ExtSession.ini")); }

QHostAddress TFormExtSession::ListenAddress() const
{
    const IniFile ini(SettingsPath());
    const QHostAddress a(ReadTextSetting(ini, kExtSessionFile, kSettingsSection, QStringLiteral("ListenAddress")));
    // Text that is no address falls back to the loopback address, so a typing error does not open
    // the port to the network.
    return a.isNull() ? QHostAddress(QHostAddress::LocalHost) : a;
}

namespace
{
// A whole-number setting of the session; a value that is no number or lies
// outside its range is refused in the settings' one wording and its default
// is used.
int extSessionSetting(const char* key)
{
    const IniFile ini(TFormExtSession::SettingsPath());
    return ReadIntegerSetting(ini, kExtSessionFile, kSettingsSection, QLatin1String(key));
}
} // namespace

int TFormExtSession::MaxConnections() const
{
    return extSessionSetting("MaxConnections");
}

int TFormExtSession::IdleSeconds() const
{
    return extSessionSetting("IdleSeconds");
}

int TFormExtSession::PeerCount() const
{
    int n = 0;
    // ReceiveText also accepts text without a socket and keeps its buffer under the null key. That
    // entry is no connection and must not use up one of the places.
    for (auto it = peers_.cbegin(); it != peers_.cend(); ++it)
        n += it.key() != nullptr ? 1 : 0;
    return n;
}

qsizetype TFormExtSession::PendingBytes() const
{
    qsizetype n = 0;
    for (const Peer& p : peers_)
        n += p.buffer.size();
    return n;
}

void TFormExtSession::touch(const QTcpSocket* peer)
{
    // The index operator creates a missing entry, and this is how watchPeer registers a new peer.
    // The time is in milliseconds.
    peers_[peer].lastActive = GetTickCount();
}

QTcpSocket* TFormExtSession::peerGivingWay() const
{
    // Finds the connection to drop when the places are full. One that has not yet completed a line
    // is a candidate at once; one that has becomes a candidate after kGiveWayIdleSeconds without
    // activity. Null means that every place is in real use.
    const int64_t now = GetTickCount();
    const int64_t keep = int64_t { kGiveWayIdleSeconds } * 1000;
    QTcpSocket* chosen = nullptr;
    const Peer* chosenPeer = nullptr;
    for (QTcpSocket* peer : Server->findChildren<QTcpSocket*>()) {
        const auto it = peers_.constFind(peer);
        if (it == peers_.cend() || (it->completedLine && now - it->lastActive < keep))
            continue;
        // Peers without a completed line go first, and among equals the one inactive longest. A
        // peer that connected 2 s ago and sent no line is therefore chosen before one that did
        // complete a line and has been silent for an hour.
        const bool before = !chosenPeer
            || (it->completedLine != chosenPeer->completedLine ? !it->completedLine
                                                                : it->lastActive < chosenPeer->lastActive);
        if (before) {
            chosen = peer;
            // The pointer into peers_ stays valid because nothing is inserted or removed during
            // the loop.
            chosenPeer = &*it;
        }
    }
    return chosen;
}

void TFormExtSession::showRefusal(const QHostAddress& from, const QString& why)
{
    qCWarning(lcExtSession).noquote() << "refused a connection from" << from.toString() << "(" + why + ")";
    ServerStat->setCaption(QStringLiteral("Refused %1: %2").arg(from.toString(), why));
}

void TFormExtSession::PeerIdleTimerTimer()
{
    // The limit is in seconds and the clock in milliseconds: 3600 becomes 3,600,000. A
    // connection's time is renewed when it completes lines and when bytes are written to it, not
    // by incomplete text.
    const int64_t bound = int64_t { IdleSeconds() } * 1000;
    const int64_t now = GetTickCount();
    QList<QTcpSocket*> idle;
    for (QTcpSocket* peer : Server->findChildren<QTcpSocket*>()) {
        const auto it = peers_.constFind(peer);
        if (it != peers_.cend() && now - it->lastActive >= bound)
            idle << peer;
    }
    // Closing happens in a second pass, because abort runs the disconnected handler, which removes
    // the peer from peers_ while the first loop would still be reading it.
    for (QTcpSocket* peer : idle) {
        qCInfo(lcExtSession).noquote() << "closed the connection from" << peer->peerAddress().toString() << "after"
                                       << bound / 1000 << "s without a complete line";
        peer->abort();
    }
}

QList<QHostAddress> TFormExtSession::AllowedPeers() const
{
    const IniFile ini(SettingsPath());
    QList<QHostAddress> out;
    const QString list = ReadTextSetting(ini, kExtSessionFile, kSettingsSection, QStringLiteral("AllowedPeers"));
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Entries must be numeric addresses; a host name is not looked up but skipped with a
        // warning. If no entry is left, acceptPeers refuses everyone.
        const QHostAddress a(item.trimmed());
        if (!a.isNull())
            out << a;
        else
            qCWarning(lcExtSession) << "allowed peer" << item << "is no address and is ignored";
    }
    return out;
}

int TFormExtSession::GetServicePort()
{
    const int kind = SessionKind();
    const char* name = kind == kKnights ? "KnightsSession" : kind == kAdvantest ? "AdvantestSession" : nullptr;
    int looked = 0;
    if (name) {
        if (const servent* s = getservbyname(name, "tcp"))
            looked = ntohs(static_cast<uint16_t>(s->s_port));
    }
    // A number already in the field wins over the looked-up port. An empty field is filled with
    // the lookup, which is 0 for an unknown service or no session; ActivateServer and
    // ConnectToTarget refuse that value.
    if (EditPort->Text().isEmpty())
        EditPort->setText(QString::number(looked));
    int port = 0;
    if (!TryStrToInt(EditPort->Text(), port)) {
        port = looked;
        EditPort->setText(QString::number(looked));
    }
    servicePort_ = port;
    return port;
}

QString TFormExtSession::GetTargetHost()
{
    // The settings are read only while the field is empty, so a host the operator typed stays.
    // Without a session the Knights host is used.
    if (EditTarget->Text().isEmpty()) {
        const IniFile ini(SettingsPath());
        const QString key = SessionKind() == kAdvantest ? QStringLiteral("AdvantestHost") : QStringLiteral("KnightsHost");
        EditTarget->setText(ReadTextSetting(ini, kExtSessionFile, kSettingsSection, key));
    }
    targetHost_ = EditTarget->Text();
    return targetHost_;
}

QString TFormExtSession::GetTargetAddress() const { return EditAddr->Text(); }

bool TFormExtSession::ServerActive() const { return Server->isListening(); }
quint16 TFormExtSession::ServerPort() const { return Server->serverPort(); }

void TFormExtSession::showServerState(const QString& text)
{
    ServerStat->setCaption(text);
    qCInfo(lcExtSession).noquote() << text;
}

void TFormExtSession::ActivateServer()
{
    if (Server->isListening()) {
        Server->close();
        Sleep(1000);
    }
    const int port = GetServicePort();
    // The range is checked here because the cast to quint16 below would wrap: 65536 would become
    // 0, which makes the system choose a port.
    if (port <= 0 || port > 65535) {
        showServerState(Format(QStringLiteral("No service port (%d): nothing listens"), { port }));
        return;
    }
    const QHostAddress address = ListenAddress();
    if (!Server->listen(address, static_cast<quint16>(port))) {
        showServerState(QStringLiteral("Cannot listen on %1:%2 (%3)")
                            .arg(address.toString())
                            .arg(port)
                            .arg(Server->errorString()));
        return;
    }
    showServerState(QStringLiteral("Listening on %1:%2").arg(address.toString()).arg(Server->serverPort()));
}

void TFormExtSession::CloseServer()
{
    if (!Server->isListening())
        return;
    // This ends only the listening. Peers already accepted keep their sockets and handlers and are
    // still served.
    Server->close();
    showServerState(QStringLiteral("Server closed"));
}

void TFormExtSession::acceptPeers()
{
    // The allowed peers and the limit are read once and hold for all connections taken in this
    // pass.
    const QList<QHostAddress> allowed = AllowedPeers();
    const int most = MaxConnections();
    while (QTcpSocket* peer = Server->nextPendingConnection()) {
        const QHostAddress from = peer->peerAddress();
        bool ok = false;
        for (const QHostAddress& a : allowed)
            ok = ok || a.isEqual(from, QHostAddress::TolerantConversion);
        QString why = !ok ? QStringLiteral("not an allowed peer") : QString();
        // The limit is tested only for an allowed peer, so a stranger cannot push out a held
        // connection.
        if (why.isEmpty() && PeerCount() >= most) {
            if (QTcpSocket* idle = peerGivingWay()) {
                qCInfo(lcExtSession).noquote() << "the idle connection from" << idle->peerAddress().toString()
                                               << "gave way to one from" << from.toString();
                // The entry is removed before abort so that the place is free at once: with 8 of 8
                // held the count falls to 7, and watchPeer brings it back to 8. The disconnected
                // handler repeats the removal and the deleteLater, which does no harm.
                peers_.remove(idle);
                idle->abort();
                idle->deleteLater();
            } else {
                why = QStringLiteral("%1 connections held, all of them active").arg(most);
            }
        }
        if (!why.isEmpty()) {
            showRefusal(from, why);
            // A refused socket has not been through watchPeer, so it has no entry in peers_ and
            // its closing reaches none of the handlers.
            peer->abort();
            peer->deleteLater();
            continue;
        }
        qCInfo(lcExtSession).noquote() << "peer connected from" << from.toString();
        watchPeer(peer);
    }
}

void TFormExtSession::watchPeer(QTcpSocket* peer)
{
    // Registers the peer before its signals are connected, so that it counts towards the limit and
    // can be found by the idle check even if it sends nothing.
    touch(peer);
    PeerIdleTimer->setEnabled(true);
    connect(peer, &QTcpSocket::readyRead, this, [this, peer] { ReceiveText(peer, peer->readAll()); });
    connect(peer, &QTcpSocket::bytesWritten, this, [this, peer] { touch(peer); });
    // A connection's waiting text goes with it.
    connect(peer, &QObject::destroyed, this, [this, peer] { peers_.remove(peer); });
    connect(peer, &QTcpSocket::disconnected, this, [this, peer] {
        // The bookkeeping is cleared before OnSyncLost runs, so a handler that sends something no
        // longer finds the closed socket in replySocket_.
        peers_.remove(peer);
        if (replySocket_ == peer)
            replySocket_ = nullptr;
        if (SessionKind() == kKnights && OnSyncLost)
            OnSyncLost();
        // The socket is still emitting its signal here, so its deletion is put off until control
        // returns to the event loop.
        peer->deleteLater();
    });
    connect(peer, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // The closing of the connection by the peer is left to the disconnected handler above.
        if (e == QAbstractSocket::RemoteHostClosedError)
            return;
        ClientStat->setCaption(QStringLiteral("Connection Failure"));
        connectFailed_ = true;
        releaseConnectButton();
        if (OnSyncLost)
            OnSyncLost();
    });
}

void TFormExtSession::ReceiveText(QTcpSocket* from, const QByteArray& bytes)
{
    // Without a session the Knights framing is used, so that received lines can still be shown.
    const int kind = SessionKind();
    const extsession::Dialect dialect = kind == kAdvantest ? extsession::Dialect::Advantest : extsession::Dialect::Knights;
    // Each connection frames its own lines: another peer's text never
    // completes this one's. Bytes alone are no sign of life: a connection
    // stays idle until it completes a line.
    QByteArray& buffer = peers_[from].buffer;
    // A read that begins with a command word starts a line of its own: text
    // still waiting for its line end is noise, dropped rather than joined to
    // the command, which it would spoil.
    if (!buffer.isEmpty() && kind != kNoSession && extsession::StartsWithCommand(dialect, bytes)) {
        qCWarning(lcExtSession).noquote() << "dropped text without a line end:" << extSessionLogged(buffer);
        buffer.clear();
    }
    buffer += bytes;
    // Every complete line of the read is carried out, in order; the text
    // after the last line end waits for the rest of its line.
    const std::vector<QByteArray> lines = extsession::TakeLines(dialect, buffer);
    // The entry was created above when buffer was bound, so these lookups insert nothing and the
    // reference stays valid.
    if (!lines.empty()) {
        touch(from);
        peers_[from].completedLine = true;
    }
    // The overflow is settled before the lines are carried out. A command handler may let the
    // connection close, which removes the entry that buffer refers to, so buffer must not be used
    // after this point.
    const bool overflow = buffer.size() > extsession::kMaxBuffer;
    if (overflow)
        buffer.clear();
    // The socket may be deleted while a line is carried out. The guarded pointer then turns null;
    // the remaining lines are still processed, but processLine writes no answer for them.
    const QPointer<QTcpSocket> sender(from);
    for (const QByteArray& line : lines) {
        // An exception ends only the line that caused it; the lines after it still get their turn.
        try {
            processLine(sender.data(), line);
        } catch (const std::exception& e) {
            qCWarning(lcExtSession) << "processing a received line failed:" << e.what();
        }
    }
    if (overflow) {
        // A peer that never ends its line would make the buffer grow without end.
        qCWarning(lcExtSession) << "received text passed" << extsession::kMaxBuffer
                                << "bytes without a line end; the connection is closed";
        if (sender)
            sender->abort();
    }
}

void TFormExtSession::processLine(QTcpSocket* from, const QByteArray& text)
{
    const int kind = SessionKind();
    if (kind == kNoSession) {
        EditRecvReq->setText(extSessionShown(text));
        return;
    }
    const Dialect dialect = kind == kKnights ? Dialect::Knights : Dialect::Advantest;
    // A Knights line beginning with R answers a request sent from here. It is not dispatched but
    // sets the flag that SendToKnights waits for, and it gets no answer itself.
    const bool isReply = kind == kKnights && text.startsWith('R');
    QString refusal;
    if (!isReply) {
        // The count includes the command word in slot 0, so dispatch subtracts one to get the
        // number of arguments.
        const int count = extsession::Tokenise(dialect, text, tokens_);
        const uint8_t index = extsession::CommandIndex(dialect, count > 0 ? tokens_[0] : QByteArray());
        (kind == kKnights ? lastKnights_ : lastAdvantest_) = index;
        // A handler that fetches from the sending host finds it here, also
        // when this is the connection's first request.
        requestSocket_ = from;
        const bool done = dispatch(dialect, index, count, refusal);
        requestSocket_ = nullptr;
        if (!done) {
            // Refused lines are neither acted on nor answered; the operator
            // sees why in the received-line field.
            qCWarning(lcExtSession).noquote() << "refused the line" << extSessionLogged(text) << ":" << extSessionLogged(refusal.toLatin1());
            EditRecvReq->setText(extSessionShown(text) + QStringLiteral("  [") + refusal + QLatin1Char(']'));
            return;
        }
    }
    EditRecvReq->setText(extSessionShown(text));
    if (kind == kKnights) {
        if (isReply) {
            replyArrived_ = true;
            return;
        }
        // The answer is R followed by the received line. Command 4 instead returns its first two
        // tokens and three coordinates, read after the handler has run; each is padded to 8
        // characters with one decimal, so 12.5 is preceded by four spaces. Unknown commands are
        // echoed too, because dispatch accepts them.
        QByteArray answer = text;
        if (lastKnights_ == 4)
            answer = Format(QStringLiteral("%s %s, %8.1f, %8.1f, %8.1f\r"),
                         { extSessionShown(tokens_[0]), extSessionShown(tokens_[1]), inqX_, inqY_, inqZ_ })
                         .toLatin1();
        if (from && extSessionIsOpen(from)) {
            from->write("R" + answer);
            // The peer answered last becomes the target of requests sent from here. A Knights peer
            // must therefore have sent a command of its own before SendToKnights can reach it.
            replySocket_ = from;
        }
        return;
    }
    // Advantest commands 0 and 7 are answered through the send button's path, which opens an
    // outgoing connection. Command 0 returns the line as received. Command 7 returns the image
    // size in 10 characters with three decimals: 12.5 becomes 12.500 after four spaces.
    if (lastAdvantest_ == 0) {
        EditSendReq->setText(extSessionShown(text));
        BtnSendReqClick(this);
    } else if (lastAdvantest_ == 7) {
        EditSendReq->setText(Format(QStringLiteral("IMAGE = %10.3f;\r"), { imageSize_ }));
        BtnSendReqClick(this);
    }
}

bool TFormExtSession::dispatch(Dialect dialect, uint8_t index, int tokenCount, QString& refusal)
{
    // Checks a whole line before it calls a handler, so a refused line has no partial effect.
    // False comes with the reason in refusal; an unknown command returns true and calls nothing.
    const int needed = extsession::ArgumentsOf(dialect, index);
    const bool known = dialect == Dialect::Knights ? index < extsession::kKnightsCommands.size()
                                                   : index < extsession::kAdvantestCommands.size();
    if (!known)
        return true;
    // Slots a short line left alone still hold an earlier line's values:
    // acting on them would, say, move the stage to old coordinates.
    if (tokenCount - 1 < needed) {
        refusal = Format(QStringLiteral("%d of %d arguments"), { tokenCount - 1, needed });
        return false;
    }
    // Both arrays use the token's own slot number, so slot 0, the command word, stays unused. Each
    // argument is stored in just one of them.
    std::array<double, extsession::kTokenSlots> real {};
    std::array<int, extsession::kTokenSlots> whole {};
    // Which slots the command reads as reals and which as integers.
    auto wantsInteger = [&](int slot) {
        if (dialect == Dialect::Knights)
            return slot == 1 || ((index == 3) && slot == 2) || index == 10;
        if (index == 1)
            return slot == 1;
        if (index >= 4 && index <= 6)
            return slot == 6;
        return index == 11;
    };
    // Slot 1 of Advantest command 0 must be present but is not read as a number, since the handler
    // gets slots 2 and 3. For Knights command 10 the check stops at slot 1, because slot 2 is a
    // file name.
    const int firstRead = dialect == Dialect::Advantest && index == 0 ? 2 : 1;
    const int lastRead = dialect == Dialect::Knights && index == 10 ? 1 : needed;
    for (int s = firstRead; s <= lastRead; ++s) {
        const QString t = extSessionShown(tokens_[static_cast<size_t>(s)]);
        const bool ok = wantsInteger(s) ? TryStrToInt(t, whole[static_cast<size_t>(s)])
                                        : TryStrToFloat(t, real[static_cast<size_t>(s)]);
        if (!ok) {
            refusal = QStringLiteral("'%1' is no number").arg(t);
            return false;
        }
        // Coordinates, sizes and doses reach the instrument as Singles: a
        // value past that range (or no finite one) is refused, never
        // passed on to become an overflow on its way.
        double checked = 0.0;
        // As an example, 1e39 is a valid double but lies beyond the largest Single, about 3.4e38.
        if (!wantsInteger(s) && !TryStrToCheckedFloat(t, checked)) {
            refusal = QStringLiteral("'%1' is out of range (limit %2)").arg(t, FloatToStr(kSingleLimit));
            return false;
        }
    }
    // The accessors used for a command below must agree with wantsInteger. A slot parsed as a real
    // leaves 0 in the integer array and the other way round, so a mismatch would pass 0 to the
    // handler without an error.
    const auto r = [&](int s) { return real[static_cast<size_t>(s)]; };
    const auto i = [&](int s) { return whole[static_cast<size_t>(s)]; };
    // Only the low byte decides: 1 and -1 (255) are true, while 256 is false.
    const auto b = [&](int s) { return static_cast<uint8_t>(whole[static_cast<size_t>(s)]) != 0; };
    QObject* const me = this;
    if (dialect == Dialect::Knights) {
        switch (index) {
        // A handler that is not set makes the command a no-op that still counts as carried out, so
        // a Knights peer gets its answer all the same.
        case 0: if (OnKniAbsoluteMoveStage) OnKniAbsoluteMoveStage(me, i(1), r(2), r(3), r(4)); break;
        case 1: if (OnKniRelativeMoveStage) OnKniRelativeMoveStage(me, i(1), r(2), r(3), r(4)); break;
        case 2: if (OnKniChangeView) OnKniChangeView(me, i(1), r(2), r(3), r(4), r(5)); break;
        case 3: if (OnKniSyncView) OnKniSyncView(me, i(1), b(2)); break;
        case 4: if (OnKniGetCoordinate) OnKniGetCoordinate(me, i(1)); break;
        case 5: if (OnKniSetEtchFrame) OnKniSetEtchFrame(me, i(1), r(2), r(3), r(4), r(5)); break;
        case 6: if (OnKniSetDepoFrame) OnKniSetDepoFrame(me, i(1), r(2), r(3), r(4), r(5)); break;
        case 7: if (OnKniSetTrimFrame) OnKniSetTrimFrame(me, i(1), r(2), r(3), r(4), r(5)); break;
        case 8: if (OnKniScanBeam) OnKniScanBeam(me, b(1)); break;
        case 9: if (OnKniMagnify) OnKniMagnify(me, b(1)); break;
        case 10: {
            const QByteArray& name = tokens_[2];
            // The name goes to the FTP server as a path: no line breaks or NUL.
            if (name.contains('\r') || name.contains('\n') || name.contains('\0')) {
                refusal = QStringLiteral("file name holds a control character");
                return false;
            }
            if (OnKniSendImage)
                OnKniSendImage(me, i(1), extSessionShown(name));
            break;
        }
        default: break;
        }
        return true;
    }
    switch (index) {
    case 0: if (OnAdtMoveStage) OnAdtMoveStage(me, r(2), r(3)); break;
    case 1: if (OnAdtSetAlignPosi) OnAdtSetAlignPosi(me, i(1), r(2), r(3)); break;
    case 2: if (OnAdtSetOriginOffset) OnAdtSetOriginOffset(me, r(1), r(2)); break;
    case 3: if (OnAdtSetProgPara) OnAdtSetProgPara(me, r(1)); break;
    case 4: if (OnAdtSetEtchFrame) OnAdtSetEtchFrame(me, r(1), r(2), r(3), r(4), r(5), i(6)); break;
    case 5: if (OnAdtSetSlopeFrame) OnAdtSetSlopeFrame(me, r(1), r(2), r(3), r(4), r(5), i(6)); break;
    case 6: if (OnAdtSetDepoFrame) OnAdtSetDepoFrame(me, r(1), r(2), r(3), r(4), r(5), i(6)); break;
    case 7: if (OnAdtSetImageSize) OnAdtSetImageSize(me, r(1)); break;
    case 8: if (OnAdtSetView) OnAdtSetView(me); break;
    case 9: if (OnAdtFitView) OnAdtFitView(me, r(1), r(2)); break;
    case 10: if (OnAdtRotate) OnAdtRotate(me, r(1)); break;
    case 11: if (OnAdtScanCtrl) OnAdtScanCtrl(me, i(1)); break;
    case 12: if (OnAdtScreenCopy) OnAdtScreenCopy(me); break;
    default: break;
    }
    return true;
}

void TFormExtSession::pollSockets(int round, QTcpSocket* socket)
{
    // One round of waiting for the loops in SendToKnights and ConnectToTarget. With a clock that
    // drives the timers itself, the socket is given real time as well: up to 20 ms in each of the
    // first 50 rounds, about 1 s together, then 1 ms a round.
    if (KyrClock().drivesTimers() && socket) {
        // Simulated time would outrun a peer that answers in real time.
        const int realMs = round < 50 ? 20 : 1;
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0)
            socket->waitForReadyRead(realMs);
        else if (socket->state() == QAbstractSocket::ConnectingState
                 || socket->state() == QAbstractSocket::HostLookupState)
            socket->waitForConnected(realMs);
    }
    // Each round takes 100 ms of program time, so the callers' round limits are timeouts in tenths
    // of a second. ProcessMessages then delivers the socket signals and timers that the callers
    // wait for.
    Sleep(100);
    ProcessMessages();
}

void TFormExtSession::SendToKnights(const QString& text)
{
    const bool knights = SessionKind() == kKnights;
    const QString out = knights ? text + QLatin1Char('\n') : text;
    EditSendReq->setText(out);
    if (!replySocket_ || !extSessionIsOpen(replySocket_)) {
        replySocket_ = nullptr;
        MessageBox(QStringLiteral("Server Socket is Not Assined."), QStringLiteral("Error"), MB_OK);
        return;
    }
    EditRecvReq->setText(QString());
    // The flag is cleared before the write, so an earlier answer is not taken for this one and a
    // quick answer is not lost.
    replyArrived_ = false;
    if (replySocket_->write(out.toLatin1()) < 0) {
        MessageBox(QStringLiteral("Cannot Connect to the Target."), QStringLiteral("Error"), MB_OK);
        return;
    }
    if (!knights)
        return;
    // The polling runs the event loop, in which the disconnected handler may clear replySocket_
    // and delete the socket. The guarded local pointer lets the loop notice this.
    QPointer<QTcpSocket> socket = replySocket_;
    // Only a line beginning with "R" is the answer: a request of the peer
    // meanwhile is answered by the receive handler and the wait goes on.
    for (int round = 0; round < kReplyRounds; ++round) {
        if (replyArrived_)
            return;
        if (!socket || !extSessionIsOpen(socket)) {
            MessageBox(QStringLiteral("Cannot Connect to the Target."), QStringLiteral("Error"), MB_OK);
            return;
        }
        pollSockets(round, socket);
    }
    // The answer may have arrived in the last round, after the loop's own test, so the flag is
    // read once more before the failure is shown.
    if (!replyArrived_)
        MessageBox(QStringLiteral("None Reply!"), QStringLiteral("Command Failure"), MB_OK);
}

void TFormExtSession::SendToAdvantest(const QString& text)
{
    EditSendReq->setText(text);
    // A connection still open is used again; otherwise this call blocks until ConnectToTarget
    // succeeds or gives up.
    if (!extSessionIsOpen(Client) && !ConnectToTarget()) {
        MessageBox(QStringLiteral("Cannot Connect to the Target."), QStringLiteral("Error"), MB_OK);
        return;
    }
    EditReply->setText(QString());
    if (extSessionIsOpen(Client)) {
        if (Client->write(text.toLatin1()) < 0) {
            MessageBox(QStringLiteral("Cannot Connect to the Target."), QStringLiteral("Error"), MB_OK);
            return;
        }
        // Switching the timer off and on starts its interval anew, so the full waiting time counts
        // from this request.
        ClientWaitTimer->setEnabled(false);
        ClientWaitTimer->setEnabled(true);
    }
}

bool TFormExtSession::ConnectToTarget()
{
    connectFailed_ = false;
    ClientStat->setCaption(QStringLiteral("None Connection"));
    ProcessMessages();
    if (Client->state() != QAbstractSocket::UnconnectedState) {
        Client->abort();
        Sleep(1000);
    }
    const QString address = GetTargetAddress();
    // An address in the address field takes precedence; the host field and the settings are used
    // only when it is empty.
    const QString host = address.isEmpty() ? GetTargetHost() : address;
    int port = GetServicePort();
    // Advantest connects one port below the service port unless the debug mode is above 10: 5000
    // becomes 4999. The range is checked after this step, since port 1 would become 0.
    if (SessionKind() == kAdvantest && GetDebugMode() <= 10)
        port -= 1;
    if (port < 1 || port > 65535) {
        qCWarning(lcExtSession) << "the target port" << port << "lies outside 1 to 65535";
        ClientStat->setCaption(QStringLiteral("Connection Failure"));
        MessageBox(QStringLiteral("Connection Failure !"), QStringLiteral("Error"), MB_OK);
        return false;
    }
    ClientStat->setCaption(QStringLiteral("Connecting ..."));
    ProcessMessages();
    Client->connectToHost(host, static_cast<quint16>(port));
    // Waits until the socket is connected. The wait ends early when an error handler has set
    // connectFailed_ or the socket has fallen back to unconnected, and at the latest after
    // kConnectRounds rounds.
    for (int counter = 0; Client->state() != QAbstractSocket::ConnectedState; ++counter) {
        if (connectFailed_ || counter >= kConnectRounds || Client->state() == QAbstractSocket::UnconnectedState) {
            ClientStat->setCaption(QStringLiteral("Connection Failure"));
            Client->abort();
            return false;
        }
        pollSockets(counter, Client);
    }
    ClientStat->setCaption(QStringLiteral("Connected to Target"));
    return true;
}

void TFormExtSession::DisconnectTarget()
{
    ClientStat->setCaption(QStringLiteral("None Connection"));
    // The timer belongs to the connection being dropped; left running it could expire during the
    // next one and close that.
    ClientWaitTimer->setEnabled(false);
    if (Client->state() != QAbstractSocket::UnconnectedState)
        Client->abort();
}

void TFormExtSession::clientError()
{
    ClientStat->setCaption(QStringLiteral("Connection Failure"));
    // The flag is set before the button is released, because the click handler runs the event loop
    // and then drops the socket. A waiting ConnectToTarget then finds the failure recorded.
    connectFailed_ = true;
    releaseConnectButton();
    if (OnSyncLost)
        OnSyncLost();
}

void TFormExtSession::releaseConnectButton()
{
    // With the button up, the click handler takes its disconnecting branch, so this also closes
    // the outgoing connection and stops the wait timer.
    BtnConnectTotarget->setDown(false);
    BtnConnectTotargetClick(BtnConnectTotarget);
}

void TFormExtSession::ClientWaitTimerTimer()
{
    // The timer is used as a single shot and must be switched off, or it would fire again after
    // each interval.
    ClientWaitTimer->setEnabled(false);
    if (Client->state() == QAbstractSocket::UnconnectedState)
        return;
    qCWarning(lcExtSession) << "no answer on the client connection within" << kClientWaitMs / 1000
                            << "s; it is closed";
    releaseConnectButton();
}

void TFormExtSession::BtnActivateServerClick(QObject*)
{
    // Down is the state after the click: up means that the operator has just switched the server
    // off.
    if (!BtnActivateServer->Down()) {
        CloseServer();
        return;
    }
    if (Server->isListening()) {
        Server->close();
        Sleep(1000);
    }
    ActivateServer();
}

void TFormExtSession::BtnConnectTotargetClick(QObject*)
{
    ClientStat->setCaption(QStringLiteral("None Connection"));
    ProcessMessages();
    if (!BtnConnectTotarget->Down()) {
        DisconnectTarget();
        return;
    }
    // A connection still open or being set up is dropped first, followed by a pause of one second
    // before the new attempt.
    if (Client->state() != QAbstractSocket::UnconnectedState) {
        DisconnectTarget();
        Sleep(1000);
    }
    ConnectToTarget();
}

void TFormExtSession::BtnSendReqClick(QObject*)
{
    // Sends the text of the request field without waiting for an answer, unlike SendToKnights. It
    // serves the operator's button and also the Advantest answers from processLine.
    switch (SessionKind()) {
    case kKnights:
        if (!replySocket_ || !extSessionIsOpen(replySocket_)) {
            MessageBox(QStringLiteral("Server Socket is Not Assined."), QStringLiteral("Error"), MB_OK);
            return;
        }
        replySocket_->write((EditSendReq->Text() + QLatin1Char('\n')).toLatin1());
        return;
    case kAdvantest:
        // A connection still open waits for the answer to an earlier text.
        if (Client->state() != QAbstractSocket::UnconnectedState)
            return;
        // The button is put down first so that the click handler takes its connecting branch. That
        // call returns no result, so the socket's state is tested afterwards before anything is
        // written.
        BtnConnectTotarget->setDown(true);
        BtnConnectTotargetClick(BtnConnectTotarget);
        if (extSessionIsOpen(Client)) {
            Client->write((EditSendReq->Text() + QStringLiteral("\r\n")).toLatin1());
            // The timer starts afresh with this request; if no answer comes in time,
            // ClientWaitTimerTimer closes the connection, so that the next text can be sent.
            ClientWaitTimer->setEnabled(false);
            ClientWaitTimer->setEnabled(true);
        }
        return;
    default:
        return;
    }
}
