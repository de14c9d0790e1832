// The stage repeatability pages on the simulated stage: points, the
// START / mark / SET cycles, the statistics and the end of the test.
#include <gtest/gtest.h>

#include "foundation/link/KyrCom.h"
#include "foundation/controls/KyrBtn.h"
#include "maintenance/service/tests/ServiceFixture.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDragLine.h"

TEST(ServiceRepeatStatistics, RangeAndDeviationOfTenOffsets)
{
    // In the series, entries 1 to 10 hold the offsets; RepeatStatistics puts the range in 13, the
    // mean in 14 and the deviation in 15.
    struct Case {
        std::array<double, 10> offsets;
        double diff, mean, sigm;
    };
    // The deviation divides by ten, not nine. For 1 to 10 the squares add up to 82.5, and the root
    // of 8.25 is 2.872; in the last case 9 * 1 + 81 = 90 gives 3.
    const Case cases[] = { { { 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5 }, 0.0, 1.5, 0.0 },
        { { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, 9.0, 5.5, 2.8722813232690143 },
        { { -3, -3, -3, -3, -3, -3, -3, -3, -3, 7 }, 10.0, -2.0, 3.0 } };
    for (const Case& c : cases) {
        TForm_Service::TRepeatSeries s {};
        // If it were counted, it would shift the range and the mean of every case.
        s[0] = 99.0; // entry 0 is no offset
        std::copy(c.offsets.begin(), c.offsets.end(), s.begin() + 1);
        TForm_Service::RepeatStatistics(s);
        EXPECT_DOUBLE_EQ(s[13], c.diff);
        EXPECT_DOUBLE_EQ(s[14], c.mean);
        EXPECT_NEAR(s[15], c.sigm, 1e-12);
    }
}

// Runs the same tests on both pages: the parameter is true for three points and false for two, and
// the static helpers pick the controls and step counter that belong to it.
class ServiceRepeat : public ServiceWindowTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        ServiceWindowTest::SetUp();
        makeService();
        // With pitch 1 and no zoom, a mark n pixels from the centre appears in the results as the
        // offset n.
        s().ImageInfo->Pitch = 1.0;
        s().ImageInfo->ResetZoom();
        s().PageControlService->setActivePage(s().TabSheetStage);
        s().PageCtrlSrvStage->setActivePage(threePoints() ? s().TabSheet_StagrRepeat : s().TabSheet_StagrRepeat2P);
        sim().clearCalls();
    }
    static TForm_Service& s() { return *Form_Service; }
    static bool threePoints() { return GetParam(); }
    static TForm_Service::TRepeatTest& test() { return threePoints() ? s().Repeat3P : s().Repeat2P; }
    // The step is -1 after RESET, 0 once all points are recorded, and then counts on through the
    // test.
    static int step() { return threePoints() ? s().RepeatStep : s().RepeatStep2P; }
    static void recordPoints()
    {
        const double xs[] = { 1000.0, 5000.0, 9000.0 };
        for (int i = 0; i < test().Points; ++i) {
            sim().setAxisPosition(0, xs[i]);
            sim().setAxisPosition(1, -xs[i]);
            // The link has to read the new position before the point button takes it over.
            WaitWithMessages(50);
            test().PointButtons[static_cast<size_t>(i)]->Click();
        }
    }
    // A mark dx pixels right of the image centre, released as the mouse does.
    static void markAndRelease(int dx)
    {
        // The mark lies dx to the right and 2 * dx above the centre. Upwards counts as positive in
        // the results, so Y comes out as twice X.
        s().DragLine->SetPoint(s().DragLine->width() / 2 + dx, s().DragLine->height() / 2 - 2 * dx);
        s().KYRDragLineMouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
    }
    // Presses START and SET until the test ends; their number.
    static int runToTheEnd()
    {
        int presses = 0;
        // The test ends when START is disabled; the guard only stops a run that never gets there.
        // The longer page needs 40 rounds.
        for (int guard = 0; guard < 200 && test().Start->Enabled(); ++guard) {
            test().Start->Click();
            WaitWithMessages(30000);
            EXPECT_FALSE(test().Set->Enabled()) << "SET waits for a mark";
            // A cycle has 8 steps on the three-point page (four visits, each START and SET) and 4
            // on the other. Step 9 with three points gives 9 / 8 + 1 = 2, so each mark is as far
            // out as its cycle number.
            const int cycle = step() / (threePoints() ? 8 : 4) + 1;
            markAndRelease(cycle);
            test().Set->Click();
            presses += 2;
        }
        return presses;
    }
};

TEST_P(ServiceRepeat, TheTestEndsAfterTenCyclesWithTheRangeAndDeviationOfEachPoint)
{
    EXPECT_EQ(test().Message->Caption(), QStringLiteral("Center A Point   "));
    EXPECT_FALSE(test().Start->Enabled());
    recordPoints();
    EXPECT_EQ(step(), 0);
    ASSERT_TRUE(test().Start->Enabled());
    // Ten cycles of four visits with two presses make 80; with two visits they make 40.
    EXPECT_EQ(runToTheEnd(), threePoints() ? 80 : 40);
    EXPECT_EQ(test().Message->Caption(), QStringLiteral("End.        "));
    EXPECT_FALSE(test().Set->Enabled());
    TStringGrid* g = test().Results;
    // Odd columns are X and even ones Y. Row 10 holds the tenth offset, row 11 the range and row
    // 12 the deviation.
    for (int c = 1; c < g->ColCount(); ++c) {
        // X offsets 1..10, Y offsets 2..20.
        EXPECT_EQ(g->Cells(c, 10), c % 2 ? QStringLiteral(" 10.000") : QStringLiteral(" 20.000")) << c;
        EXPECT_EQ(g->Cells(c, 11), c % 2 ? QStringLiteral("  9.000") : QStringLiteral(" 18.000")) << c;
        EXPECT_EQ(g->Cells(c, 12), c % 2 ? QStringLiteral("  2.872") : QStringLiteral("  5.745")) << c;
    }
    if (threePoints()) {
        // Every point got the same offsets, so the totals equal the values of a single point.
        EXPECT_EQ(test().TotalGrid->Cells(1, 1), QStringLiteral("  9.000"));
        EXPECT_EQ(test().TotalGrid->Cells(1, 2), QStringLiteral("  2.872"));
        EXPECT_EQ(test().TotalGrid->Cells(2, 1), QStringLiteral(" 18.000"));
    }
    // The stage went to the points in their order: A, B, C, B or A, B.
    const QStringList moves = callsOf("MoveXY");
    const QStringList first = threePoints()
        ? QStringList { "1000,-1000", "5000,-5000", "9000,-9000", "5000,-5000" }
        : QStringList { "1000,-1000", "5000,-5000" };
    EXPECT_EQ(moves.mid(0, first.size()), first);
    // One move for each START: four visits in each of ten cycles, or two.
    EXPECT_EQ(moves.size(), threePoints() ? 40 : 20);
}

TEST_P(ServiceRepeat, ClearKeepsThePointsAndStartsAgainAtTheFirstCycle)
{
    recordPoints();
    runToTheEnd();
    test().Clear->Click();
    EXPECT_EQ(step(), 0);
    EXPECT_TRUE(test().Start->Enabled());
    EXPECT_EQ(test().Message->Caption(), QStringLiteral("Click Start"));
    EXPECT_TRUE(test().Results->Cells(1, 1).isEmpty());
    for (int i = 0; i < test().Points; ++i)
        EXPECT_FALSE(test().PointButtons[static_cast<size_t>(i)]->Enabled()) << "only RESET gives the points back";
    sim().clearCalls();
    test().Start->Click();
    // START goes to the first point again, at the position recorded before CLEAR.
    EXPECT_EQ(callsOf("MoveXY"), QStringList { QStringLiteral("1000,-1000") });
    test().Reset->Click();
    EXPECT_EQ(step(), -1);
    EXPECT_TRUE(test().PointButtons[0]->Enabled());
    EXPECT_TRUE(test().PointButtons[0]->Caption().contains(QStringLiteral("***.***")));
}

INSTANTIATE_TEST_SUITE_P(Pages, ServiceRepeat, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "ThreePoints" : "TwoPoints"; });

// Only the three-point page is used here, so this fixture takes no parameter.
class ServiceRepeatAllAxes : public ServiceWindowTest
{
};

TEST_F(ServiceRepeatAllAxes, AllAxisMovesWaitAndTheZSafetyFlagComesBack)
{
    makeService();
    TForm_Service& w = *Form_Service;
    for (int i = 0; i < 3; ++i) {
        // Only axis 2 differs between the points, at 1000, 2000 and 3000.
        sim().setAxisPosition(2, 1000.0 * (i + 1));
        WaitWithMessages(50);
        w.Repeat3P.PointButtons[static_cast<size_t>(i)]->Click();
    }
    EXPECT_TRUE(w.Repeat3P.PointButtons[2]->Caption().startsWith(QStringLiteral("C: (")));
    w.RadioGroup_RepeatAxis->setItemIndex(1);
    w.CheckBox_RepeatZSafety->setChecked(false);
    // The flag is on in the link while the page's box is off, so the check after START shows that
    // the earlier state is back.
    KyrCom->SetZSafety(true);
    // Moved away from point A, so finding axis 2 at 1000 afterwards proves that the stage
    // travelled there.
    sim().setAxisPosition(2, 0.0);
    WaitWithMessages(50);
    sim().clearCalls();
    w.KyrBtn_RepeatStart->Click();
    const QStringList moves = callsOf("MoveAll");
    ASSERT_EQ(moves.size(), 1);
    EXPECT_TRUE(moves[0].endsWith(QStringLiteral(",2"))) << moves[0].toStdString();
    EXPECT_EQ(KyrCom->GetStageAxisPosition(2), 1000.0f) << "the move has ended when START returns";
    EXPECT_TRUE(KyrCom->GetZSafety());
    EXPECT_EQ(w.KyrLabel_RepeatMessage->Caption(), QStringLiteral("Enter A Position "));
    for (TKyrBtn* b : w.Repeat3P.PointButtons)
        EXPECT_FALSE(b->Enabled());
}
