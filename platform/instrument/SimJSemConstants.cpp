// The J-type column's SED factors and AFC OL rate as machine constants: the
// SED processor keeps the gains K1..K4 and offsets A1..A4 as real constants
// 44..51 of the ion-column group 6, the AFC OL rate is constant 41 of the SEM
// group 10. A test can make the column ignore their writes.
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/SimState.h"

namespace simjsemconstants
{
constexpr int kFibGroup = 6;
constexpr int kFirstSedFactor = 44;
constexpr int kLastSedFactor = 51;
constexpr int kSemGroup = 10;
constexpr int kAfcOLRate = 41;
} // namespace simjsemconstants

bool simIsSedFactorConstant(int group, int item)
{
    namespace c = simjsemconstants;
    return (group == c::kFibGroup && item >= c::kFirstSedFactor && item <= c::kLastSedFactor)
        || (group == c::kSemGroup && item == c::kAfcOLRate);
}

void SimInstrument::setSedFactorsNeverTaken(bool on)
{
    std::lock_guard lock(mutex_);
    s_->sedFactorsNeverTaken = on;
}
