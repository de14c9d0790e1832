/*
 * Exercises TMeasureArea, the widget in which measuring lines are drawn, picked, dragged and
 * deleted. Lines are stored relative to the centre of the area with y up, while the mouse and the
 * picture use widget pixels with y down, so the helpers convert between the two. A press picks a
 * line and a hit code, moves shift what was picked, and the release ends the drag. The tests call
 * the mouse handlers directly or send Qt events, and judge drawing by the pixels of an off-screen
 * image.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "measure/MeasureArea.h"

namespace
{

// A 400 x 400 area (centre (200, 200) in its pixels) in edit mode.
class MeasureAreaTest : public ::testing::Test
{
protected:
    MeasureAreaTest()
    {
        area.resize(400, 400);
        // Presses and drags are ignored outside edit mode, so the fixture turns it on and single
        // tests turn it off again.
        area.EditEnabled = true;
    }

    // A line given in area pixels, start and end included.
    TMLineData* AddLine(QPoint start, QPoint end)
    {
        TMLineData* line = area.LineCtrl->Add();
        line->SetStartPoint(area.ControlToCentre(start));
        line->SetEndPoint(area.ControlToCentre(end));
        return line;
    }

    QPoint StartOf(int i) const { return area.CentreToControl(area.LineCtrl->GetItem(i)->GetStartPoint()); }
    QPoint EndOf(int i) const { return area.CentreToControl(area.LineCtrl->GetItem(i)->GetEndPoint()); }

    // Moves in two steps, so that a handler which added the whole distance again on each move
    // would overshoot the target.
    void Drag(QPoint from, QPoint to)
    {
        area.MouseDown(Qt::LeftButton, Qt::NoModifier, from.x(), from.y());
        area.MouseMove(Qt::NoModifier, (from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        area.MouseMove(Qt::NoModifier, to.x(), to.y());
        area.MouseUp(Qt::LeftButton, Qt::NoModifier, to.x(), to.y());
    }

    QImage Rendered()
    {
        QImage image(400, 400, QImage::Format_RGB32);
        // The black ground lets a pixel that nothing was drawn on compare equal to qRgb(0, 0, 0).
        image.fill(Qt::black);
        QPainter painter(&image);
        area.Paint(painter);
        return image;
    }

    TMeasureArea area;
};

const QRgb kAqua = qRgb(0, 255, 255);

int CountIn(const QImage& image, const QRect& r, QRgb colour)
{
    int n = 0;
    // QRect's bottom and right are the last row and column inside the rectangle, hence the
    // inclusive bounds.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.pixel(x, y) == colour ? 1 : 0;
    return n;
}

} // namespace

TEST_F(MeasureAreaTest, TheFramesMeetAtTheCentreWithYUp)
{
    EXPECT_EQ(area.CentreToControl({ 0, 0 }), QPoint(200, 200));
    EXPECT_EQ(area.CentreToControl({ 10, 20 }), QPoint(210, 180));
    EXPECT_EQ(area.ControlToCentre({ 210, 180 }), QPoint(10, 20));
    // Odd sizes are halved with the fraction dropped, 401 to 200 and 301 to 150, so the top left
    // corner is (-200, 150).
    area.resize(401, 301);
    EXPECT_EQ(area.ControlToCentre({ 0, 0 }), QPoint(-200, 150));
}

TEST(MeasureAreaHit, SevenPixelsBesideTheBodyHitsAndNineMissesWhileHandlesWinNearTheEnds)
{
    const QPoint p1(100, 200), p2(300, 200);
    struct Case {
        int x, y;
        uint8_t want;
    };
    // The body reaches 8 pixels inclusive, so y = 208 hits and 209 misses. The handles are tried
    // first and need less than 8 in both directions, so (105, 205) is the start although it also
    // lies within reach of the body.
    const Case cases[] = {
        { 200, 207, kMeasureHitBody },
        { 200, 193, kMeasureHitBody },
        { 200, 208, kMeasureHitBody },
        { 200, 209, kMeasureHitNone },
        { 105, 205, kMeasureHitStart },
        { 295, 195, kMeasureHitEnd },
        { 92, 200, kMeasureHitBody }, // at the widened box's edge, 8 from the start: not strictly within
        { 93, 200, kMeasureHitStart },
        { 91, 200, kMeasureHitNone },
        { 307, 200, kMeasureHitEnd },
        { 309, 200, kMeasureHitNone },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TMeasureArea::HitTestLine(p1, p2, c.x, c.y), c.want) << c.x << "," << c.y;
    // A line whose ends coincide is never hit; on a short line the end handle wins.
    EXPECT_EQ(TMeasureArea::HitTestLine({ 50, 50 }, { 50, 50 }, 50, 50), kMeasureHitNone);
    // The point is 2 pixels from either end, so both handles would claim it.
    EXPECT_EQ(TMeasureArea::HitTestLine({ 50, 50 }, { 54, 50 }, 52, 50), kMeasureHitEnd);
    // Slanted: the perpendicular distance counts, not the vertical one.
    EXPECT_EQ(TMeasureArea::HitTestLine({ 0, 0 }, { 100, 100 }, 50 + 5, 50 - 5), kMeasureHitBody);
    // At (55, 45) the distance to the diagonal is about 7.07 although the vertical gap is 10; at
    // (57, 43) it is about 9.9 and past the limit.
    EXPECT_EQ(TMeasureArea::HitTestLine({ 0, 0 }, { 100, 100 }, 50 + 7, 50 - 7), kMeasureHitNone);
}

TEST_F(MeasureAreaTest, APressOnOverlappingLinesPicksTheLowerIndex)
{
    AddLine({ 100, 200 }, { 300, 200 });
    AddLine({ 150, 202 }, { 350, 202 });
    // One pixel from both lines, so distance can't decide between them.
    area.MouseDown(Qt::LeftButton, Qt::NoModifier, 200, 201);
    EXPECT_EQ(area.ActiveIndex, 0);
    EXPECT_EQ(area.SelectedIndex, 0);
    EXPECT_TRUE(area.LineCtrl->GetItem(0)->Selected);
    EXPECT_FALSE(area.LineCtrl->GetItem(1)->Selected);
    EXPECT_EQ(area.HitCode, kMeasureHitBody);
    area.MouseUp(Qt::LeftButton, Qt::NoModifier, 200, 201);
    // A press beside every line deselects them all.
    area.MouseDown(Qt::LeftButton, Qt::NoModifier, 20, 20);
    EXPECT_FALSE(area.LineCtrl->GetItem(0)->Selected);
    // A press that hits nothing starts no drag, so the moves that follow it have nothing to shift.
    EXPECT_FALSE(area.MouseIsDown);
}

TEST_F(MeasureAreaTest, DraggingTheStartHandleMovesOnlyTheStart)
{
    AddLine({ 150, 200 }, { 250, 200 });
    // The press is (2, 3) away from the handle. The end moves by the distance dragged, (10, -20),
    // and doesn't jump to the pointer, so it lands on (160, 180) and not on (162, 183).
    Drag({ 152, 203 }, { 162, 183 });
    EXPECT_EQ(StartOf(0), QPoint(160, 180));
    EXPECT_EQ(EndOf(0), QPoint(250, 200));
    EXPECT_FALSE(area.LineCtrl->GetItem(0)->Dragging);
    EXPECT_FALSE(area.MouseIsDown);

    Drag({ 249, 198 }, { 259, 218 });
    EXPECT_EQ(StartOf(0), QPoint(160, 180));
    EXPECT_EQ(EndOf(0), QPoint(260, 220));
}

TEST_F(MeasureAreaTest, AllSelectedLinesMoveTogetherAndAPartialSelectionFallsBackToOne)
{
    AddLine({ 100, 100 }, { 200, 100 });
    AddLine({ 100, 200 }, { 200, 200 });
    AddLine({ 100, 300 }, { 200, 300 });
    area.SelectAll();
    // The drag is (15, 10), taken from the middle line, and all three lines must follow it.
    Drag({ 150, 200 }, { 165, 210 });
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(StartOf(i), QPoint(115, 110 + 100 * i)) << i;
        EXPECT_EQ(EndOf(i), QPoint(215, 110 + 100 * i)) << i;
    }

    area.DeselectAll();
    area.SelectLine(0);
    area.SelectLine(1);
    area.MouseDown(Qt::LeftButton, Qt::NoModifier, 150, 110);
    EXPECT_TRUE(area.LineCtrl->GetItem(0)->Selected);
    EXPECT_FALSE(area.LineCtrl->GetItem(1)->Selected);
    EXPECT_FALSE(area.LineCtrl->GetItem(2)->Selected);
    area.MouseMove(Qt::NoModifier, 150, 120);
    area.MouseUp(Qt::LeftButton, Qt::NoModifier, 150, 120);
    EXPECT_EQ(StartOf(0), QPoint(115, 120));
    EXPECT_EQ(StartOf(1), QPoint(115, 210));
}

TEST_F(MeasureAreaTest, ABodyDragKeepsTheMovingLinesFivePixelsInsideTheArea)
{
    AddLine({ 150, 200 }, { 250, 200 });
    area.MouseDown(Qt::LeftButton, Qt::NoModifier, 200, 200);
    EXPECT_TRUE(area.Confined());
    // The limits apply to the pointer, not to the line. The line starts 50 pixels left of the
    // press and ends 50 right of it, so the pointer may go from 5 + 50 = 55 to 395 - 50 = 345; the
    // flat line leaves y free from 5 to 395.
    EXPECT_EQ(area.Confinement(), QRect(QPoint(55, 5), QPoint(345, 395)));
    area.MouseMove(Qt::NoModifier, -300, 900);
    area.MouseUp(Qt::LeftButton, Qt::NoModifier, -300, 900);
    EXPECT_FALSE(area.Confined());
    // The pointer at (-300, 900) is held at (55, 395), which moves the line by -145 and 195.
    EXPECT_EQ(StartOf(0), QPoint(5, 395));
    EXPECT_EQ(EndOf(0), QPoint(105, 395));
}

TEST_F(MeasureAreaTest, ANewLineFollowsTheDragAndAClickLeavesAShortVisibleLine)
{
    // The line has to be in the list before the mode is set: the press doesn't create one but
    // takes the last line and puts its start under the pointer.
    area.LineCtrl->Add();
    area.NewLineMode = true;
    area.MouseDown(Qt::LeftButton, Qt::NoModifier, 200, 200);
    EXPECT_TRUE(area.LineCtrl->GetItem(0)->Dragging);
    area.MouseMove(Qt::NoModifier, 230, 180);
    EXPECT_EQ(EndOf(0), QPoint(230, 180));
    // The release is not where the last move was, and the end must follow the release: (260, 150)
    // is (60, 50) from the centre.
    area.MouseUp(Qt::LeftButton, Qt::NoModifier, 260, 150);
    const TMLineData& line = *area.LineCtrl->GetItem(0);
    EXPECT_EQ(line.GetStartPoint(), QPoint(0, 0));
    EXPECT_EQ(line.GetEndPoint(), QPoint(60, 50));
    // The mode lasts for one line, so it has to be set again before each further one.
    EXPECT_FALSE(area.NewLineMode);
    EXPECT_FALSE(line.Dragging);
    EXPECT_TRUE(line.Selected);
    EXPECT_EQ(area.SelectedIndex, 0);

    struct Case {
        QPoint at;
        int lengthX, lengthY;
    };
    const Case clicks[] = {
        { { 100, 250 }, 5, 2 }, // start (-100, -50): X below Y, the X length grows
        { { 300, 150 }, 2, 5 }, // start (100, 50)
        { { 101, 299 }, 2, 5 }, // start (-99, -99): equal, the Y length grows
    };
    for (const Case& c : clicks) {
        area.LineCtrl->Add();
        area.NewLineMode = true;
        area.MouseDown(Qt::LeftButton, Qt::NoModifier, c.at.x(), c.at.y());
        // The release is just one pixel off the press in both directions. The lengths then take
        // the fixed values 5 and 2, and the start position decides which axis gets the longer one.
        area.MouseUp(Qt::LeftButton, Qt::NoModifier, c.at.x() + 1, c.at.y() - 1);
        const TMLineData& l = *area.LineCtrl->GetItem(area.LineCtrl->Count() - 1);
        EXPECT_EQ(l.LengthX, c.lengthX) << c.at.x();
        EXPECT_EQ(l.LengthY, c.lengthY) << c.at.x();
    }
}

TEST_F(MeasureAreaTest, WithoutEditModeTheMouseChangesNothing)
{
    AddLine({ 150, 200 }, { 250, 200 });
    area.SelectLine(0);
    area.EditEnabled = false;
    const Qt::CursorShape before = area.cursor().shape();
    Drag({ 200, 200 }, { 260, 260 });
    area.MouseMove(Qt::NoModifier, 150, 200);
    EXPECT_EQ(StartOf(0), QPoint(150, 200));
    EXPECT_EQ(EndOf(0), QPoint(250, 200));
    EXPECT_TRUE(area.LineCtrl->GetItem(0)->Selected);
    EXPECT_FALSE(area.MouseIsDown);
    EXPECT_EQ(area.cursor().shape(), before);
    // Deletion is blocked as well, both for the selection and by index.
    area.DeleteSelected();
    area.DeleteLine(0);
    EXPECT_EQ(area.LineCtrl->Count(), 1);

    // In edit mode the same moves show what a press would take.
    area.EditEnabled = true;
    // Over the body, over the start handle and over empty ground: the cursor follows the same hit
    // rules as a press, without a button held.
    area.MouseMove(Qt::NoModifier, 200, 203);
    EXPECT_EQ(area.cursor().shape(), Qt::DragMoveCursor);
    area.MouseMove(Qt::NoModifier, 151, 201);
    EXPECT_EQ(area.cursor().shape(), Qt::SizeAllCursor);
    area.MouseMove(Qt::NoModifier, 10, 10);
    EXPECT_EQ(area.cursor().shape(), Qt::ArrowCursor);
    area.DeleteSelected();
    EXPECT_EQ(area.LineCtrl->Count(), 0);
    EXPECT_EQ(area.SelectedIndex, -1);
}

TEST_F(MeasureAreaTest, ChangeScaleKeepsLinesInMicrometresWhileSetScaleTouchesNothing)
{
    TMLineData* line = area.LineCtrl->Add();
    line->StartX = 5;
    line->StartY = -7;
    line->LengthX = 5;
    line->LengthY = 3;
    line->SetShowResult(true);
    area.SetScale(0.5);
    EXPECT_EQ(line->StartX, 5);
    // Back to 1.0 as the start for ChangeScale, which multiplies the stored pixels by the old
    // scale over the new one, here 1.0 / 2.0. Halves go to the even neighbour: 2.5 to 2, -3.5 to
    // -4 and 1.5 to 2.
    area.SetScale(1.0);
    area.ChangeScale(2.0);
    EXPECT_EQ(area.Scale(), 2.0);
    EXPECT_EQ(line->StartX, 2); // 2.5 to the even neighbour
    EXPECT_EQ(line->StartY, -4); // -3.5
    EXPECT_EQ(line->LengthX, 2);
    EXPECT_EQ(line->LengthY, 2); // 1.5
    // Rescaling also switches off the display of the line's result.
    EXPECT_FALSE(line->ShowResult);
    // A scale of zero would be a divisor, so the call is ignored and both the scale and the lines
    // stay as they were.
    area.ChangeScale(0.0);
    EXPECT_EQ(area.Scale(), 2.0);
    EXPECT_EQ(line->StartX, 2);
}

TEST_F(MeasureAreaTest, OnlyTheFirst128LinesAreDrawnAndRescaledButAllMeetInCrossPoints)
{
    // The thin style puts the colour exactly on the row of the line, so a single pixel can be
    // tested.
    area.SetLineStyle(TProcLineStyle::plsFineLine);
    for (int i = 0; i < 129; ++i)
        AddLine({ 20, 5 + 3 * i }, { 300, 5 + 3 * i });
    // The vertical line gets index 129. It stands 50 pixels beyond the ends of the others, so it
    // meets them on their extensions.
    AddLine({ 350, 3 }, { 350, 396 });
    ASSERT_EQ(area.LineCtrl->Count(), 130);

    const QImage image = Rendered();
    EXPECT_EQ(image.pixel(100, 5 + 3 * 127), kAqua);
    EXPECT_NE(image.pixel(100, 5 + 3 * 128), kAqua);
    EXPECT_NE(image.pixel(350, 100), kAqua);

    const std::vector<TMeasureCrossPoint> points = area.CrossPoints();
    // The level lines are parallel to each other, so each of the 129 adds one crossing, with the
    // vertical line. The last pair, 128 and 129, meets at y = 5 + 3 * 128 = 389.
    ASSERT_EQ(points.size(), 129u);
    EXPECT_EQ(points.back().First, 128);
    EXPECT_EQ(points.back().Second, 129);
    EXPECT_DOUBLE_EQ(points.back().X, 350);
    EXPECT_DOUBLE_EQ(points.back().Y, 5 + 3 * 128);

    const QPoint lastStart = area.LineCtrl->GetItem(129)->GetStartPoint();
    const QPoint line128 = area.LineCtrl->GetItem(128)->GetStartPoint();
    area.ChangeScale(2.0);
    EXPECT_EQ(area.LineCtrl->GetItem(129)->GetStartPoint(), lastStart);
    EXPECT_EQ(area.LineCtrl->GetItem(128)->GetStartPoint(), line128);
    EXPECT_EQ(area.LineCtrl->GetItem(0)->StartX, -90);
}

TEST_F(MeasureAreaTest, LinesThatDoNotReachEachOtherStillGetACrossMarkWhereTheirExtensionsMeet)
{
    AddLine({ 50, 100 }, { 150, 100 });
    AddLine({ 300, 200 }, { 300, 350 });
    AddLine({ 60, 1 }, { 160, 1 }); // crosses the vertical's extension 1 pixel from the top edge
    const std::vector<TMeasureCrossPoint> points = area.CrossPoints();
    // Three lines make three pairs: 0 and 2 are parallel, 1 and 2 meet at (300, 1), too close to
    // the border to count, and 0 and 1 meet at (300, 100).
    ASSERT_EQ(points.size(), 1u);
    EXPECT_DOUBLE_EQ(points[0].X, 300);
    EXPECT_DOUBLE_EQ(points[0].Y, 100);

    area.SetShowCrossPoint(true);
    const QImage image = Rendered();
    EXPECT_EQ(image.pixel(300, 100), qRgb(0, 0, 255));
    // The square reaches 6 pixels to each side of the crossing. A minimum count of red pixels
    // leaves the exact shape of the mark open.
    EXPECT_GT(CountIn(image, QRect(294, 94, 13, 13), qRgb(255, 0, 0)), 12);
    area.SetShowCrossPoint(false);
    // No line passes through this pixel, so it falls back to the background once the marks are
    // off.
    EXPECT_EQ(Rendered().pixel(300, 100), qRgb(0, 0, 0));
}

TEST_F(MeasureAreaTest, SelectionColoursHandlesAndDirectionMarkersPointLeftOfTheLine)
{
    area.SetLineStyle(TProcLineStyle::plsFineLine);
    AddLine({ 100, 200 }, { 300, 200 }); // pointing right: its left-hand side is up
    area.SetShowDirection(true);
    QImage image = Rendered();
    EXPECT_EQ(image.pixel(100, 200), kAqua);
    // The dotted marker runs 80 pixels up from the midpoint, none down.
    EXPECT_GT(CountIn(image, QRect(199, 121, 3, 75), qRgb(0, 0, 255)), 15);
    // Rows 115 to 119 lie just past the end of the marker at 200 - 80 = 120.
    EXPECT_EQ(CountIn(image, QRect(199, 115, 3, 5), qRgb(0, 0, 255)), 0);
    EXPECT_EQ(CountIn(image, QRect(190, 205, 20, 100), qRgb(0, 0, 255)), 0);
    area.SelectLine(0);
    // The image is a snapshot, so it has to be rendered again after each change of state.
    image = Rendered();
    EXPECT_EQ(image.pixel(101, 201), qRgb(255, 255, 0)); // the start handle in the selection colour
    EXPECT_GT(CountIn(image, QRect(199, 121, 3, 75), qRgb(255, 255, 0)), 15);

    TMLineData* line = area.LineCtrl->GetItem(0);
    line->ResultPoint1 = { -50, -50 };
    line->ResultPoint2 = { 50, -50 };
    line->SetShowResult(true);
    image = Rendered();
    // The result points lie at (150, 250) and (250, 250) in the area, so this strip is the whole
    // row between them. More than 40 of its 101 pixels allows for a line drawn with gaps.
    EXPECT_GT(CountIn(image, QRect(150, 250, 101, 1), qRgb(255, 0, 255)), 40);
}

TEST_F(MeasureAreaTest, ClearLinesWorksWhateverTheModeWhileDeletionNeedsEditMode)
{
    AddLine({ 100, 100 }, { 200, 100 });
    AddLine({ 100, 200 }, { 200, 200 });
    AddLine({ 100, 300 }, { 200, 300 });
    area.SelectLine(0);
    area.SelectLine(2);
    area.DeleteSelected();
    ASSERT_EQ(area.LineCtrl->Count(), 1);
    EXPECT_EQ(StartOf(0), QPoint(100, 200));
    area.EditEnabled = false;
    area.ClearLines();
    EXPECT_EQ(area.LineCtrl->Count(), 0);
    // Clearing empties the list, but both list objects stay in place and still belong to the area.
    EXPECT_EQ(area.ProcedureCtrl->GetOwner(), &area);
    EXPECT_EQ(area.LineCtrl->GetOwner(), &area);
}

TEST_F(MeasureAreaTest, TheWidgetsOwnMouseEventsDriveTheSameDrag)
{
    AddLine({ 150, 200 }, { 250, 200 });
    // Qt reports the button that changed apart from the buttons still held: a move has no changed
    // button but holds the left one, and after a release none is held.
    const auto send = [this](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), QPointF(area.mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(&area, &event);
    };
    send(QEvent::MouseButtonPress, { 200, 201 }, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, { 210, 221 }, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, { 210, 221 }, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(StartOf(0), QPoint(160, 220));
    EXPECT_EQ(EndOf(0), QPoint(260, 220));
    // Another button does nothing.
    send(QEvent::MouseButtonPress, { 200, 221 }, Qt::RightButton, Qt::RightButton);
    // The line now lies at y = 220, so this press was on its body and the button alone is the
    // reason that nothing started.
    EXPECT_FALSE(area.MouseIsDown);
}
