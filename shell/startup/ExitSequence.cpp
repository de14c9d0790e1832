/*
 * Winds the program down through its global form pointers, skipping those that are null, so forms
 * that were never made do no harm. FreeForms has to stay last, because the stopping steps call
 * into the forms.
 */
#include "shell/startup/ExitSequence.h"

#include <QApplication>
#include <QWidget>

#include "columns/can/ACanLink.h"
#include "linkage/cad/ExtSession.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/vcl/Forms.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/robot/RobotLoaderForm.h"

void StopAndJoinWorkers()
{
    if (FormMGSCtrl)
        FormMGSCtrl->StopWorkers();
    if (MainteForm) {
        MainteForm->StopGasWorkers();
        MainteForm->StopSourceWorkers();
    }
    if (RobotLoaderControl)
        RobotLoaderControl->StopSequenceThreads();
    // Scan controls are found by searching the children of each top-level window.
    for (QWidget* top : QApplication::topLevelWidgets())
        for (TAxScanForm* scan : top->findChildren<TAxScanForm*>())
            scan->StopScanning();
    if (FormExtSession) {
        FormExtSession->DisconnectTarget();
        FormExtSession->CloseServer();
    }
}

void EndRun()
{
    StopAndJoinWorkers();
    CloseACanLink();
    FreeForms();
}
