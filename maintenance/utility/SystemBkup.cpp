/*
 * Backs up local files and files fetched by FTP from the controller into one destination folder,
 * following rules in an ini file. Each rule pairs a file pattern with a bit mask; the mask picks
 * the side, the source folder and the destination subfolder. Backup goes through the sections
 * twice, first to add up local sizes and then to copy, and gathers failures for one report at the
 * end. SetLocalRoot must come before SetIniFile, which builds its path from that root. The form
 * runs the backup inside a button click, and the message pumping in the copy loops is what lets
 * the Abort button work.
 */
#include "maintenance/utility/SystemBkup.h"

#include <algorithm>
#include <filesystem>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStorageInfo>

#include "foundation/config/HomeFolder.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/db/Database.h"
#include "platform/ftp/FtpClient.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/StdCtrls.h"

Q_LOGGING_CATEGORY(lcBackup, "kyr.maintenance.backup")

TFormBkup* FormBkup = nullptr;

// --- TDirScan ---

void TDirScan::SetLevels(int levels) { levels_ = std::clamp(levels, 2, 15); }

void TDirScan::Scan(const QString& folder) { scan(folder, 1); }

void TDirScan::scan(const QString& folder, int level)
{
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : files) {
        // An empty pattern list accepts each file. Patterns are tested on files only, so folders
        // are entered whatever their names.
        bool accepted = AcceptedFiles.isEmpty();
        for (const QString& pattern : AcceptedFiles)
            accepted = accepted || systembkup::MatchPattern(pattern, f.fileName());
        if (!accepted)
            continue;
        const QString passed = AbsolutePass ? f.absoluteFilePath() : f.fileName();
        // The handler gets this by reference; setting it keeps the file from OnFileAdded.
        bool skip = false;
        if (OnFileFound)
            OnFileFound(passed, skip);
        if (!skip && OnFileAdded)
            OnFileAdded(passed);
    }
    // The starting folder is level 1, so with levels_ at 2 its direct subfolders are scanned and
    // nothing below them.
    if (!RecursiveScan || level >= levels_)
        return;
    for (const QFileInfo& d : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        const QString passed = AbsolutePass ? d.absoluteFilePath() : d.fileName();
        bool skip = false;
        if (OnDirFound)
            OnDirFound(passed, skip);
        // Skipping a folder leaves out its whole subtree, not just its OnDirAdded call.
        if (skip)
            continue;
        if (OnDirAdded)
            OnDirAdded(passed);
        // The absolute path is used whatever AbsolutePass says, because a bare name would be
        // looked up from the working directory.
        scan(d.absoluteFilePath(), level + 1);
    }
}

// --- Rules ---

namespace systembkup
{

// Compares without regard to case. The star may stand first, for an ending, or later, for a
// beginning; without one the whole name must be equal.
bool MatchPattern(const QString& pattern, const QString& name)
{
    const int star = pattern.indexOf(QLatin1Char('*'));
    if (star < 0)
        return pattern.compare(name, Qt::CaseInsensitive) == 0;
    if (pattern.size() == 1)
        return true;
    if (star == 0) {
        const QString tail = pattern.mid(1);
        // The star must stand for at least one character: "*.ini" takes "a.ini" but not a file
        // named just ".ini".
        return name.size() > tail.size() && name.endsWith(tail, Qt::CaseInsensitive);
    }
    // "*" at the p-th character (from 1): the name is longer than p and
    // begins with the p - 1 characters before it.
    const int p = star + 1;
    // For "Ap*" star is 2 and p is 3, so "Ap12" matches while "Ap1", with three characters, does
    // not.
    return name.size() > p && name.startsWith(pattern.left(star), Qt::CaseInsensitive);
}

// Reads "$00100008" as hexadecimal 0x00100008. Text without the "$", with a bad digit or too large
// for 32 bits gives 0. A rule with mask 0 counts as local and matches no source folder, so it
// reads the local root itself.
uint32_t ReadMask(const QString& text)
{
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1Char('$')))
        return 0;
    bool ok = false;
    const uint32_t v = t.mid(1).toUInt(&ok, 16);
    return ok ? v : 0;
}

// The controller's FTP user; its password is kept apart, in "OS9Ftp.pwd".
const settings::File kOs9FtpFile {
    "OS9Ftp.ini",
    "TSystemBkup",
    false,
    {
        { "FTP", "User", settings::Type::Text, "super" },
    },
};
const settings::Declare kDeclareOs9FtpFile(kOs9FtpFile);

void ControllerFtpLogin(QString& user, QString& password)
{
    const IniFile ini(TSystemBkup::FtpUserSettingsFile());
    user = ReadTextSetting(ini, kOs9FtpFile, QStringLiteral("FTP"), QStringLiteral("User"));
    // The controller's own account: its password is a setting kept out of
    // the readable settings file, in a file only its owner can read.
    password = QStringLiteral("wqzj");
    QFile pwd(JoinPath(KyrHomeFolder(), QStringLiteral("OS9Ftp.pwd")));
    if (!pwd.exists())
        return;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if ((pwd.permissions() & others) != 0)
        qCWarning(lcBackup) << "the controller password file" << pwd.fileName() << "can be read by others and is not used";
    else if (pwd.open(QIODevice::ReadOnly))
        password = QString::fromUtf8(pwd.readLine(4096)).trimmed();
}

} // namespace systembkup

namespace
{
constexpr int kMaxSections = 5;
constexpr int kMaxSourceDirs = 20;
// 3 MiB that must stay free on the destination after the local files are counted.
constexpr int64_t kReserveKiB = 3072;
// Negative, so it can share ProcessSection's return value with sizes, which are 0 or more.
constexpr int64_t kAborted = -9999;
const QString kConnectFail = QStringLiteral("Cannot Connect To OS9  !!!");

struct Rule {
    const char* pattern;
    const char* mask;
};
struct DefaultSection {
    const char* name;
    std::vector<Rule> rules;
};

// Order matters within a section: the first rule that takes a file wins, so named files stand
// before "*.ini" and "*". Bit 0 of a mask marks the controller's side, and the low bits are
// matched against the "SourceDir" entries to find the folder.
const std::vector<DefaultSection>& defaultRules()
{
    static const std::vector<DefaultSection> rules {
        { "AllFiles",
            { { "IonSource.ini", "$00100000" }, { "IonGunExchange*", "$00100008" }, { "*.ion", "$00100400" },
                { "Option.ini", "$00200000" }, { "StageLimit.ini", "$00080000" }, { "StageCorrection.ini", "$00080000" },
                { "KYRInitData.ini", "$00080000" }, { "Hard3Const.txt", "$00010000" },
                { "Hard3Const2.txt", "$00010000" }, { "*.ini", "$10000000" }, { "Ap*", "$00400008" },
                { "*", "$10000008" } } },
        { "AllFiles0",
            { { "Memory.ion", "$00100021" }, { "levKyrC.ion", "$00100021" }, { "memKyrC.ion", "$00100021" },
                { "mngKyrC.ion", "$00100021" }, { "monKyrA.ion", "$00020021" }, { "*", "$10000041" } } },
        { "AllFiles1", { { "*", "$10000081" } } },
        { "AllFiles2", { { "*", "$10000101" } } },
        { "AllFiles3", { { "*", "$10000201" } } },
        { "SourceDir",
            { { "dbase", "$00000008" }, { "KyrCion", "$00000400" }, { "ionlog", "$00000021" }, { "HARD", "$00000041" },
                { "MANAGER", "$00000081" }, { "STAGE", "$00000101" }, { "STAGE2", "$00000201" } } },
    };
    return rules;
}

// A rule line reads "pattern=mask". The pattern is what stands before the first "=", and maskOf
// reads all that follows it.
QString patternOf(const QString& line) { return line.section(QLatin1Char('='), 0, 0).trimmed(); }
uint32_t maskOf(const QString& line) { return systembkup::ReadMask(line.section(QLatin1Char('='), 1)); }
} // namespace

// --- TSystemBkup ---

TSystemBkup::TSystemBkup()
    : ftp_(std::make_unique<FtpClient>())
{
    // Kept as a replaceable function. The -1 for an unknown volume makes Backup refuse the
    // destination.
    FreeSpaceKiB = [](const QString& folder) -> int64_t {
        const QStorageInfo info(folder);
        return info.isValid() ? info.bytesAvailable() / 1024 : -1;
    };
    FtpClient& f = *ftp_;
    // Sets mode 2 on each connection; ProcessSection changes to mode 1 only for a listing and then
    // returns to 2.
    f.OnConnect = [this] { ftp_->Mode(2); };
    f.OnSuccess = [this](ftp::Cmd c) { log(ftp::CmdName(c) + QStringLiteral(" success")); };
    f.OnFailure = [this](ftp::Cmd c) {
        // The flag stays set until ProcessSection clears it, so one check after WaitIdle covers a
        // whole group of queued commands.
        ftpFailed_ = true;
        log(QStringLiteral("------> ") + ftp::CmdName(c) + QStringLiteral(" failure"));
    };
    f.OnStatus = [this](const QString& s) { log(s); };
    f.OnError = [this](const QString& s) { log(s); };
    f.OnConnectionFailed = [this] {
        ftpFailed_ = true;
        log(QStringLiteral("Connection Failed"));
    };
    f.OnListItem = [this](const QString& name) {
        // Only names of files in the folder listed: anything else could
        // write or fetch outside the destination.
        if (ftp::IsPlainFileName(name))
            foundNames_ << name;
        else
            qCWarning(lcBackup) << "listed name skipped:" << name;
    };
}

TSystemBkup::~TSystemBkup() = default;

QString TSystemBkup::FtpUserSettingsFile() { return JoinPath(KyrHomeFolder(), QStringLiteral("OS9Ftp.ini")); }

// Reads the login anew on each call, so a changed user setting takes effect the next time the host
// is set.
void TSystemBkup::SetHost(const QString& address)
{
    FtpClient& f = *ftp_;
    f.Host = address;
    f.Port = 21;
    f.TimeOut = 5000;
    systembkup::ControllerFtpLogin(f.UserID, f.Password);
}

void TSystemBkup::SetRemoteRoot(const QString& root)
{
    remoteRoot_ = root;
    if (!remoteRoot_.endsWith(QLatin1Char('/')))
        remoteRoot_ += QLatin1Char('/');
}

void TSystemBkup::SetLocalRoot(const QString& root)
{
    localRoot_ = MapWindowsPath(root);
    // The closing slash is needed because the ini file's name is appended directly to this root.
    if (!localRoot_.endsWith(QLatin1Char('/')))
        localRoot_ += QLatin1Char('/');
}

// Deletes any rules file of this name and writes the defaults before loading, so edits made to the
// file do not outlast this call.
void TSystemBkup::SetIniFile(const QString& name)
{
    iniFile_ = name;
    QFile::remove(ResolvePath(localRoot_ + name));
    WriteDefaultIni();
    LoadIni();
}

void TSystemBkup::WriteDefaultIni()
{
    std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> sections;
    std::vector<std::pair<QString, QString>> names;
    // "SourceDir" is written as a section but not listed by name, since its lines map mask bits to
    // folders and must not be processed as file rules.
    for (const DefaultSection& s : defaultRules())
        if (QLatin1String(s.name) != QLatin1String("SourceDir"))
            names.emplace_back(QString::fromLatin1(s.name), QStringLiteral("1"));
    sections.emplace_back(QStringLiteral("BkupSectionNames"), names);
    for (const DefaultSection& s : defaultRules()) {
        std::vector<std::pair<QString, QString>> rules;
        for (const Rule& r : s.rules)
            rules.emplace_back(QString::fromLatin1(r.pattern), QString::fromLatin1(r.mask));
        sections.emplace_back(QString::fromLatin1(s.name), rules);
    }
    IniFile ini(ResolvePath(localRoot_ + iniFile_));
    if (!ini.WriteSections(sections))
        MessageDlg(QStringLiteral("Cannot write the backup rules %1.").arg(ini.FileName()), TMsgDlgType::mtError, mbOK);
}

void TSystemBkup::LoadIni()
{
    const IniFile ini(ResolvePath(localRoot_ + iniFile_));
    // Sections past the limit are dropped; the five default names just fill it.
    sectionNames_ = ini.ReadSection(QStringLiteral("BkupSectionNames")).mid(0, kMaxSections);
    sections_.clear();
    // Keeps the order of the names, which is the order in which Backup works through the sections.
    for (const QString& name : sectionNames_)
        sections_.push_back(ini.ReadSectionValues(name));
    foundNames_.clear();
    sourceDirs_ = ini.ReadSectionValues(QStringLiteral("SourceDir")).mid(0, kMaxSourceDirs);
}

void TSystemBkup::log(const QString& line)
{
    log_ << line;
    if (OnLog)
        OnLog(line);
}

// Finds the source folders that share a bit with the mask, in "SourceDir" order. Both path
// builders use it, so a file's source and destination subfolders agree.
std::vector<std::pair<QString, uint32_t>> TSystemBkup::matchingFolders(uint32_t mask) const
{
    std::vector<std::pair<QString, uint32_t>> out;
    for (const QString& line : sourceDirs_) {
        // Bit 0 marks the controller's side in folder masks too. Left in, a rule such as $00100021
        // would match all the controller folders; with it cleared, "ionlog" becomes 0x20 and is
        // the only default match.
        const uint32_t folderMask = maskOf(line) & ~1u;
        if ((folderMask & mask) != 0)
            out.emplace_back(patternOf(line), folderMask);
    }
    return out;
}

// Joins the root for the rule's side with each matching folder. With remote root "/r/", mask
// $00100021 gives "/r/ionlog"; a mask that matches two folders nests the second in the first.
QString TSystemBkup::GetSourcePath(uint32_t mask) const
{
    QString path = (mask & 1u) != 0 ? remoteRoot_ : localRoot_;
    for (const auto& folder : matchingFolders(mask)) {
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += folder.first;
    }
    // Callers add their own slash before a file name. A root that is just "/" is kept.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Gives an empty string when no folder matches, which puts the files straight into the
// destination. It also logs each match, for instance "00100021 00000020".
QString TSystemBkup::GetDestSubPath(uint32_t mask)
{
    QStringList names;
    for (const auto& [name, folderMask] : matchingFolders(mask)) {
        log(QString::asprintf("%08X %08X", mask, folderMask));
        names << name;
    }
    return names.join(QLatin1Char('/'));
}

// Connect's outcome is read only after WaitIdle, once the client has finished its queued work.
bool TSystemBkup::connect()
{
    ftp_->Connect();
    ftp_->WaitIdle();
    return ftp_->Connected();
}

bool TSystemBkup::copyLocal(const QString& source, const QString& destination)
{
    // A table may be written while it is copied: take it through the
    // database, never its bytes in mid-change.
    if (IsDatabaseFile(source)) {
        QString why;
        const bool ok = SnapshotDatabaseFile(source, destination, &why);
        if (!ok)
            qCWarning(lcBackup) << why;
        return ok;
    }
    // A plain file: copied by the kernel beside its place and renamed over
    // the destination only once whole, so a full disk leaves no cut copy.
    const std::filesystem::path to = destination.toStdString();
    // The partial file sits in the destination's own folder, so the rename stays within one file
    // system and can replace an older copy in one step.
    std::filesystem::path partial = to;
    partial += ".bkup-part";
    std::error_code ec;
    std::filesystem::copy_file(source.toStdString(), partial, std::filesystem::copy_options::overwrite_existing, ec);
    // The rename reports through the same ec, so the block below handles a failed copy and a
    // failed rename alike.
    if (!ec)
        std::filesystem::rename(partial, to, ec);
    if (ec) {
        // A separate code for the cleanup, so that the warning still shows the error that stopped
        // the copy.
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        qCWarning(lcBackup) << "copy of" << source << "failed:" << QString::fromStdString(ec.message());
        return false;
    }
    return true;
}

// Pass 0 only measures and pass 1 copies; the result is the size of the local files in KiB, or
// kAborted. The handled list lives for one call, so it prevents repeats within a section but not
// between sections.
int64_t TSystemBkup::ProcessSection(int pass, uint32_t selectionMask, const QStringList& section, const QString& destination)
{
    QStringList handled;
    int64_t bytes = 0;
    // A rule's destination folder, made when missing (its mask lines logged).
    const auto destFolderOf = [&](uint32_t mask) {
        const QString sub = GetDestSubPath(mask);
        const QString folder = sub.isEmpty() ? destination : destination + QLatin1Char('/') + sub;
        // Runs in the measuring pass too, so the destination folders exist even when the capacity
        // check then stops the run.
        QDir().mkpath(folder);
        return folder;
    };
    for (const QString& line : section) {
        const QString pattern = patternOf(line);
        const uint32_t mask = maskOf(line);
        // A selection of 0 takes each rule; otherwise the rule must share at least one bit with
        // it.
        const bool excluded = selectionMask != 0 && (mask & selectionMask) == 0;
        if ((mask & 1u) == 0) {
            // The rule names "dbase"; the folder on the disk may be "DBase".
            const QString source = ResolvePath(GetSourcePath(mask));
            const QString destFolder = destFolderOf(mask);
            QStringList files;
            TDirScan scan;
            scan.AcceptedFiles = QStringList { pattern };
            // The names are collected before the first copy, so files that appear during copying
            // do not lengthen the loop. They are joined to source below, which needs bare names
            // here.
            scan.OnFileFound = [&files](const QString& f, bool&) { files << f; };
            scan.Scan(source);
            for (const QString& name : files) {
                const QString from = source + QLatin1Char('/') + name;
                const QString to = destFolder + QLatin1Char('/') + name;
                // An excluded file is not marked as handled, so a later rule may still take it.
                // With selection 0x10000000, "IonSource.ini" is passed over by its own rule and
                // then copied by "*.ini".
                if (excluded || handled.contains(from)) {
                    if (pass == 1)
                        log(QStringLiteral("x--Copy(ignored) ") + from + QStringLiteral(" to ") + to);
                } else {
                    handled << from;
                    if (pass == 1) {
                        log(QStringLiteral("o--Copy ") + from + QStringLiteral(" to ") + to);
                        if (!copyLocal(from, to)) {
                            log(QStringLiteral("-----> Copy fail"));
                            // A failed file does not stop the section; Backup reports the
                            // collected list at the end.
                            failures_ << from;
                        }
                    } else {
                        bytes += QFileInfo(from).size();
                    }
                }
                // Lets a click on Abort be delivered while this loop holds the thread. The flag is
                // therefore tested right after it, in both passes.
                ProcessMessages();
                if (Abort)
                    return kAborted;
            }
            continue;
        }
        // Controller files are left out of the measuring pass, so the total compared with the free
        // space covers local files only.
        if (pass != 1)
            continue;
        const QString folder = GetSourcePath(mask);
        const QString destFolder = destFolderOf(mask);
        if (!connect()) {
            MessageDlg(kConnectFail, TMsgDlgType::mtConfirmation, mbOK);
            log(QStringLiteral("Connect Fail"));
            failures_ << folder + QLatin1Char('/') + pattern;
            // Ends this section but not the run: 0 is not kAborted, so Backup goes on to the next
            // section and still reports the failure recorded above.
            return 0;
        }
        const QString remotePath = folder + QLatin1Char('/') + pattern;
        // The key holds the rule's pattern, star included, so this catches a repeated rule and
        // does not compare single files.
        if (excluded || handled.contains(remotePath)) {
            log(QStringLiteral("x--Copy OS9(ignored) ") + remotePath);
            continue;
        }
        handled << remotePath;
        QStringList names;
        if (pattern.contains(QLatin1Char('*'))) {
            // OnListItem fills this list while WaitIdle runs, so names from an earlier listing
            // must be cleared first.
            foundNames_.clear();
            ftpFailed_ = false;
            ftp_->ChangeDir(folder);
            ftp_->Mode(1);
            ftp_->List();
            // Queued after the listing and before the downloads, which are to run in mode 2 again.
            ftp_->Mode(2);
            ftp_->WaitIdle();
            names = foundNames_;
            // Records the failed listing as one entry; names that did arrive are still fetched
            // below.
            if (ftpFailed_)
                failures_ << remotePath;
        } else if (ftp::IsPlainFileName(pattern)) {
            names << pattern;
        }
        for (const QString& name : names) {
            log(QStringLiteral("o--OS9-B ") + folder + QLatin1Char('/') + name + QStringLiteral(" to ") + destFolder);
            if (Abort)
                return kAborted;
            // Cleared for each file, so that a failure is charged to the file that caused it.
            ftpFailed_ = false;
            ftp_->ChangeDir(folder);
            ftp_->Download(name, destFolder + QLatin1Char('/') + name);
            ftp_->WaitIdle();
            if (ftpFailed_)
                failures_ << folder + QLatin1Char('/') + name;
            ProcessMessages();
        }
    }
    // Rounds down once for the whole section: 2047 bytes count as 1 KiB.
    return bytes / 1024;
}

// False means the destination is unusable: empty, impossible to create, of unknown free space or
// too small. True does not mean that all was copied; a failed connection, an abort and failed
// files also return it, so that the form does not add its message about the directory.
bool TSystemBkup::Backup(const QString& destination, uint32_t selectionMask)
{
    // Clears an abort left from an earlier run, which would otherwise stop this one at its first
    // check.
    Abort = false;
    failures_.clear();
    if (!connect()) {
        MessageDlg(kConnectFail, TMsgDlgType::mtConfirmation, mbOK);
        return true;
    }
    QString dest = MapWindowsPath(destination.trimmed());
    // "/media/x//" becomes "/media/x", while a lone "/" is kept.
    while (dest.size() > 1 && (dest.endsWith(QLatin1Char('/')) || dest.endsWith(QLatin1Char('\\'))))
        dest.chop(1);
    if (dest.isEmpty() || !QDir().mkpath(dest))
        return false;
    const int64_t free = FreeSpaceKiB ? FreeSpaceKiB(dest) : -1;
    // A missing FreeSpaceKiB function also ends here, through the -1 above.
    if (free < 0)
        return false;
    const QString logFile = dest + QStringLiteral("/Bkup.txt");
    QFile::remove(logFile);
    // Drops the lines of the connection above as well as those of earlier runs, so the file starts
    // with the measuring pass.
    log_.clear();
    const auto saveLog = [this, &logFile] {
        QString why;
        if (!WriteFileAtomically(logFile, (log_.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(), &why))
            MessageDlg(QStringLiteral("Cannot write the backup log %1: %2").arg(logFile, why), TMsgDlgType::mtError, mbOK);
    };
    // An aborted run leaves what it did so far on record.
    const auto aborted = [this, &saveLog] {
        log(QStringLiteral("-----> Backup aborted"));
        // Saved after the closing line is logged, since saveLog writes log_ as it stands at that
        // moment.
        saveLog();
        return true;
    };
    int64_t total = 0;
    for (size_t i = 0; i < sections_.size(); ++i) {
        const int64_t n = ProcessSection(0, selectionMask, sections_[i], dest);
        if (n == kAborted)
            return aborted();
        total += n;
    }
    // With 10000 KiB free the limit is 6928 KiB: a total of 6928 goes ahead and 6929 is refused.
    // Nothing has been copied at this point.
    if (free - kReserveKiB < total) {
        MessageDlg(QStringLiteral("Not enough disk capacity. "), TMsgDlgType::mtInformation, mbOK);
        return false;
    }
    for (size_t i = 0; i < sections_.size(); ++i)
        if (ProcessSection(1, selectionMask, sections_[i], dest) == kAborted)
            return aborted();
    if (!failures_.isEmpty()) {
        // The run ends as failed where the operator is, not only in the log.
        log(QStringLiteral("-----> Backup failed: %1 not backed up").arg(failures_.size()));
        saveLog();
        constexpr int kListed = 10;
        QStringList shown = failures_.mid(0, kListed);
        // Keeps the dialog short: 12 failures show ten paths and "... and 2 more".
        if (failures_.size() > kListed)
            shown << QStringLiteral("... and %1 more").arg(failures_.size() - kListed);
        MessageDlg(QStringLiteral("Backup failed. Not backed up:\n%1\nSee %2.").arg(shown.join(QLatin1Char('\n')), logFile),
            TMsgDlgType::mtError, mbOK);
        return true;
    }
    saveLog();
    return true;
}

// --- TFormBkup ---

TFormBkup::TFormBkup(QWidget* parent)
    : TForm(parent)
    , SystemBkup(std::make_unique<TSystemBkup>())
{
    setObjectName(QStringLiteral("FormBkup"));
    setWindowTitle(QStringLiteral("BackUp"));
    setFixedSize(776, 250);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    KyrGBdest = new TGroupBox(this);
    KyrGBdest->setObjectName(QStringLiteral("KyrGBdest"));
    KyrGBdest->setTitle(QStringLiteral("Destination Directory"));
    KyrGBdest->setGeometry(16, 16, 744, 80);
    EditDestDir = new TEdit(KyrGBdest);
    EditDestDir->setObjectName(QStringLiteral("EditDestDir"));
    EditDestDir->setGeometry(16, 32, 600, 28);
    // Setting the key to 0 discards the character. The folder picked with the Select button is put
    // in by setText instead.
    SetOnKeyPress(EditDestDir, [](char& key) {
        if (!AcceptsDestChar(QChar::fromLatin1(key)))
            key = 0;
    });
    BtnBrowse = new TButton(QStringLiteral("Select"), KyrGBdest);
    BtnBrowse->setObjectName(QStringLiteral("BtnBrowse"));
    BtnBrowse->setGeometry(632, 30, 96, 32);
    BtnBrowse->OnClick = [this](QObject* s) { BtnBrowseClick(s); };
    KyrBtnStartBkup = new TKyrBtn(this);
    KyrBtnStartBkup->setObjectName(QStringLiteral("KyrBtnStartBkup"));
    KyrBtnStartBkup->setText(QStringLiteral("Start Buckup"));
    KyrBtnStartBkup->setGeometry(16, 128, 160, 60);
    KyrBtnStartBkup->setGroupIndex(1);
    KyrBtnStartBkup->setAllowAllUp(true);
    KyrBtnStartBkup->OnClick = [this](QObject* s) { KyrBtnStartBkupClick(s); };
    BtnAbort = new TButton(QStringLiteral("Abort"), this);
    BtnAbort->setObjectName(QStringLiteral("BtnAbort"));
    BtnAbort->setGeometry(200, 140, 120, 36);
    // Usable only during a run; the start handler enables it and runEnded disables it again.
    BtnAbort->setEnabled(false);
    BtnAbort->OnClick = [this](QObject* s) { BtnAbortClick(s); };
    KyrBtnClose = new TKyrBtn(this);
    KyrBtnClose->setObjectName(QStringLiteral("KyrBtnClose"));
    KyrBtnClose->setText(QStringLiteral("Close"));
    KyrBtnClose->setGeometry(600, 128, 160, 60);
    KyrBtnClose->OnClick = [this](QObject* s) { KyrBtnCloseClick(s); };
}

TFormBkup::~TFormBkup() = default;

bool TFormBkup::AcceptsDestChar(QChar c)
{
    // Path characters only: no blank, no quoting, nothing a shell or the
    // file system would read otherwise. "/" is this system's separator.
    const char16_t u = c.unicode();
    // Code 8 is backspace, which must pass or typed text could not be corrected.
    return u == 8 || u == '-' || u == '.' || (u >= '0' && u <= '9') || u == ':' || (u >= 'A' && u <= 'Z')
        || u == '\\' || u == '_' || (u >= 'a' && u <= 'z') || u == '~' || u == '/';
}

void TFormBkup::BtnBrowseClick(QObject*)
{
    TBrowseForFolder browse;
    browse.Name = QStringLiteral("BrowseForFolder");
    if (browse.Execute(this))
        EditDestDir->setText(browse.FolderName());
}

void TFormBkup::KyrBtnStartBkupClick(QObject*)
{
    // Backup pumps messages, so a click can arrive while an earlier one is still on the stack;
    // this stops a second run from starting inside the first.
    if (running_)
        return;
    running_ = true;
    closeAfterRun_ = false;
    KyrBtnStartBkup->setDown(true);
    KyrBtnStartBkup->StartBlink();
    // The Abort button stands outside these controls because it must stay usable. Disabling the
    // Close button also tells FormClose that a run is going on.
    for (QWidget* w : { static_cast<QWidget*>(KyrGBdest), static_cast<QWidget*>(KyrBtnStartBkup),
             static_cast<QWidget*>(KyrBtnClose) })
        w->setEnabled(false);
    BtnAbort->setEnabled(true);
    // Blocks until the run is over. The selection of 0 takes the rules of each section.
    if (!SystemBkup->Backup(EditDestDir->text(), 0))
        MessageDlg(QStringLiteral("Make sure the directory pass and try again."), TMsgDlgType::mtInformation, mbOK);
    runEnded();
}

void TFormBkup::runEnded()
{
    for (QWidget* w : { static_cast<QWidget*>(KyrGBdest), static_cast<QWidget*>(KyrBtnStartBkup),
             static_cast<QWidget*>(KyrBtnClose) })
        w->setEnabled(true);
    BtnAbort->setEnabled(false);
    KyrBtnStartBkup->StopBlink();
    KyrBtnStartBkup->setDown(false);
    // Cleared before the callback, so that whatever it does finds the form idle.
    running_ = false;
    // An abort hands the windows back only once the run has stopped.
    if (closeAfterRun_ && CloseCallback)
        CloseCallback();
    closeAfterRun_ = false;
}

// During a run this is called from within Backup's message pumping, so the copy loop waits until
// the question is answered. Cancel leaves the run untouched.
void TFormBkup::BtnAbortClick(QObject*)
{
    if (MessageDlg(QStringLiteral("Really abort backup ?"), TMsgDlgType::mtInformation, mbOK | mbCancel) != mrOk)
        return;
    SystemBkup->Abort = true;
    // The windows cannot be handed back yet, because Backup is still on the stack; runEnded makes
    // the callback once it has returned.
    if (running_)
        closeAfterRun_ = true;
    else if (CloseCallback)
        CloseCallback();
}

void TFormBkup::KyrBtnCloseClick(QObject*)
{
    hide();
    if (CloseCallback)
        CloseCallback();
}

void TFormBkup::FormClose(QObject*, TCloseAction& Action)
{
    // A disabled Close button means a run is in progress, and caNone keeps the window open so that
    // Backup does not lose its form.
    if (!KyrBtnClose->isEnabled()) {
        Action = TCloseAction::caNone;
        return;
    }
    if (CloseCallback)
        CloseCallback();
}
