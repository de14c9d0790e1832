// The rotation-centre wizard on the simulated stage: four marks, a quarter
// turn between them, and the centre handed to the link and the three maps.
#include <gtest/gtest.h>

#include "foundation/link/KyrCom.h"
#include "foundation/controls/KyrBtn.h"
#include "maintenance/service/tests/ServiceFixture.h"
#include "platform/base/Paths.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/vcl/Buttons.h"
#include "screens/KYRDragLine.h"
#include "stage/StageRMapDlg.h"
#include "stage/StageRZMapDlg.h"
#include "stage/StageZMapDlg.h"

// Axis positions are in micrometres while the link holds the centre in millimetres, so a centre of
// 10.0, 20.0 means 10000, 20000 on the stage.
class ServiceRotCenter : public ServiceWindowTest
{
protected:
    void SetUp() override
    {
        ServiceWindowTest::SetUp();
        // The link keeps the rotation centre in the instrument's data folder.
        QDir().mkpath(MapWindowsPath(QStringLiteral("C:\\KYR\\Data")));
        makeService();
        FormZmap = new TFormZmap();
        FormRmap = new TFormRmap();
        FormRZmap = new TFormRZmap();
        // A known centre that differs from the stage position gives the first turn something to
        // act on, and shows later whether the wizard replaced it.
        KyrCom->SetRotCenterX(10.0);
        KyrCom->SetRotCenterY(20.0);
        sim().setAxisPosition(0, 12000.0);
        sim().setAxisPosition(1, 20000.0);
        // The tilt starts away from zero so that START has a tilt to take out.
        sim().setAxisPosition(3, 5000.0);
        sim().setAxisPosition(4, 0.0);
        WaitWithMessages(50);
        // Calls made while the window and the stage were being set up must not appear among those
        // the tests read by index.
        sim().clearCalls();
    }
    void TearDown() override
    {
        // The maps go before the base teardown, and their globals are cleared so that the next
        // test starts without stale pointers.
        for (TForm** map : { reinterpret_cast<TForm**>(&FormZmap), reinterpret_cast<TForm**>(&FormRmap),
                 reinterpret_cast<TForm**>(&FormRZmap) }) {
            delete *map;
            *map = nullptr;
        }
        ServiceWindowTest::TearDown();
    }
    static TForm_Service& s() { return *Form_Service; }
    // The Down state is set before Click, so the same helper starts the wizard with true and
    // releases it by hand with false.
    static void pressStart(bool down)
    {
        s().BtnRotStart->setDown(down);
        s().BtnRotStart->Click();
    }
    // Micrometres a pixel of the window's image.
    static double fovFactor()
    {
        return GetFovFactor(ScreenManager->GetBeamKindOfForm(Form_Service), ScreenManager->GetMagIndexOfForm(Form_Service));
    }
    // Marks the feature dx, dy pixels from the image centre (Y upwards).
    static void mark(int dx, int dy)
    {
        // Widget rows count downwards, hence the minus: mark(3, -20) lands 20 pixels below the
        // middle.
        s().DragLine->SetPoint(s().DragLine->width() / 2 + dx, s().DragLine->height() / 2 - dy);
    }
};

TEST_F(ServiceRotCenter, FourMarksGiveTheCentreThatReachesTheLinkTheLabelsAndTheMaps)
{
    // Any value other than 0 would do here; it lets the test tell the flag held during the run
    // from the flag put back at the end.
    KyrCom->SetMoveFlag(-1);
    pressStart(true);
    EXPECT_EQ(callsOf("MoveAxis").value(0), QStringLiteral("3,0"));
    EXPECT_EQ(s().MemoRot->Lines().value(0), QStringLiteral("Make sure that the stage tilt is 0,"));
    EXPECT_TRUE(s().BtnRotNext->Enabled());
    EXPECT_EQ(KyrCom->GetMoveFlag(), 0) << "held at 0 while the wizard runs";

    const double f = fovFactor();
    const std::pair<int, int> marks[4] = { { 10, 5 }, { -8, 12 }, { 3, -20 }, { 0, 7 } };
    std::array<std::pair<double, double>, 4> expected {};
    for (int step = 0; step < 4; ++step) {
        mark(marks[step].first, marks[step].second);
        // The expected position is taken before Next is clicked, because the click starts the turn
        // and moves the stage. The offset passes through float since the centre is compared to
        // 1e-9 mm, where rounding counts.
        expected[static_cast<size_t>(step)] = { KyrCom->GetStageAxisPosition(0) + static_cast<float>(marks[step].first * f),
            KyrCom->GetStageAxisPosition(1) + static_cast<float>(marks[step].second * f) };
        sim().clearCalls();
        s().BtnRotNext->Click();
        EXPECT_FALSE(s().LblRotStep[static_cast<size_t>(step)]->Caption().isEmpty()) << step;
        // Four marks need three turns, so no move is looked for after the last one.
        if (step < 3) {
            const QStringList axes = callsOf("MoveAxes").value(0).split(',');
            ASSERT_EQ(axes.size(), 10) << step;
            // The list starts with the target X and Y; the fifth value is the rotation, a quarter
            // turn at a thousand units a degree.
            EXPECT_EQ(axes.mid(4), (QStringList { "90000", "0", "0", "2", "2", "1" })) << step;
            // The turn has to finish first, as the next mark is added to the stage position read
            // at that moment.
            WaitWithMessages(60000);
        }
    }
    // Marks 0 and 2 lie half a turn apart, and so do marks 1 and 3, so the centre is halfway
    // between the two of a pair. X comes from the first pair and Y from the second; the division
    // by 1000 turns micrometres into millimetres.
    const double cx = (expected[0].first + expected[2].first) / 2.0 / 1000.0;
    const double cy = (expected[1].second + expected[3].second) / 2.0 / 1000.0;
    EXPECT_NEAR(KyrCom->GetRotCenterX(), cx, 1e-9);
    EXPECT_NEAR(KyrCom->GetRotCenterY(), cy, 1e-9);
    EXPECT_EQ(s().LblX2->text(), Format(QStringLiteral("%7.3fmm"), { cx }));
    EXPECT_EQ(s().LblY2->text(), Format(QStringLiteral("%7.3fmm"), { cy }));
    for (const auto& [x, y] : { std::pair { FormZmap->RotCenterX, FormZmap->RotCenterY },
             std::pair { FormRmap->RotCenterX, FormRmap->RotCenterY },
             std::pair { FormRZmap->RotCenterX, FormRZmap->RotCenterY } }) {
        EXPECT_EQ(x, KyrCom->GetRotCenterX());
        EXPECT_EQ(y, KyrCom->GetRotCenterY());
    }
    EXPECT_FALSE(s().BtnRotStart->Down());
    EXPECT_FALSE(s().BtnRotNext->Enabled());
    EXPECT_EQ(s().RotStep, 4);
    EXPECT_EQ(KyrCom->GetMoveFlag(), -1) << "the move flag as it was at START";
}

TEST_F(ServiceRotCenter, TheFirstNextTurnsTheMarkAQuarterAboutTheCurrentCentre)
{
    pressStart(true);
    // A mark at the image centre adds no offset, so the point turned is the stage position itself.
    mark(0, 0);
    s().BtnRotNext->Click();
    // (12000, 20000) turned by -90 degrees about (10000, 20000).
    const QStringList axes = callsOf("MoveAxes").value(0).split(',');
    // The mark lies (2000, 0) from the centre; turned by -90 degrees that becomes (0, -2000),
    // which gives (10000, 18000).
    ASSERT_GE(axes.size(), 2);
    EXPECT_NEAR(axes[0].toDouble(), 10000.0, 0.5);
    EXPECT_NEAR(axes[1].toDouble(), 18000.0, 0.5);
}

TEST_F(ServiceRotCenter, ARepeatedOffsetRecordsNothingWithinAStepButDoesAtTheNext)
{
    KyrCom->SetMoveFlag(0);
    pressStart(true);
    mark(4, 4);
    s().MonitorRotationWizard();
    const QString first = s().LblRotStep[0]->Caption();
    // With the stage 3 mm further on, recording the same offset again would give another position
    // and change the caption.
    sim().setAxisPosition(0, 15000.0);
    WaitWithMessages(50);
    s().TimerMonitorTimer();
    EXPECT_EQ(s().LblRotStep[0]->Caption(), first);
    s().BtnRotNext->Click();
    EXPECT_EQ(s().LblRotStep[0]->Caption(), first);
    WaitWithMessages(60000);
    // Next has moved the wizard on a step, so the unchanged offset no longer counts as a repeat.
    s().TimerMonitorTimer();
    EXPECT_FALSE(s().LblRotStep[1]->Caption().isEmpty()) << "the same offset at the next step is a new mark";

    // The flag is changed in the middle of the run, so the 0 found after release must come from
    // the value saved at START.
    KyrCom->SetMoveFlag(-1);
    pressStart(false);
    EXPECT_FALSE(s().BtnRotNext->Enabled());
    EXPECT_EQ(KyrCom->GetMoveFlag(), 0) << "the flag was 0 when START was pressed";
    EXPECT_EQ(KyrCom->GetRotCenterX(), 10.0) << "released by hand: no centre";
}

TEST_F(ServiceRotCenter, GoToRotationCenterMovesToTheCentreTheLinkHolds)
{
    // Millimetres from the link become micrometres in the move: 12.5 gives 12500 and -3.0 gives
    // -3000.
    KyrCom->SetRotCenterX(12.5);
    KyrCom->SetRotCenterY(-3.0);
    s().BtnRotGo->Click();
    EXPECT_EQ(callsOf("MoveXY"), QStringList { QStringLiteral("12500,-3000") });
}
