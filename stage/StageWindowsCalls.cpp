// The stage windows' operations that lower units call (declared in
// foundation/windows/StageWindows.h).
#include "foundation/windows/StageWindows.h"

#include "stage/HolderData.h"
#include "stage/MicroProbe.h"
#include "stage/PmemPanel.h"
#include "stage/StageControl.h"

// Does nothing until the position memory window exists; the result of the registration is dropped.
void PositionMemoryRegisterScreen(bool main)
{
    if (PmForm)
        (void)PmForm->RegisterPosition(main ? stMain : stSub, 0, 0, 1000, 1000);
}

void StageControlReleaseGo()
{
    if (FormStageControl && FormStageControl->Btn_StageGo)
        FormStageControl->ReleaseGo();
}

void ShowMicroProbe()
{
    if (FormMPS)
        FormMPS->show();
}

// An empty result means that there is no holder window to ask, which callers can tell apart from a
// holder type.
std::optional<uint8_t> SelectedHolderType()
{
    if (FormSelectHolderType)
        return FormSelectHolderType->GetHolderType();
    return std::nullopt;
}
