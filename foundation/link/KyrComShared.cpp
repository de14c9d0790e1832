// Values every column operation asks before it chooses a path: the
// beam-control mode, the SEM constant table (one per process) and the
// full-scale beam shift of the ion column.
#include "foundation/link/KyrCom.h"
#include "foundation/link/LinkItems.h"

#include <array>
#include <mutex>

#include "foundation/link/ServerCall.h"
#include "platform/base/SysUtils.h"

namespace {

constexpr int32_t kSemGroup = 10;
constexpr int32_t kSemTypeItem = 37;

// Every link of every thread reads and writes this one copy of the server's
// SEM constants; the lock keeps a reader from seeing a value half written.
struct SemConstantTable {
    std::mutex mutex;
    std::array<double, TKyrCom::kSemConstCount> values{};
};

SemConstantTable& SemConstants()
{
    static SemConstantTable table;
    return table;
}

bool InTable(int32_t item) { return item >= 0 && item < TKyrCom::kSemConstCount; }

double ReadSemConstant(int32_t item)
{
    SemConstantTable& t = SemConstants();
    std::lock_guard lock(t.mutex);
    return t.values[static_cast<size_t>(item)];
}

void StoreSemConstant(int32_t item, double value)
{
    SemConstantTable& t = SemConstants();
    std::lock_guard lock(t.mutex);
    t.values[static_cast<size_t>(item)] = value;
}

}  // namespace

int32_t TKyrCom::GetBeamCtrlMode()
{
    return AskServer(*sockHard3_, &ISockHard3::GetBeamCtrlMode);
}

void TKyrCom::LoadSemConstants()
{
    for (int32_t item = 0; item < kSemConstCount; ++item) {
        double value = 0.0;
        OleCheck(sockHard3_->GetRealConstant(kSemGroup, item, value));
        StoreSemConstant(item, value);
    }
}

double TKyrCom::GetSemConst(int32_t item)
{
    return InTable(item) ? ReadSemConstant(item) : 0.0;
}

int32_t TKyrCom::GetSemConstInt(int32_t item)
{
    return InTable(item) ? static_cast<int32_t>(Round(ReadSemConstant(item))) : 0;
}

void TKyrCom::SetSemConst(int32_t item, double value)
{
    if (!InTable(item))
        return;
    StoreSemConstant(item, value);
    OleCheck(sockHard3_->SetRealConstant(kSemGroup, item, value));
}

void TKyrCom::SetSemConstInt(int32_t item, int32_t value)
{
    if (!InTable(item))
        return;
    StoreSemConstant(item, value);
    OleCheck(sockHard3_->SetIntConstant(kSemGroup, item, value));
}

uint8_t TKyrCom::GetSemType()
{
    const int64_t type = Round(ReadSemConstant(kSemTypeItem));
    return type >= 0 && type <= 2 ? static_cast<uint8_t>(type) : 3;
}

void TKyrCom::SetFibConst(int32_t item, double value)
{
    if (!InTable(item))
        return;
    OleCheck(sockHard3_->SetRealConstant(kFibGroup, item, value));
}

double TKyrCom::GetMaxBeamShift()
{
    int32_t value = 0;
    OleCheck(sockSystem_->GetMaxBeamShift(value));
    if (value <= 20)
        return 10.0;
    OleCheck(sockSystem_->GetMaxBeamShift(value));
    return static_cast<double>(value);
}
