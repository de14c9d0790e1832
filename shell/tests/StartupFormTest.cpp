/*
 * Builds the main window and the start-up screen on a simulated instrument and checks what a given
 * configuration makes of them: which groups are shown, how the start waits for the real-time
 * controller, and how login, locking, closing and placing behave. A test usually sets the
 * simulator's boot behaviour first, then calls start(), which writes the configuration files and
 * creates the forms, and finally reads the widgets, the recorded server calls and the dialogs. The
 * waits run on the simulated clock, so their length can be checked exactly. Tests that loop over
 * cases free the forms after each case, because the configuration takes effect when the forms are
 * created.
 */
#include <memory>
#include <set>

#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

#include "foundation/windows/AppNumbers.h"
#include "foundation/config/DebugDialog.h"
#include "shell/tests/SimulatedStartFixture.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KYRStatusLabel.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/controls/PowerLabel.h"
#include "foundation/link/KyrCom.h"
#include "foundation/link/MainLink.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vacuumpanel/VacuumFormX.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/Monitors.h"
#include "shell/menus/KeyState.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/StartupMainForm.h"
#include "transfer/wafer/RobotControllerForRorze.h"
#include "transfer/wafer/SampleLoaderForm.h"

namespace
{

const QString kVmeMessage = QStringLiteral("VME System Boot Trouble. Please Restart KYR Application. !!");
const QString kTronMessage = QStringLiteral("Tron System Boot Trouble. Please Restart KYR Application. !!");

// Adds to the simulated start the two configuration files, the scripted controller boot and counts
// of the server calls that belong to it.
class StartupFormTest : public SimulatedStartTest
{
protected:
    void TearDown() override
    {
        // Held keys are state outside the fixture; left down, they would make a later test's
        // windows refuse to close.
        SetKeyHeld(Qt::Key_Alt, false);
        SetKeyHeld(Qt::Key_F4, false);
        SimulatedStartTest::TearDown();
        DebugDialog = nullptr;
    }
    // Creates the main window and the start-up screen with this system
    // configuration and these options installed.
    void start(const QByteArray& debug, const QStringList& options = {})
    {
        // Both files are written before the forms are created, since the forms settle their layout
        // and their controller wait from them while they are being made.
        testenv::writeFile("Data/KYRDebug.INI", "[Debug Infomation]\r\n" + debug);
        QByteArray opts = "[KYR OPTION]\r\n";
        for (const QString& o : options)
            opts += o.toLatin1() + "=1\r\n";
        testenv::writeFile("Data/Option.ini", opts);
        CreateForm(Form_KyrMain);
        CreateForm(StartupForm);
    }
    static int versionQueries() { return static_cast<int>(sim().callsTo(SockServer::System, 23).size()); }
    // The on/off values sent for switch 1, in the order they were sent; calls for other switch
    // numbers are passed over.
    static QList<bool> switchOneCalls()
    {
        QList<bool> calls;
        for (const SimCall& c : sim().callsTo(SockServer::System, 18))
            if (c.args.value(0).toInt() == 1)
                calls << (c.args.value(1).toInt() != 0);
        return calls;
    }
    // The controller answers the booting version for its first n queries.
    static void bootAfterQueries(int n, const QString& ready = QStringLiteral("V4.2"),
        const QString& booting = QStringLiteral("V4.0"))
    {
        SimConfig c = sim().config();
        // With no boot time set, the number of queries alone decides: the first n answers carry
        // the booting version and answer n + 1 is the ready one.
        c.controllerBootMs = 0;
        c.controllerBootQueries = n;
        c.controllerVersion = ready;
        c.bootingControllerVersion = booting;
        sim().setConfig(c);
    }
};

// Tests often leave the form unshown, and Qt's isVisible() is then false for its children. This
// asks for the widget's own visible setting instead.
bool OwnVisible(const QWidget* w)
{
    return IsVclVisible(w);
}

} // namespace

TEST_F(StartupFormTest, EachMachineTypeShowsItsSampleGroupDoorAndVacuumPanelFlags)
{
    struct Case {
        int type;
        const char* group;
        bool door;
        bool subChamber;
        bool cassette;
        bool robotButton;
    };
    // Types 3 and 5 have the door; types 4 and 5 have the robot loader's group and button; types 1
    // and 2 have no cassette, and type 1 has no sub-chamber either.
    const Case cases[] = {
        { 0, "GroupBoxSample", false, true, true, false },
        { 1, "GroupBoxSampleForNoSubChamber", false, false, false, false },
        { 2, "GroupBoxSampleForSubChamber", false, true, false, false },
        { 3, "GroupBoxSample", true, true, true, false },
        { 4, "GroupBoxSampleForRobotLoader", false, true, true, true },
        { 5, "GroupBoxSampleForRobotLoader", true, true, true, true },
        { 6, "GroupBoxSample", false, true, true, false },
        { 7, "GroupBoxSample", false, true, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        start("HardState=1\r\nMachineType=" + QByteArray::number(c.type) + "\r\n");
        for (const char* name : { "GroupBoxSample", "GroupBoxSampleForNoSubChamber", "GroupBoxSampleForSubChamber",
                 "GroupBoxSampleForRobotLoader" }) {
            auto* g = StartupForm->findChild<TGroupBox*>(QLatin1String(name));
            ASSERT_NE(g, nullptr) << name;
            // Checks the four groups against the expected name, so a second group left visible
            // fails as well as a missing one.
            EXPECT_EQ(OwnVisible(g), qstrcmp(name, c.group) == 0) << name;
        }
        auto* shown = StartupForm->findChild<TGroupBox*>(QLatin1String(c.group));
        // The four groups take the same place on the screen, whichever is shown.
        EXPECT_EQ(shown->pos(), QPoint(8, 412));
        EXPECT_EQ(OwnVisible(StartupForm->GroupBoxDoor), c.door);
        EXPECT_EQ(StartupForm->VacuumFormX1->UseSubChamber, c.subChamber);
        EXPECT_EQ(StartupForm->VacuumFormX1->UseCassette, c.cassette);
        EXPECT_EQ(OwnVisible(StartupForm->KyrBtnRobotLoader), c.robotButton);
        EXPECT_EQ(OwnVisible(StartupForm->PanelRQ5), c.type == 5);
        EXPECT_FALSE(OwnVisible(StartupForm->GroupBox_2ndFIB));
        FreeForms();
    }
}

TEST_F(StartupFormTest, OnTheRobotLoaderMachinesTheCassetteLabelsFollowThePodsEverySecond)
{
    for (int type : { 4, 5 }) {
        SCOPED_TRACE(type);
        // HardState=0 makes the start wait for the controller; a controller ready at the first
        // query keeps that wait out of this test.
        bootAfterQueries(0);
        start("HardState=0\r\nMachineType=" + QByteArray::number(type) + "\r\n");
        StartupForm->show();
        ASSERT_TRUE(StartupForm->TimerCassetteMonitor->enabled());
        // The loader's window is made after the start-up screen, so the timer must cope with the
        // pods' flags becoming available later.
        CreateForm(FormRobotControllerForRorze);
        FormRobotControllerForRorze->OpenCassettePresent = true;
        FormRobotControllerForRorze->FoupCassettePresent = false;
        // A little over the timer's one second, so that one tick has surely read the new flags.
        WaitWithMessages(1100);
        const struct {
            TLabel* label;
            const char* caption;
            TColor colour;
        } labels[] = { { StartupForm->KyrLabelOpenCassetteStatus, " Exist ", clLime },
            { StartupForm->KyrLabelFoupCassetteStatus, " ***** ", clYellow } };
        for (const auto& l : labels) {
            EXPECT_EQ(l.label->Caption(), QLatin1String(l.caption));
            EXPECT_EQ(l.label->FontColor(), l.colour);
            // The label is centred in its group again after its caption changes, as its width
            // follows the text: x is half of what the label leaves free.
            EXPECT_EQ(l.label->x(), (StartupForm->GroupBoxSampleForRobotLoader->width() - l.label->width()) / 2);
        }
        // Swapping the flags shows that each label follows its own pod and that "Exist" is taken
        // back.
        FormRobotControllerForRorze->OpenCassettePresent = false;
        FormRobotControllerForRorze->FoupCassettePresent = true;
        WaitWithMessages(1100);
        EXPECT_EQ(StartupForm->KyrLabelOpenCassetteStatus->Caption(), QStringLiteral(" ***** "));
        EXPECT_EQ(StartupForm->KyrLabelFoupCassetteStatus->Caption(), QStringLiteral(" Exist "));
        FreeForms();
        // The pointer is cleared so that the next machine type does not start with a freed window.
        FormRobotControllerForRorze = nullptr;
    }
}

TEST_F(StartupFormTest, TheRobotLoadersOpenShowsTheSampleLoaderWindow)
{
    start("HardState=1\r\nMachineType=4\r\n");
    CreateForm(FormSampleLoader);
    StartupForm->show();
    ASSERT_FALSE(FormSampleLoader->isVisible());
    userinput::SendClick(StartupForm->KyrBtnRobotLoader);
    EXPECT_TRUE(FormSampleLoader->isVisible());
    FreeForms();
    FormSampleLoader = nullptr;
}

TEST_F(StartupFormTest, ASecondFibColumnHidesTheVacuumPanelAndEverySampleGroupAndShowsTheTiltFibGroup)
{
    // Type 1 alone would show GroupBoxSampleForNoSubChamber, so its absence here comes from the
    // second column.
    start("HardState=1\r\nMachineType=1\r\nSECOND_FIB=1\r\n");
    EXPECT_FALSE(OwnVisible(StartupForm->PnlVacBase));
    for (TGroupBox* g : { StartupForm->GroupBoxSample, StartupForm->GroupBoxSampleForNoSubChamber,
             StartupForm->GroupBoxSampleForSubChamber, StartupForm->GroupBoxSampleForRobotLoader })
        EXPECT_FALSE(OwnVisible(g)) << qPrintable(g->objectName());
    // The two groups are moved to the lower panel and lined up at the left, as the panel they
    // would otherwise go with is hidden.
    EXPECT_EQ(StartupForm->GroupBoxHV->parentWidget(), StartupForm->StartLower);
    EXPECT_EQ(StartupForm->GroupBoxOptics->parentWidget(), StartupForm->StartLower);
    EXPECT_EQ(StartupForm->GroupBoxHV->x(), StartupForm->GroupBoxOptics->x());
    EXPECT_TRUE(OwnVisible(StartupForm->GroupBox_2ndFIB));
    // Without a monitoring SEM the group sits at a fixed 200 from the left, on the SEM group's
    // row.
    EXPECT_EQ(StartupForm->GroupBox_2ndFIB->pos(), QPoint(200, StartupForm->GroupBox_SEM->y()));
    // The flags stay as the panel had them.
    EXPECT_TRUE(StartupForm->VacuumFormX1->UseSubChamber);
    EXPECT_FALSE(OwnVisible(StartupForm->GroupBoxDoor));
    FreeForms();

    // With the monitoring SEM too, both columns' groups are shown side by side.
    start("HardState=1\r\nMachineType=1\r\nSECOND_FIB=1\r\n", { "Monitoring SEM" });
    EXPECT_TRUE(OwnVisible(StartupForm->GroupBox_SEM));
    EXPECT_TRUE(OwnVisible(StartupForm->GroupBox_2ndFIB));
    EXPECT_EQ(StartupForm->GroupBox_2ndFIB->y(), StartupForm->GroupBox_SEM->y());
    // Here the SEM group takes the left place, so the second column's group must start beyond its
    // right edge and still fit inside the lower panel.
    EXPECT_GT(StartupForm->GroupBox_2ndFIB->x(), StartupForm->GroupBox_SEM->geometry().right());
    EXPECT_TRUE(StartupForm->StartLower->rect().contains(StartupForm->GroupBox_2ndFIB->geometry()));
}

TEST_F(StartupFormTest, BeforeALoginOnlyLoginMessageLockAndExitCanBeUsed)
{
    start("HardState=1\r\n");
    Form_KyrMain->Show();
    StartupForm->Show();
    // Lets the pending show and layout events run, so that the positions used below are final.
    QApplication::processEvents();

    std::set<QString> usable;
    for (TKyrBtn* b : StartupForm->findChildren<TKyrBtn*>()) {
        if (!b->isVisible() || !b->isEnabled())
            continue;
        const QPoint centre = b->mapTo(StartupForm, b->rect().center());
        // Visible and enabled is not enough: a button may lie under the login cover. childAt()
        // gives the topmost widget at the button's centre, so a covered button is left out.
        if (StartupForm->childAt(centre) == b)
            usable.insert(b->objectName());
    }
    EXPECT_EQ(usable, (std::set<QString> { "BtnLogin", "BtnMessage", "BtnLock", "BtnExit" }));
    EXPECT_FALSE(StartupForm->LoggedIn);
    EXPECT_FALSE(Form_KyrMain->isEnabled());
    EXPECT_FALSE(StartupForm->StartBaseRight->isEnabled());
    EXPECT_FALSE(StartupForm->ActiveIonCtrlX1->isEnabled());
    // The cover must match the equipment panel exactly; a smaller one would leave buttons at the
    // edge within reach.
    EXPECT_EQ(StartupForm->PnlLoginCover->geometry(), StartupForm->PnlEquipCtrl->geometry());
    EXPECT_TRUE(StartupForm->LabelUser->Caption().isEmpty());
}

TEST_F(StartupFormTest, UnlockAndLockOfALoggedInUserReachTheCommandGroupsAndTheMainWindow)
{
    start("HardState=1\r\n");
    // Set by hand to leave the login dialog out; UnlockOperation looks at this flag.
    StartupForm->LoggedIn = true;
    StartupForm->UnlockOperation();
    EXPECT_TRUE(Form_KyrMain->isEnabled());
    EXPECT_TRUE(StartupForm->StartBaseRight->isEnabled());
    EXPECT_TRUE(StartupForm->GroupBoxPower->isEnabled());
    EXPECT_TRUE(StartupForm->KyrGroupBeamCtrl2->isEnabled());
    StartupForm->LockOperation();
    EXPECT_FALSE(Form_KyrMain->isEnabled());
    // The groups are checked one by one, including sample groups that this machine type does not
    // show.
    for (QWidget* g : { static_cast<QWidget*>(StartupForm->GroupBoxPower),
             static_cast<QWidget*>(StartupForm->GroupBoxBeam), static_cast<QWidget*>(StartupForm->GroupBoxSample),
             static_cast<QWidget*>(StartupForm->GroupBoxSampleForSubChamber),
             static_cast<QWidget*>(StartupForm->KyrGroupBeamCtrl2) })
        EXPECT_FALSE(g->isEnabled()) << qPrintable(g->objectName());
    // Logged out, a lock leaves the command groups as they are.
    StartupForm->LoggedIn = false;
    // The groups are still disabled from the lock above, and an unlock with nobody logged in must
    // not enable them.
    StartupForm->UnlockOperation();
    EXPECT_FALSE(StartupForm->GroupBoxPower->isEnabled());
}

TEST_F(StartupFormTest, VirtualHardwareLeavesTheIonColumnOfflineWithoutABootWait)
{
    start("HardState=1\r\n");
    EXPECT_EQ(StartupForm->ActiveIonCtrlX1->ipAddress, "0.0.0.0");
    // Virtual hardware has no controller to boot, so its version is never asked for.
    EXPECT_EQ(versionQueries(), 0);
    EXPECT_TRUE(Form_KyrMain->ModelTableB);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    // The link was built, told its client and left disconnected.
    ASSERT_NE(KyrCom, nullptr);
    EXPECT_EQ(sim().callsTo(SockServer::System, 41).size(), 1u);
    // The last connect call decides the state: 0 is disconnected, -1 connected.
    EXPECT_EQ(sim().callsTo(SockServer::System, 8).back().args.value(0).toInt(), 0);
    // ... and told it works offline.
    EXPECT_EQ(KyrCom->GetOffline(), kWordTrue);
}

TEST_F(StartupFormTest, ASimulatedControllerThatBootsForSomeSecondsIsWaitedForOnTheClock)
{
    const int64_t before = GetTickCount();
    start("HardState=0\r\n");
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_FALSE(StartupForm->ControllerNotReady);
    // The clock is simulated, so the elapsed time can be held against the configured boot time
    // without a real wait.
    EXPECT_GE(GetTickCount() - before, sim().config().controllerBootMs);
    EXPECT_GT(versionQueries(), 1);
    EXPECT_FALSE(Form_KyrMain->ModelTableB) << "a VME controller leaves table set A";
    EXPECT_EQ(StartupForm->ActiveIonCtrlX1->ipAddress, sim().config().ipAddress);
    EXPECT_EQ(StartupForm->ActiveIonCtrlX1->RemoteDataPath, "/h0/kyr_v4");
    EXPECT_EQ(StartupForm->ActiveIonCtrlX1->LocalDataPath, KyrSysInfo->GetHomePath());
    // Online before it connected to the controller.
    QStringList order;
    // Keeps just the two methods whose order matters; other system calls may lie between them.
    for (const SimCall& c : sim().callsTo(SockServer::System))
        if (c.method == QLatin1String("SetOffline") || c.method == QLatin1String("SetConnect"))
            order << c.method + QLatin1Char('=') + QString::number(c.args.value(0).toInt());
    // True is sent as -1. The link is first set offline and disconnected, then online, and only
    // then connected; the first four calls show this, and later ones are left open.
    EXPECT_EQ(order.mid(0, 4), (QStringList { QStringLiteral("SetOffline=-1"), QStringLiteral("SetConnect=0"),
                                   QStringLiteral("SetOffline=0"), QStringLiteral("SetConnect=-1") }));
}

// The wait after the connect ends as soon as the link reports the server
// connected; a link that never does, or cannot tell, holds the start at most
// the two seconds the connection is given.
TEST_F(StartupFormTest, TheConnectWaitEndsOnceTheLinkIsUpAndHoldsAtMostTwoSeconds)
{
    struct Case {
        const char* how;
        bool fails;
        bool atLeastTwoSeconds;
    };
    const Case cases[] = { { "connected at once", false, false }, { "cannot tell", true, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // The cases share one simulator. The reset drops the failed call and the query count of
        // the case before, and the boot behaviour has to be set again after it.
        sim().reset();
        bootAfterQueries(0);
        if (c.fails)
            sim().failCall(SockServer::System, 16);
        const int64_t before = GetTickCount();
        start("HardState=0\r\n");
        const int64_t took = GetTickCount() - before;
        // Compares two truth values, so a wait that is too long in the first case fails just as
        // one that is too short in the second.
        EXPECT_EQ(took >= 2000, c.atLeastTwoSeconds) << took;
        // One query means the controller was ready at once, so the time measured is that of the
        // connect wait.
        EXPECT_EQ(versionQueries(), 1);
        EXPECT_FALSE(StartupForm->ControllerNotReady);
        EXPECT_EQ(StartupForm->ActiveIonCtrlX1->ipAddress, sim().config().ipAddress);
        FreeForms();
    }
}

TEST_F(StartupFormTest, AVmeControllerReadyAtTheLastOfTheHundredAndTwentyOnePollsIsAccepted)
{
    // 120 answers with the booting version and then the ready one make 121 queries, the last the
    // wait allows.
    bootAfterQueries(120);
    start("HardState=0\r\n");
    EXPECT_EQ(versionQueries(), 121);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_FALSE(StartupForm->ControllerNotReady);
}

TEST_F(StartupFormTest, AVmeControllerNotReadyAfterAHundredAndTwentyOnePollsIsReportedLoggedAndTheStartGoesOn)
{
    // One more booting answer than the wait has room for.
    bootAfterQueries(121);
    const int64_t before = GetTickCount();
    start("HardState=0\r\n");
    EXPECT_EQ(versionQueries(), 121);
    // 121 polls a second apart have 120 pauses between them.
    EXPECT_GE(GetTickCount() - before, 120 * 1000);
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    const DialogRequest& r = testenv::dialogs().requests.front();
    EXPECT_EQ(r.text, kVmeMessage);
    EXPECT_EQ(r.type, TMsgDlgType::mtError);
    EXPECT_EQ(r.buttons, static_cast<TMsgDlgButtons>(mbOK));
    EXPECT_EQ(QPoint(r.x, r.y), QPoint(400, 200));
    // The failure is kept in this flag as well as shown, because the start goes on after the
    // message.
    EXPECT_TRUE(StartupForm->ControllerNotReady);
    QFile log(OperationLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("Message: " + kVmeMessage + " The program runs on with the real-time controller not ready."))
        << qPrintable(text);
    // The start went on: the panels run.
    EXPECT_TRUE(StartupForm->ActiveIonCtrlX1->Online());
}

TEST_F(StartupFormTest, AVersionEqualToV41IsNotAboveItAndAShortAnswerIsBelow)
{
    // 1000 booting answers outlast the 121 polls, so "V4.1" is what each poll sees and "V4.2" is
    // never reached.
    bootAfterQueries(1000, "V4.2", "V4.1");
    start("HardState=0\r\n");
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { kVmeMessage });
    FreeForms();
    testenv::dialogs().clear();
    sim().reset();
    // A version without its last part must count as older, not be accepted or break the
    // comparison.
    bootAfterQueries(1000, "V4.2", "V4");
    start("HardState=0\r\n");
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { kVmeMessage });
}

TEST_F(StartupFormTest, TheTronWaitTurnsSwitchOneOnAfterTenFailuresAndSelectsTableSetBFromVer10009)
{
    struct Case {
        int failures;
        const char* version;
        bool tableB;
        QList<bool> switchCalls;
    };
    // Nine failures leave the switch alone, while twelve pass the tenth and turn it on once. Table
    // set B begins at Ver1.00.09: "Ver1.00.05" and the short "Ver1.00" stay below it, and
    // "Ver1.01.00" is above it although its last part is 0.
    const Case cases[] = {
        { 0, "Ver1.00.05", false, {} },
        { 0, "Ver1.00.09", true, {} },
        { 9, "Ver1.00", false, {} },
        { 12, "Ver1.01.00", true, { true } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        sim().reset();
        bootAfterQueries(c.failures, QLatin1String(c.version), QStringLiteral("Ver0.99"));
        start("HardState=0\r\nSYSTEM_HARD3_TRON=1\r\n");
        // The failed queries plus the one that was accepted.
        EXPECT_EQ(versionQueries(), c.failures + 1);
        EXPECT_EQ(Form_KyrMain->ModelTableB, c.tableB);
        EXPECT_EQ(switchOneCalls(), c.switchCalls);
        EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
        FreeForms();
    }
}

TEST_F(StartupFormTest, ATronControllerThatNeverAnswersIsGivenUpAfterThirtyOneFailuresWithSwitchOneOff)
{
    bootAfterQueries(1000, "Ver1.00.09", "Ver0.99");
    start("HardState=0\r\nSYSTEM_HARD3_TRON=1\r\n");
    EXPECT_EQ(versionQueries(), 31);
    // On after the tenth failure and off again when the wait is given up, so that the switch is
    // not left on behind a failed start.
    EXPECT_EQ(switchOneCalls(), (QList<bool> { true, false }));
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_EQ(testenv::dialogs().requests.front().text, kTronMessage);
    EXPECT_EQ(QPoint(testenv::dialogs().requests.front().x, testenv::dialogs().requests.front().y), QPoint(400, 200));
    // No accepted version was read, so table set A stays selected.
    EXPECT_FALSE(Form_KyrMain->ModelTableB);
}

TEST_F(StartupFormTest, AnIonColumnOnTheTronControllerIsReachedAtTheInstallationsFixedAddress)
{
    // Here the address, port and path are fixed ones, unlike the VME start, where the address is
    // the one the simulator's configuration gives.
    start("HardState=0\r\nSYSTEM_ION_TRON=1\r\n");
    EXPECT_EQ(StartupForm->ActiveIonCtrlX1->ipAddress, "192.168.0.20");
    EXPECT_EQ(StartupForm->ActiveIonCtrlX1->Port, "10030");
    EXPECT_EQ(StartupForm->ActiveIonCtrlX1->RemoteDataPath, "/");
}

TEST_F(StartupFormTest, TheSemKindFollowsTheInstalledOptions)
{
    // "NEW SEM" counts as the same kind as "JSEM", and "JSEM" wins when "ASEM" is installed too.
    const std::pair<QStringList, int> cases[] = {
        { {}, 0 },
        { { "JSEM" }, 1 },
        { { "ASEM" }, 3 },
        { { "NEW SEM" }, 1 },
        { { "JSEM", "ASEM" }, 1 },
    };
    for (const auto& [options, kind] : cases) {
        SCOPED_TRACE(options.join(',').toStdString());
        start("HardState=1\r\n", options);
        EXPECT_EQ(KyrCom->GetSemType(), kind);
        FreeForms();
    }
}

TEST_F(StartupFormTest, AMonitoringSemShowsItsGroupAndTheSemStartButton)
{
    start("HardState=1\r\n", { "Monitoring SEM" });
    EXPECT_TRUE(OwnVisible(StartupForm->GroupBox_SEM));
    EXPECT_EQ(StartupForm->KyrBtnBeamOn->Caption(), "FIB Start");
    // The first two rows move up, from 40 and 92 to 24 and 56, to make room for the SEM start
    // button below them.
    EXPECT_EQ(StartupForm->KyrBtnBeamOn->y(), 24);
    EXPECT_EQ(StartupForm->Cb30k->y(), 56);
    EXPECT_TRUE(OwnVisible(StartupForm->KyrBtn_SEMStart));
    // Three rows one under the other.
    EXPECT_LT(StartupForm->KyrBtnBeamOn->geometry().bottom(), StartupForm->Cb30k->y());
    EXPECT_LT(StartupForm->Cb30k->geometry().bottom(), StartupForm->KyrBtn_SEMStart->y());
    // Each reading of the SEM group is named at its left.
    for (QWidget* reading : { static_cast<QWidget*>(StartupForm->SLabel_EmissionNow),
             static_cast<QWidget*>(StartupForm->SLabel_SEMValveNow), static_cast<QWidget*>(StartupForm->VacValSEM) }) {
        QString name;
        // A label names a reading when it is a direct child of the group, has the same top edge
        // and ends to the left of the reading.
        for (auto* l : StartupForm->GroupBox_SEM->findChildren<TLabel*>(Qt::FindDirectChildrenOnly))
            if (l != reading && l->geometry().top() == reading->geometry().top() && l->geometry().right() < reading->x())
                name = l->Caption();
        EXPECT_FALSE(name.isEmpty()) << qPrintable(reading->objectName());
    }
    FreeForms();

    start("HardState=1\r\n");
    EXPECT_FALSE(OwnVisible(StartupForm->GroupBox_SEM));
    EXPECT_EQ(StartupForm->KyrBtnBeamOn->Caption(), "Start");
    EXPECT_EQ(StartupForm->KyrBtnBeamOn->y(), 40);
    EXPECT_EQ(StartupForm->Cb30k->y(), 92);
    EXPECT_LT(StartupForm->KyrBtnBeamOn->geometry().bottom(), StartupForm->Cb30k->y());
    EXPECT_FALSE(OwnVisible(StartupForm->KyrBtn_SEMStart));
    // The simulated ion-column controller is of the newer kind with its own
    // emission and high-voltage steps.
    ASSERT_NE(StartupForm->ActiveIonCtrlX1->StatusWord() & 0x10000, 0);
    // Bit 0x10000 of the status word marks this kind of controller and selects KyrGroupBeamCtrl2
    // in place of GroupBoxBeam.
    EXPECT_FALSE(OwnVisible(StartupForm->GroupBoxBeam));
    EXPECT_TRUE(OwnVisible(StartupForm->KyrGroupBeamCtrl2));
}

TEST_F(StartupFormTest, TheConfigurationWindowsReachTheInstrumentThroughTheStartupScreensLink)
{
    // No link exists before the start-up screen does, so the one found below is the screen's own.
    ASSERT_EQ(MainLink(), nullptr);
    testenv::writeFile("Data/KYRDebug.INI", "[Debug Infomation]\r\nHardState=1\r\n");
    CreateForm(Form_KyrMain);
    // The forms are created one by one here instead of by start(), because DebugDialog has to be
    // there before the start-up screen.
    CreateForm(DebugDialog);
    CreateForm(StartupForm);
    ASSERT_NE(MainLink(), nullptr);
    // Drops the calls made during the start, so that the quit request counted below comes from the
    // Exit button.
    sim().clearCalls();
    DebugDialog->OS9RadioGroup->setItemIndex(1);
    StartupForm->BtnExit->Click();
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
    EXPECT_EQ(sim().callsTo(SockServer::System, 32).size(), 1u) << "the server was asked to quit";

    StartupForm->Reconnect();
    EXPECT_TRUE(StartupForm->WatchConnection);
    EXPECT_EQ(sim().callsTo(SockServer::System, 8).back().args.value(0).toInt(), -1);

    StartupForm->Free();
    // Freeing the screen must clear both globals, or the configuration windows would go on using a
    // dead link.
    EXPECT_EQ(MainLink(), nullptr);
    EXPECT_EQ(KyrCom, nullptr);
}

TEST_F(StartupFormTest, TheStageAddressIsShownOnlyWhileTheScreenIsVisible)
{
    start("HardState=1\r\n");
    // Set by hand, as the rest of the program's start does not run here; it keeps the hidden
    // window as the one reason for the empty caption below.
    Form_KyrMain->StartupFinished = true;
    sim().setAxisPosition(0, 12345.0);
    sim().setAxisPosition(3, -5000.0);
    // Publishes the new positions, which the event handler then reads.
    sim().refresh();
    StartupForm->HandleServerEvent(1128);
    EXPECT_TRUE(StartupForm->StageAdrsX->Caption().isEmpty());
    StartupForm->Show();
    StartupForm->FormActivate(StartupForm);
    // Positions are shown divided by 1000, with three decimals and padded to seven characters:
    // 12345 becomes " 12.345" and 250 becomes "  0.250".
    EXPECT_EQ(StartupForm->StageAdrsX->Caption(), " 12.345");
    EXPECT_EQ(StartupForm->StageAdrsT->Caption(), " -5.000");
    EXPECT_TRUE(StartupForm->TimerMonitor->enabled());
    EXPECT_FALSE(StartupForm->TimerLogCnt->enabled());

    sim().setAxisPosition(1, 250.0);
    sim().refresh();
    // The same event by way of the forwarding call, now with the window visible, so the caption
    // changes at once.
    StartupForm->ForwardServerEvent(1128);
    EXPECT_EQ(StartupForm->StageAdrsY->Caption(), "  0.250");
}

TEST_F(StartupFormTest, BothWindowsRefuseAltF4AndCloseOtherwise)
{
    start("HardState=1\r\n");
    Form_KyrMain->Show();
    StartupForm->Show();
    SetKeyHeld(Qt::Key_Alt, true);
    SetKeyHeld(Qt::Key_F4, true);
    StartupForm->Close();
    Form_KyrMain->Close();
    EXPECT_TRUE(StartupForm->isVisible());
    EXPECT_TRUE(Form_KyrMain->isVisible());
    // Alt stays held: it is the two keys together that block closing, not either one alone.
    SetKeyHeld(Qt::Key_F4, false);
    StartupForm->Close();
    Form_KyrMain->Close();
    EXPECT_FALSE(StartupForm->isVisible());
    EXPECT_FALSE(Form_KyrMain->isVisible());
}

TEST_F(StartupFormTest, TheTwoWindowsFillTheLastMonitorSideBySideAndStayLocked)
{
    SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, 1280, 1024), QRect(1280, 0, 1280, 1024) }; });
    start("HardState=1\r\n");
    // The last monitor begins at 1280. The start-up window takes 1024 of its width, and the main
    // window the remaining 256 from 1280 + 1024 = 2304.
    EXPECT_EQ(StartupForm->geometry(), QRect(1280, 0, 1024, 1024));
    EXPECT_EQ(Form_KyrMain->geometry(), QRect(2304, 0, 256, 1024));
    EXPECT_TRUE(StartupForm->MoveLocked && StartupForm->SizeLocked);
    EXPECT_TRUE(Form_KyrMain->MoveLocked && Form_KyrMain->SizeLocked);
    unsigned flags = 0;
    StartupForm->WMWindowPosChanging(flags);
    // As in Win32, 1 is the no-size flag and 2 the no-move flag, so a window locked both ways gets
    // 3, and one locked in size alone gets 1.
    EXPECT_EQ(flags, 3u);
    StartupForm->MoveLocked = false;
    flags = 0;
    StartupForm->WMWindowPosChanging(flags);
    EXPECT_EQ(flags, 1u);
    flags = 0;
    Form_KyrMain->WMWindowPosChanging(flags);
    EXPECT_EQ(flags, 3u);
    // A strip's placing puts the start-up window elsewhere, where it is then
    // held; a move by anything else is put back.
    StartupForm->MoveLocked = true;
    StartupForm->show();
    // Places the window at 256 and makes that its held position, which is why the move to 1280
    // below is undone.
    appsel::PlaceAndLock(StartupForm, 256);
    EXPECT_EQ(StartupForm->pos(), QPoint(256, 0));
    EXPECT_EQ(StartupForm->size(), QSize(1024, 1024));
    EXPECT_TRUE(StartupForm->MoveLocked && StartupForm->SizeLocked);
    StartupForm->move(1280, 0);
    EXPECT_EQ(StartupForm->pos(), QPoint(256, 0));
}

TEST_F(StartupFormTest, TheStatusBarShowsTheLongPartOfAHint)
{
    start("HardState=1\r\n");
    // A hint may be written as "short|long". The status bar takes the part after the bar, or the
    // whole text when there is none.
    StartupForm->AppHint("Zoom|Zoom in the image");
    EXPECT_EQ(StartupForm->StsBarStartup->Panels()[0].Text, "Zoom in the image");
    StartupForm->AppHint("Image Area Display Select");
    EXPECT_EQ(StartupForm->StsBarStartup->Panels()[0].Text, "Image Area Display Select");
}

TEST(ElapsedTime, CountsWholeDaysItselfRatherThanACalendarDay)
{
    // Milliseconds are cut off, not rounded: 3723.999 s gives 01:02:03. Days run on past 31 and
    // may take three digits, and a negative time gives dashes.
    const std::pair<int64_t, const char*> cases[] = {
        { 0, "00 00:00:00" },
        { (3600 + 2 * 60 + 3) * 1000LL + 999, "00 01:02:03" },
        { 86400 * 1000LL - 1, "00 23:59:59" },
        { (2 * 86400 + 5) * 1000LL, "02 00:00:05" },
        { 40 * 86400 * 1000LL, "40 00:00:00" },
        { 123 * 86400 * 1000LL, "123 00:00:00" },
        { -1, "-- --:--:--" },
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(FormatElapsed(ms), QLatin1String(text)) << ms;
    // These two times give a negative duration, so the text is the same row of dashes.
    EXPECT_EQ(LoginDurationText(5000, 6000), "-- --:--:--");
    EXPECT_EQ(LogoutTimeText(QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9))), "14:05:09 03/07");
}
