#pragma once
// The magnification steps of the scan controllers: the one table both sides
// of the instrument link read. A step fixes how far the beam moves on the
// specimen per pixel step of the scan DAC (micrometres per pixel of a picture
// scanned at the DAC's standard step, 64 on a 16-bit DAC, 4 on a 12-bit one);
// the DAC's full range holds kDeflectionPixels such steps, so a picture of
// W pixels shows W times the pitch. The program's view tables (the field of a
// picture, the boxes' texts, the reduced-area steps) and the simulated column
// (the field its pictures show) both take the pitch from here.
//
// Set A has 24 steps (VME controllers and older Tron firmware); set B has 48
// (Tron firmware from "Ver1.00.09" on).

#include <QString>

namespace magsteps
{

enum class MagTable { A, B };

// Pixel steps across the scan DAC's full range (65536 / 64 and 4096 / 4 alike).
inline constexpr int kDeflectionPixels = 1024;

inline constexpr int kStepCountA = 24;
inline constexpr int kStepCountB = 48;
[[nodiscard]] constexpr int StepCount(MagTable table)
{
    return table == MagTable::B ? kStepCountB : kStepCountA;
}
// Micrometres per pixel step of the step; an index outside the table takes
// the nearest end.
[[nodiscard]] double PixelPitchUm(MagTable table, int index);
// Width on the specimen of the DAC's full range at the step.
[[nodiscard]] double DeflectionFieldUm(MagTable table, int index);
// The table a controller of the given firmware version text works with.
[[nodiscard]] MagTable TableOfControllerVersion(const QString& version);

} // namespace magsteps
