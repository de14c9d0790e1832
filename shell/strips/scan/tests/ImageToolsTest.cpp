/*
 * Runs the image tools of both strips: image information, photo scan, auto focus, ACB, moving
 * average, charge neutraliser and screen 1's beam switch. Most tests put a button up or down, call
 * its click handler, and then look at the screen's scan control, its record in the screen manager
 * and the button itself. Loops over screens 1 and 0 expect the same behaviour from both strips,
 * and end a pass by releasing what they started so that the next one begins with a stopped
 * picture. Where a scan control needs a value from the board, the test answers through
 * OnGetExternalReq; without that answer ACB does not start.
 */
#include <cmath>

#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include "foundation/config/InstalledOptions.h"
#include "screens/ScanOperation.h"
#include "columns/ar/ArAdjForm.h"
#include "columns/sem/SemAdjForm.h"
#include "columns/fib/SubFIBCtrlForm.h"
#include "foundation/blocks/KyrBlockData.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/SideStrip.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/manager/ViewTables.h"
#include "screens/store/ImageIndexForm.h"
#include "shell/strips/scan/ImageTools.h"
#include "shell/strips/scan/tests/ScreenToolsFixture.h"
#include "shell/toolwin/FormPreScanProperty.h"

// Adds a window, a scan control and an image information for screen 0 to the ones used for screen
// 1, so that a test can take the screen number as a parameter.
class ImageToolsTest : public ScreenToolsTest
{
protected:
    void SetUp() override
    {
        ScreenToolsTest::SetUp();
        KyrOption = new TOption(home);
        host0.setGeometry(300, 0, 1000, 1000);
        attachScreen(*Form_KyrMainSub, 0, host0, scan0);
        for (TScreenTools* t : { static_cast<TScreenTools*>(Form_KyrMain), static_cast<TScreenTools*>(Form_KyrMainSub) })
            t->AppIndex = 3;
        Form_KyrMain->AppImageInfo = &info1;
        Form_KyrMainSub->AppImageInfo = &info0;
    }
    void TearDown() override
    {
        // Screen 0's scan ends before the base class takes down the strips that work with it.
        scan0.StopScanning();
        // Both windows are made by a few tests only; deleting a null pointer does nothing, so no
        // check is needed for the others.
        delete Form_SubFIBCtrl;
        Form_SubFIBCtrl = nullptr;
        delete FormSemAdj;
        FormSemAdj = nullptr;
        ScreenToolsTest::TearDown();
    }
    // The two windows are different classes, so one arm is cast to the common base to give the
    // conditional expression a single type.
    TScreenTools& tools(int screen) { return screen == 1 ? static_cast<TScreenTools&>(*Form_KyrMain) : *Form_KyrMainSub; }
    TAxScanForm& scan(int screen) { return screen == 1 ? scan1 : scan0; }
    TScanCtrl& fib() { return *sm().GetFibScanCtrl(); }
    // Sets the state first because the handlers read it to tell a press from a release; down =
    // false therefore plays the operator letting the button up.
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

    // Members are destroyed in reverse order, so scan0 goes before the host widget it was attached
    // with; keep host0 declared first.
    QWidget host0;
    TAxScanForm scan0;
    TImageInfo info1, info0;
};

// ---------------------------------------------------------------- image information

TEST_F(ImageToolsTest, ImageInformationRecordsTheIonVoltageByAccIndexAndTheDetectorDefault)
{
    // Acceleration index 7 stands for the 2.0 kV expected below; the current is taken over as it
    // is.
    Form_KyrMain->AccIndex = 7;
    Form_KyrMain->ProbeCurrent = 12.5;
    Form_KyrMain->UpdateImageInfo();
    EXPECT_DOUBLE_EQ(info1.Acc, 2.0);
    EXPECT_DOUBLE_EQ(info1.ProbeCur, 12.5);
    EXPECT_EQ(info1.BeamSrc, 0);
    EXPECT_EQ(info1.DetectSrc, 1); // no detector button down
    EXPECT_EQ(info1.PixelV, 250);
    EXPECT_EQ(info1.PixelH, 250);
    // Pitch is the size of one pixel, so the field's width follows from the 250 pixels across.
    EXPECT_DOUBLE_EQ(info1.Width, info1.Pitch * 250);
    // Checks the length alone: a four-digit year, month, day, hour, minute and second with five
    // separators make 19 characters.
    EXPECT_EQ(info1.DateTime.size(), 19);
}

TEST_F(ImageToolsTest, TheLivePicturesInformationShowsTheConditionsInForceFromItsStart)
{
    // Pressing the eye button fills the picture's information before the
    // first frame: beam, acceleration, current and field as they stand,
    // not the record's defaults (0 kV, 0 pA, 2400 um).
    Form_KyrMain->AccIndex = 7;
    Form_KyrMain->ProbeCurrent = 12.5;
    struct Case {
        int screen;
        uint8_t kind;
        uint8_t beamSrc;
    };
    for (const Case c : { Case { 0, beamkind::Fib, 0 }, Case { 1, beamkind::Fib, 0 }, Case { 0, beamkind::Eb, 1 },
             Case { 1, beamkind::Eb, 1 } }) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screen << " kind " << int(c.kind));
        // An untouched record, kept to show that the live start replaced the default width and
        // date.
        TImageInfo fresh;
        TImageInfo& info = c.screen == 1 ? info1 : info0;
        // Cleared for each case; values left by the one before could otherwise pass for newly
        // filled ones.
        info = TImageInfo();
        sm().RecordOf(c.screen)->BeamKind = c.kind;
        // Read before the start, and from a different place per screen: the manager for screen 1,
        // the strip's own magnification box for screen 0.
        const int mag = c.screen == 1 ? sm().GetMagIndex(1) : tools(0).CbBox_Mag->ItemIndex();
        eye(c.screen, true);
        EXPECT_EQ(info.BeamSrc, c.beamSrc);
        EXPECT_DOUBLE_EQ(info.Pitch, GetFovFactor(c.kind, mag));
        EXPECT_DOUBLE_EQ(info.Width, info.Pitch * 250);
        EXPECT_NE(info.Width, fresh.Width);
        EXPECT_NE(info.DateTime, fresh.DateTime);
        if (c.kind == beamkind::Fib) {
            // Holds for screen 0 too, although index and current were set on the main window
            // alone: the ion beam's conditions come from there for both strips.
            EXPECT_DOUBLE_EQ(info.Acc, 2.0);
            EXPECT_DOUBLE_EQ(info.ProbeCur, 12.5);
        } else {
            // The column's voltage carries a sign, while the record keeps its magnitude.
            EXPECT_NEAR(info.Acc, std::fabs(KyrCom->GetMSemAccV()), 1e-9);
        }
        eye(c.screen, false);
    }
}

TEST_F(ImageToolsTest, ImageInformationOfTheArgonBeamRecordsTheGunsVoltageAndCurrent)
{
    sm().RecordOf(1)->BeamKind = beamkind::Ar;
    Form_KyrMain->UpdateImageInfo();
    EXPECT_EQ(info1.Acc, 0.0); // no argon window: nothing to record
    EXPECT_EQ(info1.BeamSrc, 4);

    FormArAdj = new TFormArAdj();
    FormArAdj->ArData->SetAcc(0.5);
    FormArAdj->ArData->Ip = 80.0;
    // The same call as before, now with the argon window present: the voltage and current come
    // from its data instead of staying at zero.
    Form_KyrMain->UpdateImageInfo();
    EXPECT_NEAR(info1.Acc, 0.5, 0.001); // the gun's set point as read back
    EXPECT_DOUBLE_EQ(info1.ProbeCur, 80.0);
    delete FormArAdj;
    FormArAdj = nullptr;
}

TEST_F(ImageToolsTest, TheTiltedSecondColumnRecordsItsButtonsTiltInsteadOfTheStage)
{
    // The settings are replaced as a whole, so the live ones are copied and a single flag is
    // changed.
    debugsettings::Values v = debugsettings::Live();
    v.secondFIB = true;
    debugsettings::SetLive(v);
    Form_SubFIBCtrl = new TForm_SubFIBCtrl();
    for (bool at55 : { true, false }) {
        SCOPED_TRACE(at55);
        // "0" and "55" are one exclusive group: one of them is always down.
        (at55 ? Form_SubFIBCtrl->KyrBtn_Tilt55 : Form_SubFIBCtrl->KyrBtn_Tilt0)->setDown(true);
        // With the second column in use the button decides the tilt, 55 or 0, and the other four
        // axes are recorded as zero.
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
    // Both texts are still the record's defaults: without a record attached the update returns
    // without touching the one it had before.
    EXPECT_EQ(info1.Title, "Non Title");
    EXPECT_EQ(info1.DateTime, "Non Date/Time");

    Form_KyrMain->AppImageInfo = &info1;
    // A zoom of 2 left by an earlier picture must not halve the field: the update sets the ratio
    // back to 1 and records the full pitch times 250.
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
    // Both screens are on the same beam, which is what makes the scan a shared one and lets the
    // stored picture in without a stop.
    ASSERT_EQ(sm().GetBeamKind(0), sm().GetBeamKind(1));
    EXPECT_TRUE(Form_KyrMain->ShowStoredImage());
    EXPECT_TRUE(scan1.IsScanning());
    // The stored picture passes through a bitmap in the home folder on its way to the scan
    // control.
    EXPECT_TRUE(QFileInfo::exists(QDir(home).filePath(QStringLiteral("TempImg.bmp"))));
    EXPECT_EQ(info1.Title, "stored");

    // With the beams different the scan is no longer shared, and the same call now stops screen
    // 1's scan first.
    sm().RecordOf(0)->BeamKind = beamkind::Eb;
    EXPECT_TRUE(Form_KyrMain->ShowStoredImage());
    EXPECT_FALSE(scan1.IsScanning());
    delete FormImageIndex;
    FormImageIndex = nullptr;
}

TEST_F(ImageToolsTest, OnOneWideMonitorAStoredPictureOnTheSideStripStopsOnlyScreenZero)
{
    SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, 2560, 1440) }; });
    FormImageIndex = new TFormImageIndex();
    FormImageIndex->DisplayPicture = QImage(100, 100, QImage::Format_Grayscale8);
    FormImageIndex->DisplayPicture.fill(200);
    FormImageIndex->ImageInfo->Title = QStringLiteral("stored");
    // Different beams again, so showing the picture has to stop a scan; the test asks whose.
    sm().RecordOf(0)->BeamKind = beamkind::Eb;
    eye(0, true);
    eye(1, true);
    EXPECT_TRUE(Form_KyrMainSub->ShowStoredImage());
    EXPECT_FALSE(scan0.IsScanning());
    EXPECT_TRUE(scan1.IsScanning()) << "the main screen's live picture goes on";
    // The title lands in the side strip's own record, not in the main screen's.
    EXPECT_EQ(info0.Title, "stored");
    eye(1, false);
    delete FormImageIndex;
    FormImageIndex = nullptr;
}

// ---------------------------------------------------------------- photo scan

struct PhotoCase {
    // The type is set on the ion scan control, and the name is the start call that the screen's
    // control must have recorded for it.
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
            // Speed 2 and moving average are the settings to be found again after the start. Type
            // 1 is the exception for the speed, which stands at 0 afterwards.
            sm().SetScanSpeed(screen, 2);
            sm().SetMovingAverage(screen, true);
            const int before = scan(screen).StartCalls;
            photo(screen, true);
            // Counted against the number before the press: one photo is one start, with no extra
            // restart of a live image.
            ASSERT_EQ(scan(screen).StartCalls, before + 1);
            EXPECT_STREQ(scan(screen).LastStart.name, c.start);
            EXPECT_TRUE(tools(screen).SPB_PhotoScanA->Blinking());
            // What the photo changed comes back once the scan has started.
            EXPECT_EQ(sm().GetScanSpeed(screen), c.accumType == 1 ? 0 : 2);
            EXPECT_TRUE(sm().IsMovingAverage(screen));
            EXPECT_FALSE(sm().IsIntegration(screen));
            // Photo mode is off again even before the button is released; the release then stops
            // the scan and ends the photo state.
            EXPECT_FALSE(sm().GetPhotoMode(screen));
            photo(screen, false);
            EXPECT_FALSE(scan(screen).IsScanning());
            EXPECT_FALSE(sm().IsPhotoScan(screen));
        }
    }
}

TEST_F(ImageToolsTest, APhotoReleasesTheReducedScanButtonAndTakesTheWholeField)
{
    for (int screen : { 1, 0 }) {
        SCOPED_TRACE(screen);
        TScreenTools& t = tools(screen);
        // Sets up a reduced area as the operator would, so that the photo has both a button to
        // release and an area flag to clear.
        press(t.SPB_ReduceScan, true, [&t](QObject* s) { t.SPB_ReduceScanClick(s); });
        ASSERT_TRUE(sm().RecordOf(screen)->AreaScan);
        photo(screen, true);
        EXPECT_FALSE(t.SPB_ReduceScan->Down());
        EXPECT_FALSE(sm().RecordOf(screen)->AreaScan);
        photo(screen, false);
    }
}

TEST_F(ImageToolsTest, ThePhotoKeepsOneStopOnlyWhenTheLiveImageRan)
{
    for (int screen : { 1, 0 }) {
        for (bool live : { true, false }) {
            SCOPED_TRACE(testing::Message() << "screen " << screen << (live ? ", live" : ", stopped"));
            // Live or stopped is the one thing that differs between the passes, and the flag must
            // come out equal to it.
            eye(screen, live);
            photo(screen, true);
            EXPECT_EQ(imagetools::PhotoScanKeepOnceOf(screen), live);
            photo(screen, false);
        }
    }
    // Compares addresses: for screen 1 the function hands out a reference to the window's own
    // field, so writing through it changes the window.
    EXPECT_EQ(&imagetools::PhotoScanKeepOnceOf(1), &Form_KyrMain->PhotoScanKeepOnce);
}

TEST_F(ImageToolsTest, ThePhotoReadsItsFieldFromTheListOfItsImageSize)
{
    // The width of the scan control picks the list: 250 gives 0, 500 gives 1, 800 gives 2 and 1000
    // gives 3.
    const std::pair<int, uint8_t> cases[] = { { 250, 0 }, { 500, 1 }, { 800, 2 }, { 1000, 3 } };
    for (int screen : { 1, 0 }) {
        for (const auto& [width, mode] : cases) {
            SCOPED_TRACE(testing::Message() << "screen " << screen << ", width " << width);
            scan(screen).resize(width, width);
            // 9 belongs to none of the four sizes, so a list that was never chosen would show.
            tools(screen).MagListMode = 9;
            photo(screen, true);
            EXPECT_EQ(tools(screen).MagListMode, mode);
            photo(screen, false);
        }
    }
}

TEST_F(ImageToolsTest, AScanControlOf640PixelsTakesNoPhoto)
{
    // 640 is none of the widths that have a magnification list for the photo; the press starts
    // nothing and leaves the button down.
    scan1.resize(640, 480);
    const int before = scan1.StartCalls;
    photo(1, true);
    EXPECT_EQ(scan1.StartCalls, before);
    EXPECT_TRUE(Form_KyrMain->SPB_PhotoScanA->Down());
}

TEST_F(ImageToolsTest, ReleasingThePhotoDuringItsPreScanStopsThePreScanAndTakesNoPhoto)
{
    FormPreScanProperty = new TFormPreScanProperty();
    FormPreScanProperty->DoCreate();
    fib().PhotoPreScan = true;
    // The wait is made long so that the release falls inside it.
    FormPreScanProperty->Edit_WaitTime->setText(QStringLiteral("30"));
    const int before = scan1.StartCalls;
    // The operator releases the button while the pre-scan waits.
    QTimer::singleShot(0, [] {
        // The timer is set before the press because photo() does not return until the pre-scan is
        // over; the release arrives while the pre-scan handles messages.
        Form_KyrMain->SPB_PhotoScanA->setDown(false);
    });
    photo(1, true);
    EXPECT_FALSE(FormPreScanProperty->IsPreScanRunning());
    EXPECT_LE(scan1.StartCalls, before + 1); // at most the pre-scan's own, none for the photo
    // The last start recorded must not be the photo's, whether or not the pre-scan got as far as
    // starting a scan of its own.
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
        // An off-centre rectangle that the focus run would not choose itself, so both its
        // replacement and its return can be seen.
        const QRect area(-50, -40, 60, 70);
        sm().SetScanAreaRect(screen, area);
        sm().SetScanSpeed(screen, 3);
        sm().SetMovingAverage(screen, false);
        sm().SetIntegration(screen, false);
        eye(screen, true);
        press(t.SPB_AF, true, [&t](QObject* s) { t.SPB_AFClick(s); });
        EXPECT_TRUE(t.AutoFocusRunning);
        EXPECT_TRUE(t.TimerAFMonit->enabled());
        // While it runs, auto focus scans an area of its own; the operator's rectangle is kept
        // aside until the end.
        EXPECT_NE(sm().GetScanAreaRect(screen), area);
        press(t.SPB_AF, false, [&t](QObject* s) { t.SPB_AFClick(s); });
        EXPECT_FALSE(t.AutoFocusRunning);
        EXPECT_FALSE(t.TimerAFMonit->enabled());
        EXPECT_EQ(sm().GetScanSpeed(screen), 3);
        EXPECT_FALSE(sm().IsMovingAverage(screen));
        EXPECT_FALSE(sm().IsIntegration(screen));
        EXPECT_EQ(sm().GetScanAreaRect(screen), area);
        // The picture was live before the run, so giving the run up leaves it live.
        EXPECT_TRUE(scan(screen).IsScanning());
        // A late monitor tick finds nothing more to restore.
        sm().SetScanSpeed(screen, 1);
        // The speed was just set to 1 by hand; restoring a second time would put the saved 3 back
        // over it.
        t.MonitAFStatus();
        EXPECT_EQ(sm().GetScanSpeed(screen), 1);
        eye(screen, false);
    }
}

TEST_F(ImageToolsTest, TheMonitorOfEachScreenEndsItsAutoFocusOnceTheScanHasStopped)
{
    for (int screen : { 1, 0 }) {
        SCOPED_TRACE(screen);
        TScreenTools& t = tools(screen);
        eye(screen, true);
        press(t.SPB_AF, true, [&t](QObject* s) { t.SPB_AFClick(s); });
        ASSERT_TRUE(t.AutoFocusRunning);
        // The scan stops without the button being touched, so the monitor timer alone can end the
        // run; the 1100 ms wait is a little longer than its period.
        scan(screen).StopScanning();
        // The window's own monitor notices within its second.
        WaitWithMessages(1100);
        EXPECT_FALSE(t.SPB_AF->Down());
        EXPECT_FALSE(t.AutoFocusRunning);
        EXPECT_FALSE(t.TimerAFMonit->enabled());
        eye(screen, false);
    }
}

TEST_F(ImageToolsTest, AnAutoFocusGivenUpFromOutsideTheSidePanelStopsItsMonitor)
{
    TScreenTools& t = tools(0);
    eye(0, true);
    press(t.SPB_AF, true, [&t](QObject* s) { t.SPB_AFClick(s); });
    ASSERT_TRUE(t.TimerAFMonit->enabled());
    // Ends the run by the function other units use, not by the button's handler; the timer has to
    // stop here as well.
    StopSideAutoFocus();
    EXPECT_FALSE(t.SPB_AF->Down());
    EXPECT_FALSE(t.TimerAFMonit->enabled()) << "no tick restores the screen a second time";
    eye(0, false);
}

TEST_F(ImageToolsTest, AutoFocusOnAStoppedScreenLeavesItStoppedWhenTheRunEnds)
{
    // Either strip's run, once it has stopped the picture it started, lets
    // the main window's live view go.
    TScanOperation operation;
    // Names screen 1's control as the live view, which both strips' runs are expected to leave at
    // their end.
    operation.LiveView = &scan1;
    Form_KyrMain->ScanOperation = &operation;
    for (int screen : { 1, 0 }) {
        SCOPED_TRACE(screen);
        TScreenTools& t = tools(screen);
        // Cleared before each run so that finding it set afterwards belongs to this run.
        scan1.WindowMove = false;
        eye(screen, false);
        press(t.SPB_AF, true, [&t](QObject* s) { t.SPB_AFClick(s); });
        EXPECT_TRUE(scan(screen).IsScanning());
        // Moves the test clock on by 100 ms a step until the button comes up. The limit of 600
        // steps, 60 seconds of test time, turns a run that never ends into a failure instead of a
        // hang.
        for (int i = 0; i < 600 && t.SPB_AF->Down(); ++i)
            testenv::clock().advance(100);
        EXPECT_FALSE(t.SPB_AF->Down());
        EXPECT_FALSE(scan(screen).IsScanning());
        EXPECT_FALSE(t.SPB_Eye->Down());
        EXPECT_FALSE(t.AutoFocusRunning);
        EXPECT_TRUE(scan1.WindowMove) << "the live view has been left";
        EXPECT_TRUE(Form_KyrMain->isEnabled());
    }
    // The operation is a local object, so the window must drop its pointer before the test
    // returns.
    Form_KyrMain->ScanOperation = nullptr;
}

TEST_F(ImageToolsTest, AutoFocusRunsOnItsOwnStripsScreenAndEndsOnEveryMonitorLayout)
{
    // One wide monitor holds both strips and their windows: each strip's run
    // still focuses its own screen's picture on its beam's board and ends
    // there, whether that screen was live or stopped; the other screen is
    // left alone. The board's lens answers every read.
    struct Layout {
        const char* name;
        QList<QRect> monitors;
    };
    for (int s : { 0, 1 }) {
        scan(s).OnGetExternalReq = [this, s](int, int, int) { scan(s).SetRequestedValue(5.0); };
        // Two different beams make the lens board tell the screens apart: 1 for the electron beam
        // on screen 0, 0 for the ion beam on screen 1.
        sm().RecordOf(s)->BeamKind = s == 0 ? beamkind::Eb : beamkind::Fib;
    }
    for (const Layout& layout :
        { Layout { "two monitors", twoMonitors() }, Layout { "one wide monitor", { QRect(0, 0, 2560, 1440) } } }) {
        // The list is copied into the provider, which stays set after the loop's layout has gone.
        SetMonitorProvider([m = layout.monitors] { return m; });
        for (int screen : { 0, 1 }) {
            for (bool live : { true, false }) {
                SCOPED_TRACE(QStringLiteral("%1, screen %2, %3")
                                 .arg(QLatin1String(layout.name))
                                 .arg(screen)
                                 .arg(live ? QStringLiteral("live") : QStringLiteral("stopped"))
                                 .toStdString());
                TScreenTools& t = tools(screen);
                TAxScanForm& other = scan(1 - screen);
                eye(screen, live);
                // Taken after the eye button and before the focus press, so any start the run
                // causes on the other screen shows as a difference.
                const int otherStarts = other.StartCalls;
                QList<int> lensBoards;
                // Notes the board of every lens write during the run; the values written do not
                // matter here.
                scan(screen).OnSetExternal = [&lensBoards](int board, int, double) { lensBoards << board; };
                press(t.SPB_AF, true, [&t](QObject* s) { t.SPB_AFClick(s); });
                EXPECT_TRUE(t.AutoFocusRunning);
                EXPECT_NE(scan(screen).IsScanning(), 0);
                EXPECT_TRUE(sm().RecordOf(screen)->AutoFocus);
                EXPECT_FALSE(sm().RecordOf(1 - screen)->AutoFocus);
                for (int i = 0; i < 600 && t.SPB_AF->Down(); ++i)
                    testenv::clock().advance(100);
                // The callback refers to the list of this pass, so it is removed before the list
                // goes.
                scan(screen).OnSetExternal = nullptr;
                EXPECT_FALSE(t.SPB_AF->Down()) << "the run ends";
                EXPECT_FALSE(t.AutoFocusRunning);
                EXPECT_FALSE(sm().RecordOf(screen)->AutoFocus);
                EXPECT_EQ(scan(screen).IsScanning() != 0, live);
                EXPECT_EQ(t.SPB_Eye->Down(), live);
                EXPECT_FALSE(lensBoards.isEmpty()) << "the run moved the lens";
                // If the count for the expected board equals the length of the list, no write went
                // to another board. The check above rules out an empty list, for which 0 = 0 would
                // pass too.
                EXPECT_EQ(lensBoards.count(screen == 0 ? 1 : 0), lensBoards.size()) << "on the screen's beam's board";
                EXPECT_EQ(other.StartCalls, otherStarts);
                EXPECT_EQ(other.IsScanning(), 0);
                eye(screen, false);
            }
        }
    }
    for (int s : { 0, 1 })
        scan(s).OnGetExternalReq = nullptr;
}

TEST_F(ImageToolsTest, OnOneWideMonitorTheSideStripsAcbImageSizeAndScanStateAreScreenZeros)
{
    // Both strips' windows stand on monitor 0: the side strip's tools still
    // read and run screen 0's own control, never the main screen's.
    SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, 2560, 1440) }; });
    // A size the main screen's control does not have, so 500 in the record shows whose control was
    // read.
    scan0.resize(500, 500);
    sm().RecordOf(0)->BeamKind = beamkind::Eb;
    TScreenTools& side = tools(0);

    side.UpdateImageInfo();
    EXPECT_EQ(info0.PixelV, 500);
    EXPECT_EQ(info0.PixelH, 500);

    // ACB asks the board for present values before it starts; 40 is an arbitrary answer that lets
    // it go on.
    scan0.OnGetExternalReq = [this](int, int, int) { scan0.SetRequestedValue(40.0); };
    eye(0, true);
    press(side.SPB_ACB, true, [&side](QObject* s) { side.SPB_ACBClick(s); });
    EXPECT_TRUE(scan0.IsAcbRunning());
    EXPECT_FALSE(scan1.IsAcbRunning());
    press(side.SPB_ACB, false, [&side](QObject* s) { side.SPB_ACBClick(s); });
    EXPECT_FALSE(scan0.IsAcbRunning());
    scan0.OnGetExternalReq = nullptr;

    // Whether the electron beam scans is screen 0's live scan, whatever the
    // main screen does.
    EXPECT_TRUE(Form_KyrMainSub->IsBeamKindScanning(beamkind::Eb));
    eye(0, false);
    // Now only screen 1 is live, on the ion beam: the side strip must report that beam as scanning
    // and the electron beam as not.
    eye(1, true);
    EXPECT_FALSE(Form_KyrMainSub->IsBeamKindScanning(beamkind::Eb));
    EXPECT_TRUE(Form_KyrMainSub->IsBeamKindScanning(beamkind::Fib));
    eye(1, false);
}

TEST_F(ImageToolsTest, AutoFocusIsRefusedOnTheArgonBeam)
{
    sm().RecordOf(1)->BeamKind = beamkind::Ar;
    TScreenTools& t = tools(1);
    // The refusal is seen by the button, which the handler itself puts up again, and by the run
    // that never began.
    press(t.SPB_AF, true, [&t](QObject* s) { t.SPB_AFClick(s); });
    EXPECT_FALSE(t.SPB_AF->Down());
    EXPECT_FALSE(t.AutoFocusRunning);
}

TEST_F(ImageToolsTest, AutoFocusAndPhotoWithTheColumnPowerOffAreRefusedWithTheMessage)
{
    const debugsettings::Values saved = debugsettings::Live();
    debugsettings::Values v = saved;
    // 0 is the state in which both tools below report the power as off.
    v.hardState = 0;
    debugsettings::SetLive(v);
    // No start-up window: its power button counts as up.
    Form_TimeWaitMessage = new TForm_TimeWaitMessage();
    QStringList shown;
    // Notes the text of each message and answers it, so that the two refusals per screen do not
    // wait for an operator.
    testenv::dialogs().onModal = [&shown](QWidget* w) {
        if (w == Form_TimeWaitMessage)
            shown << Form_TimeWaitMessage->Label_Message->Caption();
        return int(mrOk);
    };
    const QString powerOff = QStringLiteral("Now Power Off !!\r\n Please Check Power Status");
    for (int screen : { 1, 0 }) {
        SCOPED_TRACE(screen);
        TScreenTools& t = tools(screen);
        // Neither refusal may start a scan, so the count taken here must be unchanged after both
        // presses.
        const int starts = scan(screen).StartCalls;
        shown.clear();
        press(t.SPB_AF, true, [&t](QObject* s) { t.SPB_AFClick(s); });
        EXPECT_FALSE(t.SPB_AF->Down());
        EXPECT_FALSE(t.AutoFocusRunning);
        EXPECT_FALSE(t.TimerAFMonit->enabled());
        photo(screen, true);
        EXPECT_FALSE(t.SPB_PhotoScanA->Down());
        EXPECT_FALSE(sm().IsPhotoScan(screen));
        EXPECT_EQ(scan(screen).StartCalls, starts);
        // Exactly two messages in this order: one from auto focus and one from the photo, none
        // doubled.
        EXPECT_EQ(shown, (QStringList { powerOff, powerOff }));
    }
    // The hook refers to a local list and must not stay behind.
    testenv::dialogs().onModal = nullptr;
    delete Form_TimeWaitMessage;
    Form_TimeWaitMessage = nullptr;
    // These settings are global to the program; left at power off they would make later tests
    // refuse their scans.
    debugsettings::SetLive(saved);
}

// ---------------------------------------------------------------- ACB, moving average

TEST_F(ImageToolsTest, AcbRunsOnTheWholeImageWhileItsButtonIsDown)
{
    for (int screen : { 1, 0 }) {
        SCOPED_TRACE(screen);
        TScreenTools& t = tools(screen);
        // The board gives its present contrast and brightness, as the
        // linkage window's control answers for every window.
        scan(screen).OnGetExternalReq = [this, screen](int, int, int) { scan(screen).SetRequestedValue(40.0); };
        eye(screen, true);
        press(t.SPB_ACB, true, [&t](QObject* s) { t.SPB_ACBClick(s); });
        EXPECT_TRUE(scan(screen).IsAcbRunning());
        // The run is recorded twice, in the scan control and in the screen's record, and both have
        // to follow the button in each direction.
        EXPECT_TRUE(sm().RecordOf(screen)->Acb);
        EXPECT_TRUE(t.SPB_ACB->Down());
        press(t.SPB_ACB, false, [&t](QObject* s) { t.SPB_ACBClick(s); });
        EXPECT_FALSE(scan(screen).IsAcbRunning());
        EXPECT_FALSE(sm().RecordOf(screen)->Acb);
        scan(screen).OnGetExternalReq = nullptr;
        eye(screen, false);
    }
}

TEST_F(ImageToolsTest, ALiveStartWithAcbDownRunsToTheStoredTargetOrKeepsTheControlsOwn)
{
    // Without its file a screen has no stored target: the run keeps the
    // control's own grey level instead of running the picture to black.
    struct Case {
        int screen;
        int stored; // -1: no file
        int target;
    };
    // The rows without a target come first, before either screen has been given one. They expect
    // the control's own 128; the later rows expect what was stored, 140 and 90.
    for (const Case c : { Case { 1, -1, 128 }, Case { 0, -1, 128 }, Case { 1, 140, 140 }, Case { 0, 90, 90 } }) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screen << " stored " << c.stored);
        if (c.stored >= 0)
            sm().SetStoredAcbTarget(c.screen, c.stored);
        TScreenTools& t = tools(c.screen);
        scan(c.screen).OnGetExternalReq = [this, c](int, int, int) { scan(c.screen).SetRequestedValue(40.0); };
        // Only the button's state is set and its handler is not called, so it is the start of the
        // live image that sets ACB going.
        t.SPB_ACB->setDown(true);
        eye(c.screen, true);
        EXPECT_TRUE(scan(c.screen).IsAcbRunning());
        EXPECT_EQ(scan(c.screen).ACBTargetIntensity(), c.target);
        eye(c.screen, false);
        t.SPB_ACB->setDown(false);
        scan(c.screen).OnGetExternalReq = nullptr;
    }
}

TEST_F(ImageToolsTest, AcbThatCannotStartPutsItsButtonUp)
{
    // Nobody answers the board's request for the present values.
    TScreenTools& t = tools(0);
    eye(0, true);
    // The scan runs and the button is down, but the request stays unanswered; button, record and
    // control must all end up off.
    press(t.SPB_ACB, true, [&t](QObject* s) { t.SPB_ACBClick(s); });
    EXPECT_FALSE(scan0.IsAcbRunning());
    EXPECT_FALSE(t.SPB_ACB->Down());
    EXPECT_FALSE(sm().RecordOf(0)->Acb);
}

TEST_F(ImageToolsTest, AnotherWindowSwitchesScreenOnesAcbAsItsButtonDoes)
{
    scan1.OnGetExternalReq = [this](int, int, int) { scan1.SetRequestedValue(40.0); };
    eye(1, true);
    // Goes through the function offered to other windows and must leave the same three traces as a
    // press: control, record and button.
    SwitchMainAcb(true);
    EXPECT_TRUE(scan1.IsAcbRunning());
    EXPECT_TRUE(sm().RecordOf(1)->Acb);
    EXPECT_TRUE(MainAcbOn());
    SwitchMainAcb(false);
    EXPECT_FALSE(scan1.IsAcbRunning());
    EXPECT_FALSE(MainAcbOn());
    // Showing a run someone else started only puts the button down.
    ShowMainAcbDown(true);
    EXPECT_TRUE(MainAcbOn());
    EXPECT_FALSE(scan1.IsAcbRunning());
    ShowMainAcbDown(false);
    // A run that cannot start leaves the button up, as for the operator.
    scan1.OnGetExternalReq = nullptr;
    // The request handler was just removed, so the start fails in the same way as for the
    // operator's own press.
    SwitchMainAcb(true);
    EXPECT_FALSE(scan1.IsAcbRunning());
    EXPECT_FALSE(MainAcbOn());
    eye(1, false);
}

TEST_F(ImageToolsTest, MovingAverageRunsAtTheFastestSpeedAndRestartsALiveImage)
{
    TScreenTools& t = tools(1);
    // Any speed but the fastest would do: the press has to bring 3 down to 0, which is the button
    // named Speed1.
    sm().SetScanSpeed(1, 3);
    eye(1, true);
    const int before = scan1.StartCalls;
    press(t.SPB_MovingAVG, true, [&t](QObject* s) { t.SPB_MovingAVGClick(s); });
    EXPECT_TRUE(sm().IsMovingAverage(1));
    EXPECT_EQ(sm().GetScanSpeed(1), 0);
    EXPECT_TRUE(t.SPB_Speed1->Down());
    // One restart and no more, so that the live image takes up the new speed and averaging.
    EXPECT_EQ(scan1.StartCalls, before + 1);
}

// ---------------------------------------------------------------- charge neutraliser

TEST_F(ImageToolsTest, TheNeutralizeFileLoadsOncePerConditionAndTempSemComesBackOnce)
{
    KyrOption->SetOption(QStringLiteral("MSEM2 Neutralizer"), true);
    KyrOption->SetOption(QStringLiteral("Monitoring SEM"), true);
    FormSemAdj = new TFormSemAdj();
    FormSemAdj->DoCreate();
    // The link records the column's coefficients in the program's "DATA".
    QDir().mkpath(testenv::root() + QStringLiteral("/KYR/DATA"));
    ASSERT_TRUE(FormSemAdj->SEMData);
    // The file differs from the column's present state in the lens value (-2 against 0), which
    // tells a loaded file from a restored one.
    const QString file = testenv::writeFile(QStringLiteral("Neutra/N1.sem"),
        "[SEM_OPTICS]\r\nSEM_Acc=-3\r\nSEM_CL=-2\r\n");
    fib().CurrentIndex = 2;
    // The condition has to be chosen first, because the file is entered in whichever condition is
    // current.
    fib().GetCurrentCondition()->NeutralizeFile = file;
    TScreenTools& t = tools(1);
    // Switched on twice under the same condition: the second time must not load the file again, so
    // the pulse counter below stays at 1.
    for (int i = 0; i < 2; ++i) {
        press(t.SPB_EShower, true, [&t](QObject* s) { t.SPB_EShowerClick(s); });
        press(t.SPB_EShower, false, [&t](QObject* s) { t.SPB_EShowerClick(s); });
    }
    // Each condition change ends with one objective-lens clear.
    EXPECT_EQ(sim().storedValue(QStringLiteral("MSem.OLClearPulses")).toInt(), 1);
    // Remembers the condition whose file is loaded; that is how the second press knows it has
    // nothing to do.
    EXPECT_EQ(Form_KyrMain->LastNeutralizeCondition, 2);
    EXPECT_EQ(FormSemAdj->SEMData->FileName, file);
    EXPECT_DOUBLE_EQ(FormSemAdj->SEMData->GetCL(), -2.0);
    // The temporary file holds the conditions from before the neutraliser, and the restore below
    // reads them back.
    EXPECT_TRUE(QFileInfo::exists(TFormSemAdj::TempConditionFile()));
    // The monitoring SEM scans the finest step's field while it neutralises.
    EXPECT_DOUBLE_EQ(KyrCom->MonitoringSEMData().GetValue(TMSemItem::FieldWidthX), GetFovFactor(beamkind::Fib, 23));

    // Called twice on purpose. The first call loads the earlier conditions and adds a pulse, 1 to
    // 2; the second finds nothing left to restore, or the counter would read 3.
    Form_KyrMain->RestoreSemAfterNeutralize();
    Form_KyrMain->RestoreSemAfterNeutralize();
    EXPECT_EQ(sim().storedValue(QStringLiteral("MSem.OLClearPulses")).toInt(), 2);
    EXPECT_EQ(Form_KyrMain->LastNeutralizeCondition, 16);
    // Back from the file's -2 to the value in force before the neutraliser was switched on.
    EXPECT_DOUBLE_EQ(FormSemAdj->SEMData->GetCL(), 0.0);
}

TEST_F(ImageToolsTest, ANeutraliserWithoutItsFileSaysSoAndStaysOff)
{
    KyrOption->SetOption(QStringLiteral("MSEM2 Neutralizer"), true);
    fib().CurrentIndex = 1;
    TScreenTools& t = tools(1);
    // An empty name and a name without a file are two refusals with different messages; both put
    // the button up.
    fib().GetCurrentCondition()->NeutralizeFile.clear();
    press(t.SPB_EShower, true, [&t](QObject* s) { t.SPB_EShowerClick(s); });
    EXPECT_FALSE(t.SPB_EShower->Down());
    EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("Charge Neutralize File Not Registered")));
    fib().GetCurrentCondition()->NeutralizeFile = QDir(home).filePath(QStringLiteral("missing.sem"));
    press(t.SPB_EShower, true, [&t](QObject* s) { t.SPB_EShowerClick(s); });
    EXPECT_FALSE(t.SPB_EShower->Down());
    EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("Charge Neutralize File Not Found")));
    // After two attempts the screen's record must not claim a running neutraliser.
    EXPECT_FALSE(sm().RecordOf(1)->EShower);
}

// ---------------------------------------------------------------- screen 1's beam switch

TEST_F(ImageToolsTest, TheElectronBeamSwitchesTheNeutraliserOffAndBringsTempSemBackOnce)
{
    KyrOption->SetOption(QStringLiteral("MSEM2 Neutralizer"), true);
    KyrOption->SetOption(QStringLiteral("Monitoring SEM"), true);
    FormSemAdj = new TFormSemAdj();
    FormSemAdj->DoCreate();
    // The link records the column's coefficients in the program's "DATA".
    QDir().mkpath(testenv::root() + QStringLiteral("/KYR/DATA"));
    const QString file = testenv::writeFile(QStringLiteral("Neutra/N1.sem"), "[SEM_OPTICS]\r\nSEM_Acc=-3\r\nSEM_CL=-2\r\n");
    fib().CurrentIndex = 2;
    fib().GetCurrentCondition()->NeutralizeFile = file;
    TForm_KyrMain& w = *Form_KyrMain;
    press(w.SPB_EShower, true, [&w](QObject* s) { w.SPB_EShowerClick(s); });
    ASSERT_TRUE(w.SPB_EShower->Down());
    ASSERT_EQ(sim().storedValue(QStringLiteral("MSem.OLClearPulses")).toInt(), 1);
    eye(1, true);
    // Taken with the neutraliser on and the picture live, so the beam switch has both to deal
    // with.
    const int starts = scan1.StartCalls;

    w.KyrBtn_EB->setDown(true);
    // Runs the handler assigned to the button, which also checks that it is connected; the later
    // switches call the handler by name.
    w.KyrBtn_EB->OnClick(w.KyrBtn_EB);
    EXPECT_FALSE(w.SPB_EShower->Down());
    EXPECT_FALSE(w.SPB_EShower->isEnabled());
    EXPECT_FALSE(sm().RecordOf(1)->EShower);
    EXPECT_EQ(sm().GetBeamKind(1), beamkind::Eb);
    EXPECT_TRUE(w.LastBeamIsEB);
    EXPECT_EQ(sim().storedValue(QStringLiteral("MSem.OLClearPulses")).toInt(), 2); // "Temp.sem"
    // Same end state as after a direct restore: the remembered condition goes from 2 to 16.
    EXPECT_EQ(w.LastNeutralizeCondition, 16);
    EXPECT_GT(scan1.StartCalls, starts); // the live image came back on the new beam
    EXPECT_TRUE(scan1.IsScanning());
    // The beams have their own magnifications, so the box has to show the one that belongs to the
    // new beam.
    EXPECT_EQ(w.CbBox_Mag->ItemIndex(), sm().GetMagIndex(1));

    press(w.KyrBtn_EB, true, [&w](QObject* s) { w.KyrBtn_FIBEBClick(s); });
    // Pressing the beam already in use restores nothing again: the counter stays at 2.
    EXPECT_EQ(sim().storedValue(QStringLiteral("MSem.OLClearPulses")).toInt(), 2);

    // The ion beam gives the neutraliser back only with one of its options.
    press(w.KyrBtn_FIB, true, [&w](QObject* s) { w.KyrBtn_FIBEBClick(s); });
    EXPECT_TRUE(w.SPB_EShower->isEnabled());
    EXPECT_FALSE(w.LastBeamIsEB);
    EXPECT_EQ(sm().GetBeamKind(1), beamkind::Fib);
    // Without the option a round trip over the electron beam leaves the neutraliser disabled,
    // although the ion beam is back.
    w.Option->SetOption(QStringLiteral("MSEM2 Neutralizer"), false);
    press(w.KyrBtn_EB, true, [&w](QObject* s) { w.KyrBtn_FIBEBClick(s); });
    press(w.KyrBtn_FIB, true, [&w](QObject* s) { w.KyrBtn_FIBEBClick(s); });
    EXPECT_FALSE(w.SPB_EShower->isEnabled());
}

TEST_F(ImageToolsTest, ScreenOnesBeamSwitchPutsTheMaintenanceWindowsBeamButtonDown)
{
    KyrOption->SetOption(QStringLiteral("Monitoring SEM"), true);
    MainteForm = new TMainteForm();
    TForm_KyrMain& w = *Form_KyrMain;
    // Switched to the electron beam and back, so that each of the maintenance window's two buttons
    // is seen both down and up.
    press(w.KyrBtn_EB, true, [&w](QObject* s) { w.KyrBtn_FIBEBClick(s); });
    EXPECT_TRUE(MainteForm->KyrBtn_EB->Down());
    EXPECT_FALSE(MainteForm->KyrBtn_FIB->Down());
    press(w.KyrBtn_FIB, true, [&w](QObject* s) { w.KyrBtn_FIBEBClick(s); });
    EXPECT_TRUE(MainteForm->KyrBtn_FIB->Down());
    EXPECT_FALSE(MainteForm->KyrBtn_EB->Down());
    delete MainteForm;
    MainteForm = nullptr;
}

TEST_F(ImageToolsTest, ScreenOnesWideViewReturnsToTheConditionBeforeIt)
{
    TForm_KyrMain& w = *Form_KyrMain;
    fib().SelectCondition(3);
    // Wide View through its condition button, as the strip's buttons run it.
    w.SPB_ScanClick(w.KyrBtn_WideView);
    // Wide View is condition 9 here; the condition it replaced, 3, is noted for the way back.
    EXPECT_EQ(fib().CurrentIndex, 9);
    EXPECT_EQ(w.WideViewReturnCondition, 3);
    // A second press must not note 9 as the condition to return to, or the release below would end
    // in Wide View itself.
    press(w.KyrBtn_WideView, true, [&w](QObject* s) { w.KyrBtn_WideViewClick(s); });
    EXPECT_EQ(w.WideViewReturnCondition, 3); // already Wide View: the earlier return stays
    // The release takes the noted condition, so the scan control goes from 9 back to 3.
    press(w.KyrBtn_WideView, false, [&w](QObject* s) { w.KyrBtn_WideViewClick(s); });
    EXPECT_EQ(fib().CurrentIndex, 3);
}

// Wide View stands beside the beam buttons and may be all up; they may not:
// one of them stays down, also when it is pressed again or Wide View is.
TEST_F(ImageToolsTest, ScreenOnesBeamButtonsKeepOneDownBesideWideView)
{
    TForm_KyrMain& w = *Form_KyrMain;
    // Speed buttons form their groups among the children of one parent, so Wide View's freedom to
    // be all up could spread to the beam buttons beside it.
    ASSERT_EQ(w.KyrBtn_WideView->parentWidget(), w.KyrBtn_EB->parentWidget());
    // SendClick acts as the user does, so the button's own group rules decide its state; press()
    // would set the state by force and prove nothing here.
    userinput::SendClick(w.KyrBtn_EB);
    // The second click on a button that is down is the critical one: a group that may be all up
    // would release it.
    userinput::SendClick(w.KyrBtn_EB);
    EXPECT_TRUE(w.KyrBtn_EB->Down());
    EXPECT_FALSE(w.KyrBtn_FIB->Down());
    userinput::SendClick(w.KyrBtn_FIB);
    // Enabled by hand, since a disabled button would ignore the clicks that follow.
    w.KyrBtn_WideView->setEnabled(true);
    userinput::SendClick(w.KyrBtn_WideView);
    EXPECT_TRUE(w.KyrBtn_WideView->Down());
    EXPECT_TRUE(w.KyrBtn_FIB->Down());
    userinput::SendClick(w.KyrBtn_WideView);
    EXPECT_FALSE(w.KyrBtn_WideView->Down());
    // Repeats the second click on the ion beam after Wide View has gone down and up, in case its
    // release had loosened the beam group.
    userinput::SendClick(w.KyrBtn_FIB);
    EXPECT_TRUE(w.KyrBtn_FIB->Down());
    EXPECT_FALSE(w.KyrBtn_EB->Down());
}

TEST_F(ImageToolsTest, ScreenOnesATypeAccelerationBoxTakesWholeVoltsOnly)
{
    TForm_KyrMain& w = *Form_KyrMain;
    auto* acc = w.findChild<TComboBox*>(QStringLiteral("CbBox_ASEMAcc"));
    ASSERT_TRUE(acc);
    acc->setText(QStringLiteral("15 kV"));
    // The text is checked when the box is left. "15 kV" has a unit behind the number, so it is
    // refused as a whole and not cut down to 15.
    w.CbBox_ASEMAccExit(acc);
    EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("SEM ACC Input Error")));
    // The button is looked up by its object name, so renaming it would fail here.
    EXPECT_TRUE(w.findChild<TSpeedButton*>(QStringLiteral("SpeedButtonOpenDlgForSemCondition")));
}
