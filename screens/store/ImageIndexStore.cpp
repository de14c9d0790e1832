// The image store's tables: their layouts, opening, creation and upgrades,
// the folder filter of the logged-in user, and the store's small helpers.
#include "foundation/config/ImageStoreValues.h"
#include "screens/store/ImageIndexForm.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTableView>

#include <opencv2/imgproc.hpp>

#include "foundation/config/DBFieldCtrl.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableExclusive.h"
#include "platform/db/TableModel.h"
#include "platform/imaging/AreaShrink.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Grids.h"
#include "screens/ImageInfo.h"
#include "screens/store/ImageThumbGrid.h"
#include "screens/store/SideWorker.h"

// Keeps the list of image folders and the one image table that is open, and gives the window a
// ready pair of tables to work on. OpenStore opens the folder table, makes or converts it where
// needed, adds lacking indexes and narrows the rows to the logged-in user; when that leaves no
// folder and no image table is open, it opens or makes a default one and registers it. The folder
// table's filter and both cursors are shared state, so a helper that switches the filter has to
// put it back. The free functions at the top work on their arguments alone and hold no state of
// the store.
Q_LOGGING_CATEGORY(lcImageStore, "kyr.screens.store")

TFormImageIndex* FormImageIndex = nullptr;

namespace imagestore
{

// Describes the table and writes nothing to disk: CreateFolderTable makes the file from it. Both
// lists are cleared first, so a second call on the same Table does not double the fields or
// indexes. The last argument of Add marks a required field, here the id, the name and the path.
void DefineFolderTable(Table& t)
{
    TFieldDefs& f = t.FieldDefs();
    f.Clear();
    f.Add("FolderID", TFieldType::ftInteger, 0, true);
    f.Add("Name", TFieldType::ftString, 64, true);
    f.Add("DirPath", TFieldType::ftString, 255, true);
    f.Add("ImgCnt", TFieldType::ftInteger);
    f.Add("UserID", TFieldType::ftInteger);
    f.Add("User", TFieldType::ftString, 64);
    f.Add("ExportEnabled", TFieldType::ftBoolean);
    f.Add("ExportImageType", TFieldType::ftString, 32);
    f.Add("ExportDirPath", TFieldType::ftString, 255);
    // The eight overlay switches of a folder. DrawInfoOverlay looks them up by these same names,
    // so a renamed field would read as switched off there.
    for (const char* name : { "DispCrossMark", "DispMicronBar", "DispCoordinate", "DispOptics", "DispDateTime",
             "DispUserName", "DispTitle", "DispMemo" })
        f.Add(name, TFieldType::ftBoolean);
    TIndexDefs& i = t.IndexDefs();
    i.Clear();
    // The unnamed primary index keeps the ids unique. The four named ones each bear the name of
    // their field, which is what AddFolderIndexes counts on when it looks for missing ones.
    i.Add("", "FolderID", ixPrimary | ixUnique);
    i.Add("FolderID", "FolderID");
    i.Add("Name", "Name");
    i.Add("UserID", "UserID");
    i.Add("User", "User");
}

// Describes one folder's picture table, one row per picture. Title is the primary key, so two
// pictures of a folder cannot share a title; TitleExists and the renaming dialog are there to ask
// before the key refuses.
void DefineImageTable(Table& t)
{
    TFieldDefs& f = t.FieldDefs();
    f.Clear();
    f.Add("Title", TFieldType::ftString, kTitleWidth, true);
    f.Add("DateTime", TFieldType::ftString, 32, true);
    f.Add("User", TFieldType::ftString, 32, true);
    f.Add("Image", TFieldType::ftGraphic, 0, true);
    f.Add("Beam", TFieldType::ftString, 32);
    f.Add("Detector", TFieldType::ftString, 32);
    f.Add("Pixel", TFieldType::ftInteger);
    f.Add("ApNo", TFieldType::ftInteger);
    for (const char* name : { "Scale", "ACC", "CL", "OL", "Current", "StageX", "StageY", "StageZ", "StageT", "StageR" })
        f.Add(name, TFieldType::ftFloat);
    f.Add("LotID", TFieldType::ftString, 64);
    f.Add("WaferID", TFieldType::ftString, 64);
    f.Add("LayerID", TFieldType::ftString, 64);
    f.Add("DefectID", TFieldType::ftInteger);
    f.Add("Class", TFieldType::ftInteger);
    f.Add("Memo", TFieldType::ftString, 256);
    // This field and the three after it are not required. UpgradeImageTable adds the last three to
    // tables made without them, so a reader has to expect a table where FindField does not find
    // them.
    f.Add("ImgIndex", TFieldType::ftGraphic);
    f.Add("JpegImage", TFieldType::ftBlob);
    f.Add("Scribble", TFieldType::ftMemo);
    f.Add("BmpImage", TFieldType::ftGraphic);
    TIndexDefs& i = t.IndexDefs();
    i.Clear();
    i.Add("", "Title", ixPrimary | ixUnique);
    i.Add("Title", "Title");
    // Descending on the text of DateTime, so the greatest text comes first. FormCreate makes this
    // index the browsing order, and deleting or measuring pictures returns to it.
    i.Add("DateTime", "DateTime", ixDescending);
    i.Add("User", "User");
}

// Encodes the picture as a BMP file in memory, the form PictureOfGraphic can read back. A picture
// that cannot be encoded, a null one among them, gives an empty array rather than half a file.
QByteArray GraphicBytes(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "BMP"))
        return {};
    return bytes;
}

// The reverse of GraphicBytes. Empty bytes, or bytes that no image format recognises, give a null
// picture, so the caller tests isNull instead of catching an error.
QImage PictureOfGraphic(const QByteArray& bytes)
{
    QImage picture;
    if (!bytes.isEmpty())
        picture.loadFromData(bytes);
    return picture;
}

// Returns the picture with one byte per pixel. A null picture and one that is grey already come
// back as they are, sharing their pixels with the argument; the others get new pixels.
QImage ToGray8(const QImage& picture)
{
    if (picture.isNull() || picture.format() == QImage::Format_Grayscale8)
        return picture;
    if (picture.format() == QImage::Format_Indexed8 && picture.allGray()) {
        // A grey palette whose entries are the grey levels in order is
        // already the picture's grey: the pixels are taken as they are.
        const QList<QRgb> table = picture.colorTable();
        // A palette of fewer than 256 entries is not taken by this short way. A two-entry black
        // and white palette, for instance, has index 1 for white, which must become 255 and not
        // stay 1, so it goes through the conversion below.
        bool identity = table.size() == 256;
        for (int k = 0; identity && k < 256; ++k)
            identity = qGray(table[k]) == k;
        if (identity) {
            QImage grey(picture.width(), picture.height(), QImage::Format_Grayscale8);
            for (int y = 0; y < picture.height(); ++y)
                std::copy_n(picture.constScanLine(y), picture.width(), grey.scanLine(y));
            return grey;
        }
    }
    return picture.convertToFormat(QImage::Format_Grayscale8);
}

// Makes the square preview of kThumbnailSize on each side, whatever the proportions of the
// picture. A null picture gives a null thumbnail.
QImage MakeThumbnail(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const QImage grey = ToGray8(picture);
    // Both matrices are mere views of the memory of the two QImages, with the padded line length
    // as their step, so grey and thumb must outlive them. The const_cast is there because cv::Mat
    // takes no const pointer; src serves as the input.
    const cv::Mat src(grey.height(), grey.width(), CV_8U, const_cast<uchar*>(grey.constBits()),
        static_cast<size_t>(grey.bytesPerLine()));
    QImage thumb(kThumbnailSize, kThumbnailSize, QImage::Format_Grayscale8);
    cv::Mat dst(kThumbnailSize, kThumbnailSize, CV_8U, thumb.bits(), static_cast<size_t>(thumb.bytesPerLine()));
    imaging::ShrinkByArea(src, dst);
    return thumb;
}

// Tells whether packing a table is worth it: the file holds at least 2097152 bytes per row on
// average, and the disk has more than three times the file free. Ten rows in a file of 20971520
// bytes just reach the first bound and then need more than 62914560 free bytes. A table with no
// rows passes the first test at any size.
bool OptimizeWanted(int64_t rows, int64_t fileBytes, int64_t freeBytes)
{
    // A negative count or size stands for a value that could not be had, and an empty file has
    // nothing to pack; both are answered with no.
    if (rows < 0 || fileBytes <= 0 || freeBytes < 0)
        return false;
    return rows * 2097152 <= fileBytes && freeBytes > 3 * fileBytes;
}

// Turns what the user typed into a bare file name, or an empty string when it cannot be one.
// Separators, colons and the two dot names are refused, so the result cannot lead out of the
// directory it is joined to.
QString FolderFileName(const QString& typed)
{
    QString name = typed.trimmed();
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1Char(':')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    for (const QChar c : name)
        if (c.unicode() < 0x20 || QStringLiteral("<>\"|?*").contains(c))
            return {};
    // The test is case-sensitive: "scan" and "scan.db" both end as "scan.db", while "scan.DB"
    // becomes "scan.DB.db".
    if (!name.endsWith(QLatin1String(".db")))
        name += QStringLiteral(".db");
    // The length is checked after the ending is added, and 64 is also the width of the Name field
    // in the folder table. A name of 61 characters plus ".db" just fits; one of 62 makes 65 and is
    // refused.
    if (name.size() > 64)
        return {};
    return name;
}

} // namespace imagestore

using namespace imagestore;

namespace
{

QString LoggedUserName()
{
    return KyrSysInfo ? KyrSysInfo->UserName : QString();
}

// Without user information the id is -1. AppendFolderRow then writes -1 and SetUserFilter asks for
// -1, so folders registered in that state remain visible in it.
int32_t LoggedUserId()
{
    return KyrSysInfo ? KyrSysInfo->UserId : -1;
}

TButton* MakeButton(QWidget* parent, const char* name, const char* caption, const char* hint, int x, int y)
{
    auto* b = new TButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QLatin1String(caption));
    b->setToolTip(QLatin1String(hint));
    b->setGeometry(x, y, 100, 30);
    return b;
}

} // namespace

TFormImageIndex::TFormImageIndex(QWidget* parent)
    : TForm(parent)
    , TableImageFolder(std::make_unique<Table>())
    , TableImageIndex(std::make_unique<Table>())
    , FieldCtrl(std::make_unique<TDBFieldCtrl>())
    , ImageInfo(std::make_unique<TImageInfo>())
    , NewDlg(std::make_unique<TSaveDialog>())
    , AddDlg(std::make_unique<TOpenDialog>())
{
    // The model works on the table made in the initializer list, so the table has to be there
    // first. The three fields named here are the columns of the folder grid, in order.
    DataSourceImageFolder = std::make_unique<TableModel>(TableImageFolder.get());
    DataSourceImageFolder->SetFieldNames(
        { QStringLiteral("Name"), QStringLiteral("DirPath"), QStringLiteral("ImgCnt") });
    DataSourceImageFolder->SetTitle(QStringLiteral("DirPath"), QStringLiteral("Directory Path"));
    DataSourceImageFolder->SetTitle(QStringLiteral("ImgCnt"), QStringLiteral("Image"));
    DataSourceImageIndex = std::make_unique<TableModel>(TableImageIndex.get());
    // A stored picture costs no sync of its own: a crash may take back the
    // last pictures stored, never damage the folder or keep part of a row.
    // The folder table keeps a sync per change.
    TableImageIndex->SetCommitMode(TCommitMode::Logged);
    setObjectName(QStringLiteral("FormImageIndex"));
    setWindowTitle(QStringLiteral("Image Index"));
    setStayOnTop(true);
    setFixedSize(870, 832);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(21);
    f.setBold(true);
    setFont(f);

    DBGridImageFolder = new TStringGrid(this);
    DBGridImageFolder->setObjectName(QStringLiteral("DBGridImageFolder"));
    DBGridImageFolder->setGeometry(8, 512, 740, 312);
    DBGridImageFolder->setFixedCols(0);
    DBGridImageFolder->setFixedRows(1);
    DBGridImageFolder->setColCount(3);
    DBGridImageFolder->setRowCount(1);
    DBGridImageFolder->setCells(0, 0, QStringLiteral("Name"));
    DBGridImageFolder->setCells(1, 0, QStringLiteral("Directory Path"));
    DBGridImageFolder->setCells(2, 0, QStringLiteral("Image"));
    DBGridImageFolder->OnClick = [this](QObject*) { DBGridImageFolderCellClick(DBGridImageFolder->Row()); };
    BtnNew = MakeButton(this, "BtnNew", "New", "Create New Folder", 756, 512);
    BtnAdd = MakeButton(this, "BtnAdd", "Open", "Open another Folder", 756, 548);
    BtnCopy = MakeButton(this, "BtnCopy", "Backup", "Backup Selected Folder", 756, 584);
    BtnRename = MakeButton(this, "BtnRename", "Rename", "Rename Selected Folder", 756, 620);
    BtnDelete = MakeButton(this, "BtnDelete", "Delete", "Delete Selected Folder", 756, 656);
    BtnNew->OnClick = [this](QObject* s) { BtnNewClick(s); };
    BtnAdd->OnClick = [this](QObject* s) { BtnAddClick(s); };
    BtnCopy->OnClick = [this](QObject* s) { BtnCopyClick(s); };
    BtnRename->OnClick = [this](QObject* s) { BtnRenameClick(s); };
    BtnDelete->OnClick = [this](QObject* s) { BtnDeleteClick(s); };

    // Both dialogs offer folder files alone and add the ending to a name typed without one, so
    // creating and opening deal with the same kind of file.
    for (TFileDialogBase* d :
        { static_cast<TFileDialogBase*>(NewDlg.get()), static_cast<TFileDialogBase*>(AddDlg.get()) }) {
        d->Filter = QStringLiteral("Image Folder(*.db)|*.db");
        d->DefaultExt = QStringLiteral("db");
    }
    NewDlg->Name = QStringLiteral("NewDlg");
    NewDlg->Title = QStringLiteral("Specificaton (Location & Name) ");
    AddDlg->Name = QStringLiteral("AddDlg");
    // Comes last, because BuildWindow moves the grid and the five buttons made above to another
    // parent, takes the image table's model, and derives its smaller fonts from the one set on the
    // window.
    BuildWindow();
}

TFormImageIndex::~TFormImageIndex()
{
    // The grids go before the shared model, and the model lets go of the
    // image table, both of which go before the window's children do.
    delete DBCtrlGridImgIndex;
    DBGridText->setModel(nullptr);
    ImageIndexModel->SetTable(nullptr);
}

void TFormImageIndex::FormCreate(QObject*)
{
    // The tick count is mixed with the object's address, so two windows made within the same tick
    // still draw different folder ids.
    random_.seed(static_cast<std::mt19937::result_type>(GetTickCount() ^ reinterpret_cast<uintptr_t>(this)));
    // No folder is chosen yet: RefreshBrowser shows a folder name for numbers above 0.
    FolderRecNo = -1;
    SortIndexName = QStringLiteral("DateTime");
}

void TFormImageIndex::FormHide(QObject*)
{
    CloseStore();
}

// Brings the folder table up and, for a user without a folder, a default one. An open folder table
// makes it return at once, so it may be called before each use. A failure to open is shown in a
// message and leaves the table closed; callers have to test Active afterwards.
void TFormImageIndex::OpenStore()
{
    if (TableImageFolder->Active())
        return;
    TableImageFolder->SetDatabaseName(QLatin1String(kKyrDataBaseAlias));
    TableImageFolder->SetTableName(QLatin1String(kFolderTableName));
    TableImageFolder->SetTableType(TTableType::ttParadox);
    try {
        TableImageFolder->Open();
    } catch (const EDBEngineError& e) {
        // Only a table that is not there is made anew: a damaged or busy one
        // holds every user's folders and is left for the operator to see.
        if (e.kind != EDBEngineError::Kind::NoSuchTable) {
            MessageDlgPos(e.Message(), TMsgDlgType::mtError, mbOK, 0, 400, 400);
            return;
        }
        // An error of these two calls is not caught here and reaches the caller, since without the
        // table there is nothing to go on with.
        CreateFolderTable();
        TableImageFolder->Open();
    }
    // The lack of a FolderID field marks the old layout, which knew no users. The conversion has
    // to come before the indexes and the filter, because both rest on fields that the old layout
    // may lack.
    if (!TableImageFolder->FindField(QStringLiteral("FolderID")))
        ConvertOldFolderTable();
    try {
        AddFolderIndexes();
    } catch (const Exception& e) {
        // A table another window holds open, or one on a read-only medium,
        // works without the indexes it lacks: the folders stay usable.
        qCWarning(lcImageStore) << "Indexes of the folder table not added:" << e.Message();
    }
    // Adding indexes works on the table exclusively and may have ended in an error, so the table
    // is opened again if it is closed by now. The filter below needs it open.
    if (!TableImageFolder->Active()) {
        try {
            TableImageFolder->Open();
        } catch (const EDBEngineError& e) {
            MessageDlgPos(e.Message(), TMsgDlgType::mtError, mbOK, 0, 400, 400);
            return;
        }
    }
    SetUserFilter();
    // Tested under the user's filter: the table counts as empty when this user has no folder of
    // his own and there is no common one, even if other users have theirs.
    if (!TableImageIndex->Active() && TableImageFolder->IsEmpty()) {
        const QString dir = DefaultFolderDir();
        const QString path = JoinPath(dir, QLatin1String(kDefaultFolderName));
        if (KyrSysInfo)
            appvalues::SetImageTable(path);
        // The database name is emptied because the table name is a full path here, not a name
        // within the alias.
        TableImageIndex->SetDatabaseName(QString());
        TableImageIndex->SetTableName(path);
        TableImageIndex->SetTableType(TTableType::ttParadox);
        try {
            TableImageIndex->Open();
        } catch (const EDBEngineError& e) {
            // As with the folder table, a new image table is made where none exists; on another
            // error an existing file is left untouched.
            if (e.kind != EDBEngineError::Kind::NoSuchTable) {
                MessageDlgPos(e.Message(), TMsgDlgType::mtError, mbOK, 0, 400, 400);
                return;
            }
            CreateImageTable(*TableImageIndex);
            TableImageIndex->Open();
        }
        // Registered after the table is open, so that the row carries the true number of pictures:
        // an existing default table keeps its count, a new one gives 0.
        AppendFolderRow(QLatin1String(kDefaultFolderName), dir, TableImageIndex->RecordCount());
        FolderRecNo = TableImageFolder->RecNo();
    }
}

// Closes both tables, whichever of them is open. OpenStore can be called again later, since it
// tests the folder table's Active.
void TFormImageIndex::CloseStore()
{
    if (TableImageFolder->Active())
        TableImageFolder->First();
    if (TableImageIndex->Active())
        TableImageIndex->First();
    TableImageFolder->Close();
    TableImageIndex->Close();
}

void TFormImageIndex::CreateFolderTable()
{
    DefineFolderTable(*TableImageFolder);
    TableImageFolder->CreateTable();
}

void TFormImageIndex::CreateImageTable(Table& table)
{
    DefineImageTable(table);
    table.CreateTable();
}

// Brings an older image table to the present fields. JpegImage is looked for on behalf of Scribble
// too, so the two have to go on being added together; BmpImage is tested by itself.
void TFormImageIndex::UpgradeImageTable()
{
    if (!TableImageIndex->FindField(QStringLiteral("JpegImage"))) {
        FieldCtrl->AddField(*TableImageIndex, QStringLiteral("JpegImage"), bde::fldPDXBINARYBLOB, 0, 1);
        FieldCtrl->AddField(*TableImageIndex, QStringLiteral("Scribble"), bde::fldPDXMEMO, 0, 1);
    }
    if (!TableImageIndex->FindField(QStringLiteral("BmpImage")))
        FieldCtrl->AddField(*TableImageIndex, QStringLiteral("BmpImage"), bde::fldPDXGRAPHIC, 0, 1);
}

void TFormImageIndex::AddFolderIndexes()
{
    Table& t = *TableImageFolder;
    if (!t.Exists())
        return;
    // Each opening makes sure of the secondary indexes, so a table that lost
    // one, or was made elsewhere without them, has them again; one there
    // already is left as it is. The primary index on FolderID is made with
    // the table; a table that lacks it is searched by the secondary index of
    // the same field, and a new id is drawn until no row has it.
    const bool wasActive = t.Active();
    // The table is opened for the look at its fields and indexes if the caller had it closed, and
    // closed again at the end, so the caller finds it as it was.
    if (!wasActive)
        t.Open();
    QStringList missing;
    for (const char* name : { "FolderID", "Name", "UserID", "User" })
        if (t.FindField(QLatin1String(name)) && t.IndexDefs().IndexOf(QLatin1String(name)) < 0)
            missing << QLatin1String(name);
    // A table that has them all is left as it is: no exclusive reopening,
    // and nothing written to a table on a read-only medium.
    if (!missing.isEmpty()) {
        WithTableExclusive(t, [&t, &missing] {
            for (const QString& name : missing)
                t.AddIndex({ name, name, 0 });
        });
    }
    if (!wasActive)
        t.Close();
}

// Rebuilds a folder table of the old layout. The old names and paths are read into memory, the
// table is made anew, and each user receives a row for each old folder: 3 folders and 4 users give
// 12 rows.
void TFormImageIndex::ConvertOldFolderTable()
{
    QStringList names;
    QStringList dirs;
    // With a filter on, the hidden rows would be missing from the lists, and the table they come
    // from is about to be replaced.
    TableImageFolder->SetFiltered(false);
    for (TableImageFolder->First(); !TableImageFolder->Eof(); TableImageFolder->Next()) {
        TField* name = TableImageFolder->FindField(QStringLiteral("Name"));
        TField* dir = TableImageFolder->FindField(QStringLiteral("DirPath"));
        names << (name ? name->AsString() : QString());
        dirs << (dir ? dir->AsString() : QString());
    }
    TableImageFolder->Close();
    // The old folders are kept in a copy beside the table until the new one
    // holds them, so that a failure on the way loses no registration.
    const QString path = TableImageFolder->FilePath();
    const QString keep = path + QStringLiteral(".old");
    // QFile::copy does not overwrite, so a copy left by an earlier run has to go first. If the new
    // copy cannot be made, the exception leaves before the table is touched.
    QFile::remove(keep);
    if (!QFile::copy(path, keep))
        throw EInOutError("Cannot keep a copy of " + path);
    CreateFolderTable();
    TableImageFolder->Open();
    Table* users = maintewindow::UserTable();
    if (!names.isEmpty() && users && users->Active() && !users->IsEmpty()) {
        TableBatch batch(*TableImageFolder);
        for (users->First(); !users->Eof(); users->Next()) {
            const int32_t uid = users->FieldByName(QStringLiteral("UserID")).AsInteger();
            const QString uname = users->FieldByName(QStringLiteral("UserName")).AsString();
            for (int k = 0; k < names.size(); ++k) {
                // The filter is off during the conversion, so FolderIdUnused sees the rows of all
                // users, including those posted a moment ago.
                int32_t id = NewFolderId();
                while (!FolderIdUnused(id))
                    id = NewFolderId();
                TableImageFolder->Append();
                TableImageFolder->FieldByName("FolderID").SetAsInteger(id);
                TableImageFolder->FieldByName("Name").SetAsString(names[k]);
                TableImageFolder->FieldByName("DirPath").SetAsString(dirs[k]);
                TableImageFolder->FieldByName("ImgCnt").SetAsInteger(0);
                TableImageFolder->FieldByName("UserID").SetAsInteger(uid);
                TableImageFolder->FieldByName("User").SetAsString(uname);
                TableImageFolder->FieldByName("ExportEnabled").SetAsBoolean(false);
                TableImageFolder->FieldByName("ExportImageType").SetAsString(QStringLiteral("JPEG"));
                TableImageFolder->FieldByName("DispMicronBar").SetAsBoolean(true);
                for (const char* f : { "DispCrossMark", "DispCoordinate", "DispOptics", "DispDateTime", "DispUserName",
                         "DispTitle", "DispMemo" })
                    TableImageFolder->FieldByName(QLatin1String(f)).SetAsBoolean(false);
                TableImageFolder->Post();
            }
        }
        // Reached once the last row is posted; an exception in the loops skips it, and also skips
        // the removal of the kept copy below.
        batch.Commit();
    }
    QFile::remove(keep);
}

// Leaves the rows of the logged-in user and those with user id 0, which are shown to everyone.
// User 7, for example, sees the rows with 7 and with 0.
void TFormImageIndex::SetUserFilter()
{
    TableImageFolder->SetFilter(QStringLiteral("UserID = :uid OR UserID = 0"), { { "uid", LoggedUserId() } });
    TableImageFolder->SetFiltered(true);
}

void TFormImageIndex::ClearUserFilter()
{
    TableImageFolder->SetFiltered(false);
}

// Draws from 0 to 2147483646, which fits the signed 32-bit FolderID field. It does not look at the
// table; the callers repeat the draw until FolderIdUnused agrees.
int32_t TFormImageIndex::NewFolderId()
{
    std::uniform_int_distribution<int32_t> pick(0, 2147483646);
    return pick(random_);
}

// Asks whether a drawn id is free among all users' rows. With no open table there is no row to
// clash with, so the answer is yes.
bool TFormImageIndex::FolderIdUnused(int32_t id)
{
    if (!TableImageFolder->Active())
        return true;
    const QVariant found = TableImageFolder->Lookup(QStringLiteral("FolderID"), { id }, QStringLiteral("FolderID"));
    // The first search counts only when no filter is on. Under a filter it would miss the other
    // users' rows, so it is done again below with the filter off, and filter and cursor are then
    // restored.
    if (!TableImageFolder->Filtered())
        return VarIsNull(found);
    // The filter hides other users' rows, and their ids are taken too.
    const int64_t mark = TableImageFolder->Bookmark();
    TableImageFolder->SetFiltered(false);
    const bool unused
        = VarIsNull(TableImageFolder->Lookup(QStringLiteral("FolderID"), { id }, QStringLiteral("FolderID")));
    TableImageFolder->SetFiltered(true);
    TableImageFolder->GotoBookmark(mark);
    return unused;
}

// Registers a folder for the logged-in user, with the export off, JPEG as its type and the micron
// bar as the one overlay item switched on.
void TFormImageIndex::AppendFolderRow(const QString& name, const QString& dirPath, int32_t imageCount)
{
    // The id is found before Append, because the search switches the filter and moves the cursor,
    // which must not happen while a new row is half filled.
    int32_t id = NewFolderId();
    while (!FolderIdUnused(id))
        id = NewFolderId();
    Table& t = *TableImageFolder;
    t.Append();
    try {
        t.FieldByName("FolderID").SetAsInteger(id);
        t.FieldByName("Name").SetAsString(name);
        // Relative to the root when it lies under it, so that a copied or
        // moved root registers its pictures in its own folders.
        t.FieldByName("DirPath").SetAsString(ToRootRelative(dirPath));
        t.FieldByName("ImgCnt").SetAsInteger(imageCount);
        t.FieldByName("UserID").SetAsInteger(LoggedUserId());
        t.FieldByName("User").SetAsString(LoggedUserName());
        t.FieldByName("ExportEnabled").SetAsBoolean(false);
        t.FieldByName("ExportImageType").SetAsString(QStringLiteral("JPEG"));
        t.FieldByName("ExportDirPath").SetAsString(QString());
        t.FieldByName("DispMicronBar").SetAsBoolean(true);
        for (const char* f : { "DispCrossMark", "DispCoordinate", "DispOptics", "DispDateTime", "DispUserName",
                 "DispTitle", "DispMemo" })
            t.FieldByName(QLatin1String(f)).SetAsBoolean(false);
        t.Post();
    } catch (...) {
        // Without Cancel the table would stay in the middle of the new row. The error then goes on
        // to the caller, who has to know that the folder was not registered.
        t.Cancel();
        throw;
    }
}

// Gives the directory of the user's default folder and makes it if it is lacking. The base comes
// from the maintenance window if there is one, else it is "MainteData" under the user's home path,
// or under "Data" in the root when no user is known.
QString TFormImageIndex::DefaultFolderDir()
{
    QString base;
    if (maintewindow::Present())
        maintewindow::GetUserImageDataPath(LoggedUserId(), base);
    else
        base = JoinPath(KyrSysInfo ? KyrSysInfo->GetHomePath() : JoinPath(KyrRoot(), QStringLiteral("Data")),
            QStringLiteral("MainteData"));
    const QString dir = JoinPath(base, QStringLiteral("ImageData"));
    QDir().mkpath(dir);
    return dir;
}

// Opens the store first if need be. With no image table open the answer is no, as there is no
// title to clash with.
bool TFormImageIndex::TitleExists(const QString& title)
{
    if (!TableImageFolder->Active())
        OpenStore();
    if (!TableImageIndex->Active())
        return false;
    // Titles are compared exactly: the primary key tells "a" from "A".
    return !VarIsNull(TableImageIndex->Lookup(QStringLiteral("Title"), { title }, QStringLiteral("Title")));
}

// Asks the open table rather than the constant, since the table on disk may have been made with
// another width. kTitleWidth serves while no table is open or the field reports no size.
int TFormImageIndex::TitleWidth()
{
    TField* f = TableImageIndex->Active() ? TableImageIndex->FindField(QStringLiteral("Title")) : nullptr;
    return f && f->Size() > 0 ? f->Size() : kTitleWidth;
}

// Has the open table read afresh; without an open table it does nothing, so callers need not test
// first.
void TFormImageIndex::RefreshImageTable()
{
    if (!TableImageIndex->Active())
        return;
    TableImageIndex->Refresh();
}
