/*
 * Checks the window that edits a measuring engine's lines by calling its handlers directly, with
 * no real mouse or button events. A test starts with make, which saves lines to an ini file and
 * then builds the engine from the same folder. Results are read from three places: the line set
 * shared by engine and window, the exact colours on the overlay picture, and the calls the guide
 * has recorded. Lines are drawn so that a second identical drawing removes the first, which is why
 * several tests compare whole pictures.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "measure/SetStandard.h"
#include "measure/engine/LineCalc.h"
#include "measure/engine/MeasureParams.h"
#include "measure/engine/MeasureSink.h"
#include "platform/base/IniFile.h"
#include "platform/imaging/ImageLibrary.h"
#include "platform/testing/TestEnv.h"

namespace setstandardtest
{

// Records what the engine and the window hand the guide.
class GuideRecorder : public TMeasureSink
{
public:
    QStringList memo;
    std::vector<std::pair<int, const TStdSegment*>> shown;
    void AddAnswer(const QString& text) override { memo << text; }
    void ShowLine(int index, const TStdSegment* line) override { shown.emplace_back(index, line); }
};

// Compares red, green and blue only; the mask drops alpha, so a transparent black pixel counts as
// black.
int CountColour(const QImage& img, QRgb rgb)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFFu) == (rgb & 0xFFFFFFu) ? 1 : 0;
    return n;
}

// Clear means that every pixel is black, whatever its alpha.
bool Clear(const QImage& img)
{
    return CountColour(img, 0) == img.width() * img.height();
}

TStdSegment Line(double x1, double y1, double x2, double y2)
{
    TStdSegment l({ x1, y1 }, { x2, y2 });
    // The length of the red cross line, so 40 gives about 20 pixels on either side.
    l.ProjHeight = 40;
    return l;
}

} // namespace setstandardtest

namespace
{

class SetStandardWindow : public ::testing::Test
{
protected:
    std::unique_ptr<TLineCalc> engine;
    setstandardtest::GuideRecorder guide;

    // An engine over a data folder whose "LineInfo.ini" holds the lines.
    void make(const std::vector<TStdSegment>& lines)
    {
        {
            // The inner block ends this object before the engine opens the folder.
            TMLineInfo info(testenv::root() + "/LineInfo.ini");
            for (const TStdSegment& l : lines)
                info.LineList->AddUnique(std::make_unique<TStdSegment>(l));
            // A fatal assertion returns from the function it stands in, so make has to return
            // void.
            ASSERT_TRUE(info.Save());
        }
        engine = std::make_unique<TLineCalc>(testenv::root());
    }
    TMLengthForm& form() { return *engine->LengthForm; }
    QImage& overlay() { return form().ImgStdLine->Picture; }
    // Call it after make, which replaces the engine and with it the Sink set here.
    void useGuide() { engine->Sink = &guide; }
};

} // namespace

TEST_F(SetStandardWindow, TheEngineMakesTheWindowOverItsImageWithTheSavedLinesDrawn)
{
    make({ setstandardtest::Line(100, 100, 300, 100), setstandardtest::Line(100, 200, 300, 250) });
    ASSERT_EQ(MLengthForm, engine->LengthForm.get());
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(form().windowTitle(), "MLengthForm");
    // The measurement image is the window's display buffer.
    const auto& displays = engine->Mil->Displays().entries;
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].second, engine->ImageId);
    EXPECT_EQ(engine->DisplayId, displays[0].first);
    ASSERT_EQ(form().LineSet, engine->LineInfo.get());
    EXPECT_EQ(CurrentStdLine, engine->LineInfo->LineList->Items(0));
    // Two lines over 200 columns give about 400 yellow pixels; 390 leaves room for the points
    // where red crosses them.
    EXPECT_GE(setstandardtest::CountColour(overlay(), qRgb(255, 255, 0)), 390);
    EXPECT_GT(setstandardtest::CountColour(overlay(), qRgb(255, 0, 0)), 60);
    engine->ShowLengthForm();
    EXPECT_TRUE(form().isVisible());
    engine.reset();
    // The global pointer must not outlive the window, which goes with its engine.
    EXPECT_EQ(MLengthForm, nullptr);
}

TEST_F(SetStandardWindow, TheEnginesClearCommandsEmptyTheSurfaceAndHandOverAnEmptySet)
{
    make({ setstandardtest::Line(100, 100, 300, 100), setstandardtest::Line(100, 200, 300, 200) });
    useGuide();
    form().Edit1Click();
    ASSERT_TRUE(form().Editing && form().Highlighted);
    engine->ClearLengthForm();
    EXPECT_TRUE(setstandardtest::Clear(overlay()));
    EXPECT_FALSE(form().Editing || form().Highlighted);

    // Brings the lines back, so that the surface found empty below was emptied by ClearLines.
    form().Redraw1Click();
    // Moved off 0 to make the reset visible.
    form().CurrentIndex = 1;
    guide.shown.clear();
    engine->ClearLines();
    EXPECT_EQ(form().LineSet->LineList->Count(), 0);
    EXPECT_EQ(form().CurrentIndex, 0);
    EXPECT_EQ(CurrentStdLine, nullptr);
    EXPECT_TRUE(setstandardtest::Clear(overlay()));
    ASSERT_EQ(guide.shown.size(), 1u);
    // The cast gives the pair the recorder's element type; a bare nullptr would make a different
    // pair.
    EXPECT_EQ(guide.shown[0], std::make_pair(0, static_cast<const TStdSegment*>(nullptr)));
    // With no line there is nothing to edit.
    form().Edit1Click();
    EXPECT_FALSE(form().Editing);
}

TEST_F(SetStandardWindow, ALineDrawnTwiceLeavesTheSurfaceAsItWas)
{
    make({});
    // Fractional ends check that both drawings round to the same pixels; otherwise stray ones
    // would remain.
    const TStdSegment line = setstandardtest::Line(200.4, 300.6, 500.2, 420.1);
    for (const bool highlight : { false, true }) {
        form().DrawLine(line, 60, highlight);
        const QRgb a = highlight ? qRgb(0, 128, 0) : qRgb(255, 255, 0);
        const QRgb b = highlight ? qRgb(128, 0, 128) : qRgb(255, 0, 0);
        // The line spans about 300 columns, and its slope is flat enough for one pixel in each.
        EXPECT_GT(setstandardtest::CountColour(overlay(), a), 250);
        // The cross line of 30 pixels each side and its two 10-pixel strokes.
        EXPECT_GT(setstandardtest::CountColour(overlay(), b), 60);
        // 60 pixels of cross line and 20 of strokes make about 80, midway between the bounds.
        EXPECT_LT(setstandardtest::CountColour(overlay(), b), 100);
        form().DrawLine(line, 60, highlight);
        EXPECT_TRUE(setstandardtest::Clear(overlay()));
    }
}

TEST_F(SetStandardWindow, EditingStepsThroughTheLinesAndTellsTheGuide)
{
    make({ setstandardtest::Line(100, 100, 300, 100), setstandardtest::Line(100, 200, 300, 200),
        setstandardtest::Line(100, 300, 300, 300) });
    useGuide();
    TStdSegmentList& lines = *engine->LineInfo->LineList;
    form().Next1Click(); // not editing: acts as Edit
    EXPECT_TRUE(form().Editing);
    EXPECT_EQ(CurrentStdLine, lines.Items(0));
    form().Next1Click();
    form().Next1Click();
    EXPECT_EQ(form().CurrentIndex, 2);
    form().Next1Click(); // past the last line back to line 0
    EXPECT_EQ(form().CurrentIndex, 0);
    EXPECT_EQ(CurrentStdLine, lines.Items(0));
    ASSERT_EQ(guide.shown.size(), 4u);
    EXPECT_EQ(guide.shown[2], std::make_pair(2, static_cast<const TStdSegment*>(lines.Items(2))));
    EXPECT_EQ(lines.Count(), 3);
    // The current line shows in highlight colours, the others in normal ones.
    EXPECT_GT(setstandardtest::CountColour(overlay(), qRgb(0, 128, 0)), 150);
    form().SetEdgePosition(1);
    form().SetEdgeSearchType(-1);
    form().SetLineLock(2);
    EXPECT_EQ(lines.Items(0)->EdgePosition, 1);
    EXPECT_EQ(lines.Items(0)->EdgeSearchType, -1);
    EXPECT_EQ(lines.Items(0)->LineLock, 2);
    form().ReverseDirection1Click();
    EXPECT_EQ(lines.Items(0)->P1.X, 300);
    EXPECT_EQ(lines.Items(0)->P2.X, 100);
    form().End1Click();
    EXPECT_FALSE(form().Editing || form().Highlighted);
    EXPECT_EQ(setstandardtest::CountColour(overlay(), qRgb(0, 128, 0)), 0);
    // Ending leaves every line drawn once, as a redraw does.
    const QImage ended = overlay().copy();
    // A line left drawn twice would have cancelled itself and be missing from the saved picture,
    // so the comparison would fail.
    form().Redraw1Click();
    EXPECT_EQ(ended, overlay());
}

TEST_F(SetStandardWindow, AShortLineIsNeitherHighlightedNorSteppedPast)
{
    // The first line is 4 pixels long and the second 200. Next stays at index 0 although the line
    // after it is long enough.
    make({ setstandardtest::Line(100, 100, 104, 100), setstandardtest::Line(100, 200, 300, 200) });
    useGuide();
    form().Edit1Click();
    EXPECT_FALSE(form().Highlighted);
    EXPECT_TRUE(guide.shown.empty());
    form().Next1Click();
    EXPECT_EQ(form().CurrentIndex, 0);
}

TEST_F(SetStandardWindow, ADragMovesTheLineAndOneEndingTooShortIsUndone)
{
    make({ setstandardtest::Line(100, 100, 300, 100) });
    TStdSegment& line = *engine->LineInfo->LineList->Items(0);
    form().Edit1Click();
    // The press point becomes P1 and the release point P2; the move between them leaves no trace
    // in the result.
    form().ImgStdLineMouseDown(Qt::LeftButton, { 400, 400 });
    form().ImgStdLineMouseMove({ 450, 420 });
    form().ImgStdLineMouseUp(Qt::LeftButton, { 500, 450 });
    EXPECT_FALSE(form().Dragging);
    EXPECT_EQ(line.P1.X, 400);
    EXPECT_EQ(line.P2.X, 500);
    EXPECT_EQ(line.P2.Y, 450);
    EXPECT_TRUE(form().Highlighted);

    form().ImgStdLineMouseDown(Qt::LeftButton, { 600, 600 });
    form().ImgStdLineMouseMove({ 640, 600 });
    // 6 across and 5 down is a length of about 7.8, too short to keep. The move before it had
    // reached 40 pixels, so the release point decides.
    form().ImgStdLineMouseUp(Qt::LeftButton, { 606, 605 });
    EXPECT_EQ(line.P1.X, 400);
    EXPECT_EQ(line.P2.X, 500);
    // The undone drag redraws the set: the surface is as a redraw leaves it.
    const QImage after = overlay().copy();
    form().Redraw1Click();
    EXPECT_EQ(after, overlay());
}

TEST_F(SetStandardWindow, SavingKeepsTheLinesInTheFileAndAsTheEnginesReference)
{
    make({ setstandardtest::Line(100, 100, 300, 100) });
    // Added after loading, so the file holds one line until the save writes both.
    engine->AddLine(setstandardtest::Line(100, 500, 300, 520));
    form().SaveLines1Click();
    // A separate object reads the file, so the check does not rest on the engine's memory.
    TMLineInfo back(testenv::root() + "/LineInfo.ini");
    back.Load();
    ASSERT_EQ(back.LineList->Count(), 2);
    EXPECT_EQ(back.LineList->Items(1)->P2.Y, 520);
    ASSERT_TRUE(engine->ReferenceLines);
    EXPECT_EQ(engine->ReferenceLines->Count(), engine->Lines->Count());
}

TEST_F(SetStandardWindow, FoundEdgesAreDrawnOnTheOverlayAndTheProfileStepsAlongTheLine)
{
    make({});
    cv::Mat img(800, 800, CV_8U, cv::Scalar(40));
    // Grey 40 up to column 399 and 200 from column 400 make one sharp vertical edge.
    img(cv::Rect(400, 0, 400, 800)).setTo(200);
    ImageLibrary::instance().put(engine->ImageId, 0, 0, 800, 800, img.data);
    // The line stands 3 pixels right of the edge, so the search has to find column 400 by itself.
    TStdSegment line = setstandardtest::Line(403, 300, 403, 500);
    line.EdgeSearchType = 0;
    engine->AddLine(line);
    // Empties the surface first, so that the blue counted below comes from the measurement.
    form().Clear1Click();
    ASSERT_NE(engine->MeasureEdgeLine(*engine->Lines->Items(0)), nullptr);
    // The clipped edge line in blue along column 400, over its points.
    EXPECT_GT(setstandardtest::CountColour(overlay(), qRgb(0, 0, 255)), 150);

    form().CurrentIndex = 0;
    form().BtnProfileClick();
    form().BtnProfileClick();
    EXPECT_EQ(form().ProfileStep, 2);
    // The line is 200 pixels long, so step 1000 lies far beyond its end and the next click starts
    // again at 0.
    form().ProfileStep = 1000; // past the line's last step
    form().BtnProfileClick();
    EXPECT_EQ(form().ProfileStep, 0);
}
