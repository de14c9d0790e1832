/*
 * Tests the drawn chamber picture, the ArtCam calls and the V4L2 camera without real hardware. The
 * picture is judged by the grey of single points and by its mean. The ArtCam tests install a
 * factory that yields either no camera or one that counts its frames, and they move time on with
 * the test clock instead of waiting.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/base/Clock.h"
#include "platform/camera/ArtCam.h"
#include "platform/camera/ChamberCamera.h"
#include "platform/testing/TestEnv.h"

namespace
{

int greyAt(const QImage& img, int x, int y)
{
    return qGray(img.pixel(x, y));
}

// Samples every eighth pixel each way, 80 * 60 = 4800 points for 640 x 480. The divisor matches
// the number of samples when both sides are multiples of eight.
double meanGrey(const QImage& img)
{
    double sum = 0;
    for (int y = 0; y < img.height(); y += 8)
        for (int x = 0; x < img.width(); x += 8)
            sum += greyAt(img, x, y);
    return sum / ((img.height() / 8) * (img.width() / 8));
}

TEST(ChamberScene, TheHolderRisesWithTheStageAndTheLightFollowsTheBrightness)
{
    const QImage atZero = RenderChamberScene({}, { 640, 480 }, 128, 128);
    ChamberPose up;
    up.z = 3000.0; // 3 mm up: 90 rows
    const QImage raised = RenderChamberScene(up, { 640, 480 }, 128, 128);
    ASSERT_EQ(atZero.size(), QSize(640, 480));
    // Row 215 crosses the holder at Z = 0 and the stage base 3 mm higher.
    EXPECT_GT(greyAt(atZero, 300, 215), 150);
    // Raised by 90 rows, the surface lies at row 206 - 90 = 116. The holder then covers rows 116
    // to 138, and the base, of grey 70, starts at row 186.
    EXPECT_LT(greyAt(raised, 300, 215), 100);
    EXPECT_GT(greyAt(raised, 300, 125), 150);

    // Brightness 60 shifts each grey by 60 - 128 = -68, but darker ones stop at 0: the background
    // of 28 loses just 28. The mean therefore falls by less than 68.
    EXPECT_LT(meanGrey(RenderChamberScene({}, { 640, 480 }, 60, 128)), meanGrey(atZero) - 40);
}

// A camera that counts its frames, each one grey level brighter.
class CountingCamera : public ChamberCamera
{
public:
    explicit CountingCamera(int* grabs)
        : grabs_(grabs)
    {
    }
    bool Open() override { return true; }
    QSize FrameSize() const override { return { 320, 240 }; }
    QImage Grab() override
    {
        QImage i(FrameSize(), QImage::Format_Grayscale8);
        // Counts before filling, so the first frame has grey 1 and a frame's grey tells which one
        // it was, up to 255.
        i.fill(++*grabs_);
        return i;
    }

private:
    // Belongs to the test, which reads it while the camera is in other hands; it must outlive the
    // camera.
    int* grabs_;
};

class ArtCamTest : public ::testing::Test
{
protected:
    // Removes the test's factory, which may hold a reference to a counter local to that test.
    void TearDown() override { SetChamberCameraFactory({}); }
};

TEST_F(ArtCamTest, WithoutACameraTheHandleIsZeroAndEveryCallIsHarmless)
{
    SetChamberCameraFactory([] { return std::unique_ptr<ChamberCamera>(); });
    QWidget window;
    const ArtCamHandle h = ArtCam_Initialize(&window);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(ArtCam_Width(h), 0);
    ArtCam_SetBrightness(h, 100);
    EXPECT_EQ(ArtCam_GetBrightness(h), 0);
    ArtCam_SetPreviewWindow(h, &window, 0, 0, 100, 100);
    EXPECT_FALSE(ArtCam_Preview(h));
    EXPECT_FALSE(ArtCam_StopPreview(h));
    ArtCam_Close(h);
    ArtCam_Release(h);
    EXPECT_EQ(ArtCam_PreviewWidget(h), nullptr);
}

TEST_F(ArtCamTest, ThePreviewShowsAFrameEveryWaitTimeUntilStopped)
{
    int grabs = 0;
    SetChamberCameraFactory([&grabs] { return std::make_unique<CountingCamera>(&grabs); });
    QWidget window;
    const ArtCamHandle h = ArtCam_Initialize(&window);
    ASSERT_NE(h, 0);
    EXPECT_EQ(ArtCam_Width(h), 320);
    ArtCam_SetBrightness(h, 300);
    // 300 lies above the range and is held at 255.
    EXPECT_EQ(ArtCam_GetBrightness(h), 255);
    ArtCam_SetWaitTime(h, 200);
    ArtCam_SetPreviewWindow(h, &window, -10, -20, 300, 200);
    ASSERT_NE(ArtCam_PreviewWidget(h), nullptr);
    EXPECT_EQ(ArtCam_PreviewWidget(h)->geometry(), QRect(-10, -20, 300, 200));

    ASSERT_TRUE(ArtCam_Preview(h));
    // The first frame comes with the start of the preview, not one wait time later. The next 1000
    // ms at 200 ms each add five, hence 6 below.
    EXPECT_EQ(grabs, 1);
    testenv::clock().advance(1000);
    EXPECT_EQ(grabs, 6);
    EXPECT_EQ(greyAt(ArtCam_LastFrame(h), 0, 0), 6);
    ASSERT_TRUE(ArtCam_StopPreview(h));
    testenv::clock().advance(1000);
    EXPECT_EQ(grabs, 6);
    ArtCam_Close(h);
    ArtCam_Release(h);
    EXPECT_EQ(ArtCam_Width(h), 0);
}

TEST(V4l2ChamberCamera, AMissingDeviceDoesNotOpen)
{
    V4l2ChamberCamera camera(QStringLiteral("/dev/no-such-video-device"));
    EXPECT_FALSE(camera.Open());
    // After the failed Open the descriptor is below zero, so Grab returns a null image without
    // polling.
    EXPECT_TRUE(camera.Grab().isNull());
}

} // namespace
