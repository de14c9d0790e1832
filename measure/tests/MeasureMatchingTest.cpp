/*
 * Exercises the search for a reference picture and what a measure view does with the offset found:
 * shifting lines and frame, recording the result, moving tied lines to the crossing of two others,
 * and replaying stored results. Tests put a picture into `scan`, set the recipe's reference and
 * pattern position, then run the matching click handler or call one step directly. Two frames
 * meet: pattern positions and recorded cross points are picture pixels with y down, while line
 * points count from the picture centre with y up, as recorded offsets do, so a vertical offset
 * changes sign between them.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureCorrectDlg.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "measure/ResultSave.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/testing/TestEnv.h"
#include "measure/tests/MeasurePointViewFixture.h"
#include "platform/vcl/ExtCtrls.h"
#include "screens/ImageInfo.h"

namespace measurematchingtest
{

// A textured picture: every 200-pixel window of it is found in one place only.
QImage Texture(int dx = 0, int dy = 0)
{
    // The noise reaches 20 pixels past the picture on each side, so dx and dy may run from -20 to
    // 20 before the copy loop below would read outside it. The fixed seed gives the same noise on
    // each call, which lets a reference cut from one call be found in the picture of another.
    cv::Mat noise(840, 840, CV_32F);
    cv::RNG rng(7);
    rng.fill(noise, cv::RNG::NORMAL, 128, 60);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 3.0);
    cv::Mat grey;
    // Scaled over the whole 840-pixel area before the shift is applied, so a spot keeps its grey
    // value whatever the shift.
    cv::normalize(noise, grey, 0, 255, cv::NORM_MINMAX, CV_8U);
    QImage image(800, 800, QImage::Format_Grayscale8);
    // Positive dx moves the content right and positive dy moves it down. With Texture(12, 7),
    // pixel (412, 407) reads noise cell (420, 420), the cell that pixel (400, 400) reads without a
    // shift.
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 800; ++x)
            image.scanLine(y)[x] = grey.at<uchar>(y + 20 - dy, x + 20 - dx);
    return image;
}

} // namespace measurematchingtest

namespace
{

// A view that takes its pictures from `scan`, set up for 800 by 800 pixels at 0.1 um each. The
// origin of the line coordinates is therefore picture pixel (400, 400).
class MeasureMatching : public measurepointview::Fixture
{
protected:
    void SetUp() override
    {
        // The base creates `view`, so it has to run before the lines below use it.
        Fixture::SetUp();
        view->HostDisplayControl(&scan);
        view->ImageInfo->Pitch = 0.1;
        view->ImageInfo->PixelH = 800;
        view->ImageInfo->PixelV = 800;
        view->MeasureRecipe.Pitch = 0.1;
    }
    // The reference taken from the unshifted texture around the image centre.
    void takeReference()
    {
        const QImage picture = measurematchingtest::Texture();
        view->MeasureRecipe.PatternPosX = 400;
        view->MeasureRecipe.PatternPosY = 400;
        // The pattern position names the middle of the reference, not its corner: the copy covers
        // 300 to 499 both ways, around (400, 400).
        view->SetRefImage(picture.copy(300, 300, 200, 200));
    }
    // Points are in the centre frame with y up. Tests hold on to the returned pointer while
    // further lines are added, and take a new one after the control is cleared.
    TMLineData* addLine(QPoint a, QPoint b)
    {
        TMLineData* l = view->MeasureArea->LineCtrl->Add();
        l->SetStartPoint(a);
        l->SetEndPoint(b);
        return l;
    }
    // Returns the success flag of the match record and hands out its offset. The stream is rewound
    // first because reading starts at its current position. An unreadable record fails the test
    // here, so a false result is meant to be a record that says "not found".
    bool matchRecord(double& dx, double& dy)
    {
        view->ResultSave->MatchStream.Position = 0;
        bool success = false;
        EXPECT_TRUE(view->ResultSave->ReadMatch(dx, dy, success));
        return success;
    }
};

} // namespace

// The content moves 12 right and 7 down, so the pattern goes from (400, 400) to (412, 407). Lines
// have y up, hence (-20, 10) becomes (-20 + 12, 10 - 7) = (-8, 3), and the recorded vertical
// offset is -7.
TEST_F(MeasureMatching, TheFoundReferenceMovesLinesAndFrameByItsOffsetAndIsRecorded)
{
    takeReference();
    addLine({ -20, 10 }, { -20, 90 });
    scan.SetImage(measurematchingtest::Texture(12, 7));
    // Raised on purpose, to see that a fresh search ends the replay state.
    view->Replay = true;
    view->KyrBtn_MatchingClick(view->KyrBtn_Matching);
    EXPECT_FALSE(view->Replay);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_NEAR(view->MeasureRecipe.PatternPosX, 412, 0.5);
    EXPECT_NEAR(view->MeasureRecipe.PatternPosY, 407, 0.5);
    EXPECT_EQ(view->MeasureArea->LineCtrl->GetItem(0)->GetStartPoint(), QPoint(-8, 3));
    // The frame stays centred on the pattern: 412 - 100 = 312 and 407 - 100 = 307.
    EXPECT_EQ(view->Shape_RefImage->geometry(), QRect(312, 307, 200, 200));
    double dx = 0, dy = 0;
    EXPECT_TRUE(matchRecord(dx, dy));
    EXPECT_NEAR(dx, 12, 0.5);
    EXPECT_NEAR(dy, -7, 0.5);
    // The settings file was made with its defaults on the way.
    const IniFile ini(testenv::root() + "/RePosition.ini");
    // The fallback of 0 differs from both expected values, so a key missing from the file would
    // show.
    EXPECT_EQ(ini.ReadInteger("Const", "LoopCount", 0), 5);
    EXPECT_EQ(ini.ReadInteger("Const", "LastPositionAcculacy", 0), 10);
}

// In mode 0 a failed search shows a message and leaves Status alone; in mode 2 it stays silent and
// sets Status to 3. Either way a record without success is written and the pattern position stays
// where it was.
TEST_F(MeasureMatching, APatternNotFoundIsAMessageForTheOperatorAndStatusThreeForAutomaticRuns)
{
    takeReference();
    // An even grey has no structure for the textured reference to be found in.
    QImage flat(800, 800, QImage::Format_Grayscale8);
    flat.fill(100);
    for (const uint8_t mode : { 0, 2 }) {
        SCOPED_TRACE(mode);
        testenv::dialogs().clear();
        scan.SetImage(flat);
        view->SetMeasureMode(mode);
        // Reset after the mode change, so the value checked below comes from the click alone.
        view->Status = 0;
        view->KyrBtn_MatchingClick(view->KyrBtn_Matching);
        EXPECT_EQ(testenv::dialogs().texts(), mode == 0 ? QStringList { "Matching Error" } : QStringList {});
        EXPECT_EQ(view->Status, mode == 0 ? 0 : 3);
        double dx = 1, dy = 1;
        EXPECT_FALSE(matchRecord(dx, dy));
        EXPECT_EQ(view->MeasureRecipe.PatternPosX, 400);
    }
}

// Two ways for the click to stop early. Lacking a reference sets Status to 3, while the grabber
// setting of 1 leaves Status untouched even though a reference is there by then.
TEST_F(MeasureMatching, WithoutAReferenceTheStatusIsThreeAndWithTheVirtualGrabberNothingHappens)
{
    view->KyrBtn_MatchingClick(view->KyrBtn_Matching);
    EXPECT_EQ(view->Status, 3);
    view->Status = 0;
    takeReference();
    grabber(1);
    view->KyrBtn_MatchingClick(view->KyrBtn_Matching);
    EXPECT_EQ(view->Status, 0);
    // Checked after both clicks, so neither of them may have written a record or shown a message.
    EXPECT_TRUE(view->ResultSave->MatchStream.Bytes.isEmpty());
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

// The shift of -2.5 counts as -2: the frame, with y down, goes from 300 to 302, and the line, with
// y up, from 10 to 8. Rounding halves away from zero would give a shift of -3 and put the frame at
// 303.
TEST_F(MeasureMatching, AShiftRoundsHalvesToEvenForFrameAndLines)
{
    addLine({ 10, 10 }, { 10, 60 });
    view->Shape_RefImage->setGeometry(300, 300, 200, 200);
    view->ShiftLinesAndRefFrame(3.4, -2.5);
    EXPECT_EQ(view->Shape_RefImage->pos(), QPoint(303, 302));
    EXPECT_EQ(view->MeasureArea->LineCtrl->GetItem(0)->GetStartPoint(), QPoint(13, 8));
    EXPECT_EQ(view->MeasureArea->LineCtrl->GetItem(0)->GetEndPoint(), QPoint(13, 58));
}

TEST_F(MeasureMatching, TheSettingsFileIsReadAgainOnlyWhenItChanged)
{
    testenv::writeFile("RePosition.ini", "[Const]\r\nLoopCount=2\r\n");
    view->LoadRePositionIni();
    EXPECT_EQ(view->LoopCount, 2);
    // The file has no such key, so the default of 10 applies.
    EXPECT_EQ(view->LastPositionAcculacy, 10);
    // A value the file does not hold. If the unchanged file were read again, the 2 would come back
    // and replace it.
    view->LoopCount = 9;
    view->LoadRePositionIni();
    EXPECT_EQ(view->LoopCount, 9);
}

// The end closer to the cross point is placed on it, plus the offset, and the other end makes the
// same move, so length and direction stay. In the first case the start goes from (20, 30) to (40,
// 35), a move of (20, 5), which takes the end from (20, 130) to (40, 135).
TEST_F(MeasureMatching, ATiedLinesNearerEndLandsOnTheCrossPointPlusItsOffset)
{
    struct Case {
        const char* what;
        bool cross;
        // Degrees, given to the view as stage tilt and scan rotation. Both tilted cases come to y
        // = 37.5 before rounding, (40 / sin 30 - 5) * sin 30 for the cross section, and land on
        // 38.
        double tilt, rotation;
        QPoint start, end, expectedStart, expectedEnd;
    };
    // Cross point (30, 40), offset (1 um, -0.5 um) at 0.1 um a pixel: (+10, -5) pixels on the sample.
    const Case cases[] = {
        { "surface, start nearer", false, 0, 0, { 20, 30 }, { 20, 130 }, { 40, 35 }, { 40, 135 } },
        { "surface, end nearer", false, 0, 0, { 20, 130 }, { 20, 50 }, { 40, 115 }, { 40, 35 } },
        // Cos 60 halves the vertical offset on the image: (30 + 10, 40 - 2.5).
        { "tilted surface", false, 60, 0, { 20, 30 }, { 20, 130 }, { 40, 38 }, { 40, 138 } },
        // The cross point is taken back to the sample (y / sin 30 = 80), shifted, and brought to the image again.
        { "cross section", true, 30, 0, { 20, 30 }, { 20, 130 }, { 40, 38 }, { 40, 138 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->MeasureArea->LineCtrl->Clear();
        TMLineData* l = addLine(c.start, c.end);
        l->RePosUse = true;
        // The cross point is given directly and marked valid, so ApplyRepositioning can be checked
        // without any edge search.
        l->RePosPointValid = true;
        // Pixels in the centre frame, unlike the offsets below, which are in um.
        l->RePosPointX = 30;
        l->RePosPointY = 40;
        l->RePosOffsetX = 1.0;
        l->RePosOffsetY = -0.5;
        view->MeasureRecipe.IsCrossMode = c.cross;
        view->ImageInfo->PosiT = c.tilt;
        view->ImageInfo->ScanR = c.rotation;
        view->ApplyRepositioning();
        EXPECT_EQ(l->GetStartPoint(), c.expectedStart);
        EXPECT_EQ(l->GetEndPoint(), c.expectedEnd);
    }
}

// The replay has no picture to search: the shift comes from the stored match record and the
// crossing from the stored repositioning record. A recorded offset of (5, -3) moves the pattern
// from (400, 400) to (405, 403), its y being subtracted, while line points simply add it.
TEST_F(MeasureMatching, AReplayAppliesTheStoredOffsetAndCrossPointsWithoutSearching)
{
    view->MeasureRecipe.PatternPosX = 400;
    view->MeasureRecipe.PatternPosY = 400;
    addLine({ 0, 0 }, { 100, 0 });
    addLine({ 50, -50 }, { 50, 50 });
    TMLineData* tied = addLine({ 200, 200 }, { 200, 300 });
    tied->RePosUse = true;
    tied->RePosLine1 = 0;
    tied->RePosLine2 = 1;
    // Nothing is stored yet, so the replay reports false. It must also leave the lines and the
    // pattern alone, since the positions expected later count from the values set above.
    EXPECT_FALSE(view->ReplayMatchFiles());

    // The folder has to exist before the two saves below write their files under the view's base
    // name.
    QDir().mkpath(testenv::root() + "/AutoProcData/R1");
    TResultSave stored;
    stored.WriteMatch(true, 5, -3);
    stored.WriteRepos(1, 0, { { 0, 1, 460, 390 } });
    ASSERT_TRUE(stored.SaveMatch(view->base) && stored.SaveRepos(view->base));
    ASSERT_TRUE(view->ReplayMatchFiles());
    EXPECT_EQ(view->MeasureRecipe.PatternPosX, 405);
    EXPECT_EQ(view->MeasureRecipe.PatternPosY, 403);
    EXPECT_EQ(view->MeasureArea->LineCtrl->GetItem(0)->GetStartPoint(), QPoint(5, -3));
    // The stored cross point (460, 390) is (60, 10) from the centre; the tied line's start goes there.
    EXPECT_EQ(tied->GetStartPoint(), QPoint(60, 10));
    EXPECT_EQ(tied->GetEndPoint(), QPoint(60, 110));

    // A stored repositioning failure gives its status and leaves the tied line to the offset alone.
    stored.ClearRepos();
    // The record still carries its cross point, but status 3 means it must not be used.
    stored.WriteRepos(1, 3, { { 0, 1, 460, 390 } });
    ASSERT_TRUE(stored.SaveRepos(view->base));
    view->Status = 0;
    // The match file on disk is unchanged, so its offset is applied a second time: the tied line's
    // start goes from (60, 10) to (65, 7).
    ASSERT_TRUE(view->ReplayMatchFiles());
    EXPECT_EQ(view->Status, 3);
    EXPECT_EQ(tied->GetStartPoint(), QPoint(65, 7));
}

namespace measurematchingtest
{

// A bright block below and right of (300, 500) on a dark ground, a little noise on both.
QImage Corner()
{
    QImage image(800, 800, QImage::Format_Grayscale8);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 800; ++x)
            image.scanLine(y)[x] = static_cast<uchar>((x >= 300 && y >= 500 ? 190 : 60) + (x * 7 + y * 13) % 5);
    return image;
}

} // namespace measurematchingtest

// The two edge lines cross at (-100, -100), which is picture pixel (300, 500), the block's corner.
// Each tied line brings its nearer end there and keeps its length. The last part allows a single
// pass, so the large move cannot be followed by a small one that would meet the limit.
TEST_F(MeasureMatching, TiedLinesFollowTheCrossingOfTwoEdgeLinesAndALastMoveOverTheLimitFails)
{
    const QImage picture = measurematchingtest::Corner();
    scan.SetImage(picture);
    view->MeasureRecipe.PatternPosX = 300;
    view->MeasureRecipe.PatternPosY = 500;
    view->SetRefImage(picture.copy(200, 400, 200, 200));
    // Line 0 on the block's left side, line 1 on its top side, each with the dark side on its left.
    for (const auto& [a, b] : { std::pair { QPoint(-100, -350), QPoint(-100, -150) }, { QPoint(-50, -100), QPoint(350, -100) } }) {
        TMLineData* l = addLine(a, b);
        l->Param = TStdSegment::DefaultSettings();
        l->Param.EdgeSearchType = 0;
        l->Param.ProjHeight = 40;
    }
    const auto tie = [this](QPoint a, QPoint b, int first, int second) {
        TMLineData* l = addLine(a, b);
        l->RePosUse = true;
        l->RePosLine1 = first;
        l->RePosLine2 = second;
        return l;
    };
    TMLineData* tied = tie({ 200, 200 }, { 200, 300 }, 0, 1);
    // Here the end is the nearer one, at (-300, -200), so the end is what lands on the corner. Its
    // pair is named in the opposite order, which makes it a separate entry in the record.
    TMLineData* reversed = tie({ -300, -300 }, { -300, -200 }, 1, 0);
    // Uses the same ordered pair as the first tied line and so adds no entry: three tied lines,
    // two records.
    TMLineData* again = tie({ 0, 300 }, { 0, 350 }, 0, 1);

    view->KyrBtn_MatchingClick(view->KyrBtn_Matching);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_EQ(tied->GetStartPoint(), QPoint(-100, -100));
    EXPECT_EQ(tied->GetEndPoint(), QPoint(-100, 0));
    EXPECT_EQ(reversed->GetEndPoint(), QPoint(-100, -100));
    EXPECT_EQ(again->GetStartPoint(), QPoint(-100, -100));
    double dx = 1, dy = 1;
    EXPECT_TRUE(matchRecord(dx, dy));
    EXPECT_NEAR(dx, 0, 0.5);
    // One entry per ordered pair, in the order of first use.
    int32_t count = 0, status = -1;
    std::vector<TReposPair> pairs;
    ASSERT_TRUE(view->ResultSave->ReadRepos(count, status, pairs));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::pair(pairs[0].First, pairs[0].Second), std::pair(0, 1));
    EXPECT_EQ(std::pair(pairs[1].First, pairs[1].Second), std::pair(1, 0));
    EXPECT_NEAR(pairs[1].X, 300, 1.0);
    EXPECT_NEAR(pairs[1].Y, 500, 1.0);

    // A single pass that still moves a line by more than the limit is a failure.
    testenv::writeFile("RePosition.ini", "[Const]\r\nLoopCount=1\r\nLastPositionAcculacy=10\r\n");
    // The end is still at (-100, 0), 100 pixels from the crossing and now the nearer one, so the
    // single pass has to move the line far beyond the limit of 10.
    tied->SetStartPoint({ 200, 200 });
    view->KyrBtn_MatchingClick(view->KyrBtn_Matching);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Matching Error" });
    // The search itself succeeds on this picture, yet the failed last move turns the record to no
    // success. The record read from the start of the stream has to be the new run's, not the
    // successful one before it.
    EXPECT_FALSE(matchRecord(dx, dy));
}

namespace measurematchingtest
{

QImage Render(const specimen::SpecimenView& sv, std::uint64_t seed)
{
    specimen::SpecimenRenderer renderer(std::make_shared<specimen::SpecimenModel>());
    cv::Mat m;
    renderer.Render(sv, cv::Size(800, 800), seed).convertTo(m, CV_8U);
    QImage picture(800, 800, QImage::Format_Grayscale8);
    // Copied row by row through scanLine, so the result does not depend on how either image pads
    // its rows.
    for (int y = 0; y < 800; ++y)
        std::copy_n(m.ptr<uchar>(y), 800, picture.scanLine(y));
    return picture;
}

} // namespace measurematchingtest

// Checks the whole chain against an independent answer: the expected shift comes from the geometry
// of the two specimen views, not from the search. The reference is taken once, and each stage move
// is then matched against it from the same starting state.
TEST_F(MeasureMatching, AfterAStageMoveOfAKnownDistanceTheLinesFollowTheSpecimen)
{
    // The junction of the specimen's cross, 25 um across the picture.
    specimen::SpecimenView sv;
    sv.fieldOfViewUm = 25.0;
    sv.stageX = 0.0;
    sv.stageY = 2.0;
    const cv::Size size(800, 800);
    const specimen::ViewGeometry before(sv, size);
    // Replaces the 0.1 um of SetUp, so the view works at the scale the specimen is drawn at.
    view->ImageInfo->Pitch = before.pixelUm;
    view->MeasureRecipe.Pitch = before.pixelUm;
    const QImage first = measurematchingtest::Render(sv, 7);
    const cv::Point2d junction = before.ToPixel({ 0.0, 2.0 });
    // The reference as the view takes it: a 200-pixel frame about the junction.
    view->Shape_RefImage->setGeometry(static_cast<int>(std::round(junction.x)) - 100, static_cast<int>(std::round(junction.y)) - 100, 200, 200);
    scan.SetImage(first);
    view->KyrBtn_RefImage->setDown(false);
    view->KyrBtn_RefImageClick(view->KyrBtn_RefImage);
    ASSERT_FALSE(view->RefBitmap.isNull());
    // Read back from the view, because the click above, not the test, decided the pattern
    // position.
    const double patternX = view->MeasureRecipe.PatternPosX, patternY = view->MeasureRecipe.PatternPosY;
    const QPoint start(-150, 120), end(-150, 40);
    TMLineData* line = addLine(start, end);

    // Moves of whole pixels: the search's interpolation between pixels is
    // the display control's and not what this checks.
    for (const auto& [pixelsX, pixelsY] : { std::pair { 0, 0 }, std::pair { 20, -12 }, std::pair { -42, 0 }, std::pair { 0, 29 }, std::pair { -29, -19 } }) {
        SCOPED_TRACE(pixelsX);
        specimen::SpecimenView moved = sv;
        moved.stageX += pixelsX * before.pixelUm;
        moved.stageY += pixelsY * before.pixelUm;
        const specimen::ViewGeometry after(moved, size);
        // The first picture was rendered with seed 7. Another seed keeps even the zero move from
        // searching the very same rendering.
        scan.SetImage(measurematchingtest::Render(moved, 11));
        // The previous round moved both the line and the pattern position. Without putting them
        // back, the offsets would add up over the rounds.
        line->SetStartPoint(start);
        line->SetEndPoint(end);
        view->MeasureRecipe.PatternPosX = patternX;
        view->MeasureRecipe.PatternPosY = patternY;
        view->KyrBtn_MatchingClick(view->KyrBtn_Matching);
        EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
        // Where the specimen moved in the picture, centre frame with y up.
        const cv::Point2d shift = after.ToPixel({ 0.0, 2.0 }) - before.ToPixel({ 0.0, 2.0 });
        // A line point is a whole pixel while the expected shift need not be, so rounding may cost
        // half a pixel; the 1e-9 only absorbs floating-point error. The picture's shift has y
        // down, hence the minus sign for y.
        EXPECT_LE(std::abs(line->GetStartPoint().x() - (start.x() + shift.x)), 0.5 + 1e-9);
        EXPECT_LE(std::abs(line->GetStartPoint().y() - (start.y() - shift.y)), 0.5 + 1e-9);
        EXPECT_EQ(line->GetEndPoint() - line->GetStartPoint(), end - start);
        double dx = 0, dy = 0;
        ASSERT_TRUE(matchRecord(dx, dy));
        EXPECT_NEAR(dx, shift.x, 0.5);
        EXPECT_NEAR(dy, -shift.y, 0.5);
    }
}

namespace measurematchingtest
{

// The corner recipe: lines 0 and 1 on the block's sides crossing at (-100, -100),
// the reference frame on the corner itself.
void CornerRecipe(TMeasureForm& view, TAxScanForm& scan)
{
    // Expects a control without lines: the two added here must become numbers 0 and 1, which the
    // tied lines refer to.
    const QImage picture = Corner();
    scan.SetImage(picture);
    view.MeasureRecipe.PatternPosX = 300;
    view.MeasureRecipe.PatternPosY = 500;
    view.SetRefImage(picture.copy(200, 400, 200, 200));
    for (const auto& [a, b] : { std::pair { QPoint(-100, -350), QPoint(-100, -150) }, { QPoint(-50, -100), QPoint(350, -100) } }) {
        TMLineData* l = view.MeasureArea->LineCtrl->Add();
        l->SetStartPoint(a);
        l->SetEndPoint(b);
        l->Param = TStdSegment::DefaultSettings();
        l->Param.EdgeSearchType = 0;
        l->Param.ProjHeight = 40;
    }
}

// `first` and `second` are line numbers and are stored unchecked, so a test can name a line that
// does not exist.
TMLineData* Tie(TMeasureForm& view, QPoint a, QPoint b, int first, int second)
{
    TMLineData* l = view.MeasureArea->LineCtrl->Add();
    l->SetStartPoint(a);
    l->SetEndPoint(b);
    l->RePosUse = true;
    l->RePosLine1 = first;
    l->RePosLine2 = second;
    return l;
}

} // namespace measurematchingtest

// The limit of 10 is inclusive. With one pass allowed, the only move is also the last: from x =
// -90 the line moves 10 pixels and passes, from x = -89 it moves 11 and the run fails.
TEST_F(MeasureMatching, ALastMoveOfTenPixelsPassesAndOneOfElevenFails)
{
    measurematchingtest::CornerRecipe(*view, scan);
    TMLineData* tied = measurematchingtest::Tie(*view, { 0, 0 }, { 0, 100 }, 0, 1);
    testenv::writeFile("RePosition.ini", "[Const]\r\nLoopCount=1\r\nLastPositionAcculacy=10\r\n");
    for (const int away : { 10, 11 }) {
        SCOPED_TRACE(away);
        testenv::dialogs().clear();
        tied->SetStartPoint({ -100 + away, -100 });
        tied->SetEndPoint({ -100 + away, 0 });
        // The pattern is put back on the corner, so the match shift is zero and the distance moved
        // is the repositioning's alone.
        view->MeasureRecipe.PatternPosX = 300;
        view->MeasureRecipe.PatternPosY = 500;
        view->KyrBtn_MatchingClick(view->KyrBtn_Matching);
        // Holds for both distances: the line is placed on the crossing even when the run is then
        // reported as failed.
        EXPECT_EQ(tied->GetStartPoint(), QPoint(-100, -100));
        double dx = 1, dy = 1;
        EXPECT_EQ(matchRecord(dx, dy), away == 10);
        EXPECT_EQ(testenv::dialogs().texts(), away == 10 ? QStringList {} : QStringList { "Matching Error" });
    }
}

// A failed crossing does not undo the match. The record keeps its success and its offset of -10,
// and the tied line keeps that shift, going from x = 50 to 40. Mode 0 reports by message and
// stores no repositioning record; modes 1 and 2 set Status to 3 and store a record with that
// status.
TEST_F(MeasureMatching, ACrossPointThatCannotBeFoundKeepsTheMatchShiftInTheLinesAndTheRecordAlike)
{
    measurematchingtest::CornerRecipe(*view, scan);
    // Its first line is past the last line: no crossing to follow.
    TMLineData* tied = measurematchingtest::Tie(*view, { 50, 50 }, { 50, 150 }, 5, 1);
    for (const uint8_t mode : { 0, 1, 2 }) {
        SCOPED_TRACE(mode);
        testenv::dialogs().clear();
        view->SetMeasureMode(mode);
        view->Status = 0;
        tied->SetStartPoint({ 50, 50 });
        tied->SetEndPoint({ 50, 150 });
        // The reference is found 10 pixels left of where the recipe had it.
        view->MeasureRecipe.PatternPosX = 310;
        view->MeasureRecipe.PatternPosY = 500;
        view->KyrBtn_MatchingClick(view->KyrBtn_Matching);
        double dx = 0, dy = 0;
        EXPECT_TRUE(matchRecord(dx, dy));
        EXPECT_NEAR(dx, -10, 0.5);
        EXPECT_NEAR(dy, 0, 0.5);
        const QPoint live = tied->GetStartPoint();
        EXPECT_EQ(live, QPoint(40, 50));
        if (mode == 0) {
            EXPECT_EQ(testenv::dialogs().texts(), QStringList { "RePositioning Calc. Error" });
            EXPECT_EQ(view->Status, 0);
            EXPECT_TRUE(view->ResultSave->ReposStream.Bytes.isEmpty());
        } else {
            EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
            EXPECT_EQ(view->Status, 3);
            int32_t count = 0, status = 0;
            std::vector<TReposPair> pairs;
            ASSERT_TRUE(view->ResultSave->ReadRepos(count, status, pairs));
            EXPECT_EQ(status, 3);
        }
        // A replay of what was stored puts the line where the run left it.
        QDir().mkpath(testenv::root() + "/AutoProcData/R1");
        ASSERT_TRUE(view->ResultSave->SaveMatch(view->base));
        (void)view->ResultSave->SaveRepos(view->base);
        // The replay has to begin from the same state as the run, otherwise its shift would be
        // added to the result already reached.
        tied->SetStartPoint({ 50, 50 });
        tied->SetEndPoint({ 50, 150 });
        view->MeasureRecipe.PatternPosX = 310;
        (void)view->ReplayMatchFiles();
        EXPECT_EQ(tied->GetStartPoint(), live);
    }
}

// Going back to the sample divides the crossing's y by the sine of the tilt, which is zero here.
// The run must report a calculation error and leave the tied line at its place, while the match
// stays recorded as a success.
TEST_F(MeasureMatching, ACrossSectionWithoutStageTiltTakesTheFailurePathInsteadOfDividingByZero)
{
    measurematchingtest::CornerRecipe(*view, scan);
    TMLineData* tied = measurematchingtest::Tie(*view, { 50, 50 }, { 50, 150 }, 0, 1);
    view->MeasureRecipe.IsCrossMode = true;
    view->ImageInfo->PosiT = 0;
    view->KyrBtn_MatchingClick(view->KyrBtn_Matching);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "RePositioning Calc. Error" });
    double dx = 1, dy = 1;
    EXPECT_TRUE(matchRecord(dx, dy)) << "the match itself held";
    EXPECT_EQ(tied->GetStartPoint(), QPoint(50, 50));
    // Nor does a replayed crossing place a line there.
    tied->RePosPointValid = true;
    // A valid point is set by hand, so this reaches the placing step without the calculation that
    // failed above.
    tied->RePosPointX = -100;
    tied->RePosPointY = -100;
    view->ApplyRepositioning();
    EXPECT_EQ(tied->GetStartPoint(), QPoint(50, 50));
    // Tilted, the same recipe places the line.
    testenv::dialogs().clear();
    // At 90 degrees the sine is 1, so y passes through unchanged and the crossing stays at (-100,
    // -100).
    view->ImageInfo->PosiT = 90;
    view->MeasureRecipe.PatternPosX = 300;
    view->MeasureRecipe.PatternPosY = 500;
    view->KyrBtn_MatchingClick(view->KyrBtn_Matching);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_EQ(tied->GetStartPoint(), QPoint(-100, -100));
}

// A result set that never recorded a match saves a file of zero bytes. Unlike an absent file,
// which makes the replay return false, it counts as replayed, but moves neither the lines nor the
// pattern.
TEST_F(MeasureMatching, AnEmptyMatchFileReplaysAsNoMatch)
{
    TMLineData* l = addLine({ 0, 0 }, { 100, 0 });
    QDir().mkpath(testenv::root() + "/AutoProcData/R1");
    TResultSave stored;
    ASSERT_TRUE(stored.SaveMatch(view->base));
    ASSERT_EQ(QFileInfo(view->base + ".mch").size(), 0);
    view->MeasureRecipe.PatternPosX = 400;
    EXPECT_TRUE(view->ReplayMatchFiles());
    EXPECT_EQ(l->GetStartPoint(), QPoint(0, 0));
    EXPECT_EQ(view->MeasureRecipe.PatternPosX, 400);
}
