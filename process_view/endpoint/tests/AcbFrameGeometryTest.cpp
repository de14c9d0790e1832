/*
 * Checks the frame arithmetic on plain rectangles, with no window: the first placement, the zone
 * under a point, the result of a drag and the clamping into the image.
 */
#include <gtest/gtest.h>

#include "process_view/endpoint/AcbFrameGeometry.h"

namespace acbframegeometrytest
{

using acbframe::Zone;

TEST(AcbFrameGeometry, TheFirstFrameIsTheCentredEightyPercent)
{
    EXPECT_EQ(acbframe::InitialFrame(QSize(100, 50)), QRect(10, 5, 80, 40));
    // Halves round to even: 0.1 x 25 = 2.5 -> 2, 0.8 x 25 = 20.
    EXPECT_EQ(acbframe::InitialFrame(QSize(25, 35)), QRect(2, 4, 20, 28));
}

TEST(AcbFrameGeometry, ZonesAreFoundInTheirOrder)
{
    const QSize f(80, 40);
    struct Case {
        QPoint p;
        Zone zone;
    };
    // For an 80 x 40 frame the middles lie at 40 and 20. Corner grips still answer five pixels
    // off, edge grips two pixels off the middle. The body reaches ten pixels beyond the frame, so
    // -10 is inside it and -11 is not.
    const Case cases[] = {
        { { 0, 0 }, Zone::TopLeft },
        { { -5, 5 }, Zone::TopLeft },
        { { 85, 45 }, Zone::BottomRight },
        { { 80, -5 }, Zone::TopRight },
        { { 2, 38 }, Zone::BottomLeft },
        { { 42, 3 }, Zone::Top },
        { { 38, 41 }, Zone::Bottom },
        { { -4, 22 }, Zone::Left },
        { { 84, 18 }, Zone::Right },
        { { 43, 3 }, Zone::Body }, // three off the middle
        { { 40, 20 }, Zone::Body },
        { { -10, -10 }, Zone::Body },
        { { -11, 20 }, Zone::Outside },
        { { 40, 51 }, Zone::Outside },
    };
    for (const Case& c : cases)
        EXPECT_EQ(acbframe::ZoneAt(c.p, f, f), c.zone) << c.p.x() << "," << c.p.y();
}

TEST(AcbFrameGeometry, DraggingAGripPastTheOppositeEdgeStopsAtTenPixels)
{
    const QRect start(10, 5, 80, 40);
    // The top-left grip far beyond the bottom-right corner.
    EXPECT_EQ(acbframe::Dragged(Zone::TopLeft, start, QPoint(500, 500)), QRect(80, 35, 10, 10));
    EXPECT_EQ(acbframe::Dragged(Zone::BottomRight, start, QPoint(-500, -500)), QRect(10, 5, 10, 10));
    // An edge grip uses one coordinate: the width becomes 80 + 7 = 87 and the 99 is ignored.
    EXPECT_EQ(acbframe::Dragged(Zone::Right, start, QPoint(7, 99)), QRect(10, 5, 87, 40));
    EXPECT_EQ(acbframe::Dragged(Zone::Top, start, QPoint(99, -3)), QRect(10, 2, 80, 43));
    // Left moves by 4 and takes 4 off the width, while the 6 adds to the height; the top right
    // corner stays.
    EXPECT_EQ(acbframe::Dragged(Zone::BottomLeft, start, QPoint(4, 6)), QRect(14, 5, 76, 46));
    EXPECT_EQ(acbframe::Dragged(Zone::Body, start, QPoint(-3, 4)), QRect(7, 9, 80, 40));
}

TEST(AcbFrameGeometry, KeepingInsideLeavesAFrameAsWideAsTheImageOnePixelLeft)
{
    const QSize image(100, 50);
    EXPECT_EQ(acbframe::KeptInside(QRect(0, 0, 100, 20), image).left(), -1);
    EXPECT_EQ(acbframe::KeptInside(QRect(-5, -7, 20, 20), image), QRect(0, 0, 20, 20));
    // The limit is one pixel short of the edge: 100 - 20 - 1 = 79 and 50 - 20 - 1 = 29. The same
    // sum puts a frame as wide as the image at -1.
    EXPECT_EQ(acbframe::KeptInside(QRect(90, 40, 20, 20), image), QRect(79, 29, 20, 20));
    EXPECT_EQ(acbframe::KeptInside(QRect(5, 5, 300, 300), image), QRect(-1, -1, 100, 50));
    EXPECT_EQ(acbframe::KeptInside(QRect(10, 5, 80, 40), image), QRect(10, 5, 80, 40));
}

} // namespace acbframegeometrytest
