/*
 * Drives the real windows on a simulated instrument and checks what the server event codes change
 * in them. A code arrives either through raise(), which goes by way of the simulator and the
 * message queue, or by calling HandleServerEvent directly, which skips both. The fixture keeps one
 * started program in a static member and puts a few shared things back before each test. A test
 * that changes more than that must call startAgainAfterThisTest, or the next one inherits its
 * windows.
 */
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "columns/ar/ArAdjForm.h"
#include "foundation/config/DebugSettings.h"
#include "shell/toolwin/FormPreScanProperty.h"
#include "screens/ImageInfo.h"
#include "platform/vcl/Spin.h"
#include "columns/fib/SubFIBCtrlForm.h"
#include "foundation/config/DebugDialog.h"
#include "foundation/config/FormErrMsg.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/config/tests/ConfigurationFixture.h"
#include "foundation/controls/KYRStatusLabel.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/link/KyrCom.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureMainForm.h"
#include "screens/store/ImageIndexForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/SockServers.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "platform/vcl/ExtCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "shell/menus/KeyState.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/startup/MainBlock.h"
#include "stage/StageControl.h"

namespace
{

// The windows the start-up made on virtual hardware, with the root, clock
// and environment they were made in. Making them costs more than all the
// checks of most tests, so the tests share one set: each test steps into it
// (its clock installed, the environment the start-up exported given back),
// and a test that leaves the windows as no operator finds them (the program
// closed, an option or a beam changed) asks for a new set after it.
struct StartedProgram {
    // Declared first and so destroyed last, after the members that may have been made while it was
    // installed.
    SimClock clock;
    QTemporaryDir root;
    std::unique_ptr<SimSharedBlocks> blocks;
    // Taken after the windows were made, so it includes the variables the start-up itself
    // exported.
    QProcessEnvironment environment;
    bool mainEyeDown = false;
    bool sideEyeDown = false;
};

// GoogleTest makes a new fixture object for each test, so the started program is static while the
// request for a new one belongs to a single test. SetUp starts a program only if none is left;
// TearDown ends it on request or after a failure.
class ServerEventsTest : public ConfigurationTest
{
protected:
    static void TearDownTestSuite() { endProgram(); }
    void SetUp() override
    {
        if (!program_)
            startProgram();
        // An ASSERT inside startProgram leaves only that function, so its failure has to be looked
        // for here. TearDown still runs then, sees the failure and drops the half-made program.
        ASSERT_FALSE(HasFatalFailure()) << "the program did not start";
        enterProgram();
    }
    void TearDown() override
    {
        // A failed test may have left anything behind.
        if (startAgain_ || HasFailure())
            endProgram();
    }
    // The windows this test leaves are not the start-up's: the next test gets new ones.
    void startAgainAfterThisTest() { startAgain_ = true; }

    static SimInstrument& sim() { return SimInstrument::instance(); }
    // A code announced by the simulated servers on both roads, delivered.
    static void raise(int code)
    {
        // Two passes over the queue follow, so a message posted while the first pass is running is
        // delivered too before the test looks at the result.
        sim().raiseEvent(code);
        ProcessMessages();
        ProcessMessages();
    }
    // Counts the dialogs whose whole text equals this one, since enterProgram last cleared the
    // list.
    static int count(const QString& text) { return testenv::dialogs().texts().count(text); }
    // A log that cannot be opened counts as empty. Empty parts are skipped, so the line end after
    // the last entry does not add a line.
    static QStringList logLines()
    {
        QFile f(OperationLogPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

private:
    // The order matters: clock, root folder, simulator, monitor and settings file must be in place
    // before CreateApplicationWindows, because the windows are made from them. The environment and
    // the eyes are recorded only afterwards, as the state each later test returns to.
    static void startProgram()
    {
        program_ = std::make_unique<StartedProgram>();
        StartedProgram& p = *program_;
        ASSERT_TRUE(p.root.isValid());
        InstallClock(&p.clock);
        reset();
        qputenv("KYR_ROOT", p.root.path().toUtf8());
        sim().reset();
        p.blocks = std::make_unique<SimSharedBlocks>();
        useOneMonitor();
        const QString debugIni = QDir(p.root.path()).filePath(QStringLiteral("Data/KYRDebug.INI"));
        QDir().mkpath(QFileInfo(debugIni).absolutePath());
        QFile f(debugIni);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray hardState("[Debug Infomation]\r\nHardState=1\r\n");
        ASSERT_EQ(f.write(hardState), hardState.size());
        f.close();
        CreateApplicationWindows({});
        ProcessMessages();
        p.environment = QProcessEnvironment::systemEnvironment();
        p.mainEyeDown = Form_KyrMain->SPB_Eye->Down();
        p.sideEyeDown = Form_KyrMainSub->SPB_Eye->Down();
    }
    // What a test finds: the windows' clock, the start-up's environment, one
    // monitor, no message answered yet and both eyes as the start-up left them.
    static void enterProgram()
    {
        StartedProgram& p = *program_;
        InstallClock(&p.clock);
        // Variables added since the start are removed first, then the recorded ones are written
        // again. Both steps are needed: the first does not undo a changed value, the second does
        // not remove an added name.
        const QProcessEnvironment now = QProcessEnvironment::systemEnvironment();
        for (const QString& name : now.keys())
            if (!p.environment.contains(name))
                qunsetenv(name.toLocal8Bit().constData());
        for (const QString& name : p.environment.keys())
            qputenv(name.toLocal8Bit().constData(), p.environment.value(name).toLocal8Bit());
        useOneMonitor();
        Form_KyrMain->SPB_Eye->setDown(p.mainEyeDown);
        Form_KyrMainSub->SPB_Eye->setDown(p.sideEyeDown);
        // With this false the event codes are dropped, as the first test shows, so a test that
        // cleared it must not pass that on.
        Form_KyrMain->StartupFinished = true;
        testenv::dialogs().clear();
    }
    // Frees the forms while their own clock is installed, then installs the common test clock
    // before program_.reset() destroys the SimClock that the installed pointer refers to. The
    // suite's tear-down may come after a test has already ended the program, so a missing one is
    // accepted.
    static void endProgram()
    {
        if (!program_)
            return;
        InstallClock(&program_->clock);
        FreeForms();
        // These globals outlive the program and would otherwise still point at freed windows.
        Form_KyrMain = nullptr;
        StartupForm = nullptr;
        reset();
        InstallClock(&testenv::clock());
        SetMonitorProvider({});
        program_->blocks.reset();
        sim().reset();
        program_.reset();
    }
    static void useOneMonitor()
    {
        SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, 1280, 1024) }; });
    }

    static inline std::unique_ptr<StartedProgram> program_;
    bool startAgain_ = false;
};

} // namespace

TEST_F(ServerEventsTest, CodesBeforeTheStartUpHasFinishedAreDroppedOnBothRoads)
{
    startAgainAfterThisTest(); // a hardware error is up
    Form_KyrMain->StartupFinished = false;
    // Error 3 must leave the error window hidden. Error 4 further down opens it, which proves that
    // the flag held back the first one and not a simulator that sent nothing.
    sim().raiseHardwareError(3);
    ProcessMessages();
    ProcessMessages();
    raise(1134);
    PostOleMessage(1140);
    ProcessMessages();
    EXPECT_FALSE(FormErrMsg->isVisible());
    EXPECT_FALSE(Form_KyrMain->SPB_Eye->Down());
    EXPECT_EQ(count(QStringLiteral("Scan Parameter Error !!!")), 0);

    Form_KyrMain->StartupFinished = true;
    sim().raiseHardwareError(4);
    ProcessMessages();
    ProcessMessages();
    EXPECT_TRUE(FormErrMsg->isVisible());
}

TEST_F(ServerEventsTest, AnEventAnnouncedOnBothRoadsIsHandledOnceAndAPostedMessageAloneIsHandled)
{
    // One announcement arrives twice, yet the dialog may come up once. The message posted alone
    // must then raise the count to 2, so the filter for the second arrival may not swallow a
    // message that had no partner.
    raise(1140);
    EXPECT_EQ(count(QStringLiteral("Scan Parameter Error !!!")), 1);
    PostOleMessage(1140);
    ProcessMessages();
    EXPECT_EQ(count(QStringLiteral("Scan Parameter Error !!!")), 2);
}

TEST_F(ServerEventsTest, ScanStartAndStopReachTheMainWindowButNotTheSidePanel)
{
    TSpeedButton* mainEye = Form_KyrMain->SPB_Eye;
    TSpeedButton* sideEye = Form_KyrMainSub->SPB_Eye;
    raise(1134);
    EXPECT_TRUE(mainEye->Down());
    EXPECT_FALSE(sideEye->Down());

    // Pressed by hand first, because an eye that was already up could not show whether the stop
    // code had reached the side panel by mistake.
    sideEye->setDown(true);
    raise(1135);
    EXPECT_FALSE(mainEye->Down());
    EXPECT_TRUE(sideEye->Down());
}

TEST_F(ServerEventsTest, TheScanBoardsTriggersReachTheWindowOfTheirDisplayOnly)
{
    auto* sideScan = new TAxScanForm(Form_KyrMainSub);
    sideScan->SetDisplayId(3);
    Form_KyrMainSub->AppScanControl = sideScan;
    // 0x103 and, below, 3 both reach the display with id 3, so the 0x100 does not take part in the
    // choice of window. The third argument 1 puts the eye down and 2 lets it up.
    Form_KyrMain->ScanBoardStartStop(nullptr, 0, 1, 0, 0x103);
    EXPECT_TRUE(Form_KyrMainSub->SPB_Eye->Down());
    EXPECT_FALSE(Form_KyrMain->SPB_Eye->Down());
    Form_KyrMain->ScanBoardStartStop(nullptr, 0, 2, 0, 3);
    EXPECT_FALSE(Form_KyrMainSub->SPB_Eye->Down());

    // A display of no window sends no code.
    Form_KyrMain->ScanBoardStartStop(nullptr, 0, 1, 0, 7);
    EXPECT_FALSE(Form_KyrMainSub->SPB_Eye->Down());
    EXPECT_FALSE(Form_KyrMain->SPB_Eye->Down());
    // The display belongs to the side panel as its Qt child and lives on with the shared windows;
    // only the reference to it is taken back.
    Form_KyrMainSub->AppScanControl = nullptr;
}

TEST_F(ServerEventsTest, AStageMoveRefreshesTheStatusPageAndTheStartUpScreensAddress)
{
    Form_KyrMain->PageCtrl_MultiOp->setActivePage(Form_KyrMain->Sheet_Status);
    StartupForm->Show();
    sim().setAxisPosition(0, 12345.0);
    sim().setAxisPosition(4, -90000.0);
    // Called after the positions are set and before the event, so that the windows read the new
    // values when the code arrives.
    sim().refresh();
    raise(1128);
    EXPECT_EQ(Form_KyrMain->Label_AdrX->Caption(), QStringLiteral("  12.345"));
    EXPECT_EQ(Form_KyrMain->Label_AdrR->Caption(), QStringLiteral(" -90.000"));
    // The same 12.345 is seven characters wide here and on the stage controller, but eight on the
    // Status page, hence the different number of leading blanks.
    EXPECT_EQ(StartupForm->StageAdrsX->Caption(), QStringLiteral(" 12.345"));
    ASSERT_NE(FormStageControl, nullptr);
    EXPECT_EQ(FormStageControl->LabelX1->Caption(), QStringLiteral(" 12.345"));
    EXPECT_EQ(FormStageControl->LabelR1->Caption(), QStringLiteral("-90.000"));

    // Another page shown: the Status page is left alone.
    Form_KyrMain->PageCtrl_MultiOp->setActivePage(Form_KyrMain->Sheet_ImageCtrl);
    // The event still reaches the other two windows, which go to 1.000, while the hidden Status
    // page keeps the 12.345 of the earlier move.
    sim().setAxisPosition(0, 1000.0);
    sim().refresh();
    raise(1128);
    EXPECT_EQ(Form_KyrMain->Label_AdrX->Caption(), QStringLiteral("  12.345"));
    EXPECT_EQ(StartupForm->StageAdrsX->Caption(), QStringLiteral("  1.000"));
    EXPECT_EQ(FormStageControl->LabelX1->Caption(), QStringLiteral("  1.000"));
}

TEST_F(ServerEventsTest, AStageMoveOutsideProcessingForgetsTheProcessViewsDrift)
{
    startAgainAfterThisTest(); // the stage is still moving
    std::unique_ptr<TFactoryForm> processView;
    // A process view is made here only if the start-up left none. The global then points at an
    // object this test owns, so it must be cleared before the test returns and the object is
    // destroyed.
    if (!FactoryForm) {
        processView = std::make_unique<TFactoryForm>();
        FactoryForm = processView.get();
    }
    // While processing runs the drift of 0.5 must survive the move; once it has stopped, the same
    // event sets both values to 0. They are set again in each round, so the second does not rest
    // on the first.
    for (const bool processing : { true, false }) {
        FactoryForm->FDriftX = FactoryForm->FDriftY = 0.5;
        FactoryForm->SPB_Start->setDown(processing);
        // Slow enough that the axis is still on its way when the event is handled, which the
        // ASSERT below confirms.
        sim().setAxisSpeed(0, 1.0);
        KyrCom->MoveStageAxis(0, 5000.0f);
        ASSERT_TRUE(KyrCom->IsStageAxisMoving(0));
        raise(1128);
        EXPECT_DOUBLE_EQ(FactoryForm->FDriftX, processing ? 0.5 : 0.0) << processing;
        EXPECT_DOUBLE_EQ(FactoryForm->FDriftY, processing ? 0.5 : 0.0) << processing;
    }
    FactoryForm->SPB_Start->setDown(false);
    if (processView)
        FactoryForm = nullptr;
}

TEST_F(ServerEventsTest, AScanStopGivesTheProcessViewsAreasTheImagesPitch)
{
    std::unique_ptr<TFactoryForm> processView;
    if (!FactoryForm) {
        processView = std::make_unique<TFactoryForm>();
        FactoryForm = processView.get();
    }
    TImageInfo* info = FactoryForm->ImageInfo();
    ASSERT_NE(info, nullptr);
    // With a zoom ratio of 1.0 the expected scale is the pitch itself, 0.025.
    info->Pitch = 0.025;
    info->ZoomRatio = 1.0;
    // Index 2 is the process view, the same index the measure view's back button returns to. It is
    // set to 0 again below because enterProgram does not restore it.
    Form_KyrMain->AppIndex = 2;
    raise(1135);
    EXPECT_DOUBLE_EQ(FactoryForm->ProcArea->ImageScale(), 0.025);
    Form_KyrMain->AppIndex = 0;
    if (processView)
        FactoryForm = nullptr;
}

TEST_F(ServerEventsTest, AStageLimitOverWritesTheAlarmAndFivePositionLines)
{
    // The log grows over the tests that share a program, so only the lines after this count belong
    // to the event.
    const int before = static_cast<int>(logLines().size());
    raise(1147);
    const QStringList lines = logLines().mid(before);
    ASSERT_EQ(lines.size(), 6) << qPrintable(lines.join('\n'));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Alarm: Stage Limit Over -------- Limit State is O")));
    const char* heads[] = { "Message: Stg Posi: (", "Message: LimitMIN: (", "Message: LimitMAX: (",
        "Message: OLE  MIN: (", "Message: OLE  MAX: (" };
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(lines[i + 1].contains(QLatin1String(heads[i]))) << qPrintable(lines[i + 1]);
}

TEST_F(ServerEventsTest, AStageLimitOverReleasesTheStageControllersGo)
{
    if (!FormStageControl)
        CreateForm(FormStageControl);
    TFormStageControl& control = *FormStageControl;
    // The button down and blinking and the check timer running imitate a stage move in progress;
    // the limit event has to undo all three.
    control.Btn_StageGo->setDown(true);
    control.Timer_StageMoveCheck->setEnabled(true);
    control.Btn_StageGo->StartBlink();
    raise(1147);
    EXPECT_FALSE(control.Btn_StageGo->Down());
    EXPECT_FALSE(control.Btn_StageGo->Blinking());
    EXPECT_FALSE(control.Timer_StageMoveCheck->enabled());
}

TEST_F(ServerEventsTest, TheStatusPageTimerRunsOnlyWhileThePageIsShownAndShowsTheLampTexts)
{
    TForm_KyrMain& w = *Form_KyrMain;
    w.PageCtrl_MultiOp->setActivePage(w.Sheet_Status);
    // The handler is called directly, so the check does not depend on whether setActivePage raises
    // OnChange. A second call would only refresh the page again.
    w.PageCtrl_MultiOpChange(w.PageCtrl_MultiOp);
    EXPECT_TRUE(w.TimerMonitor->enabled());
    w.PageCtrl_MultiOp->setActivePage(w.Sheet_DieMap);
    w.PageCtrl_MultiOpChange(w.PageCtrl_MultiOp);
    EXPECT_FALSE(w.TimerMonitor->enabled());

    struct Case {
        int code;
        const char* caption;
        TKYRStatus lamp;
        const char* hint;
    };
    // 1012 lies between known codes and 999 below them; both must fall to the unknown look. 1006
    // checks that an empty hint is really written.
    const Case cases[] = {
        { 1006, " BUSY", TKYRStatus::ssGREEN, "" },
        { 1011, " OFF", TKYRStatus::ssGREEN, "Beam Off" },
        { 1010, " GOOD", TKYRStatus::ssGREEN, "Beam On" },
        { 1020, " ERROR", TKYRStatus::ssRED, "Error" },
        { 1012, " BUSY", TKYRStatus::ssYELLOW, "Unknown Status" },
        { 999, " BUSY", TKYRStatus::ssYELLOW, "Unknown Status" },
    };
    for (const Case& c : cases) {
        w.ShowIonStatus(c.code);
        EXPECT_EQ(w.SLabel_IonNow->Caption(), QLatin1String(c.caption)) << c.code;
        EXPECT_EQ(w.SLabel_IonNow->State(), c.lamp) << c.code;
        EXPECT_EQ(w.SLabel_IonNow->toolTip(), QLatin1String(c.hint)) << c.code;
    }
}

TEST_F(ServerEventsTest, AMagnificationChangeBelowTheBeamsLowestStepIsRaisedToIt)
{
    startAgainAfterThisTest(); // the lowest step and the open list stay
    ASSERT_TRUE(ScreenManager && ScreenManager->BeamCtrl && ScreenManager->BeamCtrl->FibScanCtrl);
    // The test needs a beam on screen one whose kind is neither 1 nor 3; with either of them it
    // stops here.
    ASSERT_EQ(ScreenManager->GetBeamKind(1) == 1 || ScreenManager->GetBeamKind(1) == 3, false);
    // Index 2 lies below the lowest step 6, so the event must raise it to 6. The later 9 is above
    // that step and leaves only the list's selection to be checked.
    ScreenManager->BeamCtrl->FibScanCtrl->SetMagIndexMin(6);
    ScreenManager->SetFibMagIndex(2);
    Form_KyrMain->HandleServerEvent(1138);
    EXPECT_EQ(ScreenManager->GetFibMagIndex(), 6);
    // The open list keeps its selection.
    Form_KyrMain->MagListDropped = true;
    // While the list counts as dropped down, the change to 9 must not move the selection under the
    // operator's hand.
    const int shown = Form_KyrMain->CbBox_Mag->ItemIndex();
    ScreenManager->SetFibMagIndex(9);
    Form_KyrMain->HandleServerEvent(1138);
    EXPECT_EQ(Form_KyrMain->CbBox_Mag->ItemIndex(), shown);
}

TEST_F(ServerEventsTest, ClosingTheMainWindowClosesTheOpenGunValvesThenGoesOfflineAndDisconnects)
{
    startAgainAfterThisTest(); // the program has closed
    KyrCom->OpenIGValve(true);
    KyrCom->OpenSEFEValve(true);
    // The travel time with 500 ms to spare, so that the valves report open before the closing
    // begins.
    Sleep(SimInstrument::kVacuumValveTravelMs + 500);
    ASSERT_TRUE(KyrCom->IsIGValveOpen());
    ASSERT_TRUE(KyrCom->IsSEFEValveOpen());
    TForm_KyrMain& w = *Form_KyrMain;
    const QList<TTimer*> timers { w.Timer_NowTime, w.Timer_MagCtrl, w.TimerAFMonit, w.TimerMonitor,
        w.TimerStageLimitMonitor };
    // All five are switched on first, so finding them off afterwards is the work of FormClose and
    // not their earlier state.
    for (TTimer* t : timers) {
        ASSERT_NE(t, nullptr);
        t->setEnabled(true);
    }
    // Drops the calls that opened the valves; the order checked below then holds nothing but the
    // closing.
    sim().clearCalls();

    const int64_t before = GetTickCount();
    TCloseAction action = TCloseAction::caHide;
    Form_KyrMain->FormClose(Form_KyrMain, action);
    // Each valve closes after its 2.1 s wait.
    EXPECT_GE(GetTickCount() - before, 2 * 2100);
    Sleep(SimInstrument::kVacuumValveTravelMs + 500);
    EXPECT_FALSE(KyrCom->IsIGValveOpen());
    EXPECT_FALSE(KyrCom->IsSEFEValveOpen());
    for (TTimer* t : timers)
        EXPECT_FALSE(t->enabled()) << t->objectName().toStdString();

    // Keeps valve commands and the offline and connect calls, in the order they were made. Other
    // calls in between are left out and may come anywhere.
    QStringList order;
    for (const SimCall& c : sim().calls()) {
        if (c.method == QLatin1String("SendCommand"))
            order << c.args.value(0).toString();
        else if (c.method == QLatin1String("SetOffline") || c.method == QLatin1String("SetConnect"))
            order << c.method + QLatin1Char('=') + QString::number(c.args.value(0).toInt());
    }
    // Both valves have to be commanded shut while the link is still online and connected; only
    // then may the offline and disconnect calls follow.
    EXPECT_EQ(order, (QStringList { QStringLiteral("VCLOSE_IG"), QStringLiteral("SE_VCLOSE_FE"),
                         QStringLiteral("SetOffline=-1"), QStringLiteral("SetConnect=0") }));
    EXPECT_EQ(KyrCom->GetOffline(), kWordTrue);
}

TEST_F(ServerEventsTest, ClosingWithTheValvesShutSendsNoValveCommandAndNoWait)
{
    startAgainAfterThisTest(); // the program has closed
    ASSERT_FALSE(KyrCom->IsIGValveOpen());
    sim().clearCalls();
    const int64_t before = GetTickCount();
    TCloseAction action = TCloseAction::caHide;
    Form_KyrMain->FormClose(Form_KyrMain, action);
    // Less than a single valve wait, so even one needless wait would fail the test.
    EXPECT_LT(GetTickCount() - before, 2100);
    for (const SimCall& c : sim().calls())
        EXPECT_NE(c.method, QLatin1String("SendCommand")) << c.args.value(0).toString().toStdString();
}

TEST_F(ServerEventsTest, TheStagePositionGroupMakesRoomForTheInfraredCameraOnlyWithItsOption)
{
    startAgainAfterThisTest(); // the option was changed
    struct Case {
        bool ir;
        int width;
        int axisLeft;
        int valueLeft;
    };
    TForm_KyrMain& w = *Form_KyrMain;
    const int panel = w.Panel_StageInfo->width();
    // The expected widths repeat the layout's sums: for a panel of 248 and an IR group of 76 they
    // are 156 with the camera and 236 without. Going from true to false also checks that the wide
    // layout comes back.
    for (const Case& c : { Case { true, panel - w.KyrGroupBoxIRView->width() - 16, 10, 74 },
             Case { false, panel - 12, 30, 120 } }) {
        w.Option->SetOption(QStringLiteral("IR CCD"), c.ir);
        // Logging in is what applies the changed option to the page; setting the option alone is
        // not expected to move anything.
        w.ApplyLogin();
        // isVisibleTo looks only as far as the panel. isVisible would also be false whenever a
        // window or page further out is not shown.
        EXPECT_EQ(w.KyrGroupBoxIRView->isVisibleTo(w.Panel_StageInfo), c.ir);
        EXPECT_EQ(w.GroupBoxStagePosi->width(), c.width) << c.ir;
        for (TLabel* axis : { w.Label_StageX, w.Label_StageR })
            EXPECT_EQ(axis->x(), c.axisLeft) << c.ir;
        for (TLabel* value : { w.Label_AdrX, w.Label_AdrR })
            EXPECT_EQ(value->x(), c.valueLeft) << c.ir;
        EXPECT_EQ(FontSize(w.GroupBoxStagePosi->font()), 9);
    }
    EXPECT_TRUE(w.CheckBoxPopupIRView->Checked());
}

TEST_F(ServerEventsTest, ATitleClickOpensTheSystemConfigurationForServiceEngineersOnly)
{
    for (const int level : { 1, 2, 3 }) {
        // Hidden at the start of each round, so a dialog seen afterwards was opened by this
        // round's click.
        DebugDialog->hide();
        KyrSysInfo->Login(QStringLiteral("U"), 5, static_cast<uint8_t>(level));
        Form_KyrMain->Panel_TypeClick(Form_KyrMain->Panel_Type);
        EXPECT_EQ(DebugDialog->isVisible(), level == 3) << level;
    }
    DebugDialog->hide();
    KyrSysInfo->Logout();
}

TEST_F(ServerEventsTest, ACtrlTitleClickMovesTheWorkBetweenTheSidePanelAndTheMainScreens)
{
    startAgainAfterThisTest(); // the work has moved between the screens
    struct Case {
        int monitors;
        bool sideShown;
        bool processing;
        bool loggedIn;
        bool sideAfter;
        bool startupDown;
    };
    // Each row gives the state before the click and, in the last two columns, whether the side
    // panel is shown and the start-up button is down after it. The state is forced anew for each
    // row, so the rows do not build on one another.
    const Case cases[] = {
        { 1, true, false, true, true, false }, // one monitor: nothing
        { 2, true, false, true, false, true }, // the side panel gives way to the start-up screen
        { 2, true, true, true, true, false }, // not while processing runs
        { 2, false, false, true, true, false }, // a logged-in user gets the side panel back
        { 2, false, false, false, false, false }, // nobody logged in: nothing
    };
    // The start-up makes a stand-in for the process view; its Start button is what counts here.
    std::unique_ptr<TFactoryForm> processView;
    if (!FactoryForm) {
        processView = std::make_unique<TFactoryForm>();
        FactoryForm = processView.get();
    }
    // Stands for a held Ctrl key, which the click handler accepts as well as the real modifier
    // state.
    SetKeyHeld(Qt::Key_Control, true);
    for (const Case& c : cases) {
        // The count is captured by value, because the provider stays installed and is called after
        // this statement, when a reference to the loop variable could be stale.
        SetMonitorProvider([n = c.monitors] {
            QList<QRect> m { QRect(0, 0, 1280, 1024) };
            if (n > 1)
                m << QRect(1280, 0, 1280, 1024);
            return m;
        });
        Form_KyrMainSub->setVisible(c.sideShown);
        FactoryForm->SPB_Start->setDown(c.processing);
        StartupForm->BtnLogin->setDown(c.loggedIn);
        TKYRSpeedButton& startup = *Form_KyrMain->SPB_StartupSp;
        startup.setAllowAllUp(true); // alone in its group: only so can it go up
        startup.setDown(false);
        startup.setAllowAllUp(false);
        Form_KyrMain->Panel_TypeClick(Form_KyrMain->Panel_Type);
        EXPECT_EQ(Form_KyrMainSub->isVisible(), c.sideAfter) << c.monitors << c.sideShown << c.processing << c.loggedIn;
        EXPECT_EQ(Form_KyrMain->SPB_StartupSp->Down(), c.startupDown)
            << c.monitors << c.sideShown << c.processing << c.loggedIn;
    }
    SetKeyHeld(Qt::Key_Control, false);
    FactoryForm->SPB_Start->setDown(false);
    StartupForm->BtnLogin->setDown(false);
    // Cleared while the owned object still exists; otherwise the tear-down that follows would meet
    // a pointer to a destroyed form.
    if (processView)
        FactoryForm = nullptr;
}

TEST_F(ServerEventsTest, TheArgonBeamOfScreenOneFollowsItsScanStartAndStop)
{
    startAgainAfterThisTest(); // screen one keeps the argon beam
    // Gives screen one beam kind 3, the argon beam. The two asserts after it make sure that the
    // beam starts off, so the scan start is what turns it on.
    ASSERT_TRUE(ScreenManager->SetBeamKind(1, 3));
    ASSERT_NE(FormArAdj, nullptr);
    ASSERT_FALSE(FormArAdj->ArBeamIsOn());
    Form_KyrMain->HandleServerEvent(1134);
    EXPECT_TRUE(FormArAdj->ArBeamIsOn());
    Form_KyrMain->HandleServerEvent(1135);
    EXPECT_FALSE(FormArAdj->ArBeamIsOn());
}

TEST_F(ServerEventsTest, AStageMoveRefreshesTheStageControllerAndTheLiveImagesPosition)
{
    if (!FormStageControl)
        CreateForm(FormStageControl);
    // A local record takes the place of the window's own, so that just this test's writes are
    // seen. The window's pointer must be put back before the test returns, as the record ends with
    // it.
    TImageInfo info;
    TImageInfo* kept = Form_KyrMain->AppImageInfo;
    Form_KyrMain->AppImageInfo = &info;
    Form_KyrMain->SPB_Eye->setDown(true);
    sim().setAxisPosition(0, 12345.0);
    sim().refresh();
    raise(1128);
    EXPECT_EQ(FormStageControl->PositionLabels[0]->Caption(), QStringLiteral(" 12.345"));
    // The record holds the same unit as the labels: 12345 from the simulator is stored as 12.345.
    EXPECT_DOUBLE_EQ(info.PosiX, 12.345);

    // A stored picture keeps the position it was taken at.
    Form_KyrMain->SPB_Eye->setDown(false);
    sim().setAxisPosition(0, 2000.0);
    sim().refresh();
    raise(1128);
    EXPECT_EQ(FormStageControl->PositionLabels[0]->Caption(), QStringLiteral("  2.000"));
    EXPECT_DOUBLE_EQ(info.PosiX, 12.345);
    Form_KyrMain->AppImageInfo = kept;
}

TEST_F(ServerEventsTest, ImageConditionAndScanEventsRefreshTheLiveImagesInformation)
{
    TImageInfo info;
    TImageInfo* kept = Form_KyrMain->AppImageInfo;
    Form_KyrMain->AppImageInfo = &info;
    // A mark that no refresh would write: if DateTime still holds it after the event, the record
    // was not refreshed.
    const QString stale = QStringLiteral("stale");
    struct Case {
        int code;
        bool eyeDown;
        bool refreshed;
    };
    const Case cases[] = {
        { 1139, true, true }, { 1139, false, false }, { 1140, true, true }, { 1140, false, false },
        { 1134, false, true }, // the scan start refreshes whatever the eye showed
        { 1135, true, true }, { 1135, false, false },
    };
    for (const Case& c : cases) {
        info.DateTime = stale;
        // The eye is set again in each round, since a scan start or stop in an earlier round
        // changes it.
        Form_KyrMain->SPB_Eye->setDown(c.eyeDown);
        Form_KyrMain->HandleServerEvent(c.code);
        EXPECT_EQ(info.DateTime != stale, c.refreshed) << c.code << (c.eyeDown ? " live" : " not live");
    }
    Form_KyrMain->AppImageInfo = kept;
}

TEST_F(ServerEventsTest, OnASecondFibMachineAScanSelectsTheTiltedColumnAndWaitsForItsContrast)
{
    startAgainAfterThisTest(); // the column panel keeps its settings
    // A changed copy of the live settings is put in force; the same copy with secondFIB turned off
    // again is set at the end.
    debugsettings::Values v = debugsettings::Live();
    v.secondFIB = true;
    debugsettings::SetLive(v);
    KyrCom->TiltFibColumn = true;
    std::unique_ptr<TForm_SubFIBCtrl> panel;
    if (!Form_SubFIBCtrl) {
        panel = std::make_unique<TForm_SubFIBCtrl>();
        Form_SubFIBCtrl = panel.get();
    }
    // The wait after a change of column, in milliseconds: the first scan start must take at least
    // 300, the second less, because column 1 is already selected.
    Form_SubFIBCtrl->SpinEditl_CotrastSetWaitTime->setValue(300);
    Form_SubFIBCtrl->CheckBox_ContFixed->setChecked(false);
    KyrCom->SetFibSelect(0);

    int64_t t0 = GetTickCount();
    Form_KyrMain->HandleServerEvent(1134);
    EXPECT_EQ(KyrCom->GetFibSelect(), 1);
    EXPECT_GE(GetTickCount() - t0, 300);
    t0 = GetTickCount();
    Form_KyrMain->HandleServerEvent(1134);
    EXPECT_LT(GetTickCount() - t0, 300) << "a column already selected is not waited for again";
    Form_KyrMain->HandleServerEvent(1135);
    EXPECT_EQ(KyrCom->GetFibSelect(), 0);

    // Held fixed, the selection is the operator's.
    Form_SubFIBCtrl->CheckBox_ContFixed->setChecked(true);
    Form_KyrMain->HandleServerEvent(1134);
    EXPECT_EQ(KyrCom->GetFibSelect(), 0);
    KyrCom->SetFibSelect(1);
    Form_KyrMain->HandleServerEvent(1135);
    EXPECT_EQ(KyrCom->GetFibSelect(), 1);

    // The global must not outlive the panel this test made, which is destroyed on return.
    if (panel)
        Form_SubFIBCtrl = nullptr;
    KyrCom->TiltFibColumn = false;
    v.secondFIB = false;
    debugsettings::SetLive(v);
}

TEST_F(ServerEventsTest, APhotoScanThatStoppedTheLiveImageGoesOnOnceThenEndsAndReleasesThePreScanButtons)
{
    ASSERT_NE(FormPreScanProperty, nullptr);
    TKyrBtn* photo = Form_KyrMain->SPB_PhotoScanA;
    ASSERT_NE(photo, nullptr);
    photo->setDown(true);
    ScreenManager->SetPhotoScan(1, true);
    FormPreScanProperty->KyrBtn_ScanSIM->setDown(true);
    // Lets the photo scan survive exactly one stop. The first 1135 uses the flag up and leaves the
    // photo and pre-scan buttons down; the second finds it cleared and ends the scan.
    Form_KyrMain->PhotoScanKeepOnce = true;

    Form_KyrMain->HandleServerEvent(1135);
    EXPECT_TRUE(photo->Down());
    EXPECT_FALSE(Form_KyrMain->PhotoScanKeepOnce);
    EXPECT_TRUE(ScreenManager->RecordOf(1)->PhotoScan);
    EXPECT_TRUE(FormPreScanProperty->KyrBtn_ScanSIM->Down());

    Form_KyrMain->HandleServerEvent(1135);
    EXPECT_FALSE(photo->Down());
    EXPECT_FALSE(ScreenManager->RecordOf(1)->PhotoScan);
    EXPECT_FALSE(FormPreScanProperty->KyrBtn_ScanSIM->Down());
}

TEST_F(ServerEventsTest, TheMeasureViewHostsItsDisplayOpensWithItsEngineAndTakesThePitchWhenTheScanStops)
{
    startAgainAfterThisTest(); // the measure view is open
    ASSERT_NE(MeasureForm, nullptr);
    TAxScanForm* display = MeasureForm->AxGen_Measure;
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->DisplayId(), 259);
    EXPECT_EQ(MeasureForm->MeasureArea->parentWidget(), display);
    EXPECT_EQ(MeasureForm->Shape_RefImage->parentWidget(), display);
    // Its search-complete event comes back through the main window.
    display->OnSearchComplete(81.5, 60);
    EXPECT_EQ(MeasureForm->KYRStatusBar_Measure->Panels()[2].Text, QStringLiteral("Matching Score= 81.50% (Level=60.00%)"));

    // The button is put down before its handler is called, as a real click would leave it.
    Form_KyrMain->SPB_Measure->setDown(true);
    Form_KyrMain->SPB_MeasureClick(Form_KyrMain->SPB_Measure);
    EXPECT_EQ(Form_KyrMain->AppIndex, 6);
    EXPECT_NE(MeasureForm->Engine(), nullptr);
    EXPECT_EQ(Form_KyrMain->AppImageInfo, MeasureForm->ImageInfo);

    // The eye is up and the image not live, yet the scan stop must still hand the new pitch to the
    // measure area. With a zoom ratio of 1.0 the scale is the pitch, 0.037.
    Form_KyrMain->SPB_Eye->setDown(false);
    MeasureForm->ImageInfo->Pitch = 0.037;
    MeasureForm->ImageInfo->ZoomRatio = 1.0;
    raise(1135);
    EXPECT_DOUBLE_EQ(MeasureForm->MeasureArea->Scale(), 0.037);

    // The line editing of the view holds the main window's mouse actions.
    MeasureForm->SPB_EditOnOff->setDown(true);
    MeasureForm->SPB_EditOnOffClick(MeasureForm->SPB_EditOnOff);
    EXPECT_FALSE(Form_KyrMain->RdGroup_MouseAction->Enabled());
    MeasureForm->SPB_EditOnOff->setDown(false);
    MeasureForm->SPB_EditOnOffClick(MeasureForm->SPB_EditOnOff);
    EXPECT_TRUE(Form_KyrMain->RdGroup_MouseAction->Enabled());

    MeasureForm->SPB_BackProcessViewClick(MeasureForm->SPB_BackProcessView);
    EXPECT_EQ(Form_KyrMain->AppIndex, 2);
}

TEST_F(ServerEventsTest, TheImageStoresMeasureItemOpensTheMeasureViewOnScreenOne)
{
    startAgainAfterThisTest(); // the measure view is open
    TFormImageIndex* index = FormImageIndex;
    ASSERT_NE(index, nullptr);
    // Index 6 and the pressed Measure button are the state that a click on the main window's own
    // Measure button leaves, so both ways in must agree.
    index->SubMenuToMeasureClick();
    EXPECT_EQ(Form_KyrMain->AppIndex, 6);
    EXPECT_TRUE(Form_KyrMain->SPB_Measure->Down());
}
