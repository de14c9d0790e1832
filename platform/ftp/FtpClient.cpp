/*
 * Runs FTP commands through libcurl on one worker thread for each client and reports the results
 * as callbacks in the thread of the client object. A public command copies the settings in the
 * caller's thread and queues a closure; the worker runs the closures one at a time, in the order
 * asked, on a single curl handle that is kept between commands. Results go back through deliver as
 * queued Qt events, so the owning thread must run an event loop or call WaitIdle. Connect has to
 * succeed first: until then ChangeDir, List, Download and Delete fail with "Not connected". The
 * mutex of the worker guards the queue and the current folder, while the abort flag is atomic
 * because a running transfer polls it.
 */
#include "platform/ftp/FtpClient.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <type_traits>

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>
#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcFtp, "kyr.platform.ftp")

namespace
{

// The transfer library is loaded at the first command, not with the
// program: it and the libraries it needs (TLS, Kerberos, LDAP, SSH: about
// twenty) would otherwise be mapped and set up at every start.
struct CurlApi {
    QString failure; // empty once loaded and initialised
    // The types come from the curl header, but decltype does not evaluate its operand, so these
    // members create no link-time need for the library.
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// The local static makes loading happen once, even when the workers of several clients get here
// together: the others wait for the first. A failure is kept as well and is not tried again. The
// library is never closed, so the pointers stay valid until the program ends.
const CurlApi& Curl()
{
    static const CurlApi api = [] {
        CurlApi a;
        constexpr char kLibrary[] = "libcurl.so.4";
        // RTLD_NOW resolves the symbols here, so an incomplete library fails at this point and not
        // in the middle of a transfer; RTLD_LOCAL keeps its symbols from serving libraries loaded
        // later.
        void* lib = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            a.failure = QStringLiteral("the FTP library %1 cannot be loaded: %2")
                            .arg(QLatin1String(kLibrary), QString::fromLocal8Bit(dlerror()));
            return a;
        }
        bool all = true;
        const auto take = [&](auto& fn, const char* name) {
            // Inside the lambda decltype(fn) is a reference to the pointer, and the cast needs the
            // plain pointer type.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            all = all && fn;
        };
        take(a.global_init, "curl_global_init");
        take(a.easy_init, "curl_easy_init");
        take(a.easy_cleanup, "curl_easy_cleanup");
        take(a.easy_reset, "curl_easy_reset");
        take(a.easy_setopt, "curl_easy_setopt");
        take(a.easy_perform, "curl_easy_perform");
        take(a.easy_strerror, "curl_easy_strerror");
        take(a.slist_append, "curl_slist_append");
        take(a.slist_free_all, "curl_slist_free_all");
        // The initialiser is itself one of the pointers looked up, so it may be called only once
        // all of them are known to be there.
        if (!all)
            a.failure = QStringLiteral("the FTP library %1 lacks a function it should have").arg(QLatin1String(kLibrary));
        else if (a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            a.failure = QStringLiteral("the FTP library %1 could not be initialised").arg(QLatin1String(kLibrary));
        return a;
    }();
    return api;
}
// An absolute folder path joined with a name or a relative path: "." and ".."
// steps resolve, the result starts with "/" and has no trailing "/".
QString resolvePath(const QString& current, const QString& next)
{
    // From "/a/b", the step "..\c" becomes "../c" and leads to "/a/c", while "/x" ignores the
    // current folder.
    QString p = QString(next).replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    if (!p.startsWith(QLatin1Char('/')))
        parts = current.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& s : p.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (s == QLatin1String("."))
            continue;
        if (s == QLatin1String("..")) {
            // A ".." at the root stays at the root.
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << s;
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// The URL of an absolute path from the server's root whatever the login's
// home folder is ("%2F" makes the first change of folder "/").
QString absoluteUrl(const QString& host, int port, const QString& absPath, bool folder)
{
    QString p = ftp::UrlOf(host, port, absPath);
    const int slash = p.indexOf(QLatin1Char('/'), 6);
    p.insert(slash + 1, QStringLiteral("%2F"));
    // The trailing slash makes libcurl treat the path as a folder and not as a file to fetch.
    if (folder && !p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

// Where a transfer puts its data: List sets bytes, Download sets file. The flag failed stands for
// both a passed limit and a write error, so a caller that can meet both has to compare written
// with limit.
struct Sink {
    QByteArray* bytes = nullptr;
    QSaveFile* file = nullptr;
    int64_t written = 0;
    int64_t limit = 0;
    bool failed = false;
};

// libcurl ends the transfer with an error when the returned count differs from the count it
// offered, which is how returning 0 stops it.
size_t sinkWrite(char* data, size_t size, size_t count, void* user)
{
    auto* s = static_cast<Sink*>(user);
    const size_t n = size * count;
    // Counted before the check, so a block that passes the limit shows in written but is not
    // stored. With a limit of 100 and 90 bytes in, a block of 10 is kept and a block of 20 brings
    // written to 110 and fails.
    s->written += static_cast<int64_t>(n);
    if (s->written > s->limit) {
        s->failed = true;
        return 0;
    }
    if (s->bytes)
        s->bytes->append(data, static_cast<qsizetype>(n));
    if (s->file && s->file->write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
        s->failed = true;
        return 0;
    }
    return n;
}

// A result other than 0 makes libcurl give up with CURLE_ABORTED_BY_CALLBACK, which errorText
// turns into "Aborted".
int abortCheck(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// The settings a command runs with, taken when it was asked for.
struct Settings {
    QString host;
    int port = 21;
    int timeOutMs = 5000;
    QByteArray user;
    QByteArray password;
    int64_t maxBytes = 0;
};
} // namespace

// State shared by the client and its thread. The mutex covers queue, running, stop and currentDir.
// The curl handle has no lock because only code on the worker thread touches it: the commands and
// the end of run.
struct FtpClient::Worker {
    std::mutex mutex;
    std::condition_variable wake; // the worker: a command came or it must stop
    std::condition_variable progress; // a waiting caller: an event was posted or the queue ran dry
    std::deque<std::function<void()>> queue;
    bool running = false; // a command is under way
    bool stop = false;
    std::atomic<bool> abort { false };
    // Events posted by deliver whose handlers have not yet returned; Busy counts them as work.
    std::atomic<int> undelivered { 0 };
    QString currentDir = QStringLiteral("/");
    bool binary = true;
    CURL* curl = nullptr; // the worker's own, kept between commands
    std::thread thread;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            // The predicate is checked before sleeping, so a command queued before the thread got
            // here is not missed.
            wake.wait(lock, [this] { return stop || !queue.empty(); });
            if (stop)
                break;
            std::function<void()> command = std::move(queue.front());
            queue.pop_front();
            // Set under the same lock that took the command off the queue, so Busy cannot see an
            // empty queue and an idle worker in between.
            running = true;
            lock.unlock();
            // Runs unlocked: commands lock the mutex themselves, which would deadlock here, and
            // callers must be able to queue or abort meanwhile.
            command();
            lock.lock();
            running = false;
            progress.notify_all();
        }
        if (curl)
            Curl().easy_cleanup(curl);
        curl = nullptr;
    }

    // A handle with the settings common to every command; false with the
    // reason when none can be had.
    bool prepare(const Settings& s, const QString& url, QByteArray& urlBytes, char* errorBuffer, QString& why)
    {
        // The first command to get here loads the library.
        if (!Curl().failure.isEmpty()) {
            why = Curl().failure;
            return false;
        }
        // The reset clears what the previous command set, such as CURLOPT_NOBODY or the write
        // function, so each command sets its own options after this call.
        if (!curl)
            curl = Curl().easy_init();
        else
            Curl().easy_reset(curl); // keeps the connection
        if (!curl) {
            why = QStringLiteral("no transfer handle");
            return false;
        }
        if (s.host.isEmpty() || s.port < 1 || s.port > 65535) {
            why = QStringLiteral("no FTP host, or port %1 outside 1 to 65535").arg(s.port);
            return false;
        }
        urlBytes = url.toUtf8();
        // An empty buffer after a failure tells errorText that libcurl gave no detail. The buffer
        // belongs to the caller because libcurl writes to it during the transfer, after this
        // method has returned.
        errorBuffer[0] = '\0';
        Curl().easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
        Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
        Curl().easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "ftp");
        // Keeps libcurl from using signals for its time-outs, which does not suit a transfer
        // outside the main thread.
        Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        const long ms = s.timeOutMs > 0 ? s.timeOutMs : 5000;
        Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ms);
        // These options take whole seconds: 2500 ms becomes 2, and 800 ms would become 0, which is
        // not a time-out of zero, so at least 1 is set.
        Curl().easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, std::max(1L, ms / 1000));
        // A transfer that stalls for the time-out fails; a slow one goes on.
        Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, ms / 1000));
        // Despite its name this must be 0, or libcurl never calls abortCheck and an abort goes
        // unnoticed.
        Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortCheck);
        Curl().easy_setopt(curl, CURLOPT_XFERINFODATA, &abort);
        Curl().easy_setopt(curl, CURLOPT_TRANSFERTEXT, binary ? 0L : 1L);
        if (!s.user.isEmpty()) {
            Curl().easy_setopt(curl, CURLOPT_USERNAME, s.user.constData());
            Curl().easy_setopt(curl, CURLOPT_PASSWORD, s.password.constData());
        }
        return true;
    }

    // Prefers the detailed message of the transfer and falls back to the general text for the
    // code, so a failure yields a reason to show. Callers rely on that, since they take an empty
    // reason as success.
    static QString errorText(CURLcode rc, const char* errorBuffer)
    {
        if (rc == CURLE_ABORTED_BY_CALLBACK)
            return QStringLiteral("Aborted");
        const QString detail = QString::fromUtf8(errorBuffer).trimmed();
        return detail.isEmpty() ? QString::fromLatin1(Curl().easy_strerror(rc)) : detail;
    }
};

FtpClient::FtpClient(QObject* parent)
    : QObject(parent)
    , worker_(std::make_unique<Worker>())
{
    // Started in the body, when the worker is complete. The thread holds a plain pointer to it,
    // which stays valid because the destructor joins the thread before worker_ goes.
    worker_->thread = std::thread([w = worker_.get()] { w->run(); });
}

// Drops the queued commands and asks the running one to abort, then waits for it, so this can
// block until libcurl next polls the flag. Events still queued for this object are discarded by Qt
// and their handlers do not run.
FtpClient::~FtpClient()
{
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stop = true;
        worker_->queue.clear();
        worker_->abort = true;
    }
    worker_->wake.notify_all();
    worker_->thread.join();
}

// A command posts its events before running is cleared, so there is no moment between the end of a
// command and its callbacks when this returns false.
bool FtpClient::Busy() const
{
    std::lock_guard lock(worker_->mutex);
    return worker_->running || !worker_->queue.empty() || worker_->undelivered.load() > 0;
}

// The folder last confirmed by the server; a ChangeDir still in the queue does not show yet.
QString FtpClient::CurrentDir() const
{
    std::lock_guard lock(worker_->mutex);
    return worker_->currentDir;
}

void FtpClient::post(std::function<void()> command)
{
    {
        std::lock_guard lock(worker_->mutex);
        // What was asked after an abort runs again.
        if (!worker_->running && worker_->queue.empty())
            worker_->abort = false;
        worker_->queue.push_back(std::move(command));
    }
    worker_->wake.notify_all();
}

// Called on the worker thread; the event runs later in the thread of this object, in the order
// posted. The count goes up before posting, because the event could otherwise run and lower it
// first.
void FtpClient::deliver(std::function<void()> event)
{
    ++worker_->undelivered;
    QMetaObject::invokeMethod(
        this,
        [this, event = std::move(event)] {
            // The count falls only after the handler returns, so Busy is true inside a handler and
            // WaitIdle must not be called from one.
            event();
            --worker_->undelivered;
            worker_->progress.notify_all();
        },
        Qt::QueuedConnection);
    worker_->progress.notify_all();
}

// Call it in the thread that owns this object, since it delivers the events itself. Other events
// of that thread are processed too, so unrelated handlers may run before it returns.
void FtpClient::WaitIdle()
{
    // Every command is bounded by its time-out, so this ends; the short real
    // waits are for the worker, which runs on real time whatever the clock.
    while (Busy()) {
        QCoreApplication::sendPostedEvents(this);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::unique_lock lock(worker_->mutex);
        // deliver notifies without holding the mutex, so a notification can fall between the Busy
        // check and this wait; the 5 ms limit bounds the delay.
        worker_->progress.wait_for(lock, std::chrono::milliseconds(5));
    }
}

namespace
{
// Runs in the caller's thread, so the worker never reads the public fields while the owner changes
// them.
Settings settingsOf(const FtpClient& c)
{
    return Settings { c.Host, c.Port, c.TimeOut, c.UserID.toUtf8(), c.Password.toUtf8(), c.MaxBytes };
}
} // namespace

// Logs in by opening the root folder without transferring a listing. When already connected it
// only repeats OnConnect. A failure calls OnError and then OnConnectionFailed; the general
// OnSuccess and OnFailure are not used here.
void FtpClient::Connect()
{
    const Settings s = settingsOf(*this);
    post([this, s] {
        Worker& w = *worker_;
        if (connected_) {
            deliver([this] {
                if (OnConnect)
                    OnConnect();
            });
            return;
        }
        const QString status = QStringLiteral("Connecting to %1").arg(s.host);
        // lastStatus_ is written inside the event, so it changes only in the thread of the client
        // object.
        deliver([this, status] {
            lastStatus_ = status;
            if (OnStatus)
                OnStatus(status);
        });
        char errorBuffer[CURL_ERROR_SIZE];
        QByteArray url;
        QString why;
        CURLcode rc = CURLE_OK;
        if (w.prepare(s, absoluteUrl(s.host, s.port, QStringLiteral("/"), true), url, errorBuffer, why)) {
            Curl().easy_setopt(w.curl, CURLOPT_NOBODY, 1L);
            rc = Curl().easy_perform(w.curl);
            if (rc != CURLE_OK)
                why = Worker::errorText(rc, errorBuffer);
        }
        if (why.isEmpty()) {
            {
                std::lock_guard lock(w.mutex);
                w.currentDir = QStringLiteral("/");
            }
            connected_ = true;
            deliver([this] {
                lastStatus_ = QStringLiteral("Connected");
                if (OnStatus)
                    OnStatus(lastStatus_);
                if (OnConnect)
                    OnConnect();
            });
        } else {
            qCWarning(lcFtp) << "FTP connection to" << s.host << "failed:" << why;
            deliver([this, why] {
                lastError_ = why;
                if (OnError)
                    OnError(why);
                if (OnConnectionFailed)
                    OnConnectionFailed();
            });
        }
    });
}

// Queued like the rest, so commands asked earlier finish first. The next command that needs a
// handle gets a new one from prepare.
void FtpClient::Disconnect()
{
    post([this] {
        Worker& w = *worker_;
        if (w.curl)
            Curl().easy_cleanup(w.curl); // closes the connection
        w.curl = nullptr;
        // The exchange reads and clears the flag in one step, so a second Disconnect reports
        // nothing.
        const bool was = connected_.exchange(false);
        if (was)
            deliver([this] {
                lastStatus_ = QStringLiteral("Disconnected");
                if (OnStatus)
                    OnStatus(lastStatus_);
                if (OnDisconnect)
                    OnDisconnect();
            });
    });
}

// Mode 1 is text and any other value is binary. It goes through the queue so that transfers asked
// before it keep the mode they were asked under.
void FtpClient::Mode(int mode)
{
    post([this, mode] {
        std::lock_guard lock(worker_->mutex);
        worker_->binary = mode != 1;
    });
}

// Queued commands vanish without any callback. A running transfer fails with "Aborted" and reports
// that in the usual way, while the connected state stays as it is.
void FtpClient::Abort()
{
    {
        std::lock_guard lock(worker_->mutex);
        worker_->queue.clear();
        worker_->abort = true;
    }
    worker_->progress.notify_all();
}

// Reports the outcome of a command: an empty reason means success. On failure lastError_ is set
// first, then OnError runs and then OnFailure, so both handlers find the reason in place.
void FtpClient::finish(ftp::Cmd cmd, const QString& why)
{
    if (why.isEmpty()) {
        deliver([this, cmd] {
            if (OnSuccess)
                OnSuccess(cmd);
        });
        return;
    }
    deliver([this, cmd, why] {
        lastError_ = why;
        if (OnError)
            OnError(why);
        if (OnFailure)
            OnFailure(cmd);
    });
}

// The folder is resolved when the command runs and not when it is asked, so "a" followed by "b"
// from "/" ends in "/a/b" even if both were queued at once. A failed change leaves the current
// folder as it was.
void FtpClient::ChangeDir(const QString& folder)
{
    const Settings s = settingsOf(*this);
    post([this, s, folder] {
        Worker& w = *worker_;
        QString why;
        QString target;
        if (!connected_) {
            why = QStringLiteral("Not connected");
        } else {
            {
                std::lock_guard lock(w.mutex);
                target = resolvePath(w.currentDir, folder);
            }
            char errorBuffer[CURL_ERROR_SIZE];
            QByteArray url;
            if (w.prepare(s, absoluteUrl(s.host, s.port, target, true), url, errorBuffer, why)) {
                // Asks for no data, so success means only that the server accepted the folder.
                Curl().easy_setopt(w.curl, CURLOPT_NOBODY, 1L);
                const CURLcode rc = Curl().easy_perform(w.curl);
                if (rc != CURLE_OK)
                    why = Worker::errorText(rc, errorBuffer);
            }
        }
        if (why.isEmpty()) {
            std::lock_guard lock(w.mutex);
            w.currentDir = target;
        }
        finish(ftp::Cmd::ChangeDir, why);
    });
}

// Collects the whole listing before reporting, so a failed one yields no names. The OnListItem
// events are posted ahead of the final one and therefore arrive before OnSuccess.
void FtpClient::List()
{
    const Settings s = settingsOf(*this);
    post([this, s] {
        Worker& w = *worker_;
        QString why;
        QByteArray listing;
        if (!connected_) {
            why = QStringLiteral("Not connected");
        } else {
            QString dir;
            {
                std::lock_guard lock(w.mutex);
                dir = w.currentDir;
            }
            char errorBuffer[CURL_ERROR_SIZE];
            QByteArray url;
            Sink sink { &listing, nullptr, 0, s.maxBytes };
            if (w.prepare(s, absoluteUrl(s.host, s.port, dir, true), url, errorBuffer, why)) {
                // Asks for bare names instead of the long listing with sizes and dates.
                Curl().easy_setopt(w.curl, CURLOPT_DIRLISTONLY, 1L);
                Curl().easy_setopt(w.curl, CURLOPT_WRITEFUNCTION, sinkWrite);
                Curl().easy_setopt(w.curl, CURLOPT_WRITEDATA, &sink);
                const CURLcode rc = Curl().easy_perform(w.curl);
                // This sink writes to memory only, so its failed flag can mean nothing but a
                // passed limit.
                if (rc != CURLE_OK)
                    why = sink.failed ? QStringLiteral("The listing is larger than %1 bytes").arg(s.maxBytes)
                                      : Worker::errorText(rc, errorBuffer);
            }
        }
        if (why.isEmpty()) {
            for (const QString& name : ftp::ListingNames(listing)) {
                deliver([this, name] {
                    if (OnListItem)
                        OnListItem(name);
                });
            }
        }
        finish(ftp::Cmd::List, why);
    });
}

// The remote name may be a path, relative to the current folder or absolute.
void FtpClient::Download(const QString& remoteName, const QString& localFile)
{
    const Settings s = settingsOf(*this);
    post([this, s, remoteName, localFile] {
        Worker& w = *worker_;
        QString why;
        if (!connected_) {
            why = QStringLiteral("Not connected");
        } else if (remoteName.isEmpty() || remoteName.contains(QLatin1Char('\r')) || remoteName.contains(QLatin1Char('\n'))
            || remoteName.contains(QChar(0))) {
            why = QStringLiteral("The file name is empty or holds a control character");
        } else {
            QString path;
            {
                std::lock_guard lock(w.mutex);
                path = resolvePath(w.currentDir, remoteName);
            }
            // QSaveFile writes to a temporary file and replaces localFile only on commit, so a
            // broken transfer leaves an existing file untouched. Opening it first reports an
            // unwritable place before any network traffic.
            QSaveFile file(localFile);
            if (!file.open(QIODevice::WriteOnly)) {
                why = QStringLiteral("Cannot write %1: %2").arg(localFile, file.errorString());
            } else {
                char errorBuffer[CURL_ERROR_SIZE];
                QByteArray url;
                Sink sink { nullptr, &file, 0, s.maxBytes };
                if (w.prepare(s, absoluteUrl(s.host, s.port, path, false), url, errorBuffer, why)) {
                    // Lets libcurl refuse a file whose size the server announces; the sink
                    // enforces the same limit when the size is not known beforehand.
                    Curl().easy_setopt(w.curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s.maxBytes));
                    Curl().easy_setopt(w.curl, CURLOPT_WRITEFUNCTION, sinkWrite);
                    Curl().easy_setopt(w.curl, CURLOPT_WRITEDATA, &sink);
                    const CURLcode rc = Curl().easy_perform(w.curl);
                    if (rc != CURLE_OK) {
                        // Passing the limit sets failed as well, so the size must be tested first
                        // or it would be reported as a write error.
                        if (sink.written > s.maxBytes)
                            why = QStringLiteral("The file is larger than %1 bytes").arg(s.maxBytes);
                        else if (sink.failed)
                            why = QStringLiteral("Cannot write %1: %2").arg(localFile, file.errorString());
                        else
                            why = Worker::errorText(rc, errorBuffer);
                    }
                }
                if (!why.isEmpty())
                    file.cancelWriting();
                else if (!file.commit())
                    why = QStringLiteral("Cannot complete %1: %2").arg(localFile, file.errorString());
            }
        }
        finish(ftp::Cmd::Download, why);
    });
}

// Unlike Download, this does not resolve the name into a path; it goes as given into a DELE
// command attached to a request that transfers no data.
void FtpClient::Delete(const QString& remoteName)
{
    const Settings s = settingsOf(*this);
    post([this, s, remoteName] {
        Worker& w = *worker_;
        QString why;
        if (!connected_) {
            why = QStringLiteral("Not connected");
        } else if (!ftp::IsPlainFileName(remoteName)) {
            // The name goes into a command line of its own: no line end may
            // smuggle in another command, and only files of this folder go.
            why = QStringLiteral("\"%1\" is not a plain file name").arg(remoteName);
        } else {
            QString dir;
            {
                std::lock_guard lock(w.mutex);
                dir = w.currentDir;
            }
            char errorBuffer[CURL_ERROR_SIZE];
            QByteArray url;
            if (w.prepare(s, absoluteUrl(s.host, s.port, dir, true), url, errorBuffer, why)) {
                const QByteArray command = "DELE " + remoteName.toUtf8();
                curl_slist* quote = Curl().slist_append(nullptr, command.constData());
                Curl().easy_setopt(w.curl, CURLOPT_NOBODY, 1L);
                Curl().easy_setopt(w.curl, CURLOPT_QUOTE, quote);
                const CURLcode rc = Curl().easy_perform(w.curl);
                // libcurl keeps a pointer to the list and does not copy it, so the list must
                // outlive the transfer, and the option is cleared before the list is freed because
                // the handle lives on.
                Curl().easy_setopt(w.curl, CURLOPT_QUOTE, nullptr);
                Curl().slist_free_all(quote);
                if (rc != CURLE_OK)
                    why = Worker::errorText(rc, errorBuffer);
            }
        }
        finish(ftp::Cmd::Delete, why);
    });
}
