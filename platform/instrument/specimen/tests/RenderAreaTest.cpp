#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/instrument/specimen/WarpPart.h"

namespace
{

struct AreaCase {
    const char* name;
    cv::Rect area;
};

// Areas of a 400 x 400 picture: at its corner, in the middle, along its
// edges, a single column and a single row, and all of it.
const std::vector<AreaCase>& Areas()
{
    static const std::vector<AreaCase> areas = {
        { "corner", cv::Rect(0, 0, 40, 40) },
        { "centre", cv::Rect(180, 180, 40, 40) },
        { "right edge", cv::Rect(360, 150, 40, 60) },
        { "bottom edge", cv::Rect(100, 360, 80, 40) },
        { "one column", cv::Rect(201, 120, 1, 100) },
        { "one row", cv::Rect(50, 205, 300, 1) },
        { "whole", cv::Rect(0, 0, 400, 400) },
    };
    return areas;
}

// A sample changed as processing changes it around the middle of a 30 um
// field centred on (35, 65): a milled map larger than most areas' reach,
// two holes with a thin wall between them (the wall at the centre area's
// edge, the second hole outside it), a box across the field's left edge, a
// deposit and a burn near the right and bottom edges.
std::shared_ptr<specimen::SpecimenModel> ProcessedSample()
{
    auto model = std::make_shared<specimen::SpecimenModel>();
    constexpr double cx = 35.0, cy = 65.0;
    cv::Mat map(120, 120, CV_32F);
    for (int r = 0; r < map.rows; ++r)
        for (int c = 0; c < map.cols; ++c)
            map.at<float>(r, c) = static_cast<float>(0.3 + 0.002 * (r + c));
    model->MillMap(map, cv::Matx23d(0.1, 0.0, cx - 8.0 + 0.05, 0.0, -0.1, cy + 6.0 - 0.05));
    model->Mill(cv::Rect2d(cx - 3.0, cy - 2.0, 3.9, 4.0), 0.5);
    model->Mill(cv::Rect2d(cx + 1.5, cy - 2.0, 3.5, 4.0), 0.5);
    model->Mill(cv::Rect2d(cx - 15.5, cy, 2.5, 2.0), 0.8);
    model->Deposit(cv::Rect2d(cx + 12.0, cy + 1.0, 2.0, 3.0), 0.4);
    model->Burn(cv::Point2d(cx - 2.0, cy - 13.5), 0.6);
    return model;
}

specimen::SpecimenView FieldView()
{
    specimen::SpecimenView v;
    v.stageX = 35.0;
    v.stageY = 65.0;
    v.fieldOfViewUm = 30.0;
    v.dwellUs = 1.0; // noisy: the noise must match too
    return v;
}

} // namespace

TEST(SpecimenArea, AWarpsPartIsTheCropOfTheWholeWarp)
{
    cv::Mat src(83, 97, CV_32F);
    cv::RNG rng(17);
    rng.fill(src, cv::RNG::UNIFORM, 0.0, 1.0);
    const cv::Size whole(120, 90);
    struct MatrixCase {
        const char* name;
        cv::Matx23d m;
    };
    const double a = 0.8 * std::cos(0.3), b = 0.8 * std::sin(0.3);
    const MatrixCase matrices[] = {
        { "shift", cv::Matx23d(1.0, 0.0, -7.3, 0.0, 1.0, 3.71) },
        { "scale", cv::Matx23d(0.83, 0.0, 2.017, 0.0, -0.83, 80.3) },
        { "turn", cv::Matx23d(a, -b, 10.113, b, a, -5.29) },
        { "out of the source", cv::Matx23d(1.25, 0.1, -40.5, -0.05, 1.25, 20.25) },
        { "unturned, finer, out on every side", cv::Matx23d(1.25, 0.0, -20.37, 0.0, 1.25, -13.9) },
        { "mirrored across", cv::Matx23d(-0.8, 0.0, 90.61, 0.0, 0.77, 1.13) },
        { "unturned, a column beyond each edge", cv::Matx23d(0.8, 0.0, -0.9, 0.0, 0.9, -0.7) },
    };
    const cv::Rect parts[] = { cv::Rect(0, 0, 17, 11), cv::Rect(50, 40, 23, 19), cv::Rect(100, 30, 20, 60),
        cv::Rect(33, 0, 1, 90), cv::Rect(0, 45, 120, 1), cv::Rect(0, 0, 120, 90) };
    for (const MatrixCase& mc : matrices)
        for (const int border : { cv::BORDER_REPLICATE, cv::BORDER_CONSTANT })
            for (const int interpolation : { cv::INTER_LINEAR, cv::INTER_NEAREST }) {
                cv::Mat full;
                cv::warpAffine(src, full, cv::Mat(mc.m), whole, interpolation | cv::WARP_INVERSE_MAP, border,
                    cv::Scalar(0.25));
                for (const cv::Rect& p : parts) {
                    cv::Mat got;
                    specimen::WarpAffinePart(src, got, mc.m, p, interpolation, border, cv::Scalar(0.25));
                    ASSERT_EQ(got.size(), p.size());
                    EXPECT_EQ(cv::norm(got, full(p), cv::NORM_INF), 0.0)
                        << mc.name << " border " << border << " interpolation " << interpolation << " part " << p;
                }
            }
}

TEST(SpecimenArea, EachCodesSampleIsTheLibrarysRemapOfAnEvenMap)
{
    // Every code (place in the interpolation table, and which neighbours
    // the map's edge leaves out) against the library's remap of a two by
    // two map of the value, sampled where the code's neighbours lie:
    // bit for bit, the sign of a zero included.
    constexpr int kTab = cv::INTER_TAB_SIZE;
    const short at[4] = { -5, 1, -1, 0 }; // neither neighbour, the first, the second, both
    cv::Mat xy(16, kTab * kTab, CV_16SC2);
    cv::Mat alpha(16, kTab * kTab, CV_16UC1);
    for (int cut = 0; cut < 16; ++cut)
        for (int place = 0; place < kTab * kTab; ++place) {
            xy.at<cv::Vec2s>(cut, place) = cv::Vec2s(at[cut & 3], at[cut >> 2]);
            alpha.at<ushort>(cut, place) = static_cast<ushort>(place);
        }
    for (const float value : { 0.0154f, -0.0461f, 1e-7f, 3.7f, -0.25f, 0.0f, -0.0f, 1e-40f, -3e38f }) {
        cv::Mat expected;
        cv::remap(cv::Mat(2, 2, CV_32F, cv::Scalar(value)), expected, xy, alpha, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
            cv::Scalar(0));
        const std::vector<float> got = specimen::UniformWarp::Values(value);
        ASSERT_EQ(got.size(), expected.total());
        EXPECT_EQ(std::memcmp(got.data(), expected.ptr<float>(), got.size() * sizeof(float)), 0) << "value " << value;
    }
}

TEST(SpecimenArea, AnEvenMapsWarpLookedUpByCodeIsTheLibrarysWarp)
{
    // Maps of one value (a dose even over a raster) warped onto a finer or
    // coarser lattice, turned, shifted and reaching past the picture, and
    // parts of the picture: the looked-up samples are the library's warp of
    // the filled map, pixel for pixel.
    struct Case {
        const char* name;
        cv::Size source;
        cv::Matx23d m;
        cv::Size whole;
    };
    const double a = 0.8 * std::cos(0.3), b = 0.8 * std::sin(0.3);
    const Case cases[] = {
        { "a raster on a finer lattice", { 800, 800 }, cv::Matx23d(0.8, 0.0, -0.9871, 0.0, 0.8, -1.0213), { 1004, 1003 } },
        { "turned", { 97, 83 }, cv::Matx23d(a, -b, 10.113, b, a, -5.29), { 120, 90 } },
        { "coarser and mirrored", { 97, 83 }, cv::Matx23d(1.31, 0.0, -3.7, 0.0, -1.27, 90.3), { 120, 90 } },
        { "one pixel", { 1, 1 }, cv::Matx23d(0.1, 0.0, -1.05, 0.0, 0.1, -1.05), { 40, 40 } },
        { "one row", { 50, 1 }, cv::Matx23d(0.5, 0.0, -2.25, 0.0, 0.5, -3.3), { 120, 20 } },
    };
    for (const Case& c : cases)
        for (const float value : { 0.0154f, 0.0461f, 1e-7f, 3.7f, -0.25f }) {
            const cv::Mat map(c.source, CV_32F, cv::Scalar(value));
            cv::Mat full;
            cv::warpAffine(map, full, cv::Mat(c.m), c.whole, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                cv::BORDER_CONSTANT, cv::Scalar(0));
            const cv::Rect parts[] = { cv::Rect(cv::Point(), c.whole), cv::Rect(3, 2, c.whole.width / 2, 7),
                cv::Rect(c.whole.width - 9, c.whole.height / 3, 9, c.whole.height / 2) };
            for (const cv::Rect& p : parts) {
                cv::Mat got;
                specimen::UniformWarp(c.source, c.m, p).Warp(value, got);
                ASSERT_EQ(got.size(), p.size());
                EXPECT_EQ(cv::norm(got, full(p), cv::NORM_INF), 0.0) << c.name << " value " << value << " part " << p;
            }
        }
}

TEST(SpecimenArea, AnAreaShrinkOnAllCoresIsTheLibrarysAreaShrink)
{
    // Pictures shrunk by factors that are not whole numbers (a wide blur's
    // small picture of a 1000-pixel frame: a third, a thirteenth, a 54th
    // and so on, and other sides across and down), by whole ones, and to a
    // single row or column, on every core and on one: pixel for pixel the
    // library's area shrink, which runs such shrinks on one core.
    struct Case {
        cv::Size big;
        cv::Size small;
    };
    const Case cases[]
        = { { { 1000, 1000 }, { 333, 333 } }, { { 1000, 1000 }, { 167, 167 } }, { { 1000, 1000 }, { 77, 77 } },
              { { 1000, 1000 }, { 19, 19 } }, { { 1000, 1000 }, { 13, 13 } }, { { 1000, 1000 }, { 7, 7 } },
              { { 1000, 1000 }, { 5, 5 } }, { { 1000, 1000 }, { 500, 500 } }, { { 640, 480 }, { 213, 160 } },
              { { 97, 83 }, { 30, 41 } }, { { 97, 83 }, { 1, 9 } }, { { 97, 83 }, { 96, 82 } } };
    struct ThreadsBack {
        int threads = cv::getNumThreads();
        ~ThreadsBack() { cv::setNumThreads(threads); }
    } threadsBack;
    cv::RNG rng(41);
    for (const Case& c : cases) {
        cv::Mat big(c.big, CV_32F);
        rng.fill(big, cv::RNG::UNIFORM, 0.0, 1.0);
        cv::Mat want;
        cv::resize(big, want, c.small, 0.0, 0.0, cv::INTER_AREA);
        for (const int threads : { threadsBack.threads, 1 }) {
            cv::setNumThreads(threads);
            cv::Mat got(c.small, CV_32F, cv::Scalar(-1));
            specimen::ShrinkByArea(big, got);
            EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << c.big << " to " << c.small << " on " << threads;
        }
    }
}

TEST(SpecimenArea, AShrunkWarpIsTheWholeWarpShrunk)
{
    // The warp made and shrunk band by band equals the whole warp shrunk
    // with an area average, pixel for pixel: factors from none to one small
    // row for the whole picture, bands that end inside the picture and at
    // its edge, samples from outside the source.
    cv::Mat src(83, 97, CV_32F);
    cv::RNG rng(23);
    rng.fill(src, cv::RNG::UNIFORM, 0.0, 1.0);
    struct Case {
        const char* name;
        cv::Matx23d m;
        cv::Size size;
    };
    const double a = 0.7 * std::cos(0.4), b = 0.7 * std::sin(0.4);
    const Case cases[] = {
        { "shift", cv::Matx23d(1.0, 0.0, -7.3, 0.0, 1.0, 3.71), cv::Size(120, 90) },
        { "scale", cv::Matx23d(0.8, 0.0, 2.017, 0.0, -0.8, 80.3), cv::Size(120, 90) },
        { "turn", cv::Matx23d(a, -b, 10.113, b, a, -5.29), cv::Size(120, 90) },
        { "out of the source", cv::Matx23d(1.25, 0.1, -40.5, -0.05, 1.25, 20.25), cv::Size(120, 90) },
        { "a large picture", cv::Matx23d(0.09, 0.001, 1.5, -0.001, 0.09, 2.25), cv::Size(1000, 800) },
        { "a wide picture", cv::Matx23d(0.09, 0.001, 1.5, -0.001, 0.09, 2.25), cv::Size(1000, 200) },
        { "a tall picture", cv::Matx23d(0.09, 0.001, 1.5, -0.001, 0.09, 2.25), cv::Size(200, 1000) },
    };
    // Large factors leave a few small rows, which are cut into pieces
    // across: on every core and on one, each piece is its part of the whole.
    struct ThreadsBack {
        int threads = cv::getNumThreads();
        ~ThreadsBack() { cv::setNumThreads(threads); }
    } threadsBack;
    for (const Case& c : cases)
        for (const int factor : { 1, 2, 3, 4, 5, 8, 10, 30, 50, 100, 200 }) {
            if (c.size.width % factor != 0 || c.size.height % factor != 0)
                continue;
            for (const int border : { cv::BORDER_REPLICATE, cv::BORDER_CONSTANT })
                for (const int threads : { threadsBack.threads, 1 }) {
                    cv::setNumThreads(threads);
                    cv::Mat full, want, got;
                    cv::warpAffine(src, full, cv::Mat(c.m), c.size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, border,
                        cv::Scalar(0.25));
                    cv::resize(
                        full, want, cv::Size(c.size.width / factor, c.size.height / factor), 0.0, 0.0, cv::INTER_AREA);
                    specimen::WarpAffineShrunk(
                        src, got, c.m, c.size, factor, cv::INTER_LINEAR, border, cv::Scalar(0.25));
                    ASSERT_EQ(got.size(), want.size()) << c.name << " factor " << factor;
                    EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0)
                        << c.name << " factor " << factor << " border " << border << " on " << threads;
                }
        }
    cv::Mat out;
    EXPECT_THROW(specimen::WarpAffineShrunk(src, out, cv::Matx23d(1, 0, 0, 0, 1, 0), cv::Size(120, 90), 4,
                     cv::INTER_LINEAR, cv::BORDER_REPLICATE),
        std::invalid_argument)
        << "4 does not divide 90";
    EXPECT_THROW(specimen::WarpAffineShrunk(src, out, cv::Matx23d(1, 0, 0, 0, 1, 0), cv::Size(120, 90), 0,
                     cv::INTER_LINEAR, cv::BORDER_REPLICATE),
        std::invalid_argument);
}

TEST(SpecimenArea, AWarpShrunkByAnyFactorIsTheWholeWarpShrunkByTheLibrary)
{
    // The warp made band by band and each band's rows summed while in the
    // cache, then the small rows summed from them, equals the library's
    // area shrink of the whole warp pixel for pixel, on every core and on
    // one: factors that are not whole numbers (a wide blur's small picture
    // of a 1000-pixel frame), whole ones that divide the picture, a whole
    // factor across and another down, a single small row or column, and
    // samples from outside the source.
    struct ThreadsBack {
        int threads = cv::getNumThreads();
        ~ThreadsBack() { cv::setNumThreads(threads); }
    } threadsBack;
    cv::Mat src(83, 97, CV_32F);
    cv::RNG rng(29);
    rng.fill(src, cv::RNG::UNIFORM, 0.0, 1.0);
    struct Case {
        cv::Matx23d m;
        cv::Size size;
        cv::Size small;
    };
    const double a = 0.7 * std::cos(0.4), b = 0.7 * std::sin(0.4);
    const cv::Matx23d turn(a, -b, 10.113, b, a, -5.29);
    const cv::Matx23d out(1.25, 0.1, -40.5, -0.05, 1.25, 20.25);
    const cv::Matx23d large(0.09, 0.001, 1.5, -0.001, 0.09, 2.25);
    const Case cases[] = { { turn, { 120, 90 }, { 37, 29 } }, { turn, { 120, 90 }, { 40, 30 } },
        { turn, { 120, 90 }, { 60, 30 } }, { turn, { 120, 90 }, { 1, 9 } }, { turn, { 120, 90 }, { 13, 1 } },
        { out, { 120, 90 }, { 119, 89 } }, { out, { 120, 90 }, { 7, 11 } }, { large, { 1000, 1000 }, { 333, 333 } },
        { large, { 1000, 1000 }, { 77, 77 } }, { large, { 1000, 1000 }, { 5, 5 } }, { large, { 1000, 800 }, { 13, 10 } } };
    for (const Case& c : cases)
        for (const int border : { cv::BORDER_REPLICATE, cv::BORDER_CONSTANT }) {
            cv::Mat full, want;
            cv::warpAffine(src, full, cv::Mat(c.m), c.size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, border,
                cv::Scalar(0.25));
            cv::resize(full, want, c.small, 0.0, 0.0, cv::INTER_AREA);
            for (const int threads : { threadsBack.threads, 1 }) {
                cv::setNumThreads(threads);
                cv::Mat got(c.small, CV_32F, cv::Scalar(-1));
                specimen::WarpAffineShrunkByArea(src, got, c.m, c.size, cv::INTER_LINEAR, border, cv::Scalar(0.25));
                ASSERT_EQ(got.size(), c.small);
                EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0)
                    << c.size << " to " << c.small << " border " << border << " on " << threads;
            }
        }
    cv::Mat empty;
    EXPECT_THROW(specimen::WarpAffineShrunkByArea(
                     src, empty, cv::Matx23d(1, 0, 0, 0, 1, 0), cv::Size(120, 90), cv::INTER_LINEAR, cv::BORDER_REPLICATE),
        std::invalid_argument);
}

TEST(SpecimenArea, AnAreaIsDrawnExactlyAsItsCropOfTheWholePicture)
{
    // Each view of the processed sample, drawn whole by a fresh renderer;
    // each area of it drawn alone by a fresh renderer (its own texture of the
    // area) and by the renderer that drew the whole (the field's texture)
    // equals its crop, noise and all; and after the areas the whole picture
    // is what it was, from the renderer that drew them and from one that
    // drew only areas before.
    struct ViewCase {
        const char* name;
        specimen::Beam beam;
        double defocusUm;
        double astigmatismUm;
        double driftXUm;
        double driftYUm;
        double rotationDeg;
        double scanRotationDeg;
        double tiltDeg;
    };
    const ViewCase views[] = {
        { "ion in focus", specimen::Beam::Ion, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 },
        { "electron in focus", specimen::Beam::Electron, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 },
        { "ion out of focus", specimen::Beam::Ion, 110.0, 40.0, 0.0, 0.0, 0.0, 0.0, 0.0 },
        { "electron far out of focus", specimen::Beam::Electron, 400.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 },
        // Wide blurs whose shrink factor (3, then 5) does not and does divide the picture.
        { "ion farther out of focus", specimen::Beam::Ion, 500.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 },
        { "electron farthest out of focus, turned", specimen::Beam::Electron, 800.0, 60.0, 0.21, 0.0, 9.0, 4.0, 0.0 },
        { "drifted", specimen::Beam::Ion, 0.0, 0.0, 0.37, -0.213, 0.0, 0.0, 0.0 },
        { "turned", specimen::Beam::Electron, 30.0, 0.0, 0.1, 0.0, 13.0, 7.0, 0.0 },
        { "tilted", specimen::Beam::Ion, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 52.0 },
        { "tilted out of focus", specimen::Beam::Electron, 110.0, 0.0, 0.0, 0.0, 0.0, 0.0, 38.0 },
    };
    const std::shared_ptr<specimen::SpecimenModel> model = ProcessedSample();
    const cv::Size size(400, 400);
    std::uint64_t seed = 41;
    for (const ViewCase& vc : views) {
        specimen::SpecimenView v = FieldView();
        v.beam = vc.beam;
        v.defocusUm = vc.defocusUm;
        v.astigmatismUm = vc.astigmatismUm;
        v.driftXUm = vc.driftXUm;
        v.driftYUm = vc.driftYUm;
        v.rotationDeg = vc.rotationDeg;
        v.scanRotationDeg = vc.scanRotationDeg;
        v.tiltDeg = vc.tiltDeg;
        specimen::SpecimenRenderer kept(model);
        const cv::Mat whole = kept.Render(v, size, seed);
        specimen::SpecimenRenderer areasOnly(model);
        for (const AreaCase& ac : Areas()) {
            specimen::SpecimenRenderer fresh(model);
            const cv::Mat own = fresh.Render(v, size, ac.area, seed);
            ASSERT_EQ(own.size(), ac.area.size()) << vc.name << ", " << ac.name;
            EXPECT_EQ(cv::norm(own, whole(ac.area), cv::NORM_INF), 0.0) << vc.name << ", " << ac.name;
            EXPECT_EQ(cv::norm(kept.Render(v, size, ac.area, seed), whole(ac.area), cv::NORM_INF), 0.0)
                << vc.name << ", " << ac.name << " from the field's texture";
            (void)areasOnly.Render(v, size, ac.area, seed);
        }
        EXPECT_EQ(cv::norm(kept.Render(v, size, seed), whole, cv::NORM_INF), 0.0) << vc.name;
        EXPECT_EQ(cv::norm(areasOnly.Render(v, size, seed), whole, cv::NORM_INF), 0.0) << vc.name;
        ++seed;
    }
}

TEST(SpecimenArea, APictureTooLargeForTheNoiseFieldAndAreasOutsideIt)
{
    // A picture wider than the precomputed noise allows draws its noise
    // afresh: an area takes its own pixels of that noise too.
    const std::shared_ptr<specimen::SpecimenModel> model = ProcessedSample();
    specimen::SpecimenRenderer renderer(model);
    specimen::SpecimenView v = FieldView();
    v.fieldOfViewUm = 82.5;
    const cv::Size size(1100, 700);
    const cv::Mat whole = renderer.Render(v, size, 5);
    for (const cv::Rect& area : { cv::Rect(0, 0, 40, 40), cv::Rect(530, 330, 40, 40), cv::Rect(1099, 0, 1, 700) }) {
        specimen::SpecimenRenderer fresh(model);
        EXPECT_EQ(cv::norm(fresh.Render(v, size, area, 5), whole(area), cv::NORM_INF), 0.0) << area;
    }
    // An area reaching out of the picture, or empty, draws nothing.
    for (const cv::Rect& area : { cv::Rect(1090, 0, 20, 10), cv::Rect(-1, 5, 10, 10), cv::Rect(5, 5, 0, 10) })
        EXPECT_TRUE(renderer.Render(v, size, area, 5).empty()) << area;
}
