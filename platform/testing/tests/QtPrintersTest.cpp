// A failing comparison of Qt values names the values, not their bytes.
#include <gtest/gtest.h>

#include <QColor>
#include <QRect>
#include <QStringList>

TEST(QtPrinters, AFailingComparisonShowsQtValuesAsText)
{
    using ::testing::PrintToString;
    EXPECT_EQ(PrintToString(QStringLiteral("Gate Valve")), "\"Gate Valve\"");
    EXPECT_EQ(PrintToString(QStringList { QStringLiteral("a"), QStringLiteral("b") }), "{ \"a\", \"b\" }");
    EXPECT_EQ(PrintToString(QStringList()), "{}");
    // The count is of raw bytes: a, b, CR and LF make 4, though each control byte prints as a
    // three-character percent escape.
    EXPECT_EQ(PrintToString(QByteArray("ab\r\n")), "QByteArray(4 bytes: \"ab%0D%0A\")");
    EXPECT_EQ(PrintToString(QPoint(3, -4)), "QPoint(3, -4)");
    EXPECT_EQ(PrintToString(QSize(1024, 768)), "QSize(1024 x 768)");
    EXPECT_EQ(PrintToString(QRect(1, 2, 30, 40)), "QRect(1, 2 30 x 40)");
    // The alpha byte comes first: ff, then red 00, green 00 and blue ff.
    EXPECT_EQ(PrintToString(QColor(Qt::blue)), "QColor(#ff0000ff)");
}
