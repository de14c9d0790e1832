#pragma once
// The gas lists of the etching and deposition guns and the multi-gas state.
// The maintenance window starts the gas service that owns them and shows
// them; the others reach them here (maintenance/mainte/MainteCalls.cpp).
// Each is nullptr without the window or without the gas option.

class TGasGunCtrl;
class TMGSCtrl;

namespace gasguns
{

[[nodiscard]] TGasGunCtrl* Etch();
[[nodiscard]] TGasGunCtrl* Depo();
[[nodiscard]] TMGSCtrl* MGSControl();

} // namespace gasguns
