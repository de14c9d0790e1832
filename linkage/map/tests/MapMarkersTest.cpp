/*
 * Exercises the hover box, the die marker, the alignment markers and the cross of a map widget,
 * comparing their pixel geometry and wafer coordinates with hand-worked values. The fixture gives
 * each test a fresh map; place fills the defect list, pixelOf turns wafer millimetres into a
 * cursor position, and alignDie reads a marker back. Presses that reach the map are logged as text
 * in events. Tests that count paints or move the real cursor show the map and drain the event
 * queue first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

#include "linkage/map/DefectMap.h"
#include "linkage/map/MapMarkers.h"

namespace
{
// Counts the paints a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The default 200 mm wafer with 10 mm dies on a 401 x 401 map: 0.5 mm a
// pixel, the wafer centre at pixel (200.5, 200.5).
class MapMarkers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map.resize(401, 401);
        map.OnMouseDown = [this](QObject*, TMouseButton b, Qt::KeyboardModifiers, int x, int y) {
            events << QStringLiteral("down %1 %2,%3").arg(static_cast<int>(b)).arg(x).arg(y);
        };
    }
    void place(std::initializer_list<std::pair<double, double>> at)
    {
        TDefectData& d = map.DefectData();
        d.SetCount(static_cast<int>(at.size()));
        int i = 0;
        for (const auto& [x, y] : at) {
            // Defect i gets number i + 1 and the value 0.25 * (i + 1), which the hover text
            // prints: the fourth reads "4." and 1.000.
            d.SetDefect(i, i + 1, x, y, 0.25 * (i + 1), 0.1, QStringLiteral("0"), QString());
            ++i;
        }
    }
    QPoint pixelOf(double x, double y) const
    {
        int px = 0, py = 0;
        map.WaferData().WaferToPixel(x, y, px, py);
        return QPoint(px, py);
    }
    QPointF alignDie(int k) const
    {
        double x = 0, y = 0;
        if (!map.GetAlignDiePosition(k, x, y))
            return QPointF(-999, -999);
        return QPointF(x, y);
    }

    TDefectMap map;
    QStringList events;
};
} // namespace

TEST_F(MapMarkers, TheHoverBoxDescribesTheDefectAndCountsTheOthersNearIt)
{
    // At 0.5 mm a pixel the second and third defects lie one pixel from the first, so hovering the
    // first also finds those two; the fourth stands alone.
    place({ { -60.0, 10.0 }, { -59.5, 10.0 }, { -60.0, 10.5 }, { 50.0, 50.0 } });
    map.DefectData().Items(0).VisitFlag = true;
    map.SelectedChar = QStringLiteral("*");
    const QPoint single = pixelOf(50.0, 50.0);
    map.DefectInfo->ShowAt(single.x(), single.y());
    EXPECT_EQ(map.DefectInfo->Text, QStringLiteral("4.(---): 1.000"));
    const QPoint three = pixelOf(-60.0, 10.0);
    map.DefectInfo->ShowAt(three.x(), three.y());
    EXPECT_EQ(map.DefectInfo->Text, QStringLiteral("1.(-V-): 0.250 (else: 2)"));
    // Up and to the right of the cursor.
    const QRect box = map.DefectInfo->geometry();
    EXPECT_EQ(box.left(), three.x() + 4);
    EXPECT_LT(box.bottom(), three.y());
    // Nothing under the cursor: the box goes.
    map.DefectInfo->ShowAt(5, 395);
    EXPECT_EQ(map.DefectInfo->ID, -1);
    EXPECT_EQ(map.DefectInfo->pos(), QPoint(-map.DefectInfo->width(), -map.DefectInfo->height()));
}

TEST_F(MapMarkers, NearTheTopRightCornerTheHoverBoxFlipsToTheLeftOfTheCursor)
{
    double x = 0, y = 0;
    // Converting the pixel back to wafer coordinates puts the defect right under the cursor. To
    // its right only 401 - 390 = 11 pixels remain, too few for the box.
    map.PixelToWafer(390, 5, x, y);
    place({ { x, y } });
    map.DefectInfo->ShowAt(390, 5);
    const QRect box = map.DefectInfo->geometry();
    EXPECT_EQ(box.top(), 0);
    EXPECT_EQ(box.left(), 390 - box.width() - 4);
    // Near the top left it stays right of the cursor, at the top.
    map.DefectInfo->Hide();
    map.PixelToWafer(20, 5, x, y);
    // This defect is number 1 again, like the one before; with the box hidden first, ShowAt cannot
    // take it for the defect already on display.
    place({ { x, y } });
    map.DefectInfo->ShowAt(20, 5);
    EXPECT_EQ(map.DefectInfo->pos(), QPoint(24, 0));
}

TEST_F(MapMarkers, HoveringTheSameDefectAgainDoesNotRepaintTheBoxAndAnotherReplacesIt)
{
    place({ { 10.0, 10.0 }, { -40.0, 20.0 } });
    map.show();
    // A widget that is not shown gets no paint events, so the map is shown and the queue emptied
    // before counting starts.
    QApplication::processEvents();
    PaintCounter counter;
    map.DefectInfo->installEventFilter(&counter);
    const QPoint a = pixelOf(10.0, 10.0);
    map.DefectInfo->ShowAt(a.x(), a.y());
    QApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
    const QRect shown = map.DefectInfo->geometry();
    counter.paints = 0;
    map.DefectInfo->ShowAt(a.x() + 1, a.y());
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(map.DefectInfo->geometry(), shown);
    const QPoint b = pixelOf(-40.0, 20.0);
    map.DefectInfo->ShowAt(b.x(), b.y());
    EXPECT_TRUE(map.DefectInfo->Text.startsWith(QStringLiteral("2.")));
    // Leaving a defect and coming back shows it again.
    map.DefectInfo->ShowAt(5, 395);
    map.DefectInfo->ShowAt(a.x(), a.y());
    EXPECT_EQ(map.DefectInfo->x(), shown.x());
    EXPECT_GE(map.DefectInfo->y(), 0);
    EXPECT_TRUE(map.DefectInfo->Text.startsWith(QStringLiteral("1.")));
    // Switched off with the pop-up, it stays away.
    map.SetPopupEnabled(false);
    map.DefectInfo->ShowAt(b.x(), b.y());
    EXPECT_EQ(map.DefectInfo->ID, -1);
    // The counter dies with this test body while the box belongs to the fixture, so the filter
    // comes off first.
    map.DefectInfo->removeEventFilter(&counter);
}

TEST_F(MapMarkers, DefaultAlignDiesAreTheCentreDieAndTheFirstEnabledOnesFromLeftTopAndRight)
{
    ASSERT_TRUE(map.PlaceDefaultAlignDies());
    // Positions are lower-left die corners. The die at x = -90 is the left-most enabled one in
    // this row: its corner (-90, 10) is 90.6 mm from the centre, while the next one's, (-100, 10),
    // is at 100.5 mm and outside. Marker 1 takes the neighbour at -80.
    EXPECT_EQ(alignDie(0), QPointF(-10, 0));
    EXPECT_EQ(alignDie(1), QPointF(-80, 0)); // right neighbour of the first enabled die
    EXPECT_EQ(alignDie(2), QPointF(-10, 80));
    EXPECT_EQ(alignDie(3), QPointF(80, 0));
    for (int k = 4; k < 8; ++k)
        EXPECT_FALSE(map.AlignDieMarkers[static_cast<size_t>(k)]->isVisibleTo(&map));
}

TEST_F(MapMarkers, TheLeftScanSkipsAnEnabledDieWithoutAnEnabledRightNeighbour)
{
    TRect rect;
    // With the die at -80 off, the one at -90 has no enabled right neighbour; the scan goes on to
    // -70, whose neighbour at -60 is enabled.
    map.SetDieEnable(map.FindDieAt(-75.0, 5.0, rect), false);
    ASSERT_TRUE(map.PlaceDefaultAlignDies());
    EXPECT_EQ(alignDie(1), QPointF(-60, 0));
}

TEST_F(MapMarkers, ZoomedSoTheLeftEdgeLiesBeyondTheGridPlacingStopsAfterTheFirstMarker)
{
    // Marker 5 is shown beforehand to prove that a placing which fails still clears the old
    // markers.
    map.AlignDieMarkers[5]->ShowAtWafer(0.0, 0.0);
    // The grid's left-most column, switched on so that marker 0 shows on it.
    TRect rect;
    map.SetDieEnable(map.FindDieAt(-115.0, 5.0, rect), true);
    // The zoom triples the scale, so the map spans about 67 mm around x = -115 and its left edge
    // lies near -148, past the grid's first column at -120.
    map.ZoomInAt(400, -115.0, 5.0);
    EXPECT_FALSE(map.PlaceDefaultAlignDies());
    EXPECT_EQ(alignDie(0), QPointF(-120, 0));
    EXPECT_EQ(alignDie(1), QPointF(-999, -999));
    EXPECT_FALSE(map.AlignDieMarkers[5]->isVisibleTo(&map));
}

TEST_F(MapMarkers, TheDieMarkerCoversAnEnabledDieAndFollowsItThroughAZoom)
{
    map.ShowDieMarkerAt(5.0, 5.0);
    // Wafer y grows upwards and pixel y downwards: the die's top edge at 10 mm lies 20 pixels
    // above pixel 200, hence 180.
    EXPECT_EQ(map.DieMarker->geometry(), QRect(200, 180, 20, 20));
    double x = -1, y = -1;
    EXPECT_TRUE(map.GetDieMarkerPosition(x, y));
    EXPECT_EQ(QPointF(x, y), QPointF(0, 0));
    map.ZoomInAt(400, 0.0, 0.0);
    EXPECT_TRUE(map.GetDieMarkerPosition(x, y));
    EXPECT_EQ(QPointF(x, y), QPointF(0, 0));
    EXPECT_EQ(map.GetDieMarkerWidth(), 60);
    // A die outside the wafer gets no marker.
    map.ShowDieMarkerAt(-115.0, 0.0);
    EXPECT_FALSE(map.DieMarker->isVisibleTo(&map));
    EXPECT_FALSE(map.GetDieMarkerPosition(x, y));
    EXPECT_EQ(QPointF(x, y), QPointF(0, 0));
    EXPECT_EQ(map.GetDieMarkerLeft(), -map.GetDieMarkerWidth());
}

TEST_F(MapMarkers, AlignDieOperationsOutsideZeroToSevenDoNothing)
{
    EXPECT_FALSE(map.SetAlignDiePosition(8, 5.0, 5.0));
    EXPECT_FALSE(map.SetAlignDiePosition(-1, 5.0, 5.0));
    map.SetAlignDieColor(9, clRed);
    map.MoveAlignDieTo(8, 5.0, 5.0);
    // Starting from 1 shows that a refused call sets both outputs to zero.
    double x = 1, y = 1;
    EXPECT_FALSE(map.GetAlignDiePosition(8, x, y));
    EXPECT_EQ(QPointF(x, y), QPointF(0, 0));
    EXPECT_TRUE(map.SetAlignDiePosition(7, 5.0, 5.0));
    map.SetAlignDieColor(7, clRed);
    EXPECT_EQ(map.AlignDieMarkers[7]->Color(), clRed);
    map.ClearAlignDies();
    EXPECT_FALSE(map.GetAlignDiePosition(7, x, y));
}

TEST_F(MapMarkers, AMouseDownOnAMarkerIsTheMapsAtTheSameSpot)
{
    map.ShowCrossAt(0.0, 0.0);
    const QPoint corner = map.CrossMarker->pos();
    EXPECT_EQ(corner, pixelOf(0.0, 0.0) - QPoint(10, 10));
    // The point (3, 4) is measured from the marker's corner; the map must log it in its own
    // coordinates, corner plus (3, 4).
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 4), QPointF(3, 4), Qt::RightButton, Qt::RightButton,
        Qt::NoModifier);
    QApplication::sendEvent(map.CrossMarker, &press);
    EXPECT_EQ(events, QStringList { QStringLiteral("down 1 %1,%2").arg(corner.x() + 3).arg(corner.y() + 4) });
}

TEST_F(MapMarkers, ZoomingWithTheCrossShownKeepsItOnItsWaferPoint)
{
    map.ShowCrossAt(30.0, -20.0);
    map.ZoomIn(400);
    // The cross was the zoom's centre: it now stands in the middle of the map.
    EXPECT_EQ(map.CrossMarker->pos() + QPoint(10, 10), QPoint(200, 200));
    // The map was zoomed by 400, so asking for 1000 stops at the unzoomed state instead of going
    // below it.
    map.ZoomOut(1000);
    EXPECT_EQ(map.Zoom, 0);
    // Its wafer point was read back from a pixel of the zoomed map: within a pixel.
    const QPoint back = map.CrossMarker->pos() + QPoint(10, 10) - pixelOf(30.0, -20.0);
    EXPECT_LE(std::abs(back.x()), 1);
    EXPECT_LE(std::abs(back.y()), 1);
}

TEST_F(MapMarkers, TheHoverTickDescribesTheDefectUnderTheCursorOnlyInsideTheMap)
{
    map.move(0, 0);
    map.show();
    QApplication::processEvents();
    // A defect under map pixel (100, 100) and one drawn off the map's left edge.
    double x = 0, y = 0;
    map.PixelToWafer(100, 100, x, y);
    double offX = 0, offY = 0;
    map.PixelToWafer(-30, 100, offX, offY);
    // Defect 2 lies under the second cursor position, so the -1 there comes from the cursor being
    // outside the map, not from an empty spot.
    place({ { x, y }, { offX, offY } });
    QCursor::setPos(map.mapToGlobal(QPoint(100, 100)));
    map.HoverTimerTimer();
    EXPECT_EQ(map.DefectInfo->ID, 1);
    QCursor::setPos(map.mapToGlobal(QPoint(-30, 100)));
    map.HoverTimerTimer();
    EXPECT_EQ(map.DefectInfo->ID, -1);
}
