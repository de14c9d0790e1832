// The main window's share of setting up a user's own folder.
#include "shell/main/KyrMainForm.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Paths.h"

Q_DECLARE_LOGGING_CATEGORY(lcLogin)

void TForm_KyrMain::BackupPositionMemory(const QString& Folder)
{
    if (!KyrSysInfo || Folder.isEmpty())
        return;
    const QDir from(ResolvePath(JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("PosiMemo"))));
    const QString to = JoinPath(MapWindowsPath(Folder), QStringLiteral("PosiMemo"));
    // Succeeds for a folder that already exists. It comes before the look at the source, so the
    // user gets the folder even when there is nothing to copy.
    if (!QDir().mkpath(to)) {
        qCWarning(lcLogin) << "the user's position memo folder cannot be made:" << to;
        return;
    }
    if (!from.exists())
        return;
    // Plain files only; subfolders are not copied. A file that fails is logged and the rest still
    // follow.
    for (const QString& name : from.entryList(QDir::Files)) {
        const QString target = JoinPath(to, name);
        // Written aside and renamed, so a failed copy never leaves half a memo.
        const QString temp = target + QStringLiteral(".part");
        // QFile::copy refuses to overwrite, so a .part file left by an interrupted run would block
        // this memo every time.
        QFile::remove(temp);
        if (!QFile::copy(from.filePath(name), temp)) {
            qCWarning(lcLogin) << "a position memo cannot be copied:" << name;
            continue;
        }
        // QFile::rename does not replace an existing file either, so the old memo has to go first.
        QFile::remove(target);
        if (!QFile::rename(temp, target)) {
            QFile::remove(temp);
            qCWarning(lcLogin) << "a position memo cannot be copied:" << name;
        }
    }
}
