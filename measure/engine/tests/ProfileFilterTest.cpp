/*
 * Checks the bank of smoothing kernels and the two functions that run a kernel over a profile. The
 * rows are ordered by falling cutoff; ProfileFilterRowFor picks one for a requested cutoff, and
 * ProfileSmooth and ProfileDerivative apply it and return the range of samples that the kernel
 * fully covered. The rows are not normalised to a sum of 1, so the expected outputs are scaled by
 * RowGain.
 */
#include <cmath>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include <QString>

#include "measure/engine/ProfileFilter.h"

namespace
{

// Sums the whole row, including the zero slots behind the taps, which add nothing. A constant
// input leaves the smoothing multiplied by this sum: 7 through row 31 gives about 7 * 0.9979 =
// 6.985.
double RowGain(int row)
{
    const auto& c = ProfileFilterBank()[static_cast<size_t>(row)].Coefficients;
    return std::accumulate(c.begin(), c.end(), 0.0);
}

} // namespace

TEST(ProfileFilter, TheBankMatchesItsTellingRowsToTheirLastDigit)
{
    // Coefficients as printed: each must agree to the last digit given.
    struct Case {
        int row;
        double cutoff;
        const char* centre;
        const char* k[3];
    };
    // The cutoff falls by 0.0125 per row, so row 19 has 0.4875 - 19 * 0.0125 = 0.25, and the
    // centre coefficient is twice the cutoff.
    const Case cases[] = {
        { 0, 0.4875, "0.975", { "0.02420246", "-0.02193598", "0.01855089" } },
        { 19, 0.25, "0.5", { "0.308472", "1.7e-17", "-0.07946565" } },
        { 31, 0.1, "0.2", { "0.181316", "0.133362", "0.07557633" } },
        { 38, 0.0125, "0.025", { "0.02420246", "0.02193598", "0.01855089" } },
    };
    // Takes the tolerance from the printed text: half a unit of its last decimal, so 0.133362
    // allows 0.0000005. With an exponent, the decimals of the mantissa count and the tolerance is
    // scaled: 1.7e-17 allows 0.05e-17.
    const auto expectPrinted = [](double value, const char* printed) {
        const QString text = QString::fromLatin1(printed);
        const qsizetype e = text.indexOf('e');
        const QString mantissa = e < 0 ? text : text.left(e);
        const int decimals = static_cast<int>(mantissa.size() - mantissa.indexOf('.') - 1);
        const double scale = e < 0 ? 1.0 : std::pow(10.0, text.mid(e + 1).toInt());
        EXPECT_NEAR(value, text.toDouble(), (0.5 * std::pow(10.0, -decimals) + 1e-12) * scale) << printed;
    };
    const auto& bank = ProfileFilterBank();
    for (const Case& c : cases) {
        const TFilterRow& row = bank[static_cast<size_t>(c.row)];
        SCOPED_TRACE(c.row);
        EXPECT_EQ(row.Taps, 19);
        EXPECT_NEAR(row.Cutoff, c.cutoff, 1e-15);
        EXPECT_DOUBLE_EQ(row.Coefficients[9], QString::fromLatin1(c.centre).toDouble());
        for (int k = 1; k <= 3; ++k) {
            // A symmetric kernel: both sides of the centre alike.
            EXPECT_EQ(row.Coefficients[9 + k], row.Coefficients[9 - k]);
            expectPrinted(row.Coefficients[9 + k], c.k[k - 1]);
        }
        // The 19 taps fill slots 0 to 18; the two slots behind them must be zero because RowGain
        // adds up the full array.
        EXPECT_EQ(row.Coefficients[19], 0.0);
        EXPECT_EQ(row.Coefficients[20], 0.0);
        // Seven significant digits and no more.
        for (int slot = 0; slot < 19; ++slot) {
            const double v = row.Coefficients[static_cast<size_t>(slot)];
            EXPECT_EQ(QString::number(v, 'g', 7).toDouble(), v) << slot;
        }
    }
    // The outermost taps carry the window's 1/I0(5.6).
    EXPECT_NEAR(bank[31].Coefficients[0] / (std::sin(2 * M_PI * 0.1 * -9) / (M_PI * -9)), 0.0214, 5e-4);
}

TEST(ProfileFilter, TheRowIsTheLargestCutoffNotAboveTheRequest)
{
    // A request between two rows takes the lower cutoff: 0.099 lies between 0.1 and 0.0875 and
    // gets row 32. Requests beyond either end are clamped to row 0 or 38. A request equal to a
    // cutoff must find its own row even if rounding has put the stored value a hair above it.
    const std::pair<double, int> cases[] = {
        { 0.1, 31 },
        { 0.099, 32 },
        { 0.6, 0 },
        { 0.001, 38 },
        { 0.4875, 0 },
        { 0.4874, 1 },
        { 0.0125, 38 },
    };
    for (const auto& [cutoff, row] : cases)
        EXPECT_EQ(ProfileFilterRowFor(cutoff), row) << cutoff;
    EXPECT_NEAR(ProfileFilterBank()[32].Cutoff, 0.0875, 1e-15);
}

TEST(ProfileFilter, ConstantAndRampResponsesFollowTheRowGain)
{
    constexpr int n = 200;
    for (const double cutoff : { 0.1, 0.0125, 0.3 }) {
        SCOPED_TRACE(cutoff);
        const double gain = RowGain(ProfileFilterRowFor(cutoff));
        // The output starts at -1 so that a sample left unwritten fails the checks over the whole
        // array.
        std::vector<double> flat(n, 7.0), ramp(n), out(n, -1.0);
        std::iota(ramp.begin(), ramp.end(), 0.0);

        const TProfileRange s = ProfileSmooth(n, flat.data(), out.data(), cutoff);
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(out[k], 7.0 * gain, 1e-12);
        EXPECT_EQ(flat[0], 7.0);

        const TProfileRange d = ProfileDerivative(n, flat.data(), out.data(), cutoff);
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(out[k], 0.0, 1e-12);

        // The difference spans two samples and is not halved, so a ramp of slope 1 gives 2 * gain.
        const TProfileRange r = ProfileDerivative(n, ramp.data(), out.data(), cutoff);
        for (int k = r.First; k <= r.Last; ++k)
            EXPECT_NEAR(out[k], 2.0 * gain, 1e-10);
        // Outside the covered range the nearest covered sample repeats.
        EXPECT_EQ(out[0], out[10]);
        EXPECT_EQ(out[n - 1], out[n - 11]);

        // The kernel needs 9 samples on either side, so smoothing covers 9 to 190, which is 182 of
        // 200. The derivative also needs a smoothed neighbour on both sides and covers 10 to 189,
        // which is 180.
        EXPECT_EQ(s.First, 9);
        EXPECT_EQ(s.Last, n - 10);
        EXPECT_EQ(s.Count, n - 18);
        EXPECT_EQ(d.First, 10);
        EXPECT_EQ(d.Last, n - 11);
        EXPECT_EQ(d.Count, n - 20);
    }
    EXPECT_NEAR(RowGain(31), 0.9979, 5e-5);
    EXPECT_NEAR(RowGain(38), 0.23, 5e-3);
}

TEST(ProfileFilter, TheDerivativeIsTheCentralDifferenceOfTheSmoothedProfile)
{
    constexpr int n = 120;
    std::vector<double> in(n), s(n), d(n);
    // A sawtooth of period 17 with a step of 100 after sample 60 makes a shift by one sample or a
    // wrong sign visible.
    for (int k = 0; k < n; ++k)
        in[k] = (k % 17) * 3.0 + (k > 60 ? 100.0 : 0.0);
    ProfileSmooth(n, in.data(), s.data(), 0.1);
    const TProfileRange r = ProfileDerivative(n, in.data(), d.data(), 0.1);
    for (int k = r.First; k <= r.Last; ++k)
        EXPECT_NEAR(d[k], s[k + 1] - s[k - 1], 1e-9) << k;
}

TEST(ProfileFilter, ShortProfilesGiveEmptyRangesAndWriteNothingOutside)
{
    // Nineteen samples are exactly one kernel length: sample 9 alone is covered, and its value is
    // repeated to both ends.
    std::vector<double> in(19, 1.0), out(19, -5.0);
    const TProfileRange s = ProfileSmooth(19, in.data(), out.data(), 0.1);
    EXPECT_EQ(s.Count, 1);
    EXPECT_NEAR(out[0], RowGain(31), 1e-12);
    EXPECT_NEAR(out[18], RowGain(31), 1e-12);

    const TProfileRange d = ProfileDerivative(19, in.data(), out.data(), 0.1);
    // The count formula checked above gives 19 - 20 = -1 here, so an empty range is recognised by
    // Count <= 0 and not by zero.
    EXPECT_LE(d.Count, 0);

    // Tiny profiles: the edge fill must not run past the arrays.
    std::vector<double> tinyIn(3, 1.0), tinyOut(3, -5.0);
    EXPECT_LE(ProfileSmooth(3, tinyIn.data(), tinyOut.data(), 0.1).Count, 0);
    EXPECT_LE(ProfileDerivative(3, tinyIn.data(), tinyOut.data(), 0.1).Count, 0);
    // Without a covered sample there is no value to repeat, so the output keeps what it held.
    EXPECT_EQ(tinyOut[2], -5.0);
}
