// The line format of the SEM tables: quoting, blanks, empty fields and
// numbers, written and read back.
#include <gtest/gtest.h>

#include "columns/sem/SemCsvLine.h"
#include "platform/base/Exceptions.h"

TEST(SemCsvLine, FieldsRoundTripThroughQuotingWhereTheyNeedIt)
{
    const QStringList fields { "plain", "Acc 500 V : IP # 1", "a,b", "say \"hi\"", "", "tab\there", "1E-6", "-0.5" };
    const QString line = semcsv::JoinLine(fields);
    // Blanks, commas, quotes and tabs bring quoting, and an inner quote is doubled; the empty
    // field stays bare between its two commas.
    EXPECT_EQ(line,
        "plain,\"Acc 500 V : IP # 1\",\"a,b\",\"say \"\"hi\"\"\",,\"tab\there\",1E-6,-0.5");
    EXPECT_EQ(semcsv::SplitLine(line), fields);
}

TEST(SemCsvLine, ReadingSkipsBlanksAndATrailingCommaAndSplitsUnquotedSpaces)
{
    struct Case {
        const char* line;
        QStringList fields;
    };
    // An empty field counts between commas but not after the last one: a,,b gives three fields,
    // a,b, gives two. A closing quote ends its field even with no comma behind it, so "a"b,c gives
    // a, b and c.
    const Case cases[] = {
        { "  a , b ,c", { "a", "b", "c" } },
        { "a,b,", { "a", "b" } },
        { "a,,b", { "a", "", "b" } },
        { "", {} },
        { "   ", {} },
        { "Acc 500 V,2", { "Acc", "500", "V", "2" } }, // edited by hand without quotes
        { "\"unclosed, quote", { "unclosed, quote" } },
        { "\"a\"b,c", { "a", "b", "c" } },
        { "x\r", { "x" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(semcsv::SplitLine(QString::fromLatin1(c.line)), c.fields) << c.line;
}

TEST(SemCsvLine, NumbersAreWrittenShortAndReadWithEitherSeparator)
{
    struct Case {
        double value;
        const char* text;
    };
    for (const Case c : { Case { 0.0, "0" }, Case { 8.0, "8" }, Case { 0.1, "0.1" }, Case { 1e-6, "1E-6" },
             Case { 6000.5, "6000.5" }, Case { -1.25, "-1.25" } }) {
        EXPECT_EQ(semcsv::Real(c.value), c.text);
        EXPECT_DOUBLE_EQ(semcsv::ToReal(semcsv::Real(c.value)), c.value);
    }
    // The comma is a decimal separator only within a field already split; SplitLine would cut an
    // unquoted 1,5 in two.
    EXPECT_DOUBLE_EQ(semcsv::ToReal("1,5"), 1.5);
    EXPECT_DOUBLE_EQ(semcsv::ToReal("2.5E+3"), 2500.0);
    EXPECT_EQ(semcsv::ToInt("-1"), -1);
    EXPECT_THROW((void)semcsv::ToReal("abc"), EConvertError);
    // A fraction is refused, not cut to 1.
    EXPECT_THROW((void)semcsv::ToInt("1.5"), EConvertError);
    // An empty field is an error, not a zero.
    EXPECT_THROW((void)semcsv::ToReal(""), EConvertError);
}
