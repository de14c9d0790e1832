#pragma once
// The process parameters of one processing area: geometry in micrometres
// from the image centre (X right, Y up), kind, beam, pattern file, scan
// settings, depth or dose, gases, drift and monitoring options, array and
// vector options. The record is a plain value, always copied whole between
// the areas, the process-data dialog, the programs and the processing view.
//
// The text fields hold at most the length the program files keep for them
// (kBitmapFileLength, kShortNameLength); readers cut longer text.

#include <cstdint>

#include <QString>

enum TProcKind : uint8_t { pkEtch = 0, pkDepo = 1, pkTrim = 2, pkSlope = 3, pkNone = 4 };

// Area status; the first five are the names the process-data dialog lists.
namespace procstatus
{
inline constexpr uint8_t Enable = 0;
inline constexpr uint8_t Disable = 1;
inline constexpr uint8_t Aborted = 2;
inline constexpr uint8_t Finished = 3;
inline constexpr uint8_t OutArea = 4;
// Being placed with the mouse; never listed and never drawn as an area.
inline constexpr uint8_t New = 5;
} // namespace procstatus

// Area style.
namespace procstyle
{
inline constexpr uint8_t Rectangle = 0;
inline constexpr uint8_t Bitmap = 1;
inline constexpr uint8_t Vector = 2;
} // namespace procstyle

// Role of an area in an advanced group (PvecMarge).
namespace procmarge
{
inline constexpr uint8_t None = 0;
inline constexpr uint8_t Solo = 1;
// Leads a merged group.
inline constexpr uint8_t Main = 2;
// Merged into its main area.
inline constexpr uint8_t Sub = 3;
} // namespace procmarge

inline constexpr int kBitmapFileLength = 128;
inline constexpr int kShortNameLength = 40;

struct TProcParam {
    double Left = 0;
    double Top = 0;
    // Micrometres; for bitmap and vector areas the pattern's shown size in control pixels.
    double Width = 0;
    double Height = 0;
    uint8_t Kind = pkEtch;
    uint8_t Style = procstyle::Rectangle;
    uint8_t BeamType = 0; // 0 ion beam, 1 electron beam
    QString BitmapFile;
    QString ScanCondName;
    QString Material;
    uint8_t ScanDirec = 0;
    uint8_t ScanMode = 0;
    double OverlapRatio = 0;
    double OverlapRatioY = 0;
    uint8_t ScanMethod = 0;
    uint8_t FinishLine = 0; // 0 left, 1 top, 2 right, 3 bottom
    uint8_t FinishType = 0;
    int32_t StepCount = 0;
    double SliceFeed = 0;
    double SpreadAngle = 0;
    bool DoseSelect = false;
    double Depth = 0;
    double SheetR = 0;
    double Dose = 0;
    double Dwell = 0;
    bool GaeOnOff = false;
    QString GaeGas;
    QString DepoGas;
    QString Setting;
    bool DriftOnOff = false;
    int32_t DriftInt = 0;
    bool Enable = false;
    bool SheetRSelect = false;
    bool EpmOn = false;
    bool ProfileOn = false;
    bool TiltOn = false;
    double TiltOffset = 0;
    int32_t DriftDownStep = 0;
    bool MonitorSemOn = false;
    bool MonitorSemTimeSelect = false;
    int32_t MonitorSemInt = 0;
    bool FrameTimeCtrl = false;
    double MinFrameTime = 0;
    bool UseDriftReference = false;
    uint8_t ReferenceMode = 0;
    double ProcTime = 0;
    bool ProcTimeSelect = false;
    bool ConfirmPosiEnabled = false;
    int32_t ConfirmPosiScanSpeed = 0;
    bool SemRefGetEnabled = false;
    bool SemPosSetEnabled = false;
    bool SlopeDepo = false;
    double InitPassRatio = 0;
    int32_t BitmapShrink = 0;
    bool ArrayProcFlag = false;
    int32_t ArrayNumX = 0;
    int32_t ArrayNumY = 0;
    double ArrayPitchX = 0;
    double ArrayPitchY = 0;
    bool ThickMonit = false;
    double ProcEndRatio = 0;
    bool UsePer = false;
    uint8_t PvecMarge = procmarge::None;
    int32_t PvecMargeId = 0;
    uint8_t PvecScanType = 0;
    int32_t PvecInterlaceNum = 0;
    bool PvecInterlaceOpposite = false;
    bool PvecBlankOn = false;
    int32_t PvecBlankDistance = 0;

    bool operator==(const TProcParam&) const = default;
};
