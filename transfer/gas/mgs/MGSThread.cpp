/*
 * Carries a multi-gas worker from creation to release. Capture copies program state on the GUI
 * thread, run executes the body and drops its link, and Post batches the worker's calls for the
 * GUI thread. The handle owns the worker, and either its queued completion or StopAndJoin ends
 * that ownership; a generation number keeps a stale completion from touching a newer worker.
 */
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QSemaphore>

#include "columns/can/ACanLink.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "foundation/windows/ServiceConstants.h"
#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/MGSCtrl.h"
#include "transfer/TransferPaths.h"
#include "transfer/gas/mgs/MGSThreads.h"

Q_LOGGING_CATEGORY(lcMGSThread, "kyr.transfer.mgs.thread")

namespace
{
// A worker's destructor waits this long for a body that still runs.
constexpr int kDestroyJoinMs = 10000;
} // namespace

TMGSThreadContext TMGSThreadContext::Capture(bool gisControl)
{
    TMGSThreadContext c;
    c.MGS2 = TransferOption(QStringLiteral("MGS2"));
    c.MGS3 = TransferOption(QStringLiteral("MGS3"));
    c.JSEM = TransferOption(QStringLiteral("JSEM"));
    c.ASEM = TransferOption(QStringLiteral("ASEM"));
    c.GisControl = gisControl;
    c.RealHardware = GetHardState() == kHardReal;
    // The modes the service window holds; its file when there is no window.
    c.PowerRecover = servicewindow::PowerRecoverModes();
    if (ScreenManager) {
        if (TScanCtrl* fib = ScreenManager->GetFibScanCtrl()) {
            if (TScanData* condition = fib->GetCurrentCondition())
                c.ApTableNo = condition->GetApTableNo();
        }
    }
    if (TMGSCtrl* state = CurrentMGSCtrl()) {
        for (int line = 1; line <= 5; ++line) {
            // A line without gas keeps its initial -1, which marks it as empty.
            if (TGasGunData* gas = state->GetLineGas(line))
                c.LineFlow[static_cast<size_t>(line)] = gas->FlowValue;
        }
    }
    // With MGS3 set but no form, Memo stays null; step texts are then still kept for Steps().
    if (c.MGS3 && FormMGSCtrl)
        c.Memo = FormMGSCtrl->Memo_MGS;
    else if (!c.MGS3)
        c.Memo = maintewindow::MGSMemo();
    c.Can = SharedACanLink();
    return c;
}

// ---------------------------------------------------------------- worker

TMGSThread::TMGSThread(const TMGSThreadContext& context)
    : Ctx(context)
{
}

TMGSThread::~TMGSThread()
{
    if (isRunning()) {
        Terminate();
        if (!wait(QDeadlineTimer(kDestroyJoinMs)))
            qCCritical(lcMGSThread) << "a multi-gas worker did not end in time";
    }
    Joined();
}

void TMGSThread::Joined() const
{
    // The empty locked section is the purpose: run passes through it last, and the joiner takes
    // the same mutex afterwards.
    const std::lock_guard lock(endMutex_);
}

void TMGSThread::run()
{
    try {
        // An exception must not leave run, so a std::exception becomes a log entry and a last step
        // text.
        Execute();
    } catch (const std::exception& e) {
        qCWarning(lcMGSThread) << "a multi-gas worker stopped:" << e.what();
        ShowStep(QStringLiteral("Error: %1").arg(QString::fromUtf8(e.what())));
    }
    // The link belongs to this thread; it goes with the body.
    Link = nullptr;
    OwnLink.reset();
    Joined();
}

void TMGSThread::OpenLink()
{
    OwnLink = std::make_unique<TKyrCom>();
    Link = OwnLink.get();
}

// Queued calls can outlive the worker, so they must capture values or guarded pointers, not this.
// The queue itself is shared for the same reason.
void TMGSThread::Post(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    bool first = false;
    {
        std::lock_guard lock(posts_->mutex);
        // Only the call that finds the queue empty wakes the GUI thread. Three calls queued before
        // it gets there cost one event; a fourth, queued while that batch runs, finds the queue
        // empty again and posts another.
        first = posts_->calls.empty();
        posts_->calls.push_back(std::move(call));
    }
    // Calls queued after the GUI thread took the batch wake it again.
    if (first) {
        QMetaObject::invokeMethod(
            app,
            [queue = posts_] {
                std::vector<std::function<void()>> batch;
                {
                    // The lock covers only the swap, so the worker can go on queuing while the
                    // batch runs.
                    std::lock_guard lock(queue->mutex);
                    batch.swap(queue->calls);
                }
                for (const std::function<void()>& c : batch)
                    c();
            },
            Qt::QueuedConnection);
    }
}

void TMGSThread::ShowStep(const QString& text)
{
    // StepText is written without the lock, unlike steps_, which other threads read through
    // Steps().
    StepText = text;
    {
        std::lock_guard lock(stepsMutex_);
        steps_ << text;
    }
    if (StepHook)
        StepHook(text);
    Post([memo = Ctx.Memo, text] {
        if (memo)
            memo->appendPlainText(text);
    });
}

QStringList TMGSThread::Steps() const
{
    std::lock_guard lock(stepsMutex_);
    return steps_;
}

void TMGSThread::Pause(int64_t ms)
{
    Sleep(ms);
}

bool TMGSThread::WaitSeconds(int32_t seconds)
{
    // Three seconds make 30 steps. The 64-bit product keeps large values from overflowing, and
    // zero or less returns at once.
    for (int64_t step = 0; step < static_cast<int64_t>(seconds) * 10; ++step) {
        if (Terminated())
            return false;
        Sleep(100);
    }
    return !Terminated();
}

// ---------------------------------------------------------------- handle

TMGSThreadHandle::~TMGSThreadHandle()
{
    // The completion lambda holds a pointer to this handle, so it must be disconnected before the
    // handle goes.
    if (thread_)
        StopAndJoin(kDestroyJoinMs);
}

void TMGSThreadHandle::Start(std::unique_ptr<TMGSThread> thread, QObject* receiver)
{
    // A worker still held is stopped first, and its OnTerminate does not run.
    if (thread_)
        StopAndJoin(kDestroyJoinMs);
    thread_ = std::move(thread);
    const uint64_t generation = ++generation_;
    TMGSThread* t = thread_.get();
    // Connected before start, so that even a body that returns at once is noticed.
    completion_ = QObject::connect(t, &QThread::finished, receiver ? receiver : QCoreApplication::instance(),
        [this, generation] {
            if (generation != generation_ || !thread_)
                return;
            // Moved out first, so OnTerminate sees an empty handle and may start the next worker.
            std::unique_ptr<TMGSThread> done = std::move(thread_);
            // finished is emitted shortly before the thread has really ended; wait closes that gap
            // before the object is freed.
            done->wait();
            done->Joined();
            if (done->OnTerminate)
                done->OnTerminate();
        },
        Qt::QueuedConnection);
    t->start();
}

void TMGSThreadHandle::RequestStop()
{
    if (thread_)
        thread_->Terminate();
}

bool TMGSThreadHandle::StopAndJoin(int ms)
{
    if (!thread_)
        return true;
    ++generation_; // a completion already queued finds nothing to do
    QObject::disconnect(completion_);
    thread_->Terminate();
    if (thread_->wait(QDeadlineTimer(ms))) {
        thread_->Joined();
        thread_.reset();
        return true;
    }
    // Destroying a running QThread is fatal, so ownership is given up here instead.
    TMGSThread* left = thread_.release();
    QObject::connect(left, &QThread::finished, left, &QObject::deleteLater);
    // Covers a worker that finished between the timeout and the connect, whose signal would have
    // been missed.
    if (left->isFinished())
        left->deleteLater();
    qCWarning(lcMGSThread) << "a multi-gas worker did not end within" << ms << "ms; it frees itself when it ends";
    return false;
}
