// The transfer windows' operations that lower units call (declared in
// foundation/windows/TransferWindows.h).
#include "foundation/windows/TransferWindows.h"

#include <QString>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/PressAndClick.h"
#include "platform/vcl/PageControl.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/vacuum/FormVacuumAlert.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/wafer/SampleLoaderForm.h"

void ShowVacuumLog()
{
    if (FormVacuumLog)
        FormVacuumLog->show();
}

void ShowVacuumAlertOptions()
{
    if (!FormVacuumAlert)
        return;
    // The page is switched before the window is shown, so it comes up on the options tab.
    FormVacuumAlert->PageControl1->setActivePage(FormVacuumAlert->TabSheetOption);
    FormVacuumAlert->show();
}

// The result tells whether the log window exists, not whether the entry was written.
bool VacuumLogAddAlarm(const QString& item)
{
    if (!FormVacuumLog)
        return false;
    (void)FormVacuumLog->AddAlarm(item, QString());
    return true;
}

void ShowMgsGisCtrl(bool down)
{
    if (FormMGSCtrl && FormMGSCtrl->KyrBtn_SelectGIS)
        FormMGSCtrl->KyrBtn_SelectGIS->setDown(down);
}

// Goes through the button's Click, so the scan takes the same path as a press of that button.
void RunLoaderSlotScanHandler()
{
    if (FormSampleLoader)
        FormSampleLoader->BtnSlotScan->Click();
}

namespace
{
// Null without a loader window, which makes StartLoaderTransfer do nothing and
// LoaderTransferRunning answer false.
TKyrBtn* loaderTransferButton(bool load)
{
    if (!FormSampleLoader)
        return nullptr;
    return load ? FormSampleLoader->BtnLoad : FormSampleLoader->BtnUnload;
}
} // namespace

void StartLoaderTransfer(bool load)
{
    if (TKyrBtn* button = loaderTransferButton(load))
        PressAndClick(*button);
}

// The button's down state is the one sign of a running transfer that is looked at here.
bool LoaderTransferRunning(bool load)
{
    const TKyrBtn* button = loaderTransferButton(load);
    return button && button->Down();
}
