/*
 * Holds the allowed stage travel in a table with a machine range (Org rows) and user limits (Lim
 * rows), and mirrors it in an INI file. The constructor fills the table from a built-in range, and
 * the first call to ini() opens the file and writes the keys it lacks from that table. After that,
 * loading copies file values into the table and saving copies them back. New limits pass through
 * SetLimits, which holds them against the Org rows, so those must be right beforehand. The stage
 * position comes over a link that is either handed in or created on demand.
 */
#include "foundation/config/InstalledOptions.h"
#include "stage/StageLimit.h"

#include <QLoggingCategory>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"

Q_LOGGING_CATEGORY(lcStageLimit, "kyr.stage.limit")

TStageLimit* StageLimit = nullptr;

namespace
{

const QString kFileName = QStringLiteral("StageLimit.ini");
// Section and key names must match the entries of kStageLimitFile character for character.
const QString kStatusSection = QStringLiteral("Limit Status");
const QString kEnabledKey = QStringLiteral("LimitEnabled");
const QString kDataSection = QStringLiteral("Limit Data");
const QString kHRSection = QStringLiteral("SEM HR Limit Data");
// The two spaces before 50 are part of the section name; with one space the stored range would not
// be found.
const QString kStage50 = QStringLiteral("STAGE  50mm");
const QString kStage200 = QStringLiteral("STAGE 200mm");
const QString kStage300 = QStringLiteral("STAGE 300mm");

// The stage limits: whether they are on, the machine range ("Org") and the
// user's limits ("Lim") in force, the HR mode's own limits, and the machine
// range of each stage size, whose defaults are that size's built-in range.
// A limit missing is written with the table's value when the file opens.
constexpr settings::Key StageLimitKey(const char* section, const char* key, const char* def, const char* unit)
{
    // The bounds are those of kAnyNumber, so the declaration sets no range of its own per axis.
    return { section, key, settings::Type::Float, def, settings::kAnyNumber.min, settings::kAnyNumber.max, unit,
        false, "" };
}
// The size sections repeat the numbers in BuiltInRange, so a change to one must be made in both;
// for example 21.5 is the upper Z of the 200 mm stage in each. Missing Org and Lim keys are filled
// by InitFile from the table, not from the 0.0 given here.
const settings::File kStageLimitFile {
    "StageLimit.ini",
    "TStageLimit",
    false,
    {
        { "Limit Status", "LimitEnabled", settings::Type::Bool, "0", 0, 1, "", false, "" },
        StageLimitKey("Limit Data", "OrgMinX", "0.0", "mm"),
        StageLimitKey("Limit Data", "OrgMinY", "0.0", "mm"),
        StageLimitKey("Limit Data", "OrgMinZ", "0.0", "mm"),
        StageLimitKey("Limit Data", "OrgMinT", "0.0", "deg"),
        StageLimitKey("Limit Data", "OrgMinR", "0.0", "deg"),
        StageLimitKey("Limit Data", "OrgMaxX", "0.0", "mm"),
        StageLimitKey("Limit Data", "OrgMaxY", "0.0", "mm"),
        StageLimitKey("Limit Data", "OrgMaxZ", "0.0", "mm"),
        StageLimitKey("Limit Data", "OrgMaxT", "0.0", "deg"),
        StageLimitKey("Limit Data", "OrgMaxR", "0.0", "deg"),
        StageLimitKey("Limit Data", "LimMinX", "0.0", "mm"),
        StageLimitKey("Limit Data", "LimMinY", "0.0", "mm"),
        StageLimitKey("Limit Data", "LimMinZ", "0.0", "mm"),
        StageLimitKey("Limit Data", "LimMinT", "0.0", "deg"),
        StageLimitKey("Limit Data", "LimMinR", "0.0", "deg"),
        StageLimitKey("Limit Data", "LimMaxX", "0.0", "mm"),
        StageLimitKey("Limit Data", "LimMaxY", "0.0", "mm"),
        StageLimitKey("Limit Data", "LimMaxZ", "0.0", "mm"),
        StageLimitKey("Limit Data", "LimMaxT", "0.0", "deg"),
        StageLimitKey("Limit Data", "LimMaxR", "0.0", "deg"),
        StageLimitKey("SEM HR Limit Data", "LimMinX", "0.0", "mm"),
        StageLimitKey("SEM HR Limit Data", "LimMinY", "0.0", "mm"),
        StageLimitKey("SEM HR Limit Data", "LimMinZ", "0.0", "mm"),
        StageLimitKey("SEM HR Limit Data", "LimMinT", "0.0", "deg"),
        StageLimitKey("SEM HR Limit Data", "LimMinR", "0.0", "deg"),
        StageLimitKey("SEM HR Limit Data", "LimMaxX", "0.0", "mm"),
        StageLimitKey("SEM HR Limit Data", "LimMaxY", "0.0", "mm"),
        StageLimitKey("SEM HR Limit Data", "LimMaxZ", "0.0", "mm"),
        StageLimitKey("SEM HR Limit Data", "LimMaxT", "0.0", "deg"),
        StageLimitKey("SEM HR Limit Data", "LimMaxR", "0.0", "deg"),
        StageLimitKey("STAGE  50mm", "MinX", "0", "mm"),
        StageLimitKey("STAGE  50mm", "MinY", "0", "mm"),
        StageLimitKey("STAGE  50mm", "MinZ", "0", "mm"),
        StageLimitKey("STAGE  50mm", "MinT", "-3", "deg"),
        StageLimitKey("STAGE  50mm", "MinR", "0", "deg"),
        StageLimitKey("STAGE  50mm", "MaxX", "55", "mm"),
        StageLimitKey("STAGE  50mm", "MaxY", "50", "mm"),
        StageLimitKey("STAGE  50mm", "MaxZ", "10", "mm"),
        StageLimitKey("STAGE  50mm", "MaxT", "60", "deg"),
        StageLimitKey("STAGE  50mm", "MaxR", "720", "deg"),
        StageLimitKey("STAGE 200mm", "MinX", "0", "mm"),
        StageLimitKey("STAGE 200mm", "MinY", "0", "mm"),
        StageLimitKey("STAGE 200mm", "MinZ", "0", "mm"),
        StageLimitKey("STAGE 200mm", "MinT", "-3", "deg"),
        StageLimitKey("STAGE 200mm", "MinR", "0", "deg"),
        StageLimitKey("STAGE 200mm", "MaxX", "205", "mm"),
        StageLimitKey("STAGE 200mm", "MaxY", "205", "mm"),
        StageLimitKey("STAGE 200mm", "MaxZ", "21.5", "mm"),
        StageLimitKey("STAGE 200mm", "MaxT", "60", "deg"),
        StageLimitKey("STAGE 200mm", "MaxR", "720", "deg"),
        StageLimitKey("STAGE 300mm", "MinX", "0", "mm"),
        StageLimitKey("STAGE 300mm", "MinY", "0", "mm"),
        StageLimitKey("STAGE 300mm", "MinZ", "0", "mm"),
        StageLimitKey("STAGE 300mm", "MinT", "-3", "deg"),
        StageLimitKey("STAGE 300mm", "MinR", "0", "deg"),
        StageLimitKey("STAGE 300mm", "MaxX", "305", "mm"),
        StageLimitKey("STAGE 300mm", "MaxY", "305", "mm"),
        StageLimitKey("STAGE 300mm", "MaxZ", "5", "mm"),
        StageLimitKey("STAGE 300mm", "MaxT", "60.1", "deg"),
        StageLimitKey("STAGE 300mm", "MaxR", "720", "deg"),
    },
};
// Must stay below kStageLimitFile: namespace-scope objects of one source file are initialised in
// the order of their definition, and this one is built from that table.
const settings::Declare kDeclareStageLimitFile(kStageLimitFile);

// This order fixes the layout of each ten-value range array here: the lower limit of axis i sits
// at i, the upper one at i + kStageAxes. Reordering the axes means reordering BuiltInRange and the
// arrays in SetLimits too.
constexpr std::array<StageAxis, kStageAxes> kAxes
    = { StageAxis::X, StageAxis::Y, StageAxis::Z, StageAxis::T, StageAxis::R };

// The same key serves the normal and the HR section; only the section name tells the two sets
// apart.
QString key(LimitRow row, StageAxis axis)
{
    return TStageLimitTable::RowStem(row) + TStageLimitTable::AxisLetter(axis);
}

// "MinX" .. "MaxR" of the stage-size sections: lower first, then upper.
QString rangeKey(int index)
{
    // With five axes, index 7 is not below 5, so it takes "Max", and 7 % 5 = 2 picks Z, giving
    // "MaxZ".
    return (index < kStageAxes ? QStringLiteral("Min") : QStringLiteral("Max"))
        + TStageLimitTable::AxisLetter(kAxes[index % kStageAxes]);
}

} // namespace

TStageLimit::TStageLimit(QWidget* parent)
    : TForm(parent)
    , Table(new TStageLimitTable(this))
{
    setObjectName(QStringLiteral("StageLimit"));
    setWindowTitle(QStringLiteral("Stage Limit Manager"));
    // Until a file says otherwise, the table holds the machine's built-in
    // range as both the machine range and the user limits, so that the
    // defaults a fresh settings file takes from it make sense.
    QString section = StageSizeSection(GetMachineType());
    // A machine type without a size section starts with the 300 mm range, so the table is never
    // left without one.
    if (section.isEmpty())
        section = kStage300;
    const auto range = BuiltInRange(section);
    // For the 50 mm stage, i = 3 is T: range[3] = -3 goes into both lower rows and range[8] = 60
    // into both upper rows.
    for (int i = 0; i < kStageAxes; ++i) {
        Table->setValue(LimitRow::OrgMin, kAxes[i], range[i]);
        Table->setValue(LimitRow::OrgMax, kAxes[i], range[i + kStageAxes]);
        Table->setValue(LimitRow::LimMin, kAxes[i], range[i]);
        Table->setValue(LimitRow::LimMax, kAxes[i], range[i + kStageAxes]);
    }
}

// Releases ini_ and ownLink_ here, where IniFile and TKyrCom are complete types. A link given
// through SetLink is not deleted.
TStageLimit::~TStageLimit() = default;

// An empty result means the type has no size section. Callers must test for it: the constructor
// falls back to 300 mm, while LoadMachineRange and SaveLimits skip the size section.
QString TStageLimit::StageSizeSection(uint8_t machineType)
{
    switch (machineType) {
    case 0:
    case 4:
        return kStage200;
    case 1:
    case 2:
        return kStage50;
    case 3:
        return kStage300;
    default:
        return {};
    }
}

// Returns five lower limits, then five upper ones, in kAxes order. Any name other than the 50 mm
// and 200 mm sections, an empty one included, gets the 300 mm range.
std::array<double, 2 * kStageAxes> TStageLimit::BuiltInRange(const QString& section)
{
    if (section == kStage50)
        return { 0, 0, 0, -3, 0, 55, 50, 10, 60, 720 };
    if (section == kStage200)
        return { 0, 0, 0, -3, 0, 205, 205, 21.5, 60, 720 };
    return { 0, 0, 0, -3, 0, 305, 305, 5, 60.1, 720 };
}

bool TStageLimit::option(const QString& name)
{
    // The shared option object is preferred. Without it a temporary one is built from the home
    // path for this single query, and without KyrSysInfo there is no path, so the option counts as
    // off.
    if (KyrOption)
        return KyrOption->IsOption(name);
    if (!KyrSysInfo)
        return false;
    return TOption(KyrSysInfo->GetHomePath()).IsOption(name);
}

// A callback that has not been set counts as off, so the normal limits apply until one is
// supplied.
bool TStageLimit::hrMode() const
{
    return HRModeOn && HRModeOn();
}
bool TStageLimit::minusTilt() const
{
    return MinusTiltOn && MinusTiltOn();
}

// Go through this rather than ini_ directly, since ini_ is null until the first use.
IniFile& TStageLimit::ini()
{
    if (!ini_)
        InitFile();
    return *ini_;
}

// Writes only keys that do not exist yet, so values already stored survive. It works on ini_
// itself because ini_ is set before the first key is checked.
void TStageLimit::InitFile()
{
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : KyrRoot();
    ini_ = std::make_unique<IniFile>(JoinPath(home, kFileName));
    IniFile& f = *ini_;
    if (!f.ValueExists(kStatusSection, kEnabledKey))
        f.WriteBool(kStatusSection, kEnabledKey, false);
    // The defaults are whatever the table holds at the first ini() call, so table changes made
    // before that call end up in a fresh file.
    for (LimitRow row : { LimitRow::OrgMin, LimitRow::OrgMax, LimitRow::LimMin, LimitRow::LimMax })
        for (StageAxis axis : kAxes)
            if (!f.ValueExists(kDataSection, key(row, axis)))
                f.WriteFloat(kDataSection, key(row, axis), Table->Value(row, axis));
    // High-resolution limits start as the machine range.
    for (StageAxis axis : kAxes) {
        // The source is the Org row although the key is a Lim key, so user limits narrowed earlier
        // do not carry over into the HR section.
        if (!f.ValueExists(kHRSection, key(LimitRow::LimMin, axis)))
            f.WriteFloat(kHRSection, key(LimitRow::LimMin, axis), Table->Value(LimitRow::OrgMin, axis));
        if (!f.ValueExists(kHRSection, key(LimitRow::LimMax, axis)))
            f.WriteFloat(kHRSection, key(LimitRow::LimMax, axis), Table->Value(LimitRow::OrgMax, axis));
    }
    for (const QString& section : { kStage50, kStage200, kStage300 }) {
        const auto range = BuiltInRange(section);
        for (int i = 0; i < 2 * kStageAxes; ++i)
            if (!f.ValueExists(section, rangeKey(i)))
                f.WriteFloat(section, rangeKey(i), range[i]);
    }
}

// Copies the stored values as they are, without holding them against the machine range; only
// SetLimits does that.
void TStageLimit::readUserLimits(const QString& section)
{
    for (LimitRow row : { LimitRow::LimMin, LimitRow::LimMax })
        for (StageAxis axis : kAxes)
            Table->setValue(row, axis, ReadFloatSetting(ini(), kStageLimitFile, section, key(row, axis)));
}

void TStageLimit::writeUserLimits(const QString& section)
{
    for (LimitRow row : { LimitRow::LimMin, LimitRow::LimMax })
        for (StageAxis axis : kAxes)
            ini().WriteFloat(section, key(row, axis), Table->Value(row, axis));
}

// Same layout as setUserLimits takes, so the result can be kept and handed back later to restore
// the rows.
std::array<double, 2 * kStageAxes> TStageLimit::userLimits() const
{
    std::array<double, 2 * kStageAxes> limits {};
    for (int i = 0; i < kStageAxes; ++i) {
        limits[i] = Table->Value(LimitRow::LimMin, kAxes[i]);
        limits[i + kStageAxes] = Table->Value(LimitRow::LimMax, kAxes[i]);
    }
    return limits;
}

void TStageLimit::setUserLimits(const std::array<double, 2 * kStageAxes>& limits)
{
    for (int i = 0; i < kStageAxes; ++i) {
        Table->setValue(LimitRow::LimMin, kAxes[i], limits[i]);
        Table->setValue(LimitRow::LimMax, kAxes[i], limits[i + kStageAxes]);
    }
}

// Replaces the machine range only; the user rows keep their values. An unknown machine type leaves
// the table untouched.
void TStageLimit::LoadMachineRange()
{
    const QString section = StageSizeSection(GetMachineType());
    if (section.isEmpty())
        return;
    for (int i = 0; i < kStageAxes; ++i) {
        // If the file is not open yet, ini() opens it here and stores the table's present values
        // for missing keys before this row is overwritten.
        Table->setValue(LimitRow::OrgMin, kAxes[i], ReadFloatSetting(ini(), kStageLimitFile, section, rangeKey(i)));
        Table->setValue(LimitRow::OrgMax, kAxes[i], ReadFloatSetting(ini(), kStageLimitFile, section, rangeKey(i + kStageAxes)));
    }
}

void TStageLimit::SaveLimits()
{
    WriteEnabledState();
    // The machine range is saved twice: here as the range in force, and below under its stage
    // size, where LoadMachineRange reads it again.
    for (LimitRow row : { LimitRow::OrgMin, LimitRow::OrgMax })
        for (StageAxis axis : kAxes)
            ini().WriteFloat(kDataSection, key(row, axis), Table->Value(row, axis));
    // Only the section of the current mode is written, so the other mode's limits stay as stored.
    // The mode must therefore still be the one the table's limits belong to.
    writeUserLimits(hrMode() ? kHRSection : kDataSection);
    const QString section = StageSizeSection(GetMachineType());
    if (section.isEmpty())
        return;
    for (int i = 0; i < kStageAxes; ++i) {
        ini().WriteFloat(section, rangeKey(i), Table->Value(LimitRow::OrgMin, kAxes[i]));
        ini().WriteFloat(section, rangeKey(i + kStageAxes), Table->Value(LimitRow::OrgMax, kAxes[i]));
    }
}

void TStageLimit::WriteEnabledState()
{
    // Any nonzero mask is stored as on; which bits were set is not kept.
    ini().WriteBool(kStatusSection, kEnabledKey, EnableMask != 0);
}

// Raises lower limits to the machine minimum and cuts upper limits to the machine maximum, then
// replaces all ten user limits at once. Nothing is written to the file; that takes SaveLimits.
void TStageLimit::SetLimits(double lowerX, double lowerY, double lowerZ, double lowerT, double lowerR, double upperX,
    double upperY, double upperZ, double upperT, double upperR)
{
    const std::array<double, kStageAxes> lower = { lowerX, lowerY, lowerZ, lowerT, lowerR };
    const std::array<double, kStageAxes> upper = { upperX, upperY, upperZ, upperT, upperR };
    std::array<double, 2 * kStageAxes> limits {};
    for (int i = 0; i < kStageAxes; ++i) {
        const double orgMin = Table->Value(LimitRow::OrgMin, kAxes[i]);
        const double orgMax = Table->Value(LimitRow::OrgMax, kAxes[i]);
        // R is exempt from the lower bound. With the 50 mm range a lower T of -5 becomes -3, but a
        // lower R of -10 stays -10. The upper bound holds for R as well, so 800 becomes 720.
        limits[i] = (kAxes[i] != StageAxis::R && lower[i] < orgMin) ? orgMin : lower[i];
        limits[i + kStageAxes] = upper[i] > orgMax ? orgMax : upper[i];
    }
    setUserLimits(limits);
}

// Builds a window of the given margins around the present position. Z is different: its lower
// limit is the machine minimum, and the margin counts upwards only.
void TStageLimit::SetLimitsAroundPosition(
    double marginX, double marginY, double marginZ, double marginT, double marginR)
{
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    Link().GetStagePosition(x, y, z, t, r);
    // The link reports thousandths of the table's units, so all five values are divided by 1000
    // before the margins are applied. On a 200 mm stage x = 200000 gives 200, and a margin of 10
    // asks for 190 to 210, which SetLimits cuts to 190 to 205.
    const double px = x / 1000.0, py = y / 1000.0, pz = z / 1000.0, pt = t / 1000.0, pr = r / 1000.0;
    SetLimits(px - marginX, py - marginY, GetOrgMinZ(), pt - marginT, pr - marginR, px + marginX, py + marginY,
        pz + marginZ, pt + marginT, pr + marginR);
}

// The link is borrowed, so the caller must keep it alive while it is set. Passing null returns to
// the form's own link.
void TStageLimit::SetLink(TKyrCom* link)
{
    link_ = link;
}

TKyrCom& TStageLimit::Link()
{
    if (link_)
        return *link_;
    // Created on the first call without a link and then kept, so later calls get the same object.
    if (!ownLink_)
        ownLink_ = std::make_unique<TKyrCom>();
    return *ownLink_;
}
