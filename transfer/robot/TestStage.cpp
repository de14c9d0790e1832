/*
 * Runs a repeated equipment test from one 100 ms timer. startTest reads the typed numbers once,
 * resets the counters and enables the timer. Each tick reads the stage position, checks the step's
 * deadline and, once FNextCheck is reached, runs cassetteStep or stageStep. Both are state
 * machines over FTestState that begin at 0 and call endCycle at 4, which counts the cycle and
 * returns to 0 or ends the run. Steps share FStepMessage and FStepDeadline with the timer, which
 * turns a passed deadline into an error line. Both the button and a run that ends by itself finish
 * in stopTest, which saves the memos.
 */
#include "foundation/link/InstrumentLink.h"
#include "transfer/robot/TestStage.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <QFile>
#include <QLoggingCategory>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/robot/CassetteMainte.h"

Q_LOGGING_CATEGORY(lcTestStage, "kyr.transfer.teststage")

TFormTestStage* FormTestStage = nullptr;

namespace
{

// In these format strings mm is the month and nn the minutes. The trailing blank is part of the
// caption.
QString stamp(const QDateTime& t)
{
    return FormatDateTime(QStringLiteral("yy/mm/dd hh:nn:ss "), t);
}

// A memo's lines written through a temporary file and a rename.
bool saveLines(const QString& path, const QStringList& lines)
{
    // The temporary file stands beside the target, so the rename stays within one folder.
    const QString tmp = path + QStringLiteral(".tmp");
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray data;
    for (const QString& l : lines)
        data += l.toUtf8() + "\r\n";
    // A short write or a failed flush drops the temporary file and leaves a file already at path
    // untouched.
    if (f.write(data) != data.size() || !f.flush()) {
        f.remove();
        return false;
    }
    f.close();
    // QFile::rename does not overwrite, so an existing target has to go first.
    QFile::remove(path);
    return QFile::rename(tmp, path);
}

} // namespace

TFormTestStage::TFormTestStage(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormTestStage"));
    setWindowTitle(QStringLiteral("Test Stage & Cassette Transfer"));
    setStayOnTop(true);
    resize(640, 520);
    auto* pages = new TPageControl(this);
    pages->setObjectName(QStringLiteral("PageControl1"));
    pages->setGeometry(0, 0, 640, 250);
    auto* start = new TTabSheet(pages, QStringLiteral("START"));
    start->setObjectName(QStringLiteral("TabSheetStart"));
    new TTabSheet(pages, QStringLiteral("Status"));
    new TTabSheet(pages, QStringLiteral("Data Set"));
    auto lbl = [start](const char* name, const QString& text, int x, int y) {
        auto* l = new TLabel(text, start);
        if (name)
            l->setObjectName(QLatin1String(name));
        l->move(x, y);
        return l;
    };
    lbl(nullptr, QStringLiteral("Cycle : "), 10, 10);
    LblCycle2 = lbl("LblCycle2", QStringLiteral("0/10 "), 110, 10);
    lbl(nullptr, QStringLiteral("Start  "), 10, 34);
    LblStart2 = lbl("LblStart2", QString(), 110, 34);
    LblNow1 = lbl("LblNow1", QStringLiteral("Now "), 10, 58);
    LblNow2 = lbl("LblNow2", QString(), 110, 58);
    lbl(nullptr, QStringLiteral("Remained Time"), 10, 82);
    LblRemain2 = lbl("LblRemain2", QStringLiteral("xxx:xx:xx"), 110, 82);
    lbl(nullptr, QStringLiteral("Stop : "), 10, 106);
    LblStop2 = lbl("LblStop2", QString(), 110, 106);
    BtnStart = new TKyrBtn(start);
    BtnStart->setObjectName(QStringLiteral("BtnStart"));
    SetCaption(BtnStart, QStringLiteral("START"));
    // A group of its own that may be all up makes the button latch: down means the test runs, and
    // a second click lets it up again.
    BtnStart->setGroupIndex(1);
    BtnStart->setAllowAllUp(true);
    BtnStart->setGeometry(10, 140, 120, 40);
    BtnStart->OnClick = [this](QObject*) { BtnStartClick(); };
    lbl(nullptr, QStringLiteral("Cycle: "), 150, 150);
    EditCycle = new TEdit(start);
    EditCycle->setObjectName(QStringLiteral("EditCycle"));
    EditCycle->setGeometry(200, 146, 60, 24);
    EditCycle->setText(QStringLiteral("10"));
    RdoTest = new TRadioGroup(start);
    RdoTest->setObjectName(QStringLiteral("RdoTest"));
    SetCaption(RdoTest, QStringLiteral("Select "));
    RdoTest->setGeometry(280, 10, 160, 80);
    // The order matters: TimerMonitTimer takes index 0 as the cassette test and anything else as
    // the stage test.
    RdoTest->setItems({ QStringLiteral("Cassette Transfer"), QStringLiteral("Stage Initialize") });
    RdoTest->setItemIndex(0);
    GroupTarget = new TGroupBox(QStringLiteral("Moving Target  After Loading"), start);
    GroupTarget->setObjectName(QStringLiteral("GroupTarget"));
    GroupTarget->setGeometry(450, 10, 180, 200);
    // X, Y, Z, T, R is the axis order 0 to 4 shared by EditTarget, targetEdits_, FTarget and
    // FCurrent.
    static const char* names[] = { "EditX", "EditY", "EditZ", "EditT", "EditR" };
    static const char* caps[] = { "X(mm)", "Y(mm)", "Z(mm)", "T(deg)", "R(deg)" };
    for (int i = 0; i < 5; ++i) {
        auto* l = new TLabel(QLatin1String(caps[i]), GroupTarget);
        l->move(8, 24 + 28 * i);
        EditTarget[i] = new TEdit(GroupTarget);
        EditTarget[i]->setObjectName(QLatin1String(names[i]));
        EditTarget[i]->setGeometry(70, 20 + 28 * i, 90, 24);
        EditTarget[i]->setText(QStringLiteral("100.000"));
        TEdit* edit = EditTarget[i];
        SetOnKeyPress(edit, [this, edit](char& Key) { EditCoordinatesKeyPress(edit, Key); });
    }
    KyrBtnReadDefaultPosition = new TKyrBtn(GroupTarget);
    KyrBtnReadDefaultPosition->setObjectName(QStringLiteral("KyrBtnReadDefaultPosition"));
    SetCaption(KyrBtnReadDefaultPosition, QStringLiteral("Default"));
    KyrBtnReadDefaultPosition->setGeometry(70, 164, 90, 28);
    KyrBtnReadDefaultPosition->OnClick = [this](QObject*) { KyrBtnReadDefaultPositionClick(); };

    auto* lp = new TLabel(QStringLiteral("Message(Process)  "), this);
    lp->move(4, 254);
    MemoProcs = new TMemo(this);
    MemoProcs->setObjectName(QStringLiteral("MemoProcs"));
    MemoProcs->setReadOnly(true);
    MemoProcs->setGeometry(4, 272, 632, 120);
    auto* le = new TLabel(QStringLiteral("Message(Error)  "), this);
    le->move(4, 396);
    MemoErr = new TMemo(this);
    MemoErr->setObjectName(QStringLiteral("MemoErr"));
    MemoErr->setReadOnly(true);
    MemoErr->setGeometry(4, 414, 632, 100);

    TimerMonit = new TTimer(this);
    TimerMonit->setObjectName(QStringLiteral("TimerMonit"));
    TimerMonit->setInterval(100);
    // The timer stays off until startTest has accepted the input.
    TimerMonit->setEnabled(false);
    TimerMonit->OnTimer = [this] { TimerMonitTimer(); };
}

// Rounds to whole milliseconds, so 360 gives a time 360000 ms from now.
QDateTime TFormTestStage::DeadlineAfter(double seconds)
{
    return Now().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

// The comparison is strict: at the very millisecond of the deadline it has not passed yet.
bool TFormTestStage::DeadlinePassed(const QDateTime& time)
{
    return Now() > time;
}

// Each show writes the B position over whatever was typed in the target edits, provided the link
// exists.
void TFormTestStage::FormShow(QObject*)
{
    KyrBtnReadDefaultPositionClick();
}

void TFormTestStage::KyrBtnReadDefaultPositionClick()
{
    if (!KyrCom)
        return;
    const double v[5] = { KyrCom->GetBPositionX(), KyrCom->GetBPositionY(), KyrCom->GetBPositionZ(),
                          KyrCom->GetBPositionT(), KyrCom->GetBPositionR() };
    for (int i = 0; i < 5; ++i)
        EditTarget[i]->setText(Format(QStringLiteral("%7.3f"), { v[i] }));
}

// Enter tidies the number and moves on to the next field. The parser returns thousandths, hence
// the division: "12.5" is read as 12500 and shown as " 12.500". Text that is no number stays as
// typed, and the focus still moves; startTest is where it gets refused.
void TFormTestStage::EditCoordinatesKeyPress(TEdit* edit, char& Key)
{
    if (Key != '\r' && Key != '\n')
        return;
    double v = 0;
    if (TryStrToCheckedFloat(edit->text().trimmed(), v, 1000.0))
        edit->setText(Format(QStringLiteral("%7.3f"), { v / 1000.0 }));
    if (QWidget* next = edit->nextInFocusChain())
        next->setFocus();
    // A zero key marks the Enter as used up, so the edit does not handle it again.
    Key = 0;
}

void TFormTestStage::AddProcessLine(const QString& text)
{
    MemoProcs->appendPlainText(FormatDateTime(QStringLiteral("hh:nn:ss"), Now()) + QStringLiteral(": ") + text);
}

void TFormTestStage::AddErrorLine(const QString& text)
{
    MemoErr->appendPlainText(FormatDateTime(QStringLiteral("hh:nn:ss"), Now()) + QStringLiteral(": ") + text);
}

// Down() already holds the new state when the click arrives. A refused start lets the button up
// again, so that it does not show a run that never began.
void TFormTestStage::BtnStartClick()
{
    if (BtnStart->Down()) {
        if (!startTest())
            BtnStart->setDown(false);
    } else {
        stopTest();
    }
}

// Returns false after a message if a number is refused; until then the memos, the counters and the
// timer are left as they were.
bool TFormTestStage::startTest()
{
    // Every number the run will need is read now: a typing slip found at the
    // third cycle would end a night's test half-way.
    double typedCycles = 0;
    QString refused;
    // At least one cycle is required, and the upper limit keeps the cast to int below from
    // overflowing.
    if (!TryFieldValue(QStringLiteral("Cycle"), EditCycle->text().trimmed(), 1, std::numeric_limits<int32_t>::max(),
            typedCycles, refused, true)) {
        MessageDlg(refused, TMsgDlgType::mtError, mbOK);
        return false;
    }
    const int cycles = static_cast<int>(typedCycles);
    // The targets go to the stage as thousandths: a number that is not finite there is no target.
    static const char* const captions[] = { "X(mm)", "Y(mm)", "Z(mm)", "T(deg)", "R(deg)" };
    for (int i = 0; i < 5; ++i) {
        const QString text = EditTarget[i]->text().trimmed();
        if (!TryStrToCheckedFloat(text, targetEdits_[i], 1000.0)) {
            MessageDlg(FieldNumberMessage(QLatin1String(captions[i]), text), TMsgDlgType::mtError, mbOK);
            return false;
        }
    }
    cycles_ = cycles;
    MemoProcs->clear();
    MemoErr->clear();
    // FStepDeadline may still hold a time from an earlier run. That does no harm, as state 0 is
    // exempt from the deadline check and the first step sets a new one.
    FTestState = 0;
    FCyclesDone = 0;
    // With the next check due now, the first timer tick already starts the first cycle.
    FNextCheck = Now();
    FTestStart = Now();
    SetCaption(LblNow1, QStringLiteral("Now "));
    SetCaption(LblCycle2, QStringLiteral("0/") + EditCycle->text() + QStringLiteral(" "));
    SetCaption(LblStart2, stamp(FTestStart));
    SetCaption(LblNow2, stamp(FTestStart));
    SetCaption(LblRemain2, QStringLiteral("xxx:xx:xx"));
    // The choice is read again at every tick, so it must not change while a run is in progress:
    // the two step methods give the same state numbers different meanings.
    RdoTest->setEnabled(false);
    GroupTarget->setEnabled(false);
    TimerMonit->setEnabled(true);
    return true;
}

void TFormTestStage::stopTest()
{
    RdoTest->setEnabled(true);
    GroupTarget->setEnabled(true);
    TimerMonit->setEnabled(false);
    // One time stamp serves both names, so the two logs of a run can be matched.
    const QString s = FormatDateTime(QStringLiteral("yyyymmdd-hhnnss"), Now());
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
    const QString procPath = JoinPath(home, QStringLiteral("LoadingProcessLog") + s + QStringLiteral(".txt"));
    const QString errPath = JoinPath(home, QStringLiteral("LoadingErrorLog") + s + QStringLiteral(".txt"));
    if (!saveLines(procPath, MemoProcs->Lines()) || !saveLines(errPath, MemoErr->Lines()))
        MessageDlg(QStringLiteral("Cannot save the test logs in ") + home, TMsgDlgType::mtError, mbOK);
}

// Ends the run from inside, after a time-out or the last cycle, with the same result as the
// operator letting the button up.
void TFormTestStage::releaseButton()
{
    BtnStart->setDown(false);
    stopTest();
}

// Writes the running cycle, counted from 1, and the state: with two cycles done and state 2 the
// line begins "(  3-2)". Callers therefore set FTestState and FStepMessage first.
void TFormTestStage::stepLine()
{
    AddProcessLine(Format(QStringLiteral("(%3d-%d) %s"), { FCyclesDone + 1, FTestState, FStepMessage }));
}

// Reports a failure by letting the step's deadline expire at once. The next tick finds it passed,
// writes the message as a time-out error and, in a cassette test, ends the run. This works only in
// a state above 0.
void TFormTestStage::report(const QString& message)
{
    FStepMessage = message;
    FStepDeadline = Now();
}

// The order counts: the position is refreshed before a step compares it, and the deadline is
// checked even while FNextCheck still holds the steps back. A time-out ends a cassette test, while
// a stage test logs it and carries on with its step.
void TFormTestStage::TimerMonitTimer()
{
    SetCaption(LblNow2, stamp(Now()));
    if (KyrCom)
        KyrCom->GetStagePosition(FCurrent[0], FCurrent[1], FCurrent[2], FCurrent[3], FCurrent[4]);
    const bool cassette = RdoTest->ItemIndex() == 0;
    if (FTestState > 0 && DeadlinePassed(FStepDeadline)) {
        AddErrorLine(Format(QStringLiteral("(%3d-%d) TimeOut %s"), { FCyclesDone + 1, FTestState, FStepMessage }));
        if (cassette) {
            releaseButton();
            return;
        }
    }
    // DeadlinePassed is strict, so the equality is tested separately; together they mean "now or
    // later than FNextCheck".
    if (!DeadlinePassed(FNextCheck) && Now() != FNextCheck)
        return;
    if (cassette)
        cassetteStep();
    else
        stageStep();
}

// Sends the thousandths read at the start, not the current edit texts, and keeps them in FTarget
// for isStageAtTarget.
void TFormTestStage::moveStageToTarget()
{
    for (int i = 0; i < 5; ++i)
        FTarget[i] = static_cast<float>(targetEdits_[i]);
    KyrCom->MoveStageAll(FTarget[0], FTarget[1], FTarget[2], FTarget[3], FTarget[4], 2);
}

// True once no axis moves and each lies within 20 thousandths of its target. For a target of
// 100000 a position of 100015 is accepted and 100025 is not. FCurrent comes from the same timer
// tick.
bool TFormTestStage::isStageAtTarget()
{
    for (int a = 0; a < 5; ++a)
        if (KyrCom->IsStageAxisMoving(a))
            return false;
    for (int a = 0; a < 5; ++a)
        if (std::fabs(FCurrent[a] - FTarget[a]) > 20)
            return false;
    return true;
}

// One cycle: 0 starts the load, 1 waits for it, 2 waits for the stage, 3 waits for the unload, 4
// closes the cycle. FResult is 2 on error and 0 when finished; with any other value the state
// waits until its deadline. A finished sequence must also have left the holder in the expected
// chamber: position 1 is the sub chamber, 3 the main chamber.
void TFormTestStage::cassetteStep()
{
    TFormCassetteMainte* c = FormCassetteMainte;
    if (!KyrCom || !c)
        return;
    switch (FTestState) {
    case 0:
        // Set before the holder check, because report() has no effect in state 0.
        FTestState = 1;
        if (KyrCom->GetHolderPosition() == 1) {
            FStepMessage = QStringLiteral("Start Load Sequence...");
            FStepDeadline = DeadlineAfter(360);
            FNextCheck = DeadlineAfter(1);
            // Logged before the start call, so this line stands above the texts the sequence
            // itself writes into the memo.
            stepLine();
            c->StartLoad();
        } else {
            report(QStringLiteral("Holder not exist in Sub-Chamber..."));
        }
        break;
    case 1:
        if (c->FResult == 2) {
            report(QStringLiteral("Load Error..."));
        } else if (c->FResult == 0) {
            if (KyrCom->GetHolderPosition() != 3) {
                report(QStringLiteral("Holder not exist in Main-Chamber."));
            } else if (GetMachineType() == 3) {
                FStepMessage = QStringLiteral("Start Unload Sequence....");
                FStepDeadline = DeadlineAfter(360);
                FNextCheck = DeadlineAfter(1);
                FTestState = 3;
                stepLine();
                c->StartUnload();
            } else {
                QStringList texts;
                for (TEdit* e : EditTarget)
                    texts << e->text();
                FStepMessage = QStringLiteral("Move Stage = (") + texts.join(QStringLiteral(", ")) + QStringLiteral(" )");
                FStepDeadline = DeadlineAfter(120);
                FNextCheck = DeadlineAfter(3);
                FTestState = 2;
                stepLine();
                moveStageToTarget();
            }
        }
        break;
    case 2:
        if (isStageAtTarget()) {
            FStepMessage = QStringLiteral("Stage Stop... Unload Start...");
            FStepDeadline = DeadlineAfter(360);
            FNextCheck = DeadlineAfter(1);
            FTestState = 3;
            stepLine();
            c->StartUnload();
        }
        break;
    case 3:
        if (c->FResult == 2) {
            report(QStringLiteral("Unload Error..."));
        } else if (c->FResult == 0) {
            if (KyrCom->GetHolderPosition() != 1) {
                report(QStringLiteral("Holder not exist in Sub-Chamber."));
            } else {
                FStepMessage = QStringLiteral("End...");
                FStepDeadline = DeadlineAfter(10);
                // FNextCheck is left in the past, so the next tick closes the cycle.
                FTestState = 4;
                stepLine();
            }
        }
        break;
    case 4:
        endCycle();
        break;
    default:
        break;
    }
}

// One cycle: 0 starts the initialisation of X and Y, 1 only logs and renews the deadline, 2 waits
// until both axes report initialised, 3 waits until both stand within 20 of their targets, 4
// closes the cycle.
void TFormTestStage::stageStep()
{
    if (!KyrCom)
        return;
    switch (FTestState) {
    case 0:
        for (int a = 0; a < 2; ++a) {
            KyrCom->InitStageAxis(a);
            double v = 0;
            // The value left in v becomes the position that state 3 expects of this axis.
            KyrCom->StageParam(4, static_cast<uint8_t>(a), v, 3, 0);
            FTarget[a] = static_cast<float>(v);
        }
        FStepMessage = QStringLiteral("Stage Init. X,Y...");
        FStepDeadline = DeadlineAfter(10);
        FNextCheck = DeadlineAfter(3);
        FTestState = 1;
        stepLine();
        break;
    case 1:
        FStepMessage = QStringLiteral("Stage Init.Seq Start...");
        FStepDeadline = DeadlineAfter(10);
        FTestState = 2;
        stepLine();
        break;
    case 2:
        if (KyrCom->IsStageAxisInitialized(0) && KyrCom->IsStageAxisInitialized(1)) {
            FStepMessage = QStringLiteral("Stage Init.Seq. Complete...");
            FStepDeadline = DeadlineAfter(3);
            FTestState = 3;
            stepLine();
        }
        break;
    case 3:
        if (std::fabs(FCurrent[0] - FTarget[0]) <= 20 && std::fabs(FCurrent[1] - FTarget[1]) <= 20) {
            FStepMessage = QStringLiteral("Stage Initialized...");
            FStepDeadline = DeadlineAfter(10);
            FTestState = 4;
            stepLine();
        }
        break;
    case 4:
        endCycle();
        break;
    default:
        break;
    }
}

// Counts the cycle, updates the forecast and either lets the next tick start again at state 0 or
// ends the run.
void TFormTestStage::endCycle()
{
    FStepDeadline = DeadlineAfter(10);
    // Counted before the division below, so the divisor is at least 1.
    ++FCyclesDone;
    FTestState = 0;
    FStepMessage = QStringLiteral("End Sequence...");
    stepLine();
    // The remaining time is the mean cycle time for each cycle still to run,
    // shown in whole hours and whole minutes; counted in milliseconds so that
    // a whole number of minutes is not cut to the one below it.
    const qint64 remainMs = static_cast<qint64>(cycles_ - FCyclesDone) * FTestStart.msecsTo(Now()) / FCyclesDone;
    SetCaption(LblCycle2, Format(QStringLiteral("%d/%s "), { FCyclesDone, EditCycle->text() }));
    // With 10 cycles asked and 2 done in 20 minutes, 8 * 1200000 / 2 gives 4800000 ms, which is 80
    // minutes and is shown as "  1H:20M ".
    const int minutes = static_cast<int>(remainMs / 60000);
    SetCaption(LblRemain2, Format(QStringLiteral("%3dH:%2dM "), { minutes / 60, minutes % 60 }));
    // After the last cycle nothing remains, so the forecast becomes the actual end time.
    SetCaption(LblStop2, stamp(Now().addMSecs(remainMs)));
    if (cycles_ <= FCyclesDone) {
        SetCaption(LblNow1, QStringLiteral("Stop "));
        // Comes last, as it saves the memos, and the closing step line has to be in them by then.
        releaseButton();
    }
}
