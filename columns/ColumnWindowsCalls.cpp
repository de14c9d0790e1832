// The column windows' data and operations that lower units call (declared
// in foundation/windows/ColumnWindows.h).
#include "foundation/windows/ColumnWindows.h"

#include "columns/ar/ArAdjForm.h"
#include "columns/asem/ZSemAdjForm.h"
#include "columns/fib/FibAdjForm.h"
#include "columns/fib/SubFIBCtrlForm.h"
#include "columns/sem/JSemAdjForm.h"
#include "columns/sem/SemAdjForm.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

namespace semcolumns
{

TJSEMData* JSemData()
{
    return FormJSemAdj ? FormJSemAdj->JSEMData.get() : nullptr;
}

TZSEMData* ZSemData()
{
    return FormZSemAdj ? FormZSemAdj->ZSEMData.get() : nullptr;
}

TSEMData* MonitoringSemData()
{
    return FormSemAdj ? FormSemAdj->SEMData.get() : nullptr;
}

double ScanRotZeroReference()
{
    if (FormSemAdj)
        return FormSemAdj->ScanRotOffset;
    return ScreenManager && ScreenManager->BeamCtrl ? ScreenManager->BeamCtrl->RotationOffset : 0.0;
}

} // namespace semcolumns

void ArGunBeamOff()
{
    if (FormArAdj)
        FormArAdj->ArBeamOff();
}

void ArGunSetMagIndex(int32_t index)
{
    if (FormArAdj)
        FormArAdj->SetMagIndex(index);
}

void ArGunTakeLinkMagIndex()
{
    if (FormArAdj && KyrCom)
        FormArAdj->SetMagIndex(KyrCom->GetMagIndex1());
}

std::optional<double> ArGunAngleDegrees()
{
    if (FormArAdj)
        return FormArAdj->ArGunAngle;
    return std::nullopt;
}

bool FibSwapWideView(bool on)
{
    if (!FormFibAdj || !FormFibAdj->FIBData)
        return false;
    if (on)
        FormFibAdj->FIBData->EnterWideView();
    else
        FormFibAdj->FIBData->LeaveWideView();
    return true;
}

std::optional<bool> SubFibContrastFixed()
{
    if (Form_SubFIBCtrl)
        return Form_SubFIBCtrl->CheckBox_ContFixed->Checked();
    return std::nullopt;
}

int SubFibContrastWaitMs()
{
    return Form_SubFIBCtrl ? Form_SubFIBCtrl->SpinEditl_CotrastSetWaitTime->Value() : 0;
}

bool SubFibTiltAt55()
{
    return Form_SubFIBCtrl && Form_SubFIBCtrl->KyrBtn_Tilt55 && Form_SubFIBCtrl->KyrBtn_Tilt55->Down();
}
