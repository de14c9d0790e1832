// The beam-condition files: one per beam in the common data location, seeded
// from the common file on first use, with a backup copy taken before each save.

#include <cmath>
#include <vector>

#include <QFile>

#include "foundation/config/DebugSettings.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "foundation/config/HomePath.h"
#include "screens/conditions/BeamCtrl.h"

namespace
{
const QString kSpeedSection = QStringLiteral("__SCAN_SPEED");
const QString kParamSection = QStringLiteral("__PARAMETER");
const QString kExtraDotSection = QStringLiteral("__EXTRA_DOT");
const QString kAccWaitSection = QStringLiteral("__ACC_WAITTIME");

// The position in this list is the button index: readSpeeds fills SpeedDwell, SpeedRange and
// SpeedCount by it, and SetScanSpeed picks by it. Reordering the names would attach the dwells in
// existing files to other buttons.
constexpr std::array<const char*, kSpeedButtons> kSpeedKeys { "SPEED_BUTTON1", "SPEED_BUTTON2", "SPEED_BUTTON3",
    "SPEED_BUTTON4", "SPEED_BUTTON5", "PICT_BUTTON1", "PICT_BUTTON_SEM" };

// The defaults that differ between conditions; ScanDataFile supplies the ones they share. aperture
// is an index into kApertureTexts, so it stays within 0 to 4. A null olDelta makes readCondition
// set 0.0 instead of reading the key.
struct ConditionSection {
    const char* section;
    int aperture;
    const char* clVolt;
    const char* olDelta;
    const char* comment;
};

// The row number is the condition index shared by readCondition, writeCondition and items_, and by
// ViewConditionNames for the display names. A new order here would store a condition under another
// one's section.
constexpr std::array<ConditionSection, kConditionItems> kSections { {
    { "VIEW_SETTING", 4, "0.0", "0.0", "View" },
    { "UFINE_SETTING", 2, "0.0", "0.0", "Ultra Fine" },
    { "FINE_SETTING", 3, "30.0", "0.0", "Fine" },
    { "MID_SETTING", 2, "30.0", "0.0", "Middle" },
    { "ROUGH_SETTING", 1, "30.0", "0.0", "Rough" },
    { "UROUGH_SETTING", 0, "30.0", "0.0", "Ultra Rough" },
    { "USER1_SETTING", 0, "30.0", "0.0", "User Setting 1" },
    { "USER2_SETTING", 0, "30.0", "0.0", "User Setting 2" },
    { "USER3_SETTING", 0, "30.0", "0.0", "User Setting 3" },
    { "WIDEVIEW_SETTING", 0, "30.0", nullptr, "Wide View Setting" },
} };

// The keys of __PARAMETER with their defaults; where the Tron controller
// is configured, the waits of the blanking take other defaults
// (readParameters).
struct ParamKey {
    const char* key;
    settings::Type type;
    const char* def;
    double min;
    double max;
    const char* unit;
};
constexpr double kWholeMin = settings::kAnyWholeNumber.min;
constexpr double kWholeMax = settings::kAnyWholeNumber.max;
constexpr double kNumberMin = settings::kAnyNumber.min;
constexpr double kNumberMax = settings::kAnyNumber.max;
constexpr ParamKey ScanWhole(const char* key, const char* def, const char* unit = "")
{
    return { key, settings::Type::Integer, def, kWholeMin, kWholeMax, unit };
}
constexpr ParamKey ScanNumber(const char* key, const char* def, const char* unit = "")
{
    return { key, settings::Type::Float, def, kNumberMin, kNumberMax, unit };
}
constexpr ParamKey ScanSwitch(const char* key, const char* def)
{
    return { key, settings::Type::Bool, def, 0, 1, "" };
}
// A value the class keeps in a byte.
constexpr ParamKey ScanByte(const char* key, const char* def)
{
    // The bounds match the uint8_t casts in readCondition and readParameters: a 256 that got
    // through would come out of the cast as 0.
    return { key, settings::Type::Integer, def, 0, 255, "" };
}
// A parameter is kept in step by its key text alone: its row here, its read in readParameters and
// its write in writeParameters. The compiler does not notice a spelling that differs between them.
constexpr ParamKey kParamKeys[] = {
    ScanWhole("ADD_LIMITSYNC", "1000", "us"),
    ScanSwitch("DEFOCUS_PROC", "0"),
    ScanSwitch("FAST_FRAMESYNC", "0"),
    ScanWhole("FAST_SYNCH", "100"),
    ScanWhole("FAST_SWAIT", "100"),
    ScanWhole("FAST_DUMMYREAD", "0"),
    ScanSwitch("FAST_BLANKCTRL", "0"),
    ScanSwitch("FAST_BLANKMAIN", "0"),
    ScanWhole("FAST_BWAIT", "4"),
    ScanNumber("FAST_BWAIT_ACCK", "0.0"),
    ScanWhole("ADD_SWAIT", "100"),
    ScanWhole("ADD_FWAIT", "1"),
    ScanNumber("ADD_DUMMYTIME", "5.0", "us"),
    ScanSwitch("ADD_BLANKCTRL", "0"),
    ScanSwitch("ADD_BLANKMAIN", "0"),
    ScanSwitch("ADD_FRAMESYNC", "0"),
    ScanSwitch("ADD_LINESYNC", "0"),
    ScanWhole("ADD_BWAIT", "4"),
    ScanNumber("ADD_BWAIT_ACCK", "0.0"),
    ScanWhole("FP_SWAIT", "100"),
    ScanWhole("FP_FWAIT", "1"),
    ScanNumber("FP_DUMMYTIME", "5.0", "us"),
    ScanSwitch("FP_BLANKCTRL", "0"),
    ScanSwitch("FP_BLANKMAIN", "0"),
    ScanSwitch("FP_FRAMESYNC", "0"),
    ScanSwitch("FP_LINESYNC", "0"),
    ScanWhole("FP_BWAIT", "4"),
    ScanNumber("FP_BWAIT_ACCK", "0.0"),
    ScanSwitch("PHOTO_LINESYNC", "1"),
    ScanSwitch("PHOTO_FRAMESYNC", "1"),
    ScanByte("PHOTO_ACCUMUTYPE", "0"),
    ScanSwitch("PHOTO_PRE_SCAN", "0"),
    ScanByte("PHOTO_SCAN_DENSITY", "0"),
    ScanNumber("ASEM_BP_OFFSET_X", "0.0"),
    ScanNumber("ASEM_BP_OFFSET_Y", "0.0"),
    ScanByte("PHOTO_SCAN_ADDNUM", "0"),
};
// LoadFromFile reads these and the wait keys below only when their section exists, so the defaults
// here fill in for a single missing key, not for a missing section.
constexpr ParamKey kExtraDotKeys[] = { ScanWhole("EXTRA_DOT_OF_0375", "3"), ScanWhole("EXTRA_DOT_OF_0500", "2"),
    ScanWhole("EXTRA_DOT_OF_1000", "1") };
constexpr ParamKey kAccWaitKeys[] = { ScanWhole("ACC_WAITTIME_20KV", "90", "s"),
    ScanWhole("ACC_WAITTIME_10KV", "30", "s"), ScanWhole("ACC_WAITTIME_05KV", "10", "s") };
const char* const kApertureTexts[] = { "0", "1", "2", "3", "4" };

// A beam's condition file (or the common seed, which the shipped data hold
// whole): the speed buttons' dwells, the ten conditions, the scan timing.
settings::File ScanDataFile(const char* name, bool shipped)
{
    settings::File file { name, "TScanCtrl", false, {} };
    const auto add = [&file, shipped](const char* section, const ParamKey& k) {
        file.keys.push_back({ section, k.key, k.type, k.def, k.min, k.max, k.unit, shipped, "" });
    };
    for (const char* key : kSpeedKeys)
        add("__SCAN_SPEED", ScanNumber(key, "1.0", "us"));
    for (const ConditionSection& cs : kSections) {
        add(cs.section, { "AUTHOR", settings::Type::Text, "", 0, 0, "" });
        add(cs.section, { "CREATETIME", settings::Type::Text, "02/01/11 00:00:00", 0, 0, "" });
        add(cs.section, { "COMMENT", settings::Type::Text, cs.comment, 0, 0, "" });
        add(cs.section, ScanWhole("APERTURE", kApertureTexts[cs.aperture]));
        add(cs.section, ScanNumber("CLVOLT", cs.clVolt, "kV"));
        // Written for every condition, read for all but the wide view.
        add(cs.section, ScanNumber("OL_DELTA_VOLT", cs.olDelta ? cs.olDelta : "0.0", "kV"));
        add(cs.section, ScanWhole("ACC_VOLT", "30", "kV"));
        // A speed above 4 (or below 0) reads as 7.
        add(cs.section, ScanByte("DEFALTSPEED", "7"));
        add(cs.section, ScanByte("DEFALTCPD", "0"));
        add(cs.section, ScanByte("DEFALTNEUTRA", "0"));
        add(cs.section, { "NEUTRALIZEFILE", settings::Type::Text, "", 0, 0, "" });
    }
    for (const ParamKey& k : kParamKeys)
        add("__PARAMETER", k);
    for (const ParamKey& k : kExtraDotKeys)
        add("__EXTRA_DOT", k);
    for (const ParamKey& k : kAccWaitKeys)
        add("__ACC_WAITTIME", k);
    return file;
}
// The five files share one table and differ in name and in the shipped flag. The names have to
// match what CommonFileName and GetFileName build, because ScanDataReader finds the declaration
// from the path of the open file.
const settings::File kScanDataCommonFile = ScanDataFile("KYRScanData.ini", true);
const settings::File kScanDataFibFile = ScanDataFile("KYRScanData_FIB.ini", false);
const settings::File kScanDataEbFile = ScanDataFile("KYRScanData_EB.ini", false);
const settings::File kScanDataOmFile = ScanDataFile("KYRScanData_OM.ini", false);
const settings::File kScanDataArFile = ScanDataFile("KYRScanData_ARB.ini", false);
// Objects at namespace scope in one source file are constructed in the order they are defined, so
// a Declare has to stay below the file it is given, or it would receive one that is not yet
// constructed.
const settings::Declare kDeclareScanDataCommonFile(kScanDataCommonFile);
const settings::Declare kDeclareScanDataFibFile(kScanDataFibFile);
const settings::Declare kDeclareScanDataEbFile(kScanDataEbFile);
const settings::Declare kDeclareScanDataOmFile(kScanDataOmFile);
const settings::Declare kDeclareScanDataArFile(kScanDataArFile);

// Reads the keys of one condition file through its declaration; the file
// is the common one or a beam's, whose declarations are the same table.
class ScanDataReader
{
public:
    // Keeps a reference to ini, which must outlive the reader. The declaration is looked up once
    // here; when file_ is null, value() reads without one.
    explicit ScanDataReader(const IniFile& ini)
        : ini_(ini)
        , file_(settings::FindDeclaredFileOfPath(ini.FileName()))
    {
    }
    [[nodiscard]] SettingValue value(const QString& section, const char* key) const
    {
        const QString k = QLatin1String(key);
        return file_ ? ReadSetting(ini_, *file_, section, k) : ReadSetting(ini_, section, k);
    }
    [[nodiscard]] int whole(const QString& section, const char* key) const { return value(section, key).integer; }
    [[nodiscard]] double number(const QString& section, const char* key) const { return value(section, key).number; }
    [[nodiscard]] bool on(const QString& section, const char* key) const { return value(section, key).on; }
    [[nodiscard]] QString text(const QString& section, const char* key) const { return value(section, key).text; }
    // A key missing or refused takes `fallback` (a default that depends on
    // the configuration) instead of the declared one.
    [[nodiscard]] int wholeOr(const QString& section, const char* key, int fallback) const
    {
        const SettingValue v = value(section, key);
        // A value that is present and accepted wins even when it equals the declared default: a 4
        // in the file for FAST_BWAIT stays 4 with the Tron controller, while a missing key gives
        // 430.
        return v.present && !v.refused ? v.integer : fallback;
    }
    [[nodiscard]] double numberOr(const QString& section, const char* key, double fallback) const
    {
        const SettingValue v = value(section, key);
        return v.present && !v.refused ? v.number : fallback;
    }

private:
    const IniFile& ini_;
    const settings::File* file_;
};

// CREATETIME: written as year first so that it reads back the same in any
// locale; the two-digit form of older files ("02/01/11 00:00:00") is read too.
const QString kDateWrite = QStringLiteral("yyyy/mm/dd hh:nn:ss");
// The last resort of readCondition, so it has to parse: the two-digit loop of parseCreateTime
// turns it into 11 January 2002.
const QString kDefaultCreateTime = QStringLiteral("02/01/11 00:00:00");

// Returns the result of the first format that fits the whole text, four-digit years before
// two-digit ones. Text that fits none gives an invalid QDateTime, which readCondition replaces
// with the default date.
QDateTime parseCreateTime(const QString& text)
{
    for (const char* format : { "yyyy/MM/dd HH:mm:ss", "yyyy/MM/dd H:mm:ss", "yyyy/MM/dd" }) {
        const QDateTime t = QDateTime::fromString(text, QLatin1String(format));
        if (t.isValid())
            return t;
    }
    for (const char* format : { "yy/MM/dd HH:mm:ss", "yy/MM/dd H:mm:ss", "yy/MM/dd" }) {
        QDateTime t = QDateTime::fromString(text, QLatin1String(format));
        // Qt reads yy as a year of the 1900s, so years up to 49 are moved on a century: 02 is
        // parsed as 1902 and becomes 2002, while 75 stays 1975.
        if (t.isValid())
            return t.date().year() < 1950 ? t.addYears(100) : t; // two-digit years are this century's
    }
    return {};
}

QString s(const char* text)
{
    return QLatin1String(text);
}
// One section's keys in the order they are written; the section goes to the
// file in one write.
class SectionWriter
{
public:
    // Values are gathered in call order and nothing reaches the file until writeTo; the other
    // setters turn their value into text and end here. Returning *this is what allows the chained
    // calls.
    SectionWriter& text(const char* key, const QString& value)
    {
        values_.emplace_back(QLatin1String(key), value);
        return *this;
    }
    SectionWriter& integer(const char* key, int32_t value) { return text(key, IntToStr(value)); }
    SectionWriter& real(const char* key, double value) { return text(key, FloatToStr(value)); }
    SectionWriter& boolean(const char* key, bool value)
    {
        return text(key, value ? QStringLiteral("1") : QStringLiteral("0"));
    }
    [[nodiscard]] bool writeTo(IniFile& ini, const QString& section) const
    {
        return ini.WriteStrings(section, values_);
    }

private:
    std::vector<std::pair<QString, QString>> values_;
};
} // namespace

QString TScanCtrl::CommonFileName()
{
    const QString home = ScreensHomePath();
    return JoinPath(
        home.isEmpty() ? MapWindowsPath(QStringLiteral("c:\\kyr\\data")) : home, QStringLiteral("KYRScanData.ini"));
}

// Cuts the extension and appends the suffix of the beam, so with Kind Eb KYRScanData.ini becomes
// KYRScanData_EB.ini. Fib and a kind without its own case both end in _FIB.ini.
QString TScanCtrl::GetFileName() const
{
    QString name = CommonFileName();
    name.chop(4); // ".ini"
    switch (Kind) {
    case beamkind::Eb:
        return name + QStringLiteral("_EB.ini");
    case beamkind::Om:
        return name + QStringLiteral("_OM.ini");
    case beamkind::Ar:
        return name + QStringLiteral("_ARB.ini");
    default:
        return name + QStringLiteral("_FIB.ini");
    }
}

// KYRScanData_EB.ini gives KYRScanData_EB.bak. The name is fixed per beam, so a new backup takes
// the place of the previous one.
QString TScanCtrl::GetBackupFileName() const
{
    QString name = GetFileName();
    name.chop(4);
    return name + QStringLiteral(".bak");
}

// Besides choosing a path, this creates the beam's own file when it is absent and the common file
// exists. The call that makes the copy still returns the common path, whose contents are the same
// at that moment; from the next call on the own file is found and returned.
QString TScanCtrl::GetLoadFileName() const
{
    const QString own = ResolvePath(GetFileName());
    if (QFile::exists(own))
        return own;
    const QString common = ResolvePath(CommonFileName());
    // A missing common file leaves nothing to copy; the defaults apply.
    if (QFile::exists(common) && !QFile::copy(common, own))
        qCWarning(lcBeamConditions) << "could not seed" << own << "from" << common;
    return common;
}

void TScanCtrl::readSpeeds(const IniFile& ini)
{
    for (int i = 0; i < kSpeedButtons; ++i) {
        double dwell = ScanDataReader(ini).number(kSpeedSection, kSpeedKeys[static_cast<size_t>(i)]);
        // A speed button runs at 1 us or slower, or at the fastest scan:
        // anything faster than 1 us in the file is the fastest scan, 0.1 us.
        if (dwell < 1.0)
            dwell = 0.1;
        // SpeedDwell keeps the dwell taken from the file, not the one the board can reach, which
        // DwellToScanCode returns and which is dropped here. A dwell of 1.0 is stored as 1.0 with
        // range 2 and count 5; 0.5 is stored as 0.1 with range 0 and count 1.
        SpeedDwell[static_cast<size_t>(i)] = dwell;
        DwellToScanCode(dwell, SpeedRange[static_cast<size_t>(i)], SpeedCount[static_cast<size_t>(i)]);
    }
}

void TScanCtrl::readCondition(const IniFile& ini, int index)
{
    const ConditionSection& cs = kSections[static_cast<size_t>(index)];
    const QString sec = s(cs.section);
    auto item = std::make_unique<TScanData>(this);
    if (index == kWideViewIndex)
        item->Name = QStringLiteral("Wide View");
    else if (index < ViewConditionNames.size())
        item->Name = ViewConditionNames[index];
    const ScanDataReader r(ini);
    item->Comment = r.text(sec, "COMMENT");
    item->Aperture = r.whole(sec, "APERTURE");
    item->CLVolt = r.number(sec, "CLVOLT");
    // Zero for the wide view, whatever number its section holds.
    item->OLDeltaVolt = cs.olDelta ? r.number(sec, "OL_DELTA_VOLT") : 0.0;
    item->Author = r.text(sec, "AUTHOR");
    item->CreateTime = parseCreateTime(r.text(sec, "CREATETIME"));
    if (!item->CreateTime.isValid())
        item->CreateTime = parseCreateTime(kDefaultCreateTime);
    item->AccVolt = r.whole(sec, "ACC_VOLT");
    const int speed = r.whole(sec, "DEFALTSPEED");
    // Only 0 to 4, the SPEED_BUTTON entries of kSpeedKeys, are accepted; 5 and 6, the PICT
    // entries, also turn into 7, which is past the last of the listed buttons.
    item->DefaultSpeed = speed > 4 || speed < 0 ? 7 : static_cast<uint8_t>(speed);
    item->DefaultCPD = static_cast<uint8_t>(r.whole(sec, "DEFALTCPD"));
    item->DefaultNeutra = static_cast<uint8_t>(r.whole(sec, "DEFALTNEUTRA"));
    item->NeutralizeFile = r.text(sec, "NEUTRALIZEFILE");
    item->SkipCheck = false;
    items_.push_back(std::move(item));
}

void TScanCtrl::readParameters(const IniFile& ini)
{
    // The controller changes just the BWAIT and BWAIT_ACCK fallbacks. Once writeParameters has put
    // these keys into the file, the stored numbers are used and a later change of controller no
    // longer shifts them.
    const bool tron = IsHard3Tron();
    const QString& p = kParamSection;
    const ScanDataReader r(ini);
    AddLimitSync = r.whole(p, "ADD_LIMITSYNC");
    DefocusProc = r.on(p, "DEFOCUS_PROC");
    FastFrameSync = r.on(p, "FAST_FRAMESYNC");
    FastSynch = r.whole(p, "FAST_SYNCH");
    FastSWait = r.whole(p, "FAST_SWAIT");
    FastDummyRead = r.whole(p, "FAST_DUMMYREAD");
    FastBlankCtrl = r.on(p, "FAST_BLANKCTRL");
    FastBlankMain = r.on(p, "FAST_BLANKMAIN");
    // These raw waits are not yet matched to the accelerating voltage; GetFastBWait, GetAddBWait
    // and GetFpBWait apply the ACCK factor when asked, so what is saved back stays uncorrected.
    FastBWait = r.wholeOr(p, "FAST_BWAIT", tron ? 430 : 4);
    FastBWaitAccK = r.numberOr(p, "FAST_BWAIT_ACCK", tron ? 269.1 : 0.0);
    AddSWait = r.whole(p, "ADD_SWAIT");
    AddFWait = r.whole(p, "ADD_FWAIT");
    AddDummyTime = r.number(p, "ADD_DUMMYTIME");
    AddBlankCtrl = r.on(p, "ADD_BLANKCTRL");
    AddBlankMain = r.on(p, "ADD_BLANKMAIN");
    AddFrameSync = r.on(p, "ADD_FRAMESYNC");
    AddLineSync = r.on(p, "ADD_LINESYNC");
    AddBWait = r.wholeOr(p, "ADD_BWAIT", tron ? 380 : 4);
    AddBWaitAccK = r.numberOr(p, "ADD_BWAIT_ACCK", tron ? 269.1 : 0.0);
    FpSWait = r.whole(p, "FP_SWAIT");
    FpFWait = r.whole(p, "FP_FWAIT");
    FpDummyTime = r.number(p, "FP_DUMMYTIME");
    FpBlankCtrl = r.on(p, "FP_BLANKCTRL");
    FpBlankMain = r.on(p, "FP_BLANKMAIN");
    FpFrameSync = r.on(p, "FP_FRAMESYNC");
    FpLineSync = r.on(p, "FP_LINESYNC");
    FpBWait = r.wholeOr(p, "FP_BWAIT", tron ? 320 : 4);
    FpBWaitAccK = r.numberOr(p, "FP_BWAIT_ACCK", tron ? 281.4 : 0.0);
    PhotoLineSync = r.on(p, "PHOTO_LINESYNC");
    PhotoFrameSync = r.on(p, "PHOTO_FRAMESYNC");
    PhotoAccumuType = static_cast<uint8_t>(r.whole(p, "PHOTO_ACCUMUTYPE"));
    PhotoPreScan = r.on(p, "PHOTO_PRE_SCAN");
    PhotoScanDensity = static_cast<uint8_t>(r.whole(p, "PHOTO_SCAN_DENSITY"));
    AsemBpOffsetX = r.number(p, "ASEM_BP_OFFSET_X");
    AsemBpOffsetY = r.number(p, "ASEM_BP_OFFSET_Y");
    PhotoScanAddNum = static_cast<uint8_t>(r.whole(p, "PHOTO_SCAN_ADDNUM"));
}

// Reads speeds, conditions and parameters through one IniFile, so they belong to the same state of
// the file. Values missing there come from defaults rather than from what the object held before,
// except for the extra dots and settle times, which keep their present values when their section
// is absent.
void TScanCtrl::LoadFromFile()
{
    IniFile ini(GetLoadFileName());
    // About two hundred keys: one reading of the file rather than one per key.
    ini.HoldOneReading();
    readSpeeds(ini);
    // readCondition appends, so without this a second load would put the new conditions behind the
    // old ones, and writeCondition would go on saving the old.
    items_.clear();
    for (int i = 0; i < kConditionItems; ++i)
        readCondition(ini, i);
    readParameters(ini);
    const ScanDataReader r(ini);
    if (ini.SectionExists(kExtraDotSection)) {
        ExtraDot0375 = r.whole(kExtraDotSection, "EXTRA_DOT_OF_0375");
        ExtraDot0500 = r.whole(kExtraDotSection, "EXTRA_DOT_OF_0500");
        ExtraDot1000 = r.whole(kExtraDotSection, "EXTRA_DOT_OF_1000");
    }
    if (ini.SectionExists(kAccWaitSection)) {
        AccWaitTime20kV = r.whole(kAccWaitSection, "ACC_WAITTIME_20KV");
        AccWaitTime10kV = r.whole(kAccWaitSection, "ACC_WAITTIME_10KV");
        AccWaitTime05kV = r.whole(kAccWaitSection, "ACC_WAITTIME_05KV");
    } else if (Kind == beamkind::Fib) {
        // The ion beam writes the settle times so that they can be tuned in the file.
        SectionWriter w;
        // The members still hold the values they had before the load, and these are what the file
        // receives; a later load that finds the section reads it instead. A failed write is only
        // logged.
        w.integer("ACC_WAITTIME_20KV", AccWaitTime20kV)
            .integer("ACC_WAITTIME_10KV", AccWaitTime10kV)
            .integer("ACC_WAITTIME_05KV", AccWaitTime05kV);
        if (!w.writeTo(ini, kAccWaitSection))
            qCWarning(lcBeamConditions) << "could not write the settle times to" << ini.FileName();
    }
}

// Needs a loaded items_, since index picks both the object and its section in kSections. The key
// names have to match those declared in ScanDataFile.
bool TScanCtrl::writeCondition(IniFile& ini, int index) const
{
    const TScanData& d = *items_[static_cast<size_t>(index)];
    SectionWriter w;
    w.text("AUTHOR", d.Author)
        .text("CREATETIME", FormatDateTime(kDateWrite, d.CreateTime))
        .text("COMMENT", d.Comment)
        .integer("APERTURE", d.Aperture)
        .real("CLVOLT", d.CLVolt)
        .real("OL_DELTA_VOLT", d.OLDeltaVolt)
        .integer("ACC_VOLT", d.AccVolt)
        .integer("DEFALTSPEED", d.DefaultSpeed)
        .integer("DEFALTCPD", d.DefaultCPD)
        .integer("DEFALTNEUTRA", d.DefaultNeutra)
        .text("NEUTRALIZEFILE", d.NeutralizeFile);
    return w.writeTo(ini, s(kSections[static_cast<size_t>(index)].section));
}

// DEFOCUS_PROC and the ASEM offsets are read by readParameters but not written here.
// SaveAsemBpOffset writes the offsets on their own, so a full save does not carry an offset
// changed in memory to the file.
bool TScanCtrl::writeParameters(IniFile& ini) const
{
    SectionWriter w;
    w.integer("FAST_SYNCH", FastSynch)
        .integer("FAST_BWAIT", FastBWait)
        .real("FAST_BWAIT_ACCK", FastBWaitAccK)
        .integer("FAST_SWAIT", FastSWait)
        .integer("FAST_DUMMYREAD", FastDummyRead)
        .boolean("FAST_FRAMESYNC", FastFrameSync)
        .boolean("FAST_BLANKCTRL", FastBlankCtrl)
        .boolean("FAST_BLANKMAIN", FastBlankMain)
        .integer("ADD_BWAIT", AddBWait)
        .real("ADD_BWAIT_ACCK", AddBWaitAccK)
        .integer("ADD_SWAIT", AddSWait)
        .integer("ADD_FWAIT", AddFWait)
        .boolean("ADD_FRAMESYNC", AddFrameSync)
        .boolean("ADD_LINESYNC", AddLineSync)
        .integer("ADD_LIMITSYNC", AddLimitSync)
        .real("ADD_DUMMYTIME", AddDummyTime)
        .boolean("ADD_BLANKCTRL", AddBlankCtrl)
        .boolean("ADD_BLANKMAIN", AddBlankMain)
        .integer("FP_BWAIT", FpBWait)
        .real("FP_BWAIT_ACCK", FpBWaitAccK)
        .integer("FP_SWAIT", FpSWait)
        .integer("FP_FWAIT", FpFWait)
        .boolean("FP_FRAMESYNC", FpFrameSync)
        .boolean("FP_LINESYNC", FpLineSync)
        .real("FP_DUMMYTIME", FpDummyTime)
        .boolean("FP_BLANKCTRL", FpBlankCtrl)
        .boolean("FP_BLANKMAIN", FpBlankMain)
        .boolean("PHOTO_LINESYNC", PhotoLineSync)
        .boolean("PHOTO_FRAMESYNC", PhotoFrameSync)
        .integer("PHOTO_ACCUMUTYPE", PhotoAccumuType)
        .boolean("PHOTO_PRE_SCAN", PhotoPreScan)
        .integer("PHOTO_SCAN_DENSITY", PhotoScanDensity)
        .integer("PHOTO_SCAN_ADDNUM", PhotoScanAddNum);
    return w.writeTo(ini, kParamSection);
}

bool TScanCtrl::SaveToFile()
{
    // The beam's own file is always the one written: seeding it first keeps
    // keys this program does not write, and the common file stays a seed.
    (void)GetLoadFileName();
    // Built afresh and not taken from GetLoadFileName, which may just have returned the common
    // path.
    const QString name = ResolvePath(GetFileName());
    if (QFile::exists(name)) {
        const QString backup = ResolvePath(GetBackupFileName());
        // QFile::copy does not overwrite an existing file, so the previous backup has to go first.
        // A backup that fails is only logged and the save goes on.
        QFile::remove(backup);
        if (!QFile::copy(name, backup))
            qCWarning(lcBeamConditions) << "could not keep a backup of" << name;
    }
    IniFile ini(name);
    SectionWriter speeds;
    // Saves the dwells alone: range and count are worked out again from them at the next load. The
    // fastest scan goes out as 0.1 and comes back as 0.1.
    for (int i = 0; i < kSpeedButtons; ++i)
        speeds.real(kSpeedKeys[static_cast<size_t>(i)], SpeedDwell[static_cast<size_t>(i)]);
    bool ok = speeds.writeTo(ini, kSpeedSection);
    // The first failure ends the writing and makes the result false, but sections written before
    // it are not rolled back; the backup, if it could be taken, has the earlier contents. The
    // second limit keeps the index inside kSections.
    for (int i = 0; i < Count() && i < kConditionItems && ok; ++i)
        ok = writeCondition(ini, i);
    ok = ok && writeParameters(ini);
    if (!ok)
        qCWarning(lcBeamConditions) << "could not write the beam conditions to" << name;
    return ok;
}

// Stores the two offsets without writing speeds, conditions or the other parameters, so nothing
// else changed in memory is saved along with them. No backup is taken here.
bool TScanCtrl::SaveAsemBpOffset()
{
    IniFile ini(GetLoadFileName());
    SectionWriter w;
    w.real("ASEM_BP_OFFSET_X", AsemBpOffsetX).real("ASEM_BP_OFFSET_Y", AsemBpOffsetY);
    return w.writeTo(ini, kParamSection);
}
