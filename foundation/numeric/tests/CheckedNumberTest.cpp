// The checked conversion of typed numbers bound for the instrument.
#include <gtest/gtest.h>

#include <limits>

#include "foundation/numeric/CheckedNumber.h"
#include "platform/base/Exceptions.h"

TEST(CheckedNumber, ANumberThatIsOrBecomesNotFiniteIsAConversionError)
{
    struct C {
        const char* text;
        double scale;
        bool ok;
        double value;
    };
    // Rows fail at different stages: 1e309 is past a double already, -1e308 is a finite double
    // that overflows once multiplied by 1000, and 4e38 is finite but above the largest Single,
    // about 3.4e38. Comma and point both serve as decimal separator, and surrounding blanks are
    // ignored, but blanks alone are no number.
    const C cases[] = {
        { "1e38", 1000.0, false, 0 },  // mm as thousandths: no Single holds it
        { "1e38", 1.0, true, 1e38 },
        { "4e38", 1.0, false, 0 },
        { "-1e308", 1000.0, false, 0 },
        { "-1e308", 1.0, false, 0 },
        { "1e309", 1.0, false, 0 },
        { "inf", 1.0, false, 0 },
        { "-INF", 1.0, false, 0 },
        { "nan", 1.0, false, 0 },
        { "NaN", 1000.0, false, 0 },
        { "1,5", 1000.0, true, 1500.0 },
        { "1.5", 1000.0, true, 1500.0 },
        { "", 1.0, false, 0 },
        { "   ", 1.0, false, 0 },
        { "  7 ", 1000.0, true, 7000.0 },
        { "-0.001", 1000.0, true, -1.0 },
        { "1..2", 1.0, false, 0 },
        { "12a", 1.0, false, 0 },
    };
    for (const C& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" x" + std::to_string(c.scale));
        // No row expects -99, so finding it afterwards proves that a refused text left the output
        // alone.
        double v = -99.0;
        EXPECT_EQ(TryStrToCheckedFloat(QLatin1String(c.text), v, c.scale), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
            // The throwing form runs on the same row, so the two forms cannot drift apart in what
            // they accept.
            EXPECT_DOUBLE_EQ(StrToCheckedFloat(QLatin1String(c.text), c.scale), c.value);
        } else {
            EXPECT_EQ(v, -99.0);  // left as it was
            EXPECT_THROW((void)StrToCheckedFloat(QLatin1String(c.text), c.scale), EConvertError);
        }
    }
}

TEST(CheckedNumber, ALimitNarrowerThanASingleBoundsTheScaledValue)
{
    double v = 0.0;
    // The limit is inclusive and applies after scaling: 2147483.647 * 1000 just meets it, and
    // 2147483.648 is one past it.
    EXPECT_TRUE(TryStrToCheckedFloat(QStringLiteral("2147483.647"), v, 1000.0, 2147483647.0));
    EXPECT_FALSE(TryStrToCheckedFloat(QStringLiteral("2147483.648"), v, 1000.0, 2147483647.0));
}

TEST(CheckedNumber, TheDefaultFormFallsBackForANumberPastItsLimitAsForText)
{
    EXPECT_EQ(StrToCheckedFloatDef(QStringLiteral("2,5"), -1.0), 2.5);
    EXPECT_EQ(StrToCheckedFloatDef(QStringLiteral("1e39"), -1.0), -1.0);
    EXPECT_EQ(StrToCheckedFloatDef(QStringLiteral("x"), -1.0), -1.0);
    // 1e6 would fit a Single; it falls back only because of the explicit limit of 1e5.
    EXPECT_EQ(StrToCheckedFloatDef(QStringLiteral("1e6"), -1.0, 1.0, 1e5), -1.0);
    EXPECT_EQ(StrToCheckedFloatDef(QStringLiteral("3"), -1.0, 1000.0), 3000.0);
}

TEST(CheckedNumber, AFieldValueIsTakenWithinItsRangeAndRefusedWithFieldTextAndRange)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Both range ends are allowed, as 23 in 0 to 23 shows. 2.5 lies within 1 to 99 and is refused
    // only because a whole number is asked for. An infinite upper end means no upper limit, and
    // the message then says "of 0.375 or more" instead of naming a range. The value in a refused
    // row is not compared.
    const struct {
        const char* text;
        double lo, hi;
        bool whole;
        const char* message; // nullptr: taken
        double value;
    } cases[] = {
        { "7", 0, 23, true, nullptr, 7 },
        { " 23 ", 0, 23, true, nullptr, 23 },
        { "-5", 0, 23, true, "F: '-5' is not a whole number from 0 to 23.", 0 },
        { "2.5", 1, 99, true, "F: '2.5' is not a whole number from 1 to 99.", 0 },
        { "abc", 1, 99, true, "F: 'abc' is not a whole number from 1 to 99.", 0 },
        { "", 1, 99, true, "F: '' is not a whole number from 1 to 99.", 0 },
        { "-0.5", -1000, 1000, false, nullptr, -0.5 },
        { "1e308", -1000, 1000, false, "F: '1e308' is not a number from -1000 to 1000.", 0 },
        { "nan", -1000, 1000, false, "F: 'nan' is not a number from -1000 to 1000.", 0 },
        { "1000.5", -1000, 1000, false, "F: '1000.5' is not a number from -1000 to 1000.", 0 },
        { "1e30", 0.375, kInf, false, nullptr, 1e30 },
        { "0.2", 0.375, kInf, false, "F: '0.2' is not a number of 0.375 or more.", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double value = -99;
        QString message;
        const bool taken = TryFieldValue(QStringLiteral("F"), QLatin1String(c.text), c.lo, c.hi, value, message, c.whole);
        EXPECT_EQ(taken, c.message == nullptr);
        if (taken)
            EXPECT_DOUBLE_EQ(value, c.value);
        else
            EXPECT_EQ(message, QLatin1String(c.message));
    }
}
