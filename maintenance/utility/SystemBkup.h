#pragma once
// The system backup: the setting files and tables of this PC's common data
// location and the real-time controller's folders (over FTP) copied into a
// folder the service engineer chooses, with a log "Bkup.txt" of the run.
// What is copied follows the rules file "SystemBkup.ini", which is written
// afresh every time the engine is given it. There is no restore: the copy is
// for a person to put back by hand.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/vcl/Forms.h"

class FtpClient;
class TButton;
class TEdit;
class TGroupBox;
class TKyrBtn;

// Lists the files of a folder that match accepted patterns (names compared
// without case), optionally descending into sub-folders.
class TDirScan
{
public:
    [[nodiscard]] int Levels() const { return levels_; }
    // Clamped to 2..15.
    void SetLevels(int levels);
    QStringList AcceptedFiles;
    bool RecursiveScan = false;
    // The events receive full paths instead of names.
    bool AbsolutePass = false;
    // A file that matches; setting skip leaves it out of OnFileAdded.
    std::function<void(const QString& file, bool& skip)> OnFileFound;
    std::function<void(const QString& file)> OnFileAdded;
    std::function<void(const QString& folder, bool& skip)> OnDirFound;
    std::function<void(const QString& folder)> OnDirAdded;
    void Scan(const QString& folder);

private:
    void scan(const QString& folder, int level);
    int levels_ = 15;
};

namespace systembkup
{
// A rule's pattern against a file name, without regard to case: no "*":
// equal; "*" first: longer than the rest and ending with it; "*" at position
// p > 1: longer than p - 1 characters and beginning with what precedes it;
// "*" alone: any name.
[[nodiscard]] bool MatchPattern(const QString& pattern, const QString& name);
// "$0010000A" -> 0x0010000A; 0 for anything else.
[[nodiscard]] uint32_t ReadMask(const QString& text);
// The controller's FTP account: user from "OS9Ftp.ini" ([FTP] User, default
// "super") in the common data location, password the first line of
// "OS9Ftp.pwd" beside it while only its owner can read it (default "wqzj").
void ControllerFtpLogin(QString& user, QString& password);
} // namespace systembkup

class TSystemBkup
{
public:
    TSystemBkup();
    ~TSystemBkup();

    // The controller's address, with port 21, a 5000 ms time-out and the
    // controller's user and password (settings, see FtpUserSettingsFile).
    void SetHost(const QString& address);
    void SetRemoteRoot(const QString& root);
    void SetLocalRoot(const QString& root);
    // Deletes the rules file in the local root, writes the default rules and reads them.
    void SetIniFile(const QString& name);
    void WriteDefaultIni();
    void LoadIni();

    // False when the destination cannot be made or is too small. A run in
    // which a copy or a download failed ends as failed: it is logged, the
    // operator is told what was not backed up, and LastRunFailed() says so.
    bool Backup(const QString& destination, uint32_t selectionMask);
    [[nodiscard]] bool LastRunFailed() const { return !failures_.isEmpty(); }
    // What the last run failed to back up, in order.
    [[nodiscard]] const QStringList& Failures() const { return failures_; }
    // KiB counted (pass 0) or copied (pass 1); -9999 after an abort.
    int64_t ProcessSection(int pass, uint32_t selectionMask, const QStringList& section, const QString& destination);

    [[nodiscard]] QString GetSourcePath(uint32_t mask) const;
    [[nodiscard]] QString GetDestSubPath(uint32_t mask);

    // Set by the dialog's Abort; tested after each local and before each remote file.
    bool Abort = false;
    [[nodiscard]] const QStringList& Log() const { return log_; }
    [[nodiscard]] const QStringList& SectionNames() const { return sectionNames_; }
    [[nodiscard]] const QStringList& SourceDirs() const { return sourceDirs_; }
    [[nodiscard]] QString IniFileName() const { return iniFile_; }
    [[nodiscard]] QString LocalRoot() const { return localRoot_; }
    [[nodiscard]] QString RemoteRoot() const { return remoteRoot_; }
    [[nodiscard]] FtpClient& Ftp() { return *ftp_; }
    // The free space of a folder's disk in KiB (-1: unknown); replaceable
    // so that a full disk can be shown without filling one.
    std::function<int64_t(const QString& folder)> FreeSpaceKiB;
    // Each log line as it is added (the dialog's tests watch a run through it).
    std::function<void(const QString& line)> OnLog;

    // "OS9Ftp.ini" in the common data location: [FTP] User; the password is the
    // first line of "OS9Ftp.pwd" beside it when only its owner can read it.
    [[nodiscard]] static QString FtpUserSettingsFile();

private:
    void log(const QString& line);
    bool connect();
    bool copyLocal(const QString& source, const QString& destination);
    [[nodiscard]] std::vector<std::pair<QString, uint32_t>> matchingFolders(uint32_t mask) const;

    std::unique_ptr<FtpClient> ftp_;
    QStringList sectionNames_;
    std::vector<QStringList> sections_;
    QStringList foundNames_;
    QStringList sourceDirs_;
    QString iniFile_;
    QString localRoot_;
    QString remoteRoot_;
    QStringList log_;
    QStringList failures_;
    bool ftpFailed_ = false; // an FTP command failed since this was cleared
};

class TFormBkup : public TForm
{
    Q_OBJECT
public:
    explicit TFormBkup(QWidget* parent = nullptr);
    ~TFormBkup() override;

    TGroupBox* KyrGBdest;
    TEdit* EditDestDir;
    TButton* BtnBrowse;
    TKyrBtn* KyrBtnStartBkup;
    TButton* BtnAbort;
    TKyrBtn* KyrBtnClose;
    std::unique_ptr<TSystemBkup> SystemBkup;
    // Set by the maintenance window: gives it and the main window back.
    std::function<void()> CloseCallback;

    void BtnBrowseClick(QObject* Sender);
    // Whether a typed character may go into the destination edit.
    [[nodiscard]] static bool AcceptsDestChar(QChar c);
    void KyrBtnStartBkupClick(QObject* Sender);
    void BtnAbortClick(QObject* Sender);
    void KyrBtnCloseClick(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    [[nodiscard]] bool Running() const { return running_; }

private:
    void runEnded();
    bool running_ = false;
    bool closeAfterRun_ = false;
};

extern TFormBkup* FormBkup;
