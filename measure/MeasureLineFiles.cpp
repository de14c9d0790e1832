// The line file, the procedure file and the default parameter records.

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/config/KyrSysInfo.h"
#include "measure/MeasureLineControl.h"
#include "measure/engine/MeasureLog.h"
#include "measure/engine/ParamFields.h"
#include "measure/engine/ParamText.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"

namespace measurelinefiles
{

using TKeyValues = std::vector<std::pair<QString, QString>>;

QString HomeFolder()
{
    return KyrSysInfo ? KyrSysInfo->GetHomePath() : JoinPath(KyrRoot(), QStringLiteral("Data"));
}

// A record field with its key and default text.
struct RecordKey {
    const char* Key;
    TParamMember Member;
    const char* Default;
};

// The record keys that both the line file and the parameter file store, in
// the order of both files.
const RecordKey kSharedRecordKeys[] = {
    { "EDGETHRESHOLD", &TMLineParam::EdgeThreshold, "0" },
    { "PROJWIDTH", &TMLineParam::ProjWidth, "10" },
    { "PROJHEIGHT", &TMLineParam::ProjHeight, "50" },
    { "REJECTDISTANCE", &TMLineParam::RejectDistance, "5" },
    { "PROJSTEP", &TMLineParam::ProjStep, "3" },
    { "APPROXIMATEAREA", &TMLineParam::ApproximateArea, "3" },
    { "SLOPEREGION", &TMLineParam::SlopeRegion, "21" },
    { "FITTINGLEVELLOW", &TMLineParam::FittingLevelLow, "30" },
    { "FITTINGLEVELHIGH", &TMLineParam::FittingLevelHigh, "80" },
    { "FILTERFREQ", &TMLineParam::FilterFreq, "0.1" },
    { "PEAKRECOGNIZECOUNT", &TMLineParam::PeakRecognizeCount, "3" },
    { "EDGETHRESHOLDAUTOLEVEL", &TMLineParam::EdgeThresholdAutoLevel, "40" },
    { "PEAKDEVIATIONCOEFFICIENT", &TMLineParam::PeakDeviationCoe, "1" },
    { "EDGEDETECTLEVEL", &TMLineParam::EdgeDetectLevel, "50" },
    { "EDGEDETECTTYPE", &TMLineParam::EdgeDetectType, "1" },
    { "VARIANCESUM", &TMLineParam::VarianceSum, "0" },
};

// The line file's own keys after the shared ones.
const RecordKey kLineOnlyKeys[] = {
    { "DOWNTOUP_WIDTH", &TMLineParam::DownToUpWidth, "30" },
    { "CONNECT_XN", &TMLineParam::ConnectXn, "2" },
    { "NOISE_LEVEL", &TMLineParam::ProfileNoizeLevel, "0" },
};

// The parameter file stores the derived fields raw: these before the shared
// keys, the variance mode after them.
const RecordKey kParameterHeadKeys[] = {
    { "EDGE_TYPE", &TMLineParam::EdgeSearchType, "0" },
    { "EDGE_POSITION", &TMLineParam::EdgePosition, "1" },
    { "LOCKTYPE", &TMLineParam::LineLock, "0" },
};
const RecordKey kParameterTailKeys[] = {
    { "VARIANCEMODE", &TMLineParam::VarianceMode, "0" },
};

// Calls visit for each key of a file's record in file order.
template <typename Visit> void ForLineRecordKeys(Visit visit)
{
    for (const RecordKey& k : kSharedRecordKeys)
        visit(k);
    for (const RecordKey& k : kLineOnlyKeys)
        visit(k);
}

template <typename Visit> void ForParameterKeys(Visit visit)
{
    for (const RecordKey& k : kParameterHeadKeys)
        visit(k);
    for (const RecordKey& k : kSharedRecordKeys)
        visit(k);
    for (const RecordKey& k : kParameterTailKeys)
        visit(k);
}

// The default edge-search records of new lines, one per mode, in the keys
// of the parameter file: reals as numbers, the rest as whole numbers (a
// byte field from 0 to 255).
std::vector<settings::Key> ParameterFileKeys()
{
    std::vector<settings::Key> keys;
    for (const char* section : { "NORMAL_MODE", "VARIANCE_MODE" }) {
        ForParameterKeys([&](const RecordKey& k) {
            if (ParamFieldIsReal(k.Member)) {
                keys.push_back({ section, k.Key, settings::Type::Float, k.Default, settings::kAnyNumber.min,
                    settings::kAnyNumber.max });
            } else if (std::holds_alternative<uint8_t TMLineParam::*>(k.Member)) {
                keys.push_back({ section, k.Key, settings::Type::Integer, k.Default, 0, 255 });
            } else {
                keys.push_back({ section, k.Key, settings::Type::Integer, k.Default, settings::kAnyWholeNumber.min,
                    settings::kAnyWholeNumber.max });
            }
        });
    }
    return keys;
}
const settings::File kParameterFile { "MesureParameter.ini", "TMLineCtrl", false, ParameterFileKeys() };
const settings::Declare kDeclareParameterFile(kParameterFile);

// Integers that are no number read as their default; reals that are no
// number refuse the file.
class Reader
{
public:
    // A section the file does not hold gives every key its default, found
    // once: a count of ten thousand over a file of one section would
    // otherwise look for each key of each line through the whole file.
    Reader(const IniFile& ini, const QString& section)
        : ini_(ini)
        , section_(section)
        , present_(ini.SectionExists(section))
    {
    }

    int32_t Int(const char* key, int32_t def) const
    {
        return present_ ? ini_.ReadInteger(section_, QLatin1String(key), def) : def;
    }
    bool Bool(const char* key, bool def) const { return present_ ? ini_.ReadBool(section_, QLatin1String(key), def) : def; }
    double Real(const char* key, double def) const
    {
        if (!present_)
            return def;
        const QString text = ini_.ReadString(section_, QLatin1String(key), QString());
        if (text.isEmpty())
            return def;
        return ParamStrictFloat(text, { &ini_, section_, QLatin1String(key) });
    }
    // A record field by its table row.
    void Field(TMLineParam& record, const RecordKey& k) const
    {
        const QString def = QLatin1String(k.Default);
        SetParamField(
            record, k.Member, ParamFieldIsReal(k.Member) ? Real(k.Key, def.toDouble()) : Int(k.Key, def.toInt()));
    }
    QString Text(const char* key) const
    {
        return present_ ? ini_.ReadString(section_, QLatin1String(key), QString()) : QString();
    }

private:
    const IniFile& ini_;
    QString section_;
    bool present_;
};

// A count of lines or procedures; beyond the limit the file is refused
// before anything of it is read.
int32_t CheckedCount(const IniFile& ini, const char* key)
{
    // A file cut inside a line or holding garbage would give the lines it
    // lost as defaults. Only this program writes these files, each line with
    // its line end, so a last line without one was cut.
    if (const QString damage = ini.Damage().isEmpty() ? ini.Cut() : ini.Damage(); !damage.isEmpty())
        throw EConvertError(QStringLiteral("%1 is damaged: it %2; the file is refused").arg(ini.FileName(), damage));
    const int32_t n = ini.ReadInteger(QStringLiteral("GENERAL"), QLatin1String(key), 0);
    if (n > TMLineCtrl::kMaxCount)
        throw EConvertError(QStringLiteral("%1: %2 %3 is above %4; the file is refused")
                                .arg(ini.FileName(), QLatin1String(key))
                                .arg(n)
                                .arg(TMLineCtrl::kMaxCount));
    return n;
}

QString BoolText(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

QString IntText(int64_t v)
{
    return QString::number(v);
}

void ReadLine(const IniFile& ini, int index, TMLineData& line)
{
    const Reader r(ini, QStringLiteral("LINE_") + QString::number(index));
    line.Enable = r.Bool("ENABLE", true);
    line.StartX = r.Int("START_POINT_X", 1);
    line.StartY = r.Int("START_POINT_Y", 1);
    line.LengthX = r.Int("LINE_LENGTH_X", 1);
    line.LengthY = r.Int("LINE_LENGTH_Y", 1);
    line.LineType = static_cast<uint8_t>(r.Int("LINE_TYPE", 0));
    line.SearchSize = r.Int("SEARCH_SIZE", 1);
    line.SetEdgeType(static_cast<uint8_t>(r.Int("EDGE_TYPE", 0)));
    line.SetEdgePosition(r.Int("EDGE_POSITION", 1));
    line.SetLockType(static_cast<uint8_t>(r.Int("LOCKTYPE", 0)));
    line.SetVarianceMode(static_cast<uint8_t>(r.Int("VARIANCEMODE", 0)));
    line.RePosUse = r.Bool("REPOS_USE", false);
    line.RePosLine1 = r.Int("REPOS_LINE1", 1);
    line.RePosLine2 = r.Int("REPOS_LINE2", 2);
    line.RePosOffsetX = r.Real("REPOS_OFFSETX", 0);
    line.RePosOffsetY = r.Real("REPOS_OFFSETY", 0);
    ForLineRecordKeys([&](const RecordKey& k) { r.Field(line.Param, k); });
}

TKeyValues LineValues(const TMLineData& line)
{
    TKeyValues v {
        { "ENABLE", BoolText(line.Enable) },
        { "START_POINT_X", IntText(line.StartX) },
        { "START_POINT_Y", IntText(line.StartY) },
        { "LINE_LENGTH_X", IntText(line.LengthX) },
        { "LINE_LENGTH_Y", IntText(line.LengthY) },
        { "LINE_TYPE", IntText(line.LineType) },
        { "SEARCH_SIZE", IntText(line.SearchSize) },
        { "EDGE_TYPE", IntText(line.EdgeType) },
        { "EDGE_POSITION", IntText(line.EdgePosition) },
        { "LOCKTYPE", IntText(line.LockType) },
        { "VARIANCEMODE", IntText(line.VarianceMode) },
        { "REPOS_USE", BoolText(line.RePosUse) },
        { "REPOS_LINE1", IntText(line.RePosLine1) },
        { "REPOS_LINE2", IntText(line.RePosLine2) },
        { "REPOS_OFFSETX", FloatToStr(line.RePosOffsetX) },
        { "REPOS_OFFSETY", FloatToStr(line.RePosOffsetY) },
    };
    ForLineRecordKeys(
        [&](const RecordKey& k) { v.emplace_back(QLatin1String(k.Key), ParamFieldText(line.Param, k.Member)); });
    return v;
}

void ReadProcedure(const IniFile& ini, int index, TMProcedureData& p)
{
    const QString section = QStringLiteral("PROCEDURE_") + QString::number(index);
    const Reader r(ini, section);
    p.Enable = r.Bool("ENABLE", true);
    p.MeasureType = static_cast<uint8_t>(r.Int("MEASURE_TYPE", 0));
    p.Component = static_cast<uint8_t>(r.Int("COMPONENT", 0));
    p.ProcedureName = r.Text("PROCEDURE_NAME");
    p.CalibrationFile = r.Text("CALIBRATION_TFILE");
    for (int s = 0; s < TMProcedureData::kSlots; ++s)
        p.Lines[static_cast<size_t>(s)] = r.Int(QStringLiteral("LINE_NUMBER_%1").arg(s + 1).toLatin1().constData(), 0);

    const QString numText = r.Text("OFFSET_NUM");
    const int32_t wanted
        = numText.isEmpty() ? 0 : ParamPrefixInt(numText, { &ini, section, QStringLiteral("OFFSET_NUM") });
    int32_t n = std::max(0, wanted);
    if (n > TMProcedureData::kMaxOffsets) {
        qCWarning(lcMeasure).noquote() << ini.FileName() << section << "OFFSET_NUM" << numText << ": entries from"
                                       << TMProcedureData::kMaxOffsets << "on are ignored";
        n = TMProcedureData::kMaxOffsets;
    }
    p.OffsetNum = n;
    for (int k = 0; k < n; ++k) {
        const QString line = QStringLiteral("OFFSET_LINE%1").arg(k);
        const QString st = QStringLiteral("OFFSET_ST%1").arg(k);
        const QString ed = QStringLiteral("OFFSET_ED%1").arg(k);
        const auto at = static_cast<size_t>(k);
        p.OffsetLine[at] = ParamPrefixInt(ini.ReadString(section, line, QString()), { &ini, section, line });
        p.OffsetSt[at] = ParamPrefixFloat(ini.ReadString(section, st, QString()), { &ini, section, st });
        p.OffsetEd[at] = ParamPrefixFloat(ini.ReadString(section, ed, QString()), { &ini, section, ed });
    }
}

TKeyValues ProcedureValues(const TMProcedureData& p)
{
    TKeyValues v {
        { "ENABLE", BoolText(p.Enable) },
        { "MEASURE_TYPE", IntText(p.MeasureType) },
        { "COMPONENT", IntText(p.Component) },
        { "PROCEDURE_NAME", p.ProcedureName },
        { "CALIBRATION_TFILE", p.CalibrationFile },
    };
    for (int s = 0; s < TMProcedureData::kSlots; ++s)
        v.emplace_back(QStringLiteral("LINE_NUMBER_%1").arg(s + 1), IntText(p.Lines[static_cast<size_t>(s)]));
    const int n = std::clamp(p.OffsetNum, 0, TMProcedureData::kMaxOffsets);
    v.emplace_back(QStringLiteral("OFFSET_NUM"), IntText(n));
    for (int k = 0; k < n; ++k) {
        const auto at = static_cast<size_t>(k);
        v.emplace_back(QStringLiteral("OFFSET_LINE%1").arg(k), FixedText7(p.OffsetLine[at]));
        v.emplace_back(QStringLiteral("OFFSET_ST%1").arg(k), FixedText7(p.OffsetSt[at]));
        v.emplace_back(QStringLiteral("OFFSET_ED%1").arg(k), FixedText7(p.OffsetEd[at]));
    }
    return v;
}

} // namespace measurelinefiles

// ---- lines ----

void TMLineCtrl::LoadFromFile(const QString& fileName)
{
    (void)LoadFromFileWithDefault(fileName, 0);
}

bool TMLineCtrl::LoadFromFileWithDefault(const QString& fileName, int defaultCount)
{
    const IniFile ini(fileName);
    int32_t n = measurelinefiles::CheckedCount(ini, "LINECOUNT");
    bool madeDefaults = false;
    if (n == 0 && defaultCount > 0) {
        n = std::min(defaultCount, kMaxCount);
        madeDefaults = true;
    }
    for (int i = 0; i < n; ++i)
        measurelinefiles::ReadLine(ini, i, *Add());
    if (!madeDefaults)
        return false;
    // The defaults become the file's own lines; only a file that now holds
    // them counts as made.
    if (SaveToFile(fileName))
        return true;
    qCWarning(lcMeasure) << "default lines not saved:" << ini.FileName();
    return false;
}

bool TMLineCtrl::SaveToFile(const QString& fileName) const
{
    // The count and every line go in one rewrite of the file: a kill or a
    // full disk leaves the file of the previous save whole, never a count of
    // one save with lines of another.
    std::vector<std::pair<QString, measurelinefiles::TKeyValues>> sections;
    sections.push_back({ QStringLiteral("GENERAL"), { { QStringLiteral("LINECOUNT"), QString::number(Count()) } } });
    QStringList lineSections;
    for (int i = 0; i < Count(); ++i) {
        lineSections << QStringLiteral("LINE_") + QString::number(i);
        sections.push_back({ lineSections.back(), measurelinefiles::LineValues(*GetItem(i)) });
    }
    return IniFile(fileName).WriteSections(sections, lineSections);
}

QString TMLineCtrl::ParameterFileName()
{
    return JoinPath(measurelinefiles::HomeFolder(), QStringLiteral("MesureParameter.ini"));
}

void TMLineCtrl::LoadParameters()
{
    const IniFile ini(ParameterFileName());
    const QString normal = QStringLiteral("NORMAL_MODE");
    const QString variance = QStringLiteral("VARIANCE_MODE");
    measurelinefiles::ForParameterKeys([&](const measurelinefiles::RecordKey& k) {
        const QString key = QLatin1String(k.Key);
        SetParamField(NormalParam, k.Member, ReadSetting(ini, measurelinefiles::kParameterFile, normal, key).number);
        SetParamField(VarianceParam, k.Member, ReadSetting(ini, measurelinefiles::kParameterFile, variance, key).number);
    });
}

bool TMLineCtrl::SaveParameters() const
{
    IniFile ini(ParameterFileName());
    const auto values = [](const TMLineParam& record) {
        measurelinefiles::TKeyValues v;
        measurelinefiles::ForParameterKeys([&](const measurelinefiles::RecordKey& k) {
            v.emplace_back(QLatin1String(k.Key), ParamFieldText(record, k.Member));
        });
        return v;
    };
    return ini.WriteSections({ { QStringLiteral("NORMAL_MODE"), values(NormalParam) },
        { QStringLiteral("VARIANCE_MODE"), values(VarianceParam) } });
}

// ---- procedures ----

void TMProcedureCtrl::LoadFromFile(const QString& fileName)
{
    const IniFile ini(fileName);
    const int32_t n = measurelinefiles::CheckedCount(ini, "PROCCOUNT");
    for (int i = 0; i < n; ++i)
        measurelinefiles::ReadProcedure(ini, i, *Add());
}

bool TMProcedureCtrl::SaveToFile(const QString& fileName) const
{
    // One rewrite of the file, as the line file's.
    std::vector<std::pair<QString, measurelinefiles::TKeyValues>> sections;
    sections.push_back({ QStringLiteral("GENERAL"), { { QStringLiteral("PROCCOUNT"), QString::number(Count()) } } });
    QStringList procedureSections;
    for (int i = 0; i < Count(); ++i) {
        procedureSections << QStringLiteral("PROCEDURE_") + QString::number(i);
        sections.push_back({ procedureSections.back(), measurelinefiles::ProcedureValues(*GetItem(i)) });
    }
    return IniFile(fileName).WriteSections(sections, procedureSections);
}

// ---- the drift window's lines ----

QString DriftLineDataFile()
{
    return JoinPath(measurelinefiles::HomeFolder(), QStringLiteral("Program\\Drift\\DriftLineData.Ini"));
}

bool LoadDriftLineData(TMLineCtrl& lines)
{
    return lines.LoadFromFileWithDefault(DriftLineDataFile(), 3);
}
