// The maintenance window as an application of the screens: what runs when a
// screen shows or leaves it, its camera pages, the SEM worker the condition
// changes end, and the SEM condition display the condition changes refresh.

#include <QLoggingCategory>

#include "columns/sem/SEMOpTableForm.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/StartupScreen.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemButtons.h"
#include "transfer/gas/mgs/MGSThreads.h"

Q_DECLARE_LOGGING_CATEGORY(lcMainte)

void TMainteForm::EnterScreen(QWidget* Window)
{
    (void)Window;
    ShowStageLimits();
    ShowSemCondition();
    ShowAutoProcParameters();
    ShowBaseHeight();
    followTFEReadings();
    FollowMGSMonitor();
}

void TMainteForm::followTFEReadings()
{
    const bool shown = TFEData && PageMainte->ActivePage() == TabSheet_ElectronBeam;
    if (shown)
        ShowTFEValues();
    else if (TFEData)
        ShowTFEData();
    TimerMainte->setEnabled(shown);
}

void TMainteForm::TimerMainteTimer()
{
    if (isVisible() && TFEData && PageMainte->ActivePage() == TabSheet_ElectronBeam)
        ShowTFEValues();
    else
        TimerMainte->setEnabled(false);
}

void TMainteForm::HostIonColumn()
{
    TActiveIonCtrlX* ion = StartupIonColumn();
    QWidget* host = Control(QStringLiteral("PnlIonActBase"));
    if (!ion || !host)
        return;
    ion->MoveToHost(host, true);
    ion->SetView(-1);
    ion->SetView(1);
}

void TMainteForm::PageMainteChange(QObject*)
{
    // The multi-gas page's sequences end when the page is left.
    if (PageMainte->ActivePage() != TabSheet_MGS)
        StopMGSPageWorkers();
    FollowMGSMonitor();
    // A page chosen while the window is hidden (never by the operator) moves
    // nothing: the control stays where the screens show it.
    if (!isVisible())
        return;
    const TTabSheet* page = PageMainte->ActivePage();
    if (page == TabIon) {
        HostIonColumn();
    } else if (TActiveIonCtrlX* ion = StartupIonColumn();
               ion && ion->parentWidget() == Control(QStringLiteral("PnlIonActBase"))) {
        HostIonColumnOnStartup();
    }
    followTFEReadings();
}

void TMainteForm::LeaveScreenPage()
{
    // The adjustment sequences stop as their Abort buttons stop them. The
    // field-emission workers keep running: they end with the source in a
    // defined state only when they run to their end or are quit on purpose.
    KyrBtn_AbortClick(this);
    KyrBtn_AbortASEMClick(this);
    if (MGSMonitorThread)
        MGSMonitorThread.StopAndJoin(kGasWorkerJoinMs);
}

void TMainteForm::FollowMGSMonitor()
{
    const bool shown = isVisible() && TabSheet_MGS && PageMainte->ActivePage() == TabSheet_MGS;
    if (shown && !MGSMonitorThread) {
        const bool gis = KyrBtn_SelectGIS && KyrBtn_SelectGIS->Down();
        MGSMonitorThread.Start(std::make_unique<TMGSMonitorThread>(TMGSThreadContext::Capture(gis), this, 60), this);
    } else if (!shown && MGSMonitorThread) {
        MGSMonitorThread.StopAndJoin(kGasWorkerJoinMs);
    }
}

void TMainteForm::LeaveAlignPage()
{
    for (TTimer* t : { Timer_ApPositionJog, Timer_SEMApPositionJog, Timer_AlignerJog, Timer_CLJog, Timer_OLCoarseJog,
             Timer_SEMFOVJog, Timer_SEMCLJog, Timer_OptAdjust, Timer_SEMOptAdjust, Timer_ArOptAdjust })
        if (t)
            t->setEnabled(false);
    ImageMarkStep = false;
}

bool TMainteForm::ShowsCameraPage() const
{
    const QWidget* page = PageMainte ? PageMainte->ActivePage() : nullptr;
    return page && (page == TabOptics || page == TabSheet_SEMOptics || page == TabStage);
}

void TMainteForm::RefreshCameraPage()
{
    if (ScreenManager && ShowsCameraPage())
        ScreenManager->CaptureCameraImageOfForm(this);
}

void TMainteForm::TerminateSemWorker()
{
    if (!TFEAccThread || !*TFEAccThread)
        return;
    if (!TFEAccThread->StopAndJoin(kTFEStopJoinMs))
        qCWarning(lcMainte) << "the SEM worker did not end in time; it ends on its own";
    TFEAccRunning = false;
    if (KyrBtn_TFEAccOn)
        KyrBtn_TFEAccOn->StopBlink();
}

void TMainteForm::ShowSemCondition()
{
    if (!ScreenManager || !ScreenManager->BeamCtrl)
        return;
    const bool aType = MainHasOption("ASEM");
    // 16 (no condition) and 10 show the first button, as on the main window.
    const int sem = ScreenManager->GetEbScanCtrl()->CurrentIndex;
    const int number = sem >= 11 && sem <= 15 ? sem - 9 : 1;
    if (TKyrBtn* b = SemButton(this, number, aType))
        b->setDown(true);
    ShowSemCondSelections();
}

void TMainteForm::ShowSemCondSelections()
{
    if (!FormSEMOpTable)
        return;
    for (int n = 1; n <= kSemButtons; ++n) {
        const TSEMCondSelect& s
            = FormSEMOpTable->SEMCondSelect[static_cast<size_t>(TFormSEMOpTable::kFirstCondition + n - 1)];
        if (auto* acc = ControlAs<TComboBox>(QStringLiteral("CbBox_AccSEM%1").arg(n).toLatin1().constData()))
            acc->setItemIndex(s.AccCode >= 0 && s.AccCode < acc->count() ? s.AccCode : -1);
        if (auto* ip = ControlAs<TComboBox>(QStringLiteral("CbBox_IPSEM%1").arg(n).toLatin1().constData()))
            ip->setItemIndex(s.IPCode >= 0 && s.IPCode < ip->count() ? s.IPCode : -1);
    }
}
