#pragma once
// The system configuration: machine model, real or virtual hardware and frame
// grabber, scan board, language, board type, debug mode, pattern match, scan
// emulation, fitted FIB columns and the controller kinds. The values live in
// section "Debug Infomation" of "KYRDebug.INI" in the common data location;
// LoadDebugSettings reads them at start, the configuration window changes
// them, and every other unit asks the getters. Worker threads read the values
// without locking; only the GUI thread changes them.

#include <cstdint>

#include <QString>

inline constexpr const char* kDebugSection = "Debug Infomation";
inline constexpr uint8_t kHardReal = 0;
inline constexpr uint8_t kHardVirtual = 1;

// Reads every key except the four direct-drawing keys into the live values,
// with the defaults where a key is missing or does not convert.
void LoadDebugSettings(const QString& homePath);
// The full path of "KYRDebug.INI" in a common data location.
[[nodiscard]] QString DebugSettingsFile(const QString& homePath);

[[nodiscard]] uint8_t GetMachineType();
[[nodiscard]] uint8_t GetHardState();
// The scan board is the 65536-dot type whatever the file holds.
[[nodiscard]] uint8_t GetScanBoard();
[[nodiscard]] uint8_t GetGenesis();
[[nodiscard]] uint8_t GetLanguage();
[[nodiscard]] uint8_t GetBoardType();
[[nodiscard]] uint8_t GetPatternMatch();
[[nodiscard]] int32_t GetDebugMode();
[[nodiscard]] bool IsScanEmulation();
[[nodiscard]] bool IsSecondFIB();
[[nodiscard]] bool IsFirstFIB();
[[nodiscard]] bool IsIonTron();
[[nodiscard]] bool IsStageTron();
[[nodiscard]] bool IsHard3Tron();
// 2 in debug mode 98; otherwise the stage controller kind the GUI thread's
// instrument link reports (EOleError when there is no link).
[[nodiscard]] uint8_t GetStageControllerType();

// The live values themselves, for the configuration window.
namespace debugsettings
{
struct Values {
    uint8_t machineType = 0;
    uint8_t hardState = kHardVirtual;
    uint8_t scanBoard = 0; // as the file holds it
    uint8_t genesis = 1;
    uint8_t language = 0;
    uint8_t boardType = 0;
    int32_t debugMode = 0;
    uint8_t patternMatch = 0;
    bool scanEmulation = false;
    bool secondFIB = false;
    bool firstFIB = false;
    bool ionTron = false;
    bool stageTron = false;
    bool vacuumTron = false;
    bool hard3Tron = false;
};
[[nodiscard]] Values Live();
void SetLive(const Values& values);
// The values the file gives (defaults for what it lacks).
[[nodiscard]] Values Read(const QString& homePath);
} // namespace debugsettings
