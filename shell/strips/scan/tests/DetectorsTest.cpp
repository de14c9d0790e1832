// The detector buttons of screen 1: beam kinds of both screens, the camera's
// refusals, the mirroring on the side panel and the busy label.
#include "columns/ar/ArAdjForm.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Dialogs.h"
#include "screens/ImageInfo.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

// Presses screen 1's detector buttons and checks what follows in the screen manager's beam
// records, the buttons of the same name on the side panel, the image information and the message
// boxes. SetUp starts both screens on the ion beam and hands the process view the fixture's own
// start button, so a test feigns running processing by putting that button down. The tests then
// set the beam buttons or the argon window as needed, press a detector, and read the result back.
class DetectorsTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        for (int s : { 0, 1 })
            sm().RecordOf(s)->BeamKind = beamkind::Fib;
        // The side panel's twins, found by name.
        for (const char* name : { "BtnDetecElec", "BtnDetecIon" }) {
            // The panel is the parent, which lets twin() find the button by its object name;
            // sharing group 1 makes the pair exclusive, as on the main strip.
            auto* b = new TKyrBtn(Form_KyrMainSub);
            b->setObjectName(QLatin1String(name));
            b->setGroupIndex(1);
        }
        ProcessViewAccess access;
        // The lambda holds this fixture's address, so the access must not outlive the test;
        // TearDown replaces it with an empty one.
        access.StartButton = [this] { return &start; };
        SetProcessViewAccess(access);
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // Taken back first, while the start button still exists: anything asking for it during the
        // rest of the teardown gets no pointer into a dying fixture.
        SetProcessViewAccess({});
        delete FormArAdj;
        FormArAdj = nullptr;
        ScreenManagerTest::TearDown();
    }
    // Down is set before Click so that the handler reads the pressed state, as it would after an
    // operator's click.
    static void press(TSpeedButton* b)
    {
        b->setDown(true);
        b->Click();
    }
    static TSpeedButton* twin(const char* name) { return Form_KyrMainSub->findChild<TSpeedButton*>(QLatin1String(name)); }

    TSpeedButton start;
};

TEST_F(DetectorsTest, TheButtonsSitInTheDetectorGroupWithTheirCaptions)
{
    EXPECT_EQ(Form_KyrMain->KyrGroupBoxDetector->title(), QStringLiteral("Detector"));
    EXPECT_EQ(Form_KyrMain->BtnDetecElec->Caption(), QStringLiteral("SE"));
    EXPECT_EQ(Form_KyrMain->BtnDetecIon->toolTip(), QStringLiteral("Ion"));
    EXPECT_EQ(Form_KyrMain->BtnDetecCam->Caption(), QStringLiteral("OM"));
    EXPECT_TRUE(Form_KyrMain->BtnDetecElec->Down());
    press(Form_KyrMain->BtnDetecIon);
    EXPECT_FALSE(Form_KyrMain->BtnDetecElec->Down());
}

TEST_F(DetectorsTest, IonAndElectronSetBothScreensBeamsAndMirrorOnTheSidePanel)
{
    // The beam buttons of each strip decide the outcome, not the detector: both records start at
    // Fib, and the same Ion press must give Eb on screen 1 and Fib on screen 0.
    Form_KyrMain->KyrBtn_EB->setDown(true);
    Form_KyrMainSub->KyrBtn_FIB->setDown(true); // screen 0 on the ion beam
    press(Form_KyrMain->BtnDetecIon);
    EXPECT_EQ(sm().GetBeamKind(1), beamkind::Eb);
    EXPECT_EQ(sm().GetBeamKind(0), beamkind::Fib);
    EXPECT_TRUE(twin("BtnDetecIon")->Down());
    ASSERT_NE(Form_KyrMain->ProcessingLabel, nullptr);
    EXPECT_FALSE(Form_KyrMain->ProcessingLabel->isVisibleTo(Form_KyrMain->KyrGroupBoxDetector));
    EXPECT_TRUE(Form_KyrMain->KyrGroupBoxDetector->isEnabled());

    // Hidden by hand first, so that finding the switches shown afterwards proves the electron
    // press brought them back.
    Form_KyrMain->CkBox_Optics->setVisible(false);
    press(Form_KyrMain->BtnDetecElec);
    EXPECT_TRUE(twin("BtnDetecElec")->Down());
    // The switches lie on the Status page, which need not be the page shown.
    EXPECT_TRUE(Form_KyrMain->CkBox_Optics->isVisibleTo(Form_KyrMain->GpBox_DispInfo))
        << "the electron detector shows the switches";
}

TEST_F(DetectorsTest, TheDetectorInScreenOnesImageInformationFollowsOnlyTheLiveImage)
{
    TImageInfo info;
    // Neither detector writes 7 (ions give 0, electrons 1), so an untouched value can be told from
    // a rewritten one.
    info.DetectSrc = 7;
    Form_KyrMain->AppImageInfo = &info;
    Form_KyrMain->SPB_Eye->setDown(false);
    press(Form_KyrMain->BtnDetecIon);
    EXPECT_EQ(info.DetectSrc, 7) << "no live image: the information keeps the picture's detector";

    Form_KyrMain->SPB_Eye->setDown(true);
    press(Form_KyrMain->BtnDetecIon);
    EXPECT_EQ(info.DetectSrc, 0) << "secondary ions";
    press(Form_KyrMain->BtnDetecElec);
    EXPECT_EQ(info.DetectSrc, 1) << "secondary electrons";
    // The information is a local of this test; the window must let go of it before it leaves
    // scope.
    Form_KyrMain->AppImageInfo = nullptr;
}

TEST_F(DetectorsTest, TheImageInformationReadsADetectorButtonMadeAgainUnderItsName)
{
    TImageInfo info;
    Form_KyrMain->AppImageInfo = &info;
    press(Form_KyrMain->BtnDetecIon);
    Form_KyrMain->UpdateImageInfo();
    EXPECT_EQ(info.DetectSrc, 0);

    // The information keeps the buttons it found: one gone must not be read.
    const int group = Form_KyrMain->BtnDetecIon->GroupIndex();
    // The group index was read just above because the button cannot be asked once deleted, and the
    // field is nulled at once so that the next update meets no dangling pointer.
    delete Form_KyrMain->BtnDetecIon;
    Form_KyrMain->BtnDetecIon = nullptr;
    Form_KyrMain->UpdateImageInfo();
    // 1 is also what the electron detector gives, so the value changes from 0 to 1 here although
    // no button was pressed.
    EXPECT_EQ(info.DetectSrc, 1) << "no detector button down";

    auto* again = new TKyrBtn(Form_KyrMain->KyrGroupBoxDetector);
    again->setObjectName(QStringLiteral("BtnDetecIon"));
    again->setGroupIndex(group);
    again->setDown(true);
    Form_KyrMain->BtnDetecIon = again;
    Form_KyrMain->UpdateImageInfo();
    EXPECT_EQ(info.DetectSrc, 0) << "the button made again is the one read";
    Form_KyrMain->AppImageInfo = nullptr;
}

TEST_F(DetectorsTest, TheCameraIsRefusedWhileProcessingRuns)
{
    // A speed button in group 0 does not stay down; the lone start button needs a group of its own
    // before setDown(true) holds.
    start.setGroupIndex(1);
    start.setAllowAllUp(true);
    start.setDown(true);
    press(Form_KyrMain->BtnDetecCam);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList({ "Processing..., cannot change OM mode." }));
    EXPECT_EQ(sm().GetBeamKind(1), beamkind::Fib);
    EXPECT_EQ(sm().GetBeamKind(0), beamkind::Fib);
}

TEST_F(DetectorsTest, TheCameraPutsBothScreensOnItAndASecondPressDoesNothingAtAll)
{
    press(Form_KyrMain->BtnDetecCam);
    EXPECT_EQ(sm().GetBeamKind(1), beamkind::Om);
    EXPECT_EQ(sm().GetBeamKind(0), beamkind::Om);
    ASSERT_NE(Form_KyrMainSub->BtnDetecCam, nullptr);
    EXPECT_TRUE(Form_KyrMainSub->BtnDetecCam->Down());
    EXPECT_FALSE(Form_KyrMain->CkBox_Optics->isVisibleTo(Form_KyrMain->GpBox_DispInfo)) << "the camera hides the switches";

    // The mirror is put up and processing feigned, so a second press that got past the early exit
    // would show itself by one or the other.
    Form_KyrMainSub->BtnDetecCam->setDown(false);
    start.setGroupIndex(1);
    start.setAllowAllUp(true);
    start.setDown(true);
    press(Form_KyrMain->BtnDetecCam);
    EXPECT_FALSE(Form_KyrMainSub->BtnDetecCam->Down()) << "not even the mirror";
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << "not even the processing warning";
}

TEST_F(DetectorsTest, LeavingTheCameraInArgonModeGivesTheArgonBeam)
{
    FormArAdj = new TFormArAdj();
    press(Form_KyrMain->BtnDetecCam);
    ASSERT_EQ(sm().GetBeamKind(1), beamkind::Om);
    // Both the argon mode and the electron button are down here; the last expectation shows that
    // the argon mode wins when the camera is left.
    FormArAdj->KyrBtn_ArMode->setDown(true);
    Form_KyrMain->KyrBtn_EB->setDown(true);
    // The electron detector lets the camera up and puts screen 1 on the
    // electron beam; the camera's handler then brings it back to the beam.
    press(Form_KyrMain->BtnDetecElec);
    ASSERT_FALSE(Form_KyrMain->BtnDetecCam->Down());
    ASSERT_EQ(sm().GetBeamKind(1), beamkind::Eb);
    // Called directly with the camera button already up, which is the state in which the handler
    // treats the call as leaving the camera.
    Form_KyrMain->BtnDetecCamClick(Form_KyrMain->BtnDetecCam);
    EXPECT_EQ(sm().GetBeamKind(1), beamkind::Ar);
}

TEST_F(DetectorsTest, AMousePressRecordsWhetherTheButtonWasAlreadyDown)
{
    // Tag becomes 1 for a button that is down at the mouse press and 0 for one that is up; the
    // electron detector starts down, the ion one up.
    Form_KyrMain->BtnDetecMouseDown(Form_KyrMain->BtnDetecElec);
    EXPECT_EQ(Form_KyrMain->BtnDetecElec->Tag(), 1);
    Form_KyrMain->BtnDetecMouseDown(Form_KyrMain->BtnDetecIon);
    EXPECT_EQ(Form_KyrMain->BtnDetecIon->Tag(), 0);
}
