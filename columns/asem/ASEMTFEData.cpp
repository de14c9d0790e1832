/*
 * Keeps the gun's set-points and emission times in memory and moves them to and from two INI
 * files. Load comes first: it fills the record and sets home_, from which the writers build their
 * paths. SetEmission and RecordTipExchange change the times and save them at once through
 * writeTimes, while SaveParameters writes the set-points when asked. The getters work out
 * durations from StartTime, StopTime, TotalTime and the clock, with Started choosing which of them
 * count.
 */
#include "columns/asem/ASEMTFEData.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include "columns/ColumnFile.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"

Q_LOGGING_CATEGORY(lcAsemTfeData, "kyr.columns.asem.tfedata")

TASEMTFEData* ASEMTFEData = nullptr;

namespace asemtfedata
{
constexpr const char* kParameterSection = "__PARAMETER";

// Builds a time-file entry that accepts any number, so the declaration sets no range of its own on
// a day number.
constexpr settings::Key TimeKey(const char* key, settings::Type type, const char* def, const char* unit = "")
{
    return { TASEMTFEData::kTimeSection, key, type, def, settings::kAnyNumber.min, settings::kAnyNumber.max, unit };
}

// The A-type tip's emission times (date-time numbers: days since 30
// December 1899) and its record, loaded all or nothing (ColumnFile.h); the
// monitor reads the exchange date and writes the date its log was archived.
const settings::File kZTfeTimeFile {
    "KYRZTFETime.INI",
    "TASEMTFEData",
    false,
    {
        TimeKey("START_TIME", settings::Type::Float, "0.0"),
        TimeKey("STOP_TIME", settings::Type::Float, "0.0"),
        TimeKey("TOTAL_TIME", settings::Type::Float, "0.0", "days"),
        TimeKey("TFE_STARTED", settings::Type::Bool, "0"),
        TimeKey("TFE_NUMBER", settings::Type::Text, ""),
        TimeKey("TFE_EXCHANGE", settings::Type::Text, ""),
        { TASEMTFEData::kTimeSection, "TFE_TIP_TYPE", settings::Type::Integer, "-1", settings::kAnyWholeNumber.min,
            settings::kAnyWholeNumber.max },
        { TASEMTFEData::kTimeSection, "TFE_WriteLogDate", settings::Type::Text, "", 0, 0, "", false,
            "TFormZTFEMonitor" },
    },
};
// Must stay below kZTfeTimeFile: statics of one source file are initialised in the order they are
// written, and this one takes the table as its argument.
const settings::Declare kDeclareZTfeTimeFile(kZTfeTimeFile);
} // namespace asemtfedata

// Whole days before the point, time of day after it: noon on 1 January 1900 is 2.5. Differences of
// two such numbers are therefore durations in days.
double TASEMTFEData::DayNumber(const QDateTime& t)
{
    return DateTimeToSerial(t);
}

QDateTime TASEMTFEData::FromDayNumber(double days)
{
    return SerialToDateTime(days);
}

// Depends on home_, so the path is only meaningful once Load has set it.
QString TASEMTFEData::TimeFilePath() const
{
    return JoinPath(home_, QLatin1String(kTimeFile));
}

void TASEMTFEData::Load(const QString& homePath)
{
    using namespace asemtfedata;
    // Everything is read into a copy first: a refused file changes nothing.
    TASEMTFEData next = *this;
    // Set on the copy before next.TimeFilePath() is called below, so that the time file is looked
    // for in the new folder; if a file is refused, the old folder stays in use too.
    next.home_ = homePath;
    const QString dataPath = JoinPath(homePath, QLatin1String(kDataFile));
    if (QFileInfo::exists(dataPath)) {
        const ColumnFileReader r(dataPath, QLatin1String(kParameterSection));
        // The fallback is this object's present value, not a fixed number, so a second Load with a
        // key missing keeps the set-point in use.
        next.LimitFilA = r.Integer(QStringLiteral("LIMIT_FIL_A"), LimitFilA);
        next.LimitExtV = r.Integer(QStringLiteral("LIMIT_EXT_V"), LimitExtV);
        next.MakerFilA = r.Integer(QStringLiteral("MAKER_FIL_A"), MakerFilA);
        next.MakerSupV = r.Integer(QStringLiteral("MAKER_SUP_V"), MakerSupV);
        next.MakerExtV = r.Integer(QStringLiteral("MAKER_EXT_V"), MakerExtV);
        next.TargetFilA = r.Integer(QStringLiteral("TARGET_FIL_A"), TargetFilA);
        next.TargetSupV = r.Integer(QStringLiteral("TARGET_SUP_V"), TargetSupV);
        next.TargetExtV = r.Integer(QStringLiteral("TARGET_EXT_V"), TargetExtV);
    }
    const QString timePath = next.TimeFilePath();
    double start = 0.0;
    double stop = 0.0;
    // Without the file, the total, the started flag and the tip's data stay as they are, and start
    // and stop stay 0.0. In a file that exists, a missing number key gives 0, or -1 for the tip
    // type.
    if (QFileInfo::exists(timePath)) {
        const ColumnFileReader r(timePath, QLatin1String(kTimeSection));
        start = r.Number(QStringLiteral("START_TIME"), 0.0);
        stop = r.Number(QStringLiteral("STOP_TIME"), 0.0);
        next.TotalTime = r.Number(QStringLiteral("TOTAL_TIME"), 0.0);
        next.Started = r.Integer(QStringLiteral("TFE_STARTED"), 0) != 0;
        next.TipNumber = r.Text(QStringLiteral("TFE_NUMBER"));
        next.ExchangeDate = r.Text(QStringLiteral("TFE_EXCHANGE"));
        next.TipType = r.Integer(QStringLiteral("TFE_TIP_TYPE"), -1);
    }
    const double now = DayNumber(Now());
    // 0.0 stands for a time never recorded: it becomes now, while 45000.5 is kept. Without this
    // the durations would count from 1899.
    next.StartTime = start < 0.1 ? now : start;
    next.StopTime = stop < 0.1 ? now : stop;
    *this = next;
    // Runs after the copy is taken over, so TipType is the value just loaded and a refused file
    // leaves the display alone.
    maintewindow::ShowTipType(TipType);
}

bool TASEMTFEData::SaveParameters(QString* error) const
{
    ColumnFileWriter w { QLatin1String(asemtfedata::kParameterSection) };
    w.Integer(QStringLiteral("LIMIT_FIL_A"), LimitFilA);
    w.Integer(QStringLiteral("LIMIT_EXT_V"), LimitExtV);
    w.Integer(QStringLiteral("MAKER_FIL_A"), MakerFilA);
    w.Integer(QStringLiteral("MAKER_SUP_V"), MakerSupV);
    w.Integer(QStringLiteral("MAKER_EXT_V"), MakerExtV);
    w.Integer(QStringLiteral("TARGET_FIL_A"), TargetFilA);
    w.Integer(QStringLiteral("TARGET_SUP_V"), TargetSupV);
    w.Integer(QStringLiteral("TARGET_EXT_V"), TargetExtV);
    try {
        w.Save(JoinPath(home_, QLatin1String(kDataFile)));
    } catch (const EColumnFileError& e) {
        // The caller may pass no error string; the return value alone then tells of the failure.
        if (error)
            *error = e.Message();
        return false;
    }
    return true;
}

// Saves just the keys a caller names, each from its field; a name the chain does not know is
// passed over, so a new key needs a branch here. Started is written as 1 or 0, which Load reads
// back as a number.
void TASEMTFEData::writeTimes(std::initializer_list<const char*> keys) const
{
    ColumnFileWriter w { QLatin1String(kTimeSection) };
    for (const char* k : keys) {
        const QString key = QLatin1String(k);
        if (key == QLatin1String("START_TIME"))
            w.Text(key, ColumnNumberText(StartTime));
        else if (key == QLatin1String("STOP_TIME"))
            w.Text(key, ColumnNumberText(StopTime));
        else if (key == QLatin1String("TOTAL_TIME"))
            w.Text(key, ColumnNumberText(TotalTime));
        else if (key == QLatin1String("TFE_STARTED"))
            w.Text(key, Started ? QStringLiteral("1") : QStringLiteral("0"));
        else if (key == QLatin1String("TFE_NUMBER"))
            w.Text(key, TipNumber);
        else if (key == QLatin1String("TFE_EXCHANGE"))
            w.Text(key, ExchangeDate);
        else if (key == QLatin1String("TFE_TIP_TYPE"))
            w.Integer(key, TipType);
    }
    try {
        w.Save(TimeFilePath());
    } catch (const EColumnFileError& e) {
        // The times in memory stay right for this run; the next write tries again.
        qCWarning(lcAsemTfeData).noquote() << e.Message();
    }
}

void TASEMTFEData::RecordTipExchange()
{
    const double now = DayNumber(Now());
    // Both times move to the exchange, so the off time of the new tip counts from now and not from
    // the old tip's last stop.
    StartTime = now;
    StopTime = now;
    TotalTime = 0.0;
    Started = false;
    writeTimes({ "TFE_NUMBER", "TFE_TIP_TYPE", "TFE_EXCHANGE", "STOP_TIME", "TOTAL_TIME", "TFE_STARTED" });
}

void TASEMTFEData::SetEmission(bool On)
{
    const double now = DayNumber(Now());
    // The start and the flag are saved together at once, since Load needs both to go on counting
    // an emission that was running when the program ended.
    if (On) {
        StartTime = now;
        Started = true;
        writeTimes({ "START_TIME", "TFE_STARTED" });
        return;
    }
    // Adds the interval just ended: total 2.0, start 45000.25 and stop 45000.75 give 2.5 days.
    // Started is not tested here, so call this once for each start.
    TotalTime += now - StartTime;
    StopTime = now;
    Started = false;
    writeTimes({ "STOP_TIME", "TOTAL_TIME", "TFE_STARTED" });
}

double TASEMTFEData::GetEmissionOnTime() const
{
    return Started ? DayNumber(Now()) - StartTime : 0.0;
}

double TASEMTFEData::GetTotalEmissionTime() const
{
    // TotalTime lacks the running interval until the stop adds it, so it is added here for display
    // only; adding it to the field would count it twice.
    return Started ? TotalTime + DayNumber(Now()) - StartTime : TotalTime;
}

double TASEMTFEData::GetEmissionOffTime() const
{
    return Started ? 0.0 : DayNumber(Now()) - StopTime;
}
