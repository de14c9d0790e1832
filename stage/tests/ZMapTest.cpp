/*
 * Drives the stage's height map: points are registered, typed in or loaded from a file, a flat
 * plane or a spline is laid over them, and a move takes its Z correction from that surface. The
 * fixture plays the stage and hands over positions in thousandths, while the map's points and move
 * targets are in whole units, so 500 in the array is 0.5 in the map. Messages land in the test
 * dialogs, where a refusal is recognised by its text.
 */
#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "linkage/FormZMapTopo.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Grids.h"
#include "stage/MapTable.h"
#include "stage/StageZMapDlg.h"

namespace
{

class ZMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testenv::dialogs().clear();
        map.SetDataDir(testenv::root());
        map.OnGetPosition = [this](int32_t& x, int32_t& y, int32_t& z, int32_t& t, int32_t& r) {
            x = stage[0];
            y = stage[1];
            z = stage[2];
            t = stage[3];
            r = stage[4];
        };
        map.OnMoveStage = [this](int32_t x, int32_t y, int32_t z, int32_t t, int32_t r) { moved = { x, y, z, t, r }; };
    }
    void regist(double x, double y, double z, double r = 0) { map.RegistAt(x, y, z, 0, r); }
    // Opened afresh on each call, on the file the map itself uses under the test root.
    IniFile file() const { return IniFile(JoinPath(testenv::root(), QStringLiteral("StageCorrection.ini"))); }

    TFormZmap map;
    std::array<int32_t, 5> stage { 0, 0, 0, 0, 0 };
    // No test expects a commanded position of -1 on all five axes, so an untouched array shows
    // that no move was made.
    std::array<int32_t, 5> moved { -1, -1, -1, -1, -1 };
};

TEST_F(ZMapTest, ASplineSurfacePassesThroughItsPoints)
{
    const double pts[][3] = { { 0, 0, 1.0 }, { 10, 0, 1.2 }, { 0, 10, 0.9 }, { 10, 10, 1.5 }, { 5, 5, 0.7 } };
    for (const auto& p : pts)
        regist(p[0], p[1], p[2]);
    map.SetSurfaceType(1);
    for (const auto& p : pts)
        EXPECT_NEAR(map.ZAt(p[0], p[1], 0), p[2], 1e-9);
    map.SetSurfaceType(0);
    EXPECT_NEAR(map.ZAt(5, 5, 0), map.PlaneZ(5, 5), 1e-12);
    // A least-squares plane would stand at the mean height in the middle of these points, 5.3 / 5
    // = 1.06, which is 0.36 above the dip.
    EXPECT_GT(std::fabs(map.ZAt(5, 5, 0) - 0.7), 0.1) << "a flat plane does not pass through the dip";
}

TEST_F(ZMapTest, PointsOnOneLineOrFewerThanThreeGiveAFlatPlaneAtTheFirstHeight)
{
    for (int i = 0; i < 3; ++i)
        regist(i, 2 * i, 1.0 + i);
    // The points (0, 0), (1, 2) and (2, 4) leave the slope across their line undetermined, so both
    // slopes are 0 and the constant is the first height.
    EXPECT_EQ(map.Coef, (std::array<double, 3> { 0, 0, 1.0 }));
    // With the correction on, the 0 below comes from the flat plane and not from the switch. Delta
    // starts at -1 to show that it is written.
    map.SetCorrectWhenMove(true);
    double delta = -1;
    map.CalcMoveDeltaZ(delta, 0, 0, 0, 50, 70, 30);
    EXPECT_EQ(delta, 0.0);
}

TEST_F(ZMapTest, APointRegisteredAtRotationNinetyIsFoundAgainAtThatRotation)
{
    // The table holds places as they are at rotation 0. The expected cells fit a quarter turn
    // about (100, 100): the offset (10, 0) becomes (0, 10), giving (100, 110). ZAt has to turn its
    // query the same way to land on the stored point.
    regist(110, 100, 2.5, 90);
    EXPECT_EQ(map.Table->Cells(1, 1), "100.0000");
    EXPECT_EQ(map.Table->Cells(2, 1), "110.0000");
    regist(50, 60, 1.0);
    regist(80, 20, 1.7);
    regist(140, 150, 2.0);
    map.SetSurfaceType(1);
    EXPECT_NEAR(map.ZAt(110, 100, 90), 2.5, 1e-9);
}

TEST_F(ZMapTest, RegistrationIsRefusedAwayFromRotationZero)
{
    // A rotation of 5 thousandths still counts as zero, while the 500 set below does not.
    stage = { 1000, 2000, 3000, 0, 5 };
    map.KyrBtnRegistClick(&map);
    EXPECT_EQ(map.GetDataNum(), 1);
    stage[4] = 500;
    map.KyrBtnRegistClick(&map);
    EXPECT_EQ(map.GetDataNum(), 1);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Rotation Angle is not Zero !!" });
}

TEST_F(ZMapTest, MovesKeepTheCurrentZUnlessTheCorrectionIsOn)
{
    regist(0, 0, 1.0);
    regist(10, 0, 2.0);
    regist(0, 10, 1.0);
    stage = { 0, 0, 500, 1000, 2000 };
    // The requested Z of 7 must not survive, and the -1 of the other axes is replaced by the
    // present place.
    double x = -1, y = -1, z = 7, t = -1, r = -1, delta = -1;
    ASSERT_TRUE(map.PrepareMove(x, y, z, t, r, delta));
    EXPECT_EQ((std::array<double, 5> { x, y, z, t, r }), (std::array<double, 5> { 0, 0, 0.5, 1, 2 }));
    EXPECT_EQ(delta, 0);

    map.SetCorrectWhenMove(true);
    stage[4] = 0;
    x = 10, y = 0, z = 7, t = -1, r = 0;
    ASSERT_TRUE(map.PrepareMove(x, y, z, t, r, delta));
    // The three points give a plane that climbs 0.1 for each mm of X, so 10 mm make 1.0 and Z
    // becomes 0.5 + 1.0 = 1.5.
    EXPECT_NEAR(delta, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(z, 1.5) << "the current Z plus the correction; the requested Z plays no part";

    // Down the slope by more than the stage can go: Z stops at 0.
    stage = { 10000, 0, 500, 0, 0 };
    // Going back 10 mm in X asks for 0.5 - 1.0 = -0.5.
    map.MoveStage(0, 0, -1, -1, -1);
    EXPECT_EQ(moved, (std::array<int32_t, 5> { 0, 0, 0, 0, 0 }));
}

TEST_F(ZMapTest, ARowWithAnEmptyCellIsDroppedAndTheRowsBelowMoveUp)
{
    regist(1, 1, 1);
    regist(2, 2, 2);
    regist(3, 3, 3);
    map.Table->setCells(3, 2, QString());
    ASSERT_TRUE(map.Recalculate());
    EXPECT_EQ(map.GetDataNum(), 2);
    EXPECT_EQ(map.Table->Cells(1, 2), "3.0000");
    // A header row, the two points that are left and one further row, the same count as after
    // loading two points from a file.
    EXPECT_EQ(map.Table->RowCount(), 4);
    EXPECT_EQ(map.StrGCorrect->Cells(1, 2), "3.0000") << "the grid shows the table";
}

TEST_F(ZMapTest, ACellThatIsNoNumberStopsTheRecalculationAndLeavesTheTable)
{
    regist(1, 1, 1);
    map.StrGCorrect->setCells(2, 1, "1.x");
    EXPECT_EQ(map.Table->Cells(2, 1), "1.x") << "typing in the grid reaches the table";
    EXPECT_FALSE(map.Recalculate());
    EXPECT_EQ(map.Table->Cells(2, 1), "1.x");
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts().at(0).contains("1.x"));
}

TEST_F(ZMapTest, AnEmptyMapHasAMeanHeightOfZero)
{
    // With no points a plain average would be 0 / 0.
    EXPECT_EQ(map.MeanZ(), 0.0);
}

TEST_F(ZMapTest, TheMapFileRoundTrips)
{
    regist(1.23456, 2, 3);
    regist(4, 5, 4.5);
    map.SetSurfaceType(1);
    map.SetCorrectWhenMove(true);
    map.KyrBtnApplyClick(&map);
    // A key is the point's index times ten plus the column, so 13 is the Z of the second point.
    // Values are written with four decimals, which is why 1.23456 comes back as 1.2346.
    EXPECT_EQ(file().ReadString("Zmap", "1", ""), "1.2346");
    EXPECT_EQ(file().ReadString("Zmap", "13", ""), "4.5000");
    EXPECT_EQ(file().ReadString("ZmapType", "Curve", ""), "1");
    TFormZmap loaded;
    loaded.SetDataDir(testenv::root());
    EXPECT_TRUE(loaded.GetCorrectWhenMove()) << "read from the file before the first load";
    loaded.LoadData();
    EXPECT_EQ(loaded.GetDataNum(), 2);
    EXPECT_EQ(loaded.GetSurfaceType(), 1);
    EXPECT_DOUBLE_EQ(loaded.X[0], 1.2346);
    EXPECT_EQ(loaded.Table->RowCount(), 4);
}

TEST_F(ZMapTest, AFullMapOverwritesItsLastPoint)
{
    // The rows are made first because the loop writes straight into the table's cells, without
    // going through RegistAt.
    map.Table->setRowCount(TFormZmap::kMaxRows);
    for (int i = 0; i < TFormZmap::kMaxPoints; ++i)
        for (int c = 1; c <= 3; ++c)
            map.Table->setCells(c, i + 1, QString::number(c == 3 ? 1 : i));
    ASSERT_TRUE(map.Recalculate());
    EXPECT_EQ(map.Table->RowCount(), TFormZmap::kMaxRows);
    regist(-1, -2, 3);
    EXPECT_EQ(map.GetDataNum(), TFormZmap::kMaxPoints);
    EXPECT_EQ(map.Table->Cells(1, TFormZmap::kMaxPoints), "-1.0000");
    // Row n was filled with X = n - 1, so 997 in the last row but one means room for 999 points,
    // and that row is untouched.
    EXPECT_EQ(map.Table->Cells(1, TFormZmap::kMaxPoints - 1), "997.0000");
}

TEST_F(ZMapTest, DeletingARowAsksFirst)
{
    regist(1, 1, 1);
    regist(2, 2, 2);
    map.StrGCorrect->setRow(1);
    // The answer must be ready before the click, which asks and acts in one call.
    testenv::dialogs().answer(mrNo);
    map.KyrBtnDeleteClick(&map);
    EXPECT_EQ(map.GetDataNum(), 2);
    testenv::dialogs().answer(mrYes);
    map.KyrBtnDeleteClick(&map);
    EXPECT_EQ(map.GetDataNum(), 1);
    EXPECT_EQ(map.Table->Cells(1, 1), "2.0000");
}

TEST_F(ZMapTest, AMapFileOutsideTheStageRangeIsRefusedNamingThePointAndCorrectsNothing)
{
    struct Case {
        const char* what;
        const char* x;
        const char* z;
        const char* named;
    };
    // The altered point is the second, stored under the keys 11 to 13. The square of 1e300 is far
    // beyond a double, which ends near 1.8e308.
    const Case cases[] = {
        { "heights typed in micrometres", "10", "2500", "Point 2" },
        { "a height below the stage", "10", "-0.5", "Point 2" },
        { "a coordinate whose squares overflow", "1e300", "1.5", "Point 2" },
    };
    for (const Case& c : cases) {
        testenv::dialogs().clear();
        IniFile f = file();
        // The correction is switched on in the file, so the unchanged Z checked below comes from
        // the refusal of the map.
        ASSERT_TRUE(f.WriteStrings("Zmap",
            { { "DataNum", "3" }, { "1", "0" }, { "2", "0" }, { "3", "1.0" }, { "11", c.x }, { "12", "0" },
                { "13", c.z }, { "21", "0" }, { "22", "10" }, { "23", "1.0" }, { "CorrectWhenMove", "1" } }));
        TFormZmap loaded;
        loaded.SetDataDir(testenv::root());
        // The callbacks hold the fixture, so this second map reads the same stage and reports into
        // the same array.
        loaded.OnGetPosition = map.OnGetPosition;
        loaded.OnMoveStage = map.OnMoveStage;
        loaded.LoadData();
        ASSERT_EQ(testenv::dialogs().texts().size(), 1) << c.what;
        EXPECT_TRUE(testenv::dialogs().texts().at(0).contains(c.named)) << c.what;
        EXPECT_EQ(loaded.Table->Cells(3, 2), c.z) << c.what << ": the table keeps what the file holds to be mended";

        stage = { 0, 0, 1200, 0, 0 };
        moved = { -1, -1, -1, -1, -1 };
        loaded.MoveStage(10, 0, -1, -1, -1);
        EXPECT_EQ(moved, (std::array<int32_t, 5> { 10000, 0, 1200, 0, 0 })) << c.what << ": no correction";
        EXPECT_EQ(testenv::dialogs().texts().size(), 1) << c.what << ": the refused map is not read again";
    }
}

TEST_F(ZMapTest, ACorrectionThatWouldLeaveTheStageRangeIsRefusedAndNothingIsCommanded)
{
    // A steep plane: 0.5 mm of height for each mm of X.
    regist(0, 0, 0.5);
    regist(1, 0, 1.0);
    regist(0, 1, 0.5);
    map.SetCorrectWhenMove(true);
    const double top = map.ZRange()[1];
    stage = { 0, 0, 500, 0, 0 };
    // The height there would be 0.5 + 0.5 * (2 * top + 10) = top + 5.5, so the move is 5.5 too
    // high whatever the limit is.
    map.MoveStage(2 * top + 10, 0, -1, -1, -1);
    EXPECT_EQ(moved, (std::array<int32_t, 5> { -1, -1, -1, -1, -1 }));
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts().at(0).contains("outside the stage's range"));

    // The refused move left the stage at X 0 and Z 0.5; one mm of X adds 0.5, which makes 1000
    // thousandths.
    map.MoveStage(1, 0, -1, -1, -1);
    EXPECT_EQ(moved, (std::array<int32_t, 5> { 1000, 0, 1000, 0, 0 })) << "a move inside the range is made";
}

} // namespace

namespace
{

TEST_F(ZMapTest, TheTopographyWindowGetsTheSevenOperationsOfItsMap)
{
    regist(1, 1, 1);
    regist(2, 1, 3);
    map.ShowTopography();
    TFormZMapTopo* topo = map.Topography;
    ASSERT_NE(topo, nullptr);
    EXPECT_EQ(topo->size(), QSize(301, 380));
    EXPECT_EQ(topo->GetDataNum(), 2);
    // The mean is (1 + 3) / 2, worked out by the map and handed through to the window.
    EXPECT_DOUBLE_EQ(topo->MeanZ(), 2.0);
    EXPECT_EQ(topo->GetSurfaceType(), 0);
    EXPECT_DOUBLE_EQ(topo->PlaneZ(5, 5), map.PlaneZ(5, 5));
    EXPECT_DOUBLE_EQ(topo->ResidualZ(2, 1), map.ResidualZ(2, 1));
    EXPECT_DOUBLE_EQ(topo->LocalBlendZ(1, 1), 1.0);
    map.ShowTopography();
    EXPECT_EQ(map.Topography, topo) << "made once";
}

} // namespace
