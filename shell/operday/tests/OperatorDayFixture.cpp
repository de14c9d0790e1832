/*
 * Drives the whole program as an operator would: shipped data is copied into the test root, the
 * application windows are created, and steps go through the windows' own click handlers. The steps
 * build on each other: login, then power and beams, then live images, which the frame, zoom and
 * focus helpers work on. They share global state, namely the window pointers, ScreenManager and
 * the onModal hook that answers modal dialogs. Waiting is done by running messages, so the program
 * keeps working meanwhile.
 */
#include "shell/operday/tests/OperatorDayFixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QDir>
#include <QPainter>
#include <QPixmap>

#include "foundation/config/PasswordHash.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/ScanChain.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/store/FormImageIndexExtraView.h"
#include "screens/store/FormSaveImage.h"
#include "shell/login/PasswordForm.h"
#include "shell/power/tests/SemAccelerationWait.h"
#include "shell/startup/MainBlock.h"
#include "stage/StageControl.h"
#include "screens/autofocus/AutoFocusForm.h"
#include "screens/conditions/BeamCtrl.h"

namespace
{
constexpr double kContrast = 50.0;
constexpr double kBrightness = 0.0;
} // namespace

// The monitors and the data must be in place before startProgram() creates the windows. A failed
// assertion returns from here, so the program is then not started.
void OperatorDay::SetUp()
{
    StartupTest::SetUp();
    SetCheapPasswordHashForTests();
    // Two monitors side by side, the second beginning at x = 1280, where the first ends.
    SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, 1280, 1024), QRect(1280, 0, 1280, 1024) }; });
    const QString data = shippeddata::Folder();
    ASSERT_TRUE(QFileInfo(data).isDir()) << "no shipped data at " << data.toStdString();
    ASSERT_TRUE(shippeddata::CopyTo(data, testenv::root()));
    startProgram();
}

// This also runs after a SetUp() that stopped at an assertion, so ScreenManager and the scan
// controls are checked for null. Scanning stops before the base class takes the environment down.
void OperatorDay::TearDown()
{
    testenv::dialogs().onModal = nullptr;
    for (int screen : { 0, 1 })
        if (ScreenManager)
            if (TAxScanForm* c = ScreenManager->GetScanControl(screen))
                c->StopScanning();
    SetMonitorProvider({});
    StartupTest::TearDown();
}

void OperatorDay::startProgram()
{
    CreateApplicationWindows({});
    ProcessMessages();
    Form_KyrMain->Show();
    ProcessMessages();
}

// Ends the program in mid-test so that startProgram() can run again. The globals are nulled after
// the forms are freed and pending messages have run; the cheap password hash is chosen again after
// reset(), as SetUp() did.
void OperatorDay::endProgram()
{
    testenv::dialogs().onModal = nullptr;
    FreeForms();
    ProcessMessages();
    Form_KyrMain = nullptr;
    StartupForm = nullptr;
    reset();
    ForgetStartupWindows();
    SetCheapPasswordHashForTests();
}

// The click on the login button brings up the modal password dialog, so the hook that fills it in
// has to be set before the press. Dialogs of another class get the default result.
void OperatorDay::login()
{
    testenv::dialogs().onModal = [](QWidget* w) {
        auto* dlg = qobject_cast<TFormPassDlg*>(w);
        if (!dlg)
            return testenv::dialogs().defaultModalResult;
        dlg->FormShow(dlg);
        dlg->Password->setText(QStringLiteral("first day"));
        dlg->OKBtnClick(dlg);
        // The answer arrives while messages run; at most 100 waits of 100 ms, about 10 s, are
        // spent on it.
        for (int i = 0; i < 100 && dlg->AnswerWaiting(); ++i)
            WaitWithMessages(100);
        return dlg->ModalResult();
    };
    press(StartupForm->BtnLogin, [](QObject* s) { StartupForm->BtnLoginClick(s); });
    testenv::dialogs().onModal = nullptr;
}

// The button is raised first because the handler is called directly here, without press(), and
// must find it up.
void OperatorDay::logout()
{
    StartupForm->BtnLogin->setDown(false);
    StartupForm->BtnLoginClick(StartupForm->BtnLogin);
}

void OperatorDay::powerOnAndStartBothBeams()
{
    TStartupForm& start = *StartupForm;
    press(start.BtnPowerOn, [&](QObject* s) { start.BtnPowerOnClick(s); });
    WaitWithMessages(500);
    press(start.KyrBtnBeamOn, [&](QObject* s) { start.KyrBtnBeamOnClick(s); });
    WaitWithMessages(12000);
    // Called by hand so that the check of the SEM start button does not depend on when the timer
    // next fires.
    start.TimerMonitorTimer();
    ASSERT_TRUE(start.KyrBtn_SEMStart->isEnabled());
    press(start.KyrBtn_SEMStart, [&](QObject* s) { start.KyrBtn_SEMStartClick(s); });
    ASSERT_TRUE(WaitSemAccelerationDone());
    start.TimerMonitorTimer();
}

// Screen 0 gets the ion beam and screen 1 the SEM beam. A beam button that is already down is not
// pressed again, and the eye button is put down before its handler runs.
void OperatorDay::liveImagesOnBothScreens()
{
    press(Form_KyrMain->SPB_Image, [](QObject* s) { Form_KyrMain->SPB_ImageClick(s); });
    press(Form_KyrMainSub->SPB_Image, [](QObject* s) { Form_KyrMainSub->SPB_ImageClick(s); });
    ProcessMessages();
    // The side panel's first showing reads the detector channels back and
    // writes them again: the pictures keep the instrument's plain signal.
    for (int beam : { 0, 1 }) {
        const auto [contrast, brightness] = SimInstrument::instance().imageSignal(beam);
        EXPECT_NEAR(contrast, kContrast, 0.5) << beam;
        EXPECT_NEAR(brightness, kBrightness, 0.5) << beam;
    }
    for (int screen : { 0, 1 }) {
        TScreenTools& tools = strip(screen);
        TKyrBtn* beam = screen == 0 ? tools.KyrBtn_FIB : tools.KyrBtn_EB;
        if (!beam->Down())
            press(beam, beam->OnClick);
        tools.SPB_Eye->setDown(true);
        tools.SPB_EyeClick(tools.SPB_Eye);
    }
    WaitWithMessages(200);
}

// Does nothing when the screen is already live, so the handler is not run a second time.
void OperatorDay::startLive(int screen)
{
    TScreenTools& tools = strip(screen);
    if (tools.SPB_Eye->Down())
        return;
    tools.SPB_Eye->setDown(true);
    tools.SPB_EyeClick(tools.SPB_Eye);
}

void OperatorDay::stopLive(int screen)
{
    TScreenTools& tools = strip(screen);
    tools.SPB_Eye->setDown(false);
    tools.SPB_EyeClick(tools.SPB_Eye);
    WaitWithMessages(100);
}

// Each step is a press followed by a release, so times = 3 sends three pairs and zero sends none.
// Screen 0 is served by Form_KyrMainSub, as in strip().
void OperatorDay::zoom(int screen, bool in, int times)
{
    for (int i = 0; i < times; ++i) {
        if (screen == 0 && in) {
            Form_KyrMainSub->MagUpPress(TMouseButton::mbLeft, {}, 0, 0);
            Form_KyrMainSub->MagUpRelease(TMouseButton::mbLeft, {}, 0, 0);
        } else if (screen == 0) {
            Form_KyrMainSub->MagDownPress(TMouseButton::mbLeft, {}, 0, 0);
            Form_KyrMainSub->MagDownRelease(TMouseButton::mbLeft, {}, 0, 0);
        } else if (in) {
            Form_KyrMain->MagUpPress(TMouseButton::mbLeft, {}, 0, 0);
            Form_KyrMain->MagUpRelease(TMouseButton::mbLeft, {}, 0, 0);
        } else {
            Form_KyrMain->MagDownPress(TMouseButton::mbLeft, {}, 0, 0);
            Form_KyrMain->MagDownRelease(TMouseButton::mbLeft, {}, 0, 0);
        }
    }
}

// The button coming up again marks the end of the focus run, awaited for about 120 s. A timeout is
// recorded as a failure, yet the search step for the screen's beam kind is still returned.
double OperatorDay::autoFocus(int screen)
{
    TScreenTools& tools = strip(screen);
    press(tools.SPB_AF, [&](QObject* s) { tools.SPB_AFClick(s); });
    EXPECT_TRUE(waitUntil([&] { return !tools.SPB_AF->Down(); }, 120000)) << "auto focus did not end";
    return AutoFocusParamsFor(ScreenManager->GetBeamKind(screen) == beamkind::Eb).SearchStep;
}

// The sign is written separately from the magnitude, so a positive move also carries one: -250 um
// becomes "-0.250" and 1500 um "+1.500". Three decimals of a millimetre make 1 um the finest step.
void OperatorDay::moveStageX(double um)
{
    TFormStageControl& stage = *FormStageControl;
    Form_KyrMain->Menu_StageCtrlClick(nullptr);
    // A relative address: signed, in millimetres.
    stage.CbBox_Xaddr->setEditText(QStringLiteral("%1%2").arg(um < 0 ? '-' : '+').arg(std::fabs(um) / 1000.0, 0, 'f', 3));
    press(stage.Btn_StageGo, [&](QObject* s) { stage.BtnGoClick(s); });
    EXPECT_TRUE(waitUntil([&] { return !stage.Btn_StageGo->Down(); }, 60000)) << "the stage move did not end";
}

// Without KYR_SCREENSHOT_DIR this does nothing, so tests can call it freely. The visible windows
// are placed left to right on one page: two grabs of 1280 x 1024 give 2560 x 1024, and black shows
// below shorter ones.
void OperatorDay::shot(const QString& name, std::initializer_list<QWidget*> others)
{
    const QString dir = qEnvironmentVariable("KYR_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    ProcessMessages();
    std::vector<QWidget*> windows { Form_KyrMainSub, strip(0).AppForm, strip(1).AppForm, Form_KyrMain };
    windows.insert(windows.end(), others.begin(), others.end());
    std::vector<QWidget*> taken;
    std::vector<QPixmap> grabs;
    QSize size(0, 0);
    for (QWidget* w : windows) {
        // A window can be listed twice, for instance when a caller passes one that is already in
        // the list; it is drawn once.
        if (!w || !w->isVisible() || std::find(taken.begin(), taken.end(), w) != taken.end())
            continue;
        taken.push_back(w);
        grabs.push_back(w->grab());
        size = QSize(size.width() + grabs.back().width(), std::max(size.height(), grabs.back().height()));
    }
    if (grabs.empty())
        return;
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::black);
    QPainter p(&page);
    int x = 0;
    for (const QPixmap& g : grabs) {
        p.drawPixmap(x, 0, g);
        x += g.width();
    }
    p.end();
    QDir().mkpath(dir);
    EXPECT_TRUE(page.save(QDir(dir).filePath(name + QStringLiteral(".png")))) << name.toStdString();
}

// The hook holds its own copy of the title and is set before the clicks. It answers the save
// dialog with OK, and is removed at the end so that later dialogs are not answered with this
// title.
void OperatorDay::saveFromStrip(int screen, const QString& title)
{
    testenv::dialogs().onModal = [title](QWidget* w) {
        auto* dlg = qobject_cast<TFormSaveImage*>(w);
        if (!dlg)
            return testenv::dialogs().defaultModalResult;
        dlg->FTitle = title;
        return static_cast<int>(mrOk);
    };
    TScreenTools& tools = strip(screen);
    press(fileSaveButton(screen), [&](QObject* s) { tools.SPB_FileSaveClick(s); });
    EXPECT_TRUE(FormImageIndexExtraView->isVisible());
    EXPECT_EQ(FormImageIndexExtraView->TargetScreen(), screen);
    FormImageIndexExtraView->BtnSaveClick(FormImageIndexExtraView->BtnSave);
    testenv::dialogs().onModal = nullptr;
}

void OperatorDay::loggedInWithBothBeamsLive()
{
    login();
    powerOnAndStartBothBeams();
    liveImagesOnBothScreens();
}

testing::AssertionResult OperatorDay::noMessageShown()
{
    const QStringList texts = testenv::dialogs().texts();
    if (texts.isEmpty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "messages: " << texts.join('|').toStdString();
}

// Any number other than 0 means screen 1. The main windows must exist, since the pointers are
// dereferenced unchecked.
TScreenTools& OperatorDay::strip(int screen)
{
    if (screen == 0)
        return *Form_KyrMainSub;
    return *Form_KyrMain;
}

TKyrBtn* OperatorDay::fileSaveButton(int screen)
{
    return screen == 0 ? Form_KyrMainSub->SPB_FileSave : Form_KyrMain->SPB_FileSave;
}

TAxScanForm& OperatorDay::scanControl(int screen)
{
    return *ScreenManager->GetScanControl(screen);
}

// The row length is passed on because QImage pads rows to 4 bytes: a width of 510 takes 512. The
// matrix first only borrows the image's memory, so clone() is needed before the image goes out of
// scope.
cv::Mat OperatorDay::shownFrame(int screen)
{
    const QImage img = scanControl(screen).Image().convertToFormat(QImage::Format_Grayscale8);
    return cv::Mat(img.height(), img.width(), CV_8U, const_cast<uchar*>(img.bits()),
        static_cast<size_t>(img.bytesPerLine()))
        .clone();
}

cv::Mat OperatorDay::freshFrame(int screen)
{
    // The frame under way may have begun before now; the next one has not.
    TAxScanForm& c = scanControl(screen);
    // With 7 frames counted the wait is for 9: frame 8 may be the one already under way. The
    // screen must be live, or the wait runs out and the picture then shown is returned.
    const int want = c.FrameCount() + 2;
    EXPECT_TRUE(waitUntil([&] { return c.FrameCount() >= want; }, 20000)) << "no new frame on screen " << screen;
    return shownFrame(screen);
}

std::array<cv::Mat, 2> OperatorDay::freshFrames()
{
    TAxScanForm& c0 = scanControl(0);
    TAxScanForm& c1 = scanControl(1);
    // Both targets are taken before the one wait, so the two screens are waited for together and
    // not in turn.
    const int want0 = c0.FrameCount() + 2;
    const int want1 = c1.FrameCount() + 2;
    EXPECT_TRUE(waitUntil([&] { return c0.FrameCount() >= want0 && c1.FrameCount() >= want1; }, 20000))
        << "no new frames on both screens";
    return { shownFrame(0), shownFrame(1) };
}

// Counts slices, not measured time, and sliceMs must be above zero for the loop to end. With a
// limit of 200 and a slice of 100 the condition is tested at 0, 100 and 200, then once more after
// a third wait.
bool OperatorDay::waitUntil(const std::function<bool()>& condition, int64_t limitMs, int64_t sliceMs)
{
    for (int64_t waited = 0; waited <= limitMs; waited += sliceMs) {
        if (condition())
            return true;
        WaitWithMessages(sliceMs);
    }
    return condition();
}
