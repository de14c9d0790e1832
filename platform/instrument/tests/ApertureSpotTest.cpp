// The aperture drive as a stuck drive reports it, and the burnt spot of a
// parked ion beam as focus, astigmatism and the aperture's place make it.
#include <opencv2/core.hpp>

#include "platform/base/Clock.h"
#include "platform/instrument/OleError.h"
#include "platform/instrument/specimen/FrameSource.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/tests/SimFixture.h"

using ApertureSpot = SimInstrumentTest;

TEST_F(ApertureSpot, AStuckDriveReportsWhereItStuckUntilItIsFreed)
{
    auto aperture = CoSockAperture::Create();
    OleCheck(aperture->SetPosition(120, -40));
    // The first move has to end before the drive is stuck, or the place it reports would lie
    // somewhere on the way and not at 120, -40.
    WaitWithMessages(1000);
    sim().stickAperture(true);
    OleCheck(aperture->SetPosition(170, 10));
    WaitWithMessages(60000);
    EXPECT_EQ(item(3, 1, BlockItemKind::Int32).toInt(), 120);
    EXPECT_EQ(item(3, 2, BlockItemKind::Int32).toInt(), -40);
    // Freeing the drive is enough: the move to 170, 10 asked for while it was stuck is then
    // completed without a second SetPosition.
    sim().stickAperture(false);
    WaitWithMessages(1000);
    EXPECT_EQ(item(3, 1, BlockItemKind::Int32).toInt(), 170);
    EXPECT_EQ(item(3, 2, BlockItemKind::Int32).toInt(), 10);
}

TEST_F(ApertureSpot, ASpotGrowsWithDefocusAstigmatismAndTheAperturesDistanceFromItsBestPlace)
{
    auto aperture = CoSockAperture::Create();
    OleCheck(aperture->Select(2));
    WaitWithMessages(2000);
    const std::shared_ptr<specimen::IFrameSource> ion = sim().frameSource(specimen::Beam::Ion);
    // The radius of the mark a one-second spot burns into bare substrate.
    int spot = 0;
    // Burns one spot and measures it by area: the burnt pixels are counted and taken as a disc, so
    // the radius is sqrt(count / pi) times the pitch. A radius of 0.1 um is 10 pixels, about 314
    // burnt pixels.
    const auto burntRadius = [&](double defocusUm, double astigmatismUm) {
        specimen::SpecimenView view = ion->View(1.0, 500);
        // Burns stay in the specimen, so the spots are set 40 um apart in Y and no patch shows an
        // earlier mark.
        const double y = 40.0 * ++spot; // a fresh place for each spot
        view.stageX = -120.0;
        view.stageY = y;
        view.defocusUm = defocusUm;
        view.astigmatismUm = astigmatismUm;
        ion->Park(view, cv::Size(500, 500), cv::Point2d(250, 250), 1000.0);
        constexpr double pitch = 0.01;
        // The patch starts at its upper left corner and is 200 x 0.01 = 2 um wide, which puts the
        // spot at its middle. The largest radius expected here, 0.5 um, fits with room around it.
        const specimen::SpecimenPatch p
            = sim().specimen()->Rasterize({ -121.0, y + 1.0 }, { 200, 200 }, pitch, 0.0);
        const int burnt = cv::countNonZero(p.material == static_cast<uchar>(specimen::Material::Burn));
        return std::sqrt(burnt / 3.14159265358979323846) * pitch;
    };
    const double sharp = burntRadius(0.0, 0.0);
    EXPECT_NEAR(sharp, 0.1, 0.02) << "the dose alone";
    EXPECT_NEAR(burntRadius(300.0, 0.0), 0.1 + 0.3, 0.03) << "1 mrad of convergence over 300 um";
    EXPECT_NEAR(burntRadius(0.0, 400.0), 0.1 + 0.2, 0.03) << "half the focal lines' distance";
    // Only the best place is moved, the drive stays where it is. The 100 steps between them add
    // 0.4 um to the radius, with focus and astigmatism at zero.
    sim().setApertureBestOffset(0, 100);
    EXPECT_NEAR(sim().apertureMisalignment(), 100.0, 1e-9);
    EXPECT_NEAR(burntRadius(0.0, 0.0), 0.1 + 0.4, 0.03) << "100 drive steps off the best place";
}
