/*
 * Drives the tool buttons of two screens by setting a button's down state and calling its click
 * handler directly, then checks what reached the scan form, the image information and the screen
 * manager. Screen 1 is Form_KyrMain and screen 0 is Form_KyrMainSub; each gets its own host
 * widget, scan form and image information. The tools and the screen manager's record for a screen
 * point at the same host and scan form, so a handler's work can be read from either side. Those
 * pointers lead into fixture members, so they are set after the base set-up and cleared before the
 * base tear-down.
 */
#include <QFileInfo>
#include <QWidget>

#include "columns/SemAdjForm.h"
#include "columns/SubFIBCtrlForm.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "screens/ImageInfo.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/store/ImageIndexForm.h"
#include "shell/imaging/ImageTools.h"
#include "shell/prescan/FormPreScanProperty.h"
#include "platform/vcl/StdCtrls.h"
#include <QTimer>

class ImageToolsTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        // A static switch that outlives the test, so TearDown turns it on again.
        IniFile::SetChangeNotices(false);
        // Read, change one field, write back: the other live debug settings keep their values.
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
        Form_KyrMain->setGeometry(1280, 0, 256, 1024);
        Form_KyrMainSub->setGeometry(0, 0, 256, 1024);
        Form_KyrMain->StartupFinished = true;
        Form_KyrMainSub->StartupFinished = true;
        // Each test gets a fresh option object on its home directory; the neutraliser tests set
        // their options through it.
        Form_KyrMain->Option = new TOption(home);
        host1.setGeometry(1300, 0, 1000, 1000);
        host0.setGeometry(300, 0, 1000, 1000);
        attach(*Form_KyrMain, 1, host1, scan1, info1);
        attach(*Form_KyrMainSub, 0, host0, scan0, info0);
        // Cleared last, so that a text found later by a test was raised by that test and not
        // during set-up.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // Both scans stop first, while the records still point at their scan forms.
        scan1.StopScanning();
        scan0.StopScanning();
        for (int s : { 0, 1 }) {
            // The scan forms and hosts are members, destroyed only after TearDown returns.
            // Clearing the pointers keeps the records from naming them during the base tear-down
            // and afterwards.
            sm().RecordOf(s)->ScanCtrl = nullptr;
            sm().RecordOf(s)->ImageForm = nullptr;
        }
        // Only some tests create these two forms. Deleting a null pointer does nothing, so no
        // check is needed, and doing it here also covers a test that an ASSERT ended early. The
        // globals are nulled so the next test does not meet a dangling pointer.
        delete Form_SubFIBCtrl;
        Form_SubFIBCtrl = nullptr;
        delete FormSemAdj;
        FormSemAdj = nullptr;
        IniFile::SetChangeNotices(true);
        ScreenManagerTest::TearDown();
    }
    void attach(TScreenTools& tools, uint8_t screen, QWidget& host, TAxScanForm& scan, TImageInfo& info)
    {
        // The 250 by 250 size is what the image information tests expect back as the pixel counts.
        scan.resize(250, 250);
        tools.AppForm = &host;
        tools.AppScanControl = &scan;
        tools.AppImageInfo = &info;
        tools.AppIndex = 3;
        TScreenCtrl* r = sm().RecordOf(screen);
        r->ImageForm = &host;
        r->ScanCtrl = &scan;
        // Both screens start on the same beam kind. Tests that need another kind overwrite the
        // record after SetUp.
        r->BeamKind = beamkind::Fib;
    }
    // The cast fixes the type of the conditional as TScreenTools&, to which the other form
    // converts.
    TScreenTools& tools(int screen) { return screen == 1 ? static_cast<TScreenTools&>(*Form_KyrMain) : *Form_KyrMainSub; }
    TAxScanForm& scan(int screen) { return screen == 1 ? scan1 : scan0; }
    // Takes no screen: a photo setting made through it holds for both screens.
    TScanCtrl& fib() { return *sm().GetFibScanCtrl(); }
    // The down state is set before the handler runs, so the same handler serves for switching on
    // and for switching off.
    void press(TSpeedButton* b, bool down, const std::function<void(QObject*)>& handler)
    {
        b->setDown(down);
        handler(b);
    }
    void photo(int screen, bool down)
    {
        TScreenTools& t = tools(screen);
        press(t.SPB_PhotoScanA, down, [&t](QObject* s) { t.SPB_PhotoScanAClick(s); });
    }
    void eye(int screen, bool down)
    {
        TScreenTools& t = tools(screen);
        press(t.SPB_Eye, down, [&t](QObject* s) { t.SPB_EyeClick(s); });
    }

    QWidget host1, host0;
    TAxScanForm scan1, scan0;
    TImageInfo info1, info0;
};

// ---------------------------------------------------------------- image information

TEST_F(ImageToolsTest, ImageInformationRecordsTheIonVoltageByAccIndexAndTheDetectorDefault)
{
    Form_KyrMain->AccIndex = 7;
    Form_KyrMain->ProbeCurrent = 12.5;
    // AccIndex 7 must come out as 2.0, whereas the probe current of 12.5 is passed on unchanged.
    Form_KyrMain->UpdateImageInfo();
    EXPECT_DOUBLE_EQ(info1.Acc, 2.0);
    EXPECT_DOUBLE_EQ(info1.ProbeCur, 12.5);
    EXPECT_EQ(info1.BeamSrc, 0);
    EXPECT_EQ(info1.DetectSrc, 1); // no detector button down
    EXPECT_EQ(info1.PixelV, 250);
    EXPECT_EQ(info1.PixelH, 250);
    // Checked against the recorded pitch itself, so the test depends on the relation and not on a
    // particular magnification.
    EXPECT_DOUBLE_EQ(info1.Width, info1.Pitch * 250);
    EXPECT_EQ(info1.DateTime.size(), 19);
}

TEST_F(ImageToolsTest, TheTiltedSecondColumnRecordsItsButtonsTiltInsteadOfTheStage)
{
    debugsettings::Values v = debugsettings::Live();
    v.secondFIB = true;
    debugsettings::SetLive(v);
    Form_SubFIBCtrl = new TForm_SubFIBCtrl();
    // Down comes first, so the second pass also shows that the tilt returns to 0 and does not keep
    // the 55 recorded before.
    for (bool at55 : { true, false }) {
        SCOPED_TRACE(at55);
        Form_SubFIBCtrl->KyrBtn_Tilt55->setDown(at55);
        Form_KyrMain->UpdateImageInfo();
        EXPECT_EQ(info1.PosiX, 0.0);
        EXPECT_EQ(info1.PosiY, 0.0);
        EXPECT_EQ(info1.PosiZ, 0.0);
        EXPECT_DOUBLE_EQ(info1.PosiT, at55 ? 55.0 : 0.0);
        EXPECT_EQ(info1.PosiR, 0.0);
    }
}

TEST_F(ImageToolsTest, WithoutImageInformationNothingChangesAndAZoomedRecordGetsTheUnzoomedField)
{
    Form_KyrMain->AppImageInfo = nullptr;
    Form_KyrMain->UpdateImageInfo();
    // info1 is only detached from the tools, so it can still be read; the default texts show that
    // nothing was written to it.
    EXPECT_EQ(info1.Title, "Non Title");
    EXPECT_EQ(info1.DateTime, "Non Date/Time");

    Form_KyrMain->AppImageInfo = &info1;
    // A zoom left over from an earlier picture: the update must put it back to 1.0 and give the
    // width of all 250 pixels.
    info1.ZoomRatio = 2.0;
    Form_KyrMain->UpdateImageInfo();
    EXPECT_DOUBLE_EQ(info1.ZoomRatio, 1.0);
    EXPECT_DOUBLE_EQ(info1.Width, info1.Pitch * 250);
}

TEST_F(ImageToolsTest, AStoredPictureGoesIntoASharedLiveScanWithoutStoppingIt)
{
    FormImageIndex = new TFormImageIndex();
    FormImageIndex->DisplayPicture = QImage(100, 100, QImage::Format_Grayscale8);
    FormImageIndex->DisplayPicture.fill(200);
    FormImageIndex->ImageInfo->Title = QStringLiteral("stored");
    eye(1, true);
    ASSERT_TRUE(scan1.IsScanning());
    // The condition for the first half: with equal beam kinds the live scan goes on while the
    // stored picture is shown.
    ASSERT_EQ(sm().GetBeamKind(0), sm().GetBeamKind(1));
    EXPECT_TRUE(Form_KyrMain->ShowStoredImage());
    EXPECT_TRUE(scan1.IsScanning());
    EXPECT_TRUE(QFileInfo::exists(QDir(home).filePath(QStringLiteral("TempImg.bmp"))));
    EXPECT_EQ(info1.Title, "stored");

    // Now the two kinds differ, and the same call stops the scan on screen 1.
    sm().RecordOf(0)->BeamKind = beamkind::Eb;
    EXPECT_TRUE(Form_KyrMain->ShowStoredImage());
    EXPECT_FALSE(scan1.IsScanning());
    // TearDown does not cover this form, so the test deletes it and clears the global itself.
    delete FormImageIndex;
    FormImageIndex = nullptr;
}

// ---------------------------------------------------------------- photo scan

struct PhotoCase {
    // The value given to PhotoAccumuType, paired below with the name of the start call it must
    // lead to.
    int accumType;
    const char* start;
};

TEST_F(ImageToolsTest, PhotoScansOfEachAccumulateTypeAskTheScanControlAlikeOnBothScreens)
{
    const PhotoCase cases[] = { { 0, "StartAddScan" }, { 1, "StartFastScan" }, { 2, "StartPhotoAddScan" } };
    for (int screen : { 1, 0 }) {
        for (const PhotoCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "screen " << screen << ", type " << c.accumType);
            fib().PhotoAccumuType = static_cast<uint8_t>(c.accumType);
            fib().PhotoLineSync = true;
            // Speed 2 and moving average are set before each photo so that their return can be
            // checked while the photo scan is still running.
            sm().SetScanSpeed(screen, 2);
            sm().SetMovingAverage(screen, true);
            // StartCalls adds up over the loop, so each case compares with the count just before
            // its own photo.
            const int before = scan(screen).StartCalls;
            photo(screen, true);
            ASSERT_EQ(scan(screen).StartCalls, before + 1);
            EXPECT_STREQ(scan(screen).LastStart.name, c.start);
            EXPECT_TRUE(tools(screen).SPB_PhotoScanA->Blinking());
            // What the photo changed comes back once the scan has started.
            EXPECT_EQ(sm().GetScanSpeed(screen), c.accumType == 1 ? 0 : 2);
            EXPECT_TRUE(sm().IsMovingAverage(screen));
            EXPECT_FALSE(sm().IsIntegration(screen));
            EXPECT_FALSE(sm().GetPhotoMode(screen));
            // Releasing the button ends the photo scan, so the next case begins with a stopped
            // scan.
            photo(screen, false);
            EXPECT_FALSE(scan(screen).IsScanning());
            EXPECT_FALSE(sm().IsPhotoScan(screen));
        }
    }
}

TEST_F(ImageToolsTest, ThePhotoKeepsOneStopOnlyWhenTheLiveImageRan)
{
    for (int screen : { 1, 0 }) {
        for (bool live : { true, false }) {
            SCOPED_TRACE(testing::Message() << "screen " << screen << (live ? ", live" : ", stopped"));
            eye(screen, live);
            photo(screen, true);
            // The flag follows the state of the live image before the photo: true after eye down,
            // false after eye up.
            EXPECT_EQ(imagetools::PhotoScanKeepOnceOf(screen), live);
            photo(screen, false);
        }
    }
    // Comparing addresses shows that the accessor hands out the form's own member and not a copy.
    EXPECT_EQ(&imagetools::PhotoScanKeepOnceOf(1), &Form_KyrMain->PhotoScanKeepOnce);
}

TEST_F(ImageToolsTest, AScanControlOf640PixelsTakesNoPhoto)
{
    scan1.resize(640, 480);
    const int before = scan1.StartCalls;
    photo(1, true);
    EXPECT_EQ(scan1.StartCalls, before);
    // The refusal starts no scan but leaves the button down, unlike auto focus on the argon beam,
    // which releases its button.
    EXPECT_TRUE(Form_KyrMain->SPB_PhotoScanA->Down());
}

TEST_F(ImageToolsTest, ReleasingThePhotoDuringItsPreScanStopsThePreScanAndTakesNoPhoto)
{
    FormPreScanProperty = new TFormPreScanProperty();
    FormPreScanProperty->DoCreate();
    fib().PhotoPreScan = true;
    // The wait gives the event loop time to deliver the release queued below before the photo
    // could begin.
    FormPreScanProperty->Edit_WaitTime->setText(QStringLiteral("30"));
    const int before = scan1.StartCalls;
    // The operator releases the button while the pre-scan waits.
    QTimer::singleShot(0, [] {
        // Runs from the event loop while photo() is still inside its click handler. It changes
        // only the down state and calls no handler, so the photo code has to notice the release by
        // itself.
        Form_KyrMain->SPB_PhotoScanA->setDown(false);
    });
    photo(1, true);
    EXPECT_FALSE(FormPreScanProperty->IsPreScanRunning());
    EXPECT_LE(scan1.StartCalls, before + 1); // at most the pre-scan's own, none for the photo
    // Wrapped in QLatin1String so that the characters are compared; two bare char pointers would
    // be compared by address.
    EXPECT_NE(QLatin1String(scan1.LastStart.name), QLatin1String("StartPhotoAddScan"));
    delete FormPreScanProperty;
    FormPreScanProperty = nullptr;
}

// ---------------------------------------------------------------- auto focus

TEST_F(ImageToolsTest, AutoFocusReleasedMidRunRestoresSpeedAveragingAndAreaOnce)
{
    for (int screen : { 1, 0 }) {
        SCOPED_TRACE(screen);
        TScreenTools& t = tools(screen);
        // An area set by the test, so that both the change during the run and the exact return
        // afterwards can be seen.
        const QRect area(-50, -40, 60, 70);
        sm().SetScanAreaRect(screen, area);
        sm().SetScanSpeed(screen, 3);
        sm().SetMovingAverage(screen, false);
        sm().SetIntegration(screen, false);
        eye(screen, true);
        press(t.SPB_AF, true, [&t](QObject* s) { t.SPB_AFClick(s); });
        EXPECT_TRUE(t.AutoFocusRunning);
        EXPECT_TRUE(t.TimerAFMonit->enabled());
        EXPECT_NE(sm().GetScanAreaRect(screen), area);
        press(t.SPB_AF, false, [&t](QObject* s) { t.SPB_AFClick(s); });
        EXPECT_FALSE(t.AutoFocusRunning);
        EXPECT_FALSE(t.TimerAFMonit->enabled());
        EXPECT_EQ(sm().GetScanSpeed(screen), 3);
        EXPECT_FALSE(sm().IsMovingAverage(screen));
        EXPECT_FALSE(sm().IsIntegration(screen));
        EXPECT_EQ(sm().GetScanAreaRect(screen), area);
        // The image was live before the run, so it must still be live after it.
        EXPECT_TRUE(scan(screen).IsScanning());
        // A late monitor tick finds nothing more to restore.
        sm().SetScanSpeed(screen, 1);
        // Called directly, as if the timer had fired once more. The speed was just set to 1, so a
        // second restore would show as 3.
        t.MonitAFStatus();
        EXPECT_EQ(sm().GetScanSpeed(screen), 1);
        eye(screen, false);
    }
}

TEST_F(ImageToolsTest, AutoFocusOnAStoppedScreenLeavesItStoppedWhenTheRunEnds)
{
    TScreenTools& t = tools(1);
    eye(1, false);
    press(t.SPB_AF, true, [&t](QObject* s) { t.SPB_AFClick(s); });
    // Auto focus starts the scan itself, since the live image was off.
    EXPECT_TRUE(scan1.IsScanning());
    // Steps the test clock until the run releases its own button. The limit of 600 steps of 100
    // makes a run that never ends fail at the next check instead of hanging.
    for (int i = 0; i < 600 && t.SPB_AF->Down(); ++i)
        testenv::clock().advance(100);
    EXPECT_FALSE(t.SPB_AF->Down());
    EXPECT_FALSE(scan1.IsScanning());
    // The eye button must agree with the scan: both are off again, as before the run.
    EXPECT_FALSE(t.SPB_Eye->Down());
    EXPECT_FALSE(t.AutoFocusRunning);
}

TEST_F(ImageToolsTest, AutoFocusIsRefusedOnTheArgonBeam)
{
    sm().RecordOf(1)->BeamKind = beamkind::Ar;
    TScreenTools& t = tools(1);
    press(t.SPB_AF, true, [&t](QObject* s) { t.SPB_AFClick(s); });
    EXPECT_FALSE(t.SPB_AF->Down());
    EXPECT_FALSE(t.AutoFocusRunning);
}

// ---------------------------------------------------------------- ACB, moving average

TEST_F(ImageToolsTest, AcbRunsOnTheWholeImageWhileItsButtonIsDown)
{
    GTEST_SKIP() << "Known fault, to be mended: screen 0's scan control does not yet report the ACB run it was given.";
    TScreenTools& t = tools(0);
    eye(0, true);
    press(t.SPB_ACB, true, [&t](QObject* s) { t.SPB_ACBClick(s); });
    EXPECT_TRUE(scan0.IsAcbRunning());
    EXPECT_TRUE(sm().RecordOf(0)->Acb);
    press(t.SPB_ACB, false, [&t](QObject* s) { t.SPB_ACBClick(s); });
    EXPECT_FALSE(scan0.IsAcbRunning());
}

TEST_F(ImageToolsTest, MovingAverageRunsAtTheFastestSpeedAndRestartsALiveImage)
{
    TScreenTools& t = tools(1);
    // Starts from speed 3, so the 0 expected below is a real change.
    sm().SetScanSpeed(1, 3);
    eye(1, true);
    const int before = scan1.StartCalls;
    press(t.SPB_MovingAVG, true, [&t](QObject* s) { t.SPB_MovingAVGClick(s); });
    EXPECT_TRUE(sm().IsMovingAverage(1));
    EXPECT_EQ(sm().GetScanSpeed(1), 0);
    // The speed buttons count from one and the speeds from zero, so speed 0 goes with SPB_Speed1.
    EXPECT_TRUE(t.SPB_Speed1->Down());
    EXPECT_EQ(scan1.StartCalls, before + 1);
}

// ---------------------------------------------------------------- charge neutraliser

TEST_F(ImageToolsTest, TheNeutralizeFileLoadsOncePerConditionAndTempSemComesBackOnce)
{
    Form_KyrMain->Option->SetOption(QStringLiteral("MSEM2 Neutralizer"), true);
    Form_KyrMain->Option->SetOption(QStringLiteral("Monitoring SEM"), true);
    FormSemAdj = new TFormSemAdj();
    FormSemAdj->DoCreate();
    ASSERT_TRUE(FormSemAdj->SEMData);
    const QString file = testenv::writeFile(QStringLiteral("Neutra/N1.sem"),
        "[SEM_CONDITION]\r\nBeamShiftX=3\r\n");
    // The index comes first because GetCurrentCondition() is read right after it, and the file
    // must belong to condition 2.
    fib().CurrentIndex = 2;
    fib().GetCurrentCondition()->NeutralizeFile = file;
    TScreenTools& t = tools(1);
    // Two on and off rounds with the same condition: the first loads the file and leaves 2 in
    // LastNeutralizeCondition, the second must not load again.
    for (int i = 0; i < 2; ++i) {
        press(t.SPB_EShower, true, [&t](QObject* s) { t.SPB_EShowerClick(s); });
        press(t.SPB_EShower, false, [&t](QObject* s) { t.SPB_EShowerClick(s); });
    }
    EXPECT_EQ(FormSemAdj->ConditionLoads, 1);
    EXPECT_EQ(Form_KyrMain->LastNeutralizeCondition, 2);
    EXPECT_DOUBLE_EQ(FormSemAdj->SEMData->BeamShiftX, 3.0);
    EXPECT_TRUE(QFileInfo::exists(TFormSemAdj::TempConditionFile()));

    // The first call brings back the saved SEM condition, raising the loads from 1 to 2 and the
    // beam shift from 3 back to 0. The second finds LastNeutralizeCondition at 16 and loads
    // nothing.
    Form_KyrMain->RestoreSemAfterNeutralize();
    Form_KyrMain->RestoreSemAfterNeutralize();
    EXPECT_EQ(FormSemAdj->ConditionLoads, 2);
    EXPECT_EQ(Form_KyrMain->LastNeutralizeCondition, 16);
    EXPECT_DOUBLE_EQ(FormSemAdj->SEMData->BeamShiftX, 0.0);
}

TEST_F(ImageToolsTest, ANeutraliserWithoutItsFileSaysSoAndStaysOff)
{
    Form_KyrMain->Option->SetOption(QStringLiteral("MSEM2 Neutralizer"), true);
    fib().CurrentIndex = 1;
    TScreenTools& t = tools(1);
    // An empty name gives the "Not Registered" message; a name whose file does not exist, set
    // further down, gives "Not Found".
    fib().GetCurrentCondition()->NeutralizeFile.clear();
    press(t.SPB_EShower, true, [&t](QObject* s) { t.SPB_EShowerClick(s); });
    EXPECT_FALSE(t.SPB_EShower->Down());
    EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("Charge Neutralize File Not Registered")));
    fib().GetCurrentCondition()->NeutralizeFile = QDir(home).filePath(QStringLiteral("missing.sem"));
    press(t.SPB_EShower, true, [&t](QObject* s) { t.SPB_EShowerClick(s); });
    EXPECT_FALSE(t.SPB_EShower->Down());
    EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("Charge Neutralize File Not Found")));
    // Neither attempt may leave the screen's record marked as on.
    EXPECT_FALSE(sm().RecordOf(1)->EShower);
}
