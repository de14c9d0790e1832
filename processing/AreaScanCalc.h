#pragma once
// The scan of one processing area: its window in scan-DAC units, the pitch
// between points and between lines, and the beam radius. The window drawn in
// image pixels becomes DAC values; the pitch comes from the beam size and the
// overlap asked for, or from the fixed increments of the scan-mode dialog.
// A display pitch or a beam size that is no positive number keeps pitches of
// one pixel, since every pitch divides by the one and scales with the other.

#include <cstdint>

class TKYRProcData;

// What the calculation reads besides the area.
struct TAreaScanInputs {
    int32_t DacPerPixelX = 4;
    int32_t DacPerPixelY = 4;
    int32_t DacImageOffset = 448;
    double DispPitch = 0.0; // um per image pixel
    int32_t HalfWidth = 400; // of the area control, pixels
    double BeamDiameter = 0.0; // um
    bool Stretch = false;
    int32_t StretchIncX = 4;
    int32_t StretchIncY = 4;
    bool Manual = false;
    int32_t ManualIncX = 4;
    int32_t ManualIncY = 4;
};

// Writes the area's ScanLeft/Right/Top/Bottom, ScanPitchX/Y and, for the
// beam-size slice and the overlap scan, its BeamRadius.
void CalcAreaScan(TKYRProcData& area, const TAreaScanInputs& in);

// The inputs of the running program: the screen manager's DAC scale, the
// processing view's image and area control, the beam size of the area's
// condition and the scan-mode dialog.
[[nodiscard]] TAreaScanInputs GatherAreaScanInputs(const TKYRProcData& area);
// Both: the calculation with the running program's inputs.
void CalcProcAreaScan(TKYRProcData& area);
