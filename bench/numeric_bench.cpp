// Least-squares fits on edge-point sized inputs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "foundation/numeric/LeastSquares.h"

static void BM_FitCircle(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<double> x(n), y(n);
    for (size_t i = 0; i < n; ++i) {
        // Dividing by n stops the last point one step short of the full turn, so the first is not
        // repeated. With 64 points the step is 5.625 degrees.
        const double a = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        x[i] = 10 + 5 * std::cos(a);
        y[i] = -3 + 5 * std::sin(a);
    }
    for (auto _ : state) {
        double cx, cy, r;
        benchmark::DoNotOptimize(FitCircle(static_cast<uint32_t>(n), x.data(), y.data(), cx, cy, r));
    }
}
BENCHMARK(BM_FitCircle)->Arg(64)->Arg(1024);

static void BM_FitPolynomial(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<double> x(n), y(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = static_cast<double>(i);
        // An exact quadratic, so three coefficients fit it without residual. For 1024 points y
        // reaches 525311.5 at x = 1023.
        y[i] = 1 + 2 * x[i] + 0.5 * x[i] * x[i];
    }
    // Room for the three coefficients the fit writes.
    double c[3];
    for (auto _ : state)
        benchmark::DoNotOptimize(FitPolynomial(3, static_cast<uint32_t>(n), x.data(), y.data(), c));
}
BENCHMARK(BM_FitPolynomial)->Arg(64)->Arg(1024);

BENCHMARK_MAIN();
