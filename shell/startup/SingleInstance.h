#pragma once
// The single-instance rule. The program holds a lock named after its
// executable's file name for its whole run; a second start finds it held,
// asks the first instance to bring its "KYR Controller" window forward and
// ends. A lock left by an instance that died is free again and is taken over.
// The lock is an advisory file lock, which the system drops with its holder,
// in the program root (the user's runtime folder when the root takes no
// file), removed again at the end of the run; the holder answers the request
// to come forward on a local socket in the abstract namespace, which leaves
// no file behind either. Both names carry KYR_SHM_PREFIX, as the shared
// blocks do, so that parallel test runs do not meet.

#include <functional>
#include <memory>
#include <optional>

#include <QString>

class QLocalServer;

enum class TInstanceCheck {
    FirstInstance, // the lock is ours: start
    OtherRaised, // a running instance was asked to come forward: end at once
    LockFailed, // the lock cannot be made: "Cannot start the program"
};

class TInstanceLock
{
public:
    // name: the executable's file name without its folder; folder: where the
    // lock file lives. Unless given, the program root, or the user's runtime
    // folder ($XDG_RUNTIME_DIR) when no file can be made in the root.
    explicit TInstanceLock(const QString& name, const QString& folder = {});
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Checks for a running instance and takes the lock when there is none.
    // onRaise runs on this thread's event loop whenever a later start asks
    // this instance to come forward.
    [[nodiscard]] TInstanceCheck Acquire(std::function<void()> onRaise);
    // Gives the lock back and removes its file; the destructor does it too.
    void Release();

    [[nodiscard]] bool Held() const { return fd_ >= 0; }
    [[nodiscard]] QString LockFileName() const { return lockFile_; }
    [[nodiscard]] QString ServerName() const { return serverName_; }

    // How long a second start waits for the holder to answer, in real
    // milliseconds. The holder answers as soon as it has the lock, so this
    // only runs out when the holder hangs.
    static constexpr int kAnswerTimeoutMs = 10000;

private:
    // The check in one folder; nothing when no lock file can be made there.
    [[nodiscard]] std::optional<TInstanceCheck> acquireIn(const QString& folder);
    [[nodiscard]] bool askHolderToRaise() const;
    QString name_;
    QString folder_;
    QString lockFile_;
    QString serverName_;
    int fd_ = -1;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onRaise_;
};

// The name of the running executable without its folder.
[[nodiscard]] QString ExecutableFileName();
