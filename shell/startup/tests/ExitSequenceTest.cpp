// The end of the run with a worker of each kind still running (gas, source,
// robot loader, scan): the exit
// stops and joins it before it frees any window or gives up the A-type
// column's CAN link, and a worker's copy of the link keeps the link alive
// whatever the GUI thread closes.
#include <atomic>
#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

#include "columns/can/ACanLink.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/can/CanBinding.h"
#include "platform/can/SimCanDriver.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/startup/ExitSequence.h"
#include "shell/tests/OperatorDayFixture.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/gas/mgs/MGSThreads.h"
#include "transfer/robot/RobotLoaderForm.h"

namespace
{

// What a probe saw, kept beyond the probe (its handle frees it when it ends).
struct ProbeSeen {
    std::atomic<bool> running { false };
    std::atomic<bool> ended { false };
    std::atomic<bool> linkClosedWhileRunning { false };
    // Windows freed by the time the probe was asked to stop; -1 until then.
    std::atomic<int> freedAtStop { -1 };
};

// Windows freed so far (counted on the GUI thread, read by the probes).
std::atomic<int> g_freedWindows { 0 };

// A worker of the kind its handle holds: it uses the CAN link and the
// program until it is asked to stop.
class ExitProbe : public TMGSThread
{
public:
    ExitProbe(const TMGSThreadContext& context, std::shared_ptr<ProbeSeen> seen)
        : TMGSThread(context)
        , seen_(std::move(seen))
    {
    }

protected:
    void Execute() override
    {
        seen_->running = true;
        while (!Terminated()) {
            if (Ctx.Can) {
                (void)Ctx.Can->V3Open.load();
                if (!CanDriverLoaded())
                    seen_->linkClosedWhileRunning = true;
            }
            QThread::msleep(1);
        }
        seen_->freedAtStop = g_freedWindows.load();
        seen_->ended = true;
    }

private:
    std::shared_ptr<ProbeSeen> seen_;
};

struct WorkerKind {
    const char* name;
    // The handle its owner keeps the worker in, and the owner.
    std::function<TMGSThreadHandle&()> handle;
    std::function<QObject*()> owner;
};

void PrintTo(const WorkerKind& kind, std::ostream* os)
{
    *os << kind.name;
}

class ExitSequence : public OperatorDay, public testing::WithParamInterface<WorkerKind>
{
protected:
    void SetUp() override
    {
        OperatorDay::SetUp();
        if (!FormMGSCtrl)
            CreateForm(FormMGSCtrl);
        ASSERT_TRUE(OpenACanLink(KyrCom, std::make_unique<SimCanDriver>(500)));
        g_freedWindows = 0;
    }
    void TearDown() override
    {
        CloseACanLink();
        OperatorDay::TearDown();
    }
};

} // namespace

TEST_P(ExitSequence, TheExitJoinsARunningWorkerBeforeItFreesAWindowOrClosesTheCanLink)
{
    const WorkerKind& kind = GetParam();
    TMGSThreadHandle& handle = kind.handle();
    auto seen = std::make_shared<ProbeSeen>();
    handle.Start(std::make_unique<ExitProbe>(TMGSThreadContext::Capture(false), seen), kind.owner());
    while (!seen->running)
        QThread::yieldCurrentThread();
    ASSERT_TRUE(handle);
    for (QWidget* w : QApplication::topLevelWidgets())
        QObject::connect(w, &QObject::destroyed, [] { ++g_freedWindows; });
    ASSERT_NE(SharedACanLink(), nullptr);

    EndRun();

    // (The handle may have gone with its window.)
    EXPECT_TRUE(seen->ended.load()) << kind.name << ": the worker is left running";
    EXPECT_EQ(seen->freedAtStop.load(), 0) << kind.name << ": windows were freed while it ran";
    EXPECT_FALSE(seen->linkClosedWhileRunning.load()) << kind.name << ": the CAN link was closed while it ran";
    EXPECT_EQ(CANCom, nullptr);
    EXPECT_GT(g_freedWindows.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachWorker, ExitSequence,
    testing::Values(WorkerKind { "gas panel degassing", []() -> TMGSThreadHandle& { return PanelDegasThread; },
                        []() -> QObject* { return FormMGSCtrl; } },
        WorkerKind { "gas panel line evacuation", []() -> TMGSThreadHandle& { return PanelLineEvacThread; },
            []() -> QObject* { return FormMGSCtrl; } },
        WorkerKind { "gas panel monitor", []() -> TMGSThreadHandle& { return PanelMonitorThread; },
            []() -> QObject* { return FormMGSCtrl; } },
        WorkerKind { "maintenance degassing", []() -> TMGSThreadHandle& { return MGSDegasThread; },
            []() -> QObject* { return MainteForm; } },
        WorkerKind { "maintenance evacuation", []() -> TMGSThreadHandle& { return MGSEvacThread; },
            []() -> QObject* { return MainteForm; } },
        WorkerKind { "maintenance gas monitor", []() -> TMGSThreadHandle& { return MGSMonitorThread; },
            []() -> QObject* { return MainteForm; } },
        WorkerKind { "source start", []() -> TMGSThreadHandle& { return *MainteForm->TFEStartThread; },
            []() -> QObject* { return MainteForm; } },
        WorkerKind { "source shutdown", []() -> TMGSThreadHandle& { return *MainteForm->TFEShutDownThread; },
            []() -> QObject* { return MainteForm; } },
        WorkerKind { "source acceleration", []() -> TMGSThreadHandle& { return *MainteForm->TFEAccThread; },
            []() -> QObject* { return MainteForm; } }),
    [](const testing::TestParamInfo<WorkerKind>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });

// The degassing worker closes the A-type column's separation valve through
// the link: the copy it took at its start keeps the link whole after the
// column's owner has given it up.
class ExitCanLink : public OperatorDay
{
};

TEST_F(ExitCanLink, AWorkersCopyOfTheCanLinkOutlivesItsClose)
{
    ASSERT_TRUE(OpenACanLink(KyrCom, std::make_unique<SimCanDriver>(500)));
    const TMGSThreadContext context = TMGSThreadContext::Capture(false);
    ASSERT_NE(context.Can, nullptr);
    EXPECT_EQ(context.Can.get(), CANCom);
    CloseACanLink();
    EXPECT_EQ(CANCom, nullptr);
    context.Can->SetValveV3(false);
    EXPECT_FALSE(context.Can->V3Open.load());
}

class ExitScan : public OperatorDay
{
};

// Both live pictures running at the exit: every scan has ended before the
// first window goes.
TEST_F(ExitScan, TheExitEndsEveryScanBeforeItFreesAWindow)
{
    loggedInWithBothBeamsLive();
    int scanning = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* scan = qobject_cast<TAxScanForm*>(w))
            scanning += scan->IsScanning() != 0;
    ASSERT_GE(scanning, 2);
    int scanningAtFirstFree = -1;
    for (QWidget* top : QApplication::topLevelWidgets())
        QObject::connect(top, &QObject::destroyed, [&scanningAtFirstFree] {
            if (scanningAtFirstFree >= 0)
                return;
            scanningAtFirstFree = 0;
            for (QWidget* w : QApplication::allWidgets())
                if (auto* scan = qobject_cast<TAxScanForm*>(w))
                    scanningAtFirstFree += scan->IsScanning() != 0;
        });

    EndRun();

    EXPECT_EQ(scanningAtFirstFree, 0);
}

// A load sequence of the robot loader under way at the exit, paused between
// its steps as the step mode leaves it: its thread has ended, its own
// instrument link given back, before the first window goes.
class ExitRobotLoader : public OperatorDay
{
};

TEST_F(ExitRobotLoader, TheExitEndsARunningLoadSequenceBeforeItFreesAWindow)
{
    ASSERT_NE(RobotLoaderControl, nullptr);
    TRobotLoaderControl& robot = *RobotLoaderControl;
    robot.ChkStepExec->setChecked(true);
    robot.ChkStepExecClick();
    robot.SelectSlot(0);
    robot.StartLoad();
    TRunSequenceThread* thread = robot.LoadThread;
    ASSERT_TRUE(robot.BtnLoad->Down());
    ASSERT_TRUE(thread->isRunning());
    auto seen = std::make_shared<ProbeSeen>();
    QObject::connect(
        thread, &QThread::finished, thread,
        [seen, thread] {
            seen->freedAtStop = g_freedWindows.load();
            seen->linkClosedWhileRunning = thread->Link != nullptr;
            seen->ended = true;
        },
        Qt::DirectConnection);
    g_freedWindows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        QObject::connect(w, &QObject::destroyed, [] { ++g_freedWindows; });

    EndRun();

    EXPECT_TRUE(seen->ended.load()) << "the load sequence is left running";
    EXPECT_EQ(seen->freedAtStop.load(), 0) << "windows were freed while it ran";
    EXPECT_FALSE(seen->linkClosedWhileRunning.load()) << "its instrument link outlived the run";
    EXPECT_GT(g_freedWindows.load(), 0);
}
