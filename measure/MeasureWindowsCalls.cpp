// The measurement window's operations that lower units call (declared in
// foundation/windows/MeasureWindows.h).
#include "foundation/windows/MeasureWindows.h"

#include <QWidget>

#include "measure/MeasureMainForm.h"
#include "measure/engine/LineCalc.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Spin.h"

bool MeasureEditing()
{
    return MeasureForm && MeasureForm->SPB_EditOnOff && MeasureForm->SPB_EditOnOff->Down();
}

bool MeasureRecipeEditing()
{
    return MeasureForm && MeasureForm->KyrBtn_EditRecipe && MeasureForm->KyrBtn_EditRecipe->Down();
}

void MeasureShowLineID(int number, std::optional<int> lineCount)
{
    if (!MeasureForm || !MeasureForm->SpinEdit_LineID)
        return;
    if (lineCount)
        MeasureForm->SpinEdit_LineID->setMaxValue(*lineCount);
    MeasureForm->SpinEdit_LineID->setValue(number);
}

void StartMeasureRun()
{
    if (!MeasureForm || !MeasureForm->KyrBtn_MeasureStart)
        return;
    MeasureForm->KyrBtn_MeasureStart->setDown(true);
    MeasureForm->KyrBtn_MeasureStart->Click();
}

bool MeasureRunGoing()
{
    return MeasureForm && MeasureForm->KyrBtn_MeasureStart && MeasureForm->KyrBtn_MeasureStart->Down();
}

void ReleaseMeasureStart()
{
    if (MeasureForm && MeasureForm->KyrBtn_MeasureStart)
        MeasureForm->KyrBtn_MeasureStart->setDown(false);
}

void RunMeasureMatching()
{
    if (MeasureForm && MeasureForm->KyrBtn_Matching)
        MeasureForm->KyrBtn_Matching->Click();
}

std::optional<QCursor> MeasureImageCursor()
{
    if (MeasureForm && MeasureForm->Panel_ImageArea)
        return MeasureForm->Panel_ImageArea->cursor();
    return std::nullopt;
}

void MeasureSetImageCursor(const QCursor& cursor)
{
    if (MeasureForm && MeasureForm->Panel_ImageArea)
        MeasureForm->Panel_ImageArea->setCursor(cursor);
}

void MeasureShowProfile()
{
    if (MeasureForm)
        MeasureForm->KyrBtn_ProfileClick(nullptr);
}

void MeasureClearLengthForm()
{
    if (MeasureEngine)
        MeasureEngine->ClearLengthForm();
}

bool MeasureEngineExists()
{
    return MeasureEngine != nullptr;
}

bool MeasureEngineLoadImageFile(const QString& fileName)
{
    return MeasureEngine && MeasureEngine->LoadImageFile(fileName);
}

bool MeasureEngineMeasureAll(bool cross)
{
    if (!MeasureEngine)
        return false;
    return cross ? MeasureEngine->MeasureCrossAll() : MeasureEngine->MeasureAll();
}
