#pragma once
// The optical microscope's link: the COM-port component with its poll timer
// (TSerialCom), the store of the microscope's reference points with its
// table "OmData.db" (TOmCvt), and the small routines the wafer alignment
// uses: the angle of an orientation direction, the rotation the coarse
// alignment found, and the stage centre.

#include <array>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QObject>

#include "platform/serial/SerialLine.h"

class Table;
class TTimer;

enum class TStopBits { sb1, sb15, sb2 };
enum class TParityType { ptNone, ptOdd, ptEven, ptMark };

class TSerialCom : public QObject
{
    Q_OBJECT
public:
    explicit TSerialCom(QObject* owner = nullptr);
    ~TSerialCom() override;

    int ComID = 1; // the device is "COM<ComID>"
    int BaudRate = 9600;
    int ByteSize = 8;
    TStopBits StopBit = TStopBits::sb1;
    TParityType Parity = TParityType::ptNone;
    bool XonXoff = false;
    bool RtsCts = false;
    bool DtrDsr = false;
    bool Binary = true;
    char XonChar = 17;
    char XoffChar = 19;
    // Raised by the poll while bytes are waiting.
    std::function<void(QObject* sender)> OnArrived;

    [[nodiscard]] bool Opened() const { return opened_; }
    // Only the flag: the port itself opens and closes through Open and Close.
    void SetOpened(bool opened) { opened_ = opened; }
    [[nodiscard]] int Interval() const { return interval_; }
    void SetInterval(int ms);

    // "SerialPort.ini" in the data folder: [SERIAL_PORT] COM<n>=<device>
    // names the device of port n ("/dev/ttyUSB0", a pseudo-terminal).
    [[nodiscard]] static QString SettingsPath();
    // The device the setting names for the port; empty when it names none,
    // and the port is then the one the platform gives for "COM<n>".
    [[nodiscard]] static QString DevicePath(int comId);
    // Opens "COM<ComID>" with the line settings, purges both queues and
    // starts the poll. A port that cannot be opened raises EFOpenError.
    bool Open();
    void Close();
    // Every byte or EWriteError.
    bool WriteBuffer(const char* data, int count);
    bool WriteString(const QByteArray& text);
    // min(count, waiting) bytes into the buffer.
    bool ReadBuffer(char* buffer, int count);
    [[nodiscard]] int InQueCount();
    // The poll, as the timer runs it.
    void Poll();
    [[nodiscard]] TTimer* PollTimer() const { return timer_; }

private:
    std::shared_ptr<SerialLine> line_;
    TTimer* timer_;
    bool opened_ = false;
    int interval_ = 200;
};

class TOmCvt
{
public:
    static constexpr int kMaxPoints = 21;
    static constexpr int kBufferSize = 1024;

    // Keeps the port and the table component of the owner, opens the table
    // and loads the stored points (at most 21).
    TOmCvt(TSerialCom& serialCom, Table& tableOmData);

    // "OmData.db" in the database folder, created when missing.
    void OpenOmTable();
    // Reads and drops what waits on the port.
    void DrainInput();
    // Asks the microscope for its points ("AD\r\n") and stores them in the
    // arrays and the table; false (with a message where there is one) when
    // no new points were stored.
    bool RequestPoints();
    // The serial arrival: takes the waiting bytes into the reply.
    void GatherReply();

    bool Complete = true; // the reply is complete
    bool Started = false; // a request has just started
    int Count = 0; // points held
    // The stage Z (um) at which the alignment drove to the second point; the
    // points' Z are heights above it. -1 until an alignment stores it.
    double ZBase = -1.0;
    std::array<double, kMaxPoints> X {};
    std::array<double, kMaxPoints> Y {};
    std::array<double, kMaxPoints> Z {};
    std::array<char, kBufferSize> Buffer {};
    int BufferLength = 0;

private:
    void storePoints();
    TSerialCom& serialCom_;
    Table& table_;
};

// The angle (degrees) of an orientation direction: bottom 270, right 0,
// top 90, left 180; any other code 0.
[[nodiscard]] double GetOrientDirecAngle(int code);
// The rotation (degrees) between the map's orientation direction and the
// one the coarse alignment found from its orientation points (records 4
// and 5), through their measured (Link) or taught (Stage) positions.
[[nodiscard]] double CalcAlignRotationLink();
[[nodiscard]] double CalcAlignRotationStage();
// The same from a coarse table, the two field names, the map's direction
// and the stage rotation centre.
[[nodiscard]] double CalcAlignRotation(
    Table& coarse, const QString& fieldX, const QString& fieldY, int orientDirec, double centreX, double centreY);
// The stage centre (mm): the middle of the travel between the limits the
// stage controller reports, else half the stroke the stage window holds.
[[nodiscard]] double GetStageCenterX();
[[nodiscard]] double GetStageCenterY();
