// The processing view's tool windows' operations that lower units call
// (declared in foundation/windows/ProcessViewTools.h).
#include "foundation/windows/ProcessViewTools.h"

#include <QString>

#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/endpoint/EditAcbAreaForm.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"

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
    FormEditAcbArea->hide();
    FormEditAcbArea->move(0, 0);
    FormEditAcbArea->ShowEditMaskingArea();
}
