/*
 * Drives the process view through its own buttons, timers and dialogs and checks the areas,
 * captions and states that result. The layout tests set up a program with program(), press the
 * Program button through layOut(), then read the laid out areas back through area() and rec(). The
 * other tests cover timers, grouped statuses, the array preview, the gas injector watch, program
 * files and options, with testenv standing in for the clock and the dialogs. Tests that lay out
 * several times clear ProcArea first, because they count areas and address them by index. Those
 * that create the globals KyrOption or MainteForm delete them and reset them to null before
 * ending.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KYRStatusBar.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "processing/TestArray.h"
#include "maintenance/mainte/MainteApp.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDragLine.h"
#include "screens/conditions/BeamCtrl.h"
#include "process_view/tests/FactoryViewFixture.h"
#include "screens/store/ImageIndexForm.h"

namespace factoryformlayouttest
{

// Gives the tests short access to the current program and to the laid out areas. Positions are in
// um from the image centre with Y pointing up, so Top is the upper edge of a box and Top minus
// Height its lower one.
class FactoryLayoutTest : public FactoryViewFixture
{
protected:
    // Returns a reference into the view's live area list, so fetch it again after anything that
    // clears or rebuilds the areas. The index follows processing order.
    static TKYRProcData& area(int i) { return *view().ProcArea->KYRProc()->GetItem(i); }
    static const TProcParam& rec(int i) { return area(i).Param; }
    // The program the Program button lays out: every step off, 10 um long
    // at the image centre, 5 um deep, seen at 45 degrees.
    static TProgramData& program(uint8_t type, uint8_t direc)
    {
        // This is the view's own current program and not a copy, so edits take effect at the next
        // layOut(). Only the fields below are reset; Leave, Mark, Finish and the rest keep what
        // they held, and a test that depends on them sets them itself.
        TProgramData& g = *view().FProgramFile->GetCurrentData();
        g.ProgType = type;
        g.Direc = direc;
        g.XPos = 0.0;
        g.YPos = 0.0;
        g.Size = 10.0;
        g.Depth = 5.0;
        g.Angle = 45.0;
        g.CrossType = 0;
        g.MarkOn = g.DepoOn = g.RoughOn = g.FinishOn = g.Finish2On = g.Extra2On = g.Extra3On = g.SliceOn
            = g.BottomCutOn = g.SideCutOn = g.LineMarkOn = false;
        g.Rough.Mergin = 1.0;
        g.Rough.Widen = 1.0;
        g.Rough.DepthFact = 100.0;
        return g;
    }
    // Goes through the real button, which also forgets sizes kept from dragged handles. A test
    // that wants those sizes kept has to call BuildProgramAreas instead.
    static void layOut() { view().SPB_PROGRAM->Click(); }
    // Uses EXPECT and prints the area number, so one wrong edge does not hide the other three.
    static void expectBox(int i, double left, double width, double top, double height)
    {
        EXPECT_NEAR(rec(i).Left, left, 1e-9) << "area " << i;
        EXPECT_NEAR(rec(i).Width, width, 1e-9) << "area " << i;
        EXPECT_NEAR(rec(i).Top, top, 1e-9) << "area " << i;
        EXPECT_NEAR(rec(i).Height, height, 1e-9) << "area " << i;
    }
    // Where a Gaussian beam of the size b (um) falls to the fraction f.
    static double radius(double b, double f) { return b * std::sqrt(-std::log(f) / (4.0 * std::log(2.0))); }
};

} // namespace factoryformlayouttest

using factoryformlayouttest::FactoryLayoutTest;

// The cut's extent away from the face is depth / tan(angle), here 5 / tan 45 = 5. Along the face
// it is the size plus the widening at both ends, 10 + 2 * 1 = 12. The margin of 1 keeps the box
// off the face: for direction 0 it spans X from 1 to 6 and Y from 6 down to -6.
TEST_F(FactoryLayoutTest, ACrossSectionsRoughCutLiesOnTheFaceSideByDepthAndAngle)
{
    // Depth 5 at 45 degrees is 5 wide; margin 1 and widening 1 about the 10 um face.
    struct Case {
        // The side of the face on which the cut lies: 0 right, 1 below, 2 left, 3 above. For 0 and
        // 2 the depth gives the width of the box, for 1 and 3 its height.
        uint8_t direc;
        double left, width, top, height;
        uint8_t scanDirec;
    };
    // Cuts along X are scanned toward the face; the others keep the template's direction.
    for (const Case& c : { Case { 0, 1.0, 5.0, 6.0, 12.0, 0 }, Case { 1, -6.0, 12.0, -1.0, 5.0, 2 },
             Case { 2, -6.0, 5.0, 6.0, 12.0, 0 }, Case { 3, -6.0, 12.0, 6.0, 5.0, 0 } }) {
        // Starts each direction with an empty list, so that the count of 1 and index 0 refer to
        // this case alone.
        view().ProcArea->Clear();
        TProgramData& g = program(progtype::Cross, c.direc);
        g.RoughOn = true;
        layOut();
        ASSERT_EQ(areas(), 1) << int(c.direc);
        expectBox(0, c.left, c.width, c.top, c.height);
        EXPECT_EQ(rec(0).Kind, pkSlope);
        // The finish line carries the same number as the direction, naming the edge of the box
        // that faces the section.
        EXPECT_EQ(rec(0).FinishLine, c.direc);
        EXPECT_TRUE(area(0).Locked());
        EXPECT_TRUE(area(0).FromProgram);
        EXPECT_EQ(rec(0).ScanDirec, c.scanDirec);
    }
    // The last case: its rough cut is 5 by 12 along X, 13 high with the margin.
    view().ProcArea->Clear();
    // Laid out again for direction 0 because the loop ended with direction 3, where the two sides
    // are swapped.
    program(progtype::Cross, 0).RoughOn = true;
    layOut();
    EXPECT_NEAR(view().FSectionAreaWidth, 5.0, 1e-9);
    EXPECT_NEAR(view().FSectionAreaHeight, 13.0, 1e-9);
    EXPECT_TRUE(view().ProcArea->MarkerShown());
    EXPECT_EQ(view().ProcArea->MarkerMode(), 0);
    EXPECT_DOUBLE_EQ(view().ProcArea->MarkerLength(), 10.0);
    EXPECT_TRUE(view().SPB_Review->isEnabled());
    EXPECT_EQ(view().SPB_Review->toolTip(), QStringLiteral("Tilt View (45 deg)"));
    // No area is selected after a layout, although one was just created.
    EXPECT_EQ(view().ProcArea->CurrentIndex, -1);
}

// The finish width is the distance between two radii of the rough beam, taken where its profile
// falls to the tail and to the peak threshold. It therefore needs a rough cut and a tail lying
// farther out than the peak; the first two cases lack one or the other and expect a width of 0.
TEST_F(FactoryLayoutTest, TheGaussianFinishCutLiesBetweenThePeakAndTailRadiiOfTheRoughBeam)
{
    TScanCtrl* fib = sm().GetFibScanCtrl();
    ASSERT_NE(fib, nullptr);
    // Takes the first condition the fixture offers. The expected widths are computed from its beam
    // size, so the test does not depend on a particular value.
    ASSERT_FALSE(fib->GetConditionNames().isEmpty());
    const QString condition = fib->GetConditionNames().front();
    // The condition holds the beam size in nm, while the areas and radius() work in um.
    const double b = fib->GetConditionByName(condition)->GetBeamSize() / 1000.0;
    ASSERT_GT(b, 0.0);
    struct Case {
        bool rough;
        double peak, tail;
        double finishWidth;
    };
    // At 50% the radius is b * sqrt(ln 2 / (4 ln 2)) = b / 2, so peak and tail both at 50 leave no
    // width. A peak above 100 lies on the other side of the beam centre: 150 counts as 200 - 150 =
    // 50%, and the two radii are added instead of subtracted.
    for (const Case& c : { Case { false, 80.0, 5.0, 0.0 }, Case { true, 50.0, 50.0, 0.0 },
             Case { true, 80.0, 5.0, radius(b, 0.05) - radius(b, 0.8) },
             Case { true, 150.0, 5.0, radius(b, 0.05) + radius(b, 0.5) } }) {
        view().ProcArea->Clear();
        TProgramData& g = program(progtype::Cross, 0);
        g.CrossType = 1;
        g.RoughOn = c.rough;
        g.FinishOn = true;
        g.Rough.ScanCondName = condition;
        g.PeakThresh = c.peak;
        g.TailThresh = c.tail;
        layOut();
        ASSERT_EQ(areas(), c.rough ? 2 : 1);
        // The finish cut comes after the rough cut, so it has index 1 with one and index 0
        // without.
        const int finish = areas() - 1;
        EXPECT_NEAR(rec(finish).Width, c.finishWidth, 1e-9) << c.peak << "/" << c.tail;
        EXPECT_EQ(rec(finish).Kind, pkSlope);
        if (c.rough) { // the tail radius replaces the rough cut's margin
            EXPECT_NEAR(rec(0).Left, radius(b, c.tail / 100.0), 1e-9);
        }
    }
}

// Covers the two opposite cuts of a TEM sample in both orientations, then the difference between a
// fresh layout, which resets the sizes, and a rebuild, which keeps them.
TEST_F(FactoryLayoutTest, ATemSampleMakesSquareRoughCutsWithTheirHandlesUnlessSizesWereKept)
{
    for (uint8_t direc : { 0, 1 }) {
        view().ProcArea->Clear();
        TProgramData& g = program(progtype::Tem, direc);
        g.RoughOn = true;
        g.Leave = 0.5;
        // A leftover size that must not survive the button press; if it did, the first cut would
        // come out 3 instead of 12.
        view().FProgSizeA = 3.0; // a new layout forgets the kept sizes
        layOut();
        ASSERT_EQ(areas(), 2);
        const bool along = direc == 0;
        for (int side = 0; side <= 1; ++side) {
            // Both sides are 10 + 2 * 1 = 12. Depth and angle alone would give 5 in one direction,
            // as they do for a cross section.
            EXPECT_NEAR(rec(side).Width, 12.0, 1e-9);
            EXPECT_NEAR(rec(side).Height, 12.0, 1e-9);
            // Each cut gets its own handle number: 5 and 6 when the cuts lie left and right, 7 and
            // 8 when they lie above and below.
            EXPECT_EQ(area(side).DragHandle, (along ? 5 : 7) + side);
        }
        EXPECT_DOUBLE_EQ(view().FProgSizeA, 12.0);
        EXPECT_DOUBLE_EQ(view().FProgSizeB, 12.0);
        // The cuts leave the lamella between them, one face each.
        if (along) {
            EXPECT_NEAR(rec(0).Left + rec(0).Width, -0.5 - 1.0, 1e-9);
            EXPECT_NEAR(rec(1).Left, 0.5 + 1.0, 1e-9);
            EXPECT_EQ(rec(0).FinishLine, 2);
            EXPECT_EQ(rec(1).FinishLine, 0);
        } else {
            EXPECT_EQ(rec(0).FinishLine, 3);
            EXPECT_EQ(rec(1).FinishLine, 1);
            EXPECT_EQ(rec(0).ScanDirec, 0);
            EXPECT_EQ(rec(1).ScanDirec, 2);
        }
    }
    // A re-layout (the program properties) keeps a size a handle gave.
    view().FProgSizeA = 4.0;
    // Removes the areas and rebuilds them without the button, which would reset FProgSizeA. The
    // loop ended with direction 1, so the kept size shows up as a height; FProgSizeB still holds
    // 12 for the other cut.
    view().ProcArea->ClearProgramAreas();
    view().BuildProgramAreas(nullptr);
    ASSERT_EQ(areas(), 2);
    EXPECT_NEAR(rec(0).Height, 4.0, 1e-9);
    EXPECT_NEAR(rec(1).Height, 12.0, 1e-9);
}

TEST_F(FactoryLayoutTest, AProgramWithEveryStepOffShowsOnlyItsMarkerAndTime)
{
    // The stale caption proves that the layout writes the time even when it creates no areas.
    view().Label_TotalTime->setCaption(QStringLiteral("stale"));
    program(progtype::Cross, 1).XPos = 2.0;
    layOut();
    EXPECT_EQ(areas(), 0);
    EXPECT_TRUE(view().ProcArea->MarkerShown());
    EXPECT_DOUBLE_EQ(view().ProcArea->MarkerX(), 2.0);
    EXPECT_EQ(view().Label_TotalTime->Caption(), QStringLiteral(" T:  0:00:00"));
}

TEST_F(FactoryLayoutTest, ClickingTheTotalTimeShowsItAndLeavesItAloneWhileProcessing)
{
    TProgramData& g = program(progtype::Tem, 0);
    g.RoughOn = true;
    layOut();
    ASSERT_GT(areas(), 0);
    // Sends only the release, directly to the label, since that is the event that refreshes the
    // time.
    const auto click = [] {
        QLabel* l = view().Label_TotalTime;
        const QPointF at(2, 2);
        QMouseEvent release(QEvent::MouseButtonRelease, at, l->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
            Qt::NoModifier);
        QApplication::sendEvent(l, &release);
    };
    view().Label_TotalTime->setCaption(QStringLiteral("stale"));
    click();
    EXPECT_EQ(view().Label_TotalTime->Caption(), QStringLiteral(" T: ") + view().FormatProcTime(view().CalcTotalTime()));
    // The time is given in microseconds, 3600.0e6 to the hour.
    EXPECT_EQ(view().FormatProcTime(101.0 * 3600.0e6), QStringLiteral("99:99:99")) << "the cap it shows past 100 hours";
    // While processing runs, the run's own count stays.
    view().SPB_Start->setDown(true);
    view().Label_TotalTime->setCaption(QStringLiteral(" T:  0:01:00"));
    click();
    EXPECT_EQ(view().Label_TotalTime->Caption(), QStringLiteral(" T:  0:01:00"));
    view().SPB_Start->setDown(false);
}

// Switches on every step at once to pin down the order and number of areas. Processing follows
// this order, so a step moved or added in the layout shifts the indexes used below.
TEST_F(FactoryLayoutTest, AFullTemProgramLaysItsStepsOutInProcessingOrder)
{
    TProgramData& g = program(progtype::Tem, 0);
    g.LineMarkOn = g.MarkOn = g.DepoOn = g.RoughOn = g.FinishOn = g.BottomCutOn = g.Finish2On = g.Extra2On
        = g.Extra3On = g.SideCutOn = g.SliceOn = true;
    g.Mark.Size = 1.0;
    g.Mark.Height = 2.0;
    g.Mark.Distance = 3.0;
    g.SideCut.Position = 1.0;
    g.SideCut.Width = 0.5;
    g.SideCut.Height = 4.0;
    g.LineMark.Width = 1.0;
    g.LineMark.ProcTime = 2.0;
    g.Finish.Width = 0.5;
    g.Finish2.Width = 0.3;
    g.Finish2.ThickMonit1st = true;
    g.Slice.Width = 0.2;
    g.Slice.TiltAngle = 7.0;
    layOut();
    // line mark, 2 marks, deposition, 2 rough, 2 finish, bottom, 2 x finish 2,
    // extra 2 and extra 3, 2 side cuts, slice
    ASSERT_EQ(areas(), 18);
    // The entries marked true are the line mark (0), the two marks (1 and 2) and the two side cuts
    // (15 and 16); the other steps keep a shape that is not fixed.
    const bool fixed[18] = { true, true, true, false, false, false, false, false, false, false, false, false,
        false, false, false, true, true, false };
    for (int i = 0; i < 18; ++i) {
        EXPECT_TRUE(area(i).Locked()) << i;
        EXPECT_EQ(area(i).Status(), procstatus::Enable) << i;
        EXPECT_EQ(area(i).FixedShape, fixed[i]) << i;
    }
    EXPECT_TRUE(rec(0).UseDriftReference);
    EXPECT_TRUE(rec(0).ProcTimeSelect);
    EXPECT_EQ(rec(3).Kind, pkDepo);
    EXPECT_TRUE(rec(8).TiltOn);
    // The first mark from the reference point, the second from the far end.
    EXPECT_NEAR(rec(1).Top, 5.0 + 3.0 + 0.5, 1e-9);
    // The marks sit 3 beyond the ends of the 10 um size, at 8 and -8. Half the mark size, 0.5, is
    // added for both because Top is the upper edge, which gives 8.5 and -7.5.
    EXPECT_NEAR(rec(2).Top, -5.0 - 3.0 + 0.5, 1e-9);
    // The side cuts sit 1 inside the ends, at 4 and -4. Half their width of 0.5 is added, giving
    // tops of 4.25 and -3.75.
    EXPECT_NEAR(rec(15).Top, 5.0 - 1.0 + 0.25, 1e-9);
    EXPECT_NEAR(rec(16).Top, -5.0 + 1.0 + 0.25, 1e-9);
    // ThickMonit1st applies to the first finish 2 cut only, so its partner at index 10 must stay
    // without it.
    EXPECT_TRUE(rec(9).ThickMonit);
    EXPECT_FALSE(rec(10).ThickMonit);
    EXPECT_EQ(rec(17).ScanMethod, 6);
    EXPECT_TRUE(rec(17).MonitorSemOn);
    // The slice stores the program's tilt angle with its sign reversed.
    EXPECT_DOUBLE_EQ(rec(17).TiltOffset, -7.0);
}

TEST_F(FactoryLayoutTest, ALineMarksDoseIsWhatItsMillingTimeDelivers)
{
    // Lays out a single line mark for the given milling time and returns its dose. It uses EXPECT
    // because the ASSERT macros return without a value and cannot be used in a lambda that returns
    // one.
    const auto doseFor = [](double seconds) {
        view().ProcArea->Clear();
        TProgramData& g = program(progtype::Cross, 1);
        g.LineMarkOn = true;
        g.LineMark.Width = 2.0;
        g.LineMark.Distance = 1.0;
        g.LineMark.ProcTime = seconds;
        layOut();
        EXPECT_EQ(areas(), 1);
        EXPECT_DOUBLE_EQ(rec(0).ProcTime, seconds);
        EXPECT_DOUBLE_EQ(rec(0).Dwell, 100.0);
        EXPECT_EQ(rec(0).ReferenceMode, 1);
        return rec(0).Dose;
    };
    const double one = doseFor(1.0);
    EXPECT_GT(one, 0.0);
    // Ten times the time must give ten times the dose. The 2% tolerance allows for rounding, so
    // the test checks proportion and not an exact dose.
    EXPECT_NEAR(doseFor(10.0) / one, 10.0, 0.2);
}

TEST_F(FactoryLayoutTest, TheStepClockAndTheWaitRunOnTheProgramsClock)
{
    struct Case {
        double seconds;
        int64_t ms;
    };
    // The waits come out as the nearest multiple of 200 ms: 0.25 s is 1.25 steps and gives 200,
    // 0.35 s is 1.75 steps and gives 400, and 0.04 s gives no wait at all.
    for (const Case& c : { Case { 0.04, 0 }, Case { 0.25, 200 }, Case { 0.35, 400 }, Case { 1.0, 1000 } }) {
        view().StartStepClock();
        const int64_t before = GetTickCount();
        view().WaitSeconds(c.seconds);
        // Exact equality only holds on a clock that moves with the wait itself; real time would
        // add a few milliseconds.
        EXPECT_EQ(GetTickCount() - before, c.ms) << c.seconds;
        EXPECT_EQ(view().StepClockElapsed(), c.ms) << c.seconds;
    }
}

TEST_F(FactoryLayoutTest, AGroupStatusReachesOnlyTheMembersMergedIntoThatGroup)
{
    const auto add = [](uint8_t marge, int32_t id) {
        TKYRProcData& a = *view().ProcArea->KYRProc()->Add();
        a.Param.PvecMarge = marge;
        a.Param.PvecMargeId = id;
        a.SetStatus(procstatus::Enable);
    };
    // Index 0 is the main area of group 7. The others are two true members (1 and 4), a sub area
    // of another group (2) and a solo area that merely carries the same id (3).
    add(procmarge::Main, 7);
    add(procmarge::Sub, 7);
    add(procmarge::Sub, 8);
    add(procmarge::Solo, 7);
    add(procmarge::Sub, 7);
    // The index names the main area whose group is meant. The main area itself keeps its status,
    // so a caller that wants it changed has to set it separately.
    view().SetAreaStatusOfGroup(0, procstatus::Finished);
    const uint8_t expected[] = { procstatus::Enable, procstatus::Finished, procstatus::Enable, procstatus::Enable,
        procstatus::Finished };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(area(i).Status(), expected[i]) << i;
}

// The timer runs only if the monitor was started while its panel was visible. Pause and resume
// restore that state; they do not start a monitor that was never running.
TEST_F(FactoryLayoutTest, TheProfileTimerFollowsTheAreaMonitorWhileItsPanelShows)
{
    view().ProcArea->KYRProc()->Add();
    view().StartEndPointMonitor(0);
    EXPECT_FALSE(view().TimerProjection->enabled()); // no monitor panel shows
    view().PauseEndPointMonitor();
    view().ResumeEndPointMonitor();
    EXPECT_FALSE(view().TimerProjection->enabled()) << "a drift correction's resume starts no hidden monitor";
    // Showing the panel is not relied on to start the timer; the monitor is started again
    // afterwards.
    view().Panel_ProfileCtrl->show();
    view().StartEndPointMonitor(0);
    EXPECT_TRUE(view().TimerProjection->enabled());
    view().PauseEndPointMonitor();
    EXPECT_FALSE(view().TimerProjection->enabled());
    view().ResumeEndPointMonitor();
    EXPECT_TRUE(view().TimerProjection->enabled());
    view().StopEndPointMonitor();
    EXPECT_FALSE(view().TimerProjection->enabled());
    EXPECT_EQ(view().TimerProjection->interval(), 500);
}

TEST_F(FactoryLayoutTest, TheArrayPreviewShowsEveryCopyAndTellsWhenOneLeavesTheImage)
{
    TProcParam p;
    p.Left = -10.0;
    p.Top = 10.0;
    p.Width = 5.0;
    p.Height = 5.0;
    p.Dose = 1.0;
    p.Dwell = 1.0;
    // At 0.1 um per pixel, the 10 um pitch set later becomes 100 pixels and the 5 um box 50
    // pixels.
    view().ProcArea->SetImageScale(0.1);
    view().ProcArea->KYRProc()->Add();
    view().ProcArea->SetProcParam(0, p);
    view().ProcArea->CurrentIndex = 0;

    // The area has no array switched on yet, so the command only reports that and creates no
    // preview.
    view().TestArrayProc->trigger();
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Execute Array Process is not selected." });
    EXPECT_EQ(view().FArrayPaintBox, nullptr);

    p.ArrayProcFlag = true;
    p.ArrayNumX = 3;
    p.ArrayNumY = 2;
    p.ArrayPitchX = 10.0;
    p.ArrayPitchY = 10.0;
    view().ProcArea->SetProcParam(0, p);
    view().TestArrayProc->trigger();
    ASSERT_NE(view().FArrayPaintBox, nullptr);
    EXPECT_FALSE(view().FArrayPaintBox->isHidden());
    EXPECT_TRUE(view().ProcArea->isHidden());
    EXPECT_FALSE(Form_KyrMain->isEnabled());
    EXPECT_FALSE(FormTestArray->isHidden());
    // The array window works on the area itself and not on a copy, so changes to the area reach
    // the next paint.
    EXPECT_EQ(FormTestArray->ProcData, &area(0));

    // Paints into an image of its own, so the pixels can be checked without a visible window. The
    // image centre is at (400, 400), which puts the area's corner at -10, 10 um on pixel (300,
    // 300).
    const auto paint = [] {
        QImage canvas(800, 800, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        view().PaintArrayPreview(painter);
        return canvas;
    };
    // Three columns 100 pixels apart from (300, 300), two rows 100 pixels down.
    const QImage shown = paint();
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 2; ++row)
            EXPECT_EQ(shown.pixelColor(300 + 100 * col, 300 + 100 * row), QColor(255, 255, 0)) << col << row;
    // A fourth column would start here, so black shows that the preview stops after ArrayNumX
    // copies.
    EXPECT_EQ(shown.pixelColor(600, 300), QColor(Qt::black));
    EXPECT_EQ(FormTestArray->LblError->Caption(), QString());
    // 300 um is 3000 pixels, which pushes the second column far outside the image. The message is
    // set while painting, hence the second paint().
    area(0).SetArrayPitchX(300.0);
    paint();
    EXPECT_EQ(FormTestArray->LblError->Caption(), QStringLiteral("Out Of Range"));

    // The array window's OK hides the preview and gives the areas back.
    FormTestArray->BtnOK->Click();
    EXPECT_TRUE(view().FArrayPaintBox->isHidden());
    EXPECT_FALSE(view().ProcArea->isHidden());
    EXPECT_TRUE(Form_KyrMain->isEnabled());
    // A second command after showing it again hides it the same way.
    view().TestArrayProc->trigger();
    EXPECT_FALSE(view().FArrayPaintBox->isHidden());
    view().TestArrayProc->trigger();
    EXPECT_TRUE(view().FArrayPaintBox->isHidden());
    EXPECT_TRUE(Form_KyrMain->isEnabled());
}

TEST_F(FactoryLayoutTest, ASearchOnTheViewsImageShowsItsMatchingScore)
{
    // 85.376 shows that the score is rounded to two decimals, giving 85.38, and not cut off.
    Form_KyrMain->ScanSearchComplete(85.376, 70.0);
    EXPECT_EQ(view().KYRStatusBar_Factory->Panels()[2].Text, QStringLiteral("Matching Score= 85.38% (Level=70.00%)"));
}

TEST_F(FactoryLayoutTest, TheImageStoreLoadsAPictureIntoTheProcessViewOnScreenOne)
{
    CreateForm(FormImageIndex);
    FormImageIndex->SubMenuToFactoryClick();
    EXPECT_TRUE(Form_KyrMain->SPB_Factory->Down());
    EXPECT_EQ(Form_KyrMain->AppIndex, 2);
    // Screen 1 then keeps the view's own image information, which its drag line reads.
    EXPECT_EQ(view().ImageInfo(), view().FImageInfo.get());
    // The drag line holds a plain pointer to the object FImageInfo owns, so both must still name
    // the same object after the picture is loaded.
    EXPECT_EQ(view().DragLine->ImageInfo, view().FImageInfo.get());
}

TEST_F(FactoryLayoutTest, TheInjectorMonitorFollowsAMoveAndGivesUpAfterTwentySeconds)
{
    TGasGunCtrl etch;
    TGasGunCtrl depo;
    // The view reaches the gas guns through the global MainteForm, so it must exist and hold both
    // guns before RefreshGasSelection() is called.
    MainteForm = new TMainteForm();
    MainteForm->EtchGasGun = &etch;
    MainteForm->DepoGasGun = &depo;
    TGasGunData* pt = etch.AddGas();
    pt->GasName = QStringLiteral("Pt");
    view().RefreshGasSelection();
    ASSERT_EQ(view().CurrentGas, pt);

    // A nozzle that arrives: the watch ends on the next poll and the selector locks.
    view().SPB_GGDown->setDown(true);
    view().SPB_GGDownClick(view().SPB_GGDown);
    // The tag is 1 while a downward move is watched, 2 for an upward one and 0 when nothing is
    // watched. The watch polls every 200 ms, and the idle timer returns to 1000 ms one poll after
    // the watch has ended.
    EXPECT_EQ(view().GasGunMonitorTag, 1);
    view().Timer_GasGunMonit->fire();
    EXPECT_FALSE(view().SPB_GGUp->isEnabled());
    EXPECT_EQ(view().Timer_GasGunMonit->interval(), 200);
    view().Timer_GasGunMonit->fire();
    EXPECT_EQ(view().GasGunMonitorTag, 0);
    EXPECT_FALSE(view().CbBox_GasSelect->isEnabled());
    view().Timer_GasGunMonit->fire();
    EXPECT_TRUE(view().SPB_GGUp->isEnabled());
    EXPECT_EQ(view().Timer_GasGunMonit->interval(), 1000);

    // A nozzle that stays down after the up command: trouble after 20 s, told
    // only outside automatic processing; the buttons then show it down.
    for (uint8_t mode : { 0, 2 }) {
        testenv::dialogs().clear();
        view().FStartMode = mode;
        view().SPB_GGUp->setDown(true);
        view().SPB_GGUpClick(view().SPB_GGUp);
        // Holds the nozzle down after the up command, so the upward watch can never succeed.
        pt->GunDown = true;
        view().Timer_GasGunMonit->fire();
        // Advancing the clock runs the polls that fall due. The watch is still on at 20 s and has
        // given up by 21.4 s; one more poll then sets the buttons to the real position.
        testenv::clock().advance(20000);
        EXPECT_EQ(view().GasGunMonitorTag, 2);
        testenv::clock().advance(1400);
        EXPECT_EQ(view().GasGunMonitorTag, 0);
        EXPECT_EQ(testenv::dialogs().texts(),
            mode == 2 ? QStringList() : QStringList { QStringLiteral("Gas Injector Trouble") });
        testenv::clock().advance(200);
        EXPECT_TRUE(view().SPB_GGDown->Down());
    }
    view().FStartMode = 0;
    // The guns are locals of this test, so the view and the form drop their pointers before these
    // go out of scope.
    view().CurrentGas = nullptr;
    MainteForm->EtchGasGun = nullptr;
    MainteForm->DepoGasGun = nullptr;
    delete MainteForm;
    MainteForm = nullptr;
}

TEST_F(FactoryLayoutTest, TheMicroProbeOptionAddsItsProgramType)
{
    KyrOption = new TOption(home);
    // The option has to be set before the form is constructed, because the program type list is
    // already complete afterwards. The inner block destroys the form while KyrOption still exists.
    KyrOption->SetOption(QStringLiteral("Micro Probe"), true);
    {
        TFactoryForm probe;
        EXPECT_EQ(probe.FProgramTypeList, (QStringList { "Section", "Normal", "TEM", "Rad & Idu", "MPS" }));
    }
    delete KyrOption;
    KyrOption = nullptr;
}

TEST_F(FactoryLayoutTest, TheCommonFolderOpensTheListedFileWithItsDefaultProgram)
{
    TProgramFile file;
    file.SetFolder(KyrSysInfo->GetHomePath() + QStringLiteral("\\Program"));
    file.Name = QStringLiteral("MPS");
    file.ProgType = progtype::Mps;
    file.DataNames = { QStringLiteral("Pads"), QStringLiteral("Lines") };
    // Index into DataNames, so Lines is the default. Only Lines is saved with an area, which makes
    // the area count show that the right data was opened.
    file.DefaultN = 1;
    file.SaveToFile();
    TProgramData lines(&file);
    lines.Name = QStringLiteral("Lines");
    lines.ProgType = progtype::Mps;
    TProcParam a;
    a.Width = 3.0;
    lines.AddArea(a);
    lines.SaveMultiArea();

    view().RadioButtonCommon->setChecked(true);
    // The click handler is called by hand, since checking the button from code is not the same as
    // a user's click.
    view().RadioButtonCommon->OnClick(view().RadioButtonCommon);
    EXPECT_EQ(view().CbBox_ProgramFile->Text(), QStringLiteral("MPS"));
    EXPECT_EQ(view().CbBox_ProgramData->Items(), file.DataNames);
    EXPECT_EQ(view().CbBox_ProgramData->ItemIndex(), 1);
    EXPECT_EQ(view().FProgramFile->GetCurrentData()->Name, QStringLiteral("Lines"));
    EXPECT_EQ(areas(), 1);
    EXPECT_EQ(view().Label_DriftData->Caption(), QStringLiteral("MPS"));
}

TEST_F(FactoryLayoutTest, ChoosingDataOfAProgramFileThatCannotBeWrittenIsReportedAndTheDataStillShown)
{
    TProgramFile file;
    file.SetFolder(KyrSysInfo->GetHomePath() + QStringLiteral("\\Program"));
    file.Name = QStringLiteral("MPS");
    file.ProgType = progtype::Mps;
    file.DataNames = { QStringLiteral("Pads"), QStringLiteral("Lines") };
    file.DefaultN = 1;
    file.SaveToFile();
    for (const QString& name : file.DataNames) {
        TProgramData data(&file);
        data.Name = name;
        data.ProgType = progtype::Mps;
        TProcParam a;
        // Different widths make it possible to tell from the area alone which data was loaded: 2
        // for Pads, 3 for Lines.
        a.Width = name == QStringLiteral("Pads") ? 2.0 : 3.0;
        data.AddArea(a);
        data.SaveMultiArea();
    }
    view().RadioButtonCommon->setChecked(true);
    view().RadioButtonCommon->OnClick(view().RadioButtonCommon);
    ASSERT_EQ(view().CbBox_ProgramData->ItemIndex(), 1);
    // The program file is now a folder: remembering the choice cannot be written.
    const QString prf = ResolvePath(file.PrfFileName(file.Name));
    ASSERT_TRUE(QFile::remove(prf));
    // A folder in place of the file makes the write fail for any user, whereas removing write
    // permission would not stop an administrator.
    ASSERT_TRUE(QDir().mkpath(prf));
    testenv::dialogs().clear();
    view().CbBox_ProgramData->setItemIndex(0);
    // Choosing Pads differs from the stored default, so the view tries to save it. The failure
    // must end in exactly one message and must not stop the data from being loaded.
    EXPECT_NO_THROW(view().CbBox_ProgramDataChange(view().CbBox_ProgramData));
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_TRUE(testenv::dialogs().requests.front().text.startsWith(QStringLiteral("Cannot write the file")))
        << testenv::dialogs().requests.front().text.toStdString();
    EXPECT_EQ(view().FProgramFile->GetCurrentData()->Name, QStringLiteral("Pads"));
    EXPECT_EQ(areas(), 1);
    EXPECT_NEAR(rec(0).Width, 2.0, 1e-9);
}

TEST_F(FactoryLayoutTest, TheRegistrationButtonsFollowTheAutomaticProcessingOption)
{
    KyrOption = new TOption(home);
    for (bool installed : { false, true }) {
        KyrOption->SetOption(QStringLiteral("Auto Process App"), installed);
        // Changing the option alone does not touch the buttons; the main form applies it to the
        // view here.
        Form_KyrMain->ApplyOptionLayout();
        EXPECT_EQ(view().BtnRegistProcData->isEnabled(), installed);
        EXPECT_EQ(view().BtnEditProcData->isEnabled(), installed);
    }
    delete KyrOption;
    KyrOption = nullptr;
}

// Moving the marker rebuilds all areas from the program, so sizes, statuses and progress have to
// be carried over by index. Otherwise finished cuts would be milled again.
TEST_F(FactoryLayoutTest, AProgramFollowsItsDraggedMarkerAndKeepsWhatWasDone)
{
    TProgramData& g = program(progtype::Tem, 0);
    g.RoughOn = g.FinishOn = true;
    g.Finish.Width = 0.5;
    layOut();
    ASSERT_EQ(areas(), 4);
    EXPECT_EQ(area(2).Status(), procstatus::Enable);
    // The handle made the first rough cut narrower.
    TProcParam narrow = rec(0);
    narrow.Width = 6.0;
    view().ProcArea->SetProcParam(0, narrow);
    area(0).SetStatus(procstatus::Finished);
    area(0).SetProgressRatio(1.0);
    area(1).SetStatus(procstatus::Aborted);
    area(1).SetProgressRatio(0.25);
    // Sets the state a drag leaves behind, without mouse events: the marker at its new place and
    // the dragging flag still on.
    view().ProcArea->SetMarkerX(3.0);
    view().ProcArea->MarkerDragging = true;

    view().RelayoutProgram();
    ASSERT_EQ(areas(), 4);
    EXPECT_DOUBLE_EQ(view().FProgramData->XPos, 3.0);
    EXPECT_NEAR(rec(1).Left, 3.0 + 1.0 + 1.0, 1e-9); // leave 1, margin 1 from the new face
    EXPECT_NEAR(rec(0).Width, 6.0, 1e-9);
    EXPECT_EQ(area(0).Status(), procstatus::Finished);
    EXPECT_DOUBLE_EQ(area(0).ProgressRatio(), 1.0);
    EXPECT_EQ(area(1).Status(), procstatus::Aborted);
    EXPECT_DOUBLE_EQ(area(1).ProgressRatio(), 0.25);
    EXPECT_EQ(area(2).Status(), procstatus::Enable);
    EXPECT_FALSE(view().ProcArea->MarkerDragging);
    EXPECT_TRUE(view().ProcArea->MarkerShown());
    EXPECT_EQ(view().ProcArea->CurrentIndex, -1);

    // Areas rebuilt afterwards leave the program where the marker put it.
    view().RebuildAreaGroups();
    // The new position must be stored in the program itself; a rebuild would otherwise put the
    // areas back at 0.
    EXPECT_DOUBLE_EQ(view().FProgramData->XPos, 3.0);
    EXPECT_DOUBLE_EQ(view().ProcArea->ProgramPosX, 3.0);
    EXPECT_EQ(area(1).Status(), procstatus::Aborted);
    EXPECT_DOUBLE_EQ(area(1).ProgressRatio(), 0.25);
}

// Directions run from 0 to 3. With two steps switched on there is still a single message, and
// neither areas nor marker appear.
TEST_F(FactoryLayoutTest, AProgramWithAnUnknownDirectionLaysOutNothingAndNamesIt)
{
    TProgramData& g = program(progtype::Cross, 4);
    g.RoughOn = g.FinishOn = true;
    layOut();
    EXPECT_EQ(areas(), 0);
    EXPECT_FALSE(view().ProcArea->MarkerShown());
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Invalid Program Direction : 4") });
}

TEST_F(FactoryLayoutTest, ReleasingTheDraggedMarkerLaysTheProgramOutAroundIt)
{
    view().ProcArea->SetImageScale(0.05);
    program(progtype::Cross, 0).RoughOn = true;
    layOut();
    ASSERT_EQ(areas(), 1);
    const double left = rec(0).Left;
    TKYRProcArea& a = *view().ProcArea;
    // Read after the layout, since the marker takes its place from the program.
    const QPoint on = a.MarkerRect().center();
    a.MouseDown(Qt::LeftButton, {}, on.x(), on.y());
    ASSERT_TRUE(a.MarkerDragging);
    a.MouseMove({}, on.x() + 20, on.y());
    a.MouseUp(Qt::LeftButton, {}, on.x() + 20, on.y());
    ASSERT_EQ(areas(), 1);
    // The tolerance of 0.06 is just over one pixel, because the marker's centre is rounded to
    // whole pixels.
    EXPECT_NEAR(view().FProgramData->XPos, 1.0, 0.06); // 20 pixels of 0.05 um
    // Compared with the position actually stored, so pixel rounding does not matter: the cut must
    // move exactly as far as the program did.
    EXPECT_NEAR(rec(0).Left, left + view().FProgramData->XPos, 1e-9);
    EXPECT_FALSE(a.MarkerDragging);
}
