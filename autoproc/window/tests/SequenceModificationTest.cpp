// The point popup of the plan grid (disabling, deleting points with their
// files, exchanging process data, template images and the stage position)
// and the measurement of a processed point from its review image, against
// the simulated instrument.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTableView>

#include "autoproc/dialogs/MeasureRecipeFile.h"
#include "autoproc/dialogs/SelectTemplateSourceForm.h"
#include "autoproc/sequence/tests/AutoProcStepsFixture.h"
#include "autoproc/window/AutoProcPara.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "linkage/FormImgTemplate.h"
#include "measure/MeasureMainForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Paths.h"
#include "platform/db/TableModel.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "process_view/monitor/MonitoringPropertyForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcTemplateForm.h"
#include "screens/ImageInfo.h"
#include "screens/ScreenCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "shell/main/KyrMainForm.h"

namespace sequencemodificationtest
{
using autoprocstepsfixture::StepsWorld;

// The grabber kind for the test's duration.
class Grabber
{
public:
    // Takes a copy of all live settings before changing one, so the destructor can put back the
    // whole set and no later test inherits the grabber kind.
    explicit Grabber(uint8_t genesis)
        : was_(debugsettings::Live())
    {
        set(genesis);
    }
    ~Grabber() { debugsettings::SetLive(was_); }
    // A copy would restore the settings a second time, at the end of its own life, so copying is
    // ruled out.
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;
    void set(uint8_t genesis) const
    {
        // Starts from the saved values, not the live ones. Repeated calls therefore differ only in
        // genesis, and other live changes made since construction are dropped.
        debugsettings::Values v = was_;
        v.genesis = genesis;
        debugsettings::SetLive(v);
    }

private:
    debugsettings::Values was_;
};

// The program's screens with screen 1 showing a grey 64 x 48 picture on a
// scan control of its own, with a real or the virtual grabber.
struct ScreenOne {
    // The members are built in the order of their declaration, so the screens and the grabber kind
    // are in place before this body reaches ScreenManager. They go in reverse, with the screens
    // last.
    ScreenOne(uint8_t genesis, int grey)
        : grabber(genesis)
    {
        scan.resize(64, 48);
        QImage picture(64, 48, QImage::Format_Grayscale8);
        picture.fill(grey);
        scan.SetImage(picture);
        // Screen 1 only borrows the control, which is a member of this object. The destructor has
        // to take the pointer back.
        ScreenManager->Screen1->ScanCtrl = &scan;
    }
    // The scan control dies with this object, so each place that may still point to it is cleared
    // first. MeasureForm exists only in some tests and may outlive this object, which is why it is
    // checked for null and for holding this very control.
    ~ScreenOne()
    {
        if (MeasureForm && MeasureForm->AxGen_Measure == &scan)
            MeasureForm->AxGen_Measure = nullptr;
        ScreenManager->Screen1->ScanCtrl = nullptr;
    }
    // The screen holds the address of this object's own member, so a copy would clear a pointer it
    // never set.
    ScreenOne(const ScreenOne&) = delete;
    ScreenOne& operator=(const ScreenOne&) = delete;
    autoprocstepsfixture::Screens screens;
    Grabber grabber;
    TAxScanForm scan;
};

// Base for the popup tests: the stepping fixture plus a processing view and a folder for point
// files. The helpers work on the current recipe and the points table, so a test sets the recipe
// first, adds points and then selects one before it calls a handler of the window.
class Modification : public StepsWorld
{
protected:
    // The base comes first, because the folder lies under the test root and the form is created in
    // the world the base sets up. TearDown goes the other way round and leaves the global pointer
    // null.
    void SetUp() override
    {
        StepsWorld::SetUp();
        FactoryForm = new TFactoryForm();
        QDir().mkpath(folder());
    }
    void TearDown() override
    {
        delete FactoryForm;
        FactoryForm = nullptr;
        StepsWorld::TearDown();
    }
    static QString folder() { return testenv::root() + QStringLiteral("/PointFiles"); }
    // Writes one byte, so existence is all a test can learn from such a file. A failure to write
    // is reported here and does not look like a file that was deleted.
    static void touch(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write("x") == 1) << path.toStdString();
    }
    // The files of a point named after base, written.
    static QVariantMap files(const QString& base)
    {
        const QString b = folder() + QLatin1Char('/') + base;
        const QVariantMap f { { "ProcFile", b + ".prc" }, { "DriftParaFile", b + ".dfp" },
            { "DriftStatFile", b + ".dfs" }, { "OrgImgFile", b + "Org.bmp" }, { "RefImgFile", b + "Ref.bmp" } };
        for (const QVariant& v : f)
            touch(v.toString());
        // The .msp is written but is not in the returned map: no field names it, and the code
        // under test has to derive it from the program's name.
        touch(b + ".msp");
        return f;
    }
    // Which of the point files (and the ".msp") named after base exist.
    static QStringList existing(const QString& base)
    {
        // Returns suffixes in the fixed order of the list below, so a result can be compared
        // directly with an expected list.
        QStringList out;
        for (const char* s : { ".prc", ".dfp", ".dfs", "Org.bmp", "Ref.bmp", ".msp" })
            if (QFile::exists(folder() + QLatin1Char('/') + base + QLatin1String(s)))
                out << QLatin1String(s);
        return out;
    }
    static void recipeType(int type, int stepsX = 1)
    {
        setRecipe("RecipeType", type);
        setRecipe("StepCntX", stepsX);
    }
    // Moving the table alone is not enough, the window has to be told as well. ASSERT in a helper
    // leaves only the helper, so a test goes on after a failed search with the failure recorded.
    static void select(int procID)
    {
        ASSERT_TRUE(points().Locate(QStringLiteral("ProcID"), procID));
        w().SelectCurrentPoint();
    }
    // Goes through the listed points without moving the table's current record, so a check does
    // not disturb the selection. A result of -1 stands for a point that was not found, so
    // expecting -1 of a field would prove nothing.
    static double pointValue(int procID, const char* field)
    {
        for (const QVariantList& r : autoprocfixture::allPoints({ "ProcID", field }))
            if (r[0].toInt() == procID)
                return r[1].toDouble();
        return -1.0;
    }
    // Areas in the processing view with their processing times (us); a
    // negative time is a disabled area.
    static void areas(std::initializer_list<double> times)
    {
        // Areas are added to those already in the view, not exchanged for them. A second call in
        // one test would add to the total processing time.
        for (const double t : times) {
            TKYRProcData* a = FactoryForm->ProcArea->KYRProc()->Add();
            a->Param.ProcTime = std::abs(t);
            if (t < 0)
                a->SetStatus(1);
        }
    }
};
} // namespace sequencemodificationtest

using sequencemodificationtest::Modification;

TEST_F(Modification, ADisabledFinishedPointEnabledAgainIsNoneExecAndThePopupNamesTheNextStep)
{
    // Status 1 is a finished point. Disabling makes it 3 and enabling makes it 0, not 1 again:
    // that it was finished is not remembered.
    addPoint(1, 0, 0, 0, 0, 0, { { "Status", 1 } });
    select(1);
    w().PopupMenuProcDataPopup(nullptr);
    EXPECT_EQ(w().SeqStat->text(), QStringLiteral("Disable Sequence"));
    EXPECT_TRUE(w().MonitoringProperty->isVisible());
    w().SeqStatClick(nullptr);
    EXPECT_EQ(pointValue(1, "Status"), 3);
    // The popup handler sets the menu text from the point's present status, so it has to run again
    // after each click before the text is checked.
    w().PopupMenuProcDataPopup(nullptr);
    EXPECT_EQ(w().SeqStat->text(), QStringLiteral("Enable Sequence"));
    w().SeqStatClick(nullptr);
    EXPECT_EQ(pointValue(1, "Status"), 0);
    w().ShowPointStatus();
    EXPECT_EQ(w().KyrLabelProcStat->text(), QStringLiteral("None Exec"));
}

TEST_F(Modification, StepRepeatPointsShareTheirFilesUntilTheLastOneGoes)
{
    recipeType(1, 2);
    addPoint(1, 0, 0, 0, 0, 0, files(QStringLiteral("S")));
    // The same base name gives both points the same files. Writing them twice does no harm, since
    // the content is the same byte.
    addPoint(2, 1, 0, 0, 0, 0, files(QStringLiteral("S")));
    select(1);
    // One answer is queued for one question. The later deletes queue none and go through, so an
    // unqueued confirmation counts as accepted in these tests.
    testenv::dialogs().answer(mrCancel);
    w().DeleteSpecifiedSequenceClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Delete Specified Sequence: P1" });
    EXPECT_EQ(points().RecordCount(), 2);

    w().DeleteSpecifiedSequenceClick(nullptr);
    EXPECT_EQ(points().RecordCount(), 1);
    // Five named files and the .msp. All stay while point 2 still names them, and go with that
    // point below.
    EXPECT_EQ(existing(QStringLiteral("S")).size(), 6);
    select(2);
    w().DeleteSpecifiedSequenceClick(nullptr);
    EXPECT_EQ(points().RecordCount(), 0);
    EXPECT_EQ(existing(QStringLiteral("S")), QStringList());
}

TEST_F(Modification, AFileThatAPointOfAnotherRecipeNamesIsKept)
{
    const QVariantMap own = files(QStringLiteral("A"));
    addPoint(1, 0, 0, 0, 0, 0, own);
    // Creating a recipe makes it the current one, so the key of the first is kept to return to it.
    const int32_t run = recipes().FieldByName(QStringLiteral("RecipeID")).AsInteger();
    // A copy of the recipe names the same template picture.
    newRecipe(QStringLiteral("Copy"));
    const int32_t copy = recipes().FieldByName(QStringLiteral("RecipeID")).AsInteger();
    // Only the template picture is shared. The program B.prc is named but was never written, so
    // the later deletion also has to cope with a file that is not there.
    addPoint(2, 0, 0, 0, 0, 0, { { "OrgImgFile", own["OrgImgFile"] }, { "ProcFile", folder() + "/B.prc" } });
    w().LocateRecipe(run);
    select(1);
    w().DeleteSpecifiedSequenceClick(nullptr);
    // The search for other users of a file has to cover all recipes. Limited to the current one it
    // would find none and delete the picture the copy still needs.
    EXPECT_EQ(existing(QStringLiteral("A")), QStringList { "Org.bmp" });

    // Deleting the copy, the last to name it, takes it.
    w().LocateRecipe(copy);
    w().DeleteSpecifiedRecipeClick(nullptr);
    EXPECT_EQ(existing(QStringLiteral("A")), QStringList());
    EXPECT_TRUE(autoprocfixture::allPoints({ "ProcID" }).empty());
}

TEST_F(Modification, ClearAllDeletesEveryPointAndTheFilesOnlyThoseNamed)
{
    addPoint(1, 0, 0, 0, 0, 0, files(QStringLiteral("C1")));
    addPoint(2, 0, 0, 0, 0, 0, files(QStringLiteral("C2")));
    // Lies in the same folder but no point names it. A deletion that swept the folder instead of
    // following the names would take it along.
    touch(folder() + "/Other.bmp");
    w().ClearAllSequenceClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Clear All Sequence ?" });
    EXPECT_EQ(points().RecordCount(), 0);
    EXPECT_EQ(existing(QStringLiteral("C1")) + existing(QStringLiteral("C2")), QStringList());
    EXPECT_TRUE(QFile::exists(folder() + "/Other.bmp"));
}

TEST_F(Modification, TheProcessDataExchangeWritesTheProgramAndItsTimeOnlyWhenAnswered)
{
    recipeType(1, 2);
    // The time 5.0 is far from any sum of the areas below, so an unwanted write shows at once.
    addPoint(1, 0, 0, 0, 0, 0, { { "ProcFile", folder() + "/P.prc" }, { "ProcTime", 5.0 } });
    addPoint(2, 1, 0, 0, 0, 0, { { "ProcFile", folder() + "/P.prc" }, { "ProcTime", 5.0 } });
    select(1);
    EXPECT_FALSE(w().ExchangeProcessData());
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Process data is nothing." });

    // The disabled area does not count: 1.0e6 + 2.5e6 = 3.5e6. With it the time would be 7.5e6.
    areas({ 1.0e6, -4.0e6, 2.5e6 });
    testenv::dialogs().clear();
    testenv::dialogs().answer(mrCancel);
    // The result says that there was process data to exchange, not that it was written. It is true
    // after Cancel as well, and false only in the case above without areas.
    EXPECT_TRUE(w().ExchangeProcessData());
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Exchange Process Data. OK?" });
    EXPECT_FALSE(QFile::exists(folder() + "/P.prc"));
    EXPECT_EQ(pointValue(1, "ProcTime"), 5.0);
    EXPECT_EQ(pointValue(2, "ProcTime"), 5.0);

    // A program that cannot be written is said, and the time stays.
    points().Edit();
    // An empty file name makes the write fail after the question was accepted. That gives two
    // dialogs, the question and the failure, and the time must not change, since it would no
    // longer match the program on disk.
    points().FieldByName(QStringLiteral("ProcFile")).SetAsString(QString());
    points().Post();
    testenv::dialogs().clear();
    EXPECT_TRUE(w().ExchangeProcessData());
    EXPECT_EQ(testenv::dialogs().texts().size(), 2);
    EXPECT_EQ(pointValue(1, "ProcTime"), 5.0);
    points().Edit();
    points().FieldByName(QStringLiteral("ProcFile")).SetAsString(folder() + "/P.prc");
    points().Post();
    EXPECT_TRUE(w().ExchangeProcessData());
    EXPECT_TRUE(QFile::exists(folder() + "/P.prc"));
    EXPECT_EQ(pointValue(1, "ProcTime"), 3.5e6);
    // The steps of a step-and-repeat recipe run the same program, so the new time goes to point 2
    // too, although only point 1 was selected.
    EXPECT_EQ(pointValue(2, "ProcTime"), 3.5e6);
    EXPECT_EQ(points().FieldByName(QStringLiteral("ProcID")).AsInteger(), 1) << "the selected point stays current";
}

TEST_F(Modification, DriftDataThatCannotBeWrittenIsSaidAndTheExchangeGoesOn)
{
    recipeType(1);
    // The drift files' folder is a plain file.
    const QString blocker = testenv::writeFile(QStringLiteral("NotAFolder"), QByteArray("x"));
    // No file can be created below a path whose parent is a plain file, so both drift names are
    // sure to fail, whatever rights the test runs with.
    addPoint(1, 0, 0, 0, 0, 0,
        { { "ProcFile", folder() + "/P.prc" }, { "DriftParaFile", blocker + "/D.dfp" },
            { "DriftStatFile", blocker + "/D.dfs" } });
    select(1);
    areas({ 1.0e6 });
    CreateForm(FormDriftCorrect);
    // Marks a drift reference as present, so that the exchange has drift data to offer and asks
    // its second question.
    FormDriftCorrect->FRefExists = true;
    testenv::dialogs().clear();
    testenv::dialogs().answer(mrCancel); // the program is kept
    testenv::dialogs().answer(mrOk); // the drift data are exchanged
    // Declared outside and assigned inside the macro, so the result can be checked after the check
    // for exceptions. It starts as false so that a throw cannot pass for success.
    bool exchanged = false;
    EXPECT_NO_THROW(exchanged = w().ExchangeProcessData());
    EXPECT_TRUE(exchanged);
    const QStringList texts = testenv::dialogs().texts();
    // The question for the program, the question for the drift data and one message that names the
    // parameter file.
    ASSERT_EQ(texts.size(), 3) << texts.join('|').toStdString();
    EXPECT_EQ(texts[1], QStringLiteral("Exchange Drift Correction Data. OK?"));
    EXPECT_TRUE(texts[2].contains(QStringLiteral("D.dfp"))) << texts[2].toStdString();
    delete FormDriftCorrect;
    FormDriftCorrect = nullptr;
}

TEST_F(Modification, TheStagePositionIsTheImagesLessTheBeamShiftAndRefusedForWaferMaps)
{
    SimConfig c = sim().config();
    // The shift in mm depends on this limit, so it is fixed here and read back through KyrCom to
    // be sure the program sees the same value.
    c.maxBeamShift = 40;
    sim().setConfig(c);
    ASSERT_EQ(KyrCom->GetMaxBeamShift(), 40.0);
    autoprocstepsfixture::Screens screens;
    TImageInfo info;
    // The info below lives on the stack of this test, so the forms' own pointers are kept here and
    // put back at the end. Both forms get it, so the processing view finds it whichever of them it
    // asks.
    TImageInfo* const shown[] = { Form_KyrMain->AppImageInfo, Form_KyrMainSub->AppImageInfo };
    Form_KyrMain->AppImageInfo = &info;
    Form_KyrMainSub->AppImageInfo = &info;
    ASSERT_EQ(FactoryForm->ImageInfo(), &info);
    info.PosiX = 3.0;
    info.PosiY = 4.0;
    info.PosiZ = 1.5;
    info.PosiT = 0.0;
    info.PosiR = 30.0;
    info.ScanX = 500.0;
    info.ScanY = 0.0;
    info.ScanR = 7.0;
    // Starts with other positions and a beam offset of 12.0, so each value expected below must
    // have been written by the exchange.
    addPoint(1, 9, 9, 9, 0, 0, { { "ScanX", 12.0 } });
    select(1);
    w().ExchangeStagePositionClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Exchange Stage Position. OK?" });
    // 40 * 500 / 20 um: 1 mm.
    EXPECT_DOUBLE_EQ(pointValue(1, "StgX"), 2.0);
    EXPECT_DOUBLE_EQ(pointValue(1, "StgY"), 4.0);
    EXPECT_DOUBLE_EQ(pointValue(1, "StgZ"), 1.5);
    EXPECT_DOUBLE_EQ(pointValue(1, "StgR"), 30.0);
    EXPECT_DOUBLE_EQ(pointValue(1, "ScanX"), 0.0);
    EXPECT_DOUBLE_EQ(pointValue(1, "ScanR"), 7.0);

    recipeType(2);
    // Moved so that a wrong write would show: 8.0 less 1 mm would give 7.0, while the refused
    // exchange leaves 2.0.
    info.PosiX = 8.0;
    testenv::dialogs().clear();
    select(1);
    w().ExchangeStagePositionClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Not Available for Wafer Map Recipe." });
    EXPECT_DOUBLE_EQ(pointValue(1, "StgX"), 2.0);
    Form_KyrMain->AppImageInfo = shown[0];
    Form_KyrMainSub->AppImageInfo = shown[1];
}

TEST_F(Modification, ATemplateExchangeWritesTheFourImagesAndTheFrameOffsetsFromThePanelCentre)
{
    sequencemodificationtest::ScreenOne one(0, 90);
    TAxScanForm& scan = one.scan;
    FormImgTemplate = new TFormImgTemplate();
    FormSelectTemplateSource = new TFormSelectTemplateSource();
    areas({ 1.0e6 });
    const QString ref = folder() + "/TRef.bmp";
    addPoint(1, 0, 0, 0, 0, 0,
        { { "ProcFile", folder() + "/T.prc" }, { "OrgImgFile", folder() + "/TOrg.bmp" }, { "RefImgFile", ref } });
    select(1);
    // Odd sizes are used on purpose, because the centre is found with whole-number division: 21 /
    // 2 gives 10 and 7 / 2 gives 3.
    const QRect coarse(10, 8, 21, 16);
    const QRect fine(30, 20, 10, 7);
    // Stands in for the user at each modal window: it sets the controls as a user would and
    // returns the button pressed. Windows it does not know are cancelled.
    testenv::dialogs().onModal = [&](QWidget* window) {
        if (window == FormSelectTemplateSource) {
            FormSelectTemplateSource->RadioGroupSource->setItemIndex(1);
            return mrOk;
        }
        if (window == FormImgTemplate) {
            FormImgTemplate->CoarseFrame->setGeometry(coarse);
            FormImgTemplate->FineFrame->setGeometry(fine);
            return mrOk;
        }
        return mrCancel;
    };
    w().ExchangeTemplateImgClick(nullptr);

    EXPECT_EQ(QImage(folder() + "/TOrg.bmp").size(), QSize(64, 48));
    // The original holds the whole screen image, while the reference picture is the cut of the
    // coarse frame. The names of the two cuts come from the reference file, TRef.bmp giving
    // TRefCoarse.bmp and TRefFine.bmp.
    EXPECT_EQ(QImage(ref).size(), coarse.size());
    EXPECT_EQ(points().FieldByName(QStringLiteral("CoarseRefImgFile")).AsString(), folder() + "/TRefCoarse.bmp");
    EXPECT_EQ(points().FieldByName(QStringLiteral("FineRefImgFile")).AsString(), folder() + "/TRefFine.bmp");
    EXPECT_EQ(QImage(folder() + "/TRefCoarse.bmp").size(), coarse.size());
    EXPECT_EQ(QImage(folder() + "/TRefFine.bmp").size(), fine.size());
    const int pw = FormImgTemplate->PanelTempImg->width();
    const int ph = FormImgTemplate->PanelTempImg->height();
    // Frame centre less panel centre, less one more pixel. In x the coarse centre is 10 + 10 = 20,
    // the fine one 30 + 5 = 35, so they differ by 15 whatever the panel's width is.
    EXPECT_EQ(pointValue(1, "CoarseImgOffsetX"), 10 + 21 / 2 - pw / 2 - 1);
    EXPECT_EQ(pointValue(1, "CoarseImgOffsetY"), 8 + 16 / 2 - ph / 2 - 1);
    EXPECT_EQ(pointValue(1, "FineImgOffsetX"), 30 + 10 / 2 - pw / 2 - 1);
    EXPECT_EQ(pointValue(1, "FineImgOffsetY"), 20 + 7 / 2 - ph / 2 - 1);
    EXPECT_EQ(pointValue(1, "CoarseRefWidth"), 21);
    EXPECT_EQ(pointValue(1, "FineRefTop"), 20);
    // Each image handle the exchange borrowed from the scan control has to be given back, or the
    // count stays above 0.
    EXPECT_EQ(scan.LentHandles(), 0);

    // The template window cancelled: nothing written.
    QFile::remove(ref);
    testenv::dialogs().onModal = [](QWidget* window) { return window == FormSelectTemplateSource ? mrOk : mrCancel; };
    w().ExchangeTemplateImgClick(nullptr);
    EXPECT_FALSE(QFile::exists(ref));

    delete FormSelectTemplateSource;
    FormSelectTemplateSource = nullptr;
    delete FormImgTemplate;
    FormImgTemplate = nullptr;
}

TEST_F(Modification, AVirtualGrabbersSampleKeepsItsPixelsCutOrWidenedToTheWholeImage)
{
    sequencemodificationtest::ScreenOne one(1, 90);
    FormImgTemplate = new TFormImgTemplate();
    FormSelectTemplateSource = new TFormSelectTemplateSource();
    areas({ 1.0e6 });
    // A sample half the size of screen 1's image: a white left half, a grey right half.
    QImage sample(32, 24, QImage::Format_RGB32);
    sample.fill(QColor(100, 100, 100));
    // A sharp edge between columns 15 and 16 shows whether the sample was scaled: stretched to 64
    // pixels the edge would move to column 32.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 16; ++x)
            sample.setPixel(x, y, qRgb(255, 255, 255));
    // The virtual grabber takes its picture from Sample.bmp in this folder and not from screen 1,
    // which is filled with grey 90 here.
    ASSERT_TRUE(QDir().mkpath(AutoProcHomeFolder()));
    ASSERT_TRUE(sample.save(JoinPath(AutoProcHomeFolder(), QStringLiteral("Sample.bmp"))));
    const QString org = folder() + "/SOrg.bmp";
    addPoint(1, 0, 0, 0, 0, 0,
        { { "ProcFile", folder() + "/S.prc" }, { "OrgImgFile", org }, { "RefImgFile", folder() + "/SRef.bmp" } });
    select(1);
    testenv::dialogs().onModal = [&](QWidget* window) {
        if (window == FormSelectTemplateSource) {
            FormSelectTemplateSource->RadioGroupSource->setItemIndex(1);
            return mrOk;
        }
        if (window == FormImgTemplate) {
            FormImgTemplate->CoarseFrame->setGeometry(2, 2, 20, 10);
            FormImgTemplate->FineFrame->setGeometry(4, 4, 6, 6);
            return mrOk;
        }
        return mrCancel;
    };
    w().ExchangeTemplateImgClick(nullptr);

    const QImage written(org);
    ASSERT_EQ(written.size(), QSize(64, 48)) << testenv::dialogs().texts().join(" | ").toStdString();
    // The points lie on both sides of each border: the white edge at 16, the sample's right end at
    // 32 and its lower end at 24.
    const struct {
        QPoint at;
        QRgb colour;
    } pixels[] = {
        { { 15, 10 }, qRgb(255, 255, 255) }, // the white half ends where the sample's does
        { { 16, 10 }, qRgb(100, 100, 100) },
        { { 31, 23 }, qRgb(100, 100, 100) },
        { { 32, 10 }, qRgb(0, 0, 0) }, // beyond the sample: widened, black
        { { 10, 24 }, qRgb(0, 0, 0) },
    };
    // The top byte is masked off, so the alpha value of the picture format plays no part in the
    // comparison.
    for (const auto& p : pixels)
        EXPECT_EQ(written.pixel(p.at) & 0xFFFFFF, p.colour & 0xFFFFFF) << p.at.x() << "," << p.at.y();

    delete FormSelectTemplateSource;
    FormSelectTemplateSource = nullptr;
    delete FormImgTemplate;
    FormImgTemplate = nullptr;
}

TEST_F(Modification, AWaferMapTemplateTakesItsPositionOnEveryPointOnlyFromARegisteredTemplate)
{
    sequencemodificationtest::ScreenOne one(0, 90);
    FormImgTemplate = new TFormImgTemplate();
    FormSelectTemplateSource = new TFormSelectTemplateSource();
    FormProcTemplate = new TFormProcTemplate();
    areas({ 1.0e6 });
    recipeType(2);
    for (int id : { 1, 2 })
        addPoint(id, id, 0, 0, 1.0, 2.0,
            { { "ScanX", 5.0 }, { "ProcFile", folder() + "/W.prc" },
                { "RefImgFile", folder() + QStringLiteral("/W%1Ref.bmp").arg(id) },
                { "OrgImgFile", folder() + QStringLiteral("/W%1Org.bmp").arg(id) } });
    // Only some of the values are set. The checks below look at those, each different from what
    // the points start with.
    TTemplatePosition registered;
    registered.StgX = 7.0;
    registered.StgT = 12.0;
    registered.ScanX = 40.0;
    registered.DieRefOffsetX = 0.3;
    // The screen image, source 1, has to run first: it must leave the positions alone, which shows
    // only while the points still hold their first values. Source 0 then writes the registered
    // position over them.
    for (const int source : { 1, 0 }) {
        SCOPED_TRACE(source);
        bool chosenInSelectMode = false;
        testenv::dialogs().onModal = [&](QWidget* window) {
            if (window == FormSelectTemplateSource) {
                FormSelectTemplateSource->RadioGroupSource->setItemIndex(source);
                return mrOk;
            }
            if (window == FormProcTemplate) {
                // The template window is put into select mode for the choice and must be back in
                // normal mode afterwards, also when it was not used. The flag records the mode at
                // the moment the window is open.
                chosenInSelectMode = !FormProcTemplate->NormalMode;
                FormImgTemplate->SetTemplatePosition(registered);
                return mrOk;
            }
            FormImgTemplate->CoarseFrame->setGeometry(4, 4, 20, 20);
            FormImgTemplate->FineFrame->setGeometry(8, 8, 6, 6);
            return window == FormImgTemplate ? mrOk : mrCancel;
        };
        // Point 2 is selected, yet both points are checked: in a wafer map recipe the template
        // applies to each of them.
        select(2);
        w().ExchangeTemplateImgClick(nullptr);
        EXPECT_EQ(chosenInSelectMode, source == 0);
        EXPECT_TRUE(FormProcTemplate->NormalMode);
        for (int id : { 1, 2 }) {
            EXPECT_EQ(pointValue(id, "StgT"), source == 0 ? 12.0 : 1.0) << id;
            EXPECT_EQ(pointValue(id, "ScanX"), source == 0 ? 40.0 : 5.0) << id;
            EXPECT_EQ(pointValue(id, "DieRefOffsetX"), source == 0 ? 0.3 : 0.0) << id;
            // The frame size is written for either source. Only the position depends on the
            // template being a registered one.
            EXPECT_EQ(pointValue(id, "CoarseRefWidth"), 20) << id;
        }
        EXPECT_EQ(recipes().FieldByName(QStringLiteral("RefPosiX")).AsFloat(), source == 0 ? 7.0 : 0.0);
        EXPECT_TRUE(recipes().FieldByName(QStringLiteral("BrightCtrlEnabled")).AsBoolean());
    }
    delete FormProcTemplate;
    FormProcTemplate = nullptr;
    delete FormSelectTemplateSource;
    FormSelectTemplateSource = nullptr;
    delete FormImgTemplate;
    FormImgTemplate = nullptr;
}

TEST_F(Modification, TheMonitoringPropertyEditsThePointsMonitoringFile)
{
    autoprocstepsfixture::Screens screens;
    FormMonitoringProperty = new TFormMonitoringProperty();
    // Without a point there is no file to edit, so the click gives a message and leaves the
    // property window closed.
    w().MonitoringPropertyClick(nullptr);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Planning sequence is nothing." });
    EXPECT_FALSE(FormMonitoringProperty->isVisible());
    addPoint(1, 0, 0, 0, 0, 0, { { "ProcFile", folder() + "/M.prc" } });
    select(1);
    w().MonitoringPropertyClick(nullptr);
    // The monitoring file has no field of its own. Its name is the program's with the ending
    // changed to .msp, and it is set although no such file was written.
    EXPECT_EQ(FormMSEMImage->SliceParaFileName, folder() + "/M.msp");
    EXPECT_TRUE(FormMonitoringProperty->isVisible());
    delete FormMonitoringProperty;
    FormMonitoringProperty = nullptr;
}

// ---------------------------------------------------------------- review image

namespace sequencemodificationtest
{
// Adds the measure view, the recipe "Gate B" and a point with a stored review picture. Starting a
// measurement is replaced by a counter, so the tests see that a start was asked for without one
// running.
class ReviewClick : public Modification
{
protected:
    void SetUp() override
    {
        Modification::SetUp();
        MeasureForm = new TMeasureForm();
        // Captures this fixture, so the form with the handler must not outlive it. TearDown
        // deletes the form.
        MeasureForm->KyrBtn_MeasureStart->OnClick = [this](QObject*) { ++starts; };
        measureRecipeGateB();
        addPoint(1, 1, 2, 3, 0, 0,
            { { "RevImg", relayfixtures::GreyBmp(64, 48) }, { "RevPosiX", 7.5 }, { "RevPosiY", 8.5 } });
    }
    void TearDown() override
    {
        // The dialog may not have been created in a test, and deleting a null pointer does
        // nothing. Both globals are reset before the base takes down the rest of the world.
        delete KYRPropertyDlg_MeasureFile;
        KYRPropertyDlg_MeasureFile = nullptr;
        delete MeasureForm;
        MeasureForm = nullptr;
        Modification::TearDown();
    }
    static void status(int s)
    {
        points().Edit();
        points().FieldByName(QStringLiteral("Status")).SetAsInteger(s);
        points().Post();
    }
    // The recipe's name is the sign that it was loaded. A test that clicks more than once has to
    // clear it in between, or the earlier load would count again.
    static bool loaded() { return MeasureForm->MeasureRecipe.RecipeName == QLatin1String("Gate B"); }
    int starts = 0;
};
} // namespace sequencemodificationtest

using sequencemodificationtest::ReviewClick;

TEST_F(ReviewClick, OnlyAProcessedPointOrAMeasuredNoticeIsMeasuredAgain)
{
    // The screen starts black, so the grey 100 found at the end can come only from the stored
    // picture.
    sequencemodificationtest::ScreenOne one(0, 0);
    TAxScanForm& scan = one.scan;
    // Switched to measuring, screen 1 shows the measure view's control.
    MeasureForm->AxGen_Measure = &scan;
    w().PageControlFace->setActivePage(w().TabSheetRev);
    // Status 4 is measured again only with automatic measuring switched on, status 1 even without
    // it. Statuses 0, 2 and 3 do nothing although it is on. The last case has to be one that acts,
    // because the picture checks after the loop look at its result.
    struct Case {
        int status;
        bool measure;
        bool acts;
    } cases[] = { { 4, false, false }, { 4, true, true }, { 0, true, false }, { 2, true, false }, { 3, true, false },
        { 1, false, true } };
    for (const Case& c : cases) {
        // Packs both inputs into one number for the failure text: status 4 with measuring on shows
        // as 41.
        SCOPED_TRACE(c.status * 10 + c.measure);
        // Name, replay flag and counter are reset for each case, so a case that does nothing
        // cannot pass or fail on what the one before left behind.
        MeasureForm->MeasureRecipe.RecipeName.clear();
        MeasureForm->Replay = false;
        starts = 0;
        setRecipe("AutoMeasureEnabled", c.measure);
        status(c.status);
        w().DBImageRevClick(nullptr);
        EXPECT_EQ(loaded(), c.acts);
        EXPECT_EQ(starts, c.acts ? 1 : 0);
        EXPECT_EQ(MeasureForm->Replay, c.acts);
    }
    // The stored picture is what the main screen shows, at the review position.
    EXPECT_EQ(qGray(scan.Image().pixel(10, 10)), 100);
    EXPECT_EQ(ScreenManager->GetImageInfo(1)->PosiX, 7.5);
    EXPECT_EQ(ScreenManager->GetImageInfo(1)->PosiY, 8.5);
}

TEST_F(ReviewClick, AVirtualGrabberLoadsTheRecipeAndSwitchesToMeasuringButMeasuresNothing)
{
    sequencemodificationtest::ScreenOne one(1, 7);
    setRecipe("AutoMeasureEnabled", true);
    status(1);
    // A click on the review picture.
    for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        // Sent as real mouse events, so the connection from the picture to the handler is tested
        // too. On release the left button is the one that changed, but no button is held any more.
        QMouseEvent e(type, QPointF(5, 5), w().DBImageRev->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w().DBImageRev, &e);
    }
    EXPECT_TRUE(loaded());
    EXPECT_TRUE(Form_KyrMain->SPB_Measure->Down());
    // Loading the recipe and switching the view happen with either grabber. The start, the replay
    // flag and the stored picture are left out with the virtual one, so screen 1 keeps its grey 7.
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(MeasureForm->Replay);
    EXPECT_EQ(qGray(one.scan.Image().pixel(10, 10)), 7);
}
