/*
 * Checks the upkeep of stored folders: rewriting old date texts, giving a table without thumbnails
 * its thumbnails, and editing the options of a folder. The fixture opens the store and enters the
 * current folder before each test, so the image and folder tables can be used at once. The tests
 * call the click handlers directly, and chooseFile sets the answer of the file dialog, so it has
 * to come before the handler that asks.
 */
#include <QFileDialog>

#include "platform/vcl/StdCtrls.h"
#include "screens/store/FolderOptionPage.h"
#include "screens/store/tests/ImageStoreFixture.h"

using namespace imagestore;

TEST(OldDateTime, OnlyTheOldMonthFirstFormIsRearranged)
{
    // The year moves to the front but keeps only its last two digits, and month and day are not
    // padded: "1/5 2001, 08:15" gives "01/1/5 08:15". Any other text comes back as it was.
    const std::vector<std::pair<QString, QString>> cases {
        { "12/25 1999, 10:30", "99/12/25 10:30" },
        { "1/5 2001, 08:15", "01/1/5 08:15" },
        { "1999/12/25 10:30:00", "1999/12/25 10:30:00" },
        { "12/25 1999 10:30", "12/25 1999 10:30" }, // no comma: not the old form
        { "", "" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TFormImageIndex::NormalizeOldDateTime(text), expected) << text.toStdString();
}

class StoreMaintenance : public ImageStoreTest
{
protected:
    void SetUp() override
    {
        ImageStoreTest::SetUp();
        store().OpenStore();
        store().GoToCurrentFolder();
    }
    void setDateTime(const QString& title, const QString& text)
    {
        // Edit works on the current row, so a title that is not found must stop here before
        // another row is changed.
        ASSERT_TRUE(images().Locate("Title", title));
        images().Edit();
        images().FieldByName("DateTime").SetAsString(text);
        images().Post();
    }
    QString dateTimeOf(const QString& title)
    {
        return images().Lookup("Title", { title }, "DateTime").toString();
    }
};

TEST_F(StoreMaintenance, ConvertDateTimeRewritesOldTextsAndKeepsTheBrowsingOrder)
{
    ASSERT_TRUE(record("old"));
    ASSERT_TRUE(record("new"));
    ASSERT_TRUE(record("odd"));
    setDateTime("old", "12/25 1999, 10:30");
    setDateTime("odd", "not a date");

    store().MenuConvertDateTimeClick(nullptr);
    // NormalizeOldDateTime alone would give "99/12/25 10:30"; the stored text also has the full
    // year and the seconds.
    EXPECT_EQ(dateTimeOf("old"), "1999/12/25 10:30:00");
    EXPECT_EQ(dateTimeOf("new"), "2026/12/12 10:00:00");
    // A text that cannot be read as a date is kept rather than emptied.
    EXPECT_EQ(dateTimeOf("odd"), "not a date");
    EXPECT_EQ(images().IndexName(), "DateTime");
}

TEST_F(StoreMaintenance, UpdateImageDataGivesAnOldTableThumbnails)
{
    const QString path = QDir(home()).filePath("Old/Old.db");
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The block ends the life of this table object before the store opens the same file.
        Table old(path);
        old.FieldDefs().Add("Title", TFieldType::ftString, 32, true);
        old.FieldDefs().Add("DateTime", TFieldType::ftString, 32, true);
        old.FieldDefs().Add("User", TFieldType::ftString, 32, true);
        old.FieldDefs().Add("Image", TFieldType::ftGraphic, 0, true);
        old.IndexDefs().Add("", "Title", ixPrimary | ixUnique);
        old.CreateTable();
        old.Open();
        old.AppendRecord({ "a", "2000/01/01 00:00:00", "alice", GraphicBytes(picture(300, 100)) });
    }
    chooseFile(path);
    store().BtnAddClick(nullptr);
    ASSERT_EQ(images().FilePath(), path);
    ASSERT_EQ(images().FindField("ImgIndex"), nullptr);

    store().MenuUpdateImageDataClick(nullptr);
    ASSERT_TRUE(images().Active());
    ASSERT_NE(images().FindField("ImgIndex"), nullptr);
    images().First();
    const QImage thumb = PictureOfGraphic(images().FieldByName("ImgIndex").AsBytes());
    // The thumbnail is square although the picture is 300 by 100.
    EXPECT_EQ(thumb.size(), QSize(120, 120));
    EXPECT_EQ(images().FieldByName("Title").AsString(), "a");
}

TEST_F(StoreMaintenance, FolderOptionsEditTheRowUntilTheMouseMovesOverTheStore)
{
    TFolderOptionPage page;
    page.SetDataSource(store().DataSourceImageFolder.get());
    EXPECT_TRUE(page.DBCheckBoxMicronBar->Checked()) << "a new folder shows the micron bar";
    EXPECT_EQ(page.DBComboBoxExportImageType->Text(), "JPEG");

    int redraws = 0;
    store().Browser.RedrawOverlay = [&] { ++redraws; };
    page.DBCheckBoxCrossMark->setChecked(true);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(folders().State(), TDataSetState::dsEdit);
    // Until this call the change is only in the edited row; this is what posts it.
    store().UpdateImageFolderData(nullptr);
    EXPECT_EQ(folders().State(), TDataSetState::dsBrowse);

    // Reads through a table object of its own, so the value must have been written and not just
    // held in the edit buffer.
    Table check(QStringLiteral("KyrDataBase"), QStringLiteral("ImageFolder.db"));
    check.Open();
    EXPECT_TRUE(check.FieldByName("DispCrossMark").AsBoolean());
    // The callback refers to the local redraws and must be gone before the test returns.
    store().Browser.RedrawOverlay = nullptr;
}

TEST_F(StoreMaintenance, TheChosenExportDirectoryIsStoredAtOnce)
{
    const QString dir = QDir(home()).filePath("Export");
    QDir().mkpath(dir);
    chooseFile(dir);
    store().KyrBtnSelectExportPathClick(nullptr);
    EXPECT_EQ(folders().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(folders().FieldByName("ExportDirPath").AsString(), dir);

    // A cancelled dialog must leave the stored path alone.
    testenv::dialogs().onModal = [](QWidget*) { return static_cast<int>(mrCancel); };
    store().KyrBtnSelectExportPathClick(nullptr);
    EXPECT_EQ(folders().FieldByName("ExportDirPath").AsString(), dir);
}
