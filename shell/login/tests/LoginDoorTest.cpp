#include <QAction>
#include <QFile>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Paths.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/ExtCtrls.h"
#include "screens/gamma/GammaCorrectDlg.h"
#include "shell/KyrMainForm.h"
#include "shell/StartupMainForm.h"
#include "shell/login/tests/LoginFixture.h"

namespace
{

class LoginDoorTest : public LoginTest
{
protected:
    void open()
    {
        start("HardState=1\r\n", true);
        users().EmptyTable();
        loginLog().EmptyTable();
    }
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
        bool mainte, service, optAdj, beamCond, contrastSetting;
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
        EXPECT_FALSE(w.CoverPanel->isVisibleTo(&w));
        EXPECT_TRUE(w.TimerStageLimitMonitor->enabled());
        ASSERT_EQ(loginLog().RecordCount(), 1);
        loginLog().Last();
        EXPECT_EQ(loginLog().FieldByName(QStringLiteral("UserName")).AsString(), QStringLiteral("User%1").arg(c.level));
        EXPECT_TRUE(loginLog().FieldByName(QStringLiteral("LogoutTime")).IsNull());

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

TEST_F(LoginDoorTest, ACancelledLoginLeavesEverythingCovered)
{
    open();
    addUser(11, QStringLiteral("Alice"), QStringLiteral("alpha"), 1);
    StartupForm->LabelUser->setCaption(QString());
    login(QStringLiteral("wrong"), 1);
    EXPECT_FALSE(StartupForm->LoggedIn);
    EXPECT_FALSE(StartupForm->BtnLogin->Down());
    EXPECT_TRUE(StartupForm->LabelUser->Caption().isEmpty());
    EXPECT_TRUE(Form_KyrMain->CoverPanel->isVisibleTo(Form_KyrMain));
    EXPECT_EQ(loginLog().RecordCount(), 0);
}

TEST_F(LoginDoorTest, TheLockOpensOnlyForTheSameUserIdOrAHigherLevel)
{
    struct Case {
        const char* who;
        int row;
        const char* password;
        bool unlocked;
    };
    const Case cases[] = {
        { "the logged-in user", 1, "alpha", true },
        { "another user of the same level", 2, "delta", false },
        { "another user of the same name", 3, "other", false },
        { "the service engineer", 1, "tavrok", true },
        { "a wrong password", 1, "nope", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        open();
        addUser(11, QStringLiteral("Alice"), QStringLiteral("alpha"), 1);
        addUser(44, QStringLiteral("Dave"), QStringLiteral("delta"), 1);
        addUser(99, QStringLiteral("Alice"), QStringLiteral("other"), 1);
        login(QStringLiteral("alpha"), 1);
        ASSERT_TRUE(StartupForm->LoggedIn);
        ASSERT_EQ(StartupForm->LoginUserId, 11);

        press(StartupForm->BtnLock, true);
        EXPECT_FALSE(Form_KyrMain->isEnabled());
        // A login while the lock is on is refused.
        testenv::dialogs().requests.clear();
        press(StartupForm->BtnLogin, false);
        EXPECT_TRUE(StartupForm->BtnLogin->Down());
        EXPECT_TRUE(StartupForm->LoggedIn);
        EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("Locked Now !!　Please Open the Lock")));

        answerLogin(QString::fromLatin1(c.password), c.row);
        press(StartupForm->BtnLock, false);
        EXPECT_EQ(Form_KyrMain->isEnabled(), c.unlocked);
        EXPECT_EQ(StartupForm->BtnLock->Down(), !c.unlocked);
        // The logged-in user stays who they were.
        EXPECT_EQ(StartupForm->LabelUser->Caption(), QStringLiteral("Alice"));
        EXPECT_EQ(StartupForm->LoginUserId, 11);
        EXPECT_EQ(StartupForm->LoginLevel, 1);
        TearDown();
        SetUp();
    }
}

TEST_F(LoginDoorTest, MemberMessagesAreShownAtLoginOnlyWhenThereAreLinesAndSavedBackAfterwards)
{
    open();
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
    testenv::dialogs().onModal = [&](QWidget* w) {
        if (auto* dlg = qobject_cast<TFormPassDlg*>(w)) {
            dlg->Password->setText(QStringLiteral("x"));
            dlg->OKBtnClick(dlg);
            return dlg->ModalResult();
        }
        if (w == FormDispMessage) {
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
    for (const auto& [result, expected] : { std::pair { int(mrCancel), QStringLiteral("old") },
             std::pair { int(mrOk), QStringLiteral("new") } }) {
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
    GammaCorrectDlg->KyrBtn_GammaOnOff->setDown(true);
    press(StartupForm->BtnLogin, false);
    EXPECT_FALSE(GammaCorrectDlg->KyrBtn_GammaOnOff->Down());
    delete GammaCorrectDlg;
    GammaCorrectDlg = nullptr;
}
