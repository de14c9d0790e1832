/*
 * Implements the lookups and conversions behind the beam conditions. A condition turns its voltage
 * into an index and its name or aperture into a table row, and that pair finds its probe current
 * and beam size in the aperture tables. A scan control maps condition names to indexes, with the
 * SEM names offset by 10, and guards access to its speed slots. The beam control owns one scan
 * control for each of the four beams and saves them together.
 */
#include "foundation/config/InstalledOptions.h"
#include "foundation/windows/ApertureTables.h"
#include "screens/conditions/BeamCtrl.h"

#include <algorithm>
#include <cmath>

#include "foundation/config/Option.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"

Q_LOGGING_CATEGORY(lcBeamConditions, "kyr.screens.conditions")

namespace
{
// The position in this array is the acceleration index handed to the aperture tables, so
// reordering the entries would lead conditions to other tables.
constexpr std::array<int, 9> kAccVoltages { 5, 10, 15, 20, 25, 30, 1, 2, 3 };
constexpr uint8_t kAcc30kV = 5;

// Both lists need exactly kDwellChoices entries, since a shorter initializer would silently be
// filled up with 0.0. Their indexes are not interchangeable: 4 us is index 4 here and index 5 in
// the process list.
constexpr std::array<double, kDwellChoices> kScanDwellChoices { 0.1, 1, 2, 3, 4, 5, 8, 10, 15, 20, 25, 30, 40, 50, 75,
    100, 150, 200, 250, 300, 500 };
constexpr std::array<double, kDwellChoices> kProcessDwellChoices { 0.375, 0.5, 1, 2, 3, 4, 5, 8, 10, 15, 20, 30, 40, 50,
    75, 100, 150, 200, 300, 500, 1000 };

QStringList choiceTexts(const std::array<double, kDwellChoices>& values)
{
    QStringList texts;
    for (double v : values)
        texts << FloatToStr(v);
    return texts;
}

// Also false while no option object exists. The TScanCtrl constructor asks once, so a later change
// of the option leaves the name lists of existing controls as they are.
bool expandedConditions()
{
    return KyrOption
        && KyrOption->IsOption(QStringLiteral("Expand Beam Condition"));
}
} // namespace

int AccIndexToKV(int index)
{
    return index >= 0 && index < static_cast<int>(kAccVoltages.size()) ? kAccVoltages[static_cast<size_t>(index)] : 30;
}

// --- TScanData ---

TScanData::TScanData(TScanCtrl* collection)
    : Collection(collection)
    , CreateTime(Now())
{
}

// Collection stays as well, so the target remains with its own control. Because Name is kept, a
// target called "Wide View" still resolves to row 18 whatever aperture it receives.
void TScanData::Assign(const TScanData& source)
{
    Author = source.Author;
    Aperture = source.Aperture;
    AccVolt = source.AccVolt;
    CLVolt = source.CLVolt;
    OLDeltaVolt = source.OLDeltaVolt;
    OLShifted = source.OLShifted;
    DefaultSpeed = source.DefaultSpeed;
    DefaultCPD = source.DefaultCPD;
    DefaultNeutra = source.DefaultNeutra;
    NeutralizeFile = source.NeutralizeFile;
    CreateTime = Now();
    SkipCheck = false;
}

void TScanData::SetComment(const QString& value)
{
    if (Comment != value)
        Comment = value;
}

void TScanData::SetSkipCheck(bool value)
{
    if (SkipCheck != value)
        SkipCheck = value;
}

void TScanData::SetAperture(int32_t value)
{
    if (Aperture != value)
        Aperture = value;
}

void TScanData::SetOLDeltaVolt(double value)
{
    if (OLDeltaVolt != value)
        OLDeltaVolt = value;
}

void TScanData::SetDefaultSpeed(uint8_t value)
{
    if (DefaultSpeed != value)
        DefaultSpeed = value;
}

void TScanData::SetDefaultNeutra(uint8_t value)
{
    if (DefaultNeutra != value)
        DefaultNeutra = value;
}

uint8_t TScanData::GetAccIndex() const
{
    const auto it = std::find(kAccVoltages.begin(), kAccVoltages.end(), AccVolt);
    return it == kAccVoltages.end() ? kAcc30kV : static_cast<uint8_t>(it - kAccVoltages.begin());
}

// The wide view is tested first and holds at every voltage. The user rows apply only at index 5:
// "User2" gives 16 at 30 kV, but its own Aperture at 20 kV. A voltage outside the table also
// counts as index 5 here.
int32_t TScanData::GetApTableNo() const
{
    if (Name == QLatin1String("Wide View"))
        return 18;
    if (GetAccIndex() == kAcc30kV) {
        if (Name == QLatin1String("User1"))
            return 15;
        if (Name == QLatin1String("User2"))
            return 16;
        if (Name == QLatin1String("User3"))
            return 17;
    }
    return Aperture;
}

double TScanData::GetProbeCurrent() const
{
    return aptables::ApProbeCurrent(this, GetAccIndex(), GetApTableNo()).value_or(1.0);
}

double TScanData::GetBeamSize() const
{
    return aptables::ApBeamSize(this, GetAccIndex(), GetApTableNo()).value_or(1.0);
}

// Writes to the aperture table under the same key that GetBeamSize reads, not to a field of the
// condition. After a change of voltage or aperture the condition may therefore show another
// entry's size.
void TScanData::SetBeamSize(double value)
{
    aptables::SetApBeamSize(this, GetAccIndex(), GetApTableNo(), value);
}

double TScanData::GetHighCurrentOLShift() const
{
    const double current = GetProbeCurrent();
    // 20000 pA gives 0.0073 * 20000 + 5.2 = 151.2, while exactly 10000 pA still gives 0. The
    // fallback current of 1.0 for a missing row stays below the limit, so it gives no shift.
    return current > 10000.0 ? 0.0073 * current + 5.2 : 0.0;
}

// --- TScanCtrl: construction and lookups ---

TScanCtrl::TScanCtrl(QObject* owner, uint8_t kind)
    : Owner(owner)
    , Kind(kind)
    , ScanDwellChoices(kScanDwellChoices)
    , ScanDwellChoiceTexts(choiceTexts(kScanDwellChoices))
    , ProcessDwellChoices(kProcessDwellChoices)
    , ProcessDwellChoiceTexts(choiceTexts(kProcessDwellChoices))
{
    // The order fixes the condition indexes: "View" is 0, "URough" 5 and the optional user
    // conditions 6 to 8. The SEM names below take 10 to 15 in the same way.
    ViewConditionNames << QStringLiteral("View") << QStringLiteral("UFine") << QStringLiteral("Fine")
                       << QStringLiteral("Mid") << QStringLiteral("Rough") << QStringLiteral("URough");
    if (expandedConditions())
        ViewConditionNames << QStringLiteral("User1") << QStringLiteral("User2") << QStringLiteral("User3");
    SemConditionNames << QStringLiteral("SEM1") << QStringLiteral("SEM2") << QStringLiteral("SEM3")
                      << QStringLiteral("SEM4") << QStringLiteral("SEM5") << QStringLiteral("Extra");
    // Comes last so that the name lists and dwell choices are already filled when loading starts.
    LoadFromFile();
}

TScanCtrl::~TScanCtrl() = default;

TScanData* TScanCtrl::GetCondition(int index) const
{
    if (index >= 0 && index < kConditionItems && index < Count())
        return items_[static_cast<size_t>(index)].get();
    // With 11 items index 10 returns the last one; with 12 items index 10 returns null and 11 the
    // last. An empty list never reaches back(), because Count() - 1 is then -1.
    if (index >= kConditionItems && index == Count() - 1)
        return items_.back().get();
    return nullptr;
}

TScanData* TScanCtrl::GetConditionByName(const QString& name) const
{
    return GetCondition(IndexOfCondition(name));
}

const QStringList& TScanCtrl::GetConditionNames() const
{
    return Kind == beamkind::Eb ? SemConditionNames : ViewConditionNames;
}

int TScanCtrl::IndexOfCondition(const QString& name) const
{
    if (Kind == beamkind::Eb) {
        const int i = SemConditionNames.indexOf(name);
        // The -1 has to be passed on before the offset is added, otherwise an unknown name would
        // become 9, the wide view's index.
        return i < 0 ? -1 : i + kFirstSemIndex;
    }
    return ViewConditionNames.indexOf(name);
}

// Unlike IndexOfCondition this always yields a usable byte, so a caller cannot tell an unknown
// name from the first condition: "Wide View" gives 0 on the ion control.
uint8_t TScanCtrl::GetConditionIndexByName(const QString& name) const
{
    const int position = GetConditionNames().indexOf(name);
    if (position >= 0)
        return ToConditionIndex(position);
    if (Kind == beamkind::Fib)
        return 0;
    return Kind == beamkind::Eb ? kFirstSemIndex : kNoCondition;
}

// For the electron beam 12 becomes 2 and anything below 10 becomes 0. No condition (16) becomes 6,
// one past the last SEM name, and stays 16 for the other beams.
int TScanCtrl::ToListIndex(int index) const
{
    int i = std::min(index, static_cast<int>(kNoCondition));
    if (Kind == beamkind::Eb)
        i -= kFirstSemIndex;
    return std::max(i, 0);
}

uint8_t TScanCtrl::ToConditionIndex(int position) const
{
    int i = std::max(position, 0);
    if (Kind == beamkind::Eb)
        i += kFirstSemIndex;
    // The limit is applied before the cast, as a large position would otherwise wrap in the byte.
    // For the electron beam position 3 gives 13, and 6 or more gives 16.
    return static_cast<uint8_t>(std::min(i, static_cast<int>(kNoCondition)));
}

// "Stay" is at position 5, while DefaultSpeed marks keeping the present speed with 7, so a list
// position is not always the stored value.
QStringList TScanCtrl::GetSpeedNames()
{
    return { QStringLiteral("Speed 1"), QStringLiteral("Speed 2"), QStringLiteral("Speed 3"), QStringLiteral("Speed 4"),
        QStringLiteral("Speed 5"), QStringLiteral("Stay") };
}

int TScanCtrl::IndexOfDwellChoice(double dwell) const
{
    int found = 0;
    for (int i = 0; i < kDwellChoices; ++i) {
        // The match is exact: 25 gives 10, but 24.9 gives 0, which is also the index of 0.1 us.
        if (ScanDwellChoices[static_cast<size_t>(i)] == dwell)
            found = i;
    }
    return found;
}

double TScanCtrl::GetSpeedDwell(int i) const
{
    return validIndex(i) ? SpeedDwell[static_cast<size_t>(i)] : 0.0;
}

// Range, count and dwell of a speed sit in three parallel arrays, and each setter changes just one
// of them, so a caller has to keep the three in step. An index outside 0 to 6 is ignored here and
// reads as 0.
void TScanCtrl::SetSpeedDwell(int i, double dwell)
{
    if (validIndex(i))
        SpeedDwell[static_cast<size_t>(i)] = dwell;
}

int32_t TScanCtrl::GetDwellRange(int i) const
{
    return validIndex(i) ? SpeedRange[static_cast<size_t>(i)] : 0;
}

void TScanCtrl::SetDwellRange(int i, int32_t range)
{
    if (validIndex(i))
        SpeedRange[static_cast<size_t>(i)] = range;
}

int32_t TScanCtrl::GetDwellCount(int i) const
{
    return validIndex(i) ? SpeedCount[static_cast<size_t>(i)] : 0;
}

void TScanCtrl::SetDwellCount(int i, int32_t count)
{
    if (validIndex(i))
        SpeedCount[static_cast<size_t>(i)] = count;
}

// --- TBeamCtrl ---

TBeamCtrl::TBeamCtrl(QObject* owner)
    : FibScanCtrl(std::make_unique<TScanCtrl>(owner, beamkind::Fib))
    , EbScanCtrl(std::make_unique<TScanCtrl>(owner, beamkind::Eb))
    , ArScanCtrl(std::make_unique<TScanCtrl>(owner, beamkind::Ar))
    , OmScanCtrl(std::make_unique<TScanCtrl>(owner, beamkind::Om))
{
}

TBeamCtrl::~TBeamCtrl() = default;

bool TBeamCtrl::SaveScanData()
{
    bool ok = true;
    // SaveToFile stands to the left of && so that it runs even after an earlier failure; the other
    // way round, the first failure would skip the remaining beams.
    for (TScanCtrl* c : { FibScanCtrl.get(), EbScanCtrl.get(), ArScanCtrl.get(), OmScanCtrl.get() })
        ok = c->SaveToFile() && ok;
    return ok;
}
