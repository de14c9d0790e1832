/*
 * Drives the login, lock and message buttons of the start window and checks what follows in the
 * rest of the program: the main window's menus and cover, the side panel, the login log, the
 * member messages, the stage limits, the camera view and the lock-out for a restart. A test calls
 * open(), creates the further forms it needs, adds users and stages the dialog's answer before it
 * presses the button, because the click runs the whole login before it returns. With no user
 * added, as open() leaves the table, the word "x" at row 0 is enough to get in. Where cases need
 * fresh forms and logs, the fixture is rebuilt between rounds.
 */
#include <QAction>
#include <QFile>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/ShellCalls.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/AppNumbers.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/ExtCtrls.h"
#include "screens/gamma/GammaCorrectDlg.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "shell/login/tests/LoginFixture.h"
#include "platform/vcl/PageControl.h"
#include "stage/MicroProbe.h"
#include "stage/StageLimit.h"
#include "transfer/robot/RobotLoaderForm.h"

namespace
{

class LoginDoorTest : public LoginTest
{
protected:
    // Empties both tables, so that record counts start from zero and row numbers follow the order
    // of the addUser calls.
    void open()
    {
        start("HardState=1\r\n", true);
        users().EmptyTable();
        loginLog().EmptyTable();
    }
    // The handler goes by the state it finds, so the state is set before the click: down on
    // BtnLogin asks for a login and up for a logout, and BtnLock works likewise for locking and
    // unlocking.
    static void press(TKyrBtn* button, bool down)
    {
        button->setDown(down);
        button->Click();
    }
    // Logs in with the password on the row at recNo.
    static void login(const QString& password, int recNo)
    {
        answerLogin(password, recNo);
        press(StartupForm->BtnLogin, true);
    }
    static QString memberFile() { return MemberMessageFile(); }
};

} // namespace

TEST_F(LoginDoorTest, EachLevelShowsAndHidesTheMainWindowsButtonsAndMenusAndLogoutRecordsTheLogin)
{
    struct Case {
        int level;
        // From 1 to 3 the rights grow with the level: 1 gets SPB_Mainte alone, 2 adds the
        // beam-condition and contrast menus, 3 adds SPB_Service and Menu_OptAdj, and 4 has the
        // same as 3.
        bool mainte, service, optAdj, beamCond, contrastSetting;
        // The ion column control has its own scale: levels 1, 2 and 3 become 0, 1 and 2, and 4
        // stays at 2. Level 5 gives 0, which is also the value after a logout.
        int ionLevel;
    };
    // Level 5 is no user level: both buttons hide and the menus keep their
    // first state.
    const Case cases[] = {
        { 1, true, false, false, false, false, 0 },
        { 2, true, false, false, true, true, 1 },
        { 3, true, true, true, true, true, 2 },
        { 4, true, true, true, true, true, 2 },
        { 5, false, false, true, true, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        open();
        addUser(10 + c.level, QStringLiteral("User%1").arg(c.level), QStringLiteral("pw"), c.level);
        login(QStringLiteral("pw"), 1);
        ASSERT_TRUE(StartupForm->LoggedIn);
        EXPECT_EQ(KyrSysInfo->UserLevel, c.level);
        TForm_KyrMain& w = *Form_KyrMain;
        EXPECT_EQ(w.SPB_Mainte->Visible(), c.mainte);
        EXPECT_EQ(w.SPB_Service->Visible(), c.service);
        EXPECT_EQ(w.Menu_OptAdj->isVisible(), c.optAdj);
        EXPECT_EQ(w.Menu_BeamCond->isVisible(), c.beamCond);
        EXPECT_EQ(w.Menu_2Contrast_Setting->isVisible(), c.contrastSetting);
        EXPECT_EQ(StartupForm->ActiveIonCtrlX1->UserLevel(), c.ionLevel);
        // isVisibleTo asks whether the cover would show if the window were shown, so the check
        // does not need the window on the screen.
        EXPECT_FALSE(w.CoverPanel->isVisibleTo(&w));
        EXPECT_TRUE(w.TimerStageLimitMonitor->enabled());
        // The row is written at login with its logout time still null; the logout below fills it
        // in.
        ASSERT_EQ(loginLog().RecordCount(), 1);
        loginLog().Last();
        EXPECT_EQ(loginLog().FieldByName(QStringLiteral("UserName")).AsString(), QStringLiteral("User%1").arg(c.level));
        EXPECT_TRUE(loginLog().FieldByName(QStringLiteral("LogoutTime")).IsNull());

        // These 65 seconds and the one second of the slide make 66, so the log has to say 00
        // 00:01:06.
        testenv::clock().advance(65'000);
        press(StartupForm->BtnLogin, false);
        EXPECT_FALSE(StartupForm->LoggedIn);
        EXPECT_FALSE(KyrSysInfo->LoggedIn);
        EXPECT_TRUE(w.CoverPanel->isVisibleTo(&w));
        EXPECT_EQ(w.CoverPanel->y(), 0);
        EXPECT_FALSE(w.TimerStageLimitMonitor->enabled());
        EXPECT_EQ(StartupForm->ActiveIonCtrlX1->UserLevel(), 0);
        loginLog().Last();
        EXPECT_FALSE(loginLog().FieldByName(QStringLiteral("LogoutTime")).AsString().isEmpty());
        // The login time is taken before the cover's one-second slide.
        EXPECT_EQ(loginLog().FieldByName(QStringLiteral("PassTime")).AsString(), QStringLiteral("00 00:01:06"));
        TearDown();
        SetUp();
    }
}

TEST_F(LoginDoorTest, TheSidePanelsButtonsAndBothHighResolutionButtonsFollowTheLevelOfEachLogin)
{
    open();
    CreateForm(Form_KyrMainSub);
    addUser(11, QStringLiteral("Oper"), QStringLiteral("op"), 1);
    addUser(13, QStringLiteral("Eng"), QStringLiteral("en"), 3);
    const struct {
        int recNo;
        bool service;
    } cases[] = { { 2, true }, { 1, false } };
    // The engineer comes first, so that the operator's login has to take back what the engineer's
    // login showed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recNo);
        login(c.service ? QStringLiteral("en") : QStringLiteral("op"), c.recNo);
        ASSERT_TRUE(StartupForm->LoggedIn);
        // isHidden tells of the button's own hiding and does not depend on the panel being on the
        // screen, as isVisible would.
        EXPECT_FALSE(Form_KyrMainSub->SPB_Mainte->isHidden());
        EXPECT_EQ(!Form_KyrMainSub->SPB_Service->isHidden(), c.service);
        // On a KYR-C without the high-resolution holder only engineers get HR.
        EXPECT_EQ(!Form_KyrMainSub->KyrBtnSemHR->isHidden(), c.service);
        EXPECT_EQ(!Form_KyrMain->KyrBtnSemHR->isHidden(), c.service);
        press(StartupForm->BtnLogin, false);
    }
}

TEST_F(LoginDoorTest, ACancelledLoginLeavesEverythingCovered)
{
    open();
    addUser(11, QStringLiteral("Alice"), QStringLiteral("alpha"), 1);
    // Emptied first, so that a name found here afterwards could come only from the refused login.
    StartupForm->LabelUser->setCaption(QString());
    login(QStringLiteral("wrong"), 1);
    EXPECT_FALSE(StartupForm->LoggedIn);
    // The button was set down for the click; the refusal has to bring it back up.
    EXPECT_FALSE(StartupForm->BtnLogin->Down());
    EXPECT_TRUE(StartupForm->LabelUser->Caption().isEmpty());
    EXPECT_TRUE(Form_KyrMain->CoverPanel->isVisibleTo(Form_KyrMain));
    EXPECT_EQ(loginLog().RecordCount(), 0);
}

// A lock opens for the name that set it or for a level above it; an equal level is not enough. The
// service engineer has level 3, which is above Alice's 1 but equal to Erin's 3, so the same word
// opens the first lock and not the second.
TEST_F(LoginDoorTest, TheLockOpensOnlyForTheLockingUsersNameOrAHigherLevel)
{
    // Rows: 1 Alice (1), 2 Dave (1), 3 Bob (2), 4 Erin (3), 5 Finn (3).
    struct Case {
        const char* who;
        int loginRow;
        const char* loginPassword;
        int unlockRow;
        const char* unlockPassword;
        bool unlocked;
    };
    const Case cases[] = {
        { "the logged-in operator", 1, "alpha", 1, "alpha", true },
        { "another operator", 1, "alpha", 2, "delta", false },
        { "a wrong password", 1, "alpha", 1, "nope", false },
        { "a level-2 user over an operator", 1, "alpha", 3, "bravo", true },
        { "an operator over a level-2 user", 3, "bravo", 1, "alpha", false },
        { "the service engineer over an operator", 1, "alpha", 1, "tavrok", true },
        { "the logged-in engineer", 4, "echo", 4, "echo", true },
        // Engineers and the service login share one user id: the id must not
        // let them open each other's lock.
        { "another engineer", 4, "echo", 5, "fox", false },
        { "the service engineer over an engineer", 4, "echo", 1, "tavrok", false },
        { "the logged-in service engineer", 1, "tavrok", 1, "tavrok", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        open();
        addUser(11, QStringLiteral("Alice"), QStringLiteral("alpha"), 1);
        addUser(22, QStringLiteral("Dave"), QStringLiteral("delta"), 1);
        addUser(33, QStringLiteral("Bob"), QStringLiteral("bravo"), 2);
        addUser(44, QStringLiteral("Erin"), QStringLiteral("echo"), 3);
        addUser(55, QStringLiteral("Finn"), QStringLiteral("fox"), 3);
        login(QString::fromLatin1(c.loginPassword), c.loginRow);
        ASSERT_TRUE(StartupForm->LoggedIn);
        // Kept for the end of the round: the unlock runs the login dialog, perhaps for someone
        // else, and must not replace the logged-in user.
        const QString user = StartupForm->LoginUserName;
        const int32_t id = StartupForm->LoginUserId;
        const uint8_t level = StartupForm->LoginLevel;

        press(StartupForm->BtnLock, true);
        EXPECT_FALSE(Form_KyrMain->isEnabled());
        // A login while the lock is on is refused.
        testenv::dialogs().requests.clear();
        // Pressed up, this would be a logout. With the lock on, the button has to go back down and
        // the user stays logged in.
        press(StartupForm->BtnLogin, false);
        EXPECT_TRUE(StartupForm->BtnLogin->Down());
        EXPECT_TRUE(StartupForm->LoggedIn);
        EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("Locked Now !!　Please Open the Lock")));

        answerLogin(QString::fromLatin1(c.unlockPassword), c.unlockRow);
        press(StartupForm->BtnLock, false);
        EXPECT_EQ(Form_KyrMain->isEnabled(), c.unlocked);
        EXPECT_EQ(StartupForm->BtnLock->Down(), !c.unlocked);
        // The logged-in user stays who they were.
        EXPECT_EQ(StartupForm->LabelUser->Caption(), user);
        EXPECT_EQ(StartupForm->LoginUserId, id);
        EXPECT_EQ(StartupForm->LoginLevel, level);
        EXPECT_EQ(KyrSysInfo->UserName, user);
        TearDown();
        SetUp();
    }
}

TEST_F(LoginDoorTest, MemberMessagesAreShownAtLoginOnlyWhenThereAreLinesAndSavedBackAfterwards)
{
    open();
    // An empty list on file is the case without lines: the login must go through without opening
    // the message window.
    ASSERT_TRUE(SaveMemberMessage({}));
    login(QStringLiteral("x"), 0);
    ASSERT_TRUE(StartupForm->LoggedIn);
    int shown = 0;
    for (const DialogRequest& r : testenv::dialogs().requests)
        shown += r.windowName == QLatin1String("FormDispMessage");
    EXPECT_EQ(shown, 0);
    press(StartupForm->BtnLogin, false);

    ASSERT_TRUE(SaveMemberMessage({ QStringLiteral("Column vented"), QStringLiteral("Call service") }));
    QStringList seen;
    // One click brings up two modal windows, the login dialog and then the messages, so the
    // handler tells them apart by their widget.
    testenv::dialogs().onModal = [&](QWidget* w) {
        if (auto* dlg = qobject_cast<TFormPassDlg*>(w)) {
            dlg->Password->setText(QStringLiteral("x"));
            dlg->OKBtnClick(dlg);
            return dlg->ModalResult();
        }
        if (w == FormDispMessage) {
            // Read before BtnClear empties the memo. The cleared text is what gets saved after
            // closing, so the file ends up without lines.
            seen = FormDispMessage->MemoDispMessage->Lines();
            FormDispMessage->BtnClear->Click();
            FormDispMessage->BtnClose->Click();
            return static_cast<int>(mrOk);
        }
        return static_cast<int>(mrCancel);
    };
    press(StartupForm->BtnLogin, true);
    EXPECT_EQ(seen, (QStringList { QStringLiteral("Column vented"), QStringLiteral("Call service") }));
    QStringList after;
    EXPECT_TRUE(LoadMemberMessage(after));
    EXPECT_TRUE(after.isEmpty());
}

TEST_F(LoginDoorTest, TheMessageButtonSavesOnOkAndLeavesTheFileOnCancel)
{
    open();
    ASSERT_TRUE(SaveMemberMessage({ QStringLiteral("old") }));
    // Cancel has to come first: after the OK round the file holds "new", and a cancel could no
    // longer be seen to keep "old".
    for (const auto& [result, expected] : { std::pair { int(mrCancel), QStringLiteral("old") },
             std::pair { int(mrOk), QStringLiteral("new") } }) {
        // The result is captured through an initializer because a lambda cannot capture a
        // structured binding directly before C++20.
        testenv::dialogs().onModal = [result = result](QWidget*) {
            FormMakeMessage->MemoEditMessage->setLines({ QStringLiteral("new") });
            return result;
        };
        StartupForm->BtnMessage->Click();
        QStringList lines;
        ASSERT_TRUE(LoadMemberMessage(lines));
        EXPECT_EQ(lines, QStringList { expected });
    }
}

TEST_F(LoginDoorTest, AClockSetBackShowsAnUnknownPassTime)
{
    open();
    login(QStringLiteral("x"), 0);
    ASSERT_TRUE(StartupForm->LoggedIn);
    // One hour back puts the present before the login time, so the elapsed time would be negative;
    // the dashes stand in its place.
    testenv::clock().setNow(Now().addSecs(-3600));
    StartupForm->TimerLogCntTimer();
    EXPECT_EQ(StartupForm->LabelPass->Caption(), QStringLiteral("-- --:--:--"));
    press(StartupForm->BtnLogin, false);
    loginLog().Last();
    EXPECT_EQ(loginLog().FieldByName(QStringLiteral("PassTime")).AsString(), QStringLiteral("-- --:--:--"));
}

TEST_F(LoginDoorTest, LogoutSwitchesTheTwoContrastCorrectionOff)
{
    open();
    CreateForm(GammaCorrectDlg);
    addUser(11, QStringLiteral("Alice"), QStringLiteral("pw"), 1);
    login(QStringLiteral("pw"), 1);
    ASSERT_TRUE(StartupForm->LoggedIn);
    // Switched on after the login, so that it is the logout that has to switch it off.
    GammaCorrectDlg->KyrBtn_GammaOnOff->setDown(true);
    press(StartupForm->BtnLogin, false);
    EXPECT_FALSE(GammaCorrectDlg->KyrBtn_GammaOnOff->Down());
    // The global is cleared together with the form, so that later code which tests the pointer
    // finds null and not a destroyed form.
    delete GammaCorrectDlg;
    GammaCorrectDlg = nullptr;
}

// The machine range of the stage limits is the one of the machine's stage
// size, read after the limits at every login, not the copy in "Limit Data".
TEST_F(LoginDoorTest, ALoginReadsTheMachineRangeOfTheStageSizeAfterTheLimits)
{
    open();
    CreateForm(StageLimit);
    IniFile file(JoinPath(KyrSysInfo->GetHomePath(), QStringLiteral("StageLimit.ini")));
    // Both values are written after StageLimit was created, so 199.5 has to come from the reading
    // at login. The 111 would win if the limits were read after the stage size.
    ASSERT_TRUE(file.WriteFloat(QStringLiteral("Limit Data"), QStringLiteral("OrgMaxX"), 111.0));
    ASSERT_TRUE(file.WriteFloat(QStringLiteral("STAGE 200mm"), QStringLiteral("MaxX"), 199.5));
    addUser(11, QStringLiteral("Alice"), QStringLiteral("pw"), 1);
    answerLogin(QStringLiteral("pw"), 1);
    userinput::SendClick(StartupForm->BtnLogin);
    ASSERT_TRUE(StartupForm->LoggedIn);
    EXPECT_DOUBLE_EQ(StageLimit->GetOrgMaxX(), 199.5);
}

// The micro-probing window exists before anyone logs in; its "Option" page
// follows the level of each login.
TEST_F(LoginDoorTest, TheMicroProbingOptionPageIsShownFromLevelThreeAtEachLogin)
{
    open();
    CreateForm(FormMPS);
    ASSERT_FALSE(FormMPS->TabSheetOption->TabVisible());
    addUser(11, QStringLiteral("Oper"), QStringLiteral("op"), 1);
    addUser(13, QStringLiteral("Eng"), QStringLiteral("en"), 3);
    const struct {
        int recNo;
        const char* password;
        // The page starts hidden, the engineer's login has to show it, and the operator's login
        // after that has to hide it again.
        bool option;
    } cases[] = { { 2, "en", true }, { 1, "op", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        answerLogin(QLatin1String(c.password), c.recNo);
        userinput::SendClick(StartupForm->BtnLogin);
        ASSERT_TRUE(StartupForm->LoggedIn);
        EXPECT_EQ(FormMPS->TabSheetOption->TabVisible(), c.option);
        // A second click on the button that is down logs out, which leaves it ready for the next
        // round's login.
        userinput::SendClick(StartupForm->BtnLogin);
        ASSERT_FALSE(StartupForm->LoggedIn);
    }
}

TEST_F(LoginDoorTest, LogoutLeavesTheCameraViewForTheElectronDetector)
{
    struct Case {
        const char* what;
        uint8_t screen1, screen0;
        // One screen on beamkind::Om is enough, whichever it is: the logout then moves the choice
        // to BtnDetecElec. With neither screen on it, the ion detector stays chosen.
        bool switched;
    };
    const Case cases[] = {
        { "camera on screen 1", beamkind::Om, beamkind::Fib, true },
        { "camera on screen 0", beamkind::Fib, beamkind::Om, true },
        { "both on the ion beam", beamkind::Fib, beamkind::Fib, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, 1280, 1024), QRect(1280, 0, 1280, 1024) }; });
        CreateForm(ScreenManager);
        login(QStringLiteral("x"), 0);
        ASSERT_TRUE(StartupForm->LoggedIn);
        TForm_KyrMain& w = *Form_KyrMain;
        w.KyrBtn_EB->setDown(false);
        ScreenManager->RecordOf(1)->BeamKind = c.screen1;
        ScreenManager->RecordOf(0)->BeamKind = c.screen0;
        (c.switched ? w.BtnDetecCam : w.BtnDetecIon)->setDown(true);

        press(StartupForm->BtnLogin, false);
        EXPECT_FALSE(StartupForm->LoggedIn);
        EXPECT_EQ(w.BtnDetecElec->Down(), c.switched);
        EXPECT_EQ(w.BtnDetecIon->Down(), !c.switched);
        EXPECT_FALSE(w.BtnDetecCam->Down());
        EXPECT_NE(ScreenManager->GetBeamKind(1), beamkind::Om);
        EXPECT_NE(ScreenManager->GetBeamKind(0), beamkind::Om);
        TearDown();
        // Taken back, so that the pretended monitors do not reach the next round or a later test.
        SetMonitorProvider({});
        SetUp();
    }
}

TEST_F(LoginDoorTest, ALogoutDuringARobotLoaderTransferNeedsTheOperatorsYes)
{
    struct Case {
        const char* what;
        bool load, unload;
        int answer;
        bool asked, loggedOut;
    };
    const Case cases[] = {
        { "no transfer", false, false, mrNo, false, true },
        { "loading, No", true, false, mrNo, true, false },
        { "unloading, No", false, true, mrNo, true, false },
        { "loading, Yes", true, false, mrYes, true, true },
    };
    const QString question = QStringLiteral("Sample Load/Unload Now !! Are you sure ?");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        CreateForm(RobotLoaderControl);
        login(QStringLiteral("x"), 0);
        ASSERT_TRUE(StartupForm->LoggedIn);
        RobotLoaderControl->BtnLoad->setDown(c.load);
        RobotLoaderControl->BtnUnload->setDown(c.unload);
        // Cleared after the login, so that the recorded texts are those of the logout alone.
        testenv::dialogs().clear();
        // An answer is queued only when the question is expected, so none is left over in the case
        // without a transfer.
        if (c.asked)
            testenv::dialogs().answers.push_back(c.answer);

        press(StartupForm->BtnLogin, false);
        EXPECT_EQ(testenv::dialogs().texts().contains(question), c.asked);
        // A No has to undo the press too: the user stays logged in and the button goes back down.
        EXPECT_EQ(StartupForm->LoggedIn, !c.loggedOut);
        EXPECT_EQ(StartupForm->BtnLogin->Down(), !c.loggedOut);
        RobotLoaderControl->BtnLoad->setDown(false);
        RobotLoaderControl->BtnUnload->setDown(false);
        TearDown();
        SetUp();
    }
}

TEST_F(LoginDoorTest, TheLockOutForARestartLogsOutAndShutsTheDoorWithoutAskingForALogin)
{
    struct Case {
        const char* what;
        bool loggedIn;
    };
    const Case cases[] = { { "a user logged in", true }, { "nobody logged in", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        if (c.loggedIn) {
            login(QStringLiteral("x"), 0);
            ASSERT_TRUE(StartupForm->LoggedIn);
        }
        TForm_KyrMain& w = *Form_KyrMain;
        // Put on another application with the startup button up, so that the return to startup
        // shows as a change.
        w.AppIndex = appsel::kLinkage;
        w.SPB_StartupSp->setDown(false);
        int modals = 0;
        testenv::dialogs().onModal = [&modals](QWidget*) {
            ++modals;
            return static_cast<int>(mrCancel);
        };
        testenv::dialogs().clear();

        ASSERT_TRUE(ShellCalls().LockOutForRestart);
        ShellCalls().LockOutForRestart();

        EXPECT_EQ(modals, 0);
        EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
        EXPECT_FALSE(StartupForm->LoggedIn);
        EXPECT_FALSE(KyrSysInfo->LoggedIn);
        EXPECT_FALSE(StartupForm->BtnLogin->Down());
        // An ordinary logout lifts the button; here it is disabled as well, so that no new login
        // can be started from it.
        EXPECT_FALSE(StartupForm->BtnLogin->isEnabled());
        EXPECT_TRUE(w.SPB_StartupSp->Down());
        EXPECT_EQ(w.AppIndex, appsel::kStartup);
        // With nobody logged in, no row may be made up; with a user, the one row from the login
        // gets its logout time.
        EXPECT_EQ(loginLog().RecordCount(), c.loggedIn ? 1 : 0);
        if (c.loggedIn) {
            loginLog().Last();
            EXPECT_FALSE(loginLog().FieldByName(QStringLiteral("LogoutTime")).AsString().isEmpty());
        }
        TearDown();
        SetUp();
    }
}
