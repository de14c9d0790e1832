/*
 * Keeps one gas's record in memory and moves it to and from its .ggd file. A load first reads the
 * file into a throwaway record and touches the real one only when nothing in the file was refused;
 * a refused file is remembered, so that a later save to the same path leaves it alone. Renaming a
 * gas also changes its entry in the owning list's NameIndex. Rates come from the settings array
 * when the setting is known, otherwise from the ProcRates lines, which are searched with the
 * name=value helpers. Changes stay in memory until SaveToFile runs.
 */
#include "transfer/gas/GasGunData.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QDir>
#include <QLoggingCategory>
#include <QRegularExpression>

#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/SysUtils.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/TransferPaths.h"

// Defined outside the unnamed namespace because GasGunDrive.cpp declares the same category and has
// to be able to link to it.
Q_LOGGING_CATEGORY(lcGasData, "kyr.transfer.gas")

namespace
{

const QString kHeader = QStringLiteral("HEADER");
const QString kProcRate = QStringLiteral("PROC_RATE");
// Here nn is the minutes, since mm is the month. Seconds are not written, so a start time of
// 14:05:37 comes back from the file as 14:05:00.
const QString kStartTimeFormat = QStringLiteral("yyyy/mm/dd hh:nn");

// Section numbers start at 0 and equal the index in Settings, padded to two digits: index 3 is
// SETTING_DATA_03. Reading and writing both build the name here; changing the form would lose the
// settings of existing files.
QString settingSection(int index)
{
    return Format(QStringLiteral("SETTING_DATA_%0.2d"), { index });
}

// Flags are written as 1 or 0 because flag() below reads them back as integers; a word such as
// "true" would count as a bad value.
QString boolText(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// Reads a gas file key by key and remembers the values that were no number.
class GasFileReader
{
public:
    explicit GasFileReader(const QString& path)
        : ini(path)
        , path(path)
    {
    }
    // A missing key yields the text of def, which parses, so only text that really stands in the
    // file ends up in problems. A bad value still returns the default, so that reading goes on and
    // one pass collects every bad key; the caller decides by problems whether the result may be
    // used.
    double real(const QString& section, const QString& key, const QString& def)
    {
        const QString text = ini.ReadString(section, key, def);
        double v = 0;
        if (TryStrToFloat(text, v))
            return v;
        problems << QStringLiteral("[%1] %2=%3").arg(section, key, text);
        return StrToFloatDef(def, 0.0);
    }
    // Stricter than real(): a fraction such as 2.5 is no integer and is recorded as a problem.
    int integer(const QString& section, const QString& key, int def)
    {
        const QString text = ini.ReadString(section, key, QString::number(def));
        int v = 0;
        if (TryStrToInt(text, v))
            return v;
        problems << QStringLiteral("[%1] %2=%3").arg(section, key, text);
        return def;
    }
    // Any nonzero integer counts as set, so a 2 in the file reads as true and is saved back as 1.
    bool flag(const QString& section, const QString& key, bool def) { return integer(section, key, def ? 1 : 0) != 0; }
    QDateTime date(const QString& section, const QString& key, const QString& def)
    {
        const QString text = ini.ReadString(section, key, def);
        QDateTime v;
        if (TryStrToDateTime(text, v))
            return v;
        problems << QStringLiteral("[%1] %2=%3").arg(section, key, text);
        (void)TryStrToDateTime(def, v);
        // The default is parsed by the same function as the file's text, so it has to be a date
        // TryStrToDateTime accepts; otherwise an invalid QDateTime comes back.
        return v;
    }
    IniFile ini;
    QString path;
    // One entry per refused value, in the form "[SECTION] KEY=text". LoadFromFile shows these
    // lines to the operator and takes an empty list as the sign that the file can be used.
    QStringList problems;
};

} // namespace

// ---------------------------------------------------------------- helpers

bool TryStrToDateTime(const QString& text, QDateTime& value)
{
    // The order year, month, day is fixed, and blanks around the text are ignored. The seconds
    // have to stay optional because SaveToFile writes hours and minutes only.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{1,4})[/\-.](\d{1,2})[/\-.](\d{1,4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    // The number of digits decides, not the value: 49 becomes 2049 and 50 becomes 1950, whereas
    // 0098 stays the year 98.
    if (m.captured(1).size() <= 2)
        year += year < 50 ? 2000 : 1900;
    const QDate date(year, month, day);
    const QTime time(m.captured(4).isEmpty() ? 0 : m.captured(4).toInt(), m.captured(5).isEmpty() ? 0 : m.captured(5).toInt(),
        m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    // The pattern limits only the number of digits, so 2024/02/30 or a time of 25:00 gets this far
    // and is turned down here. The caller's value is untouched whenever the result is false.
    if (!date.isValid() || !time.isValid())
        return false;
    value = QDateTime(date, time);
    return true;
}

QString ValueOfName(const QStringList& lines, const QString& name, bool* found)
{
    for (const QString& line : lines) {
        // The line is split at its first '=', so a value may hold one itself: "A=b=c" has the name
        // A and the value "b=c". A line without '=' never matches, and of several lines with the
        // same name the first wins.
        const int eq = static_cast<int>(line.indexOf(QLatin1Char('=')));
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            return line.mid(eq + 1);
        }
    }
    // A missing name and an empty value both return an empty string; only found tells them apart.
    if (found)
        *found = false;
    return {};
}

void SetValueOfName(QStringList& lines, const QString& name, const QString& value)
{
    for (QString& line : lines) {
        const int eq = static_cast<int>(line.indexOf(QLatin1Char('=')));
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0) {
            // The whole line is rebuilt, so the name takes the caller's spelling while the line
            // keeps its place. Later lines of the same name stay as they are; ValueOfName does not
            // reach them.
            line = name + QLatin1Char('=') + value;
            return;
        }
    }
    lines << name + QLatin1Char('=') + value;
}

// ---------------------------------------------------------------- the record

TGasGunData::TGasGunData(TGasGunCtrl* collection)
    : GasName(QStringLiteral("New Gas Data"))
    , StartTime(Now())
    , LastOpenTime(Now())
    , collection_(collection)
{
}

TGasGunData::~TGasGunData() = default;

// Sets GasName directly instead of going through rename, so the name index of a list is not
// touched.
void TGasGunData::Assign(const TGasGunData& source)
{
    GasName = source.GasName;
    GunEnable = source.GunEnable;
}

bool TGasGunData::IsValidGasName(const QString& name)
{
    // ".." is refused anywhere in the name, because the name is joined to the Program folder and
    // must not lead out of it. Trimming serves only this test: a name with outer blanks passes and
    // keeps them.
    if (name.trimmed().isEmpty() || name.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : name) {
        // The category test also catches U+0080 to U+009F, which the two comparisons before it let
        // through.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return false;
        // Separators and the colon would change the path the name leads to; '=' and the brackets
        // would be read as INI syntax where the name is a key.
        switch (c.unicode()) {
        case '/':
        case '\\':
        case ':':
        case '=':
        case '[':
        case ']':
            return false;
        default:
            break;
        }
    }
    return true;
}

// Joins the name unchecked. LoadFromFile and SaveToFile call IsValidGasName first, and a new
// caller has to do the same.
QString TGasGunData::GasFilePath(const QString& name)
{
    return QDir(QDir(TransferHomePath()).filePath(QStringLiteral("Program"))).filePath(name + QStringLiteral(".ggd"));
}

namespace
{
void refuseName(const QString& name)
{
    qCWarning(lcGasData) << "refused gas name" << name;
    MessageDlgPos(QStringLiteral("\"%1\" cannot be a gas name.\r\nNames may not hold \\ / : = [ ] \"..\" or control "
                                 "characters.")
                      .arg(name),
        TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
}
} // namespace

// Changes the list entry and GasName together or not at all. The test against the current name is
// exact while the search in the list ignores case, so a change from "pt" to "Pt" goes through. A
// gas of no list always gets false.
bool TGasGunData::rename(const QString& name)
{
    if (!collection_ || name == GasName)
        return false;
    // The entry is looked up by the old name, so GasName may change only after this search.
    const auto it = std::find_if(collection_->NameIndex.begin(), collection_->NameIndex.end(),
        [&](const QString& n) { return n.compare(GasName, Qt::CaseInsensitive) == 0; });
    if (it == collection_->NameIndex.end())
        return false;
    *it = name;
    GasName = name;
    return true;
}

// False without a message means that the name was the same already or that the gas was not found
// in its list. The file on disk is not renamed; the next save writes a file under the new name.
bool TGasGunData::SetGasName(const QString& name)
{
    if (!IsValidGasName(name)) {
        refuseName(name);
        return false;
    }
    return rename(name);
}

// Sets the fields as it reads and reports afterwards, with a default in place of each bad value,
// so on its own it does not protect the record. The list in problems is replaced at the end, not
// added to.
void TGasGunData::readFile(const QString& path, QStringList& problems)
{
    GasFileReader r(path);
    // The name inside the file wins over the name the file was opened by: a file opened as A.ggd
    // that holds GAS_NAME=B turns the list's entry A into B.
    const QString fileName = r.ini.ReadString(kHeader, QStringLiteral("GAS_NAME"), QString());
    // A gas whose file is missing keeps an empty name, which no save accepts.
    if (fileName.isEmpty() || IsValidGasName(fileName)) {
        rename(fileName);
    } else {
        r.problems << QStringLiteral("[HEADER] GAS_NAME=%1 (no usable name)").arg(fileName);
    }
    GunEnable = r.flag(kHeader, QStringLiteral("GUN_ENABLE"), false);
    GunPort = r.integer(kHeader, QStringLiteral("GUN_PORT"), -1);
    MGSValveNo = r.integer(kHeader, QStringLiteral("MGS_VALVE_NO"), 1);
    MGSLine = static_cast<uint8_t>(r.integer(kHeader, QStringLiteral("MGS_LINE"), 0));
    StartTime = r.date(kHeader, QStringLiteral("START_TIME"), QStringLiteral("98/01/01 00:00:00"));
    ElapseTime = r.real(kHeader, QStringLiteral("ELAPSE_TIME"), QStringLiteral("0.0"));
    // A file without this key gives 1 hour of life, not the 100 hours of a newly made gas.
    LifeTime = r.real(kHeader, QStringLiteral("LIFE_TIME"), QStringLiteral("1.0"));
    DeltaX = r.real(kHeader, QStringLiteral("DELTA_X"), QStringLiteral("0.0"));
    DeltaY = r.real(kHeader, QStringLiteral("DELTA_Y"), QStringLiteral("0.0"));
    SheetRSelect = r.flag(kHeader, QStringLiteral("SHEET_R_SELECT"), false);
    FlowValue = r.real(kHeader, QStringLiteral("FLOWVALUE"), QStringLiteral("0.0"));
    OpenWaitTime = r.real(kHeader, QStringLiteral("OPEN_WAITTIME"), QStringLiteral("0.0"));
    CloseWaitTime = r.real(kHeader, QStringLiteral("CLOSE_WAITTIME"), QStringLiteral("0.0"));
    MinFrameTime = r.real(kHeader, QStringLiteral("MIN_FRAMETIME"), QStringLiteral("0.0"));
    DefaultDwell = r.real(kHeader, QStringLiteral("DEFAULT_DWELL"), QStringLiteral("0.5"));
    LowCurrentOverlapX = r.real(kHeader, QStringLiteral("LOWCURRENT_OVERLAPX"), QStringLiteral("0.0"));
    LowCurrentOverlapY = r.real(kHeader, QStringLiteral("LOWCURRENT_OVERLAPY"), QStringLiteral("0.0"));
    HighCurrentOverlapX = r.real(kHeader, QStringLiteral("HIGHCURRENT_OVERLAPX"), QStringLiteral("0.0"));
    HighCurrentOverlapY = r.real(kHeader, QStringLiteral("HIGHCURRENT_OVERLAPY"), QStringLiteral("0.0"));
    DegasFlow1Time = r.real(kHeader, QStringLiteral("DEGAS_FLOW1TIME"), QStringLiteral("0.0"));
    DegasFlow1Rate = r.real(kHeader, QStringLiteral("DEGAS_FLOW1RATE"), QStringLiteral("1.0"));
    DegasEvac1Time = r.real(kHeader, QStringLiteral("DEGAS_EVAC1TIME"), QStringLiteral("0.0"));
    DegasFlow2Time = r.real(kHeader, QStringLiteral("DEGAS_FLOW2TIME"), QStringLiteral("0.0"));
    NewDegasType = r.flag(kHeader, QStringLiteral("NEW_DEGAS_TYPE"), false);
    SEMEnable = r.flag(kHeader, QStringLiteral("SEM_ENABLE"), false);
    WithEvac1 = r.flag(kHeader, QStringLiteral("WITH_EVAC1"), false);
    WithEvac2 = r.flag(kHeader, QStringLiteral("WITH_EVAC2"), false);
    // A count above the records there are is read as all of them.
    SettingCount = std::clamp(r.integer(kHeader, QStringLiteral("DEPOSETCOUNT"), 0), 0, kMaxGasSettings);

    // The rates stay raw text and are not checked here. A rate that is no number therefore does
    // not refuse the file; it shows up only when GetProcRate converts it.
    ProcRates = r.ini.ReadSectionValues(kProcRate);

    // Only the first SettingCount records are replaced. Those behind them keep their old content,
    // which AddSetting overwrites before the slot counts again.
    for (int i = 0; i < SettingCount; ++i) {
        const QString s = settingSection(i);
        TGasSetting& t = Settings[static_cast<size_t>(i)];
        t.SetName = r.ini.ReadString(s, QStringLiteral("SET_NAME"), QStringLiteral("New Setting"));
        t.BeamType = static_cast<uint8_t>(r.integer(s, QStringLiteral("BEAM_TYPE"), 0));
        t.MinFrameTime = r.real(s, QStringLiteral("MIN_FRAMETIME"), QStringLiteral("0.0"));
        t.DefaultDwell = r.real(s, QStringLiteral("DEFAULT_DWELL"), QStringLiteral("0.5"));
        t.LowCurrentOverlapX = r.real(s, QStringLiteral("LOWCURRENT_OVERLAPX"), QStringLiteral("0.0"));
        t.LowCurrentOverlapY = r.real(s, QStringLiteral("LOWCURRENT_OVERLAPY"), QStringLiteral("0.0"));
        t.HighCurrentOverlapX = r.real(s, QStringLiteral("HIGHCURRENT_OVERLAPX"), QStringLiteral("0.0"));
        t.HighCurrentOverlapY = r.real(s, QStringLiteral("HIGHCURRENT_OVERLAPY"), QStringLiteral("0.0"));
        t.ThickRate = r.real(s, QStringLiteral("THICK_RATE"), QStringLiteral("0.001"));
        t.SheetRRate = r.real(s, QStringLiteral("SHEETR_RATE"), QStringLiteral("1"));
    }
    problems = r.problems;
}

bool TGasGunData::LoadFromFile(const QString& name)
{
    if (!IsValidGasName(name)) {
        refuseName(name);
        return false;
    }
    const QString path = GasFilePath(name);
    // All or nothing: a file is read into a probe first, so that a value that
    // is no number changes nothing here.
    QStringList problems;
    // Made without a list, so the rename inside readFile does nothing and the name index stays as
    // it is if the file is refused.
    TGasGunData probe;
    probe.readFile(path, problems);
    if (!problems.isEmpty()) {
        qCWarning(lcGasData) << "gas file" << path << "refused; values that are no number:" << problems;
        MessageDlgPos(QStringLiteral("Gas data file %1:\r\n%2\r\nThese values are no numbers. The file is not "
                                     "used and is left as it is.")
                          .arg(path, problems.join(QStringLiteral("\r\n"))),
            TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
        (void)rename(name);
        // Kept as an absolute path, the form in which SaveToFile compares it.
        refusedFile_ = QFileInfo(path).absoluteFilePath();
        return false;
    }
    // The second pass fills the real record, and this time the rename reaches the list. Clearing
    // the remembered path afterwards lets SaveToFile write again once the operator has corrected
    // the file and loaded it.
    readFile(path, problems);
    refusedFile_.clear();
    return true;
}

bool TGasGunData::SaveToFile()
{
    if (!IsValidGasName(GasName)) {
        refuseName(GasName);
        return false;
    }
    const QString path = GasFilePath(GasName);
    // The path is compared, not just a flag: a gas renamed since then has another path and may be
    // saved, while going back to the old name blocks the save again until a load succeeds.
    if (!refusedFile_.isEmpty() && QFileInfo(path).absoluteFilePath() == refusedFile_) {
        qCWarning(lcGasData) << "gas file" << path << "was refused when read; not written";
        MessageDlgPos(QStringLiteral("Gas data file %1 was not used when read and is left as it is; correct it and "
                                     "load it again.")
                          .arg(path),
            TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
        return false;
    }
    // The Program folder may not exist yet when the first gas is saved.
    QDir().mkpath(QFileInfo(path).absolutePath());
    IniFile ini(path);
    // SettingCount is a public field that can be set from outside, so the loop over the records is
    // held to the size of the array.
    const int count = std::clamp(SettingCount, 0, kMaxGasSettings);
    // Keys and value forms have to match readFile. A new field needs its line in both places, or
    // it falls back to its default at the next load.
    const std::vector<std::pair<QString, QString>> header {
        { QStringLiteral("GAS_NAME"), GasName },
        { QStringLiteral("GUN_ENABLE"), boolText(GunEnable) },
        { QStringLiteral("GUN_PORT"), QString::number(GunPort) },
        { QStringLiteral("MGS_VALVE_NO"), QString::number(MGSValveNo) },
        { QStringLiteral("MGS_LINE"), QString::number(MGSLine) },
        { QStringLiteral("START_TIME"), FormatDateTime(kStartTimeFormat, StartTime) },
        { QStringLiteral("ELAPSE_TIME"), FloatToStr(ElapseTime) },
        { QStringLiteral("LIFE_TIME"), FloatToStr(LifeTime) },
        { QStringLiteral("DELTA_X"), FloatToStr(DeltaX) },
        { QStringLiteral("DELTA_Y"), FloatToStr(DeltaY) },
        { QStringLiteral("SHEET_R_SELECT"), boolText(SheetRSelect) },
        { QStringLiteral("FLOWVALUE"), FloatToStr(FlowValue) },
        { QStringLiteral("OPEN_WAITTIME"), FloatToStr(OpenWaitTime) },
        { QStringLiteral("CLOSE_WAITTIME"), FloatToStr(CloseWaitTime) },
        { QStringLiteral("MIN_FRAMETIME"), FloatToStr(MinFrameTime) },
        { QStringLiteral("DEFAULT_DWELL"), FloatToStr(DefaultDwell) },
        { QStringLiteral("LOWCURRENT_OVERLAPX"), FloatToStr(LowCurrentOverlapX) },
        { QStringLiteral("LOWCURRENT_OVERLAPY"), FloatToStr(LowCurrentOverlapY) },
        { QStringLiteral("HIGHCURRENT_OVERLAPX"), FloatToStr(HighCurrentOverlapX) },
        { QStringLiteral("HIGHCURRENT_OVERLAPY"), FloatToStr(HighCurrentOverlapY) },
        { QStringLiteral("DEGAS_FLOW1TIME"), FloatToStr(DegasFlow1Time) },
        { QStringLiteral("DEGAS_FLOW1RATE"), FloatToStr(DegasFlow1Rate) },
        { QStringLiteral("DEGAS_EVAC1TIME"), FloatToStr(DegasEvac1Time) },
        { QStringLiteral("DEGAS_FLOW2TIME"), FloatToStr(DegasFlow2Time) },
        { QStringLiteral("NEW_DEGAS_TYPE"), boolText(NewDegasType) },
        { QStringLiteral("SEM_ENABLE"), boolText(SEMEnable) },
        { QStringLiteral("WITH_EVAC1"), boolText(WithEvac1) },
        { QStringLiteral("WITH_EVAC2"), boolText(WithEvac2) },
        { QStringLiteral("DEPOSETCOUNT"), QString::number(SettingCount) },
    };
    // The header, the rate list and every setting go in one rewrite of the
    // file, so a kill or a full disk leaves the previous file whole.
    std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> sections;
    sections.push_back({ kHeader, header });
    std::vector<std::pair<QString, QString>> rates;
    for (const QString& line : ProcRates) {
        // Split at the first '=', as ValueOfName does. A line without one is kept as a key with an
        // empty value, which GetProcRate reads as 0.0.
        const int eq = static_cast<int>(line.indexOf(QLatin1Char('=')));
        rates.emplace_back(eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1));
    }
    sections.push_back({ kProcRate, rates });
    for (int i = 0; i < count; ++i) {
        const TGasSetting& t = Settings[static_cast<size_t>(i)];
        sections.push_back({ settingSection(i),
                 {
                     { QStringLiteral("SET_NAME"), t.SetName },
                     { QStringLiteral("BEAM_TYPE"), QString::number(t.BeamType) },
                     { QStringLiteral("MIN_FRAMETIME"), FloatToStr(t.MinFrameTime) },
                     { QStringLiteral("DEFAULT_DWELL"), FloatToStr(t.DefaultDwell) },
                     { QStringLiteral("LOWCURRENT_OVERLAPX"), FloatToStr(t.LowCurrentOverlapX) },
                     { QStringLiteral("LOWCURRENT_OVERLAPY"), FloatToStr(t.LowCurrentOverlapY) },
                     { QStringLiteral("HIGHCURRENT_OVERLAPX"), FloatToStr(t.HighCurrentOverlapX) },
                     { QStringLiteral("HIGHCURRENT_OVERLAPY"), FloatToStr(t.HighCurrentOverlapY) },
                     { QStringLiteral("THICK_RATE"), FloatToStr(t.ThickRate) },
                     { QStringLiteral("SHEETR_RATE"), FloatToStr(t.SheetRRate) },
                 } });
    }
    const bool ok = ini.WriteSections(sections, { kProcRate });
    // The fields keep their values after a failed write, so the save can be tried again.
    if (!ok) {
        qCWarning(lcGasData) << "cannot write the gas file" << path;
        MessageDlgPos(QStringLiteral("Cannot write the gas data file %1").arg(path), TMsgDlgType::mtError, mbOK, 0,
            kMessageX, kMessageY);
    }
    return ok;
}

// ElapseTime is what StartDegas compares with the life time, so clearing it also ends that
// warning.
void TGasGunData::ResetElapsedTime()
{
    StartTime = Now();
    ElapseTime = 0;
}

double TGasGunData::GetProcRate(const QString& name) const
{
    // Trimmed first, so that a value of blanks counts as empty and gives 0.0 instead of a
    // conversion error.
    const QString text = ValueOfName(ProcRates, name).trimmed();
    return text.isEmpty() ? 0.0 : StrToFloat(text);
}

double TGasGunData::GetRate(const QString& settingName) const
{
    const int index = IndexOfSetting(settingName);
    // The gas's own SheetRSelect picks the rate, both here and in the fallback. With SheetRSelect
    // off and no setting "Fine", GetRate("Fine") gives the value of the "Thickness" line, or 0.0
    // if there is none.
    if (SettingCount >= 1 && index >= 0) {
        const TGasSetting& s = Settings[static_cast<size_t>(index)];
        return SheetRSelect ? s.SheetRRate : s.ThickRate;
    }
    return GetProcRate(SheetRSelect ? QStringLiteral("Sheet R") : QStringLiteral("Thickness"));
}

// ---------------------------------------------------------------- settings

void TGasGunData::setFirstSetting(TGasSetting& s, const QString& name) const
{
    // Cleared first because the slot may still hold a deleted setting. The values then come from
    // the gas's own defaults and rate lines, so GetRate gives the same number for the new setting
    // as it gave before there was one.
    s = TGasSetting {};
    s.SetName = name;
    s.BeamType = 0;
    s.MinFrameTime = MinFrameTime;
    s.DefaultDwell = DefaultDwell;
    s.LowCurrentOverlapX = LowCurrentOverlapX;
    s.LowCurrentOverlapY = LowCurrentOverlapY;
    s.HighCurrentOverlapX = HighCurrentOverlapX;
    s.HighCurrentOverlapY = HighCurrentOverlapY;
    s.ThickRate = GetProcRate(QStringLiteral("Thickness"));
    s.SheetRRate = GetProcRate(QStringLiteral("Sheet R"));
}

// Returns the number of settings, not an index: the added one stands at the returned value minus
// 1.
int32_t TGasGunData::AddSetting(const QString& name, uint8_t beamType)
{
    if (SettingCount < 0)
        SettingCount = 0;
    ++SettingCount;
    // All 20 records are in use: the count goes back to 20 and no record is changed.
    if (SettingCount > kMaxGasSettings) {
        SettingCount = kMaxGasSettings;
        return SettingCount;
    }
    TGasSetting& added = Settings[static_cast<size_t>(SettingCount - 1)];
    if (SettingCount == 1) {
        setFirstSetting(added, name);
    } else {
        // A later setting starts as a copy of the last one: with 3 settings the new one goes to
        // index 3 and copies index 2. Names are not checked for duplicates.
        added = Settings[static_cast<size_t>(SettingCount - 2)];
        added.SetName = name;
        added.BeamType = beamType;
    }
    return SettingCount;
}

void TGasGunData::DeleteSetting(int32_t index)
{
    if (SettingCount < 1 || index < 0 || index >= SettingCount)
        return;
    // Closes the gap so that the used records stay contiguous. Deleting index 1 of 4 moves 2 to 1
    // and 3 to 2; the count becomes 3, and index 3 keeps a leftover copy outside it. Indexes a
    // caller holds beyond the deleted one are off by one afterwards.
    for (int i = index; i + 1 < SettingCount; ++i)
        Settings[static_cast<size_t>(i)] = Settings[static_cast<size_t>(i + 1)];
    --SettingCount;
}

void TGasGunData::GetSetting(int32_t index, TGasSetting& setting)
{
    if (SettingCount < 1) {
        AddSetting(QStringLiteral("NewData"), 0);
        index = 0;
    }
    // A negative index gives the first setting: with 3 settings, -1 reads index 0 and 7 reads
    // index 2. The setting added above keeps the upper bound from being -1, for which std::clamp
    // is undefined.
    index = std::clamp(index, 0, SettingCount - 1);
    setting = Settings[static_cast<size_t>(index)];
}

// An index out of range is ignored without notice, unlike in GetSetting, which clamps it; a write
// never creates a setting.
void TGasGunData::SetSetting(int32_t index, const TGasSetting& setting)
{
    if (index >= 0 && index < SettingCount)
        Settings[static_cast<size_t>(index)] = setting;
}

// Leaves name as the caller passed it when the index is out of range, so the caller should set it
// beforehand.
void TGasGunData::GetSettingName(int32_t index, QString& name) const
{
    if (index >= 0 && index < SettingCount)
        name = Settings[static_cast<size_t>(index)].SetName;
}

// Exact match including case, unlike the lookups in ProcRates: "fine" does not find "Fine", and
// GetRate then falls back to the gas's own rate. Of equal names the first is found.
int32_t TGasGunData::IndexOfSetting(const QString& name) const
{
    for (int i = 0; i < SettingCount; ++i) {
        if (Settings[static_cast<size_t>(i)].SetName == name)
            return i;
    }
    return -1;
}

// May add a setting and is therefore not const. The result is never empty, and a position in it is
// also the index in Settings.
QStringList TGasGunData::GetSettingNames()
{
    if (SettingCount < 1)
        AddSetting(QStringLiteral("NewData"), 0);
    QStringList names;
    for (int i = 0; i < SettingCount; ++i)
        names << Settings[static_cast<size_t>(i)].SetName;
    return names;
}
