/*
 * Keeps the process's one driver behind a mutex and passes each call on to it. A call works on its
 * own shared copy of the pointer, so the lock is not held while the driver works, and the driver
 * object outlives the call even if another thread unloads it meanwhile. Sends and status queries
 * also report their result to a failure flag, from which the connected state is read. Trace text
 * is built in the calling thread and then handed to the memo's thread.
 */
#include "platform/can/CanBinding.h"

#include <mutex>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QThread>

#include "platform/base/Dialogs.h"

Q_LOGGING_CATEGORY(lcCan, "kyr.can")

std::atomic<bool> CanTraceSend { false };
std::atomic<bool> CanTraceReceive { false };
std::atomic<bool> CanTraceStatus { false };
std::atomic<bool> CanTraceDisplay { false };

namespace
{
std::mutex g_mutex; // guards the driver and memo references
std::shared_ptr<CanDriver> g_driver;
// Becomes null by itself when the memo is destroyed, so a closed log window leaves no dangling
// pointer.
QPointer<QPlainTextEdit> g_memo;
// Set by a failed send or status query; cleared by the next one that succeeds, and by loading or
// unloading a driver.
std::atomic<bool> g_failing { false };

std::shared_ptr<CanDriver> driver()
{
    std::lock_guard lock(g_mutex);
    return g_driver;
}

// A failing driver is reported once per episode, not once per frame.
void noteResult(const CanDriver& drv, const char* entry, uint8_t status)
{
    // exchange returns the old flag, so when several threads fail at once a single one logs it.
    // The statuses 0, 2, 2, 0 give one warning at the first 2 and one message at the last 0.
    if (status == kCanOk) {
        if (g_failing.exchange(false))
            qCInfo(lcCan) << "CAN driver" << drv.name() << "works again";
        return;
    }
    if (!g_failing.exchange(true))
        qCWarning(lcCan) << "CAN driver" << drv.name() << entry << "failed with status" << status
                         << "; the column is not connected";
}

void traceInvalid(const std::atomic<bool>& on, const char* entry)
{
    if (on)
        CanLogLine(QString::fromLatin1(entry) + QStringLiteral(" = Invalid"));
}
} // namespace

void SetCanTraceMemo(QPlainTextEdit* memo)
{
    if (memo)
        memo->setMaximumBlockCount(kCanLogMaxLines);
    std::lock_guard lock(g_mutex);
    g_memo = memo;
}

QPlainTextEdit* CanTraceMemo()
{
    std::lock_guard lock(g_mutex);
    return g_memo.data();
}

bool LoadCanDriver(std::unique_ptr<CanDriver> candidate)
{
    // The old driver goes before the new one is tried, so a failed load leaves none in place.
    UnloadCanDriver();
    // Stands as the reason when no candidate was given; load() can replace it with its own.
    QString why = QStringLiteral("no CAN driver is configured");
    if (candidate && candidate->load(&why)) {
        qCInfo(lcCan) << "CAN driver" << candidate->name() << "loaded";
        g_failing = false;
        // Taken after load() has finished, so a slow load does not hold up other threads; until
        // then their calls answer kCanNotLoaded.
        std::lock_guard lock(g_mutex);
        g_driver = std::move(candidate);
        return true;
    }
    qCWarning(lcCan) << "CAN driver" << (candidate ? candidate->name() : QString()) << "not loaded:" << why;
    MessageDlg(QStringLiteral("Unable to load CAN32.DLL"), TMsgDlgType::mtError, mbOK);
    return false;
}

void UnloadCanDriver()
{
    // The pointer is taken out under the lock and closed outside it. New calls find no driver from
    // then on, but one already running may overlap close(). The object is destroyed when the last
    // copy of the pointer goes.
    std::shared_ptr<CanDriver> old;
    {
        std::lock_guard lock(g_mutex);
        old.swap(g_driver);
    }
    if (old)
        old->close();
    g_failing = false;
}

bool CanDriverLoaded()
{
    return driver() != nullptr;
}

bool CanConnected()
{
    // A freshly loaded driver counts as connected until a call shows otherwise.
    return CanDriverLoaded() && !g_failing;
}

QString CanDriverName()
{
    const auto drv = driver();
    return drv ? drv->name() : QString();
}

std::shared_ptr<CanDriver> CanLoadedDriver()
{
    return driver();
}

int32_t CanOpen()
{
    const auto drv = driver();
    return drv ? drv->open() : kCanNotLoaded;
}

int32_t CanClose()
{
    const auto drv = driver();
    return drv ? drv->close() : kCanNotLoaded;
}

uint8_t CanSetBaud(uint16_t code)
{
    const auto drv = driver();
    return drv ? drv->setBaudrate(code) : kCanNotLoaded;
}

uint8_t CanInit(uint8_t code)
{
    const auto drv = driver();
    return drv ? drv->init(code) : kCanNotLoaded;
}

uint8_t CanSendObj(const TCanObject& obj)
{
    const auto drv = driver();
    if (!drv) {
        traceInvalid(CanTraceSend, "SendCanObj");
        return kCanNotLoaded;
    }
    const uint8_t status = drv->send(obj);
    noteResult(*drv, "SendCanObj", status);
    // The frame is traced whether or not the send succeeded.
    if (CanTraceSend)
        CanLogLine(CanFrameTraceLine(obj));
    return status;
}

uint8_t CanGetIDRcv(uint32_t id, TCanObject& obj)
{
    const auto drv = driver();
    if (!drv) {
        traceInvalid(CanTraceReceive, "GetCanIDRcv");
        return kCanNotLoaded;
    }
    // The result does not go to noteResult: kCanNoFrame is an ordinary answer to a poll and would
    // be counted there as a failure.
    const uint8_t status = drv->receive(id, obj);
    if (CanTraceReceive)
        CanLogLine(CanFrameTraceLine(obj));
    return status;
}

uint8_t CanGetIDStatus(uint32_t id, TCanStatus& status)
{
    const auto drv = driver();
    if (!drv) {
        traceInvalid(CanTraceStatus, "GetCanIDStatus");
        return kCanNotLoaded;
    }
    const uint8_t result = drv->idStatus(id, status);
    noteResult(*drv, "GetCanIDStatus", result);
    if (CanTraceStatus)
        CanLogLine(CanStatusTraceLine(status));
    return result;
}

void CanLogLine(const QString& line)
{
    if (!CanTraceDisplay)
        return;
    // The memo lives on the GUI thread, which alone reads the memo's pointer
    // and may free the memo: a worker's line goes there as a queued call and
    // is appended by the GUI thread if the memo is still there then.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() != app->thread()) {
        // The line is copied into the call, as the caller's string may be gone by then. CanLogLine
        // runs again in full on the GUI thread, so a line still queued when the display is
        // switched off is dropped.
        QMetaObject::invokeMethod(app, [line] { CanLogLine(line); }, Qt::QueuedConnection);
        return;
    }
    // The lock is released before the text is appended. A handler of the memo's change signals
    // that called CanTraceMemo would otherwise lock the same mutex twice.
    QPointer<QPlainTextEdit> memo;
    {
        std::lock_guard lock(g_mutex);
        memo = g_memo;
    }
    if (memo)
        memo->appendPlainText(line);
}

QString CanFrameTraceLine(const TCanObject& obj)
{
    // Prints the length field as it stands, while the loop stops at eight: a Dlc of 12 shows
    // DLC:12 and eight bytes.
    QString line = QString::asprintf("ID:0x%08X DLC:%u Data: ", unsigned(obj.Id), unsigned(obj.Dlc));
    for (int i = 0; i < CanDataLength(obj); ++i)
        line += QString::asprintf(" %02X", unsigned(obj.Data[i]));
    return line;
}

QString CanStatusTraceLine(const TCanStatus& status)
{
    return QString::asprintf("ID:0x%08X Flag:%02X", unsigned(status.Id), unsigned(status.Flag));
}
