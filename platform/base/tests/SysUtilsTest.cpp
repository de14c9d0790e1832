/*
 * Pins down the number, text and date conversions of SysUtils with tables of inputs and exact
 * expected results. Each test stands alone and shares no state with the others; a table is walked
 * in a loop, and the failing input is printed with the mismatch. The formatters are compared
 * character by character, so padding, signs and rounding all count. The ...Def parsers are given a
 * fallback that no valid row yields, which makes a refused text plain to see.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "platform/base/SysUtils.h"

// An exact half goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. The text formatters
// below round a half away from zero instead, so the two must not be swapped.
TEST(Round, HalvesGoToTheEvenNeighbour)
{
    const std::pair<double, int64_t> cases[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2}, {2.4999, 2}, {2.5001, 3}, {-0.4, 0},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Round(in), out) << in;
}

TEST(Format, ProducesTheClassLibraryTexts)
{
    // An initializer_list does not own its elements. They live as long as `cases` because the
    // table is initialised in place; a Case copied out of this scope would point at dead
    // arguments.
    struct Case {
        const char* format;
        std::initializer_list<FormatArg> args;
        const char* expected;
    };
    // Precision on %d counts digits without the sign, so -7 with "%.3d" is "-007". %f without a
    // precision gives two decimals, and a value that rounds to zero loses its minus. "%1:s" picks
    // an argument by its index from 0, and "*" takes the width from the argument before the value.
    const Case cases[] = {
        {"%d", {42}, "42"},
        {"%5d|", {42}, "   42|"},
        {"%-5d|", {42}, "42   |"},
        {"%3d:%0.2d", {7, 5}, "  7:05"},
        {"%.3d", {-7}, "-007"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%f", {1.0}, "1.00"},
        {"%5.1f %%", {12.34}, " 12.3 %"},
        {"%9.3f", {-1.5}, "   -1.500"},
        {"%-.2f", {2.675}, "2.67"},   // 2.675 is stored as 2.67499...
        {"%.2f", {0.125}, "0.13"},    // an exact half rounds away from zero
        {"%.0f", {2.5}, "3"},
        {"%.1f", {-0.04}, "0.0"},
        {"%6.2fum", {3.14159}, "  3.14um"},
        {"%-7.2f|", {1.5}, "1.50   |"},
        {"%5.2fV", {0.0}, " 0.00V"},
        {"%.2f", {99.999}, "100.00"},  // the carry makes a new leading digit
        {"%n", {-1234.5}, "-1,234.50"},
        {"%.0f", {1e25}, "10000000000000000900000000"},  // eighteen digits, as the platform
        {"%1.3e", {0.00012}, "1.200E-004"},
        {"%3.1e", {1.5e-5}, "1.5E-005"},
        {"%.2e", {123456.0}, "1.23E+005"},
        {"%.1e", {9.96}, "1.0E+001"},
        {"%.1e", {0.0}, "0.0E+000"},
        {"%g", {0.1}, "0.1"},
        {"%g", {1e-10}, "1E-10"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%s=%s", {"a", QString("b")}, "a=b"},
        {"%-4s|%4s|", {"ab", "cd"}, "ab  |  cd|"},
        {"%.2s", {"abcdef"}, "ab"},
        {"%1:s %0:s", {"x", "y"}, "y x"},
        {"%*d", {4, 7}, "   7"},
        {"L %d;T %d;", {10, 20}, "L 10;T 20;"},
        {"(%d,%d)(%d,%d)", {1, -2, 3, 4}, "(1,-2)(3,4)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.format, c.args), QString::fromUtf8(c.expected)) << c.format;
}

// Covers an argument of the wrong type in both directions, too few arguments, an unknown letter
// and a lone "%" at the end. Each throws and yields no partial text.
TEST(Format, RefusesBadFormatsAndArguments)
{
    EXPECT_THROW((void)Format("%d", {1.5}), EConvertError);
    EXPECT_THROW((void)Format("%s", {3}), EConvertError);
    EXPECT_THROW((void)Format("%d %d", {3}), EConvertError);
    EXPECT_THROW((void)Format("%q", {3}), EConvertError);
    EXPECT_THROW((void)Format("50%", {}), EConvertError);
}

TEST(FloatToStr, GivesTheShortestFifteenDigitForm)
{
    // The rows sit on both sides of the switch to exponent form: 0.0001 stays plain and 1e-5 does
    // not, fifteen digits stay plain and 1e15 does not. 0.1 + 0.2 is slightly more than 0.3, and
    // the excess vanishes at fifteen digits.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},       {1.0, "1"},          {-2.5, "-2.5"},         {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},        {1e-5, "1E-5"},         {0.0001, "0.0001"},
        {123456789012345.0, "123456789012345"}, {1e15, "1E15"},         {1e20, "1E20"},
        {1234.5, "1234.5"}, {0.1 + 0.2, "0.3"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FloatToStr(in), QString::fromLatin1(out)) << out;
}

TEST(FormatFloat, FollowsPictures)
{
    struct Case {
        const char* format;
        double value;
        const char* expected;
    };
    // "0" forces a digit and "#" drops it when it is not needed, so "#" turns 0.0 into an empty
    // text. Semicolons part the pictures for positive, negative and zero values; the negative one
    // brings its own sign, here the brackets.
    const Case cases[] = {
        {"0.00", 3.14159, "3.14"},      {"0.00", -3.14159, "-3.14"},    {"0.##", 1.0, "1"},
        {"0.##", 1.5, "1.5"},           {"#,##0.0", 1234567.25, "1,234,567.3"},
        {"000", 7, "007"},              {"#", 0.0, ""},                 {"0", 2.5, "3"},
        {"0.000E+00", 12345.0, "1.235E+04"}, {"0.0E-0", 0.00012, "1.2E-4"},
        {"0.0 'um'", 12.34, "12.3 um"}, {"0.0;(0.0)", -5.0, "(5.0)"},  {"0.0;(0.0);zero", 0.0, "zero"},
        {"0.00", -0.001, "0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(c.format, c.value), QString::fromUtf8(c.expected)) << c.format;
}

TEST(FormatDateTime, WritesThePictureTokens)
{
    // Month 3 and minute 5 differ, so a mix-up of the two shows. The single digits show whether a
    // token pads with zeros.
    const QDateTime t(QDate(2026, 3, 7), QTime(14, 5, 9, 42));
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", t), "2026-03-07 14:05:09");
    EXPECT_EQ(FormatDateTime("yyyymmdd_hhnnss", t), "20260307_140509");
    EXPECT_EQ(FormatDateTime("hh:mm", t), "14:05");  // mm after an hour is minutes
    EXPECT_EQ(FormatDateTime("yy/m/d", t), "26/3/7");
    EXPECT_EQ(FormatDateTime("dddd mmm", t), "Saturday Mar");
    // The am/pm token turns "h" into the twelve-hour clock, so 14 becomes 2.
    EXPECT_EQ(FormatDateTime("h:nn am/pm", t), "2:05 pm");
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", t), "14:05:09.042");
    EXPECT_EQ(FormatDateTime("\"Log\" yyyy", t), "Log 2026");
}

TEST(StrToIntDef, ReadsDecimalAndHexadecimalText)
{
    // Hexadecimal may fill all 32 bits, so "$FFFFFFFF" is -1, while a decimal past the range falls
    // back. The lowest int is written as a subtraction because 2147483648 does not fit an int
    // before the minus is applied.
    const std::pair<const char*, int> cases[] = {
        {"42", 42},   {" -7 ", -7},  {"+5", 5},     {"$1F", 31},   {"0x10", 16}, {"$FFFFFFFF", -1},
        {"", -99},    {"abc", -99},  {"12abc", -99}, {"1.5", -99}, {"-", -99},   {"99999999999", -99},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StrToIntDef(in, -99), out) << in;
    EXPECT_THROW((void)StrToInt("x"), EConvertError);
}

TEST(StrToFloatDef, AcceptsPointAndComma)
{
    // A comma serves as the decimal sign, not as a thousands separator, so "1,000.5" with both
    // signs is refused.
    const std::pair<const char*, double> cases[] = {
        {"1.5", 1.5}, {"1,5", 1.5}, {" -2.25 ", -2.25}, {"1e3", 1000.0}, {"1.2E-4", 1.2e-4},
        {".5", 0.5},  {"", -1.0},   {"1.2.3", -1.0},    {"abc", -1.0},   {"1,000.5", -1.0}, {"nan", -1.0},
    };
    for (const auto& [in, out] : cases)
        EXPECT_DOUBLE_EQ(StrToFloatDef(in, -1.0), out) << in;
    EXPECT_THROW((void)StrToFloat("-"), EConvertError);
}

TEST(DecodeText, AcceptsBytesThatAreNotUtf8)
{
    EXPECT_EQ(DecodeText("caf\xc3\xa9"), QString::fromUtf8("café"));
    // A lone 0xE9 is not valid UTF-8, so the bytes are read as Latin-1 and give the same word as
    // above.
    EXPECT_EQ(DecodeText("caf\xe9"), QString::fromLatin1("caf\xe9"));
}
