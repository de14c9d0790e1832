/*
 * Feeds small ini files to TMParam and TMLineInfo and compares both the values in memory and the
 * text left on disk. Loading works in both directions: keys that the file lacks are added with
 * their defaults, so several tests reopen the file after Load. Text that can't be read as a number
 * must surface as an EConvertError that names the entry and the file. The last test covers the
 * number formatter FixedText7 by itself.
 */
#include <array>

#include <gtest/gtest.h>

#include <QFile>

#include "measure/engine/MeasureParams.h"
#include "measure/engine/ParamText.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/testing/TestEnv.h"

TEST(MeasureParams, AnEmptyParameterFileGainsAllSeventeenKeysWithTheirDefaults)
{
    const QString path = testenv::writeFile("Data/Mpara.ini", "");
    TMParam p(path);
    p.Load();
    EXPECT_EQ(p.PixelSize, 1);
    EXPECT_EQ(p.ProjHeight, 50);
    EXPECT_EQ(p.FilterFreq, 0.1);
    EXPECT_EQ(p.ImageFile, "sokucho.tif");
    EXPECT_EQ(p.PeakDeviationCoefficient, 1);
    const QStringList keys = IniFile(path).ReadSection("ImageParameter");
    // QStringList equality is sensitive to order, so this pins the sequence in which the keys come
    // back and not just the set of names.
    const QStringList want { "edgeThreshold", "projWidth", "projHeight", "projStep", "filterFreq", "pixelSize",
        "imageFile", "rejectDistance", "EdgeDetectType", "SlopeRegion", "FittingLevelLow", "FittingLevelHigh",
        "EdgeDetectLevel", "ApproximateArea", "PeakRecognizeCount", "EdgeThresholdAutoLevel",
        "PeakDeviationCoefficient" };
    EXPECT_EQ(keys, want);

    // Loading again reads what was written and leaves the file as it is.
    const QByteArray first = testenv::readFile(path);
    p.Load();
    EXPECT_EQ(testenv::readFile(path), first);
}

TEST(MeasureParams, ParameterValuesReadTheirLeadingNumberAndEmptyValuesStayEmpty)
{
    const QString path = testenv::writeFile("Data/Mpara.ini",
        "[ImageParameter]\r\npixelSize=12.5um\r\nprojWidth=\r\nfilterFreq=\r\nprojHeight=2.000\r\nedgeThreshold=1.5E-"
        "3\r\n");
    TMParam p(path);
    p.Load();
    EXPECT_EQ(p.PixelSize, 12.5);
    // An empty value is not a missing key: the integer projWidth becomes 2147483647, the largest
    // 32-bit int, while the real filterFreq becomes 0.
    EXPECT_EQ(p.ProjWidth, 2147483647);
    EXPECT_EQ(p.FilterFreq, 0);
    EXPECT_EQ(p.ProjHeight, 2);
    // The text is 1.5E-3, yet the leading number ends before the E, so the exponent is dropped and
    // not applied.
    EXPECT_EQ(p.EdgeThreshold, 1.5);
    // The fallback "x" would come back if the key were gone; the empty string shows that Load kept
    // the entry and wrote no default over it.
    EXPECT_EQ(IniFile(path).ReadString("ImageParameter", "projWidth", "x"), "");

    // Trailing letters are treated differently here: 12.5um above loads as 12.5, but 1A must
    // throw.
    testenv::writeFile("Data/Mpara.ini", "[ImageParameter]\r\nprojStep=1A\r\n");
    try {
        p.Load();
        FAIL() << "a number part that is no number must be refused";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains("projStep")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("Mpara.ini")) << e.Message().toStdString();
    }
}

TEST(MeasureParams, ALineSetRoundTripsByteForByte)
{
    const QString path = testenv::root() + "/Data/LineInfo.ini";
    TMLineInfo info(path);
    for (int i = 0; i < 3; ++i) {
        // The values differ from line to line, so lines swapped or mixed up on reading would show:
        // P1.X is 0.5, 10.5, 20.5 and P2.Y is 40, 41, 42.
        auto line
            = std::make_unique<TStdSegment>(TDoublePoint { 10.0 * i + 0.5, 20.25 }, TDoublePoint { 30, 40.0 + i });
        line->ProjHeight = 60 + i;
        line->FilterFreq = std::array { 0.05, 0.1, 0.15 }[static_cast<size_t>(i)];
        line->EdgeThreshold = 0.5; // a real where whole numbers are usual
        line->MeasType = 2;
        // The list takes the line over here, so line must not be used afterwards.
        info.LineList->AddUnique(std::move(line));
    }
    ASSERT_TRUE(info.Save());
    const QByteArray saved = testenv::readFile(path);

    TMLineInfo again(path);
    again.Load();
    ASSERT_EQ(again.LineList->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const TStdSegment& a = *info.LineList->Items(i);
        const TStdSegment& b = *again.LineList->Items(i);
        EXPECT_EQ(a.Settings(), b.Settings()) << i;
        EXPECT_EQ(a.P1.X, b.P1.X); // a point between pixels reads back as written
        EXPECT_EQ(a.P1.Y, b.P1.Y);
        EXPECT_EQ(a.P2.Y, b.P2.Y);
    }
    // Saving what was just loaded must give the same bytes, which also catches a number that keeps
    // its value but changes its spelling.
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(testenv::readFile(path), saved);
    EXPECT_FALSE(QFile::exists(path + ".saving"));
}

TEST(MeasureParams, AnEmptyLineSetWritesOnlyItsCount)
{
    // The old section shows that Save replaces the whole file and doesn't merge into it: [Old]
    // must be gone from the bytes compared below.
    const QString path = testenv::writeFile("Data/LineInfo.ini", "[Old]\r\nStale=1\r\n");
    TMLineInfo info(path);
    ASSERT_TRUE(info.Save());
    EXPECT_EQ(testenv::readFile(path), QByteArray("[LineInfo]\r\nNumber=0\r\n"));
    info.Load();
    EXPECT_EQ(info.LineList->Count(), 0);
}

TEST(MeasureParams, ALineSetWithoutItsKeysGetsThemWrittenWithDefaults)
{
    // The count promises one line for which no key exists, so Load has to build it from defaults
    // instead of failing.
    const QString path = testenv::writeFile("Data/LineInfo.ini", "[LineInfo]\r\nNumber=1\r\n");
    TMLineInfo info(path);
    info.Load();
    ASSERT_EQ(info.LineList->Count(), 1);
    const TStdSegment& line = *info.LineList->Items(0);
    EXPECT_EQ(line.ProjHeight, 100);
    EXPECT_EQ(line.EdgeThreshold, 40);
    EXPECT_EQ(line.DownToUpWidth, 100);
    EXPECT_EQ(line.P1.X, 100);
    EXPECT_EQ(line.P2.Y, 200);
    IniFile ini(path);
    // Keys carry the index of their line as a suffix. The defaults must have reached the file, not
    // only the object.
    EXPECT_EQ(ini.ReadString("Condition", "ProjHeight0", ""), "100");
    EXPECT_EQ(ini.ReadString("Condition", "FilterFreq0", ""), "0.1");
    EXPECT_EQ(ini.ReadString("Line", "Edx0", ""), "200");
    // One line accounts for 27 keys in this section; a setting added to or removed from the saved
    // format changes this number.
    EXPECT_EQ(ini.ReadSection("Condition").size(), 27);
}

TEST(MeasureParams, ALineSetWithABadCountOrValueIsRefusedWithItsPlace)
{
    struct Case {
        const char* content;
        const char* mentions;
    };
    // The count fails once for its size and once for not being a number. ProjWidth0 accepts whole
    // numbers only, so 1.5 is refused, and an empty Stx0 is an error here although TMParam accepts
    // empty values.
    const Case cases[] = {
        { "[LineInfo]\r\nNumber=10001\r\n", "10001" },
        { "[LineInfo]\r\nNumber=lots\r\n", "lots" },
        { "[LineInfo]\r\nNumber=1\r\n[Condition]\r\nProjWidth0=1.5\r\n", "ProjWidth0" },
        { "[LineInfo]\r\nNumber=1\r\n[Condition]\r\nFilterFreq0=abc\r\n", "FilterFreq0" },
        { "[LineInfo]\r\nNumber=1\r\n[Line]\r\nStx0=\r\n", "Stx0" },
    };
    for (const Case& c : cases) {
        const QString path = testenv::writeFile("Data/LineInfo.ini", c.content);
        TMLineInfo info(path);
        try {
            info.Load();
            ADD_FAILURE() << c.content;
        } catch (const EConvertError& e) {
            EXPECT_TRUE(e.Message().contains(c.mentions)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("LineInfo.ini")) << e.Message().toStdString();
        }
        // In the last three cases the count was valid and the failure came while reading a line,
        // so this shows that no half-read line stays behind.
        EXPECT_EQ(info.LineList->Count(), 0);
    }
}

TEST(MeasureParams, FixedTextKeepsSevenDigitsAndThreeDecimals)
{
    // The value is rounded to seven significant digits first and then written with three decimals:
    // 12345.6789 becomes 12345.68 and is printed as 12345.680. A result that rounds to zero loses
    // its minus sign, and 12345678, with eight digits before the point, switches to the exponent
    // form.
    const std::pair<double, const char*> cases[] = {
        { 2, "2.000" },
        { 0.0015, "0.002" },
        { -1.25, "-1.250" },
        { 1234.5678, "1234.568" },
        { 12345.6789, "12345.680" },
        { 1234567.8, "1234568.000" },
        { -0.0001, "0.000" },
        { 12345678, "1.234568E7" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FixedText7(value), text) << value;
}
