/*
 * Names the thickness window and puts its end flag and slice forecast back to their starting
 * values, false and 1000.
 */
#include "process_view/ThicknessAnalizerForm.h"

TFormThicknessAnalizer* FormThicknessAnalizer = nullptr;

TFormThicknessAnalizer::TFormThicknessAnalizer(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormThicknessAnalizer"));
    setWindowTitle(QStringLiteral("Thickness Analizer"));
}

void TFormThicknessAnalizer::ClearMonitoringData()
{
    ProcessEnd = false;
    ForecastSliceCount = 1000.0;
}
