/*
 * Turns SIGINT, SIGTERM and SIGHUP into an orderly stop on the GUI thread. The signal handler only
 * records the signal, starts an alarm and writes one byte to a socket pair; a notifier on the
 * other end wakes the event loop, which closes the modals and runs the stop callback.
 * NoteStopProgress restarts the alarm and StopBoundDone cancels it. If the alarm fires, or a
 * second signal comes, forcedEnd ends the process. The application object must exist before
 * InstallStopSignals runs.
 */
#include "platform/base/StopSignals.h"

#include <atomic>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QThread>

Q_LOGGING_CATEGORY(lcStopSignals, "kyr.stop")

namespace
{

int g_pipe[2] = { -1, -1 };
std::atomic<int> g_signals { 0 };
std::atomic<int> g_firstSignal { 0 };
int g_boundSeconds = 5;
std::function<void()> g_stop;
bool g_stopRequested = false;
std::atomic<bool> g_stopping { false };
std::atomic<void (*)()> g_cleanup { nullptr };

// Ends with _exit because static destructors and exit handlers must not run inside a signal
// handler.
void forcedEnd(int status)
{
    if (void (*cleanup)() = g_cleanup.load())
        cleanup();
    ::_exit(status);
}

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free counter");

void writeStderr(const char* text)
{
    size_t n = 0;
    while (text[n] != '\0')
        ++n;
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, n);
}

void onStopSignal(int sig)
{
    // fetch_add returns the count before this signal, so only the first one passes. A second
    // SIGTERM (15) exits with 128 + 15 = 143.
    if (g_signals.fetch_add(1) > 0) {
        writeStderr("kyr: second stop signal; the program ends at once\n");
        forcedEnd(128 + sig);
    }
    g_firstSignal.store(sig);
    g_stopping.store(true);
    ::alarm(static_cast<unsigned>(g_boundSeconds));
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
}

void onStopBound(int)
{
    writeStderr("kyr: the program did not end in time after a stop signal; it ends at once\n");
    forcedEnd(128 + g_firstSignal.load());
}

} // namespace

void NoteStopProgress()
{
    // Only the GUI thread's waits count: the orderly stop runs there, and a
    // worker that keeps polling must not keep a hung stop alive.
    if (!g_stopping.load(std::memory_order_relaxed))
        return;
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        ::alarm(static_cast<unsigned>(g_boundSeconds));
}

void StopBoundDone()
{
    g_stopping.store(false);
    ::alarm(0);
}

void SetForcedEndCleanup(void (*cleanup)())
{
    g_cleanup.store(cleanup);
}

bool StopRequested()
{
    return g_stopRequested;
}

void InstallStopSignals(std::function<void()> stop, int boundSeconds)
{
    g_stop = std::move(stop);
    g_boundSeconds = boundSeconds > 0 ? boundSeconds : 5;
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        qCWarning(lcStopSignals) << "no stop signals: the pipe cannot be made";
        return;
    }
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(g_pipe[0], &byte, 1);
        // One-shot: the notifier is off before the stop callback runs, so a nested event loop in
        // it cannot start the stop again.
        notifier->setEnabled(false);
        g_stopRequested = true;
        qCInfo(lcStopSignals) << "stop signal" << g_firstSignal.load() << ": the program ends";
        EndAllModals();
        if (g_stop)
            g_stop();
    });
    // Handlers go in last, so the first signal finds the callback, the socket pair and the
    // notifier ready.
    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction(sig, &sa, nullptr);
    struct sigaction bound = {};
    bound.sa_handler = onStopBound;
    sigemptyset(&bound.sa_mask);
    ::sigaction(SIGALRM, &bound, nullptr);
}
