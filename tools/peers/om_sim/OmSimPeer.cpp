/*
 * Acts as a serial device on the master side of a pseudo-terminal whose other side a program
 * opens. Input is gathered until a line is complete; the request "AD" then loads a whole reply and
 * the offsets at which it is to be cut, and the pieces are taken off its front one at a time. Pump
 * hands over at most one piece per call and waits for it to arrive, while Serve loops, sends all
 * pieces and makes the real pauses itself. Open must succeed before either is used, and as nothing
 * is locked, one thread has to drive the peer.
 */
#include "tools/peers/om_sim/OmSimPeer.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace
{
// Points of a reply longer than the program's buffer: 3 + 45 * 27 + 3 bytes.
constexpr int kOmSimFloodPoints = 45;
// The longest a piece handed to the line may take to reach its other end.
constexpr auto kOmSimArrivalBound = std::chrono::seconds(2);

// Counts the bytes waiting unread at fd; -1 when that cannot be told, which makes deliver skip its
// wait.
int omSimQueued(int fd)
{
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}
} // namespace

OmSimPeer::OmSimPeer() = default;

OmSimPeer::~OmSimPeer()
{
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

bool OmSimPeer::Open(QString& error)
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The other side can be opened only after it is granted and unlocked. On any failure here the
    // destructor closes what is already open.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    device_ = QString::fromLocal8Bit(name);
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // A serial line carries bytes as they are: no echo, no line editing, no
    // carriage-return translation.
    termios t {};
    // With echo left on, the replies written to the master would come back to it as input.
    if (::tcgetattr(slave_, &t) == 0) {
        ::cfmakeraw(&t);
        (void)::tcsetattr(slave_, TCSANOW, &t);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

bool OmSimPeer::FaultByName(const QString& name, Fault& fault)
{
    static const std::pair<const char*, Fault> kNames[] = { { "none", Fault::None }, { "error", Fault::ErrorCode },
        { "split", Fault::Split }, { "slow", Fault::Slow }, { "flood", Fault::Flood }, { "silent", Fault::Silent },
        { "malformed", Fault::Malformed }, { "misplaced-e", Fault::MisplacedE } };
    for (const auto& [text, f] : kNames)
        if (name == QLatin1String(text)) {
            fault = f;
            return true;
        }
    return false;
}

QByteArray OmSimPeer::ReplyFor(Fault fault, const std::vector<Point>& points)
{
    switch (fault) {
    case Fault::ErrorCode:
        return QByteArray("\x7f\r\n");
    case Fault::Silent:
        return {};
    case Fault::Flood: {
        std::vector<Point> many;
        // 45 points make 3 + 1215 + 3 = 1221 bytes, which is over the 1024 the program's buffer
        // holds.
        for (int i = 0; i < kOmSimFloodPoints; ++i)
            many.push_back({ 0.001 * i, -0.001 * i, 0.0 });
        return SimOpticalMicroscope::ReplyFor(many);
    }
    case Fault::Malformed: {
        // Seven characters replace seven at offset 41, so the length and the later records stay as
        // they were. A reply of one point is too short and goes out unchanged.
        QByteArray reply = SimOpticalMicroscope::ReplyFor(points);
        // The second record's Y field.
        if (reply.size() > 3 + 27 + 18)
            reply.replace(3 + 27 + 11, 7, "+0x0500");
        return reply;
    }
    case Fault::MisplacedE: {
        // The offset is 3 + 54 + 18 = 75, so fewer than three points leave the reply unchanged.
        QByteArray reply = SimOpticalMicroscope::ReplyFor(points);
        // The separator after the third record's Y field.
        if (reply.size() > 3 + 2 * 27 + 18)
            reply[3 + 2 * 27 + 18] = 'E';
        return reply;
    }
    default:
        return SimOpticalMicroscope::ReplyFor(points);
    }
}

void OmSimPeer::takeInput(int waitMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        char buffer[256];
        // The master is non-blocking: with nothing waiting, read returns at once and the code
        // below decides whether to wait.
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0)
            input_.append(buffer, n);
        // One read may bring half a request or several; an unfinished one stays in input_ for a
        // later call.
        for (qsizetype end = input_.indexOf('\n'); end >= 0; end = input_.indexOf('\n')) {
            QByteArray request = input_.left(end);
            input_.remove(0, end + 1);
            while (request.endsWith('\r'))
                request.chop(1);
            answer(request);
            expecting_ = false;
        }
        if (n > 0)
            continue;
        // Without an expected request, or with waitMs 0 as in Serve, this returns as soon as the
        // line is empty.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (!expecting_ || left.count() <= 0)
            return;
        pollfd p { master_, POLLIN, 0 };
        (void)::poll(&p, 1, static_cast<int>(left.count()));
    }
}

void OmSimPeer::answer(const QByteArray& request)
{
    requests_ << QString::fromLatin1(request);
    if (request != "AD")
        return;
    // A new "AD" replaces whatever is left of the reply before it.
    pending_ = ReplyFor(fault_, points_);
    pieceEnds_.clear();
    if (fault_ == Fault::Split || fault_ == Fault::Slow) {
        // With pieces of 10 bytes, a reply of 87 bytes ends its pieces at 10, 20 and so on to 80,
        // and the line after this chain adds 87.
        for (int end = pieceSize_; end < pending_.size(); end += pieceSize_)
            pieceEnds_.push_back(end);
    } else if (fault_ == Fault::MisplacedE && pending_.size() > 3 + 2 * 27 + 21) {
        // The first piece ends two bytes after the 'E', where a reply ends,
        // and the rest follows after a pause (two empty pieces when pumped).
        for (int k = 0; k < 3; ++k)
            pieceEnds_.push_back(3 + 2 * 27 + 21);
    }
    // A silent reply gets the single end 0, an empty piece that is never written.
    pieceEnds_.push_back(static_cast<int>(pending_.size()));
}

std::optional<QByteArray> OmSimPeer::nextPiece()
{
    if (pieceEnds_.empty())
        return std::nullopt;
    const int sent = pieceEnds_.front();
    pieceEnds_.erase(pieceEnds_.begin());
    QByteArray piece = pending_.left(sent);
    pending_.remove(0, sent);
    // The ends count from the front of pending_, so they move with it: 10, 20, 25 becomes 10, 15
    // once the first ten bytes are taken.
    for (int& end : pieceEnds_)
        end -= sent;
    return piece;
}

bool OmSimPeer::deliver(const QByteArray& bytes, bool untilArrived)
{
    // Taken before writing, because bytes of earlier pieces may still lie unread and must not
    // count as this one's arrival.
    const int before = omSimQueued(slave_);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // A full line may take part of the bytes or none; the rest is tried again after a wait for
        // room.
        if (n > 0)
            done += n;
        else {
            pollfd p { master_, POLLOUT, 0 };
            (void)::poll(&p, 1, 100);
        }
    }
    // The terminal hands bytes to its other end a moment later: the piece is
    // delivered once the line's receiver holds it, so that a program reading
    // right after a pump finds it there.
    const auto until = std::chrono::steady_clock::now() + kOmSimArrivalBound;
    while (untilArrived && before >= 0 && omSimQueued(slave_) < before + bytes.size() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return true;
}

void OmSimPeer::Pump(int waitMs)
{
    takeInput(waitMs);
    // An empty piece uses up this call, which is how a pause looks to a caller that steps the
    // peer.
    const std::optional<QByteArray> piece = nextPiece();
    if (piece && !piece->isEmpty())
        (void)deliver(*piece, true);
}

void OmSimPeer::Serve()
{
    for (;;) {
        pollfd p { master_, POLLIN, 0 };
        if (::poll(&p, 1, -1) < 0 && errno != EINTR)
            return;
        takeInput(0);
        // The whole reply goes out before input is read again, so a request that comes meanwhile
        // is answered afterwards. Arrival is not awaited, as the program may already be reading
        // and lowering the count that deliver compares.
        for (std::optional<QByteArray> piece = nextPiece(); piece; piece = nextPiece()) {
            if (!piece->isEmpty() && !deliver(*piece, false))
                return;
            // For the misplaced 'E' the two empty pieces give two pauses, 100 ms at the default of
            // 50. The last piece is followed by none.
            const bool pause = fault_ == Fault::Slow || (fault_ == Fault::MisplacedE && piece->isEmpty());
            if (pause && !pieceEnds_.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs_));
        }
    }
}
