// What the other areas reach of the service window through its small header:
// no value without the window, the window's own settings with it.
#include <gtest/gtest.h>

#include "foundation/windows/ServiceConstants.h"
#include "maintenance/service/tests/ServiceFixture.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/KYRDragLine.h"

using ServiceCalls = ServiceWindowTest;

TEST_F(ServiceCalls, WithoutTheWindowThereIsNoSettingAndThePowerModesComeFromTheFile)
{
    // The expectations below count only while the global pointer is null, so a window left over
    // from elsewhere ends the test here.
    ASSERT_EQ(Form_Service, nullptr);
    EXPECT_FALSE(servicewindow::TiltRecoverySettings());
    EXPECT_FALSE(servicewindow::OrientDirection());
    EXPECT_FALSE(servicewindow::OpPanelPresent());
    EXPECT_TRUE(servicewindow::OpPanelCell(1, 1).isEmpty());
    EXPECT_EQ(servicewindow::PowerRecoverModes(), TForm_Service::ReadPowerRecover());
    // These two calls return nothing to compare; the check is that they come back without a window
    // to act on.
    servicewindow::ReadStageControlData();
    servicewindow::MarkOpPanelSent();
}

TEST_F(ServiceCalls, TheTiltRecoverySettingsFollowTheWindowsControls)
{
    TForm_Service& w = makeService();
    const struct {
        bool x, y, r;
        const char* requirement;
        // The second row flips all three flags of the first, so a flag that ignored its control,
        // or a Y swapped with X or R, would fail in one of the rows.
        double expected;
    } cases[] = { { true, false, true, "2.5", 2.5 }, { false, true, false, "0.25", 0.25 } };
    for (const auto& c : cases) {
        w.CheckBox_XRecoverAfterTilt->setChecked(c.x);
        w.CheckBox_YRecoverAfterTilt->setChecked(c.y);
        w.CheckBox_RRecoverAfterTilt->setChecked(c.r);
        w.EditTiltRecoveryRequirement->setText(QLatin1String(c.requirement));
        const auto s = servicewindow::TiltRecoverySettings();
        // Stops the test before the empty optional would be dereferenced below.
        ASSERT_TRUE(s);
        EXPECT_EQ(s->X, c.x);
        EXPECT_EQ(s->Y, c.y);
        EXPECT_EQ(s->R, c.r);
        EXPECT_DOUBLE_EQ(s->Requirement, c.expected);
    }
    EXPECT_EQ(servicewindow::OrientDirection(), w.GetOrientDirection());
    EXPECT_EQ(servicewindow::PowerRecoverModes(), w.PowerRecover);
}

TEST_F(ServiceCalls, TheOperationPanelCellsAreTheGridsAndSendingMarksIt)
{
    TForm_Service& w = makeService();
    ASSERT_TRUE(servicewindow::OpPanelPresent());
    // Column and row differ on purpose: a call that swapped the two indices would read another
    // cell and miss the text.
    w.GridOpPnl->setCells(2, 3, QStringLiteral("123"));
    EXPECT_EQ(servicewindow::OpPanelCell(2, 3), QLatin1String("123"));
    // The tag starts at 1 so that the 0 expected afterwards can only come from the call.
    SetTag(w.GridOpPnl, 1);
    servicewindow::MarkOpPanelSent();
    EXPECT_EQ(w.GridOpPnl->Tag(), 0);
}

TEST_F(ServiceCalls, TheDragLineTakesTheColumnAnglesGivenAndKeepsTheOthers)
{
    servicewindow::TakeColumnAngles(45.0, 30.0, 52.0); // no window: nothing
    TForm_Service& w = makeService();
    ASSERT_NE(w.DragLine, nullptr);
    w.DragLine->SEMColumnAngle = 1.0;
    w.DragLine->ArColumnAngle = 2.0;
    // The rows build on each other, because an empty optional leaves the earlier angle in place:
    // the 45.0 sent in the second row is still expected in the third. The FIB angle has no such
    // empty form and is taken each time, so it goes 0, 52 and back to 0.
    const struct {
        std::optional<double> sem, ar;
        double fib;
        double semAfter, arAfter;
    } cases[] = { { std::nullopt, std::nullopt, 0.0, 1.0, 2.0 }, { 45.0, std::nullopt, 52.0, 45.0, 2.0 },
        { std::nullopt, 30.0, 0.0, 45.0, 30.0 } };
    for (const auto& c : cases) {
        servicewindow::TakeColumnAngles(c.sem, c.ar, c.fib);
        EXPECT_DOUBLE_EQ(w.DragLine->SEMColumnAngle, c.semAfter);
        EXPECT_DOUBLE_EQ(w.DragLine->ArColumnAngle, c.arAfter);
        EXPECT_DOUBLE_EQ(w.DragLine->TiltedFibAngle, c.fib);
    }
}
