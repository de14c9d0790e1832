/*
 * Drives the image store through its list clicks, folder button and menu actions, then checks the
 * selection, the index order and what is handed to the measuring engine. Each stored picture has
 * its own width, so a recorded width tells which row was measured. Record numbers follow the
 * current index: newest first for browsing, I01 first by title. MeasureEngine and the monitor
 * provider are global, so the fixture resets both after each test.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QSet>

#include "measure/engine/LineCalc.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/Buttons.h"
#include "screens/manager/Monitors.h"
#include "screens/store/tests/ImageStoreFixture.h"

namespace
{

// Records what the store hands over: the width of each picture measured and
// the pages started; the file must be the store's own, private and gone after.
class RecordingEngine : public TLineCalc
{
public:
    bool LoadImageFile(const QString& FileName) override
    {
        files << FileName;
        // One file that group or others may read turns this false for good, so a single check at
        // the end covers all the files.
        privateFile = privateFile && !(QFile::permissions(FileName) & (QFile::ReadGroup | QFile::ReadOther));
        return TLineCalc::LoadImageFile(FileName);
    }
    void ClearLengthForm() override { pages << measured.size(); }
    bool MeasureAll() override
    {
        measured << QStringLiteral("line %1").arg(Image.width());
        return true;
    }
    bool MeasureCrossAll() override
    {
        measured << QStringLiteral("cross %1").arg(Image.width());
        return true;
    }
    QStringList files;
    QStringList measured;
    QList<int> pages; // measurements made before each new page
    bool privateFile = true;
};

class StoreBrowserCalls : public ImageStoreTest
{
protected:
    void SetUp() override
    {
        ImageStoreTest::SetUp();
        // One fixed monitor of 1280 by 1024, so the tests do not depend on the screens of the
        // machine.
        SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, 1280, 1024) }; });
    }
    void TearDown() override
    {
        // The engines are locals of the test bodies and already destroyed here, so the global
        // pointer must not outlast the test.
        MeasureEngine = nullptr;
        SetMonitorProvider({});
        ImageStoreTest::TearDown();
    }
    // Images "I01".."In" of widths 41.., stored newest last, browsed newest first.
    void storeImages(int n)
    {
        // For i = 3 this stores "I03" at 10:03:00 with a picture 43 wide. The padding to two
        // digits makes text order equal number order in both the title and the time, which the
        // order checks rely on. A failed ASSERT leaves only this helper, not the calling test.
        for (int i = 1; i <= n; ++i)
            ASSERT_TRUE(store().RegisterImage(QStringLiteral("I%1").arg(i, 2, 10, QLatin1Char('0')),
                QStringLiteral("2026/12/12 10:%1:00").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("alice"),
                picture(40 + i, 30), QStringLiteral("SEM"), QStringLiteral("Secondary Electron"), 40 + i, 3, 12.5,
                5.0, 1.5, 2.5, 30.0, 1.0, 2.0, 3.0, 4.0, 5.0, QString(), QString(), QString(), 11, 22, QString(),
                nullptr, false));
        store().GoToCurrentFolder();
    }
    static QList<int> selection() { return store().SelectionList.Records; }
};

TEST_F(StoreBrowserCalls, TheExtraViewsClicksSelectOnTheOneSharedCursor)
{
    storeImages(4);
    EXPECT_EQ(store().ImageIndexModel, store().DataSourceImageIndex.get());

    // A click in the extra view moves the shared cursor, then asks the store.
    store().DataSourceImageIndex->SetCurrentRow(1);
    // Rows of the data source count from 0 and records from 1, so row 1 is record 2.
    EXPECT_EQ(images().RecNo(), 2);
    store().Browser.ThumbnailClick(nullptr);
    EXPECT_EQ(selection(), QList<int>({ 2 }));
    EXPECT_EQ(store().SelectedRecNo, 2);
    EXPECT_TRUE(store().Browser.IsSelected(2));
    EXPECT_FALSE(store().Browser.IsSelected(3));
    EXPECT_FALSE(store().DisplayPicture.isNull());

    store().Browser.ClearImageSelection();
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_TRUE(store().DisplayPicture.isNull());

    store().DataSourceImageIndex->SetCurrentRow(3);
    store().Browser.SelectCurrentImage();
    EXPECT_EQ(selection(), QList<int>({ 4 }));
}

TEST_F(StoreBrowserCalls, ChoosingAFolderClearsTheSelectionAndSelectsTheCurrentRow)
{
    storeImages(3);
    store().DBCtrlGridImgIndexClick(1, Qt::NoModifier);
    store().DBCtrlGridImgIndexClick(3, Qt::ControlModifier);
    ASSERT_EQ(selection(), QList<int>({ 1, 3 }));
    // The cursor is put on a row outside the selection, so the { 2 } expected below can come only
    // from the current row.
    images().SetRecNo(2);

    store().KyrBtnChangeImageFolder->Click();
    EXPECT_EQ(selection(), QList<int>({ 2 }));
}

TEST_F(StoreBrowserCalls, TheListMenuRunsConvertDateTime)
{
    storeImages(2);
    images().SetIndexName("Title");
    ASSERT_TRUE(images().Locate("Title", QStringLiteral("I01")));
    images().Edit();
    images().FieldByName("DateTime").SetAsString("12/25 1999, 10:30");
    images().Post();
    images().SetIndexName("DateTime");
    // Gives the run a selection to drop; otherwise the last check would pass without any work
    // done.
    store().DBCtrlGridImgIndexClick(1, Qt::NoModifier);

    store().findChild<QAction*>("MenuConvertDateTime")->trigger();
    EXPECT_EQ(images().Lookup("Title", { QStringLiteral("I01") }, "DateTime").toString(), "1999/12/25 10:30:00");
    EXPECT_EQ(images().IndexName(), "DateTime");
    EXPECT_TRUE(selection().isEmpty());
}

// Each row in title order hands over its own picture, with a new result page
// before the 1st and the 11th; the files are private and do not stay.
TEST_F(StoreBrowserCalls, MeasureAllMeasuresEachRowsOwnPictureInTitleOrder)
{
    storeImages(12);
    RecordingEngine engine;
    MeasureEngine = &engine;
    store().DBCtrlGridImgIndexClick(1, Qt::NoModifier);

    store().findChild<QAction*>("MeasureAll")->trigger();
    // By title the widths rise from 41 to 52, the reverse of the newest-first order in which the
    // run is started.
    QStringList expected;
    for (int i = 1; i <= 12; ++i)
        expected << QStringLiteral("line %1").arg(40 + i);
    EXPECT_EQ(engine.measured, expected);
    EXPECT_EQ(engine.pages, QList<int>({ 0, 10 }));
    EXPECT_TRUE(engine.privateFile);
    // Equal names fall together in a set, so a size of 12 means that no file name was used twice.
    EXPECT_EQ(QSet<QString>(engine.files.begin(), engine.files.end()).size(), 12);
    for (const QString& file : engine.files)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    // The run goes through the rows by title and has to put the browsing index back afterwards.
    EXPECT_EQ(images().IndexName(), "DateTime");
    EXPECT_TRUE(selection().isEmpty());

    engine.measured.clear();
    store().findChild<QAction*>("MeasureCrossAll")->trigger();
    EXPECT_EQ(engine.measured.first(), "cross 41");
    EXPECT_EQ(engine.measured.size(), 12);
}

TEST_F(StoreBrowserCalls, WithoutAMeasurementWindowNothingIsMeasured)
{
    storeImages(2);
    EXPECT_EQ(store().MeasureAllImages(false), 0);
    EXPECT_FALSE(store().HandToMeasureEngine(picture(10, 10)));
    TLineCalc plain;
    MeasureEngine = &plain;
    EXPECT_EQ(store().MeasureAllImages(true), 0);
    // 42 is the width of I02, the last of the two by title: the pictures were loaded although none
    // counted as measured.
    EXPECT_EQ(plain.Image.width(), 42);
}

// Stored pictures commit through the log, the folder table with a sync per
// change; closed, the folder's table is its file alone again.
TEST_F(StoreBrowserCalls, PicturesCommitThroughTheLogAndTheFolderTableStaysSynced)
{
    ASSERT_TRUE(record(QStringLiteral("one")));
    EXPECT_EQ(images().CommitMode(), TCommitMode::Logged);
    EXPECT_EQ(folders().CommitMode(), TCommitMode::Synced);
    // Taken while the table is open, as the path is needed after CloseStore.
    const QString path = images().FilePath();
    store().CloseStore();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    // A second table object on the same path shows that the row reached the file itself and does
    // not depend on the log.
    Table reread(path);
    reread.Open();
    EXPECT_EQ(reread.RecordCount(), 1);
}

} // namespace
