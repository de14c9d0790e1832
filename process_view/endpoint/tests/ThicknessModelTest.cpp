/*
 * Feeds pairs of monitoring and reference brightness to ThicknessMonitor and checks what each
 * stage makes of them. Append turns a pair into a percentage ratio, the first five ratios set the
 * initial average, later ratios become change rates against it, and a line fitted through the
 * latest rates forecasts how many slices remain until the process end ratio. The flag ProcessEnd
 * rises when that forecast comes down to one slice, and it then holds the fit still. The remaining
 * tests cover the pieces around this chain: line fitting, CSV text, axis ranges and the size of
 * the search model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "process_view/endpoint/ThicknessModel.h"

namespace thicknessmodeltest
{

using thickness::ThicknessMonitor;

// Feeds samples whose monitoring brightness gives the change rates wanted
// from the fifth sample on (the reference stays 100, the first five
// ratios 100).
void feedRates(ThicknessMonitor& m, const std::vector<double>& ratesFrom5)
{
    // Four plain samples leave the initial average one short, so the first wanted rate is also the
    // fifth ratio in that average.
    for (int k = 1; k <= 4; ++k)
        m.Append(100.0, 100.0);
    // The first rate must be 0 to keep the average at 100; a 5 there would make it (400 + 105) / 5
    // = 101 and shift the later rates.
    for (double rate : ratesFrom5)
        m.Append(100.0 + rate, 100.0);
}

TEST(ThicknessModel, TheFirstChangeRateComesAtTheFifthSampleAndTheFirstFitAtTheTwelfth)
{
    ThicknessMonitor m;
    for (int k = 1; k <= 12; ++k) {
        m.Append(80.0 - k, 100.0);
        // Samples 1 to 4 give no rate, sample 5 gives the first, so sample 12 brings the eighth,
        // which is as many as the default fit needs.
        EXPECT_EQ(m.ChangeRate.size(), k < 5 ? 0u : static_cast<size_t>(k - 4)) << "sample " << k;
        EXPECT_EQ(m.LeastSquare.empty(), k < 12) << "sample " << k;
    }
    // The level line runs along every sample once it is known.
    EXPECT_EQ(m.BrightReference.size(), 12u);
    // Against a reference of 100 the ratio equals the brightness, so the level is the mean of 79
    // down to 75, which is 77.
    EXPECT_DOUBLE_EQ(m.Average(), (79 + 78 + 77 + 76 + 75) / 5.0);
    EXPECT_DOUBLE_EQ(m.ChangeRate.front().x, 5.0);
    // The line is drawn from X = 0 to the next slice.
    ASSERT_EQ(m.LeastSquare.size(), 2u);
    EXPECT_DOUBLE_EQ(m.LeastSquare[0].x, 0.0);
    EXPECT_DOUBLE_EQ(m.LeastSquare[1].x, 13.0);
}

TEST(ThicknessModel, EqualBrightnessGivesNoForecast)
{
    ThicknessMonitor m;
    for (int k = 1; k <= 15; ++k)
        m.Append(120.0, 120.0);
    EXPECT_DOUBLE_EQ(m.Average(), 100.0);
    EXPECT_DOUBLE_EQ(m.Slope, 0.0);
    // A flat line never meets the end ratio, so the crossing is put at 100000. After 15 samples
    // the next slice is 16, which gives 99985, and a count that large is shown as stars.
    EXPECT_DOUBLE_EQ(m.ForecastSliceCount, 100000.0 - 16.0 + 1.0);
    EXPECT_FALSE(m.ProcessEnd);
    EXPECT_EQ(m.ForecastText(), QStringLiteral("Forecast Slice Count: ***"));
}

TEST(ThicknessModel, RatesFallingToTheEndRatioRaiseTheFlagAtSample14AndStopFitting)
{
    ThicknessMonitor m;
    ASSERT_DOUBLE_EQ(m.ProcessEndRatio, -20.0);
    // The rates run 0, -2, ... -16 over samples 5 to 13, a line that meets -20 at X = 15. With
    // slice 14 next, the forecast is 15 - 14 + 1 = 2, still too far away for the flag.
    std::vector<double> rates;
    for (int k = 5; k <= 13; ++k)
        rates.push_back(-2.0 * (k - 5));
    feedRates(m, rates);
    EXPECT_FALSE(m.ProcessEnd);
    EXPECT_NEAR(m.ForecastSliceCount, 2.0, 1e-9);
    EXPECT_EQ(m.ForecastText(), QStringLiteral("Forecast Slice Count: 2.000"));

    // The rate of -18 stays on the same line, but slice 15 is now next, so the forecast drops to
    // 15 - 15 + 1 = 1 and the flag rises.
    m.Append(100.0 - 18.0, 100.0); // sample 14
    EXPECT_TRUE(m.ProcessEnd);
    EXPECT_NEAR(m.ForecastSliceCount, 1.0, 1e-9);
    EXPECT_EQ(m.ForecastText(), QStringLiteral("Forecast Slice Count: 1.000"));
    EXPECT_NEAR(m.Slope, -2.0, 1e-9);

    // The next samples, even with a different trend, fit nothing.
    const std::vector<thickness::Point> line = m.LeastSquare;
    // A rate of +30 would tilt a new fit upwards, so an unchanged line shows that the raised flag
    // stopped the fitting.
    m.Append(130.0, 100.0);
    m.Append(140.0, 100.0);
    EXPECT_EQ(m.LeastSquare, line);
    EXPECT_TRUE(m.ProcessEnd);
    EXPECT_NEAR(m.ForecastSliceCount, 1.0, 1e-9);
}

TEST(ThicknessModel, APositiveEndRatioIsReachedFromBelow)
{
    ThicknessMonitor m;
    ASSERT_TRUE(m.SetProcessEndRatio(10.0));
    // The rate climbs by 1 per sample from 0 at sample 5 and would meet 10 at X = 15, one slice
    // after sample 14.
    std::vector<double> rates;
    for (int k = 5; k <= 14; ++k)
        rates.push_back(1.0 * (k - 5));
    feedRates(m, rates);
    EXPECT_NEAR(m.ForecastSliceCount, 1.0, 1e-9);
    EXPECT_TRUE(m.ProcessEnd);
}

TEST(ThicknessModel, OnlyARatioChangeOfAThousandthOrMoreResetsTheFlag)
{
    struct Case {
        double ratio;
        bool taken;
    };
    // The ratio in force is -20, so the differences are 0.0009 and 0.0005, which are ignored, then
    // 0.0011 and 0.5, which are taken.
    for (const Case c : { Case { -20.0009, false }, Case { -19.9995, false }, Case { -20.0011, true },
             Case { -19.5, true } }) {
        ThicknessMonitor m;
        std::vector<double> rates;
        for (int k = 5; k <= 14; ++k)
            rates.push_back(-2.0 * (k - 5));
        feedRates(m, rates);
        ASSERT_TRUE(m.ProcessEnd);
        EXPECT_EQ(m.SetProcessEndRatio(c.ratio), c.taken) << c.ratio;
        EXPECT_EQ(m.ProcessEnd, !c.taken) << c.ratio;
        // A ratio that is taken also discards the old forecast, putting it back to the starting
        // 1000; a refused one leaves the 1 that raised the flag.
        EXPECT_DOUBLE_EQ(m.ForecastSliceCount, c.taken ? 1000.0 : 1.0) << c.ratio;
    }
}

TEST(ThicknessModel, ASampleWithoutReferenceBrightnessIsSkippedAndAZeroAverageGivesNoRate)
{
    ThicknessMonitor m;
    QString why;
    // The ratio divides by the reference brightness, so a reference of 0 has no ratio and the pair
    // is not counted.
    EXPECT_FALSE(m.Append(50.0, 0.0, &why));
    EXPECT_EQ(m.SampleCount(), 0);
    EXPECT_TRUE(why.contains(QStringLiteral("reference")));
    // Five black monitoring samples make an initial average of 0.
    for (int k = 1; k <= 6; ++k) {
        // Emptying the text in each round means that the message checked after the loop comes from
        // the sixth sample and not from an earlier one.
        why.clear();
        EXPECT_TRUE(m.Append(0.0, 100.0, &why));
    }
    EXPECT_TRUE(why.contains(QStringLiteral("initial average")));
    EXPECT_TRUE(m.ChangeRate.empty());
    for (const thickness::Point& p : m.Offset)
        EXPECT_TRUE(std::isfinite(p.y));
}

TEST(ThicknessModel, ClearingPutsAxesFlagAndForecastBack)
{
    ThicknessMonitor m;
    // Brightness runs from 290 down to 100, so the left axis has to grow past its usual 255, to
    // 1.1 x 290 = 319.
    for (int k = 1; k <= 20; ++k)
        m.Append(300.0 - 10 * k, 200.0);
    EXPECT_GT(m.BrightLeft.max, 255.0); // 1.1 x the largest brightness
    EXPECT_DOUBLE_EQ(m.BrightBottom.max, 21.0);
    EXPECT_DOUBLE_EQ(m.BrightBottom.min, 16.0);
    EXPECT_DOUBLE_EQ(m.RateBottom.max, 22.0);
    // The right end lies two past the 20 samples, and the left end leaves room for the 8 fitted
    // points and one more: 22 - 8 - 1 = 13.
    EXPECT_DOUBLE_EQ(m.RateBottom.min, 22.0 - 8 - 1);
    m.Clear();
    EXPECT_EQ(m.SampleCount(), 0);
    EXPECT_EQ(m.BrightLeft, (thickness::Axis { 0.0, 255.0, false }));
    EXPECT_EQ(m.BrightBottom, (thickness::Axis { 1.0, 5.0, false }));
    EXPECT_EQ(m.RateBottom, (thickness::Axis { 5.0, 14.0, false }));
    EXPECT_EQ(m.RateLeft, (thickness::Axis { -22.0, 0.0, false }));
    EXPECT_FALSE(m.ProcessEnd);
    EXPECT_DOUBLE_EQ(m.ForecastSliceCount, 1000.0);
}

TEST(ThicknessModel, AFitOverPointsWithoutSpreadFails)
{
    // All X values are equal, so the slope would need a division by zero; a count of 0 points
    // fails in the same way.
    const thickness::Point same[] = { { 3.0, 1.0 }, { 3.0, 2.0 }, { 3.0, 4.0 } };
    EXPECT_FALSE(thickness::FitLine(same, 3));
    EXPECT_FALSE(thickness::FitLine(same, 0));
    // These points lie on y = 2x + 3 with uneven gaps in X, so the fit must weigh the real X
    // values and not the positions in the array.
    const thickness::Point line[] = { { 1.0, 5.0 }, { 2.0, 7.0 }, { 4.0, 11.0 } };
    const auto fit = thickness::FitLine(line, 3);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->slope, 2.0, 1e-12);
    EXPECT_NEAR(fit->intercept, 3.0, 1e-12);
}

TEST(ThicknessModel, SamplesRoundTripThroughTheCsvTextAndBadFilesLoadNothing)
{
    ThicknessMonitor m;
    // Thirteen samples give nine rates, enough for a fit, so the rebuilt line can be compared as
    // well as the samples.
    for (int k = 1; k <= 13; ++k)
        m.Append(100.0 - 1.25 * k, 99.5);
    const QString csv = thickness::SamplesToCsv(m.BrightA, m.BrightB);
    EXPECT_TRUE(csv.startsWith(QStringLiteral("98.75,97.5,")));

    std::vector<double> a, b;
    ASSERT_TRUE(thickness::SamplesFromCsv(csv, a, b));
    ThicknessMonitor loaded;
    loaded.Rebuild(a, b);
    EXPECT_EQ(loaded.BrightA, m.BrightA);
    EXPECT_EQ(loaded.ChangeRate.size(), m.ChangeRate.size());
    ASSERT_EQ(loaded.LeastSquare.size(), 2u);
    EXPECT_NEAR(loaded.Slope, m.Slope, 1e-9);
    // Loading leaves the forecast and the flag as they were.
    EXPECT_DOUBLE_EQ(loaded.ForecastSliceCount, 1000.0);
    EXPECT_TRUE(loaded.RateBottom.automatic);

    for (const char* bad : { "1,2,3", "1,2,3\r\n4,5", "1,2\r\n3,x\r\n", "" }) {
        // Filled beforehand so that the check below shows a failed read empties the output instead
        // of leaving old samples in it.
        a = { 9.0 };
        EXPECT_FALSE(thickness::SamplesFromCsv(QString::fromLatin1(bad), a, b)) << bad;
        EXPECT_TRUE(a.empty()) << bad;
    }
}

TEST(ThicknessModel, TheModelIsTheTemplateScaledByTheFieldMeasures)
{
    // The sides are scaled by template field over current field: 20 / 5 = 4 turns 40 x 30 into 160
    // x 120.
    EXPECT_EQ(thickness::ModelSize(QSize(40, 30), 20.0, 5.0), QSize(160, 120));
    EXPECT_EQ(thickness::ModelSize(QSize(41, 30), 10.0, 20.0), QSize(20, 15)); // 20.5 rounds to even
    // Fields only 0.0009 apart count as equal, so no scaled size is returned.
    EXPECT_FALSE(thickness::ModelSize(QSize(40, 30), 5.0, 5.0009));
}

} // namespace thicknessmodeltest
