/*
 * Keeps the set-points of the emission source and the time account of its tip in two INI files.
 * Load reads both files through their declarations and takes the values over only when all are
 * accepted; the other writers store just the keys they change. TotalTime holds finished on-periods
 * only, and the present one is worked out from StartTime while Started is set. These fields
 * therefore have to change together, as SetStarted and RecordExchange do.
 */
#include "columns/tfe/TFEData.h"

#include <cmath>
#include <iterator>

#include <QDateTime>

#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"

namespace
{
const QString kParameter = QStringLiteral("__PARAMETER");
const QString kTime = QStringLiteral("__TIME_INFOMATION");

// The fields the parameter keys fill (defaults in kTfeParameterFile).
struct ParameterKey {
    const char* key;
    double TTFEData::*field;
};
// Load and SaveParameter both walk this table, so a key is read into and written from the same
// field. A new parameter also needs its entry in kTfeParameterFile, through which Load looks it
// up.
const ParameterKey kParameters[] = {
    { "MAKER_FIL_A", &TTFEData::MakerFilA },
    { "MAKER_SUP_V", &TTFEData::MakerSupV },
    { "MAKER_EXT_V", &TTFEData::MakerExtV },
    { "TARGET_FIL_A", &TTFEData::TargetFilA },
    { "TARGET_SUP_V", &TTFEData::TargetSupV },
    { "TARGET_EXT_V", &TTFEData::TargetExtV },
    { "TARGET_ACC_V", &TTFEData::TargetAccV },
};

constexpr settings::Key TfeParameter(const char* key, const char* def, const char* unit)
{
    return { "__PARAMETER", key, settings::Type::Float, def, settings::kAnyNumber.min, settings::kAnyNumber.max, unit,
        false, "" };
}
constexpr settings::Key TfeTime(const char* key, settings::Type type, const char* def, const char* unit, bool shipped)
{
    return { "__TIME_INFOMATION", key, type, def, settings::kAnyNumber.min, settings::kAnyNumber.max, unit, shipped,
        "" };
}

// The source's operating points: the maker's and the site's.
const settings::File kTfeParameterFile {
    "KYRTFEData.INI",
    "TTFEData",
    false,
    {
        TfeParameter("MAKER_FIL_A", "2.4", "A"),
        TfeParameter("MAKER_SUP_V", "300.0", "V"),
        TfeParameter("MAKER_EXT_V", "3.2", "kV"),
        TfeParameter("TARGET_FIL_A", "2.4", "A"),
        TfeParameter("TARGET_SUP_V", "300.0", "V"),
        TfeParameter("TARGET_EXT_V", "3.2", "kV"),
        TfeParameter("TARGET_ACC_V", "5.0", "kV"),
    },
};
// Statics of one source file are built in the order they stand, so the declaration has to stay
// below the object it is given.
const settings::Declare kDeclareTfeParameterFile(kTfeParameterFile);

// The tip's emission times (date-time numbers: days since 30 December 1899)
// and its record.
const settings::File kTfeTimeFile {
    "KYRTFETime.INI",
    "TTFEData",
    false,
    {
        TfeTime("START_TIME", settings::Type::Float, "0.0", "", false),
        TfeTime("STOP_TIME", settings::Type::Float, "0.0", "", false),
        TfeTime("TOTAL_TIME", settings::Type::Float, "0.0", "days", false),
        TfeTime("TFE_STARTED", settings::Type::Bool, "0", "", true),
        TfeTime("TFE_START_RUNNING", settings::Type::Bool, "0", "", false),
        TfeTime("TFE_NUMBER", settings::Type::Text, "", "", false),
        TfeTime("TFE_EXCHANGE", settings::Type::Text, "", "", false),
    },
};
const settings::Declare kDeclareTfeTimeFile(kTfeTimeFile);

// Turns a failed write into an exception. Except in SetStartRunning, the callers that change
// fields have done so by then, so memory is ahead of the file when this throws.
void writeChecked(bool ok, const QString& file)
{
    if (!ok)
        throw EInOutError(QStringLiteral("\"%1\" cannot be written").arg(file));
}
} // namespace

// Only the folder is stored; until Load runs, the fields hold the defaults of the class.
TTFEData::TTFEData(QString homePath)
    : home_(std::move(homePath))
{
}

QString TTFEData::parameterFile() const
{
    return JoinPath(home_, QStringLiteral("KYRTFEData.INI"));
}

QString TTFEData::timeFile() const
{
    return JoinPath(home_, QStringLiteral("KYRTFETime.INI"));
}

// Whole days are before the point and the time of day after it, so differences are in days: 0.5 is
// twelve hours.
double TTFEData::NowNumber()
{
    return DateTimeToSerial(Now());
}

namespace
{
// A value of a source file; a value its declaration refuses refuses the
// whole file, in the refusal's wording that names file and key.
SettingValue tfeValue(const IniFile& ini, const settings::File& file, const QString& section, const char* key)
{
    SettingValue v = ReadSetting(ini, file, section, QLatin1String(key));
    if (v.refused)
        throw EConvertError(v.refusal);
    return v;
}
} // namespace

void TTFEData::Load()
{
    // Both files are read and checked before anything is taken, so a refused
    // file leaves every value in use as it was.
    const IniFile parameters(parameterFile());
    // Filled in the order of kParameters, as the copy loop further down pairs the two by index.
    double read[std::size(kParameters)];
    for (size_t i = 0; i < std::size(kParameters); ++i)
        read[i] = tfeValue(parameters, kTfeParameterFile, kParameter, kParameters[i].key).number;
    const IniFile times(timeFile());
    const double start = tfeValue(times, kTfeTimeFile, kTime, "START_TIME").number;
    const double stop = tfeValue(times, kTfeTimeFile, kTime, "STOP_TIME").number;
    const double total = tfeValue(times, kTfeTimeFile, kTime, "TOTAL_TIME").number;
    const bool started = tfeValue(times, kTfeTimeFile, kTime, "TFE_STARTED").on;
    const bool startRunning = tfeValue(times, kTfeTimeFile, kTime, "TFE_START_RUNNING").on;
    const QString number = tfeValue(times, kTfeTimeFile, kTime, "TFE_NUMBER").text;
    const QString exchange = tfeValue(times, kTfeTimeFile, kTime, "TFE_EXCHANGE").text;

    for (size_t i = 0; i < std::size(kParameters); ++i)
        this->*kParameters[i].field = read[i];
    // Set anew on every Load, so a limit changed in memory does not survive it.
    VacuumGood = 1.0e-6;
    VacuumReady = 5.0e-7;
    // The default of 0.0 stands for a time never recorded. Taken literally it would lie in 1899,
    // and the off-time would come out as tens of thousands of days.
    StartTime = start < 0.1 ? NowNumber() : start;
    StopTime = stop < 0.1 ? NowNumber() : stop;
    TotalTime = total;
    Started = started;
    StartRunning = startRunning;
    TfeNumber = number;
    TfeExchange = exchange;
}

void TTFEData::SaveParameter()
{
    IniFile ini(parameterFile());
    std::vector<std::pair<QString, QString>> values;
    for (const ParameterKey& p : kParameters)
        values.emplace_back(QLatin1String(p.key), FloatToStr(this->*p.field));
    writeChecked(ini.WriteStrings(kParameter, values), parameterFile());
}

void TTFEData::SetStarted(bool value)
{
    IniFile ini(timeFile());
    if (value) {
        StartTime = NowNumber();
        Started = true;
        // The start time is stored together with the mark, so after a restart of the program Load
        // finds both and the on-period goes on counting from the true start.
        writeChecked(ini.WriteStrings(kTime,
                         { { QStringLiteral("START_TIME"), FloatToStr(StartTime) },
                             { QStringLiteral("TFE_STARTED"), QStringLiteral("1") } }),
            timeFile());
        return;
    }
    // A source already marked stopped (a second stop after a quit start) has
    // no on-period to book.
    if (!Started)
        return;
    // Read once, so that the booked period ends exactly where the off-time begins. A start at
    // 46000.25 and a stop at 46000.75 add 0.5 days.
    const double now = NowNumber();
    TotalTime += now - StartTime;
    StopTime = now;
    Started = false;
    writeChecked(ini.WriteStrings(kTime,
                     { { QStringLiteral("STOP_TIME"), FloatToStr(StopTime) },
                         { QStringLiteral("TOTAL_TIME"), FloatToStr(TotalTime) },
                         { QStringLiteral("TFE_STARTED"), QStringLiteral("0") } }),
        timeFile());
}

void TTFEData::SetStartRunning(bool value)
{
    if (StartRunning == value)
        return;
    IniFile ini(timeFile());
    // The field changes only after the write has succeeded. If the write throws, the old value
    // stays and the same call can be repeated; changed earlier, the check above would skip the
    // repeat.
    writeChecked(ini.WriteBool(kTime, QStringLiteral("TFE_START_RUNNING"), value), timeFile());
    StartRunning = value;
}

double TTFEData::GetEmissionTime() const
{
    return Started ? NowNumber() - StartTime : 0.0;
}

double TTFEData::GetTotalTime() const
{
    // Holds in both states, because the emission time is 0 while stopped: 10 days booked and half
    // a day running give 10.5.
    return TotalTime + GetEmissionTime();
}

double TTFEData::GetOffTime() const
{
    return Started ? 0.0 : NowNumber() - StopTime;
}

void TTFEData::RecordExchange()
{
    // The new tip begins with no hours and counts as stopped from this moment, so its off-time
    // starts at 0.
    const double now = NowNumber();
    StartTime = now;
    StopTime = now;
    TotalTime = 0.0;
    Started = false;
    IniFile ini(timeFile());
    // START_TIME is not among the keys: while Started is false no getter uses it, and the next
    // start writes it.
    writeChecked(ini.WriteStrings(kTime,
                     { { QStringLiteral("TFE_NUMBER"), TfeNumber }, { QStringLiteral("TFE_EXCHANGE"), TfeExchange },
                         { QStringLiteral("STOP_TIME"), FloatToStr(StopTime) },
                         { QStringLiteral("TOTAL_TIME"), FloatToStr(TotalTime) },
                         { QStringLiteral("TFE_STARTED"), QStringLiteral("0") } }),
        timeFile());
}
