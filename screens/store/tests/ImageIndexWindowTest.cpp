/*
 * Checks the image index window: selecting, showing, titling, deleting, sorting, exporting and
 * importing images. The fixture stores a number of images with rising times and opens the folder
 * newest first, so a test can work out which title stands at which record number. Tests call the
 * window's click and menu handlers directly and then read the selection list, the labels, the
 * pictures, the table or the directory written to. Questions, input boxes and file pickers are
 * answered through the dialog test service. The monitor layout is supplied by a replaceable
 * function, since it decides whether the extra view is filled.
 */
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTableView>

#include "platform/db/TableModel.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/manager/Monitors.h"
#include "screens/store/ImageThumbGrid.h"
#include "screens/store/tests/ImageStoreFixture.h"

namespace
{

class ImageIndexWindowTest : public ImageStoreTest
{
protected:
    void SetUp() override
    {
        ImageStoreTest::SetUp();
        // One monitor of 1280 × 1024, whatever the machine has, so that the extra view gets no
        // texts unless a test changes the layout.
        SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, 1280, 1024) }; });
    }
    void TearDown() override
    {
        // The provider is set through a free function and not held by the fixture, so it is taken
        // back here; otherwise this layout would reach later tests.
        SetMonitorProvider({});
        ImageStoreTest::TearDown();
    }

    // Stores images "I1".."In", taken a minute apart, and opens the folder as
    // the window does: newest first.
    void storeImages(int n)
    {
        // The minute is padded to two digits, so the times sort alike as text and as dates. The
        // picture is 40 + i wide, which lets a test tell images apart by size, and I2 gets -1 in
        // the place the others have 3. ASSERT_TRUE leaves this helper, not the test, so after a
        // failure the folder is not opened.
        for (int i = 1; i <= n; ++i)
            ASSERT_TRUE(store().RegisterImage(QStringLiteral("I%1").arg(i),
                QStringLiteral("2026/12/12 10:%1:00").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("alice"),
                picture(40 + i, 30), QStringLiteral("SEM"), QStringLiteral("Secondary Electron"), 40 + i, i == 2 ? -1 : 3,
                12.5, 5.0, 1.5, 2.5, 30.0, 1.0, 2.0, 3.0, 4.0, 5.0, QString(), QString(), QString(), 11, 22, QString(),
                nullptr, false));
        store().GoToCurrentFolder();
    }
    QString titleAt(int recNo)
    {
        // Moves the table's current row and leaves it there. A test that depends on the current
        // row has to set it again after asking for a title.
        images().SetRecNo(recNo);
        return images().FieldByName("Title").AsString();
    }
    void click(int recNo, Qt::KeyboardModifiers keys = {}) { store().DBCtrlGridImgIndexClick(recNo, keys); }
    void setFolderSwitch(const char* field, bool on)
    {
        // Edits whichever folder row is current, so the folder cursor must already be on the open
        // folder; some tests call LocateCurrentFolderRow() first for this.
        folders().Edit();
        folders().FieldByName(field).SetAsBoolean(on);
        folders().Post();
    }
    static int limePixels(const QImage& overlay)
    {
        int n = 0;
        for (int y = 0; y < overlay.height(); ++y)
            for (int x = 0; x < overlay.width(); ++x)
                n += overlay.pixel(x, y) == qRgb(0, 255, 0);
        return n;
    }
};

TEST_F(ImageIndexWindowTest, TheWindowHasItsCaptionSizeAndPages)
{
    EXPECT_EQ(store().windowTitle(), "Image Index");
    EXPECT_EQ(store().size(), QSize(870, 832));
    EXPECT_EQ(store().PageControlImageIndex->ActivePage(), store().TabSheetImage);
    EXPECT_EQ(store().PageControlImageInfo->ActivePage(), store().TabSheetImageInfo);
    EXPECT_FALSE(store().TabSheetFolder->TabVisible());
    EXPECT_EQ(store().DBGridImageFolder->parentWidget(), store().TabSheetFolder);
    EXPECT_EQ(store().DBCtrlGridImgIndex->size(), QSize(720, 276));
    // -1 stands for no selection; record numbers themselves start at 1.
    EXPECT_EQ(store().SelectedRecNo, -1);
}

TEST_F(ImageIndexWindowTest, ARegisteredImageIsSelectedAloneAndShown)
{
    storeImages(4);
    // Starts from a selection of three, so that records left over from it would show up beside the
    // new one.
    click(1);
    click(3, Qt::ShiftModifier);
    ASSERT_EQ(store().SelectionList.Records.size(), 3);
    const struct {
        const char* title;
        QSize size;
        bool ask;
    } cases[] = {
        { "New1", QSize(120, 90), false },
        { "New2", QSize(64, 48), true },
    };
    // Answers OK to whatever modal window opens; the second case asks for one by passing true to
    // record().
    testenv::dialogs().onModal = [](QWidget*) { return static_cast<int>(mrOk); };
    for (const auto& c : cases) {
        ASSERT_TRUE(record(c.title, picture(c.size.width(), c.size.height()), c.ask)) << c.title;
        ASSERT_EQ(images().FieldByName("Title").AsString(), c.title);
        const int recNo = images().RecNo();
        EXPECT_EQ(store().SelectedRecNo, recNo) << c.title;
        EXPECT_EQ(store().SelectionList.Records, QList<int>({ recNo })) << c.title;
        EXPECT_EQ(store().DisplayPicture.size(), c.size) << "the full picture, not the thumbnail";
        EXPECT_EQ(store().KyrLabelInfoTitle->Caption(), c.title);
        EXPECT_EQ(store().ImageInfo->Title, c.title);
    }
}

TEST_F(ImageIndexWindowTest, TheAutomaticExportAfterARegistrationTakesTheNewImageOnly)
{
    // The old images 1 to 3 are selected on purpose: if the automatic export went by that earlier
    // selection, their files would appear beside Fresh.jpg.
    storeImages(3);
    click(1);
    click(3, Qt::ShiftModifier);
    const QString dir = QDir(home()).filePath("Exported");
    QDir().mkpath(dir);
    ASSERT_TRUE(store().LocateCurrentFolderRow());
    folders().Edit();
    folders().FieldByName("ExportEnabled").SetAsBoolean(true);
    folders().FieldByName("ExportDirPath").SetAsString(dir);
    folders().Post();
    ASSERT_TRUE(record("Fresh"));
    ASSERT_TRUE(store().AutoExportEnabled());
    store().AutoExport();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList({ "Fresh.jpg" }));
}

TEST_F(ImageIndexWindowTest, ClicksSelectWithCtrlAndShiftAndShowTheLastPicked)
{
    storeImages(10);
    click(4);
    click(9, Qt::ShiftModifier);
    EXPECT_EQ(store().SelectionList.Records, QList<int>({ 4, 5, 6, 7, 8, 9 }));
    EXPECT_EQ(store().KyrLabelInfoTitle->Caption(), titleAt(9));
    // The range is drawn from the first click, 4, and not from the last, 9. That anchor stays at
    // the front and the rest follows in rising order, so 2 to 4 becomes 4, 2, 3 and the old 5 to 9
    // drop out.
    click(2, Qt::ShiftModifier);
    EXPECT_EQ(store().SelectionList.Records, QList<int>({ 4, 2, 3 }));

    // A Ctrl-click on a selected row takes it out and keeps the picture shown.
    click(3, Qt::ControlModifier);
    EXPECT_EQ(store().SelectionList.Records, QList<int>({ 4, 2 }));
    EXPECT_EQ(store().KyrLabelInfoTitle->Caption(), titleAt(2));
    // A Ctrl-click on an unselected row adds it at the end of the list and shows its picture,
    // unlike the removal above.
    click(7, Qt::ControlModifier);
    EXPECT_EQ(store().SelectionList.Records, QList<int>({ 4, 2, 7 }));
    EXPECT_EQ(store().KyrLabelInfoTitle->Caption(), titleAt(7));
    EXPECT_EQ(store().SelectedRecNo, 7);
}

TEST_F(ImageIndexWindowTest, ShowingFillsTheLabelsPictureAndInformation)
{
    storeImages(2); // newest first: I2 at 1, I1 at 2
    click(1);
    EXPECT_EQ(store().KyrLabelInfoTitle->Caption(), "I2");
    // I2 was stored with -1 in this field, which is shown as three stars. I1, stored with 3, shows
    // the plain number further down.
    EXPECT_EQ(store().KyrLabelInfoApNo->Caption(), "***");
    EXPECT_EQ(store().KyrLabelInfoScale->Caption(), "12.5");
    EXPECT_EQ(store().KyrLabelInfoBeam->Caption(), "SEM");
    EXPECT_EQ(store().KyrLabelInfoTilt->Caption(), "4");
    EXPECT_EQ(store().KyrLabelInfoClassCode->Caption(), "22");
    // 40 + 2 = 42 wide: the size identifies I2 as the picture shown.
    EXPECT_EQ(store().DisplayPicture.size(), QSize(42, 30));
    EXPECT_EQ(store().ImageInfo->Title, "I2");
    click(2);
    EXPECT_EQ(store().KyrLabelInfoApNo->Caption(), "3");

    store().ClearSelection();
    EXPECT_EQ(store().SelectedRecNo, -1);
    EXPECT_TRUE(store().DisplayPicture.isNull());
    EXPECT_TRUE(store().KyrLabelInfoTitle->Caption().isEmpty());
}

TEST_F(ImageIndexWindowTest, TheOverlayDrawsWhatTheFolderSwitchesSay)
{
    storeImages(1);
    // With the bar switched off nothing may be drawn: there is no green pixel and the corner is
    // fully transparent, so the picture below shows through.
    setFolderSwitch("DispMicronBar", false);
    click(1);
    EXPECT_EQ(limePixels(store().DisplayInfoPicture), 0);
    EXPECT_EQ(store().DisplayInfoPicture.pixelColor(0, 0).alpha(), 0);
    setFolderSwitch("DispTitle", true);
    // Posting the switch does not by itself serve as a redraw here; the selected image is shown
    // again and the overlay is read after that.
    store().ShowSelectedImage();
    EXPECT_GT(limePixels(store().DisplayInfoPicture), 0);
}

// The overlay is kept from one picture of a size to the next and cleared only
// where it was drawn: nothing of an earlier picture's marks and texts may stay.
TEST_F(ImageIndexWindowTest, AKeptOverlayHoldsNothingOfTheEarlierPicture)
{
    const QImage shot = picture(400, 300);
    ASSERT_TRUE(record("First", shot));
    ASSERT_TRUE(store().LocateCurrentFolderRow());
    const char* switches[] = { "DispCrossMark", "DispCoordinate", "DispOptics", "DispDateTime", "DispUserName",
        "DispTitle" };
    for (const char* name : switches)
        setFolderSwitch(name, true);
    store().ShowSelectedImage();
    // Makes sure the first picture really left marks. Without them the comparison further down
    // would pass even if clearing did not work.
    ASSERT_GT(limePixels(store().DisplayInfoPicture), 0);
    for (const char* name : switches)
        setFolderSwitch(name, false);
    ASSERT_TRUE(record("Second", shot));
    // copy() makes an independent image, so the redraws that follow cannot change what is
    // compared.
    const QImage kept = store().DisplayInfoPicture.copy();
    // The same picture shown with a fresh overlay.
    const int second = images().RecNo();
    // Clearing the selection drops the picture, so the next click builds the overlay anew. That
    // gives a reference for comparison; DispMicronBar is not among the switches turned off, so the
    // overlay need not be blank.
    store().ClearSelection();
    click(second);
    // Rules out a comparison of two empty images, which would be equal without showing anything.
    ASSERT_EQ(store().DisplayInfoPicture.size(), shot.size());
    EXPECT_TRUE(kept == store().DisplayInfoPicture) << "marks of the first picture stayed";
    // A folder option changed and changed back redraws the same overlay.
    setFolderSwitch("DispTitle", true);
    store().RedrawInfoOverlay();
    setFolderSwitch("DispTitle", false);
    store().RedrawInfoOverlay();
    EXPECT_TRUE(kept == store().DisplayInfoPicture) << "the title stayed";
}

TEST_F(ImageIndexWindowTest, TheExtraViewIsFilledOnlyOnAWideOrSecondMonitor)
{
    storeImages(1);
    QStringList mirrored;
    store().ExtraViewInfo = [&](const QStringList& texts) { mirrored = texts; };
    click(1);
    EXPECT_TRUE(mirrored.isEmpty());
    // Still a single monitor, but 1600 wide. The same click now passes the texts on, so the layout
    // is looked up again when an image is shown and not just once at the start.
    SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, 1600, 1200) }; });
    click(1);
    ASSERT_EQ(mirrored.size(), 13);
    EXPECT_EQ(mirrored.first(), "I1");
}

TEST_F(ImageIndexWindowTest, TheThumbnailGridShowsSixByTwoAndPagesByTwelve)
{
    storeImages(14);
    TImageThumbGrid& grid = *store().DBCtrlGridImgIndex;
    EXPECT_EQ(grid.RecNoAt(QPoint(5, 5)), 1);
    bool title = false;
    // Panels are 120 × 138. The point lies in column 5 of row 1, counted from 0, so its record is
    // 1 × 6 + 5 + 1 = 12, and 125 pixels down the panel is on the title strip.
    EXPECT_EQ(grid.RecNoAt(QPoint(5 * 120 + 5, 138 + 125), &title), 12);
    EXPECT_TRUE(title);
    // A full step of 12 would give 13, but 14 images fill three rows of six and the grid shows
    // two, so the top stops at 7. Column 1 of the lower row is then 7 + 6 + 1 = 14, and column 2
    // would be 15, past the end, which is reported as 0.
    store().BtnDownClick(nullptr);
    EXPECT_EQ(grid.TopRecNo(), 7); // the last page is full as far as it goes
    EXPECT_EQ(grid.RecNoAt(QPoint(5 + 120, 138 + 5)), 14);
    EXPECT_EQ(grid.RecNoAt(QPoint(5 + 240, 138 + 5)), 0);
    store().BtnUpClick(nullptr);
    EXPECT_EQ(grid.TopRecNo(), 1);
    // Painting reads the thumbnails without moving the current row.
    images().SetRecNo(5);
    (void)grid.grab();
    EXPECT_EQ(images().RecNo(), 5);
}

// Records the text each input box opens with and, once the queued answers
// are used up, takes it as it is.
struct ProposalTaker : DialogAnswerer {
    QStringList shown;
    // Notes the proposed text before it can be changed. While answers are queued the base class
    // gives them; after that value is left untouched and true is returned, which is the operator
    // pressing OK on the proposal.
    bool inputQuery(const DialogRequest& request, QString& value) override
    {
        shown << value;
        if (!inputs.empty())
            return DialogAnswerer::inputQuery(request, value);
        requests.push_back(request);
        return true;
    }
};

TEST_F(ImageIndexWindowTest, ATitleEditedToOneTakenTwiceOverIsProposedWithTheNextCounter)
{
    storeImages(3); // I3, I2, I1
    ASSERT_TRUE(record("I1_1"));
    store().GoToCurrentFolder();
    ProposalTaker operatorAnswers;
    // The object is local to this test, so the usual service must be installed again before it
    // goes out of scope. Its records can still be read after the switch.
    InstallDialogService(&operatorAnswers);
    const QString before = titleAt(1);
    operatorAnswers.answerInput(QStringLiteral("I1"));
    store().DBTextTitleClick(1);
    InstallDialogService(&testenv::dialogs());
    // The first box opens with the old title and I1 is typed, which is taken; the second proposes
    // I1_1, also taken; the third proposes I1_2, which is free. Three boxes and two messages in
    // between.
    EXPECT_EQ(operatorAnswers.shown, QStringList({ before, "I1_1", "I1_2" }));
    EXPECT_EQ(operatorAnswers.texts().size(), 2);
    EXPECT_TRUE(store().TitleExists("I1_2"));
    EXPECT_FALSE(store().TitleExists(before));

    // Cancel leaves the title.
    testenv::dialogs().answerInput(std::nullopt);
    store().DBTextTitleClick(1);
    EXPECT_EQ(images().RecordCount(), 4);
}

TEST_F(ImageIndexWindowTest, DeletingRemovesTheRowsAtTheSelectedPlacesWhateverTheOrderUsed)
{
    storeImages(6); // by date, newest first: I6 I5 I4 I3 I2 I1
    // Records 2 and 5 are I5 and I2. Removing record 2 first moves the later rows up by one, and
    // record 5 would then be I1, so the deletion has to hold on to the rows meant and not to
    // shifting numbers.
    click(2);
    click(5, Qt::ControlModifier);
    testenv::dialogs().answer(mrOk);
    store().MenuDeleteSelectedImageClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts().value(0), "Delete selected image data, Are you OK ?");
    EXPECT_FALSE(store().TitleExists("I5"));
    EXPECT_FALSE(store().TitleExists("I2"));
    EXPECT_EQ(images().RecordCount(), 4);
    EXPECT_EQ(images().IndexName(), "DateTime");
    EXPECT_TRUE(store().SelectionList.IsEmpty());
    // The folder cursor is put on the open folder's row before its count is read; 6 - 2 = 4 must
    // have been written there.
    ASSERT_TRUE(store().LocateCurrentFolderRow());
    EXPECT_EQ(folders().FieldByName("ImgCnt").AsInteger(), 4);
}

TEST_F(ImageIndexWindowTest, DeletingAsksForASelectionAndRefusesASharedFolderBelowLevelTwo)
{
    storeImages(2);
    store().MenuDeleteSelectedImageClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList({ "Cannot find selected image. Please select image to delete." }));

    const QFileInfo table(store().CurrentFolderPath());
    // Registers the same file for a second user, which is what makes the folder shared. The name
    // then appears in the refusal.
    addRowOf(8, "bob", table.absolutePath(), table.fileName());
    testenv::dialogs().clear();
    click(1);
    store().MenuDeleteSelectedImageClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList({ "Specified image data is shared by plural users ( bob ). \r\n\r\nCannot delete image data." }));
    EXPECT_EQ(images().RecordCount(), 2);
}

TEST_F(ImageIndexWindowTest, DeletingAllEmptiesTheFolderAfterTheQuestion)
{
    storeImages(3);
    // Cancel is tried first, so the second run also shows that the first left the rows alone. Both
    // runs ask, so the second question is the text at index 1.
    testenv::dialogs().answer(mrCancel);
    store().MenuDeleteAllImageClick(nullptr);
    EXPECT_EQ(images().RecordCount(), 3);
    testenv::dialogs().answer(mrOk);
    store().MenuDeleteAllImageClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts().value(1), "Delete all image data, Are you OK ?");
    // The table stays open and empty; deleting the images does not remove the folder.
    EXPECT_TRUE(images().Active());
    EXPECT_EQ(images().RecordCount(), 0);
    ASSERT_TRUE(store().LocateCurrentFolderRow());
    EXPECT_EQ(folders().FieldByName("ImgCnt").AsInteger(), 0);
}

TEST_F(ImageIndexWindowTest, AColumnTitleOrdersTheListButNotTheStoredOrder)
{
    storeImages(3);
    // A selection is needed to see it dropped. It consists of record numbers, and after the new
    // order record 1 is I1 instead of I3, so keeping it would point at another image.
    click(1);
    store().DBGridTextTitleClick(0);
    EXPECT_EQ(images().IndexName(), "Title");
    EXPECT_EQ(titleAt(1), "I1");
    EXPECT_EQ(store().SortIndexName, "DateTime");
    EXPECT_TRUE(store().SelectionList.IsEmpty());
    EXPECT_EQ(store().DBGridText->model()->headerData(1, Qt::Horizontal).toString(), "Date/Time");
}

TEST_F(ImageIndexWindowTest, ExportingOneKeepsTheSelectionAndExportingThreeClearsIt)
{
    storeImages(4);
    const QString out = QDir(testenv::root()).filePath("out");
    QDir().mkpath(out);
    // Newest first, record 1 is I4 and records 2 to 4 are I3, I2 and I1. The two exports together
    // give the four files, one from the first and three from the second.
    click(1);
    store().ExportImagesTo(out);
    EXPECT_EQ(store().SelectionList.Records, QList<int>({ 1 }));
    click(2);
    click(4, Qt::ShiftModifier);
    store().ExportImagesTo(out);
    EXPECT_TRUE(store().SelectionList.IsEmpty());
    QStringList files = QDir(out).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, QStringList({ "I1.jpg", "I2.jpg", "I3.jpg", "I4.jpg" }));
}

TEST_F(ImageIndexWindowTest, AnExportStopsAtARecordNumberBeyondTheRows)
{
    storeImages(3);
    const QString out = QDir(testenv::root()).filePath("out");
    QDir().mkpath(out);
    click(1);
    // Written straight into the list to get a number past the three rows. The export takes record
    // 1, which is I3, and stops at 9; record 2 after it is not reached, so one file is written.
    store().SelectionList.Records = { 1, 9, 2 };
    store().ExportImagesTo(out);
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList({ "I3.jpg" }));
}

TEST_F(ImageIndexWindowTest, ExportingAsksForASelectionAndADirectory)
{
    storeImages(2);
    store().ExportSelectedImages();
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList({ "Cannot find selected image. Please select image to export." }));
    const QString out = QDir(testenv::root()).filePath("chosen");
    QDir().mkpath(out);
    testenv::dialogs().onModal = [&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d)
            return static_cast<int>(mrCancel);
        d->setDirectory(out);
        d->selectFile(out);
        return static_cast<int>(mrOk);
    };
    // Needs no selection beforehand, unlike the export above that only raised the message, and
    // leaves none behind.
    store().ExportAllImages();
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(store().SelectionList.IsEmpty());
}

// The operator picks a folder in the export picker and presses its Choose
// button: the picker accepts, and the answer the dialog service reads is the
// one the picker left.
TEST_F(ImageIndexWindowTest, ChoosingAFolderInTheExportPickerExportsTheSelectedImage)
{
    storeImages(2);
    const QString out = QDir(testenv::root()).filePath("picked");
    QDir().mkpath(out);
    click(1);
    testenv::dialogs().onModal = [&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d)
            return static_cast<int>(mrCancel);
        d->setDirectory(out);
        d->selectFile(out);
        // The picker's Choose button, as the operator presses it.
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
        // accept() has run by now because of the direct connection, so the property holds what the
        // picker left. If it did not accept, mrNone is turned into Cancel and the missing file
        // fails the test.
        const int left = d->property("ModalResult").toInt();
        return left == mrNone ? static_cast<int>(mrCancel) : left;
    };
    store().ExportSelectedImages();
    // The handler refers to the local variable out, so it is removed while that still exists.
    testenv::dialogs().onModal = {};
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 1);
}

TEST_F(ImageIndexWindowTest, ImportOffersTheFolderTypeFirstAndStoresTheFile)
{
    storeImages(1);
    folders().Edit();
    folders().FieldByName("ExportImageType").SetAsString("TIFF");
    folders().Post();
    const QString file = QDir(testenv::root()).filePath("Wafer3.bmp");
    ASSERT_TRUE(picture(20, 10).save(file, "BMP"));
    int filterIndex = 0;
    testenv::dialogs().onModal = [&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d)
            return static_cast<int>(mrCancel);
        // indexOf() counts from 0 and gives -1 when nothing matches, so adding 1 makes 0 mean no
        // match. TIFF in the folder row has to preselect the second filter.
        filterIndex = d->nameFilters().indexOf(d->selectedNameFilter()) + 1;
        d->selectFile(file);
        return static_cast<int>(mrOk);
    };
    store().ImportImageClick();
    EXPECT_EQ(filterIndex, 2);
    // The title is the whole file name, ending included.
    EXPECT_TRUE(store().TitleExists("Wafer3.bmp"));
    EXPECT_TRUE(store().BtnSave->isEnabled());
    EXPECT_EQ(images().RecordCount(), 2);
}

TEST_F(ImageIndexWindowTest, MenusFollowTheUserLevel)
{
    KyrSysInfo->Login(QStringLiteral("alice"), 7, 3);
    // Visibility is worked out when the menu opens, so the handler is called again after the login
    // below; a change of user alone is not expected to alter the menu.
    store().PopupMenuImageDispPopup();
    EXPECT_TRUE(store().findChild<QAction*>("MeasureAll")->isVisible());
    store().PageControlImageIndex->setActivePage(store().TabSheetText);
    store().PageControlImageIndexChange(nullptr);
    EXPECT_TRUE(store().findChild<QAction*>("MenuConvertDateTime")->isVisible());
    EXPECT_TRUE(store().findChild<QAction*>("MenuUpdateImageData")->isVisible());

    KyrSysInfo->Login(QStringLiteral("alice"), 7, 4);
    store().PopupMenuImageDispPopup();
    EXPECT_FALSE(store().findChild<QAction*>("MeasureAll")->isVisible());
    EXPECT_TRUE(store().findChild<QAction*>("SubMenuToMeasure")->isVisible());
    store().PageControlImageIndex->setActivePage(store().TabSheetImage);
    store().PageControlImageIndexChange(nullptr);
    EXPECT_FALSE(store().findChild<QAction*>("MenuConvertDateTime")->isVisible());
}

TEST_F(ImageIndexWindowTest, ALabelHintShowsOnlyATextTooWideForTheLabel)
{
    storeImages(1);
    click(1);
    store().KyrLabelInfoTitle->setCaption(QStringLiteral("short"));
    store().KyrLabelInfoMouseMove(store().KyrLabelInfoTitle);
    EXPECT_TRUE(store().KyrLabelInfoTitle->toolTip().isEmpty());
    // Sixty wide letters cannot fit the label, so the same handler now has to set the whole
    // caption as the hint, where the short text left it empty.
    store().KyrLabelInfoTitle->setCaption(QString(60, QLatin1Char('W')));
    store().KyrLabelInfoMouseMove(store().KyrLabelInfoTitle);
    EXPECT_EQ(store().KyrLabelInfoTitle->toolTip(), QString(60, QLatin1Char('W')));
}

TEST_F(ImageIndexWindowTest, LoadingAndSavingWithoutAScreenSayItFailed)
{
    storeImages(1);
    click(1);
    // No screen is given for either command. Each reports its own failure, and the load button
    // must be usable again afterwards so that the operator can retry.
    store().BtnLoadClick(nullptr);
    store().BtnSaveClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList({ "Load image failure! Please bring to front the target image frame.",
            "Save image failure! Please bring to front the target image frame." }));
    EXPECT_TRUE(store().BtnLoad->isEnabled());
}

} // namespace
