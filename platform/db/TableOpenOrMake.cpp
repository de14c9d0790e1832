/*
 * Opens a table, or makes one from the caller's definitions when its file is missing or holds no
 * readable table. Two error kinds from the open lead to replacement; the others are rethrown and
 * leave the file where it is. Failures end in a message and a false result.
 */
#include "platform/db/TableOpenOrMake.h"

#include <QFile>

#include "platform/base/AsideName.h"
#include "platform/base/Dialogs.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

namespace
{
void MakeFreshTable(Table& table, const std::function<void(Table&)>& define)
{
    define(table);
    table.CreateTable();
    table.Open();
}
} // namespace

bool OpenOrMakeTable(Table& table, const std::function<void(Table&)>& define)
{
    define(table);
    try {
        if (!table.Exists()) {
            MakeFreshTable(table, define);
            return true;
        }
        try {
            table.Open();
        } catch (const EDBEngineError& e) {
            // A busy file, for example, may still hold a good table, so it must not be moved.
            if (e.kind != EDBEngineError::Kind::NotATable && e.kind != EDBEngineError::Kind::NoSuchTable)
                throw;
            // Kept for whoever can still read it, beside any kept at an
            // earlier start; a fresh table takes its place.
            const QString path = table.FilePath();
            const QString aside = AsideName(path);
            // QFile::rename refuses to overwrite, and no fresh table may be made until the path is
            // free.
            if (!QFile::rename(path, aside)) {
                MessageDlg(QStringLiteral("%1 cannot be opened and cannot be moved aside: %2").arg(path, e.Message()),
                    TMsgDlgType::mtError, mbOK);
                return false;
            }
            MessageDlg(QStringLiteral("%1 cannot be opened (%2). It was moved aside as %3 and a new table made.")
                           .arg(path, e.Message(), aside),
                TMsgDlgType::mtError, mbOK);
            MakeFreshTable(table, define);
        }
    } catch (const EDatabaseError& e) {
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return false;
    }
    return true;
}
