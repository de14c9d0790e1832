#include "measure/engine/ProfileFilter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace profilefilter
{

constexpr int kTaps = 19;
constexpr int kHalf = kTaps / 2;
constexpr double kBeta = 5.6;
constexpr double kPi = 3.14159265358979323846;

// Modified Bessel function of the first kind, order 0, by its power series.
double BesselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 200; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
        if (term < sum * 1e-18)
            break;
    }
    return sum;
}

double SevenDigits(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.7g", v);
    return std::strtod(text, nullptr);
}

std::array<TFilterRow, kFilterRows> MakeBank()
{
    std::array<TFilterRow, kFilterRows> bank {};
    const double i0Beta = BesselI0(kBeta);
    for (int r = 0; r < kFilterRows; ++r) {
        TFilterRow& row = bank[static_cast<size_t>(r)];
        row.Taps = kTaps;
        // 0.4875 - 0.0125 r, as an exact division so that the half band is exactly 0.25.
        row.Cutoff = static_cast<double>(kFilterRows - r) / 80.0;
        for (int slot = 0; slot < kTaps; ++slot) {
            const int k = slot - kHalf;
            double c = 0.0;
            if (k == 0) {
                c = 2.0 * row.Cutoff;
            } else {
                const double ratio = static_cast<double>(k) / kHalf;
                const double w = BesselI0(kBeta * std::sqrt(1.0 - ratio * ratio)) / i0Beta;
                c = std::sin(2.0 * kPi * row.Cutoff * k) / (kPi * k) * w;
            }
            row.Coefficients[static_cast<size_t>(slot)] = SevenDigits(c);
        }
    }
    return bank;
}

// Two doubles side by side; the compiler maps them to the machine's vector
// registers where it has them. The helpers are inline: in the shared library
// an ordinary function may be replaced at load time, so the compiler would
// call it rather than fold it into the loop.
typedef double TwoSamples __attribute__((vector_size(16)));

inline TwoSamples LoadTwo(const double* p)
{
    TwoSamples v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// out[k] = sum over j of in[k - half + j] * kernel[j] for k in first ... last.
// Eight outputs are summed side by side, each adding its products in tap
// order, so the additions of one output do not wait on each other's.
inline void Correlate(
    const double* __restrict in, double* __restrict out, const double* kernel, int taps, int half, int first, int last)
{
    constexpr int kBlock = 8;
    int k = first;
    for (; k + kBlock - 1 <= last; k += kBlock) {
        const double* x = in + k - half;
        TwoSamples s0 = {}, s1 = {}, s2 = {}, s3 = {};
        for (int j = 0; j < taps; ++j) {
            const TwoSamples w = { kernel[j], kernel[j] };
            s0 += LoadTwo(x + j) * w;
            s1 += LoadTwo(x + j + 2) * w;
            s2 += LoadTwo(x + j + 4) * w;
            s3 += LoadTwo(x + j + 6) * w;
        }
        std::memcpy(out + k, &s0, sizeof s0);
        std::memcpy(out + k + 2, &s1, sizeof s1);
        std::memcpy(out + k + 4, &s2, sizeof s2);
        std::memcpy(out + k + 6, &s3, sizeof s3);
    }
    for (; k <= last; ++k) {
        const double* x = in + k - half;
        double sum = 0.0;
        for (int j = 0; j < taps; ++j)
            sum += x[j] * kernel[j];
        out[k] = sum;
    }
}

// Repeats the first and last covered samples over the uncovered edges.
void FillEdges(int n, double* out, int first, int last)
{
    if (last < first || first >= n)
        return;
    for (int k = 0; k < first && k < n; ++k)
        out[k] = out[first];
    for (int k = last + 1; k < n; ++k)
        out[k] = out[last];
}

} // namespace profilefilter

const std::array<TFilterRow, kFilterRows>& ProfileFilterBank()
{
    static const std::array<TFilterRow, kFilterRows> bank = profilefilter::MakeBank();
    return bank;
}

int ProfileFilterRowFor(double cutoff)
{
    const auto& bank = ProfileFilterBank();
    for (int r = 0; r < kFilterRows; ++r)
        if (!(bank[static_cast<size_t>(r)].Cutoff > cutoff))
            return r;
    return kFilterRows - 1;
}

TProfileRange ProfileSmooth(int n, const double* in, double* out, double cutoff)
{
    using profilefilter::kHalf;
    using profilefilter::kTaps;
    const double* c = ProfileFilterBank()[static_cast<size_t>(ProfileFilterRowFor(cutoff))].Coefficients.data();
    TProfileRange range { kHalf, n - kHalf - 1, 0 };
    range.Count = range.Last - range.First + 1;
    profilefilter::Correlate(in, out, c, kTaps, kHalf, range.First, range.Last);
    profilefilter::FillEdges(n, out, range.First, range.Last);
    return range;
}

TProfileRange ProfileDerivative(int n, const double* in, double* out, double cutoff)
{
    constexpr int taps = profilefilter::kTaps + 2;
    constexpr int half = taps / 2;
    const double* c = ProfileFilterBank()[static_cast<size_t>(ProfileFilterRowFor(cutoff))].Coefficients.data();
    // c convolved with (-1, 0, +1).
    double g[taps];
    g[0] = -c[0];
    g[1] = -c[1];
    for (int j = 2; j < profilefilter::kTaps; ++j)
        g[j] = c[j - 2] - c[j];
    g[19] = c[17];
    g[20] = c[18];
    TProfileRange range { half, n - half - 1, 0 };
    range.Count = range.Last - range.First + 1;
    profilefilter::Correlate(in, out, g, taps, half, range.First, range.Last);
    profilefilter::FillEdges(n, out, range.First, range.Last);
    return range;
}
