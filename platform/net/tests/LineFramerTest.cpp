// Lines cut from a peer's byte stream: the other line end dropped, a part
// line kept for the next bytes, an over-long line refused and skipped to its end.
#include <gtest/gtest.h>

#include <QStringList>

#include "platform/net/LineFramer.h"

namespace
{
QStringList cut(LineFramer& f, const QByteArray& bytes)
{
    QStringList out;
    for (const LineFramer::Piece& p : f.Feed(bytes))
        out << (p.tooLong ? QStringLiteral("!") : QString()) + QString::fromLatin1(p.line);
    return out;
}
} // namespace

TEST(LineFramer, CutsLinesDropsTheOtherLineEndAndKeepsAPartLine)
{
    struct C {
        const char* bytes;
        QStringList lines;
        const char* rest;
    };
    const C cases[] = {
        { "ab\ncd\n", { "ab", "cd" }, "" },
        { "ab\r\ncd", { "ab" }, "cd" },
        { "\n\n", { "", "" }, "" },
        { "a\rb", {}, "ab" },
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.bytes);
        LineFramer f('\n', '\r');
        EXPECT_EQ(cut(f, QByteArray(c.bytes)), c.lines);
        EXPECT_EQ(f.TakeFragment(), QByteArray(c.rest));
        EXPECT_TRUE(f.TakeFragment().isEmpty());
    }
}

TEST(LineFramer, ALineOverTheBoundIsRefusedOnceAndTheNextLineIsRead)
{
    LineFramer f('\r', '\n', 8);
    EXPECT_EQ(cut(f, "12345678"), QStringList{});  // at the bound: still a line
    EXPECT_EQ(cut(f, "\r"), QStringList{ QStringLiteral("12345678") });
    EXPECT_EQ(cut(f, "123456789abc"), QStringList{ QStringLiteral("!12345678") });
    EXPECT_TRUE(f.Skipping());
    EXPECT_EQ(cut(f, QByteArray(100000, 'x')), QStringList{});
    EXPECT_EQ(cut(f, "yy\rok\r"), QStringList{ QStringLiteral("ok") });
    EXPECT_FALSE(f.Skipping());
}

TEST(LineFramer, TakingTheFragmentBeforeARequestEndsTheSkippingOfARefusedLine)
{
    // A reply over the bound with no line end, then the reader's drain
    // before its next request: that request's answer is read whole.
    LineFramer f('\n', '\r', 16);
    EXPECT_EQ(cut(f, QByteArray(20, 'x')), QStringList{ QStringLiteral("!") + QString(16, QLatin1Char('x')) });
    ASSERT_TRUE(f.Skipping());
    EXPECT_TRUE(f.TakeFragment().isEmpty());
    EXPECT_FALSE(f.Skipping());
    EXPECT_EQ(cut(f, "OK HAND? 1\n"), QStringList{ QStringLiteral("OK HAND? 1") });
}
