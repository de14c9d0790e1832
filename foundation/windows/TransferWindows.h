#pragma once
// Owned by the transfer windows (transfer/): the vacuum log window
// (transfer/FormVacuumLog), the multi-gas window (transfer/gas/FormMGSCtrl)
// and the sample loader window (transfer/wafer/SampleLoaderForm).
// Implemented beside them in transfer/TransferWindowsCalls.cpp.

class QString;

// The vacuum log window shown; nothing without the window.
void ShowVacuumLog();
// The vacuum alert window shown at its option page; nothing without the
// window.
void ShowVacuumAlertOptions();
// An alarm line added to the vacuum log; false without the window.
bool VacuumLogAddAlarm(const QString& item);

// The multi-gas window's "GIS Ctrl" button shows the mode the maintenance
// window switched; nothing without the window.
void ShowMgsGisCtrl(bool down);
// The sample loader's "Slot Scan" click handler, run without touching the
// button (it maps the cassette only while the button is down); nothing
// without the window.
void RunLoaderSlotScanHandler();
// The sample loader's "Load" (load) or "Unload" button put down and its
// click run: the robot sequence starts, and the button stays down until it
// ends. Running: that button is still down (false without the window).
void StartLoaderTransfer(bool load);
[[nodiscard]] bool LoaderTransferRunning(bool load);
