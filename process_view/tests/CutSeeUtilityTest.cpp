/*
 * Runs the window that compares a reference and a progress SEM picture, finds the milled area and
 * corrects the pan shift, all against a simulated instrument and a test clock. Pictures are
 * rendered from the specimen model and saved under the names the window reads. A test then starts
 * a sequence, advances the clock until the window is idle, and reads the result from its public
 * fields and from the column data that FormJSemAdj holds. Other tests cover the capture sequence
 * with its time limits, and the search settings kept in a file.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

#include <opencv2/core.hpp>

#include "columns/sem/JSEMData.h"
#include "columns/sem/JSemAdjForm.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/numeric/Sequencer.h"
#include "maintenance/mainte/tests/MainteParameters.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/monitor/MonitoringPropertyForm.h"
#include "process_view/tests/SliceImagingFixture.h"
#include "screens/manager/ViewTables.h"

namespace cutseeutilitytest
{

// Edge of the square test pictures in pixels. The view's field is set to this many times fov(), so
// a picture pixel is as large as one on screen 0.
constexpr int kSize = 400;

bool SaveGrey(const cv::Mat& m, const QString& file)
{
    // The QImage only wraps the matrix memory, so the matrix must be 8-bit with one channel. The
    // step is passed because matrix rows need not have the length QImage would assume.
    const QImage image(m.data, m.cols, m.rows, static_cast<int>(m.step), QImage::Format_Grayscale8);
    return image.convertToFormat(QImage::Format_RGB32).save(ResolvePath(file), "BMP");
}

// Counts pixels of pure red. A grey picture has equal channels and so has none, which means that
// whatever is counted was drawn on top.
int RedPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == qRgb(255, 0, 0);
    return n;
}

} // namespace cutseeutilitytest

class CutSeeUtilityTest : public SliceImagingFixture
{
protected:
    void SetUp() override
    {
        SliceImagingFixture::SetUp();
        KyrCom->SetSemType(1);
        FormJSemAdj = new TFormJSemAdj();
        // The tests read the pan shift through this data, so it is made here if the form came
        // without it.
        if (!FormJSemAdj->JSEMData)
            FormJSemAdj->JSEMData = std::make_unique<TJSEMData>();
        sm().RecordOf(0)->BeamKind = 1;
    }
    void TearDown() override
    {
        delete FormJSemAdj;
        FormJSemAdj = nullptr;
        SliceImagingFixture::TearDown();
    }
    static TFormCutSeeUtility& utility() { return *FormCutSeeUtility; }
    // Micrometres per pixel of screen 0's SEM image.
    double fov() { return GetFovFactor(sm().GetBeamKind(0), sm().GetMagIndex(0)); }
    // The SEM picture of the specimen as screen 0 sees it.
    cv::Mat semPicture()
    {
        specimen::SpecimenView v = SimInstrument::instance().specimenView(specimen::Beam::Electron, 4.0, cutseeutilitytest::kSize);
        // Replaces the field of view asked for above: the picture has to match screen 0's scale,
        // or found pixels would convert to wrong micrometres.
        v.fieldOfViewUm = fov() * cutseeutilitytest::kSize;
        // Kept so that the test can convert between pixels and specimen positions with the very
        // view the picture was taken with.
        view = v;
        specimen::SpecimenRenderer r(SimInstrument::instance().specimen());
        return r.Render(v, cv::Size(cutseeutilitytest::kSize, cutseeutilitytest::kSize), 11);
    }
    // Advances the clock in steps of 100 ms until the sequence ends or the limit passes. It
    // returns in both cases without saying which, so callers check IsBusy or a result.
    void runOut(int64_t limitMs = 600000)
    {
        const int64_t start = testenv::clock().tickCount();
        while (utility().IsBusy() && testenv::clock().tickCount() - start < limitMs)
            testenv::clock().advance(100);
    }
    specimen::SpecimenView view;
};

TEST_F(CutSeeUtilityTest, TheMilledAreaIsFoundOnSemPicturesAndThePanShiftCentresIt)
{
    using namespace cutseeutilitytest;
    // The reference must be saved before Mill changes the specimen, and the progress picture after
    // it; the milled area is the difference between the two.
    ASSERT_TRUE(SaveGrey(semPicture(), TFormCutSeeUtility::ReferenceImageFile()));
    // An area of 100 x 70 pixels' worth milled left of and below the picture's centre
    // (within the reach of the column's pan shift).
    const specimen::ViewGeometry g(view, cv::Size(kSize, kSize));
    // This is pixel (175, 230), 25 left of and 30 below the centre (200, 200), since pixel rows
    // count downwards.
    const cv::Point2d centre = g.ToSpecimen({ kSize / 2.0 - 25.0, kSize / 2.0 + 30.0 });
    const double w = 100 * fov();
    const double h = 70 * fov();
    // Specimen y grows upwards, so the rectangle starts at its lower left corner, and the top edge
    // looked up further down lies at centre.y + h / 2.
    SimInstrument::instance().specimen()->Mill(cv::Rect2d(centre.x - w / 2, centre.y - h / 2, w, h), 0.25);
    ASSERT_TRUE(SaveGrey(semPicture(), TFormCutSeeUtility::ProgressImageFile()));

    TJSEMData& j = *FormJSemAdj->JSEMData;
    const double panX = j.GetPanShiftX();
    const double panY = j.GetPanShiftY();
    ASSERT_TRUE(utility().StartShiftCalculation(false, w, h));
    EXPECT_FALSE(utility().StartImageCapture(0)) << "one sequence at a time";
    runOut();
    ASSERT_EQ(utility().FoundCount, 1);
    // The corners where the milled rectangle's top corners lie in the picture.
    const cv::Point2d tl = g.ToPixel({ centre.x - w / 2, centre.y + h / 2 });
    const cv::Point2d tr = g.ToPixel({ centre.x + w / 2, centre.y + h / 2 });
    EXPECT_NEAR(utility().Corners[0].x(), tl.x, 2.0);
    EXPECT_NEAR(utility().Corners[0].y(), tl.y, 2.0);
    EXPECT_NEAR(utility().Corners[1].x(), tr.x, 2.0);
    EXPECT_NEAR(utility().Corners[1].y(), tr.y, 2.0);
    // The view is tilted, so the height appears shortened by the cosine of 55 degrees: 70 pixels
    // become about 40.
    EXPECT_NEAR(utility().Corners[2].y() - utility().Corners[1].y(), std::round(h / fov()) * std::cos(55.0 * M_PI / 180.0), 2.0);
    // The pan shift moves the area's middle to the middle of the picture and its top to the centre line.
    const double middle = (utility().Corners[1].x() + utility().Corners[3].x()) / 2.0;
    // The tolerance can be this tight because the shift is compared with the corners the window
    // itself found. How close those are to the true offset of 25 pixels is checked separately
    // below.
    EXPECT_NEAR(j.GetPanShiftX() - panX, (kSize / 2.0 - middle) * fov(), 1e-9);
    EXPECT_NEAR(j.GetPanShiftY() - panY, (kSize / 2.0 - utility().Corners[0].y()) * fov(), 1e-9);
    EXPECT_NEAR(kSize / 2.0 - middle, 25.0, 3.0);
    EXPECT_FALSE(utility().Aborted);
    EXPECT_FALSE(utility().BtnCalculateDefference->Down());
}

TEST_F(CutSeeUtilityTest, NothingMilledIsSaidOnThePictureAndLeavesThePanShift)
{
    using namespace cutseeutilitytest;
    const cv::Mat same = semPicture();
    ASSERT_TRUE(SaveGrey(same, TFormCutSeeUtility::ReferenceImageFile()));
    // One rendering is saved under both names, so not a single pixel differs.
    ASSERT_TRUE(SaveGrey(same, TFormCutSeeUtility::ProgressImageFile()));
    TJSEMData& j = *FormJSemAdj->JSEMData;
    const double panX = j.GetPanShiftX();
    const double panY = j.GetPanShiftY();
    utility().BtnCalculateDefference->setDown(true);
    utility().BtnCalculateDefferenceClick(nullptr);
    runOut();
    EXPECT_FALSE(utility().IsBusy());
    EXPECT_TRUE(utility().Aborted);
    EXPECT_LT(utility().FoundCount, 1);
    EXPECT_GT(RedPixels(utility().Display), 100) << "\"Can Not Find Difference Area !\" is written on the picture";
    // Compared exactly, as a failed search must leave the shift untouched and not just add a small
    // correction.
    EXPECT_EQ(j.GetPanShiftX(), panX);
    EXPECT_EQ(j.GetPanShiftY(), panY);
    EXPECT_FALSE(utility().BtnCalculateDefference->Down());
}

TEST_F(CutSeeUtilityTest, AReferenceCaptureSavesScreenZerosImageAndEndsIdle)
{
    // Any earlier file is removed first, so that finding one afterwards proves this capture wrote
    // it.
    QFile::remove(ResolvePath(TFormCutSeeUtility::ReferenceImageFile()));
    ASSERT_TRUE(utility().StartReferenceCapture());
    EXPECT_TRUE(utility().IsBusy());
    runOut();
    EXPECT_FALSE(utility().IsBusy());
    EXPECT_FALSE(utility().Aborted);
    EXPECT_TRUE(QFileInfo::exists(ResolvePath(TFormCutSeeUtility::ReferenceImageFile())));
    EXPECT_EQ(sm().GetMagIndex(0), review().Param.MagCodeSearch) << "the search magnification";
}

TEST_F(CutSeeUtilityTest, AScanThatNeverStopsAbortsTheCaptureAfterFiveMinutesAndSaysWhyInFront)
{
    TFormShowMessage board;
    FormShowMessage = &board;
    // Keeps the simulated scan from stopping, so the capture's wait can end only through its own
    // limit.
    scan0.held = true;
    ASSERT_TRUE(utility().StartReferenceCapture());
    const int64_t start = testenv::clock().tickCount();
    // Twenty minutes, well above the five minute limit, so that the abort ends the loop and not
    // the loop's own limit.
    runOut(1200000);
    EXPECT_FALSE(utility().IsBusy());
    EXPECT_TRUE(utility().Aborted);
    EXPECT_GE(testenv::clock().tickCount() - start, TFormCutSeeUtility::kScanStopLimitMs);
    // Besides the wait itself, each stop request polls its screen a few seconds.
    EXPECT_LT(testenv::clock().tickCount() - start, TFormCutSeeUtility::kScanStopLimitMs + 60000);
    EXPECT_EQ(board.KyrLabelMessage->Caption(),
        QStringLiteral("Rad & Idu: the SEM scan did not stop within 300 s; the sequence is stopped."));
    EXPECT_FALSE(utility().BtnGetReferenceImage->Down()) << "stopped as an abort stops";
    // The board is a local object, so the global must let go of it before the test returns.
    FormShowMessage = nullptr;
}

TEST_F(CutSeeUtilityTest, TheCapturesAcbEndsAtTheMaintenanceWindowsLevelOrAfterThirtySeconds)
{
    MainteParameters mainte;
    // Any score reaches level 0 after the ACB's first second; none reaches
    // 101, so the ACB runs to its 30 s limit.
    int64_t took[2] = { 0, 0 };
    for (int i = 0; i < 2; ++i) {
        mainte.para().SetAcbEvaluationScore(i == 0 ? 0.0 : 101.0);
        ASSERT_TRUE(utility().StartReferenceCapture());
        const int64_t start = testenv::clock().tickCount();
        runOut();
        took[i] = testenv::clock().tickCount() - start;
        EXPECT_FALSE(utility().IsBusy());
        EXPECT_FALSE(utility().Aborted);
    }
    // Both captures share all steps but the length of the ACB, so the difference cancels the rest:
    // about 30 s less 1 s is 29 s, with some room on either side.
    EXPECT_GE(took[1] - took[0], 27000) << took[0] << " " << took[1];
    EXPECT_LE(took[1] - took[0], 31000) << took[0] << " " << took[1];
}

TEST_F(CutSeeUtilityTest, TheSearchSettingsAreKeptInTheirFileWrittenWhenMissing)
{
    const QString file = ResolvePath(TFormCutSeeUtility::ParamFileName());
    const IniFile ini(file);
    // The fallback of -1 can't be mistaken for the expected 90.0, so a missing file or key fails
    // here.
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("SECTION_SEARCH_PARA"), QStringLiteral("ProcessFrameRatio"), -1), 90.0);
    utility().EditAreaRate->setText(QStringLiteral("25"));
    utility().EditOffsetFromUpperEdge->setText(QStringLiteral("1.5"));
    utility().SpeedButtonSaveParaClick(nullptr);
    // A new window reads them back, formatted.
    TFormCutSeeUtility other;
    other.DoCreate();
    EXPECT_EQ(other.EditAreaRate->Text(), QStringLiteral("25.0"));
    EXPECT_EQ(other.EditOffsetFromUpperEdge->Text(), QStringLiteral("1.500"));
}

TEST_F(CutSeeUtilityTest, ASearchSettingThatIsNoNumberIsRefusedByNameAndTheValueInForceStays)
{
    const QString file = ResolvePath(TFormCutSeeUtility::ParamFileName());
    // Each row types a text that gives no usable number: the first ends in the letter O, the
    // second is beyond the range of a double. The kept texts are the values in force, formatted as
    // the boxes show them.
    const struct {
        TEdit* edit;
        const char* typed;
        const char* message;
        const char* kept;
    } cases[] = {
        { utility().EditAreaRate, "9O", "Process Frame Ratio (%): '9O' is not a number.", "90.0" },
        { utility().EditOffsetFromUpperEdge, "1e999", "Offset Length (um): '1e999' is not a number.", "0.000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Enter in the box.
        testenv::dialogs().clear();
        c.edit->setText(QLatin1String(c.typed));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(c.edit, &enter);
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { QLatin1String(c.message) });
        EXPECT_EQ(c.edit->Text(), QLatin1String(c.kept));
        // "Save" with the text still in the box writes nothing.
        testenv::dialogs().clear();
        // Typed again because Enter has just put the old value back in the box.
        c.edit->setText(QLatin1String(c.typed));
        utility().SpeedButtonSaveParaClick(nullptr);
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { QLatin1String(c.message) });
        const IniFile ini(file);
        EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("SECTION_SEARCH_PARA"), QStringLiteral("ProcessFrameRatio"), -1), 90.0);
        EXPECT_DOUBLE_EQ(utility().ProcessFrameRatio(), 90.0);
        // Save looks at the boxes together, so the bad text is cleared before the next row expects
        // a message about its own box only.
        c.edit->setText(QLatin1String(c.kept));
    }
}
