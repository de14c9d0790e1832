#pragma once
// The maintenance window's charge-neutraliser curves ("FilaData",
// "EmiDataA", "EmiDataB") as the electron shower fills them: cleared before
// a curve is sampled or loaded, one point (x, probe current) added per
// sample. Nothing while the maintenance window is not there.

namespace eshowercurves
{
enum Curve { Filament, EmissionA, EmissionB };

void Clear(Curve curve);
void Add(Curve curve, double x, double probe);
// The emission curve of a mode (1 A, 2 B).
[[nodiscard]] inline Curve EmissionOf(int mode)
{
    return mode == 2 ? EmissionB : EmissionA;
}
} // namespace eshowercurves
