/*
 * Checks the text layer of the CAD session on plain byte arrays, with no socket or window.
 * Received bytes pass through two stages: complete lines are taken off a buffer, then one line is
 * cut into upper-cased tokens whose first word is looked up in a command table. The two dialects
 * differ in their separators, line ends and tables, so most calls name the dialect. Tokens are
 * written into slots the caller owns, and the returned count alone says which of them belong to
 * the line.
 */
#include <gtest/gtest.h>

#include <random>

#include <QStringList>

#include "linkage/cad/ExtSessionText.h"

namespace extsessiontexttest
{

using extsession::Dialect;

// Copies only the first n slots, as those behind them need not belong to this line. Latin-1 turns
// each byte into exactly one character, so lengths compare byte for byte.
QStringList tokens(Dialect d, const QByteArray& text)
{
    extsession::TokenSlots held;
    const int n = extsession::Tokenise(d, text, held);
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QString::fromLatin1(held[static_cast<size_t>(i)]);
    return list;
}

struct TokenCase {
    const char* name;
    QByteArray text;
    QStringList expected;
};

QByteArray seventeen() { return "A B C D E F G H I J K L M N O P Q\n"; }

TEST(ExtSessionTokens, KnightsLinesAreCutAtBlanksTabsAndCommas)
{
    const QByteArray x255(255, 'X');
    // Here a run of separators counts as one, so "1,,2" gives two tokens and no empty one. A token
    // holds at most 255 characters: 300 become 255 + 45 with nothing lost, while a blank right
    // after the 255th adds no empty token. Seventeen words lose the last one, as there are sixteen
    // slots.
    const std::vector<TokenCase> cases {
        { "move", "MOVA 0, 100.0, 200.0, 300.0\n", { "MOVA", "0", "100.0", "200.0", "300.0" } },
        { "lower case", "inq 0\r\n", { "INQ", "0" } },
        { "semicolon is part of the token", "INQ 0;", { "INQ", "0;" } },
        { "leading line breaks and blanks", "\r\n  mova\t1,,2\n", { "MOVA", "1", "2" } },
        { "only the first line", "A B\nC D\n", { "A", "B" } },
        { "lone CR ends the line", "A\rB", { "A" } },
        { "seventeen tokens keep sixteen", seventeen(),
          { "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P" } },
        { "a long run is split after 255", QByteArray(300, 'x') + "\n",
          { QString(x255), QString(QByteArray(45, 'X')) } },
        { "255 characters then a blank", x255 + " Y\n", { QString(x255), "Y" } },
        { "empty", "", {} },
        { "only blanks", "   \r\n", {} },
        { "equals sign is a character", "IMAGE=5\n", { "IMAGE=5" } },
    };
    for (const TokenCase& c : cases)
        EXPECT_EQ(tokens(Dialect::Knights, c.text), c.expected) << c.name;
}

TEST(ExtSessionTokens, AdvantestLinesAlsoCutAtBracketsEqualsAndSemicolons)
{
    // Blanks around a separator matter in this dialect: "A , B" gives three tokens, the middle one
    // empty, while "IMAGE = 500;" gives two. An empty token shifts the index of the arguments
    // behind it. The semicolon also depends on its place: "A;B;" goes on to B, but in "A ;B;" the
    // blank has already ended A, so the semicolon ends the line.
    const std::vector<TokenCase> cases {
        { "goto", "GOTO(CHIP,     1.000,     2.000);", { "GOTO", "CHIP", "1.000", "2.000" } },
        { "comma between blanks gives an empty token", "A , B", { "A", "", "B" } },
        { "set view", "SET_VIEW;", { "SET_VIEW" } },
        { "image", "IMAGE = 500;", { "IMAGE", "500" } },
        { "lower case without blanks", "image=500;\r\n", { "IMAGE", "500" } },
        { "a semicolon ending a token is stepped over", "A;B;", { "A", "B" } },
        { "a semicolon met between tokens ends the line", "A ;B;", { "A" } },
        { "chip lock", "CHIP_LOCK(3, 10.5, -2);", { "CHIP_LOCK", "3", "10.5", "-2" } },
        { "a blank after a bracket is an empty token", "( ) ,", { "", "" } },
    };
    for (const TokenCase& c : cases)
        EXPECT_EQ(tokens(Dialect::Advantest, c.text), c.expected) << c.name;
}

TEST(ExtSessionTokens, AShortLineLeavesTheLaterSlotsAsTheyWere)
{
    // Both calls must share this array, since the test is about what the second one leaves behind.
    // A caller that reads past the returned count gets arguments of an earlier line.
    extsession::TokenSlots held;
    ASSERT_EQ(extsession::Tokenise(Dialect::Knights, "MOVA 0,1,2,3\n", held), 5);
    ASSERT_EQ(extsession::Tokenise(Dialect::Knights, "SCAN 1\n", held), 2);
    EXPECT_EQ(held[0], "SCAN");
    EXPECT_EQ(held[1], "1");
    // This "1" is the second argument of the MOVA line, not a copy of the SCAN argument: SCAN
    // filled slots 0 and 1 only.
    EXPECT_EQ(held[2], "1");
    EXPECT_EQ(held[4], "3");
}

TEST(ExtSessionTokens, NormalisingMakesEveryLineBreakCrLf)
{
    // CR, LF, CR LF and LF CR each count as one break, so "c\n\rd" gives a single CR LF. Two CRs
    // are no pair and give two breaks, hence the empty line at the end.
    EXPECT_EQ(extsession::Normalise("a\rb\nc\n\rd\r\ne\r\r"), "A\r\nB\r\nC\r\nD\r\nE\r\n\r\n");
    // Blanks, tabs and control characters in front of the text are dropped.
    EXPECT_EQ(extsession::Normalise(" \t\x01x"), "X");
}

TEST(ExtSessionTokens, TextIsCompleteOnlyWhenItEndsInALineEndOrSemicolon)
{
    // Only the end of the text counts: "A\nB" holds a finished line and is still incomplete. The
    // NUL case needs its explicit length, because a plain literal would give an empty array.
    const std::vector<std::pair<QByteArray, bool>> cases {
        { "", false }, { "MOVA", false }, { "MOVA\n", true }, { "MOVA\r", true }, { "X;", true },
        { "A\nB", false }, { QByteArray("\0", 1), false },
    };
    // Printed as hex, since line ends and NUL would not show in a failure message.
    for (const auto& [text, complete] : cases)
        EXPECT_EQ(extsession::IsComplete(text), complete) << text.toHex().constData();
}

TEST(ExtSessionTokens, EveryCompleteLineIsTakenInOrderAndTheRestWaits)
{
    struct Case {
        const char* name;
        Dialect dialect;
        QByteArray buffer;
        std::vector<QByteArray> lines;
        QByteArray left;
    };
    // A line ending in CR is taken at once, without waiting for a possible LF. When that LF opens
    // the next read it counts as a blank line and is dropped, so a split CR LF yields no empty
    // command. In Knights text a semicolon ends a line only as the last character of the buffer;
    // in Advantest text each one does.
    const std::vector<Case> cases {
        { "one line", Dialect::Knights, "MOVA 0,1,2,3\n", { "MOVA 0,1,2,3\n" }, "" },
        { "two lines", Dialect::Knights, "MOVA 0,1,2,3\nINQ 0\r\n", { "MOVA 0,1,2,3\n", "INQ 0\r\n" }, "" },
        { "a pair split over reads", Dialect::Knights, "INQ 0\r", { "INQ 0\r" }, "" },
        { "its second half", Dialect::Knights, "\nINQ 1\n", { "INQ 1\n" }, "" },
        { "a partial line waits", Dialect::Knights, "INQ 0\nMOV", { "INQ 0\n" }, "MOV" },
        { "blank lines go", Dialect::Knights, "\n\r \t\nX\n", { "X\n" }, "" },
        { "Knights keeps ';' inside", Dialect::Knights, "INQ 0;1\n", { "INQ 0;1\n" }, "" },
        { "Knights ends at a last ';'", Dialect::Knights, "INQ 0;", { "INQ 0;" }, "" },
        { "Advantest ends at ';'", Dialect::Advantest, "SET_VIEW;IMAGE=5;GOTO(", { "SET_VIEW;", "IMAGE=5;" }, "GOTO(" },
    };
    for (const Case& c : cases) {
        // TakeLines removes what it returns from the buffer it is given, so it works on a copy of
        // the constant case.
        QByteArray buffer = c.buffer;
        EXPECT_EQ(extsession::TakeLines(c.dialect, buffer), c.lines) << c.name;
        EXPECT_EQ(buffer, c.left) << c.name;
    }
}

TEST(ExtSessionTokens, AReadStartsANewLineWhenItBeginsWithACommandWord)
{
    // The whole first word must match, in either case and after leading breaks or blanks. "MOVAX"
    // therefore fails, and so does "A 0,1,2,3", which could be the tail of a split MOVA line. A
    // line end is not needed, as "SCAN" shows.
    EXPECT_TRUE(extsession::StartsWithCommand(Dialect::Knights, "MOVA 0,1,2,3\n"));
    EXPECT_TRUE(extsession::StartsWithCommand(Dialect::Knights, "\r\n inq 0\n"));
    EXPECT_TRUE(extsession::StartsWithCommand(Dialect::Knights, "SCAN"));
    EXPECT_FALSE(extsession::StartsWithCommand(Dialect::Knights, "A 0,1,2,3\n"));
    EXPECT_FALSE(extsession::StartsWithCommand(Dialect::Knights, "MOVAX 1\n"));
    EXPECT_FALSE(extsession::StartsWithCommand(Dialect::Knights, "3\n"));
    EXPECT_FALSE(extsession::StartsWithCommand(Dialect::Knights, ""));
    EXPECT_TRUE(extsession::StartsWithCommand(Dialect::Advantest, "GOTO(CHIP,1,2);"));
    EXPECT_FALSE(extsession::StartsWithCommand(Dialect::Advantest, "CHIP,1,2);"));
}

TEST(ExtSessionTokens, CommandWordsFindTheirTableIndex)
{
    // An unknown or empty word gives an index past the table instead of a negative one: 11 for
    // Knights, whose OVERLAY is 10, and 13 for Advantest. An index means nothing without its
    // dialect, as 11 is SCAN in the Advantest table. ArgumentsOf accepts the unknown index and
    // answers 0.
    EXPECT_EQ(extsession::CommandIndex(Dialect::Knights, "MOVA"), 0);
    EXPECT_EQ(extsession::CommandIndex(Dialect::Knights, "OVERLAY"), 10);
    EXPECT_EQ(extsession::CommandIndex(Dialect::Knights, "GOTO"), 11);
    EXPECT_EQ(extsession::CommandIndex(Dialect::Knights, ""), 11);
    EXPECT_EQ(extsession::CommandIndex(Dialect::Advantest, "SET_VIEW"), 8);
    EXPECT_EQ(extsession::CommandIndex(Dialect::Advantest, "SCAN"), 11);
    EXPECT_EQ(extsession::CommandIndex(Dialect::Advantest, "MOVA"), 13);
    EXPECT_EQ(extsession::ArgumentsOf(Dialect::Advantest, 0), 3);
    EXPECT_EQ(extsession::ArgumentsOf(Dialect::Knights, 11), 0);
}

} // namespace extsessiontexttest

namespace extsessiontexttest
{

// Random text, biased to the separators, never gives more tokens than slots
// nor a token past its bound, in either dialect.
TEST(ExtSessionTokens, RandomTextKeepsTheBounds)
{
    // The fixed seed makes a failing round repeat with the same text.
    std::mt19937 random(20261214);
    // The explicit length keeps the NUL, where the array would otherwise stop. It also takes in
    // the literal's own terminator, so NUL fills two of the 22 places.
    const QByteArray alphabet("AZaz09.-+;,=() \t\r\n\x01\xff\x00", 22);
    for (int round = 0; round < 20000; ++round) {
        QByteArray text;
        const int length = static_cast<int>(random() % 700);
        for (int i = 0; i < length; ++i)
            text += random() % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[static_cast<int>(random() % alphabet.size())];
        for (auto d : { Dialect::Knights, Dialect::Advantest }) {
            extsession::TokenSlots held;
            const int n = extsession::Tokenise(d, text, held);
            // These two checks end the test before a wrong count could index past the slot array
            // below.
            ASSERT_GE(n, 0);
            ASSERT_LE(n, extsession::kTokenSlots);
            for (int i = 0; i < n; ++i) {
                ASSERT_LE(held[static_cast<size_t>(i)].size(), extsession::kMaxToken);
                ASSERT_FALSE(held[static_cast<size_t>(i)].contains('\r'));
            }
        }
    }
}

} // namespace extsessiontexttest
