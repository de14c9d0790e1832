/*
 * Drives a scratch pad through its mouse handlers and checks where items land, which ones are
 * selected and what is painted. The fixture's helpers take pad pixels and convert them both ways,
 * so the numbers in the tests run y down while the items store centred points with y up. Hit
 * testing and arrow geometry are checked on plain points; add modes, body and grip drags, cursors,
 * painting and deletion go through a pad. A gesture is a press, its moves and a release in that
 * order, and the Dragging flags are set only in between. The add modes act on the last item, so an
 * item is appended before the press.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "platform/vcl/Cursors.h"
#include "screens/annotation/KYRScratchPad.h"

namespace
{

// A 200 × 200 pad, as an image window's pad scaled down; pad pixel (100, 100)
// is item point (0, 0).
struct PadFixture : ::testing::Test {
    // With an even size the centre is exact: pixel (x, y) is item point (x - 100, 100 - y), so
    // (20, 30) is stored as (-80, 70).
    PadFixture() { pad.resize(200, 200); }

    // An item between two pad pixels, deselected.
    TScratchData* add(uint8_t type, QPoint s, QPoint e)
    {
        // Add() hands out a selected item. Clearing the flag matters because a press treats
        // selected and unselected items differently, and selected ones are painted with handles on
        // top.
        TScratchData* d = pad.Items->Add();
        d->SetScratchType(type);
        d->SetStartPoint(pad.ScreenToItem(s));
        d->SetEndPoint(pad.ScreenToItem(e));
        d->Selected = 0;
        return d;
    }
    // The handlers are called directly instead of posting Qt events, so most tests need neither a
    // visible pad nor an event loop.
    void press(QPoint at) { pad.MouseDown(Qt::LeftButton, {}, at.x(), at.y()); }
    void move(QPoint at) { pad.MouseMove({}, at.x(), at.y()); }
    void release(QPoint at) { pad.MouseUp(Qt::LeftButton, {}, at.x(), at.y()); }
    void drag(QPoint from, QPoint to)
    {
        press(from);
        move(to);
        release(to);
    }
    // Reads the stored point back as a pixel, so an expected value can be compared directly with
    // the pixels passed to the mouse helpers.
    QPoint startPx(int i) const { return pad.ItemToScreen(pad.Items->Item(i)->StartPoint()); }
    QPoint endPx(int i) const { return pad.ItemToScreen(pad.Items->Item(i)->EndPoint()); }
    QImage render()
    {
        QImage image(pad.size(), QImage::Format_ARGB32);
        // A transparent ground lets a test tell "nothing painted here" (alpha 0) from any painted
        // colour.
        image.fill(Qt::transparent);
        QPainter p(&image);
        pad.Paint(p);
        return image;
    }

    TScratchPad pad;
};

} // namespace

TEST_F(PadFixture, ItemPointsAreCentredWithYUpAndTruncatedHalves)
{
    // The halves are cut, not rounded: 101 / 2 = 50 and 51 / 2 = 25. Item (-10, 5) is therefore
    // pixel (50 - 10, 25 - 5) = (40, 20), and the last pixel (100, 50) is item (50, -25). Both
    // directions must use the same cut half, or points would creep by a pixel on each conversion.
    TScratchPad odd;
    odd.resize(101, 51);
    EXPECT_EQ(odd.ItemToScreen({ 0, 0 }), QPoint(50, 25));
    EXPECT_EQ(odd.ItemToScreen({ -10, 5 }), QPoint(40, 20));
    EXPECT_EQ(odd.ScreenToItem({ 40, 20 }), QPoint(-10, 5));
    EXPECT_EQ(odd.ScreenToItem({ 100, 50 }), QPoint(50, -25));
}

TEST_F(PadFixture, ALineIsPickedWithinEightPixelsOfItAndByItsEndsNearThem)
{
    const QPoint s(50, 100), e(150, 100);
    struct Case {
        QPoint at;
        uint8_t grip;
    };
    // The end grip reaches less far than the body. At 157, 7 pixels past the end, the end is
    // picked; at 158 only the body still answers; at 159 nothing does. Moving either limit by one
    // pixel breaks a case here.
    for (const Case& c :
        { Case { { 100, 107 }, kGripBody }, Case { { 100, 93 }, kGripBody }, Case { { 100, 109 }, kGripNone },
            Case { { 52, 103 }, kGripStart }, Case { { 148, 98 }, kGripEnd }, Case { { 157, 100 }, kGripEnd },
            Case { { 158, 100 }, kGripBody }, Case { { 159, 100 }, kGripNone }, Case { { 170, 100 }, kGripNone } }) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        EXPECT_EQ(TScratchPad::HitTest(kScratchLine, s, e, c.at.x(), c.at.y()), c.grip);
    }
    // Pressing exactly on the point of a line with no length still picks nothing, so such a line
    // cannot be grabbed with the mouse.
    EXPECT_EQ(TScratchPad::HitTest(kScratchLine, s, s, 50, 100), kGripNone) << "a line of no length";
    // The ends are 6 pixels apart and the press is 3 from each, so the order in which the grips
    // are tested decides the answer.
    EXPECT_EQ(TScratchPad::HitTest(kScratchLine, { 100, 100 }, { 106, 100 }, 103, 100), kGripEnd)
        << "the end wins when both ends are near";
    // The distance is measured square to the line: (55, 50) is 5 / √2, about 3.5 pixels, from the
    // diagonal.
    EXPECT_EQ(TScratchPad::HitTest(kScratchLine, { 0, 0 }, { 100, 100 }, 55, 50), kGripBody) << "3.5 px off a slope";
}

TEST_F(PadFixture, AnEllipseIsPickedByItsCornersAndTheEdgesOfItsBoxNotInside)
{
    const QPoint s(40, 40), e(160, 120);
    struct Case {
        QPoint at;
        uint8_t grip;
    };
    // Corners are asked before edges, and the mixed corners take one coordinate from each stored
    // point: (41, 118) is near start X 40 and end Y 120. The inside is hollow: 5 pixels in from
    // the left edge at (45, 80) is the body, while 8 pixels in at (48, 80) is nothing.
    for (const Case& c :
        { Case { { 42, 41 }, kGripStart }, Case { { 158, 119 }, kGripEnd }, Case { { 41, 118 }, kGripStartXEndY },
            Case { { 159, 42 }, kGripEndXStartY }, Case { { 45, 80 }, kGripBody }, Case { { 100, 115 }, kGripBody },
            Case { { 100, 80 }, kGripNone }, Case { { 48, 80 }, kGripNone }, Case { { 100, 20 }, kGripNone } }) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        EXPECT_EQ(TScratchPad::HitTest(kScratchEllipse, s, e, c.at.x(), c.at.y()), c.grip);
    }
}

TEST_F(PadFixture, ATextIsPickedStrictlyInsideItsBoxWidenedByEight)
{
    // Widened by 8, the box runs from 42 to 98 across and from 42 to 70 down, and its borders do
    // not count: x = 42 and y = 70 both miss. A text has no grips for its ends, so any hit is the
    // body.
    const QPoint s(50, 50), e(90, 62);
    EXPECT_EQ(TScratchPad::HitTest(kScratchText, s, e, 70, 56), kGripBody);
    EXPECT_EQ(TScratchPad::HitTest(kScratchText, s, e, 43, 45), kGripBody);
    EXPECT_EQ(TScratchPad::HitTest(kScratchText, s, e, 42, 56), kGripNone);
    EXPECT_EQ(TScratchPad::HitTest(kScratchText, s, e, 70, 70), kGripNone);
}

TEST_F(PadFixture, ArrowBarbsPointBackAtTwentyFiveDegreesAroundTheLine)
{
    // A 40-pixel line to the right: barbs of 20 · cos 25° = 18 and 20 · sin 25° = 8, truncated.
    auto segs = TScratchPad::ArrowSegments({ 0, 0 }, { 40, 0 }, kArrowEnd, 20);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0], std::make_pair(QPoint(40, 0), QPoint(22, 8)));
    EXPECT_EQ(segs[1], std::make_pair(QPoint(40, 0), QPoint(22, -8)));

    segs = TScratchPad::ArrowSegments({ 0, 0 }, { 40, 0 }, kArrowStart, 20);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].second, QPoint(18, -8));
    EXPECT_EQ(segs[1].second, QPoint(18, 8));

    // With both flags the two barbs of the end come first, then the two of the start. The end at y
    // 0 has its barbs at 0 + 18 = 18, the start at y 40 has them at 40 - 18 = 22.
    segs = TScratchPad::ArrowSegments({ 0, 40 }, { 0, 0 }, kArrowStart | kArrowEnd, 20);
    ASSERT_EQ(segs.size(), 4u);
    EXPECT_EQ(segs[0].second.y(), 18) << "the end of a downward line points up, back to the start";
    EXPECT_EQ(segs[2].second.y(), 22);
    EXPECT_TRUE(TScratchPad::ArrowSegments({ 0, 0 }, { 40, 0 }, 0, 20).empty());
}

TEST_F(PadFixture, DrawingModeDrawsTheLastItemAlongTheDragAndReturnsToEditing)
{
    // Drawing mode does not create an item. It shapes the last one in the collection, which the
    // owner must have appended already.
    pad.Items->Add();
    pad.AddMode = 1;
    press({ 20, 30 });
    EXPECT_TRUE(pad.Dragging);
    EXPECT_EQ(pad.Items->Item(0)->Dragging, 1);
    move({ 60, 90 });
    release({ 60, 90 });
    EXPECT_EQ(pad.AddMode, 0);
    EXPECT_FALSE(pad.Dragging);
    EXPECT_EQ(pad.Items->Item(0)->Dragging, 0);
    EXPECT_EQ(startPx(0), QPoint(20, 30));
    EXPECT_EQ(endPx(0), QPoint(60, 90));
    EXPECT_EQ(pad.SelectedIndex, 0);
}

// Without movement the release does not finish the mode, so a stray click leaves no item of zero
// length behind. The next press sets the start afresh, from (20, 30) to (100, 100), and no second
// item appears.
TEST_F(PadFixture, AClickWithoutMovingKeepsDrawingModeAndTheNextDragDrawsTheSameItem)
{
    pad.Items->Add();
    pad.AddMode = 1;
    press({ 20, 30 });
    release({ 20, 30 });
    EXPECT_EQ(pad.AddMode, 1);
    drag({ 100, 100 }, { 140, 100 });
    EXPECT_EQ(pad.AddMode, 0);
    ASSERT_EQ(pad.Items->Count(), 1);
    EXPECT_EQ(startPx(0), QPoint(100, 100));
    EXPECT_EQ(endPx(0), QPoint(140, 100));
}

TEST_F(PadFixture, ALockedLineIsDrawnAlongItsLock)
{
    pad.Items->Add()->SetLineLockType(kLockVertical);
    pad.AddMode = 1;
    // The end keeps the x of the press: the 20 pixels sideways are dropped and (70, 150) becomes
    // (50, 150).
    drag({ 50, 50 }, { 70, 150 });
    EXPECT_EQ(endPx(0), QPoint(50, 150));
}

TEST_F(PadFixture, AnEllipseDrawnFromLowerRightToUpperLeftIsStoredOrdered)
{
    pad.Items->Add()->SetScratchType(kScratchEllipse);
    pad.AddMode = 1;
    // In item points the drag goes from (50, -60) to (-60, 70). It is stored as start (-60, 70)
    // and end (50, -60), the upper left corner first, which with y up means the larger y belongs
    // to the start.
    drag({ 150, 160 }, { 40, 30 });
    const TScratchData* d = pad.Items->Item(0);
    EXPECT_LE(d->StartPoint().x(), d->EndPoint().x());
    EXPECT_GE(d->StartPoint().y(), d->EndPoint().y());
    EXPECT_EQ(startPx(0), QPoint(40, 30));
    EXPECT_EQ(endPx(0), QPoint(150, 160));
}

TEST_F(PadFixture, TextModePlacesTheLastItemAtTheClickAndSelectsIt)
{
    pad.Items->Add()->SetScratchType(kScratchText);
    // Cleared so that the last check shows the placement itself selecting the item, not the flag
    // it got from Add().
    pad.Items->Item(0)->Selected = 0;
    pad.AddMode = 2;
    press({ 30, 40 });
    release({ 30, 40 });
    EXPECT_EQ(pad.AddMode, 0);
    EXPECT_EQ(startPx(0), QPoint(30, 40));
    // A placed text begins with a box 50 wide and 30 high from the click; painting later fits the
    // end point to the text.
    EXPECT_EQ(endPx(0), QPoint(80, 70));
    EXPECT_EQ(pad.SelectedIndex, 0);
    EXPECT_EQ(pad.Items->Item(0)->Selected, 1);
}

// With no items there is no last one to shape, so the press has to leave the mode instead of
// reaching for an index of -1.
TEST_F(PadFixture, AnAddModeWithNothingAppendedFallsBackToEditing)
{
    pad.AddMode = 1;
    press({ 30, 40 });
    release({ 30, 40 });
    EXPECT_EQ(pad.AddMode, 0);
    EXPECT_FALSE(pad.Dragging);
}

TEST_F(PadFixture, TheOwnersPressRunsFirstSoItCanStartAnAddModeAndItsReleaseRunsAfter)
{
    std::vector<QString> order;
    // The handler appends an item and sets the mode during the press, and the pad must then act on
    // that same press. If the pad went first, the click would be handled as ordinary editing and
    // the text would not land at (10, 10).
    pad.OnMouseDown = [&](Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        order.push_back("owner down");
        pad.Items->Add()->SetScratchType(kScratchText);
        pad.AddMode = 2;
    };
    pad.OnMouseUp = [&](Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        order.push_back(pad.AddMode == 0 ? "owner up after pad" : "owner up before pad");
    };
    press({ 10, 10 });
    EXPECT_EQ(startPx(0), QPoint(10, 10));
    release({ 10, 10 });
    EXPECT_EQ(order, (std::vector<QString> { "owner down", "owner up after pad" }));

    order.clear();
    // The same owner handler runs again, which is why a second item exists and the mode is back at
    // 2. A pad that placed the text on this button would have reset the mode to 0.
    pad.MouseDown(Qt::RightButton, {}, 100, 100);
    EXPECT_EQ(pad.Items->Count(), 2) << "the owner still hears other buttons";
    EXPECT_EQ(pad.AddMode, 2) << "but the pad does not act on them";
}

// Two of the three items are selected, but the press lands on the third. The old selection is
// dropped before the move starts, otherwise items 1 and 2 would travel along by (10, 10).
TEST_F(PadFixture, DraggingTheBodyOfAnUnselectedItemSelectsOnlyItAndMovesIt)
{
    add(kScratchLine, { 20, 20 }, { 60, 20 });
    add(kScratchLine, { 20, 60 }, { 60, 60 })->Selected = 1;
    add(kScratchLine, { 20, 100 }, { 60, 100 })->Selected = 1;
    drag({ 40, 20 }, { 50, 30 });
    EXPECT_EQ(startPx(0), QPoint(30, 30));
    EXPECT_EQ(endPx(0), QPoint(70, 30));
    EXPECT_EQ(startPx(1), QPoint(20, 60));
    EXPECT_EQ(pad.Items->Item(1)->Selected, 0);
    EXPECT_EQ(pad.Items->Item(2)->Selected, 0);
    EXPECT_EQ(pad.SelectedIndex, 0);
    EXPECT_EQ(pad.Items->Item(0)->Dragging, 0);
}

// Being selected is not enough to move with the pressed item: with two of three selected, the
// press reduces the selection to the one under it.
TEST_F(PadFixture, WhenSomeButNotAllAreSelectedOnlyThePressedOneStaysSelectedAndMoves)
{
    add(kScratchLine, { 20, 20 }, { 60, 20 })->Selected = 1;
    add(kScratchLine, { 20, 60 }, { 60, 60 })->Selected = 1;
    add(kScratchLine, { 20, 100 }, { 60, 100 });
    drag({ 40, 60 }, { 45, 65 });
    EXPECT_EQ(startPx(1), QPoint(25, 65));
    EXPECT_EQ(startPx(0), QPoint(20, 20));
    EXPECT_EQ(pad.Items->Item(0)->Selected, 0);
}

// Only a full selection is kept by a press on one of its items. Both items then shift by the
// pointer's travel of (10, 5), whatever their type.
TEST_F(PadFixture, WhenEveryItemIsSelectedTheGroupMovesTogether)
{
    add(kScratchLine, { 20, 20 }, { 60, 20 })->Selected = 1;
    add(kScratchEllipse, { 80, 80 }, { 120, 120 })->Selected = 1;
    drag({ 40, 20 }, { 50, 25 });
    EXPECT_EQ(startPx(0), QPoint(30, 25));
    EXPECT_EQ(startPx(1), QPoint(90, 85));
    EXPECT_EQ(endPx(1), QPoint(130, 125));
}

TEST_F(PadFixture, GripsReshapeAsTheirCodesSayAndALockedLinesEndFollowsItsLock)
{
    add(kScratchLine, { 20, 20 }, { 80, 20 })->SetLineLockType(kLockHorizontal);
    // The pointer moves by (15, 20), but the horizontal lock lets only x through, so the end goes
    // to (95, 20).
    drag({ 80, 20 }, { 95, 40 });
    EXPECT_EQ(endPx(0), QPoint(95, 20));
    EXPECT_EQ(startPx(0), QPoint(20, 20));

    pad.ClearItems();
    add(kScratchEllipse, { 40, 40 }, { 160, 120 });
    drag({ 160, 40 }, { 170, 30 }); // corner (end X, start Y)
    EXPECT_EQ(startPx(0), QPoint(40, 30));
    EXPECT_EQ(endPx(0), QPoint(170, 120));
    // This drag starts from the result of the one before: start (40, 30) and end (170, 120). Only
    // start X and end Y change, which leaves the other two values at 30 and 170.
    drag({ 40, 120 }, { 30, 125 }); // corner (start X, end Y)
    EXPECT_EQ(startPx(0), QPoint(30, 30));
    EXPECT_EQ(endPx(0), QPoint(170, 125));
}

TEST_F(PadFixture, ABodyDragKeepsTheSelectedItemsFivePixelsInsideThePad)
{
    add(kScratchLine, { 20, 100 }, { 60, 100 });
    // Qt lets only a visible widget grab the mouse, so this test has to show the pad.
    pad.show();
    press({ 40, 100 });
    EXPECT_TRUE(pad.Confined());
    EXPECT_EQ(QWidget::mouseGrabber(), &pad) << "the pad holds the mouse, not the desktop's cursor";
    // The rectangle limits the pointer, not the item. The line reaches 20 pixels to either side of
    // the press at x 40, so the pointer may go from 5 + 20 = 25 to 194 - 20 = 174. The line has no
    // height, which leaves 5 to 194 down the pad.
    EXPECT_EQ(pad.MoveClipRect(40, 100), QRect(QPoint(25, 5), QPoint(174, 194)));
    // The pointer is held at (25, 194), a travel of (-15, 94), so the line's start goes from (20,
    // 100) to (5, 194) and its length is kept.
    move({ -50, 300 });
    release({ -50, 300 });
    EXPECT_FALSE(pad.Confined());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(startPx(0), QPoint(5, 194));
    EXPECT_EQ(endPx(0), QPoint(45, 194));
}

TEST_F(PadFixture, APressOnNothingDeselectsEverything)
{
    add(kScratchLine, { 20, 20 }, { 60, 20 })->Selected = 1;
    // Set by hand, because selecting through the item's flag leaves the index alone. The press has
    // to reset both.
    pad.SelectedIndex = 0;
    press({ 150, 150 });
    EXPECT_EQ(pad.Items->Item(0)->Selected, 0);
    EXPECT_EQ(pad.SelectedIndex, -1);
    EXPECT_FALSE(pad.Dragging);
}

TEST_F(PadFixture, TheCursorShowsWhatAPressWouldDo)
{
    // The program's hand and pen cursors, registered as the main window does.
    QPixmap hand(32, 32);
    hand.fill(Qt::red);
    QPixmap pen(32, 32);
    pen.fill(Qt::blue);
    screencursors::Set(screencursors::kHandNwse, QCursor(hand));
    screencursors::Set(screencursors::kPen, QCursor(pen));
    add(kScratchLine, { 20, 20 }, { 80, 20 });
    move({ 50, 22 });
    // QPixmap has no equality operator; copies that share the same image have the same cache key,
    // so comparing keys identifies the registered cursor.
    EXPECT_EQ(pad.cursor().pixmap().cacheKey(), screencursors::Get(screencursors::kHandNwse).pixmap().cacheKey());
    move({ 80, 21 });
    EXPECT_EQ(pad.cursor().shape(), Qt::SizeAllCursor);
    move({ 150, 150 });
    EXPECT_EQ(pad.cursor().shape(), Qt::ArrowCursor);
    pad.AddMode = 1;
    // The same spot over the line's body showed the hand before. In drawing mode the pen wins,
    // since a press would draw and not pick.
    move({ 50, 22 });
    EXPECT_EQ(pad.cursor().pixmap().cacheKey(), screencursors::Get(screencursors::kPen).pixmap().cacheKey());
    // The registered cursors do not belong to the pad and would otherwise still be there for later
    // tests.
    screencursors::Clear();
}

TEST_F(PadFixture, OnlyTheFirst128ItemsAreDrawnButAllAreStored)
{
    // The lines lie on neighbouring rows, item i on row 10 + i, so the last painted item is on row
    // 137. Fine strokes keep it from spilling into row 138, and unselected items show no handle at
    // the midpoint x 100 that is sampled.
    for (int i = 0; i < 130; ++i) {
        TScratchData* d = add(kScratchLine, { 10, 10 + i }, { 190, 10 + i });
        d->SetLineStyle(kLineFine);
        d->SetColor(clRed);
    }
    const QImage image = render();
    EXPECT_EQ(image.pixelColor(100, 10 + 127), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(100, 10 + 128).alpha(), 0);
    EXPECT_EQ(image.pixelColor(100, 10 + 129).alpha(), 0);
    const QByteArray text = pad.Items->SaveToStream();
    EXPECT_TRUE(text.contains("ScratchNumber=129\r\n"));
}

TEST_F(PadFixture, SelectedItemsShowYellowHandlesAndItemsBeingDraggedAreLeftToTheOutline)
{
    add(kScratchLine, { 20, 50 }, { 80, 50 })->Selected = 1;
    add(kScratchEllipse, { 100, 100 }, { 160, 140 })->Selected = 1;
    QImage image = render();
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::yellow)) << "line midpoint";
    EXPECT_EQ(image.pixelColor(130, 100), QColor(Qt::yellow)) << "box top middle";
    EXPECT_EQ(image.pixelColor(100, 120), QColor(Qt::yellow)) << "box left middle";

    // Both items are selected, so this press drags the pair, and while the drag lasts their place
    // is taken by an outline in the drag colour.
    press({ 50, 50 });
    move({ 50, 60 });
    image = render();
    EXPECT_EQ(image.pixelColor(50, 60), QColor(Qt::white)) << "the drag outline";
    release({ 50, 60 });
    image = render();
    // Sampled at x 30, away from the midpoint at 50, where the handle would hide the line's own
    // blue.
    EXPECT_EQ(image.pixelColor(30, 60), QColor(Qt::blue));
}

TEST_F(PadFixture, ATextsEndPointFollowsItsTextWhenDrawn)
{
    TScratchData* text = add(kScratchText, { 20, 20 }, { 21, 21 });
    text->SetStrings(QStringLiteral("Particle"));
    text->Font.Height = -20;
    // Painting is not read-only for a text: it measures the string and writes the end point back.
    // Hit testing uses that box, so a changed text is picked by its old size until the next paint.
    render();
    EXPECT_GT(endPx(0).x(), 60);
    EXPECT_GE(endPx(0).y(), 20 + 19);
    text->SetStrings(QString());
    render();
    EXPECT_GT(endPx(0).x(), 21) << "an empty text keeps a box of six blanks";
}

TEST_F(PadFixture, DeletingSelectedItemsRemovesEveryOneAndClearingResetsTheIndexes)
{
    add(kScratchLine, { 20, 20 }, { 60, 20 })->Selected = 1;
    add(kScratchLine, { 20, 40 }, { 60, 40 });
    add(kScratchLine, { 20, 60 }, { 60, 60 })->Selected = 1;
    pad.SelectedIndex = 2;
    // The survivor moves from index 1 to index 0, so any index remembered from before would point
    // at the wrong item or past the end; hence the reset to -1.
    pad.DeleteSelected();
    ASSERT_EQ(pad.Items->Count(), 1);
    EXPECT_EQ(startPx(0), QPoint(20, 40));
    EXPECT_EQ(pad.SelectedIndex, -1);

    pad.SelectItem(0);
    pad.ActiveIndex = 0;
    pad.ClearItems();
    EXPECT_EQ(pad.Items->Count(), 0);
    EXPECT_EQ(pad.SelectedIndex, -1);
    EXPECT_EQ(pad.ActiveIndex, -1);
}

TEST_F(PadFixture, PropertySettersRepaintOnlyOnAChange)
{
    const int before = pad.RepaintRequests;
    // These three values are the ones a new pad already has. The three changes afterwards must ask
    // for exactly one repaint each.
    pad.SetDragColor(clWhite);
    pad.SetPenWidth(3);
    pad.SetActionStyle(TActionStyle::maDrag);
    EXPECT_EQ(pad.RepaintRequests, before);
    pad.SetDragColor(clRed);
    pad.SetPenWidth(5);
    pad.SetActionStyle(TActionStyle::maSquare);
    EXPECT_EQ(pad.RepaintRequests, before + 3);
}
