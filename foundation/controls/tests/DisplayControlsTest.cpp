/*
 * Checks the drawn indicators mostly by rendering them to an image and reading single pixels:
 * gauges, a power-of-ten label, status lamps, a block bar and captions with a relief shadow. Sizes
 * are chosen so that a percentage falls on a pixel that can be worked out by hand. Where glyphs
 * are involved, the tests count pixels of a colour or compare two images, because exact glyph
 * shapes depend on the font.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "foundation/controls/KYRGauge.h"
#include "foundation/controls/KYRStatusBar.h"
#include "foundation/controls/KYRStatusLabel.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/PowerLabel.h"
#include "platform/vcl/Font.h"

namespace {

QColor rgb(TColor c)
{
    return ColorToQColor(c);
}

// Text and grid are off and the three colours differ, so a pixel tells which part of the gauge was
// drawn there. The caller owns the gauge.
TKYRGauge* plainGauge(TKYRGaugeKind kind, int w, int h)
{
    auto* g = new TKYRGauge;
    g->resize(w, h);
    g->setKind(kind);
    g->setShowText(false);
    g->setShowGrid(false);
    g->setForeColor(clBlue);
    g->setBackColor(clWhite);
    g->setColor(clSilver);
    return g;
}

}  // namespace

TEST(Gauge, KeepsProgressInItsRangeAndShowsTheTruncatedPercentage)
{
    TKYRGauge g;
    EXPECT_EQ(g.size(), QSize(100, 100));
    g.setProgress(150);
    EXPECT_EQ(g.Progress(), 100);
    g.setMaxValue(300);
    g.setProgress(200);
    // 200 of 300 is 66.67 %, cut to 66 and not rounded to 67.
    EXPECT_EQ(g.PercentDone(), 66);
    // Raising the minimum above the progress of 200 carries the progress up with it.
    g.setMinValue(250);
    EXPECT_EQ(g.Progress(), 250);
    g.setMaxValue(260);
    EXPECT_EQ(g.Progress(), 250);
    // A limit may meet the other one but not cross it: 261 lies above the maximum of 260, and 249
    // below the minimum of 250.
    EXPECT_THROW(g.setMinValue(261), EInvalidOperation);
    EXPECT_THROW(g.setMaxValue(249), EInvalidOperation);
    g.setMaxValue(250);
    EXPECT_EQ(g.PercentDone(), 0);  // an empty range shows 0 %
}

TEST(Gauge, AHorizontalBarFillsFromTheLeftInsideItsFrame)
{
    // A width of 102 less the frame on both sides leaves 100 columns, one for each percent, so 40
    // % fills columns 1 to 40.
    std::unique_ptr<TKYRGauge> g(plainGauge(TKYRGaugeKind::gkHorizontalBar, 102, 22));
    g->setProgress(40);
    const QImage img = g->Render();
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));  // the frame
    EXPECT_EQ(img.pixelColor(1, 10), rgb(clBlue));
    EXPECT_EQ(img.pixelColor(40, 10), rgb(clBlue));
    EXPECT_EQ(img.pixelColor(41, 10), rgb(clWhite));
    EXPECT_EQ(img.pixelColor(100, 10), rgb(clWhite));
}

TEST(Gauge, AVerticalBarRisesFromTheBottom)
{
    // The inside runs from row 1 to row 100, so 25 % fills the lowest 25 rows, 76 to 100.
    std::unique_ptr<TKYRGauge> g(plainGauge(TKYRGaugeKind::gkVerticalBar, 22, 102));
    g->setProgress(25);
    const QImage img = g->Render();
    EXPECT_EQ(img.pixelColor(10, 100), rgb(clBlue));
    EXPECT_EQ(img.pixelColor(10, 76), rgb(clBlue));
    EXPECT_EQ(img.pixelColor(10, 75), rgb(clWhite));
}

TEST(Gauge, APieGrowsClockwiseFromTheTop)
{
    std::unique_ptr<TKYRGauge> g(plainGauge(TKYRGaugeKind::gkPie, 101, 101));
    // A quarter of the circle, clockwise from the top, is exactly the upper right quadrant.
    g->setProgress(25);
    const QImage img = g->Render();
    EXPECT_EQ(img.pixelColor(70, 30), rgb(clBlue));   // upper right quadrant
    EXPECT_EQ(img.pixelColor(30, 30), rgb(clWhite));  // upper left
    EXPECT_EQ(img.pixelColor(70, 70), rgb(clWhite));  // lower right
    EXPECT_EQ(img.pixelColor(2, 2), rgb(clSilver));   // outside the ellipse
}

TEST(Gauge, ANeedleAtHalfPointsStraightUp)
{
    // The middle column of 101 is 50, so an upright needle passes through (50, 30).
    std::unique_ptr<TKYRGauge> g(plainGauge(TKYRGaugeKind::gkNeedle, 101, 61));
    g->setProgress(50);
    const QImage img = g->Render();
    EXPECT_EQ(img.pixelColor(50, 30), rgb(clBlue));
    EXPECT_EQ(img.pixelColor(30, 40), rgb(clWhite));
}

TEST(Gauge, ThePercentageTextIsInvertedOverFilledAndEmptyParts)
{
    std::unique_ptr<TKYRGauge> g(plainGauge(TKYRGaugeKind::gkHorizontalBar, 102, 30));
    g->setShowText(true);
    QFont f = g->font();
    // Large bold strokes leave some pixels in the full text colour; smoothed edges would match
    // neither inverted colour.
    f.setPointSize(16);
    f.setBold(true);
    g->setFont(f);
    g->setProgress(50);
    const QImage img = g->Render();
    int overFilled = 0, overEmpty = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            overFilled += img.pixelColor(x, y) == QColor(255, 255, 0);  // blue inverted
            // White inverted is black, the same as the frame, so the outermost pixels are left out
            // of the count.
            overEmpty += img.pixelColor(x, y) == QColor(0, 0, 0) && x > 1 && x < 100 && y > 1 && y < 28;
        }
    EXPECT_GT(overFilled, 5);
    EXPECT_GT(overEmpty, 5);
}

TEST(PowerLabel, ShowsMantissaRaisedExponentAndUnitOrStars)
{
    struct Case {
        double value;
        bool permitMinus;
        const char* mantissa;
        const char* exponent;
        bool valid;
    };
    // Without permitMinus, zero and negative values give stars, no exponent and no unit. An
    // exponent of 0 is left empty, so 1.0 reads "1.0x10".
    const Case cases[] = {
        {5.1e-5, false, "5.1x10", "-5", true},
        {1.23e12, false, "1.2x10", "12", true},
        {0.0, false, "*****", "", false},
        {-1.0, false, "*****", "", false},
        {1.0, true, "1.0x10", "", true},
        {-2.0e-3, true, "-2.0x10", "-3", true},
    };
    for (const Case& c : cases) {
        TPowerLabel label;
        label.setPermitMinus(c.permitMinus);
        label.setVacData(c.value);
        const auto r = label.CurrentReading();
        EXPECT_EQ(r.mantissa, c.mantissa) << c.value;
        EXPECT_EQ(r.exponent, c.exponent) << c.value;
        EXPECT_EQ(r.valid, c.valid) << c.value;
        EXPECT_EQ(r.unit, c.valid ? "Pa" : "");
    }
}

TEST(PowerLabel, SizesItselfToTheReadingAndTheFont)
{
    TPowerLabel label;
    QFont f = label.font();
    SetFontSize(f, 10);
    label.setFont(f);
    label.setVacData(5.1e-5);
    QFont big = f;
    SetFontSize(big, 12);
    // The mantissa and the unit are drawn two points larger than the label's font, the exponent in
    // the font itself, and 2 pixels are added.
    const int expected = QFontMetrics(big).horizontalAdvance("5.1x10") + QFontMetrics(f).horizontalAdvance("-5")
                         + QFontMetrics(big).horizontalAdvance("Pa") + 2;
    // Grabbing renders the label; its size is read only after that.
    label.grab();
    EXPECT_EQ(label.Width(), expected);
    EXPECT_EQ(label.Height(), 22);
}

TEST(PowerLabel, WithoutItsBorderOnlyTheCaptionShows)
{
    TPowerLabel label;
    label.setShowBorder(false);
    label.resize(60, 20);
    label.setColor(clWhite);
    const QImage img = label.grab().toImage();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_EQ(img.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
}

TEST(StatusLabel, EachStateHasItsColourAndWord)
{
    struct Case {
        TKYRStatus state;
        TColor color;
        const char* caption;
    };
    // The last two states bring only a colour and keep the caption set by the caller; the others
    // replace it with their own word.
    const Case cases[] = {
        {TKYRStatus::ssOff, clWhite, " OFF     "},     {TKYRStatus::ssOn, clBlue, " ON      "},
        {TKYRStatus::ssGood, clLime, " GOOD    "},     {TKYRStatus::ssWarning, clYellow, " WARNING "},
        {TKYRStatus::ssError, clRed, " ERROR   "},     {TKYRStatus::ssVent, clYellow, " VENT    "},
        {TKYRStatus::ssDown, clRed, " DOWN    "},      {TKYRStatus::ssRED, clRed, "Gun Valve"},
        {TKYRStatus::ssGREEN, clLime, "Gun Valve"},
    };
    for (const Case& c : cases) {
        TKYRStatusLabel lamp;
        EXPECT_EQ(lamp.size(), QSize(100, 30));
        lamp.setCaption("Gun Valve");
        lamp.setState(c.state);
        const QImage img = lamp.grab().toImage();
        EXPECT_EQ(lamp.Caption(), c.caption);
        // The built-in words are padded with spaces to a common length of 9. An empty caption in
        // the look marks a state that keeps the caller's text, so it is left out of this check.
        if (!StatusLookOf(c.state).caption.isEmpty()) {
            EXPECT_EQ(QString(c.caption).size(), 9);
        }
        // A point near the upper right corner, inside the frame, shows the lamp colour.
        EXPECT_EQ(img.pixelColor(95, 5), rgb(c.color)) << c.caption;
        EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));  // the frame
    }
}

TEST(StatusBar, ShowsOneBlueBlockPerTenPercentUpToTen)
{
    TKYRStatusBar bar;
    bar.resize(200, 20);
    bar.setProgress(41);
    EXPECT_EQ(bar.Blocks(), 4);
    bar.setProgress(49);
    // 41 and 49 both stand for four blocks, so the second value is dropped and Progress still
    // returns 41.
    EXPECT_EQ(bar.Progress(), 41);  // same tens: not even stored
    bar.setProgress(130);
    EXPECT_EQ(bar.Blocks(), 10);
    const QImage img = bar.grab().toImage();
    // The tenth block covers x 120 to 129. The probes below lie inside it, beyond it and to the
    // left of the first block.
    EXPECT_EQ(bar.BlockRect(10), QRect(120, 4, 10, 13));
    EXPECT_EQ(img.pixelColor(125, 10), rgb(clBlue));
    EXPECT_NE(img.pixelColor(135, 10), rgb(clBlue));
    EXPECT_NE(img.pixelColor(2, 10), rgb(clBlue));
}

TEST(ReliefCaption, ColoursAndOffsetFollowTheFont)
{
    EXPECT_EQ(ReliefColorsFor(clWindowText).text, clBlack);
    EXPECT_EQ(ReliefColorsFor(clBlack).shadow, clWhite);
    EXPECT_TRUE(ReliefColorsFor(clHighlightText).blackShadow);
    EXPECT_EQ(ReliefColorsFor(clWhite).shadow, clBlack);
    // The shadow of red is its complement: 0xFFFFFF - 0x0000FF is 0xFFFF00. In a TColor blue is
    // the high byte, so this is cyan.
    EXPECT_EQ(ReliefColorsFor(clRed).shadow, TColor(0xFFFF00));
    EXPECT_FALSE(ReliefColorsFor(clRed).blackShadow);
    EXPECT_EQ(ReliefOffset(9), 1);
    EXPECT_EQ(ReliefOffset(24), 2);
}

TEST(ReliefCaption, ALabelWithoutAutoSizeLooksLikeAPlainLabel)
{
    TKyrLabel kyr;
    TLabel plain;
    // Both labels get the same settings, so a difference in the images can come only from the way
    // they draw.
    for (TLabel* l : {static_cast<TLabel*>(&kyr), &plain}) {
        l->setAutoSize(false);
        l->setFontColor(clBlack);
        l->setColor(clBtnFace);
        l->setCaption("Column");
        l->resize(80, 20);
    }
    EXPECT_EQ(kyr.grab().toImage(), plain.grab().toImage());
    kyr.setAutoSize(true);
    // Sized again after auto size is turned on, since images of different sizes would differ
    // without proving anything about the shadow.
    kyr.resize(80, 20);
    EXPECT_NE(kyr.grab().toImage(), plain.grab().toImage());
}

TEST(ReliefCaption, AGroupBoxDrawsItsCaptionWithAShadow)
{
    TKyrGroupBox box;
    box.resize(120, 60);
    box.setCaption("Vacuum");
    box.setFontColor(clWhite);
    box.setColor(clNavy);
    const QImage img = box.grab().toImage();
    int white = 0, black = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 70; ++x) {
            white += img.pixelColor(x, y) == QColor(Qt::white);
            const QColor c = img.pixelColor(x, y);
            // Navy has a blue part of 128, so the background does not count as black.
            black += c.red() < 40 && c.green() < 40 && c.blue() < 40;  // the shadow, on navy
        }
    EXPECT_GT(white, 5);
    EXPECT_GT(black, 5);
}
