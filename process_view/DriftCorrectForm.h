#pragma once
// The drift-correction window. So far it holds its parameter record and
// loads it from a parameter file, as the program files ask when they are
// opened, and the scan-DAC step of one image pixel, which the main window
// gives it at its first showing.

#include <cstdint>

#include <QString>

#include "platform/vcl/Forms.h"

// The drift-correction settings (section "DRIFT_CORRECT"); the values are
// those the window starts with.
struct TDriftParam {
    int32_t SpotBeam = 10;
    int32_t SpotSize = 6;
    double RefDwell = 32.0;
    int32_t CalcSize = 80;
    bool AutoContrast = true;
    double ThreshRatio = 30.0;
    double MaxDiffUm = 0.1;
    double MaxDiffDot = 5.0;
    int32_t AcbTarget = 60;
    bool ExpReduceFilter = false;
    int32_t LineBeamTime = 15;
    int32_t LineHeight = 1;
    int32_t LineExpand = 10;
    int32_t LineLeft = 0;
    int32_t LineTop = 0;
    int32_t LineRight = 0;
    int32_t LineBottom = 0;
    double LineMaxAngle = 5.0;
    double LineMaxDiff = 20.0;
    int32_t TiltStep = 5;
    bool UseChangeBeam = false;
    double ChangeLimitCurrent = 3000.0;
    uint8_t SubScanCondButton = 1;

    bool operator==(const TDriftParam&) const = default;
};

// The drift reference (section "DRIFT_STATUS").
struct TDriftState {
    double BestRatio = 5.0;
    int32_t CenterX = 0;
    int32_t CenterY = 0;
    double OriginX = 0.0;
    double OriginY = 0.0;
    double SavedContrast = 5.0;
    double LineWide = 0.0;

    bool operator==(const TDriftState&) const = default;
};

class TTimer;

class TFormDriftCorrect : public TForm
{
    Q_OBJECT
public:
    explicit TFormDriftCorrect(QWidget* parent = nullptr);

    // Reads every key of "DRIFT_CORRECT" from the file (an empty name: the
    // common "ProcessView.Ini"), missing keys taking their defaults. A value
    // that is no number leaves the record as it was and raises
    // EProcFileError naming file, section and key.
    void LoadParameters(const QString& fileName);

    TDriftParam Param;

    // Writes every key of "DRIFT_CORRECT" (an empty name: the common
    // "ProcessView.Ini"); EProcFileError when the file cannot be written.
    void SaveParameters(const QString& fileName);
    // The drift reference to and from section "DRIFT_STATUS". Loading takes
    // the reference (missing keys take their defaults) and marks it as
    // existing; the saved contrast stays the window's own.
    void SaveDriftStatus(const QString& fileName);
    void LoadDriftStatus(const QString& fileName);
    void GetDriftState(TDriftState& state) const;
    void SetDriftState(const TDriftState& state);
    double FBestRatio = 5.0;
    int32_t FCenterX = 0;
    int32_t FCenterY = 0;
    double FOriginX = 0.0;
    double FOriginY = 0.0;
    double FSavedContrast = 5.0;
    double FLineWide = 0.0;
    bool FRefExists = false;
    // The reference window: its side and top-left image pixel, which the
    // processing view frames on its image.
    int32_t FRefImageSize = 100;
    int32_t FRefLeft = 0;
    int32_t FRefTop = 0;
    // Replaces the whole parameter record.
    void SetParameters(const TDriftParam& p) { Param = p; }

    // Its step machine (100 ms): processing starts it at step 0 for a drift
    // scan and reads the end step 16 and the result; the mark kind (0 spot,
    // 1 line) chooses the processing view's interval and switch.
    TTimer* Timer_DriftCorrect = nullptr;
    bool FLastOk = false;
    uint8_t FMarkKind = 0;

    // Scan-DAC steps per image pixel in X (4 with the 12-bit, 64 with the 16-bit board).
    [[nodiscard]] int32_t DacStepX() const { return dacStepX_; }
    void SetDacStepX(int32_t value);

private:
    int32_t dacStepX_ = 4;
};

extern TFormDriftCorrect* FormDriftCorrect;
