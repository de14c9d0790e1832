/*
 * Checks the auto-focus record apart from its window: loading and saving the INI file, the limits
 * of the editors, the reduced area taken from a picture and the choice of the interval. The file
 * tests share a fixture that sends the home path to a Data folder under the test root; they write
 * or save a file there, load it and look at both the record and the stored text. The remaining
 * tests work on records in memory. Two sets of limits are in play: the editors clamp a value to
 * the nearest limit, while loading refuses it and takes the default.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/testing/TestEnv.h"
#include "foundation/config/HomePath.h"
#include "screens/autofocus/AutoFocusParams.h"

namespace
{
class AutoFocusFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = QDir(testenv::root()).filePath(QStringLiteral("Data"));
        QDir().mkpath(home);
        SetScreensHomePathProvider([h = home] { return h; });
    }
    void TearDown() override { SetScreensHomePathProvider({}); }
    [[nodiscard]] QString path(const char* name) const { return QDir(home).filePath(QLatin1String(name)); }
    [[nodiscard]] QString value(const char* file, const char* key) const
    {
        // The marker text tells a missing key from one that is there with an empty value.
        return IniFile(path(file)).ReadString(QStringLiteral("AutoFocus"), QLatin1String(key), QStringLiteral("<none>"));
    }
    QString home;
};
} // namespace

TEST_F(AutoFocusFile, ANewInstallationGetsEveryKeyWithTheDefaultsOfItsBeam)
{
    // The expected values are texts, so the way numbers are written is checked too: a range of 2.0
    // has to appear as "2".
    struct Case {
        const char* file;
        int beam;
        const char* step;
        const char* range;
        const char* interval;
        const char* olDelay;
        const char* accum;
        const char* mode;
    };
    for (const Case& c : { Case { "AutoFocus2.ini", kAutoFocusIon, "0.1", "2", "400", "200", "16", "1" },
             Case { "AutoFocus2SEM.ini", kAutoFocusSem, "0.002", "0.4", "200", "50", "10", "0" } }) {
        const TAutoFocusParams p = LoadAutoFocusFile(QLatin1String(c.file), c.beam);
        EXPECT_EQ(p, DefaultAutoFocusParams(c.beam)) << c.file;
        // No save has been called, so the load itself wrote these keys: the 18 that saving writes,
        // plus AllowFrameAvg.
        EXPECT_EQ(IniFile(path(c.file)).ReadSection(QStringLiteral("AutoFocus")).size(), 19) << c.file;
        EXPECT_EQ(value(c.file, "SearchStep"), QLatin1String(c.step));
        EXPECT_EQ(value(c.file, "SearchRange"), QLatin1String(c.range));
        EXPECT_EQ(value(c.file, "SearchInterval"), QLatin1String(c.interval));
        EXPECT_EQ(value(c.file, "OLdelay"), QLatin1String(c.olDelay));
        EXPECT_EQ(value(c.file, "FrameAccumTimes"), QLatin1String(c.accum));
        EXPECT_EQ(value(c.file, "MovingAvgMode"), QLatin1String(c.mode));
        EXPECT_EQ(value(c.file, "Speed"), QStringLiteral("1"));
        EXPECT_EQ(value(c.file, "ReduceX"), QStringLiteral("-150"));
        EXPECT_EQ(value(c.file, "AllowFrameAvg"), QStringLiteral("0"));
    }
}

TEST_F(AutoFocusFile, SavingWritesEighteenKeysAndKeepsAllowFrameAvgOut)
{
    TAutoFocusParams p = DefaultAutoFocusParams(kAutoFocusIon);
    // A value other than the default, set to show that the record's flag does not reach the file
    // even when it was changed.
    p.AllowFrameAvg = 99999;
    ASSERT_TRUE(SaveAutoFocusFile(QStringLiteral("AutoFocus2.ini"), p));
    const QStringList keys = IniFile(path("AutoFocus2.ini")).ReadSection(QStringLiteral("AutoFocus"));
    EXPECT_EQ(keys.size(), 18);
    EXPECT_FALSE(keys.contains(QStringLiteral("AllowFrameAvg"), Qt::CaseInsensitive));
}

TEST_F(AutoFocusFile, SpeedIsStoredAsItsNumberAndHeldAsItsIndex)
{
    testenv::writeFile(QStringLiteral("Data/AutoFocus2.ini"), "[AutoFocus]\r\nSpeed=3\r\nAllowFrameAvg=99999\r\n");
    TAutoFocusParams p = LoadAutoFocusFile(QStringLiteral("AutoFocus2.ini"), kAutoFocusIon);
    // The file counts speeds from 1 and the record from 0, so 3 is read as 2, and index 4 is
    // written as 5 below.
    EXPECT_EQ(p.Speed, 2);
    EXPECT_EQ(p.AllowFrameAvg, 99999);
    p.Speed = 4;
    ASSERT_TRUE(SaveAutoFocusFile(QStringLiteral("AutoFocus2.ini"), p));
    EXPECT_EQ(value("AutoFocus2.ini", "Speed"), QStringLiteral("5"));
    // Saving updates the existing file: a key it does not write keeps its text.
    EXPECT_EQ(value("AutoFocus2.ini", "AllowFrameAvg"), QStringLiteral("99999"));
}

// A value the program cannot run with is refused, never bent into range:
// its key reads as the default, the operator's text stays in the file, and
// one message names each refused key with its value and range.
TEST_F(AutoFocusFile, ValuesThatAreNoNumbersOrOutOfRangeAreRefusedWithAMessageAndKeptInTheFile)
{
    // Three kinds of input are mixed here. "fast", "12x" and the empty ReduceW are no numbers;
    // -0.5, 31, -99999 and -7 are numbers outside their ranges; "0,5", 7 and 250 are accepted.
    testenv::writeFile(QStringLiteral("Data/AutoFocus2SEM.ini"),
        "[AutoFocus]\r\nSearchStep=fast\r\nOLdelay=12x\r\nReduceW=\r\nSearchRange=0,5\r\nReduce=7\r\n"
        "MovingAvgWeight=-0.5\r\nFrameAccumTimes=31\r\nReduceX=-99999\r\nSpeed=-7\r\nSearchInterval=250\r\n");
    // Emptied first, so that the count of one below belongs to this load alone.
    testenv::dialogs().clear();
    const TAutoFocusParams p = LoadAutoFocusFile(QStringLiteral("AutoFocus2SEM.ini"), kAutoFocusSem);
    const TAutoFocusParams d = DefaultAutoFocusParams(kAutoFocusSem);
    EXPECT_DOUBLE_EQ(p.SearchStep, d.SearchStep);
    EXPECT_EQ(p.OLdelay, d.OLdelay);
    EXPECT_EQ(p.ReduceW, d.ReduceW);
    EXPECT_DOUBLE_EQ(p.MovingAvgWeight, d.MovingAvgWeight);
    EXPECT_EQ(p.FrameAccumTimes, d.FrameAccumTimes);
    EXPECT_EQ(p.ReduceX, d.ReduceX);
    EXPECT_EQ(p.Speed, d.Speed);
    EXPECT_DOUBLE_EQ(p.SearchRange, 0.5); // a comma reads as the decimal separator
    EXPECT_EQ(p.Reduce, 1); // any non-zero number is true
    EXPECT_EQ(p.SearchInterval, 250);
    EXPECT_EQ(value("AutoFocus2SEM.ini", "SearchStep"), QStringLiteral("fast"));
    EXPECT_EQ(value("AutoFocus2SEM.ini", "ReduceX"), QStringLiteral("-99999"));

    const QStringList texts = testenv::dialogs().texts();
    // All refused keys share a single message, so the operator has one dialog to close, not one
    // for each key.
    ASSERT_EQ(texts.size(), 1);
    const QString& t = texts.front();
    EXPECT_TRUE(t.contains(QStringLiteral("AutoFocus2SEM.ini")));
    // The range of ReduceX for loading, -2047 to 2040, is wider than the -500 to 499 the editor
    // clamps to. An area read from a large picture would otherwise be refused at the next load.
    for (const char* named : { "key SearchStep: \"fast\" is outside its range (a number from 0.001 to 100)",
             "key OLdelay: \"12x\" is outside its range (a whole number from 0 to 5000)",
             "key MovingAvgWeight: \"-0.5\" is outside its range (a number from 0 to 1)",
             "key FrameAccumTimes: \"31\" is outside its range (a whole number from 1 to 30)",
             "key ReduceX: \"-99999\" is outside its range (a whole number from -2047 to 2040)",
             "key Speed: \"-7\" is outside its range (a whole number from 1 to 5)" })
        EXPECT_TRUE(t.contains(QLatin1String(named))) << named << "\n" << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("SearchRange")));
}

// The reduced area "Read" takes from a whole 1024-pixel picture lies beyond
// the boxes' limits; it is saved and read back as it was, and no message.
TEST_F(AutoFocusFile, TheReducedAreaReadFromThePictureComesBackAfterARestart)
{
    TAutoFocusParams p = DefaultAutoFocusParams(kAutoFocusIon);
    // In a picture 1024 wide the area is held to -511 to 511. Both ends count, so the width is 511
    // + 511 + 1 = 1023.
    ReadReducedArea(p, 1024, -600, -600, 600, 600);
    ASSERT_EQ(p.ReduceX, -511);
    ASSERT_EQ(p.ReduceW, 1023);
    ASSERT_TRUE(SaveAutoFocusFile(QStringLiteral("AutoFocus2.ini"), p));
    testenv::dialogs().clear();
    // Loading into a new record stands for the restart. Had the editors' limits been used, -511
    // would have come back as -500 and 1023 as 1000.
    const TAutoFocusParams back = LoadAutoFocusFile(QStringLiteral("AutoFocus2.ini"), kAutoFocusIon);
    EXPECT_EQ(back.ReduceX, -511);
    EXPECT_EQ(back.ReduceY, -511);
    EXPECT_EQ(back.ReduceW, 1023);
    EXPECT_EQ(back.ReduceH, 1023);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST(AutoFocusLimits, ValuesOutsideTheLimitsTurnIntoTheNearestLimit)
{
    struct Case {
        TAutoFocusField field;
        double entered;
        double stored;
    };
    // Most fields are tried on one side of their range only. The last case shows the rounding of
    // whole-number fields: 12.5 is stored as 12, so a half does not go up here.
    for (const Case& c : { Case { TAutoFocusField::SearchStep, 0.0005, 0.001 },
             Case { TAutoFocusField::SearchStep, 150, 100 }, Case { TAutoFocusField::SearchRange, 0.001, 0.01 },
             Case { TAutoFocusField::FrameAccumTimes, 40, 30 }, Case { TAutoFocusField::FrameAccumTimes, 0, 1 },
             Case { TAutoFocusField::MovingAvgWeight, 1.5, 1 }, Case { TAutoFocusField::ReduceX, -900, -500 },
             Case { TAutoFocusField::ReduceY, 600, 499 }, Case { TAutoFocusField::ReduceW, 1200, 1000 },
             Case { TAutoFocusField::OLdelay, 6000, 5000 }, Case { TAutoFocusField::SearchInterval, 0, 1 },
             Case { TAutoFocusField::SearchIntervalAvg, 12.5, 12 } }) {
        TAutoFocusParams p;
        // The returned value is checked as well as the field, because a caller can show it in the
        // box in place of what was entered.
        EXPECT_DOUBLE_EQ(SetAutoFocusValue(p, c.field, c.entered), c.stored) << static_cast<int>(c.field);
        EXPECT_DOUBLE_EQ(GetAutoFocusValue(p, c.field), c.stored) << static_cast<int>(c.field);
    }
}

TEST(AutoFocusRead, TheReducedAreaStaysInsideThePictureOfTheScanControl)
{
    TAutoFocusParams p;
    // Corners beyond the picture on all four sides are cut back to its edges, which gives the
    // largest area possible at this width.
    ReadReducedArea(p, 1024, -600, -600, 700, 700);
    EXPECT_EQ(p.ReduceX, -511);
    EXPECT_EQ(p.ReduceY, -511);
    EXPECT_EQ(p.ReduceW, 1023);
    EXPECT_EQ(p.ReduceH, 1023);

    // The columns 600 to 602 lie right of the picture. The area becomes 8 wide and its left edge
    // moves to 504, so that its last column, 504 + 8 - 1 = 511, is still inside.
    ReadReducedArea(p, 1024, 600, 10, 602, 12);
    EXPECT_EQ(p.ReduceX, 504);
    EXPECT_EQ(p.ReduceW, 8); // 3 wide, raised to the least size
    EXPECT_EQ(p.ReduceH, 8);
}

TEST(AutoFocusRecord, TheIntervalFollowsTheMode)
{
    TAutoFocusParams p;
    // The two intervals differ, so a wrong choice of mode cannot pass unnoticed.
    p.SearchInterval = 400;
    p.SearchIntervalAvg = 10;
    p.MovingAvgMode = 1;
    EXPECT_EQ(p.Interval(), 400);
    p.MovingAvgMode = 0;
    EXPECT_EQ(p.Interval(), 10);
}
