// The image folders: choosing and opening the current one, and the folder
// commands (new, open, backup, rename, delete, compact).
#include "foundation/config/ImageStoreValues.h"
#include "screens/store/ImageIndexForm.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStorageInfo>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/Table.h"
#include "platform/db/TableCompact.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/store/FormDeleteDB.h"

// Turns a row of the folder table into the open image table and keeps rows, files and settings in
// step. The cursor of TableImageFolder picks the folder; OpenCurrentFolder opens its file in
// TableImageIndex and notes the row in FolderRecNo, which ReselectFolder later uses to bring the
// cursor back. Commands that create, rename, delete or compact a table close the image table
// first, change files and rows, and finish in OpenCurrentFolder. Paths are compared as cleaned
// text, so both sides must go through RowPath, RowPathAt or Normalized.
Q_DECLARE_LOGGING_CATEGORY(lcImageStore)

namespace
{

const QString kNoImageData = QStringLiteral("Cannot find image data! Please reconfirm data path.");

// The table file a folder row names, as this machine names it.
QString RowPath(Table& t)
{
    const QString dir = FromRootRelative(t.FieldByName(QStringLiteral("DirPath")).AsString());
    return QDir::cleanPath(JoinPath(dir, t.FieldByName(QStringLiteral("Name")).AsString()));
}

// The same for any row of the current order, the cursor left where it is.
QString RowPathAt(Table& t, int recNo)
{
    // An unknown field or a record number outside 1 to RecordCount gives an empty path, which
    // callers must test for before comparing or looking for a file.
    const TField* name = t.FindField(QStringLiteral("Name"));
    const TField* dir = t.FindField(QStringLiteral("DirPath"));
    if (!name || !dir || recNo < 1 || recNo > t.RecordCount())
        return {};
    return QDir::cleanPath(JoinPath(FromRootRelative(t.DisplayValueAt(recNo, dir->Index()).toString()),
        t.DisplayValueAt(recNo, name->Index()).toString()));
}

// Brings a chosen or stored path into the cleaned form that RowPath gives, so that plain == can
// tell whether both name the same table.
QString Normalized(const QString& path)
{
    return QDir::cleanPath(MapWindowsPath(path));
}

bool RowFileExists(Table& t)
{
    return QFileInfo(ResolvePath(RowPath(t))).isFile();
}

// Whether a path the operator chose lies inside the data location (the
// program root, under which every drive of the stored settings lies).
bool InsideDataLocation(const QString& path)
{
    // Canonical paths have links and ".." resolved, so a link inside the root that leads elsewhere
    // does not count as inside. Only the directory is resolved, because the file itself may not
    // exist yet. A directory that does not exist gives an empty path and is refused.
    const QString root = QDir(KyrRoot()).canonicalPath();
    QFileInfo info(path);
    const QString dir = QDir(info.absolutePath()).canonicalPath();
    if (root.isEmpty() || dir.isEmpty())
        return false;
    // The added slash keeps sibling directories out: with the root "/data/kyr", "/data/kyr/a"
    // matches but "/data/kyr2" does not.
    return dir == root || dir.startsWith(root + QLatin1Char('/'));
}

void ErrorAt400(const QString& text)
{
    MessageDlgPos(text, TMsgDlgType::mtError, mbOK, 0, 400, 400);
}

// Runs `body` with the user filter off and the cursor back where it was.
template <typename F> void Unfiltered(Table& t, F&& body)
{
    // The filter state is saved rather than assumed, so calls may nest. The bookmark is taken
    // before the filter goes off and used only after it is restored; -1 means there was no row to
    // return to. An exception from the body passes on after the same restoring.
    const bool filtered = t.Filtered();
    const int64_t mark = t.IsEmpty() ? -1 : t.Bookmark();
    t.SetFiltered(false);
    try {
        body();
    } catch (...) {
        t.SetFiltered(filtered);
        if (mark >= 0)
            t.GotoBookmark(mark);
        throw;
    }
    t.SetFiltered(filtered);
    if (mark >= 0)
        t.GotoBookmark(mark);
}

} // namespace

QString TFormImageIndex::CurrentFolderPath()
{
    if (!TableImageFolder->Active() || TableImageFolder->IsEmpty())
        return {};
    return RowPath(*TableImageFolder);
}

bool TFormImageIndex::IsCurrentFolderRow(int recNo)
{
    Table& t = *TableImageFolder;
    if (!KyrSysInfo || !t.Active())
        return false;
    const QString path = RowPathAt(t, recNo);
    // Compares with the stored setting, not with FolderRecNo, so a folder whose opening failed can
    // still count as the current one.
    return !path.isEmpty() && path == Normalized(appvalues::ImageTable());
}

bool TFormImageIndex::FolderRowFileExists(int recNo)
{
    Table& t = *TableImageFolder;
    if (!t.Active())
        return false;
    const QString path = RowPathAt(t, recNo);
    return !path.isEmpty() && QFileInfo(ResolvePath(path)).isFile();
}

bool TFormImageIndex::FolderFileExists()
{
    if (!TableImageFolder->Active() || TableImageFolder->IsEmpty())
        return false;
    return RowFileExists(*TableImageFolder);
}

void TFormImageIndex::OpenCurrentFolder()
{
    if (!TableImageFolder->Active())
        OpenStore();
    if (!TableImageFolder->Active() || TableImageFolder->IsEmpty())
        return;
    Table& folders = *TableImageFolder;
    // The image table is closed before a file is looked for, so on the early returns below no
    // folder is left open.
    if (TableImageIndex->Active()) {
        TableImageIndex->First();
        TableImageIndex->Close();
    }
    // A row whose file is not there stays: its drive may come back. The
    // first row whose file is there is opened instead.
    if (!RowFileExists(folders)) {
        // The search restarts at the top and leaves the cursor on the row it finds, so the folder
        // opened, counted and remembered below may differ from the one asked for.
        folders.First();
        while (!folders.Eof() && !RowFileExists(folders))
            folders.Next();
        if (folders.Eof()) {
            // With -1, ReselectFolder refuses, so commands that rely on it cannot act on a row
            // that was never opened.
            FolderRecNo = -1;
            RefreshFolderGrid();
            ErrorAt400(kNoImageData);
            return;
        }
    }
    const QString path = RowPath(folders);
    // The table name carries the whole path, so the database name is emptied.
    TableImageIndex->SetDatabaseName(QString());
    TableImageIndex->SetTableName(path);
    TableImageIndex->SetTableType(TTableType::ttParadox);
    // The browsing order is chosen once the table is open: a table made
    // elsewhere may not have the last folder's index.
    TableImageIndex->SetIndexName(QString());
    // Opening and upgrading share one handler: if either fails, the table is closed again and no
    // folder is current. A missing sort index is handled separately below, because the folder is
    // still usable without it.
    try {
        TableImageIndex->Open();
        UpgradeImageTable();
    } catch (const Exception& e) {
        qCWarning(lcImageStore) << "Folder not opened:" << e.Message();
        TableImageIndex->Close();
        MessageBox(kNoImageData, QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        FolderRecNo = -1;
        RefreshFolderGrid();
        return;
    }
    try {
        TableImageIndex->SetIndexName(SortIndexName);
    } catch (const Exception& e) {
        // A table made elsewhere may lack the browsing index; it is browsed
        // in its primary order. Nothing of the folder is removed for it.
        qCInfo(lcImageStore) << "Browsing order not set:" << e.Message();
    }
    const int count = TableImageIndex->RecordCount();
    // The row is edited only when its count differs, so merely opening a folder does not write to
    // the folder table. For example, a row saying 12 for a table of 15 records is corrected to 15.
    if (folders.FieldByName(QStringLiteral("ImgCnt")).AsInteger() != count) {
        folders.Edit();
        folders.FieldByName(QStringLiteral("ImgCnt")).SetAsInteger(count);
        folders.Post();
    }
    // The row number and the settings are stored only after a successful open. A failed open
    // therefore leaves the previous path in the settings, where GoToCurrentFolder looks for it
    // next time.
    FolderRecNo = folders.RecNo();
    if (KyrSysInfo)
        appvalues::SetImageTable(path);
    if (KyrSysInfo)
        maintewindow::SetUserImageTable(
            KyrSysInfo->UserId, folders.FieldByName(QStringLiteral("FolderID")).AsInteger(), path);
    RefreshFolderGrid();
    TableImageIndex->First();
    ClearSelection();
    RefreshBrowser();
}

void TFormImageIndex::GoToCurrentFolder()
{
    if (!TableImageFolder->Active() || TableImageFolder->IsEmpty())
        return;
    // A failed search leaves the cursor at the end of the table, so it has to be put on a row
    // before OpenCurrentFolder reads one.
    if (!LocateCurrentFolderRow())
        TableImageFolder->First();
    OpenCurrentFolder();
}

bool TFormImageIndex::LocateCurrentFolderRow()
{
    Table& t = *TableImageFolder;
    const QString current = KyrSysInfo ? Normalized(appvalues::ImageTable()) : QString();
    // On success the cursor stays on the matching row, which is the result the caller wants;
    // unlike FolderRegistered, nothing is restored.
    for (t.First(); !t.Eof(); t.Next())
        if (RowPath(t) == current)
            return true;
    return false;
}

bool TFormImageIndex::FolderRegistered(const QString& path)
{
    Table& t = *TableImageFolder;
    if (!t.Active())
        return false;
    const QString wanted = Normalized(path);
    // Looks only at the rows the present filter lets through. The loop steps once more after a
    // match before it tests the result, so the cursor must be brought back by bookmark in either
    // case.
    const int64_t mark = t.IsEmpty() ? -1 : t.Bookmark();
    bool found = false;
    for (t.First(); !t.Eof() && !found; t.Next())
        found = RowPath(t) == wanted;
    if (mark >= 0)
        t.GotoBookmark(mark);
    return found;
}

bool TFormImageIndex::FolderRegisteredByAnyone(const QString& path)
{
    bool found = false;
    if (TableImageFolder->Active())
        Unfiltered(*TableImageFolder, [&] { found = FolderRegistered(path); });
    return found;
}

bool TFormImageIndex::ListSharingUsers(const QString& path, QStringList& list)
{
    list.clear();
    Table& t = *TableImageFolder;
    if (!t.Active())
        return false;
    const QString wanted = Normalized(path);
    // Without system information the ID is -1, so rows with any other user ID are listed as
    // someone else's. The list gets one name per matching row.
    const int32_t me = KyrSysInfo ? KyrSysInfo->UserId : -1;
    Unfiltered(t, [&] {
        for (t.First(); !t.Eof(); t.Next())
            if (RowPath(t) == wanted && t.FieldByName(QStringLiteral("UserID")).AsInteger() != me)
                list << t.FieldByName(QStringLiteral("User")).AsString();
    });
    return !list.isEmpty();
}

bool TFormImageIndex::ReselectFolder()
{
    // Record numbers start at 1, so -1 means no folder is open. Commands call this because the
    // cursor is shared with other windows and may have moved since the folder was opened.
    if (FolderRecNo < 1) {
        ErrorAt400(QStringLiteral("Unknown image folder. Plaese select image folder again."));
        return false;
    }
    TableImageFolder->SetRecNo(FolderRecNo);
    return true;
}

void TFormImageIndex::FormShow(QObject*)
{
    OpenStore();
    if (!TableImageFolder->Active() || TableImageFolder->IsEmpty())
        return;
    ShowWaitMessage(true);
    WaitWithMessages(500);
    // Folders whose file is missing keep their rows and are shown as missing.
    RefreshFolderGrid();
    ShowWaitMessage(false);
    GoToCurrentFolder();
    // Needed although a successful open refreshes the browser itself: when OpenCurrentFolder fails
    // it returns before doing so, and the browser would keep showing the earlier state.
    RefreshBrowser();
}

void TFormImageIndex::RefreshFolderGrid()
{
    Table& t = *TableImageFolder;
    if (!t.Active()) {
        DBGridImageFolder->setRowCount(1);
        return;
    }
    // Grid row 0 is kept for the headings and row n shows record n, which is why OpenFolderAtRow
    // can use a clicked row as a record number. Filling the grid walks the shared cursor, so the
    // bookmark brings it back. With the table closed only row 0 remains.
    const int64_t mark = t.IsEmpty() ? -1 : t.Bookmark();
    DBGridImageFolder->setRowCount(1 + t.RecordCount());
    int row = 1;
    for (t.First(); !t.Eof(); t.Next(), ++row) {
        const bool missing = !RowFileExists(t);
        DBGridImageFolder->setCells(0, row,
            t.FieldByName(QStringLiteral("Name")).AsString() + (missing ? QStringLiteral(" (missing)") : QString()));
        DBGridImageFolder->setCells(1, row, t.FieldByName(QStringLiteral("DirPath")).AsString());
        DBGridImageFolder->setCells(2, row, QString::number(t.FieldByName(QStringLiteral("ImgCnt")).AsInteger()));
    }
    if (mark >= 0)
        t.GotoBookmark(mark);
}

void TFormImageIndex::DBGridImageFolderCellClick(int row)
{
    OpenFolderAtRow(row);
}

void TFormImageIndex::OpenFolderAtRow(int row)
{
    if (!TableImageFolder->Active() || row < 1 || row > TableImageFolder->RecordCount())
        return;
    TableImageFolder->SetRecNo(row);
    OpenCurrentFolder();
}

void TFormImageIndex::BtnNewClick(QObject*)
{
    CreateImageFolder();
}

void TFormImageIndex::CreateImageFolder()
{
    OpenStore();
    if (!TableImageFolder->Active())
        return;
    NewDlg->InitialDir = DefaultFolderDir();
    NewDlg->FileName = QStringLiteral("New Folder");
    if (!NewDlg->Execute(this))
        return;
    const QString chosen = Normalized(NewDlg->FileName);
    if (!InsideDataLocation(chosen)) {
        ErrorAt400(chosen + QStringLiteral(" is outside the data location."));
        return;
    }
    // Another user's folder is never replaced by a new empty one either.
    if (FolderRegistered(chosen) || FolderRegisteredByAnyone(chosen)) {
        ErrorAt400(chosen + QStringLiteral(" is already exists."));
        return;
    }
    const QFileInfo info(chosen);
    // The name must come back unchanged, not merely be acceptable: "Set1" would return as
    // "Set1.db" and is refused here, while "Set1.db" passes.
    if (imagestore::FolderFileName(info.fileName()) != info.fileName()) {
        ErrorAt400(QStringLiteral("Cannot use the folder name \"%1\".").arg(info.fileName()));
        return;
    }
    if (TableImageIndex->Active()) {
        TableImageIndex->First();
        TableImageIndex->Close();
    }
    // The file is made before its row, so a table that cannot be created is not registered. The
    // local table object is gone by the time OpenCurrentFolder runs.
    try {
        Table created(chosen);
        created.SetTableType(TTableType::ttParadox);
        CreateImageTable(created);
        AppendFolderRow(info.fileName(), info.absolutePath(), 0);
    } catch (const Exception& e) {
        ErrorAt400(e.Message());
        OpenCurrentFolder();
        return;
    }
    OpenCurrentFolder();
}

void TFormImageIndex::BtnAddClick(QObject*)
{
    AddImageFolder();
}

void TFormImageIndex::AddImageFolder()
{
    OpenStore();
    if (!TableImageFolder->Active())
        return;
    AddDlg->InitialDir = DefaultFolderDir();
    AddDlg->FileName.clear();
    if (!AddDlg->Execute(this))
        return;
    const QString chosen = Normalized(AddDlg->FileName);
    // Only rows visible under the present filter count. With the user filter on, a table that
    // another user has registered can be added too, and the two users then share one file.
    if (FolderRegistered(chosen)) {
        ErrorAt400(chosen + QStringLiteral(" is already exists."));
        return;
    }
    const QFileInfo info(chosen);
    if (TableImageIndex->Active()) {
        TableImageIndex->First();
        TableImageIndex->Close();
    }
    try {
        int count = 0;
        {
            // Opening the file proves it is a readable table before a row is added, and supplies
            // the row's image count. The inner block releases it before OpenCurrentFolder opens it
            // again.
            Table existing(chosen);
            existing.Open();
            count = existing.RecordCount();
        }
        AppendFolderRow(info.fileName(), info.absolutePath(), count);
    } catch (const Exception& e) {
        ErrorAt400(e.Message());
        OpenCurrentFolder();
        return;
    }
    OpenCurrentFolder();
}

void TFormImageIndex::BtnCopyClick(QObject*)
{
    if (!ReselectFolder())
        return;
    NewDlg->InitialDir = DefaultFolderDir();
    NewDlg->FileName = TableImageFolder->FieldByName(QStringLiteral("Name")).AsString();
    if (!NewDlg->Execute(this))
        return;
    OpenCurrentFolder();
    if (!TableImageIndex->Active())
        return;
    // The source is read after the open, because OpenCurrentFolder may have stepped to another row
    // if the file was missing. CopyTable works on that open table.
    const QString source = RowPath(*TableImageFolder);
    const QString chosen = Normalized(NewDlg->FileName);
    if (chosen == source) {
        MessageBox(QStringLiteral("Cannot copy to the same name and same path!"), QStringLiteral("Error"),
            MB_OK | MB_ICONERROR);
        return;
    }
    if (!InsideDataLocation(chosen)) {
        ErrorAt400(chosen + QStringLiteral(" is outside the data location."));
        return;
    }
    // A backup never replaces a registered folder.
    if (FolderRegisteredByAnyone(chosen)) {
        ErrorAt400(chosen + QStringLiteral(" is already exists."));
        return;
    }
    ShowWaitMessage(true);
    try {
        // The copy is written but gets no row in the folder table; it appears in the list only
        // once it is added.
        TableImageIndex->CopyTable(chosen);
    } catch (const Exception& e) {
        ShowWaitMessage(false);
        ErrorAt400(e.Message());
        return;
    }
    ShowWaitMessage(false);
}

void TFormImageIndex::BtnRenameClick(QObject*)
{
    QString typed;
    if (!InputQuery(QStringLiteral("Rename Image Folder"), QStringLiteral("Please Input Folder Name"), typed))
        return;
    if (!TableImageFolder->Active() || TableImageFolder->IsEmpty()) {
        MessageDlg(QStringLiteral("Image Folder is Nothing!"), TMsgDlgType::mtError, mbOK);
        return;
    }
    const QString name = imagestore::FolderFileName(typed);
    if (name.isEmpty()) {
        ErrorAt400(QStringLiteral("Cannot use the folder name \"%1\".").arg(typed));
        return;
    }
    if (!ReselectFolder())
        return;
    Table& folders = *TableImageFolder;
    const QString source = RowPath(folders);
    // The new name stays in the old directory: "/x/A.db" with "B" typed becomes "/x/B.db". A name
    // equal to the old one ends the command silently.
    const QString target = QDir::cleanPath(JoinPath(QFileInfo(source).absolutePath(), name));
    if (target == source)
        return;
    // Both tests are needed: a file may exist without a row, and a row may belong to a folder
    // whose drive is away at the moment.
    if (QFileInfo::exists(ResolvePath(target)) || FolderRegisteredByAnyone(target)) {
        ErrorAt400(target + QStringLiteral(" is already exists."));
        return;
    }
    if (TableImageIndex->Active()) {
        TableImageIndex->First();
        TableImageIndex->Close();
    }
    try {
        // The table is copied under its new name before the old file goes,
        // so that a failure leaves one whole table.
        {
            Table old(source);
            old.CopyTable(target);
        }
        // Every row naming the table (other users share it) follows it.
        Unfiltered(folders, [&] {
            // The source path was taken before the loop, since RowPath changes for each row as it
            // is renamed. Commit follows the last row, so an exception midway leaves the batch
            // uncommitted.
            TableBatch batch(folders);
            for (folders.First(); !folders.Eof(); folders.Next()) {
                if (RowPath(folders) != source)
                    continue;
                folders.Edit();
                folders.FieldByName(QStringLiteral("Name")).SetAsString(name);
                folders.Post();
            }
            batch.Commit();
        });
        Table old(source);
        old.DeleteTable();
    } catch (const Exception& e) {
        // Once rows name the target, it is the folder's real table and must stay, even if deleting
        // the old file then failed. Only a copy that no row names may go.
        if (!FolderRegisteredByAnyone(target))
            QFile::remove(target);
        ErrorAt400(e.Message());
    }
    OpenCurrentFolder();
}

void TFormImageIndex::BtnDeleteClick(QObject*)
{
    DeleteImageFolder();
}

void TFormImageIndex::DeleteImageFolder()
{
    if (!TableImageFolder->Active() || TableImageFolder->IsEmpty())
        return;
    if (!ReselectFolder())
        return;
    Table& folders = *TableImageFolder;
    if (!FormDeleteDB)
        return;
    if (FormDeleteDB->AskFor(folders.FieldByName(QStringLiteral("Name")).AsString()) != mrOk)
        return;
    const bool all = FormDeleteDB->FDeleteImageData;
    const QString path = RowPath(folders);
    QStringList others;
    // Sharing matters only when the file itself is to go. Removing just the row leaves the table
    // and the other users' rows as they were.
    if (all && ListSharingUsers(path, others)) {
        const QString text
            = QStringLiteral("Specified image data is shared by plural users ( ") + others.join(QStringLiteral(", "));
        // Below level 2 a shared table cannot be deleted; from level 2 on the operator is asked
        // instead. Without system information the level is 0, which refuses.
        const uint8_t level = KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
        if (level < 2) {
            MessageDlgPos(text + QStringLiteral(" ). \r\n\r\nCannot delete all."), TMsgDlgType::mtConfirmation, mbOK, 0,
                400, 400);
            return;
        }
        if (MessageDlgPos(text + QStringLiteral(" ). \r\n\r\nAre you continue ?"), TMsgDlgType::mtConfirmation,
                mbYes | mbNo, 0, 400, 400)
            == mrNo)
            return;
    }
    // Delete acts on the row under the cursor, so the cursor is set once more after the dialogs.
    if (!ReselectFolder())
        return;
    if (TableImageIndex->Active()) {
        TableImageIndex->First();
        TableImageIndex->Close();
    }
    ShowWaitMessage(true);
    try {
        // The file goes before the row, so if deleting it fails the folder stays registered. A
        // file that is already missing is skipped, which lets its row still be removed.
        if (all && QFileInfo(ResolvePath(path)).isFile()) {
            Table doomed(path);
            doomed.DeleteTable();
        }
        folders.Delete();
    } catch (const Exception& e) {
        ShowWaitMessage(false);
        ErrorAt400(e.Message());
        OpenCurrentFolder();
        return;
    }
    if (folders.IsEmpty()) {
        // The user keeps a folder to store into: the default one is made again.
        CloseStore();
        OpenStore();
    }
    OpenCurrentFolder();
    ShowWaitMessage(false);
}

bool TFormImageIndex::FolderNeedsOptimize()
{
    // An exception counts as "not needed", so a failed check cannot start a compaction.
    try {
        if (!TableImageFolder->Active() || TableImageFolder->IsEmpty() || !TableImageIndex->Active())
            return false;
        const QFileInfo file(TableImageIndex->FilePath());
        if (!file.isFile())
            return false;
        // The free space of the file system that holds the folder, where the
        // compacted copy is written.
        const QStorageInfo storage(file.absolutePath());
        if (!storage.isValid())
            return false;
        // By the rule declared for OptimizeWanted, 10 rows in a 30 MiB file are 3 MiB each and
        // qualify, provided more than 90 MiB is free.
        return imagestore::OptimizeWanted(TableImageIndex->RecordCount(), file.size(), storage.bytesAvailable());
    } catch (const Exception&) {
        return false;
    }
}

void TFormImageIndex::OptimizeFolder()
{
    if (!FolderNeedsOptimize() || !ReselectFolder())
        return;
    // The path must be read while the table is open, and the table closed before its file is
    // rewritten.
    const QString path = TableImageIndex->FilePath();
    QString prompt;
    if (FormWaitMessage) {
        // The wait window is shared with other jobs, so its text is kept and put back afterwards.
        prompt = FormWaitMessage->Prompt();
        FormWaitMessage->SetPrompt(QStringLiteral("Optimizing... Image Folder."));
    }
    ShowWaitMessage(true);
    TableImageIndex->First();
    TableImageIndex->Close();
    try {
        CompactTableFile(path);
    } catch (const Exception& e) {
        // A failed compaction is only logged; the folder is opened again below either way.
        qCWarning(lcImageStore) << "Folder not compacted:" << e.Message();
    }
    ShowWaitMessage(false);
    if (FormWaitMessage)
        FormWaitMessage->SetPrompt(prompt);
    OpenCurrentFolder();
}

void TFormImageIndex::MenuOptimizeImageFolderClick(QObject*)
{
    OptimizeFolder();
}
