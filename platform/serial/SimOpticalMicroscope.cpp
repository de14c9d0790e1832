/*
 * Plays the microscope's end of a serial line in memory. Write gathers bytes into request lines,
 * and a recognised request prepares the whole reply together with the tick at which it starts.
 * Nothing runs in the background: BytesWaiting and Read work out from the clock how much of the
 * reply has arrived and subtract what was read. The clock must therefore advance between a request
 * and its data, and a new answer replaces the one before it.
 */
#include "platform/serial/SimOpticalMicroscope.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/Clock.h"

namespace
{
// The microscope looks its points up before it answers.
constexpr int64_t kSimOmAnswerDelayMs = 50;
// Seven characters hold a sign and six digits.
constexpr double kSimOmFieldLimit = 999999.0;

// The clamp keeps the text at exactly seven characters: -12.25 mm gives "-012250", while 1000 mm
// would need seven digits and becomes "+999999".
QByteArray simOmField(double mm)
{
    const double thousandths = std::clamp(std::nearbyint(mm * 1000.0), -kSimOmFieldLimit, kSimOmFieldLimit);
    char text[16];
    std::snprintf(text, sizeof text, "%+07d", static_cast<int>(thousandths));
    return QByteArray(text, 7);
}
} // namespace

SimOpticalMicroscope::SimOpticalMicroscope()
    // Four marks near the rim of a 200 mm wafer and one near its centre, as
    // an operator registers them on the microscope.
    : points_ { { 10.0, 100.0, 0.5 }, { 100.0, 190.0, 0.52 }, { 190.0, 100.0, 0.51 }, { 100.0, 10.0, 0.49 },
        { 100.0, 100.0, 0.5 } }
{
}

QByteArray SimOpticalMicroscope::ReplyFor(const std::vector<Point>& points)
{
    QByteArray out("AD:");
    for (size_t i = 0; i < points.size(); ++i) {
        char number[8];
        // The number wraps at 100, so the record keeps its fixed length: 3 + 7 + 1 + 7 + 1 + 7 + 1
        // = 27 bytes.
        std::snprintf(number, sizeof number, "P%02d", static_cast<int>(i % 100));
        out += QByteArray(number, 3) + simOmField(points[i].x) + ' ' + simOmField(points[i].y) + ' '
            + simOmField(points[i].z) + ';';
    }
    out += "E\r\n";
    return out;
}

bool SimOpticalMicroscope::Open(const SerialSettings& settings, QString& error)
{
    if (openFails_) {
        error = QStringLiteral("the port is in use");
        return false;
    }
    open_ = true;
    // The floor keeps the rate positive, so a reply goes on arriving even if the settings hold 0.
    baudRate_ = std::max(settings.baudRate, 110);
    Purge();
    return true;
}

void SimOpticalMicroscope::Close()
{
    open_ = false;
    Purge();
}

bool SimOpticalMicroscope::Write(const char* data, int64_t count, QString& error)
{
    if (!open_ || writeFails_) {
        error = open_ ? QStringLiteral("write error on the line") : QStringLiteral("the port is not open");
        return false;
    }
    input_.append(data, static_cast<qsizetype>(count));
    // One write may bring several requests or only a piece of one; what has no line end yet stays
    // in input_ for the next write.
    for (qsizetype end = input_.indexOf('\n'); end >= 0; end = input_.indexOf('\n')) {
        QByteArray line = input_.left(end);
        input_.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        answer(line);
    }
    return true;
}

void SimOpticalMicroscope::answer(const QByteArray& request)
{
    // Recorded before the checks, so requests that get no answer are listed too.
    requests_ << QString::fromLatin1(request);
    if (request != "AD" || silent_)
        return;
    reply_ = scripted_.isEmpty() ? ReplyFor(points_) : scripted_;
    read_ = 0;
    replyStart_ = GetTickCount() + kSimOmAnswerDelayMs;
}

int64_t SimOpticalMicroscope::delivered() const
{
    const int64_t elapsed = GetTickCount() - replyStart_;
    // Negative while the answer delay still runs, as the start tick lies in the future.
    if (elapsed < 0)
        return 0;
    // Ten bits a byte: a start bit, eight data bits, a stop bit.
    const int64_t bytes = elapsed * baudRate_ / 10000 + 1;
    return std::min<int64_t>(bytes, reply_.size());
}

int64_t SimOpticalMicroscope::BytesWaiting()
{
    if (!open_)
        return 0;
    return std::max<int64_t>(0, delivered() - read_);
}

int64_t SimOpticalMicroscope::Read(char* data, int64_t count)
{
    const int64_t n = std::min(count, BytesWaiting());
    if (n <= 0)
        return 0;
    std::memcpy(data, reply_.constData() + read_, static_cast<size_t>(n));
    read_ += n;
    return n;
}

void SimOpticalMicroscope::Purge()
{
    input_.clear();
    reply_.clear();
    // The start tick can stay as it is: with an empty reply, delivered() is 0 whatever the clock
    // says.
    read_ = 0;
}
