#pragma once
// The optical microscope on the far end of a pseudo-terminal: the program
// opens the terminal's device as its serial port, and the peer answers each
// request "AD\r\n" with its reference points. Scripted faults: the error
// byte 127, a reply split into pieces or delivered slowly, a reply longer
// than the program's 1024-byte buffer, no answer, a field that is no
// number, and an 'E' inside a record that a piece ends just after.
//
// Serve() runs the peer as a program: it waits for requests and delivers
// slow pieces with real pauses. Pump() is the same peer driven step by step
// (tests call it from their simulated clock): it takes the request that
// waits and hands one piece of a split reply to the line per call.

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/serial/SimOpticalMicroscope.h"

class OmSimPeer
{
public:
    enum class Fault { None, ErrorCode, Split, Slow, Flood, Silent, Malformed, MisplacedE };
    using Point = SimOpticalMicroscope::Point;

    OmSimPeer();
    ~OmSimPeer();
    OmSimPeer(const OmSimPeer&) = delete;
    OmSimPeer& operator=(const OmSimPeer&) = delete;

    // Opens the pseudo-terminal; false with the reason.
    [[nodiscard]] bool Open(QString& error);
    // The device the program opens ("/dev/pts/7").
    [[nodiscard]] QString DevicePath() const { return device_; }

    void SetPoints(std::vector<Point> points) { points_ = std::move(points); }
    void SetFault(Fault fault) { fault_ = fault; }
    // Bytes per piece of a split or slow reply.
    void SetPieceSize(int bytes) { pieceSize_ = bytes < 1 ? 1 : bytes; }
    // The real pause between slow pieces when serving as a program.
    void SetPauseMs(int ms) { pauseMs_ = ms < 0 ? 0 : ms; }
    // "error", "split", "slow", "flood", "silent", "malformed", "misplaced-e"
    // or "none"; false for any other name.
    [[nodiscard]] static bool FaultByName(const QString& name, Fault& fault);
    // The reply the fault gives to the points, whole.
    [[nodiscard]] static QByteArray ReplyFor(Fault fault, const std::vector<Point>& points);

    // The next request is on its way: the next Pump waits for it.
    void ExpectRequest() { expecting_ = true; }
    // Takes waiting requests (a request expected is waited for, at most
    // waitMs of real time) and hands the next piece of the reply to the line.
    void Pump(int waitMs);
    // Serves requests until the process ends.
    void Serve();
    // The requests received, line ends cut off.
    [[nodiscard]] const QStringList& Requests() const { return requests_; }

private:
    void takeInput(int waitMs);
    void answer(const QByteArray& request);
    // The next piece (empty: a pause); nullopt when the reply is all out.
    [[nodiscard]] std::optional<QByteArray> nextPiece();
    bool deliver(const QByteArray& bytes, bool untilArrived);

    int master_ = -1;
    int slave_ = -1; // held open so the master never sees the line hang up
    QString device_;
    std::vector<Point> points_;
    Fault fault_ = Fault::None;
    int pieceSize_ = 10;
    int pauseMs_ = 50;
    bool expecting_ = false;
    QByteArray input_;
    QByteArray pending_;
    std::vector<int> pieceEnds_; // where the pieces of the pending reply end
    QStringList requests_;
};
