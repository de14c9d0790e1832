#pragma once
// A serial line (COM port) as the program uses it: open with line settings,
// write, count and read what is waiting, purge. Behind it either a real port
// (Qt SerialPort on a device of this machine) or a simulated peer on the
// other end, chosen per port number:
//
//   std::shared_ptr<SerialLine> line = OpenSerialLine(1);   // "COM1"
//   QString why;
//   if (line->Open(SerialSettings{}, why)) line->Write("AD\r\n", 4);
//
// "COM<n>" is the device that $KYR_SERIAL_COM<n> names; without it the
// simulated optical microscope answers, so the program runs without the
// instrument's peers. Tests install their own peers with SetSerialLineFactory.

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>

enum class SerialStopBits { One, OneAndHalf, Two };
enum class SerialParity { None, Odd, Even, Mark };

struct SerialSettings {
    int32_t baudRate = 9600;
    int32_t dataBits = 8;
    SerialStopBits stopBits = SerialStopBits::One;
    SerialParity parity = SerialParity::None;
    bool xonXoff = false; // software flow control both ways
    bool rtsCts = false; // CTS output flow control with RTS handshake
    bool dtrDsr = false; // DSR output flow control with DTR handshake
    bool binary = true;
    char xonChar = 17;
    char xoffChar = 19;
};

class SerialLine
{
public:
    virtual ~SerialLine() = default;
    // Opens the line exclusively with the settings; false with the reason.
    [[nodiscard]] virtual bool Open(const SerialSettings& settings, QString& error) = 0;
    virtual void Close() = 0;
    [[nodiscard]] virtual bool IsOpen() const = 0;
    // Writes every byte or fails (false with the reason).
    [[nodiscard]] virtual bool Write(const char* data, int64_t count, QString& error) = 0;
    // Bytes received and not yet read.
    [[nodiscard]] virtual int64_t BytesWaiting() = 0;
    // Reads at most count waiting bytes; the number read.
    virtual int64_t Read(char* data, int64_t count) = 0;
    // Drops what waits in both directions.
    virtual void Purge() = 0;
};

using SerialLineFactory = std::function<std::shared_ptr<SerialLine>(int comId)>;

// The line of port "COM<comId>" (not yet open).
[[nodiscard]] std::shared_ptr<SerialLine> OpenSerialLine(int comId);
// Replaces how lines are made (tests); an empty factory restores the default.
void SetSerialLineFactory(SerialLineFactory factory);
// A real port on a device of this machine ("/dev/ttyUSB0", a pseudo-terminal).
[[nodiscard]] std::shared_ptr<SerialLine> MakeDeviceSerialLine(const QString& device);
