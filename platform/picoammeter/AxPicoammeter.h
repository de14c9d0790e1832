#pragma once
// The picoammeter control: a widget that connects to a GPIB picoammeter
// (model 485 or 6485), samples the current and draws it on its own chart.
// The windows use only its properties and its open and close calls, which
// answer a negative number on failure.
//
// No GPIB library is among the program's dependencies, so the only back end
// is the simulated picoammeter, which reads the simulated instrument's probe
// current with a little noise. A GPIB back end would be one more
// PicoammeterInstrument made by the factory.

#include <cstdint>
#include <functional>
#include <memory>

#include <QWidget>

class QChartView;
class QLabel;
class QLineSeries;
class QValueAxis;
class TTimer;

// One instrument on the bus.
class PicoammeterInstrument
{
public:
    virtual ~PicoammeterInstrument() = default;
    // Connects over the given interface (0 PCI card, 1 USB) to the model
    // (0 model 485, 1 model 6485) at a GPIB address; false when nothing answers.
    [[nodiscard]] virtual bool Open(int interfaceType, int modelType, int address) = 0;
    [[nodiscard]] virtual bool Close() = 0;
    [[nodiscard]] virtual bool IsOpen() const = 0;
    // One reading in ampere; the beam is ions (false) or electrons (true).
    [[nodiscard]] virtual double ReadAmpere(bool electron) = 0;
};

// The simulated picoammeter: one model at one address. It measures the
// simulated ion column's probe current, or a settable electron current,
// with 1 % noise, rounded to the model's resolution (485: 0.1 pA, 6485:
// 10 fA). Failures are scripted.
class SimPicoammeter : public PicoammeterInstrument
{
public:
    static constexpr int kModel485 = 0;
    static constexpr int kModel6485 = 1;
    // The GPIB address each model leaves the factory with.
    [[nodiscard]] static int DefaultAddress(int model) { return model == kModel485 ? 22 : 14; }

    explicit SimPicoammeter(int model = kModel6485);
    SimPicoammeter(int model, int address);

    bool Open(int interfaceType, int modelType, int address) override;
    bool Close() override;
    [[nodiscard]] bool IsOpen() const override { return open_; }
    double ReadAmpere(bool electron) override;

    // The next open (close) fails although the instrument would answer.
    void FailNextOpen() { failOpen_ = true; }
    void FailNextClose() { failClose_ = true; }
    void SetElectronCurrent(double ampere) { electronAmpere_ = ampere; }
    [[nodiscard]] int Model() const { return model_; }
    [[nodiscard]] int Address() const { return address_; }
    [[nodiscard]] int Opens() const { return opens_; }

private:
    int model_;
    int address_;
    bool open_ = false;
    bool failOpen_ = false;
    bool failClose_ = false;
    int opens_ = 0;
    double electronAmpere_ = 0.5e-9;
    uint32_t noiseState_ = 0x2545F491u;
};

// What a new control talks to; the simulated picoammeter unless a test or a
// back end installs another maker. nullptr restores the default.
using PicoammeterFactory = std::function<std::unique_ptr<PicoammeterInstrument>()>;
void SetPicoammeterFactory(PicoammeterFactory factory);

class TAxPicoammeter : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSamplingMs = 250;
    static constexpr int kChartPoints = 240;

    explicit TAxPicoammeter(QWidget* parent = nullptr);
    ~TAxPicoammeter() override;

    // The control's properties.
    [[nodiscard]] bool DebugMode() const { return debugMode_; }
    void SetDebugMode(bool on);
    [[nodiscard]] int UserMode() const { return userMode_; }
    void SetUserMode(int mode);
    // 0 ion beam (pA), 1 electron beam (nA).
    [[nodiscard]] int IonElectron() const { return ionElectron_; }
    void SetIonElectron(int kind);
    [[nodiscard]] int InterfaceType() const { return interfaceType_; }
    void SetInterfaceType(int type);
    [[nodiscard]] int ModelType() const { return modelType_; }
    void SetModelType(int model);
    [[nodiscard]] int Address() const { return address_; }
    void SetAddress(int address);
    // Manual editing lets the operator set the chart's scale; automatic
    // scales it to the readings.
    [[nodiscard]] bool EditMode() const { return editMode_; }
    void SetEditMode(bool manual);
    // The chart's full scale, in the unit of the beam kind.
    [[nodiscard]] double CurrentData() const { return currentData_; }
    void SetCurrentData(double value);
    // Sampling runs only while the instrument is open.
    [[nodiscard]] bool SamplingStart() const { return sampling_; }
    void SetSamplingStart(bool on);

    // 0 when connected, negative when the instrument did not answer.
    int Open();
    // 0 when disconnected, negative when the instrument refused.
    int Close();

    // One sampling step (the timer's handler).
    void TimerSampleTimer();
    [[nodiscard]] PicoammeterInstrument* Instrument() const { return instrument_.get(); }
    [[nodiscard]] QLineSeries* Series() const { return series_; }
    // The last reading in the unit of the beam kind.
    [[nodiscard]] double LastReading() const { return lastReading_; }

private:
    void showState();
    void rescale();
    [[nodiscard]] double unitScale() const;

    std::unique_ptr<PicoammeterInstrument> instrument_;
    QChartView* chartView_ = nullptr;
    QLineSeries* series_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    QLabel* state_ = nullptr;
    TTimer* timer_ = nullptr;
    bool debugMode_ = false;
    int userMode_ = 0;
    int ionElectron_ = 0;
    int interfaceType_ = 0;
    int modelType_ = 1;
    int address_ = 14;
    bool editMode_ = false;
    double currentData_ = 15.0;
    bool sampling_ = false;
    double lastReading_ = 0.0;
    int64_t samples_ = 0;
};
