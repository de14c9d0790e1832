#include "foundation/config/DebugSettings.h"

#include <atomic>

#include "foundation/link/MainLink.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"

namespace
{

// One atomic per value: worker threads read them while the GUI thread may
// change one, and a torn read must not happen.
struct Live {
    std::atomic<uint8_t> machineType { 0 };
    std::atomic<uint8_t> hardState { kHardVirtual };
    std::atomic<uint8_t> scanBoard { 0 };
    std::atomic<uint8_t> genesis { 1 };
    std::atomic<uint8_t> language { 0 };
    std::atomic<uint8_t> boardType { 0 };
    std::atomic<int32_t> debugMode { 0 };
    std::atomic<uint8_t> patternMatch { 0 };
    std::atomic<bool> scanEmulation { false };
    std::atomic<bool> secondFIB { false };
    std::atomic<bool> firstFIB { false };
    std::atomic<bool> ionTron { false };
    std::atomic<bool> stageTron { false };
    std::atomic<bool> vacuumTron { false };
    std::atomic<bool> hard3Tron { false };
};

Live& live()
{
    static Live values;
    return values;
}

} // namespace

QString DebugSettingsFile(const QString& homePath)
{
    return JoinPath(homePath, QStringLiteral("KYRDebug.INI"));
}

namespace debugsettings
{

Values Read(const QString& homePath)
{
    const IniFile ini(DebugSettingsFile(homePath));
    const QString s = QString::fromLatin1(kDebugSection);
    Values v;
    v.machineType = static_cast<uint8_t>(ini.ReadInteger(s, "MachineType", 0));
    v.hardState = static_cast<uint8_t>(ini.ReadInteger(s, "HardState", 1));
    v.scanBoard = static_cast<uint8_t>(ini.ReadInteger(s, "ScanBoard", 0));
    v.genesis = static_cast<uint8_t>(ini.ReadInteger(s, "Genesis", 1));
    v.language = static_cast<uint8_t>(ini.ReadInteger(s, "Language", 0));
    v.boardType = static_cast<uint8_t>(ini.ReadInteger(s, "BoardType", 0));
    v.debugMode = ini.ReadInteger(s, "DebugMode", 0);
    v.patternMatch = static_cast<uint8_t>(ini.ReadInteger(s, "PatternMatch", 0));
    v.scanEmulation = ini.ReadBool(s, "ScanEmulation", false);
    v.secondFIB = ini.ReadBool(s, "SECOND_FIB", false);
    v.firstFIB = ini.ReadBool(s, "FIRST_FIB", false);
    v.ionTron = ini.ReadBool(s, "SYSTEM_ION_TRON", false);
    v.stageTron = ini.ReadBool(s, "SYSTEM_STAGE_TRON", false);
    v.vacuumTron = ini.ReadBool(s, "SYSTEM_VACUUM_TRON", false);
    v.hard3Tron = ini.ReadBool(s, "SYSTEM_HARD3_TRON", false);
    return v;
}

Values Live()
{
    const auto& l = live();
    Values v;
    v.machineType = l.machineType;
    v.hardState = l.hardState;
    v.scanBoard = l.scanBoard;
    v.genesis = l.genesis;
    v.language = l.language;
    v.boardType = l.boardType;
    v.debugMode = l.debugMode;
    v.patternMatch = l.patternMatch;
    v.scanEmulation = l.scanEmulation;
    v.secondFIB = l.secondFIB;
    v.firstFIB = l.firstFIB;
    v.ionTron = l.ionTron;
    v.stageTron = l.stageTron;
    v.vacuumTron = l.vacuumTron;
    v.hard3Tron = l.hard3Tron;
    return v;
}

void SetLive(const Values& v)
{
    auto& l = live();
    l.machineType = v.machineType;
    l.hardState = v.hardState;
    l.scanBoard = v.scanBoard;
    l.genesis = v.genesis;
    l.language = v.language;
    l.boardType = v.boardType;
    l.debugMode = v.debugMode;
    l.patternMatch = v.patternMatch;
    l.scanEmulation = v.scanEmulation;
    l.secondFIB = v.secondFIB;
    l.firstFIB = v.firstFIB;
    l.ionTron = v.ionTron;
    l.stageTron = v.stageTron;
    l.vacuumTron = v.vacuumTron;
    l.hard3Tron = v.hard3Tron;
}

} // namespace debugsettings

void LoadDebugSettings(const QString& homePath)
{
    debugsettings::SetLive(debugsettings::Read(homePath));
}

uint8_t GetMachineType()
{
    return live().machineType;
}
uint8_t GetHardState()
{
    return live().hardState;
}
uint8_t GetScanBoard()
{
    return 1;
}
uint8_t GetGenesis()
{
    return live().genesis;
}
uint8_t GetLanguage()
{
    return live().language;
}
uint8_t GetBoardType()
{
    return live().boardType;
}
uint8_t GetPatternMatch()
{
    return live().patternMatch;
}
int32_t GetDebugMode()
{
    return live().debugMode;
}
bool IsScanEmulation()
{
    return live().scanEmulation;
}
bool IsSecondFIB()
{
    return live().secondFIB;
}
bool IsFirstFIB()
{
    return live().firstFIB;
}
bool IsIonTron()
{
    return live().ionTron;
}
bool IsStageTron()
{
    return live().stageTron;
}
bool IsHard3Tron()
{
    return live().hard3Tron;
}

uint8_t GetStageControllerType()
{
    if (GetDebugMode() == 98)
        return 2;
    return RequireMainLink().GetStageType();
}
