/*
 * Plays an operator's day on the whole program with a simulated instrument: login, beams on, live
 * images, stage moves, saving pictures, recipes and exit. SetUp copies the shipped data into the
 * test's folder and starts the program, and the steps then work mostly through simulated clicks
 * and keys on the real windows. Steps that open a modal dialog install a handler before the click
 * that opens it and clear it afterwards. Waiting goes through waitUntil or WaitWithMessages, so
 * the program's messages keep running. loggedInWithBothBeamsLive shows the order the steps build
 * on: login, power and beams, then live images.
 */
#include "shell/tests/OperatorDayFixture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include "autoproc/dialogs/BranchOperationForm.h"
#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/PasswordHash.h"
#include "foundation/config/tests/FactoryServiceWord.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "linkage/FormImgTemplate.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/ScanChain.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/testing/UserInput.h"
#include "platform/db/Table.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/store/FormImageIndexExtraView.h"
#include "screens/store/FormSaveImage.h"
#include "screens/store/ImageIndexForm.h"
#include "process_view/FactoryForm.h"
#include "shell/login/PasswordForm.h"
#include "shell/startup/tests/SemAccelerationWait.h"
#include "shell/startup/ExitSequence.h"
#include "shell/startup/MainBlock.h"
#include "stage/StageControl.h"
#include "screens/autofocus/AutoFocusForm.h"
#include "screens/conditions/BeamCtrl.h"

namespace
{
constexpr double kContrast = 50.0;
constexpr double kBrightness = 0.0;
} // namespace

void OperatorDay::SetUp()
{
    StartupTest::SetUp();
    SetCheapPasswordHashForTests();
    UseCheapFactoryServiceHash();
    // The layout is captured by value, so the provider stays usable after this call; it has to be
    // in place before startProgram makes the windows.
    SetMonitorProvider([layout = monitors()] { return layout; });
    const QString data = shippeddata::Folder();
    // A failed ASSERT leaves SetUp at once, so the program is not started without its data.
    ASSERT_TRUE(QFileInfo(data).isDir()) << "no shipped data at " << data.toStdString();
    ASSERT_TRUE(shippeddata::CopyTo(data, testenv::root()));
    startProgram();
}

QList<QRect> OperatorDay::monitors() const
{
    return { QRect(0, 0, 1280, 1024), QRect(1280, 0, 1280, 1024) };
}

void OperatorDay::TearDown()
{
    // An ASSERT that fails in a step such as saveFromStrip returns before its ClearModal, so a
    // handler may still be installed here.
    userinput::ClearModal();
    // Scanning stops while the controls still exist, before the base TearDown runs; ScreenManager
    // or a control may be null if the start failed or the program was ended.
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
    Form_KyrMain->ShowStartupScreen();
    ProcessMessages();
}

// Ends the program within the process. The globals are cleared after FreeForms so that no step or
// restart meets pointers to freed forms, and the cheap hashes are set again for the next run as
// SetUp did.
void OperatorDay::endProgram()
{
    userinput::ClearModal();
    FreeForms();
    ProcessMessages();
    Form_KyrMain = nullptr;
    StartupForm = nullptr;
    reset();
    ForgetStartupWindows();
    SetCheapPasswordHashForTests();
    UseCheapFactoryServiceHash();
}

void OperatorDay::restartProgram()
{
    endProgram();
    // The shared blocks go before the simulator is reset and are made anew after it, so the
    // restarted program meets a fresh instrument.
    blocks_.reset();
    SimInstrument::instance().reset();
    blocks_ = std::make_unique<SimSharedBlocks>();
    // noMessageShown then speaks for the new run alone.
    testenv::dialogs().clear();
    startProgram();
}

// The click on BtnLogin opens the password dialog, and the handler fills it in while it is open.
// For other windows the handler returns false, which means it did not deal with them.
void OperatorDay::login()
{
    // An empty user table admits anyone with any password.
    userinput::OnModal([](QWidget* w) {
        if (w->objectName() != QLatin1String("FormPassDlg"))
            return false;
        userinput::Type(userinput::Get(w, QStringLiteral("Password")), QStringLiteral("first day"));
        userinput::Click(userinput::Get(w, QStringLiteral("OKBtn")));
        return true;
    });
    click(StartupForm, "BtnLogin");
    userinput::ClearModal();
}

void OperatorDay::logout()
{
    // On one monitor another choice puts the start-up screen away: the left
    // strip's Startup brings it back, as the operator does.
    if (!StartupForm->isVisible())
        click(Form_KyrMain, "SPB_StartupSp");
    click(StartupForm, "BtnLogin");
}

// True when three things held: the exit message appeared and took the click, the main window was
// closed and the beam was off. The last two are read before EndRun, and warned is set by the
// dialog handler.
bool OperatorDay::exitWithBeamOff()
{
    if (StartupForm->LoggedIn)
        logout();
    bool warned = false;
    userinput::OnModal([&warned](QWidget* w) {
        if (w->objectName() != QLatin1String("FormExitMessage"))
            return false;
        warned = true;
        return userinput::Click(userinput::Get(w, QStringLiteral("ButtonBeamOff")));
    });
    click(StartupForm, "BtnExit");
    userinput::ClearModal();
    const bool closed = Form_KyrMain && !Form_KyrMain->isVisible();
    const bool beamOff = StartupForm && !StartupForm->ActiveIonCtrlX1->BeamON();
    EndRun();
    return warned && closed && beamOff;
}

void OperatorDay::powerOnAndStartBothBeams()
{
    TStartupForm& start = *StartupForm;
    click(&start, "BtnPowerOn");
    WaitWithMessages(500);
    click(&start, "KyrBtnBeamOn");
    // The ion beam comes up in some seconds.
    ASSERT_TRUE(waitUntil([&] { return start.ActiveIonCtrlX1->BeamON(); }, 60000, 500));
    // SEM Start is offered once the start-up screen's monitor has seen the supplies up.
    ASSERT_TRUE(waitUntil([&] { return start.KyrBtn_SEMStart->isVisible() && start.KyrBtn_SEMStart->isEnabled(); },
        30000, 500));
    click(&start, "KyrBtn_SEMStart");
    ASSERT_TRUE(WaitSemAccelerationDone());
    WaitWithMessages(2000);
}

// An ASSERT returns from this function alone: the calling step goes on after a failed click, with
// the failure recorded.
void OperatorDay::click(QWidget* top, const char* name)
{
    QWidget* w = userinput::Get(top, QLatin1String(name));
    ASSERT_NE(w, nullptr) << name;
    ASSERT_TRUE(userinput::Click(w)) << name;
}

void OperatorDay::liveImagesOnBothScreens()
{
    click(Form_KyrMain, "SPB_Image");
    click(Form_KyrMainSub, "SPB_Image");
    ProcessMessages();
    // The side panel's first showing reads the detector channels back and
    // writes them again: the pictures keep the instrument's plain signal.
    for (int beam : { 0, 1 }) {
        const auto [contrast, brightness] = SimInstrument::instance().imageSignal(beam);
        EXPECT_NEAR(contrast, kContrast, 0.5) << beam;
        EXPECT_NEAR(brightness, kBrightness, 0.5) << beam;
    }
    // The left strip images with the ion beam, the right one with the
    // electron beam: each strip's beam button, then its Scan.
    for (int screen : { 0, 1 }) {
        TScreenTools& tools = strip(screen);
        TKyrBtn* beam = screen == 0 ? tools.KyrBtn_FIB : tools.KyrBtn_EB;
        if (!beam->Down())
            ASSERT_TRUE(userinput::Click(beam)) << screen;
        startLive(screen);
    }
    WaitWithMessages(200);
}

void OperatorDay::startLive(int screen)
{
    TScreenTools& tools = strip(screen);
    // The Eye button toggles, so a click on a live screen would stop it; stopLive has the mirrored
    // check.
    if (tools.SPB_Eye->Down())
        return;
    ASSERT_TRUE(userinput::Click(tools.SPB_Eye)) << screen;
}

void OperatorDay::stopLive(int screen)
{
    TScreenTools& tools = strip(screen);
    if (!tools.SPB_Eye->Down())
        return;
    ASSERT_TRUE(userinput::Click(tools.SPB_Eye)) << screen;
    WaitWithMessages(100);
}

void OperatorDay::zoom(int screen, bool in, int times)
{
    QWidget* button = screen == 0 ? static_cast<QWidget*>(in ? Form_KyrMainSub->SPB_MagUp : Form_KyrMainSub->SPB_Magdown)
                                  : static_cast<QWidget*>(in ? Form_KyrMain->SPB_MagUp : Form_KyrMain->SPB_Magdown);
    for (int i = 0; i < times; ++i)
        ASSERT_TRUE(userinput::Click(button)) << screen;
}

// Waits for the button to come up as the sign that the focus run is over, then returns the search
// step from the parameters for that screen's beam, which are chosen by whether it is the electron
// beam.
double OperatorDay::autoFocus(int screen)
{
    TScreenTools& tools = strip(screen);
    EXPECT_TRUE(userinput::Click(tools.SPB_AF)) << screen;
    EXPECT_TRUE(waitUntil([&] { return !tools.SPB_AF->Down(); }, 120000)) << "auto focus did not end";
    return AutoFocusParamsFor(ScreenManager->GetBeamKind(screen) == beamkind::Eb).SearchStep;
}

// The sign is written even for a positive move because it is what makes the address relative:
// -2500 um becomes -2.500 and 40 um becomes +0.040. Three decimals of a millimetre give steps of 1
// um.
void OperatorDay::moveStageX(double um)
{
    TFormStageControl& stage = *FormStageControl;
    // "Stage Controller (F5)".
    userinput::Key(Form_KyrMain, Qt::Key_F5);
    ASSERT_TRUE(stage.isVisible());
    // A relative address: signed, in millimetres.
    userinput::Retype(stage.CbBox_Xaddr,
        QStringLiteral("%1%2").arg(um < 0 ? '-' : '+').arg(std::fabs(um) / 1000.0, 0, 'f', 3));
    ASSERT_TRUE(userinput::Click(stage.Btn_StageGo));
    EXPECT_TRUE(waitUntil([&] { return !stage.Btn_StageGo->Down(); }, 60000)) << "the stage move did not end";
}

void OperatorDay::shot(const QString& name, std::initializer_list<QWidget*> others)
{
    const QString dir = qEnvironmentVariable("KYR_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    ProcessMessages();
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
    // On a display (the screenshot script's virtual screen, no window
    // manager) the picture is the whole screen as the operator sees it: each
    // window where the program put it, the one in front over the others.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QGuiApplication::sync();
        ProcessMessages();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QPixmap whole = screen->grabWindow(0);
            if (!whole.isNull()) {
                EXPECT_TRUE(whole.save(file)) << name.toStdString();
                return;
            }
        }
    }
    // Without one, the side panel, both screens' windows and the main window
    // as they stand, then any others named, side by side.
    std::vector<QWidget*> windows { Form_KyrMainSub, strip(0).AppForm, strip(1).AppForm, Form_KyrMain };
    windows.insert(windows.end(), others.begin(), others.end());
    std::vector<QWidget*> taken;
    std::vector<QPixmap> grabs;
    QSize size(0, 0);
    for (QWidget* w : windows) {
        // A null or hidden window is passed over, and so is one already taken: a window may also
        // be named in others.
        if (!w || !w->isVisible() || std::find(taken.begin(), taken.end(), w) != taken.end())
            continue;
        taken.push_back(w);
        grabs.push_back(w->grab());
        // The page is as wide as the pictures together and as high as the tallest: 300 by 1024 and
        // 1000 by 800 give 1300 by 1024.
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
    EXPECT_TRUE(page.save(file)) << name.toStdString();
}

void OperatorDay::saveFromStrip(int screen, const QString& title)
{
    userinput::OnModal([title](QWidget* w) {
        if (!qobject_cast<TFormSaveImage*>(w))
            return false;
        userinput::Retype(userinput::Get(w, QStringLiteral("EditTitle")), title);
        userinput::Click(userinput::Get(w, QStringLiteral("OKBtn")));
        return true;
    });
    ASSERT_TRUE(userinput::Click(fileSaveButton(screen))) << screen;
    // With one monitor the index window shows, with more the extra view does; both must aim at the
    // screen whose button was clicked.
    if (MonitorCount() < 2) {
        EXPECT_TRUE(FormImageIndex->isVisible());
        EXPECT_EQ(FormImageIndex->TargetScreen, screen);
        EXPECT_TRUE(userinput::Click(FormImageIndex->BtnSave));
    } else {
        EXPECT_TRUE(FormImageIndexExtraView->isVisible());
        EXPECT_EQ(FormImageIndexExtraView->TargetScreen(), screen);
        EXPECT_TRUE(userinput::Click(FormImageIndexExtraView->BtnSave));
    }
    userinput::ClearModal();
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
    TAxScanForm* c = strip(screen).AppScanControl;
    EXPECT_NE(c, nullptr) << "no scan control on screen " << screen;
    return *c;
}

// The grey copy is local and the first Mat only points into its pixels, so clone() is what keeps
// the result valid. The row length comes from bytesPerLine because QImage pads rows to 4 bytes:
// 1001 pixels take 1004.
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
    // At a count of 7 this waits for 9: frame 8 may have begun before the call, frame 9 begins
    // after it.
    const int want = c.FrameCount() + 2;
    EXPECT_TRUE(waitUntil([&] { return c.FrameCount() >= want; }, 20000)) << "no new frame on screen " << screen;
    return shownFrame(screen);
}

// Both targets are taken before the one wait, so the two frames come from the same stretch of time
// and the second screen is not waited for separately.
std::array<cv::Mat, 2> OperatorDay::freshFrames()
{
    TAxScanForm& c0 = scanControl(0);
    TAxScanForm& c1 = scanControl(1);
    const int want0 = c0.FrameCount() + 2;
    const int want1 = c1.FrameCount() + 2;
    EXPECT_TRUE(waitUntil([&] { return c0.FrameCount() >= want0 && c1.FrameCount() >= want1; }, 20000))
        << "no new frames on both screens";
    return { shownFrame(0), shownFrame(1) };
}

// Time is counted in slices, not read from a clock. With a limit of 60000 and a slice of 500 the
// loop checks up to 121 times, from 0 to 60000, and the last line checks once more after the final
// wait. The slice must be above 0, or the count would not advance.
bool OperatorDay::waitUntil(const std::function<bool()>& condition, int64_t limitMs, int64_t sliceMs)
{
    for (int64_t waited = 0; waited <= limitMs; waited += sliceMs) {
        if (condition())
            return true;
        WaitWithMessages(sliceMs);
    }
    return condition();
}

// Lets 60000 ms of messages pass so that a move can finish, then reads axes 0 and 1 from the
// simulator and not from the program's display.
std::array<double, 2> OperatorDay::stageAtRest()
{
    WaitWithMessages(60000);
    SimInstrument& sim = SimInstrument::instance();
    return { sim.stageAxis(0).position / 1000.0, sim.stageAxis(1).position / 1000.0 };
}

// False means the window is not a file dialog, so a modal handler can pass it on; once it is one,
// the answer is true whichever way the name went in.
bool OperatorDay::typeFileName(QWidget* dialog, const QString& path)
{
    auto* files = qobject_cast<QFileDialog*>(dialog);
    if (!files)
        return false;
    QLineEdit* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name || !name->isVisible()) {
        // A dialog without its own widgets (a platform dialog) takes the
        // choice as the platform's would give it.
        files->selectFile(path);
        EndModal(files, mrOk);
        return true;
    }
    // The path typed, then the dialog's Open button: Return could go to the
    // name box's completion list instead.
    userinput::Retype(name, path);
    auto* buttons = files->findChild<QDialogButtonBox*>();
    QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (open && open->isEnabled())
        userinput::Click(open);
    if (files->isVisible()) {
        // A platform whose file list is still being filled leaves Open
        // waiting: the choice goes in as the list would give it.
        files->selectFile(path);
        // accept() is protected in QFileDialog and public in QDialog, hence the cast; the call is
        // virtual and still reaches QFileDialog's own version.
        static_cast<QDialog*>(files)->accept();
    }
    return true;
}

void OperatorDay::newRecipeInWizard(const QString& name)
{
    userinput::OnModal([](QWidget* w) {
        if (w != FormBranchOperation)
            return false;
        userinput::Click(userinput::Get(w, QStringLiteral("RadioButtonRecipe")));
        userinput::Click(userinput::Get(w, QStringLiteral("BtnOK")));
        return true;
    });
    click(FormAutoProc, "KyrBtnNewRecipe");
    userinput::ClearModal();
    ASSERT_TRUE(FormProcPlanning && FormProcPlanning->isVisible());
    ASSERT_TRUE(userinput::Retype(FormProcPlanning->DBEditRecipeName, name));
}

void OperatorDay::wizardNext()
{
    TFormProcPlanning& plan = *FormProcPlanning;
    const int page = plan.PageControlPlanning->indexOf(plan.PageControlPlanning->ActivePage());
    // Page indexes start at 0 and the buttons at 1: on index 2 it clicks KyrBtnNext3. The
    // temporary byte array lives until click returns.
    click(&plan, QStringLiteral("KyrBtnNext%1").arg(page + 1).toLatin1().constData());
}

void OperatorDay::registerProcDataInWizard()
{
    TFormProcPlanning& plan = *FormProcPlanning;
    Table& procData = *FactoryForm->TableProcData;
    const int recordsBefore = procData.Active() ? procData.RecordCount() : 0;
    userinput::OnModal([](QWidget* w) {
        if (w != FormImgTemplate)
            return false;
        userinput::Click(userinput::Get(w, QStringLiteral("Btn_Regist")));
        return true;
    });
    click(&plan, "KyrBtnNewProcData");
    userinput::ClearModal();
    ASSERT_TRUE(procData.Active());
    ASSERT_EQ(procData.RecordCount(), recordsBefore + 1) << testenv::dialogs().texts().join('|').toStdString();
    ASSERT_LE(procData.RecordCount(), 8) << "the new record's panel is on the first page of panels";
    // The new record's panel is the last one in use: with 3 records it is ImageProc[2].
    ASSERT_TRUE(userinput::Click(plan.ImageProc[procData.RecordCount() - 1]));
}
