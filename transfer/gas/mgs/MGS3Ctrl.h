#pragma once
// The line control of the multi-gas panel: it opens and closes the lines of
// the five-line, four-valve multi-gas system for a selected gas with the
// timing the hardware needs (a pause between valve actions, an evacuation
// when the gas changes, a raised flow for a while after a change) and keeps
// the panel's line and valve assignment and its times in "KyrMGS.Ini".
// Everything runs on the GUI thread; the waits keep the message loop running.

#include <array>
#include <cstdint>

class TGasGunCtrl;
class TGasGunData;

struct TMGS3LineGas {
    uint8_t Assigned = 0;
    TGasGunData* Gas = nullptr;
    TGasGunCtrl* GasList = nullptr;
};

class TMGS3Ctrl
{
public:
    // Times at their built-in values, nothing selected, then LoadHeader.
    TMGS3Ctrl();

    void LoadHeader();
    bool SaveHeader();
    void LoadDegasTimes();
    // The five times from the panel's spin edits, the flow rate and the VG
    // wait from the fields.
    bool SaveDegasTimes();

    void SetGas(TGasGunData* gas);
    [[nodiscard]] uint8_t GetActiveLine() const { return ActiveLine; }
    // The gas of line 1..5; nullptr for any other line.
    [[nodiscard]] TGasGunData* GetLineGas(uint8_t line) const;
    void ClearLineGases();
    // Puts a gas on the record of line 1..5 (the panel's rebuild).
    void AssignLineGas(uint8_t line, TGasGunData* gas, TGasGunCtrl* list);

    void OpenGasValve();
    void CloseGasValve();
    // The 3 s pause since the last valve action of the gas's list, then the
    // rest of Seconds in 200 ms steps.
    void WaitValveTime(double seconds);

    void OpenLine();
    void CloseLine();
    void Evac();
    void InjectorEvac();
    void CloseAll();

    uint8_t ActiveLine = 0;
    uint8_t OpenedLine = 0;
    int32_t OpenedWValve = -1;
    TGasGunData* SelectedGas = nullptr;
    std::array<TMGS3LineGas, 8> LineGas {}; // records 1..8 at 0..7
    std::array<uint8_t, 4> ValveLine {};
    std::array<TGasGunData*, 4> ValveGas {};
    int32_t GIEvacTime = 10;
    int32_t EvacTime = 10;
    int32_t FlowTime1 = 10;
    double FlowRate = 0.0;
    int32_t DegasTime = 60;
    int32_t FlowTime2 = 60;
    int32_t VGWaitTime = 0;
};
