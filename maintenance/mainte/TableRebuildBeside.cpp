#include "maintenance/mainte/TableRebuildBeside.h"

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/db/DbError.h"
#include "platform/db/Table.h"

namespace tablerebuild
{
namespace
{
StepHook g_rebuildStepHook = nullptr;

// ".<file name>.rebuild" beside the table: a leftover of a rebuild that was
// killed is only ever a partial copy, so it is cleared before each use.
QString freshFolderFor(const QString& path)
{
    const QFileInfo info(path);
    return info.absoluteDir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".rebuild"));
}
} // namespace

void SetStepHook(StepHook hook)
{
    g_rebuildStepHook = hook;
}

void ReportStep(int carried)
{
    if (g_rebuildStepHook)
        g_rebuildStepHook(carried);
}

void ReplaceTableBeside(
    Table& table, const std::function<void(Table&)>& define, const std::function<void(Table& fresh)>& fill)
{
    table.Close();
    const QString path = table.FilePath();
    const QString folder = freshFolderFor(path);
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        throw EDatabaseError(QStringLiteral("No folder can be made to rebuild the table in: ") + folder);
    const QString freshPath = QDir(folder).filePath(QFileInfo(path).fileName());
    try {
        {
            Table fresh(freshPath);
            define(fresh);
            fresh.CreateTable();
            fresh.Open();
            fill(fresh);
            fresh.Close();
        }
        ReportStep(-1);
        // rename(2) replaces the old file in one step: a reader sees the old
        // table or the whole new one, never neither.
        if (std::rename(QFile::encodeName(freshPath).constData(), QFile::encodeName(path).constData()) != 0)
            throw EDatabaseError(QStringLiteral("The rebuilt table cannot take the place of ") + path);
    } catch (...) {
        QDir(folder).removeRecursively();
        throw;
    }
    QDir(folder).removeRecursively();
}

} // namespace tablerebuild
