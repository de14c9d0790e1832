#pragma once
// How the J-type adjust window's up-downs and bars stand for values: each
// up-down's integer position is the value of its edit on one of five scales,
// and the detector bars run over a 12-bit scale that ends at 4000.

enum class TJSemMapping { Scale10, Scale100, Scale1000, Signed16, Unsigned16 };

namespace jsemmapping
{
// The position for a value: the three decimal scales round halves to even,
// the two 16-bit scales drop the fraction toward zero.
[[nodiscard]] int PositionOf(TJSemMapping mapping, double value);
// The value a position stands for.
[[nodiscard]] double ValueOf(TJSemMapping mapping, int position);

// Detector bars: contrast 0..10 V and brightness -10..+10 V over 4096 steps.
[[nodiscard]] int ContrastPosition(double volts);
[[nodiscard]] int BrightnessPosition(double volts);
[[nodiscard]] double ContrastOf(int position);
[[nodiscard]] double BrightnessOf(int position);

// Beam-shift bars: -20..+20 um over 0..4000.
[[nodiscard]] int ShiftPosition(double um);
[[nodiscard]] double ShiftOf(int position);

// The hidden ratio bar's two SED gains for a position 0..100: the larger is
// always 1.
struct SedGains {
    double K1;
    double K2;
};
[[nodiscard]] SedGains GainsOfRatio(int position);
} // namespace jsemmapping
