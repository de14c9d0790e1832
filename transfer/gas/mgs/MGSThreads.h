#pragma once
// The multi-gas worker threads: injector and line evacuation, the two
// degassings and the two status monitors. Each builds its own instrument
// link on its thread and releases it when its body returns; a stop request is
// an atomic flag the sequences check between their steps; what they show on
// windows goes to the GUI thread as queued calls. What a worker needs of the
// windows and settings is copied into its context when it is created, on the
// GUI thread, so the worker never reads a window.
//
// Owners keep a worker in a TMGSThreadHandle: the handle starts it, runs its
// completion handler on the GUI thread when the body has returned, frees it
// then and clears itself; a stop with a bounded join serves an owner that
// goes away.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWidget>

class TCANCom;
class TKyrCom;
class TMemo;

// What a worker reads of the program, taken at its creation.
struct TMGSThreadContext {
    bool MGS2 = false;
    bool MGS3 = false;
    bool JSEM = false;
    bool ASEM = false;
    // The maintenance window's GIS Ctrl state.
    bool GisControl = false;
    bool RealHardware = true;
    // The supplies' power-recover modes as the service window holds them
    // (0 NONE, 1 MANUAL, 2 AUTO), in its unit order.
    std::array<uint8_t, 10> PowerRecover {};
    // The ion beam's current aperture-table row; -1 when there is none.
    int32_t ApTableNo = -1;
    // The FLOWVALUE of the gas the multi-gas state has on lines 1..5 (index
    // 1..5); negative where the line has no gas.
    std::array<double, 7> LineFlow { -1, -1, -1, -1, -1, -1, -1 };
    // Where the step texts go.
    QPointer<TMemo> Memo;
    // The A-type column's CAN link, held for the worker's whole run (the
    // column's owner may close the link meanwhile), or nullptr.
    std::shared_ptr<TCANCom> Can;

    // The present state of the program; call on the GUI thread.
    [[nodiscard]] static TMGSThreadContext Capture(bool gisControl);
};

class TMGSThread : public QThread
{
    Q_OBJECT
public:
    explicit TMGSThread(const TMGSThreadContext& context);
    ~TMGSThread() override;

    // The owner's stop request; the body notices it at its next check.
    void Terminate() { stop_.store(true); }
    [[nodiscard]] bool Terminated() const { return stop_.load(); }

    // Runs on the GUI thread once the body has returned (see the handle).
    std::function<void()> OnTerminate;
    // Runs on the worker for every step text, before it is queued to the memo.
    std::function<void(const QString&)> StepHook;
    // The step texts shown so far.
    [[nodiscard]] QStringList Steps() const;
    [[nodiscard]] const TMGSThreadContext& Context() const { return Ctx; }
    // Called by whoever joined the worker: what the body did passes to the
    // joiner under a lock the thread sanitizer sees (Qt's wait orders it
    // inside its own library).
    void Joined() const;

protected:
    void run() final;
    virtual void Execute() = 0;
    // Builds the worker's own link.
    void OpenLink();
    // Queues a call to the GUI thread; the calls of one worker run there in
    // the order they were queued.
    void Post(std::function<void()> call);
    // Adds a text to the memo.
    void ShowStep(const QString& text);
    // Sleeps ms; false when a stop came meanwhile (checked before sleeping).
    void Pause(int64_t ms);
    // Waits seconds in 100 ms steps with a stop check before each; false
    // when stopped.
    bool WaitSeconds(int32_t seconds);

    TMGSThreadContext Ctx;
    std::unique_ptr<TKyrCom> OwnLink;
    TKyrCom* Link = nullptr;
    QString StepText;

private:
    // The calls queued for the GUI thread and not yet run there. The GUI
    // thread is woken once for all the calls queued before it gets to them:
    // a source start reports a step a second of hours of simulated time,
    // and a wake-up each (an event and a write to its event loop) was most
    // of the worker's own cost.
    struct PostQueue {
        std::mutex mutex;
        std::vector<std::function<void()>> calls;
    };
    std::shared_ptr<PostQueue> posts_ = std::make_shared<PostQueue>();
    std::atomic<bool> stop_ { false };
    mutable std::mutex stepsMutex_;
    QStringList steps_;
    mutable std::mutex endMutex_;
};

// The owner's reference to a running worker.
class TMGSThreadHandle
{
public:
    TMGSThreadHandle() = default;
    ~TMGSThreadHandle();
    TMGSThreadHandle(const TMGSThreadHandle&) = delete;
    TMGSThreadHandle& operator=(const TMGSThreadHandle&) = delete;

    [[nodiscard]] TMGSThread* get() const { return thread_.get(); }
    explicit operator bool() const { return thread_ != nullptr; }
    // Takes the worker and starts it. When its body has returned, the
    // worker's OnTerminate runs on the GUI thread (while `receiver` lives),
    // the worker is freed and the handle cleared.
    void Start(std::unique_ptr<TMGSThread> thread, QObject* receiver);
    void RequestStop();
    // Requests a stop and waits at most ms for the body to return; the
    // worker is then freed without its completion handler and the handle
    // cleared. A worker that does not end in time is left to free itself when
    // it ends; false then.
    bool StopAndJoin(int ms);

private:
    std::unique_ptr<TMGSThread> thread_;
    uint64_t generation_ = 0;
    QMetaObject::Connection completion_;
};

// ---------------------------------------------------------------- evacuation

class TMGSEvacThread : public TMGSThread
{
    Q_OBJECT
public:
    // Channel 0..4 counts only with "MGS2" or "MGS3"; otherwise channel 0.
    TMGSEvacThread(const TMGSThreadContext& context, int32_t waitTime, int32_t channel);

    int32_t WaitTime = 0;
    bool Done = false;
    bool RecoverPower = false;
    int32_t Channel = 0;

    void OpenGasValve();
    void CloseGasValve();
    [[nodiscard]] bool IsGasValveOpen();
    void OpenEvacValve();
    void CloseEvacValve();
    [[nodiscard]] bool IsEvacValveOpen();

    // A valve step that moves nothing for this long is given up; a step
    // whose valves still move goes on.
    static constexpr int64_t kStallLimitMs = 60000;
    // The vacuum wait is given up once the chamber pressure has not fallen
    // for this long; a chamber that still pumps down is waited for.
    static constexpr int64_t kVacuumStallLimitMs = 300000;

protected:
    void Execute() override;
    void RunEvac();
    void PowerRecover();
    // A stop request or a step that gave up.
    [[nodiscard]] bool Stopped() const { return Terminated() || Aborted; }
    // The end of a run that did not reach its finish: the channel's valves
    // closed, and after a step that gave up (not after the owner's stop) the
    // column power recovered, since nobody else switches it back on.
    void EndUnfinished();
    // Closes the channel's gas and evacuation valves when open.
    void CloseChannelValves();
    // Closes V1 and the SEM gate, one at a time, for at most 20 closings.
    void CloseColumnValves();
    bool Aborted = false;

    // Time without progress: `Progressed` restarts the count; `Stalled`
    // gives the step up with a message once `limitMs` has passed since.
    struct StallClock {
        int64_t Since = 0;
        int64_t LimitMs = 0;
    };
    [[nodiscard]] static StallClock StartStallClock(int64_t limitMs);
    static void Progressed(StallClock& clock);
    [[nodiscard]] bool Stalled(const StallClock& clock);
};

class TMGSLineEvacThread : public TMGSEvacThread
{
    Q_OBJECT
public:
    TMGSLineEvacThread(const TMGSThreadContext& context, int32_t waitTime, int32_t vgWaitTime, uint8_t line);

    uint8_t Line = 0;
    int32_t VGWaitTime = 0;

protected:
    void Execute() override;
    void RunLineEvac();
};

// ---------------------------------------------------------------- degas

class TMGSDegasThread : public TMGSEvacThread
{
    Q_OBJECT
public:
    TMGSDegasThread(const TMGSThreadContext& context, int32_t waitTime, int32_t degasTime, uint8_t gasLine,
        int32_t channel);

    int32_t DegasTime = 0;
    uint8_t GasLine = 0;

    // V3 of the A-type column is polled this often while it closes.
    static constexpr int64_t kV3PollMs = 100;

protected:
    void Execute() override;
    // False when the A-type column's separation valve stayed open.
    bool SeparationValveGuard();
    void RunDegas();
    void RunReservoirDegas();
    // After the evacuation: the degassing, or, when the evacuation was
    // stopped or gave up, the channel's valves closed.
    void DegasAfterEvac();
    void RaiseNozzle();
    void OpenGunEvacValves();
    void CloseGunEvacValves();
    bool ResetInterlock();
    void OpenDegasLine();
    void FinishAtVacuum(const QString& finishText);
};

class TMGSGasFlowDegasThread : public TMGSDegasThread
{
    Q_OBJECT
public:
    TMGSGasFlowDegasThread(const TMGSThreadContext& context, int32_t waitTime, int32_t degasTime, int32_t flowTime,
        double flowRate, uint8_t gasLine, int32_t channel);

    int32_t FlowTime = 0;
    double FlowRate = 0;

protected:
    void Execute() override;
    void RunGasFlow();
};

// ---------------------------------------------------------------- monitors

class TMGSMonitorThread : public TMGSThread
{
    Q_OBJECT
public:
    // `window` is the page whose labels the monitor keeps; its controls are
    // found by name now, on the GUI thread.
    TMGSMonitorThread(const TMGSThreadContext& context, QWidget* window, int32_t interval);

    double Interval = 0;
    double Pressure = 0;
    // Rounds whose window updates the GUI thread has carried out.
    std::atomic<int> Rounds { 0 };

protected:
    void Execute() override;
    virtual void Monitor();
    virtual void ShowPressure();
    virtual void DisableMainteControls();
    virtual void EnableMainteControls();
    void ShowText(const QString& target, const QString& text);
    void ShowLines();
    void ShowFlows(const char* format);
    void TemperatureStep();
    // Waits until the GUI thread has caught up with what this round queued,
    // so a slow window never piles up calls; false once stopped.
    bool RoundDone();
    void setTargetsEnabled(const QStringList& names, bool on);
    QWidget* target(const QString& name) const;

    QHash<QString, QPointer<QWidget>> Targets;
    // The error label's visibility as this monitor last set it.
    bool ErrorShown = false;
};

class TMGSMonitorNewThread : public TMGSMonitorThread
{
    Q_OBJECT
public:
    using TMGSMonitorThread::TMGSMonitorThread;

protected:
    void Monitor() override;
    void ShowPressure() override;
    void DisableMainteControls() override;
    void EnableMainteControls() override;
};
