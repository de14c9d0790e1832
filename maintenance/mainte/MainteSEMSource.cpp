// The maintenance window's SEM source buttons: the A-type column's EHT and
// the field-emission source's acceleration.

#include <QLoggingCategory>

#include "columns/sem/JSEMData.h"
#include "columns/sem/SEMData.h"
#include "columns/tfe/TFEData.h"
#include "columns/tfe/TFEMonitorForm.h"
#include "columns/tfe/TFEThreads.h"
#include "columns/asem/ZSEMData.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/semcond/SemColumns.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/mgs/MGSThreads.h"

// Switches the SEM sources from toggle buttons. The field-emission acceleration runs in a worker
// thread held by TFEAccThread, while EHT and emission are sequences of the A-type column's own
// object, followed through SequenceState. CreateSEMSourceControls has to come first, since it
// makes the buttons and thread handles the acceleration methods use; CreateTFEData then supplies
// the target values where the options call for them. A button's down state carries the request and
// blinking marks a start under way, so the code sets the button again when a sequence does not
// take the request.
Q_LOGGING_CATEGORY(lcMainteSemSource, "kyr.maintenance.semsource")

void TMainteForm::CreateSEMSourceControls()
{
    KyrGroupBox_SEMSource = new TKyrGroupBox(this);
    KyrGroupBox_SEMSource->setObjectName(QStringLiteral("KyrGroupBox_SEMSource"));
    KyrGroupBox_SEMSource->setTitle(QStringLiteral("SEM Source"));
    KyrGroupBox_SEMSource->setGeometry(769, 8, 232, 100);
    KyrBtn_EHTOn = new TKyrBtn(KyrGroupBox_SEMSource);
    KyrBtn_EHTOn->setObjectName(QStringLiteral("KyrBtn_EHTOn"));
    KyrBtn_EHTOn->setCaption(QStringLiteral("EHT ON"));
    KyrBtn_EHTOn->setGeometry(12, 24, 100, 36);
    KyrBtn_EHTOn->setGroupIndex(kEHTOnGroup);
    // The button is alone in its group. Allowing all up lets a second click release it, which is
    // how the handler gets the request to switch off.
    KyrBtn_EHTOn->setAllowAllUp(true);
    KyrBtn_EHTOn->OnClick = [this](QObject* sender) { KyrBtn_EHTOnClick(sender); };
    KyrBtn_TFEAccOn = new TKyrBtn(KyrGroupBox_SEMSource);
    KyrBtn_TFEAccOn->setObjectName(QStringLiteral("KyrBtn_TFEAccOn"));
    KyrBtn_TFEAccOn->setCaption(QStringLiteral("Acc ON"));
    KyrBtn_TFEAccOn->setGeometry(120, 24, 100, 36);
    KyrBtn_TFEAccOn->setGroupIndex(kTFEAccOnGroup);
    KyrBtn_TFEAccOn->setAllowAllUp(true);
    KyrBtn_TFEAccOn->OnClick = [this](QObject* sender) { KyrBtn_TFEAccOnClick(sender); };
    KyrLabel_TFEAccStatus = new TLabel(KyrGroupBox_SEMSource);
    KyrLabel_TFEAccStatus->setObjectName(QStringLiteral("KyrLabel_TFEAccStatus"));
    KyrLabel_TFEAccStatus->setGeometry(12, 68, 208, 20);
    KyrLabel_TFEAccStatus->setCaption(QString());
    // Both handles exist from here on without a worker, so they can be tested or stopped before
    // the first start.
    TFEAccThread = std::make_unique<TMGSThreadHandle>();
    TFEStartThread = std::make_unique<TMGSThreadHandle>();
}

void TMainteForm::CreateTFEData()
{
    // When this returns early TFEData stays null, and SwitchTFEAcceleration then takes a J-type
    // column's own values or refuses to start.
    if (!TransferOption(QStringLiteral("Monitoring SEM")) || TransferOption(QStringLiteral("ASEM")) || !KyrSysInfo)
        return;
    CreateForm(FormTFEMonitor);
    TFEData = std::make_unique<TTFEData>(KyrSysInfo->GetHomePath());
    try {
        TFEData->Load();
    } catch (const Exception& e) {
        // A refused file leaves the defaults in use; the message names the
        // file and the key.
        qCWarning(lcMainteSemSource) << "the field-emission source data cannot be read:" << e.Message();
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    }
    ShowTFEData();
}

bool TMainteForm::TFEStarting() const
{
    return TFEStartThread && static_cast<bool>(*TFEStartThread);
}

void TMainteForm::KyrBtn_TFEAccOnClick(QObject*)
{
    SwitchTFEAcceleration(KyrBtn_TFEAccOn->Down());
}

bool TMainteForm::TFEAccelerationAsked() const
{
    return KyrBtn_TFEAccOn->Down();
}

void TMainteForm::MarkTFEAccelerationAsked(bool on)
{
    // Changes the button only; unlike SwitchTFEAcceleration it starts and stops no worker.
    KyrBtn_TFEAccOn->setDown(on);
}

void TMainteForm::SwitchTFEAcceleration(bool on)
{
    // A click has already set this state. Any other caller needs it so that the button agrees with
    // the request.
    KyrBtn_TFEAccOn->setDown(on);
    // Switching off is handled before the tests for a starting or closing source, so neither of
    // them can refuse it.
    if (!on) {
        stopTFEAcceleration();
        return;
    }
    if (TFEStarting()) {
        MessageDlg(QStringLiteral("Can not Acc On ,(TFE Starting)"), TMsgDlgType::mtError, mbOK);
        KyrBtn_TFEAccOn->setDown(false);
        return;
    }
    // The workers share one link slot.
    if (TFEShuttingDown()) {
        MessageDlg(QStringLiteral("Can not Acc On ,(TFE Shutdown)"), TMsgDlgType::mtError, mbOK);
        KyrBtn_TFEAccOn->setDown(false);
        return;
    }
    double acc = 0.0;
    double cl1 = 0.0;
    // Loaded source data takes precedence over the J-type column's values, even when both are
    // present.
    if (TFEData) {
        acc = TFEData->TargetAccV;
        cl1 = TFEData->TargetCL1;
    } else if (TJSEMData* j = semcolumns::JSemData()) {
        // A J-type column without the source data runs to its own values.
        acc = j->GetAcc();
        cl1 = j->CL1;
    } else {
        qCWarning(lcMainteSemSource) << "no field-emission source data: the acceleration is not started";
        KyrBtn_TFEAccOn->setDown(false);
        return;
    }
    startTFEAcceleration(acc, cl1);
}

void TMainteForm::startTFEAcceleration(double accV, double cl1)
{
    if (!KyrCom)
        return;
    // A run under way gives way to the new one.
    TFEAccThread->StopAndJoin(kTFEStopJoinMs);
    bool jType = false;
    try {
        // Type 1 is the J type. Its CL1 power has to be on before the worker starts, because that
        // worker drives CL1 as well as the acceleration; for other types cl1 goes unused.
        jType = KyrCom->GetSemType() == 1;
        if (jType && !KyrCom->IsJSemCL1PowerOn())
            KyrCom->SetJSemCL1Power(true);
    } catch (const Exception& e) {
        qCWarning(lcMainteSemSource) << "the acceleration is not started:" << e.Message();
        KyrBtn_TFEAccOn->setDown(false);
        return;
    }
    const TMGSThreadContext context = TTFEWorker::CaptureContext();
    std::unique_ptr<TMGSThread> worker;
    if (jType)
        worker = std::make_unique<TThreadTFEAccAndCLOn>(context, KyrLabel_TFEAccStatus, accV, cl1);
    else
        worker = std::make_unique<TThreadTFEAccOn>(context, KyrLabel_TFEAccStatus, accV);
    // Has to be set before Start, which takes the worker over and leaves this pointer empty. The
    // callback ends the blinking but leaves the button down, since the acceleration is still asked
    // for.
    worker->OnTerminate = [this] {
        TFEAccRunning = false;
        KyrBtn_TFEAccOn->StopBlink();
    };
    // Flag and blinking are set before the thread starts. In the other order a worker ending at
    // once could clear them first and leave the button blinking with nothing running.
    TFEAccRunning = true;
    KyrBtn_TFEAccOn->StartBlink();
    TFEAccThread->Start(std::move(worker), this);
}

void TMainteForm::stopTFEAcceleration()
{
    // The worker is ended before anything is set to zero, so that it does not raise the
    // acceleration again behind the switch-off. A timeout is only logged and the switch-off goes
    // on.
    if (!TFEAccThread->StopAndJoin(kTFEStopJoinMs))
        qCWarning(lcMainteSemSource) << "the acceleration worker did not stop in time";
    TFEAccRunning = false;
    KyrBtn_TFEAccOn->StopBlink();
    if (!KyrCom)
        return;
    try {
        if (TSEMData* m = semcolumns::MonitoringSemData()) {
            m->SetAcc(0.0);
        } else {
            KyrCom->SetMSemAccV(0.0);
            KyrCom->SetMSemScanModeCLAlign();
            KyrCom->SetMSemScanModeNormal();
        }
        // CL1 power and the valve are switched off after either branch, whatever the column type.
        KyrCom->SetJSemCL1Power(false);
        KyrCom->OpenSEFEValve(false);
    } catch (const Exception& e) {
        qCWarning(lcMainteSemSource) << "the acceleration is not all switched off:" << e.Message();
        MessageDlg(QStringLiteral("Acc Off Error: ") + e.Message(), TMsgDlgType::mtError, mbOK);
    }
}

namespace
{
// Both ends count as inside. SequenceState is numbered in blocks: 10 to 14 for an EHT start, 20 to
// 24 for an EHT stop, 30 to 36 for an emission start and 40 to 44 for an emission stop.
bool inRange(int state, int first, int last)
{
    return state >= first && state <= last;
}
} // namespace

void TMainteForm::KyrBtn_EHTOnClick(QObject*)
{
    SwitchEHT(KyrBtn_EHTOn->Down());
}

void TMainteForm::SwitchEHT(bool on)
{
    KyrBtn_EHTOn->setDown(on);
    TZSEMData* z = semcolumns::ZSemData();
    if (!z) {
        qCWarning(lcMainteSemSource) << "no A-type column: the EHT is not switched";
        KyrBtn_EHTOn->setDown(false);
        return;
    }
    if (z->SequenceRunning()) {
        // A running sequence takes no other request; the button shows where
        // the running one leads: on during an EHT start, off during a stop,
        // as it stands during an emission sequence.
        const int s = z->SequenceState;
        // State 12 gives down and state 22 gives up, whatever EHTOn says. State 33 shows EHTOn, or
        // up when there is no CANCom.
        const bool on = inRange(s, 10, 14) || (!inRange(s, 20, 24) && CANCom && CANCom->EHTOn);
        KyrBtn_EHTOn->setDown(on);
        return;
    }
    if (!on) {
        z->StopEHT();
        return;
    }
    z->StartEHT();
    // Whether the start was accepted is read from the sequence: if none runs right after the call,
    // the button goes back up.
    if (z->SequenceRunning())
        KyrBtn_EHTOn->StartBlink();
    else
        KyrBtn_EHTOn->setDown(false);
}

void TMainteForm::KyrBtn_ASEMGunStartClick(QObject*)
{
    constexpr int kGunStartFirst = 30;
    constexpr int kGunStartLast = 36;
    TKyrBtn* b = KyrBtn_ASEMGunStart;
    TZSEMData* z = semcolumns::ZSemData();
    if (!z) {
        qCWarning(lcMainteSemSource) << "no A-type column: the emission is not switched";
        b->setDown(false);
        return;
    }
    const int s = z->SequenceState;
    // The click has already toggled the button, so down means a request to start and up a request
    // to stop or abort.
    if (b->Down()) {
        if (z->SequenceRunning()) {
            // Another sequence runs: the press does nothing; a start already
            // under way keeps the button down.
            b->setDown(inRange(s, kGunStartFirst, kGunStartLast));
            return;
        }
        z->StartEmission();
        // Caption and blinking change only once the sequence really runs; otherwise the button is
        // released and keeps its caption.
        if (z->SequenceRunning()) {
            b->setCaption(QStringLiteral("Emission Stop"));
            b->StartBlink();
        } else
            b->setDown(false);
        return;
    }
    // Releasing the button during states 30 to 36 asks for an abort. In another sequence the
    // button is only set to match: up in state 42, and in state 12 down only if the extractor is
    // on.
    if (inRange(s, kGunStartFirst, kGunStartLast)) {
        if (MessageDlg(QStringLiteral("Abort Gun Startup Sequence O.K ?"), TMsgDlgType::mtConfirmation, mbOKCancel)
            != mrOk) {
            // The click had already raised the button, so Cancel puts it down again and the
            // startup goes on.
            b->setDown(true);
            return;
        }
        if (b->Blinking())
            b->StopBlink();
        // The aborted startup's state is cleared first, so StopEmission below does not find it
        // still recorded.
        z->SequenceState = 0;
    } else if (z->SequenceRunning()) {
        // An emission stop or an EHT sequence runs: the release does nothing.
        b->setDown(!inRange(s, 40, 44) && CANCom && CANCom->ExtractorOn);
        return;
    }
    // Reached after a confirmed abort or when no sequence was running.
    z->StopEmission();
}
