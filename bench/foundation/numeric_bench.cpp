// Least-squares fits on edge-point sized inputs, each beside a direct solve of
// the same normal equations with flat arrays (sums, then Gaussian elimination
// with partial pivoting).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/numeric/LeastSquares.h"

namespace numeric_bench
{
namespace
{

// Parallel arrays: index i in all five vectors belongs to one point, so they must stay the same
// length. The fits take their count from x alone and index the others by it.
struct Scene {
    std::vector<double> x, y, z, u, v;
};

// Builds n points around a circle of centre (10, -3) and radius 5, moved by fixed offsets of at
// most 0.06 in x and 0.04 in y. Nothing is random, so both sides of a pair fit identical data for
// the same n.
Scene MakeScene(size_t n)
{
    Scene s;
    for (size_t i = 0; i < n; ++i) {
        const double a = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        const double x = 10 + 5 * std::cos(a) + 0.01 * static_cast<double>(i % 7);
        const double y = -3 + 5 * std::sin(a) - 0.01 * static_cast<double>(i % 5);
        s.x.push_back(x);
        s.y.push_back(y);
        // z, u and v are computed from the shifted x and y, so a plane and an affine map fit them
        // exactly up to rounding. The circle fit and the polynomial of z in x alone keep a
        // residual.
        s.z.push_back(0.3 * x - 1.7 * y + 2.2);
        s.u.push_back(1.01 * x + 0.02 * y + 5);
        s.v.push_back(-0.02 * x + 0.99 * y - 7);
    }
    return s;
}

// Solves the N × N system m s = r (B right-hand sides) in place; false when singular.
template <int N, int B> bool SolveDirect(std::array<double, N * N>& m, std::array<double, N * B>& r)
{
    // Example with N = 2, B = 1: rows (2 1 | 4) and (4 4 | 12) are swapped, f = 0.5 leaves (0 -1 |
    // -2), and back substitution gives 2, then (12 - 4 * 2) / 4 = 1.
    for (int k = 0; k < N; ++k) {
        int best = k;
        for (int i = k + 1; i < N; ++i)
            if (std::fabs(m[i * N + k]) > std::fabs(m[best * N + k]))
                best = i;
        // Checked for the last column too, so back substitution never divides by zero. Only an
        // exact zero counts as singular, and m and r may already be partly reduced when false is
        // returned.
        if (m[best * N + k] == 0.0)
            return false;
        if (best != k) {
            for (int j = 0; j < N; ++j)
                std::swap(m[k * N + j], m[best * N + j]);
            for (int j = 0; j < B; ++j)
                std::swap(r[k * B + j], r[best * B + j]);
        }
        for (int i = k + 1; i < N; ++i) {
            // f has to be taken before the row is changed, because the loop below starts at column
            // k and clears the very element it came from.
            const double f = m[i * N + k] / m[k * N + k];
            for (int j = k; j < N; ++j)
                m[i * N + j] -= f * m[k * N + j];
            for (int j = 0; j < B; ++j)
                r[i * B + j] -= f * r[k * B + j];
        }
    }
    // Runs upwards because row k needs the unknowns after it, which by then have replaced the
    // right-hand sides in r.
    for (int k = N - 1; k >= 0; --k) {
        for (int j = 0; j < B; ++j) {
            double s = r[k * B + j];
            for (int i = k + 1; i < N; ++i)
                s -= m[k * N + i] * r[i * B + j];
            r[k * B + j] = s / m[k * N + k];
        }
    }
    return true;
}

// The normal equations of rows (a, b) given by fill, solved directly.
template <int N, int B, typename Fill> std::array<double, N * B> DirectFit(size_t n, Fill fill)
{
    // Both sums must start at zero. Coefficient i of right-hand side j ends up at r[i * B + j].
    std::array<double, N * N> m {};
    std::array<double, N * B> r {};
    double a[N], b[B];
    for (size_t p = 0; p < n; ++p) {
        // a and b are uninitialised and reused for each point, so fill must set all N and all B
        // entries every time.
        fill(p, a, b);
        for (int i = 0; i < N; ++i) {
            for (int j = 0; j < N; ++j)
                m[i * N + j] += a[i] * a[j];
            for (int j = 0; j < B; ++j)
                r[i * B + j] += a[i] * b[j];
        }
    }
    SolveDirect<N, B>(m, r);
    return r;
}

} // namespace

static void BM_FitCircle_Kyr(benchmark::State& state)
{
    // The scene is built ahead of the loop, which keeps its trigonometry and allocations out of
    // the timing.
    const Scene s = MakeScene(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        double cx, cy, r;
        benchmark::DoNotOptimize(FitCircle(static_cast<uint32_t>(s.x.size()), s.x.data(), s.y.data(), cx, cy, r));
        benchmark::DoNotOptimize(r);
    }
}
KYR_BENCHMARK(BM_FitCircle_Kyr)->Arg(64)->Arg(1024);

static void BM_FitCircle_Lib(benchmark::State& state)
{
    const Scene s = MakeScene(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The circle is made linear as x² + y² + r[0] x + r[1] y + r[2] = 0. Centre (10, -3) with
        // radius 5 gives -20, 6 and 84, and the lines below recover 10, -3 and sqrt(109 - 84) = 5.
        const auto r = DirectFit<3, 1>(s.x.size(), [&](size_t i, double* a, double* b) {
            a[0] = s.x[i];
            a[1] = s.y[i];
            a[2] = 1.0;
            b[0] = -(s.x[i] * s.x[i] + s.y[i] * s.y[i]);
        });
        const double cx = -r[0] / 2, cy = -r[1] / 2;
        benchmark::DoNotOptimize(std::sqrt(cx * cx + cy * cy - r[2]));
    }
}
// Sizes match those of the other side, so each has its counterpart.
KYR_BENCHMARK(BM_FitCircle_Lib)->Arg(64)->Arg(1024);

static void BM_FitPolynomial_Kyr(benchmark::State& state)
{
    const Scene s = MakeScene(static_cast<size_t>(state.range(0)));
    double c[3];
    for (auto _ : state) {
        benchmark::DoNotOptimize(FitPolynomial(3, static_cast<uint32_t>(s.x.size()), s.x.data(), s.z.data(), c));
        benchmark::DoNotOptimize(c[0]);
    }
}
KYR_BENCHMARK(BM_FitPolynomial_Kyr)->Arg(64)->Arg(1024);

static void BM_FitPolynomial_Lib(benchmark::State& state)
{
    const Scene s = MakeScene(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Fits the basis 1, x, x², constant term first, whereas the plane and affine rows put the
        // constant last.
        const auto r = DirectFit<3, 1>(s.x.size(), [&](size_t i, double* a, double* b) {
            a[0] = 1.0;
            a[1] = s.x[i];
            a[2] = s.x[i] * s.x[i];
            b[0] = s.z[i];
        });
        benchmark::DoNotOptimize(r);
    }
}
KYR_BENCHMARK(BM_FitPolynomial_Lib)->Arg(64)->Arg(1024);

static void BM_FitPlane_Kyr(benchmark::State& state)
{
    const Scene s = MakeScene(static_cast<size_t>(state.range(0)));
    double c[3];
    for (auto _ : state) {
        benchmark::DoNotOptimize(FitPlane(static_cast<uint32_t>(s.x.size()), s.x.data(), s.y.data(), s.z.data(), c));
        benchmark::DoNotOptimize(c[0]);
    }
}
KYR_BENCHMARK(BM_FitPlane_Kyr)->Arg(64)->Arg(1024);

static void BM_FitPlane_Lib(benchmark::State& state)
{
    const Scene s = MakeScene(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The solution comes out close to 0.3, -1.7 and 2.2, the factors MakeScene used for z.
        const auto r = DirectFit<3, 1>(s.x.size(), [&](size_t i, double* a, double* b) {
            a[0] = s.x[i];
            a[1] = s.y[i];
            a[2] = 1.0;
            b[0] = s.z[i];
        });
        benchmark::DoNotOptimize(r);
    }
}
KYR_BENCHMARK(BM_FitPlane_Lib)->Arg(64)->Arg(1024);

static void BM_FitAffine_Kyr(benchmark::State& state)
{
    const Scene s = MakeScene(static_cast<size_t>(state.range(0)));
    double uc[3], vc[3];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            FitAffine(static_cast<uint32_t>(s.x.size()), s.x.data(), s.y.data(), s.u.data(), s.v.data(), uc, vc));
        benchmark::DoNotOptimize(uc[0]);
    }
}
KYR_BENCHMARK(BM_FitAffine_Kyr)->Arg(64)->Arg(1024);

static void BM_FitAffine_Lib(benchmark::State& state)
{
    const Scene s = MakeScene(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Two right-hand sides share one matrix and one elimination. The result interleaves them:
        // r[0], r[2], r[4] are u's coefficients (about 1.01, 0.02, 5) and r[1], r[3], r[5] are v's
        // (about -0.02, 0.99, -7).
        const auto r = DirectFit<3, 2>(s.x.size(), [&](size_t i, double* a, double* b) {
            a[0] = s.x[i];
            a[1] = s.y[i];
            a[2] = 1.0;
            b[0] = s.u[i];
            b[1] = s.v[i];
        });
        benchmark::DoNotOptimize(r);
    }
}
KYR_BENCHMARK(BM_FitAffine_Lib)->Arg(64)->Arg(1024);

int BenchMain(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace numeric_bench
