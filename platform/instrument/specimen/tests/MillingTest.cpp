#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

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

namespace
{

// The box's raster moved by a whole number of its pixels.
cv::Matx23d BoxMovedBy(double pixels)
{
    cv::Matx23d t = kBoxToSpecimen;
    t(0, 2) += pixels * kPitch;
    return t;
}

// The height and material maps of the box and its surround as pictures show them.
SpecimenPatch AroundTheBox(const SpecimenModel& model)
{
    return model.Rasterize({ 20.0, 40.0 }, { 200, 200 }, 0.1, 0.0);
}

void ExpectSamePatch(const SpecimenPatch& a, const SpecimenPatch& b)
{
    cv::Mat heightDiff;
    cv::absdiff(a.height, b.height, heightDiff);
    double worst = 0.0;
    cv::minMaxLoc(heightDiff, nullptr, &worst);
    EXPECT_LT(worst, 1e-5);
    EXPECT_EQ(cv::countNonZero(a.material != b.material), 0);
}

} // namespace

TEST(SpecimenMilling, AnEvenDoseOverARasterIsDrawnAsTheSameDoseGivenPixelByPixel)
{
    // An even raster's change is looked up from codes kept by where it
    // lands; the same dose given as a map is warped afresh every drawing.
    // Patches finer and coarser than the raster, turned, holding only a
    // part of it, each drawn as the dose grows (the second time from the
    // codes kept): heights and materials pixel for pixel the same.
    struct Place {
        const char* name;
        cv::Point2d origin;
        cv::Size size;
        double pixel;
        double rotationDeg;
    };
    const Place places[] = {
        { "finer", { 20.0, 40.0 }, { 250, 250 }, 0.08, 0.0 },
        { "coarser", { 20.03, 40.01 }, { 154, 154 }, 0.13, 0.0 },
        { "turned", { 18.0, 42.0 }, { 300, 300 }, 0.09, 17.0 },
        { "a part", { 27.3, 33.1 }, { 90, 60 }, 0.07, 0.0 },
        // Far more rows than places of a row in the interpolation table.
        { "much finer", { 24.013, 36.007 }, { 600, 600 }, 0.0201, 0.0 },
    };
    for (const bool deposit : { false, true }) {
        SpecimenModel even;
        SpecimenModel given;
        const auto add = [deposit](SpecimenModel& m, double um, bool asMap) {
            if (asMap)
                deposit ? m.DepositMap(Box(um), kBoxToSpecimen) : m.MillMap(Box(um), kBoxToSpecimen);
            else
                deposit ? m.DepositRaster({ 100, 100 }, um, kBoxToSpecimen) : m.MillRaster({ 100, 100 }, um, kBoxToSpecimen);
        };
        for (const double um : { 0.5, 0.25 }) {
            add(even, um, false);
            add(given, um, true);
            float signal[kMaterialCount];
            for (int i = 0; i < kMaterialCount; ++i)
                signal[i] = static_cast<float>(MaterialSignal(Beam::Ion, static_cast<Material>(i)));
            for (const Place& p : places) {
                SpecimenPatch a;
                SpecimenPatch b;
                even.RasterizeInto(p.origin, p.size, p.pixel, p.rotationDeg, a);
                given.RasterizeInto(p.origin, p.size, p.pixel, p.rotationDeg, b);
                EXPECT_EQ(cv::norm(a.height, b.height, cv::NORM_INF), 0.0) << p.name << " deposit " << deposit;
                EXPECT_EQ(cv::countNonZero(a.material != b.material), 0) << p.name << " deposit " << deposit;
                // With the detector's signal (the layers and thin walls drawn from the heights).
                SpecimenPatch sa;
                SpecimenPatch sb;
                even.RasterizeInto(p.origin, p.size, p.pixel, p.rotationDeg, sa, signal);
                given.RasterizeInto(p.origin, p.size, p.pixel, p.rotationDeg, sb, signal);
                EXPECT_EQ(cv::norm(sa.height, sb.height, cv::NORM_INF), 0.0) << p.name << " deposit " << deposit;
                EXPECT_EQ(cv::norm(sa.signal, sb.signal, cv::NORM_INF), 0.0) << p.name << " deposit " << deposit;
            }
        }
    }
}

TEST(SpecimenMilling, PassesOverOneRasterSumIntoOneChangeAsOneExposureOfTheirTotal)
{
    // Uniform passes (a picture, an area) and masked ones (a pattern).
    cv::Mat pattern(100, 100, CV_8U, cv::Scalar(0));
    pattern(cv::Rect(20, 20, 60, 60)).setTo(1);
    for (const cv::Mat& mask : { cv::Mat(), pattern }) {
        SpecimenModel passes, once;
        for (int i = 0; i < 8; ++i)
            passes.MillRaster({ 100, 100 }, 0.05, kBoxToSpecimen, mask);
        once.MillRaster({ 100, 100 }, 8 * 0.05, kBoxToSpecimen, mask);
        EXPECT_EQ(passes.ChangeCount(), 1u);
        EXPECT_NEAR(passes.HeightAt({ 30.0, 30.0 }), -0.4, 1e-5);
        ExpectSamePatch(AroundTheBox(passes), AroundTheBox(once));
    }
}

TEST(SpecimenMilling, RastersElsewhereStayApartAndOverlapsAddUp)
{
    SpecimenModel model;
    for (int i = 0; i < 3; ++i) {
        model.MillRaster({ 100, 100 }, 0.1, kBoxToSpecimen);
        model.MillRaster({ 100, 100 }, 0.2, BoxMovedBy(50)); // 5 um to the right
    }
    EXPECT_EQ(model.ChangeCount(), 2u);
    EXPECT_NEAR(model.HeightAt({ 27.0, 30.0 }), -0.3, 1e-5);
    EXPECT_NEAR(model.HeightAt({ 32.0, 30.0 }), -0.9, 1e-5);
    EXPECT_NEAR(model.HeightAt({ 38.0, 30.0 }), -0.6, 1e-5);
    // A raster of another pitch over the same place is another raster too.
    cv::Matx23d finer = kBoxToSpecimen;
    finer(0, 0) /= 2.0;
    finer(1, 1) /= 2.0;
    model.MillRaster({ 100, 100 }, 0.1, finer);
    EXPECT_EQ(model.ChangeCount(), 3u);
    EXPECT_NEAR(model.HeightAt({ 27.0, 32.0 }), -0.4, 1e-5);
}

TEST(SpecimenMilling, ChangesBetweenPassesOfOneRasterKeepTheirOrder)
{
    // A deposit between two mills of one raster: milling only lowers, so the
    // mills sum; the deposit shows its material where it grew.
    SpecimenModel model;
    model.MillRaster({ 100, 100 }, 0.3, kBoxToSpecimen);
    model.Deposit(cv::Rect2d(28.0, 28.0, 4.0, 4.0), 0.5);
    model.MillRaster({ 100, 100 }, 0.3, kBoxToSpecimen);
    EXPECT_EQ(model.ChangeCount(), 2u);
    EXPECT_NEAR(model.HeightAt({ 30.0, 30.0 }), -0.1, 1e-5);
    EXPECT_NEAR(model.HeightAt({ 26.0, 30.0 }), -0.6, 1e-5);
    const SpecimenPatch p = AroundTheBox(model);
    EXPECT_EQ(p.material.at<uint8_t>(100, 100), static_cast<uint8_t>(Material::Deposit));

    // A burn between two deposits of one raster: the second deposit covers
    // the burn, which a sum before it would leave showing.
    SpecimenModel covered;
    covered.DepositRaster({ 100, 100 }, 0.2, kBoxToSpecimen);
    covered.Burn({ 30.0, 30.0 }, 1.0);
    covered.DepositRaster({ 100, 100 }, 0.2, kBoxToSpecimen);
    EXPECT_EQ(covered.ChangeCount(), 3u);
    EXPECT_NEAR(covered.HeightAt({ 30.0, 30.0 }), 0.4, 1e-5);
    EXPECT_EQ(AroundTheBox(covered).material.at<uint8_t>(100, 100), static_cast<uint8_t>(Material::Deposit));
    // A burn elsewhere does not part them.
    SpecimenModel apart;
    apart.DepositRaster({ 100, 100 }, 0.2, kBoxToSpecimen);
    apart.Burn({ 10.0, 10.0 }, 1.0);
    apart.DepositRaster({ 100, 100 }, 0.2, kBoxToSpecimen);
    EXPECT_EQ(apart.ChangeCount(), 2u);
}

TEST(SpecimenMilling, ExposuresTooSmallToSeeWaitForTheirSumBeforePicturesShowThem)
{
    // A pass of an ion picture: a small part of what a picture could show.
    const double unseen = std::min(kUnseenHeightUm, kUnseenSlope * kPitch);
    const double pass = unseen / 128.0;
    auto model = std::make_shared<SpecimenModel>();
    SpecimenRenderer renderer(model);
    SpecimenView v = ElectronOverTheBox(20.0);
    const cv::Mat before = renderer.Render(v, { 200, 200 }, 3);
    const std::uint64_t r0 = model->Revision();
    const SpecimenPatch plain = AroundTheBox(*model);
    for (int i = 0; i < 99; ++i)
        model->MillRaster({ 100, 100 }, pass, kBoxToSpecimen);
    EXPECT_EQ(model->Revision(), r0);
    ExpectSamePatch(AroundTheBox(*model), plain);
    EXPECT_NEAR(model->HeightAt({ 30.0, 30.0 }), -99 * pass, 1e-7) << "the dose is all there";
    EXPECT_EQ(cv::countNonZero(renderer.Render(v, { 200, 200 }, 3) != before), 0);

    // A pass that takes their sum past it shows them all at once, as one exposure of their sum.
    model->MillRaster({ 100, 100 }, unseen / 2.0, kBoxToSpecimen);
    EXPECT_EQ(model->Revision(), r0 + 1);
    SpecimenModel once;
    once.MillRaster({ 100, 100 }, 99 * pass + unseen / 2.0, kBoxToSpecimen);
    ExpectSamePatch(AroundTheBox(*model), AroundTheBox(once));
    // A renderer that drew the field before draws it as a fresh one does.
    SpecimenRenderer fresh(model);
    EXPECT_EQ(cv::countNonZero(renderer.Render(v, { 200, 200 }, 3) != fresh.Render(v, { 200, 200 }, 3)), 0);
}

TEST(SpecimenMilling, ClearedChangesLeaveTheSampleAndItsPicturesAsFreshOnes)
{
    auto model = std::make_shared<SpecimenModel>();
    SpecimenRenderer renderer(model);
    const SpecimenView v = ElectronOverTheBox(20.0);
    const cv::Mat fresh = renderer.Render(v, { 200, 200 }, 3);
    model->MillRaster({ 100, 100 }, 0.5, kBoxToSpecimen);
    model->MillRaster({ 100, 100 }, std::min(kUnseenHeightUm, kUnseenSlope * kPitch) / 10.0, BoxMovedBy(150.0));
    model->Burn({ 30.0, 38.0 }, 1.0);
    ASSERT_GT(cv::countNonZero(renderer.Render(v, { 200, 200 }, 3) != fresh), 0);
    const std::uint64_t r = model->Revision();

    model->ClearChanges();
    EXPECT_GT(model->Revision(), r) << "pictures drawn before must be drawn again";
    EXPECT_EQ(model->ChangeCount(), 0u);
    EXPECT_EQ(model->HeightAt({ 30.0, 30.0 }), 0.0);
    EXPECT_EQ(model->HeightAt({ 45.0, 30.0 }), 0.0) << "held exposures go too";
    EXPECT_EQ(cv::countNonZero(renderer.Render(v, { 200, 200 }, 3) != fresh), 0);
    // And the sample takes changes again as a fresh one does.
    model->MillRaster({ 100, 100 }, 0.5, kBoxToSpecimen);
    SpecimenModel once;
    once.MillRaster({ 100, 100 }, 0.5, kBoxToSpecimen);
    ExpectSamePatch(AroundTheBox(*model), AroundTheBox(once));
}

TEST(SpecimenMilling, ADriftingPictureSumsItsUnseenPassesWhileAMovedOneStaysApart)
{
    const double pass = std::min(kUnseenHeightUm, kUnseenSlope * kPitch) / 100.0;
    SpecimenModel model;
    for (int i = 0; i < 10; ++i)
        model.MillRaster({ 100, 100 }, pass, BoxMovedBy(0.05 * i)); // half a pixel in all
    EXPECT_EQ(model.ChangeCount(), 1u);
    EXPECT_NEAR(model.HeightAt({ 30.0, 30.0 }), -10 * pass, 1e-8);
    model.MillRaster({ 100, 100 }, pass, BoxMovedBy(2.0));
    EXPECT_EQ(model.ChangeCount(), 2u);
    // A pass a picture can show keeps its place.
    model.MillRaster({ 100, 100 }, 0.5, BoxMovedBy(0.3));
    EXPECT_EQ(model.ChangeCount(), 3u);
}

TEST(SpecimenMilling, AGridOfHeightsHoldsThePointHeightsAtItsPixelCentresWithHeldExposures)
{
    SpecimenModel model;
    model.Mill(cv::Rect2d(26.0, 27.0, 3.0, 4.0), 0.8);
    model.Deposit(cv::Rect2d(28.0, 26.0, 5.0, 2.0), 0.3);
    model.Burn({ 33.0, 33.0 }, 1.0);
    // Passes too small to show: only the exact heights have them.
    model.MillRaster({ 100, 100 }, std::min(kUnseenHeightUm, kUnseenSlope * kPitch) / 8.0, kBoxToSpecimen);
    // Steps that do not divide the edges of the changes, on a grid off the box's corner.
    for (const double step : { 0.37, 1.0 }) {
        SCOPED_TRACE(step);
        const cv::Point2d corner(24.13, 36.21);
        const cv::Size size(static_cast<int>(12.0 / step), static_cast<int>(11.0 / step));
        const cv::Mat grid = model.HeightsAt(corner, size, step);
        ASSERT_EQ(grid.size(), size);
        ASSERT_EQ(grid.type(), CV_32F);
        int cut = 0;
        for (int r = 0; r < size.height; ++r)
            for (int c = 0; c < size.width; ++c) {
                const cv::Point2d p(corner.x + (c + 0.5) * step, corner.y - (r + 0.5) * step);
                ASSERT_NEAR(grid.at<float>(r, c), model.HeightAt(p), 1e-6) << c << ", " << r;
                cut += grid.at<float>(r, c) < -0.5f;
            }
        EXPECT_GT(cut, 0) << "the grid reaches the milled box";
    }
    EXPECT_THROW((void)model.HeightsAt({ 0.0, 0.0 }, { 0, 3 }, 1.0), std::invalid_argument);
}

TEST(SpecimenMilling, EachWallPixelTakesTheThinnestWallThroughItAlongItsRowOrColumn)
{
    // Holes left with walls of several thicknesses between them, across and
    // down, some thicker than a wall the beam reaches through, some meeting
    // at corners: each surface pixel's signal is the surface's times the
    // thinnest wall through it (along its row or its column, bounded by
    // milled pixels on both sides) over the full thickness, as the heights
    // show them. Boxes, and even rasters (a picture's passes) alike.
    constexpr double kPixel = 0.05;
    const int maxRun = static_cast<int>(std::floor(kWallFullUm / kPixel));
    const double gaps[] = { 0.3, 1.0, 1.9, 2.5 };
    for (const bool rasters : { false, true }) {
        SpecimenModel model;
        double x = 21.0;
        for (const double gapX : gaps) {
            double y = 21.0;
            for (const double gapY : gaps) {
                const cv::Rect2d hole(x, y, 2.0, 1.5);
                if (rasters) {
                    const cv::Size pixels(static_cast<int>(hole.width / 0.1), static_cast<int>(hole.height / 0.1));
                    model.MillRaster(pixels, 0.3,
                        cv::Matx23d(0.1, 0.0, hole.x + 0.05, 0.0, -0.1, hole.y + hole.height - 0.05));
                } else {
                    model.Mill(hole, 0.3);
                }
                y += hole.height + gapY;
            }
            x += 2.0 + gapX;
        }
        float signal[kMaterialCount];
        std::fill(signal, signal + kMaterialCount, 0.5f);
        const cv::Point2d origin(20.0, 40.0);
        const cv::Size size(400, 400);
        SpecimenPatch p;
        model.RasterizeInto(origin, size, kPixel, 0.0, p, signal);
        const cv::Mat height = model.Rasterize(origin, size, kPixel, 0.0).height;
        // The thinnest wall through each pixel, by its definition.
        cv::Mat want(size, CV_32F, cv::Scalar(0.5));
        cv::Mat thinnest(size, CV_32S, cv::Scalar(maxRun + 1));
        const auto milled = [&](int r, int c) { return height.at<float>(r, c) < -0.05f; };
        for (int line = 0; line < 400; ++line)
            for (const bool alongRow : { true, false }) {
                int last = -1;
                for (int k = 0; k < 400; ++k) {
                    const int r = alongRow ? line : k;
                    const int c = alongRow ? k : line;
                    if (!milled(r, c))
                        continue;
                    const int width = k - last - 1;
                    if (last >= 0 && width > 0 && width <= maxRun)
                        for (int j = last + 1; j < k; ++j) {
                            int& t = thinnest.at<int>(alongRow ? line : j, alongRow ? j : line);
                            t = std::min(t, width);
                        }
                    last = k;
                }
            }
        int walls = 0;
        for (int r = 0; r < 400; ++r)
            for (int c = 0; c < 400; ++c)
                if (thinnest.at<int>(r, c) <= maxRun) {
                    ++walls;
                    want.at<float>(r, c) *= static_cast<float>(thinnest.at<int>(r, c) * kPixel / kWallFullUm);
                }
        EXPECT_GT(walls, 1000) << "rasters " << rasters;
        EXPECT_EQ(cv::norm(p.signal, want, cv::NORM_INF), 0.0) << "rasters " << rasters;
    }
}
