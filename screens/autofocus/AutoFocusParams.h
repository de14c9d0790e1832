#pragma once
// The settings of one auto-focus run: how far and how finely the objective
// lens is searched, how the picture is taken at each step and which part of
// it is judged. The record is kept in an INI file of the common data location
// (section "AutoFocus"), one file per beam; the scan control of the main
// screen gets its values when a run starts.

#include <cstdint>

#include <QString>

// Beam flag of an auto-focus file: 0 the ion beam, 1 the SEM.
inline constexpr int kAutoFocusIon = 0;
inline constexpr int kAutoFocusSem = 1;
// AllowFrameAvg of this value keeps the frame-accumulation boxes of the
// scan-condition dialog whatever the frame grabber says.
inline constexpr int32_t kAllowFrameAvgAlways = 99999;

struct TAutoFocusParams {
    double SearchStep = 0.1; // percent
    double SearchRange = 2.0; // percent
    int32_t SearchIntervalAvg = 10; // ms, frame-accumulation mode
    int32_t SearchInterval = 400; // ms, moving-average mode
    int32_t OLdelay = 200; // ms, objective-lens settling
    int32_t FrameAccumTimes = 16;
    uint8_t Speed = 0; // scan speed index 0..4
    double MovingAvgWeight = 0.13;
    int32_t MovingAvgMode = 1; // 1 moving average, 0 frame accumulation
    uint8_t Reduce = 1; // search in the reduced area
    int32_t ReduceX = -150; // pixels from the image centre
    int32_t ReduceY = -150;
    int32_t ReduceW = 300;
    int32_t ReduceH = 300;
    int32_t Shrink = 1; // 1, 2, 4, 8
    int32_t DotAddSize = 7; // 1, 3 .. 15
    int32_t CalcType = 0; // 0 "Differential", 1 "Differential 2"
    int32_t PreSmooth = 0; // 0 off, 1 on
    int32_t AllowFrameAvg = 0; // layout switch of the scan-condition dialog

    // The interval of the search in the record's mode.
    [[nodiscard]] int32_t Interval() const { return MovingAvgMode == 1 ? SearchInterval : SearchIntervalAvg; }

    friend bool operator==(const TAutoFocusParams&, const TAutoFocusParams&) = default;
};

// The record a new installation starts with for the beam (0 ion, 1 SEM).
[[nodiscard]] TAutoFocusParams DefaultAutoFocusParams(int beamFlag);

// The file's path in the common data location.
[[nodiscard]] QString AutoFocusFilePath(const QString& fileName);

// Reads every key of section "AutoFocus"; a missing key is written back with
// its default, a value that is no number reads as its default (and is left
// in the file as it is, for the operator to see). Keeps the file's
// AllowFrameAvg.
[[nodiscard]] TAutoFocusParams LoadAutoFocusFile(const QString& fileName, int beamFlag);
// Writes every key but AllowFrameAvg; false when the file could not be written.
[[nodiscard]] bool SaveAutoFocusFile(const QString& fileName, const TAutoFocusParams& params);

// The editors' limits; a value outside is replaced by the nearest limit.
enum class TAutoFocusField {
    SearchStep,
    SearchRange,
    SearchIntervalAvg,
    SearchInterval,
    OLdelay,
    FrameAccumTimes,
    MovingAvgWeight,
    ReduceX,
    ReduceY,
    ReduceW,
    ReduceH,
};
[[nodiscard]] double ClampAutoFocusValue(TAutoFocusField field, double value);
[[nodiscard]] double GetAutoFocusValue(const TAutoFocusParams& params, TAutoFocusField field);
// Stores the value, clamped and (for whole-number fields) rounded; returns
// what was stored.
double SetAutoFocusValue(TAutoFocusParams& params, TAutoFocusField field, double value);

// "Read": the reduced area from a scan-area rectangle (left, top, right,
// bottom, pixels from the centre) of a scan control `scanWidth` pixels wide,
// kept inside the picture and at least 8 pixels a side.
void ReadReducedArea(TAutoFocusParams& params, int scanWidth, int left, int top, int right, int bottom);
