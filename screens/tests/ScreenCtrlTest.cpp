/*
 * Exercises the screen record's board selection and its stop-then-select-display sequence, and the
 * filter of the scan report window. A scripted control counts the queries and ends its scan after
 * a chosen number of them, which lets the tests state the exact number of polls and the
 * milliseconds waited. Its query hook and a timer play other code that removes the control in the
 * middle of a wait.
 */
#include <functional>

#include <gtest/gtest.h>

#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/FormScanInfo.h"
#include "screens/ScreenCtrl.h"

namespace
{

// A control whose scan ends after a number of queries (never when negative),
// with a hook run at each query to play another handler.
class ScreenCtrlScan : public TAxScanForm
{
public:
    // The count is compared before the base class adds the current query. With 3, the first three
    // queries still report a scan and the fourth reports its end.
    int stopsAfter = -1;
    std::function<void()> onQuery;
    void start() { scanning_ = true; }
    int16_t IsScanning() override
    {
        if (stopsAfter >= 0 && ScanningQueries >= stopsAfter)
            scanning_ = false;
        const int16_t result = TAxScanForm::IsScanning();
        // The hook runs after the answer is taken, so the caller receives "still scanning" even
        // when the hook has just cleared the record's pointer.
        if (onQuery)
            onQuery();
        return result;
    }
    void StopScanning() override { ++StopRequests; } // the stop takes effect later
};

} // namespace

TEST(ScreenCtrl, FreshRecordHasNoBeamControlAndSixtyFourDacSteps)
{
    const TScreenCtrl s(1);
    EXPECT_EQ(s.ScreenNo, 1);
    EXPECT_EQ(s.DacStepX, 64);
    EXPECT_EQ(s.DacStepY, 64);
    EXPECT_TRUE(s.ScanCtrl.isNull());
}

TEST(ScreenCtrl, WithoutAScanControlBothOperationsDoNothing)
{
    TScreenCtrl s(0);
    // A marker value: it shows that the display number is left alone when there is no control.
    s.ActiveDispId = 7;
    s.SelectBoard();
    s.StopScanAndSelectDisplay();
    EXPECT_EQ(s.ActiveDispId, 7);
    EXPECT_EQ(GetTickCount(), 0);
}

TEST(ScreenCtrl, BoardOneOnlyForTheElectronBeam)
{
    const struct {
        uint8_t beam;
        // Only kind 1 selects board 1. Kinds 2 to 4 follow it in the list, so the test also sees
        // the board return to 0.
        int board;
    } cases[] = { { 0, 0 }, { 1, 1 }, { 2, 0 }, { 3, 0 }, { 4, 0 } };
    TAxScanForm scan;
    TScreenCtrl s(1);
    s.ScanCtrl = &scan;
    for (const auto& c : cases) {
        s.SetBeamKind(c.beam);
        s.SelectBoard();
        EXPECT_EQ(scan.ActiveBoardId(), c.board) << int(c.beam);
        EXPECT_EQ(s.ActiveBoardId, c.board);
    }
}

TEST(ScreenCtrl, StuckScanIsAskedOnceThenPolled499TimesAndTheDisplayIsSelectedAnyway)
{
    ScreenCtrlScan scan;
    scan.start();
    scan.SetDisplayId(3);
    TScreenCtrl s(1);
    s.ScanCtrl = &scan;
    const int64_t t0 = GetTickCount();
    s.StopScanAndSelectDisplay();
    EXPECT_EQ(scan.StopRequests, 1);
    EXPECT_EQ(scan.ScanningQueries, 500); // the first look and 499 polls
    // 499 polls at 10 ms each make 4990 ms; the first look costs no time.
    EXPECT_EQ(GetTickCount() - t0, 4990);
    EXPECT_EQ(scan.ActiveDispId(), 3);
    EXPECT_EQ(s.ActiveDispId, 3);
}

TEST(ScreenCtrl, StopEndsThePollingAsSoonAsTheScanHasStopped)
{
    ScreenCtrlScan scan;
    scan.start();
    scan.stopsAfter = 3;
    scan.SetDisplayId(2);
    TScreenCtrl s(0);
    s.ScanCtrl = &scan;
    s.StopScanAndSelectDisplay();
    EXPECT_EQ(scan.StopRequests, 1);
    EXPECT_EQ(scan.ScanningQueries, 4);
    // Four queries have three waits of 10 ms between them.
    EXPECT_EQ(GetTickCount(), 30);
    EXPECT_EQ(s.ActiveDispId, 2);
}

TEST(ScreenCtrl, IdleScanIsNotAskedToStop)
{
    TAxScanForm scan;
    scan.SetDisplayId(5);
    TScreenCtrl s(0);
    s.ScanCtrl = &scan;
    s.StopScanAndSelectDisplay();
    EXPECT_EQ(scan.StopRequests, 0);
    EXPECT_EQ(s.ActiveDispId, 5);
}

TEST(ScreenCtrl, ClearingOrDestroyingTheControlWhileWaitingEndsTheOperation)
{
    TScreenCtrl s(1);
    s.ActiveDispId = 9;
    {
        ScreenCtrlScan scan;
        scan.start();
        scan.SetDisplayId(1);
        s.ScanCtrl = &scan;
        scan.onQuery = [&] {
            // Cleared during the third query, the pointer must be tested again before the next
            // poll; a fourth query or a changed display number would show that it was not.
            if (scan.ScanningQueries == 3)
                s.ScanCtrl = nullptr;
        };
        s.StopScanAndSelectDisplay();
        EXPECT_EQ(scan.ScanningQueries, 3);
        EXPECT_EQ(s.ActiveDispId, 9);
    }
    auto* doomed = new ScreenCtrlScan;
    doomed->start();
    s.ScanCtrl = doomed;
    // Another window's timer closes the control while the record waits.
    TTimer closer;
    // At 25 ms the timer falls between the polls at 20 and 30 ms, so the control dies during a
    // wait and not during a query.
    closer.setInterval(25);
    closer.OnTimer = [&] {
        // Switched off first, so that a second tick cannot delete the control again.
        closer.setEnabled(false);
        delete doomed;
    };
    closer.setEnabled(true);
    s.StopScanAndSelectDisplay();
    // Nobody cleared the pointer here: it becomes null because the control was destroyed.
    EXPECT_TRUE(s.ScanCtrl.isNull());
    EXPECT_EQ(s.ActiveDispId, 9);
}

TEST(FormScanInfo, OnlyReportsWithAnErrorOrHighDioBitsAreListed)
{
    TFormScanInfo w;
    EXPECT_EQ(w.objectName(), "FormScanInfo");
    EXPECT_EQ(w.geometry(), QRect(146, 537, 224, 317));
    // 0x7F without an error is the highest DIO value left out, and 0x80 is the lowest one listed.
    // The third report has low bits only and is listed for its error.
    w.AddReport(12, 0x007F, 0);
    w.AddReport(13, 0x0080, 0);
    w.AddReport(14, 0x0001, 0x2A);
    EXPECT_EQ(w.ScanMemo->toPlainText(), "(13) DIO=0080 ERR=0000\n(14) DIO=0001 ERR=002A");
}
