// The measurement window's operations that lower units call (declared in
// foundation/windows/MeasureWindows.h).
#include "foundation/windows/MeasureWindows.h"

#include <QWidget>

#include "measure/MeasureMainForm.h"
#include "measure/engine/LineCalc.h"
#include "platform/vcl/Buttons.h"

bool MeasureEditing()
{
    return MeasureForm && MeasureForm->SPB_EditOnOff && MeasureForm->SPB_EditOnOff->Down();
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
