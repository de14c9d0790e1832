/*
 * Drives the scan control's automatic functions against a simulated instrument: autofocus,
 * brightness and contrast control (ACB), the moving average and stage drift. Most tests start a
 * live scan, wait for frames, start a function, then step the test clock and compare the
 * simulator's state with what the function should have reached. The control reads and sets the
 * lens through its OnGetExternalReq and OnSetExternal handlers, so AnswerRequests or a test's own
 * handlers must be in place before a function is started. Otherwise the start is refused with -1.
 */
#include <cmath>
#include <optional>

#include "platform/axscan/tests/ScanFixture.h"
#include "platform/instrument/SockServers.h"
#include "platform/instrument/specimen/tests/PictureMeasure.h"

namespace
{

constexpr double kSearchStep = 0.1;

} // namespace

TEST_F(ScanTest, AutoFocusStartedAwayFromBestFocusEndsWithinOneSearchStep)
{
    AnswerRequests(scan);
    // Both starts lie within half the range of 2.0, so best focus is inside the searched span.
    // From -0.45 it falls between two positions of a 0.1 grid, which is why one whole step is
    // allowed as the error.
    for (double start : { 0.7, -0.45 }) {
        sim().setObjectiveFocus(0, sim().bestFocus(0) + start);
        StartFast(scan, 300);
        WaitFrames(scan, 2);
        // The callers' order: interval, frames, calculation, pre-smoothing, dot add, shrink, OL delay, range, step.
        ASSERT_EQ(scan.StartAutoFocus(400, 16, 0, 1, 7, 1, 200, 2.0, kSearchStep), 0);
        // The bound is 5000 × 20 ms = 100 s of test clock, so a search that never ends fails the
        // next check instead of hanging the test.
        for (int i = 0; i < 5000 && scan.IsAutoFocusBusy(); ++i)
            testenv::clock().advance(20);
        EXPECT_FALSE(scan.IsAutoFocusBusy());
        EXPECT_NEAR(sim().objectiveFocus(0), sim().bestFocus(0), kSearchStep) << "started " << start << " away";
    }
}

TEST_F(ScanTest, ElectronAutoFocusThroughTheLensRegisterEndsInFocus)
{
    // The main window answers the electron board's lens requests from the
    // J-type SEM's objective-lens DAC, in tenths of its percent, and writes
    // the DAC back the same way.
    constexpr int kSemOLDac = 0xA18;
    constexpr double kPercentPerBoardUnit = 10.0;
    scan.OnSetExternal = [](int board, int type, double value) {
        if (board == 1 && type == kAxInfoObjectiveFine)
            sim().setObjectiveFocus(1, value * kPercentPerBoardUnit);
    };
    scan.OnGetExternalReq = [this](int board, int type, int) {
        // The answer is given during the request, through SetRequestedValue. A DAC reading of
        // 32768 is 50 %, which becomes 5.0 board units; the setter above multiplies by 10 again,
        // so reading and writing back leaves the lens where it was.
        if (board == 1 && type == kAxInfoObjectiveFine)
            scan.SetRequestedValue(sim().analogOutput(kSemOLDac) * 100.0 / 65536.0 / kPercentPerBoardUnit);
    };
    struct Case {
        const char* what;
        std::optional<double> startPercent; // away from best focus; none: the column as it came up
        int olDelay;
        double range;
        double step;
    };
    // The scan-condition dialog's search (also the ion's) and the SEM window's finer one.
    const Case cases[] = {
        { "as the column came up, the dialog's search", std::nullopt, 200, 2.0, 0.1 },
        { "as the column came up, the SEM window's search", std::nullopt, 50, 0.4, 0.002 },
        { "3 % above, the dialog's search", 3.0, 200, 2.0, 0.1 },
        { "0.1 % below, the SEM window's search", -0.1, 50, 0.4, 0.002 },
    };
    // Both handlers react to board 1 only, so the electron board has to be active before a search
    // starts.
    scan.SetActiveBoardId(1);
    for (const Case& c : cases) {
        // Without the reset, a case with no start offset would begin at the focus the previous
        // case had found.
        sim().reset();
        if (c.startPercent)
            sim().setObjectiveFocus(1, sim().bestFocus(1) + *c.startPercent);
        StartFast(scan, 300);
        // WaitFrames takes the count to reach, not a number of further frames, so the current
        // count is added to get two new ones.
        WaitFrames(scan, scan.FrameCount() + 2);
        ASSERT_EQ(scan.StartAutoFocus(10, 10, 0, 0, 7, 1, c.olDelay, c.range, c.step), 0) << c.what;
        // The finer search covers 0.4 / 0.002 = 200 steps against 2.0 / 0.1 = 20 for the other,
        // and the bound leaves 400 s of test clock for it.
        for (int i = 0; i < 20000 && scan.IsAutoFocusBusy(); ++i)
            testenv::clock().advance(20);
        EXPECT_FALSE(scan.IsAutoFocusBusy()) << c.what;
        // The step is in board units and the focus in percent: 0.1 allows an error of 1 %, 0.002
        // only 0.02 %.
        EXPECT_NEAR(sim().objectiveFocus(1), sim().bestFocus(1), c.step * kPercentPerBoardUnit) << c.what;
        scan.StopScanning();
    }
}

TEST_F(ScanTest, AutoFocusFindsTheNewBestFocusAfterTheStageRose)
{
    AnswerRequests(scan);
    sim().setAxisPosition(2, 300.0); // best focus moves with the working distance
    StartFast(scan, 300);
    WaitFrames(scan, 2);
    ASSERT_EQ(scan.StartAutoFocus(400, 16, 1, 1, 7, 2, 100, 2.0, kSearchStep), 0);
    for (int i = 0; i < 5000 && scan.IsAutoFocusBusy(); ++i)
        testenv::clock().advance(20);
    EXPECT_NEAR(sim().objectiveFocus(0), sim().bestFocus(0), kSearchStep);
    // Best focus must have moved further from zero than the tolerance above, or a lens simply left
    // at zero could have passed that check.
    EXPECT_GT(std::fabs(sim().bestFocus(0)), 0.2);
}

TEST_F(ScanTest, AutoFocusDoesNotStartWithoutAScanOrWithoutAnAnswerForTheLens)
{
    EXPECT_EQ(scan.StartAutoFocus(400, 16, 0, 1, 7, 1, 200, 2.0, kSearchStep), -1); // not scanning
    StartFast(scan, 200);
    EXPECT_EQ(scan.StartAutoFocus(400, 16, 0, 1, 7, 1, 200, 2.0, kSearchStep), -1); // nobody answers
    AnswerRequests(scan);
    // A scan and a handler are now present, so the zero step is the only reason left to refuse.
    // The same call with a valid step succeeds below.
    EXPECT_EQ(scan.StartAutoFocus(400, 16, 0, 1, 7, 1, 200, 2.0, 0.0), -1); // no step
    EXPECT_FALSE(scan.IsAutoFocusBusy());
    EXPECT_EQ(scan.StartAutoFocus(400, 16, 0, 1, 7, 1, 200, 2.0, kSearchStep), 0);
    EXPECT_TRUE(scan.IsAutoFocusBusy());
    scan.StopScanning(); // the live image stopped: the run ends
    EXPECT_FALSE(scan.IsAutoFocusBusy());
}

TEST_F(ScanTest, AnAcbTargetOutsideTheGreyScaleIsRefusedAndTheTargetInUseStays)
{
    EXPECT_EQ(scan.ACBTargetIntensity(), 128);
    // -1 and 256 are the first values outside either end; 0 and 255 below are the ends themselves
    // and are accepted.
    for (int refused : { -1, 256, -100 }) {
        scan.SetACBTargetIntensity(refused);
        EXPECT_EQ(scan.ACBTargetIntensity(), 128) << refused;
    }
    for (int taken : { 0, 255, 90 }) {
        scan.SetACBTargetIntensity(taken);
        EXPECT_EQ(scan.ACBTargetIntensity(), taken);
    }
}

TEST_F(ScanTest, AcbBringsTheMeanToItsTargetIntensity)
{
    AnswerRequests(scan);
    for (int target : { 60, 128, 200 }) {
        // Each target starts from the same signal, so none profits from the setting reached for
        // the one before.
        sim().setImageSignal(0, 50.0, 0.0);
        scan.SetACBTargetIntensity(target);
        StartFast(scan, 300);
        ASSERT_EQ(scan.StartAcb(0, 0, 300, 300), 0);
        WaitFrames(scan, 60);
        EXPECT_NEAR(scan.GetAreaBrightness(0, 0, 300, 300), target, 3.0) << target;
        EXPECT_GE(scan.AcbScore(), 90) << target;
        EXPECT_NEAR(scan.AcbAverage(), target, 3.0) << target;
        scan.StopAcb();
    }
    EXPECT_FALSE(scan.IsAcbRunning());
}

TEST_F(ScanTest, AcbRaisesTheContrastOfAFlatDullImage)
{
    AnswerRequests(scan);
    sim().setImageSignal(0, 5.0, 0.0);
    StartFast(scan, 300);
    ASSERT_EQ(scan.StartAcb(0, 0, 300, 300), 0);
    WaitFrames(scan, 80);
    EXPECT_GT(sim().imageSignal(0).first, 5.0);
}

TEST_F(ScanTest, AcbDoesNotStartWhenNobodyAnswersForContrastAndBrightness)
{
    StartFast(scan, 200);
    EXPECT_EQ(scan.StartAcb(0, 0, 200, 200), -1);
    EXPECT_FALSE(scan.IsAcbRunning());
}

TEST_F(ScanTest, AHandlerOnAnotherControlAnswersForTheChain)
{
    // The main window listens on the linkage window's control only.
    TAxScanForm linkage;
    AnswerRequests(linkage);
    sim().setObjectiveFocus(0, 0.3);
    StartFast(scan, 200);
    // The clock does not move between this call and the checks, so StartAutoFocus itself must both
    // ask for the lens value and set the first position, 0.3 - 1.0 / 2 = -0.2.
    ASSERT_EQ(scan.StartAutoFocus(400, 16, 0, 1, 7, 1, 0, 1.0, 0.25), 0);
    EXPECT_DOUBLE_EQ(scan.RequestedValue(), 0.3);
    EXPECT_DOUBLE_EQ(sim().objectiveFocus(0), 0.3 - 0.5); // the first search position is set
}

TEST_F(ScanTest, MovingAverageQuietensTheNoise)
{
    const auto noise = [&](bool average) {
        sim().setAxisPosition(0, 70.0); // inside the 30 um square: a flat field
        sim().setAxisPosition(1, 65.0);
        std::shared_ptr<ISockOptics> optics = CoSockOptics::Create();
        EXPECT_EQ(optics->SetMagIndex(14), S_OK);
        StartFast(scan, 200, average);
        WaitFrames(scan, 12);
        cv::Scalar mean, dev;
        // On a flat field the spread of grey levels is noise alone. The central 100 × 100 pixels
        // keep the frame's border out of it.
        cv::meanStdDev(Grab(scan)(cv::Rect(50, 50, 100, 100)), mean, dev);
        return dev[0];
    };
    scan.SetMovingAverageWeight(0.2);
    // If each new frame enters a running average with weight 0.2, noise falls to about √(0.2 /
    // 1.8) = 0.33 of a single frame's, so 0.6 leaves a wide margin.
    EXPECT_LT(noise(true), 0.6 * noise(false));
    EXPECT_THROW(scan.SetMovingAverageWeight(0.0), EAxScanError);
    EXPECT_THROW(scan.SetMovingAverageWeight(1.5), EAxScanError);
}

TEST_F(ScanTest, ASlowDriftMovesTheSceneAndCanBeSwitchedOff)
{
    StartFast(scan, 300, true);
    WaitFrames(scan, 4);
    const cv::Mat before = Grab(scan);
    sim().setStageDrift(0.5, 0.0); // um per second
    testenv::clock().advance(4000);
    // The drift ends before the new frames are taken; otherwise the scene would go on moving while
    // they are averaged.
    sim().setStageDrift(0.0, 0.0);
    Settle(scan);
    // Six further frames let the averaged image leave the old position behind before it is
    // compared.
    WaitFrames(scan, scan.FrameCount() + 6);
    const double pixel = sim().pixelPitchUm(specimen::Beam::Ion);
    const cv::Mat after = Grab(scan);
    // 0.5 um/s over 4000 ms is 2 um. The scene moves towards negative x, against the stage.
    EXPECT_NEAR(picture::Shift(before, after).x, -2.0 / pixel, 0.5);
    testenv::clock().advance(4000);
    Settle(scan);
    WaitFrames(scan, scan.FrameCount() + 6);
    EXPECT_NEAR(picture::Shift(after, Grab(scan)).x, 0.0, 0.5);
}

TEST_F(ScanTest, AutoFocusAndAcbToldNeverToFinishStayBusyAndShortOfTheTarget)
{
    AnswerRequests(scan);
    // How long a search that finishes takes from the same start: the runs
    // told never to finish must outlast it several times over.
    const double start = sim().bestFocus(0) + 0.5;
    sim().setObjectiveFocus(0, start);
    StartFast(scan, 300);
    WaitFrames(scan, 2);
    ASSERT_EQ(scan.StartAutoFocus(400, 16, 0, 1, 7, 1, 200, 2.0, kSearchStep), 0);
    const int64_t searchFrom = GetTickCount();
    for (int i = 0; i < 5000 && scan.IsAutoFocusBusy(); ++i)
        testenv::clock().advance(20);
    ASSERT_FALSE(scan.IsAutoFocusBusy());
    const int64_t finishingMs = GetTickCount() - searchFrom;
    // With a duration of zero the waiting time below would be empty and the checks after it would
    // prove nothing.
    ASSERT_GT(finishingMs, 0);

    scan.AutoFocusNeverEnds = true;
    scan.AcbNeverEnds = true;
    sim().setObjectiveFocus(0, start);
    // Each coarse pass begins by setting the lens to the low end of the range.
    const double lowEnd = start - 1.0;
    int coarsePasses = 0;
    // The copy keeps the original handler callable; forwarding through scan.OnSetExternal would
    // make the new one call itself.
    const auto answer = scan.OnSetExternal;
    scan.OnSetExternal = [&](int board, int type, double value) {
        if (type == kAxInfoObjectiveFine && std::fabs(value - lowEnd) < 1e-9)
            ++coarsePasses;
        answer(board, type, value);
    };
    ASSERT_EQ(scan.StartAutoFocus(400, 16, 0, 1, 7, 1, 200, 2.0, kSearchStep), 0);
    ASSERT_EQ(scan.StartAcb(0, 0, 300, 300), 0);
    const int64_t until = GetTickCount() + 3 * finishingMs;
    while (GetTickCount() < until)
        testenv::clock().advance(20);
    EXPECT_TRUE(scan.IsAutoFocusBusy());
    // A finishing search makes one coarse pass; this one started over and over.
    EXPECT_GE(coarsePasses, 3);
    EXPECT_TRUE(scan.IsAcbRunning());
    // A regulation allowed to finish scores at least 90, as the target test above requires, so 50
    // is clearly short of it.
    EXPECT_LE(scan.AcbScore(), 50);
    // Stopping still ends them.
    scan.StopAutoFocus();
    scan.StopAcb();
    EXPECT_FALSE(scan.IsAutoFocusBusy());
    EXPECT_FALSE(scan.IsAcbRunning());
}
