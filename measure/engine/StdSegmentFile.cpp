// A measurement line's settings and end points in an INI file; every key is
// suffixed with the line's number.

#include <array>
#include <utility>
#include <vector>

#include "measure/engine/ParamFields.h"
#include "measure/engine/ParamText.h"
#include "measure/engine/ProfileSegment.h"
#include "platform/base/IniFile.h"
#include "platform/base/SysUtils.h"

namespace stdsegmentfile
{

// Moves one measurement line between memory and two INI sections, Condition for its settings and
// Line for its end points. Loading and saving the settings walk the same key table, so the table
// alone decides which fields are stored and under which key. Lines share the sections and are told
// apart by the number added to each key, so a line has to be loaded with the number it was saved
// with. Both load methods parse every text strictly and assign the segment after the last key.
const QString kCondition = QStringLiteral("Condition");
const QString kLine = QStringLiteral("Line");

// Ties an INI key to the settings field it stores, through a member pointer. A new stored field
// needs a row in the table and a larger array length; a length above the row count would leave
// entries with null pointers.
struct ConditionKey {
    const char* Key;
    TParamMember Member;
};

// In file order.
const std::array<ConditionKey, 27> kConditionKeys { {
    { "EdgeSearchType", &TMLineParam::EdgeSearchType },
    { "EdgePosition", &TMLineParam::EdgePosition },
    { "LineLock", &TMLineParam::LineLock },
    { "EdgeThreshold", &TMLineParam::EdgeThreshold },
    { "ProjWidth", &TMLineParam::ProjWidth },
    { "ProjHeight", &TMLineParam::ProjHeight },
    { "ProjStep", &TMLineParam::ProjStep },
    { "RejectDistance", &TMLineParam::RejectDistance },
    { "FilterFreq", &TMLineParam::FilterFreq },
    { "PixelSize", &TMLineParam::PixelSize },
    { "EdgeDetectType", &TMLineParam::EdgeDetectType },
    { "SlopeRegion", &TMLineParam::SlopeRegion },
    { "FittingLevelLow", &TMLineParam::FittingLevelLow },
    { "FittingLevelHigh", &TMLineParam::FittingLevelHigh },
    { "EdgeDetectLevel", &TMLineParam::EdgeDetectLevel },
    { "ApproximateArea", &TMLineParam::ApproximateArea },
    { "PeakRecognizeCount", &TMLineParam::PeakRecognizeCount },
    { "EdgeThresholdAutoLevel", &TMLineParam::EdgeThresholdAutoLevel },
    { "PeakDeviationCoe", &TMLineParam::PeakDeviationCoe },
    { "VarianceSum", &TMLineParam::VarianceSum },
    { "VarianceMode", &TMLineParam::VarianceMode },
    { "OffsetStUm", &TMLineParam::OffsetStUm },
    { "OffsetEdUm", &TMLineParam::OffsetEdUm },
    { "DownToUpWidth", &TMLineParam::DownToUpWidth },
    { "ConnectXn", &TMLineParam::ConnectXn },
    { "MeasType", &TMLineParam::MeasType },
    { "ProfileNoizeLevel", &TMLineParam::ProfileNoizeLevel },
} };

// The defaults in LoadPoints and the values in SavePoints are matched to these keys by index, so
// all three lists have to keep the same order.
const std::array<const char*, 4> kPointKeys { "Stx", "Sty", "Edx", "Edy" };

// Key "ProjWidth" with number 3 becomes "ProjWidth3".
QString Suffixed(const char* key, int n)
{
    return QLatin1String(key) + QString::number(n);
}

} // namespace stdsegmentfile

void TStdSegment::LoadSettings(IniFile& ini, int n)
{
    using namespace stdsegmentfile;
    // Fallback texts come from DefaultSettings, while the copy below starts from the present
    // settings, so a field without a row in the table keeps what the segment already has.
    const TMLineParam defaults = DefaultSettings();
    TMLineParam read = Settings();
    for (const ConditionKey& k : kConditionKeys) {
        const QString key = Suffixed(k.Key, n);
        const QString text = ParamReadSeeded(ini, kCondition, key, ParamFieldText(defaults, k.Member));
        const TParamWhere where { &ini, kCondition, key };
        // The real fields are read as reals even where only whole numbers are
        // usual: whatever SaveSettings writes must read back.
        const double value = ParamFieldIsReal(k.Member) ? ParamStrictFloat(text, where) : ParamStrictInt(text, where);
        SetParamField(read, k.Member, value);
    }
    // Up to here the parsed values live only in the local copy; the segment takes them over in one
    // call.
    SetSettings(read);
}

void TStdSegment::LoadPoints(IniFile& ini, int n)
{
    using namespace stdsegmentfile;
    const std::array<const char*, 4> defaults { "100", "100", "200", "200" };
    std::array<double, 4> v {};
    for (size_t i = 0; i < kPointKeys.size(); ++i) {
        const QString key = Suffixed(kPointKeys[i], n);
        const QString text = ParamReadSeeded(ini, kLine, key, QLatin1String(defaults[i]));
        // SavePoints writes reals; a point found between pixels reads back whole.
        v[i] = ParamStrictFloat(text, { &ini, kLine, key });
    }
    P1 = { v[0], v[1] };
    P2 = { v[2], v[3] };
}

bool TStdSegment::SaveSettings(IniFile& ini, int n) const
{
    using namespace stdsegmentfile;
    std::vector<std::pair<QString, QString>> values;
    values.reserve(kConditionKeys.size());
    for (const ConditionKey& k : kConditionKeys)
        values.emplace_back(Suffixed(k.Key, n), ParamFieldText(Settings(), k.Member));
    // All keys go out in a single call, and its result is passed on for the caller to check.
    return ini.WriteStrings(kCondition, values);
}

bool TStdSegment::SavePoints(IniFile& ini, int n) const
{
    using namespace stdsegmentfile;
    const std::array<double, 4> v { P1.X, P1.Y, P2.X, P2.Y };
    std::vector<std::pair<QString, QString>> values;
    for (size_t i = 0; i < kPointKeys.size(); ++i)
        values.emplace_back(Suffixed(kPointKeys[i], n), FloatToStr(v[i]));
    return ini.WriteStrings(kLine, values);
}
