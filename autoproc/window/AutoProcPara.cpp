/*
 * Gives typed access to the automatic sequence's settings in "AutoProcPara.ini". The constructor
 * settles the path and adds absent default keys; after that each getter and setter goes to the
 * file through an IniFile of its own, using path_ and no stored copy of a value. Reads pass
 * through the declaration table kAutoProcParaFile, while writes go straight to the file, and a
 * setter's result tells whether its write succeeded. A new setting therefore needs a row in the
 * table, a getter and setter, and an entry among the constructor's defaults if it is to appear in
 * the file from the start.
 */
#include "autoproc/window/AutoProcPara.h"

#include <QLoggingCategory>

#include "foundation/config/HomeFolder.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"

// The category under which written() reports failed writes, so these messages can be filtered by
// name.
Q_LOGGING_CATEGORY(lcAutoProcPara, "kyr.autoproc.para")

namespace autoprocpara
{
// Bounds for the keys without a limit of their own, whole numbers having a separate pair. The ACB
// targets are the exception and carry 0 to 100 in the table.
constexpr double kAnyMin = settings::kAnyNumber.min;
constexpr double kAnyMax = settings::kAnyNumber.max;
constexpr double kAnyIntMin = settings::kAnyWholeNumber.min;
constexpr double kAnyIntMax = settings::kAnyWholeNumber.max;
using Type = settings::Type;

// The constructor writes the keys of the first five sections and of the
// relay point when they are missing; the step-repeat, gas and slant keys are
// written only by their setters. The ACB targets are percentages of full
// scale.
const settings::File kAutoProcParaFile {
    "AutoProcPara.ini",
    "TAutoProcPara",
    false,
    {
        { "ACB Parameter", "Brightness Value", Type::Float, "0", kAnyMin, kAnyMax },
        { "ACB Parameter", "ACB Target Value", Type::Float, "50", 0, 100, "%" },
        { "ACB Parameter", "ACB Evaluation Score", Type::Float, "90", kAnyMin, kAnyMax },
        { "Pattern Matching Parameter", "Macthing Evaluation Score", Type::Float, "30", kAnyMin, kAnyMax },
        { "DIE Posi Threshold", "Threshold X(mm)", Type::Float, "0.2", kAnyMin, kAnyMax, "mm" },
        { "DIE Posi Threshold", "Threshold Y(mm)", Type::Float, "0.2", kAnyMin, kAnyMax, "mm" },
        { "Auto Exec Option", "Pre-Smoothing", Type::Bool, "1" },
        { "Auto Exec Option", "Skip Error", Type::Bool, "1" },
        { "Auto Exec Option", "Matching Recovery", Type::Bool, "1" },
        { "Auto Exec Option", "Use Base Height", Type::Bool, "0" },
        { "Auto Exec Option", "Use Base Brightness", Type::Bool, "0" },
        // The multi-slot manager refuses a count of 26 or more with its own message.
        { "Auto Exec Option", "Slot Count", Type::Integer, "25", kAnyIntMin, kAnyIntMax },
        { "Auto Exec Option", "Slot Map Info", Type::Text, "0000000000000000000000000" },
        { "Step Repeat Option", "Relative Moving", Type::Bool, "0" },
        { "Gas Injector Ctrl", "On-time Ctrl", Type::Bool, "0" },
        { "Slant Offset Option", "Use Slant Offset for All", Type::Bool, "0" },
        { "Slant Offset Option", "Not Use Slant Offset for All", Type::Bool, "0" },
        { "Slant Offset Option", "Follow Setting of Wafer Info.", Type::Bool, "1" },
        { "Slant Offset Option", "Slant Offset Value", Type::Float, "0", kAnyMin, kAnyMax },
        // The field of view is kept as text; the relay step reads it as a number.
        { "Relay Point Parameter", "Relay Point FOV", Type::Text, "240", 0, 0, "um" },
        { "Relay Point Parameter", "ACB Target SIM", Type::Float, "35", 0, 100, "%" },
        { "Relay Point Parameter", "ACB Target SEM", Type::Float, "35", 0, 100, "%" },
        { "Relay Point Parameter", "Scan Speed SIM", Type::Integer, "3", kAnyIntMin, kAnyIntMax },
        { "Relay Point Parameter", "Scan Speed SEM", Type::Integer, "1", kAnyIntMin, kAnyIntMax },
        { "Relay Point Parameter", "Frame Count SIM", Type::Integer, "1", kAnyIntMin, kAnyIntMax },
        { "Relay Point Parameter", "Frame Count SEM", Type::Integer, "10", kAnyIntMin, kAnyIntMax },
        { "Relay Point Parameter", "Adjust Height Length MAX", Type::Float, "100", kAnyMin, kAnyMax, "um" },
        { "Relay Point Parameter", "Multi Point Relay", Type::Bool, "0" },
    },
};
// Must stay below the table: static objects of one source file are built from top to bottom, and
// this one is given the table while the program starts.
const settings::Declare kDeclareAutoProcParaFile(kAutoProcParaFile);

// The section names, spelled as in the table above. Defaults, getters and setters share these
// constants, so a value cannot be written to one section and looked for in another.
const QString kAcb = QStringLiteral("ACB Parameter");
const QString kMatching = QStringLiteral("Pattern Matching Parameter");
const QString kDie = QStringLiteral("DIE Posi Threshold");
const QString kExec = QStringLiteral("Auto Exec Option");
const QString kStep = QStringLiteral("Step Repeat Option");
const QString kGas = QStringLiteral("Gas Injector Ctrl");
const QString kSlant = QStringLiteral("Slant Offset Option");
const QString kRelay = QStringLiteral("Relay Point Parameter");

// Lets an empty path mean the usual folder, while a caller with its own folder, such as a test,
// can pass that. It is asked once per object, in the constructor.
QString homeFolder(const QString& given)
{
    return given.isEmpty() ? AutoProcHomeFolder() : given;
}

// Passes the result through unchanged and logs only a failure, so a setter can write, report and
// return in one expression. The key serves the message alone.
bool written(bool ok, const QString& key)
{
    if (!ok)
        qCWarning(lcAutoProcPara) << "\"AutoProcPara.ini\" could not be written:" << key;
    return ok;
}
} // namespace autoprocpara

// Adds what is absent and leaves every key already present as it is. A failed write is logged but
// does not stop the construction, so the object can exist without a complete file. The defaults
// repeat those of kAutoProcParaFile, and both places have to change together. The slot map starts
// with 25 characters, as many as the default slot count.
TAutoProcPara::TAutoProcPara(const QString& homePath)
    : path_(JoinPath(autoprocpara::homeFolder(homePath), QStringLiteral("AutoProcPara.ini")))
{
    using namespace autoprocpara;
    // Floats in the general text form, booleans "1"/"0".
    const std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> defaults = {
        { kAcb, { { QStringLiteral("Brightness Value"), FloatToStr(0.0) },
                    { QStringLiteral("ACB Target Value"), FloatToStr(50.0) },
                    { QStringLiteral("ACB Evaluation Score"), FloatToStr(90.0) } } },
        { kMatching, { { QStringLiteral("Macthing Evaluation Score"), FloatToStr(30.0) } } },
        { kDie, { { QStringLiteral("Threshold X(mm)"), FloatToStr(0.2) },
                    { QStringLiteral("Threshold Y(mm)"), FloatToStr(0.2) } } },
        { kExec, { { QStringLiteral("Pre-Smoothing"), QStringLiteral("1") },
                     { QStringLiteral("Skip Error"), QStringLiteral("1") },
                     { QStringLiteral("Matching Recovery"), QStringLiteral("1") },
                     { QStringLiteral("Use Base Height"), QStringLiteral("0") },
                     { QStringLiteral("Use Base Brightness"), QStringLiteral("0") },
                     { QStringLiteral("Slot Count"), QStringLiteral("25") },
                     { QStringLiteral("Slot Map Info"), QString(25, QLatin1Char('0')) } } },
        { kRelay, { { QStringLiteral("Relay Point FOV"), QStringLiteral("240") },
                      { QStringLiteral("ACB Target SIM"), FloatToStr(35.0) },
                      { QStringLiteral("ACB Target SEM"), FloatToStr(35.0) },
                      { QStringLiteral("Scan Speed SIM"), QStringLiteral("3") },
                      { QStringLiteral("Scan Speed SEM"), QStringLiteral("1") },
                      { QStringLiteral("Frame Count SIM"), QStringLiteral("1") },
                      { QStringLiteral("Frame Count SEM"), QStringLiteral("10") },
                      { QStringLiteral("Adjust Height Length MAX"), FloatToStr(100.0) },
                      { QStringLiteral("Multi Point Relay"), QStringLiteral("0") } } },
    };
    // One IniFile serves both the test for existing keys and the write. If the file holds nothing
    // but "Skip Error" in its section, the other six keys of that section are added, the four
    // other sections are written whole, and "Skip Error" keeps its value.
    IniFile ini(path_);
    std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> missing;
    for (const auto& [section, keys] : defaults) {
        std::vector<std::pair<QString, QString>> absent;
        for (const auto& kv : keys)
            if (!ini.ValueExists(section, kv.first))
                absent.push_back(kv);
        // Sections that are already complete stay out of the list.
        if (!absent.empty())
            missing.emplace_back(section, std::move(absent));
    }
    // With all keys present nothing is written, so making an object on a complete file leaves the
    // file untouched. Otherwise the missing keys of all sections go out in a single call.
    if (!missing.empty())
        written(ini.WriteSections(missing), QStringLiteral("defaults"));
}

// Nothing is left to save here, as each setter has already passed its value to the file.
TAutoProcPara::~TAutoProcPara() = default;

// Returns the path settled at construction. It does not tell whether the file exists, which it may
// not if writing the defaults failed.
QString TAutoProcPara::FileName() const
{
    return path_;
}

namespace autoprocpara
{
// The one way by which all getters read. Each call opens the file anew, so a change made through
// another object or by hand can show at the next read; code that needs several values often should
// keep them. The result has a member for each kind of value, and the helpers below pick one, which
// must suit the type declared for the key in the table.
SettingValue read(const QString& path, const QString& section, const char* key)
{
    return ReadSetting(IniFile(path), kAutoProcParaFile, section, QLatin1String(key));
}
// For keys declared as Float. A key declared otherwise needs the helper for its own type.
double readFloat(const QString& path, const QString& section, const char* key)
{
    return read(path, section, key).number;
}
// Writes the number as given. The range in the table is not consulted on this path, so keeping a
// percentage between 0 and 100 is up to the caller.
bool writeFloat(const QString& path, const QString& section, const char* key, double v)
{
    return written(IniFile(path).WriteString(section, QLatin1String(key), FloatToStr(v)), QLatin1String(key));
}
// For keys declared as Bool.
bool readBool(const QString& path, const QString& section, const char* key)
{
    return read(path, section, key).on;
}
bool writeBool(const QString& path, const QString& section, const char* key, bool v)
{
    return written(IniFile(path).WriteBool(section, QLatin1String(key), v), QLatin1String(key));
}
// For keys declared as Integer. Their declared range is any whole number, so callers must be ready
// for zero and negative values.
int readInt(const QString& path, const QString& section, const char* key)
{
    return read(path, section, key).integer;
}
// Like writeFloat, it stores the value without comparing it with the declared range.
bool writeInt(const QString& path, const QString& section, const char* key, int v)
{
    return written(IniFile(path).WriteInteger(section, QLatin1String(key), v), QLatin1String(key));
}
} // namespace autoprocpara


double TAutoProcPara::GetBrightnessValue() const { return autoprocpara::readFloat(path_, autoprocpara::kAcb, "Brightness Value"); }
bool TAutoProcPara::SetBrightnessValue(double v) { return autoprocpara::writeFloat(path_, autoprocpara::kAcb, "Brightness Value", v); }
// A percentage of full scale. The relay point has targets of its own for SIM and SEM, which this
// value does not affect.
double TAutoProcPara::GetAcbTargetValue() const { return autoprocpara::readFloat(path_, autoprocpara::kAcb, "ACB Target Value"); }
bool TAutoProcPara::SetAcbTargetValue(double v) { return autoprocpara::writeFloat(path_, autoprocpara::kAcb, "ACB Target Value", v); }
double TAutoProcPara::GetAcbEvaluationScore() const { return autoprocpara::readFloat(path_, autoprocpara::kAcb, "ACB Evaluation Score"); }
bool TAutoProcPara::SetAcbEvaluationScore(double v) { return autoprocpara::writeFloat(path_, autoprocpara::kAcb, "ACB Evaluation Score", v); }
// The spelling of this key is part of the file format. The table row, the constructor's default
// and both accessors must carry the same letters, or a score already stored would no longer be
// found.
double TAutoProcPara::GetMatchingEvaluationScore() const
{
    return autoprocpara::readFloat(path_, autoprocpara::kMatching, "Macthing Evaluation Score");
}
bool TAutoProcPara::SetMatchingEvaluationScore(double v)
{
    return autoprocpara::writeFloat(path_, autoprocpara::kMatching, "Macthing Evaluation Score", v);
}
bool TAutoProcPara::GetPreSmoothing() const { return autoprocpara::readBool(path_, autoprocpara::kExec, "Pre-Smoothing"); }
bool TAutoProcPara::SetPreSmoothing(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kExec, "Pre-Smoothing", v); }
// Declared and written as on by default, so code that needs the sequence to stop at an error has
// to switch it off first.
bool TAutoProcPara::GetSkipError() const { return autoprocpara::readBool(path_, autoprocpara::kExec, "Skip Error"); }
bool TAutoProcPara::SetSkipError(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kExec, "Skip Error", v); }
bool TAutoProcPara::GetMatchingRecovery() const { return autoprocpara::readBool(path_, autoprocpara::kExec, "Matching Recovery"); }
bool TAutoProcPara::SetMatchingRecovery(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kExec, "Matching Recovery", v); }
bool TAutoProcPara::GetUseBaseHeight() const { return autoprocpara::readBool(path_, autoprocpara::kExec, "Use Base Height"); }
bool TAutoProcPara::SetUseBaseHeight(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kExec, "Use Base Height", v); }
bool TAutoProcPara::GetUseBaseBrightness() const { return autoprocpara::readBool(path_, autoprocpara::kExec, "Use Base Brightness"); }
bool TAutoProcPara::SetUseBaseBrightness(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kExec, "Use Base Brightness", v); }
// The constructor does not add this key, so it can be absent until the setter has run once. The
// getter then depends on how ReadSetting treats a missing key, for which the table declares "0".
// The same goes for the on-time and slant settings that follow.
bool TAutoProcPara::GetRelativeMoving() const { return autoprocpara::readBool(path_, autoprocpara::kStep, "Relative Moving"); }
bool TAutoProcPara::SetRelativeMoving(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kStep, "Relative Moving", v); }
bool TAutoProcPara::GetOnTimeCtrl() const { return autoprocpara::readBool(path_, autoprocpara::kGas, "On-time Ctrl"); }
bool TAutoProcPara::SetOnTimeCtrl(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kGas, "On-time Ctrl", v); }
// The three slant switches are separate keys, and no setter touches another's. A caller that moves
// from one choice to another has to write each of them, or two can be on at once. As declared,
// only the one that follows the wafer information starts on.
bool TAutoProcPara::GetUseSlantOffsetForAll() const { return autoprocpara::readBool(path_, autoprocpara::kSlant, "Use Slant Offset for All"); }
bool TAutoProcPara::SetUseSlantOffsetForAll(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kSlant, "Use Slant Offset for All", v); }
bool TAutoProcPara::GetNotUseSlantOffsetForAll() const
{
    return autoprocpara::readBool(path_, autoprocpara::kSlant, "Not Use Slant Offset for All");
}
bool TAutoProcPara::SetNotUseSlantOffsetForAll(bool v)
{
    return autoprocpara::writeBool(path_, autoprocpara::kSlant, "Not Use Slant Offset for All", v);
}
bool TAutoProcPara::GetFollowWaferInfo() const { return autoprocpara::readBool(path_, autoprocpara::kSlant, "Follow Setting of Wafer Info."); }
bool TAutoProcPara::SetFollowWaferInfo(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kSlant, "Follow Setting of Wafer Info.", v); }
// Only the number is stored here; whether it applies is kept in the three switches above.
double TAutoProcPara::GetSlantOffsetValue() const { return autoprocpara::readFloat(path_, autoprocpara::kSlant, "Slant Offset Value"); }
bool TAutoProcPara::SetSlantOffsetValue(double v) { return autoprocpara::writeFloat(path_, autoprocpara::kSlant, "Slant Offset Value", v); }
// Returns the stored text and not a number, so the caller converts it and deals with text that is
// no number. The unit, um, is declared in the table and is not part of the default text "240".
QString TAutoProcPara::GetRelayPointFov() const
{
    return autoprocpara::read(path_, autoprocpara::kRelay, "Relay Point FOV").text;
}
// Calls WriteString directly, since the write helpers cover only numbers and switches. The text is
// stored without a check.
bool TAutoProcPara::SetRelayPointFov(const QString& v)
{
    return autoprocpara::written(IniFile(path_).WriteString(autoprocpara::kRelay, QStringLiteral("Relay Point FOV"), v),
        QStringLiteral("Relay Point FOV"));
}
// From here on the relay settings come in pairs, one key for SIM and one for SEM. Setting one
// leaves the other alone, so a change meant for both takes two calls.
double TAutoProcPara::GetAcbTargetSIM() const { return autoprocpara::readFloat(path_, autoprocpara::kRelay, "ACB Target SIM"); }
bool TAutoProcPara::SetAcbTargetSIM(double v) { return autoprocpara::writeFloat(path_, autoprocpara::kRelay, "ACB Target SIM", v); }
double TAutoProcPara::GetAcbTargetSEM() const { return autoprocpara::readFloat(path_, autoprocpara::kRelay, "ACB Target SEM"); }
bool TAutoProcPara::SetAcbTargetSEM(double v) { return autoprocpara::writeFloat(path_, autoprocpara::kRelay, "ACB Target SEM", v); }
// Scan speed and frame count are separate keys as well. The defaults differ by beam: speed 3 with
// 1 frame for SIM, speed 1 with 10 frames for SEM.
int TAutoProcPara::GetScanSpeedSIM() const { return autoprocpara::readInt(path_, autoprocpara::kRelay, "Scan Speed SIM"); }
bool TAutoProcPara::SetScanSpeedSIM(int v) { return autoprocpara::writeInt(path_, autoprocpara::kRelay, "Scan Speed SIM", v); }
int TAutoProcPara::GetScanSpeedSEM() const { return autoprocpara::readInt(path_, autoprocpara::kRelay, "Scan Speed SEM"); }
bool TAutoProcPara::SetScanSpeedSEM(int v) { return autoprocpara::writeInt(path_, autoprocpara::kRelay, "Scan Speed SEM", v); }
// No lower limit is enforced here or in the declared range, so a loop over frames has to handle a
// count of 0 or less.
int TAutoProcPara::GetFrameCountSIM() const { return autoprocpara::readInt(path_, autoprocpara::kRelay, "Frame Count SIM"); }
bool TAutoProcPara::SetFrameCountSIM(int v) { return autoprocpara::writeInt(path_, autoprocpara::kRelay, "Frame Count SIM", v); }
int TAutoProcPara::GetFrameCountSEM() const { return autoprocpara::readInt(path_, autoprocpara::kRelay, "Frame Count SEM"); }
bool TAutoProcPara::SetFrameCountSEM(int v) { return autoprocpara::writeInt(path_, autoprocpara::kRelay, "Frame Count SEM", v); }
// A length in um, 100 by default; mind the unit beside the die thresholds, which are in mm.
double TAutoProcPara::GetAdjustHeightLengthMax() const
{
    return autoprocpara::readFloat(path_, autoprocpara::kRelay, "Adjust Height Length MAX");
}
bool TAutoProcPara::SetAdjustHeightLengthMax(double v)
{
    return autoprocpara::writeFloat(path_, autoprocpara::kRelay, "Adjust Height Length MAX", v);
}
bool TAutoProcPara::GetMultiPointRelay() const { return autoprocpara::readBool(path_, autoprocpara::kRelay, "Multi Point Relay"); }
bool TAutoProcPara::SetMultiPointRelay(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kRelay, "Multi Point Relay", v); }

// The folder used when the constructor is given an empty path. A different result here affects
// objects made afterwards, while existing ones keep the path they were built with.
QString AutoProcHomeFolder()
{
    return KyrHomeFolder();
}

// In mm, as the key name itself says. This source defines no setter for the two thresholds; the
// constructor puts 0.2 in the file when a key is absent, and X and Y can differ.
double TAutoProcPara::GetDiePosiThresholdX() const { return autoprocpara::readFloat(path_, autoprocpara::kDie, "Threshold X(mm)"); }
double TAutoProcPara::GetDiePosiThresholdY() const { return autoprocpara::readFloat(path_, autoprocpara::kDie, "Threshold Y(mm)"); }
// The declared range admits any whole number, so the result may exceed 25 or be negative; whoever
// uses it as a size or index has to check it first.
int TAutoProcPara::GetSlotCount() const { return autoprocpara::readInt(path_, autoprocpara::kExec, "Slot Count"); }
// The length of the map is not tied to GetSlotCount: with a count of 10 the default map still has
// 25 characters. Compare the two before indexing.
QString TAutoProcPara::GetSlotMapInfo() const
{
    return autoprocpara::read(path_, autoprocpara::kExec, "Slot Map Info").text;
}
// Replaces the whole map with the text as given, without checking its length or characters. To
// change one slot, read the map, alter that character and write everything back.
bool TAutoProcPara::SetSlotMapInfo(const QString& v)
{
    return autoprocpara::written(IniFile(path_).WriteString(autoprocpara::kExec, QStringLiteral("Slot Map Info"), v),
        QStringLiteral("Slot Map Info"));
}
