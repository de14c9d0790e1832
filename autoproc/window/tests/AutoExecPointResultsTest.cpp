// A point's thickness-control result going to and coming from its file,
// review images stored in the image index, and the service menu of the
// auto execution window.

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMenu>

#include "autoproc/window/tests/AutoProcFixture.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/MessageWindows.h"
#include "measure/MeasureMainForm.h"
#include "platform/db/TextTable.h"
#include "platform/testing/TestEnv.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"
#include "screens/ImageInfo.h"
#include "screens/store/FormImageFolderList.h"
#include "screens/store/ImageIndexForm.h"
#include "screens/store/tests/ImageStoreFixture.h"

using autoprocfixture::AutoProcWindow;

namespace autoexecpointresultstest
{
// Fields are set by their position in PointFields(), so a change of that layout moves the 25 of
// Status too. The positions not set here stay invalid variants. Position 1 ties the point to
// recipe 0.
QVariantList point(int procID, const QString& name, int status)
{
    QVariantList v(autoproclayout::PointFields().size());
    v[0] = procID;
    v[1] = 0;
    v[2] = name;
    v[25] = status;
    return v;
}

// A recipe "R" (RecipeID 0) with thickness control into a folder of the
// test's root and three points; the thickness analyser with a series.
class ThickCtrlResult : public AutoProcWindow
{
protected:
    void SetUp() override
    {
        AutoProcWindow::SetUp();
        // The fixture owns this global: TearDown frees it after the forms made later and sets it
        // back to null for the next test.
        KyrSysInfo = new TKyrSysInfo();
        CreateForm(FormThicknessAnalizer);
        folder = QDir(testenv::root()).filePath(QStringLiteral("thick"));
        QDir().mkpath(folder);
        newRecipe(QStringLiteral("R"));
        setRecipe(true, folder);
        for (int i = 0; i < 3; ++i)
            points().AppendRecord(point(i, QStringLiteral("p%1").arg(i), 1));
    }
    void TearDown() override
    {
        FreeForms();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        AutoProcWindow::TearDown();
    }
    // Edits whichever recipe is current, so the wanted one must be current before the call. The
    // default name keeps "R" when a test changes just the switch or the folder.
    static void setRecipe(bool enabled, const QString& where, const QString& name = QStringLiteral("R"))
    {
        recipes().Edit();
        recipes().FieldByName(QStringLiteral("Name")).SetAsString(name);
        recipes().FieldByName(QStringLiteral("ThickCtrlEnabled")).SetAsBoolean(enabled);
        recipes().FieldByName(QStringLiteral("ThickCtrlRecipeName")).SetAsString(where);
        recipes().Post();
    }
    // Returns a copy, so a series kept by a test survives the next Rebuild and can be compared
    // with what is loaded.
    static thickness::Series series() { return FormThicknessAnalizer->Model.BrightA; }

    QString folder;
};
} // namespace autoexecpointresultstest

using autoexecpointresultstest::ThickCtrlResult;

TEST_F(ThickCtrlResult, APointsResultIsSavedUnderTheRecipeNameAndItsPlaceAndLoadedBackForThatPoint)
{
    FormThicknessAnalizer->Model.Rebuild({ 100, 90, 80 }, { 100, 100, 100 });
    const thickness::Series saved = series();
    ASSERT_EQ(saved.size(), 3u);
    // Record 2 is the point with ProcID 1 and the name "p1", so the file name "R No.2.csv" shows
    // that the place in the table is used, counted from 1, and neither the ID nor the point's
    // name.
    points().SetRecNo(2);
    w().SaveThickCtrlResult();
    const QString file = QDir(folder).filePath(QStringLiteral("R No.2.csv"));
    ASSERT_TRUE(QFile::exists(file));

    // One sample in place of three makes the outcomes distinct: size 1 means the analyser was left
    // alone, and equality with the saved series means the file was really read.
    FormThicknessAnalizer->Model.Rebuild({ 50 }, { 100 });
    points().SetRecNo(1);
    w().LoadThickCtrlResult();
    EXPECT_EQ(series().size(), 1u) << "the first point has no result file: the analyser keeps what it shows";
    points().SetRecNo(2);
    w().LoadThickCtrlResult();
    EXPECT_EQ(series(), saved);
}

TEST_F(ThickCtrlResult, WithoutThicknessControlOrItsFolderNothingIsWrittenAndANameLeavingTheFolderIsLogged)
{
    FormThicknessAnalizer->Model.Rebuild({ 100, 90 }, { 100, 100 });
    // Each case lacks one condition: first the switch is off though the folder exists, then the
    // switch is on but the folder named "-gone" was never made.
    const struct {
        bool enabled;
        bool folderThere;
    } off[] = { { false, true }, { true, false } };
    for (const auto& c : off) {
        SCOPED_TRACE(c.enabled);
        setRecipe(c.enabled, c.folderThere ? folder : folder + QStringLiteral("-gone"));
        w().SaveThickCtrlResult();
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    }
    // A recipe name with a folder in it would write outside the recipe's folder.
    setRecipe(true, folder, QStringLiteral("../R"));
    // Seen from the "thick" folder, "../R" points one level up into the test's root, so both the
    // folder and the root are searched for a file.
    w().SaveThickCtrlResult();
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(testenv::root()).filePath(QStringLiteral("R No.1.csv"))));
    const auto log = w().TableAutoProcLog->ReadRecords();
    ASSERT_FALSE(log.empty());
    // Field 1 of a log record is the kind, padded with blanks to seven characters, so the two
    // trailing blanks belong to the expected value. Field 4 is the text.
    EXPECT_EQ(log.back()[1], QStringLiteral("Error  "));
    EXPECT_TRUE(log.back()[4].startsWith(QStringLiteral("Cannot save thickness control result"))) << log.back()[4].toStdString();
}

namespace autoexecpointresultstest
{
// The image index with its folder list answered OK.
class ReviewImages : public AutoProcWindow
{
protected:
    void SetUp() override
    {
        AutoProcWindow::SetUp();
        imagestorefixture::CreateStoreWindows();
        CreateForm(FormImageFolderList);
        // Saving brings up the folder list as a modal dialog; this hook answers it at once, so the
        // click handler can finish without an operator.
        testenv::dialogs().onModal = [](QWidget*) { return static_cast<int>(mrOk); };
    }
    void TearDown() override
    {
        // The hook is not part of the fixture's own state, so it is taken out here before another
        // test can meet it.
        testenv::dialogs().onModal = nullptr;
        FreeForms();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        AutoProcWindow::TearDown();
    }
    // Encodes a plain grey picture in memory, as the RevImg field holds it. The width matters to
    // the tests: a measured recipe's field width is computed from it.
    static QByteArray png(int w, int h)
    {
        QImage p(w, h, QImage::Format_Grayscale8);
        p.fill(90);
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        p.save(&b, "PNG");
        return bytes;
    }
    // A recipe with points of the given statuses, each with a review picture.
    static void recipeWith(std::initializer_list<int> statuses, bool measured)
    {
        newRecipe(QStringLiteral("R"));
        recipes().Edit();
        recipes().FieldByName(QStringLiteral("AutoMeasureEnabled")).SetAsBoolean(measured);
        recipes().Post();
        int id = 0;
        for (int s : statuses) {
            QVariantList v = point(id, QStringLiteral("p%1").arg(id), s);
            points().AppendRecord(v);
            // Last makes the record just appended the current one, so that Edit and the field
            // writes below reach this point and not an earlier one.
            points().Last();
            points().Edit();
            points().FieldByName(QStringLiteral("RevImg")).SetAsBytes(png(40, 30));
            points().FieldByName(QStringLiteral("ImgSize")).SetAsFloat(12.5);
            points().FieldByName(QStringLiteral("RevPosiX")).SetAsFloat(1.0 + id);
            points().Post();
            ++id;
        }
        // Saving works on the recipes selected in the review list, so the recipe has to be listed
        // and its row selected before the button is pressed.
        w().AddRecipeToLists(0, QStringLiteral("R"));
        w().ListBoxRevRecipe->item(0)->setSelected(true);
    }
    // Title and field width of every stored picture, in storing order.
    static std::vector<std::pair<QString, double>> stored()
    {
        // Saving closes the store when it is done.
        FormImageIndex->OpenStore();
        FormImageIndex->GoToCurrentFolder();
        Table& t = *FormImageIndex->TableImageIndex;
        std::vector<std::pair<QString, double>> out;
        // A store that did not open gives an empty list, which the size assertions in the tests
        // report.
        if (!t.Active())
            return out;
        for (t.First(); !t.Eof(); t.Next())
            out.emplace_back(t.FieldByName(QStringLiteral("Title")).AsString(),
                t.FieldByName(QStringLiteral("Scale")).AsFloat());
        return out;
    }
};
} // namespace autoexecpointresultstest

using autoexecpointresultstest::ReviewImages;

TEST_F(ReviewImages, PicturesAreTitledByThePointsPlaceAfterSkippedPointsWithTheFieldWidthOfThePoint)
{
    // Not run and aborted points are skipped; a notice counts only with measurement.
    recipeWith({ 0, 2, 1, 4, 1 }, false);
    // Of the statuses 0, 2, 1, 4, 1 the two 1s are stored, at places 3 and 5. Skipped points still
    // count, so the titles begin with 3 and 5, not 1 and 2.
    w().KyrBtnSaveRevImgClick(w().KyrBtnSaveRevImg);
    const auto pictures = stored();
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_TRUE(pictures[0].first.startsWith(QStringLiteral("3:20"))) << pictures[0].first.toStdString();
    EXPECT_TRUE(pictures[1].first.startsWith(QStringLiteral("5:20"))) << pictures[1].first.toStdString();
    EXPECT_DOUBLE_EQ(pictures[0].second, 12.5);
}

TEST_F(ReviewImages, AMeasuredRecipesPicturesTakeTheirWidthFromTheMeasurementImagePitch)
{
    CreateForm(MeasureForm);
    // With a zoom ratio of 1 the effective pitch equals the pitch set here; the assertion below
    // checks this before the pitch is used for the expected width.
    MeasureForm->ImageInfo->Pitch = 0.02;
    MeasureForm->ImageInfo->ZoomRatio = 1.0;
    ASSERT_DOUBLE_EQ(MeasureForm->ImagePitch(), 0.02);
    // Status 2 is skipped even with measurement, status 4 is kept, so one picture remains, titled
    // by place 2. Its width is 40 pixels times 0.02, which is 0.8, and not the 12.5 stored in
    // ImgSize.
    recipeWith({ 2, 4 }, true);
    w().KyrBtnSaveRevImgClick(w().KyrBtnSaveRevImg);
    const auto pictures = stored();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_TRUE(pictures[0].first.startsWith(QStringLiteral("2:"))) << pictures[0].first.toStdString();
    EXPECT_DOUBLE_EQ(pictures[0].second, 40 * 0.02);
}

TEST_F(AutoProcWindow, TheServiceMenuOffersItsItemsToServiceUsersOnly)
{
    EXPECT_FALSE(w().MenuAutoShiftDieNumber->isVisible()) << "hidden until the menu is asked for";
    KyrSysInfo = new TKyrSysInfo();
    // Levels 2 and 3 lie on either side of the limit: the items appear from level 3 upwards.
    const struct {
        uint8_t level;
        bool shown;
    } cases[] = { { 1, false }, { 2, false }, { 3, true }, { 5, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        KyrSysInfo->Login(QStringLiteral("u"), 1, c.level);
        // Visibility is set when the menu is asked for, not at login, so the handler is called
        // again after each change of user.
        w().PopupMenuServiceModePopup(w().PopupMenuServiceMode);
        EXPECT_EQ(w().MenuSettingSmoothingParameter->isVisible(), c.shown);
        EXPECT_EQ(w().MenuAutoShiftDieNumber->isVisible(), c.shown);
    }
    // The box's context menu asks first, then opens only with something in it.
    KyrSysInfo->Login(QStringLiteral("u"), 1, 1);
    emit w().KyrGroupBoxPlanExe->customContextMenuRequested(QPoint(5, 5));
    EXPECT_FALSE(w().PopupMenuServiceMode->isVisible());
    KyrSysInfo->Login(QStringLiteral("u"), 1, 3);
    emit w().KyrGroupBoxPlanExe->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(w().PopupMenuServiceMode->isVisible());
    // The menu opened without blocking, as the check above ran while it was visible, so it has to
    // be closed here.
    w().PopupMenuServiceMode->close();
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
}
