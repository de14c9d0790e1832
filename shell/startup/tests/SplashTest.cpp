/*
 * The splash window is checked for its placement, its fade-in and its icon animation, with the
 * layered-window call replaced by a recorder or by null. The recorder appends each opacity to one
 * list that SetUp empties, so a test can read the list as the history of its fade. Ticks are
 * called directly or come from the test clock, which keeps the expected values exact.
 */
#include <tuple>
#include <vector>

#include <QLabel>

#include <gtest/gtest.h>

#include "foundation/controls/KYRGauge.h"

#include "platform/base/Clock.h"
#include "platform/testing/TestEnv.h"
#include "shell/startup/KyrAppSplash.h"

namespace
{

std::vector<int> applied;

void RecordOpacity(QWidget*, unsigned char alpha)
{
    applied.push_back(alpha);
}

class SplashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        applied.clear();
        // Saved before make() overrides it, so that TearDown can put it back for the tests that
        // follow.
        saved_ = LookupLayeredWindowCall();
    }
    void TearDown() override
    {
        if (splash_)
            splash_->Free();
        FormKyrAppSplash = nullptr;
        OverrideLayeredWindowCall(saved_);
    }
    TFormKyrAppSplash* make(LayeredWindowCall call)
    {
        // The override goes in before the form is built, so whichever step of its creation looks
        // the call up gets the chosen one.
        OverrideLayeredWindowCall(call);
        splash_ = new TFormKyrAppSplash();
        splash_->DoCreate();
        return splash_;
    }
    TFormKyrAppSplash* splash_ = nullptr;
    LayeredWindowCall saved_ = nullptr;
};

} // namespace

TEST(SplashPlacement, CentresTheSplashOnTheLastMonitorWhenItIsTheRightmost)
{
    const QSize splash(397, 244);
    // The desktop's width marks the right edge of the last monitor. With 3200 and a 1920 wide
    // monitor, its left edge is at 1280; half of the spare 1523 pixels, taken as 762, gives 2042,
    // and (1200 - 244) / 2 gives 478.
    const std::vector<std::tuple<int, QSize, QPoint>> cases {
        // one monitor: centred on it
        { 1280, QSize(1280, 1024), QPoint(442, 390) },
        // two monitors side by side: centred on the right one
        { 2560, QSize(1280, 1024), QPoint(1722, 390) },
        { 3200, QSize(1920, 1200), QPoint(2042, 478) },
        // a monitor smaller than the splash: the halves truncate toward zero
        { 300, QSize(300, 200), QPoint(-49, -22) },
    };
    for (const auto& [desktop, monitor, expected] : cases)
        EXPECT_EQ(SplashPosition(desktop, monitor, splash), expected) << desktop;
}

TEST_F(SplashTest, IsABorderlessStayOnTopWindowOfItsOwnSize)
{
    TFormKyrAppSplash* s = make(RecordOpacity);
    EXPECT_EQ(s->objectName(), QStringLiteral("FormKyrAppSplash"));
    EXPECT_EQ(s->size(), QSize(397, 244));
    EXPECT_TRUE(s->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(s->StayOnTop());
    EXPECT_EQ(s->parentWidget(), nullptr);
    EXPECT_EQ(s->Gauge->geometry().size(), QSize(364, 29));
    EXPECT_EQ(s->ImageFIB->geometry(), QRect(254, 22, 120, 120));
    EXPECT_FALSE(s->TimerEvent->enabled());
}

TEST_F(SplashTest, FadesInFromAFaintOpacityInStepsOfFourAndStaysAtTwoHundredFifty)
{
    TFormKyrAppSplash* s = make(RecordOpacity);
    ASSERT_TRUE(s->Layered());
    s->Show();
    EXPECT_TRUE(s->TimerEvent->enabled());
    for (int i = 0; i < 60; ++i)
        s->TimerEventTimer();

    // One opacity from Show and one from each of the 60 ticks.
    ASSERT_EQ(applied.size(), 61u);
    EXPECT_EQ(applied[0], 64); // on showing
    std::vector<int> ticks(applied.begin() + 1, applied.end());
    // The first tick repeats 64 because the step comes after the opacity is applied. Tick 46 gives
    // 64 + 184 = 248; another step would make 252, so the fade holds at 250 instead.
    for (int i = 0; i <= 46; ++i)
        EXPECT_EQ(ticks[static_cast<std::size_t>(i)], 64 + 4 * i) << i; // 64 .. 248
    for (std::size_t i = 47; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i], 250) << i;
}

TEST_F(SplashTest, WithoutTheOpacityCallItIsOpaqueAtOnceAndTheIconStillCycles)
{
    TFormKyrAppSplash* s = make(nullptr);
    EXPECT_FALSE(s->Layered());
    s->Show();
    const int frames = static_cast<int>(s->ImageListFibIcon.size());
    ASSERT_GT(frames, 1);
    for (int i = 0; i < frames; ++i)
        s->TimerEventTimer();
    // The index may stand one past the last frame; the wrap waits for the next tick.
    EXPECT_EQ(s->FrameIndex(), frames);
    s->TimerEventTimer();
    EXPECT_EQ(s->FrameIndex(), 1); // wrapped to the first frame, then moved on
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(s->AppliedAlpha(), 255);
}

TEST_F(SplashTest, TheIconMovesEveryHundredMillisecondsWhileShownAndStopsWhenHidden)
{
    TFormKyrAppSplash* s = make(nullptr);
    s->Show();
    // Five periods of 100 ms. The expected 5 needs at least five icon frames, since with fewer the
    // index would have wrapped.
    testenv::clock().advance(500);
    EXPECT_EQ(s->FrameIndex(), 5);
    s->Hide();
    EXPECT_FALSE(s->TimerEvent->enabled());
    testenv::clock().advance(500);
    EXPECT_EQ(s->FrameIndex(), 5);
}
