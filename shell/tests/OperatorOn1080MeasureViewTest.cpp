// The operator on one 1920 x 1080 monitor goes through the measurement view
// and back: both live pictures come back with the grey they had before.
#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "measure/MeasureMainForm.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/PageControl.h"
#include "shell/tests/OperatorDayFixture.h"

TEST_F(OperatorDayOn1080, BothLivePicturesKeepTheirGreyThroughTheMeasurementView)
{
    loggedInWithBothBeamsLive();
    // Both strips keep their pictures' contrast and brightness automatically.
    for (int screen : { 0, 1 }) {
        ASSERT_TRUE(userinput::Click(strip(screen).SPB_ACB)) << screen;
        ASSERT_TRUE(strip(screen).SPB_ACB->Down()) << screen;
    }
    std::array<double, 2> before {};
    for (int frame = 0; frame < 30; ++frame) {
        const std::array<cv::Mat, 2> shown = freshFrames();
        before = { cv::mean(shown[0])[0], cv::mean(shown[1])[0] };
    }
    for (int screen : { 0, 1 })
        ASSERT_GT(before[screen], 60.0) << "screen " << screen << " shows no picture to begin with";

    // The measurement view on the main window's screen, its plan page looked
    // at, and its picture live on the ion beam for a few frames.
    click(Form_KyrMain, "SPB_Measure");
    ASSERT_TRUE(MeasureForm && MeasureForm->isVisible());
    TMeasureForm& view = *MeasureForm;
    ASSERT_TRUE(userinput::ClickTab(view.PageControl_Measure, QStringLiteral("Plan")));
    ASSERT_TRUE(userinput::ClickTab(view.PageControl_Measure, QStringLiteral("Measure")));
    stopLive(0);
    ASSERT_TRUE(userinput::Click(strip(1).KyrBtn_FIB));
    startLive(1);
    for (int frame = 0; frame < 5; ++frame)
        (void)freshFrame(1);
    shot(QStringLiteral("mv01-measurement-view-live"), { &view });
    stopLive(1);

    // Back to the large view with the electron beam, both pictures live again.
    click(Form_KyrMain, "SPB_Image");
    ASSERT_TRUE(userinput::Click(strip(1).KyrBtn_EB));
    startLive(0);
    startLive(1);
    std::array<double, 2> after {};
    const auto near = [&] {
        const std::array<cv::Mat, 2> shown = freshFrames();
        after = { cv::mean(shown[0])[0], cv::mean(shown[1])[0] };
        return std::fabs(after[0] - before[0]) <= 0.1 * before[0] && std::fabs(after[1] - before[1]) <= 0.1 * before[1];
    };
    for (int frame = 0; frame < 30 && !near(); ++frame) {
    }
    shot(QStringLiteral("mv02-back-in-the-large-view"));
    for (int screen : { 0, 1 })
        EXPECT_NEAR(after[screen], before[screen], 0.1 * before[screen]) << "screen " << screen;
    EXPECT_TRUE(noMessageShown());
}
