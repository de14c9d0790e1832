// The A-type gun record: tip life across an exchange, emission start and
// stop and a restart; the set-points saved and read back; a refused file.
#include <gtest/gtest.h>

#include <QDir>

#include "columns/ColumnFile.h"
#include "columns/asem/ASEMTFEData.h"
#include "platform/base/Clock.h"
#include "platform/testing/TestEnv.h"

namespace asemtfedatatest
{
// Times here are fractions of a day, so one hour is 1/24 (about 0.0417) and three hours are 0.125.
constexpr double kHour = 1.0 / 24.0;
constexpr double kTolerance = 1e-6; // days (< 0.1 s)

class AsemTfeDataTest : public ::testing::Test
{
protected:
    // The clock is fixed at the same minute that the first test enters as ExchangeDate. Time moves
    // in these tests through advance(), which is why elapsed times can be checked to a fraction of
    // a second.
    void SetUp() override
    {
        home_ = QDir(testenv::root()).filePath(QStringLiteral("AsemTfeData"));
        QDir().mkpath(home_);
        testenv::clock().setNow(QDateTime(QDate(2026, 12, 1), QTime(8, 0)));
    }
    // Builds a new object from the folder on each call, so it stands in for a program restart:
    // what it returns can only come from disk or from the defaults, not from another object's
    // memory.
    TASEMTFEData loaded() const
    {
        TASEMTFEData d;
        d.Load(home_);
        return d;
    }
    QString timeFile() const { return QDir(home_).filePath(QStringLiteral("KYRZTFETime.INI")); }
    QString home_;
};
} // namespace asemtfedatatest

using asemtfedatatest::AsemTfeDataTest;
using asemtfedatatest::kHour;
using asemtfedatatest::kTolerance;

TEST_F(AsemTfeDataTest, TipLifeCountsAcrossAnExchangeEmissionAndRestarts)
{
    TASEMTFEData d = loaded();
    d.TipNumber = QStringLiteral("T-0815");
    d.ExchangeDate = QStringLiteral("2026/12/01 08:00");
    d.TipType = 1;
    d.RecordTipExchange();
    EXPECT_FALSE(d.Started);
    EXPECT_DOUBLE_EQ(d.GetTotalEmissionTime(), 0.0);

    // advance() takes milliseconds: 3600 * 1000 is one hour, which the off time must show as 1/24
    // day.
    testenv::clock().advance(3600 * 1000);
    EXPECT_NEAR(d.GetEmissionOffTime(), kHour, kTolerance);
    EXPECT_DOUBLE_EQ(d.GetEmissionOnTime(), 0.0);
    d.SetEmission(true);
    // The start has to be on disk as soon as emission is switched on. No later call saves it
    // before the restart below reads the folder again.
    EXPECT_TRUE(testenv::readFile(timeFile()).contains("TFE_STARTED=1"));
    testenv::clock().advance(2 * 3600 * 1000);
    EXPECT_NEAR(d.GetEmissionOnTime(), 2 * kHour, kTolerance);
    EXPECT_DOUBLE_EQ(d.GetEmissionOffTime(), 0.0);

    // A restart while the gun emits keeps counting from the stored start.
    testenv::clock().advance(3600 * 1000);
    TASEMTFEData restarted = loaded();
    EXPECT_TRUE(restarted.Started);
    EXPECT_EQ(restarted.TipNumber, QStringLiteral("T-0815"));
    EXPECT_EQ(restarted.ExchangeDate, QStringLiteral("2026/12/01 08:00"));
    EXPECT_EQ(restarted.TipType, 1);
    // Two hours before and one hour after the last check make 3/24 = 0.125 day. The total already
    // includes the period still running, so it equals the on time here.
    EXPECT_NEAR(restarted.GetEmissionOnTime(), 3 * kHour, kTolerance);
    EXPECT_NEAR(restarted.GetTotalEmissionTime(), 3 * kHour, kTolerance);

    restarted.SetEmission(false);
    // Half an hour with emission off adds to the off time (0.5/24 day), while the total stays at
    // the three hours stored when emission stopped.
    testenv::clock().advance(30 * 60 * 1000);
    TASEMTFEData off = loaded();
    EXPECT_FALSE(off.Started);
    EXPECT_NEAR(off.GetTotalEmissionTime(), 3 * kHour, kTolerance);
    EXPECT_NEAR(off.GetEmissionOffTime(), 0.5 * kHour, kTolerance);

    // The next tip starts from nothing.
    off.TipNumber = QStringLiteral("T-0816");
    // The exchange clears the three hours and stores the new number itself; the two fresh loads
    // below would otherwise still find the old tip.
    off.RecordTipExchange();
    EXPECT_DOUBLE_EQ(loaded().GetTotalEmissionTime(), 0.0);
    EXPECT_EQ(loaded().TipNumber, QStringLiteral("T-0816"));
}

TEST_F(AsemTfeDataTest, WithoutStoredTimesTheOffTimeCountsFromLoading)
{
    TASEMTFEData d = loaded();
    EXPECT_FALSE(d.Started);
    EXPECT_EQ(d.TipType, -1);
    testenv::clock().advance(10 * 60 * 1000);
    // Ten minutes are a sixth of an hour. With no stored time to count from, the moment of loading
    // serves as the start.
    EXPECT_NEAR(d.GetEmissionOffTime(), kHour / 6.0, kTolerance);
}

TEST_F(AsemTfeDataTest, SetPointsAreSavedAndReadBack)
{
    TASEMTFEData d = loaded();
    d.TargetFilA = 2450;
    d.LimitExtV = 4800;
    QString why;
    ASSERT_TRUE(d.SaveParameters(&why)) << why.toStdString();
    const TASEMTFEData back = loaded();
    EXPECT_EQ(back.TargetFilA, 2450);
    EXPECT_EQ(back.LimitExtV, 4800);
    // This value was not set above, so 3000 is the default and has to survive a save and a load
    // unchanged.
    EXPECT_EQ(back.MakerExtV, 3000);
}

TEST_F(AsemTfeDataTest, AValueThatIsNoNumberRefusesTheFileNamingFileAndKey)
{
    struct Case {
        const char* file;
        const char* text;
        const char* key;
    };
    // The first two texts put a readable value ahead of the bad one. TARGET_FIL_A=2500 and
    // TFE_NUMBER=X must not reach the object although they are read before the error.
    const Case cases[] = {
        { "KYRZTFEData.INI", "[__PARAMETER]\r\nTARGET_FIL_A=2500\r\nLIMIT_FIL_A=lots\r\n", "LIMIT_FIL_A" },
        { "KYRZTFETime.INI", "[__TIME_INFOMATION]\r\nTFE_NUMBER=X\r\nTOTAL_TIME=1,5h\r\n", "TOTAL_TIME" },
        { "KYRZTFETime.INI", "[__TIME_INFOMATION]\r\nSTART_TIME=soon\r\n", "START_TIME" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The folder is emptied for each case; a bad file left by the case before could be refused
        // first and the message would name the wrong file.
        QDir(home_).removeRecursively();
        QDir().mkpath(home_);
        testenv::writeFile(QStringLiteral("AsemTfeData/") + QLatin1String(c.file), QByteArray(c.text));
        TASEMTFEData d;
        // Marker values that differ from those in the files, so a partial load shows up after the
        // refusal.
        d.TargetFilA = 2222;
        d.TipNumber = QStringLiteral("kept");
        try {
            d.Load(home_);
            ADD_FAILURE() << "the file was taken";
        } catch (const EColumnFileError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.file))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.key))) << e.Message().toStdString();
        }
        EXPECT_EQ(d.TargetFilA, 2222);
        EXPECT_EQ(d.TipNumber, QStringLiteral("kept"));
    }
}
