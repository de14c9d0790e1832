/*
 * Checks rounding, rotations, matrix routines, least-squares fits and the lenient text conversions
 * with inputs whose results can be worked out by hand. The fits are tested in three ways: exact
 * data must give back the coefficients it was built from, noisy data must reproduce recorded
 * doubles bit for bit, and unsolvable data must return a nonzero code without touching the
 * outputs. Outputs often start at a value such as 7 or 9, so that a result left unwritten, or
 * written when it should not be, shows up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "foundation/numeric/KyrGeometry.h"
#include "foundation/numeric/LeastSquares.h"
#include "foundation/numeric/LenientConvert.h"
#include "foundation/numeric/LineAngle.h"

constexpr double kEps = 1e-9;

TEST(RoundHalfAway, RoundsHalvesAwayFromZero)
{
    const std::pair<double, int> cases[]
        = { { 2.5, 3 }, { -2.5, -3 }, { -0.4, 0 }, { 0.4999, 0 }, { 1.5, 2 }, { -1.49, -1 } };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(RoundHalfAway(in), out) << in;
    // A value beyond the int range is held at the largest int instead of wrapping.
    EXPECT_EQ(RoundHalfAway(1e12), 2147483647);
}

TEST(Rotations, TurnInTheirStatedSense)
{
    TDoublePoint p { 1, 0 };
    RotatePointDeg(DPoint(0, 0), p, 90);
    EXPECT_NEAR(p.X, 0, kEps);
    EXPECT_NEAR(p.Y, 1, kEps);
    p = { 1, 0 };
    RotatePoint(DPoint(0, 0), p, 90);
    EXPECT_NEAR(p.X, 0, kEps);
    EXPECT_NEAR(p.Y, -1, kEps);
    p = { 3, 2 };
    RotatePointDeg(DPoint(2, 2), p, 180);
    EXPECT_NEAR(p.X, 1, kEps);
    EXPECT_NEAR(p.Y, 2, kEps);

    // The segment turns about its own midpoint (1,0): the end (0,0) lies at offset (-1,0), which
    // 90 degrees turn into (0,-1), giving (1,-1).
    TDoublePoint a { 0, 0 }, b { 2, 0 };
    RotateSegmentDeg(a, b, 90);
    EXPECT_NEAR(a.X, 1, kEps);
    EXPECT_NEAR(a.Y, -1, kEps);
    EXPECT_NEAR(b.X, 1, kEps);
    EXPECT_NEAR(b.Y, 1, kEps);

    TDoublePoint3D r { 7, 7, 7 };
    // Axis 3 does not exist, so r keeps its sevens. Axes 0, 1 and 2 are X, Y and Z, turned in the
    // right-handed sense, and the angle is in radians, unlike the degrees above.
    RotatePoint3D(3, { 1, 2, 3 }, 1.0, r);
    EXPECT_EQ(r.X, 7);
    RotatePoint3D(2, { 1, 0, 5 }, std::numbers::pi / 2, r);
    EXPECT_NEAR(r.X, 0, kEps);
    EXPECT_NEAR(r.Y, 1, kEps);
    EXPECT_NEAR(r.Z, 5, kEps);
    RotatePoint3D(0, { 4, 0, 1 }, std::numbers::pi / 2, r);
    EXPECT_NEAR(r.Y, -1, kEps);
    RotatePoint3D(1, { 1, 0, 0 }, std::numbers::pi / 2, r);
    EXPECT_NEAR(r.Z, -1, kEps);
}

TEST(LineAngle, MeasuresFromTheMinusXDirection)
{
    // The angle grows from -X through +Y and +X to -Y, which is clockwise with Y pointing up.
    EXPECT_NEAR(LineAngle({ 0, 0 }, { -1, 0 }), 0, kEps);
    EXPECT_NEAR(LineAngle({ 0, 0 }, { 1, 0 }), std::numbers::pi, kEps);
    EXPECT_NEAR(LineAngle({ 0, 0 }, { 0, -1 }), 3 * std::numbers::pi / 2, kEps);
    EXPECT_NEAR(LineAngle({ 0, 0 }, { 0, 1 }), std::numbers::pi / 2, kEps);
}

TEST(MatInverse, InvertsWithRowAdditionAndRefusesSingularMatrices)
{
    // Both diagonal entries are 0, so no pivot can be used as it stands; the matrix is its own
    // inverse.
    TMatrix swap { { 0, 1 }, { 1, 0 } };
    TMatrix inv = MakeMatrix(2, 2);
    ASSERT_EQ(MatInverse(2, swap, inv), 0);
    EXPECT_EQ(inv, swap);

    // The second row is twice the first, so the determinant is 0 and no inverse exists. The output
    // must then keep its nines.
    TMatrix singular { { 1, 2 }, { 2, 4 } };
    TMatrix untouched { { 9, 9 }, { 9, 9 } };
    EXPECT_EQ(MatInverse(2, singular, untouched), -1);
    EXPECT_EQ(untouched, (TMatrix { { 9, 9 }, { 9, 9 } }));
    EXPECT_DOUBLE_EQ(MatDeterminant(2, singular), 0.0);
    EXPECT_EQ(MatInverse(46, MakeMatrix(46, 46), untouched), -1);
}

TEST(MatInverse, AZeroPivotIsFilledFromARowNotYetUsed)
{
    // At the second pivot the largest entry of the column stands in the first,
    // already finished row; taking it would give a wrong inverse.
    const TMatrix a { { 1, 5, 0 }, { 0, 0, 1 }, { 0, 1, 0 } };
    TMatrix inv = MakeMatrix(3, 3);
    ASSERT_EQ(MatInverse(3, a, inv), 0);
    // Multiplying back to the identity checks the inverse without needing its entries worked out
    // here.
    TMatrix product;
    MatMultiply(3, 3, 3, a, inv, product);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(product[i][j], i == j ? 1.0 : 0.0, kEps) << i << "," << j;
}

TEST(MatDeterminant, ExchangesColumnsForZeroPivots)
{
    // Bringing a nonzero entry to the pivot takes one column exchange, and each exchange flips the
    // sign, hence -1 and not 1.
    EXPECT_DOUBLE_EQ(MatDeterminant(2, { { 0, 1 }, { 1, 0 } }), -1.0);
    EXPECT_DOUBLE_EQ(MatDeterminant(3, { { 2, 0, 0 }, { 0, 3, 0 }, { 0, 0, 4 } }), 24.0);
    // Expanded along the first row: -2 * (1*0 - 3*4) + 1 * (1*1 - 0*4) = 24 + 1 = 25.
    EXPECT_NEAR(MatDeterminant(3, { { 0, 2, 1 }, { 1, 0, 3 }, { 4, 1, 0 } }), 25.0, kEps);
}

TEST(MatrixHelpers, MultiplyAndTranspose)
{
    TMatrix t;
    MatTranspose(2, 3, { { 1, 2, 3 }, { 4, 5, 6 } }, t);
    EXPECT_EQ(t, (TMatrix { { 1, 4 }, { 2, 5 }, { 3, 6 } }));
    TMatrix p;
    // The sizes are rows, shared dimension and columns. A matrix times its transpose is symmetric:
    // 1+4+9 = 14, 4+10+18 = 32, 16+25+36 = 77.
    MatMultiply(2, 3, 2, { { 1, 2, 3 }, { 4, 5, 6 } }, t, p);
    EXPECT_EQ(p, (TMatrix { { 14, 32 }, { 32, 77 } }));
}

TEST(Fits, RecoverKnownAnswers)
{
    const double lx[] = { 0, 1, 2 }, ly[] = { 1, 3, 5 };
    double intercept = 0, slope = 0;
    ASSERT_EQ(FitLine(3, lx, ly, intercept, slope), 0);
    EXPECT_NEAR(intercept, 1, kEps);
    EXPECT_NEAR(slope, 2, kEps);

    const double cx[] = { 1, 0, -1, 0 }, cy[] = { 0, 1, 0, -1 };
    double x0 = 9, y0 = 9, r = 9;
    ASSERT_EQ(FitCircle(4, cx, cy, x0, y0, r), 0);
    EXPECT_NEAR(x0, 0, kEps);
    EXPECT_NEAR(y0, 0, kEps);
    EXPECT_NEAR(r, 1, kEps);

    const double px[] = { -1, 0, 1, 2 }, py[] = { 6, 3, 2, 3 }; // y = 3 - 2x + x^2
    double c[3] = {};
    // The first argument counts coefficients, not the degree, so 3 fits a parabola; they come back
    // with the constant first.
    ASSERT_EQ(FitPolynomial(3, 4, px, py, c), 0);
    EXPECT_NEAR(c[0], 3, kEps);
    EXPECT_NEAR(c[1], -2, kEps);
    EXPECT_NEAR(c[2], 1, kEps);

    const double qx[] = { 0, 1, 0, 1 }, qy[] = { 0, 0, 1, 1 }, qz[] = { 5, 7, 2, 4 }; // z = 2x - 3y + 5
    double plane[3] = {};
    // The order differs from the polynomial's: the factors of x and y come first and the constant
    // last. FitAffine uses this order too, for u and v separately.
    ASSERT_EQ(FitPlane(4, qx, qy, qz, plane), 0);
    EXPECT_NEAR(plane[0], 2, kEps);
    EXPECT_NEAR(plane[1], -3, kEps);
    EXPECT_NEAR(plane[2], 5, kEps);

    // u = 2x + y + 10, v = -x + 3y - 4
    const double ax[] = { 0, 1, 0, 2 }, ay[] = { 0, 0, 1, 3 };
    double au[4], av[4];
    for (int i = 0; i < 4; ++i) {
        au[i] = 2 * ax[i] + ay[i] + 10;
        av[i] = -ax[i] + 3 * ay[i] - 4;
    }
    double uc[3] = {}, vc[3] = {};
    ASSERT_EQ(FitAffine(4, ax, ay, au, av, uc, vc), 0);
    EXPECT_NEAR(uc[0], 2, kEps);
    EXPECT_NEAR(uc[1], 1, kEps);
    EXPECT_NEAR(uc[2], 10, kEps);
    EXPECT_NEAR(vc[0], -1, kEps);
    EXPECT_NEAR(vc[1], 3, kEps);
    EXPECT_NEAR(vc[2], -4, kEps);
}

// A noisy scene whose fits were recorded once; the fits must keep giving
// exactly these numbers, bit for bit.
TEST(Fits, GiveTheSameNumbersToTheLastDigitOnANoisyScene)
{
    constexpr int n = 12;
    double x[n], y[n], z[n], u[n], v[n];
    // The noise comes from remainders of i, not from a random generator, so each run fits the same
    // data. The angles run from 0.5 to 6.11, nearly a full turn around the centre (3.25, -1.5)
    // with radius 7.5.
    for (int i = 0; i < n; ++i) {
        const double a = 0.5 + i * 0.51;
        x[i] = 3.25 + 7.5 * std::cos(a) + 0.013 * ((i * 7) % 5 - 2);
        y[i] = -1.5 + 7.5 * std::sin(a) + 0.011 * ((i * 3) % 4 - 1.5);
        z[i] = 0.3 * x[i] - 1.7 * y[i] + 2.2 + 0.01 * ((i * 5) % 3 - 1);
        u[i] = 1.01 * x[i] + 0.02 * y[i] + 5 + 0.003 * (i % 3);
        v[i] = -0.02 * x[i] + 0.99 * y[i] - 7 + 0.002 * (i % 4);
    }
    double cx = 0, cy = 0, r = 0;
    ASSERT_EQ(FitCircle(n, x, y, cx, cy, r), 0);
    // Hexadecimal literals give the doubles exactly, and EXPECT_EQ allows no tolerance. Merely
    // reordering a sum inside a fit can change the last bits and fail here. The values lie near
    // the true circle: about 3.242, -1.498 and 7.497.
    EXPECT_EQ(cx, 0x1.9efd7e5f696fp+1);
    EXPECT_EQ(cy, -0x1.7f818df91e9fep+0);
    EXPECT_EQ(r, 0x1.dfd3d90ba2cd6p+2);

    double p[4] = {};
    // The points go round a circle, so z is no function of x and these coefficients have no true
    // values to compare with; only the recorded numbers count.
    ASSERT_EQ(FitPolynomial(4, n, x, z, p), 0);
    const double cubic[4] = { 0x1.37e56b9d5ff08p+2, 0x1.118ed2bdf56cp-2, -0x1.caa63c8c17cp-7, 0x1.f909bc292e8p-10 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p[i], cubic[i]) << i;

    double plane[3] = {};
    ASSERT_EQ(FitPlane(n, x, y, z, plane), 0);
    const double planeWant[3] = { 0x1.333327a11bbe2p-2, -0x1.b3340a05a6b4p+0, 0x1.1998f95d315aep+1 };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(plane[i], planeWant[i]) << i;

    double uc[3] = {}, vc[3] = {};
    ASSERT_EQ(FitAffine(n, x, y, u, v, uc, vc), 0);
    const double ucWant[3] = { 0x1.028f728924e9cp+0, 0x1.478f3cda7c37p-6, 0x1.4030e694ef506p+2 };
    const double vcWant[3] = { -0x1.47a5d24355f4p-6, 0x1.fae00f20f142ap-1, -0x1.bfcf2e26edf73p+2 };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(uc[i], ucWant[i]) << i;
        EXPECT_EQ(vc[i], vcWant[i]) << i;
    }

    double intercept = 0, slope = 0;
    ASSERT_EQ(FitLine(n, x, z, intercept, slope), 0);
    EXPECT_EQ(intercept, 0x1.30795923558c2p+2);
    EXPECT_EQ(slope, 0x1.4378ac9d91a06p-2);
}

TEST(Fits, ReportFailureAndLeaveOutputsAlone)
{
    const double same[] = { 2, 2, 2 }, y[] = { 1, 2, 3 };
    double intercept = 7, slope = 7;
    // With equal x values there is no slope to find. FitLine reports this with 1 where the other
    // fits return -1, so success has to be tested as 0.
    EXPECT_EQ(FitLine(3, same, y, intercept, slope), 1);
    EXPECT_EQ(intercept, 7);

    const double line[] = { 0, 1, 2 };
    double cx = 7, cy = 7, r = 7;
    EXPECT_EQ(FitCircle(3, line, line, cx, cy, r), -1); // collinear points
    EXPECT_EQ(r, 7);
    double c[3] = { 7, 7, 7 };
    // With x equal to y the factors of x and y cannot be told apart, which also defeats FitAffine
    // below.
    EXPECT_EQ(FitPlane(3, line, line, line, c), -1);
    EXPECT_EQ(c[0], 7);
    EXPECT_EQ(FitPolynomial(3, 2, line, line, c), -1); // fewer points than coefficients
    EXPECT_EQ(c[2], 7);
    double uc[3] = { 7, 7, 7 }, vc[3] = { 7, 7, 7 };
    EXPECT_EQ(FitAffine(3, line, line, line, line, uc, vc), -1);
    EXPECT_EQ(vc[1], 7);
}

TEST(FitLevel, WeightsBySquaresAndRefusesAllZeroInput)
{
    double level = 0, slope = 9;
    const double flat[] = { 2, 2, 2 }, spread[] = { 1, 3 };
    ASSERT_EQ(FitLevel(3, flat, level, slope), 0);
    EXPECT_DOUBLE_EQ(level, 2);
    EXPECT_EQ(slope, 0);
    ASSERT_EQ(FitLevel(2, spread, level, slope), 0);
    // The level is the sum of squares over the sum: (1 + 9) / (1 + 3) = 2.5, where a plain mean
    // would give 2.
    EXPECT_DOUBLE_EQ(level, 2.5);

    // Both arrays sum to 0, which would be the divisor; a count of 0 is refused for the same
    // reason.
    const double zeros[] = { 0, 0, 0 }, cancelling[] = { 1, -1 };
    level = 7;
    EXPECT_EQ(FitLevel(3, zeros, level, slope), -1);
    EXPECT_EQ(FitLevel(2, cancelling, level, slope), -1);
    EXPECT_EQ(FitLevel(0, zeros, level, slope), -1);
    EXPECT_EQ(level, 7);
}

TEST(LenientStrToFloat, KeepsWhatLooksLikeANumber)
{
    struct Case {
        const char* text;
        double value;
        bool ok;
    };
    // In "-1-2" the second sign is skipped and reading goes on, giving -12. "abc" stops at once
    // with nothing kept, which counts as 0 with ok true, while "1.2.3" is kept whole and then
    // fails as a number.
    const Case cases[] = {
        { "12.5mm", 12.5, true },
        { "-1-2", -12, true },
        { "abc", 0, true },
        { "", 0, true },
        { "+3.5", 3.5, true },
        { "1.2.3", 0, false },
        { "-", 0, false },
        { ".", 0, false },
        { "7 8", 7, true },
    };
    for (const Case& c : cases) {
        // Starting from the opposite of the expected flag proves that the function sets it on
        // success as well as on failure.
        bool ok = !c.ok;
        EXPECT_DOUBLE_EQ(LenientStrToFloat(c.text, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    // Just the first 32 of the 40 ones are read, so neither the rest nor the x has any effect.
    EXPECT_DOUBLE_EQ(LenientStrToFloat(QString(40, '1') + "x"), 11111111111111111111111111111111.0);
}

TEST(LenientStrToInt, KeepsDigitsHexAndDollar)
{
    struct Case {
        const char* text;
        int value;
        bool ok;
    };
    // kNoInteger alone does not tell why: "+5" stops at the plus with nothing kept and ok true,
    // while "1A" and the overflowing "99999999999" set ok to false.
    const Case cases[] = {
        { "42 pcs", 42, true },
        { "$1F", 31, true },
        { "-", kNoInteger, true },
        { "+5", kNoInteger, true },
        { "", kNoInteger, true },
        { "-17", -17, true },
        { "4-2", 42, true },
        { "1A", kNoInteger, false },
        { "$", kNoInteger, false },
        { "99999999999", kNoInteger, false },
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(LenientStrToInt(c.text, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}
