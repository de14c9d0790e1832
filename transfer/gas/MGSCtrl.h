#pragma once
// The multi-gas system's state: which line is active, which gas of the two
// gas lists sits on which line, which line each four-channel valve serves,
// and how often the nozzle and the four valves have been operated. It opens
// and closes the active line with the gas behind it and keeps its state in
// "KyrMGS.Ini" in the common data location.

#include <array>
#include <cstdint>

#include <QString>

class TGasGunCtrl;
class TGasGunData;
struct TMGSMainteState;

struct TMGSLineGas {
    bool Assigned = false;
    TGasGunData* Gas = nullptr;
    TGasGunCtrl* GasList = nullptr;
};

class TMGSCtrl
{
public:
    // LoadHeader, DetectActiveLine (the stored line counts only when no line
    // is open on the hardware), LoadCounters. `mainte` holds what the
    // maintenance window shows of this state.
    explicit TMGSCtrl(TMGSMainteState& mainte);

    [[nodiscard]] uint8_t GetActiveLine() const { return ActiveLine; }
    void SetActiveLine(uint8_t line) { ActiveLine = line; }
    void ClearActiveLine() { ActiveLine = 0; }
    // The gas of line 1..5; nullptr for any other line.
    [[nodiscard]] TGasGunData* GetLineGas(int line) const;
    void ClearLineGases();
    // Puts a gas on the record of line 1..6.
    void AssignLineGas(int line, TGasGunData* gas, TGasGunCtrl* list);
    uint8_t DetectActiveLine();
    // The first line (1..5) the system reports open, 0 for none; the active
    // line stays as it is.
    [[nodiscard]] uint8_t GetOpenLine() const;

    // Open the active line (1..5) with its gas. A line without a gas is
    // refused with a message; false then (and for lines 0 and 6, which have
    // nothing to open).
    bool OpenLine();
    void CloseLine();
    void CloseAllLines();
    void OpenLineGasValve();
    void CloseLineGasValve();

    void LoadHeader();
    bool SaveHeader();
    void LoadDegasParams();
    bool SaveDegasParams();
    void LoadCounters();
    bool SaveCounters();
    void SetNozzleCounter(int32_t count);
    void SetValveCounter1(int32_t count) { setValveCounter(1, count); }
    void SetValveCounter2(int32_t count) { setValveCounter(2, count); }
    void SetValveCounter3(int32_t count) { setValveCounter(3, count); }
    void SetValveCounter4(int32_t count) { setValveCounter(4, count); }
    // Valve 1..4.
    void setValveCounter(int valve, int32_t count);

    [[nodiscard]] static QString FilePath();

    uint8_t ActiveLine = 0;
    std::array<TMGSLineGas, 6> LineGas {}; // lines 1..6 at 0..5
    std::array<uint8_t, 4> ValveLine {};
    int32_t NozzleCount = 0;
    std::array<int32_t, 4> ValveCount {};

private:
    void pacedMainGasValve(bool open);
    TMGSMainteState& mainte_;
};
