#include <gtest/gtest.h>

#include <QFile>

#include "columns/tfe/TFEData.h"
#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/testing/TestEnv.h"

namespace
{
QString home()
{
    return testenv::root() + QStringLiteral("/Data");
}
QString timeFile()
{
    return JoinPath(home(), QStringLiteral("KYRTFETime.INI"));
}
constexpr double kSecond = 1.0 / 86400.0;
} // namespace

TEST(TFEData, WithoutFilesTheDefaultsHoldAndBothTimesAreNowWithoutWritingAnything)
{
    testenv::writeFile(QStringLiteral("Data/placeholder"), {});
    TTFEData d(home());
    d.Load();
    EXPECT_DOUBLE_EQ(d.MakerFilA, 2.4);
    EXPECT_DOUBLE_EQ(d.MakerSupV, 300.0);
    EXPECT_DOUBLE_EQ(d.TargetExtV, 3.2);
    EXPECT_DOUBLE_EQ(d.TargetAccV, 5.0);
    EXPECT_DOUBLE_EQ(d.TargetCL1, 0.0);
    EXPECT_DOUBLE_EQ(d.VacuumGood, 1.0e-6);
    EXPECT_DOUBLE_EQ(d.VacuumReady, 5.0e-7);
    EXPECT_NEAR(d.StartTime, TTFEData::NowNumber(), kSecond);
    EXPECT_NEAR(d.StopTime, TTFEData::NowNumber(), kSecond);
    EXPECT_DOUBLE_EQ(d.TotalTime, 0.0);
    EXPECT_FALSE(d.Started);
    EXPECT_FALSE(QFile::exists(timeFile()));
    EXPECT_FALSE(QFile::exists(JoinPath(home(), QStringLiteral("KYRTFEData.INI"))));
}

TEST(TFEData, ParametersAreSavedAndReadBack)
{
    testenv::writeFile(QStringLiteral("Data/placeholder"), {});
    TTFEData d(home());
    d.Load();
    d.TargetFilA = 2.405;
    d.TargetAccV = 15.0;
    d.SaveParameter();
    TTFEData again(home());
    again.Load();
    EXPECT_DOUBLE_EQ(again.TargetFilA, 2.405);
    EXPECT_DOUBLE_EQ(again.TargetAccV, 15.0);
    EXPECT_EQ(IniFile(JoinPath(home(), QStringLiteral("KYRTFEData.INI")))
                  .ReadString(QStringLiteral("__PARAMETER"), QStringLiteral("TARGET_ACC_V"), QString()),
        QStringLiteral("15"));
}

TEST(TFEData, AnOnPeriodAddsToTheTotalAndATipExchangeClearsIt)
{
    testenv::writeFile(QStringLiteral("Data/placeholder"), {});
    TTFEData d(home());
    d.Load();
    d.SetStarted(true);
    WaitWithMessages(3600 * 1000);
    EXPECT_NEAR(d.GetEmissionTime(), 1.0 / 24.0, kSecond);
    EXPECT_NEAR(d.GetTotalTime(), 1.0 / 24.0, kSecond);
    EXPECT_DOUBLE_EQ(d.GetOffTime(), 0.0);
    d.SetStarted(false);
    WaitWithMessages(1800 * 1000);
    EXPECT_DOUBLE_EQ(d.GetEmissionTime(), 0.0);
    EXPECT_NEAR(d.GetOffTime(), 0.5 / 24.0, kSecond);

    TTFEData reread(home());
    reread.Load();
    EXPECT_FALSE(reread.Started);
    EXPECT_NEAR(reread.TotalTime, 1.0 / 24.0, kSecond);

    d.TfeNumber = QStringLiteral("T-0042");
    d.TfeExchange = QStringLiteral("2026/12/13 15:00");
    d.RecordExchange();
    TTFEData fresh(home());
    fresh.Load();
    EXPECT_EQ(fresh.TfeNumber, QStringLiteral("T-0042"));
    EXPECT_EQ(fresh.TfeExchange, QStringLiteral("2026/12/13 15:00"));
    EXPECT_DOUBLE_EQ(fresh.TotalTime, 0.0);
    EXPECT_FALSE(fresh.Started);
}

TEST(TFEData, AValueThatIsNoNumberIsAConversionError)
{
    testenv::writeFile(QStringLiteral("Data/KYRTFEData.INI"), "[__PARAMETER]\r\nTARGET_ACC_V=fast\r\n");
    TTFEData d(home());
    EXPECT_THROW(d.Load(), EConvertError);
}
