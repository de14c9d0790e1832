#pragma once
// The "Spot Beam" toggle of the SEM adjust windows: the SEM's spot mode, the
// spot of the window the active screen shows (at the scan centre), and the
// "Probe Set" button that only a spot can serve.

class QWidget;

void SwitchSemSpot(bool on, QWidget* probeSet);
