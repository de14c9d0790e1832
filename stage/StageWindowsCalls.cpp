// The stage windows' operations that lower units call (declared in
// foundation/windows/StageWindows.h).
#include "foundation/windows/StageWindows.h"

#include "stage/HolderData.h"
#include "stage/PmemPanel.h"

void PositionMemoryRegisterScreen(bool main)
{
    if (PmForm)
        (void)PmForm->RegisterPosition(main ? stMain : stSub, 0, 0, 1000, 1000);
}

std::optional<uint8_t> SelectedHolderType()
{
    if (FormSelectHolderType)
        return FormSelectHolderType->GetHolderType();
    return std::nullopt;
}
