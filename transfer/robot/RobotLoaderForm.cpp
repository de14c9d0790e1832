/*
 * Builds the operator window for a sample-handling robot and turns its button clicks into single
 * robot moves, load and unload sequences on two threads, and repeated endurance runs. FormCreate
 * must run before the handlers, because it makes the threads, sequences, settings and robot link
 * they dereference; the first show or first robot query then opens the port. Sequences are started
 * and stopped by pressing the buttons in code, so a button's down state decides between start and
 * stop and tells waiting loops when a run has ended. The slot map and selection arrays are shared
 * by the grid, the station buttons and the endurance loops.
 */
#include "foundation/link/InstrumentLink.h"
#include "transfer/robot/RobotLoaderForm.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QVariant>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/numeric/Sequencer.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/TextTable.h"
#include "platform/robotloader/RobotLoaderLink.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/InfoNote.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "transfer/robot/SamplePositionViewForm.h"

Q_LOGGING_CATEGORY(lcRobotForm, "kyr.transfer.robotloader.form")

TRobotLoaderControl* RobotLoaderControl = nullptr;

namespace
{

// A toggle button gets a group index of its own, so pressing one does not release another, and
// AllowAllUp lets a second click raise it again. The counter is static: the first toggle built
// gets 101, the next 102, and so on across all parents. Since toggles stay down after a click,
// their handlers have to release them.
TKyrBtn* button(QWidget* parent, const char* name, const QString& caption, QRect r, bool toggle = false)
{
    static int group = 100;
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QLatin1String(name));
    SetCaption(b, caption);
    b->setGeometry(r);
    if (toggle) {
        b->setGroupIndex(++group);
        b->setAllowAllUp(true);
    }
    return b;
}

TGroupBox* group(QWidget* parent, const QString& caption, QRect r)
{
    auto* g = new TGroupBox(caption, parent);
    g->setGeometry(r);
    return g;
}

TLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    auto* l = new TLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    l->move(x, y);
    return l;
}

// The environment variable wins when it holds more than blanks; next comes the path from
// KyrSysInfo, and without that object the Data folder under KyrRoot.
QString dataFolder()
{
    const QString env = qEnvironmentVariable("KyrDataPath");
    if (!env.trimmed().isEmpty())
        return MapWindowsPath(env);
    return KyrSysInfo ? MapWindowsPath(KyrSysInfo->GetDataPath()) : JoinPath(KyrRoot(), QStringLiteral("Data"));
}

} // namespace

// Creates and wires the widgets, nothing more. The handlers connected here use Robot, RobotPara
// and the sequence threads, which do not exist until FormCreate has run.
TRobotLoaderControl::TRobotLoaderControl(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("RobotLoaderControl"));
    setWindowTitle(QStringLiteral("Robot Loader"));
    setStayOnTop(true);
    resize(560, 470);
    PageControl1 = new TPageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, 560, 470);
    TabLoading = new TTabSheet(PageControl1, QStringLiteral("Loading Control"));
    TabSequence = new TTabSheet(PageControl1, QStringLiteral("Sequence Move"));
    TabRobot = new TTabSheet(PageControl1, QStringLiteral("Robot Control"));

    QWidget* p = TabLoading;
    BtnLoad = button(p, "BtnLoad", QStringLiteral("Load"), { 8, 8, 90, 36 }, true);
    BtnUnload = button(p, "BtnUnload", QStringLiteral("Unload"), { 104, 8, 90, 36 }, true);
    BtnStop = button(p, "BtnStop", QStringLiteral("Stop"), { 200, 8, 90, 36 }, true);
    BtnNextStep = button(p, "BtnNextStep", QStringLiteral("Next Step"), { 296, 8, 90, 36 });
    ChkStepExec = new TCheckBox(QStringLiteral("  Step Execution"), p);
    ChkStepExec->setObjectName(QStringLiteral("ChkStepExec"));
    ChkStepExec->setGeometry(396, 14, 150, 24);
    label(p, nullptr, QStringLiteral("Status : "), 8, 52);
    LblStatus = label(p, "LblStatus", QString(), 70, 52);
    BtnLoad->OnClick = [this](QObject*) { BtnLoadClick(); };
    BtnUnload->OnClick = [this](QObject*) { BtnUnloadClick(); };
    BtnStop->OnClick = [this](QObject*) { BtnStopClick(); };
    BtnNextStep->OnClick = [this](QObject*) { BtnNextStepClick(); };
    // QCheckBox emits clicked for user clicks but not for setChecked, so code that changes the box
    // itself must also set StepMode on the thread.
    QObject::connect(ChkStepExec, &QCheckBox::clicked, this, [this] { ChkStepExecClick(); });

    TGroupBox* map = group(p, QStringLiteral("Sample Map in Cassette Folder"), { 8, 76, 540, 90 });
    BtnSlotScan = button(map, "BtnSlotScan", QStringLiteral("Slot Scan"), { 8, 20, 90, 28 }, true);
    BtnSlotScan->OnClick = [this](QObject*) { BtnSlotScanClick(); };
    GridSampleMap = new TStringGrid(map);
    GridSampleMap->setObjectName(QStringLiteral("GridSampleMap"));
    GridSampleMap->setGeometry(8, 52, 524, 30);
    GridSampleMap->setRowCount(1);
    GridSampleMap->setColCount(25);
    GridSampleMap->setDefaultColWidth(20);
    GridSampleMap->OnSelectCell = [this](QObject*, int col, int, bool&) { SelectSlot(col); };

    TGroupBox* cas = group(p, QStringLiteral("Cassette Station"), { 8, 172, 170, 120 });
    BtnCassettePick = button(cas, "BtnCassettePick", QStringLiteral("Pick"), { 8, 20, 70, 30 }, true);
    BtnCassettePlace = button(cas, "BtnCassettePlace", QStringLiteral("Place"), { 8, 56, 70, 30 }, true);
    label(cas, nullptr, QStringLiteral("Sample No."), 90, 20);
    CmbSampleNo = new TComboBox(cas);
    CmbSampleNo->setObjectName(QStringLiteral("CmbSampleNo"));
    CmbSampleNo->setGeometry(90, 40, 70, 24);
    QStringList numbers;
    // Numbers are padded to two places, " 1" to "25". A successful slot scan replaces this list
    // with one as long as the real slot count.
    for (int i = 1; i <= 25; ++i)
        numbers << QStringLiteral("%1").arg(i, 2);
    CmbSampleNo->setItems(numbers);
    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so SelectSlot can
    // set the index without calling itself again. The list index and the grid column both count
    // from 0, which is why both controls can feed SelectSlot directly.
    QObject::connect(CmbSampleNo, &QComboBox::activated, this, [this](int i) { SelectSlot(i); });

    TGroupBox* al = group(p, QStringLiteral("Aligner Station"), { 184, 172, 170, 120 });
    BtnAlignerPick = button(al, "BtnAlignerPick", QStringLiteral("Pick"), { 8, 20, 70, 30 }, true);
    BtnAlignerPlace = button(al, "BtnAlignerPlace", QStringLiteral("Place"), { 8, 56, 70, 30 }, true);
    BtnAlign = button(al, "BtnAlign", QStringLiteral("Align"), { 88, 20, 70, 30 }, true);

    TGroupBox* sub = group(p, QStringLiteral("Sub Chamber Station"), { 360, 172, 188, 250 });
    BtnSubPick = button(sub, "BtnSubPick", QStringLiteral("Pick"), { 8, 20, 70, 30 }, true);
    BtnSubPlace = button(sub, "BtnSubPlace", QStringLiteral("Place"), { 8, 56, 70, 30 }, true);
    TGroupBox* door = group(sub, QStringLiteral("Door Control"), { 8, 92, 172, 70 });
    BtnDoorOpen = button(door, "BtnDoorOpen", QStringLiteral("Open"), { 8, 24, 70, 30 });
    BtnDoorClose = button(door, "BtnDoorClose", QStringLiteral("Close"), { 88, 24, 70, 30 });
    TGroupBox* vac = group(sub, QStringLiteral("Vacuum Control"), { 8, 166, 172, 70 });
    BtnEvac = button(vac, "BtnEvac", QStringLiteral("Evac"), { 8, 24, 70, 30 });
    BtnVent = button(vac, "BtnVent", QStringLiteral("Vent"), { 88, 24, 70, 30 });
    // One handler serves all seven buttons and tells them apart by pointer; b is captured by value
    // because the loop variable is gone when a click arrives.
    for (TKyrBtn* b : { BtnCassettePick, BtnCassettePlace, BtnAlignerPick, BtnAlignerPlace, BtnAlign, BtnSubPick,
                        BtnSubPlace })
        b->OnClick = [this, b](QObject*) { StationClick(b); };
    for (TKyrBtn* b : { BtnDoorOpen, BtnDoorClose, BtnEvac, BtnVent })
        b->OnClick = [this, b](QObject*) { SubChamberClick(b); };

    p = TabSequence;
    TGroupBox* ca = group(p, QStringLiteral("Cassette Folder to Aligner"), { 8, 8, 540, 80 });
    BtnExecAligner = button(ca, "BtnExecAligner", QStringLiteral("Exec."), { 8, 24, 80, 30 }, true);
    label(ca, nullptr, QStringLiteral("Loop Count:"), 100, 30);
    EditAlignerLoop = new TEdit(ca);
    EditAlignerLoop->setObjectName(QStringLiteral("EditAlignerLoop"));
    EditAlignerLoop->setGeometry(180, 26, 60, 24);
    EditAlignerLoop->setText(QStringLiteral("   1"));
    SetOnKeyPress(EditAlignerLoop, [this](char& key) { LoopKeyPress(EditAlignerLoop, key); });
    LblAlignerProgress = label(ca, "LblAlignerProgress", QStringLiteral("1/1"), 260, 30);
    BtnExecAligner->OnClick = [this](QObject*) { BtnExecAlignerClick(); };
    TGroupBox* lt = group(p, QStringLiteral("Loading Test"), { 8, 96, 540, 160 });
    BtnExecLoading = button(lt, "BtnExecLoading", QStringLiteral("Exec."), { 8, 24, 80, 30 }, true);
    label(lt, nullptr, QStringLiteral("Loop Count:"), 100, 30);
    EditLoadingLoop = new TEdit(lt);
    EditLoadingLoop->setObjectName(QStringLiteral("EditLoadingLoop"));
    EditLoadingLoop->setGeometry(180, 26, 60, 24);
    EditLoadingLoop->setText(QStringLiteral("   1"));
    SetOnKeyPress(EditLoadingLoop, [this](char& key) { LoopKeyPress(EditLoadingLoop, key); });
    LblLoadingProgress = label(lt, "LblLoadingProgress", QStringLiteral("1/1"), 260, 30);
    label(lt, nullptr, QStringLiteral("Start Time:"), 8, 70);
    LblStartTime = label(lt, "LblStartTime", QStringLiteral("****************************"), 140, 70);
    label(lt, nullptr, QStringLiteral("Finish Time:"), 8, 96);
    LblFinishTime = label(lt, "LblFinishTime", QStringLiteral("****************************"), 140, 96);
    label(lt, nullptr, QStringLiteral("Avg. Time / 1 Loop"), 8, 122);
    LblAvgTime = label(lt, "LblAvgTime", QStringLiteral("****************************"), 140, 122);
    BtnExecLoading->OnClick = [this](QObject*) { BtnExecLoadingClick(); };

    BtnInitRobot = button(TabRobot, "BtnInitRobot", QStringLiteral("Initialize Robot Communication"), { 8, 8, 260, 36 });
    BtnInitRobot->OnClick = [this](QObject*) { InitRobot(); };

    TimerCassetteMonitor = new TTimer(this);
    TimerCassetteMonitor->setObjectName(QStringLiteral("TimerCassetteMonitor"));
    TimerCassetteMonitor->setInterval(2000);
    TimerCassetteMonitor->setEnabled(false);
    TimerCassetteMonitor->OnTimer = [this] { TimerCassetteMonitorTimer(); };
}

// The body runs before the members are destroyed, so both threads are deleted while the sequences
// and the robot link still exist.
TRobotLoaderControl::~TRobotLoaderControl()
{
    delete LoadThread;
    delete UnloadThread;
}

void TRobotLoaderControl::FormCreate(QObject*)
{
    // The threads come first because each sequence is constructed with the pointer to its own
    // thread.
    LoadThread = new TRunSequenceThread(this);
    UnloadThread = new TRunSequenceThread(this);
    LoadSequence = std::make_unique<TLoadSequence>(this, LoadThread);
    UnloadSequence = std::make_unique<TUnloadSequence>(this, UnloadThread);
    BuildLoadSteps();
    BuildUnloadSteps();
    // Cassette polling starts for machine type 4 alone; for other types the timer stays off, so it
    // does not raise CassetteChanged.
    TimerCassetteMonitor->setEnabled(GetMachineType() == 4);
    PageControl1->setActivePage(TabLoading);
    RobotPara = std::make_unique<TRobotPara>();
    Robot = std::make_unique<RobotLoaderLink>();
    // What the link discards or refuses goes where the operator looks for robot trouble.
    Robot->OnMessage = [this](const QString& text) { AddLog(1, text); };
    FirstShow = true;
}

void TRobotLoaderControl::FormShow(QObject*)
{
    FirstShowInit();
}

void TRobotLoaderControl::FormDestroy(QObject*)
{
    StopSequenceThreads();
}

void TRobotLoaderControl::StopSequenceThreads()
{
    // Each thread ends at the end of its step; the GUI keeps serving it meanwhile.
    for (TRunSequenceThread* t : { LoadThread, UnloadThread })
        if (t)
            t->Terminate();
}

// Runs its body once. StartLoad, StartUnload and the holding queries call it as well as FormShow,
// so the robot can be used before the window has ever been shown. An unreachable port is logged
// and InitRobot tries it once more; FirstShow is then cleared whatever the result, which leaves
// later retries to the Initialize button.
void TRobotLoaderControl::FirstShowInit()
{
    if (!FirstShow)
        return;
    if (!Robot->SetPort(RobotPara->GetComId(), TRobotPara::FilePath()))
        qCWarning(lcRobotForm) << "robot loader of COM" << RobotPara->GetComId() << "not reached";
    InitRobot();
    FirstShow = false;
}

// Reopens the port only if the link is down, then runs both initialization stages in order. Their
// results are dropped here, so callers learn of trouble through RobotErrorState and the messages
// the link sends to the log.
void TRobotLoaderControl::InitRobot()
{
    TInfoNote note(QStringLiteral("\r\rPlease wait.\r\r   Initializing... Robot."), this);
    if (!Robot->Connected())
        (void)Robot->SetPort(RobotPara->GetComId(), TRobotPara::FilePath());
    (void)Robot->Initialize1();
    (void)Robot->Initialize2();
}

// The cap of 25 matches the grid's columns. A link reporting 13 slots gives 13, one reporting 30
// gives 25. From debug mode 10 upwards the answer is 12 and the robot is not asked.
int TRobotLoaderControl::GetSlotCount()
{
    if (GetDebugMode() >= 10)
        return 12;
    return std::min(Robot->SlotCount(), 25);
}

// Keeps at most one slot selected by clearing everything first, so an index out of range, such as
// -1, simply deselects. With 12 slots, index 11 selects sample 12 and index 12 selects nothing.
// StationClick and the sequence start read the choice back from the combo box, so the flag array
// and the combo must change together.
void TRobotLoaderControl::SelectSlot(int index)
{
    SlotSelected.fill(false);
    CmbSampleNo->setCurrentIndex(-1);
    if (index >= 0 && index < GetSlotCount() && index < GridSampleMap->ColCount()) {
        SlotSelected[index] = true;
        CmbSampleNo->setCurrentIndex(index);
        if (FormSamplePositionView)
            FormSamplePositionView->ShowSelectedSlot(index);
    }
    RedrawGrid();
}

// Repaints every column from SamplePresent and SlotSelected, so callers change the arrays first
// and redraw afterwards. From debug mode 10 upwards it also marks six fixed slots as filled on
// each redraw, which means a slot emptied by a pick there shows as filled again.
void TRobotLoaderControl::RedrawGrid()
{
    const int count = GetDebugMode() >= 10 ? 12 : GetSlotCount();
    if (GetDebugMode() >= 10)
        for (int i : { 1, 3, 5, 6, 10, 11 })
            SamplePresent[i] = true;
    for (int c = 0; c < GridSampleMap->ColCount(); ++c) {
        GridSampleMap->setCells(c, 0, QString::number(c + 1));
        // item takes row then column, the reverse of the column and row order of setCells above.
        QTableWidgetItem* item = GridSampleMap->item(0, c);
        if (!item)
            continue;
        item->setTextAlignment(Qt::AlignCenter);
        QColor back, fore;
        // Columns past the slot count are gray, filled slots white and empty ones black. The
        // selection is applied last and changes just the background, so the text color still tells
        // filled from empty on a green cell.
        if (c >= count) {
            back = Qt::gray;
            fore = QColor(0xC0, 0xC0, 0xC0);
        } else if (SamplePresent[c]) {
            back = Qt::white;
            fore = Qt::black;
        } else {
            back = Qt::black;
            fore = Qt::white;
        }
        if (SlotSelected[c])
            back = QColor(0x00, 0xFF, 0x00);
        item->setBackground(back);
        item->setForeground(fore);
    }
    if (FormSamplePositionView)
        FormSamplePositionView->RedrawGrid();
}

// Initializes the link first if that has not happened yet, so the first query may open the port
// and wait for the robot.
bool TRobotLoaderControl::IsHandHolding()
{
    FirstShowInit();
    return Robot->HandHolding();
}

bool TRobotLoaderControl::IsAlignerHolding()
{
    FirstShowInit();
    return Robot->AlignerHolding();
}

bool TRobotLoaderControl::IsSampleInMain()
{
    return KyrCom && KyrCom->GetVacuumStatus(3) == 3;
}

bool TRobotLoaderControl::IsSampleInSub()
{
    return KyrCom && KyrCom->GetVacuumStatus(3) == 1;
}

// Reading 3 means the main chamber and 1 the sub chamber; any other reading counts as transit only
// while the sub valve is open. A reading of 0 with the valve shut therefore makes all three
// position queries false, as does a null KyrCom.
bool TRobotLoaderControl::IsSampleInTransit()
{
    if (!KyrCom)
        return false;
    const int32_t at = KyrCom->GetVacuumStatus(3);
    return KyrCom->IsSubValveOpen() && at != 1 && at != 3;
}

// Answers for the latest start attempt of the chosen thread, since runSequenceButton resets the
// outcome on each press that asks for a start. A thread not yet created gives false.
bool TRobotLoaderControl::LastRunCompleted(bool unload) const
{
    const TRunSequenceThread* t = unload ? UnloadThread : LoadThread;
    return t && t->LastOutcome == TRunSequenceThread::Outcome::Completed;
}

// Asks the link afresh on each call and keeps the answer in LastRobotError. Zero means no error,
// and is also returned when there is no link yet.
int16_t TRobotLoaderControl::RobotErrorState()
{
    LastRobotError = Robot ? Robot->RobotError() : 0;
    return LastRobotError;
}

// ---------------------------------------------------------------- log

QString TRobotLoaderControl::LogTablePath()
{
    return JoinPath(dataFolder(), QStringLiteral("RobotLoaderLog.txt"));
}

// Leaves log_ open for the caller. The record count is checked at each opening, and AddLog closes
// the table after each record, so the limit is tested again on the next entry.
void TRobotLoaderControl::OpenLogTable()
{
    log_ = std::make_unique<TextTable>(LogTablePath(),
                                       std::vector<TextField>{ TextField::Text("DateTime", 20),
                                                               TextField::Text("LogType", 20),
                                                               TextField::Text("LogMessage", 128),
                                                               TextField::Integer("LogTypeCode") });
    try {
        log_->Open();
    } catch (const Exception&) {
        // A table that exists but will not open is an error to pass on; creating a new one is
        // reserved for a missing file, so existing records are not replaced.
        if (log_->Exists())
            throw;
        log_->CreateTable();
        log_->Open();
    }
    // 10000 records are still accepted and 10001 trigger the rotation. The table is closed around
    // Rotate and opened again, because the caller appends straight afterwards.
    if (log_->RecordCount() > 10000) {
        log_->Close();
        log_->Rotate(JoinPath(QFileInfo(LogTablePath()).absolutePath(), QStringLiteral("BackRobotLoaderLog.txt")));
        log_->Open();
    }
}

// Kinds 0 to 2 select a fixed label; any other value is written as UnKnown with its number kept in
// the last field. A logging Exception ends as a warning here, so a full disk or locked file does
// not break off the robot action being logged. The table is closed on both paths.
void TRobotLoaderControl::AddLog(int kind, const QString& text)
{
    static const char* kinds[] = { "Action ", "Error  ", "Status " };
    try {
        if (!log_ || !log_->Active())
            OpenLogTable();
        log_->AppendRecord({ FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Now()),
                             QLatin1String(kind >= 0 && kind < 3 ? kinds[kind] : "UnKnown"), text, kind });
        log_->Close();
    } catch (const Exception& e) {
        if (log_ && log_->Active())
            log_->Close();
        qCWarning(lcRobotForm) << "robot loader log:" << e.Message();
    }
}

// ---------------------------------------------------------------- sequences

void TRobotLoaderControl::StartLoad()
{
    // The button must be down before Click, because the click handler reads that state to tell a
    // start from a stop. StopLoad and StopUnload use the same handler with the button raised.
    FirstShowInit();
    BtnLoad->setDown(true);
    BtnLoad->Click();
}

void TRobotLoaderControl::StartUnload()
{
    FirstShowInit();
    BtnUnload->setDown(true);
    BtnUnload->Click();
}

void TRobotLoaderControl::StopLoad()
{
    BtnLoad->setDown(false);
    BtnLoad->Click();
}

void TRobotLoaderControl::StopUnload()
{
    BtnUnload->setDown(false);
    BtnUnload->Click();
}

void TRobotLoaderControl::BtnLoadClick()
{
    runSequenceButton(BtnLoad, LoadThread, UnloadThread, *LoadSequence,
                      QStringLiteral("*              Start Loading Sequence           *"),
                      QStringLiteral("Moving... Loading Thread"), false);
}

void TRobotLoaderControl::BtnUnloadClick()
{
    runSequenceButton(BtnUnload, UnloadThread, LoadThread, *UnloadSequence,
                      QStringLiteral("*              Start Unoading Sequence          *"),
                      QStringLiteral("Moving... Unloading Thread"), true);
}

// Shared by load and unload, which pass their threads in opposite order. Each refused start raises
// the button again, since an endurance run waits for the button to come up and would otherwise sit
// until its time limit.
void TRobotLoaderControl::runSequenceButton(TKyrBtn* button, TRunSequenceThread* thread, TRunSequenceThread* other,
                                            TCommonLoaderSequence& sequence, const QString& banner,
                                            const QString& moving, bool unloading)
{
    // A raised button is a stop request: a thread in State 1 is told to stop, and when nothing is
    // running the stage lock is released instead.
    if (!button->Down()) {
        if (thread->State == 1)
            thread->Stop();
        else
            sequence.StageLockOff();
        return;
    }
    // A start refused below leaves no outcome, so it never passes as a finished run.
    thread->LastOutcome = TRunSequenceThread::Outcome::None;
    if (thread->Terminated) {
        SetCaption(LblStatus, QStringLiteral("Cannot Start Sequence"));
        button->setDown(false);
        return;
    }
    // The monitor timer raises CassetteChanged when the cassette is not sensed, and a slot scan
    // without robot error clears it. Answering Yes lets this start through but leaves the flag
    // set, so the next start asks again.
    if (CassetteChanged
        && MessageDlgPos(QStringLiteral("The state of slots may be updated. Continue OK ?"), TMsgDlgType::mtWarning,
                         mbYes | mbNo, 0, 400, 400)
            == mrNo) {
        button->setDown(false);
        if (FormSamplePositionView)
            FormSamplePositionView->TimerRobotLoadingTimer();
        return;
    }
    // Load and unload share one robot, so neither starts while the other's thread is in State 1.
    if (other->State == 1) {
        button->setDown(false);
        return;
    }
    // Stored counting from 0, with -1 when no sample is chosen. BtnSlotScanClick reads it back to
    // find the slot the loaded sample came from.
    RobotPara->SetLoadedSlotNo(CmbSampleNo->currentIndex());
    AddLog(2, QStringLiteral("*************************************************"));
    AddLog(2, banner);
    AddLog(2, QStringLiteral("*************************************************"));
    Aligned = false;
    // An endurance run goes through without single stepping. Unchecking the box in code does not
    // reach ChkStepExecClick, so StepMode is cleared on the thread as well.
    if (BtnExecLoading->Down()) {
        ChkStepExec->setChecked(false);
        thread->StepMode = false;
    } else {
        thread->StepMode = ChkStepExec->isChecked();
        // An unload starts with the ion beam on its first condition.
        if (unloading && ScreenManager) {
            if (TScanCtrl* fib = ScreenManager->GetFibScanCtrl()) {
                if (fib->CurrentIndex != 1)
                    (void)fib->SelectCondition(1);
            }
        }
    }
    SetCaption(LblStatus, moving);
    thread->Start(button, LblStatus);
    if (!BtnExecLoading->Down() && FormSamplePositionView)
        FormSamplePositionView->TimerRobotLoading->setEnabled(true);
}

// Finds the thread to stop by which sequence button is down. StationClick and the slot scan also
// call it when the robot reports an error. BtnStop is a toggle, so it has to be raised here to be
// ready for the next press.
void TRobotLoaderControl::BtnStopClick()
{
    if (BtnLoad->Down())
        LoadThread->Stop();
    if (BtnUnload->Down())
        UnloadThread->Stop();
    BtnStop->setDown(false);
}

// The request goes to the load thread if its button is down, otherwise to the unload thread; with
// neither down it is dropped.
void TRobotLoaderControl::BtnNextStepClick()
{
    if (BtnLoad->Down())
        LoadThread->NextStepRequest = true;
    else if (BtnUnload->Down())
        UnloadThread->NextStepRequest = true;
}

// Both threads are updated, so the mode can change during a run; a thread that is idle now gets
// its mode set again when it starts.
void TRobotLoaderControl::ChkStepExecClick()
{
    LoadThread->StepMode = ChkStepExec->isChecked();
    UnloadThread->StepMode = ChkStepExec->isChecked();
}

// ---------------------------------------------------------------- stations

void TRobotLoaderControl::StationClick(TKyrBtn* b)
{
    // The robot counts samples from 1 and SamplePresent from 0: combo index 4 gives number 5 and
    // slot 4. With nothing chosen slot is -1, so number > 0 has to stay the first test in the
    // cassette branches, before the array is read.
    const int number = CmbSampleNo->currentIndex() + 1;  // 0 when none is chosen
    const int slot = number - 1;
    auto noError = [this] { return RobotErrorState() == 0; };
    if (b == BtnCassettePick) {
        // The move stands last in the condition, so the robot acts only after every check has
        // passed, and the map changes only if the move reports success. Station 1 is the cassette,
        // 2 the aligner and 3 the sub chamber in these calls.
        if (number > 0 && !IsHandHolding() && noError() && SamplePresent[slot] && Robot->Pick(1, number)) {
            SamplePresent[slot] = false;
            RedrawGrid();
        }
    } else if (b == BtnCassettePlace) {
        if (number > 0 && IsHandHolding() && noError() && !SamplePresent[slot] && Robot->Place(1, number)) {
            SamplePresent[slot] = true;
            RedrawGrid();
        }
    } else if (b == BtnAlignerPick) {
        if (!IsHandHolding() && IsAlignerHolding() && noError())
            (void)Robot->PickFromAligner(2);
    } else if (b == BtnAlignerPlace) {
        if (IsHandHolding() && !IsAlignerHolding() && noError())
            (void)Robot->Place(2, 1);
    } else if (b == BtnAlign) {
        if (IsAlignerHolding() && noError()) {
            Aligned = true;
            (void)Robot->Align();
        }
    } else if (b == BtnSubPick) {
        // The sub chamber moves need the door open, and without KyrCom its state cannot be read,
        // so nothing is moved.
        if (KyrCom && KyrCom->IsSubDoorOpen() && !IsHandHolding() && noError())
            (void)Robot->Pick(3, 1);
    } else if (b == BtnSubPlace) {
        if (KyrCom && KyrCom->IsSubDoorOpen() && IsHandHolding() && noError())
            (void)Robot->Place(3, 1);
    }
    // Reached for refused clicks too, as no branch returns early. An error left by the move stops
    // a running sequence, and the toggle button is raised in either case.
    if (RobotErrorState() != 0)
        BtnStopClick();
    else if (FormSamplePositionView)
        FormSamplePositionView->UpdateRobotView();
    b->setDown(false);
}

// Evac and Vent share one call whose flag is true for Evac, and both are ignored while the door is
// open. These four buttons are not toggles, so none has to be released here.
void TRobotLoaderControl::SubChamberClick(TKyrBtn* b)
{
    if (!KyrCom)
        return;
    if (b == BtnEvac || b == BtnVent) {
        if (!KyrCom->IsSubDoorOpen())
            KyrCom->EvacSubChamber(b == BtnEvac);
    } else if (b == BtnDoorOpen) {
        // Opening requires vacuum status 27 and valve 18 both to read 1; otherwise the click does
        // nothing. Closing has no such condition.
        if (KyrCom->GetVacuumStatus(27) == 1 && KyrCom->GetValveState(18) == 1)
            KyrCom->OpenSEDoor(true);
    } else if (b == BtnDoorClose) {
        KyrCom->OpenSEDoor(false);
    }
}

// Rebuilds SamplePresent and the sample list from a robot scan. The scan needs a sensed cassette,
// an empty hand and no robot error; if the hand or error check fails, the old map is kept and just
// redrawn.
void TRobotLoaderControl::BtnSlotScanClick()
{
    if (FormSamplePositionView)
        FormSamplePositionView->ClearSelection();
    if (!KyrCom || KyrCom->GetVacuumStatus(17) == 0) {
        MessageDlgPos(QStringLiteral("Cannot sense cassette folder. Please reconfirm cassette position."),
                      TMsgDlgType::mtError, mbOK, 0, 400, 400);
    } else if (!IsHandHolding() && RobotErrorState() == 0) {
        (void)Robot->Map(1);
        // The error state after the scan decides whether its result counts. On an error the
        // previous map and CassetteChanged stay as they were.
        if (RobotErrorState() == 0) {
            CassetteChanged = false;
            const int count = GetSlotCount();
            // Entries at and beyond count are left alone, since the grid shows them as gray. From
            // debug mode 10 upwards the present map is kept instead of asking the link.
            for (int i = 0; i < count; ++i)
                SamplePresent[i] = GetDebugMode() >= 10 ? SamplePresent[i] : Robot->SlotOccupied(i) > 0;
            QStringList numbers;
            for (int i = 1; i <= count; ++i)
                numbers << QString::number(i);
            CmbSampleNo->setItems(numbers);
            CmbSampleNo->setCurrentIndex(-1);
            const int home = RobotPara->GetLoadedSlotNo();
            // With a sample in the main chamber, its stored home slot is selected again so that an
            // unload has a target. The slot must lie within the scanned count and be empty; if it
            // is filled, nothing is selected.
            if (IsSampleInMain() && home >= 0 && home < count && !SamplePresent[home])
                SelectSlot(home);
        }
    }
    RedrawGrid();
    if (RobotErrorState() != 0)
        BtnStopClick();
    BtnSlotScan->setDown(false);
}

// ---------------------------------------------------------------- endurance runs

namespace
{
// A loop count is shown in four places ("%4d"): a run of 1 to 9999 loops.
constexpr int kLoopMin = 1;
constexpr int kLoopMax = 9999;
// Name of the dynamic property on each edit field that remembers the last count accepted there.
const char* const kLoopTaken = "loopTaken";
} // namespace

// Accepted text is rewritten four wide, so "12" becomes "  12", and remembered on the field. A
// refused entry such as 0 brings back the last accepted count, or 1 if there was none, and returns
// false with count untouched, so callers must not start a run then.
bool TRobotLoaderControl::normaliseLoop(TEdit* edit, int& count)
{
    double typed = 0;
    QString refused;
    if (!TryFieldValue(QStringLiteral("Loop Count"), edit->text().trimmed(), kLoopMin, kLoopMax, typed, refused, true)) {
        const QVariant taken = edit->property(kLoopTaken);
        edit->setText(Format(QStringLiteral("%4d"), { taken.isValid() ? taken.toInt() : kLoopMin }));
        MessageDlg(refused, TMsgDlgType::mtError, mbOK);
        edit->setFocus();
        return false;
    }
    count = static_cast<int>(typed);
    edit->setProperty(kLoopTaken, count);
    edit->setText(Format(QStringLiteral("%4d"), { count }));
    return true;
}

// Enter (13) or code 15 checks the field at once. The count itself is not needed here, only the
// rewritten text, and setting key to 0 keeps the field from handling the key as well.
void TRobotLoaderControl::LoopKeyPress(TEdit* edit, char& key)
{
    if (key == 13 || key == 15) {
        int count = 0;
        normaliseLoop(edit, count);
        key = 0;
    }
}

// Disables the slot grids of both windows during an endurance run, because a click there would
// change the selection the loop has just made.
void TRobotLoaderControl::setGrids(bool enabled)
{
    GridSampleMap->setEnabled(enabled);
    if (FormSamplePositionView)
        FormSamplePositionView->StringGridSampleMap->setEnabled(enabled);
}

// Waits in slices of 100 ms while messages are served, so a click can set EnduranceStop in the
// meantime. A wait of 1000 is ten slices at most, and a stop is noticed after the current one.
void TRobotLoaderControl::waitStoppable(int ms)
{
    for (int waited = 0; waited < ms && !EnduranceStop; waited += 100)
        WaitWithMessages(100);
}

// Presses a button as an operator would, going through the same handler and its checks. True means
// the click was made, not that the robot moved; false means the run has been stopped.
bool TRobotLoaderControl::pressDown(TKyrBtn* b)
{
    if (EnduranceStop)
        return false;
    b->setDown(true);
    b->Click();
    return true;
}

// Takes each occupied slot's sample to the aligner and back, count times. With 3 occupied slots
// and a count of 2 that makes 6 round trips.
void TRobotLoaderControl::BtnExecAlignerClick()
{
    int count = 0;
    if (!normaliseLoop(EditAlignerLoop, count)) {
        // No run starts on a count that was not taken.
        BtnExecAligner->setDown(false);
        EnduranceStop = true;
        return;
    }
    setGrids(false);
    SetCaption(LblAlignerProgress, Format(QStringLiteral("1/%d"), { count }));
    // A press that raises the button is the stop request: it sets EnduranceStop, which the loops
    // test before each slot and each button press.
    if (!BtnExecAligner->Down()) {
        EnduranceStop = true;
        setGrids(true);
        return;
    }
    EnduranceStop = false;
    // Each trip begins by picking from the cassette and placing on the aligner, so both the hand
    // and the aligner must be empty at the start.
    if (IsHandHolding()) {
        MessageDlg(QStringLiteral("There is a sample on the Robot Hand."), TMsgDlgType::mtWarning, mbOK);
    } else if (RobotErrorState() == 0) {
        if (IsAlignerHolding()) {
            MessageDlg(QStringLiteral("There is a sample on the Aligner."), TMsgDlgType::mtWarning, mbOK);
        } else {
            for (int i = 1; i <= count && !EnduranceStop; ++i) {
                SetCaption(LblAlignerProgress, Format(QStringLiteral("%d/%d"), { i, count }));
                // Scanning at the start of each loop refreshes SamplePresent and the slot count
                // that the loop below relies on.
                pressDown(BtnSlotScan);
                const int slotTotal = GetSlotCount();
                if (slotTotal < 1) {
                    MessageDlg(QStringLiteral("There is Not Sample in the Cassette Folder."), TMsgDlgType::mtError, mbOK);
                    break;
                }
                for (int s = 0; s < slotTotal && !EnduranceStop; ++s) {
                    if (!SamplePresent[s])
                        continue;
                    SelectSlot(s);
                    // The order matters, as each handler checks the state the previous move left:
                    // placing needs a held sample and aligning needs one on the aligner. The last
                    // press returns the sample to its own slot, because the combo selection has
                    // not changed.
                    for (TKyrBtn* b : { BtnCassettePick, BtnAlignerPlace, BtnAlign, BtnAlignerPick, BtnCassettePlace })
                        if (!pressDown(b))
                            break;
                }
            }
        }
    }
    BtnExecAligner->setDown(false);
    setGrids(true);
}

// Loads and unloads each occupied slot's sample, count times, and reports times. It stays on the
// GUI thread and serves messages while waiting, so a second press of the button re-enters this
// method and takes the stop branch below.
void TRobotLoaderControl::BtnExecLoadingClick()
{
    int count = 0;
    if (!normaliseLoop(EditLoadingLoop, count)) {
        // No run starts on a count that was not taken.
        BtnExecLoading->setDown(false);
        EnduranceStop = true;
        return;
    }
    setGrids(false);
    SetCaption(LblLoadingProgress, Format(QStringLiteral("1/%d"), { count }));
    if (!BtnExecLoading->Down()) {
        EnduranceStop = true;
        setGrids(true);
        return;
    }
    EnduranceStop = false;
    const QDateTime start = Now();
    const int64_t startTick = GetTickCount();
    SetCaption(LblStartTime, FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), start));
    SetCaption(LblFinishTime, QStringLiteral("****************************"));
    SetCaption(LblAvgTime, QStringLiteral("****************************"));
    // A sequence's end is awaited for at most this long (the steps' own bound).
    constexpr int64_t kRunBoundMs = 2LL * 60 * 60 * 1000;
    // The end of a sequence is seen by its button coming up, which also happens at once when a
    // start is refused. When the time limit passes first, the wait simply returns and the run goes
    // on.
    auto waitUp = [this](TKyrBtn* b) {
        const int64_t until = GetTickCount() + kRunBoundMs;
        while (b->Down() && GetTickCount() < until)
            WaitWithMessages(100);
    };
    for (int i = 1; i <= count && !EnduranceStop; ++i) {
        SetCaption(LblLoadingProgress, Format(QStringLiteral("%d/%d"), { i, count }));
        pressDown(BtnSlotScan);
        const int slotTotal = GetSlotCount();
        if (slotTotal < 1) {
            MessageDlg(QStringLiteral("There is Not Sample in the Cassette Folder."), TMsgDlgType::mtError, mbOK);
            break;
        }
        for (int s = 0; s < slotTotal && !EnduranceStop; ++s) {
            if (!SamplePresent[s])
                continue;
            SelectSlot(s);
            waitStoppable(1000);
            StartLoad();
            waitUp(BtnLoad);
            waitStoppable(1000);
            StartUnload();
            waitUp(BtnUnload);
            waitStoppable(1000);
        }
        // Adding i / 2 before dividing rounds to the nearest millisecond: 11000 ms over 3 loops
        // gives 11001 / 3 = 3667 rather than 3666. The time covers scans and pauses too.
        const int64_t avg = (GetTickCount() - startTick + i / 2) / i;
        const int64_t secs = avg / 1000;
        // Shown as days, hours, minutes and seconds: 93784 seconds become "01 02:03:04".
        SetCaption(LblAvgTime, Format(QStringLiteral("%.2d %.2d:%.2d:%.2d"),
                                      { static_cast<int>(secs / 86400), static_cast<int>(secs / 3600 % 24),
                                        static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60) }));
    }
    // Reached after the last loop, after a stop and after an empty scan alike, so the button is
    // raised and the grids are unlocked on each of these ways out.
    SetCaption(LblFinishTime, FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Now()));
    BtnExecLoading->setDown(false);
    setGrids(true);
}

// The timer is off while it reads the sensor, so ticks cannot overlap. CassetteChanged is latched:
// putting the cassette back sets CassetteSensed again but leaves the flag raised until a slot scan
// succeeds. A null KyrCom counts as no cassette.
void TRobotLoaderControl::TimerCassetteMonitorTimer()
{
    TimerCassetteMonitor->setEnabled(false);
    CassetteSensed = KyrCom && KyrCom->GetVacuumStatus(17) == 1;
    if (!CassetteSensed)
        CassetteChanged = true;
    TimerCassetteMonitor->setEnabled(true);
}
