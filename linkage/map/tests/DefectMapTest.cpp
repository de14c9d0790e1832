/*
 * Drives a defect map that has no tables bound, mostly with defects placed straight into its
 * memory. Mouse presses are made by calling MouseDown with pixels, and the owner's callbacks write
 * into one event list, so a test can check both what was reported and in which order. Drawing is
 * checked by rendering the map into an image and reading single pixels, which needs no visible
 * window. Time and modal dialogs go through the test environment: the clock moves only when
 * advanced, and a handler answers the chooser.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QListWidget>
#include <QTemporaryDir>

#include "linkage/map/DefectListForm.h"
#include "linkage/map/DefectMap.h"
#include "linkage/map/MapMarkers.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"

namespace
{
// A 401 x 401 map: the default 200 mm wafer fitted into (1, 1, 400, 400), so
// 0.5 mm a pixel with the wafer centre at pixel (200.5, 200.5).
class DefectMapTest : public ::testing::Test
{
protected:
    // Both callbacks append to the same list, so their order is recorded. OnSelect reads
    // SelectedID while it runs, which shows that the map sets the selection before it tells the
    // owner.
    void SetUp() override
    {
        map.resize(401, 401);
        map.OnMouseDown = [this](QObject*, TMouseButton b, Qt::KeyboardModifiers, int x, int y) {
            events << QStringLiteral("down %1 %2,%3").arg(static_cast<int>(b)).arg(x).arg(y);
        };
        map.OnSelect = [this](QObject*) { events << QStringLiteral("select %1").arg(map.SelectedID); };
    }
    // Defects at wafer positions, IDs 1, 2, ... in order.
    void place(std::initializer_list<std::pair<double, double>> at, double size = 1.0)
    {
        // The count must be set before the items are filled. Index i gets ID i + 1, so the two are
        // never equal and a mix-up shows in the tests.
        TDefectData& d = map.DefectData();
        d.SetCount(static_cast<int>(at.size()));
        int i = 0;
        for (const auto& [x, y] : at) {
            d.SetDefect(i, i + 1, x, y, size, size, QStringLiteral("0"), QString());
            ++i;
        }
    }
    // Wafer Y grows upwards and pixel Y downwards: at 0.5 mm a pixel, (10, 10) lies 20 pixels
    // right of the centre and 20 above it.
    QPoint pixelOf(double x, double y) const
    {
        int px = 0, py = 0;
        map.WaferData().WaferToPixel(x, y, px, py);
        return QPoint(px, py);
    }
    // Each call renders afresh, so a change made to the map just before is part of the result.
    QColor pixel(int x, int y)
    {
        QImage image;
        map.RenderMap(image);
        return image.pixelColor(x, y);
    }

    TDefectMap map;
    QStringList events;
};
} // namespace

TEST_F(DefectMapTest, ClickWithThePopUpSelectsTheDefectThenTellsTheOwnerAndShowsItsIdForTwoSeconds)
{
    place({ { 10.0, 10.0 }, { -30.0, 0.0 } });
    map.SetPopupEnabled(true);
    // The click is 2 pixels right of and 1 above the defect's centre, which still hits it.
    const QPoint at = pixelOf(10.0, 10.0) + QPoint(2, -1);
    map.MouseDown(TMouseButton::mbLeft, {}, at.x(), at.y());
    EXPECT_EQ(map.SelectedID, 1);
    EXPECT_EQ(events, (QStringList { QStringLiteral("select 1"), QStringLiteral("down 0 %1,%2").arg(at.x()).arg(at.y()) }));
    // The map itself is never shown, so plain isVisible would be false for its children.
    // isVisibleTo asks whether the pop-up would be seen if the map were.
    ASSERT_TRUE(map.PopInfo->isVisibleTo(&map));
    EXPECT_EQ(map.PopInfo->ID, 1);
    // The pop-up sits 40 pixels above the click, clear of the defect.
    EXPECT_EQ(map.PopInfo->pos(), QPoint(at.x(), at.y() - 40));
    testenv::clock().advance(1999);
    EXPECT_TRUE(map.PopInfo->isVisibleTo(&map));
    testenv::clock().advance(1);
    EXPECT_FALSE(map.PopInfo->isVisibleTo(&map));

    // Empty space: no defect, no OnSelect; the pop-up is clamped into the map.
    events.clear();
    // Unclamped, the pop-up would start at (398, -35). It is moved left until its 80 pixels of
    // width end at the map's edge, 401 - 80 = 321, and down to 0.
    map.MouseDown(TMouseButton::mbLeft, {}, 398, 5);
    EXPECT_EQ(map.SelectedID, -1);
    EXPECT_EQ(events, QStringList { QStringLiteral("down 0 398,5") });
    EXPECT_EQ(map.PopInfo->pos(), QPoint(401 - 80, 0));
}

TEST_F(DefectMapTest, WithThePopUpOffOrAnotherButtonAClickOnlyTellsTheOwner)
{
    place({ { 10.0, 10.0 } });
    const QPoint at = pixelOf(10.0, 10.0);
    struct Case {
        bool popup;
        TMouseButton button;
    };
    for (const Case c : { Case { false, TMouseButton::mbLeft }, Case { true, TMouseButton::mbRight } }) {
        events.clear();
        // 42 is no defect's ID, so finding it unchanged shows that the click touched the selection
        // neither by choosing a defect nor by clearing it.
        map.SelectedID = 42;
        map.SetPopupEnabled(c.popup);
        map.MouseDown(c.button, {}, at.x(), at.y());
        EXPECT_EQ(map.SelectedID, 42);
        EXPECT_EQ(events.size(), 1);
        EXPECT_TRUE(events.value(0).startsWith(QStringLiteral("down")));
        EXPECT_FALSE(map.PopInfo->isVisibleTo(&map));
    }
}

TEST_F(DefectMapTest, TwoDefectsUnderAClickOpenTheChooserWhoseCancelLeavesNothingSelected)
{
    // The first two defects are 0.5 mm apart, one pixel, so a click on one hits both. The third is
    // far off and must not be listed.
    place({ { 10.0, 10.0 }, { 10.5, 10.0 }, { 60.0, 60.0 } });
    map.SetPopupEnabled(true);
    // Starting with a selection makes the cancel visible: SelectedID has to go from 3 to -1, not
    // just stay empty.
    map.SelectedID = 3;
    const QPoint at = pixelOf(10.0, 10.0);
    QStringList shown;
    QPoint dialogAt;
    // The handler stands in for the user. It receives the open dialog, and the value it returns
    // becomes the dialog's result.
    testenv::dialogs().onModal = [&](QWidget* w) {
        auto* form = qobject_cast<TFormDefectList*>(w);
        for (int row = 0; form && row < form->ListBox1->count(); ++row)
            shown << form->ListBox1->item(row)->text();
        // Taking off the map's global origin gives the dialog's place in map pixels, the same
        // system as the click.
        dialogAt = w->pos() - map.mapToGlobal(QPoint(0, 0));
        return static_cast<int>(mrCancel);
    };
    map.MouseDown(TMouseButton::mbLeft, {}, at.x(), at.y());
    EXPECT_EQ(shown, (QStringList { QStringLiteral(" 1.(---):    1    1.000"), QStringLiteral(" 2.(---):    2    1.000") }));
    EXPECT_EQ(map.SelectedID, -1);
    EXPECT_TRUE(events.isEmpty());
    // Centred on the click and kept inside the map.
    EXPECT_EQ(dialogAt, QPoint(at.x() - 105, at.y() - 108));

    // OK on the second line picks it and tells the owner as a click would.
    testenv::dialogs().onModal = [](QWidget* w) {
        // List rows count from 0 and stand in the order of the defects, so row 1 is the defect
        // with ID 2.
        qobject_cast<TFormDefectList*>(w)->ListBox1->item(1)->setSelected(true);
        return static_cast<int>(mrOk);
    };
    map.MouseDown(TMouseButton::mbLeft, {}, at.x(), at.y());
    EXPECT_EQ(map.SelectedID, 2);
    EXPECT_EQ(events, (QStringList { QStringLiteral("select 2"), QStringLiteral("down 0 %1,%2").arg(at.x()).arg(at.y()) }));
    EXPECT_TRUE(map.PopInfo->isVisibleTo(&map));
}

TEST_F(DefectMapTest, TheChooserNearACornerStaysWithinTheMap)
{
    // Two defects on one spot are needed to open the chooser at all. The spot is about pixel (2,
    // 2), so a centred dialog would start near (-103, -106), and both coordinates are held at 0.
    place({ { -99.0, 99.0 }, { -99.0, 99.0 } });
    map.SetPopupEnabled(true);
    QPoint dialogAt;
    testenv::dialogs().onModal = [&](QWidget* w) {
        dialogAt = w->pos() - map.mapToGlobal(QPoint(0, 0));
        return static_cast<int>(mrCancel);
    };
    const QPoint at = pixelOf(-99.0, 99.0);
    map.MouseDown(TMouseButton::mbLeft, {}, at.x(), at.y());
    EXPECT_EQ(dialogAt, QPoint(0, 0));
}

TEST_F(DefectMapTest, ATinyPitchShowsASilverDiscWithoutDiesAndANegativeOneIsIgnored)
{
    // Pixel (205, 210) is about (2.25, -4.75) mm, within the die just below the origin. Silver is
    // the colour of an enabled die, and later that of the whole disc.
    ASSERT_EQ(pixel(205, 210), QColor(192, 192, 192)); // inside the die below the origin die
    map.SetDiePitchX(-5.0);
    EXPECT_DOUBLE_EQ(map.DiePitchX(), 10.0);
    map.SetDiePitchX(0.005);
    EXPECT_DOUBLE_EQ(map.DiePitchX(), 0.0);
    EXPECT_EQ(map.GetCountX(), 0);
    // The origin die has its own colour, so it is hidden to leave nothing but the disc.
    map.SetOriginDieVisibled(false);
    EXPECT_EQ(pixel(205, 210), QColor(192, 192, 192));
    EXPECT_EQ(pixel(290, 200), QColor(192, 192, 192)); // where a die frame would be
    EXPECT_EQ(pixel(2, 2), QColor(0, 0, 0));
    // Sub-die pitches of 0.001 mm or less mean none.
    map.SetSubDiePitchX(0.001);
    EXPECT_DOUBLE_EQ(map.SubDiePitchX(), 0.0);
    // Just above the limit the value is kept as it is, which pins the limit itself to the zero
    // side.
    map.SetSubDiePitchX(0.0011);
    EXPECT_DOUBLE_EQ(map.SubDiePitchX(), 0.0011);
}

TEST_F(DefectMapTest, PropertiesSetBetweenBeginAndEndUpdateRebuildTheGridOnceAtTheEnd)
{
    map.BeginUpdate();
    map.SetWaferSize(300.0);
    map.SetDiePitchX(20.0);
    map.SetOrgOffsetX(5.0);
    // Inside the update the setters store their values but leave the grid alone: 24 columns belong
    // to 200 mm at a 10 mm pitch.
    EXPECT_EQ(map.GetCountX(), 24); // still the 200 mm grid
    map.EndUpdate();
    // 300 mm at a 20 mm pitch spans 15 dies, and the grid has four columns more, as it had before
    // with 24 for 20.
    EXPECT_EQ(map.GetCountX(), 19);
    EXPECT_EQ(map.GetStartX(), -10);
    // A size of zero is ignored, not stored, so the last valid one stays.
    map.SetWaferSize(0.0);
    EXPECT_DOUBLE_EQ(map.WaferSize(), 300.0);
}

TEST_F(DefectMapTest, APaletteTypeBeyondTheLastBecomesNone)
{
    // Set to another type first, so that the pltNone below is the result of the bad value and not
    // of a setter that ignored it.
    map.SetPaletteType(TPaletteType::pltSize);
    map.SetPaletteType(static_cast<TPaletteType>(7));
    EXPECT_EQ(map.PaletteType(), TPaletteType::pltNone);
}

TEST_F(DefectMapTest, DefectColoursFollowThePaletteWithTheLaterRangeWinning)
{
    TDefectData& d = map.DefectData();
    d.SetCount(4);
    d.SetDefect(0, 1, 0, 0, 1.0, 0.5, QStringLiteral("4"), QString());
    d.SetDefect(1, 2, 0, 0, 9.0, 9.0, QStringLiteral("11"), QString());
    d.SetDefect(2, 3, 0, 0, 0.2, 0.2, QStringLiteral("0"), QString());
    d.SetDefect(3, 4, 0, 0, 4.5, 4.5, QStringLiteral("9"), QString());
    // Defect 2 is only selected, while defect 3 is selected and visited. Visited wins under all
    // three palettes and gives aqua. Selected alone turns yellow only under pltNone, because the
    // size and class palettes keep their own colour for it.
    d.Items(2).SelectFlag = true;
    d.Items(3).SelectFlag = true;
    d.Items(3).VisitFlag = true;
    struct Case {
        TPaletteType palette;
        std::array<TColor, 4> colours;
    };
    const Case cases[] = {
        { TPaletteType::pltSize, { clYellow, clRed, clLime, clAqua } },
        { TPaletteType::pltClass, { clYellow, clRed, clLime, clAqua } },
        { TPaletteType::pltNone, { clRed, clRed, clYellow, clAqua } },
    };
    for (const Case& c : cases) {
        map.SetPaletteType(c.palette);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(map.DefectColorOf(i), c.colours[static_cast<size_t>(i)]) << int(c.palette) << " " << i;
    }
}

TEST_F(DefectMapTest, DefectsAreFourPixelSquaresInTheirColour)
{
    place({ { 20.0, 20.0 } });
    const QPoint at = pixelOf(20.0, 20.0);
    // The square runs from 2 pixels before the centre to 1 after it on both axes, which makes
    // four, so the pixel at +2 is already outside.
    EXPECT_EQ(pixel(at.x() - 2, at.y() - 2), QColor(255, 0, 0));
    EXPECT_EQ(pixel(at.x() + 1, at.y() + 1), QColor(255, 0, 0));
    EXPECT_NE(pixel(at.x() + 2, at.y()), QColor(255, 0, 0));
    map.DefectData().Items(0).ShowFlag = false;
    EXPECT_NE(pixel(at.x(), at.y()), QColor(255, 0, 0));
}

TEST_F(DefectMapTest, ZoomBringsThePointToTheCentreAndZoomingOutBelowTenResets)
{
    // The first argument is added to the current zoom: 0 + 400 = 400, then 400 - 390 = 10. One
    // less gives 9, which is below 10, so zoom and pan all go back to 0 and the wafer fits the map
    // again.
    map.ZoomInAt(400, 50.0, -20.0);
    EXPECT_EQ(map.Zoom, 400);
    // The centre is taken with a division that truncates toward zero: within a pixel.
    const QPoint centred = pixelOf(50.0, -20.0) - QPoint(200, 200);
    EXPECT_LE(std::abs(centred.x()) + std::abs(centred.y()), 1);
    map.ZoomOutAt(390, 50.0, -20.0);
    EXPECT_EQ(map.Zoom, 10); // not below 10 yet
    map.ZoomOutAt(1, 50.0, -20.0);
    EXPECT_EQ(map.Zoom, 0);
    EXPECT_EQ(map.PanX, 0);
    EXPECT_EQ(map.PanY, 0);
    EXPECT_EQ(map.WaferData().DrawRect, (TRect { 1, 1, 400, 400 }));
}

TEST_F(DefectMapTest, AMapWiderThanItIsHighKeepsTheWaferRoundInItsMiddle)
{
    // The height of 120 limits the size, and the spare width is split evenly, so the centre is
    // expected near (125, 60).
    map.resize(250, 120);
    const TWaferData& w = map.WaferData();
    const TRect r = w.DrawRect;
    EXPECT_EQ(r.Right - r.Left, r.Bottom - r.Top);
    EXPECT_DOUBLE_EQ(w.ScaleX, w.ScaleY);
    EXPECT_LE(std::abs((r.Left + r.Right) / 2 - 125), 1);
    EXPECT_LE(std::abs((r.Top + r.Bottom) / 2 - 60), 1);
}

TEST_F(DefectMapTest, ZoomStopsBeforePixelCoordinatesLeaveThirtyTwoBits)
{
    // Adding the largest int again and again must neither wrap round nor pass the limit. From the
    // second round on, the sum starts at a zoom that is already large.
    for (int k = 0; k < 4; ++k)
        map.ZoomInAt(std::numeric_limits<int>::max(), 99.0, 0.0);
    EXPECT_EQ(map.Zoom, TDefectMap::kMaxZoom);
    const QPoint centred = pixelOf(99.0, 0.0) - QPoint(200, 200);
    EXPECT_LE(std::abs(centred.x()) + std::abs(centred.y()), 1);
    // The opposite edge of the wafer still converts there and back.
    const QPoint far = pixelOf(-99.0, 0.0);
    double x = 0, y = 0;
    map.PixelToWafer(far.x(), far.y(), x, y);
    EXPECT_NEAR(x, -99.0, 1e-4);
    // Painting that deep a zoom still shows the wafer under the centre.
    // There the die reaches past the wafer's edge and is not drawn: the wafer's grey.
    EXPECT_EQ(pixel(200, 200), QColor(128, 128, 128));
}

TEST_F(DefectMapTest, TheOriginDieOutsideTheWaferIsStillDrawnWithAFrame)
{
    map.SetOrgOffsetX(90.0); // the wafer centre at x = -90: the origin die reaches beyond its edge
    TRect rect;
    // The origin die covers 0 to 10 mm on both axes. Seen from the centre at x = -90 its far
    // corner is at (100, 10), about 100.5 mm away, so the die is not enabled.
    const int origin = map.FindDieAt(5.0, 5.0, rect);
    ASSERT_GE(origin, 0);
    ASSERT_FALSE(map.GetDieEnable(origin));
    EXPECT_EQ(pixel((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2), QColor(0, 0, 128));
    EXPECT_EQ(pixel(rect.Left, rect.Top), QColor(255, 255, 255));
    // Right and Bottom lie one past the die's last pixel, hence the - 1. The frame is light at the
    // top left and dark at the bottom right.
    EXPECT_EQ(pixel(rect.Right - 1, rect.Bottom - 1), QColor(0, 0, 0));
    map.SetOrgOffsetX(0.0);
    const int inside = map.FindDieAt(5.0, 5.0, rect);
    ASSERT_TRUE(map.GetDieEnable(inside));
    EXPECT_EQ(pixel(rect.Left, rect.Top), QColor(0, 0, 128)); // filled to its edge, no frame
}

TEST_F(DefectMapTest, DiesOnlyEnabledOnesCanBeSelected)
{
    const int inside = map.WaferData().FindDieAt(5.0, 5.0);
    // Index 0 is the corner of the grid, which lies outside a round wafer, so that die is disabled
    // from the start.
    const int outside = 0;
    map.SetDieSelect(inside, true);
    map.SetDieSelect(outside, true);
    EXPECT_TRUE(map.GetDieSelect(inside));
    EXPECT_FALSE(map.GetDieSelect(outside));
    // Disabling a die also drops its selection, which keeps the rule that a selected die is an
    // enabled one.
    map.SetDieEnable(inside, false);
    EXPECT_FALSE(map.GetDieSelect(inside));
    EXPECT_THROW(map.SetDieEnable(100000, true), std::out_of_range);
}

TEST_F(DefectMapTest, RotateTurnsTheGridWhileTheMapsOwnSideWaitsForTheNextWrite)
{
    map.SetOrientDirec(TOrientDirec::odBottom);
    map.SetDiePitchY(5.0);
    // A quarter turn swaps the pitches 10 and 5 and moves the mark from bottom to right, the same
    // sense in which (x, y) becomes (-y, x).
    map.Rotate(90);
    EXPECT_DOUBLE_EQ(map.DiePitchX(), 5.0);
    EXPECT_EQ(map.WaferData().OrientDirec, TOrientDirec::odRight);
    EXPECT_EQ(map.OrientDirec(), TOrientDirec::odBottom);
    // Setting the side writes it to the map and to the grid, so the two agree again from here on.
    map.SetOrientDirec(TOrientDirec::odTop);
    EXPECT_EQ(map.WaferData().OrientDirec, TOrientDirec::odTop);
}

TEST_F(DefectMapTest, LoadDefectsTakesTheTableInItsOrderAndPutsTheCursorBack)
{
    QTemporaryDir dir;
    Table t;
    t.SetTableName(dir.filePath(QStringLiteral("DefectData.db")));
    t.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    t.FieldDefs().Add(QStringLiteral("PosiX"), TFieldType::ftFloat);
    t.FieldDefs().Add(QStringLiteral("PosiY"), TFieldType::ftFloat);
    t.FieldDefs().Add(QStringLiteral("SizeX"), TFieldType::ftFloat);
    t.FieldDefs().Add(QStringLiteral("SizeY"), TFieldType::ftFloat);
    t.FieldDefs().Add(QStringLiteral("Class"), TFieldType::ftString, 5);
    t.CreateTable();
    t.Open();
    t.AppendRecord({ 5, 1.0, 2.0, 0.5, 0.7, QStringLiteral("12") });
    // The class is null here, and the load reads it as class number 0 instead of failing.
    t.AppendRecord({ 6, 3.0, 4.0, 0.9, 0.1, QVariant() });
    // The load walks through the whole table, so the cursor is put on a chosen record to check
    // that it returns there.
    t.SetRecNo(2);
    map.LoadDefects(t);
    ASSERT_EQ(map.DefectData().Count(), 2);
    EXPECT_EQ(map.DefectData().GetID(1), 6);
    // Of the two sizes 0.5 and 0.7 the larger one counts as the defect's size.
    EXPECT_DOUBLE_EQ(map.GetDefectSize(0), 0.7);
    int n = -1;
    EXPECT_TRUE(map.DefectData().GetClassNumber(1, n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(map.IndexOfDefectID(6), 1);
    EXPECT_EQ(map.IndexOfDefectID(7), -1);
    // A class that is no number stops the load with a conversion error.
    t.AppendRecord({ 7, 3.0, 4.0, 0.9, 0.1, QStringLiteral("X1") });
    EXPECT_THROW(map.LoadDefects(t), EConvertError);
    // An empty table clears the map's defects.
    t.First();
    while (!t.IsEmpty())
        t.Delete();
    map.LoadDefects(t);
    EXPECT_EQ(map.DefectData().Count(), 0);
}

TEST_F(DefectMapTest, ZoomInWithoutACrossZoomsAboutTheMapsCentre)
{
    double x = 0, y = 0;
    map.PixelToWafer(200, 200, x, y);
    map.ZoomIn(500);
    double after = 0, afterY = 0;
    map.PixelToWafer(200, 200, after, afterY);
    // The tolerance of 0.5 mm is one pixel of the map before zooming.
    EXPECT_NEAR(after, x, 0.5);
    EXPECT_NEAR(afterY, y, 0.5);
}

TEST_F(DefectMapTest, ASingleDieDrawnStaysUntilTheDieFlagsChange)
{
    const QColor blue(0, 0, 255);
    const QColor silver(192, 192, 192);
    TRect rect;
    const int index = map.FindDieAt(-25.0, 35.0, rect);
    ASSERT_TRUE(map.GetDieEnable(index));
    // The middle is kept as a point of its own, because rect is filled again with another die
    // further down.
    const QPoint inside((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2);
    ASSERT_EQ(pixel(inside.x(), inside.y()), silver);
    // The owner paints the cell selected: the picture keeps it across paints
    // and a change of the defects.
    map.DrawDie(rect, true, true);
    EXPECT_EQ(pixel(inside.x(), inside.y()), blue);
    place({ { 0.0, 0.0 } });
    EXPECT_EQ(pixel(inside.x(), inside.y()), blue);
    // A change of the die flags draws the dies afresh from their flags.
    map.SetDieSelect(map.FindDieAt(5.0, -5.0, rect), true);
    EXPECT_EQ(pixel(inside.x(), inside.y()), silver);
    EXPECT_EQ(pixel((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2), blue);
    map.SetDieSelectedColor(clRed);
    EXPECT_EQ(pixel((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2), QColor(255, 0, 0));
}

TEST_F(DefectMapTest, TheHoverTimerTicksFastWhileTheMouseIsOverTheMap)
{
    EXPECT_TRUE(map.HoverTimer->enabled());
    EXPECT_EQ(map.HoverTimer->interval(), 1000);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent delivers the event before it returns, so the timer can be checked on the next
    // line.
    QApplication::sendEvent(&map, &enter);
    EXPECT_EQ(map.HoverTimer->interval(), 100);
    EXPECT_TRUE(map.HoverTimer->enabled());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&map, &leave);
    EXPECT_FALSE(map.HoverTimer->enabled());
}

TEST_F(DefectMapTest, TheNotchSitsOnTheSideOfTheGridsOrientation)
{
    map.SetOrientType(TOrientType::otNotch);
    map.SetOriginDieVisibled(false);
    // The notch's apex is 3.2 mm inside the 200 mm wafer's edge: 6 pixels here.
    struct Case {
        // The side is the grid's orientation, and the point lies 2 or 3 pixels from the wafer's
        // edge, well within the 6 pixels the notch reaches.
        TOrientDirec side;
        QPoint inNotch;
    };
    const Case cases[] = {
        { TOrientDirec::odBottom, QPoint(200, 398) },
        { TOrientDirec::odTop, QPoint(200, 3) },
        { TOrientDirec::odLeft, QPoint(3, 200) },
        { TOrientDirec::odRight, QPoint(398, 200) },
    };
    for (const Case& c : cases) {
        map.SetOrientDirec(c.side);
        EXPECT_EQ(pixel(c.inNotch.x(), c.inNotch.y()), QColor(0, 0, 0)) << int(c.side);
        // The same spot on the opposite side is wafer.
        EXPECT_EQ(pixel(400 - c.inNotch.x(), 400 - c.inNotch.y()), QColor(128, 128, 128)) << int(c.side);
    }
}

TEST_F(DefectMapTest, ANotchZoomedFarBeyondTheMapIsStillDrawnWhereItIsSeen)
{
    map.SetOrientType(TOrientType::otNotch);
    map.SetOriginDieVisibled(false);
    // Inside the notch, 1 mm above the wafer's bottom edge, then beside it.
    map.ZoomInAt(2000000, 0.0, -99.0);
    EXPECT_EQ(pixel(200, 200), QColor(0, 0, 0));
    // Adding 0 keeps the zoom and only moves the centre. At x = 2.5 the wafer's edge is at about y
    // = -99.97, so the point is still on the wafer, but outside the notch.
    map.ZoomInAt(0, 2.5, -99.0);
    EXPECT_EQ(pixel(200, 200), QColor(128, 128, 128));
}

TEST_F(DefectMapTest, AFlatCutsABandAcrossTheWaferWhereANotchCutsOnlyItsMiddle)
{
    map.SetOriginDieVisibled(false);
    struct Case {
        TOrientType type;
        TOrientDirec side;
        QPoint at;
        QColor colour;
    };
    // 10 pixels beside the middle of the edge, 2 pixels inside the wafer.
    const Case cases[] = {
        { TOrientType::otFlat, TOrientDirec::odBottom, QPoint(190, 398), QColor(0, 0, 0) },
        { TOrientType::otNotch, TOrientDirec::odBottom, QPoint(190, 398), QColor(128, 128, 128) },
        { TOrientType::otFlat, TOrientDirec::odRight, QPoint(398, 190), QColor(0, 0, 0) },
        { TOrientType::otFlat, TOrientDirec::odFree, QPoint(190, 398), QColor(0, 0, 0) },
        { TOrientType::otUnKnown, TOrientDirec::odBottom, QPoint(200, 398), QColor(128, 128, 128) },
    };
    for (const Case& c : cases) {
        map.SetOrientType(c.type);
        map.SetOrientDirec(c.side);
        EXPECT_EQ(pixel(c.at.x(), c.at.y()), c.colour) << int(c.type) << " " << int(c.side);
    }
    // A square sample has no mark.
    map.SetWaferType(TWaferType::wtSquare);
    map.SetOrientType(TOrientType::otFlat);
    EXPECT_EQ(pixel(190, 390), QColor(128, 128, 128));
}
