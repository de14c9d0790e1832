/*
 * Makes the serial lines the program talks through and implements the one backed by a real port.
 * OpenSerialLine chooses in a fixed order: an installed factory, then the device named by the
 * environment, then the simulated microscope. The caller opens the line, writes, polls
 * BytesWaiting and reads. The device line does not depend on a running event loop, as it waits on
 * the port itself to move bytes in and out.
 */
#include "platform/serial/SerialLine.h"

#include <algorithm>
#include <mutex>

#include <QSerialPort>

#include "platform/serial/SimOpticalMicroscope.h"

namespace
{

class DeviceSerialLine : public SerialLine
{
public:
    explicit DeviceSerialLine(const QString& device) { port_.setPortName(device); }
    ~DeviceSerialLine() override { Close(); }

    bool Open(const SerialSettings& s, QString& error) override
    {
        // A line that is already open keeps its settings; the new ones take effect only after a
        // Close.
        if (port_.isOpen())
            return true;
        if (!port_.open(QIODevice::ReadWrite)) {
            error = port_.errorString();
            return false;
        }
        // Indexed by the value of SerialParity, and the next table by SerialStopBits, so the
        // entries must keep the order of those enums. Qt's own values are numbered differently and
        // cannot be cast to.
        const QSerialPort::Parity parity[] = { QSerialPort::NoParity, QSerialPort::OddParity, QSerialPort::EvenParity,
            QSerialPort::MarkParity };
        const QSerialPort::StopBits stop[] = { QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
            QSerialPort::TwoStop };
        // When both handshakes are asked for, the hardware one wins.
        const QSerialPort::FlowControl flow = s.rtsCts ? QSerialPort::HardwareControl
            : s.xonXoff                                ? QSerialPort::SoftwareControl
                                                       : QSerialPort::NoFlowControl;
        // The chain stops at the first setting the port refuses. Data bits outside 5 to 8 are
        // clamped, so 9 becomes 8.
        const bool set = port_.setBaudRate(s.baudRate)
            && port_.setDataBits(static_cast<QSerialPort::DataBits>(std::clamp(s.dataBits, 5, 8)))
            && port_.setParity(parity[static_cast<int>(s.parity)])
            && port_.setStopBits(stop[static_cast<int>(s.stopBits)]) && port_.setFlowControl(flow);
        // A port left open here would make the next Open return true with the settings only half
        // applied.
        if (!set) {
            error = port_.errorString();
            port_.close();
            return false;
        }
        // Without a handshake the control lines are held off; with one, the
        // line the program drives is raised for the peer.
        if (!s.rtsCts)
            (void)port_.setRequestToSend(false);
        (void)port_.setDataTerminalReady(s.dtrDsr);
        Purge();
        return true;
    }
    void Close() override
    {
        if (port_.isOpen())
            port_.close();
    }
    bool IsOpen() const override { return port_.isOpen(); }
    bool Write(const char* data, int64_t count, QString& error) override
    {
        if (!port_.isOpen()) {
            error = QStringLiteral("the port is not open");
            return false;
        }
        int64_t done = 0;
        while (done < count) {
            // The port may take fewer bytes than offered, so the loop goes on from where it
            // stopped.
            const qint64 n = port_.write(data + done, count - done);
            if (n < 0) {
                error = port_.errorString();
                return false;
            }
            done += n;
        }
        // The bytes leave now, not when the event loop next runs; the bound
        // covers a line held back by flow control.
        while (port_.bytesToWrite() > 0)
            if (!port_.waitForBytesWritten(2000)) {
                error = port_.errorString();
                return false;
            }
        return true;
    }
    int64_t BytesWaiting() override
    {
        if (!port_.isOpen())
            return 0;
        // Takes in what the device holds without waiting for the event loop.
        (void)port_.waitForReadyRead(0);
        // A wait of 0 that finds nothing leaves a time-out error on the port; it must not turn up
        // later as the reason for another failure.
        port_.clearError();
        return port_.bytesAvailable();
    }
    int64_t Read(char* data, int64_t count) override
    {
        if (!port_.isOpen() || count <= 0)
            return 0;
        const qint64 n = port_.read(data, count);
        return n < 0 ? 0 : n;
    }
    void Purge() override
    {
        if (!port_.isOpen())
            return;
        (void)port_.clear(QSerialPort::AllDirections);
        // Bytes Qt already took from the device are dropped too.
        (void)port_.readAll();
    }

private:
    QSerialPort port_;
};

std::mutex g_serialFactoryMutex;
SerialLineFactory g_serialFactory;

} // namespace

std::shared_ptr<SerialLine> MakeDeviceSerialLine(const QString& device)
{
    return std::make_shared<DeviceSerialLine>(device);
}

std::shared_ptr<SerialLine> OpenSerialLine(int comId)
{
    {
        // The factory runs with this lock held, so it must not call OpenSerialLine or
        // SetSerialLineFactory itself: the mutex is not recursive.
        std::lock_guard lock(g_serialFactoryMutex);
        if (g_serialFactory)
            return g_serialFactory(comId);
    }
    const QByteArray device = qgetenv("KYR_SERIAL_COM" + QByteArray::number(comId));
    // A variable that is set but empty counts as not set.
    if (!device.isEmpty())
        return MakeDeviceSerialLine(QString::fromLocal8Bit(device));
    // Each call makes a fresh microscope, so two lines of the same port number share no state.
    return std::make_shared<SimOpticalMicroscope>();
}

void SetSerialLineFactory(SerialLineFactory factory)
{
    std::lock_guard lock(g_serialFactoryMutex);
    g_serialFactory = std::move(factory);
}
