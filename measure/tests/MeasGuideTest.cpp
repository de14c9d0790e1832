/*
 * Drives the measure guide window through its buttons and edits over an artificial image with
 * known edges, and reads the answers back from its memo. The fixture saves four lines, starts an
 * engine on the same directory and stores the image under the engine's ImageId, so a click runs a
 * complete measurement. Engine, length window and guide share the globals FormMeasGuide and
 * CurrentStdLine, so a change made in one shows in the others. TearDown releases the engine first
 * and the dialogs after it.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QLineSeries>

#include <opencv2/core.hpp>

#include "foundation/controls/RZNEdit.h"
#include "measure/MeasGuide.h"
#include "measure/SetStandard.h"
#include "measure/engine/LineCalc.h"
#include "measure/engine/MeasureParams.h"
#include "measure/tests/MeasureDialogsCleanup.h"
#include "platform/imaging/ImageLibrary.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

namespace measguidetest
{

TStdSegment Edge(double x1, double y1, double x2, double y2)
{
    TStdSegment l({ x1, y1 }, { x2, y2 });
    // The defaults must come first, because SetSettings would overwrite the two values assigned
    // below.
    l.SetSettings(TStdSegment::DefaultSettings());
    l.EdgeSearchType = 0;
    l.ProjHeight = 40;
    return l;
}

} // namespace measguidetest

namespace
{

// A bright square from (300, 300) to (500, 500) with a line on each side:
// 0 left, 1 right, 2 top, 3 bottom.
class MeasGuideWindow : public ::testing::Test
{
protected:
    std::unique_ptr<TLineCalc> engine;

    void SetUp() override
    {
        using measguidetest::Edge;
        {
            // The line file has to be on disk before the engine is built on the same directory, as
            // the tests expect its lines to be there from the start.
            TMLineInfo info(testenv::root() + "/LineInfo.ini");
            // The lines lie 3 pixels inside their sides, 303 for the side at 300 and 497 for the
            // one at 500. They run down, up, left and right, so that each has the square on its
            // left.
            for (const TStdSegment& l : { Edge(303, 320, 303, 480), Edge(497, 480, 497, 320), Edge(480, 303, 320, 303), Edge(320, 497, 480, 497) })
                info.LineList->AddUnique(std::make_unique<TStdSegment>(l));
            ASSERT_TRUE(info.Save());
        }
        engine = std::make_unique<TLineCalc>(testenv::root());
        cv::Mat img(800, 800, CV_8U, cv::Scalar(40));
        img(cv::Rect(300, 300, 200, 200)).setTo(200);
        ImageLibrary::instance().put(engine->ImageId, 0, 0, 800, 800, img.data);
        // guide() dereferences the global without a test, so a missing window has to end the
        // set-up here.
        ASSERT_NE(FormMeasGuide, nullptr);
        guide().MemoAns->Clear();
        guide().CbErrPrint->setChecked(false);
    }
    void TearDown() override
    {
        engine.reset();
        measuredialogscleanup::FreeMeasureDialogs();
    }
    TFormMeasGuide& guide() { return *FormMeasGuide; }
    QStringList memo() const { return FormMeasGuide->MemoAns->Lines(); }
};

} // namespace

TEST_F(MeasGuideWindow, TheEngineMakesTheGuideAndTheLengthWindowShowsIt)
{
    // Hidden first, so that being visible afterwards is the work of the click.
    guide().hide();
    engine->LengthForm->InformationWindow1Click();
    EXPECT_TRUE(guide().isVisible());
    EXPECT_EQ(guide().windowTitle(), "Measure Guide");
}

TEST_F(MeasGuideWindow, CalPtoPMeasuresFromTheCrossingOfLinesZeroAndTwoToThatOfOneAndThree)
{
    guide().BtnCal4L->Click();
    TDistanceResult expected;
    ASSERT_TRUE(engine->MeasurePointToPoint(expected, 0, 2, 1, 3));
    EXPECT_NEAR(expected.X, 200, 1.0);
    EXPECT_NEAR(expected.Y, 200, 1.0);
    ASSERT_EQ(memo().size(), 3);
    EXPECT_EQ(memo()[0], QString::number(expected.Distance, 'g', 15));
    EXPECT_EQ(memo()[1], "XL=" + QString::number(expected.X, 'g', 15));
    EXPECT_EQ(memo()[2], "YL=" + QString::number(expected.Y, 'g', 15));
}

TEST_F(MeasGuideWindow, CalMtoMLeavesTheEngineUncalibratedForTheNextMeasurement)
{
    // Values away from the neutral 0 and 1 make the reset visible; a gain of 1.5 left in place
    // would spoil the second measurement.
    engine->OffsetX = 3;
    engine->GainX = 1.5;
    engine->OffsetY = -2;
    engine->GainY = 0.5;
    guide().BtnCal2L->Click();
    EXPECT_EQ(memo().size(), 3);
    EXPECT_EQ(engine->OffsetX, 0);
    EXPECT_EQ(engine->GainX, 1);
    EXPECT_EQ(engine->OffsetY, 0);
    EXPECT_EQ(engine->GainY, 1);
    guide().MemoAns->Clear();
    guide().BtnCal4L->Click();
    ASSERT_EQ(memo().size(), 3);
    // Skips the three characters of "XL=" to reach the number.
    EXPECT_NEAR(memo()[1].mid(3).toDouble(), 200, 1.0);
}

TEST_F(MeasGuideWindow, TheOtherMeasurementsAnswerInTheirOwnFormat)
{
    // These two numbers stay set for the point-to-line measurement further down, which starts from
    // the same crossing.
    guide().IePCross0->setValue(0);
    guide().IePCross1->setValue(2);
    guide().BtnPCross->Click();
    ASSERT_EQ(memo().size(), 2);
    // The left side is at x = 300, and the found edge may come out slightly below or above it, so
    // both 29x and 3xx are accepted.
    EXPECT_TRUE(memo()[0].startsWith("XL=3") || memo()[0].startsWith("XL=29")) << memo()[0].toStdString();
    guide().MemoAns->Clear();
    guide().BtnLtoLAngle->Click(); // lines 0 and 1: parallel
    ASSERT_EQ(memo().size(), 1);
    guide().MemoAns->Clear();
    guide().BtnPtoL->Click(); // crossing (0, 2) to line 1
    ASSERT_EQ(memo().size(), 1);
    EXPECT_NEAR(memo()[0].toDouble(), 200, 1.0);
}

TEST_F(MeasGuideWindow, RejectionTextsAppearOnlyWhileAddErrorPrintIsTicked)
{
    // Lines 0 and 2 have no down-up pair between them.
    guide().IeLineMark0->setValue(0);
    guide().IeLineMark1->setValue(2);
    for (const bool print : { false, true }) {
        SCOPED_TRACE(print);
        // Cleared on each pass, so that text from the pass before can't decide the result.
        guide().MemoAns->Clear();
        guide().CbErrPrint->setChecked(print);
        guide().BtnLineMark->Click();
        EXPECT_EQ(memo().filter("(*!*)").isEmpty(), !print) << memo().join('|').toStdString();
    }
}

TEST_F(MeasGuideWindow, TheEditsFollowTheCurrentLineAndWriteIntoIt)
{
    TMLengthForm& form = *engine->LengthForm;
    form.Edit1Click();
    ASSERT_NE(CurrentStdLine, nullptr);
    EXPECT_EQ(guide().TxtLineNum->Text(), "0");
    EXPECT_EQ(guide().IeProjHeight->Value(), 40);
    // The edits write straight into the current line with no step to confirm them, so the line can
    // be checked at once.
    guide().IePkNum->setValue(1);
    guide().ReFitLevHi->setValue(77.5);
    guide().RBadjustY->setChecked(true);
    EXPECT_EQ(CurrentStdLine->EdgePosition, 1);
    EXPECT_EQ(CurrentStdLine->FittingLevelHigh, 77.5);
    EXPECT_EQ(CurrentStdLine->LineLock, 2);
    guide().BtnNextLine->Click();
    EXPECT_EQ(guide().TxtLineNum->Text(), "1");
    EXPECT_EQ(guide().IePkNum->Value(), 0);

    const TDoublePoint p1 = CurrentStdLine->P1, p2 = CurrentStdLine->P2;
    guide().BtnReverse->Click();
    EXPECT_EQ(CurrentStdLine->P1.X, p2.X);
    EXPECT_EQ(CurrentStdLine->P2.Y, p1.Y);
}

TEST_F(MeasGuideWindow, AProfileStepDrawsTheRawAndFilteredProfiles)
{
    TMLengthForm& form = *engine->LengthForm;
    form.CurrentIndex = 0;
    guide().BtnProfile->Click();
    EXPECT_EQ(form.ProfileStep, 1);
    EXPECT_GT(guide().Series1->count(), 10);
    EXPECT_EQ(guide().Series2->count(), guide().Series1->count());
    // The step of the raw profile is where the square begins.
    double lo = 1e9, hi = -1e9;
    for (const QPointF& p : guide().Series1->points()) {
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
    }
    // The grey level steps from 40 to 200, a rise of 160; the limit of 100 leaves room for a
    // softened edge.
    EXPECT_GT(hi - lo, 100);
    guide().Button1->Click();
    EXPECT_EQ(form.ProfileStep, 0);
}
