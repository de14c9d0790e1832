/*
 * Checks the rotation correction of TFormRmap: which table row applies to an angle, how a measured
 * point becomes a delta, and how rows pass through StageCorrection.ini. The fixture feeds the
 * form's position callback from an array, and rows get in through useRows, a registered point or
 * the ini file.
 */
#include <array>

#include <gtest/gtest.h>

#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/testing/TestEnv.h"
#include "stage/MapTable.h"
#include "stage/StageRMapDlg.h"

namespace
{

class RMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testenv::dialogs().clear();
        map.SetDataDir(testenv::root());
        // Reads the stage array when called, so a test may change the array after the callback is
        // set.
        map.OnGetPosition = [this](int32_t& x, int32_t& y, int32_t& z, int32_t& t, int32_t& r) {
            x = stage[0];
            y = stage[1];
            z = stage[2];
            t = stage[3];
            r = stage[4];
        };
    }
    // A table in use: loaded, correction on, these rows.
    void useRows(std::initializer_list<std::pair<double, double>> rows)
    {
        map.Loaded = true;
        map.CorrectWhenMove = true;
        // Two rows more than the data: row 0 above it and one row below it.
        map.Table->setRowCount(static_cast<int>(rows.size()) + 2);
        int r = 1;
        for (const auto& [angle, delta] : rows) {
            map.Table->setCells(1, r, MapCellText(angle));
            map.Table->setCells(2, r++, MapCellText(delta));
        }
        ASSERT_TRUE(map.Recalculate());
    }
    // Makes a new object for each call, so a check after saving does not work from one made
    // earlier.
    IniFile file() const { return IniFile(JoinPath(testenv::root(), QStringLiteral("StageCorrection.ini"))); }

    TFormRmap map;
    std::array<int32_t, 5> stage { 0, 0, 0, 0, 0 };
};

TEST_F(RMapTest, AnEmptyTableCorrectsNothing)
{
    useRows({});
    for (double r : { 0.0, 45.0, 180.0, 359.0 })
        EXPECT_EQ(map.GetRCorrection(r), 0.0) << r;
}

struct NearestCase {
    double r;
    double correction;
};

class RMapNearest : public RMapTest, public ::testing::WithParamInterface<std::pair<bool, NearestCase>>
{
};

TEST_P(RMapNearest, TheNearestRowGivesItsDeltaUnlessRotationZeroIsNearer)
{
    const auto [wrapped, c] = GetParam();
    if (wrapped)
        useRows({ { 10, 0.01 }, { 350, 0.35 } });
    else
        useRows({ { 90, 0.05 } });
    EXPECT_DOUBLE_EQ(map.GetRCorrection(c.r), c.correction);
}

// With a row at 90, angle 80 is 10 away from it and takes 0.05, while 30 is nearer to zero and
// gets 0. Ties go to the row: 45 lies midway between 0 and 90, 355 midway between 350 and 360, and
// 5 midway between 0 and 10.
INSTANTIATE_TEST_SUITE_P(Angles, RMapNearest,
    ::testing::Values(std::pair { false, NearestCase { 80, 0.05 } }, std::pair { false, NearestCase { 30, 0 } },
        std::pair { false, NearestCase { 45, 0.05 } }, std::pair { true, NearestCase { 355, 0.35 } },
        std::pair { true, NearestCase { 5, 0.01 } }));

TEST_F(RMapTest, WithTheCorrectionOffEveryAngleGivesZero)
{
    useRows({ { 90, 0.05 } });
    map.CorrectWhenMove = false;
    EXPECT_EQ(map.GetRCorrection(90), 0.0);
}

TEST_F(RMapTest, ARegisteredDeltaIsTheShortWayRound)
{
    map.RotCenterX = map.RotCenterY = 100;
    map.SetRefPoint(110, 100);
    // The stage a hair below the reference direction: just under a full turn one way.
    stage = { 110000, 100100, 0, 0, 0 };
    map.KyrBtnCalcCorrClick(&map);
    // At 10 mm from the centre and 0.1 mm off the line the angle is atan(0.1 / 10) = 0.5729
    // degrees, not the -359.4271 of the long way.
    EXPECT_NEAR(map.CalcDelta(0, 110, 100.1), 0.5729, 1e-4);
    EXPECT_EQ(map.Table->Cells(2, 1), "0.5729");
    EXPECT_EQ(map.DataNum, 1);
    EXPECT_EQ(map.Table->RowCount(), 3);
    for (double r : { -170.0, 0.0, 90.0, 180.0, 270.0 }) {
        const double d = map.CalcDelta(r, 60, 140);
        // The range is open at -180 and closed at 180, so a half turn has one form.
        EXPECT_TRUE(d > -180 && d <= 180) << r << " gives " << d;
    }
}

TEST_F(RMapTest, SavingKeepsTheCorrectionSwitchAndStoredRowsLoadAsTheyAre)
{
    {
        // The inner block ends this object before the form reads the file.
        IniFile ini = file();
        ASSERT_TRUE(ini.WriteString("RAngle", "DataNum", "1"));
        ASSERT_TRUE(ini.WriteString("RAngle", "1", "90.0000"));
        ASSERT_TRUE(ini.WriteString("RAngle", "2", "-359.5000"));
        ASSERT_TRUE(ini.WriteString("RAngle", "CorrectWhenMove", "1"));
    }
    // Without useRows, this query has to load the file by itself. The stored -359.5 is kept,
    // although the short way would be 0.5.
    EXPECT_DOUBLE_EQ(map.GetRCorrection(90), -359.5);
    map.KyrBtnApplyClick(&map);
    EXPECT_EQ(file().ReadString("RAngle", "CorrectWhenMove", ""), "1");
    EXPECT_EQ(file().ReadString("RAngle", "2", ""), "-359.5000");
    EXPECT_EQ(file().ReadString("RAngle", "DataNum", ""), "1");
}

} // namespace
