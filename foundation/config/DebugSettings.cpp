/*
 * Declares the entries of KYRDebug.INI with their defaults and ranges, and keeps the current
 * values in memory for the whole program. LoadDebugSettings reads the file into a plain Values set
 * and stores it in one shared set of atomics, from which the Get and Is functions answer. An
 * editor takes a copy with Live(), alters it and hands it back with SetLive(); nothing here writes
 * the file. Until the first load the getters answer with built-in defaults.
 */
#include "foundation/config/DebugSettings.h"

#include <atomic>

#include "foundation/link/MainLink.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"

namespace
{

// An 8-bit value of the system configuration.
constexpr settings::Key DebugByte(const char* key, const char* def)
{
    // The range of 0 to 255 matches the uint8_t fields these entries are read into, so the cast in
    // Read loses nothing within it.
    return { kDebugSection, key, settings::Type::Integer, def, 0, 255, "", true, "" };
}
constexpr settings::Key DebugFlag(const char* key)
{
    return { kDebugSection, key, settings::Type::Bool, "0", 0, 1, "", true, "" };
}

// Read passes this table with each key, so a key read there needs an entry here. HardState and
// Genesis default to 1, the Virtual row of the window.
const settings::File kDebugFile {
    "KYRDebug.INI",
    "LoadDebugSettings",
    false,
    {
        DebugByte("MachineType", "0"),
        DebugByte("HardState", "1"),
        DebugByte("ScanBoard", "0"),
        DebugByte("Genesis", "1"),
        DebugByte("Language", "0"),
        DebugByte("BoardType", "0"),
        { kDebugSection, "DebugMode", settings::Type::Integer, "0", settings::kAnyWholeNumber.min,
            settings::kAnyWholeNumber.max, "", true, "" },
        DebugByte("PatternMatch", "0"),
        // The direct drawing's switch and colour key, read by the window alone.
        { kDebugSection, "DDrawEnabled", settings::Type::Bool, "0", 0, 1, "", true, "TDebugDialog" },
        { kDebugSection, "DDrawRed", settings::Type::Text, "182", 0, 0, "", true, "TDebugDialog" },
        { kDebugSection, "DDrawGreen", settings::Type::Text, "255", 0, 0, "", true, "TDebugDialog" },
        { kDebugSection, "DDrawBlue", settings::Type::Text, "255", 0, 0, "", true, "TDebugDialog" },
        DebugFlag("ScanEmulation"),
        DebugFlag("SECOND_FIB"),
        DebugFlag("FIRST_FIB"),
        DebugFlag("SYSTEM_ION_TRON"),
        DebugFlag("SYSTEM_STAGE_TRON"),
        DebugFlag("SYSTEM_VACUUM_TRON"),
        DebugFlag("SYSTEM_HARD3_TRON"),
        // The Tron ion-column controller's address, read when the start-up
        // window builds the main link on real hardware.
        { "ION TRON", "IpAddress", settings::Type::Text, "192.168.0.20", 0, 0, "", false, "TStartupForm" },
        // The SocketCAN interface of the A-type column on real hardware.
        { "CAN", "Interface", settings::Type::Text, "can0", 0, 0, "", false, "ConfiguredCanInterface" },
    },
};
// Has to stay below kDebugFile: constants of one source file are initialised in the order they are
// written, and this one uses the table.
const settings::Declare kDeclareDebugFile(kDebugFile);

// One atomic per value: worker threads read them while the GUI thread may
// change one, and a torn read must not happen.
struct Live {
    // The starting values repeat the defaults of kDebugFile. Keep the two in step, or the program
    // would behave differently before and after loading a file that lacks the entry.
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

// The set is created at the first call, which C++ makes thread-safe, so a getter works even when
// called during the start-up of another source file.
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

// Fills a separate set and leaves the live values alone, so nobody sees a half-read file.
Values Read(const QString& homePath)
{
    const IniFile ini(DebugSettingsFile(homePath));
    const QString s = QString::fromLatin1(kDebugSection);
    const auto byte = [&ini, &s](const char* key) {
        return static_cast<uint8_t>(ReadIntegerSetting(ini, kDebugFile, s, QLatin1String(key)));
    };
    const auto flag = [&ini, &s](const char* key) { return ReadBoolSetting(ini, kDebugFile, s, QLatin1String(key)); };
    Values v;
    v.machineType = byte("MachineType");
    v.hardState = byte("HardState");
    v.scanBoard = byte("ScanBoard");
    v.genesis = byte("Genesis");
    v.language = byte("Language");
    v.boardType = byte("BoardType");
    // Read without the byte cast because the mode is a full 32-bit number. Cut to a byte, 354
    // would turn into 98, the mode that GetStageControllerType treats specially.
    v.debugMode = ReadIntegerSetting(ini, kDebugFile, s, QStringLiteral("DebugMode"));
    v.patternMatch = byte("PatternMatch");
    v.scanEmulation = flag("ScanEmulation");
    v.secondFIB = flag("SECOND_FIB");
    v.firstFIB = flag("FIRST_FIB");
    v.ionTron = flag("SYSTEM_ION_TRON");
    v.stageTron = flag("SYSTEM_STAGE_TRON");
    v.vacuumTron = flag("SYSTEM_VACUUM_TRON");
    v.hard3Tron = flag("SYSTEM_HARD3_TRON");
    return v;
}

// Each value is read whole, but the set is not locked: a copy taken on another thread during
// SetLive can mix old and new values. A field left out here would fall back to its default at the
// next edit of any other setting, since editors store the whole copy.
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

// Stores the values one after another, without comparing or telling anyone. Code that has to react
// to a change, such as the window's O.K., compares the sets itself.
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

// Overwrites unsaved live edits. The window's Confirmed set is not updated from here;
// TDebugDialog::LoadSettings does that after this call.
void LoadDebugSettings(const QString& homePath)
{
    debugsettings::SetLive(debugsettings::Read(homePath));
}

// Like the getters below that read a live value, this is a single atomic read, so worker threads
// may call it without a lock.
uint8_t GetMachineType()
{
    return live().machineType;
}
uint8_t GetHardState()
{
    return live().hardState;
}
// Fixed at 1, whatever scanBoard holds; the stored value is still loaded and saved.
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

// Mode 98 answers 2 without needing the main link. The window's box ends at 20, so this mode
// cannot be picked there but can come from the file. In any other mode the link is asked at each
// call, so it has to exist by then.
uint8_t GetStageControllerType()
{
    if (GetDebugMode() == 98)
        return 2;
    return RequireMainLink().GetStageType();
}
