/*
 * Exercises the side panel's handlers for beam, detector, camera and ASEM condition buttons by
 * calling them directly and checking what they leave behind. The fixture ties screen 0 to a plain
 * host widget and an axis scan control of its own, so a test can count scan starts and read the
 * beam kind from the screen record. A test sets a button's down state first and then calls its
 * click handler, because the handlers work from that state. Refusals are read from the dialogs the
 * test environment collects. Global forms and options set up here are shared by the handlers, so
 * they are undone after the test.
 */
#include <memory>

#include <QLineEdit>
#include <QWidget>

#include "columns/asem/ZSemAdjForm.h"
#include "columns/asem/ZSemAlignAdjustDlg.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/ProcessView.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/PageControl.h"
#include "screens/ImageInfo.h"
#include "screens/ScanOperation.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/semcond/SemButtons.h"
#include "screens/view/ImageMainForm.h"
#include "shell/strips/BeamSwitch.h"

namespace
{
// A missing button fails the test with its name but does not end it, because EXPECT_NE is not
// fatal. The null pointer is still returned to the caller.
TSpeedButton* button(QWidget* w, const char* name)
{
    TSpeedButton* b = beamswitch::FindButton(w, name);
    EXPECT_NE(b, nullptr) << name;
    return b;
}
} // namespace

class SubBeamConditionsTest : public ScreenManagerTest
{
protected:
    // The base set-up has to come first, since the lines after it dereference both strip windows
    // and the screen manager. Screen 0 starts on the ion beam, so pressing the electron button is
    // a real change of beam.
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        // The settings are read, changed in one field and written back whole, so the other
        // settings keep their values.
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        Form_KyrMainSub->StartupFinished = true;
        Form_KyrMain->StartupFinished = true;
        host0.setGeometry(300, 0, 1000, 1000);
        scan0.resize(1000, 1000);
        panel().AppForm = &host0;
        panel().AppScanControl = &scan0;
        panel().AppIndex = 3;
        // The record points at the same host and scan control as the panel, so a lookup by screen
        // number and one through the panel reach the same image.
        TScreenCtrl* r = sm().RecordOf(0);
        r->ImageForm = &host0;
        r->ScanCtrl = &scan0;
        r->BeamKind = beamkind::Fib;
        // An applied condition must be present for the SEM group to be updated. The test of a
        // running change replaces it with kNoCondition.
        sm().GetEbScanCtrl()->AppliedSemIndex = 10;
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // Some tests install an access whose lambda refers to a button on their own stack. That
        // button is gone by now, so the access is dropped before anything else runs.
        SetProcessViewAccess({});
        scan0.StopScanning();
        // host0 and scan0 die with the fixture, so the record must let go of them before the base
        // tear-down and their destruction.
        sm().RecordOf(0)->ScanCtrl = nullptr;
        sm().RecordOf(0)->ImageForm = nullptr;
        // Tests without the ASEM column leave this null, and deleting null does nothing.
        delete FormZSemAdj;
        FormZSemAdj = nullptr;
        // KyrOption is a plain pointer into option_, so it is cleared before its owner frees the
        // object.
        KyrOption = nullptr;
        option_.reset();
        ScreenManagerTest::TearDown();
    }
    static TForm_KyrMainSub& panel() { return *Form_KyrMainSub; }
    // A failed ASSERT leaves this helper but not the test that called it, so the test goes on with
    // no live image.
    void goLive()
    {
        panel().SPB_Eye->setDown(true);
        panel().SPB_EyeClick(panel().SPB_Eye);
        ASSERT_TRUE(scan0.IsScanning());
    }
    // Both beam buttons share one click handler, and the sender tells it which one was pressed.
    void pressEb()
    {
        panel().KyrBtn_EB->setDown(true);
        panel().KyrBtn_FIBEBClick(panel().KyrBtn_EB);
    }
    // Switches the ASEM option on and builds the adjustment form with its data. FormCreate is
    // called by hand after construction. The fixture owns the option through option_, while the
    // form is freed in TearDown.
    void useASem()
    {
        option_ = std::make_unique<TOption>(home);
        KyrOption = option_.get();
        KyrOption->SetOption(QStringLiteral("ASEM"), true);
        FormZSemAdj = new TFormZSemAdj();
        FormZSemAdj->FormCreate(FormZSemAdj);
    }

    QWidget host0;
    TAxScanForm scan0;
    std::unique_ptr<TOption> option_;
};

TEST_F(SubBeamConditionsTest, TheElectronButtonStopsTheLiveImageSwitchesScreen0AndStartsItAgain)
{
    // The 48 entries give indices 0 to 47, so the box can select the magnification index of the
    // new beam. In an empty box the comparison at the end would mean nothing.
    QStringList fields;
    for (int i = 0; i < 48; ++i)
        fields << QString::number(i);
    panel().CbBox_Mag->setItems(fields);
    goLive();
    // Counted after the live image has begun, so one more start can come only from the beam
    // switch.
    const int starts = scan0.StartCalls;
    pressEb();
    EXPECT_EQ(sm().GetBeamKind(0), beamkind::Eb);
    EXPECT_TRUE(panel().LastBeamIsEB);
    EXPECT_EQ(scan0.StartCalls, starts + 1);
    EXPECT_TRUE(scan0.IsScanning());
    EXPECT_TRUE(panel().SPB_Eye->Down());
    EXPECT_EQ(panel().CbBox_Mag->ItemIndex(), sm().GetMagIndex(0));
}

TEST_F(SubBeamConditionsTest, ABeamSwitchDuringTheLiveImageRestartsScreen0OnTheNewBeamOnEveryMonitorLayout)
{
    // One wide monitor holds both strips and their windows side by side, all
    // of them on monitor 0: the switch still stops, switches and restarts the
    // side panel's own screen, never the main window's.
    struct Layout {
        const char* name;
        QList<QRect> monitors;
    };
    for (const Layout& layout :
        { Layout { "two monitors", twoMonitors() }, Layout { "one wide monitor", { QRect(0, 0, 2560, 1440) } } }) {
        SCOPED_TRACE(layout.name);
        // The lambda keeps its own copy of the monitor list, so the provider does not depend on
        // the loop's layout object.
        SetMonitorProvider([m = layout.monitors] { return m; });
        goLive();
        // Electron comes first because each layout begins on the ion beam: SetUp chose it for the
        // first layout, and the last pass here returns to it for the second.
        for (bool electron : { true, false }) {
            SCOPED_TRACE(electron ? "to SEM" : "to FIB");
            const int starts = scan0.StartCalls;
            TKyrBtn* beam = electron ? panel().KyrBtn_EB : panel().KyrBtn_FIB;
            beam->setDown(true);
            panel().KyrBtn_FIBEBClick(beam);
            EXPECT_EQ(sm().GetBeamKind(0), electron ? beamkind::Eb : beamkind::Fib);
            EXPECT_EQ(scan0.StartCalls, starts + 1);
            EXPECT_TRUE(scan0.IsScanning());
            // The electron beam's board is 1, the ion beam's 0.
            EXPECT_EQ(scan0.ActiveBoardId(), electron ? 1 : 0);
            EXPECT_TRUE(panel().SPB_Eye->Down());
            EXPECT_FALSE(Form_KyrMain->SPB_Eye->Down());
        }
        // Releasing the eye and running its handler ends the live image, so the next layout's
        // goLive begins from a stopped one.
        panel().SPB_Eye->setDown(false);
        panel().SPB_EyeClick(panel().SPB_Eye);
    }
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
}

TEST_F(SubBeamConditionsTest, WhileTheProcessViewProcessesTheImageIsNeitherStoppedNorRestarted)
{
    TSpeedButton start;
    // In the VCL a speed button holds its down state only when it belongs to a group, hence the
    // non-zero group index. AllowAllUp lets it be released again as the group's single member.
    start.setGroupIndex(1);
    start.setAllowAllUp(true);
    start.setDown(true);
    ProcessViewAccess access;
    // A start button that is down is how the process view reports that it is processing.
    access.StartButton = [&start] { return &start; };
    SetProcessViewAccess(access);
    goLive();
    const int starts = scan0.StartCalls;
    pressEb();
    EXPECT_EQ(sm().GetBeamKind(0), beamkind::Eb);
    // The beam kind has changed while the start count and the eye button have not, so the switch
    // went through without touching the running image.
    EXPECT_EQ(scan0.StartCalls, starts);
    EXPECT_TRUE(panel().SPB_Eye->Down());
}

TEST_F(SubBeamConditionsTest, TheIonButtonMakesTheIonConditionsUsableAndShowsTheCurrentOne)
{
    // Going to the electron beam first makes the ion press a real switch. The group is then
    // disabled by hand, so finding it enabled proves the handler did it.
    pressEb();
    sm().GetFibScanCtrl()->CurrentIndex = 4;
    panel().GroupBoxBeamConditionForSIM->setEnabled(false);
    panel().KyrBtn_FIB->setDown(true);
    panel().KyrBtn_FIBEBClick(panel().KyrBtn_FIB);
    EXPECT_EQ(sm().GetBeamKind(0), beamkind::Fib);
    EXPECT_FALSE(panel().LastBeamIsEB);
    EXPECT_TRUE(IsVclEnabled(panel().GroupBoxBeamConditionForSIM));
    EXPECT_TRUE(button(&panel(), "SPB_ScanRough")->Down());
    EXPECT_FALSE(button(&panel(), "SPB_ScanView")->Down());
    EXPECT_TRUE(IsVclEnabled(button(&panel(), "KyrBtn_WideView")));
}

TEST_F(SubBeamConditionsTest, ASemManualControlsAreEnabledOnlyAtTheManualCondition)
{
    useASem();
    const char* manual[] = { "CkBox_ASemHiCurrent", "CbBox_ASEMApNo", "CbBox_ASEMAcc", "KyrBtn_ASEMAdj" };
    // Condition 12 must leave the four controls disabled and 15 must enable them. Each round
    // passes through the ion beam, so that the electron press is a fresh switch that reads the new
    // index.
    for (uint8_t current : { uint8_t(12), uint8_t(15) }) {
        SCOPED_TRACE(int(current));
        sm().GetEbScanCtrl()->CurrentIndex = current;
        panel().KyrBtn_FIB->setDown(true);
        panel().KyrBtn_FIBEBClick(panel().KyrBtn_FIB);
        pressEb();
        for (const char* name : manual)
            EXPECT_EQ(IsVclEnabled(panel().findChild<QWidget*>(QLatin1String(name))), current == 15) << name;
    }
}

TEST_F(SubBeamConditionsTest, ARunningSemChangeLeavesTheSemGroupAsItIs)
{
    // With no applied condition the SEM change counts as running, and the group disabled by hand
    // must stay disabled. The second press, with 11 applied, enables it although the electron beam
    // is already chosen.
    sm().GetEbScanCtrl()->AppliedSemIndex = kNoCondition;
    panel().GroupBoxBeamConditionForSEM->setEnabled(false);
    pressEb();
    EXPECT_FALSE(IsVclEnabled(panel().GroupBoxBeamConditionForSEM));
    sm().GetEbScanCtrl()->AppliedSemIndex = 11;
    pressEb();
    EXPECT_TRUE(IsVclEnabled(panel().GroupBoxBeamConditionForSEM));
    EXPECT_TRUE(IsVclEnabled(panel().KyrBtnSemHR));
}

TEST_F(SubBeamConditionsTest, TheAccelerationBoxAppliesConfirmedWholeVoltsInsideTheListRangeOnly)
{
    useASem();
    auto* acc = panel().findChild<TComboBox*>(QStringLiteral("CbBox_ASEMAcc"));
    ASSERT_NE(acc, nullptr);
    ASSERT_NE(acc->lineEdit(), nullptr);
    TZSEMData& data = *FormZSemAdj->ZSEMData;
    // The column data is in kilovolts while the box takes volts, so 15000 typed must arrive as
    // 15.0. Starting at 1.0 makes any early change visible.
    data.Acc = 1.0;
    // Typing alone does not reach the column.
    acc->lineEdit()->setText(QStringLiteral("15"));
    EXPECT_DOUBLE_EQ(data.Acc, 1.0);
    struct Case {
        const char* text;
        double kV;
        bool refused;
    };
    // The rows build on each other: a refused entry must keep the 0.5 left by the accepted 500.
    // 499 and 500 lie on either side of the lower limit, while 30000 is still accepted and 40000
    // is not. A unit letter or an empty text is refused too.
    const Case cases[] = { { "15000", 15.0, false }, { "500", 0.5, false }, { "15000V", 0.5, true },
        { "", 0.5, true }, { "40000", 0.5, true }, { "499", 0.5, true }, { "30000", 30.0, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testenv::dialogs().clear();
        acc->lineEdit()->setText(QLatin1String(c.text));
        // Setting the text from code does not emit editingFinished in Qt, so it is emitted here to
        // stand for the user's confirmation.
        emit acc->lineEdit()->editingFinished();
        EXPECT_DOUBLE_EQ(data.Acc, c.kV);
        EXPECT_EQ(testenv::dialogs().texts().contains(QStringLiteral("SEM ACC Input Error")), c.refused);
    }
    // A change of index from code does not emit activated either. The last typed value was 30.0,
    // so reading 15.0 shows that choosing from the list reaches the column as well.
    acc->setCurrentIndex(7);
    emit acc->activated(7);
    EXPECT_DOUBLE_EQ(data.Acc, 15.0);
}

// The stored return condition goes from 0 to 3 and then stays at 3. Storing the Wide View
// condition itself would make the return lead back to Wide View.
TEST_F(SubBeamConditionsTest, WideViewReturnsToTheConditionBeforeIt)
{
    TScanCtrl& fib = *sm().GetFibScanCtrl();
    TSpeedButton* wide = button(&panel(), "KyrBtn_WideView");
    // Released before it was ever pressed: "View".
    panel().KyrBtn_WideViewClick(wide);
    EXPECT_EQ(panel().WideViewReturnCondition, 0);
    fib.CurrentIndex = 3;
    wide->setDown(true);
    panel().KyrBtn_WideViewClick(wide);
    EXPECT_EQ(panel().WideViewReturnCondition, 3);
    // Pressed again while Wide View is current keeps the earlier return condition.
    fib.CurrentIndex = beamswitch::kWideViewCondition;
    panel().KyrBtn_WideViewClick(wide);
    EXPECT_EQ(panel().WideViewReturnCondition, 3);
}

TEST_F(SubBeamConditionsTest, TheCameraIsRefusedWhileProcessingAndDoesNothingWhenAlreadyShown)
{
    TSpeedButton start;
    start.setGroupIndex(1);
    start.setAllowAllUp(true);
    start.setDown(true);
    ProcessViewAccess access;
    access.StartButton = [&start] { return &start; };
    SetProcessViewAccess(access);
    panel().BtnDetecCam->setDown(true);
    panel().BtnDetecCamClick(panel().BtnDetecCam);
    EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("Processing..., cannot change OM mode.")));
    EXPECT_EQ(sm().GetBeamKind(0), beamkind::Fib);
    EXPECT_TRUE(panel().BtnDetecCam->Down());

    // Without an access no processing is reported, so the same button, still down, now moves both
    // screens to the camera.
    SetProcessViewAccess({});
    testenv::dialogs().clear();
    panel().BtnDetecCamClick(panel().BtnDetecCam);
    EXPECT_EQ(sm().GetBeamKind(0), beamkind::Om);
    EXPECT_EQ(sm().GetBeamKind(1), beamkind::Om);
    panel().BtnDetecCam->setDown(false);
    panel().BtnDetecCamClick(panel().BtnDetecCam);
    EXPECT_EQ(sm().GetBeamKind(0), beamkind::Om);
}

TEST_F(SubBeamConditionsTest, AnIonDetectorChangeWithTheCameraOffPutsBothScreensOnTheirBeamButtons)
{
    // Each screen takes its beam from its own window's buttons: the panel's electron button for
    // screen 0 and the main window's ion button for screen 1. Both records start on something
    // else, so both must change.
    panel().KyrBtn_EB->setDown(true);
    Form_KyrMain->KyrBtn_FIB->setDown(true);
    sm().RecordOf(1)->BeamKind = beamkind::Om;
    TSpeedButton* si = button(&panel(), "BtnDetecIon");
    si->setDown(true);
    panel().BtnDetecIonClick(si);
    EXPECT_EQ(sm().GetBeamKind(0), beamkind::Eb);
    EXPECT_EQ(sm().GetBeamKind(1), beamkind::Fib);
    // isVisibleTo asks whether the label would show if the panel did, so the panel need not be on
    // screen. The caption stays set after the label is hidden.
    EXPECT_FALSE(panel().ProcessingLabel->isVisibleTo(&panel()));
    EXPECT_EQ(panel().ProcessingLabel->Caption(), QStringLiteral(" Processing......."));
}

TEST_F(SubBeamConditionsTest, ADetectorChangeStopsTheLargeViewsCameraAndRefreshesTheLiveInformation)
{
    KyrSysInfo = new TKyrSysInfo();
    CreateForm(ViewForm);
    Form_KyrMain->ScanOperation = new TScanOperation();
    Form_KyrMain->ScanOperation->SetKyrCom(KyrCom);
    TAxScanForm* large = ViewForm->ScanControl();
    ASSERT_NE(large, nullptr);
    KyrCom->SetLight(true);
    large->StartCamera(480, 480, 480, 480);
    ASSERT_NE(large->IsScanning(), 0);
    TImageInfo info;
    // 7 serves as a marker: it must survive the first detector click and become 0 once screen 0 is
    // live.
    info.DetectSrc = 7;
    panel().AppImageInfo = &info;

    TSpeedButton* si = button(&panel(), "BtnDetecIon");
    button(&panel(), "BtnDetecElec")->setDown(false);
    si->setDown(true);
    panel().BtnDetecIonClick(si);
    EXPECT_EQ(large->IsScanning(), 0);
    EXPECT_FALSE(KyrCom->IsLightOn());
    EXPECT_EQ(info.DetectSrc, 7) << "no live image on screen 0: its information stays";

    goLive();
    panel().BtnDetecIonClick(si);
    EXPECT_EQ(info.DetectSrc, 0);

    // info is a local variable, so the panel must drop its pointer before the test ends. The
    // objects made above are not covered by TearDown and are released here.
    panel().AppImageInfo = nullptr;
    ViewForm->Free();
    ViewForm = nullptr;
    delete Form_KyrMain->ScanOperation;
    Form_KyrMain->ScanOperation = nullptr;
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
}

TEST_F(SubBeamConditionsTest, NoTwoShownControlsOfEitherStripOrTheirPagesOverlap)
{
    // The strips' tools are made by many parts of the windows and placed
    // afterwards; each must find a free place, not land on the title or on
    // another tool.
    TForm_KyrMain& main = *Form_KyrMain;
    // The title and the clock lie over "Stage Moving" on purpose, and the
    // beam's condition groups share one place, one shown at a time.
    QList<QWidget*> layered { panel().CoverPanel, main.CoverPanel, main.Panel_Type, main.Panel_Time };
    for (TScreenTools* tools : { static_cast<TScreenTools*>(&panel()), static_cast<TScreenTools*>(&main) })
        layered << tools->GroupBoxBeamConditionForSIM << tools->GroupBoxBeamConditionForSEM
                << tools->KyrGrBox_BeamCondASEM;
    const QList<QWidget*> parents { &panel(), panel().Sheet_ImageCtrl, panel().Panel_ImageCond, panel().Panel_ImageTool,
        &main, main.Sheet_ImageCtrl, main.Sheet_Status, main.Panel_ImageCond, main.Panel_ImageTool, main.Panel_AppSelect };
    for (QWidget* parent : parents) {
        ASSERT_NE(parent, nullptr);
        QList<QWidget*> shown;
        // isHidden reads the widget's own state, so tools on a page that is not in front are still
        // checked. Only direct children are taken, because geometry is relative to the parent.
        for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->isHidden() && !w->isWindow() && !layered.contains(w))
                shown << w;
        // Starting j after i compares each pair once. Tools that merely touch pass: one 10 wide at
        // x 0 ends at pixel 9, and its neighbour begins at 10.
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << parent->objectName().toStdString() << ": " << shown[i]->objectName().toStdString() << " "
                    << shown[j]->objectName().toStdString();
    }
    for (TScreenTools* tools : { static_cast<TScreenTools*>(&panel()), static_cast<TScreenTools*>(&main) }) {
        ASSERT_NE(tools->BtnDetecCam, nullptr);
        EXPECT_EQ(tools->BtnDetecCam->parentWidget()->objectName(), QStringLiteral("KyrGroupBoxDetector"));
    }
    EXPECT_EQ(main.SPB_Eye->parentWidget(), main.Panel_ImageTool);
    EXPECT_EQ(main.SPB_ReduceScan->parentWidget(), main.Sheet_ImageCtrl);
}

TEST_F(SubBeamConditionsTest, TheASemAdjButtonsOfBothStripsShowTheAlignmentDialog)
{
    useASem();
    ASSERT_NE(ZSEMAlignDlg, nullptr);
    for (const bool main : { false, true }) {
        SCOPED_TRACE(main ? "main window" : "side panel");
        // Hidden before each round, so the dialog's visibility comes from that round's button and
        // not from the one before.
        ZSEMAlignDlg->Hide();
        if (main)
            Form_KyrMain->KyrBtn_ASEMAdjClick(nullptr);
        else
            panel().KyrBtn_ASEMAdjClick(nullptr);
        EXPECT_TRUE(ZSEMAlignDlg->isVisible());
    }
    ZSEMAlignDlg->Close();
}
