// Steps of the automatic sequence that hand work to other windows and wait
// for it: stopping the ion scan of screen 1, the processing of the point in
// the process view (its start button pressed, then polled until the view
// releases it) and the wafer alignment of the linkage window (its fine
// start button pressed; the alignment runs inside the press and leaves its
// outcome with the alignment sequence). Every wait is bounded: a scan that
// does not stop, a processing that never ends and an alignment that did not
// complete each end the run with an Error line.
#include <cmath>

#include <QDir>
#include <QFileInfo>
#include <QString>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/sequence/AutoProcStepSupport.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcParam.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/windows/AppNumbers.h"
#include "foundation/windows/ScreenTools.h"
#include "foundation/windows/SideStrip.h"
#include "stage/StageZSettings.h"

namespace autoprocstepsprocess
{
// Screen 1 is the main window's screen, where the sequence works.
constexpr int kScreen = 1;
// Polls of a stopping scan, 0.1 s apart: "Stop Scan Failure" is logged at
// every poll from 10 s on, and the run ends at 30 s.
constexpr int kStopScanWarnPolls = 100;
constexpr int kStopScanPolls = 300;

void releaseFlushLock()
{
    if (TActiveIonCtrlX* ion = TFactoryForm::IonColumnControl())
        (void)ion->LockAutoFlush(true);
}

bool hasDriftMark()
{
    return FormDriftCorrect && FormDriftCorrect->FRefExists;
}

void resetBeamShiftAndPanning()
{
    if (ScreenManager) {
        ScreenManager->ResetBeamShift();
        ScreenManager->ResetSemPanning();
    }
}
} // namespace autoprocstepsprocess

// ---------------------------------------------------------------- stopping the scan

bool TAutoProcSequence::waitScanStopped(const char* step)
{
    using namespace autoprocstepsprocess;
    if (!ScreenManager)
        return true;
    for (int poll = 0; ScreenManager->IsScanning(kScreen) && !AbortFlag; ++poll) {
        if (poll >= kStopScanPolls) {
            // A scan that keeps running would expose the point while the
            // stage and the beam are changed under it.
            WriteLog(kError, QLatin1String(step) + QStringLiteral(": Scan not stopped in 30 s"));
            Abort();
            return false;
        }
        if (poll >= kStopScanWarnPolls)
            WriteLog(kError, QStringLiteral("Stop Scan Failure"));
        Wait(0.1);
    }
    return true;
}

void TAutoProcSequence::stopEye()
{
    using autoprocstepsprocess::kScreen;
    if (!ScreenManager)
        return;
    ScreenManager->SetEyeDown(kScreen, false);
    ScreenManager->ClickEye(kScreen);
}

int32_t TAutoProcSequence::StepStopScan()
{
    using namespace autoprocstepsprocess;
    if (ScreenManager && ScreenManager->IsEyeDown(kScreen)) {
        stopEye();
        Wait(0.5);
        WriteLog(kAction, QStringLiteral("Stop Scan"));
        if (GetDebugMode() >= 10)
            return 1;
        if (!waitScanStopped("StepStopScan")) {
            releaseFlushLock();
            return 0;
        }
    }
    releaseFlushLock();
    return 1;
}

int32_t TAutoProcSequence::StepStopScanAndWait()
{
    using namespace autoprocstepsprocess;
    Wait(0.5);
    stopEye();
    Wait(0.5);
    WriteLog(kAction, QStringLiteral("Stop Scan"));
    if (GetDebugMode() >= 10)
        return 1;
    const bool stopped = waitScanStopped("StepStopScanAndWait");
    if (stopped)
        Wait(0.5);
    releaseFlushLock();
    return stopped ? 1 : 0;
}

// ---------------------------------------------------------------- processing

int32_t TAutoProcSequence::StepCheckEnabledProcData()
{
    const TKYRProc* areas = FactoryForm && FactoryForm->ProcArea ? FactoryForm->ProcArea->KYRProc() : nullptr;
    int enabled = 0;
    for (int i = 0; areas && i < areas->Count(); ++i)
        if (const TKYRProcData* area = areas->GetItem(i); area && area->Status() != procstatus::Disable)
            ++enabled;
    if (enabled > 0)
        return 1;
    Abort();
    WriteLog(kStatus, QStringLiteral("Enabled Process Data is Nothing"));
    return 0;
}

void TAutoProcSequence::startPointImages()
{
    if (!FormMSEMImage || !autoprocsequence::pointReady(Owner))
        return;
    // The run folder (lot and slot) lies in the window's own folder; each
    // point records beside it with its number appended. The window's folder
    // is the one before the last point's number was appended.
    const QString current = FormMSEMImage->Param.ImagePath;
    if (MsemRunFolder.isEmpty() || !current.startsWith(MsemRunFolder + QLatin1Char('_')))
        MsemBaseFolder = current;
    MsemRunFolder = Owner->MakeMsemFolder(MsemBaseFolder);
    FormMSEMImage->Param.ImagePath = MsemRunFolder;
    FormMSEMImage->StartPointImages(Owner->TableAutoProcData->RecNo());
}

int32_t TAutoProcSequence::StepStartSampleProcessing()
{
    if (GetDebugMode() >= 12)
        return 1;
    WriteLog(kAction, QStringLiteral("Start Sample Processing"));
    if (!FactoryForm) {
        WriteLog(kError, QStringLiteral("StepStartSampleProcessing: Process View is not available"));
        Abort();
        return 0;
    }
    const bool mark = autoprocstepsprocess::hasDriftMark();
    FactoryForm->ShowRefArea(mark);
    if (mark && FactoryForm->CkBox_Drift)
        FactoryForm->CkBox_Drift->setChecked(true);
    // A processing still running is stopped before this point's starts.
    if (FactoryForm->SPB_Start->Down()) {
        FactoryForm->SPB_Start->setDown(false);
        FactoryForm->SPB_Start->Click();
    }
    startPointImages();
    FactoryForm->FGunOnTime = Owner->AutoProcPara && Owner->AutoProcPara->GetOnTimeCtrl();
    (void)autoprocsequence::press(FactoryForm->SPB_Start, true);
    ProcessingStart = GetTickCount();
    ProcessingSeen = FactoryForm->ProcessingProgress();
    return 1;
}

int32_t TAutoProcSequence::StepWaitSampleProcessing()
{
    if (FactoryForm && FactoryForm->SPB_Start->Down()) {
        // However long the processing takes, it is waited for while it
        // advances; only a processing that stood still for the bound is
        // stopped, as the operator would, through the view's start button.
        const TProcessingProgress now = FactoryForm->ProcessingProgress();
        if (ProcessingStart < 0 || !(now == ProcessingSeen)) {
            ProcessingStart = GetTickCount();
            ProcessingSeen = now;
            return 0;
        }
        if (GetTickCount() - ProcessingStart <= kProcessingStallMs)
            return 0;
        ProcessingStart = -1;
        WriteLog(kError,
            QStringLiteral("StepWaitSampleProcessing: No progress in 10 min"));
        FactoryForm->SPB_Start->setDown(false);
        FactoryForm->SPB_Start->Click();
        Abort();
        return 0;
    }
    ProcessingStart = -1;
    if (autoprocstepsprocess::hasDriftMark() && FactoryForm) {
        // The image Y axis points the other way from the stage's.
        const double dX = FactoryForm->GetDriftOffsetX();
        const double dY = -FactoryForm->GetDriftOffsetY();
        TotalAdjustX += dX;
        TotalAdjustY += dY;
        Owner->RecordProcResult();
        WriteLog(kAction,
            QStringLiteral("Current Adjust Value XY = ") + Format(QStringLiteral("(%8.3f,%8.3f)"), { dX, dY }));
        WriteLog(kAction,
            QStringLiteral("Total   Adjust Value XY = ")
                + Format(QStringLiteral("(%8.3f,%8.3f)"), { TotalAdjustX, TotalAdjustY }));
    }
    Owner->SaveThickCtrlResult();
    return 1;
}

// ---------------------------------------------------------------- wafer alignment

void TAutoProcSequence::alignTarget(double& z, double& t) const
{
    z = stagezsettings::BaseHeightInUse().value_or(autoprocsequence::recipeValue(Owner, "RefPosiZ"));
    z *= 1000.0;
    t = Tilt * 1000.0;
}

void TAutoProcSequence::moveAlignTilt(double z, double t)
{
    WriteLog(kAction, QStringLiteral("Move Align Tilt Angle = ") + Format(QStringLiteral("%8.3f"), { t / 1000.0 }));
    if (KyrCom) {
        KyrCom->MoveStageAxis(2, static_cast<float>(z));
        KyrCom->MoveStageAxis(3, static_cast<float>(t));
        StageWaitStart = GetTickCount();
    }
    autoprocstepsprocess::resetBeamShiftAndPanning();
}

int32_t TAutoProcSequence::StepMoveAlignTiltAngle()
{
    double z = 0.0;
    double t = 0.0;
    alignTarget(z, t);
    StageResentMoves = 0;
    moveAlignTilt(z, t);
    Owner->SetScanRotation(0.0);
    return 1;
}

int32_t TAutoProcSequence::StepWaitAlignTiltAngle()
{
    if (!KyrCom)
        return 1;
    double z = 0.0;
    double t = 0.0;
    alignTarget(z, t);
    if (std::fabs(KyrCom->GetStageAxisPosition(2) - z) <= 1.0 && std::fabs(KyrCom->GetStageAxisPosition(3) - t) <= 1.0) {
        WriteLog(kStatus, QStringLiteral("Completed Moving to Align Tilt Angle"));
        KyrCom->SetOpticsSelect(0);
        if (FactoryForm)
            FactoryForm->ResetDriftOffset();
        autoprocstepsprocess::resetBeamShiftAndPanning();
        ApplyPointBrightness();
        StageWaitStart = -1;
        StageResentMoves = 0;
        return 1;
    }
    if (waitStageRest("StepWaitAlignTiltAngle") <= 0)
        return 0;
    if (StageResentMoves >= kMaxResentMoves)
        return stageGivesUp("StepWaitAlignTiltAngle",
            QStringLiteral("Stage not at Align Tilt Angle after %1 Retries").arg(kMaxResentMoves));
    ++StageResentMoves;
    moveAlignTilt(z, t);
    Wait(1.0);
    return 0;
}

int32_t TAutoProcSequence::StepPresetWaferAlignment()
{
    WriteLog(kAction, QStringLiteral("Preset Wafer Alignment Environment"));
    const bool ebDown = MainEbSelected();
    if (!ebDown && autoprocsequence::flag(Owner, "ChgAlignCondEnabled")) {
        WriteLog(kAction, QStringLiteral("Set Beam Condition for Alignment."));
        if (TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr) {
            const int index = autoprocsequence::conditionIndex(*ion, autoprocsequence::recipeText(Owner, "AlignCond"));
            if (index != 16)
                (void)ion->SelectCondition(static_cast<uint8_t>(index));
        }
    }
    return setScanSpeed(QStringLiteral("Change Scan Speed for Alignment"),
        static_cast<int>(std::lround(autoprocsequence::recipeValue(Owner, "AlignScanSpeed"))), false);
}

int32_t TAutoProcSequence::StepStartWaferAlignment()
{
    WriteLog(kAction, QStringLiteral("Start Wafer Alignment"));
    // The side panel lets the linkage window go, so that the main window can show it.
    if (const TScreenTools* side = SideStripTools(); side && side->AppIndex == appsel::kLinkage)
        (void)ShowSideLargeView(true);
    ShowMainApp(TMainApp::Linkage);
    if (!FormLinkageApp) {
        WriteLog(kError, QStringLiteral("StepStartWaferAlignment: Wafer Map is not available"));
        Abort();
        return 0;
    }
    TFormLinkageApp& app = *FormLinkageApp;
    WriteLog(kAction, QStringLiteral("Change Active Page to Linakge Form"));
    app.PageCtrlLinkageApp->setActivePage(app.SheetFineAlign);
    app.PageCtrlLinkageAppChange(app.PageCtrlLinkageApp);
    (void)autoprocsequence::press(app.BtnFineAuto, true);

    WriteLog(kAction, QStringLiteral("Loading Wafer Information"));
    Table* info = FormWaferInfo ? FormWaferInfo->TableWaferInfo.get() : nullptr;
    const int id = static_cast<int>(std::lround(autoprocsequence::recipeValue(Owner, "WaferInfoID")));
    if (!info || !info->Active() || !info->Locate(QStringLiteral("WaferInfoID"), id)) {
        // Aligning with the information last loaded would map every point
        // of this wafer through another wafer's geometry.
        const QString text = QStringLiteral("Cannot Find Wafer Info.ID.");
        WriteLog(kError, text);
        Abort();
        if (!skipError())
            (void)MessageBox(text, QStringLiteral("ERROR"), MB_OK | MB_ICONERROR);
        return 0;
    }
    FormWaferInfo->LoadWaferInfo();

    WriteLog(kAction, QStringLiteral("Start Wafer Alignment"));
    AlignRunsBefore = app.AlignSeq ? app.AlignSeq->FinishedRuns() : 0;
    (void)autoprocsequence::press(app.BtnFineStartAuto, true);
    return 1;
}

int32_t TAutoProcSequence::StepWaitWaferAlignment()
{
    if (FormLinkageApp && FormLinkageApp->BtnFineStartAuto->Down())
        return 0;
    ShowMainApp(TMainApp::ProcessView);
    // The alignment releases its button however it ended: only a run that
    // ended since the press, and completed, has put the wafer on the stage map.
    const TAlignSequence* align = FormLinkageApp ? FormLinkageApp->AlignSeq.get() : nullptr;
    const bool completed = align && align->FinishedRuns() != AlignRunsBefore
        && align->LastResult().Outcome == TAlignOutcome::Completed;
    if (completed)
        return 1;
    WriteLog(kError, QStringLiteral("Wafer Alignment Failure"));
    Abort();
    return 0;
}
