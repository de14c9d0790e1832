// The wafer-edge search of the scan control: on drawn pictures and on the
// simulated wafer lying off its taught place.
#include <cmath>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "platform/axscan/tests/ScanFixture.h"
#include "platform/instrument/SockServers.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"

namespace waferedgetest
{

constexpr double kEdgeTestPi = 3.14159265358979323846;

// A bright disc (the wafer) on a dark ground with a little noise, in picture
// coordinates where pixel (i, j) covers [i, i + 1) x [j, j + 1).
cv::Mat DiscPicture(cv::Size size, cv::Point2d centre, double radius)
{
    cv::Mat m(size, CV_8U);
    cv::RNG rng(7);
    for (int r = 0; r < size.height; ++r)
        for (int c = 0; c < size.width; ++c) {
            const double dist = std::hypot(c + 0.5 - centre.x, r + 0.5 - centre.y);
            // The share of the pixel inside the disc, along the radius.
            const double inside = std::clamp(radius - dist + 0.5, 0.0, 1.0);
            m.at<uchar>(r, c) = cv::saturate_cast<uchar>(30.0 + 80.0 * inside + rng.gaussian(4.0));
        }
    return m;
}

} // namespace waferedgetest

using waferedgetest::DiscPicture;
using waferedgetest::kEdgeTestPi;

TEST(WaferEdgeSearchOnPictures, TheEdgeIsFoundAlongTheLineAheadOfOrBehindTheCentreAndNothingOnAPlainPicture)
{
    const cv::Size size(400, 300);
    struct Case {
        cv::Point2d discCentre;
        double radius;
        double directionDeg;
    };
    // The direction points outwards from the disc: edges ahead of the
    // centre, and behind it where the centre lies off the disc.
    const Case cases[] = {
        { { 100.0, 150.0 }, 160.0, 0.0 },
        { { 200.0, 250.0 }, 170.3, 90.0 },
        { { 320.0, 150.0 }, 180.0, 180.0 },
        { { 200.0, 40.0 }, 170.0, 270.0 },
        { { 120.0, 230.0 }, 150.0, 45.0 },
        { { 360.0, 150.0 }, 130.0, 180.0 }, // the centre lies 30 px off the disc's left edge
        { { 200.0, 20.0 }, 100.0, 270.0 }, // ... and 30 px below its bottom edge
    };
    for (const Case& k : cases) {
        const cv::Mat pic = DiscPicture(size, k.discCentre, k.radius);
        const std::optional<cv::Point2d> edge = TAxScanForm::EdgeAlongLine(pic, k.directionDeg);
        ASSERT_TRUE(edge.has_value()) << k.directionDeg;
        // The true edge on the line through the centre.
        const cv::Point2d c(size.width / 2.0, size.height / 2.0);
        const cv::Point2d d(std::cos(k.directionDeg * kEdgeTestPi / 180.0), -std::sin(k.directionDeg * kEdgeTestPi / 180.0));
        const cv::Point2d q = c - k.discCentre;
        const double b = q.dot(d);
        const double disc = std::sqrt(b * b - (q.dot(q) - k.radius * k.radius));
        // Of the two crossings, the one the line leaves the disc by going along d.
        const cv::Point2d truth = c + d * (-b + disc);
        EXPECT_NEAR(edge->x, truth.x, 0.5) << k.directionDeg << " " << k.discCentre.x;
        EXPECT_NEAR(edge->y, truth.y, 0.5) << k.directionDeg << " " << k.discCentre.y;
    }
    cv::Mat plain(size, CV_8U, cv::Scalar(90));
    cv::randn(plain, 90, 6);
    EXPECT_FALSE(TAxScanForm::EdgeAlongLine(plain, 30.0).has_value());
    // Specks of pattern a pixel wide do not make an edge, nor does a rise
    // (the holder's side seen from the wafer's far side).
    cv::Mat specks(size, CV_8U, cv::Scalar(60));
    for (int x = 20; x < size.width; x += 40)
        cv::rectangle(specks, cv::Rect(x, 140, 1, 20), cv::Scalar(150), cv::FILLED);
    EXPECT_FALSE(TAxScanForm::EdgeAlongLine(specks, 0.0).has_value());
    const std::optional<cv::Point2d> rise = TAxScanForm::EdgeAlongLine(DiscPicture(size, { 400.0, 150.0 }, 150.0), 0.0);
    EXPECT_FALSE(rise.has_value()) << (rise ? rise->x : 0.0) << ", " << (rise ? rise->y : 0.0);
}

class WaferEdgeSearch : public ScanTest
{
};

TEST_F(WaferEdgeSearch, FindsTheEdgeOfAMovedAndTurnedWaferWithinTwoPixelsAtFivePoints)
{
    // A 200 mm wafer, flat at the bottom, taught centred at stage (100, 100)
    // mm, lying 0.8 mm to the right, 0.5 mm lower and turned by 0.3 degrees.
    const cv::Point2d taught(100000.0, 100000.0);
    specimen::WaferOutline wafer;
    wafer.centreUm = taught + cv::Point2d(800.0, -500.0);
    wafer.turnDeg = 0.3;
    sim().specimen()->SetWaferOutline(wafer);
    ASSERT_EQ(CoSockOptics::Create()->SetMagIndex(0), S_OK); // 3 um a pixel: 3 mm across
    const double r = wafer.diameterUm / 2.0;
    const double flat = wafer.FlatDistanceUm();
    struct Point {
        cv::Point2d stage;
        double directionDeg;
    };
    // Where the unmoved wafer's edge would be: three on the circle, two on the flat.
    const Point points[] = {
        { taught + cv::Point2d(r, 0.0), 0.0 },
        { taught + cv::Point2d(0.0, r), 90.0 },
        { taught + cv::Point2d(-r, 0.0), 180.0 },
        { taught + cv::Point2d(-15000.0, -flat), 270.0 },
        { taught + cv::Point2d(15000.0, -flat), 270.0 },
    };
    const int size = 1024;
    for (const Point& p : points) {
        sim().setAxisPosition(0, p.stage.x);
        sim().setAxisPosition(1, p.stage.y);
        scan.StopScanning();
        StartFast(scan, size);
        WaitFrames(scan, 2);
        double x = 0.0;
        double y = 0.0;
        ASSERT_EQ(scan.SearchWaferEdge(0, 0, size, size, p.directionDeg, x, y), 1) << p.directionDeg;
        // The outline's crossing of the line, found from a point well inside
        // the wafer, in the picture's coordinates.
        const cv::Point2d dir(std::cos(p.directionDeg * kEdgeTestPi / 180.0), std::sin(p.directionDeg * kEdgeTestPi / 180.0));
        const cv::Point2d edge = wafer.EdgeAlong(p.stage - dir * 2000.0, p.directionDeg);
        const specimen::ViewGeometry g(sim().specimenView(specimen::Beam::Ion, 1.0, size), cv::Size(size, size));
        const cv::Point2d truth = g.ToPixel(edge) + cv::Point2d(0.5, 0.5);
        EXPECT_NEAR(x, truth.x, 2.0) << p.directionDeg << " at " << p.stage.x;
        EXPECT_NEAR(y, truth.y, 2.0) << p.directionDeg << " at " << p.stage.x;
    }
    // Out on the holder, far from the wafer: no edge in view.
    sim().setAxisPosition(0, taught.x + r + 20000.0);
    scan.StopScanning();
    StartFast(scan, size);
    WaitFrames(scan, 2);
    double x = 0.0;
    double y = 0.0;
    EXPECT_EQ(scan.SearchWaferEdge(0, 0, size, size, 0.0, x, y), 0);
    EXPECT_EQ(x, size / 2.0);
    EXPECT_EQ(y, size / 2.0);
}
