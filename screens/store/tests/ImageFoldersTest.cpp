/*
 * Checks the folder commands of the image store: new, open, rename, backup, delete and compacting.
 * A folder here is one table file of images plus a row in the folder table that names it, so the
 * tests compare both sides, the file on disk and the registered row. File pickers, input boxes and
 * questions are answered in advance through the dialog test service, and the command handler is
 * then called directly. Where rows or files are changed behind the store's back, the store is
 * closed first and opened again afterwards.
 */
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "foundation/config/ImageStoreValues.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "screens/store/tests/ImageStoreFixture.h"

using namespace imagestore;

namespace
{

// Reads the home path from KyrSysInfo at the time of the call, so it can be used once the
// fixture's SetUp has created that object, not in a static initialiser.
QString folderDir()
{
    return QDir(KyrSysInfo->GetHomePath()).filePath("MainteData/ImageData");
}

} // namespace

class ImageFolders : public ImageStoreTest
{
protected:
    void SetUp() override
    {
        ImageStoreTest::SetUp();
        store().OpenStore();
    }
    // Makes a folder through the New command.
    void newFolder(const QString& path)
    {
        // The answer has to be in place before the command runs, because the handler opens its
        // file picker and uses the result within the same call.
        chooseFile(path);
        store().BtnNewClick(nullptr);
    }
};

TEST_F(ImageFolders, NewMakesAnEmptyTableRegistersItAndOpensIt)
{
    const QString path = QDir(folderDir()).filePath("Lot1.db");
    newFolder(path);
    ASSERT_TRUE(images().Active());
    EXPECT_EQ(images().FilePath(), path);
    EXPECT_EQ(appvalues::ImageTable(), path);
    EXPECT_EQ(folders().FieldByName("Name").AsString(), "Lot1.db");
    // The row holds the directory relative to the test root, while FilePath() and the ImageTable
    // setting give the absolute path. Code that compares the two has to resolve one of them first.
    EXPECT_EQ(folders().FieldByName("DirPath").AsString(), QDir(testenv::root()).relativeFilePath(folderDir()));
    EXPECT_EQ(folders().RecordCount(), 2);
    EXPECT_EQ(store().FolderRecNo, folders().RecNo());

    testenv::dialogs().clear();
    // The same path a second time must be refused by message and add no row: the count stays at 2,
    // the default folder and Lot1.
    newFolder(path);
    EXPECT_EQ(testenv::dialogs().texts().value(0), path + " is already exists.");
    EXPECT_EQ(folders().RecordCount(), 2);
}

TEST_F(ImageFolders, NewRefusesAPlaceOutsideTheDataLocationAndAnotherUsersFolder)
{
    // The process number in the name keeps test processes that run side by side from meeting at
    // the same path.
    newFolder("/tmp/kyr-outside-" + QString::number(QCoreApplication::applicationPid()) + ".db");
    EXPECT_TRUE(testenv::dialogs().texts().value(0).endsWith(" is outside the data location."));

    // Bob's folder is hidden from alice but is not replaced by an empty one.
    const QString bobs = QDir(folderDir()).filePath("Bob.db");
    {
        // The inner scope destroys the Table object before the store is reopened, so the test
        // keeps no handle on the file.
        Table t(bobs);
        DefineImageTable(t);
        t.CreateTable();
    }
    store().CloseStore();
    addRowOf(8, "bob", folderDir(), "Bob.db");
    store().OpenStore();
    testenv::dialogs().clear();
    // The modification time is the evidence that the file was left alone. The message by itself
    // would not show whether the table had been overwritten before it was raised.
    const qint64 before = QFileInfo(bobs).lastModified().toMSecsSinceEpoch();
    newFolder(bobs);
    EXPECT_EQ(testenv::dialogs().texts().value(0), bobs + " is already exists.");
    EXPECT_EQ(QFileInfo(bobs).lastModified().toMSecsSinceEpoch(), before);
}

TEST_F(ImageFolders, OpenAddsAnExistingTableWithItsRowCount)
{
    const QString path = QDir(home()).filePath("Elsewhere/Seven.db");
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        Table t(path);
        DefineImageTable(t);
        t.CreateTable();
        t.Open();
        // Seven rows give a count that cannot be mistaken for an empty or a default value. The
        // file is made without the store, so ImgCnt must have been taken from the table when the
        // folder was added.
        for (int i = 0; i < 7; ++i) {
            t.Append();
            t.FieldByName("Title").SetAsString(QString::number(i));
            t.FieldByName("DateTime").SetAsString("2026/12/12 10:00:00");
            t.FieldByName("User").SetAsString("x");
            t.FieldByName("Image").SetAsBytes(GraphicBytes(picture(8, 8)));
            t.Post();
        }
    }
    chooseFile(path);
    store().BtnAddClick(nullptr);
    ASSERT_TRUE(images().Active());
    EXPECT_EQ(images().RecordCount(), 7);
    EXPECT_EQ(folders().FieldByName("ImgCnt").AsInteger(), 7);

    // A stale count is put right when the folder is opened.
    folders().Edit();
    // Plants a wrong count of 5 in the folder row. Opening the folder has to count the 7 rows
    // again and write the result back.
    folders().FieldByName("ImgCnt").SetAsInteger(5);
    folders().Post();
    store().OpenCurrentFolder();
    EXPECT_EQ(folders().FieldByName("ImgCnt").AsInteger(), 7);
}

TEST_F(ImageFolders, AFolderWhoseFileIsMissingKeepsItsRowAndIsShownAsMissing)
{
    const QString path = QDir(folderDir()).filePath("Away.db");
    newFolder(path);
    ASSERT_TRUE(record("kept"));
    // The store lets go of the table before the file is renamed away; the rename then plays the
    // part of a drive that is not mounted.
    store().CloseStore();
    const QString aside = path + ".unmounted";
    ASSERT_TRUE(QFile::rename(path, aside));

    store().FormShow(nullptr);
    EXPECT_EQ(folders().RecordCount(), 2) << "the row of the unmounted folder stays";
    ASSERT_TRUE(images().Active());
    EXPECT_EQ(images().FilePath(), defaultFolder()) << "the first folder whose file is there is opened";
    QStringList names;
    for (int r = 1; r < store().DBGridImageFolder->RowCount(); ++r)
        names << store().DBGridImageFolder->Cells(0, r);
    EXPECT_TRUE(names.contains("Away.db (missing)")) << names.join(", ").toStdString();

    // The drive comes back: so do the registrations.
    store().CloseStore();
    // The file returns under its old name while the store is closed. Because the row was kept, it
    // can be found by name and opened with its image, without registering the folder again.
    ASSERT_TRUE(QFile::rename(aside, path));
    store().OpenStore();
    ASSERT_TRUE(folders().Locate("Name", "Away.db"));
    store().OpenCurrentFolder();
    EXPECT_TRUE(store().TitleExists("kept"));
}

TEST_F(ImageFolders, RenameMovesTheTableAndItsRowAndRefusesNamesThatLeaveTheFolder)
{
    // An image to carry along: finding r1 after a rename shows that the rows moved with the file
    // and no new empty table was made.
    ASSERT_TRUE(record("r1"));
    const struct {
        const char* typed;
        const char* file;
    } cases[] = { { "Lot42", "Lot42.db" }, { "Lot42.DB", "Lot42.DB.db" } };
    // The cases run in sequence on one folder, ImageDataFolder.db to Lot42.db to Lot42.DB.db, so
    // their order matters. An upper-case .DB is not accepted as the ending, and .db is added after
    // it.
    for (const auto& c : cases) {
        testenv::dialogs().answerInput(QString(c.typed));
        store().BtnRenameClick(nullptr);
        const QString path = QDir(folderDir()).filePath(c.file);
        ASSERT_TRUE(images().Active()) << c.typed;
        EXPECT_EQ(images().FilePath(), path);
        EXPECT_EQ(folders().FieldByName("Name").AsString(), c.file);
        EXPECT_TRUE(store().TitleExists("r1"));
        EXPECT_EQ(appvalues::ImageTable(), path);
    }
    // Both earlier names must be gone from the disk; one that remained would mean the rename had
    // copied the table.
    EXPECT_FALSE(QFile::exists(defaultFolder()));
    EXPECT_FALSE(QFile::exists(QDir(folderDir()).filePath("Lot42.db")));

    // Three ways to leave the directory: climbing up, going down into a subdirectory, and a drive
    // path with backslashes. In each case the row has to keep the name from the last good rename.
    for (const char* bad : { "../../Escape", "sub/dir", "C:\\Temp\\x" }) {
        testenv::dialogs().clear();
        testenv::dialogs().answerInput(QString(bad));
        store().BtnRenameClick(nullptr);
        EXPECT_TRUE(testenv::dialogs().texts().value(0).startsWith("Cannot use the folder name")) << bad;
        EXPECT_EQ(folders().FieldByName("Name").AsString(), "Lot42.DB.db");
    }

    // Renaming onto a table that is there (registered or not) is refused.
    const QString other = QDir(folderDir()).filePath("Other.db");
    // The file in the way is plain text and is not registered, so the refusal must rest on the
    // file being there. Its content is read back to show that it was not overwritten.
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not ours");
    f.close();
    testenv::dialogs().clear();
    testenv::dialogs().answerInput(QString("Other"));
    store().BtnRenameClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts().value(0), other + " is already exists.");
    EXPECT_EQ(testenv::readFile(other), QByteArray("not ours"));
    EXPECT_TRUE(store().TitleExists("r1"));
}

TEST_F(ImageFolders, BackupCopiesTheTableUnderTheChosenNameWithoutRegisteringIt)
{
    ASSERT_TRUE(record("b1"));
    store().OpenCurrentFolder();
    const QString copy = QDir(home()).filePath("Backup/Copy.db");
    QDir().mkpath(QFileInfo(copy).absolutePath());
    chooseFile(copy);
    store().BtnCopyClick(nullptr);
    ASSERT_TRUE(QFile::exists(copy));
    // The copy is opened by itself, apart from the store, to show that it is a complete table with
    // its row and not just a file of that name.
    Table t(copy);
    t.Open();
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName("Title").AsString(), "b1");
    EXPECT_EQ(folders().RecordCount(), 1) << "the copy is not registered";

    testenv::dialogs().clear();
    // Choosing the open folder's own file as the target must be refused, since source and target
    // would be the same table.
    chooseFile(defaultFolder());
    store().BtnCopyClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts().value(0), "Cannot copy to the same name and same path!");
}

TEST_F(ImageFolders, DeleteRemovesTheEntryOrTheTableTooAndRefusesSharedDataBelowStaff)
{
    const QString path = QDir(folderDir()).filePath("Gone.db");
    newFolder(path);
    // Only the entry: the table stays.
    FormDeleteDB->RadioGroupDeleteCondition->setItemIndex(0);
    FormDeleteDB->FDeleteImageData = false;
    testenv::dialogs().onModal = [](QWidget*) { return static_cast<int>(mrOk); };
    store().BtnDeleteClick(nullptr);
    EXPECT_EQ(folders().RecordCount(), 1);
    EXPECT_TRUE(QFile::exists(path));

    // Shared with two others: all data cannot be deleted by a level-1 user.
    testenv::dialogs().onModal = nullptr;
    // The rows of the other two users are written while the store is closed, so that the next
    // opening reads them. The earlier delete took alice's own entry away, which is why the folder
    // is added again below before it can be deleted.
    store().CloseStore();
    addRowOf(8, "bob", folderDir(), "Gone.db");
    addRowOf(9, "carol", folderDir(), "Gone.db");
    store().OpenStore();
    chooseFile(path);
    store().BtnAddClick(nullptr);
    ASSERT_EQ(images().FilePath(), path);
    testenv::dialogs().clear();
    testenv::dialogs().onModal = [](QWidget*) { return static_cast<int>(mrOk); };
    FormDeleteDB->FDeleteImageData = true;
    store().BtnDeleteClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts().value(0),
        "Specified image data is shared by plural users ( bob, carol ). \r\n\r\nCannot delete all.");
    // A refusal changes nothing: the file is there and both rows remain, the default folder and
    // Gone.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(folders().RecordCount(), 2);

    // A staff user is asked, and Yes deletes the table with the entry.
    KyrSysInfo->Login("alice", 7, 2);
    testenv::dialogs().clear();
    testenv::dialogs().onModal = [](QWidget*) { return static_cast<int>(mrOk); };
    // The question box and the modal dialog are answered by separate means: mrYes is queued for
    // the question, while onModal returns OK for the delete dialog.
    testenv::dialogs().answer(mrYes);
    store().BtnDeleteClick(nullptr);
    EXPECT_TRUE(testenv::dialogs().texts().value(0).endsWith("Are you continue ?"))
        << testenv::dialogs().texts().join("|").toStdString();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(folders().RecordCount(), 1);
    EXPECT_EQ(images().FilePath(), defaultFolder());
}

TEST_F(ImageFolders, CompactingWritesAFreshTableBesideTheOldOneAndReplacesIt)
{
    // Pictures that do not compress, so that their space shows in the file.
    auto noise = [](int n) {
        QImage p(n, n, QImage::Format_Grayscale8);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                p.scanLine(y)[x] = static_cast<uchar>(QRandomGenerator::global()->bounded(256));
        return p;
    };
    // Stored as bitmaps, 1100 × 1100 pixels of one byte come to about 1.2 MB an image, so the file
    // size follows the number of rows.
    appvalues::SetStoreImageType(kStoreBitmap);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(record(QString("n%1").arg(i), noise(1100)));
    store().OpenCurrentFolder();
    EXPECT_FALSE(store().FolderNeedsOptimize()) << "about 1.2 MB a row";
    // Locate() makes the row current and Delete() removes the current row, so the two belong
    // together. Three of the four images go, which leaves about three quarters of the file unused.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(images().Locate("Title", QString("n%1").arg(i)));
        images().Delete();
    }
    // Measured after the deletions and before compacting. One image of four should remain, about a
    // quarter of the size, so the limit of one half leaves room for the table's own overhead.
    const qint64 before = QFileInfo(defaultFolder()).size();
    ASSERT_TRUE(store().FolderNeedsOptimize());
    store().OptimizeFolder();
    ASSERT_TRUE(images().Active());
    EXPECT_LT(QFileInfo(defaultFolder()).size(), before / 2);
    EXPECT_EQ(images().RecordCount(), 1);
    EXPECT_EQ(store().ReadCurrentPicture().Picture.size(), QSize(1100, 1100));
    // Closed, the folder is its table file alone: no copy is left beside it.
    store().CloseStore();
    // Hidden files are listed too, so that a working copy with a leading dot would be noticed.
    const QStringList left = QDir(folderDir()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList({ "ImageDataFolder.db" })) << left.join(", ").toStdString();
}
