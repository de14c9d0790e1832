#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/instrument/specimen/tests/PictureMeasure.h"

using namespace specimen;

namespace
{

constexpr double kPi = 3.14159265358979323846;
// A 10 x 10 um box of 0.1 um pixels over bare substrate at (25..35, 25..35).
constexpr double kPitch = 0.1;
const cv::Matx23d kBoxToSpecimen(kPitch, 0.0, 25.0 + kPitch / 2, 0.0, -kPitch, 35.0 - kPitch / 2);

cv::Mat Box(double um)
{
    return cv::Mat(100, 100, CV_32F, cv::Scalar(um));
}

// A quiet electron view centred on the box.
SpecimenView ElectronOverTheBox(double fovUm)
{
    SpecimenView v;
    v.beam = Beam::Electron;
    v.stageX = 30.0;
    v.stageY = 30.0;
    v.fieldOfViewUm = fovUm;
    v.dwellUs = 100.0;
    return v;
}

} // namespace

TEST(SpecimenMilling, ChangesOverTheSamePixelsAddUpAndEndAtThePixelsOuterEdges)
{
    SpecimenModel model;
    const std::uint64_t r0 = model.Revision();
    for (int i = 0; i < 3; ++i)
        model.MillMap(Box(0.5), kBoxToSpecimen);
    EXPECT_EQ(model.Revision(), r0 + 3);
    EXPECT_NEAR(model.HeightAt({ 30.0, 30.0 }), -1.5, 1e-4);
    // Half the depth half a pixel beyond the outer pixel centres.
    EXPECT_NEAR(model.HeightAt({ 25.0 + kPitch / 2, 30.0 }), -1.5, 1e-3);
    EXPECT_NEAR(model.HeightAt({ 25.0, 30.0 }), -0.75, 0.02);
    EXPECT_NEAR(model.HeightAt({ 25.0 - kPitch / 2 - 0.001, 30.0 }), 0.0, 1e-4);
    model.DepositMap(Box(0.25), kBoxToSpecimen);
    EXPECT_NEAR(model.HeightAt({ 30.0, 30.0 }), -1.25, 1e-4);
    const SpecimenPatch p = model.Rasterize({ 29.5, 30.5 }, { 10, 10 }, 0.1, 0.0);
    EXPECT_EQ(p.material.at<uint8_t>(5, 5), static_cast<uint8_t>(Material::Deposit));
}

TEST(SpecimenMilling, ATiltedViewShowsTheHolesWallWithTheBuriedLayerAtItsDepth)
{
    auto model = std::make_shared<SpecimenModel>();
    SpecimenRenderer renderer(model);
    model->MillMap(Box(2.5), kBoxToSpecimen);
    SpecimenView v = ElectronOverTheBox(20.0);
    const cv::Size size(400, 400);
    const double pixel = v.fieldOfViewUm / size.width;
    // The cut buried layer on the steep wall: its own signal, brightened as a steep face.
    const double wallGrey = 255.0 * (MaterialSignal(Beam::Electron, Material::Buried) + 0.4) + 0.5;
    const auto wallRows = [&](double tilt) {
        v.tiltDeg = tilt;
        const cv::Mat img = renderer.Render(v, size, 1);
        const std::vector<double> p = picture::Profile(img, size.width / 2, false, 2);
        int n = 0;
        for (double g : p)
            n += std::fabs(g - wallGrey) < 6.0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(wallRows(0.0), 0) << "seen from above no wall shows";
    const double expected = (kBuriedTop - kBuriedBottom) * std::sin(52.0 * kPi / 180.0) / pixel;
    EXPECT_NEAR(wallRows(52.0), expected, 1.5);
    EXPECT_NEAR(wallRows(-52.0), expected, 1.5) << "tilted the other way the other wall shows";
}

TEST(SpecimenMilling, AHoleInATiltedViewLeavesTheSurfaceAroundItAsItWas)
{
    SpecimenView v = ElectronOverTheBox(40.0);
    v.tiltDeg = 52.0;
    const cv::Size size(400, 400);
    const auto picture = [&](bool milled) {
        auto model = std::make_shared<SpecimenModel>();
        if (milled)
            model->MillMap(Box(2.5), kBoxToSpecimen);
        SpecimenRenderer renderer(model);
        return renderer.Render(v, size, 1);
    };
    // A band across the picture's left and right edges, clear of the hole's 10 um.
    const cv::Mat plain = picture(false);
    const cv::Mat holed = picture(true);
    for (const cv::Rect band : { cv::Rect(0, 0, 60, 400), cv::Rect(340, 0, 60, 400) })
        EXPECT_NEAR(cv::mean(holed(band))[0], cv::mean(plain(band))[0], 1.0);
}

TEST(SpecimenMilling, AWallBetweenTwoHolesGivesASignalInProportionToItsThickness)
{
    // Over bare substrate at x 25..35: two holes, y 25..35 beside a wall of
    // the given thickness at x 30; the wall's signal against the surface's.
    const auto wallSignal = [](double thicknessUm) {
        SpecimenModel model;
        model.Mill(cv::Rect2d(25.0, 25.0, 5.0 - thicknessUm / 2, 10.0), 1.0);
        model.Mill(cv::Rect2d(30.0 + thicknessUm / 2, 25.0, 5.0 - thicknessUm / 2, 10.0), 1.0);
        float signal[kMaterialCount];
        for (int i = 0; i < kMaterialCount; ++i)
            signal[i] = 0.5f;
        SpecimenPatch p;
        // 0.05 um pixels over x 20..40, y 20..40.
        model.RasterizeInto({ 20.0, 40.0 }, { 400, 400 }, 0.05, 0.0, p, signal);
        const cv::Rect wall(200 - 2, 190, 4, 20); // the wall's middle
        const cv::Rect surface(10, 10, 40, 40); // untouched
        return cv::mean(p.signal(wall))[0] / cv::mean(p.signal(surface))[0];
    };
    struct Case {
        double thickness;
        double ratio;
    };
    for (const Case c : { Case { 0.5, 0.25 }, Case { 1.0, 0.5 }, Case { 1.6, 0.8 }, Case { 3.0, 1.0 } })
        EXPECT_NEAR(wallSignal(c.thickness), c.ratio, 0.03) << c.thickness;
}
