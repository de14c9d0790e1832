#pragma once
// The field-emission source's workers: the three source starts (quick,
// normal and, for a new tip, initial), the shutdown, and the acceleration
// ramp, which steps the monitoring SEM's acceleration voltage to its target
// 1 kV a second; TThreadTFEAccAndCLOn, for the J-type column, lets CL1
// follow each step and sets CL1 to its own target at the end (after a stop,
// no higher than 1 kV above the acceleration reached). Without hardware the
// start and shutdown workers send nothing; a link error zeroes what they
// drive.
//
// The workers stand on the multi-gas workers' framework: their own
// instrument link on their thread, an atomic stop flag checked at every
// pass and every 100 ms of a pause, the status text handed to the GUI thread
// as a queued call, and an owner's TMGSThreadHandle that runs the completion
// on the GUI thread. What they need of the source data is copied when they
// are made.

#include <atomic>
#include <cstdint>

#include <QDateTime>
#include <QPointer>
#include <QString>

#include "transfer/gas/mgs/MGSThreads.h"

class TLabel;
class TTFEData;

class TTFEWorker : public TMGSThread
{
    Q_OBJECT
public:
    TTFEWorker(const TMGSThreadContext& context, TLabel* statusControl);

    QPointer<TLabel> StatusControl;
    QString Status;

    // The present state of the program for a source worker; GUI thread.
    [[nodiscard]] static TMGSThreadContext CaptureContext();

protected:
    // Shows a text on the status control.
    void Report(const QString& text);
    // Waits ms in 100 ms slices; false when a stop came.
    bool Wait(int64_t ms);
};

// ---------------------------------------------------------------- starts

class TThreadTFEStart : public TTFEWorker
{
    Q_OBJECT
public:
    TThreadTFEStart(const TMGSThreadContext& context, const TTFEData& data, TLabel* statusControl);

    static constexpr double FilStep = 0.1; // A
    static constexpr double FilFineStep = 0.005;
    static constexpr double SupStep = 100.0; // V
    static constexpr double ExtStep = 0.05; // kV
    static constexpr double ExtFineStep = 0.01;
    // A set-point held back by a gun vacuum that is not good gives up after
    // this long without a step.
    static constexpr int kHoldLimitMinutes = 30;

    double FilA = 0.0;
    double SupV = 0.0;
    double ExtV = 0.0;
    QDateTime SequenceStart;
    // The sequence ran to its end; read by the owner when the worker ends.
    std::atomic<bool> Finished { false };
    double MakerFilA, MakerSupV, MakerExtV, TargetFilA, TargetSupV, TargetExtV;
    double VacuumGood, VacuumReady;

    void SetFilA(double value);
    // The suppressor is driven negative.
    void SetSupV(double value);
    void SetExtV(double value);
    void ZeroSetPoints();
    [[nodiscard]] double GetFilA() const { return FilA; }
    [[nodiscard]] double GetSupV() const { return SupV; }
    [[nodiscard]] double GetExtV() const { return ExtV; }
    [[nodiscard]] bool IsVacuumGood();
    // Waits for the vacuum to reach VacuumReady; false once more than
    // minutes whole minutes have passed since the run began.
    bool WaitVacuumReady(int minutes);
    bool CheckVacuum(int minutes);

protected:
    void Execute() override;
    // The phases; false when left before the end (a stop or a vacuum
    // time-out).
    virtual bool RunSequence() = 0;

    // More than seconds have passed since; on virtual hardware a tenth of
    // them, at most 5.
    [[nodiscard]] bool IsTimeElapsed(int seconds, const QDateTime& since) const;
    // The same for a span already measured.
    [[nodiscard]] bool IsSpanElapsed(int seconds, int64_t elapsedMs) const;
    [[nodiscard]] double GetTFEVacuum();
    [[nodiscard]] double GetTFEEmission();
    // The next value toward limit by step, not past it.
    [[nodiscard]] static double StepTo(double present, double limit, double step);
    [[nodiscard]] static QString Value(double v);
    // A raise taken only while the vacuum is good: sends next when it is,
    // else holds; false when the hold has lasted kHoldLimitMinutes.
    bool StepWhenGood(void (TThreadTFEStart::*set)(double), double next);
    // A timed wait of seconds: each pass runs body (false ends the wait and
    // the sequence).
    bool TimedWait(int seconds, const std::function<bool()>& body);
    // Raises value (the member set sets) toward limit a step at a time while
    // the vacuum is good, reporting each step as before, the value and after,
    // with a pause of pauseMs; false on a stop or a hold that gave up.
    bool RaiseWhenGood(double& value, void (TThreadTFEStart::*set)(double), double limit, double step,
        const QString& before, const QString& after, int64_t pauseMs);
    // The common beginning of the normal and the initial start: the filament
    // to 1.0 A, then to the maker's current a step a minute, the vacuum
    // checked throughout, then the suppressor to the maker's voltage. The
    // texts begin each step's report.
    bool HeatFilamentAndSuppressor(const QString& firstFilament, const QString& makerFilament,
        const QString& suppressor);

private:
    // After a link error: every output to 0, each tried on its own.
    void ZeroAfterLinkError() noexcept;
    QDateTime holdStart_;
};

class TTFEQuickStart : public TThreadTFEStart
{
    Q_OBJECT
public:
    using TThreadTFEStart::TThreadTFEStart;

protected:
    bool RunSequence() override;
};

class TTFENormalStart : public TThreadTFEStart
{
    Q_OBJECT
public:
    using TThreadTFEStart::TThreadTFEStart;

protected:
    bool RunSequence() override;
};

// The first start of a new tip.
class TTFEInitialStart : public TThreadTFEStart
{
    Q_OBJECT
public:
    using TThreadTFEStart::TThreadTFEStart;

protected:
    bool RunSequence() override;
};

// ---------------------------------------------------------------- shutdown

class TTFEShutDown : public TTFEWorker
{
    Q_OBJECT
public:
    // The filament starts at its read-back (without hardware, at the source
    // data's target).
    TTFEShutDown(const TMGSThreadContext& context, const TTFEData& data, TLabel* statusControl);

    double FilA = 0.0;
    static constexpr double SlowLimit = 2.0;
    static constexpr double MiddleLimit = 1.5;
    static constexpr double SlowStep = 0.0025;
    static constexpr double MiddleStep = 0.01;
    static constexpr double FastStep = 0.75;

protected:
    void Execute() override;
    void RunDown();
    void SetFilA(double value);
};

// ---------------------------------------------------------------- acceleration

class TThreadTFEAccOn : public TTFEWorker
{
    Q_OBJECT
public:
    TThreadTFEAccOn(const TMGSThreadContext& context, TLabel* statusControl, double targetAccV);

    static constexpr double AccStep = 1.0; // kV
    static constexpr int64_t kStepMs = 1000;

    double AccV = 0.0; // kV, a magnitude: the last value set
    double TargetAccV = 0.0;

    // Sends the voltage to the gun, where it is negative.
    virtual void SetAcc(double value);

protected:
    void Execute() override;
    // The ramp; false when a stop request ended it.
    bool RunRamp();
};

class TThreadTFEAccAndCLOn : public TThreadTFEAccOn
{
    Q_OBJECT
public:
    TThreadTFEAccAndCLOn(const TMGSThreadContext& context, TLabel* statusControl, double targetAccV, double targetCL1);

    double TargetCL1 = 0.0; // kV
    // A stopped ramp leaves CL1 at most this far above the acceleration it
    // reached.
    static constexpr double kStoppedCL1Margin = 1.0; // kV

    void SetAcc(double value) override;

protected:
    void Execute() override;
};
