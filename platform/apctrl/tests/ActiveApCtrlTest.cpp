/*
 * Runs the aperture control against the simulated instrument, moving the drive through its
 * aperture object and letting time pass with WaitWithMessages so that polls can happen.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "platform/apctrl/ActiveApCtrl.h"
#include "platform/base/Clock.h"
#include "platform/instrument/tests/SimFixture.h"

namespace
{
using ActiveApCtrl = SimInstrumentTest;
} // namespace

TEST_F(ActiveApCtrl, AfterInitItFollowsTheApertureInPlaceAndShowsNoneWhileTheDriveTravels)
{
    TActiveApCtrl ctrl;
    ctrl.setCount(20);
    EXPECT_EQ(ctrl.Count(), 20);
    auto aperture = CoSockAperture::Create();
    OleCheck(aperture->Select(5));
    WaitWithMessages(2000);
    // Not connected yet: nothing is followed.
    EXPECT_EQ(ctrl.ApertureNo(), -1);
    ctrl.Init();
    EXPECT_TRUE(ctrl.Started());
    EXPECT_EQ(ctrl.ApertureNo(), 5);
    OleCheck(aperture->Select(6));
    // One poll interval is enough to notice the move but not to finish it, hence -1.
    WaitWithMessages(TActiveApCtrl::kPollMs);
    EXPECT_EQ(ctrl.ApertureNo(), -1);
    WaitWithMessages(2000);
    EXPECT_EQ(ctrl.ApertureNo(), 6);
}

TEST_F(ActiveApCtrl, ItDrawsItsCountOfAperturesWithTheOneInPlaceLit)
{
    TActiveApCtrl ctrl;
    ctrl.resize(200, 80);
    ctrl.setCount(20);
    auto aperture = CoSockAperture::Create();
    OleCheck(aperture->Select(0));
    WaitWithMessages(2000);
    ctrl.Init();
    const QImage picture = ctrl.grab().toImage();
    // Aperture 0 sits top left in a cell of 20 pixels, aperture 2 beside it.
    EXPECT_EQ(picture.pixelColor(6, 10), QColor(Qt::green));
    // Both points lie 4 pixels left of a circle's centre, at x 10 and 30, inside the radius of 7.
    EXPECT_NE(picture.pixelColor(26, 10), QColor(Qt::green));
}
