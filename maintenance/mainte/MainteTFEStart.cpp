// The maintenance window's field-emission source: the start sequences, the
// shutdown, their quit, and the grid of the source parameters. The workers
// share one link slot, so only one of them (a start, the shutdown or the
// acceleration) runs at a time.

#include <algorithm>

#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QLoggingCategory>
#include <QPointer>

#include "columns/tfe/TFEData.h"
#include "columns/tfe/TFEMonitorForm.h"
#include "columns/tfe/TFEThreads.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/gas/mgs/MGSThreads.h"

Q_LOGGING_CATEGORY(lcMainteTFEStart, "kyr.maintenance.tfestart")

namespace mainte_tfestart
{
enum StartMode { kQuick = 0, kNormal = 1, kInitial = 2 };
} // namespace mainte_tfestart

void TMainteForm::CreateTFEStartControls()
{
    GrBox_TFEStart = new TKyrGroupBox(this);
    GrBox_TFEStart->setObjectName(QStringLiteral("GrBox_TFEStart"));
    GrBox_TFEStart->setTitle(QStringLiteral("TFE Start"));
    GrBox_TFEStart->setGeometry(547, 340, 440, 76);
    RadioGroup_TFEStartMode = new TRadioGroup(GrBox_TFEStart);
    RadioGroup_TFEStartMode->setObjectName(QStringLiteral("RadioGroup_TFEStartMode"));
    RadioGroup_TFEStartMode->setGeometry(8, 16, 200, 36);
    RadioGroup_TFEStartMode->setColumns(3);
    RadioGroup_TFEStartMode->setItems({ QStringLiteral("Quick"), QStringLiteral("Normal"), QStringLiteral("Initial") });
    // The everyday start; the quick one is for a source that was just on,
    // the initial one for a new tip.
    RadioGroup_TFEStartMode->setItemIndex(mainte_tfestart::kNormal);
    const auto button = [this](const char* name, const char* caption, int left, void (TMainteForm::*click)(QObject*)) {
        auto* b = new TKyrBtn(GrBox_TFEStart);
        b->setObjectName(QLatin1String(name));
        b->setCaption(QLatin1String(caption));
        b->setGeometry(left, 16, 104, 36);
        b->OnClick = [this, click](QObject* sender) { (this->*click)(sender); };
        return b;
    };
    KyrBtn_TFEStart = button("KyrBtn_TFEStart", "Emission Start", 216, &TMainteForm::KyrBtn_TFEStartClick);
    KyrBtn_TFEStart->setGroupIndex(kTFEStartGroup);
    KyrBtn_TFEStart->setAllowAllUp(true);
    KyrBtn_TFEQuitSequence
        = button("KyrBtn_TFEQuitSequence", "Quit Sequence", 328, &TMainteForm::KyrBtn_TFEQuitSequenceClick);
    KyrLabel_TFEStatus = new TLabel(GrBox_TFEStart);
    KyrLabel_TFEStatus->setObjectName(QStringLiteral("KyrLabel_TFEStatus"));
    KyrLabel_TFEStatus->setGeometry(8, 54, 424, 18);
    KyrLabel_TFEStatus->setCaption(QString());
    TFEShutDownThread = std::make_unique<TMGSThreadHandle>();

    GrBox_TFESetting = new TKyrGroupBox(this);
    GrBox_TFESetting->setObjectName(QStringLiteral("GrBox_TFESetting"));
    GrBox_TFESetting->setTitle(QStringLiteral("TFE Setting"));
    // The grid stands below the group's title, which the window's 16-pixel
    // face (given to the window after its controls are made) makes taller
    // than the place left for it; the group grows down to hold it.
    const int titleBottom = std::max(24, QFontMetrics(GrBox_TFESetting->font()).height() + 2);
    GrBox_TFESetting->setGeometry(547, 604, 440, titleBottom + 80);
    StringGrid_TFESet = new TStringGrid(GrBox_TFESetting);
    StringGrid_TFESet->setObjectName(QStringLiteral("StringGrid_TFESet"));
    StringGrid_TFESet->setGeometry(8, titleBottom, 421, 78);
    StringGrid_TFESet->setColCount(5);
    StringGrid_TFESet->setRowCount(3);
    StringGrid_TFESet->setFixedCols(1);
    StringGrid_TFESet->setFixedRows(1);
    const char* titles[] = { "Acc V(kV)", "Fil  I(A)", "Sup V(kV)", "Ext V(kV)" };
    for (int c = 1; c <= 4; ++c)
        StringGrid_TFESet->setCells(c, 0, QLatin1String(titles[c - 1]));
    StringGrid_TFESet->setCells(0, 1, QStringLiteral("Default"));
    StringGrid_TFESet->setCells(0, 2, QStringLiteral("Target"));
}

void TMainteForm::ShowTFEData()
{
    if (!TFEData || !StringGrid_TFESet)
        return;
    const auto cell = [](double v) { return Format(QStringLiteral("%8.3f"), { v }); };
    // The maker gives no acceleration of its own. The suppressor is kept in
    // volts; its column, like the others, is in kilovolts.
    StringGrid_TFESet->setCells(1, 1, QString());
    StringGrid_TFESet->setCells(2, 1, cell(TFEData->MakerFilA));
    StringGrid_TFESet->setCells(3, 1, cell(TFEData->MakerSupV / 1000.0));
    StringGrid_TFESet->setCells(4, 1, cell(TFEData->MakerExtV));
    StringGrid_TFESet->setCells(1, 2, cell(TFEData->TargetAccV));
    StringGrid_TFESet->setCells(2, 2, cell(TFEData->TargetFilA));
    StringGrid_TFESet->setCells(3, 2, cell(TFEData->TargetSupV / 1000.0));
    StringGrid_TFESet->setCells(4, 2, cell(TFEData->TargetExtV));
}

bool TMainteForm::TFEShuttingDown() const
{
    return TFEShutDownThread && static_cast<bool>(*TFEShutDownThread);
}

void TMainteForm::KyrBtn_TFEStartClick(QObject*)
{
    if (KyrBtn_TFEStart->Down())
        startTFESequence();
    else
        stopTFEEmission();
}

bool TMainteForm::TFEEmitting() const
{
    if (TFEData && TFEData->Started)
        return true;
    try {
        return KyrCom && KyrCom->GetMSemEmiA() > kTFEEmittingUA;
    } catch (const Exception& e) {
        qCWarning(lcMainteTFEStart) << "the emission cannot be read:" << e.Message();
        return false;
    }
}

void TMainteForm::startTFESequence()
{
    if (TFEStarting())
        return;
    if (TFEShuttingDown() || !TFEData) {
        KyrBtn_TFEStart->setDown(false);
        if (TFEData)
            MessageDlg(QStringLiteral("Can not TFE Start ,(TFE Shutdown)"), TMsgDlgType::mtError, mbOK);
        else
            qCWarning(lcMainteTFEStart) << "no field-emission source data: the source is not started";
        return;
    }
    // Every start first takes the outputs to 0: a source that emits is only
    // ramped again when the operator says so.
    if (TFEEmitting()
        && MessageDlg(QLatin1String(kTFERestartQuestion), TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) {
        KyrBtn_TFEStart->setDown(false);
        return;
    }
    // The acceleration worker gives way: the workers share one link slot.
    if (KyrBtn_TFEAccOn->Down() || TFEAccRunning) {
        SwitchTFEAcceleration(false);
    }
    // The gun's server is told a start is coming before the sequence runs.
    if (KyrCom) {
        try {
            KyrCom->PrepareMSemTfeStart();
        } catch (const Exception& e) {
            KyrBtn_TFEStart->setDown(false);
            MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
            return;
        }
    }
    const TMGSThreadContext context = TTFEWorker::CaptureContext();
    std::unique_ptr<TThreadTFEStart> worker;
    switch (RadioGroup_TFEStartMode->ItemIndex()) {
    case mainte_tfestart::kQuick:
        worker = std::make_unique<TTFEQuickStart>(context, *TFEData, KyrLabel_TFEStatus);
        break;
    case mainte_tfestart::kInitial:
        worker = std::make_unique<TTFEInitialStart>(context, *TFEData, KyrLabel_TFEStatus);
        break;
    default:
        worker = std::make_unique<TTFENormalStart>(context, *TFEData, KyrLabel_TFEStatus);
        break;
    }
    TThreadTFEStart* raw = worker.get();
    worker->OnTerminate = [this, raw] { TFEStartEnded(raw->Finished); };
    try {
        TFEData->SetStarted(true);
        TFEData->SetStartRunning(true);
    } catch (const Exception& e) {
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    }
    KyrBtn_TFEAccOn->setEnabled(false);
    KyrBtn_TFEStart->StartBlink();
    TFEStartThread->Start(std::move(worker), this);
    if (FormTFEMonitor)
        FormTFEMonitor->StartMonitor(1000);
}

void TMainteForm::TFEStartEnded(bool finished)
{
    KyrBtn_TFEStart->StopBlink();
    if (TFEData) {
        try {
            TFEData->SetStartRunning(false);
        } catch (const Exception& e) {
            MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        }
    }
    if (FormTFEMonitor)
        FormTFEMonitor->StartMonitor(10000);
    if (finished) {
        KyrBtn_TFEAccOn->setEnabled(true);
        return;
    }
    if (TFEData) {
        try {
            TFEData->SetStarted(false);
        } catch (const Exception& e) {
            MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        }
    }
    KyrBtn_TFEStart->setDown(false);
}

void TMainteForm::stopTFEEmission()
{
    // A start under way is quit: its own end takes every output to 0.
    if (TFEStarting()) {
        KyrBtn_TFEQuitSequenceClick(KyrBtn_TFEQuitSequence);
        return;
    }
    if (TFEShuttingDown() || !TFEData)
        return;
    if (KyrBtn_TFEAccOn->Down() || TFEAccRunning) {
        SwitchTFEAcceleration(false);
    }
    if (KyrCom) {
        try {
            KyrCom->SetMSemAccV(0.0);
            KyrCom->SetMSemExtV(0.0);
            KyrCom->SetMSemSupV(0.0);
        } catch (const Exception& e) {
            MessageDlg(QStringLiteral("Emission Off Error: ") + e.Message(), TMsgDlgType::mtError, mbOK);
        }
    }
    try {
        TFEData->SetStarted(false);
    } catch (const Exception& e) {
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    }
    auto worker = std::make_unique<TTFEShutDown>(TTFEWorker::CaptureContext(), *TFEData, KyrLabel_TFEStatus);
    worker->OnTerminate = [this] {
        KyrBtn_TFEStart->StopBlink();
        if (FormTFEMonitor)
            FormTFEMonitor->StopMonitor();
    };
    KyrBtn_TFEStart->StartBlink();
    TFEShutDownThread->Start(std::move(worker), this);
    if (FormTFEMonitor)
        FormTFEMonitor->StartMonitor(1000);
}

void TMainteForm::KyrBtn_TFEQuitSequenceClick(QObject*)
{
    if (TFEStarting()) {
        // The start zeroes its outputs and says so; its end runs here as if
        // it had ended by itself.
        auto* start = static_cast<TThreadTFEStart*>(TFEStartThread->get());
        start->Terminate();
        const bool ended = start->wait(QDeadlineTimer(kTFEStopJoinMs));
        const bool finished = ended && start->Finished;
        if (!TFEStartThread->StopAndJoin(kTFEStopJoinMs))
            qCWarning(lcMainteTFEStart) << "the source start did not stop in time";
        TFEStartEnded(finished);
        return;
    }
    if (!TFEShuttingDown())
        return;
    if (!TFEShutDownThread->StopAndJoin(kTFEStopJoinMs))
        qCWarning(lcMainteTFEStart) << "the shutdown did not stop in time";
    KyrBtn_TFEStart->StopBlink();
    if (KyrCom) {
        try {
            KyrCom->SetMSemFilA(0.0);
        } catch (const Exception& e) {
            MessageDlg(QStringLiteral("Emission Off Error: ") + e.Message(), TMsgDlgType::mtError, mbOK);
        }
    }
    // After the texts the stopped worker still has on their way.
    QMetaObject::invokeMethod(
        this,
        [label = QPointer<TLabel>(KyrLabel_TFEStatus)] {
            if (label)
                label->setCaption(QStringLiteral("Quit Shutdown Sequence."));
        },
        Qt::QueuedConnection);
}
