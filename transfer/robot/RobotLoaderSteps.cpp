// The robot loader's parameters file, step operations, step lists and the
// worker thread that runs them.
#include <cmath>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QMetaObject>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/Sequencer.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/robot/RobotLoaderForm.h"
#include "transfer/robot/SamplePositionViewForm.h"

Q_LOGGING_CATEGORY(lcRobotSeq, "kyr.transfer.robotloader")

namespace
{
// Kinds of entry passed to AddLog: finished steps and lock changes go in as 0, exceptions and
// forced repeats as 1.
constexpr int kLoaderAction = 0;
constexpr int kLoaderError = 1;
const QString kRobotLoaderStepsSection = QStringLiteral("ROBOT_PARA");

// The robot loader's communication port and the cassette slot loaded last
// (-1 none); the loader link's address of each port ("host:port", written
// with the loopback address when missing); the wafer robots' controllers.
const settings::File kRobotParaFile {
    "RobotPara.ini",
    "TRobotPara",
    false,
    {
        { "ROBOT_PARA", "COM_ID", settings::Type::Integer, "3", settings::kAnyWholeNumber.min,
            settings::kAnyWholeNumber.max, "", false, "" },
        { "ROBOT_PARA", "LOADED_SLOT_NO", settings::Type::Integer, "-1", settings::kAnyWholeNumber.min,
            settings::kAnyWholeNumber.max, "", false, "" },
        { "ROBOT_ADDRESS", "*", settings::Type::Text, "", 0, 0, "", false, "RobotLoaderLink" },
        { "WAFER_ROBOT", "Address", settings::Type::Text, "192.168.0.10", 0, 0, "", false,
            "TFormRobotControllerForRorze" },
        { "WAFER_ROBOT", "CassettePort", settings::Type::Integer, "13000", 1, 65535, "", false,
            "TFormRobotControllerForRorze" },
        { "WAFER_ROBOT", "HolderPort", settings::Type::Integer, "13001", 1, 65535, "", false,
            "TFormRobotControllerForRorze" },
    },
};
// Defined after kRobotParaFile because objects of one source file are initialised in the order
// they are written, and this one takes the finished table in its constructor.
const settings::Declare kDeclareRobotParaFile(kRobotParaFile);

// Without an application object the caller counts as the GUI thread, so OnGui then runs its
// function directly and does not queue a call that no event loop would pick up.
bool onGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
} // namespace

// ---------------------------------------------------------------- TRobotPara

QString TRobotPara::FilePath()
{
    // An unset variable would put the file into the root of the drive; the
    // data folder is where every other setting of the program lives.
    QString folder = qEnvironmentVariable("KyrDataPath");
    // A variable that holds only blanks counts as unset. If there is no KyrSysInfo object, the
    // path falls back to the Data folder under KyrRoot().
    if (folder.trimmed().isEmpty())
        folder = KyrSysInfo ? KyrSysInfo->GetDataPath() : JoinPath(KyrRoot(), QStringLiteral("Data"));
    return JoinPath(folder, QStringLiteral("RobotPara.ini"));
}

TRobotPara::TRobotPara()
    : ini_(std::make_unique<IniFile>(FilePath()))
{
    // Each key missing is written with its default.
    for (const QString& key : { QStringLiteral("COM_ID"), QStringLiteral("LOADED_SLOT_NO") }) {
        if (ini_->ValueExists(kRobotLoaderStepsSection, key))
            continue;
        // The default comes from the table above, so a key added to this loop has to be declared
        // there as well: the result is dereferenced in the next statement.
        const settings::Key* declared = settings::FindKey(kRobotParaFile, kRobotLoaderStepsSection, key);
        if (!ini_->WriteString(kRobotLoaderStepsSection, key, QString::fromUtf8(declared->def)))
            qCWarning(lcRobotSeq) << "cannot write" << key << "to" << FilePath();
    }
}

TRobotPara::~TRobotPara() = default;

int TRobotPara::GetComId() const
{
    return ReadIntegerSetting(*ini_, kRobotParaFile, kRobotLoaderStepsSection, QStringLiteral("COM_ID"));
}

int TRobotPara::GetLoadedSlotNo() const
{
    return ReadIntegerSetting(*ini_, kRobotParaFile, kRobotLoaderStepsSection, QStringLiteral("LOADED_SLOT_NO"));
}

// No copy is kept in the object; GetLoadedSlotNo reads the same key back through ini_. A failed
// write is logged but not reported to the caller.
void TRobotPara::SetLoadedSlotNo(int n)
{
    if (!ini_->WriteInteger(kRobotLoaderStepsSection, QStringLiteral("LOADED_SLOT_NO"), n))
        qCWarning(lcRobotSeq) << "cannot write LOADED_SLOT_NO to" << FilePath();
}

// ---------------------------------------------------------------- TRunSequenceThread

TRunSequenceThread::TRunSequenceThread(TRobotLoaderControl* form)
    : Sequencer(new TSequencer)
    , form_(form)
{
}

// The order matters: Terminate stops and joins a running sequence first, because the run uses
// Sequencer up to its last step and must not find it deleted.
TRunSequenceThread::~TRunSequenceThread()
{
    Terminate();
    handOver();
    delete Sequencer;
}

// Takes the lock and releases it at once. This orders memory between two threads: what one wrote
// before releasing the mutex is visible to the other once it has taken the mutex afterwards. run()
// calls it last and JoinThread after its wait, so the joining thread sees State and LastOutcome as
// the run left them.
void TRunSequenceThread::handOver() const
{
    const std::lock_guard lock(handOverMutex_);
}

// Runs f on the GUI thread and returns when f has finished, so callers may let f refer to their
// local variables. The run stands still meanwhile: a GUI thread that waited for this thread
// without processing events would not reach f, and both would hang.
void TRunSequenceThread::OnGui(const std::function<void()>& f)
{
    // A blocking queued call to the caller's own thread would wait for itself, so on the GUI
    // thread f is called directly.
    if (onGuiThread()) {
        f();
        return;
    }
    // The call goes by name and the function under the hand-over lock, so
    // that the call and what it changes pass through the lock, not only
    // through Qt's queue.
    {
        const std::lock_guard lock(handOverMutex_);
        guiCall_ = f;
    }
    // The method is found by its name at run time, so runGuiCall has to stay invokable and keep
    // this spelling. The lock must be free here, since runGuiCall takes it on the other thread.
    QMetaObject::invokeMethod(this, "runGuiCall", Qt::BlockingQueuedConnection);
    const std::lock_guard lock(handOverMutex_);
    guiCall_ = nullptr;
}

void TRunSequenceThread::runGuiCall()
{
    // The function is copied out and called with the lock released: a message box inside it may
    // stay open for long, and code it reaches may need the same lock, as JoinThread does at its
    // end.
    std::function<void()> call;
    {
        const std::lock_guard lock(handOverMutex_);
        call = guiCall_;
    }
    if (call)
        call();
    // Passes on what the call wrote on the GUI thread; the run takes the lock next, to clear
    // guiCall_.
    handOver();
}

QString TRunSequenceThread::StepText() const
{
    std::lock_guard lock(textMutex_);
    return stepText_;
}

// Keeps the text for StepText() and shows it in the label, if Start was given one. The text lock
// is released before OnGui, otherwise GUI code asking for StepText() would wait for the lock while
// this thread waits for the GUI.
void TRunSequenceThread::SetStepText(const QString& text)
{
    {
        std::lock_guard lock(textMutex_);
        stepText_ = text;
    }
    TLabel* label = label_;
    if (label)
        OnGui([label, text] { SetCaption(label, text); });
}

// Does nothing when the object has been terminated or a run is still going on. Button and label
// are written while no run exists, so the run can read them without a lock; either may be null,
// and its updates are then left out.
void TRunSequenceThread::Start(TKyrBtn* button, TLabel* label)
{
    if (Terminated || isRunning())
        return;
    button_ = button;
    label_ = label;
    State = 1;
    LastOutcome = Outcome::Running;
    // Cleared before the thread runs, so a Next Step pressed at once is not lost.
    if (StepMode)
        NextStepRequest = false;
    start();
}

// Waits in slices of 5 ms and handles GUI events in between, until the thread ends or boundMs has
// passed. On false the thread is still running, so nothing it uses may be deleted. Event handlers
// can run inside this call, including the one for the button release at the end of run().
bool TRunSequenceThread::JoinThread(int boundMs)
{
    QDeadlineTimer deadline(boundMs);
    while (!wait(QDeadlineTimer(5))) {
        // The run's calls to the GUI thread wait for us.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (deadline.hasExpired()) {
            qCWarning(lcRobotSeq) << "a robot loader sequence did not end in" << boundMs << "ms";
            return false;
        }
    }
    handOver();
    return true;
}

// Start() refuses to run while Terminated is set. StopRequest ends the run at its next check; a
// step already under way is finished first.
void TRunSequenceThread::Terminate()
{
    Terminated = true;
    StopRequest = true;
    if (isRunning())
        (void)JoinThread();
}

// Body of one run: gives com() a link, rewinds the list, runs the steps, stores the outcome and
// releases the button. State goes from 1 to 3 when the steps are done, or to 4 when the run was
// stopped or threw.
void TRunSequenceThread::run()
{
    if (Terminated)
        return;
    {
        // The run's own link to the instrument, gone with the run.
        TKyrCom link;
        // com() picks this link up while the run lasts. The pointer is set back to null before the
        // object goes out of scope, also after a caught exception, so it does not outlive the
        // link.
        Link = &link;
        State = 1;
        Sequencer->Reset();
        // An exception that left run() would end the program. Caught here it counts as a stop, and
        // the button below is still released.
        try {
            runSteps();
        } catch (const std::exception& e) {
            qCWarning(lcRobotSeq) << "robot loader sequence ended by" << e.what();
            StopRequest = true;
            State = 4;
        }
        Link = nullptr;
    }
    // Before the button comes up, so whoever watches the button finds the outcome.
    LastOutcome = State == 3 ? Outcome::Completed : Outcome::Stopped;
    if (TKyrBtn* b = button_) {
        // The released button's handler finds the run over and unlocks the stage.
        OnGui([b] {
            b->setDown(false);
            b->Click();
        });
    }
    // The run's last word, for whoever joins the thread.
    handOver();
}

// Takes the steps in list order. Next() gives a step its first try; 0 means not done yet, and
// Retry() is then called until it gives non-zero, a stop is requested or the tries run out. The
// work in a step may therefore be done more than once.
void TRunSequenceThread::runSteps()
{
    // A run that was stopped or timed out leaves this flag set, and the loop below would not start
    // with it.
    StopRequest = false;
    // The cast keeps the comparison signed. With a last index of -1, 0 <= -1 is false and the loop
    // is skipped, while an unsigned comparison would turn -1 into the largest value.
    while (static_cast<int32_t>(Sequencer->Index()) <= Sequencer->GetLastIndex() && !StopRequest) {
        if (StepMode) {
            // Step mode holds the run before a step until Next Step is pressed, looking every 200
            // ms. Stop and terminate leave the wait too, so the thread can be joined although
            // nobody presses.
            while (!NextStepRequest && !StopRequest && !Terminated) {
                Sleep(200);
                QThread::yieldCurrentThread();
            }
            if (StopRequest || Terminated)
                break;
            // Used up here, so that one press releases one step.
            NextStepRequest = false;
        }
        // Some steps read the counter to decide when to act again, so it starts from 0 before the
        // first try and does not carry over the tries of the step before.
        RetryCounter = 0;
        if (Sequencer->Next(200) != 0)
            continue;
        if (StopRequest)
            break;
        RetryCounter = 0;
        while (!StopRequest) {
            if (Sequencer->Retry(500) != 0)
                break;
            Sleep(500);
            // Taken once, so the caption and the limit use the same number. The caption becomes,
            // for example, "Retry(3) Waiting... Gate Valve Open"; the next try puts the plain text
            // back through SetStepText.
            const int32_t n = ++RetryCounter;
            if (TLabel* label = label_) {
                const QString text = Format(QStringLiteral("Retry(%d) "), { n }) + StepText();
                OnGui([label, text] { SetCaption(label, text); });
            }
            // With 500 ms of sleep in a round, 600 rounds give at least 300 seconds before the
            // step is given up. A step that sets RetryCounter back, as CheckStageInitStatus does,
            // starts this limit again.
            if (n >= 600) {
                OnGui([] {
                    MessageBox(QStringLiteral("TIME OUT!  *** Please Check Vacuum System. ***"), QStringLiteral("Error"),
                               MB_OK);
                });
                StopRequest = true;
            }
        }
    }
    // A stop requested during the last step also gives 4, even if that step was done.
    State = StopRequest ? 4 : 3;
}

// ---------------------------------------------------------------- steps

TCommonLoaderSequence::TCommonLoaderSequence(TRobotLoaderControl* form, TRunSequenceThread* thread)
    : form_(form)
    , thread_(thread)
{
}

// Outside a run, and for calls made on another thread, the shared KyrCom link is used. The
// reference must not be kept beyond the step, since the run's own link is gone with the run.
TKyrCom& TCommonLoaderSequence::com()
{
    // Only the run's own thread may read its link.
    if (thread_ && thread_ == QThread::currentThread() && thread_->Link)
        return *thread_->Link;
    return *KyrCom;
}

// Common frame of the steps: shows the text, runs the work and returns 1 for done or 0 for not
// yet. The action entry is written on success, so a wait that needs fifty tries is logged once.
// Without a thread the log is written directly by the caller.
int32_t TCommonLoaderSequence::step(const QString& text, const std::function<bool()>& work)
{
    if (thread_)
        thread_->SetStepText(text);
    bool done = false;
    // An Exception is logged with the step's text and gives 0, so the runner tries the step again
    // and does not end the run. Each try that throws one adds its own error entry.
    try {
        done = work();
    } catch (const Exception& e) {
        auto* form = form_;
        const QString msg = text + QStringLiteral(": ") + e.Message();
        thread_ ? thread_->OnGui([form, msg] { form->AddLog(kLoaderError, msg); }) : form->AddLog(kLoaderError, msg);
        return 0;
    }
    if (done) {
        auto* form = form_;
        thread_ ? thread_->OnGui([form, text] { form->AddLog(kLoaderAction, text); }) : form->AddLog(kLoaderAction, text);
    }
    return done ? 1 : 0;
}

// Locks axes 0 to 4 in turn. WaitStageStop and CheckLoadingPosition call it once the stage stands
// still.
void TCommonLoaderSequence::StageLockOn()
{
    for (uint8_t a = 0; a < 5; ++a)
        com().SetStageLock(a, true);
    auto* form = form_;
    thread_ ? thread_->OnGui([form] { form->AddLog(kLoaderAction, QStringLiteral("Stage Lock ON")); })
            : form->AddLog(kLoaderAction, QStringLiteral("Stage Lock ON"));
}

// Counterpart of StageLockOn, called before an initialisation or a move, since an earlier step may
// have left the axes locked.
void TCommonLoaderSequence::StageLockOff()
{
    for (uint8_t a = 0; a < 5; ++a)
        com().SetStageLock(a, false);
    auto* form = form_;
    thread_ ? thread_->OnGui([form] { form->AddLog(kLoaderAction, QStringLiteral("Stage Lock OFF")); })
            : form->AddLog(kLoaderAction, QStringLiteral("Stage Lock OFF"));
}

// Reads the stored position of the five axes and multiplies it by 1000, the scale in which it is
// handed to MoveStageAll and compared with GetStagePosition. A stored 12.5 becomes 12500.
// CheckLoadingPosition relies on the values kept here.
void TCommonLoaderSequence::GetLoadingPosition()
{
    TKyrCom& c = com();
    LoadingPosition = { c.GetBPositionX() * 1000, c.GetBPositionY() * 1000, c.GetBPositionZ() * 1000,
                        c.GetBPositionT() * 1000, c.GetBPositionR() * 1000 };
    const QString text = QStringLiteral("Get Loading Position: ")
        + Format(QStringLiteral("(%8.3f,%8.3f,%8.3f,%8.3f,%8.3f)"),
                 { LoadingPosition[0], LoadingPosition[1], LoadingPosition[2], LoadingPosition[3], LoadingPosition[4] });
    auto* form = form_;
    thread_ ? thread_->OnGui([form, text] { form->AddLog(kLoaderAction, text); }) : form->AddLog(kLoaderAction, text);
}

namespace
{
bool noAxisMoving(TKyrCom& c)
{
    for (int a = 0; a < 5; ++a)
        if (c.IsStageAxisMoving(a))
            return false;
    return true;
}
bool allInitialised(TKyrCom& c)
{
    for (int a = 0; a < 5; ++a)
        if (!c.IsStageAxisInitialized(a))
            return false;
    return true;
}
} // namespace

// Gives the stop command to the axes and is done at once; WaitStageStop waits for the standstill.
int32_t TCommonLoaderSequence::StopStage()
{
    return step(QStringLiteral("Stopping... Stage All Axis"), [this] {
        for (int a = 0; a < 5; ++a)
            com().StopStage(a);
        return true;
    });
}

// The lock is set in the same step that sees the last axis at rest, so the list does not go on
// with a stopped but unlocked stage.
int32_t TCommonLoaderSequence::WaitStageStop()
{
    return step(QStringLiteral("Waiting... Stage Stop All Axis"), [this] {
        if (!noAxisMoving(com()))
            return false;
        StageLockOn();
        return true;
    });
}

// In the load list the stage arrives here locked by WaitStageStop, so the lock comes off before
// the initialisation is started. WaitStageInit waits for its end.
int32_t TCommonLoaderSequence::InitStage()
{
    return step(QStringLiteral("Initializing... Stage"), [this] {
        StageLockOff();
        com().InitStageAll();
        return true;
    });
}

int32_t TCommonLoaderSequence::WaitStageInit()
{
    return step(QStringLiteral("Waiting... Stage Initializing"), [this] { return allInitialised(com()); });
}

// Passes when the stage owner key is not above 0, the axes are initialised and none moves. If an
// initialised stage is still moving after 240 retries, at least 120 seconds at 500 ms each, the
// initialisation is started afresh.
int32_t TCommonLoaderSequence::CheckStageInitStatus()
{
    return step(QStringLiteral("Checking... Stage Initializing Status"), [this] {
        TKyrCom& c = com();
        if (c.GetStageOwnerKey() > 0 || !allInitialised(c))
            return false;
        if (noAxisMoving(c))
            return true;
        // Without a thread there is no counter to wait on, so the initialisation is started again
        // at the first try that finds the stage moving.
        if (thread_ && thread_->RetryCounter < 240)
            return false;
        StageLockOff();
        c.InitStageAll();
        // Back to 0, so that the restarted initialisation gets another 240 retries and the
        // runner's limit of 600 is counted anew.
        if (thread_)
            thread_->RetryCounter = 0;
        auto* form = form_;
        thread_ ? thread_->OnGui([form] { form->AddLog(kLoaderError, QStringLiteral("Stage Moving...")); })
                : form->AddLog(kLoaderError, QStringLiteral("Stage Moving..."));
        return false;
    });
}

// The position is read again on each call, so a loading position changed since the last run is
// used. This step must come before CheckLoadingPosition, which compares with the values stored
// here.
int32_t TCommonLoaderSequence::MoveToLoadingPosition()
{
    return step(QStringLiteral("Moving... to Loading Position"), [this] {
        StageLockOff();
        GetLoadingPosition();
        const auto& p = LoadingPosition;
        com().MoveStageAll(p[0], p[1], p[2], p[3], p[4], 1);
        return true;
    });
}

// Positions are compared at standstill, so an axis passing through its target does not count as
// arrived. The tolerance of 10 is in the scaled unit: for a target of 12500, 12490 to 12510
// passes, which is 0.01 in the unit of the stored position.
int32_t TCommonLoaderSequence::CheckLoadingPosition()
{
    return step(QStringLiteral("Checking... Sample Loading Position"), [this] {
        TKyrCom& c = com();
        if (!noAxisMoving(c))
            return false;
        float p[5];
        c.GetStagePosition(p[0], p[1], p[2], p[3], p[4]);
        for (int a = 0; a < 5; ++a)
            if (std::fabs(p[a] - LoadingPosition[a]) > 10)
                return false;
        // Locked before the arm steps that follow in both lists, so the stage is held at the
        // loading position.
        StageLockOn();
        return true;
    });
}

// Starts the evacuation and is done when the call returns. WaitEvacSub stands directly before
// OpenGate in both lists, and the steps in between use the pumping time.
int32_t TCommonLoaderSequence::EvacSub()
{
    return step(QStringLiteral("Evacuating... Sub Chamber"), [this] {
        com().EvacSubChamber(true);
        return true;
    });
}

int32_t TCommonLoaderSequence::WaitEvacSub()
{
    return step(QStringLiteral("Waiting... Evacuating Sub Chamber"), [this] { return com().GetVacuumStatus(1) == 3; });
}

int32_t TCommonLoaderSequence::VentSub()
{
    return step(QStringLiteral("Ventilating... Sub Chamber"), [this] {
        com().EvacSubChamber(false);
        return true;
    });
}

// Needs the vacuum status and the valve state together; either one alone does not let the list go
// on to OpenDoor.
int32_t TCommonLoaderSequence::WaitVentSub()
{
    return step(QStringLiteral("Waiting... Ventilating Sub Chamber"),
                [this] { return com().GetVacuumStatus(27) == 1 && com().GetValveState(18) == 1; });
}

int32_t TCommonLoaderSequence::OpenGate()
{
    return step(QStringLiteral("Opening... Gate Valve"), [this] {
        com().OpenSubValve(true);
        return true;
    });
}

// Sends the open command again at retry counts 20, 40, 60 and so on, roughly every 10 seconds. A
// count of 0 is left out because OpenGate has only just given the command; without a thread the
// count is 0 as well, so nothing is repeated.
int32_t TCommonLoaderSequence::WaitGateOpen()
{
    return step(QStringLiteral("Waiting... Gate Valve Open"), [this] {
        if (com().IsSubValveOpen())
            return true;
        const int32_t n = thread_ ? thread_->RetryCounter.load() : 0;
        if (n > 0 && n % 20 == 0) {
            auto* form = form_;
            thread_ ? thread_->OnGui([form] { form->AddLog(kLoaderError, QStringLiteral("Retry Open Gate Valve")); })
                    : form->AddLog(kLoaderError, QStringLiteral("Retry Open Gate Valve"));
            com().OpenSubValve(true);
        }
        return false;
    });
}

int32_t TCommonLoaderSequence::CloseGate()
{
    return step(QStringLiteral("Closing... Gate Valve"), [this] {
        com().OpenSubValve(false);
        return true;
    });
}

int32_t TCommonLoaderSequence::WaitGateClose()
{
    // Closed, not merely leaving open: venting through a gate still travelling is refused.
    return step(QStringLiteral("Waiting... Gate Valve Close"), [this] { return com().GetValveState(9) == 0; });
}

int32_t TCommonLoaderSequence::OpenDoor()
{
    return step(QStringLiteral("Opening... Sub Chamber Door"), [this] {
        com().OpenSEDoor(true);
        return true;
    });
}

int32_t TCommonLoaderSequence::WaitDoorOpen()
{
    return step(QStringLiteral("Waiting... Sub Chamber Door Open"), [this] { return com().IsSubDoorOpen(); });
}

int32_t TCommonLoaderSequence::CloseDoor()
{
    return step(QStringLiteral("Closing... Sub Chamber Door"), [this] {
        com().OpenSEDoor(false);
        return true;
    });
}

int32_t TCommonLoaderSequence::WaitDoorClose()
{
    return step(QStringLiteral("Waiting... Sub Chamber Door Close"), [this] { return !com().IsSubDoorOpen(); });
}

// This step, ArmDown and their waits use the lift; travel between the chambers goes through
// MoveLoadArm and MoveUnloadArm.
int32_t TCommonLoaderSequence::ArmUp()
{
    return step(QStringLiteral("Moving... Arm Up"), [this] {
        com().MoveLift(1);
        return true;
    });
}

int32_t TCommonLoaderSequence::WaitArmUp()
{
    return step(QStringLiteral("Waiting... Moving Arm to Upper"), [this] { return com().IsLiftUp(); });
}

int32_t TCommonLoaderSequence::ArmDown()
{
    return step(QStringLiteral("Moving... Arm Down"), [this] {
        com().MoveLift(0);
        return true;
    });
}

int32_t TCommonLoaderSequence::WaitArmDown()
{
    return step(QStringLiteral("Waiting... Moving Arm to Lower"), [this] { return com().IsLiftDown(); });
}

// Sends the load arm out and is done when the call returns. CheckArmAtMain waits for the arrival,
// and the load list lowers the arm before BackArmHome takes it back.
int32_t TCommonLoaderSequence::PutSampleToMain()
{
    return step(QStringLiteral("Putting the Sample to Main Chamber"), [this] {
        com().MoveLoadArm(true);
        return true;
    });
}

int32_t TCommonLoaderSequence::BackArmHome()
{
    return step(QStringLiteral("Back Arm to Home Position"), [this] {
        com().MoveLoadArm(false);
        return true;
    });
}

// Unloading has its own arm call: out with true here, and, after the list has raised the arm, back
// with false in GetSampleFromMain.
int32_t TCommonLoaderSequence::SendArmToGet()
{
    return step(QStringLiteral("Send Arm to Get Sample"), [this] {
        com().MoveUnloadArm(true);
        return true;
    });
}

int32_t TCommonLoaderSequence::GetSampleFromMain()
{
    return step(QStringLiteral("Getting the Sample from Main Chamber"), [this] {
        com().MoveUnloadArm(false);
        return true;
    });
}

namespace
{
// The form pointer is read inside the function, so that with a thread given both the test and the
// use happen on the GUI thread.
void redrawChamber(TRunSequenceThread* thread)
{
    auto f = [] {
        if (FormSamplePositionView)
            FormSamplePositionView->UpdateChamberView();
    };
    thread ? thread->OnGui(f) : f();
}
} // namespace

// The view is redrawn before the position is tested, so the picture follows the arm on each retry
// and not just on arrival.
int32_t TCommonLoaderSequence::CheckArmAtMain()
{
    return step(QStringLiteral("Checking... Arm Position at Main Chamber"), [this] {
        redrawChamber(thread_);
        return com().GetArmPosition() == 3;
    });
}

int32_t TCommonLoaderSequence::CheckArmAtSub()
{
    return step(QStringLiteral("Checking... Arm Position at Sub Chamber"), [this] {
        redrawChamber(thread_);
        return com().GetArmPosition() == 1;
    });
}

// Makes a step that presses a button of the loader form. setDown comes before Click so that the
// handler finds the button down. The step is done when Click has returned, so the next step starts
// from whatever the handler has finished by then.
#define KYR_PRESS_STEP(Name, Text, Button)                                                                             \
    int32_t TCommonLoaderSequence::Name()                                                                             \
    {                                                                                                                  \
        return step(QStringLiteral(Text), [this] {                                                                     \
            auto* form = form_;                                                                                        \
            auto f = [form] {                                                                                          \
                form->Button->setDown(true);                                                                           \
                form->Button->Click();                                                                                 \
            };                                                                                                         \
            thread_ ? thread_->OnGui(f) : f();                                                                         \
            return true;                                                                                               \
        });                                                                                                            \
    }

KYR_PRESS_STEP(GetFromCassette, "Getting the Sample from Cassette Folder", BtnCassettePick)
KYR_PRESS_STEP(PutToCassette, "Putting the Sample to Cassette Folder", BtnCassettePlace)
KYR_PRESS_STEP(PutToAligner, "Putting the Sample to Aligner", BtnAlignerPlace)
KYR_PRESS_STEP(GetFromAligner, "Getting the Sample from Aligner", BtnAlignerPick)
KYR_PRESS_STEP(AlignSample, "Align Sample Orientation", BtnAlign)
KYR_PRESS_STEP(PutToSub, "Putting the Sample to Sub Chamber", BtnSubPlace)
KYR_PRESS_STEP(GetFromSub, "Getting the Sample from Sub Chamber", BtnSubPick)
#undef KYR_PRESS_STEP

int32_t TCommonLoaderSequence::CheckPositionForLoading()
{
    return step(QStringLiteral("Checking... Sample Position for Loading"), [this] {
        // Can be captured by reference because f has ended before OnGui returns. It starts as
        // false, so the check passes only if f has set it.
        bool ok = false;
        auto* form = form_;
        auto f = [form, &ok] {
            // The robot's error state is asked after each query, so an answer that came with an
            // error does not count. The && chain ends at the first failure and leaves the later
            // queries out.
            auto clear = [form] { return form->RobotErrorState() == 0; };
            ok = !form->IsSampleInMain() && clear() && !form->IsSampleInSub() && clear() && !form->IsHandHolding()
                && clear() && !form->IsAlignerHolding() && clear() && !form->IsSampleInTransit() && clear();
        };
        thread_ ? thread_->OnGui(f) : f();
        // A plain false would have the step repeated, so a place found occupied, or a robot error,
        // also calls Stop() on the thread.
        if (!ok && thread_)
            thread_->Stop();
        return ok;
    });
}

int32_t TCommonLoaderSequence::CheckPositionForUnloading()
{
    return step(QStringLiteral("Checking... Sample Position for Unloading"), [this] {
        bool ok = false;
        auto* form = form_;
        // The sample must be in the main chamber and nowhere else: hand, aligner and sub chamber
        // are all needed empty on its way back.
        auto f = [form, &ok] {
            auto clear = [form] { return form->RobotErrorState() == 0; };
            ok = form->IsSampleInMain() && clear() && !form->IsHandHolding() && clear() && !form->IsAlignerHolding()
                && clear() && !form->IsSampleInSub() && clear() && !form->IsSampleInTransit() && clear();
        };
        thread_ ? thread_->OnGui(f) : f();
        if (!ok && thread_)
            thread_->Stop();
        return ok;
    });
}

// Last entry in both lists. Its log line marks a list that reached its end, and the redraw shows
// where the sample is now.
int32_t TCommonLoaderSequence::Completed()
{
    return step(QStringLiteral("Sequence Completed."), [this] {
        auto f = [] {
            if (FormSamplePositionView)
                FormSamplePositionView->UpdateRobotView();
        };
        thread_ ? thread_->OnGui(f) : f();
        return true;
    });
}

// ---------------------------------------------------------------- step lists

void TRobotLoaderControl::BuildLoadSteps()
{
    TSequencer* s = LoadThread->Sequencer;
    TLoadSequence* q = LoadSequence.get();
    // Cleared first, so that building the list again replaces it and does not append a second
    // copy.
    s->Clear();
    using M = int32_t (TCommonLoaderSequence::*)();
    // Slow actions are started early and waited for late: the sub chamber vents while the sample
    // is fetched and aligned, and the stage moves while the chamber is pumped. The waits keep the
    // order that matters: WaitVentSub before OpenDoor, WaitDoorClose before EvacSub, WaitEvacSub
    // before OpenGate, and CheckLoadingPosition before the arm goes in.
    const M steps[] = {
        &TCommonLoaderSequence::CheckPositionForLoading, &TCommonLoaderSequence::StopStage,
        &TCommonLoaderSequence::WaitStageStop,           &TCommonLoaderSequence::VentSub,
        &TCommonLoaderSequence::GetFromCassette,         &TCommonLoaderSequence::PutToAligner,
        &TCommonLoaderSequence::AlignSample,             &TCommonLoaderSequence::GetFromAligner,
        &TCommonLoaderSequence::InitStage,               &TCommonLoaderSequence::WaitStageInit,
        &TCommonLoaderSequence::ArmDown,                 &TCommonLoaderSequence::WaitArmDown,
        &TCommonLoaderSequence::WaitVentSub,             &TCommonLoaderSequence::OpenDoor,
        &TCommonLoaderSequence::WaitDoorOpen,            &TCommonLoaderSequence::WaitArmDown,
        &TCommonLoaderSequence::PutToSub,                &TCommonLoaderSequence::CloseDoor,
        &TCommonLoaderSequence::WaitDoorClose,           &TCommonLoaderSequence::EvacSub,
        &TCommonLoaderSequence::CheckStageInitStatus,    &TCommonLoaderSequence::MoveToLoadingPosition,
        &TCommonLoaderSequence::CheckLoadingPosition,    &TCommonLoaderSequence::WaitEvacSub,
        &TCommonLoaderSequence::OpenGate,                &TCommonLoaderSequence::WaitGateOpen,
        &TCommonLoaderSequence::ArmUp,                   &TCommonLoaderSequence::WaitArmUp,
        &TCommonLoaderSequence::PutSampleToMain,         &TCommonLoaderSequence::CheckArmAtMain,
        &TCommonLoaderSequence::ArmDown,                 &TCommonLoaderSequence::WaitArmDown,
        &TCommonLoaderSequence::BackArmHome,             &TCommonLoaderSequence::CheckArmAtSub,
        &TCommonLoaderSequence::CloseGate,               &TCommonLoaderSequence::WaitGateClose,
        &TCommonLoaderSequence::Completed,
    };
    // The lambda copies m, because the array ends with this method, and holds q as a plain
    // pointer, so the sequence object has to live as long as the list is in use.
    for (M m : steps)
        s->AddStep([q, m] { return (q->*m)(); });
}

void TRobotLoaderControl::BuildUnloadSteps()
{
    TSequencer* s = UnloadThread->Sequencer;
    TUnloadSequence* q = UnloadSequence.get();
    s->Clear();
    using M = int32_t (TCommonLoaderSequence::*)();
    // The way back, without a new stage initialisation. The gate is confirmed closed before
    // VentSub, and the venting finished before OpenDoor. The door closes while the sample is
    // aligned and returned to the cassette; WaitDoorClose holds back the last EvacSub, which is
    // started but not waited for.
    const M steps[] = {
        &TCommonLoaderSequence::CheckPositionForUnloading, &TCommonLoaderSequence::StopStage,
        &TCommonLoaderSequence::WaitStageStop,             &TCommonLoaderSequence::EvacSub,
        &TCommonLoaderSequence::MoveToLoadingPosition,     &TCommonLoaderSequence::CheckLoadingPosition,
        &TCommonLoaderSequence::WaitEvacSub,               &TCommonLoaderSequence::OpenGate,
        &TCommonLoaderSequence::WaitGateOpen,              &TCommonLoaderSequence::ArmDown,
        &TCommonLoaderSequence::WaitArmDown,               &TCommonLoaderSequence::SendArmToGet,
        &TCommonLoaderSequence::CheckArmAtMain,            &TCommonLoaderSequence::ArmUp,
        &TCommonLoaderSequence::WaitArmUp,                 &TCommonLoaderSequence::GetSampleFromMain,
        &TCommonLoaderSequence::CheckArmAtSub,             &TCommonLoaderSequence::CloseGate,
        &TCommonLoaderSequence::WaitGateClose,             &TCommonLoaderSequence::VentSub,
        &TCommonLoaderSequence::ArmDown,                   &TCommonLoaderSequence::WaitArmDown,
        &TCommonLoaderSequence::WaitVentSub,               &TCommonLoaderSequence::OpenDoor,
        &TCommonLoaderSequence::WaitArmDown,               &TCommonLoaderSequence::WaitDoorOpen,
        &TCommonLoaderSequence::GetFromSub,                &TCommonLoaderSequence::CloseDoor,
        &TCommonLoaderSequence::PutToAligner,              &TCommonLoaderSequence::AlignSample,
        &TCommonLoaderSequence::GetFromAligner,            &TCommonLoaderSequence::PutToCassette,
        &TCommonLoaderSequence::WaitDoorClose,             &TCommonLoaderSequence::EvacSub,
        &TCommonLoaderSequence::Completed,
    };
    for (M m : steps)
        s->AddStep([q, m] { return (q->*m)(); });
}
