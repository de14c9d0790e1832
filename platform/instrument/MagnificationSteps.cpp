/*
 * Turns a controller's version text into one of two step tables, and a step index in that table
 * into a pixel pitch or the width of the full deflection field. An index means something only
 * together with its table: step 3 is 1.0 µm in set A and 3.0 µm in set B.
 */
#include "platform/instrument/MagnificationSteps.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace magsteps
{

namespace
{

// Coarsest step first. Keep the number of values equal to the step count: a shorter list still
// compiles and leaves pitches of zero at the end.
constexpr std::array<double, kStepCountA> kPitchA { 3.0, 1.875, 1.5, 1.0, 0.75, 0.5, 0.3, 0.1875, 0.15, 0.1, 0.075, 0.05, 0.03,
    0.01875, 0.015, 0.01, 0.0075, 0.005, 0.003, 0.001875, 0.0015, 0.001, 0.00075, 0.0005 };

constexpr std::array<double, kStepCountB> kPitchB { 6.0, 5.0, 4.0, 3.0, 2.5, 2.0, 1.5, 1.25, //
    1.0, 0.75, 0.6, 0.5, 0.4, 0.3, 0.25, 0.2, 0.15, 0.125, //
    0.1, 0.075, 0.06, 0.05, 0.04, 0.03, 0.025, 0.02, 0.015, 0.0125, //
    0.01, 0.0075, 0.006, 0.005, 0.004, 0.003, 0.0025, 0.002, 0.0015, 0.00125, //
    0.001, 0.00075, 0.0006, 0.0005, 0.0004, 0.0003, 0.00025, 0.0002, 0.00015, 0.000125 };

// Firmware texts compare as C strings over the reference's length: "V4.2"
// of a VME controller sorts below every "Ver..." of a Tron controller.
constexpr char kFirstTableBFirmware[] = "Ver1.00.09";

} // namespace

double PixelPitchUm(MagTable table, int index)
{
    // Clamping comes before the cast to an unsigned index, so -1 gives step 0 and 60 in set A
    // gives step 23.
    const int i = std::clamp(index, 0, StepCount(table) - 1);
    return table == MagTable::B ? kPitchB[static_cast<size_t>(i)] : kPitchA[static_cast<size_t>(i)];
}

double DeflectionFieldUm(MagTable table, int index)
{
    return PixelPitchUm(table, index) * kDeflectionPixels;
}

MagTable TableOfControllerVersion(const QString& version)
{
    const QByteArray bytes = version.toLatin1();
    // Only the first 10 characters count: "Ver1.00.09" with any suffix gives B, while "Ver1.00.08"
    // and an empty text give A.
    return std::strncmp(bytes.constData(), kFirstTableBFirmware, sizeof kFirstTableBFirmware - 1) >= 0 ? MagTable::B
                                                                                                         : MagTable::A;
}

} // namespace magsteps
