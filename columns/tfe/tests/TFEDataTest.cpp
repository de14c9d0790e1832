/*
 * Checks how the source's settings and its on and off times survive in two INI files in the folder
 * "Data" of the test root. The usual pattern is to load a TTFEData, change it or let time pass,
 * and then load a second one over the same folder, which can know a value only from disk. Times
 * are numbers of days, so waits given in milliseconds are compared as fractions of a day.
 */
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
// One second in days, the tolerance for times: the clock is read at slightly different moments by
// the object and by the test.
constexpr double kSecond = 1.0 / 86400.0;
} // namespace

TEST(TFEData, WithoutFilesTheDefaultsHoldAndBothTimesAreNowWithoutWritingAnything)
{
    // This file only makes the folder exist; neither INI file is in it, so Load has nothing to
    // read.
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
    // The stored text is checked too: 15.0 is written as "15", without decimals.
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
    // 3600 * 1000 ms is one hour, 1/24 of a day. The running period already counts in both the
    // emission time and the total before it is stopped.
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
    // No save is called here, so stopping must itself have written the total. It is still one
    // hour: the half hour off is not added.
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

TEST(TFEData, AValueThatIsNoNumberRefusesItsFileNamingFileAndKeyAndTheValuesInUseStay)
{
    struct Case {
        const char* file;
        const char* text;
        const char* key;
    };
    // Each text puts a good value before the bad one. A load that assigned values as it read them
    // would leave 2.3 or "T-7" behind, which the checks after the catch would find.
    const Case cases[] = {
        { "KYRTFEData.INI", "[__PARAMETER]\r\nTARGET_FIL_A=2.3\r\nTARGET_ACC_V=fast\r\n", "TARGET_ACC_V" },
        { "KYRTFETime.INI", "[__TIME_INFOMATION]\r\nTFE_NUMBER=T-7\r\nTOTAL_TIME=1,5x\r\n", "TOTAL_TIME" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        testenv::writeFile(QStringLiteral("Data/placeholder"), {});
        TTFEData d(home());
        d.Load();
        // Neither 12.0 nor 3.0 is a default (5.0 and 0.0), so a reset to the defaults would show
        // as well.
        d.TargetAccV = 12.0;
        d.TotalTime = 3.0;
        testenv::writeFile(QStringLiteral("Data/") + QLatin1String(c.file), c.text);
        try {
            d.Load();
            ADD_FAILURE() << "loaded";
        } catch (const EConvertError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.file))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.key))) << e.Message().toStdString();
            // The one wording of a refused settings value, with the range.
            EXPECT_TRUE(e.Message().contains(QLatin1String("is outside its range (a number"))) << e.Message().toStdString();
        }
        EXPECT_DOUBLE_EQ(d.TargetAccV, 12.0);
        EXPECT_DOUBLE_EQ(d.TargetFilA, 2.4);
        EXPECT_DOUBLE_EQ(d.TotalTime, 3.0);
        EXPECT_TRUE(d.TfeNumber.isEmpty());
        // The first Load of the next case stands outside the try block, so the refused file must
        // be gone by then.
        QFile::remove(JoinPath(home(), QLatin1String(c.file)));
    }
}

TEST(TFEData, TwoDaysOnAddTwoToTheTotalAndAnExchangeKeepsTheStartTimeInTheFile)
{
    testenv::writeFile(QStringLiteral("Data/KYRTFETime.INI"), "[__TIME_INFOMATION]\r\nTOTAL_TIME=5\r\n");
    TTFEData d(home());
    d.Load();
    d.SetStarted(true);
    WaitWithMessages(2LL * 86400 * 1000);
    d.SetStarted(false);
    const auto stored = [](const char* key) {
        return IniFile(timeFile()).ReadString(QStringLiteral("__TIME_INFOMATION"), QLatin1String(key), QString());
    };
    // The file started with 5 days and the source ran for 2, so 7 are stored.
    EXPECT_NEAR(stored("TOTAL_TIME").toDouble(), 7.0, kSecond);
    const QString startInFile = stored("START_TIME");

    d.TfeNumber = QStringLiteral("T-0043");
    d.RecordExchange();
    EXPECT_EQ(stored("TOTAL_TIME"), QStringLiteral("0"));
    EXPECT_EQ(stored("START_TIME"), startInFile);
    EXPECT_DOUBLE_EQ(d.GetTotalTime(), 0.0);
}

TEST(TFEData, StoppingASourceThatIsNotStartedBooksNoTime)
{
    testenv::writeFile(QStringLiteral("Data/placeholder"), {});
    TTFEData d(home());
    d.Load();
    d.SetStarted(true);
    WaitWithMessages(3600 * 1000);
    d.SetStarted(false);
    const double total = d.TotalTime;
    const double stop = d.StopTime;
    // An hour passes while the source is off. Were the second stop booked like the first, both the
    // total and the stop time would move.
    WaitWithMessages(3600 * 1000);
    d.SetStarted(false);
    EXPECT_DOUBLE_EQ(d.TotalTime, total);
    EXPECT_DOUBLE_EQ(d.StopTime, stop);
    TTFEData reread(home());
    reread.Load();
    EXPECT_NEAR(reread.TotalTime, 1.0 / 24.0, kSecond);
}
