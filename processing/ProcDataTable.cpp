/*
 * Defines, opens and upgrades the table of process templates. Opening makes the table from the
 * full definition if needed, then adds the column groups that an older layout lacks, and finally
 * selects the order by ID. A table that is already open skips all of this. The upgrade list
 * repeats the tail of the full definition, so a column added to one has to be added to the other.
 * A separate check tells whether a file really lies under the data location before it may be
 * deleted with its template.
 */
#include "processing/ProcDataTable.h"

#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/MessageWindows.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableExclusive.h"
#include "platform/db/TableOpenOrMake.h"

Q_LOGGING_CATEGORY(lcProcData, "kyr.processing.procdata")

namespace procdata
{

// Used as the recipe when OpenTable has to make the table. Field and index definitions are cleared
// first, so calling it again does not double them.
void DefineTable(Table& table)
{
    table.SetDatabaseName(QString::fromLatin1(kKyrDataBaseAlias));
    table.SetTableName(QString::fromLatin1(kTableName));
    TFieldDefs& f = table.FieldDefs();
    f.Clear();
    const auto add = [&f](const char* name, TFieldType type, int size = 0) {
        f.Add(QString::fromLatin1(name), type, size);
    };
    add("ID", TFieldType::ftInteger);
    add("Name", TFieldType::ftString, 20);
    for (const char* n : { "StgX", "StgY", "StgZ", "StgT", "StgR", "ScanX", "ScanY", "ScanR", "ImgSize" })
        add(n, TFieldType::ftFloat);
    add("ImgOffsetX", TFieldType::ftInteger);
    add("ImgOffsetY", TFieldType::ftInteger);
    add("OrgImg", TFieldType::ftGraphic);
    add("RefImg", TFieldType::ftGraphic);
    add("ProcTime", TFieldType::ftFloat);
    add("ProcData", TFieldType::ftBlob);
    add("DriftData", TFieldType::ftBlob);
    add("Bright", TFieldType::ftFloat);
    add("Contrast", TFieldType::ftFloat);
    for (const char* n : { "ProcFile", "DriftParaFile", "DriftStatFile", "OrgImgFile", "RefImgFile" })
        add(n, TFieldType::ftString, 128);
    for (const char* n : { "FineRefLeft", "FineRefTop", "FineRefWidth", "FineRefHeight", "CoarseRefLeft",
             "CoarseRefTop", "CoarseRefWidth", "CoarseRefHeight" })
        add(n, TFieldType::ftInteger);
    add("DieRefOffsetX", TFieldType::ftFloat);
    add("DieRefOffsetY", TFieldType::ftFloat);
    for (const char* n : { "CoarseImgOffsetX", "CoarseImgOffsetY", "FineImgOffsetX", "FineImgOffsetY" })
        add(n, TFieldType::ftInteger);
    add("CoarseRefImgFile", TFieldType::ftString, 128);
    add("FineRefImgFile", TFieldType::ftString, 128);
    add("BeamType", TFieldType::ftInteger);
    TIndexDefs& i = table.IndexDefs();
    i.Clear();
    i.Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
    i.Add(QString::fromLatin1(kIdIndex), QStringLiteral("ID"));
}

namespace
{
// Rows come in ID order; a table without the index keeps the primary order, which is the same.
void ProcDataOrderById(Table& table)
{
    // Selecting an index that an older table lacks raises a database error. It is only logged,
    // because the rows then still come in the primary order.
    try {
        table.SetIndexName(QString::fromLatin1(kIdIndex));
    } catch (const EDatabaseError& e) {
        qCInfo(lcProcData) << "ordered by the primary index:" << e.Message();
    }
}
} // namespace

namespace
{
// Columns that are added together. The list must not be empty, because AddMissingGroups tests the
// first entry.
struct FieldGroup {
    // Groups holding file names came with a long restructure: the wait window shows meanwhile.
    bool slow;
    std::vector<TFieldDef> fields;
};

// The groups follow the order of DefineTable from "Bright" on. They hold 24 columns, which with
// the 18 before them make the full 42.
std::vector<FieldGroup> LaterGroups()
{
    const auto number = [](const char* n) { return TFieldDef { QString::fromLatin1(n), TFieldType::ftFloat }; };
    const auto whole = [](const char* n) { return TFieldDef { QString::fromLatin1(n), TFieldType::ftInteger }; };
    const auto path = [](const char* n) { return TFieldDef { QString::fromLatin1(n), TFieldType::ftString, 128 }; };
    return {
        { false, { number("Bright") } },
        { false, { number("Contrast") } },
        { true, { path("ProcFile"), path("DriftParaFile"), path("DriftStatFile") } },
        { true, { path("OrgImgFile"), path("RefImgFile") } },
        { false, { whole("FineRefLeft"), whole("FineRefTop"), whole("FineRefWidth"), whole("FineRefHeight") } },
        { false, { whole("CoarseRefLeft"), whole("CoarseRefTop"), whole("CoarseRefWidth"), whole("CoarseRefHeight") } },
        { false, { number("DieRefOffsetX"), number("DieRefOffsetY") } },
        { false,
            { whole("CoarseImgOffsetX"), whole("CoarseImgOffsetY"), whole("FineImgOffsetX"), whole("FineImgOffsetY"),
                path("CoarseRefImgFile"), path("FineRefImgFile") } },
        { false, { whole("BeamType") } },
    };
}
} // namespace

// A group whose first column exists is skipped whole, so the columns of a group must be added
// together and the first one must stay first. A table with just the first 18 columns gets all nine
// groups, and the result is 9.
int AddMissingGroups(Table& table)
{
    int added = 0;
    for (const FieldGroup& g : LaterGroups()) {
        if (table.FindField(g.fields.front().Name))
            continue;
        // The wait window may not exist; the same test guards showing and hiding, so the override
        // cursor is set and restored in pairs.
        if (g.slow && FormWaitMessage) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            FormWaitMessage->Show();
            ProcessMessages();
        }
        try {
            // Rows of an older layout keep their values; the new columns start empty.
            WithTableExclusive(table, [&] {
                for (const TFieldDef& f : g.fields)
                    table.AddField(f);
            });
        } catch (...) {
            // Qt stacks override cursors, so without this restore the wait cursor would stay after
            // an error. The error itself goes on to the caller.
            if (g.slow && FormWaitMessage) {
                FormWaitMessage->Hide();
                QApplication::restoreOverrideCursor();
            }
            throw;
        }
        if (g.slow && FormWaitMessage) {
            FormWaitMessage->Hide();
            QApplication::restoreOverrideCursor();
            ProcessMessages();
        }
        ++added;
    }
    return added;
}

// An open table is taken as it is, without a column check or a change of order. Otherwise the
// upgrade comes before the ordering.
bool OpenTable(Table& table)
{
    if (table.Active())
        return true;
    if (!OpenOrMakeTable(table, DefineTable))
        return false;
    try {
        AddMissingGroups(table);
    } catch (const EDatabaseError& e) {
        MessageDlg(QStringLiteral("ProcData.db could not take the columns it lacks: ") + e.Message(),
            TMsgDlgType::mtError, mbOK);
        // Closed again, so that false also means the table is not left open with columns missing.
        table.Close();
        return false;
    }
    ProcDataOrderById(table);
    return true;
}

bool InsideDataLocation(const QString& path)
{
    if (path.trimmed().isEmpty() || !KyrSysInfo)
        return false;
    // Canonical paths resolve links and ".." parts, so a path cannot merely look as if it were
    // inside. Qt returns an empty one for a file that does not exist, which ends in false below.
    const QString home = QFileInfo(ResolvePath(KyrSysInfo->GetHomePath())).canonicalFilePath();
    const QString file = QFileInfo(ResolvePath(path)).canonicalFilePath();
    if (home.isEmpty() || file.isEmpty())
        return false;
    // The added slash keeps a neighbour out: with home "/data/kyr", "/data/kyr2/a.bmp" does not
    // match. The home folder itself does not count as inside either.
    return file.startsWith(home + QLatin1Char('/'));
}

} // namespace procdata
