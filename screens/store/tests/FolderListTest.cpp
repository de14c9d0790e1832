/*
 * Checks the folder list window, which works on the image store's own folder table and cursor. The
 * fixture registers two folders beside the default one, and the tests then show the list, click
 * rows through the grid's model and call the button handlers directly. Results are read from three
 * places that must agree: the open image table, the stored ImageTable setting and the store's
 * folder cursor.
 */
#include <QTableView>

#include "foundation/config/ImageStoreValues.h"
#include "platform/base/IniFile.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/store/FormImageFolderList.h"
#include "screens/store/tests/ImageStoreFixture.h"

class FolderList : public ImageStoreTest
{
protected:
    void SetUp() override
    {
        ImageStoreTest::SetUp();
        CreateForm(FormImageFolderList);
        store().OpenStore();
        store().GoToCurrentFolder();
        // Zeta is made before Alpha so that name order differs from creation order. With the
        // default folder the list reads Alpha, ImageDataFolder, Zeta, and Alpha, made last, is the
        // one left open.
        for (const char* name : { "Zeta.db", "Alpha.db" }) {
            chooseFile(QDir(folderDir()).filePath(QLatin1String(name)));
            store().BtnNewClick(nullptr);
        }
        testenv::dialogs().onModal = nullptr;
        store().GoToCurrentFolder();
    }
    static QString folderDir() { return QDir(home()).filePath("MainteData/ImageData"); }
    static QString pathOf(const char* name) { return QDir(folderDir()).filePath(QLatin1String(name)); }
    TFormImageFolderList& list() { return *FormImageFolderList; }
    // Shows the list and clicks the row of a folder in it.
    void clickRowOf(const char* name)
    {
        // A row is found by the exact text in column 0. FAIL() ends this helper and not the
        // calling test, which goes on without the click.
        for (int row = 0; row < folders().RecordCount(); ++row) {
            const QModelIndex cell = list().DBGridImageFolder->model()->index(row, 0);
            if (cell.data().toString() == QLatin1String(name)) {
                list().DBGridImageFolderCellClick(cell);
                return;
            }
        }
        FAIL() << name;
    }
};

TEST_F(FolderList, ShowsTheFoldersByNameOnTheStoresOwnCursor)
{
    list().show();
    EXPECT_EQ(list().DBGridImageFolder->model(), store().DataSourceImageFolder.get());
    EXPECT_EQ(list().FStartTable, pathOf("Alpha.db"));
    const QAbstractItemModel& m = *list().DBGridImageFolder->model();
    EXPECT_EQ(m.index(0, 0).data().toString(), "Alpha.db");
    EXPECT_EQ(m.index(2, 0).data().toString(), "Zeta.db");
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Directory Path");
    EXPECT_EQ(list().DBTextImageDispFolderPath->text(), folderDir());

    clickRowOf("Zeta.db");
    EXPECT_EQ(images().FilePath(), pathOf("Zeta.db"));
    EXPECT_EQ(appvalues::ImageTable(), pathOf("Zeta.db"));
    // The same row in two countings: FolderRecNo starts at 1, the model's CurrentRow at 0.
    EXPECT_EQ(store().FolderRecNo, 3);
    EXPECT_EQ(store().DataSourceImageFolder->CurrentRow(), 2);
}

TEST_F(FolderList, TheCurrentFolderIsLimeEvenWhenSelectedAndAMissingOneIsMarked)
{
    list().show();
    EXPECT_TRUE(store().IsCurrentFolderRow(1));
    EXPECT_FALSE(store().IsCurrentFolderRow(3));
    EXPECT_EQ(TFormImageFolderList::ColorsOfRow(true).back, clLime);
    EXPECT_EQ(TFormImageFolderList::ColorsOfRow(true).text, clBlack);
    EXPECT_EQ(TFormImageFolderList::ColorsOfRow(false).back, clNavy);
    EXPECT_EQ(TFormImageFolderList::ColorsOfRow(false).text, clWhite);

    // The file goes but its row stays, so the answer has to come from the disk and not from the
    // folder table.
    QFile::remove(pathOf("Zeta.db"));
    EXPECT_FALSE(store().FolderRowFileExists(3));
    EXPECT_TRUE(store().FolderRowFileExists(1));
}

TEST_F(FolderList, CancelReturnsToTheFolderCurrentWhenTheListOpened)
{
    list().show();
    // Two picks are made so that Cancel must return to the folder open when the list was shown,
    // Alpha, and not to the one before the last click, Zeta.
    clickRowOf("Zeta.db");
    clickRowOf("ImageDataFolder.db");
    list().ButtonCancelClick(nullptr);
    EXPECT_EQ(appvalues::ImageTable(), pathOf("Alpha.db"));
    EXPECT_EQ(images().FilePath(), pathOf("Alpha.db"));

    // Nothing changed: nothing is written.
    list().hide();
    list().show();
    const QString settings = QDir(home()).filePath("KyrSysInfo.ini");
    // With the settings file removed, a write by Cancel would create it again, so its absence
    // afterwards shows that none took place.
    ASSERT_TRUE(QFile::remove(settings));
    list().ButtonCancelClick(nullptr);
    EXPECT_FALSE(QFile::exists(settings));
}

TEST_F(FolderList, CancelKeepsTheChosenFolderWhenTheStartingOneWasDeleted)
{
    list().show();
    ASSERT_TRUE(testenv::dialogs().texts().isEmpty());
    // OK goes to the delete dialog alone; another modal window would be cancelled.
    testenv::dialogs().onModal = [](QWidget* w) {
        if (w == FormDeleteDB)
            return static_cast<int>(mrOk);
        return static_cast<int>(mrCancel);
    };
    list().KyrBtnDeleteClick(nullptr); // Alpha, the current one
    testenv::dialogs().onModal = nullptr;
    // The starting folder is no longer registered, so Cancel has nothing to return to and this
    // later pick stands.
    clickRowOf("Zeta.db");
    list().ButtonCancelClick(nullptr);
    EXPECT_EQ(appvalues::ImageTable(), pathOf("Zeta.db"));
    EXPECT_EQ(images().FilePath(), pathOf("Zeta.db"));
    EXPECT_EQ(IniFile(QDir(home()).filePath("KyrSysInfo.ini")).ReadString("APP_INFO", "ImageTable", ""),
        QDir(testenv::root()).relativeFilePath(pathOf("Zeta.db")))
        << "the stored setting names it again, relative to the root";
}

TEST_F(FolderList, ItsNewButtonRegistersAndOpensAFolderAsTheStoresButtonDoes)
{
    list().show();
    const int before = folders().RecordCount();
    // Beta sorts after Alpha and before ImageDataFolder, so it must turn up at row 1 and not at
    // the end.
    chooseFile(pathOf("Beta.db"));
    list().KyrBtnNewClick(nullptr);
    testenv::dialogs().onModal = nullptr;
    EXPECT_EQ(folders().RecordCount(), before + 1);
    EXPECT_TRUE(store().FolderRegistered(pathOf("Beta.db")));
    EXPECT_TRUE(QFile::exists(pathOf("Beta.db")));
    EXPECT_EQ(list().DBGridImageFolder->model()->index(1, 0).data().toString(), "Beta.db") << "ordered by name again";
}
