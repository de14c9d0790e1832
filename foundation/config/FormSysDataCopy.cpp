/*
 * Copies a folder tree to a new place while a small modal window shows the progress, and reports
 * the outcome through the modal result. The caller fills in the paths, or RestartOnly, after
 * FormCreate, which clears them, and before the window shows. FormShow arms a timer, whose single
 * tick runs RunCopy; that checks the paths and hands over to CopyFolderTree. Both collect failures
 * in FailedFiles, from which CopySucceeded and finally the OK button's result are derived.
 */
#include "foundation/config/FormSysDataCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"

Q_LOGGING_CATEGORY(lcSysDataCopy, "kyr.foundation.sysdatacopy")

TFormSysDataCopy* FormSysDataCopy = nullptr;

namespace
{

// Caps the names shown in the message box, so that a large failure does not make it taller than
// the screen; the log still gets them all.
constexpr int kListedFailures = 20;

// Gives both folders one comparable form, absolute and without "..", doubled separators or a
// trailing slash: "/data/a/../b/" becomes "/data/b". The prefix test in RunCopy depends on this.
QString absoluteFolder(const QString& path)
{
    return QDir::cleanPath(QDir(ResolvePath(path)).absolutePath());
}

// Replaces the target only once the whole file has been copied beside it.
bool copyFile(const QString& source, const QString& target)
{
    const QString temp = target + QStringLiteral(".copying");
    // QFile::copy does not overwrite, so a leftover from an interrupted run would make the copy
    // fail.
    QFile::remove(temp);
    if (!QFile::copy(source, temp))
        return false;
    // QFile::rename does not replace an existing file either, so the old target has to go first.
    // If it cannot be removed, it stays as it was and only the temporary file is dropped.
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        QFile::remove(temp);
        return false;
    }
    if (!QFile::rename(temp, target)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

} // namespace

TFormSysDataCopy::TFormSysDataCopy(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormSysDataCopy"));
    setWindowTitle(QStringLiteral("Copying System Data"));
    setNoBorderIcons();
    setStayOnTop(true);
    resize(541, 155);
    setColor(0x400000); // red 0, green 0, blue 64
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    setFont(f);

    KyrLabelMessage = new TKyrLabel(this);
    KyrLabelMessage->setObjectName(QStringLiteral("KyrLabelMessage"));
    KyrLabelMessage->setTransparent(true);
    KyrLabelMessage->move(24, 16);
    KyrLabelCopyFileTitle = new TKyrLabel(this);
    KyrLabelCopyFileTitle->setObjectName(QStringLiteral("KyrLabelCopyFileTitle"));
    KyrLabelCopyFileTitle->setTransparent(true);
    KyrLabelCopyFileTitle->move(24, 56);
    KyrLabelFileName = new TLabel(this);
    KyrLabelFileName->setObjectName(QStringLiteral("KyrLabelFileName"));
    KyrLabelFileName->setTransparent(true);
    KyrLabelFileName->move(140, 56);
    KyrBtnOK = new TKyrBtn(this);
    KyrBtnOK->setObjectName(QStringLiteral("KyrBtnOK"));
    KyrBtnOK->setCaption(QStringLiteral("OK"));
    KyrBtnOK->setButtonWidth(TKYRButtonWidth::W120);
    KyrBtnOK->move(210, 100);
    KyrBtnOK->setVisible(false);
    KyrBtnOK->OnClick = [this](QObject* s) { KyrBtnOKClick(s); };
    TimeCopyStart = new TTimer(this);
    TimeCopyStart->setObjectName(QStringLiteral("TimeCopyStart"));
    TimeCopyStart->setEnabled(false);
    TimeCopyStart->setInterval(1000);
    TimeCopyStart->OnTimer = [this] { TimeCopyStartTimer(); };
}

void TFormSysDataCopy::FormCreate(QObject*)
{
    RestartOnly = false;
    CopySucceeded = false;
    SourcePath.clear();
    TargetPath.clear();
}

void TFormSysDataCopy::FormShow(QObject*)
{
    // Clears the result of an earlier showing before the window is used again.
    setModalResult(mrNone);
    // Nothing is copied in this mode. CopySucceeded is set so that OK ends the window with mrOk.
    if (RestartOnly) {
        KyrBtnOK->setVisible(true);
        CopySucceeded = true;
        return;
    }
    CopySucceeded = false;
    KyrBtnOK->setVisible(false);
    KyrLabelMessage->setCaption(QStringLiteral("Copying... System Data,  Please Wait. "));
    KyrLabelMessage->setFontColor(clYellow);
    KyrLabelCopyFileTitle->setCaption(QStringLiteral("Copy File: "));
    KyrLabelCopyFileTitle->setFontColor(clYellow);
    KyrLabelFileName->setVisible(true);
    KyrLabelFileName->setCaption(QStringLiteral("File Name "));
    KyrLabelFileName->setFontColor(clLime);
    // The copy occupies the GUI thread, so it is started from the timer, after the window has had
    // time to appear.
    TimeCopyStart->setEnabled(true);
}

void TFormSysDataCopy::TimeCopyStartTimer()
{
    // Must come before RunCopy: the copy processes messages between files, and a timer still
    // running would start a second copy inside the first.
    TimeCopyStart->setEnabled(false);
    RunCopy();
}

void TFormSysDataCopy::RunCopy()
{
    FailedFiles.clear();
    const QString source = absoluteFolder(SourcePath);
    const QString target = absoluteFolder(TargetPath);
    QString refusal;
    // SourcePath itself is tested for emptiness, since QDir takes an empty path as the current
    // folder and the resolved path could then look valid.
    if (SourcePath.trimmed().isEmpty() || !QFileInfo(source).isDir())
        refusal = QStringLiteral("The current common data location \"%1\" does not exist.").arg(SourcePath);
    else if (target == source || target.startsWith(source + QLatin1Char('/')))
        refusal = QStringLiteral(
            "The new common data location \"%1\" lies inside the current one \"%2\"; nothing was copied.")
                      .arg(TargetPath, SourcePath);
    else if (!QDir().mkpath(target))
        FailedFiles << source;
    else
        CopyFolderTree(source, target);

    CopySucceeded = refusal.isEmpty() && FailedFiles.isEmpty();
    // OK stays hidden until this point, so the operator cannot confirm a copy that is still
    // running.
    KyrBtnOK->setVisible(true);
    KyrLabelFileName->setVisible(false);
    if (CopySucceeded) {
        KyrLabelMessage->setCaption(QStringLiteral("Completed ! "));
        KyrLabelMessage->setFontColor(clLime);
    } else {
        KyrLabelMessage->setCaption(QStringLiteral("Error Occured ! "));
        KyrLabelMessage->setFontColor(clRed);
    }
    KyrLabelCopyFileTitle->setCaption(QStringLiteral("Please Restart KYR Application. "));
    KyrLabelCopyFileTitle->setFontColor(clYellow);

    if (!refusal.isEmpty()) {
        qCWarning(lcSysDataCopy) << refusal;
        MessageDlgPos(refusal, TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
    } else if (!FailedFiles.isEmpty()) {
        for (const QString& f : FailedFiles)
            qCWarning(lcSysDataCopy) << "not copied:" << f;
        // With 23 failures the box names the first 20 and ends with "... and 3 more".
        QStringList shown = FailedFiles.mid(0, kListedFailures);
        if (FailedFiles.size() > kListedFailures)
            shown << QStringLiteral("... and %1 more").arg(FailedFiles.size() - kListedFailures);
        // The path and the list go into one arg call, which fills both places in a single pass; a
        // "%3" within a path is therefore not taken for a placeholder.
        MessageDlgPos(QStringLiteral("%1 file(s) could not be copied; the common data location stays \"%2\".\n%3")
                          .arg(FailedFiles.size())
                          .arg(SourcePath, shown.join(QLatin1Char('\n'))),
            TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
    }
}

bool TFormSysDataCopy::CopyFolderTree(const QString& source, const QString& target)
{
    // FailedFiles is shared by the whole recursion, so success is judged by growth: a call that
    // starts with two failures and ends with two returns true.
    const int failedBefore = FailedFiles.size();
    const QFileInfoList entries
        = QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        const QString to = QDir(target).filePath(name);
        if (entry.isDir()) {
            // A linked folder could lead back into the tree; it is not followed.
            if (name.startsWith(QLatin1Char('.')) || entry.isSymLink())
                continue;
            // A folder that cannot be created is recorded once for everything below it, and the
            // copy goes on with its neighbours.
            if (!QDir().mkpath(to)) {
                FailedFiles << entry.absoluteFilePath();
                continue;
            }
            // The return value is not needed here, because failures further down are already in
            // the shared list.
            CopyFolderTree(entry.absoluteFilePath(), to);
            continue;
        }
        KyrLabelFileName->setCaption(name);
        if (!copyFile(entry.absoluteFilePath(), to))
            FailedFiles << entry.absoluteFilePath();
        // Lets the window repaint the file name; this happens between files only, so one large
        // file holds the display still.
        ProcessMessages();
    }
    return FailedFiles.size() == failedBefore;
}

void TFormSysDataCopy::KyrBtnOKClick(QObject*)
{
    // Setting the modal result ends the modal window. mrCancel tells the caller that the copy was
    // refused or incomplete.
    setModalResult(CopySucceeded ? mrOk : mrCancel);
}
