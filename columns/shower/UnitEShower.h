#pragma once
// The electron shower's controller ("FormEShower"): the charge neutraliser's
// calibration and the two samplings that make it, and the shower switched on
// with an emission taken from it.
//
// - The filament curve: the probe current at a run of filament currents; the
//   operator picks the operating filament current on it.
// - The emission curves of mode A and mode B (each with its own condenser
//   voltage): the probe current at a run of emission set-points, the gun at
//   the operating filament current.
// - Shower on for an ion probe current: the electron current wanted is the
//   ion current times the E-probe/I-probe ratio; the emission that gives it
//   is interpolated from the two emission curves.
//
// The calibration is kept in "FilamentData.Db", "EmissionDataA.Db" and
// "EmissionDataB.Db" of "KyrDataBase". The gun is reached through the
// neutraliser's facade `KyrHard` and the GUI thread's link. The samplings run
// inside the call that starts them on the GUI thread, waiting through the
// clock service with messages processed, so the window stays live and a
// second press of a sampling button can stop them.

#include <array>

#include "platform/vcl/Forms.h"

class TGroupBox;
class TPaintBox;
class TPanel;
class TSpeedButton;
class TUpDown;
class Table;
class QPainter;

class TFormEShower : public TForm
{
    Q_OBJECT
public:
    explicit TFormEShower(QWidget* parent = nullptr);
    ~TFormEShower() override;

    static constexpr int kMaxPoints = 100;
    static constexpr int kModeA = 1;
    static constexpr int kModeB = 2;
    // The signal input that routes the neutraliser's cup to the probe-current meter.
    static constexpr int kShowerSignal = 15;
    // The stability wait: readings 500 ms apart, judged from the 21st, given up after the 120th.
    static constexpr int kReadingMs = 500;
    static constexpr int kSettleMs = 2000;
    static constexpr int kReadingsPerPoint = 10;
    static constexpr int kFirstJudgedReading = 21;
    static constexpr int kLastStabilityReading = 120;
    static constexpr double kFilamentStableSum = 1000.0;
    static constexpr double kEmissionStableSum = 100.0;
    // Engineers and above start a sampling at once.
    static constexpr int kNoWaitLevel = 3;
    // The ion probe current the window's own "Shower" button asks for.
    static constexpr double kWindowShowerProbe = 4.0;

    struct TCurvePoint {
        double X = 0.0; // filament current (A) or emission set-point
        double Probe = 0.0;
    };

    // --- Fields, in their order ---
    int FilamentPoints = 20;
    double FilamentSetValue = 0.0; // A
    double FilamentMin = 1.5;
    double FilamentMax = 1.9;
    int EmissionPoints = 50;
    double EmissionSetValue = 0.0;
    double EmissionMin = 0.0;
    double EmissionMax = 10.0;
    double CondenserMin = 0.0; // V
    double CondenserMax = 500.0;
    // [1] mode A, [2] mode B; [0] unused, so the modes keep their numbers.
    std::array<double, 3> Condenser { 0.0, 350.0, 400.0 };
    double EIRatio = 0.0;
    bool StopRequest = false;
    bool PowerIsOn = false;
    bool ShowerIsOn = false;
    bool ModeB = false;
    int CursorX = -1;
    int FilamentCount = 0;
    std::array<TCurvePoint, kMaxPoints> FilamentCurve {};
    std::array<int, 3> EmissionCount { 0, 0, 0 };
    std::array<std::array<TCurvePoint, kMaxPoints>, 3> EmissionCurve {};
    // The emission held while the filament is sampled.
    double SamplingEmission = 0.0;

    // --- Components ---
    TGroupBox* GroupFilament = nullptr; // "E-Gun Filament Data"
    TSpeedButton* BtnFilamentSampling = nullptr;
    TSpeedButton* BtnFilamentSave = nullptr;
    TPaintBox* PaintBoxFilament = nullptr;
    TPanel* PanelFilament = nullptr; // "Filament:%7.3f(A)"
    TGroupBox* GroupEmission = nullptr; // "E-Gun Emission Data"
    TSpeedButton* BtnEmissionSampling = nullptr;
    TSpeedButton* BtnEmissionSave = nullptr;
    TSpeedButton* BtnModeA = nullptr;
    TSpeedButton* BtnModeB = nullptr;
    TPaintBox* PaintBoxEmission = nullptr;
    TUpDown* UpDownCLA = nullptr;
    TPanel* PanelCLA = nullptr;
    TUpDown* UpDownCLB = nullptr;
    TPanel* PanelCLB = nullptr;
    TUpDown* UpDownEIRatio = nullptr;
    TPanel* PanelEIRatio = nullptr;
    TSpeedButton* BtnPower = nullptr;
    TSpeedButton* BtnShower = nullptr;

    // --- Gun and shower ---
    void PowerOn();
    void PowerOff();
    // False, sending nothing, while the gun supply is off.
    bool ShowerOn(double IonProbe);
    void ShowerOff();
    // Always true; 0 and mode A's condenser when no curve gives a set-point.
    bool FindEmissionSetting(double Target, double& SetValue, double& CondenserVoltage) const;

    // --- Samplings (EShowerSampling.cpp) ---
    // Each returns when its sampling has ended: all points taken, stopped, or
    // given up on an unstable current. A call while a sampling runs starts nothing.
    void OnFilamentSampling(QObject* Sender);
    void OnEmissionSampling(QObject* Sender);
    void StopSampling() { StopRequest = true; }
    [[nodiscard]] bool Sampling() const { return sampling_; }

    // --- Tables (EShowerTables.cpp) ---
    // A save replaces the table's records in one transaction: a save that
    // fails says so and leaves the previous calibration whole. False then.
    bool OnFilamentSave(QObject* Sender = nullptr);
    bool OnEmissionSave(QObject* Sender = nullptr);
    void LoadFilamentData();
    void LoadEmissionData(bool LoadModeB);

    void OnModeA(QObject* Sender = nullptr);
    void OnModeB(QObject* Sender = nullptr);

    // A changed range or count empties the affected curves: they must be sampled again.
    void SetFilamentPoints(int value);
    void SetFilamentMin(double value);
    void SetFilamentMax(double value);
    void SetEmissionPoints(int value);
    void SetEmissionMin(double value);
    void SetEmissionMax(double value);

    // FromField: the up-down takes the field's value; else the field takes the up-down's.
    void UpdateCondenserA(bool FromField);
    void UpdateCondenserB(bool FromField);
    void UpdateEIRatio(bool FromField);
    void OnUpDownCLA(QObject* Sender = nullptr);
    void OnUpDownCLB(QObject* Sender = nullptr);
    void OnUpDownEIRatio(QObject* Sender = nullptr);

    // "Power" down: power on, up: off; "Shower" down: on for 4.0, up: off.
    void OnPowerOn(QObject* Sender);

    void FormCreate(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void FormDestroy(QObject* Sender) override;

    // --- The filament cursor on the window's own graph ---
    // The filament current under pixel column x of the graph.
    [[nodiscard]] double FilamentAtPixel(int x) const;
    // The pixel column of a filament current on the graph.
    [[nodiscard]] int PixelOfFilament(double value) const;
    void OnMouseMove(int X, int Y);
    void OnMouseUp(Qt::MouseButton Button, int X, int Y);
    // The pointer left the graph: panel and line go back to the set value.
    void OnMouseLeave();

private:
    enum class Stability { Stable, Stopped, Unstable };
    // Complete: every point taken; Incomplete: stopped or unstable, the
    // curve emptied; WindowGone: the window was freed while it waited.
    enum class SamplingEnd { Complete, Incomplete, WindowGone };
    struct SamplingPlan;
    SamplingEnd SampleCurve(const SamplingPlan& plan);
    // Waits until the probe current has settled below limit (see kFirst...).
    Stability WaitForStableProbe(double limit);
    // Ten readings 500 ms apart averaged; false when stopped or the window went.
    bool AverageProbe(double& average);
    // False when the window went while waiting, or a stop was asked.
    bool WaitUnlessStopped(int ms);
    // Refuses a count that cannot be sampled, with a message.
    bool CheckPointCount(int points);
    void SetModeButtons();
    void ShowFilamentValue(double value);
    void PaintFilament(QPainter& canvas);
    void PaintEmission(QPainter& canvas);
    void EmptyFilamentCurve();
    void EmptyEmissionCurves();

    bool sampling_ = false;
    bool destroyed_ = false;
};

extern TFormEShower* FormEShower;
