#pragma once
// Low-pass smoothing and central-difference derivative of intensity profiles
// by one bank of 19-tap Kaiser-windowed sinc filters, chosen by cut-off.

#include <array>
#include <cstdint>

struct TFilterRow {
    int32_t Taps = 19;
    double Cutoff = 0; // cycles per sample
    std::array<double, 21> Coefficients {}; // slots 0 ... 18 used
};

constexpr int kFilterRows = 39;

// The bank, rows from cut-off 0.4875 down to 0.0125 in steps of 0.0125, the
// coefficients rounded to seven significant digits (not normalised).
[[nodiscard]] const std::array<TFilterRow, kFilterRows>& ProfileFilterBank();
// The row of the largest tabulated cut-off not above the request (the last
// row for requests below every cut-off).
[[nodiscard]] int ProfileFilterRowFor(double cutoff);

// Samples of the output that the filter covers fully; outside it the output
// repeats the nearest covered sample.
struct TProfileRange {
    int32_t First = 0;
    int32_t Last = -1;
    int32_t Count = 0;
};

// n samples in, n samples out (the input is left alone). Profiles are at most
// 1500 samples long.
TProfileRange ProfileSmooth(int n, const double* in, double* out, double cutoff);
// The central difference s[k + 1] - s[k - 1] of the smoothed profile s; a
// profile rising with the index gives positive values.
TProfileRange ProfileDerivative(int n, const double* in, double* out, double cutoff);
