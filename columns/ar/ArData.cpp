#include "columns/ar/ArData.h"

#include <algorithm>

#include "foundation/config/DebugSettings.h"
#include "foundation/link/KyrCom.h"
#include "shell/StartupMainForm.h"

namespace
{
constexpr double kAccMaxKV = 1.0;

bool realHardware()
{
    return KyrCom && GetHardState() == 0;
}
} // namespace

double TArData::GetAcc()
{
    if (realHardware())
        Acc = KyrCom->GetArAcc();
    return Acc;
}

void TArData::SetAcc(double value)
{
    Acc = std::clamp(value, 0.0, kAccMaxKV);
    if (KyrCom)
        KyrCom->SetArAcc(Acc);
}
