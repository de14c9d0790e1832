/*
 * Answers the command lines of a simulated wafer robot controller and keeps what the robots carry
 * in a TransferWorld. A received line goes from the LineServer callback through Handle, which
 * takes the lock, to handleLocked, which records it, applies at most one queued fault and splits
 * it into verb and body. executeLocked then checks and changes the world, and its report, empty
 * result or cancel reason decides between ACK with INF, NAK and CAN. One mutex guards the record,
 * faults and settings, and the Locked methods and lineEnd expect it to be held already.
 */
#include "tools/peers/wafer_robot_sim/WaferRobotPeer.h"

#include <QRegularExpression>

#include "platform/instrument/TransferWorld.h"

namespace
{

// Values of holderLocation as stored in the transfer world. They are shared with whoever else
// reads that world, so they cannot be renumbered here alone. A holder standing at the port counts
// as none here, because holderAtPort tells about it separately.
constexpr int32_t kHolderNone = 0;
constexpr int32_t kHolderInSub = 1;
constexpr int32_t kHolderInMain = 3;

// Size letter of a state report: 8 for size 0, C for size 1. An absent pod or holder and any other
// size both give 0, so the host cannot tell those two cases apart.
QChar sizeChar(int32_t present, int32_t size)
{
    if (!present)
        return QLatin1Char('0');
    return size == 0 ? QLatin1Char('8') : size == 1 ? QLatin1Char('C') : QLatin1Char('0');
}

// The kinds that last for the whole run. The two lists serve AddFaultSpec to check a kind;
// AddFault does its own sorting, so a new run-long kind needs a branch there as well.
const QStringList& runFaults()
{
    static const QStringList kinds{ QStringLiteral("noready"), QStringLiteral("lf") };
    return kinds;
}

const QStringList& commandFaults()
{
    static const QStringList kinds{ QStringLiteral("silent"), QStringLiteral("late"),   QStringLiteral("nak"),
                                    QStringLiteral("abs"),    QStringLiteral("ackerr"), QStringLiteral("can"),
                                    QStringLiteral("close"),  QStringLiteral("badmap") };
    return kinds;
}

}  // namespace

WaferRobotPeer::WaferRobotPeer(Controller controller, TransferWorld* world)
    : controller_(controller), world_(world)
{
    // ownWorld_ holds the world only when the caller gave none; otherwise the caller keeps
    // ownership and its world must outlive this peer. All later code goes through world_ and need
    // not know which case applies.
    if (!world_) {
        ownWorld_ = std::make_unique<TransferWorld>();
        world_ = ownWorld_.get();
    }
    if (world_->IsOpen())
        world_->Data().waferActive = 1;
}

WaferRobotPeer::~WaferRobotPeer()
{
    Close();
}

void WaferRobotPeer::SetMotionMs(int ms)
{
    std::lock_guard lock(mutex_);
    motionMs_ = std::max(0, ms);
}

// The two run-long kinds only raise a flag, and their match and arg are dropped. Other kinds join
// the queue in the order they are added, which is also the order in which handleLocked tries them.
// An unknown kind is not refused here; only AddFaultSpec checks that.
void WaferRobotPeer::AddFault(const QString& kind, const QString& match, const QString& arg)
{
    std::lock_guard lock(mutex_);
    if (kind == QLatin1String("noready"))
        noReady_ = true;
    else if (kind == QLatin1String("lf"))
        lf_ = true;
    else
        faults_.push_back({ kind, match, arg });
}

bool WaferRobotPeer::AddFaultSpec(const QString& spec)
{
    QStringList parts = spec.split(QLatin1Char('@'));
    // Only the kind is trimmed and lowered. Match and arg keep their case and blanks, since the
    // match is compared with the raw command line.
    const QString kind = parts.value(0).trimmed().toLower();
    if (!runFaults().contains(kind) && !commandFaults().contains(kind))
        return false;
    QString match = parts.value(1);
    QString arg = parts.value(2);
    const bool argKind = kind == QLatin1String("late") || kind == QLatin1String("can") || kind == QLatin1String("badmap");
    // A lone second part is ambiguous for these kinds, and the colon of a command decides.
    // "late@3000" becomes arg 3000 with an empty match, while "late@MOV:" keeps MOV: as its match
    // and has no delay. "can@MOV:ALIGN;@BUSY" has three parts and is taken as written.
    if (argKind && parts.size() == 2 && !match.contains(QLatin1Char(':'))) {
        arg = match;
        match.clear();
    }
    AddFault(kind, match, arg);
    return true;
}

QStringList WaferRobotPeer::Record() const
{
    std::lock_guard lock(mutex_);
    return record_;
}

QStringList WaferRobotPeer::Commands() const
{
    std::lock_guard lock(mutex_);
    QStringList out;
    for (const QString& l : record_)
        if (!l.startsWith(QLatin1String("ACK:")))
            out << l;
    return out;
}

void WaferRobotPeer::ClearRecord()
{
    std::lock_guard lock(mutex_);
    record_.clear();
}

// Takes no lock itself: the mutex is not recursive, and its callers already hold it.
QString WaferRobotPeer::lineEnd() const
{
    return lf_ ? QStringLiteral("\r\n") : QStringLiteral("\r");
}

// An empty result means that nothing is reported on connect. It also takes the lock, because the
// server asks for it through a callback while another thread may be adding faults.
QByteArray WaferRobotPeer::ReadyReport() const
{
    std::lock_guard lock(mutex_);
    if (noReady_)
        return {};
    return (QStringLiteral("INF:READY;") + lineEnd()).toLatin1();
}

std::vector<WaferRobotPeer::Reply> WaferRobotPeer::Handle(const QString& line)
{
    std::lock_guard lock(mutex_);
    return handleLocked(line);
}

std::vector<WaferRobotPeer::Reply> WaferRobotPeer::handleLocked(const QString& line)
{
    if (line.isEmpty())
        return {};
    // A long run keeps its newest lines only.
    if (record_.size() >= 10000)
        record_.remove(0, 1000);
    // Recorded before any fault is applied, so a command that gets no reply or closes the
    // connection still shows up in Record. Echoes are recorded too but leave just below, so an
    // echo never uses up a fault.
    record_ << line;
    if (line.startsWith(QLatin1String("ACK:")))
        return {};
    // The fault that matches this command, used once.
    Fault fault;
    // The first queued fault whose match begins the line wins, and an empty match fits every line.
    // The fault is copied before the erase, which invalidates the iterator, so the loop must end
    // there. With no match, kind stays empty and none of the fault branches apply.
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (line.startsWith(it->match)) {
            fault = *it;
            faults_.erase(it);
            break;
        }
    }
    const QString end = lineEnd();
    const int colon = line.indexOf(QLatin1Char(':'));
    const int semi = line.indexOf(QLatin1Char(';'));
    const QString verb = colon > 0 ? line.left(colon) : QString();
    // "MOV:ALIGN;" has its colon at 3 and its semicolon at 9, which gives verb MOV and body ALIGN.
    // Without a semicolon after the colon the whole line becomes the body, which fits no command
    // and so comes back in a NAK.
    const QString body = colon > 0 && semi > colon ? line.mid(colon + 1, semi - colon - 1) : line;
    auto reply = [&](const QString& text, int delay = 0) {
        return Reply{ (text + end).toLatin1(), delay, false };
    };
    // The kinds from here to can answer without calling executeLocked, so the world stays as it
    // was. late and badmap let the command run and only alter its replies.
    if (fault.kind == QLatin1String("silent"))
        return {};
    if (fault.kind == QLatin1String("close"))
        return { Reply{ {}, 0, true } };
    if (fault.kind == QLatin1String("nak"))
        return { reply(QStringLiteral("NAK:") + body + QLatin1Char(';')) };
    if (fault.kind == QLatin1String("abs"))
        return { reply(QStringLiteral("ABS:") + body + QLatin1Char(';')) };
    if (fault.kind == QLatin1String("ackerr"))
        return { reply(QStringLiteral("ACK:ERR/") + body + QLatin1Char(';')) };
    if (fault.kind == QLatin1String("can")) {
        const QString reason = fault.arg.isEmpty() ? QString() : QLatin1Char('|') + fault.arg;
        return { reply(QStringLiteral("CAN:") + body + reason + QLatin1Char(';')) };
    }
    const int late = fault.kind == QLatin1String("late") ? fault.arg.toInt() : 0;

    if (verb != QLatin1String("MOV") && verb != QLatin1String("GET") && verb != QLatin1String("SET"))
        return { reply(QStringLiteral("NAK:") + body + QLatin1Char(';'), late) };
    QString cancel;
    QString report = executeLocked(verb, body, cancel);
    // Empty means an unknown command or a world that is not open. This test comes before the
    // cancel test because a refused move still returns its normal report and is told apart only by
    // cancel.
    if (report.isEmpty())
        return { reply(QStringLiteral("NAK:") + body + QLatin1Char(';'), late) };
    if (!cancel.isEmpty())
        return { reply(QStringLiteral("CAN:") + body + QLatin1Char('|') + cancel + QLatin1Char(';'), late) };
    std::vector<Reply> out{ reply(QStringLiteral("ACK:") + body + QLatin1Char(';'), late) };
    if (verb == QLatin1String("SET"))
        return out;
    // The report is "MAPDT/P1/" followed by 25 digits and a semicolon. The digits start at index
    // 9, so index 15 is the digit of slot 7. The argument nosemi cuts the last character instead;
    // any other argument, even an empty one, gives the letter. A badmap fault that meets another
    // command is used up without effect.
    if (fault.kind == QLatin1String("badmap") && report.startsWith(QLatin1String("MAPDT/"))) {
        if (fault.arg == QLatin1String("nosemi"))
            report.chop(1);
        else if (report.size() > 15)
            report[15] = QLatin1Char('x');
    }
    // Delays count from the arrival of the command, not from the previous reply. With late@3000
    // and a motion time of 500, the ACK goes out at 3000 ms and the INF at 3500 ms. The world has
    // already changed by then, since executeLocked runs first.
    const int delay = late + (verb == QLatin1String("MOV") ? motionMs_ : 0);
    out.push_back(reply(QStringLiteral("INF:") + report, delay));
    return out;
}

// Checks every condition of a move before it writes anything, so a cancelled move leaves the world
// untouched.
QString WaferRobotPeer::executeLocked(const QString& verb, const QString& body, QString& cancel)
{
    if (!world_->IsOpen())
        return {};
    TransferWorldData& w = world_->Data();
    const QString done = body + QLatin1Char(';');
    // Both controllers.
    if (verb == QLatin1String("MOV")
        && (body == QLatin1String("INIT/ALL") || body == QLatin1String("ORGSH/ALL")))
        return done;
    // The patterns admit only 1 and 2, so anything but 2 is pod P1 with index 0.
    auto podOf = [](const QString& digit) { return digit == QLatin1String("2") ? 1 : 0; };

    if (controller_ == Controller::Cassette) {
        static const QRegularExpression podCmd(QStringLiteral("^(OPEN|UNLOCK)/P([12])$"));
        static const QRegularExpression map(QStringLiteral("^MAPDT/P([12])$"));
        static const QRegularExpression toAligner(QStringLiteral("^TRANS/P([12])(\\d\\d)>ARM1/ARM1>ALIGN$"));
        static const QRegularExpression toPod(QStringLiteral("^TRANS/ALIGN>ARM2/ARM2>P([12])(\\d\\d)$"));
        static const QRegularExpression clamp(QStringLiteral("^CLAMP/(ARM1|ARM2|ALIGN)$"));
        static const QRegularExpression state(QStringLiteral("^STATE/P([12])$"));
        static const QRegularExpression armToAligner(QStringLiteral("^UNLOAD/ALIGN/ARM([12])$"));
        static const QRegularExpression armToSub(QStringLiteral("^EXTD/SCHB/UNLOAD/ARM([12])$"));
        QRegularExpressionMatch m;
        if (verb == QLatin1String("SET")) {
            if (body == QLatin1String("SIZE/8") || body == QLatin1String("SIZE/C") || body == QLatin1String("ALIGN/SCHB")
                || body == QLatin1String("ALIGN/P1") || body == QLatin1String("ALIGN/P2"))
                return done;
            return {};
        }
        if (verb == QLatin1String("GET")) {
            if ((m = map.match(body)).hasMatch()) {
                const int p = podOf(m.captured(1));
                QString digits;
                // Slot 1 comes first. Samples in slots 1, 2 and 5 give 11001 and twenty zeros; an
                // absent pod gives 25 zeros whatever its slots hold. The pod need not be open.
                for (int i = 0; i < 25; ++i)
                    digits += w.podPresent[p] && w.podSlot[p][i] ? QLatin1Char('1') : QLatin1Char('0');
                return body + QLatin1Char('/') + digits + QLatin1Char(';');
            }
            if ((m = clamp.match(body)).hasMatch()) {
                const QString unit = m.captured(1);
                const bool on = unit == QLatin1String("ALIGN") ? w.waferAligner != 0
                                                               : w.arm[unit.back() == QLatin1Char('2') ? 1 : 0] != 0;
                // Here the state stands before the unit, as in "CLAMP/ON/ARM2;", while the other
                // queries append their result to the body.
                return QStringLiteral("CLAMP/") + (on ? QStringLiteral("ON/") : QStringLiteral("OFF/")) + unit
                       + QLatin1Char(';');
            }
            if ((m = state.match(body)).hasMatch()) {
                const int p = podOf(m.captured(1));
                // Three characters: open flag, a fixed 0 and the size letter. An open pod P2 with
                // size 1 reports "STATE/P2/10C;".
                return body + QLatin1Char('/') + (w.podOpen[p] ? QLatin1Char('1') : QLatin1Char('0'))
                       + QLatin1Char('0') + sizeChar(w.podPresent[p], w.podSize[p]) + QLatin1Char(';');
            }
            return {};
        }
        // MOV
        if (body == QLatin1String("HOME/ROB") || body == QLatin1String("ALIGN") || body.startsWith(QLatin1String("GOTO/SCHB/ARM"))
            || body == QLatin1String("CLAMP/ON/ARM2") || body == QLatin1String("CLAMP/OFF/ARM1"))
            return done;
        // UNLOCK clears the open flag, after which transfers from and to that pod are cancelled. A
        // pod that is not present gives NOP rather than EMP.
        if ((m = podCmd.match(body)).hasMatch()) {
            const int p = podOf(m.captured(2));
            if (!w.podPresent[p])
                cancel = QStringLiteral("NOP");
            else
                w.podOpen[p] = m.captured(1) == QLatin1String("OPEN") ? 1 : 0;
            return done;
        }
        if ((m = toAligner.match(body)).hasMatch()) {
            const int p = podOf(m.captured(1));
            // Slots count from 1 in the command and from 0 in the array: "P103" is pod P1, slot 3,
            // index 2. Two digits also allow 00 and 26 to 99, which the range test must catch
            // before podSlot is read.
            const int slot = m.captured(2).toInt() - 1;
            if (slot < 0 || slot >= 25 || !w.podOpen[p] || !w.podSlot[p][slot] || w.waferAligner || w.arm[0])
                cancel = QStringLiteral("EMP");
            else {
                // The sample goes from slot to aligner in one step and never rests in the arm, yet
                // arm 1 must be free. EMP stands for a blocked target as well as for an empty
                // source.
                w.podSlot[p][slot] = 0;
                w.waferAligner = 1;
            }
            return done;
        }
        if ((m = toPod.match(body)).hasMatch()) {
            const int p = podOf(m.captured(1));
            const int slot = m.captured(2).toInt() - 1;
            if (slot < 0 || slot >= 25 || !w.podOpen[p] || w.podSlot[p][slot] || !w.waferAligner)
                cancel = QStringLiteral("EMP");
            else {
                w.waferAligner = 0;
                w.podSlot[p][slot] = 1;
            }
            return done;
        }
        if (body == QLatin1String("LOAD/ALIGN/ARM1")) {
            if (!w.waferAligner || w.arm[0])
                cancel = QStringLiteral("EMP");
            else {
                w.waferAligner = 0;
                w.arm[0] = 1;
            }
            return done;
        }
        if ((m = armToAligner.match(body)).hasMatch()) {
            const int a = m.captured(1).toInt() - 1;
            if (!w.arm[a] || w.waferAligner)
                cancel = QStringLiteral("EMP");
            else {
                w.arm[a] = 0;
                w.waferAligner = 1;
            }
            return done;
        }
        if ((m = armToSub.match(body)).hasMatch()) {
            const int a = m.captured(1).toInt() - 1;
            // The sample can only be put on a holder that stands in the sub chamber and carries
            // nothing. The pickup by arm 2 below mirrors this: holder in the sub chamber, sample
            // on it, arm empty.
            if (!w.arm[a] || w.holderLocation != kHolderInSub || w.holderSample)
                cancel = QStringLiteral("EMP");
            else {
                w.arm[a] = 0;
                w.holderSample = 1;
            }
            return done;
        }
        if (body == QLatin1String("EXTD/SCHB/LOAD/ARM2")) {
            if (w.arm[1] || w.holderLocation != kHolderInSub || !w.holderSample)
                cancel = QStringLiteral("EMP");
            else {
                w.holderSample = 0;
                w.arm[1] = 1;
            }
            return done;
        }
        return {};
    }

    // Holder loader.
    if (verb == QLatin1String("GET")) {
        if (body == QLatin1String("STATE/LP1"))
            return body + QLatin1Char('/') + sizeChar(w.holderAtPort, w.holderSize) + QStringLiteral("000;");
        if (body == QLatin1String("STATE/ROB1"))
            return body + QStringLiteral("/0000;");
        return {};
    }
    if (verb != QLatin1String("MOV"))
        return {};
    if (body == QLatin1String("HOME/ROBOT2"))
        return done;
    // One row for each route of the holder, so a new route is a new row. -1 marks the port, which
    // has its own flag in the world instead of a holderLocation value.
    struct Move {
        const char* body;
        int32_t from;  // -1: the holder port
        int32_t to;
    };
    static const Move moves[] = { { "TRANS/ROBOT1/LP1/SCHB", -1, kHolderInSub },
                                  { "TRANS/ROBOT1/SCHB/LP1", kHolderInSub, -1 },
                                  { "TRANS/ROBOT2/SCHB/MCHB", kHolderInSub, kHolderInMain },
                                  { "TRANS/ROBOT2/MCHB/SCHB", kHolderInMain, kHolderInSub } };
    for (const Move& mv : moves) {
        if (body != QLatin1String(mv.body))
            continue;
        // For "TRANS/ROBOT1/LP1/SCHB" the port flag must be set and holderLocation must not be 1;
        // afterwards the flag is 0 and the location 1. The way back needs location 1 and a free
        // port, and leaves location 0 with the flag set.
        const bool atSource = mv.from < 0 ? w.holderAtPort != 0 : w.holderLocation == mv.from;
        const bool targetFree = mv.to < 0 ? w.holderAtPort == 0 : w.holderLocation != mv.to;
        if (!atSource || !targetFree) {
            cancel = QStringLiteral("EMP");
            return done;
        }
        if (mv.from < 0)
            w.holderAtPort = 0;
        if (mv.to < 0)
            w.holderAtPort = 1;
        world_->PeerSetHolder(mv.to < 0 ? kHolderNone : mv.to);
        return done;
    }
    return {};
}

bool WaferRobotPeer::Listen(const QString& address, quint16 port)
{
    // A second call replaces the running server. After a failure server_ is empty again, so Port
    // gives 0 and SendUnsolicited does nothing.
    Close();
    server_ = std::make_unique<LineServer>(
        LineServer::LineEnd::CR, [this](const QString& line) { return Handle(line); },
        [this] { return ReadyReport(); });
    if (server_->Listen(address, port))
        return true;
    server_.reset();
    return false;
}

void WaferRobotPeer::SendUnsolicited(const QString& line)
{
    if (!server_)
        return;
    // The line is built under the lock because lineEnd reads lf_, but it is sent after the lock is
    // released, so a Handle call on the server's thread need not wait for the broadcast.
    QByteArray bytes;
    {
        std::lock_guard lock(mutex_);
        bytes = (line + lineEnd()).toLatin1();
    }
    server_->Broadcast(bytes);
}

void WaferRobotPeer::Close()
{
    // The server's thread runs Handle, which uses this peer: it stops first.
    if (server_)
        server_->Close();
    server_.reset();
}
