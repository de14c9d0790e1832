// The processing view's operations that other units call (declared in
// foundation/windows/ProcessView.h beside the installed access).
#include "foundation/windows/ProcessView.h"

#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/ExtCtrls.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "screens/KYRDragLine.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

bool ProcessViewEditing()
{
    return FactoryForm && FactoryForm->SPB_EditOnOff && FactoryForm->SPB_EditOnOff->Down();
}

void ProcessViewEndEditing()
{
    if (FactoryForm && FactoryForm->SPB_EditOnOff->Down()) {
        FactoryForm->SPB_EditOnOff->setDown(false);
        FactoryForm->SPB_EditOnOff->Click();
    }
}

bool ProcessViewGasGunDown()
{
    return FactoryForm && FactoryForm->SPB_GGDown->Down();
}

bool ProcessViewProcessingWithIonBeam()
{
    if (!FactoryForm || !FactoryForm->SPB_Start->Down())
        return false;
    return !ScreenManager || ScreenManager->GetBeamKindOfForm(FactoryForm) != beamkind::Eb;
}

TKYRDragLine* ProcessViewDragLine()
{
    return FactoryForm ? FactoryForm->DragLine : nullptr;
}

void ProcessViewSetCursors(int x, int y)
{
    if (!FactoryForm)
        return;
    FactoryForm->DragLine->SetSecondCursorX(x);
    FactoryForm->DragLine->SetSecondCursorY(y);
    FactoryForm->ProcArea->SetCursorX(x);
    FactoryForm->ProcArea->SetCursorY(y);
}

void ProcessViewShowCursor(bool shown)
{
    if (FactoryForm && FactoryForm->ProcArea)
        FactoryForm->ProcArea->SetCursorShown(shown);
}

std::optional<QCursor> ProcessViewImageCursor()
{
    if (FactoryForm && FactoryForm->Panel_ImageArea)
        return FactoryForm->Panel_ImageArea->cursor();
    return std::nullopt;
}

void ProcessViewSetImageCursor(const QCursor& cursor)
{
    if (FactoryForm && FactoryForm->Panel_ImageArea)
        FactoryForm->Panel_ImageArea->setCursor(cursor);
}

void ProcessViewShowArFileName(const QString& path)
{
    if (FactoryForm)
        FactoryForm->ShowArFileName(path);
}

void ProcessViewShowArHVOn(bool down, bool blink)
{
    if (!FactoryForm || !FactoryForm->KyrBtn_ArHVOnArAdjust)
        return;
    FactoryForm->KyrBtn_ArHVOnArAdjust->setDown(down);
    if (blink)
        FactoryForm->KyrBtn_ArHVOnArAdjust->StartBlink();
    else
        FactoryForm->KyrBtn_ArHVOnArAdjust->StopBlink();
}

void ProcessViewSetArSelect(bool down)
{
    if (FactoryForm && FactoryForm->KyrBtn_ArSelect)
        FactoryForm->KyrBtn_ArSelect->setDown(down);
}
