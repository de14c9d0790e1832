/*
 * Builds a panel of buttons for a sample transfer unit, and runs automatic load, unload and loop
 * transfers with the same buttons. Robot buttons send text commands through the robot controller
 * window; instrument buttons start an action and poll its matching wait. Load and Unload queue
 * steps in Sequencer, which SeqEventerTimer works through, and LoopLoaderTimer presses those two
 * buttons again and again. The buttons' down state is shared state: robot and instrument handlers
 * return at once on a raised button, so code works them through Press, and the end of a transfer
 * raises Load and Unload. FormCreate has to make Sequence before a transfer can start.
 */
#include "transfer/wafer/RobotCommanderForm.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QTcpSocket>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/Sequencer.h"
#include "platform/base/Clock.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/StartupScreen.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/TextTable.h"
#include "platform/vcl/DoubleClick.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/wafer/RobotControllerForRorze.h"
#include "transfer/wafer/SampleLoaderForm.h"
#include "transfer/wafer/SlotMapGrid.h"

Q_LOGGING_CATEGORY(lcCommander, "kyr.transfer.wafer.commander")

TFormRobotCommander* FormRobotCommander = nullptr;

namespace
{

// Separate groups keep the down states apart. Load, Unload and the loop button must stay down
// while a transfer works the robot buttons, because their down state tells that a transfer or a
// loop is on.
constexpr int kRobotGroup = 1;
constexpr int kTransferGroup = 2;
constexpr int kLoopGroup = 3;

// Dereferences the global directly, so the controller window must exist. robotAction checks that
// before it runs an interlock or a command.
TFormRobotControllerForRorze& link()
{
    return *FormRobotControllerForRorze;
}

// Slots count from 0 in the program and from 01 in the commands: slot 0 gives "01" and slot 11
// gives "12".
QString slotText(int slot)
{
    return Format(QStringLiteral("%.2d"), { slot + 1 });
}

// Only 1 gives P2. The values 2 and 3 of GetSamplePosition also give P1, so a caller that must not
// touch a pod for them has to test the source first, as BtnOpenPodClick does.
QString pod(int source)
{
    return source == 1 ? QStringLiteral("P2") : QStringLiteral("P1");
}

}  // namespace

TFormRobotCommander::TFormRobotCommander(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormRobotCommander"));
    setWindowTitle(QStringLiteral("Robot Commander"));
    setStayOnTop(true);
    Position = TPosition::poScreenCenter;
    resize(720, 600);
    // Gives a button its name, place and group. AllowAllUp lets a second click raise a button that
    // is down, which is how a user ends the polling in instrumentAction or stops a transfer.
    auto button = [this](const char* name, const QString& caption, QRect r, int group) {
        auto* b = new TKyrBtn(this);
        b->setObjectName(QLatin1String(name));
        SetCaption(b, caption);
        b->setGeometry(r);
        b->setGroupIndex(group);
        b->setAllowAllUp(true);
        return b;
    };
    // Robot column.
    int y = 8;
    // Captures y by reference and moves it on by 28 after each button, so the order of the calls
    // below is the order on screen: the first at 8, the second at 36.
    auto robot = [&](const char* name, const QString& caption) {
        TKyrBtn* b = button(name, caption, { 8, y, 170, 26 }, kRobotGroup);
        y += 28;
        return b;
    };
    BtnInitialize = robot("BtnInitialize", QStringLiteral("Initialize Transfer Unit"));
    BtnOpenPod = robot("BtnOpenPod", QStringLiteral("Open Pod"));
    BtnMakeSlotMap = robot("BtnMakeSlotMap", QStringLiteral("Make Slot MAP"));
    BtnPodToAligner = robot("BtnPodToAligner", QStringLiteral("Pod  >>> Aligner"));
    BtnAlignLoading = robot("BtnAlignLoading", QStringLiteral("Align"));
    BtnAlignerToARobo = robot("BtnAlignerToARobo", QStringLiteral("Aligner >>> A-Robo"));
    BtnARoboToSub = robot("BtnARoboToSub", QStringLiteral("A-Robo >>> Sub"));
    BtnHandChuckOff = robot("BtnHandChuckOff", QStringLiteral("Hand Chuck OFF"));
    BtnUnloadArmUpper = robot("BtnUnloadArmUpper", QStringLiteral("Unload Arm"));
    BtnSubToARobo = robot("BtnSubToARobo", QStringLiteral("Sub >>> A-Robo"));
    BtnHandChuckOn = robot("BtnHandChuckOn", QStringLiteral("Hand Chuck ON"));
    BtnUnloadArmLower = robot("BtnUnloadArmLower", QStringLiteral("Unload Arm"));
    BtnARoboToAligner = robot("BtnARoboToAligner", QStringLiteral("A-Robo >>> Aligner"));
    BtnAlignUnloading = robot("BtnAlignUnloading", QStringLiteral("Align"));
    BtnAlignerToPod = robot("BtnAlignerToPod", QStringLiteral("Aligner >>> Pod"));
    BtnClosePod = robot("BtnClosePod", QStringLiteral("Close Pod"));
    BtnCheckSamplePosition = robot("BtnCheckSamplePosition", QStringLiteral("Check Sample Position"));
    BtnLoadHolder = robot("BtnLoadHolder", QStringLiteral("Load Holder"));
    BtnUnloadHolder = robot("BtnUnloadHolder", QStringLiteral("Unload Holder"));
    BtnSubToMain = robot("BtnSubToMain", QStringLiteral("Sub >>> Main"));
    BtnMainToSub = robot("BtnMainToSub", QStringLiteral("Main >>> Sub"));
    // Instrument column.
    y = 8;
    // The same group as the robot column, so a robot command and an instrument action share one
    // set of down states.
    auto instrument = [&](const char* name, const QString& caption) {
        TKyrBtn* b = button(name, caption, { 186, y, 130, 26 }, kRobotGroup);
        y += 28;
        return b;
    };
    BtnMoveStage = instrument("BtnMoveStage", QStringLiteral("Move Stage "));
    BtnFrameLock = instrument("BtnFrameLock", QStringLiteral("Frame Lock"));
    BtnFrameUnlock = instrument("BtnFrameUnlock", QStringLiteral("Frame Unlock"));
    BtnSubEvac = instrument("BtnSubEvac", QStringLiteral("Sub Cham. Evac"));
    BtnSubVent = instrument("BtnSubVent", QStringLiteral("Sub Cham. Vent"));
    BtnOpenSubDoor = instrument("BtnOpenSubDoor", QStringLiteral("Open Sub Door"));
    BtnCloseSubDoor = instrument("BtnCloseSubDoor", QStringLiteral("Close Sub Door"));
    BtnOpenMainDoor = instrument("BtnOpenMainDoor", QStringLiteral("Open Main Door"));
    BtnCloseMainDoor = instrument("BtnCloseMainDoor", QStringLiteral("Close Main Door"));
    BtnChuckOn = instrument("BtnChuckOn", QStringLiteral("Chuck ON"));
    BtnChuckOff = instrument("BtnChuckOff", QStringLiteral("Chuck OFF"));
    BtnElvUp = instrument("BtnElvUp", QStringLiteral("ELV Up"));
    BtnElvDown = instrument("BtnElvDown", QStringLiteral("ELV Down"));
    BtnOpenIODoor = instrument("BtnOpenIODoor", QStringLiteral("Open IO Door"));
    BtnCloseIODoor = instrument("BtnCloseIODoor", QStringLiteral("Close IO Door"));

    // Transfer column.
    BtnLoad = button("BtnLoad", QStringLiteral("Load"), { 330, 8, 90, 40 }, kTransferGroup);
    BtnUnload = button("BtnUnload", QStringLiteral("Unload"), { 426, 8, 90, 40 }, kTransferGroup);
    RadioSamplePosition = new TRadioGroup(this);
    RadioSamplePosition->setObjectName(QStringLiteral("RadioSamplePosition"));
    RadioSamplePosition->setTitle(QStringLiteral("Sample Position"));
    RadioSamplePosition->setGeometry(330, 56, 186, 96);
    RadioSamplePosition->setItems(
        { QStringLiteral("Open Cassette"), QStringLiteral("Foup Cassette"), QStringLiteral("On Holder") });
    RadioSamplePosition->setItemIndex(0);
    RadioSamplePosition->OnClick = [this](QObject*) { RadioSamplePositionClick(); };
    RadioSampleSize = new TRadioGroup(this);
    RadioSampleSize->setObjectName(QStringLiteral("RadioSampleSize"));
    RadioSampleSize->setTitle(QStringLiteral("Sample Size"));
    RadioSampleSize->setGeometry(330, 158, 120, 72);
    RadioSampleSize->setItems({ QStringLiteral("200 (mm)"), QStringLiteral("300 (mm)") });
    RadioSampleSize->setItemIndex(0);
    BtnSizeSet = button("BtnSizeSet", QStringLiteral("Set"), { 456, 170, 60, 40 }, kRobotGroup);
    EditSeqState = new TEdit(this);
    EditSeqState->setObjectName(QStringLiteral("EditSeqState"));
    // Ends before the slot map at the window's right.
    EditSeqState->setGeometry(330, 238, 300, 24);
    EditSeqState->setReadOnly(true);
    EditSeqState->setText(QStringLiteral("Sequence State"));
    // In a group of its own, so that it stays down while the loop presses Load and Unload.
    BtnLoopTest = button("BtnLoopTest", QStringLiteral("Start Loop Test"), { 330, 270, 130, 30 }, kLoopGroup);
    LabelLoopCount = new TLabel(QStringLiteral("   0"), this);
    LabelLoopCount->setObjectName(QStringLiteral("LabelLoopCount"));
    LabelLoopCount->move(470, 278);
    auto* slash = new TLabel(QStringLiteral("/"), this);
    slash->move(510, 278);
    LabelLoopMax = new TLabel(QStringLiteral("500"), this);
    LabelLoopMax->setObjectName(QStringLiteral("LabelLoopMax"));
    LabelLoopMax->move(522, 278);
    OnDoubleClick(LabelLoopMax, [this] { LabelLoopMaxDblClick(); }, true);
    SlotMap = new TStringGrid(this);
    SlotMap->setObjectName(QStringLiteral("SlotMap"));
    SlotMap->setGeometry(640, 8, 70, 420);
    // The grid reports a slot, but SlotMapSelectCell takes a row and turns it into a slot itself.
    // Rows run against slots, so slot 0 is passed as row kRows - 1.
    slotmap::Setup(SlotMap, clSilver, [this](int slot) { SlotMapSelectCell(slotmap::kRows - 1 - slot); });

    // Starts disabled; the loop button turns it on, and LoopLoaderTimer arms it again after each
    // turn.
    LoopLoader = new TTimer(this);
    LoopLoader->setInterval(1000);
    LoopLoader->setEnabled(false);
    LoopLoader->OnTimer = [this] { LoopLoaderTimer(); };
    // Starts disabled; it is turned on once a load or unload list is complete, and SeqEventerTimer
    // arms it again for as long as the transfer runs.
    SeqEventer = new TTimer(this);
    SeqEventer->setInterval(200);
    SeqEventer->setEnabled(false);
    SeqEventer->OnTimer = [this] { SeqEventerTimer(); };
    Sequencer = std::make_unique<TSequencer>();

    // Handlers.
    const std::pair<TKyrBtn*, void (TFormRobotCommander::*)()> handlers[] = {
        { BtnInitialize, &TFormRobotCommander::BtnInitializeClick },
        { BtnOpenPod, &TFormRobotCommander::BtnOpenPodClick },
        { BtnMakeSlotMap, &TFormRobotCommander::BtnMakeSlotMapClick },
        { BtnPodToAligner, &TFormRobotCommander::BtnPodToAlignerClick },
        { BtnAlignerToARobo, &TFormRobotCommander::BtnAlignerToARoboClick },
        { BtnARoboToSub, &TFormRobotCommander::BtnARoboToSubClick },
        { BtnSubToARobo, &TFormRobotCommander::BtnSubToARoboClick },
        { BtnARoboToAligner, &TFormRobotCommander::BtnARoboToAlignerClick },
        { BtnAlignerToPod, &TFormRobotCommander::BtnAlignerToPodClick },
        { BtnClosePod, &TFormRobotCommander::BtnClosePodClick },
        { BtnCheckSamplePosition, &TFormRobotCommander::BtnCheckSamplePositionClick },
        { BtnHandChuckOn, &TFormRobotCommander::BtnHandChuckOnClick },
        { BtnHandChuckOff, &TFormRobotCommander::BtnHandChuckOffClick },
        { BtnUnloadArmUpper, &TFormRobotCommander::BtnUnloadArmUpperClick },
        { BtnUnloadArmLower, &TFormRobotCommander::BtnUnloadArmLowerClick },
        { BtnAlignLoading, &TFormRobotCommander::BtnAlignLoadingClick },
        { BtnAlignUnloading, &TFormRobotCommander::BtnAlignUnloadingClick },
        { BtnLoadHolder, &TFormRobotCommander::BtnLoadHolderClick },
        { BtnUnloadHolder, &TFormRobotCommander::BtnUnloadHolderClick },
        { BtnSubToMain, &TFormRobotCommander::BtnSubToMainClick },
        { BtnMainToSub, &TFormRobotCommander::BtnMainToSubClick },
        { BtnSizeSet, &TFormRobotCommander::BtnSizeSetClick },
        { BtnLoad, &TFormRobotCommander::BtnLoadClick },
        { BtnUnload, &TFormRobotCommander::BtnUnloadClick },
        { BtnLoopTest, &TFormRobotCommander::BtnLoopTestClick },
    };
    for (const auto& [b, h] : handlers) {
        // A plain copy for the lambda, because a structured binding cannot be captured before
        // C++20. The loop variables are gone by the time of a click in any case.
        auto handler = h;
        b->OnClick = [this, handler](QObject*) { (this->*handler)(); };
    }
    using S = TTransferSequence;
    // Each entry joins an action with the wait that tells when that action is done. A mismatched
    // pair would keep the button blinking on the wrong condition.
    const std::tuple<TKyrBtn*, int (S::*)(), int (S::*)()> pairs[] = {
        { BtnMoveStage, &S::MoveStageTransfer, &S::WaitStageTransfer },
        { BtnFrameLock, &S::FrameLock, &S::WaitFrameLock },
        { BtnFrameUnlock, &S::FrameUnlock, &S::WaitFrameUnlock },
        { BtnSubEvac, &S::EvacSubChamber, &S::WaitSubChamberEvacuated },
        { BtnSubVent, &S::VentSubChamber, &S::WaitSubChamberVented },
        { BtnOpenSubDoor, &S::OpenSubDoor, &S::WaitSubDoorOpen },
        { BtnCloseSubDoor, &S::CloseSubDoor, &S::WaitSubDoorClosed },
        { BtnOpenMainDoor, &S::OpenMainDoor, &S::WaitMainDoorOpen },
        { BtnCloseMainDoor, &S::CloseMainDoor, &S::WaitMainDoorClosed },
        { BtnChuckOn, &S::ChuckOn, &S::WaitChuckOn },
        { BtnChuckOff, &S::ChuckOff, &S::WaitChuckOff },
        { BtnElvUp, &S::ElevatorUp, &S::WaitElevatorUp },
        { BtnElvDown, &S::ElevatorDown, &S::WaitElevatorDown },
        { BtnOpenIODoor, &S::OpenIODoor, &S::WaitIODoorOpen },
        { BtnCloseIODoor, &S::CloseIODoor, &S::WaitIODoorClosed },
    };
    for (const auto& [b, act, wait] : pairs) {
        // Copied out of the structured binding for the same reason as the handlers above.
        TKyrBtn* button = b;
        auto a = act;
        auto w = wait;
        b->OnClick = [this, button, a, w](QObject*) { instrumentAction(button, a, w); };
    }
}

TFormRobotCommander::~TFormRobotCommander()
{
    // Cleared only if it points at this window, so destroying another instance leaves the global
    // one reachable.
    if (FormRobotCommander == this)
        FormRobotCommander = nullptr;
}

// Makes the objects the constructor leaves out: the log table and the transfer sequence.
// PrepareLogTable calls it as well when there is no log table yet. It replaces Sequence, and
// queued steps hold a plain pointer to the old one, so it must not run during a transfer.
void TFormRobotCommander::FormCreate(QObject*)
{
    // Allows one more size check of the log, which PrepareLogTable makes when it next opens the
    // table.
    LogPrepared = false;
    QDir().mkpath(MapWindowsPath(QStringLiteral("C:\\Temp")));
    log_ = std::make_unique<TextTable>(LogTablePath(),
                                       std::vector<TextField>{ TextField::Text(QStringLiteral("DateTime"), 20),
                                                               TextField::Text(QStringLiteral("Type"), 10),
                                                               TextField::Text(QStringLiteral("LogMessage"), 256),
                                                               TextField::Integer(QStringLiteral("TypeID")) });
    // The loop raises the counter before it uses it, so -1 makes the first turn number 0.
    LoopCounter = -1;
    Sequence = std::make_unique<TTransferSequence>(this);
}

QString TFormRobotCommander::LogTablePath()
{
    return MapWindowsPath(QStringLiteral("C:\\Temp\\SampleLoaderLog.txt"));
}

// -- log --

void TFormRobotCommander::PrepareLogTable()
{
    // Makes up for a log entry written before the form was set up.
    if (!log_)
        FormCreate(nullptr);
    // A table that cannot be opened, for instance because it does not exist yet, is created and
    // opened once more. If that fails too, the exception goes on to AddLog, which catches it.
    if (!log_->Active()) {
        try {
            log_->Open();
        } catch (const Exception&) {
            log_->CreateTable();
            log_->Open();
        }
    }
    // The flag is set before the work, so the size is looked at once per FormCreate and not at
    // each entry. With more than 10000 records, SampleLoaderLog.txt is rotated to
    // SampleLoaderLog.bak in the same folder; exactly 10000 stay where they are.
    if (!LogPrepared) {
        LogPrepared = true;
        if (log_->RecordCount() > 10000) {
            // The table is closed around the rotation and opened again after it, because the
            // caller appends straight away.
            log_->Close();
            const QFileInfo f(LogTablePath());
            log_->Rotate(JoinPath(f.absolutePath(), f.completeBaseName() + QStringLiteral(".bak")));
            log_->Open();
        }
    }
}

// Shows the text as the current step, then appends it to the log file. Failures of the table end
// here with a warning, so a full or locked log cannot stop a transfer.
void TFormRobotCommander::AddLog(int kind, const QString& text)
{
    // Done before the file is touched, so the user sees the step even when it cannot be logged.
    if (Sequence)
        Sequence->ShowStep(text);
    // Indexed by kind and padded to equal width. A kind outside 0 to 2 is written as "UnKnown",
    // with its number kept in the last column: kind 1 gives "Error  " and 1, kind 7 gives
    // "UnKnown" and 7.
    static const char* const kinds[] = { "Action ", "Error  ", "Status " };
    try {
        PrepareLogTable();
        log_->AppendRecord({ FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Now()),
                             QLatin1String(kind >= 0 && kind < 3 ? kinds[kind] : "UnKnown"), text, kind });
        // Closed after each entry, so the file is not held between entries; PrepareLogTable opens
        // it again for the next one.
        log_->Close();
    } catch (const Exception& e) {
        // An append that throws skips the Close above, so the table is closed here.
        if (log_ && log_->Active())
            log_->Close();
        qCWarning(lcCommander) << "sample loader log:" << e.Message();
    }
}

void TFormRobotCommander::FormClick(QObject*)
{
    if (FormRobotControllerForRorze)
        ShowInFront(FormRobotControllerForRorze);
}

// Qt keeps sending the mouse to the widget that was pressed, so a release can lie outside the
// window. The rect() test drops a press that was dragged away.
void TFormRobotCommander::mouseReleaseEvent(QMouseEvent* event)
{
    TForm::mouseReleaseEvent(event);
    // Only the background: a release over a label or a group reaches the
    // window too, and is no click of the window's.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && !childAt(event->position().toPoint()))
        FormClick(this);
}

void TFormRobotCommander::AbortSequence()
{
    if (Sequence)
        Sequence->Abort();
}

// -- state --

void TFormRobotCommander::SendRobotCommand(int channel, const QString& text)
{
    if ((channel != 0 && channel != 1) || !FormRobotControllerForRorze)
        return;
    link().CommandField(channel)->setText(text);
    link().BtnSendClick(channel);
}

void TFormRobotCommander::HomeRobots()
{
    // A busy channel would drop the command and abort the transfer it serves.
    if (!FormRobotControllerForRorze || !link().IsConnected() || link().IsBusy())
        return;
    // The link is checked once, ahead of both commands; the second is sent without another look.
    SendRobotCommand(0, QStringLiteral("MOV:HOME/ROB;"));
    SendRobotCommand(1, QStringLiteral("MOV:HOME/ROBOT2;"));
}

int TFormRobotCommander::GetSamplePosition() const
{
    // With no radio button chosen the index is -1, which becomes 3, a value that matches none of
    // the sources 0 to 2.
    const int i = RadioSamplePosition->ItemIndex();
    return i >= 0 && i <= 2 ? i : 3;
}

void TFormRobotCommander::SetSamplePosition(int source)
{
    // A source outside 0 to 2 falls back to 0 in the radio group, in the loader window and in the
    // startup mark alike, so the three never disagree.
    if (source < 0 || source > 2) {
        RadioSamplePosition->setItemIndex(0);
        if (FormSampleLoader)
            FormSampleLoader->ShowSampleSource(0);
        StartupMarkSampleSource(0);
        return;
    }
    RadioSamplePosition->setItemIndex(source);
    if (FormSampleLoader)
        FormSampleLoader->ShowSampleSource(source);
    StartupMarkSampleSource(static_cast<uint8_t>(source));
    // The slot map depends on the source, so both windows draw theirs after the new source has
    // been set.
    DrawSlotMap();
    if (FormSampleLoader)
        FormSampleLoader->DrawSlotMap();
}

void TFormRobotCommander::RadioSamplePositionClick()
{
    // The loader window is told the source before either map is drawn, so that it does not draw
    // the slots of the previous one.
    if (FormSampleLoader)
        FormSampleLoader->ShowSampleSource(GetSamplePosition());
    DrawSlotMap();
    if (FormSampleLoader)
        FormSampleLoader->DrawSlotMap();
}

bool TFormRobotCommander::IsSampleInIOChamber()
{
    // Any status other than 1 counts as no sample, so an unclear reading does not hold up an
    // interlock that asks for an empty chamber.
    return KyrCom->GetVacuumStatus(23) == 1;
}

bool TFormRobotCommander::IsHolderInIOChamber()
{
    return KyrCom->GetVacuumStatus(24) == 1;
}

bool TFormRobotCommander::IsStageAtTransferPosition()
{
    return IsSampleInMainChamber();
}

// Chooses between two sources of evidence. With all five axes at rest and z, t and r near zero,
// the sample detector decides. Anywhere else, or while an axis moves, the state of the
// electrostatic chuck stands in for it. The position in x and y plays no part.
bool TFormRobotCommander::IsSampleInMainChamber()
{
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    KyrCom->GetStagePosition(x, y, z, t, r);
    bool idle = true;
    // The loop goes through all axes, but once one is found moving, && stops it from asking about
    // the rest.
    for (int a = 0; a < 5; ++a)
        idle = idle && !KyrCom->IsStageAxisMoving(a);
    // r is accepted at both ends of its range because it wraps: 5 and 359995 both pass, 180000
    // does not. t is signed and has to lie within -100 to 100.
    if (idle && z <= 1000 && t >= -100 && t <= 100 && (r <= 10 || r >= 359990))
        return KyrCom->IsSampleDetected();
    return KyrCom->IsEChuckOn();
}

void TFormRobotCommander::DrawSlotMap()
{
    slotmap::Draw(SlotMap, GetSamplePosition());
}

// Takes a grid row, not a slot, and stores the slot for the source chosen now, so each source
// keeps its own selection. Both maps are redrawn because both windows show it.
void TFormRobotCommander::SlotMapSelectCell(int row)
{
    if (FormRobotControllerForRorze)
        link().SetSelectedSlot(GetSamplePosition(), slotmap::SlotOfRow(row));
    DrawSlotMap();
    if (FormSampleLoader)
        FormSampleLoader->DrawSlotMap();
}

// Sets the button down before clicking, because the handlers act only on a button that is down. A
// bare Click on a raised Load button would be taken as a request to abort.
void TFormRobotCommander::Press(TKyrBtn* button)
{
    button->setDown(true);
    button->Click();
}

// -- buttons --

void TFormRobotCommander::refuse(const QString& text, bool error)
{
    // The dialog comes before the abort, so the sequence is ended once the user has answered.
    MessageDlgPos(text, error ? TMsgDlgType::mtError : TMsgDlgType::mtWarning, mbOK, 0, 400, 400);
    AbortSequence();
}

// Common frame of the robot buttons: check the interlock, blink, send, raise the button. The
// interlock returns the reason for refusing, or an empty string to go on. A refusal shows the
// reason, aborts the sequence and returns before the button is raised.
void TFormRobotCommander::robotAction(TKyrBtn* button, const std::function<QString()>& interlock,
                                      const std::function<void()>& work)
{
    if (!button->Down() || !FormRobotControllerForRorze)
        return;
    // An empty std::function, passed as {}, means the command has no condition to check; calling
    // it would throw.
    if (interlock) {
        const QString refusal = interlock();
        if (!refusal.isEmpty()) {
            refuse(refusal);
            return;
        }
    }
    button->StartBlink();
    work();
    button->StopBlink();
    button->setDown(false);
}

// Starts an instrument action, then asks its wait function every 500 ms until that returns 0.
// There is no time limit here. The other way out is a raised button, so a second click ends the
// waiting, though not the action already started.
void TFormRobotCommander::instrumentAction(TKyrBtn* button, int (TTransferSequence::*act)(),
                                           int (TTransferSequence::*wait)())
{
    if (!button->Down() || !Sequence || !KyrCom)
        return;
    button->StartBlink();
    // Drops what earlier waits have left behind, so that this wait starts fresh. It has to come
    // before the action.
    Sequence->forgetWaits();
    (Sequence.get()->*act)();
    while (button->Down()) {
        if ((Sequence.get()->*wait)() == 0)
            break;
        // Messages are handled during the pause, and this is what lets a click change Down() and
        // end the loop. A plain sleep would freeze the window.
        WaitWithMessages(500);
    }
    button->StopBlink();
    button->setDown(false);
}

// Initializes the robots, reads where samples are, then opens the pod and reads its map, strictly
// in that order. It needs Sequence, which FormCreate makes. The buttons it presses run their whole
// handler before Press returns.
void TFormRobotCommander::BtnInitializeClick()
{
    if (!BtnInitialize->Down() || !FormRobotControllerForRorze)
        return;
    BtnInitialize->StartBlink();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait window is shared, so its text is kept and put back at the end.
    QString saved;
    if (FormWaitMessage) {
        FormWaitMessage->show();
        saved = FormWaitMessage->Request();
    }
    auto text = [this](const QString& t) {
        if (FormWaitMessage)
            FormWaitMessage->SetRequest(t);
        Sequence->ShowStep(t);
    };
    text(QStringLiteral("Initializing... Loading System."));
    (void)link().InitializeRobots();
    text(QStringLiteral("Checking... Sample Position."));
    Press(BtnCheckSamplePosition);
    text(QStringLiteral("Making... Slot Map."));
    // Opening the pod also asks for its slot map, so no separate press of the map button is
    // needed. With "On Holder" chosen nothing is sent.
    Press(BtnOpenPod);
    Sequence->ShowStep(QStringLiteral("Completed... Initializing Loading System."));
    if (FormWaitMessage) {
        FormWaitMessage->SetRequest(saved);
        FormWaitMessage->hide();
    }
    // Override cursors form a stack in Qt, so each one set has to be restored. An early return
    // added above would leave the wait cursor on.
    QApplication::restoreOverrideCursor();
    BtnInitialize->StopBlink();
    BtnInitialize->setDown(false);
}

void TFormRobotCommander::BtnOpenPodClick()
{
    robotAction(BtnOpenPod, {}, [this] {
        // Only sources 0 and 1 are pods. Without the test, pod() would turn "On Holder" into P1
        // and open it.
        const int source = GetSamplePosition();
        if (source != 0 && source != 1)
            return;
        SendRobotCommand(0, QStringLiteral("MOV:OPEN/%1;").arg(pod(source)));
        // The map is asked for after the open command, so that it shows the pod just opened.
        SendRobotCommand(0, QStringLiteral("GET:MAPDT/%1;").arg(pod(source)));
        if (FormSampleLoader)
            FormSampleLoader->ShowPodOpened(source);
    });
}

void TFormRobotCommander::BtnClosePodClick()
{
    robotAction(BtnClosePod, {}, [this] {
        const int source = GetSamplePosition();
        SendRobotCommand(0, QStringLiteral("MOV:UNLOCK/%1;").arg(pod(source)));
        if (FormSampleLoader)
            FormSampleLoader->ShowPodClosed(source);
    });
}

void TFormRobotCommander::BtnMakeSlotMapClick()
{
    robotAction(BtnMakeSlotMap, {},
                [this] { SendRobotCommand(0, QStringLiteral("GET:MAPDT/%1;").arg(pod(GetSamplePosition()))); });
}

void TFormRobotCommander::BtnPodToAlignerClick()
{
    robotAction(BtnPodToAligner, {}, [this] {
        const int source = GetSamplePosition();
        // A negative slot means none is selected. No sample is moved then, but the map is still
        // read.
        const int slot = link().GetSelectedSlot(source);
        if (slot >= 0)
            SendRobotCommand(0, QStringLiteral("MOV:TRANS/%1%2>ARM1/ARM1>ALIGN;").arg(pod(source), slotText(slot)));
        // The move has taken a sample out of the pod, so the map is read again. For source 1 and
        // slot 4 the move reads "MOV:TRANS/P205>ARM1/ARM1>ALIGN;".
        SendRobotCommand(0, QStringLiteral("GET:MAPDT/%1;").arg(pod(source)));
    });
}

void TFormRobotCommander::BtnAlignerToARoboClick()
{
    robotAction(BtnAlignerToARobo, {}, [this] {
        SendRobotCommand(0, QStringLiteral("MOV:LOAD/ALIGN/ARM1;"));
        SendRobotCommand(0, QStringLiteral("MOV:GOTO/SCHB/ARM1/UP;"));
    });
}

// Hands the sample to the IO chamber. The interlock wants an open door, a lowered lift, no sample
// inside and a holder waiting for it. The first condition that fails gives the message, so their
// order decides what the user reads.
void TFormRobotCommander::BtnARoboToSubClick()
{
    robotAction(
        BtnARoboToSub,
        [this] {
            if (!KyrCom->IsIODoorOpen())
                return QStringLiteral("IO door is closed!");
            if (!KyrCom->IsLiftDown())
                return QStringLiteral("Elevator position is not lower!");
            if (IsSampleInIOChamber())
                return QStringLiteral("Sample exists in IO Chamber !");
            if (!IsHolderInIOChamber())
                return QStringLiteral("Sample holder is not ready!");
            return QString();
        },
        [this] {
            // ARM2 is used only when it alone holds something. With both arms clamped, or neither,
            // ARM1 is used, the arm that loading fills from the aligner.
            const bool arm2 = !link().ClampArm1 && link().ClampArm2;
            SendRobotCommand(0, arm2 ? QStringLiteral("MOV:EXTD/SCHB/UNLOAD/ARM2;")
                                     : QStringLiteral("MOV:EXTD/SCHB/UNLOAD/ARM1;"));
        });
}

// Fetches the sample with ARM2. It needs the lift up, the opposite of BtnARoboToSubClick, so the
// load and unload lists move the lift to different places before these steps.
void TFormRobotCommander::BtnSubToARoboClick()
{
    robotAction(
        BtnSubToARobo,
        [] {
            if (!KyrCom->IsIODoorOpen())
                return QStringLiteral("IO Door is closed!");
            if (!KyrCom->IsLiftUp())
                return QStringLiteral("Elevator position is not upper !");
            return QString();
        },
        [this] {
            SendRobotCommand(0, QStringLiteral("MOV:GOTO/SCHB/ARM1/DOWN;"));
            SendRobotCommand(0, QStringLiteral("MOV:EXTD/SCHB/LOAD/ARM2;"));
        });
}

void TFormRobotCommander::BtnARoboToAlignerClick()
{
    robotAction(BtnARoboToAligner, {}, [this] {
        // The mirror image of the choice in BtnARoboToSubClick: ARM1 only when it alone is
        // clamped, else ARM2, the arm that unloading uses.
        const bool arm1 = !link().ClampArm2 && link().ClampArm1;
        SendRobotCommand(0, arm1 ? QStringLiteral("MOV:UNLOAD/ALIGN/ARM1;") : QStringLiteral("MOV:UNLOAD/ALIGN/ARM2;"));
    });
}

void TFormRobotCommander::BtnAlignerToPodClick()
{
    if (!BtnAlignerToPod->Down() || !FormRobotControllerForRorze)
        return;
    // Source and slot are read once and captured, so the command uses the very slot that was
    // tested.
    const int source = GetSamplePosition();
    const int slot = link().GetSelectedSlot(source);
    // Without a slot nothing is sent, and the button stays down.
    if (slot < 0)
        return;
    robotAction(BtnAlignerToPod, {}, [this, source, slot] {
        SendRobotCommand(0, QStringLiteral("MOV:TRANS/ALIGN>ARM2/ARM2>%1%2;").arg(pod(source), slotText(slot)));
        SendRobotCommand(0, QStringLiteral("GET:MAPDT/%1;").arg(pod(source)));
    });
}

// Asks for the clamps, the pods, the holder port and the second robot in turn. The transfer lists
// repeat it after moves, and CheckSampleSize runs it before it reads the controller's sizes.
void TFormRobotCommander::BtnCheckSamplePositionClick()
{
    robotAction(BtnCheckSamplePosition, {}, [this] {
        const std::pair<int, const char*> steps[] = {
            { 0, "GET:CLAMP/ARM1;" }, { 0, "GET:CLAMP/ARM2;" }, { 0, "GET:CLAMP/ALIGN;" }, { 0, "GET:STATE/P1;" },
            { 0, "GET:STATE/P2;" },   { 1, "GET:STATE/LP1;" },  { 1, "GET:STATE/ROB1;" },
        };
        // Runs parallel to steps: entry i is the log text for command i, so a command added to one
        // list needs a text in the other. The loop takes its length from steps, and a missing text
        // would be read past the end.
        const char* const status[] = { "Checked ARM1",         "Checked ARM2",          "Checked Aligner",
                                       "Checked Pod Presence", "Checked Foup Presence", "Checked Holder Port",
                                       "Checked Air-Robo" };
        for (size_t i = 0; i < std::size(steps); ++i) {
            SendRobotCommand(steps[i].first, QLatin1String(steps[i].second));
            // Logged once the command has gone out, whatever the answer was.
            AddLog(TTransferSequence::kStatus, QLatin1String(status[i]));
        }
    });
}

void TFormRobotCommander::BtnHandChuckOnClick()
{
    robotAction(BtnHandChuckOn, {}, [this] { SendRobotCommand(0, QStringLiteral("MOV:CLAMP/ON/ARM2;")); });
}

void TFormRobotCommander::BtnHandChuckOffClick()
{
    robotAction(BtnHandChuckOff, {}, [this] { SendRobotCommand(0, QStringLiteral("MOV:CLAMP/OFF/ARM1;")); });
}

// Withdraws ARM1 and requires the lift to be up. The load list therefore raises the lift after the
// hand chuck is off and before this step.
void TFormRobotCommander::BtnUnloadArmUpperClick()
{
    robotAction(
        BtnUnloadArmUpper,
        [] { return KyrCom->IsLiftUp() ? QString() : QStringLiteral("Elevator position is not upper!"); },
        [this] { SendRobotCommand(0, QStringLiteral("MOV:GOTO/SCHB/ARM1/UP;")); });
}

// The counterpart for ARM2, which needs the lift down. The unload list lowers it after the arm has
// reached under the sample.
void TFormRobotCommander::BtnUnloadArmLowerClick()
{
    robotAction(
        BtnUnloadArmLower,
        [] { return KyrCom->IsLiftDown() ? QString() : QStringLiteral("Elevator position is not lower !"); },
        [this] { SendRobotCommand(0, QStringLiteral("MOV:GOTO/SCHB/ARM2/UP;")); });
}

void TFormRobotCommander::BtnAlignLoadingClick()
{
    // The alignment target is set before the alignment is run: SCHB when loading, the pod in use
    // when unloading.
    robotAction(BtnAlignLoading, {}, [this] {
        SendRobotCommand(0, QStringLiteral("SET:ALIGN/SCHB;"));
        SendRobotCommand(0, QStringLiteral("MOV:ALIGN;"));
    });
}

void TFormRobotCommander::BtnAlignUnloadingClick()
{
    robotAction(BtnAlignUnloading, {}, [this] {
        // Aligning for a pod has no meaning for "On Holder"; without the test pod() would give P1.
        const int source = GetSamplePosition();
        if (source != 0 && source != 1)
            return;
        SendRobotCommand(0, QStringLiteral("SET:ALIGN/%1;").arg(pod(source)));
        SendRobotCommand(0, QStringLiteral("MOV:ALIGN;"));
    });
}

// Brings a holder from the port into the chamber. Both the sample and the holder check must come
// out empty, since the robot would otherwise set one holder down on another.
void TFormRobotCommander::BtnLoadHolderClick()
{
    robotAction(
        BtnLoadHolder,
        [this] {
            if (!KyrCom->IsSubDoorOpen())
                return QStringLiteral("Sub Door is closed !");
            if (!KyrCom->IsLiftDown())
                return QStringLiteral("Elevator Position is not lower !");
            if (IsSampleInIOChamber())
                return QStringLiteral("Sample exists in IO Chamber !");
            if (IsHolderInIOChamber())
                return QStringLiteral("Holder exists in IO Chamber !");
            return QString();
        },
        [this] { SendRobotCommand(1, QStringLiteral("MOV:TRANS/ROBOT1/LP1/SCHB;")); });
}

// Checks just the door and the lift. Whether a holder is there to fetch is left to the caller.
void TFormRobotCommander::BtnUnloadHolderClick()
{
    robotAction(
        BtnUnloadHolder,
        [] {
            if (!KyrCom->IsSubDoorOpen())
                return QStringLiteral("Sub Door is Closed!");
            if (!KyrCom->IsLiftDown())
                return QStringLiteral("Elevator Position is not lower !");
            return QString();
        },
        [this] { SendRobotCommand(1, QStringLiteral("MOV:TRANS/ROBOT1/SCHB/LP1;")); });
}

// Moves the holder into the main chamber. The interlock goes from the gates to the lift, then to
// the stage, and looks for a sample last, because IsSampleInMainChamber judges by the stage's
// position. The stage waits are asked once here and not polled, so a stage that is not ready yet
// means a refusal.
void TFormRobotCommander::BtnSubToMainClick()
{
    robotAction(
        BtnSubToMain,
        [this] {
            if (!KyrCom->MainGateOpen())
                return QStringLiteral("Main Chamber Gate is Closed !");
            if (!KyrCom->IsSubValveOpen())
                return QStringLiteral("Sub Chamber Gate is Closed !");
            if (!KyrCom->IsLiftDown())
                return QStringLiteral("Elevator position is not lower !");
            if (Sequence->WaitStageInitialised() != 0)
                return QStringLiteral("Transfer position is not good !");
            if (Sequence->WaitStageTransfer() != 0)
                return QStringLiteral("Transfer position is not good !");
            if (IsSampleInMainChamber())
                return QStringLiteral("Sample exists in Main Chamber !");
            return QString();
        },
        [this] {
            // The stage lock is held just around the transfer command. A return added between the
            // two calls would leave it locked.
            Sequence->StageLock();
            SendRobotCommand(1, QStringLiteral("MOV:TRANS/ROBOT2/SCHB/MCHB;"));
            Sequence->StageUnlock();
        });
}

// The reverse move. Here the chamber to be empty is the IO chamber, so both its sample and its
// holder sensor are checked.
void TFormRobotCommander::BtnMainToSubClick()
{
    robotAction(
        BtnMainToSub,
        [this] {
            if (!KyrCom->MainGateOpen())
                return QStringLiteral("Main Chamber Gate is closed!");
            if (!KyrCom->IsSubValveOpen())
                return QStringLiteral("Sub Chamber Gate is closed!");
            if (!KyrCom->IsLiftDown())
                return QStringLiteral("Elevator position is not lower!");
            if (Sequence->WaitStageInitialised() != 0 || Sequence->WaitStageTransfer() != 0)
                return QStringLiteral("Transfer position is not good!");
            if (IsSampleInIOChamber())
                return QStringLiteral("Sample exists in IO Chamber !");
            if (IsHolderInIOChamber())
                return QStringLiteral("Holder exists in IO Chamber !");
            return QString();
        },
        [this] {
            Sequence->StageLock();
            SendRobotCommand(1, QStringLiteral("MOV:TRANS/ROBOT2/MCHB/SCHB;"));
            Sequence->StageUnlock();
        });
}

void TFormRobotCommander::BtnSizeSetClick()
{
    robotAction(BtnSizeSet, {}, [this] {
        // Index 1, 300 mm, sends C. Index 0 sends 8, and so does -1 when nothing is chosen.
        SendRobotCommand(0, RadioSampleSize->ItemIndex() == 1 ? QStringLiteral("SET:SIZE/C;")
                                                              : QStringLiteral("SET:SIZE/8;"));
    });
}

// Leaves the pod in use alone: source 0 closes pod 1, source 1 closes pod 0 and source 2 closes
// both. For source 3 nothing is closed.
void TFormRobotCommander::CloseOtherPods()
{
    const int source = GetSamplePosition();
    auto close = [this](int p) {
        SendRobotCommand(0, QStringLiteral("MOV:UNLOCK/%1;").arg(pod(p)));
        if (FormSampleLoader)
            FormSampleLoader->ShowPodClosed(p);
    };
    if (source == 0)
        close(1);
    else if (source == 1)
        close(0);
    else if (source == 2) {
        close(0);
        close(1);
    }
}

// Returns false if a holder waits at the port and its size differs from the sample's. Otherwise it
// passes a known size on to the robot. For example, with PodSize[0] = 1 and HolderSize = 0, source
// 0 is refused while the holder is at the port, but is accepted and sets 300 mm without one.
bool TFormRobotCommander::CheckSampleSize()
{
    // Comes first because the sizes and HolderAtPort are read from the controller just after it.
    Press(BtnCheckSamplePosition);
    const int source = GetSamplePosition();
    const TFormRobotControllerForRorze& l = link();
    // 2 stands for no known size when the source is none of 0 to 2, and then no size command is
    // sent.
    const int size = source == 0 ? l.PodSize[0] : source == 1 ? l.PodSize[1] : source == 2 ? l.HolderSize : 2;
    if (l.HolderAtPort && size != l.HolderSize)
        return false;
    if (size == 0 || size == 1) {
        // BtnSizeSetClick reads the radio group, so the choice has to be made before the button is
        // pressed.
        RadioSampleSize->setItemIndex(size);
        Press(BtnSizeSet);
    }
    return true;
}

// -- load, unload, loop --

void TFormRobotCommander::releaseTransferButtons()
{
    for (TKyrBtn* b : { BtnLoad, BtnUnload }) {
        b->StopBlink();
        if (b->Down())
            b->setDown(false);
    }
    if (FormSampleLoader)
        FormSampleLoader->ReleaseTransferButtons();
}

// Handles Load and Unload for this window and for the matching button of the loader window. A
// raised button means stop. A button that is down goes through the slot check, the size check and
// the connection before the list is built. A refusal raises both buttons again, so that a new try
// starts clean.
void TFormRobotCommander::loadOrUnload(bool load)
{
    TKyrBtn* me = load ? BtnLoad : BtnUnload;
    TKyrBtn* view = FormSampleLoader ? (load ? FormSampleLoader->BtnLoad : FormSampleLoader->BtnUnload) : nullptr;
    if (!FormRobotControllerForRorze)
        return;
    // The user has released the button during a transfer, or before one began; either way the
    // sequence is aborted and the other window's button follows.
    if (!me->Down()) {
        AbortSequence();
        if (view && view->Down())
            view->setDown(false);
        return;
    }
    CloseOtherPods();
    const int source = GetSamplePosition();
    // Only pods have slots. Loading needs a slot that is not empty, state 0, and unloading one
    // that is not in use, state 1. Other states are let through here.
    if (source == 0 || source == 1) {
        const int slot = link().GetSelectedSlot(source);
        QString refusal;
        if (slot < 0)
            refusal = QStringLiteral("Please select a slot for loading.");
        else if (load && link().GetSlotState(source, slot) == 0)
            refusal = QStringLiteral("The selected slot is empty.");
        else if (!load && link().GetSlotState(source, slot) == 1)
            refusal = QStringLiteral("The selected slot has already been used.");
        if (!refusal.isEmpty()) {
            if (FormSampleLoader)
                FormSampleLoader->SlotScan();
            MessageDlgPos(refusal, TMsgDlgType::mtError, mbOK, 0, 400, 400);
            me->setDown(false);
            if (view)
                view->setDown(false);
            return;
        }
    }
    if (!CheckSampleSize()) {
        me->setDown(false);
        if (view)
            view->setDown(false);
        MessageDlgPos(QStringLiteral("Sample size and Holder size are different !"), TMsgDlgType::mtError, mbOK, 0,
                      400, 400);
        return;
    }
    // The transfer may have been started from this window, so the loader window's button is
    // brought into line.
    if (view && !view->Down())
        view->setDown(true);
    // Connects the channels that are not connected. Down is asked again before each one and after
    // the loop, because the transfer may have been called off while a connect button was at work.
    for (int ch = 0; ch < 2 && me->Down(); ++ch)
        if (link().Socket(ch)->state() != QAbstractSocket::ConnectedState)
            Press(link().ConnectButton(ch));
    if (!me->Down())
        return;
    AddLog(TTransferSequence::kAction, load ? QStringLiteral("******** Start Sample Loading ! ********")
                                            : QStringLiteral("******** Start Sample Unloading ! ********"));
    me->StartBlink();
    if (view)
        view->StartBlink();
    load ? BuildLoadSequence() : BuildUnloadSequence();
}

void TFormRobotCommander::BtnLoadClick()
{
    loadOrUnload(true);
}

void TFormRobotCommander::BtnUnloadClick()
{
    loadOrUnload(false);
}

// Queues the whole load without running any of it. The source, the holder at the port and the loop
// flag are read now and fix which steps are in the list. The robot button handlers read the source
// again when they run, so it should stay unchanged during a transfer.
void TFormRobotCommander::BuildLoadSequence()
{
    if (Sequence->Running)
        return;
    // Stopped before the list is cleared, so no tick can work on a half-built one.
    SeqEventer->setEnabled(false);
    Sequencer->Clear();
    TTransferSequence* q = Sequence.get();
    auto add = [this](std::function<int()> f) { Sequencer->AddStep(std::move(f)); };
    // The lambda copies the pointer q. The steps are therefore tied to the present Sequence
    // object, which has to outlive them.
    auto step = [&](int (TTransferSequence::*m)()) { add([q, m] { return (q->*m)(); }); };
    // Queues a robot button together with the text that names the step. By default it counts as an
    // action; the position check passes the status kind instead.
    auto robot = [&](const char* text, TKyrBtn* b, int kind = TTransferSequence::kAction) {
        const QString t = QLatin1String(text);
        add([q, t, b, kind] { return q->RobotStep(t, b, kind); });
    };
    auto check = [&] { robot("Checking... Sample Position", BtnCheckSamplePosition, TTransferSequence::kStatus); };
    using S = TTransferSequence;
    const int source = GetSamplePosition();
    const bool holderAtPort = link().HolderAtPort;
    const bool loop = BtnLoopTest->Down();
    // True when the sample is on a holder that is not at the port, so nothing has to come in from
    // outside. The chamber is then not vented, and both the holder part and the pod part are left
    // out.
    const bool noHolderJob = source == 2 && !holderAtPort;

    check();
    // Venting is started here and waited for further down, so it goes on while the robot fetches
    // and aligns the sample.
    if (!noHolderJob)
        step(&S::VentSubChamber);
    step(&S::StopStage);
    step(&S::WaitStageStop);
    // In a loop test the stage is not moved, which saves time on each round. Its position is still
    // checked before the transfer.
    if (!loop)
        step(&S::MoveStageInitial);
    if (source != 2) {
        robot("Open Pod", BtnOpenPod);
        check();
        step(&S::FrameLock);
        step(&S::WaitFrameLock);
        robot("Move Sample from Pod to Aligner", BtnPodToAligner);
        check();
        robot("Align Sample for Loading", BtnAlignLoading);
        robot("Move Sample from Aligner to AirRobo", BtnAlignerToARobo);
        check();
    }
    // The lift has to be down for the holder and for the arm that brings the sample; both
    // interlocks refuse otherwise.
    step(&S::ElevatorDown);
    step(&S::WaitElevatorDown);
    if (!noHolderJob)
        step(&S::WaitSubChamberVented);
    // The holder goes in before the sample, because BtnARoboToSubClick refuses without a holder in
    // the chamber. The sub door is closed again before the IO door opens.
    if (holderAtPort) {
        step(&S::OpenSubDoor);
        step(&S::WaitSubDoorOpen);
        robot("Load Holder", BtnLoadHolder);
        check();
        step(&S::CloseSubDoor);
        step(&S::WaitSubDoorClosed);
    }
    if (source != 2) {
        step(&S::OpenIODoor);
        step(&S::WaitIODoorOpen);
        robot("Move Sample from AirRobo to Sub", BtnARoboToSub);
        // The hand lets go before the lift rises to take the sample off the arm; only then is the
        // arm withdrawn and the door closed.
        robot("Chuck OFF Robot Hand", BtnHandChuckOff);
        step(&S::ElevatorUp);
        step(&S::WaitElevatorUp);
        robot("Unload Upper Arm", BtnUnloadArmUpper);
        check();
        step(&S::CloseIODoor);
        step(&S::WaitIODoorClosed);
    }
    // Both doors have been closed and waited for by now. The pump-down runs while the lift goes
    // down and the stage moves, and is waited for before the main door opens.
    step(&S::EvacSubChamber);
    step(&S::ElevatorDown);
    step(&S::WaitElevatorDown);
    step(&S::WaitStageInitialised);
    if (!loop)
        step(&S::MoveStageTransfer);
    step(&S::WaitSubChamberEvacuated);
    // Must stay after the wait above: opening the main door earlier would join the main chamber to
    // one that is not evacuated yet.
    step(&S::OpenMainDoor);
    step(&S::WaitMainDoorOpen);
    step(&S::WaitStageTransfer);
    step(&S::SubToMain);
    step(&S::ChuckOn);
    step(&S::WaitChuckOn);
    // A loop leaves the main door open and the frame locked, ready for the unload that follows.
    if (!loop) {
        step(&S::CloseMainDoor);
        step(&S::WaitMainDoorClosed);
        step(&S::FrameUnlock);
        step(&S::WaitFrameUnlock);
    }
    step(&S::StageUnlock);
    Sequencer->Reset();
    // Old wait data is dropped and the flags are set before the timer starts, because
    // SeqEventerTimer acts on Running and Aborted at its first tick.
    q->forgetWaits();
    q->Running = true;
    q->Aborted = false;
    SeqEventer->setEnabled(true);
}

// Queues the way back, from the main chamber through the sub chamber to the pod. What it contains
// depends on the source, on the loop flag, on where the sample is now and on whether the holder
// goes back to its port.
void TFormRobotCommander::BuildUnloadSequence()
{
    if (Sequence->Running)
        return;
    SeqEventer->setEnabled(false);
    Sequencer->Clear();
    TTransferSequence* q = Sequence.get();
    auto add = [this](std::function<int()> f) { Sequencer->AddStep(std::move(f)); };
    auto step = [&](int (TTransferSequence::*m)()) { add([q, m] { return (q->*m)(); }); };
    auto robot = [&](const char* text, TKyrBtn* b, int kind = TTransferSequence::kAction) {
        const QString t = QLatin1String(text);
        add([q, t, b, kind] { return q->RobotStep(t, b, kind); });
    };
    auto check = [&] { robot("Checking... Sample Position", BtnCheckSamplePosition, TTransferSequence::kStatus); };
    using S = TTransferSequence;
    const int source = GetSamplePosition();
    const bool loop = BtnLoopTest->Down();
    // Without a loader window the holder stays in the chamber.
    const bool backHome = FormSampleLoader && FormSampleLoader->GetHolderControl() == 1;

    check();
    step(&S::FrameLock);
    step(&S::WaitFrameLock);
    step(&S::ElevatorDown);
    step(&S::WaitElevatorDown);
    // Decided while the list is built. If the sample is not in the main chamber, this part is left
    // out and the unload goes on from the sub chamber.
    if (IsSampleInMainChamber()) {
        // Started early and waited for just before the main door opens, so the pump works while
        // the stage moves and the chuck lets go.
        step(&S::EvacSubChamber);
        step(&S::StopStage);
        step(&S::WaitStageStop);
        if (!loop)
            step(&S::MoveStageInitial);
        step(&S::WaitStageInitialised);
        if (!loop)
            step(&S::MoveStageTransfer);
        step(&S::ChuckOff);
        step(&S::WaitChuckOff);
        step(&S::WaitSubChamberEvacuated);
        step(&S::OpenMainDoor);
        step(&S::WaitMainDoorOpen);
        step(&S::WaitStageTransfer);
        step(&S::MainToSub);
        // Closed and waited for before the sub chamber is vented below, which would otherwise let
        // air into the main chamber.
        step(&S::CloseMainDoor);
        step(&S::WaitMainDoorClosed);
    }
    // Air is needed only if something leaves the chamber. With source 2 and the holder staying,
    // the sample remains in the sub chamber and neither part below is queued.
    if (source != 2 || backHome) {
        step(&S::VentSubChamber);
        step(&S::WaitSubChamberVented);
    }
    if (source != 2) {
        // The lift raises the sample so that ARM2 can reach under it, then lowers it onto the arm.
        // The hand clamps before the arm is withdrawn.
        step(&S::ElevatorUp);
        step(&S::WaitElevatorUp);
        step(&S::OpenIODoor);
        step(&S::WaitIODoorOpen);
        robot("Move Sample from Sub to AirRobo", BtnSubToARobo);
        step(&S::ElevatorDown);
        step(&S::WaitElevatorDown);
        robot("Chuck ON Robot Hand", BtnHandChuckOn);
        robot("Unload Lower Arm", BtnUnloadArmLower);
        check();
        step(&S::CloseIODoor);
        step(&S::WaitIODoorClosed);
        robot("Move Sample from AirRobo to Aligner", BtnARoboToAligner);
        check();
        robot("Align Sample for Unloading", BtnAlignUnloading);
        robot("Move Sample from Aligner to Pod", BtnAlignerToPod);
        check();
        robot("Close Pod", BtnClosePod);
    }
    // The holder follows after the sample has left and the IO door is closed. The lift is lowered
    // once more because this part also runs for source 2, where the steps above are missing.
    if (backHome) {
        step(&S::ElevatorDown);
        step(&S::WaitElevatorDown);
        step(&S::OpenSubDoor);
        step(&S::WaitSubDoorOpen);
        robot("Unload Holder", BtnUnloadHolder);
        check();
        step(&S::CloseSubDoor);
        step(&S::WaitSubDoorClosed);
    }
    // A loop goes straight on to the next load, so the frame stays locked and the chamber is not
    // pumped down.
    if (!loop) {
        step(&S::FrameUnlock);
        step(&S::WaitFrameUnlock);
        step(&S::EvacSubChamber);
    }
    step(&S::StageUnlock);
    Sequencer->Reset();
    q->forgetWaits();
    q->Running = true;
    q->Aborted = false;
    SeqEventer->setEnabled(true);
}

// Works on the queue once per tick. An abort ends it, an index past the last step finishes it, and
// otherwise the timer is armed for the next tick.
void TFormRobotCommander::SeqEventerTimer()
{
    // Steps may handle messages while they wait, so a running timer could enter this method a
    // second time and run a step twice.
    SeqEventer->setEnabled(false);
    TTransferSequence* q = Sequence.get();
    if (!q->Aborted) {
        // A nonzero result means the step is not done. The index is then put back, so the next
        // tick begins with the same step; this is how the queued waits are polled. After an abort
        // the index no longer matters.
        const uint32_t index = Sequencer->Index();
        if (Sequencer->Next(100) != 0 && !q->Aborted)
            Sequencer->SetIndex(index);
    }
    // Tested again and not joined to the block above with else, because the step that has just run
    // may itself have aborted the sequence.
    if (q->Aborted) {
        releaseTransferButtons();
        AddLog(TTransferSequence::kAction, QStringLiteral("----------------- Sequence Aborted -----------------"));
        q->Abort();
    } else if (static_cast<int32_t>(Sequencer->Index()) > Sequencer->GetLastIndex()) {
        releaseTransferButtons();
        AddLog(TTransferSequence::kAction, QStringLiteral("----------------- Sequence Finished -----------------"));
        q->Running = false;
    }
    // Neither a finished nor an aborted transfer arms the timer, so nothing more runs until a new
    // list is built.
    if (q->Running && !q->Aborted)
        SeqEventer->setEnabled(true);
}

void TFormRobotCommander::BtnLoopTestClick()
{
    if (BtnLoopTest->Down()) {
        // Starts the count afresh and clears an earlier abort, since LoopLoaderTimer does nothing
        // while Aborted is set. Releasing the button stops only the loop timer; a transfer already
        // under way goes on to its end.
        LoopCounter = -1;
        Sequence->Aborted = false;
        LoopLoader->setEnabled(true);
    } else {
        LoopLoader->setEnabled(false);
    }
}

// Presses Load or Unload whenever both are up, which is the sign that the last transfer has ended.
// The state of the slot or the holder picks the direction, so a loop may also begin with an
// unload.
void TFormRobotCommander::LoopLoaderTimer()
{
    // Off during the turn, because the presses below can show dialogs and handle messages. It is
    // armed again at the end.
    LoopLoader->setEnabled(false);
    // Raises the button and then calls the handler directly, so that its released branch turns the
    // timer off.
    auto stop = [this] {
        BtnLoopTest->setDown(false);
        BtnLoopTestClick();
    };
    // Counts loads only. With a maximum of 2, the counter goes from -1 to 0 and loads, to 1 and
    // loads, and then to 2 and stops. A text that is not a number reads as 0 and stops at once.
    auto next = [&] {
        ++LoopCounter;
        if (LabelLoopMax->text().trimmed().toInt() > LoopCounter)
            Press(BtnLoad);
        else
            stop();
    };
    if (!Sequence->Aborted && !BtnLoad->Down() && !BtnUnload->Down()) {
        const int source = GetSamplePosition();
        if (source == 0 || source == 1) {
            // 1 means the slot is occupied, so the sample is loaded; 0 means it is out, so it is
            // unloaded. Another state ends the loop and aborts.
            const int value = link().GetSlotState(source, link().GetSelectedSlot(source));
            if (value == 1)
                next();
            else if (value == 0)
                Press(BtnUnload);
            else {
                stop();
                AbortSequence();
            }
        } else if (source == 2) {
            // Without a pod the holder takes the slot's place: one at the port or in the IO
            // chamber is loaded, and one in the main chamber is brought back.
            if (link().HolderAtPort || IsHolderInIOChamber())
                next();
            else if (IsSampleInMainChamber())
                Press(BtnUnload);
            else {
                stop();
                AbortSequence();
            }
        }
    }
    SetCaption(LabelLoopCount, Format(QStringLiteral("%4d"), { LoopCounter }));
    // Asked after the press, because the transfer may have been refused or the loop stopped by
    // then.
    if (!Sequence->Aborted && BtnLoopTest->Down())
        LoopLoader->setEnabled(true);
}

// Text that is not a whole number resets the maximum to 500. Zero or a negative number is accepted
// and ends the loop before its first load.
void TFormRobotCommander::LabelLoopMaxDblClick()
{
    QString value = LabelLoopMax->text();
    if (!InputQuery(QStringLiteral("Loop Count"), QStringLiteral("Enter Loop Count"), value))
        return;
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    SetCaption(LabelLoopMax, ok ? QString::number(n) : QStringLiteral(" 500"));
}
