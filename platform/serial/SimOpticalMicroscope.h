#pragma once
// The optical microscope on the far end of a serial line, simulated: it
// answers the request "AD\r\n" with its stored reference points, the bytes
// arriving as fast as the line's baud rate lets them (on the program's
// clock, so a simulated clock delivers them as it advances).
//
// Reply: a 3-byte header "AD:", one 27-byte record per point ("P" and the
// two-digit point number, then X, Y and Z as 7 characters each in
// thousandths of a millimetre, "%+07d", separated by blanks and ended by
// ";"), then the end record "E\r\n". An error report is the byte 127
// followed by "\r\n".

#include <vector>

#include <QByteArray>
#include <QStringList>

#include "platform/serial/SerialLine.h"

class SimOpticalMicroscope : public SerialLine
{
public:
    struct Point {
        double x = 0.0; // mm
        double y = 0.0;
        double z = 0.0;
    };
    SimOpticalMicroscope();

    bool Open(const SerialSettings& settings, QString& error) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    bool Write(const char* data, int64_t count, QString& error) override;
    int64_t BytesWaiting() override;
    int64_t Read(char* data, int64_t count) override;
    void Purge() override;

    // --- The microscope's state and scripted faults ---
    void SetPoints(std::vector<Point> points) { points_ = std::move(points); }
    [[nodiscard]] const std::vector<Point>& Points() const { return points_; }
    // The next replies are these bytes instead of the points (an error code,
    // a damaged field, a flood); empty: the points again.
    void SetReply(const QByteArray& bytes) { scripted_ = bytes; }
    // The microscope takes requests but never answers.
    void SetSilent(bool silent) { silent_ = silent; }
    // The port cannot be opened (in use, unplugged).
    void SetOpenFails(bool fails) { openFails_ = fails; }
    // A write fails as on a broken line.
    void SetWriteFails(bool fails) { writeFails_ = fails; }
    // The requests received, line ends cut off.
    [[nodiscard]] const QStringList& Requests() const { return requests_; }
    // The reply to the points, as it goes on the line.
    [[nodiscard]] static QByteArray ReplyFor(const std::vector<Point>& points);

private:
    void answer(const QByteArray& request);
    [[nodiscard]] int64_t delivered() const;

    std::vector<Point> points_;
    QByteArray scripted_;
    bool silent_ = false;
    bool openFails_ = false;
    bool writeFails_ = false;
    bool open_ = false;
    int32_t baudRate_ = 9600;
    QByteArray input_; // request bytes not yet ended by a line end
    QByteArray reply_; // the reply on its way
    int64_t replyStart_ = 0; // tick at which its first byte is on the line
    int64_t read_ = 0; // bytes of the reply read
    QStringList requests_;
};
