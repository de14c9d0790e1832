#pragma once
// An FTP client with the settings, commands and events the service pages use:
// connect (also when connected), disconnect, change folder, name listing with
// one event per name, ASCII and image transfer types, download, delete and
// abort, each command's success or failure reported with its kind.
//
// Commands queue and run in order on a worker thread of their own (libcurl,
// one connection kept between commands); their events reach the thread that
// made the client in the same order, through its event loop. A caller that
// needs the outcome before going on calls WaitIdle, which lets that event
// loop run until the queue is empty. Each command is bounded by TimeOut (no
// answer) and by MaxBytes (a download).
//
// The password never appears in a URL, a status or an error text.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

namespace ftp
{
// The command kinds, in the order the service pages number them.
enum class Cmd : int {
    ChangeDir = 0,
    MakeDir,
    Delete,
    RemoveDir,
    List,
    Rename,
    UploadRestore,
    DownloadRestore,
    Download,
    Upload,
    UploadAppend,
    ReInit,
    Allocate,
    NList,
    DoCommand,
};
// "ChangeDir", "MakeDir", ... "DoCommand"; empty for a kind outside 0 to 14.
[[nodiscard]] QString CmdName(Cmd cmd);

// A name a listing may hand on as a file of the folder listed: not empty, no
// "/", "\", NUL or line end, not "." or "..".
[[nodiscard]] bool IsPlainFileName(const QString& name);

// The URL of a path on a host (each path segment percent-encoded; an IPv6
// address in brackets). A trailing "/" is kept: it names a folder.
[[nodiscard]] QString UrlOf(const QString& host, int port, const QString& path);

// The names of a name listing, one per line, line ends and empty lines
// dropped; nothing else is checked (callers use IsPlainFileName).
[[nodiscard]] QStringList ListingNames(const QByteArray& listing);
} // namespace ftp

class FtpClient : public QObject
{
    Q_OBJECT
public:
    explicit FtpClient(QObject* parent = nullptr);
    ~FtpClient() override;

    // --- Settings, read when a command runs ---
    QString Host;
    int Port = 21;
    int TimeOut = 5000; // ms without an answer before a command fails
    QString UserID;
    QString Password;
    int64_t MaxBytes = 1024LL * 1024 * 1024;

    // --- Events (on the thread that made the client) ---
    std::function<void()> OnConnect;
    std::function<void()> OnConnectionFailed;
    std::function<void()> OnDisconnect;
    std::function<void(ftp::Cmd)> OnSuccess;
    std::function<void(ftp::Cmd)> OnFailure;
    // One name of a listing, as the server sent it.
    std::function<void(const QString&)> OnListItem;
    std::function<void(const QString&)> OnStatus;
    std::function<void(const QString&)> OnError;

    // --- Commands (queued; they return at once) ---
    // Logs in to Host; while connected, succeeds again at once.
    void Connect();
    void Disconnect();
    // An absolute folder, or one relative to the present one.
    void ChangeDir(const QString& folder);
    // The names of the present folder, one OnListItem each.
    void List();
    // 1: ASCII ("TYPE A"), 2: image ("TYPE I"); image at start.
    void Mode(int mode);
    // A file of the present folder into a local file, which is replaced
    // only by a whole download.
    void Download(const QString& remoteName, const QString& localFile);
    void Delete(const QString& remoteName);
    // Drops what is queued and stops the command under way (it fails).
    void Abort();

    // Lets this thread's events run until every queued command has run and
    // its events were delivered.
    void WaitIdle();

    [[nodiscard]] bool Connected() const { return connected_.load(); }
    [[nodiscard]] bool Busy() const;
    // The present folder as the client keeps it ("/" after connecting).
    [[nodiscard]] QString CurrentDir() const;
    // The last status and error texts.
    [[nodiscard]] QString LastStatus() const { return lastStatus_; }
    [[nodiscard]] QString LastError() const { return lastError_; }

private:
    struct Worker;
    void post(std::function<void()> command);
    void deliver(std::function<void()> event);
    // A command's end as its events: the failure with its text, or the success.
    void finish(ftp::Cmd cmd, const QString& why);

    std::unique_ptr<Worker> worker_;
    std::atomic<bool> connected_ { false };
    QString lastStatus_;
    QString lastError_;
};
