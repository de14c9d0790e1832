#include "columns/tfe/TFEData.h"

#include <cmath>
#include <iterator>

#include <QDateTime>

#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

namespace
{
const QString kParameter = QStringLiteral("__PARAMETER");
const QString kTime = QStringLiteral("__TIME_INFOMATION");

struct ParameterKey {
    const char* key;
    const char* def;
    double TTFEData::*field;
};
const ParameterKey kParameters[] = {
    { "MAKER_FIL_A", "2.4", &TTFEData::MakerFilA },
    { "MAKER_SUP_V", "300.0", &TTFEData::MakerSupV },
    { "MAKER_EXT_V", "3.2", &TTFEData::MakerExtV },
    { "TARGET_FIL_A", "2.4", &TTFEData::TargetFilA },
    { "TARGET_SUP_V", "300.0", &TTFEData::TargetSupV },
    { "TARGET_EXT_V", "3.2", &TTFEData::TargetExtV },
    { "TARGET_ACC_V", "5.0", &TTFEData::TargetAccV },
};

void writeChecked(bool ok, const QString& file)
{
    if (!ok)
        throw EInOutError(QStringLiteral("\"%1\" cannot be written").arg(file));
}
} // namespace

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

double TTFEData::NowNumber()
{
    return DateTimeToSerial(Now());
}

namespace
{
// A number of a source file; a text that is no number refuses the whole file,
// naming the file and the key.
double tfeNumber(const IniFile& ini, const QString& file, const QString& section, const QString& key,
    const QString& def)
{
    const QString text = ini.ReadString(section, key, def);
    double v = 0.0;
    if (!TryStrToFloat(text, v) || !std::isfinite(v))
        throw EConvertError(QStringLiteral("%1: \"%2\" is not a number: \"%3\".").arg(file, key, text));
    return v;
}
} // namespace

void TTFEData::Load()
{
    // Both files are read and checked before anything is taken, so a refused
    // file leaves every value in use as it was.
    const IniFile parameters(parameterFile());
    double read[std::size(kParameters)];
    for (size_t i = 0; i < std::size(kParameters); ++i)
        read[i] = tfeNumber(parameters, parameterFile(), kParameter, QLatin1String(kParameters[i].key),
            QLatin1String(kParameters[i].def));
    const IniFile times(timeFile());
    const QString zero = QStringLiteral("0.0");
    const double start = tfeNumber(times, timeFile(), kTime, QStringLiteral("START_TIME"), zero);
    const double stop = tfeNumber(times, timeFile(), kTime, QStringLiteral("STOP_TIME"), zero);
    const double total = tfeNumber(times, timeFile(), kTime, QStringLiteral("TOTAL_TIME"), zero);

    for (size_t i = 0; i < std::size(kParameters); ++i)
        this->*kParameters[i].field = read[i];
    VacuumGood = 1.0e-6;
    VacuumReady = 5.0e-7;
    StartTime = start < 0.1 ? NowNumber() : start;
    StopTime = stop < 0.1 ? NowNumber() : stop;
    TotalTime = total;
    Started = times.ReadBool(kTime, QStringLiteral("TFE_STARTED"), false);
    StartRunning = times.ReadBool(kTime, QStringLiteral("TFE_START_RUNNING"), false);
    TfeNumber = times.ReadString(kTime, QStringLiteral("TFE_NUMBER"), QString());
    TfeExchange = times.ReadString(kTime, QStringLiteral("TFE_EXCHANGE"), QString());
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
    writeChecked(ini.WriteBool(kTime, QStringLiteral("TFE_START_RUNNING"), value), timeFile());
    StartRunning = value;
}

double TTFEData::GetEmissionTime() const
{
    return Started ? NowNumber() - StartTime : 0.0;
}

double TTFEData::GetTotalTime() const
{
    return TotalTime + GetEmissionTime();
}

double TTFEData::GetOffTime() const
{
    return Started ? 0.0 : NowNumber() - StopTime;
}

void TTFEData::RecordExchange()
{
    const double now = NowNumber();
    StartTime = now;
    StopTime = now;
    TotalTime = 0.0;
    Started = false;
    IniFile ini(timeFile());
    writeChecked(ini.WriteStrings(kTime,
                     { { QStringLiteral("TFE_NUMBER"), TfeNumber }, { QStringLiteral("TFE_EXCHANGE"), TfeExchange },
                         { QStringLiteral("STOP_TIME"), FloatToStr(StopTime) },
                         { QStringLiteral("TOTAL_TIME"), FloatToStr(TotalTime) },
                         { QStringLiteral("TFE_STARTED"), QStringLiteral("0") } }),
        timeFile());
}
