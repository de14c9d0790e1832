// The processing view's side of the seam the other windows reach it through.
#include "foundation/controls/KyrBtn.h"
#include "process_view/FactoryForm.h"
#include "process_view/ProcessViewAccess.h"

void TFactoryForm::InstallAccess()
{
    ProcessViewAccess access = GetProcessViewAccess();
    access.StartButton = [this] { return static_cast<TSpeedButton*>(SPB_Start); };
    access.EditButton = [this] { return static_cast<TSpeedButton*>(SPB_EditOnOff); };
    access.EditOnOffClick = [this] { SPB_EditOnOffClick(SPB_EditOnOff); };
    access.IsCurrentApplication = [this] { return isVisible(); };
    SetProcessViewAccess(std::move(access));
}
