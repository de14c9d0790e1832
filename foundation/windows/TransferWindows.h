#pragma once
// Owned by the transfer windows (transfer/): the vacuum log window
// (transfer/FormVacuumLog). Implemented beside it in
// transfer/TransferWindowsCalls.cpp.

class QString;

// The vacuum log window shown; nothing without the window.
void ShowVacuumLog();
// An alarm line added to the vacuum log; false without the window.
bool VacuumLogAddAlarm(const QString& item);
