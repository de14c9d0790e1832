// The processing view's tool windows' operations that lower units call
// (declared in foundation/windows/ProcessViewTools.h).
#include "foundation/windows/ProcessViewTools.h"
#include "foundation/controls/PressAndClick.h"

#include <QString>

#include "foundation/controls/KyrBtn.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/endpoint/EditAcbAreaForm.h"
#include "process_view/endpoint/EndPointForm.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"
#include "process_view/monitor/CutSeeUtilityForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "process_view/monitor/MonitoringPropertyForm.h"

// The load and save calls below do nothing, without a sign, when the window is missing; a caller
// that must know asks here first.
bool DriftCorrectWindowExists()
{
    return FormDriftCorrect != nullptr;
}

void DriftCorrectLoadParameters(const QString& fileName)
{
    if (FormDriftCorrect)
        FormDriftCorrect->LoadParameters(fileName);
}

void DriftCorrectSaveParameters(const QString& fileName)
{
    if (FormDriftCorrect)
        FormDriftCorrect->SaveParameters(fileName);
}

void DriftCorrectLoadStatus(const QString& fileName)
{
    if (FormDriftCorrect)
        FormDriftCorrect->LoadDriftStatus(fileName);
}

void DriftCorrectSaveStatus(const QString& fileName)
{
    if (FormDriftCorrect)
        FormDriftCorrect->SaveDriftStatus(fileName);
}

void ThicknessAnalyserClearMonitoring()
{
    if (FormThicknessAnalizer)
        FormThicknessAnalizer->ClearMonitoringData();
}

void EditAcbAreaShowMasking()
{
    if (!FormEditAcbArea)
        return;
    // Hidden before the move, so that the window is not seen jumping to the corner before its
    // masking area is shown.
    FormEditAcbArea->hide();
    FormEditAcbArea->move(0, 0);
    FormEditAcbArea->ShowEditMaskingArea();
}

// Starts or stops the drift sequence, whose current step is kept in the timer's tag. Without a
// step the tag stays, so run true goes on from where the sequence stood; run false with step 0
// stops it and sets it back to 0.
void DriftCorrectRunSequence(bool run, std::optional<int> step)
{
    if (!FormDriftCorrect)
        return;
    // Set before the timer is enabled, so that the first tick already finds the new step.
    if (step)
        SetTag(FormDriftCorrect->Timer_DriftCorrect, *step);
    FormDriftCorrect->Timer_DriftCorrect->setEnabled(run);
}

std::intptr_t DriftCorrectSequenceStep()
{
    // -1 means that there is no window, so it should not be used as a step of the sequence.
    return FormDriftCorrect ? GetTag(FormDriftCorrect->Timer_DriftCorrect) : -1;
}

void DriftCorrectSetSequenceStep(int step)
{
    // Moves the sequence to another step without starting or stopping its timer.
    if (FormDriftCorrect)
        SetTag(FormDriftCorrect->Timer_DriftCorrect, step);
}

std::optional<int> DriftCorrectContrastWaitTime()
{
    if (FormDriftCorrect && FormDriftCorrect->SpinEditl_CotrastSetWaitTime)
        return FormDriftCorrect->SpinEditl_CotrastSetWaitTime->Value();
    return std::nullopt;
}

bool ThicknessAnalyserAdjustsPosition()
{
    return FormThicknessAnalizer && FormThicknessAnalizer->CheckBoxEnableAdjustPosi->Checked();
}

bool EndPointToggleReference()
{
    if (!FormEndPoint)
        return false;
    // Flips the button first and then runs its handler, which thus sees the new state. The state
    // is read again for the result, so a change made by the handler is reported too.
    FormEndPoint->BtnDispRef->setDown(!FormEndPoint->BtnDispRef->Down());
    FormEndPoint->BtnDispRefClick(FormEndPoint->BtnDispRef);
    return FormEndPoint->BtnDispRef->Down();
}

void EndPointSaveReference()
{
    if (FormEndPoint)
        FormEndPoint->BtnSaveRefClick(FormEndPoint->BtnSaveRef);
}

void EndPointChangeMonitoringArea()
{
    if (FormEndPoint)
        FormEndPoint->KyrBtnChangeMonitoringAreaClick(FormEndPoint->KyrBtnChangeMonitoringArea);
}

void MonitorReviewStartRecord()
{
    // A button that is already down is left alone, so a repeated call does not press it a second
    // time.
    if (!FormMSEMImage || FormMSEMImage->KyrBtn_Rec->Down())
        return;
    PressAndClick(*FormMSEMImage->KyrBtn_Rec);
}

void MonitorReviewKeepRecording()
{
    if (FormMSEMImage && FormMSEMImage->KyrBtn_Rec)
        FormMSEMImage->KyrBtn_Rec->setDown(true);
}

void CutSeeUtilityShow()
{
    if (FormCutSeeUtility)
        FormCutSeeUtility->show();
}

void MonitorReviewShow()
{
    if (!FormMSEMImage)
        return;
    // The page is looked up by its object name, which must stay "TabSheet_Review". If it is not
    // found, the window still comes to the front with the page it had.
    if (auto* review = FormMSEMImage->findChild<TTabSheet*>(QStringLiteral("TabSheet_Review")))
        FormMSEMImage->PageControl_MSEM->setActivePage(review);
    ShowInFront(FormMSEMImage);
}

void MonitoringPropertyShowPath(const QString& path)
{
    if (FormMonitoringProperty)
        FormMonitoringProperty->Label_Path->setCaption(path);
}

std::optional<std::intptr_t> MonitorReviewSequenceStep()
{
    if (!FormMSEMImage)
        return std::nullopt;
    // No value stands for a missing window, so every tag value can be reported as it is.
    return GetTag(FormMSEMImage->Timer_MSEMSeq);
}

// Moves the magnification list by one entry, using only the sign of step. With highest 5 and entry
// 4 selected, step 3 selects 5, and a further call gives no value. No value also comes back for
// step 0, at the lowest limit, or without a window, and the selection then stays unchanged.
std::optional<MonitoringPropertyMag> MonitoringPropertyStepMag(int step, int lowest, int highest)
{
    if (!FormMonitoringProperty || !FormMonitoringProperty->CbBox_Mag)
        return std::nullopt;
    TComboBox* list = FormMonitoringProperty->CbBox_Mag;
    int index = list->ItemIndex();
    if (step > 0 && index < highest)
        ++index;
    else if (step < 0 && index > lowest)
        --index;
    else
        return std::nullopt;
    // The list may hold fewer entries than highest allows, so the new index is checked before it
    // is selected.
    if (index >= list->Items().size())
        return std::nullopt;
    list->setItemIndex(index);
    // Text is read after the selection, so it belongs to the new entry.
    return MonitoringPropertyMag { index, list->Text() };
}
