// The maintenance window's end: the close stops the multi-gas workers its
// gas pages started; the destruction leaves the gas hardware safe (valves
// closed, nozzles raised, multi-gas lines closed, counters saved).

#include <QLoggingCategory>

#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "stage/StageLimit.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/MGSCtrl.h"
#include "transfer/gas/mgs/MGSThreads.h"

Q_DECLARE_LOGGING_CATEGORY(lcMainte)

TMGSThreadHandle MGSDegasThread;
TMGSThreadHandle MGSEvacThread;
TMGSThreadHandle MGSMonitorThread;

void TMainteForm::FormCloseQuery(QObject*, bool& CanClose)
{
    CanClose = true;
    StopGasWorkers();
}

void TMainteForm::StopSourceWorkers()
{
    for (TMGSThreadHandle* worker : { TFEStartThread.get(), TFEShutDownThread.get(), TFEAccThread.get() }) {
        if (!worker || !*worker)
            continue;
        if (!worker->StopAndJoin(kTFEStopJoinMs))
            qCWarning(lcMainte) << "a field-emission source worker did not end within" << kTFEStopJoinMs << "ms";
    }
    TFEAccRunning = false;
}

void TMainteForm::StopGasWorkers()
{
    // The workers use the gas lists and the multi-gas state, which the
    // destruction releases: they are joined first. One that does not end
    // keeps those objects until the process ends.
    for (auto* worker : { &MGSDegasThread, &MGSEvacThread, &MGSMonitorThread }) {
        if (!*worker)
            continue;
        if (!worker->StopAndJoin(kGasWorkerJoinMs)) {
            qCWarning(lcMainte) << "a multi-gas worker is still running after" << kGasWorkerJoinMs
                                << "ms; the gas lists stay until the program ends";
            GasWorkersOutlived = true;
        }
    }
}

void TMainteForm::ShutdownGas()
{
    for (TGasGunCtrl* list : { DepoGasGun, EtchGasGun }) {
        if (!list)
            continue;
        for (int i = 0; i < list->Count(); ++i) {
            TGasGunData* gas = list->GetGas(i);
            if (gas->IsValveOpen())
                gas->SetValveOpen(false);
            if (gas->IsGunDown())
                gas->SetGunDown(false);
        }
    }
    if (GasSystem && (TransferOption(QStringLiteral("MGS")) || TransferOption(QStringLiteral("MGS2")))) {
        GasSystem->Stop();
        if (!GasWorkersOutlived) {
            GasSystem->MGSCtrl.reset();
            MGSCtrl = nullptr;
        }
    }
}

void TMainteForm::FormDestroy(QObject*)
{
    for (TTimer* t : { TimerMainte, Timer_GasGunMoniter, TimerSamp })
        if (t)
            t->setEnabled(false);
    // No worker runs on while the valves close and the gas state goes.
    StopGasWorkers();
    StopSourceWorkers();
    try {
        ShutdownGas();
    } catch (const Exception& e) {
        qCWarning(lcMainte) << "the gas system could not be left closed:" << e.Message();
    }
    if (GasWorkersOutlived) {
        // A worker still uses them: they are left to the process's end.
        (void)GasSystem.release();
        EtchGasGun = DepoGasGun = nullptr;
        MGSCtrl = nullptr;
    }
    HolderPicture.reset();
}
