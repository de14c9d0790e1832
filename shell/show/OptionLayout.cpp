// The installed options on the main window's controls and on those of the
// other windows; run at the first showing and again by the service window
// after the option list was edited.

#include "foundation/config/DebugSettings.h"
#include "shell/show/ShowIf.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "shell/KyrMainForm.h"

namespace
{
constexpr double kTiltedFibColumnAngle = 55.0;

using showlayout::enableIf;
using showlayout::showIf;
} // namespace

void TForm_KyrMain::ApplyOptionLayout()
{
    const auto has = [this](const char* name) { return Option && Option->IsOption(QLatin1String(name)); };

    // Automatic processing. ... the process view's recipe buttons and the
    // automatic-processing window's recipe tables follow once they come with
    // the process view and the automatic processing.
    showIf(SPB_AutoProc, has("Auto Process App(One Point)") || has("Auto Process App"));
    showIf(SPB_Measure, has("Advanced Measure"));
    // ... "Auto Process App(Wafer Map)" sets the planning window's wafer-map
    // choice once it comes with the planning window.

    // The SEM beam of screen 1 exists only with the monitoring SEM; the
    // start-up application never offers it.
    enableIf(KyrBtn_EB, has("Monitoring SEM") && AppIndex != 0);

    // The tilted second ion column's angle by machine kind. ... the drag
    // lines of the seven application windows take the SEM, argon and tilted
    // column angles once they carry them.
    if (ScreenManager && ScreenManager->BeamCtrl)
        ScreenManager->BeamCtrl->TiltedFibAngle = IsSecondFIB() ? kTiltedFibColumnAngle : 0.0;

    // Charge neutraliser: "Charge Neutralizer" wins over "MSEM2 Neutralizer".
    // ... the maintenance window's neutraliser tab follows once it comes.
    enableIf(SPB_EShower, has("Charge Neutralizer") || has("MSEM2 Neutralizer"));

    // Detectors: the ion detector needs the CPD or the SEID. ... the
    // maintenance tabs and the service window's detector power rows follow
    // once they come with those pages.
    enableIf(BtnDetecIon, false);
    if (has("CPD"))
        enableIf(BtnDetecIon, true);
    if (has("SEID"))
        enableIf(BtnDetecIon, true);
    enableIf(BtnDetecCam, has("OM CCD"));

    // The SEM condition group of the column fitted; neither leaves both.
    if (has("ASEM")) {
        showIf(KyrGrBox_BeamCondASEM, true);
        showIf(GroupBoxBeamConditionForSEM, false);
    } else if (has("JSEM")) {
        showIf(GroupBoxBeamConditionForSEM, true);
        showIf(KyrGrBox_BeamCondASEM, false);
    }

    // ... the CAD linkage's menu item and server socket, and the EDS
    // button, follow once they come with the CAD linkage and the tool buttons.
}
