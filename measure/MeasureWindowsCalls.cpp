// The measurement window's operations that lower units call (declared in
// foundation/windows/MeasureWindows.h).
#include "foundation/windows/MeasureWindows.h"

#include <QWidget>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "measure/MeasureMainForm.h"
#include "measure/engine/LineCalc.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"

bool MeasureEditing()
{
    return MeasureForm && MeasureForm->SPB_EditOnOff && MeasureForm->SPB_EditOnOff->Down();
}

bool MeasureEditingRecipe()
{
    return MeasureForm && MeasureForm->KyrBtn_EditRecipe && MeasureForm->KyrBtn_EditRecipe->Down();
}

void MeasureShowLineNumber(int value)
{
    if (MeasureForm && MeasureForm->SpinEdit_LineID)
        MeasureForm->SpinEdit_LineID->setValue(value);
}

void MeasureShowLineNumber(int value, int count)
{
    if (!MeasureForm || !MeasureForm->SpinEdit_LineID)
        return;
    MeasureForm->SpinEdit_LineID->setMaxValue(count);
    MeasureForm->SpinEdit_LineID->setValue(value);
}

void MeasureRunMatching()
{
    if (MeasureForm && MeasureForm->KyrBtn_Matching)
        MeasureForm->KyrBtn_Matching->Click();
}

void MeasureStartMeasurement()
{
    if (!MeasureForm || !MeasureForm->KyrBtn_MeasureStart)
        return;
    MeasureForm->KyrBtn_MeasureStart->setDown(true);
    MeasureForm->KyrBtn_MeasureStart->Click();
}

bool MeasureRunning()
{
    return MeasureForm && MeasureForm->KyrBtn_MeasureStart && MeasureForm->KyrBtn_MeasureStart->Down();
}

void MeasureReleaseStart()
{
    if (MeasureForm && MeasureForm->KyrBtn_MeasureStart)
        MeasureForm->KyrBtn_MeasureStart->setDown(false);
}

void MeasureShowMeasurePage()
{
    if (MeasureForm && MeasureForm->PageControl_Measure)
        MeasureForm->PageControl_Measure->setActivePage(MeasureForm->TabSheet_Measure);
}

void MeasureSetCrossMode(bool cross)
{
    if (!MeasureForm)
        return;
    MeasureForm->MeasureRecipe.IsCrossMode = cross;
    MeasureForm->KyrLabel_CrossSurface->setCaption(
        cross ? QStringLiteral("for CrossSection") : QStringLiteral("for Surface"));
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
