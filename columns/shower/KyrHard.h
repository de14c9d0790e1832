#pragma once
// The charge neutraliser's set-points: the one object through which the
// program sets and reads the electron shower. It adds the emission offset
// ("EGunEmiOffset" of the system information) to every emission set value
// and takes it off every emission reading, sends the lens values negated,
// and bundles the shower-on and shower-off steps. The main window makes the
// one instance `KyrHard` and frees it, which hands a changed offset back to
// the system information.

#include <cstdint>

class TKyrHard
{
public:
    TKyrHard();
    ~TKyrHard();
    TKyrHard(const TKyrHard&) = delete;
    TKyrHard& operator=(const TKyrHard&) = delete;

    // Emission set values below this go out as they are (the shower off).
    static constexpr double kEmissionFloor = 0.01;
    static constexpr double kMaxEmiOffset = 5.0;
    // The shower's start emission; the E-shower window follows it at once
    // with its own values for the probe current asked for.
    static constexpr double kShowerOnEmission = 5.0;
    static constexpr int32_t kSamplingMode = 0;
    static constexpr int32_t kControlMode = 2;

    void SetFilament(double v);
    // The filament value last sent: the shower reports no filament reading.
    [[nodiscard]] double GetFilament() const { return lastFilament_; }
    void SetEmission(double v);
    [[nodiscard]] double GetEmission() const;
    void SetEGunCL(double v);
    void SetEGunOL(double v);
    void SetEGunPower(bool on);
    void SetShowerOn(bool on);
    void SetSamplingMode(bool on);
    [[nodiscard]] double GetProbeCurrent() const;
    void SetSpotMode(bool on);
    [[nodiscard]] bool GetSpotMode() const;
    // Held within 0..5.
    void SetEmiOffset(double v);
    [[nodiscard]] double EmiOffset() const { return FEmiOffset; }
    void SetFilamentOnOff(bool v) { FFilamentOnOff = v; }
    [[nodiscard]] bool FilamentOnOff() const { return FFilamentOnOff; }

private:
    double FEmiOffset = 0.0;
    // Shower-off also sets the filament to 0.
    bool FFilamentOnOff = false;
    double lastFilament_ = 0.0;
};

extern TKyrHard* KyrHard;
