/*
 * Checks the image store's extra view window: the arithmetic of its grid size and monitor swap,
 * then the live window on top of an open store. The fixture logs a user in, creates the forms,
 * registers three images titled a, b and c, and puts a recorder in place of the call that loads a
 * picture into a screen. A test then calls click handlers or presses buttons, moves the fake clock
 * where time matters, and reads the recorded screen numbers, the dialog texts or the labels.
 */
#include <QDir>
#include <QFileDialog>
#include <QRadioButton>

#include "foundation/config/ImageStoreValues.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/MessageWindows.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/store/FolderOptionPage.h"
#include "screens/store/FormDeleteDB.h"
#include "screens/store/FormImageFolderList.h"
#include "screens/store/FormImageIndexExtraView.h"
#include "screens/store/FormSaveImage.h"
#include "screens/store/ImageIndexForm.h"
#include "screens/store/ThumbnailGrid.h"

TEST(ExtraViewGrid, PanelCountsAreTheAreaOverTheEdgeRoundedHalfToEven)
{
    struct Case {
        int sizeIndex;
        QSize expected;
    };
    // Sizes 0 and 2 divide by edges of 100 and 400: 1010 / 100 = 10.1 gives 10 and 650 / 100 = 6.5
    // gives the even 6, while 1010 / 400 = 2.525 gives 3. Rounding halves up would turn the 6.5
    // into 7 and fail the first case.
    const Case cases[] = {
        { 0, { 10, 6 } }, // 6.5 rounds to 6
        { 1, { 5, 3 } },
        { 2, { 3, 2 } }, // 2.525 and 1.625
        { -1, { 5, 3 } }, // no choice: the middle edge
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFormImageIndexExtraView::GridSizeFor(1010, 650, c.sizeIndex), c.expected) << c.sizeIndex;
    // 90 / 400 = 0.225 rounds to 0 on both sides. The function does not raise that to 1, so a
    // caller has to cope with a grid without panels.
    EXPECT_EQ(TFormImageIndexExtraView::GridSizeFor(90, 90, 2), QSize(0, 0)) << "passed on as it comes out";
}

TEST(ExtraViewSwap, MovesToTheMirrorMonitorOfTheList)
{
    // The offset within the monitor is kept and the monitor index is counted from the other end:
    // index 0 of three becomes 2, so 100 - 0 + 2560 = 2660. The middle one of three maps to
    // itself, and with two monitors 1380 - 1280 + 0 = 100.
    const QList<int> three { 0, 1280, 2560 };
    EXPECT_EQ(TFormImageIndexExtraView::SwappedLeft(100, three, 0), 2660);
    EXPECT_EQ(TFormImageIndexExtraView::SwappedLeft(1300, three, 1), 1300);
    EXPECT_EQ(TFormImageIndexExtraView::SwappedLeft(1380, { 0, 1280 }, 1), 100);
}

namespace
{

struct ScanningControl : TAxScanForm {
    bool scanning = false;
    int16_t IsScanning() override { return scanning ? 1 : 0; }
};

} // namespace

class ExtraView : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->Login(QStringLiteral("alice"), 7, 1);
        CreateForm(FormWaitMessage);
        CreateForm(FormSaveImage);
        CreateForm(FormDeleteDB);
        CreateForm(FormImageIndex);
        CreateForm(FormImageIndexExtraView);
        FormImageIndex->OpenStore();
        FormImageIndex->GoToCurrentFolder();
        for (const char* title : { "a", "b", "c" })
            ASSERT_TRUE(FormImageIndex->RegisterImage(QLatin1String(title), "2026/12/12 10:00:00", "alice",
                picture(), "SEM", "SE", 64, 3, 12.8, 5.0, 1.5, 2.5, 30.0, 1, 2, 3, 4, 5, "L", "W", "Y", 11, 22, "m",
                nullptr, false));
        // Loads end here: the screen number is noted and no picture is moved. The lambda captures
        // the fixture, so the form must not outlive it.
        FormImageIndex->Browser.LoadToScreen = [this](int screen) { loads << screen; };
        main = std::make_unique<ScanningControl>();
        side = std::make_unique<ScanningControl>();
        sm().Screen1->ScanCtrl = main.get();
        sm().Screen0->ScanCtrl = side.get();
        view().show();
        // Drops whatever dialogs the setup raised, so that a test finds its own first message at
        // index 0.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The screens hold plain pointers to controls owned by the unique_ptr members, so they are
        // cleared before reset() destroys the objects.
        sm().Screen1->ScanCtrl = nullptr;
        sm().Screen0->ScanCtrl = nullptr;
        FreeForms();
        main.reset();
        side.reset();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        // The next test of this process starts from its own root.
        for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(name);
        testenv::dialogs().clear();
        ScreenManagerTest::TearDown();
    }
    static QImage picture()
    {
        QImage p(64, 48, QImage::Format_Grayscale8);
        p.fill(90);
        return p;
    }
    TFormImageIndexExtraView& view() { return *FormImageIndexExtraView; }
    // A single click on the thumbnail of a record.
    void clickRecord(int recNo)
    {
        // Record numbers count from 1 and model rows from 0, so record 2 is row 1. The row is set
        // first because the click handler is given no record and works on the current one.
        FormImageIndex->DataSourceImageIndex->SetCurrentRow(recNo - 1);
        view().DBImageIndexClick(nullptr);
    }

    std::unique_ptr<ScanningControl> main;
    std::unique_ptr<ScanningControl> side;
    QList<int> loads;
};

TEST_F(ExtraView, ASecondClickOnTheSameImageWithinASecondLoadsIt)
{
    clickRecord(2);
    EXPECT_TRUE(loads.isEmpty()) << "the first click after showing never loads";
    // 999 ms after the first click still counts as a repeat; the 1000 ms step below, measured from
    // this click, no longer does. The limit itself is therefore outside.
    testenv::clock().advance(999);
    clickRecord(2);
    EXPECT_EQ(loads, QList<int> { 1 });

    testenv::clock().advance(1000);
    clickRecord(2);
    EXPECT_EQ(loads.size(), 1) << "a second apart";
    clickRecord(3);
    EXPECT_EQ(loads.size(), 1) << "another image";

    view().KyrBtnSubScreen->setDown(true);
    view().DBImageIndexDblClick(nullptr);
    EXPECT_EQ(loads, (QList<int> { 1, 0 })) << "a double click loads into the side window at once";
    EXPECT_EQ(view().FLastClickRecNo, 3);
}

TEST_F(ExtraView, ALoadIsRefusedWhileTheTargetScansAnotherBeamAndSkippedWithoutAFrame)
{
    sm().Screen1->SetBeamKind(0);
    sm().Screen0->SetBeamKind(1);
    main->scanning = true;
    view().DBImageIndexDblClick(nullptr);
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_EQ(testenv::dialogs().texts().value(0),
        "Can Not load specified image because the beam is being operated.");

    main->scanning = false;
    // The scan flag is lowered first so that the refusal above cannot be the reason this time.
    // With no control on the screen the load is dropped without a message: the dialog count stays
    // at the 1 from the refusal.
    sm().Screen1->ScanCtrl = nullptr;
    view().DBImageIndexDblClick(nullptr);
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
}

TEST_F(ExtraView, TheGridAndInformationFollowTheStoresCursor)
{
    EXPECT_EQ(view().DBCtrlGridImageIndex->DataSource(), FormImageIndex->DataSourceImageIndex.get());
    FormImageIndex->TableImageIndex->Locate("Title", QStringLiteral("b"));
    EXPECT_EQ(view().KyrLabelInfoTitle->text(), "b");
    EXPECT_EQ(view().KyrLabelInfoAcc->text(), "5");
    EXPECT_EQ(view().DBTextImageFolderName->text(), "ImageDataFolder.db");

    // Sorting puts the cursor on the first row of the new order, so the label goes from b to a
    // without a click on the grid.
    view().RadioButtonTitle->click();
    EXPECT_EQ(FormImageIndex->SortIndexName, "Title");
    EXPECT_EQ(FormImageIndex->TableImageIndex->FieldByName("Title").AsString(), "a");
    EXPECT_EQ(view().KyrLabelInfoTitle->text(), "a");
}

TEST_F(ExtraView, StartsOnTheMiddleSizeAndTheStoredImageTypeAndSetsIt)
{
    EXPECT_EQ(view().ComboBoxIndexSize->Text(), "Middle");
    EXPECT_TRUE(view().KyrBtnMainScreen->Down());
    EXPECT_TRUE(view().RadioButtonJpeg->isChecked());
    // Jpeg is already checked, so Bmp is pressed first: both presses are then real changes, seen
    // in the stored value as 0 and then 2.
    view().RadioButtonBmp->click();
    EXPECT_EQ(appvalues::StoreImageType(), 0);
    view().RadioButtonJpeg->click();
    EXPECT_EQ(appvalues::StoreImageType(), 2);
}

TEST_F(ExtraView, ItsFolderButtonsDoTheStoresFolderJobs)
{
    // The export-directory button of the folder options stores the chosen
    // directory in the current folder row at once, as the store's own does.
    const QString dir = QDir(home).filePath("Export");
    QDir().mkpath(dir);
    // Stands for the operator in whatever modal window opens. A window that is no file dialog is
    // cancelled, and the casts give both returns the one type a deduced lambda result needs.
    testenv::dialogs().onModal = [dir](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d)
            return static_cast<int>(mrCancel);
        d->selectFile(dir);
        return static_cast<int>(mrOk);
    };
    view().FolderOption->KyrBtnSelectExportPath->Click();
    Table& folders = *FormImageIndex->TableImageFolder;
    // dsBrowse shows that the edit was posted and the row is not left open for editing.
    EXPECT_EQ(folders.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(folders.FieldByName("ExportDirPath").AsString(), dir);
    EXPECT_EQ(view().FolderOption->DBEditExportDirPath->text(), dir);

    // The change-folder button shows the folder list as a modal window.
    CreateForm(FormImageFolderList);
    QWidget* shown = nullptr;
    testenv::dialogs().onModal = [&shown](QWidget* w) {
        shown = w;
        return static_cast<int>(mrCancel);
    };
    view().KyrBtnChangeImageFolder->Click();
    EXPECT_EQ(shown, FormImageFolderList);
}
