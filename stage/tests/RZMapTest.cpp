/*
 * Tests the height correction for a turning stage with two map windows and no instrument behind
 * them. Points are registered by calling the button handlers, which read the position through a
 * callback onto the fixture's stage array; the windows work out a tilt from the rows, and a move
 * comes back through a second callback into moved. Both arrays hold whole micrometres and
 * millidegrees, while the windows' own calls take millimetres and degrees.
 */
#include <array>

#include <gtest/gtest.h>

#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/testing/TestEnv.h"
#include "stage/MapTable.h"
#include "stage/StageRZMapDlg.h"
#include "stage/StageZMapDlg.h"

namespace
{

class RZMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testenv::dialogs().clear();
        map.SetDataDir(testenv::root());
        zmap.SetDataDir(testenv::root());
        // The lambda reads stage at the time of the call, so a test can change the array after
        // SetUp and both windows see the new position.
        const auto position = [this](int32_t& x, int32_t& y, int32_t& z, int32_t& t, int32_t& r) {
            x = stage[0];
            y = stage[1];
            z = stage[2];
            t = stage[3];
            r = stage[4];
        };
        map.OnGetPosition = position;
        zmap.OnGetPosition = position;
        map.OnMoveStage = [this](int32_t x, int32_t y, int32_t z, int32_t t, int32_t r) { moved = { x, y, z, t, r }; };
        map.Loaded = true;
    }
    // Registers a point at rotation 0 and again at 180 degrees.
    void registPair(double x, double y, double z1, double z2)
    {
        stage = { int32_t(x * 1000), int32_t(y * 1000), int32_t(z1 * 1000), 0, 0 };
        map.KyrBtnRegist0Click(&map);
        // X and Y stay as they were, so both heights belong to one point: 1.0 and 1.2 mm give a
        // half-difference of (1.2 - 1.0) / 2 = 0.1.
        stage[2] = int32_t(z2 * 1000);
        stage[4] = 180000;
        map.KyrBtnRegist180Click(&map);
    }
    // Half-differences rising 0.01 mm per mm of X from the centre (100, 100).
    void tiltedRows()
    {
        registPair(110, 100, 1.0, 1.2);
        registPair(100, 110, 1.0, 1.0);
        registPair(90, 90, 1.0, 0.8);
    }
    IniFile file() const { return IniFile(JoinPath(testenv::root(), QStringLiteral("StageCorrection.ini"))); }

    TFormRZmap map;
    TFormZmap zmap;
    std::array<int32_t, 5> stage { 0, 0, 0, 0, 0 };
    std::array<int32_t, 5> moved { -1, -1, -1, -1, -1 };
};

TEST_F(RZMapTest, RegistrationAtZeroThenAtHalfATurnAddsARowWithItsHalfDifference)
{
    registPair(110, 100, 1.0, 1.2);
    EXPECT_EQ(map.Table->Cells(5, 1), "0.1000");
    // The header, the finished row and an empty row for the next point; PointCount includes that
    // empty row.
    EXPECT_EQ(map.Table->RowCount(), 3);
    EXPECT_EQ(map.PointCount, 2);
}

TEST_F(RZMapTest, RegistrationsAwayFromTheirAnglesAreRefused)
{
    stage = { 1000, 1000, 1000, 0, 90000 };
    map.KyrBtnRegist180Click(&map);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << "no row started at 0: nothing happens";
    map.KyrBtnRegist0Click(&map);
    stage[4] = 0;
    map.KyrBtnRegist0Click(&map);
    stage[4] = 170000;
    map.KyrBtnRegist180Click(&map);
    EXPECT_EQ(testenv::dialogs().texts(),
        (QStringList { "Rotation Angle is not Zero !!", "Rotation Angle is not 180 degree !!" }));
    // The refused reading at 170 degrees leaves the row open, so no further row is added.
    EXPECT_EQ(map.Table->RowCount(), 2);
}

TEST_F(RZMapTest, TheObliqueChangeIsZeroWithoutATurnOrAtTheCentre)
{
    tiltedRows();
    EXPECT_NEAR(map.Coef[0], 0.01, 1e-9);
    // The half-difference at X 110 is 0.1 mm, and half a turn goes from one extreme to the other,
    // hence twice that.
    EXPECT_NEAR(map.ObliqueZ(110, 100, 0, 180), 0.2, 1e-9);
    EXPECT_EQ(map.ObliqueZ(110, 100, 30, 30), 0.0);
    EXPECT_NEAR(map.ObliqueZ(100, 100, 0, 180), 0.0, 1e-12);
}

TEST_F(RZMapTest, WithTheCorrectionOffOnlyTheLinkedZMapChangesZ)
{
    tiltedRows();
    map.CorrectWhenMove = false;
    // Starting from -1 shows that the call writes a zero and does not just leave the value alone.
    double delta = -1;
    map.CalcMoveDeltaZ(delta, 110, 100, 0, 110, 100, 180);
    EXPECT_EQ(delta, 0.0);
    map.CalcRotationDeltaZ(delta, 110, 100, 0, 180);
    EXPECT_EQ(delta, 0.0);

    // These points make a plane rising 1 mm over 10 mm of X, so going from X 0 to X 10 at Z 0.5
    // must end at Z 1.5.
    zmap.RegistAt(0, 0, 1.0, 0, 0);
    zmap.RegistAt(10, 0, 2.0, 0, 0);
    zmap.RegistAt(0, 10, 1.0, 0, 0);
    zmap.SetCorrectWhenMove(true);
    map.LinkedZmap = &zmap;
    stage = { 0, 0, 500, 0, 0 };
    double x = 10, y = 0, z = -1, t = -1, r = -1;
    ASSERT_TRUE(map.PrepareMove(x, y, z, t, r, delta));
    EXPECT_NEAR(delta, 1.0, 1e-12);
    EXPECT_NEAR(z, 1.5, 1e-12);
}

TEST_F(RZMapTest, AMoveWhoseCorrectionsGoBelowZeroIsSentWithZZero)
{
    tiltedRows();
    map.SetCorrectWhenMove(true);
    // At X 90 the half-difference is -0.1 mm, so half a turn lowers Z by 0.2 mm; from 0.1 mm that
    // would be -0.1, which is sent as 0.
    stage = { 90000, 100000, 100, 0, 0 };
    map.MoveStage(-1, -1, -1, -1, 180);
    EXPECT_EQ(moved, (std::array<int32_t, 5> { 90000, 100000, 0, 0, 180000 }));
}

TEST_F(RZMapTest, SavingThreeRowsWritesFourWithAnEmptyLastAndLoadsThreeAgain)
{
    tiltedRows();
    map.Apply();
    EXPECT_EQ(file().ReadString("ROblique", "DataNum", ""), "4");
    // The key is the row counted from 0, then the column. The default "?" tells a stored empty
    // value from a missing key.
    EXPECT_EQ(file().ReadString("ROblique", "35", "?"), "");
    EXPECT_EQ(file().ReadString("ROblique", "25", ""), "-0.1000");
    TFormRZmap loaded;
    loaded.SetDataDir(testenv::root());
    loaded.LoadAndShow();
    EXPECT_EQ(loaded.PointCount, 4);
    EXPECT_EQ(loaded.Table->RowCount(), 5);
    EXPECT_NEAR(loaded.Coef[0], 0.01, 1e-9);
    loaded.Hide();
}

TEST_F(RZMapTest, AFullTableOverwritesItsLastRow)
{
    map.Table->setRowCount(TFormRZmap::kMaxEntries + 5);
    for (int r = 1; r <= TFormRZmap::kMaxEntries + 3; ++r)
        for (int c = 1; c <= 4; ++c)
            map.Table->setCells(c, r, QString::number(r));
    ASSERT_TRUE(map.Recalculate());
    // The surplus rows are cut off and no empty row is left at the end, yet PointCount stays one
    // above the filled rows, as in a shorter table.
    EXPECT_EQ(map.Table->RowCount(), TFormRZmap::kMaxEntries + 1);
    EXPECT_EQ(map.PointCount, TFormRZmap::kMaxEntries + 1);
    registPair(-5, -5, 1, 2);
    EXPECT_EQ(map.Table->RowCount(), TFormRZmap::kMaxEntries + 1);
    EXPECT_EQ(map.Table->Cells(1, TFormRZmap::kMaxEntries), "-5.0000");
    EXPECT_EQ(map.Table->Cells(1, TFormRZmap::kMaxEntries - 1), "999.0000");
}

} // namespace
