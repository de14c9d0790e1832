// The column windows' data and operations that lower units call (declared
// in foundation/windows/ColumnWindows.h).
#include "foundation/windows/ColumnWindows.h"

#include "columns/ar/ArAdjForm.h"
#include "columns/asem/ZSemAdjForm.h"
#include "columns/fib/FibAdjForm.h"
#include "columns/fib/SubFIBCtrlForm.h"
#include "columns/sem/JSemAdjForm.h"
#include "columns/sem/SEMOpTableForm.h"
#include "columns/sem/SemAdjForm.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

namespace semcolumns
{

// The form keeps ownership; callers get a borrowed pointer, or null when the window does not
// exist. They must test it and not keep it beyond the life of the form's data.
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

// The form's offset is used whenever the form exists, even if it is 0. The beam control's offset
// stands in only without the form, and 0.0 is the answer when neither is there.
double ScanRotZeroReference()
{
    if (FormSemAdj)
        return FormSemAdj->ScanRotOffset;
    return ScreenManager && ScreenManager->BeamCtrl ? ScreenManager->BeamCtrl->RotationOffset : 0.0;
}

void ZSemSaveFactors()
{
    if (FormZSemAdj)
        FormZSemAdj->SaveFactors();
}

void ZSemShowCalibration()
{
    if (FormZSemAdj)
        FormZSemAdj->ShowCalibration();
}

void JSemLoadOpticsFile()
{
    if (FormJSemAdj)
        FormJSemAdj->LoadOpticsFile();
}

void JSemSaveOpticsFile()
{
    // Runs the button's click handler directly, with the form itself as the sender.
    if (FormJSemAdj)
        FormJSemAdj->KyrBtn_SaveClick(FormJSemAdj);
}

void JSemSaveOpticsFileAs()
{
    if (FormJSemAdj)
        FormJSemAdj->KyrBtn_SaveAsClick(FormJSemAdj);
}

void JSemShowOpticsTable()
{
    if (!FormSEMOpTable)
        return;
    // Clears only the minimized and maximized bits and keeps the other window states, so that the
    // table comes to the front at its normal size.
    FormSEMOpTable->setWindowState(FormSEMOpTable->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    ShowInFront(FormSEMOpTable);
}

} // namespace semcolumns

// Like the other void calls here, this does nothing when its window is missing, and the caller
// gets no sign of it.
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

// An empty optional means that there is no window, which keeps that case apart from a real angle
// of 0.
std::optional<double> ArGunAngleDegrees()
{
    if (FormArAdj)
        return FormArAdj->ArGunAngle;
    return std::nullopt;
}

void ArGunLoadFile()
{
    if (FormArAdj)
        FormArAdj->LoadArFile();
}

void ArGunSaveFile()
{
    if (FormArAdj)
        FormArAdj->SaveArFile();
}

void ArGunSaveFileAs()
{
    if (FormArAdj)
        FormArAdj->SaveArFileAs();
}

void ArGunSaveFCupPosition()
{
    if (FormArAdj)
        FormArAdj->AskSaveFCupPosition();
}

void ArGunSetScan(bool on)
{
    if (FormArAdj)
        FormArAdj->SetArScan(on);
}

bool ArGunModeDown()
{
    return FormArAdj && FormArAdj->KyrBtn_ArMode && FormArAdj->KyrBtn_ArMode->Down();
}

bool ArGunOLDialFine()
{
    // The index is checked before at(), which requires a valid one: with two items, both -1 and 2
    // give false. The choice is recognised by its caption, so renaming the "Fine" item would
    // change the result.
    const TRadioGroup* dial = FormArAdj ? FormArAdj->RadioGroup_OLDial : nullptr;
    return dial && dial->ItemIndex() >= 0 && dial->ItemIndex() < dial->Items().size()
        && dial->Items().at(dial->ItemIndex()) == QLatin1String("Fine");
}

// The result tells whether the request reached the FIB data, not whether the wide view is now on:
// leaving it also returns true.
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

// Has three answers: checked, unchecked, and empty when there is no window to ask.
std::optional<bool> SubFibContrastFixed()
{
    if (Form_SubFIBCtrl)
        return Form_SubFIBCtrl->CheckBox_ContFixed->Checked();
    return std::nullopt;
}

// Without the window the wait is 0, which a caller cannot tell from a 0 set in the window.
int SubFibContrastWaitMs()
{
    return Form_SubFIBCtrl ? Form_SubFIBCtrl->SpinEditl_CotrastSetWaitTime->Value() : 0;
}

bool SubFibTiltAt55()
{
    return Form_SubFIBCtrl && Form_SubFIBCtrl->KyrBtn_Tilt55 && Form_SubFIBCtrl->KyrBtn_Tilt55->Down();
}
