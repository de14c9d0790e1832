#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "platform/instrument/specimen/ParallelBands.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/instrument/specimen/tests/PictureMeasure.h"

using namespace specimen;

namespace
{

constexpr double kSpecimenTestPi = 3.14159265358979323846;
const cv::Size kSize(400, 400);

struct Sample {
    std::shared_ptr<SpecimenModel> model = std::make_shared<SpecimenModel>();
    SpecimenRenderer renderer { model };
    cv::Mat Render(const SpecimenView& v, std::uint64_t seed = 1) { return renderer.Render(v, kSize, seed); }
};

// A quiet view centred on a die feature.
SpecimenView On(const std::string& feature, double fov)
{
    const cv::Rect2d r = SpecimenModel::Feature(feature).rect;
    SpecimenView v;
    v.stageX = r.x + r.width / 2.0;
    v.stageY = r.y + r.height / 2.0;
    v.fieldOfViewUm = fov;
    v.dwellUs = 100.0;
    return v;
}

double Sharpness(const cv::Mat& img)
{
    cv::Mat lap;
    cv::Laplacian(img, lap, CV_32F);
    cv::Scalar mean, dev;
    cv::meanStdDev(lap, mean, dev);
    return dev[0];
}

} // namespace

TEST(Specimen, EveryDieCarriesTheFeaturesAtTheirTrueHeights)
{
    SpecimenModel model;
    const DieFeature& pad = SpecimenModel::Feature("Pad");
    const cv::Point2d padCentre(pad.rect.x + pad.rect.width / 2, pad.rect.y + pad.rect.height / 2);
    EXPECT_NEAR(model.HeightAt(padCentre), kPadHeight, 1e-6);
    EXPECT_NEAR(model.HeightAt(padCentre + cv::Point2d(3 * kDiePitch, -2 * kDiePitch)), kPadHeight, 1e-6);
    EXPECT_NEAR(model.HeightAt({ 0.0, 0.0 }), kFilmThickness, 1e-6); // the cross
    EXPECT_NEAR(model.HeightAt({ -120.0, 0.0 }), 0.0, 1e-6); // bare substrate
    EXPECT_THROW((void)SpecimenModel::Feature("NoSuchThing"), std::out_of_range);
}

TEST(Specimen, MillingDepositionAndBurningChangeTheSampleAndItsRevision)
{
    SpecimenModel model;
    const std::uint64_t before = model.Revision();
    model.Mill(cv::Rect2d(-120, -10, 10, 10), 1.8);
    model.Deposit(cv::Rect2d(-120, 10, 10, 10), 0.5);
    model.Burn({ -115, 30 }, 1.0);
    EXPECT_GT(model.Revision(), before);
    const SpecimenPatch p = model.Rasterize({ -125.0, 40.0 }, { 200, 600 }, 0.1, 0.0);
    const auto at = [&](double x, double y) {
        const int c = static_cast<int>((x + 125.0) / 0.1);
        const int r = static_cast<int>((40.0 - y) / 0.1);
        return std::make_pair(p.height.at<float>(r, c), static_cast<Material>(p.material.at<uchar>(r, c)));
    };
    EXPECT_NEAR(at(-115, -5).first, -1.8, 1e-5);
    EXPECT_EQ(at(-115, -5).second, Material::Buried); // the mill went through into the oxide
    EXPECT_NEAR(at(-115, 15).first, 0.5, 1e-5);
    EXPECT_EQ(at(-115, 15).second, Material::Deposit);
    EXPECT_EQ(at(-115, 30).second, Material::Burn);
    EXPECT_EQ(at(-105, 30).second, Material::Substrate);
}

TEST(Specimen, APictureIsAFunctionOfTheViewAndTheSeed)
{
    Sample s;
    SpecimenView v = On("Square10", 40.0);
    v.dwellUs = 1.0;
    const cv::Mat a = s.Render(v, 7);
    EXPECT_EQ(cv::norm(a, s.Render(v, 7), cv::NORM_INF), 0.0);
    EXPECT_GT(cv::norm(a, s.Render(v, 8), cv::NORM_L1), 0.0);

    // Two other fields in between (the first reuses the memory of this one's
    // field once it gives way) and the picture of this one is still the same.
    SpecimenView other = v;
    for (double fov : { 80.0, 160.0 }) {
        other.fieldOfViewUm = fov;
        (void)s.Render(other, 7);
    }
    EXPECT_EQ(cv::norm(a, s.Render(v, 7), cv::NORM_INF), 0.0);
}

TEST(Specimen, ARendererKeepingFieldsAndBuffersDrawsWhatAFreshOneDraws)
{
    // Fields of other sizes (a tilted one is taller, a smaller picture
    // smaller) in turn, each making another give way and take over its
    // memory and what the field before left in it, and back: every picture
    // equals a fresh renderer's. Among them a field of many dies, one wholly
    // inside one structure, one through another detector (another clear
    // signal) and one of a turned stage (structures across the rows). Last,
    // fields across a structure's edge, each over what a field of it (or of
    // another structure of the same height and signal) left a step before:
    // the pixels both take in are left as they are.
    struct Case {
        double fov;
        double tilt;
        Beam beam;
        cv::Size size;
        Detector detector = Detector::SedW;
        double rotation = 0.0;
        const char* centre = "Pad";
        double dx = 0.0; // the view's shift from the centre
    };
    const Case cases[] = { { 40.0, 0.0, Beam::Ion, kSize }, { 120.0, 0.0, Beam::Ion, kSize },
        { 60.0, 52.0, Beam::Ion, kSize }, { 40.0, 0.0, Beam::Ion, cv::Size(160, 120) },
        { 40.0, 0.0, Beam::Electron, kSize }, { 120.0, 0.0, Beam::Ion, kSize }, { 40.0, 0.0, Beam::Ion, kSize },
        { 1500.0, 0.0, Beam::Ion, kSize }, { 2.0, 0.0, Beam::Ion, kSize, Detector::SedW, 0.0, "CrossH" },
        { 90.0, 0.0, Beam::Ion, kSize }, { 40.0, 0.0, Beam::Ion, kSize, Detector::SedR },
        { 90.0, 0.0, Beam::Ion, kSize, Detector::SedW, 17.0 }, { 40.0, 0.0, Beam::Ion, kSize },
        { 1500.0, 0.0, Beam::Ion, kSize },
        // Fields wholly inside one structure after others inside it (whose
        // memory holds its height and signal already), inside another one,
        // through another detector, and a larger one.
        { 2.0, 0.0, Beam::Ion, kSize, Detector::SedW, 0.0, "CrossH" },
        { 1.5, 0.0, Beam::Ion, kSize, Detector::SedW, 0.0, "CrossH" },
        { 1.0, 0.0, Beam::Ion, kSize, Detector::SedW, 0.0, "CrossH" },
        { 2.0, 0.0, Beam::Ion, kSize, Detector::SedW, 0.0, "Pad" },
        { 0.7, 0.0, Beam::Ion, kSize, Detector::SedW, 0.0, "CrossH" },
        { 1.2, 0.0, Beam::Ion, kSize, Detector::SedR, 0.0, "CrossH" },
        { 0.5, 0.0, Beam::Ion, kSize, Detector::SedW, 0.0, "CrossH" },
        { 3.0, 0.0, Beam::Ion, kSize, Detector::SedW, 0.0, "CrossH" },
        { 0.8, 0.0, Beam::Ion, kSize, Detector::SedW, 0.0, "Square30" },
        { 0.6, 0.0, Beam::Ion, kSize, Detector::SedW, 0.0, "CrossH" },
        // Tilted electron fields on the pad: much of each is the pad, drawn
        // in one piece over what the field before left of it.
        { 40.0, -55.0, Beam::Electron, kSize }, { 20.0, -55.0, Beam::Electron, kSize },
        { 28.0, -55.0, Beam::Electron, kSize }, { 24.0, -55.0, Beam::Electron, kSize },
        { 20.0, -55.0, Beam::Electron, kSize } };
    // Across the pad's left edge and the left ends of two films.
    const Case acrossEdges[] = { { 3.0, -55.0, Beam::Electron, kSize, Detector::SedW, 0.0, "Pad", -10.0 },
        { 2.0, -55.0, Beam::Electron, kSize, Detector::SedW, 0.0, "Pad", -10.0 },
        { 1.4, -55.0, Beam::Electron, kSize, Detector::SedW, 0.0, "Pad", -10.0 },
        { 2.0, -55.0, Beam::Electron, kSize, Detector::SedW, 0.0, "Pad", -9.6 },
        { 1.4, -55.0, Beam::Electron, kSize, Detector::SedW, 0.0, "Pad", -10.5 },
        { 1.4, -55.0, Beam::Electron, kSize, Detector::SedR, 0.0, "Pad", -10.0 },
        { 1.0, -55.0, Beam::Electron, kSize, Detector::SedW, 0.0, "Pad", -10.0 },
        { 2.0, -55.0, Beam::Electron, kSize, Detector::SedW, 0.0, "CrossH", -20.0 },
        { 1.4, -55.0, Beam::Electron, kSize, Detector::SedW, 0.0, "PadReference", -2.0 },
        { 1.0, -55.0, Beam::Electron, kSize, Detector::SedW, 0.0, "CrossH", -20.2 },
        { 0.7, -55.0, Beam::Electron, kSize, Detector::SedW, 0.0, "Pad", -10.0 },
        { 4.0, 0.0, Beam::Ion, kSize, Detector::SedW, 0.0, "Pad", -10.0 },
        { 3.0, 0.0, Beam::Ion, kSize, Detector::SedW, 0.0, "Pad", -10.0 },
        { 2.0, 0.0, Beam::Ion, kSize, Detector::SedW, 0.0, "Pad", -9.5 } };
    Sample kept;
    std::uint64_t seed = 3;
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(acrossEdges), std::end(acrossEdges));
    for (const Case& c : all) {
        SpecimenView v = On(c.centre, c.fov);
        v.stageX += c.dx;
        v.tiltDeg = c.tilt;
        v.beam = c.beam;
        v.detector = c.detector;
        v.rotationDeg = c.rotation;
        v.dwellUs = 2.0;
        Sample fresh;
        const cv::Mat want = fresh.renderer.Render(v, c.size, seed);
        const cv::Mat got = kept.renderer.Render(v, c.size, seed);
        ASSERT_EQ(got.size(), c.size);
        EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << c.fov << " um, tilt " << c.tilt << ", " << c.centre;
        ++seed;
    }
}

TEST(Specimen, ALiveImageSteppingThroughTheMagnificationsOnAllCoresDrawsWhatAFreshRendererDrawsOnOne)
{
    // A defocused live image stepped through the magnifications (a factor
    // of the square root of two a step) down and back up: every field is
    // new to the renderer, takes over the memory of one it kept, and its
    // wide blur's small picture changes size from step to step. Drawn on
    // every core, each picture equals the one a fresh renderer draws on one,
    // on a plain sample and on one milled and filled by the cross.
    struct ThreadsBack {
        int threads = cv::getNumThreads();
        ~ThreadsBack() { cv::setNumThreads(threads); }
    } threadsBack;
    for (const bool changed : { false, true }) {
        Sample kept;
        if (changed) {
            kept.model->Mill(cv::Rect2d(-3.0, -5.0, 4.0, 3.0), 1.7);
            kept.model->Deposit(cv::Rect2d(1.0, 1.0, 6.0, 2.5), 0.3);
        }
        std::vector<double> fields;
        for (int step = 0; step < 24; ++step)
            fields.push_back(2000.0 / std::pow(2.0, step / 2.0));
        for (int step = 22; step >= 0; step -= 3)
            fields.push_back(2000.0 / std::pow(2.0, step / 2.0));
        std::uint64_t seed = 5;
        for (const double fov : fields) {
            SpecimenView v;
            v.fieldOfViewUm = fov;
            v.dwellUs = 0.2;
            v.defocusUm = 300.0;
            v.scanRotationDeg = 3.0;
            cv::setNumThreads(threadsBack.threads);
            const cv::Mat got = kept.Render(v, seed);
            cv::setNumThreads(1);
            SpecimenRenderer fresh(kept.model);
            const cv::Mat want = fresh.Render(v, kSize, seed);
            ASSERT_EQ(got.size(), kSize);
            EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << fov << " um, changed " << changed;
            ++seed;
        }
    }
}

TEST(Specimen, APictureOfAnySizeIsTheSameOnAnyNumberOfCores)
{
    // Small pictures run their loops in the calling thread, middling ones on
    // a few cores, large ones on all: whatever the size and the view (in
    // focus, a narrow blur, a wide blur on a shrunk picture, tilted over a
    // milled hole), a picture drawn on two, three or all cores is the one
    // drawn on one.
    struct ThreadsBack {
        int threads = cv::getNumThreads();
        ~ThreadsBack() { cv::setNumThreads(threads); }
    } threadsBack;
    struct Look {
        const char* name;
        double defocusUm;
        double tiltDeg;
    };
    const Look looks[] = { { "in focus", 0.0, 0.0 }, { "narrow blur", 20.0, 0.0 }, { "wide blur", 300.0, 0.0 },
        { "tilted", 5.0, 52.0 } };
    const cv::Size sizes[] = { { 16, 12 }, { 90, 70 }, { 181, 181 }, { 260, 240 }, { 640, 480 } };
    auto model = std::make_shared<SpecimenModel>();
    const cv::Rect2d square = SpecimenModel::Feature("Square10").rect;
    model->Mill(cv::Rect2d(square.x - 2.0, square.y + 3.0, 6.0, 4.0), 1.2);
    std::uint64_t seed = 3;
    for (const Look& look : looks)
        for (const cv::Size size : sizes) {
            SpecimenView v = On("Square10", 24.0);
            v.dwellUs = 0.5;
            v.defocusUm = look.defocusUm;
            v.tiltDeg = look.tiltDeg;
            v.scanRotationDeg = 7.0;
            cv::setNumThreads(1);
            const cv::Mat want = SpecimenRenderer(model).Render(v, size, seed);
            ASSERT_EQ(want.size(), size);
            for (const int threads : { 2, 3, threadsBack.threads }) {
                cv::setNumThreads(threads);
                const cv::Mat got = SpecimenRenderer(model).Render(v, size, seed);
                EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << look.name << " " << size << " on " << threads;
            }
            ++seed;
        }
}

TEST(Specimen, LoopsGoToAsManyCoresAsTheirWorkPaysFor)
{
    // The stripes a loop of bands is cut into: one (the calling thread) for
    // little work, one per stripe's worth of work above that, never more
    // than the bands.
    struct Case {
        int bands;
        double pixelsEach;
        int stripes;
    };
    const Case cases[] = { { 0, 1e6, 1 }, { 1, 1e9, 1 }, { 1, 16.0, 1 }, { 3, 64.0 * 16, 1 },
        { 2, kSerialPixels / 2 - 1, 1 }, { 2, kSerialPixels / 2, 2 }, { 4, kSerialPixels / 2, 4 },
        { 13, 32.0 * 400, 11 }, { 40, 10.0 * 400, 10 }, { 100, 1000.0, 7 }, { 32, 32.0 * 1000, 32 }, { 5, -1.0, 1 } };
    for (const Case& c : cases)
        EXPECT_EQ(StripesFor(c.bands, c.pixelsEach), c.stripes) << c.bands << " bands of " << c.pixelsEach;
}

TEST(Specimen, APannedOrChangedFieldDrawsWhatAFreshRendererDraws)
{
    // A field is laid out without a margin, a pan off it lays it out again
    // with a wide one, a change of the sample lays it out anew over the
    // same area: whatever the history, each picture equals the one a fresh
    // renderer draws of the same view (its pixels lie on the same lattice).
    struct Step {
        double dx;
        double dy;
        bool mill;
    };
    const Step steps[] = { { 0.0, 0.0, false }, { 0.3, 0.0, false }, { 0.31, -0.17, false }, { 2.5, 1.25, false },
        { 2.5, 1.25, true }, { 0.0, 0.0, false }, { -7.0, 3.0, true } };
    for (const double rotation : { 0.0, 13.0 }) {
        Sample kept;
        std::uint64_t seed = 11;
        for (const Step& step : steps) {
            SpecimenView v = On("Square10", 30.0);
            v.rotationDeg = rotation;
            v.stageX += step.dx;
            v.stageY += step.dy;
            v.dwellUs = 2.0;
            if (step.mill)
                kept.model->Mill(cv::Rect2d(v.stageX - 2.0, v.stageY - 2.0, 3.0, 2.0), 0.4);
            SpecimenRenderer fresh(kept.model);
            const cv::Mat want = fresh.Render(v, kSize, seed);
            EXPECT_EQ(cv::norm(kept.Render(v, seed), want, cv::NORM_INF), 0.0)
                << "pan " << step.dx << ", " << step.dy << " rotation " << rotation;
            ++seed;
        }
    }
}

TEST(Specimen, AFieldKeptThroughManyChangesDrawsWhatAFreshRendererDraws)
{
    // A field looked at while the sample changes under it, as a processing
    // run and the operator's marks change it: boxes and maps milled and
    // deposited, burns, of several sizes, inside the field, across its edges
    // and just beyond them, walls left thin between two holes, a map milled
    // again over the same pixels (which the model sums into one change), the
    // stage turned and the view tilted. After each change the kept renderer's
    // picture equals a fresh renderer's exactly, so no stale part of a field
    // drawn before the change can show.
    enum class Kind { MillBox, DepositBox, Burn, MillMap, DepositMap };
    struct Change {
        Kind kind;
        double x; // offset from the field's centre, micrometres
        double y;
        double size; // width of the box or map, diameter of the burn
        double amount;
    };
    const Change changes[] = {
        { Kind::MillBox, -3.0, 2.0, 4.0, 0.5 }, // inside
        { Kind::MillMap, 1.0, -1.0, 6.0, 0.2 }, // a processing pass
        { Kind::MillMap, 1.0, -1.0, 6.0, 0.2 }, // the same pixels again
        { Kind::MillBox, 2.1, -4.5, 1.5, 0.8 }, // beside the map: a thin wall
        { Kind::DepositBox, -14.0, 0.0, 3.0, 0.6 }, // across the left edge
        { Kind::Burn, 14.5, 14.5, 2.0, 0.0 }, // on a corner
        { Kind::MillBox, 0.0, 16.5, 5.0, 1.2 }, // just beyond the top edge
        { Kind::DepositMap, -6.0, -8.0, 0.8, 0.3 }, // a few pixels
        { Kind::Burn, -2.0, 1.0, 0.3, 0.0 }, // in a hole, smaller than a pixel
        { Kind::MillBox, -10.0, -10.0, 24.0, 0.1 }, // over most of the field
        { Kind::MillMap, 8.0, 5.0, 40.0, 0.05 }, // over all of it and beyond
    };
    struct Stage {
        double rotation;
        double tilt;
    };
    for (const Stage stage : { Stage { 0.0, 0.0 }, Stage { 13.0, 0.0 }, Stage { 13.0, 52.0 } }) {
        const double rotation = stage.rotation;
        const double tilt = stage.tilt;
        Sample kept;
        SpecimenView v = On("Square10", 30.0);
        v.rotationDeg = rotation;
        v.tiltDeg = tilt;
        v.dwellUs = 2.0;
        std::uint64_t seed = 5;
        (void)kept.Render(v, seed);
        for (const Change& c : changes) {
            const cv::Point2d at(v.stageX + c.x, v.stageY + c.y);
            const cv::Rect2d box(at.x - c.size / 2.0, at.y - c.size / 2.0, c.size, c.size);
            switch (c.kind) {
            case Kind::MillBox:
                kept.model->Mill(box, c.amount);
                break;
            case Kind::DepositBox:
                kept.model->Deposit(box, c.amount);
                break;
            case Kind::Burn:
                kept.model->Burn(at, c.size / 2.0);
                break;
            case Kind::MillMap:
            case Kind::DepositMap: {
                // A map of 0.1 um pixels, deeper towards its middle.
                const int n = std::max(2, static_cast<int>(c.size / 0.1));
                cv::Mat map(n, n, CV_32F);
                for (int r = 0; r < n; ++r)
                    for (int k = 0; k < n; ++k)
                        map.at<float>(r, k) = static_cast<float>(
                            c.amount * (1.0 + 0.5 * std::sin(kSpecimenTestPi * (r + 0.5) / n)));
                const cv::Matx23d toSpecimen(0.1, 0.0, box.x + 0.05, 0.0, -0.1, box.y + box.height - 0.05);
                if (c.kind == Kind::MillMap)
                    kept.model->MillMap(map, toSpecimen);
                else
                    kept.model->DepositMap(map, toSpecimen);
                break;
            }
            }
            SpecimenRenderer fresh(kept.model);
            const cv::Mat want = fresh.Render(v, kSize, seed);
            EXPECT_EQ(cv::norm(kept.Render(v, seed), want, cv::NORM_INF), 0.0)
                << "change at " << c.x << ", " << c.y << " size " << c.size << " rotation " << rotation
                << " tilt " << tilt;
            ++seed;
        }
    }
}

TEST(Specimen, ASignalDrawnStraightIsTheSignalOfTheMaterialMap)
{
    // Unchanged, the sample's signal is drawn straight; with a change in
    // reach it comes from the material map. Both give each pixel the signal
    // of the material the map shows there.
    const float signalOf[kMaterialCount] = { 0.1f, 0.2f, 0.7f, 0.5f, 0.6f, 0.05f };
    cv::Mat lut(1, 256, CV_32F, cv::Scalar(0));
    for (int m = 0; m < kMaterialCount; ++m)
        lut.at<float>(m) = signalOf[m];
    // A change of each kind, apart from the others (no thin walls between
    // them), turned against the patch: outside the changes' bounds the
    // signal is drawn straight, within them looked up.
    struct Case {
        double pixelUm;
        double rotationDeg;
        bool milled;
        bool everyKind = false;
        bool raster = false; // an even raster down to the buried layer
    };
    const cv::Mat map
        = (cv::Mat_<float>(3, 4) << 0.5f, 1.0f, 1.0f, 0.5f, 1.0f, 3.0f, 3.0f, 1.0f, 0.5f, 1.0f, 1.0f, 0.5f);
    for (const Case c : { Case { 0.25, 0.0, false }, Case { 0.4, 17.0, false }, Case { 0.25, 0.0, true },
             Case { 0.25, 23.0, true, true }, Case { 0.3, 0.0, false, true }, Case { 0.25, 0.0, true, false, true },
             Case { 0.3, 11.0, true, false, true } }) {
        SpecimenModel model;
        if (c.milled && !c.raster)
            model.Mill(cv::Rect2d(-10.0, -10.0, 8.0, 8.0), 2.0);
        if (c.raster) {
            // Its edge pixels' depths pass through the buried layer and the
            // surface's; a second one over the first, and a third far
            // enough from them to leave no thin wall.
            model.MillRaster({ 40, 30 }, 1.6, cv::Matx23d(0.27, 0.0, -10.0, 0.0, -0.27, 4.0));
            model.MillRaster({ 20, 10 }, 0.3, cv::Matx23d(0.27, 0.0, -6.1, 0.0, -0.27, 1.2));
            model.MillRaster({ 40, 30 }, 0.3, cv::Matx23d(0.27, 0.0, 5.0, 0.0, -0.27, 4.0));
        }
        if (c.everyKind) {
            model.Deposit(cv::Rect2d(20.0, -30.0, 6.0, 5.0), 0.5);
            model.Burn({ -30.0, 20.0 }, 2.5);
            model.MillMap(map, cv::Matx23d(0.8, 0.0, 30.0, 0.0, 0.8, 25.0));
            model.DepositMap(map * 0.1, cv::Matx23d(0.6, 0.2, -40.0, -0.2, 0.6, -35.0));
        }
        const cv::Point2d origin(-60.0, 60.0);
        const cv::Size size(480, 480);
        SpecimenPatch withSignal;
        model.RasterizeInto(origin, size, c.pixelUm, c.rotationDeg, withSignal, signalOf);
        const SpecimenPatch maps = model.Rasterize(origin, size, c.pixelUm, c.rotationDeg);
        cv::Mat want;
        cv::LUT(maps.material, lut, want);
        EXPECT_EQ(cv::norm(withSignal.signal, want, cv::NORM_INF), 0.0) << c.pixelUm << " " << c.rotationDeg;
        EXPECT_EQ(cv::norm(withSignal.height, maps.height, cv::NORM_INF), 0.0);
        EXPECT_EQ(withSignal.material.empty(), !c.milled && !c.everyKind)
            << "the material map is made only for a change";
    }
}

TEST(Specimen, ARectanglesPixelsAreThoseThePolygonFillerFillsOverTheWholeMap)
{
    // Rectangles along the rows and columns with corners in 1/256 pixel:
    // inside the map, across each edge, thin (one row or column, or none),
    // far off it and far larger than it, on maps of one pixel to hundreds:
    // the filler fills the rectangle of pixels said, and nothing else.
    const cv::Size sizes[] = { { 1, 3 }, { 2, 1 }, { 7, 7 }, { 64, 64 }, { 97, 130 }, { 333, 200 } };
    cv::RNG rng(17);
    for (const cv::Size size : sizes)
        for (int i = 0; i < 3000; ++i) {
            const int reach = i % 7 == 0 ? 4000 : 20;
            const int x0 = rng.uniform(-reach * 256, (size.width + 20) * 256);
            const int y0 = rng.uniform(-reach * 256, (size.height + 20) * 256);
            const int x1 = x0 + (i % 5 == 0 ? rng.uniform(0, 300) : rng.uniform(0, (size.width + reach) * 256));
            const int y1 = y0 + (i % 3 == 0 ? rng.uniform(0, 300) : rng.uniform(0, (size.height + reach) * 256));
            // The corners as the drawing lays a structure's (rows downwards).
            const std::array<cv::Point, 4> polygon
                = { cv::Point(x0, y1), cv::Point(x1, y1), cv::Point(x1, y0), cv::Point(x0, y0) };
            cv::Mat filled(size, CV_8U, cv::Scalar(0));
            cv::fillConvexPoly(filled, polygon.data(), 4, cv::Scalar(255), cv::LINE_8, 8);
            cv::Mat said(size, CV_8U, cv::Scalar(0));
            said(FilledPixelsOfRect(polygon, 8, size)).setTo(255);
            ASSERT_EQ(cv::countNonZero(filled != said), 0)
                << size << " x " << x0 << ".." << x1 << " y " << y0 << ".." << y1 << " (1/256 pixel)";
        }
}

TEST(Specimen, APatchOfPixelsTallerThanWideHoldsTheRowsASquareOneHoldsAtTheirCentres)
{
    // A tilted view's texture has pixels three times (here) as high as
    // wide: each of its rows lies where every third row of a patch of
    // square pixels lies (the one through its pixels' centres), and holds
    // the heights, materials and signals that row holds: the structures, a
    // milled box with its layers, a deposit, and but for its rounding a burn
    // mark.
    auto model = std::make_shared<SpecimenModel>();
    const cv::Rect2d pad = SpecimenModel::Feature("Pad").rect;
    model->Mill(cv::Rect2d(pad.x - 3.3, pad.y + 2.1, 4.7, 6.2), 1.3);
    model->Deposit(cv::Rect2d(pad.x + 2.2, pad.y + 11.3, 3.1, 2.9), 0.4);
    model->Burn(cv::Point2d(pad.x - 4.1, pad.y + 16.4), 1.2);
    const float signalOf[kMaterialCount] = { 0.1f, 0.2f, 0.7f, 0.5f, 0.6f, 0.05f, 0.03f };
    constexpr double kPixel = 0.05;
    const cv::Point2d origin(pad.x - 7.013, pad.y + pad.height + 1.007);
    const cv::Size tall(260, 160);
    SpecimenPatch square;
    model->RasterizeInto(origin, cv::Size(tall.width, 3 * tall.height), kPixel, 0.0, square, signalOf);
    SpecimenPatch high;
    model->RasterizeInto(origin, tall, kPixel, 0.0, high, signalOf, 3.0 * kPixel);
    ASSERT_EQ(high.height.size(), tall);
    const int burn = static_cast<int>(Material::Burn);
    int burnRows = 0, squareBurnRows = 0;
    for (int r = 0; r < tall.height; ++r) {
        ASSERT_EQ(cv::norm(high.height.row(r), square.height.row(3 * r + 1), cv::NORM_INF), 0.0) << "row " << r;
        // The burn mark is a disc the filler rounds its own way on each:
        // the rest of the row is the same.
        const cv::Mat burnt = (high.material.row(r) == burn) | (square.material.row(3 * r + 1) == burn);
        ASSERT_EQ(cv::norm(high.signal.row(r), square.signal.row(3 * r + 1), cv::NORM_INF, ~burnt), 0.0)
            << "row " << r;
        burnRows += cv::countNonZero(high.material.row(r) == burn) > 0 ? 1 : 0;
    }
    for (int r = 0; r < square.material.rows; ++r)
        squareBurnRows += cv::countNonZero(square.material.row(r) == burn) > 0 ? 1 : 0;
    // The mark spans a third of the rows.
    EXPECT_GT(burnRows, 0);
    EXPECT_NEAR(burnRows, squareBurnRows / 3.0, 1.0);
    // The rows between are not the same (the box and the pad are there).
    EXPECT_GT(cv::norm(high.height, square.height.rowRange(0, tall.height), cv::NORM_INF), 0.0);
}

TEST(Specimen, AFieldsMapsAreTheSameOnAnyNumberOfCores)
{
    // Fields whose structures' edges fall at every sixteenth of a pixel
    // across the rows where the drawing's bands meet (a band's edge a row
    // below an edge that rounds down to it), drawn straight in signal and
    // through the material map (a change in reach): on two, three and all
    // cores each map is the one drawn on one.
    struct ThreadsBack {
        int threads = cv::getNumThreads();
        ~ThreadsBack() { cv::setNumThreads(threads); }
    } threadsBack;
    const float signalOf[kMaterialCount] = { 0.1f, 0.2f, 0.7f, 0.5f, 0.6f, 0.05f, 0.03f };
    constexpr double kPixel = 0.25;
    const cv::Size size(320, 300);
    for (const bool changed : { false, true }) {
        SpecimenModel model;
        if (changed)
            model.Mill(cv::Rect2d(20.0, -20.0, 6.0, 5.0), 1.0);
        for (int k = 0; k < 16; ++k) {
            // The cross's lower edge lies k / 16 of a pixel below row 127.
            const cv::Point2d origin(-40.0 + k * 0.37 * kPixel, 30.0 + k * kPixel / 16.0);
            cv::setNumThreads(1);
            SpecimenPatch want;
            model.RasterizeInto(origin, size, kPixel, 0.0, want, signalOf);
            for (const int threads : { 2, 3, threadsBack.threads }) {
                cv::setNumThreads(threads);
                SpecimenPatch got;
                model.RasterizeInto(origin, size, kPixel, 0.0, got, signalOf);
                EXPECT_EQ(cv::norm(got.height, want.height, cv::NORM_INF), 0.0) << k << " on " << threads;
                EXPECT_EQ(cv::norm(got.signal, want.signal, cv::NORM_INF), 0.0) << k << " on " << threads;
            }
        }
    }
}

TEST(Specimen, APatchWhollyInsideAStructureIsDrawnAsAnyOther)
{
    // A patch wholly inside a structure starts from it rather than from a
    // clear patch; one reaching past the structure's edge (by less than a
    // pixel, or with its edge pixels' centres just inside) is drawn from a
    // clear patch. Each gives every pixel the height and the signal of what
    // lies there, as the material map (drawn without the signal, never
    // started from a structure) has it.
    const float signalOf[kMaterialCount] = { 0.1f, 0.2f, 0.7f, 0.5f, 0.6f, 0.05f, 0.03f };
    cv::Mat lut(1, 256, CV_32F, cv::Scalar(0));
    for (int m = 0; m < kMaterialCount; ++m)
        lut.at<float>(m) = signalOf[m];
    constexpr double kPixel = 0.01;
    const cv::Size size(200, 150);
    struct Case {
        const char* name;
        cv::Point2d topLeft;
        bool inside;
    };
    // Square30 spans x 55..85, y 50..80.
    const Case cases[] = {
        { "inside the pad", { -71.0, 61.0 }, true },
        { "inside the cross's arm", { 4.0, 0.75 }, true },
        { "inside the square", { 69.0, 66.0 }, true },
        { "a third of a pixel past the square's right edge", { 85.0033 - 200 * kPixel, 70.0 }, false },
        { "the edge pixels' centres just inside the square", { 85.0 - 0.499 * kPixel - 200 * kPixel, 80.0 - 0.001 },
            false },
    };
    for (const Case& c : cases) {
        const SpecimenModel model;
        SpecimenPatch drawn;
        model.RasterizeInto(c.topLeft, size, kPixel, 0.0, drawn, signalOf);
        const SpecimenPatch maps = model.Rasterize(c.topLeft, size, kPixel, 0.0);
        cv::Mat want;
        cv::LUT(maps.material, lut, want);
        EXPECT_EQ(cv::norm(drawn.signal, want, cv::NORM_INF), 0.0) << c.name;
        EXPECT_EQ(cv::norm(drawn.height, maps.height, cv::NORM_INF), 0.0) << c.name;
        // What differs from a clear patch is within what the drawing says it drew.
        cv::Mat outside(size, CV_8U, cv::Scalar(255));
        for (const cv::Rect& r : drawn.drawn)
            outside(r & cv::Rect(cv::Point(), size)).setTo(0);
        EXPECT_EQ(cv::countNonZero((drawn.height != 0.0f) & outside), 0) << c.name;
        // A patch said to be of one height and signal is, and only a patch
        // wholly inside a structure is said to be.
        EXPECT_EQ(drawn.uniform, c.inside) << c.name;
        if (drawn.uniform) {
            EXPECT_EQ(cv::countNonZero(drawn.height != drawn.height.at<float>(0, 0)), 0) << c.name;
            EXPECT_EQ(cv::countNonZero(drawn.signal != drawn.signal.at<float>(0, 0)), 0) << c.name;
        }
    }
}

TEST(Specimen, AFieldWhollyInsideAStructureShowsWhatAWiderFieldShowsOfIt)
{
    // A 3 um field in the middle of the 20 um pad is the pad's one signal
    // all over, however it is focused, tilted, scanned or cropped: what the
    // middle of a 30 um field (reaching past the pad, drawn and warped as
    // any other) shows of the pad. Without noise (the optical beam) every
    // pixel is that grey; with it (the ion beam) the mean and the spread
    // are the wider field's.
    Sample s;
    const cv::Rect middle(150, 150, 100, 100);
    const auto reference = [&](Beam beam) {
        SpecimenView v = On("Pad", 30.0);
        v.beam = beam;
        v.dwellUs = 1.0;
        return s.Render(v)(middle).clone();
    };
    const cv::Mat optical = reference(Beam::Optical);
    double lo = 0.0, hi = 0.0;
    cv::minMaxLoc(optical, &lo, &hi);
    ASSERT_EQ(lo, hi) << "the wider field's middle is the pad alone";
    struct Case {
        const char* name;
        double defocusUm = 0.0;
        double tiltDeg = 0.0;
        double scanRotationDeg = 0.0;
        cv::Rect area;
    };
    const double pixelUm = 3.0 / kSize.width;
    const Case cases[] = {
        { "focused" },
        { "blurred on the picture", 1.5 * pixelUm * 1e3 },
        { "blurred on a shrunk picture", 10.0 * pixelUm * 1e3 },
        { "tilted", 0.0, 40.0 },
        { "scan turned", 0.0, 0.0, 25.0 },
        { "an area of it", 0.0, 0.0, 0.0, cv::Rect(37, 50, 120, 90) },
    };
    for (const Case& c : cases) {
        SpecimenView v = On("Pad", 3.0);
        v.beam = Beam::Optical;
        v.defocusUm = c.defocusUm;
        v.tiltDeg = c.tiltDeg;
        v.scanRotationDeg = c.scanRotationDeg;
        const cv::Mat picture = c.area.empty() ? s.Render(v) : s.renderer.Render(v, kSize, c.area, 1);
        ASSERT_FALSE(picture.empty()) << c.name;
        cv::minMaxLoc(picture, &lo, &hi);
        EXPECT_LE(std::max(std::fabs(lo - optical.at<uchar>(0, 0)), std::fabs(hi - optical.at<uchar>(0, 0))), 1.0)
            << c.name;
    }
    const cv::Mat ion = reference(Beam::Ion);
    SpecimenView v = On("Pad", 3.0);
    v.dwellUs = 1.0;
    cv::Scalar wantMean, wantDev, mean, dev;
    cv::meanStdDev(ion, wantMean, wantDev);
    cv::meanStdDev(s.Render(v), mean, dev);
    EXPECT_NEAR(mean[0], wantMean[0], 0.5);
    EXPECT_NEAR(dev[0], wantDev[0], 0.1 * wantDev[0]);
}

TEST(Specimen, HeightsChangeOnlyAtTheEdgesOfTheStepsADrawingNames)
{
    // A drawing straight in signal of structures along the rows names the
    // rects across whose edges the heights change: every pixel whose 3 x 3
    // surround (cut at the map's edge) holds more than one height lies
    // within a pixel of one of their edges, so the slopes are looked for
    // there alone. At low magnification (many dies), at high (a field
    // wholly or mostly inside a structure, others over it), at the wafer's
    // edge (the holder changes only the signal); a change in reach or a
    // turned field names none.
    const float signalOf[kMaterialCount] = { 0.1f, 0.2f, 0.7f, 0.5f, 0.6f, 0.05f, 0.03f };
    struct Case {
        const char* name;
        cv::Point2d centre;
        double pixelUm;
        double rotationDeg = 0.0;
        bool changed = false;
        bool outline = false;
        bool known = true;
    };
    const cv::Rect2d pad = SpecimenModel::Feature("Pad").rect;
    const cv::Rect2d square = SpecimenModel::Feature("Square30").rect;
    const Case cases[] = {
        { "many dies", { 0.0, 0.0 }, 2.0 },
        { "a die", { 10.0, -20.0 }, 0.2 },
        { "across the square's corner", { square.x + 0.3, square.y + 0.7 }, 0.013 },
        { "inside the cross", { 0.37, 0.0 }, 0.0009 },
        { "inside the pad", { pad.x + pad.width / 2.0, pad.y + pad.height / 2.0 }, 0.01 },
        { "the wafer's edge", { 0.0, -99800.0 }, 3.0, 0.0, false, true },
        { "turned", { 10.0, -20.0 }, 0.2, 17.0, false, false, false },
        { "changed", { 10.0, -20.0 }, 0.2, 0.0, true, false, false },
    };
    const cv::Size size(300, 260);
    for (const Case& c : cases) {
        SpecimenModel model;
        if (c.changed)
            model.Mill(cv::Rect2d(c.centre.x - 3.0, c.centre.y - 2.0, 6.0, 4.0), 1.0);
        if (c.outline) {
            WaferOutline w;
            w.mark = OrientMark::None;
            w.edgeExclusionUm = 0.0;
            model.SetWaferOutline(w);
        }
        const cv::Point2d origin(c.centre.x - size.width * c.pixelUm / 2.0, c.centre.y + size.height * c.pixelUm / 2.0);
        SpecimenPatch patch;
        model.RasterizeInto(origin, size, c.pixelUm, c.rotationDeg, patch, signalOf);
        ASSERT_EQ(patch.stepsKnown, c.known) << c.name;
        if (!c.known)
            continue;
        // The pixels within a pixel of a step's edge.
        cv::Mat ring(size, CV_8U, cv::Scalar(0));
        for (const cv::Rect& r : patch.steps) {
            cv::Mat around(size, CV_8U, cv::Scalar(0));
            around(cv::Rect(r.x - 1, r.y - 1, r.width + 2, r.height + 2) & cv::Rect(cv::Point(), size)).setTo(255);
            if (r.width > 2 && r.height > 2)
                around(cv::Rect(r.x + 1, r.y + 1, r.width - 2, r.height - 2) & cv::Rect(cv::Point(), size)).setTo(0);
            ring |= around;
        }
        cv::Mat high, low;
        const cv::Mat box = cv::Mat::ones(3, 3, CV_8U);
        cv::dilate(patch.height, high, box, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        cv::erode(patch.height, low, box, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        const cv::Mat sloped = high != low;
        EXPECT_EQ(cv::countNonZero(sloped & ~ring), 0) << c.name;
        if (std::string(c.name).rfind("inside", 0) != 0)
            EXPECT_GT(cv::countNonZero(sloped), 0) << c.name << ": a field with edges in it";
        if (c.outline)
            EXPECT_GT(cv::countNonZero(patch.signal == signalOf[static_cast<int>(Material::Holder)]), 0) << c.name;
    }
}

TEST(Specimen, AFieldLookedForSlopesOnlyAtItsStepsIsTheFieldTurnedByAWholeTurn)
{
    // A stage turned by a whole turn lays the structures exactly where the
    // unturned one does, but across the rows as far as the drawing knows:
    // their slopes are then looked for over everything drawn, not only at
    // the steps' edges. Both pictures are the same, at every magnification
    // (many dies, a structure's edge, a field inside one), level or tilted
    // (the march takes its steps from the heights each tile's surround holds).
    const char* features[] = { "Pad", "CrossH", "Square10", "Square30" };
    const double fields[] = { 0.7, 2.0, 5.0, 12.0, 40.0, 120.0, 700.0, 2000.0 };
    auto model = std::make_shared<SpecimenModel>();
    const cv::Size size(400, 300);
    for (const char* feature : features)
        for (const double fov : fields)
            for (const double tilt : { 0.0, 20.0 }) {
                // A tilted view of a field a few micrometres wide marches
                // long (the parallax is many pixels).
                if (tilt > 0.0 && fov < 5.0)
                    continue;
                const cv::Rect2d r = SpecimenModel::Feature(feature).rect;
                SpecimenView v;
                v.stageX = r.x + 0.37;
                v.stageY = r.y + r.height / 2.0 - 0.21;
                v.fieldOfViewUm = fov;
                v.tiltDeg = tilt;
                v.dwellUs = 1.0;
                const cv::Mat level = SpecimenRenderer(model).Render(v, size, 7);
                v.rotationDeg = 360.0;
                const cv::Mat turned = SpecimenRenderer(model).Render(v, size, 7);
                EXPECT_EQ(cv::norm(level, turned, cv::NORM_INF), 0.0) << feature << " " << fov << " um, tilt " << tilt;
            }
}

TEST(Specimen, ShorterDwellsGiveNoisierPictures)
{
    Sample s;
    SpecimenView v = On("Square30", 20.0); // inside the square: a flat field
    double previous = 0.0;
    for (double dwell : { 10.0, 1.0, 0.1 }) {
        v.dwellUs = dwell;
        cv::Scalar mean, dev;
        cv::meanStdDev(s.Render(v)(cv::Rect(100, 100, 200, 200)), mean, dev);
        EXPECT_GT(dev[0], previous) << "dwell " << dwell;
        previous = dev[0];
    }
}

TEST(Specimen, AStageMoveShiftsThePictureByTheDistanceOverThePixelSize)
{
    Sample s;
    SpecimenView v = On("CrossH", 80.0);
    const cv::Mat before = s.Render(v);
    v.stageX += 6.0;
    v.stageY -= 4.0;
    const cv::Point2d shift = picture::Shift(before, s.Render(v, 2));
    const double pixel = 80.0 / kSize.width;
    EXPECT_NEAR(shift.x, -6.0 / pixel, 0.3);
    EXPECT_NEAR(shift.y, -4.0 / pixel, 0.3); // picture rows grow downwards, the stage's y upwards
}

TEST(Specimen, FeaturesMeasureAtTheirTrueSizeAtEveryMagnification)
{
    struct Case {
        const char* feature;
        double fov;
    };
    for (const Case& c : { Case { "Square10", 40.0 }, Case { "Square10", 100.0 }, Case { "Square3", 12.0 },
             Case { "Square30", 100.0 } }) {
        Sample s;
        const SpecimenView v = On(c.feature, c.fov);
        const cv::Mat img = s.Render(v);
        const double pixel = c.fov / kSize.width;
        const std::vector<double> row = picture::Profile(img, kSize.height / 2, true);
        const auto width = picture::RunWidth(row, kSize.width / 2, row[5]);
        ASSERT_TRUE(width.has_value()) << c.feature;
        EXPECT_NEAR(*width * pixel, SpecimenModel::Feature(c.feature).rect.width, pixel) << c.feature << " " << c.fov;
    }
}

TEST(Specimen, ATiltedViewForeshortensAndShowsTheParallaxOfThePadStep)
{
    Sample s;
    SpecimenView v = On("Pad", 100.0);
    v.stageX = -55.0; // between the pad and its flat reference bar
    const double pixel = 100.0 / kSize.width;
    const auto rows = [&](const std::string& feature, const cv::Mat& img) {
        const ViewGeometry g(v, kSize);
        const cv::Rect2d r = SpecimenModel::Feature(feature).rect;
        const int col = static_cast<int>(std::lround(g.ToPixel({ r.x + r.width / 2, 0.0 }).x));
        return picture::Profile(img, col, false, 2);
    };
    // The first row and the length of the bright run in a column profile.
    const auto runOf = [&](const std::vector<double>& p) {
        const double level = (*std::max_element(p.begin(), p.end()) + p[5]) / 2.0;
        int first = -1, last = -1;
        for (int i = 0; i < static_cast<int>(p.size()); ++i)
            if (p[static_cast<size_t>(i)] > level) {
                if (first < 0)
                    first = i;
                last = i;
            }
        return std::make_pair(static_cast<double>(first), static_cast<double>(last - first + 1));
    };
    const cv::Mat flat = s.Render(v);
    v.tiltDeg = 40.0;
    const cv::Mat tilted = s.Render(v);
    const auto padFlat = runOf(rows("Pad", flat));
    const auto refFlat = runOf(rows("PadReference", flat));
    const auto padTilted = runOf(rows("Pad", tilted));
    const auto refTilted = runOf(rows("PadReference", tilted));
    const double s40 = std::sin(40.0 * kSpecimenTestPi / 180.0), c40 = std::cos(40.0 * kSpecimenTestPi / 180.0);
    EXPECT_NEAR(padFlat.first, refFlat.first, 1.0);
    EXPECT_NEAR(refTilted.second, refFlat.second * c40, 2.0); // foreshortened
    // The pad's top stands higher than the bar's: its far edge moves up the
    // picture by (h_pad - h_bar) sin(tilt) more (its near side wall comes into view).
    const double parallax = (padFlat.first - padTilted.first) - (refFlat.first - refTilted.first);
    EXPECT_NEAR(parallax * pixel, (kPadHeight - kFilmThickness) * s40, 2 * pixel);
}

TEST(Specimen, DefocusBlursAndAstigmatismBlursOneDirectionMore)
{
    Sample s;
    SpecimenView v = On("CrossH", 60.0);
    v.convergenceMrad = 1.0;
    double previous = 1e9;
    for (double defocus : { 0.0, 200.0, 800.0 }) {
        v.defocusUm = defocus;
        const double sharp = Sharpness(s.Render(v));
        EXPECT_LT(sharp, previous) << defocus;
        previous = sharp;
    }
    v.defocusUm = 0.0;
    v.astigmatismUm = 1200.0; // x focal line 600 um off, y line 600 um the other way: equal
    const cv::Mat round = s.Render(v);
    v.defocusUm = 600.0; // now y is in focus and x twice as far off
    const cv::Mat img = s.Render(v);
    cv::Mat gx, gy;
    cv::Sobel(img, gx, CV_32F, 1, 0);
    cv::Sobel(img, gy, CV_32F, 0, 1);
    EXPECT_LT(cv::norm(gx), cv::norm(gy));
    EXPECT_GT(Sharpness(img), 0.0);
    EXPECT_GT(cv::norm(round), 0.0);
}

TEST(Specimen, AGrowingDefocusSoftensTheEdgesAtEveryStepWhereverTheBlurIsMadeSmall)
{
    // A wide blur is made on a smaller picture: across the blur widths where
    // that begins or the shrink grows (3, 4, 6 pixels), an autofocus would
    // be misled by an edge that turned sharper as the focus went further off.
    Sample s;
    SpecimenView v = On("CrossH", 60.0);
    const double pixelsPerUmDefocus = v.convergenceMrad * 1e-3 / (v.fieldOfViewUm / kSize.width);
    double previous = 1e9;
    for (double sigma : { 2.5, 2.9, 3.1, 3.5, 3.9, 4.1, 5.0, 5.9, 6.1, 7.0 }) {
        v.defocusUm = sigma / pixelsPerUmDefocus;
        // The steepest step of the grey down a band of columns across the
        // cross's horizontal arm (the band evens out the noise).
        const std::vector<double> p = picture::Profile(s.Render(v), kSize.width / 2, false, 60);
        double steepest = 0.0;
        for (size_t i = 1; i < p.size(); ++i)
            steepest = std::max(steepest, std::fabs(p[i] - p[i - 1]));
        EXPECT_LT(steepest, previous) << "blur of " << sigma << " pixels";
        previous = steepest;
    }
}

TEST(Specimen, AWideBlurKeepsAStructureWhereTheFocusedPictureShowsIt)
{
    // The 30 um square below the middle of a 200 um field, its centre 80
    // pixels from the picture's; blurs made on pictures shrunk by factors
    // that do not divide the picture's 400 pixels (3, 7, 14). The square's
    // centre down its column (midway between the half-height crossings of
    // its two edges) stays where the focused picture has it.
    SpecimenView v = On("Square30", 200.0);
    v.stageY += 40.0;
    const double pixelUm = v.fieldOfViewUm / kSize.width;
    const auto centreDown = [](const cv::Mat& img) {
        const std::vector<double> p = picture::Profile(img, kSize.width / 2, false, 3);
        const auto peak = std::max_element(p.begin(), p.end());
        const double level = (*peak + *std::min_element(p.begin(), p.end())) / 2.0;
        const auto crossing = [&](int step) {
            int i = static_cast<int>(peak - p.begin());
            while (i + step >= 0 && i + step < static_cast<int>(p.size()) && p[static_cast<size_t>(i + step)] > level)
                i += step;
            const double a = p[static_cast<size_t>(i)], b = p[static_cast<size_t>(i + step)];
            return i + step * (a - level) / (a - b);
        };
        return (crossing(-1) + crossing(1)) / 2.0;
    };
    Sample s;
    const double focused = centreDown(s.Render(v));
    EXPECT_NEAR(focused, 280.0, 1.0);
    for (const double sigma : { 7.0, 15.0, 29.0 }) {
        v.defocusUm = sigma * pixelUm / (v.convergenceMrad * 1e-3);
        EXPECT_NEAR(centreDown(s.Render(v)), focused, 0.5) << "blur of " << sigma << " pixels";
    }
}

TEST(Specimen, IonAndElectronPicturesOfTheSamePlaceDiffer)
{
    Sample s;
    SpecimenView v = On("Square30", 60.0);
    const cv::Mat ion = s.Render(v);
    v.beam = Beam::Electron;
    const cv::Mat electron = s.Render(v);
    const cv::Rect inside(180, 180, 40, 40);
    EXPECT_GT(cv::mean(ion(inside))[0] - cv::mean(ion(cv::Rect(5, 5, 20, 20)))[0],
        cv::mean(electron(inside))[0] - cv::mean(electron(cv::Rect(5, 5, 20, 20)))[0]);
}

TEST(Specimen, ContrastAndBrightnessSetTheGreyLevels)
{
    Sample s;
    SpecimenView v = On("Square30", 20.0);
    const double plain = cv::mean(s.Render(v))[0];
    v.brightness = 20.0;
    EXPECT_NEAR(cv::mean(s.Render(v))[0], plain + 25.6, 1.0);
    v.brightness = 0.0;
    v.contrast = 65.0; // twice the gain about mid-grey
    EXPECT_NEAR(cv::mean(s.Render(v))[0] - 127.5, 2.0 * (plain - 127.5), 1.5);
}

TEST(Specimen, ViewGeometryMapsPixelsToTheSpecimenAndBack)
{
    SpecimenView v;
    v.stageX = 100.0;
    v.stageY = -50.0;
    v.rotationDeg = 30.0;
    v.scanRotationDeg = 10.0;
    v.tiltDeg = 20.0;
    v.beamShiftXUm = 2.0;
    const ViewGeometry g(v, kSize);
    const cv::Point2d p = g.ToPixel(g.ToSpecimen({ 37.0, 211.0 }));
    EXPECT_NEAR(p.x, 37.0, 1e-9);
    EXPECT_NEAR(p.y, 211.0, 1e-9);
}

TEST(Specimen, ATiltedViewSeesTheSurfacePlanesHeightAsAShiftAlongY)
{
    // The cross's picture moves down the picture for a view tilted away
    // (negative tilt, as the electron column sees a flat stage) and up for
    // one tilted towards it, by height x sin(tilt) over the pixel; a view
    // from straight above does not move.
    const double pixel = 80.0 / kSize.width;
    const struct {
        double tiltDeg;
        double heightUm;
    } cases[] = { { -55.0, 3.0 }, { -35.0, -2.0 }, { 20.0, 4.0 }, { 0.0, 5.0 } };
    for (const auto& c : cases) {
        Sample s;
        SpecimenView v = On("CrossH", 80.0);
        v.tiltDeg = c.tiltDeg;
        const cv::Mat atCrossing = s.Render(v);
        v.surfaceHeightUm = c.heightUm;
        const cv::Point2d shift = picture::Shift(atCrossing, s.Render(v, 2));
        EXPECT_NEAR(shift.x, 0.0, 0.3) << c.tiltDeg;
        // The correlation peak of a foreshortened picture holds to about half a pixel.
        EXPECT_NEAR(shift.y, -c.heightUm * std::sin(c.tiltDeg * kSpecimenTestPi / 180.0) / pixel, 0.6) << c.tiltDeg;
    }
}

TEST(Specimen, TheSurfacePlaneRisesAlongItsSlopesWithoutChangingTheSample)
{
    SpecimenModel m;
    EXPECT_EQ(m.SurfaceHeightAt({ 5000.0, -3000.0 }), 0.0);
    const std::uint64_t revision = m.Revision();
    m.SetSurfacePlane({ 2.0, 1e-4, -2e-4 });
    EXPECT_NEAR(m.SurfaceHeightAt({ 0.0, 0.0 }), 2.0, 1e-12);
    EXPECT_NEAR(m.SurfaceHeightAt({ 5000.0, -3000.0 }), 2.0 + 0.5 + 0.6, 1e-12);
    EXPECT_EQ(m.Revision(), revision);
}

TEST(Specimen, HeightBoundsAreThoseOfTheStructuresInReach)
{
    const cv::Rect2d pad = SpecimenModel::Feature("Pad").rect;
    const cv::Rect2d cross = SpecimenModel::Feature("CrossH").rect;
    struct Case {
        const char* name;
        cv::Rect2d area;
        bool milled;
        double low, high;
    };
    const Case cases[] = {
        { "bare ground between the structures", cv::Rect2d(-110.0, 20.0, 5.0, 5.0), false, 0.0, 0.0 },
        { "the cross's film", cv::Rect2d(cross.x + 1.0, cross.y + 1.0, 2.0, 2.0), false, 0.0, kFilmThickness },
        { "a corner of the pad", cv::Rect2d(pad.x - 3.0, pad.y - 3.0, 4.0, 4.0), false, 0.0, kPadHeight },
        { "the pad of the next die", cv::Rect2d(pad.x + kDiePitch + 1.0, pad.y + 1.0, 1.0, 1.0), false, 0.0,
            kPadHeight },
        { "a field of many dies", cv::Rect2d(-1000.0, -1000.0, 2000.0, 2000.0), false, 0.0, kPadHeight },
        { "a milled box in reach", cv::Rect2d(-110.0, 20.0, 5.0, 5.0), true, -(kPadHeight + 1.0),
            kPadHeight + 1.0 },
    };
    for (const Case& c : cases) {
        SpecimenModel model;
        if (c.milled)
            model.Mill(cv::Rect2d(c.area.x + 1.0, c.area.y + 1.0, 2.0, 2.0), 3.0);
        const SpecimenModel::HeightBounds b = model.HeightBoundsIn(c.area);
        EXPECT_DOUBLE_EQ(b.low, c.low) << c.name;
        EXPECT_DOUBLE_EQ(b.high, c.high) << c.name;
    }
    // Dies follow a wafer laid off the origin.
    SpecimenModel model;
    WaferOutline w;
    w.centreUm = cv::Point2d(1125.0, 625.0);
    model.SetWaferOutline(w);
    EXPECT_DOUBLE_EQ(model.HeightBoundsIn(cv::Rect2d(pad.x + 1125.0 + 1.0, pad.y + 625.0 + 1.0, 1.0, 1.0)).high,
        kPadHeight);
    EXPECT_DOUBLE_EQ(model.HeightBoundsIn(cv::Rect2d(pad.x + 1.0, pad.y + 1.0, 1.0, 1.0)).high, 0.0);
}
