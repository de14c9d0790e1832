// The installed options on the main window's controls and on those of the
// other windows; run at the first showing and again by the service window
// after the option list was edited.

#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/windows/ColumnWindows.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/ServiceConstants.h"
#include "shell/main/ShowIf.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "linkage/cad/ExtSession.h"
#include "linkage/window/LinkageForm.h"
#include "measure/MeasureMainForm.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "screens/KYRDragLine.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/view/ImageMainForm.h"
#include "shell/main/KyrMainForm.h"

namespace
{

using showlayout::enableIf;
using showlayout::showIf;
} // namespace

void TForm_KyrMain::ApplyOptionLayout()
{
    const auto has = [this](const char* name) { return Option && Option->IsOption(QLatin1String(name)); };

    // Automatic processing.
    const bool autoProc = has("Auto Process App(One Point)") || has("Auto Process App");
    // The automatic-processing window's tables are opened (older ones brought
    // up to date) only where the option makes it reachable.
    if (autoProc && FormAutoProc)
        (void)FormAutoProc->CheckAutoProcTables();
    showIf(SPB_AutoProc, autoProc);
    // The process view registers and lists processing data only for automatic processing.
    ProcessViewEnableProcDataButtons(autoProc);
    showIf(SPB_Measure, has("Advanced Measure"));
    if (FormProcPlanning)
        FormProcPlanning->ApplyWaferMapOption(has("Auto Process App(Wafer Map)"));

    // The SEM beam of screen 1 exists only with the monitoring SEM; the
    // start-up application never offers it.
    enableIf(KyrBtn_EB, has("Monitoring SEM") && AppIndex != 0);

    // The drag lines of the seven application windows measure with the
    // machine's column angles: the SEM's with the monitoring SEM, the argon
    // gun's with it, the tilted second ion column's by machine kind.
    TBeamCtrl* beams = ScreenManager ? ScreenManager->BeamCtrl.get() : nullptr;
    const double tiltedFib = IsSecondFIB() ? TBeamCtrl::kTiltedFibColumnAngle : 0.0;
    if (beams)
        beams->TiltedFibAngle = tiltedFib;
    std::optional<double> semAngle;
    if (has("Monitoring SEM") && beams)
        semAngle = beams->ColumnAngle;
    std::optional<double> arAngle;
    if (has("Ar Ion Gun"))
        arAngle = ArGunAngleDegrees();
    const double fibAngle = beams ? beams->TiltedFibAngle : tiltedFib;
    const std::initializer_list<TKYRDragLine*> dragLines = { ProcessViewDragLine(),
        ViewForm ? ViewForm->DragLine : nullptr, ViewFormSub ? ViewFormSub->FDragLine : nullptr,
        FormLinkageApp ? FormLinkageApp->DragLine : nullptr, MeasureForm ? MeasureForm->DragLine : nullptr };
    for (TKYRDragLine* line : dragLines)
        if (line)
            line->TakeColumnAngles(semAngle, arAngle, fibAngle);
    maintewindow::TakeColumnAngles(semAngle, arAngle, fibAngle);
    servicewindow::TakeColumnAngles(semAngle, arAngle, fibAngle);

    // Charge neutraliser: either option gives the button; only the electron
    // shower of "Charge Neutralizer" has a maintenance page, the neutraliser
    // of "MSEM2 Neutralizer" runs on the SEM gun and has none.
    enableIf(SPB_EShower, has("Charge Neutralizer") || has("MSEM2 Neutralizer"));
    maintewindow::ShowEShowerTab(has("Charge Neutralizer"));

    // Detectors: the ion detector needs the CPD or the SEID.
    maintewindow::ShowDetectorTabs(has("CPD"), has("SEID"));
    enableIf(BtnDetecIon, false);
    if (has("CPD"))
        enableIf(BtnDetecIon, true);
    if (has("SEID"))
        enableIf(BtnDetecIon, true);
    servicewindow::ApplyDetectorPowerRows(has("CPD"));
    enableIf(BtnDetecCam, has("OM CCD"));

    // The SEM condition group of the column fitted; neither leaves both.
    if (has("ASEM")) {
        showIf(KyrGrBox_BeamCondASEM, true);
        showIf(GroupBoxBeamConditionForSEM, false);
    } else if (has("JSEM")) {
        showIf(GroupBoxBeamConditionForSEM, true);
        showIf(KyrGrBox_BeamCondASEM, false);
    }

    // The CAD navigation session listens only with a CAD linkage option.
    if (FormExtSession) {
        if (has("CAD Linkage for Knights") || has("CAD Linkage for Advantest"))
            FormExtSession->ActivateServer();
        else
            FormExtSession->CloseServer();
    }
    ProcessViewEnableCadNavigation(has("CAD Linkage for Knights") || has("CAD Linkage for Advantest"));
    // The EDS button follows its option on every machine. Where the
    // brightness chart took its place (an ion-column machine), the EDS button
    // lies over it; the chart stays reachable from the side panel's button.
    showIf(KyrBtn_EDS, has("EDS"));
    if (has("EDS") && KyrBtn_EDS)
        KyrBtn_EDS->raise();
}
