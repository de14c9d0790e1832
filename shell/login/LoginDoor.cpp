// The start-up screen's login door: login, logout, the access lock, the
// messages to the members and the login time.
#include "shell/startup/StartupMainForm.h"

#include <QLoggingCategory>

#include "foundation/config/AccessCtrl.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "platform/vcl/Buttons.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "shell/main/KyrMainForm.h"
#include "shell/login/MemberMessage.h"
#include "shell/login/PasswordForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "transfer/robot/RobotLoaderForm.h"

Q_DECLARE_LOGGING_CATEGORY(lcLogin)

namespace
{
constexpr int kLoginMessageX = 400;
constexpr int kLoginMessageY = 400;

// In this format nn stands for minutes, because mm is the month: five past two on 27 March reads
// 14:05:00 03/27.
QString TimeText(const QDateTime& t)
{
    return FormatDateTime(QStringLiteral("hh:nn:ss mm/dd"), t);
}

// A sample transfer runs while a load or unload button of this screen or of
// the robot loader is down.
bool TransferRunning(const TStartupForm& form)
{
    if (form.BtnSampLoad->Down() || form.BtnSampUnload->Down())
        return true;
    return RobotLoaderControl && (RobotLoaderControl->BtnLoad->Down() || RobotLoaderControl->BtnUnload->Down());
}

// One of the two screens showing the camera is enough. Without a screen manager the answer is no.
bool CameraShown()
{
    return ScreenManager
        && (ScreenManager->GetBeamKind(1) == beamkind::Om || ScreenManager->GetBeamKind(0) == beamkind::Om);
}
} // namespace

// The button has already changed when this runs, so its state is the request: down asks for a
// login, up for a logout. Which of the two is carried out depends on LoggedIn.
void TStartupForm::BtnLoginClick(QObject*)
{
    const bool loginAsked = BtnLogin->Down();
    if (BtnLock->Down()) {
        // Undoes the click. A logged-in user who releases the button while locked finds it down
        // again.
        BtnLogin->setDown(!loginAsked);
        MessageDlgPos(QStringLiteral("Locked Now !!　Please Open the Lock"), TMsgDlgType::mtWarning, mbOK, 0,
            kLoginMessageX, kLoginMessageY);
        return;
    }
    // Asked only on the way out; answering No puts the button back down and the user stays logged
    // in.
    if (!loginAsked && TransferRunning(*this)
        && MessageDlgPos(QStringLiteral("Sample Load/Unload Now !! Are you sure ?"), TMsgDlgType::mtWarning,
               mbYes | mbNo, 0, kLoginMessageX, kLoginMessageY)
            == mrNo) {
        BtnLogin->setDown(true);
        return;
    }
    if (LoggedIn)
        logout();
    else
        login();
    // Runs last because it reads the user and level that login() and logout() have just stored in
    // KyrSysInfo.
    SetIonCtrlUserLevel();
}

void TStartupForm::LogoutForRestart()
{
    if (Form_KyrMain)
        Form_KyrMain->ShowStartupScreen();
    // The click handler reads the button as the request, so it must be up before the call below,
    // or the transfer question would be skipped.
    BtnLogin->setDown(false);
    // A door nobody passed stays as it is: releasing it would ask for a login.
    if (LoggedIn)
        BtnLoginClick(BtnLogin);
    BtnLogin->setEnabled(false);
}

void TStartupForm::logout()
{
    // The next user starts on the beam, not on the optical camera.
    if (CameraShown())
        SelectMainElectronDetector();
    if (MainStripWindow() && !MainAppButtonDown(TMainApp::Startup))
        SelectMainApp(TMainApp::Startup);
    // The cover slides with messages being processed, so a second click could otherwise start a
    // login in the middle of the logout.
    PnlLoginDoor->setEnabled(false);
    try {
        // One reading of the clock serves both the recorded time and the length of the session.
        const QDateTime now = Now();
        const int64_t nowMs = now.toMSecsSinceEpoch();
        const QString logoutTime = TimeText(now);
        // Comes before KyrSysInfo->Logout(), so the windows are put away while the user is still
        // the current one.
        if (Form_KyrMain)
            Form_KyrMain->ApplyLogout();
        if (KyrSysInfo)
            KyrSysInfo->Logout();
        // The side panel's layout follows the level now logged in: none.
        if (Form_KyrMainSub)
            Form_KyrMainSub->ApplyUserLevelLayout();
        if (MainteForm)
            MainteForm->RecordLogout(logoutTime, FormatElapsed(nowMs - LoginTime));
    } catch (const std::exception& e) {
        // The logout goes on: the windows are locked and covered below.
        qCWarning(lcLogin) << "the logout could not be completed:" << e.what();
    }
    LockOperation();
    BtnLogin->setDown(false);
    BtnLock->setDown(false);
    LoggedIn = false;
    if (Form_KyrMain)
        Form_KyrMain->SlideCoverPanel(true);
    PnlLoginCover->raise();
    TimerLogCnt->setEnabled(false);
    PnlLoginDoor->setEnabled(true);
}

// Runs the password dialog and, if it is accepted, records the user and then lets the windows
// follow the new level. The steps after the branch run for a cancelled dialog too, so the blinking
// stops and the door is enabled again either way.
void TStartupForm::login()
{
    BtnLogin->setDown(true);
    BtnLogin->StartBlink();
    PnlLoginDoor->setEnabled(false);
    if (!FormPassDlg)
        CreateForm(FormPassDlg);
    if (FormPassDlg->ShowModal() != mrOk) {
        ProcessMessages();
        PnlLoginCover->raise();
        BtnLogin->setDown(false);
    } else {
        LoggedIn = true;
        TimerLogCnt->setEnabled(true);
        // The dialog has left the accepted name in the label and the level in LoginLevel; both are
        // read from there.
        LoginUserName = LabelUser->Caption();
        LoginUserId = MainteForm ? MainteForm->GetUserID(LoginLevel) : -1;
        LabelStart->setCaption(FormatDateTime(QStringLiteral("mm/dd hh:nn"), Now()));
        ProcessMessages();
        const QDateTime now = Now();
        // Kept in milliseconds, as the running display and the logout record both subtract it from
        // the current time.
        LoginTime = now.toMSecsSinceEpoch();
        // Must come before ApplyLogin, which takes the level and the user id from KyrSysInfo to
        // choose the buttons, menus and image table.
        if (KyrSysInfo)
            KyrSysInfo->Login(LoginUserName, LoginUserId, LoginLevel);
        if (MainteForm)
            MainteForm->RecordLogin(LoginUserName, TimeText(now));
        if (Form_KyrMain)
            Form_KyrMain->ApplyLogin();
        showMemberMessage();
    }
    // Checked after a cancelled login as well, since an arm left in the chamber matters whoever is
    // at the machine.
    checkTransferArm();
    if (LoggedIn) {
        if (Form_KyrMain)
            Form_KyrMain->SlideCoverPanel(false);
        PnlEquipCtrl->raise();
    }
    PnlLoginInfo->repaint();
    UnlockOperation();
    BtnLogin->StopBlink();
    PnlLoginDoor->setEnabled(true);
}

// The dialog is modal, so the login waits here with the cover still closed until the message has
// been read. With no message no dialog appears.
void TStartupForm::showMemberMessage()
{
    QStringList lines;
    if (!LoadMemberMessage(lines) || lines.isEmpty())
        return;
    if (!FormDispMessage)
        CreateForm(FormDispMessage);
    FormDispMessage->MemoDispMessage->setLines(lines);
    (void)FormDispMessage->ShowModal();
    // A memo cleared by the reader empties the file for the next one.
    (void)SaveMemberMessage(FormDispMessage->MemoDispMessage->Lines());
}

// Only warns; it moves and locks nothing. If the link fails while the states are read, the failure
// is logged and the login goes on.
void TStartupForm::checkTransferArm()
{
    if (!KyrCom)
        return;
    try {
        // The warning needs both an open sub valve and a vacuum status 7 other than 1; a closed
        // valve ends the check at once.
        if (!KyrCom->IsSubValveOpen() || KyrCom->GetVacuumStatus(7) == 1)
            return;
        const QString text = KyrCom->IsStageAxisLocked(0)
            ? QStringLiteral("Transfer Arm Trouble. Arm in the Main Chamber !!\r\n     Stage Locked Now !!")
            : QStringLiteral("Transfer Arm Trouble. Arm in the Main Chamber !!\r\n     Do Not Move Stage !!");
        MessageDlgPos(text, TMsgDlgType::mtError, mbOK, 0, kLoginMessageX, kLoginMessageY);
    } catch (const Exception& e) {
        qCWarning(lcLogin) << "the transfer arm could not be checked:" << e.Message();
    }
}

// Maps the user's level to the control's own: 3 and 4 give 2, level 2 gives 1, and level 1 gives 1
// only if its access switch is on. Nobody logged in, an unknown level or no access control for
// level 1 gives 0.
void TStartupForm::SetIonCtrlUserLevel()
{
    int level = 0;
    if (KyrSysInfo && KyrSysInfo->LoggedIn) {
        switch (KyrSysInfo->UserLevel) {
        case 1:
            level = KyrAccessCtrl
                    && KyrAccessCtrl->IsEnabled(QStringLiteral("Ion Beam Control"))
                ? 1
                : 0;
            break;
        case 2:
            level = 1;
            break;
        case 3:
        case 4:
            level = 2;
            break;
        default:
            break;
        }
    }
    ActiveIonCtrlX1->setUserLevel(level);
}

void TStartupForm::TimerLogCntTimer()
{
    // Worked out from the login time at every tick rather than counted up, so late or missed ticks
    // do not add an error.
    LabelPass->setCaption(FormatElapsed(Now().toMSecsSinceEpoch() - LoginTime));
}

// Locking takes effect at once, while unlocking needs the password dialog. The button has already
// changed when this runs, so a refused unlock has to press it down again.
void TStartupForm::BtnLockOnClick(QObject*)
{
    if (!LoggedIn) {
        BtnLock->setDown(false);
        return;
    }
    if (BtnLock->Down()) {
        LockOperation();
        return;
    }
    if (!FormPassDlg)
        CreateForm(FormPassDlg);
    // The dialog writes its verdict into this window; the logged-in user's
    // name, id and level come back whatever it decided.
    const QString name = LoginUserName;
    const int32_t id = LoginUserId;
    const uint8_t level = LoginLevel;
    const uint8_t loggedLevel = KyrSysInfo ? KyrSysInfo->UserLevel : level;
    if (FormPassDlg->ShowModal() != mrOk) {
        BtnLock->setDown(true);
        return;
    }
    // Only a higher level or the locking user by name lifts the lock. The
    // user id cannot decide it: every user of level 3 and the service login
    // have the same id.
    const uint8_t givenLevel = LoginLevel;
    const QString givenName = LabelUser->Caption();
    LabelUser->setCaption(name);
    LoginUserId = id;
    LoginLevel = level;
    // If a level 2 user locked the screen, a level 3 user can open it, another level 2 user
    // cannot, and the first user can by giving the same name.
    if (givenLevel > loggedLevel || givenName == name)
        UnlockOperation();
    else
        BtnLock->setDown(true);
}

// Edits the text that showMemberMessage shows at the next login. The result of loading does not
// matter, as the editor opens even with nothing to load. Only OK writes the text back; closing it
// otherwise leaves the stored message as it was.
void TStartupForm::BtnMessageClick(QObject*)
{
    if (!FormMakeMessage)
        CreateForm(FormMakeMessage);
    QStringList lines;
    (void)LoadMemberMessage(lines);
    FormMakeMessage->MemoEditMessage->setLines(lines);
    if (FormMakeMessage->ShowModal() == mrOk)
        (void)SaveMemberMessage(FormMakeMessage->MemoEditMessage->Lines());
}
