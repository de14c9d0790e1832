/*
 * Checks the helpers that make texts fit their controls: labels, radio groups, grids and page
 * tabs. Each test starts from a 19 pixel font on the form, which the controls inherit, calls the
 * fitting helper and then measures the texts in the font that results. Sizes are compared with
 * limits and not with exact values, because the text widths depend on the font installed.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTabWidget>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TextFit.h"

namespace
{
QFont Arial(int pixels)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    return f;
}
} // namespace

TEST(TextFit, ACutCaptionTakesTheLargestSizeOfItsFaceThatFitsAndAWholeOneKeepsItsSize)
{
    TForm form;
    form.setFont(Arial(19));
    // The last two captions have room at 19 pixels and must keep that size; only the first is too
    // wide for its 100 pixels.
    const struct {
        const char* caption;
        int width;
        bool shrinks;
    } cases[] = { { "Main Chamber", 100, true }, { "Gas", 100, false }, { "Cycle Time (min): ", 400, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        TLabel label(QString::fromLatin1(c.caption), &form);
        // With automatic sizing on, the label could grow to its caption and nothing would be cut.
        label.setAutoSize(false);
        label.setGeometry(0, 0, c.width, 24);
        // True means that the text fits afterwards, so it is also expected where nothing had to
        // shrink.
        EXPECT_TRUE(ShrinkFontToFit(&label));
        EXPECT_EQ(label.font().pixelSize() < 19, c.shrinks);
        EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(label.text()), c.width);
        EXPECT_EQ(label.font().family(), form.font().family()) << "same face";
    }
}

TEST(TextFit, RadioItemsCutInTheirColumnsAreMadeSmallerUntilWhole)
{
    TForm form;
    form.setFont(Arial(19));
    TRadioGroup group(&form);
    // Three columns in 200 pixels leave at most 66 for each item, including its button, too little
    // for these words at 19 pixels.
    group.setGeometry(8, 16, 200, 36);
    group.setColumns(3);
    group.setItems({ QStringLiteral("Quick"), QStringLiteral("Normal"), QStringLiteral("Initial") });
    EXPECT_FALSE(TextFitsControl(&group));
    EXPECT_TRUE(ShrinkFontToFit(&group));
    EXPECT_TRUE(TextFitsControl(&group));
    // Shrinking has a lower bound: the items must become whole without going under 11 pixels.
    EXPECT_GE(group.font().pixelSize(), 11);
}

TEST(TextFit, AGridWidensItsColumnsIntoItsUnusedWidthBeforeItsFontShrinks)
{
    TForm form;
    form.setFont(Arial(19));
    TStringGrid grid(&form);
    // The first two columns need more than their present width, while the others are empty and
    // leave room to give, so the font may stay at 19.
    grid.setGeometry(0, 0, 421, 78);
    grid.setColCount(5);
    grid.setRowCount(3);
    grid.setCells(1, 0, QStringLiteral("Acc V(kV)"));
    grid.setCells(0, 1, QStringLiteral("Default"));
    FitGridColumns(&grid);
    EXPECT_EQ(grid.font().pixelSize(), 19) << "the room was there";
    const QFontMetrics fm(grid.font());
    EXPECT_GT(grid.ColWidths(1), fm.horizontalAdvance(QStringLiteral("Acc V(kV)")));
    EXPECT_GT(grid.ColWidths(0), fm.horizontalAdvance(QStringLiteral("Default")));
    int total = 0;
    // Each column counts one pixel more for its grid line; the sum must stay within the grid, or
    // it would have to scroll.
    for (int c = 0; c < grid.ColCount(); ++c)
        total += grid.ColWidths(c) + 1;
    EXPECT_LE(total, grid.width());
}

TEST(TextFit, PageTabsShrinkUntilAllStandSideBySideHiddenOnesCounted)
{
    TForm form;
    form.setFont(Arial(19));
    QTabWidget pages(&form);
    pages.setGeometry(0, 0, 500, 300);
    for (const char* caption : { "Security", "Ion Beam", "Electron Beam", "Optics", "SEM Optics", "Stage" })
        pages.addTab(new QWidget, QString::fromLatin1(caption));
    // The last tab is hidden, but count() still includes it, so its caption is part of the sum
    // below. The tabs then still fit when it is shown again.
    pages.setTabVisible(5, false);
    FitTabsToWidth(&pages);
    const QFontMetrics fm(pages.tabBar()->font());
    int sum = 0;
    for (int i = 0; i < pages.count(); ++i)
        sum += fm.horizontalAdvance(pages.tabText(i));
    EXPECT_LT(pages.tabBar()->font().pixelSize(), 19);
    // Strictly less, since the sum holds the captions alone and the tabs need space around them
    // too.
    EXPECT_LT(sum, pages.width());
}
