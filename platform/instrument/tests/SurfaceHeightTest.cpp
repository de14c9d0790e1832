#include <cmath>
#include <numbers>
#include <utility>

#include <gtest/gtest.h>

#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/instrument/tests/SimFixture.h"

using SurfaceHeight = SimInstrumentTest;

TEST_F(SurfaceHeight, TheIonAndElectronViewsOfARaisedPointDifferVerticallyByItsHeightOverTan35)
{
    // The plane rises 1 um per mm along the specimen's x; the stage turned
    // by 90 degrees brings specimen x = 2 mm under the beams at stage y = 2 mm.
    sim().specimen()->SetSurfacePlane({ 0.5, 0.001, 0.0 });
    sim().setAxisPosition(0, 0.0);
    sim().setAxisPosition(1, -2000.0);
    sim().setAxisPosition(4, 90000.0);
    const double e = 0.5 + 2.0;
    const cv::Size size(500, 500);
    const specimen::SpecimenView ion = sim().specimenView(specimen::Beam::Ion, 1.0, size.width);
    const specimen::SpecimenView electron = sim().specimenView(specimen::Beam::Electron, 1.0, size.width);
    EXPECT_NEAR(ion.surfaceHeightUm, e, 1e-9);
    EXPECT_NEAR(electron.surfaceHeightUm, e, 1e-9);
    EXPECT_DOUBLE_EQ(electron.tiltDeg, -55.0);
    // Where each picture shows the specimen point under the beam axis, in um
    // up the picture, the electron one stretched back for its inclined view.
    const cv::Point2d axis(2000.0, 0.0);
    const auto upUm = [&](const specimen::SpecimenView& v) {
        const specimen::ViewGeometry g(v, size);
        const double up = (size.height / 2.0 - 0.5 - g.ToPixel(axis).y) * g.pixelUm;
        return up / std::cos(v.tiltDeg * std::numbers::pi / 180.0);
    };
    const double tan35 = std::tan(35.0 * std::numbers::pi / 180.0);
    EXPECT_NEAR(upUm(ion), 0.0, 1e-6);
    // The height error of the relay formula at tilt 0, h = tan 35 x d, comes
    // back as the point's height with the sign of the stage move that brings
    // the surface to the crossing.
    EXPECT_NEAR(tan35 * (upUm(electron) - upUm(ion)), -e, 1e-6);
    // A flat specimen shows both beams the same point.
    sim().specimen()->SetSurfacePlane({});
    EXPECT_NEAR(upUm(sim().specimenView(specimen::Beam::Electron, 1.0, size.width)), 0.0, 1e-6);
}

TEST_F(SurfaceHeight, TheInstallationTiltsAboutXAsTheTiltedPicturesAreShortenedVertically)
{
    // The stage memory's tilt direction: 1, a tilt about X.
    EXPECT_EQ(sim().memoryBlocks().readItem(1, kStageMemoryTiltDirec, BlockItemKind::Extended).toDouble(), 1.0);
    // A picture row steps further over the specimen than a column, by 1 / cos
    // of the tilt against the beam; across, the picture keeps its scale.
    const cv::Size size(400, 400);
    for (const auto& [beam, tilt] : { std::pair { specimen::Beam::Electron, 0.0 }, { specimen::Beam::Ion, 40.0 } }) {
        sim().setAxisPosition(3, tilt * 1000.0);
        const specimen::SpecimenView v = sim().specimenView(beam, 1.0, size.width);
        const specimen::ViewGeometry g(v, size);
        const cv::Point2d o = g.ToSpecimen({ 200.0, 200.0 });
        const double across = cv::norm(g.ToSpecimen({ 201.0, 200.0 }) - o);
        const double down = cv::norm(g.ToSpecimen({ 200.0, 201.0 }) - o);
        const double against = std::fabs(v.tiltDeg) * std::numbers::pi / 180.0;
        EXPECT_GT(against, 0.5) << tilt;
        EXPECT_NEAR(across, g.pixelUm, 1e-9) << tilt;
        EXPECT_NEAR(down, g.pixelUm / std::cos(against), 1e-9) << tilt;
    }
}
