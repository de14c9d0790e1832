/*
 * Checks the text form in which a collection of scratch items is saved and read back, and the
 * rules an item keeps for its line lock and its initial values. Saving writes each item as a block
 * of key=value lines that includes the size of the pad it was drawn on. Loading appends to a
 * collection whose own pad size sets the scale, so a reader's pad must be sized before it reads.
 * Most reading tests start from one complete block and change or drop a single line, which ties
 * the outcome to that line. The lock and default tests need no pad at all.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "screens/annotation/KYRScratchPad.h"

namespace
{

QStringList LinesOf(const QByteArray& text)
{
    // Text that ends in CR LF splits into one extra empty piece. Taking it off both checks the
    // ending and leaves just the real lines. The check is an EXPECT because ASSERT macros cannot
    // be used in a function that returns a value.
    QStringList lines = QString::fromUtf8(text).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.takeLast(), QString()) << "every line ends with CR LF";
    return lines;
}

TScratchData* AddLine(TScratchCtrl& items, QPoint s, QPoint e)
{
    // The type is left at the default, a line. The points are item points, centred with y up, not
    // pixels.
    TScratchData* d = items.Add();
    d->SetStartPoint(s);
    d->SetEndPoint(e);
    return d;
}

// Items read back into a pad of the given size.
struct Reader {
    // The size must be in place before read(), since loading scales by the pad's size against the
    // stored canvas size.
    explicit Reader(int w, int h) { pad.resize(w, h); }
    TScratchPad pad;
    TScratchCtrl& items() { return *pad.Items; }
    void read(const QByteArray& text) { pad.Items->LoadFromStream(text); }
};

// One item's lines as the text form writes them, with one line replaced or
// (with an empty replacement) left out.
QByteArray OneItemText(const QString& key = {}, const QString& replacement = {})
{
    // The values differ from those of a new item (type 1, colour 255, arrow size 12 instead of
    // 20), so a field that was not read shows up. The canvas of 1000 × 1000 keeps the scale
    // factors easy to work out.
    QStringList lines = { "ScratchNumber=0", "CanvasWidth=1000", "CanvasHeight=1000", "ScratchType=1",
        "StartPoint_X=10", "StartPoint_Y=20", "EndPoint_X=30", "EndPoint_Y=-40", "ScratchLineStyle=3",
        "ScratchArrowStart=1", "ScratchArrowEnd=0", "LineArrowSize=12", "LineLockType=2", "ScratchColor=255",
        "Strings=memo", "Font_Name=Arial", "Font_Color=65280", "Font_Height=-16", "Font_Style_Bold=1",
        "Font_Style_Italic=0", "Font_Style_Underline=1", "Font_Style_Strikeout=0", "ScratchDataEnd;" };
    if (!key.isEmpty()) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The equals sign makes the whole key match and not just a beginning. A key that is
            // not found leaves the block unchanged.
            if (lines[i].startsWith(key + u'=')) {
                if (replacement.isEmpty())
                    lines.removeAt(i);
                else
                    lines[i] = replacement;
                // Leaves after one change, as removing a line shifts the positions of those that
                // follow.
                break;
            }
        }
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace

TEST(ScratchText, AnEmptyCollectionWritesNothingAndReadsBackNoItems)
{
    Reader r(1000, 1000);
    // There is no header or count line, so no items means no bytes at all, and reading no bytes is
    // not an error.
    EXPECT_TRUE(r.items().SaveToStream().isEmpty());
    r.read(QByteArray());
    EXPECT_EQ(r.items().Count(), 0);
}

TEST(ScratchText, AHorizontalArrowLineIsWrittenAsTheNumberLineTwentyOneValuesAndTheEndLine)
{
    TScratchPad pad;
    pad.resize(1000, 1000);
    TScratchData* line = AddLine(*pad.Items, { -100, 40 }, { 200, 60 });
    line->SetArrows(kArrowEnd);
    // Locking moves both ends to the middle height, (40 + 60) / 2 = 50, which is why StartPoint_Y
    // and EndPoint_Y are both written as 50.
    line->SetLineLockType(kLockHorizontal);
    // A default font makes the expected font lines independent of whatever font a new item is
    // given.
    line->Font = TFont();
    AddLine(*pad.Items, { 1, 2 }, { 3, 4 });

    const QStringList lines = LinesOf(pad.Items->SaveToStream());
    ASSERT_EQ(lines.size(), 2 * 23);
    const QStringList first = lines.mid(0, 23);
    // Font colours are written as signed 32-bit numbers, so one with its top bit set comes out
    // negative, as here. The pad's size is part of the item's block, not a heading for the whole
    // text.
    EXPECT_EQ(first,
        (QStringList { "ScratchNumber=0", "CanvasWidth=1000", "CanvasHeight=1000", "ScratchType=0", "StartPoint_X=-100",
            "StartPoint_Y=50", "EndPoint_X=200", "EndPoint_Y=50", "ScratchLineStyle=0", "ScratchArrowStart=0",
            "ScratchArrowEnd=1", "LineArrowSize=20", "LineLockType=1", "ScratchColor=16711680",
            "Strings=", "Font_Name=MS Sans Serif", "Font_Color=-2147483640", "Font_Height=-11", "Font_Style_Bold=0",
            "Font_Style_Italic=0", "Font_Style_Underline=0", "Font_Style_Strikeout=0", "ScratchDataEnd;" }));
    EXPECT_EQ(lines[23], "ScratchNumber=1");
    EXPECT_EQ(lines.last(), "ScratchDataEnd;");
}

TEST(ScratchText, EveryFieldOfLinesEllipsesAndTextsComesBackOnAPadOfTheSameSize)
{
    TScratchPad pad;
    // The reader below has the same size, so both factors are 1 and points and font height can be
    // compared exactly, without rounding.
    pad.resize(640, 480);
    TScratchData* line = AddLine(*pad.Items, { -300, 200 }, { 250, -199 });
    line->SetArrows(kArrowStart | kArrowEnd);
    line->SetLineStyle(kLineDash);
    line->SetColor(0x00123456);
    line->LineArrowSize = 33;
    TScratchData* ellipse = AddLine(*pad.Items, { -5, 5 }, { 60, -70 });
    ellipse->SetScratchType(kScratchEllipse);
    ellipse->SetLineStyle(kLineInvisible);
    TScratchData* text = AddLine(*pad.Items, { 7, 8 }, { 9, 10 });
    text->SetScratchType(kScratchText);
    // The characters outside ASCII show that the text survives the trip through UTF-8.
    text->SetStrings(QStringLiteral("Défaut ①"));
    text->Font.Name = QStringLiteral("Noto Sans");
    text->Font.Height = -21;
    text->Font.Color = 0x00FF00FF;
    text->Font.Style = { true, true, true, true };

    Reader r(640, 480);
    r.read(pad.Items->SaveToStream());
    ASSERT_EQ(r.items().Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const TScratchData* a = pad.Items->Item(i);
        const TScratchData* b = r.items().Item(i);
        EXPECT_EQ(b->ScratchType(), a->ScratchType());
        EXPECT_EQ(b->StartPoint(), a->StartPoint());
        EXPECT_EQ(b->EndPoint(), a->EndPoint());
        EXPECT_EQ(b->ScratchLineStyle(), a->ScratchLineStyle());
        EXPECT_EQ(b->ScratchArrow(), a->ScratchArrow());
        EXPECT_EQ(b->LineArrowSize, a->LineArrowSize);
        EXPECT_EQ(b->LineLockType(), a->LineLockType());
        EXPECT_EQ(b->ScratchColor(), a->ScratchColor());
        EXPECT_EQ(b->Strings(), a->Strings());
        EXPECT_EQ(b->Font, a->Font);
    }
}

TEST(ScratchText, ReadingIntoASmallerPadScalesPointsAndFontHeightButNotTheArrowSize)
{
    // The factors are 500 / 1000 = 0.5 across and 250 / 1000 = 0.25 down. Start (10, 20) becomes
    // (5, 5), end (30, -40) becomes (15, -10), and the font height follows the vertical factor:
    // -16 becomes -4.
    Reader r(500, 250);
    r.read(OneItemText());
    ASSERT_EQ(r.items().Count(), 1);
    const TScratchData* d = r.items().Item(0);
    EXPECT_EQ(d->StartPoint(), QPoint(5, 5));
    EXPECT_EQ(d->EndPoint(), QPoint(15, -10));
    EXPECT_EQ(d->Font.Height, -4);
    EXPECT_EQ(d->LineArrowSize, 12);
    EXPECT_EQ(d->ScratchType(), kScratchEllipse);
    EXPECT_EQ(d->ScratchLineStyle(), kLineDash);
    EXPECT_EQ(d->ScratchArrow(), kArrowStart);
    // The item is an ellipse, for which SetLineLockType refuses a lock. Reading does not apply
    // that rule, nor does it straighten the points.
    EXPECT_EQ(d->LineLockType(), kLockVertical) << "the lock is taken as stored";
    EXPECT_EQ(d->ScratchColor(), 255u);
    EXPECT_EQ(d->Strings(), "memo");
    EXPECT_EQ(d->Font.Name, "Arial");
    EXPECT_EQ(d->Font.Color, 65280u);
    EXPECT_EQ(d->Font.Style, (TFontStyles { true, false, true, false }));
}

TEST(ScratchText, ScaledValuesRoundHalvesToTheEvenNeighbour)
{
    Reader r(500, 500);
    // At a factor of 0.5, -101 gives -50.5 and becomes -50, while 3 gives 1.5 and becomes 2.
    // Rounding halves away from zero would give -51, and cutting would give 1.
    r.read(OneItemText("StartPoint_X", "StartPoint_X=-101").replace("StartPoint_Y=20", "StartPoint_Y=3"));
    ASSERT_EQ(r.items().Count(), 1);
    EXPECT_EQ(r.items().Item(0)->StartPoint(), QPoint(-50, 2));
}

TEST(ScratchText, AMissingOrZeroCanvasSizeReadsUnscaled)
{
    // One bad size switches off scaling for both axes: with only CanvasHeight missing, x still
    // stays 10 and not 5. A zero must be caught before dividing, and a value that is not a number
    // counts the same.
    for (const QByteArray& text : { OneItemText("CanvasWidth", "CanvasWidth=0"), OneItemText("CanvasHeight"),
             OneItemText("CanvasWidth", "CanvasWidth=wide") }) {
        Reader r(500, 250);
        r.read(text);
        ASSERT_EQ(r.items().Count(), 1);
        EXPECT_EQ(r.items().Item(0)->StartPoint(), QPoint(10, 20));
        EXPECT_EQ(r.items().Item(0)->Font.Height, -16);
    }
}

TEST(ScratchText, AnItemThatCannotBeReadKeepsWhatCameBeforeAndLandsNearTheCentre)
{
    struct Case {
        const char* key;
        const char* replacement;
        uint8_t type;
        TColor color;
    };
    // Fields are taken in their written order up to the first bad one. A bad EndPoint_Y leaves the
    // ellipse type but the default blue; a missing Font_Height comes after the colour, so 255 is
    // kept. An empty replacement drops the line, while "ScratchColor=" keeps it without a value.
    for (const Case& c : { Case { "ScratchType", "", kScratchLine, clBlue },
             Case { "EndPoint_Y", "EndPoint_Y=x", kScratchEllipse, clBlue },
             Case { "ScratchColor", "ScratchColor=", kScratchEllipse, clBlue },
             Case { "Font_Height", "", kScratchEllipse, 255u } }) {
        SCOPED_TRACE(c.key);
        Reader r(1000, 1000);
        r.read(OneItemText(c.key, c.replacement));
        ASSERT_EQ(r.items().Count(), 1);
        const TScratchData* d = r.items().Item(0);
        EXPECT_EQ(d->ScratchType(), c.type);
        EXPECT_EQ(d->ScratchColor(), c.color);
        // The points are replaced even when they had been read well, as in the Font_Height case,
        // where the block said (10, 20). The end is checked against a range of 0 to 200 and not
        // one value.
        EXPECT_EQ(d->StartPoint(), QPoint(0, 0));
        EXPECT_GE(d->EndPoint().x(), 0);
        EXPECT_LE(d->EndPoint().x(), 200);
        EXPECT_GE(d->EndPoint().y(), 0);
        EXPECT_LE(d->EndPoint().y(), 200);
    }
}

TEST(ScratchText, KeysMatchWithoutCaseTheFirstWinsAndOnlyCompleteItemsAreRead)
{
    // The replacement holds a line break, so one line becomes two with the same key in different
    // case. The first, 7, must win over the 9 that is spelled exactly.
    QByteArray text = OneItemText("ScratchColor", "scratchcolor=7\r\nScratchColor=9");
    text += "ScratchNumber\r\nScratchNumber=1\r\nScratchType=0\r\n"; // no end line: no item
    Reader r(1000, 1000);
    r.read(text);
    ASSERT_EQ(r.items().Count(), 1);
    EXPECT_EQ(r.items().Item(0)->ScratchColor(), 7u);
}

TEST(ScratchText, ReadingAppendsToTheItemsAlreadyThereAndTakesTheRestOfTheSource)
{
    Reader r(1000, 1000);
    r.read(OneItemText());
    QBuffer source;
    source.setData("ignored" + OneItemText());
    source.open(QIODevice::ReadOnly);
    // Skips the seven bytes of "ignored": reading begins at the device's current position and runs
    // to its end.
    source.seek(7);
    r.items().LoadFromStream(source);
    EXPECT_EQ(r.items().Count(), 2);
    // Stream holds the bytes of the latest read, without the skipped part and without the block
    // read before it.
    EXPECT_EQ(r.items().Stream, OneItemText());
}

TEST(ScratchText, TextsWithLineBreaksOrTheEndMarkerRoundTripWithoutSplittingTheItem)
{
    // Has CR LF, a lone LF, a lone CR and the end marker on a line of its own. It closes with a
    // real backslash followed by n, which must not come back as a line break.
    const QString tricky = QStringLiteral("first\r\nScratchDataEnd;\nScratchNumber\rC:\\dir\\n");
    TScratchPad pad;
    pad.resize(1000, 1000);
    TScratchData* text = AddLine(*pad.Items, { 1, 2 }, { 3, 4 });
    text->SetScratchType(kScratchText);
    text->SetStrings(tricky);
    AddLine(*pad.Items, { 5, 6 }, { 7, 8 });

    Reader r(1000, 1000);
    r.read(pad.Items->SaveToStream());
    ASSERT_EQ(r.items().Count(), 2);
    EXPECT_EQ(r.items().Item(0)->Strings(), tricky);
    // If the first item's text had closed its block early, the second item would be miscounted or
    // get the wrong points.
    EXPECT_EQ(r.items().Item(1)->StartPoint(), QPoint(5, 6));
}

TEST(ScratchText, PlainTextsAreWrittenAsBeforeAndOldTextsAreReadLiterally)
{
    TScratchPad pad;
    pad.resize(1000, 1000);
    // This path contains a backslash before n and before r. It has to be saved unchanged, and a
    // reader that expanded such pairs in every text would break it into three lines.
    pad.Items->Add()->SetStrings(QStringLiteral("C:\\new\\report"));
    const QStringList lines = LinesOf(pad.Items->SaveToStream());
    EXPECT_EQ(lines.size(), 23);
    EXPECT_TRUE(lines.contains("Strings=C:\\new\\report"));

    Reader r(1000, 1000);
    r.read(OneItemText("Strings", "Strings=C:\\new\\report"));
    ASSERT_EQ(r.items().Count(), 1);
    EXPECT_EQ(r.items().Item(0)->Strings(), "C:\\new\\report");
}

TEST(ScratchText, BytesThatAreNotUtf8AreReadWithoutFailing)
{
    Reader r(1000, 1000);
    // The raw bytes go in after the block has been turned into UTF-8; passed as a QString they
    // would be encoded and so become valid. Four bytes must give four characters, and the item
    // must not be lost.
    r.read(OneItemText("Strings", "Strings=x").replace("Strings=x", "Strings=\x83\x81\x83\x82"));
    ASSERT_EQ(r.items().Count(), 1);
    EXPECT_EQ(r.items().Item(0)->Strings().size(), 4);
}

TEST(ScratchData, ALineLockStraightensTheLineAboutItsMiddleAndKeepsItFivePixelsLong)
{
    struct Case {
        QPoint s, e;
        uint8_t lock;
        QPoint wantS, wantE;
    };
    // A half falls toward the start point: heights 0 and -7 give -3, and x values 3 and 0 give 2,
    // where a plain (3 + 0) / 2 would give 1. A line left shorter than 5 has its end pushed out:
    // in the first case the end's x goes from 2 to 5.
    for (const Case& c : { Case { { 0, 0 }, { 2, 10 }, kLockHorizontal, { 0, 5 }, { 5, 5 } },
             Case { { 0, 0 }, { 40, -7 }, kLockHorizontal, { 0, -3 }, { 40, -3 } },
             Case { { 0, 0 }, { 10, 2 }, kLockVertical, { 5, 0 }, { 5, 5 } },
             Case { { 3, 0 }, { 0, 30 }, kLockVertical, { 2, 0 }, { 2, 30 } } }) {
        TScratchCtrl items(nullptr);
        TScratchData* d = AddLine(items, c.s, c.e);
        d->SetLineLockType(c.lock);
        EXPECT_EQ(d->LineLockType(), c.lock);
        EXPECT_EQ(d->StartPoint(), c.wantS);
        EXPECT_EQ(d->EndPoint(), c.wantE);
    }
}

TEST(ScratchData, OnlyLinesLockAndNeitherTheSameLockNorUnlockingMovesThePoints)
{
    TScratchCtrl items(nullptr);
    TScratchData* ellipse = AddLine(items, { 0, 0 }, { 2, 10 });
    ellipse->SetScratchType(kScratchEllipse);
    ellipse->SetLineLockType(kLockHorizontal);
    EXPECT_EQ(ellipse->LineLockType(), kLockFree);
    EXPECT_EQ(ellipse->EndPoint(), QPoint(2, 10));

    TScratchData* line = AddLine(items, { 0, 0 }, { 20, 0 });
    line->SetLineLockType(kLockHorizontal);
    // Setting a point does not enforce the lock, so the line is now slanted although it is marked
    // horizontal. Giving it the same lock again changes nothing, because only a change of lock
    // straightens the line.
    line->SetEndPoint({ 20, 9 });
    line->SetLineLockType(kLockHorizontal);
    EXPECT_EQ(line->EndPoint(), QPoint(20, 9));
    line->SetLineLockType(kLockFree);
    EXPECT_EQ(line->LineLockType(), kLockFree);
    EXPECT_EQ(line->EndPoint(), QPoint(20, 9)) << "unlocking leaves the points";
}

TEST(ScratchData, ANewItemIsASelectedBoldBlueLineWithTwentyPixelArrowsAndNoText)
{
    TScratchCtrl items(nullptr);
    const TScratchData* d = items.Add();
    EXPECT_EQ(d->Owner, &items);
    // New items start out selected, so code that adds several without clearing the flag ends up
    // with all of them selected, and a drag on one then moves the whole group.
    EXPECT_EQ(d->Selected, 1);
    EXPECT_EQ(d->Dragging, 0);
    EXPECT_EQ(d->ScratchType(), kScratchLine);
    EXPECT_EQ(d->ScratchLineStyle(), kLineBold);
    EXPECT_EQ(d->ScratchArrow(), 0);
    EXPECT_EQ(d->LineArrowSize, 20);
    // Blue sits in the high byte of a colour: 16711680 is 0xFF0000. The handle colour below, 65535
    // or 0x00FFFF, is green plus red, the yellow of the painted handles.
    EXPECT_EQ(d->ScratchColor(), 16711680u);
    EXPECT_TRUE(d->Strings().isEmpty());
    EXPECT_EQ(items.HandleColor, 65535u);
    EXPECT_EQ(items.Reserved, -1);
}
