#pragma once
// The measure view's dialogs live as long as the program; a test that made
// them frees them, so that the next test starts without a window left open.

#include "measure/MeasGuide.h"
#include "measure/MeasureLineDlg.h"
#include "measure/MeasureRecipeDlg.h"

namespace measuredialogscleanup
{

inline void FreeMeasureDialogs()
{
    delete KYRPropertyDlg_MeasureRule;
    delete FormLineOffset;
    delete KYRPropertyDlg_MeasureLine;
    delete KYRPropertyDlg_MeasureParameter;
    delete KYRPropertyDlg_MeasureRecipe;
    delete FormMeasGuide;
}

} // namespace measuredialogscleanup
