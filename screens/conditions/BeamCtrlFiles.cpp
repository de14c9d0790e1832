// The beam-condition files: one per beam in the common data location, seeded
// from the common file on first use, with a backup copy taken before each save.

#include <cmath>

#include <QFile>

#include "foundation/config/DebugSettings.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "foundation/config/HomePath.h"
#include "screens/conditions/BeamCtrl.h"

namespace
{
const QString kSpeedSection = QStringLiteral("__SCAN_SPEED");
const QString kParamSection = QStringLiteral("__PARAMETER");
const QString kExtraDotSection = QStringLiteral("__EXTRA_DOT");
const QString kAccWaitSection = QStringLiteral("__ACC_WAITTIME");

constexpr std::array<const char*, kSpeedButtons> kSpeedKeys { "SPEED_BUTTON1", "SPEED_BUTTON2", "SPEED_BUTTON3",
    "SPEED_BUTTON4", "SPEED_BUTTON5", "PICT_BUTTON1", "PICT_BUTTON_SEM" };

struct ConditionSection {
    const char* section;
    int aperture;
    const char* clVolt;
    const char* olDelta;
    const char* comment;
};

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

// CREATETIME: written as year first so that it reads back the same in any
// locale; the two-digit form of older files ("02/01/11 00:00:00") is read too.
const QString kDateWrite = QStringLiteral("yyyy/mm/dd hh:nn:ss");
const QString kDefaultCreateTime = QStringLiteral("02/01/11 00:00:00");

QDateTime parseCreateTime(const QString& text)
{
    for (const char* format : { "yyyy/MM/dd HH:mm:ss", "yyyy/MM/dd H:mm:ss", "yyyy/MM/dd" }) {
        const QDateTime t = QDateTime::fromString(text, QLatin1String(format));
        if (t.isValid())
            return t;
    }
    for (const char* format : { "yy/MM/dd HH:mm:ss", "yy/MM/dd H:mm:ss", "yy/MM/dd" }) {
        QDateTime t = QDateTime::fromString(text, QLatin1String(format));
        if (t.isValid())
            return t.date().year() < 1950 ? t.addYears(100) : t; // two-digit years are this century's
    }
    return {};
}

double readFloatText(const IniFile& ini, const QString& section, const QString& key, const char* def)
{
    return StrToFloatDef(ini.ReadString(section, key, QLatin1String(def)), StrToFloat(QLatin1String(def)));
}

uint8_t readByte(const IniFile& ini, const QString& section, const QString& key, int def)
{
    return static_cast<uint8_t>(ini.ReadInteger(section, key, def));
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

QString TScanCtrl::GetBackupFileName() const
{
    QString name = GetFileName();
    name.chop(4);
    return name + QStringLiteral(".bak");
}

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
        double dwell = readFloatText(ini, kSpeedSection, s(kSpeedKeys[static_cast<size_t>(i)]), "1.0");
        // A speed button runs at 1 us or slower, or at the fastest scan:
        // anything faster than 1 us in the file is the fastest scan, 0.1 us.
        if (dwell < 1.0)
            dwell = 0.1;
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
    item->Comment = ini.ReadString(sec, QStringLiteral("COMMENT"), s(cs.comment));
    item->Aperture = ini.ReadInteger(sec, QStringLiteral("APERTURE"), cs.aperture);
    item->CLVolt = readFloatText(ini, sec, QStringLiteral("CLVOLT"), cs.clVolt);
    item->OLDeltaVolt = cs.olDelta ? readFloatText(ini, sec, QStringLiteral("OL_DELTA_VOLT"), cs.olDelta) : 0.0;
    item->Author = ini.ReadString(sec, QStringLiteral("AUTHOR"), QString());
    item->CreateTime = parseCreateTime(ini.ReadString(sec, QStringLiteral("CREATETIME"), kDefaultCreateTime));
    if (!item->CreateTime.isValid())
        item->CreateTime = parseCreateTime(kDefaultCreateTime);
    item->AccVolt = ini.ReadInteger(sec, QStringLiteral("ACC_VOLT"), 30);
    const int speed = ini.ReadInteger(sec, QStringLiteral("DEFALTSPEED"), 7);
    item->DefaultSpeed = speed > 4 || speed < 0 ? 7 : static_cast<uint8_t>(speed);
    item->DefaultCPD = readByte(ini, sec, QStringLiteral("DEFALTCPD"), 0);
    item->DefaultNeutra = readByte(ini, sec, QStringLiteral("DEFALTNEUTRA"), 0);
    item->NeutralizeFile = ini.ReadString(sec, QStringLiteral("NEUTRALIZEFILE"), QString());
    item->SkipCheck = false;
    items_.push_back(std::move(item));
}

void TScanCtrl::readParameters(const IniFile& ini)
{
    const bool tron = IsHard3Tron();
    const QString& p = kParamSection;
    auto key = [](const char* k) { return QLatin1String(k); };
    AddLimitSync = ini.ReadInteger(p, key("ADD_LIMITSYNC"), 1000);
    DefocusProc = ini.ReadBool(p, key("DEFOCUS_PROC"), false);
    FastFrameSync = ini.ReadBool(p, key("FAST_FRAMESYNC"), false);
    FastSynch = ini.ReadInteger(p, key("FAST_SYNCH"), 100);
    FastSWait = ini.ReadInteger(p, key("FAST_SWAIT"), 100);
    FastDummyRead = ini.ReadInteger(p, key("FAST_DUMMYREAD"), 0);
    FastBlankCtrl = ini.ReadBool(p, key("FAST_BLANKCTRL"), false);
    FastBlankMain = ini.ReadBool(p, key("FAST_BLANKMAIN"), false);
    FastBWait = ini.ReadInteger(p, key("FAST_BWAIT"), tron ? 430 : 4);
    FastBWaitAccK = readFloatText(ini, p, key("FAST_BWAIT_ACCK"), tron ? "269.1" : "0.0");
    AddSWait = ini.ReadInteger(p, key("ADD_SWAIT"), 100);
    AddFWait = ini.ReadInteger(p, key("ADD_FWAIT"), 1);
    AddDummyTime = readFloatText(ini, p, key("ADD_DUMMYTIME"), "5.0");
    AddBlankCtrl = ini.ReadBool(p, key("ADD_BLANKCTRL"), false);
    AddBlankMain = ini.ReadBool(p, key("ADD_BLANKMAIN"), false);
    AddFrameSync = ini.ReadBool(p, key("ADD_FRAMESYNC"), false);
    AddLineSync = ini.ReadBool(p, key("ADD_LINESYNC"), false);
    AddBWait = ini.ReadInteger(p, key("ADD_BWAIT"), tron ? 380 : 4);
    AddBWaitAccK = readFloatText(ini, p, key("ADD_BWAIT_ACCK"), tron ? "269.1" : "0.0");
    FpSWait = ini.ReadInteger(p, key("FP_SWAIT"), 100);
    FpFWait = ini.ReadInteger(p, key("FP_FWAIT"), 1);
    FpDummyTime = readFloatText(ini, p, key("FP_DUMMYTIME"), "5.0");
    FpBlankCtrl = ini.ReadBool(p, key("FP_BLANKCTRL"), false);
    FpBlankMain = ini.ReadBool(p, key("FP_BLANKMAIN"), false);
    FpFrameSync = ini.ReadBool(p, key("FP_FRAMESYNC"), false);
    FpLineSync = ini.ReadBool(p, key("FP_LINESYNC"), false);
    FpBWait = ini.ReadInteger(p, key("FP_BWAIT"), tron ? 320 : 4);
    FpBWaitAccK = readFloatText(ini, p, key("FP_BWAIT_ACCK"), tron ? "281.4" : "0.0");
    PhotoLineSync = ini.ReadBool(p, key("PHOTO_LINESYNC"), true);
    PhotoFrameSync = ini.ReadBool(p, key("PHOTO_FRAMESYNC"), true);
    PhotoAccumuType = readByte(ini, p, key("PHOTO_ACCUMUTYPE"), 0);
    PhotoPreScan = ini.ReadBool(p, key("PHOTO_PRE_SCAN"), false);
    PhotoScanDensity = readByte(ini, p, key("PHOTO_SCAN_DENSITY"), 0);
    AsemBpOffsetX = readFloatText(ini, p, key("ASEM_BP_OFFSET_X"), "0.0");
    AsemBpOffsetY = readFloatText(ini, p, key("ASEM_BP_OFFSET_Y"), "0.0");
    PhotoScanAddNum = readByte(ini, p, key("PHOTO_SCAN_ADDNUM"), 0);
}

void TScanCtrl::LoadFromFile()
{
    IniFile ini(GetLoadFileName());
    // About two hundred keys: one reading of the file rather than one per key.
    ini.HoldOneReading();
    readSpeeds(ini);
    items_.clear();
    for (int i = 0; i < kConditionItems; ++i)
        readCondition(ini, i);
    readParameters(ini);
    if (ini.SectionExists(kExtraDotSection)) {
        ExtraDot0375 = ini.ReadInteger(kExtraDotSection, QStringLiteral("EXTRA_DOT_OF_0375"), 3);
        ExtraDot0500 = ini.ReadInteger(kExtraDotSection, QStringLiteral("EXTRA_DOT_OF_0500"), 2);
        ExtraDot1000 = ini.ReadInteger(kExtraDotSection, QStringLiteral("EXTRA_DOT_OF_1000"), 1);
    }
    if (ini.SectionExists(kAccWaitSection)) {
        AccWaitTime20kV = ini.ReadInteger(kAccWaitSection, QStringLiteral("ACC_WAITTIME_20KV"), 90);
        AccWaitTime10kV = ini.ReadInteger(kAccWaitSection, QStringLiteral("ACC_WAITTIME_10KV"), 30);
        AccWaitTime05kV = ini.ReadInteger(kAccWaitSection, QStringLiteral("ACC_WAITTIME_05KV"), 10);
    } else if (Kind == beamkind::Fib) {
        // The ion beam writes the settle times so that they can be tuned in the file.
        SectionWriter w;
        w.integer("ACC_WAITTIME_20KV", AccWaitTime20kV)
            .integer("ACC_WAITTIME_10KV", AccWaitTime10kV)
            .integer("ACC_WAITTIME_05KV", AccWaitTime05kV);
        if (!w.writeTo(ini, kAccWaitSection))
            qCWarning(lcBeamConditions) << "could not write the settle times to" << ini.FileName();
    }
}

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
    const QString name = ResolvePath(GetFileName());
    if (QFile::exists(name)) {
        const QString backup = ResolvePath(GetBackupFileName());
        QFile::remove(backup);
        if (!QFile::copy(name, backup))
            qCWarning(lcBeamConditions) << "could not keep a backup of" << name;
    }
    IniFile ini(name);
    SectionWriter speeds;
    for (int i = 0; i < kSpeedButtons; ++i)
        speeds.real(kSpeedKeys[static_cast<size_t>(i)], SpeedDwell[static_cast<size_t>(i)]);
    bool ok = speeds.writeTo(ini, kSpeedSection);
    for (int i = 0; i < Count() && i < kConditionItems && ok; ++i)
        ok = writeCondition(ini, i);
    ok = ok && writeParameters(ini);
    if (!ok)
        qCWarning(lcBeamConditions) << "could not write the beam conditions to" << name;
    return ok;
}

bool TScanCtrl::SaveAsemBpOffset()
{
    IniFile ini(GetLoadFileName());
    SectionWriter w;
    w.real("ASEM_BP_OFFSET_X", AsemBpOffsetX).real("ASEM_BP_OFFSET_Y", AsemBpOffsetY);
    return w.writeTo(ini, kParamSection);
}
