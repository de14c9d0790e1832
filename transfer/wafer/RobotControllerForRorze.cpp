/*
 * Talks to two robot controllers over TCP, channel 0 for cassettes and channel 1 for holders, with
 * carriage-return ended text lines. SendCommand writes a line, marks the channel busy and polls
 * until ReceiveLine sees the reply that ends it. Received bytes go through the channel's framer to
 * ReceiveLine, which checks them against the pending command, updates the slot, clamp and cassette
 * state and frees the channel. The polling loops process messages, so socket signals and button
 * clicks run inside them, and Idle, Pending and Stale keep late or foreign replies apart. Failures
 * are logged and abort the transfer sequence.
 */
#include "transfer/wafer/RobotControllerForRorze.h"

#include <algorithm>

#include <QApplication>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTcpSocket>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/MessageWindows.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/robot/RobotLoaderForm.h"
#include "transfer/wafer/RobotCommanderForm.h"
#include "transfer/wafer/SampleLoaderForm.h"

Q_LOGGING_CATEGORY(lcRorze, "kyr.transfer.wafer.link")

TFormRobotControllerForRorze* FormRobotControllerForRorze = nullptr;

namespace
{

// Must equal TTransferSequence::kError, as it is passed to AddLog as the log kind.
constexpr int kLogError = 1;
const char* const kRobotControllerForRorzeSection = "WAFER_ROBOT";

// Sizes from a status character: 8 a 200 mm sample, C a 300 mm one.
void decodeSize(char c, bool& present, int& size)
{
    // Any other character, including the '\0' that at() gives past the end, means no sample and
    // size 2. Sizes 0 and 1 follow the order of the commander's size choices, 200 mm then 300 mm.
    present = c == '8' || c == 'C';
    size = c == '8' ? 0 : c == 'C' ? 1 : 2;
}

// Lets the parsers look at fixed positions in a short or garbled line without reading beyond it: a
// missing character comes back as '\0', which matches no digit or size code.
char at(const QByteArray& line, int i)
{
    return i < line.size() ? line.at(i) : '\0';
}

}  // namespace

TFormRobotControllerForRorze::TFormRobotControllerForRorze(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormRobotControllerForRorze"));
    setWindowTitle(QStringLiteral("Robot Controller for Rorze"));
    resize(640, 420);
    // -1 marks a slot no map report has covered, as opposed to 0, which is a reported state.
    for (auto& map : SlotMap)
        map.fill(-1);
    const char* titles[2] = { "Cassette Loader", "Holder Loader" };
    TEdit* ips[2];
    TEdit* ports[2];
    TKyrBtn* connects[2];
    TEdit* commands[2];
    TKyrBtn* sends[2];
    TMemo* memos[2];
    for (int ch = 0; ch < 2; ++ch) {
        auto* g = new TGroupBox(QLatin1String(titles[ch]), this);
        g->setObjectName(QStringLiteral("GroupBoxLoader%1").arg(ch + 1));
        g->setGeometry(8 + ch * 316, 8, 308, 404);
        GroupBoxLoader[ch] = g;
        auto* l1 = new TLabel(QStringLiteral("Target IP :"), g);
        l1->move(8, 24);
        ips[ch] = new TEdit(g);
        ips[ch]->setObjectName(QStringLiteral("EditTargetIP%1").arg(ch + 1));
        ips[ch]->setGeometry(96, 20, 120, 22);
        auto* l2 = new TLabel(QStringLiteral("Target Port :"), g);
        l2->move(8, 52);
        ports[ch] = new TEdit(g);
        ports[ch]->setObjectName(QStringLiteral("EditTargetPort%1").arg(ch + 1));
        ports[ch]->setGeometry(96, 48, 60, 22);
        connects[ch] = new TKyrBtn(g);
        connects[ch]->setObjectName(QStringLiteral("BtnConnect%1").arg(ch + 1));
        SetCaption(connects[ch], QStringLiteral("Connect"));
        connects[ch]->setGeometry(224, 20, 76, 50);
        // A group of its own for each channel lets both buttons stay down together, and all-up
        // lets a second click release one, which BtnConnectClick takes as disconnect.
        connects[ch]->setGroupIndex(10 + ch);
        connects[ch]->setAllowAllUp(true);
        // The channel number is captured by value, since the loop variable is gone by the time the
        // button is clicked.
        connects[ch]->OnClick = [this, ch](QObject*) { BtnConnectClick(ch); };
        commands[ch] = new TEdit(g);
        commands[ch]->setObjectName(QStringLiteral("EditSendCommand%1").arg(ch + 1));
        commands[ch]->setGeometry(8, 80, 208, 24);
        sends[ch] = new TKyrBtn(g);
        sends[ch]->setObjectName(QStringLiteral("BtnSend%1").arg(ch + 1));
        SetCaption(sends[ch], QStringLiteral("Send"));
        sends[ch]->setGeometry(224, 78, 76, 28);
        sends[ch]->OnClick = [this, ch](QObject*) { BtnSendClick(ch); };
        memos[ch] = new TMemo(g);
        memos[ch]->setObjectName(QStringLiteral("MemoSockComList%1").arg(ch + 1));
        memos[ch]->setGeometry(8, 114, 292, 282);
        memos[ch]->setReadOnly(true);
    }
    EditTargetIP1 = ips[0];
    EditTargetIP2 = ips[1];
    EditTargetPort1 = ports[0];
    EditTargetPort2 = ports[1];
    BtnConnect1 = connects[0];
    BtnConnect2 = connects[1];
    EditSendCommand1 = commands[0];
    EditSendCommand2 = commands[1];
    BtnSend1 = sends[0];
    BtnSend2 = sends[1];
    MemoSockComList1 = memos[0];
    MemoSockComList2 = memos[1];
    ClientSocket1 = new QTcpSocket(this);
    ClientSocket2 = new QTcpSocket(this);
    for (int ch = 0; ch < 2; ++ch) {
        QTcpSocket* s = Socket(ch);
        s->setObjectName(QStringLiteral("ClientSocket%1").arg(ch + 1));
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, ch] { ClientSocketRead(ch); });
        // Commands and the acknowledgements of reports are short lines the
        // controller waits for: each leaves at once rather than waiting for
        // the controller's (delayed) acknowledgement of the line before.
        QObject::connect(s, &QAbstractSocket::connected, s,
                         [s] { s->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
        QObject::connect(s, &QAbstractSocket::errorOccurred, this,
                         [this, ch](QAbstractSocket::SocketError e) { ClientSocketError(ch, static_cast<int>(e)); });
    }
    // These values stay in the fields when FormCreate cannot read the settings file.
    EditTargetPort1->setText(QStringLiteral("13000"));
    EditTargetPort2->setText(QStringLiteral("13001"));
    EditTargetIP1->setText(QLatin1String(kDefaultAddress));
    EditTargetIP2->setText(QLatin1String(kDefaultAddress));
}

TFormRobotControllerForRorze::~TFormRobotControllerForRorze()
{
    // The global is cleared only when it points to this very form, so destroying another instance
    // leaves it intact.
    if (FormRobotControllerForRorze == this)
        FormRobotControllerForRorze = nullptr;
}

QString TFormRobotControllerForRorze::SettingsPath()
{
    return TRobotPara::FilePath();
}

// One address serves both channels; they differ by port. An exception part of the way through
// leaves the fields not yet written at the constructor's defaults.
void TFormRobotControllerForRorze::FormCreate(QObject*)
{
    // The address is the controllers' and stays theirs: read, never written.
    try {
        const IniFile ini(SettingsPath());
        const QString section = QLatin1String(kRobotControllerForRorzeSection);
        const QString address = ReadTextSetting(ini, section, QStringLiteral("Address"));
        EditTargetIP1->setText(address);
        EditTargetIP2->setText(address);
        // A port outside 1 to 65535 is refused and its default shown.
        EditTargetPort1->setText(ReadSetting(ini, section, QStringLiteral("CassettePort")).text);
        EditTargetPort2->setText(ReadSetting(ini, section, QStringLiteral("HolderPort")).text);
    } catch (const std::exception& e) {
        qCWarning(lcRorze) << "robot controller settings unreadable:" << e.what();
    }
}

// Reports and nothing more: a caller that must also stop the transfer calls abortSequence() after
// it. Without a commander window the text goes to the logging category instead.
void TFormRobotControllerForRorze::error(const QString& text)
{
    if (FormRobotCommander)
        FormRobotCommander->AddLog(kLogError, text);
    else
        qCWarning(lcRorze) << text;
}

void TFormRobotControllerForRorze::abortSequence()
{
    if (FormRobotCommander)
        FormRobotCommander->AbortSequence();
}

void TFormRobotControllerForRorze::redrawSlots()
{
    if (FormRobotCommander)
        FormRobotCommander->DrawSlotMap();
    if (FormSampleLoader)
        FormSampleLoader->DrawSlotMap();
}

// One step of the wait loops: index is the caller's poll count. ProcessMessages delivers the
// socket signals that change Idle, Ready, InitDone and OriginDone, and it can also run clicks or a
// disconnect, so a caller must test its flags and the socket state afresh after it. With a
// simulated clock, the first 50 polls wait up to 20 ms of real time per channel, about one second
// for one channel, and later ones 1 ms.
void TFormRobotControllerForRorze::poll(std::initializer_list<int> channels, int index)
{
    if (KyrClock().drivesTimers()) {
        // Simulated time would outrun a peer that answers in real time.
        const int realMs = index < 50 ? 20 : 1;
        for (int ch : channels) {
            QTcpSocket* s = Socket(ch);
            if (s->state() == QAbstractSocket::ConnectedState && s->bytesAvailable() == 0)
                s->waitForReadyRead(realMs);
            else if (s->state() == QAbstractSocket::ConnectingState || s->state() == QAbstractSocket::HostLookupState)
                s->waitForConnected(realMs);
        }
    }
    ProcessMessages();
    Sleep(100);
}

// Works from the button's state: down connects, up disconnects. Code that calls it directly must
// therefore set the button first, as SendCommand and ClientSocketError do.
void TFormRobotControllerForRorze::BtnConnectClick(int ch)
{
    TKyrBtn* button = ConnectButton(ch);
    QTcpSocket* s = Socket(ch);
    if (!button->Down()) {
        if (s->state() != QAbstractSocket::UnconnectedState)
            s->abort();
        // Frees the channel so that a SendCommand still polling further up the call stack ends its
        // loop instead of waiting for its limit.
        Idle[ch] = true;
        return;
    }
    // A press while a connection exists or is being made leaves that connection alone.
    if (s->state() != QAbstractSocket::UnconnectedState)
        return;
    const QString portText = (ch == 0 ? EditTargetPort1 : EditTargetPort2)->Text().trimmed();
    bool ok = false;
    const int port = portText.toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        button->setDown(false);
        MessageDlg(Format(QStringLiteral("'%s' is not a valid port number (1 to 65535)."), { portText }),
                   TMsgDlgType::mtError, mbOK);
        return;
    }
    const QString address = (ch == 0 ? EditTargetIP1 : EditTargetIP2)->Text().trimmed();
    // Cleared before connecting, because the controller's ready report sets it and the loop below
    // waits for it.
    Ready[ch] = false;
    // A new connection carries no answer to a command of the last one.
    Stale[ch] = false;
    // A fresh framer drops the half line an earlier connection may have left, which would
    // otherwise be joined to the first line of this one.
    Framer[ch] = LineFramer('\r', '\n');
    s->connectToHost(address, static_cast<quint16>(port));
    // Waits up to 100 polls, about 10 s, for the ready report, and stops early when the connection
    // fails. Running out is no error here: the socket and the button stay as they are, and
    // SendCommand makes its own check of the connection.
    for (int i = 0; i < 100 && !Ready[ch]; ++i) {
        if (s->state() == QAbstractSocket::UnconnectedState)
            break;
        poll({ ch }, i);
    }
}

// Needs both channels, and looks at the TCP connection alone, not at whether the ready report has
// come.
bool TFormRobotControllerForRorze::IsConnected() const
{
    return ClientSocket1->state() == QAbstractSocket::ConnectedState
           && ClientSocket2->state() == QAbstractSocket::ConnectedState;
}

// Connects the channels one after the other, so the wait can take both time limits in turn. A
// channel whose button is already down is skipped.
void TFormRobotControllerForRorze::ConnectAll()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (FormWaitMessage)
        FormWaitMessage->show();
    for (int ch = 0; ch < 2; ++ch) {
        TKyrBtn* b = ConnectButton(ch);
        if (!b->Down()) {
            b->setDown(true);
            b->Click();
        }
    }
    if (FormWaitMessage)
        FormWaitMessage->hide();
    QApplication::restoreOverrideCursor();
}

void TFormRobotControllerForRorze::BtnSendClick(int ch)
{
    SendCommand(ch, CommandField(ch)->Text());
}

// Blocks, with message processing, until the command is answered, refused or timed out. It returns
// no result: a failure shows as a log entry and an aborted sequence. The text goes out with a
// carriage return added, so callers pass "MOV:INIT/ALL;" without one.
void TFormRobotControllerForRorze::SendCommand(int ch, const QString& text)
{
    if (ch != 0 && ch != 1)
        return;
    // A click handled while an earlier command is still polling can get here a second time; the
    // second command is refused rather than queued.
    if (!Idle[ch]) {
        // A command that never reaches the controller must not pass as done.
        error(QStringLiteral("Command Dropped ! (Channel Busy)"));
        abortSequence();
        return;
    }
    QTcpSocket* s = Socket(ch);
    if (s->state() == QAbstractSocket::UnconnectedState) {
        ConnectButton(ch)->setDown(true);
        BtnConnectClick(ch);
    }
    if (s->state() != QAbstractSocket::ConnectedState) {
        error(QStringLiteral("Command Not Sent ! (No Connection)"));
        abortSequence();
        return;
    }
    // After a time-out the old answer may still be on its way, and could match if the same command
    // is sent again. The line has to fall quiet before anything new goes out.
    if (Stale[ch] && !drainUntilQuiet(ch)) {
        error(s->state() == QAbstractSocket::ConnectedState ? QStringLiteral("Command Not Sent ! (Line Not Quiet)")
                                                            : QStringLiteral("Command Not Sent ! (No Connection)"));
        abortSequence();
        return;
    }
    // Must come before Idle is cleared: while the channel is idle, old replies are discarded, but
    // afterwards they could be taken as the answer to this command.
    drain(ch);
    Idle[ch] = false;
    // Set before the write, so that a reply can be matched as soon as messages are processed.
    Pending[ch] = CommandBody(text);
    s->write((text + QLatin1Char('\r')).toLatin1());
    // Ends when ReceiveLine accepts a completing reply or a disconnect frees the channel. At the
    // limit the channel is marked stale, which makes the next command drain it first.
    for (int polls = 0; !Idle[ch]; ++polls) {
        if (polls >= kPollLimit[ch]) {
            error(QStringLiteral("Time Over ! (Command No Replay)"));
            abortSequence();
            Stale[ch] = true;
            break;
        }
        poll({ ch }, polls);
    }
    Idle[ch] = true;
    // ReplyFits accepts any reply for an empty body, so it is Idle, not an empty Pending, that
    // says no command is waiting.
    Pending[ch].clear();
}

void TFormRobotControllerForRorze::drain(int ch)
{
    // What came since the last command answers nothing sent now; the part of
    // a line a time-out left would swallow the head of the next reply.
    QTcpSocket* s = Socket(ch);
    (void)s->waitForReadyRead(0);
    if (s->bytesAvailable() > 0)
        ClientSocketRead(ch);
    const QByteArray part = Framer[ch].TakeFragment();
    if (!part.isEmpty())
        discard(ch, part, "part of a line");
}

// Succeeds after kQuietPolls polls in a row without a single byte, and fails when the connection
// drops or the channel's poll limit runs out. Stale stays set on failure, so the next command
// tries again.
bool TFormRobotControllerForRorze::drainUntilQuiet(int ch)
{
    // Lines that come now answer nothing waiting and are discarded as such;
    // the controller's own reports are still taken.
    QTcpSocket* s = Socket(ch);
    int quiet = 0;
    for (int polls = 0; polls < kPollLimit[ch]; ++polls) {
        const int64_t before = received_[ch];
        (void)s->waitForReadyRead(0);
        if (s->bytesAvailable() > 0)
            ClientSocketRead(ch);
        poll({ ch }, polls);
        if (s->state() != QAbstractSocket::ConnectedState)
            return false;
        // Compares bytes rather than lines, so even part of a line starts the count again.
        quiet = received_[ch] == before ? quiet + 1 : 0;
        if (quiet >= kQuietPolls) {
            Stale[ch] = false;
            return true;
        }
    }
    return false;
}

// Notes a refused line in the log, cut to 64 bytes. The count runs only inside ReceiveBytes; a
// fragment dropped by drain() outside a read is logged without being counted.
void TFormRobotControllerForRorze::discard(int ch, const QByteArray& line, const char* why)
{
    // A flood of lines must not become a flood of log entries: the first few
    // of a read are noted one by one, the rest in one line after it.
    if (memoBatch_ > 0 && ++discarded_[ch] > kNotedDiscards)
        return;
    QByteArray shown = line.left(64);
    if (shown.endsWith('\r'))
        shown.chop(1);
    const QString text = QStringLiteral("Reply Discarded (%1): %2").arg(QLatin1String(why), QString::fromLatin1(shown));
    qCWarning(lcRorze) << "channel" << ch << text;
    if (FormRobotCommander)
        FormRobotCommander->AddLog(TTransferSequence::kStatus, text);
}

void TFormRobotControllerForRorze::ClientSocketRead(int ch)
{
    ReceiveBytes(ch, Socket(ch)->readAll());
}

void TFormRobotControllerForRorze::ReceiveBytes(int ch, const QByteArray& bytes)
{
    received_[ch] += bytes.size();
    // Counts nested reads, so the memo is redrawn and the discards summed up when the outermost
    // one ends. The guard does this on every way out, exceptions included.
    ++memoBatch_;
    const auto shown = qScopeGuard([this, ch] {
        if (--memoBatch_ == 0) {
            Memo(ch)->setLines(memoLines_[ch]);
            if (discarded_[ch] > kNotedDiscards && FormRobotCommander)
                FormRobotCommander->AddLog(TTransferSequence::kStatus,
                    QStringLiteral("Reply Discarded: %1 more lines").arg(discarded_[ch] - kNotedDiscards));
            discarded_[ch] = 0;
        }
    });
    // An LF would otherwise open the next line and shift its fields: the framer drops it.
    for (const LineFramer::Piece& p : Framer[ch].Feed(bytes)) {
        if (p.tooLong) {
            appendMemo(ch, QString::fromLatin1(p.line) + QStringLiteral("..."));
            // Overlong lines share the counter of the discarded replies, so both together are
            // limited to kNotedDiscards entries per read and the rest goes into the summary.
            if (++discarded_[ch] <= kNotedDiscards)
                error(QStringLiteral("Reply Line Too Long ! (over %1 bytes, refused)").arg(LineFramer::kMaxLine));
            continue;
        }
        // The framer's pieces come without the carriage return; it is put back because the
        // acknowledgement in ReceiveLine echoes the line with its end.
        ReceiveLine(ch, p.line + '\r');
    }
}

void TFormRobotControllerForRorze::ClientSocketError(int ch, int errorKind)
{
    // A short real wait for a reply that ends without one reports itself as
    // a time-out of the socket; the reply polls decide when a reply is late.
    if (errorKind == QAbstractSocket::SocketTimeoutError)
        return;
    // Aborts the sequence first, then releases the button so that BtnConnectClick takes its
    // disconnect branch, which closes the socket and ends a waiting SendCommand.
    error(ch == 0 ? QStringLiteral("Socket1 Error !") : QStringLiteral("Socket2 Error !"));
    abortSequence();
    appendMemo(ch, QStringLiteral("Client Error: %1").arg(errorKind));
    TKyrBtn* b = ConnectButton(ch);
    b->setDown(false);
    BtnConnectClick(ch);
}

void TFormRobotControllerForRorze::appendMemo(int ch, const QString& text)
{
    QStringList& lines = memoLines_[ch];
    // Trims in steps rather than at every line: at 101 lines the last 90 are kept and one is
    // added, giving 91, so the next cut comes ten lines later.
    if (lines.size() > 100)
        lines = lines.mid(lines.size() - 90);
    lines << text;
    // A peer flooding short lines must not cost a redraw of the memo each.
    if (memoBatch_ == 0)
        Memo(ch)->setLines(lines);
}

// Decides what a complete line means. Its first three characters are the kind and the text from
// position 4 names the command or report. For most commands a fitting ACK merely confirms receipt
// and the channel stays busy until the fitting INF; the ACK kinds listed below end the wait
// themselves. NAK, CAN, ABS and an ACK starting with ERR end it as failures. A line of another
// kind is shown in the memo and has no further effect.
void TFormRobotControllerForRorze::ReceiveLine(int ch, const QByteArray& line)
{
    QByteArray shown = line;
    if (shown.endsWith('\r'))
        shown.chop(1);
    appendMemo(ch, QString::fromLatin1(shown));
    const QByteArray kind = line.left(3);
    static const QByteArray replyKinds[] = { "INF", "NAK", "CAN", "ACK", "ABS" };
    const bool reply = std::find(std::begin(replyKinds), std::end(replyKinds), kind) != std::end(replyKinds);
    // The ready, initialised and origin reports come on their own, whenever
    // the controller gets there; every other reply answers the waiting command.
    const QByteArray report = line.mid(4, 3);
    const bool event = kind == "INF" && (report == "REA" || report == "INI" || report == "ORG");
    const bool fits = reply && !Idle[ch] && ReplyFits(Pending[ch], line);
    // Leaves before any parsing, so a reply that belongs to no waiting command cannot change the
    // slot, clamp or cassette state.
    if (reply && !fits && !event) {
        discard(ch, line, Idle[ch] ? "no command waiting" : "answers another command");
        return;
    }
    bool completes = false;
    if (kind == "INF") {
        const QByteArray report = line.mid(4, 3);
        if (report == "REA")
            Ready[ch] = true;
        else if (report == "INI")
            InitDone[ch] = true;
        else if (report == "ORG")
            OriginDone[ch] = true;
        else if (report == "MAP")
            parseMap(line);
        else if (report == "CLA")
            parseClamp(line);
        else if (report == "STA")
            parseState(line);
        LastWasInf = true;
        QTcpSocket* s = Socket(ch);
        // Reports are acknowledged by echoing them with the kind replaced: "INF:CLAMP/ON/ARM1;"
        // goes back as "ACK:CLAMP/ON/ARM1;", with the same carriage return.
        if (s->state() == QAbstractSocket::ConnectedState)
            s->write("ACK" + line.mid(3));
        // A ready, initialised or origin report can arrive while a different command waits; it is
        // recorded above, but must not end that command.
        completes = fits;
    } else if (kind == "NAK") {
        error(QStringLiteral("Command Error !"));
        abortSequence();
        completes = true;
    } else if (kind == "CAN") {
        parseCancel(line);
        abortSequence();
        completes = true;
    } else if (kind == "ACK") {
        const QByteArray report = line.mid(4, 3);
        // For INI and ORG this ends SendCommand before the motion is finished, which is why
        // InitializeRobots waits for the separate reports.
        if (report == "SIZ" || report == "WTY" || report == "INI" || report == "ORG" || line.mid(4, 6) == "ALIGN/") {
            completes = true;
        } else if (at(line, 4) == 'E' && line.mid(5, 2) == "RR") {
            error(QStringLiteral("Robot Error(ACK:ERROE) !"));
            abortSequence();
            completes = true;
        }
    } else if (kind == "ABS") {
        error(QStringLiteral("Robot Error(ABS:ERROE) !"));
        abortSequence();
        completes = true;
    }
    if (completes)
        Idle[ch] = true;
}

// Cuts a command down to the part replies repeat: "MOV:INIT/ALL;" gives "INIT/ALL". Text without a
// colon is used from its start.
QByteArray TFormRobotControllerForRorze::CommandBody(const QString& command)
{
    const QByteArray text = command.trimmed().toLatin1();
    const qsizetype colon = text.indexOf(':');
    QByteArray body = colon >= 0 ? text.mid(colon + 1) : text;
    const qsizetype semi = body.indexOf(';');
    if (semi >= 0)
        body.truncate(semi);
    return body;
}

// Tells whether a reply belongs to the command with this body. A plain ACK must repeat the body
// exactly. Other kinds must start with the same first part and contain the remaining parts in
// order, with extra parts allowed between or after: for A/B/C, the reply A/X/B/C fits and A/C/B
// does not.
bool TFormRobotControllerForRorze::ReplyFits(const QByteArray& body, const QByteArray& line)
{
    if (body.isEmpty())
        return true;
    QByteArray reply = line.mid(4);
    for (const char stop : { '\r', ';', '|' }) {
        const qsizetype at = reply.indexOf(stop);
        if (at >= 0)
            reply.truncate(at);
    }
    const QByteArray kind = line.left(3);
    const bool ackError = kind == "ACK" && reply.startsWith("ERR");
    if (kind == "ACK" && !ackError)
        return reply == body;
    // An error ACK carries its error word first; with that removed, "ERR/INIT/ALL" is compared as
    // INIT and ALL.
    QList<QByteArray> got = reply.split('/');
    if (ackError)
        got.removeFirst();
    if (kind != "INF" && (got.isEmpty() || (got.size() == 1 && got.front().isEmpty())))
        return true;  // an error that names no command: it can only be the waiting one's
    const QList<QByteArray> want = body.split('/');
    if (got.isEmpty() || got.front() != want.front())
        return false;
    // Runs forward through the reply without going back, so a matched part cannot serve twice and
    // the order counts.
    qsizetype next = 1;
    for (qsizetype i = 1; i < want.size(); ++i) {
        while (next < got.size() && got[next] != want[i])
            ++next;
        if (next >= got.size())
            return false;
        ++next;
    }
    return true;
}

// Takes the cassette digit from position 11 and one digit per slot from position 13. With 1101
// there, slots 0 to 3 become 1, 1, 0, 1 and the rest stay -1. A cassette digit other than 1 or 2
// leaves both maps untouched.
void TFormRobotControllerForRorze::parseMap(const QByteArray& line)
{
    const char digit = at(line, 11);
    if (digit != '1' && digit != '2')
        return;
    const int pod = digit - '1';
    SlotMap[pod].fill(-1);
    int count = 0;
    // The slots end at the first character that is no digit: the ";" as
    // sent, else whatever a garbled report carries, and never the CR.
    for (int i = 13; i < line.size() && count < kSlots; ++i) {
        const char c = line.at(i);
        if (c < '0' || c > '9')
            break;
        SlotMap[pod][count++] = c - '0';
    }
    // Drops a selection beyond the reported slots: with four slots, a selected slot 3 stays and
    // slot 4 becomes -1.
    if (count <= SelectedSlot[pod])
        SelectedSlot[pod] = -1;
    redrawSlots();
}

void TFormRobotControllerForRorze::parseClamp(const QByteArray& line)
{
    const QByteArray body = line.mid(4);
    if (!body.startsWith("CLAMP/ON/") && !body.startsWith("CLAMP/OFF/"))
        return;
    // OFF gives "OF" here and so counts as off; the prefix check above has ruled out other words.
    const bool on = line.mid(10, 2) == "ON";
    int slash = -1;
    // Finds the slash after ON or OFF, at position 12 or 13, so the unit name can be read for both
    // lengths. A semicolon before it means no unit was given.
    for (int i = 12; i < line.size(); ++i) {
        if (line.at(i) == ';')
            return;
        if (line.at(i) == '/') {
            slash = i;
            break;
        }
    }
    if (slash < 0)
        return;
    const QByteArray unit = line.mid(slash + 1, 4);
    if (unit.startsWith("ALI"))
        ClampAligner = on;
    else if (unit == "ARM1")
        ClampArm1 = on;
    else if (unit == "ARM2")
        ClampArm2 = on;
    AlignerHasSample = ClampAligner;
    // The robot holds a sample while either arm is clamped, so releasing one arm does not clear
    // the flag if the other is still on.
    AirRobotHasSample = ClampArm1 || ClampArm2;
    if (FormSampleLoader)
        FormSampleLoader->update();
}

// The size character sits at position 15 for the cassettes and 14 for LP1. "INF:STATE/LP1/C;"
// reports a 300 mm holder present, size 1, while a line too short to reach the position counts as
// absent.
void TFormRobotControllerForRorze::parseState(const QByteArray& line)
{
    if (!line.mid(4).startsWith("STATE/"))
        return;
    const QByteArray unit = line.mid(10, 3);
    if (unit == "P1/" || unit == "P2/") {
        const int pod = unit.at(1) - '1';
        bool present = false;
        decodeSize(at(line, 15), present, PodSize[pod]);
        (pod == 0 ? OpenCassettePresent : FoupCassettePresent) = present;
    }
    if (unit == "LP1")
        decodeSize(at(line, 14), HolderAtPort, HolderSize);
    // The holder robot's state (ROB1) carries nothing the program keeps.
}

// Logs the reason, the three characters after the bar, as in "|BUS". A line without a bar before
// its semicolon logs nothing; ReceiveLine aborts the sequence and ends the command in either case.
void TFormRobotControllerForRorze::parseCancel(const QByteArray& line)
{
    if (line.size() <= 5)
        return;
    int bar = -1;
    for (int i = 4; i < line.size(); ++i) {
        if (line.at(i) == ';')
            return;
        if (line.at(i) == '|') {
            bar = i;
            break;
        }
    }
    if (bar < 0)
        return;
    const QByteArray reason = line.mid(bar + 1, 3);
    // These three reasons withdraw the loader's initialised state instead of logging an error.
    if (reason == "NOR" || reason == "NOI" || reason == "NOO") {
        if (FormSampleLoader)
            FormSampleLoader->ClearInitialised();
    } else if (reason == "BUS") {
        error(QStringLiteral("Moving Canceled: Loader system is busy !"));
    } else if (reason == "VAC") {
        error(QStringLiteral("Moving Canceled: Vacuum pressure not enough !"));
    } else if (reason == "AIR") {
        error(QStringLiteral("Moving Canceled: Air pressure not enough !"));
    } else {
        error(QStringLiteral("Moving Canceled !"));
    }
}

// Runs two phases on both robots, initialising and then the origin search, the second starting
// once both have reported the first. Returns false when a report is missing at the limit. As
// SendCommand returns no result, a command that failed there also shows up here as a report that
// does not come.
bool TFormRobotControllerForRorze::InitializeRobots()
{
    // Cleared before sending, because a report can arrive while SendCommand is still polling;
    // clearing later would lose it and run into the time limit.
    InitDone = { false, false };
    SendCommand(0, QStringLiteral("MOV:INIT/ALL;"));
    SendCommand(1, QStringLiteral("MOV:INIT/ALL;"));
    int polls = 0;
    while (!(InitDone[0] && InitDone[1])) {
        // 200 polls of 100 ms are about 20 s; the origin search below gets 1200, about two
        // minutes.
        if (polls >= 200) {
            error(QStringLiteral("Time Over ! (Command No Replay)"));
            abortSequence();
            // Both channels are marked, even if one of them reported, so the next command on
            // either waits for a quiet line first.
            Stale = { true, true };
            return false;
        }
        poll({ 0, 1 }, polls++);
    }
    Sleep(1000);
    OriginDone = { false, false };
    SendCommand(0, QStringLiteral("MOV:ORGSH/ALL;"));
    SendCommand(1, QStringLiteral("MOV:ORGSH/ALL;"));
    if (FormWaitMessage && FormWaitMessage->isVisible())
        FormWaitMessage->SetRequest(QStringLiteral("Searching... Origin Position."));
    polls = 0;
    while (!(OriginDone[0] && OriginDone[1])) {
        if (polls >= 1200) {
            error(QStringLiteral("Time Over ! (Command No Replay)"));
            abortSequence();
            Stale = { true, true };
            return false;
        }
        poll({ 0, 1 }, polls++);
    }
    return true;
}

// Returns -1 for a cassette or slot out of range as well as for an unmapped slot, so callers
// cannot tell these apart.
int TFormRobotControllerForRorze::GetSlotState(int pod, int slot) const
{
    if ((pod != 0 && pod != 1) || slot < 0 || slot >= kSlots)
        return -1;
    return SlotMap[pod][slot];
}

// Returns -1 when no slot is mapped, otherwise the number of slots in state 1. States 1, 1, 0, 2
// give 2; the others count as mapped but not as samples, so 0 means a mapped cassette without a
// slot in state 1.
int TFormRobotControllerForRorze::GetCassetteState(int pod) const
{
    if (pod != 0 && pod != 1)
        return -1;
    int mapped = 0;
    int samples = 0;
    for (int state : SlotMap[pod]) {
        mapped += state >= 0 ? 1 : 0;
        samples += state == 1 ? 1 : 0;
    }
    return mapped == 0 ? -1 : samples;
}

int TFormRobotControllerForRorze::GetSelectedSlot(int pod) const
{
    return pod == 0 || pod == 1 ? SelectedSlot[pod] : -1;
}

// Stores the slot as given, with -1 for no selection; the next map report for that cassette clears
// one beyond its slots.
void TFormRobotControllerForRorze::SetSelectedSlot(int pod, int slot)
{
    if (pod == 0 || pod == 1)
        SelectedSlot[pod] = slot;
}
