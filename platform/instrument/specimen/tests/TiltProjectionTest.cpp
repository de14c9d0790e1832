// A tilted view's heights projected once a field against each pixel's ray
// marched down the height map: the same picture, but for the pixels beside
// steps, where the two interpolate the heights differently.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/instrument/specimen/tests/PictureMeasure.h"

using namespace specimen;

namespace tiltprojection
{
namespace
{

const cv::Size kSize(400, 400);

struct Scene {
    const char* name;
    Beam beam;
    double tiltDeg;
    double fovUm;
    const char* feature; // centred on the middle of its left edge
    double millDepthUm; // a 10 um box milled at the centre, 0 for none
    double defocusUm = 0.0;
    double rotationDeg = 0.0;
};

SpecimenView ViewOf(const Scene& s)
{
    SpecimenView v;
    v.beam = s.beam;
    v.tiltDeg = s.tiltDeg;
    v.fieldOfViewUm = s.fovUm;
    v.defocusUm = s.defocusUm;
    v.rotationDeg = s.rotationDeg;
    v.dwellUs = 100.0; // quiet: the pictures differ by their signal alone
    const cv::Rect2d r = SpecimenModel::Feature(s.feature).rect;
    v.stageX = r.x;
    v.stageY = r.y + r.height / 2.0;
    return v;
}

struct Pair {
    cv::Mat projected;
    cv::Mat marched;
};

Pair Render(const Scene& s)
{
    auto model = std::make_shared<SpecimenModel>();
    const SpecimenView v = ViewOf(s);
    if (s.millDepthUm > 0.0)
        model->Mill(cv::Rect2d(v.stageX - 5.0, v.stageY - 5.0, 10.0, 10.0), s.millDepthUm);
    SpecimenRenderer projecting(model);
    SpecimenRenderer marching(model);
    marching.SetRayMarch(true);
    return { projecting.Render(v, kSize, 9), marching.Render(v, kSize, 9) };
}

// The rows of a column's profile where the grey crosses half-way between
// the levels five rows to either side of a step bigger than `step` (far
// enough to pass over a rim's bright row beside the step).
std::vector<double> Steps(const std::vector<double>& p, double step)
{
    constexpr size_t kReach = 5;
    std::vector<double> at;
    for (size_t i = kReach; i + kReach < p.size(); ++i) {
        const double before = p[i - kReach];
        const double after = p[i + kReach];
        if (std::fabs(after - before) < step)
            continue;
        const double level = (before + after) / 2.0;
        if ((p[i] - level) * (p[i + 1] - level) <= 0.0 && p[i] != p[i + 1]) {
            at.push_back(i + (level - p[i]) / (p[i + 1] - p[i]));
            i += kReach;
        }
    }
    return at;
}

} // namespace

TEST(TiltProjection, ShowsWhatTheRayMarchShowsOnPadsHolesAndFilms)
{
    const Scene scenes[] = {
        { "the pad's step, the electron column's view", Beam::Electron, -55.0, 62.5, "Pad", 0.0 },
        { "the pad's step, tilted the other way", Beam::Electron, 55.0, 62.5, "Pad", 0.0 },
        { "the cross's film, ion beam", Beam::Ion, 52.0, 30.0, "CrossH", 0.0 },
        { "a box milled 1 um deep", Beam::Electron, -55.0, 30.0, "Square30", 1.0 },
        { "a box milled through the buried layer", Beam::Electron, 52.0, 20.0, "Square30", 2.5 },
        { "out of focus (a blur on a shrunk picture)", Beam::Electron, -55.0, 62.5, "Pad", 0.0, 400.0 },
        { "a turned stage", Beam::Electron, -55.0, 62.5, "Pad", 1.0, 0.0, 17.0 },
    };
    for (const Scene& s : scenes) {
        const Pair p = Render(s);
        ASSERT_EQ(p.projected.size(), kSize) << s.name;
        cv::Mat diff;
        cv::absdiff(p.projected, p.marched, diff);
        // The level parts are the same picture; beside the steps the two
        // place an edge a fraction of a pixel apart.
        EXPECT_LT(cv::mean(diff)[0], 0.5) << s.name;
        EXPECT_LT(cv::countNonZero(diff > 40), kSize.area() / 200) << s.name;
        // The picture is the tilted one, not the level one.
        SpecimenView level = ViewOf(s);
        level.tiltDeg = 0.0;
        auto model = std::make_shared<SpecimenModel>();
        if (s.millDepthUm > 0.0)
            model->Mill(cv::Rect2d(level.stageX - 5.0, level.stageY - 5.0, 10.0, 10.0), s.millDepthUm);
        cv::Mat flat = SpecimenRenderer(model).Render(level, kSize, 9);
        cv::absdiff(flat, p.marched, diff);
        EXPECT_GT(cv::countNonZero(diff > 40), kSize.area() / 100) << s.name << ": the tilt shows";
    }
}

TEST(TiltProjection, PlacesAMilledBoxsEdgesWhereTheRayMarchDoesAndShowsItsWholeWall)
{
    // The column through the box's middle: the near rim and the far end of
    // the floor at the same rows as the march puts them, and between them
    // the far wall, bright as a steep face, over all of its depth: its rows
    // are the depth seen under the tilt, but for its top, where the rim's
    // slope meets it. (The march finds a wall by how far its last bracket of
    // levels lies below the surface it met, which on some rays is too near
    // to tell: its wall shows gaps.)
    const double wallGrey = 255.0 * (MaterialSignal(Beam::Electron, Material::Substrate) + 0.4);
    for (const Scene& s : { Scene { "1 um, 30 um field", Beam::Electron, -55.0, 30.0, "Square30", 1.0 },
             Scene { "1 um, 20 um field", Beam::Electron, -55.0, 20.0, "Square30", 1.0 },
             Scene { "1 um, tilted the other way", Beam::Electron, 55.0, 30.0, "Square30", 1.0 } }) {
        const Pair p = Render(s);
        // The box's steps: those in the middle half of the column (the edges
        // of the square's film lie beyond it, so near the threshold that one
        // picture may show them as a step and the other not).
        const auto boxSteps = [](const cv::Mat& img) {
            std::vector<double> at;
            for (const double r : Steps(picture::Profile(img, kSize.width / 2, false, 3), 25.0))
                if (r > kSize.height / 4.0 && r < kSize.height * 3.0 / 4.0)
                    at.push_back(r);
            return at;
        };
        const std::vector<double> a = boxSteps(p.projected);
        const std::vector<double> b = boxSteps(p.marched);
        ASSERT_GE(a.size(), 2u) << s.name;
        ASSERT_GE(b.size(), 2u) << s.name;
        EXPECT_NEAR(a.front(), b.front(), 1.0) << s.name;
        EXPECT_NEAR(a.back(), b.back(), 1.0) << s.name;
        const auto wallRowsOf = [&](const cv::Mat& img) {
            int n = 0;
            for (const double g : picture::Profile(img, kSize.width / 2, false, 3))
                n += std::fabs(g - wallGrey) < 6.0 ? 1 : 0;
            return n;
        };
        const int wallRows = wallRowsOf(p.projected);
        EXPECT_GE(wallRows, wallRowsOf(p.marched)) << s.name;
        const double pixel = s.fovUm / kSize.width;
        const double depthRows = s.millDepthUm * std::sin(std::fabs(s.tiltDeg) * kDegToRad) / pixel;
        // (The rim's slope takes a texture row or two: 0.77 of a picture
        // row each under this tilt.)
        EXPECT_GE(wallRows, 0.7 * depthRows) << s.name;
        EXPECT_LE(wallRows, depthRows + 1.5) << s.name;
    }
}

TEST(TiltProjection, AFieldSeenUnderAnotherTiltIsProjectedAgain)
{
    // The projection is kept with the field for its tilt: a change of tilt
    // (the stage tilting while the field stays) shows the new tilt at once.
    auto model = std::make_shared<SpecimenModel>();
    SpecimenRenderer kept(model);
    Scene s { "pad", Beam::Electron, -55.0, 62.5, "Pad", 0.0 };
    SpecimenView v = ViewOf(s);
    for (const double tilt : { -55.0, -40.0, -55.0, -30.0 }) {
        v.tiltDeg = tilt;
        const cv::Mat got = kept.Render(v, kSize, 4);
        const cv::Mat want = SpecimenRenderer(model).Render(v, kSize, 4);
        EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << tilt;
    }
}

TEST(TiltProjection, AFieldLaidOutForTheHeightsNearItShowsWhatTheWholeReachShows)
{
    // Laid out beyond its edge only as far as the heights within reach can
    // shift into it, a tilted field shows what one laid out for the tallest
    // structure of any die shows, pixel for pixel: beside the pad, with the
    // pad just beyond the field's edge on the side it shifts in from (or on
    // the other side), away from any tall structure, over a milled box, a
    // first frame and the next frames of a drifting live image.
    struct Case {
        const char* name;
        double tiltDeg;
        double fovUm;
        double dx, dy; // from the middle of the pad's left edge
        double millDepthUm = 0.0;
        double rotationDeg = 0.0;
    };
    const double padHalf = SpecimenModel::Feature("Pad").rect.height / 2.0;
    const Case cases[] = {
        { "the pad's step", -55.0, 62.5, 0.0, 0.0 },
        { "the pad's step, small field", -55.0, 5.0, 0.0, 0.0 },
        { "the pad's step, tilted the other way", 55.0, 10.0, 0.0, 0.0 },
        // (the pad's reach more than the largest texture holds at this pitch)
        { "the pad's step, a field too small for the pad's reach", -55.0, 0.7, 0.0, 0.0 },
        { "the pad just below the field", -55.0, 5.0, 10.0, padHalf + 5.0 },
        { "the pad just above the field", -55.0, 5.0, 10.0, -padHalf - 5.0 },
        { "the pad just above the field, tilted the other way", 55.0, 5.0, 10.0, -padHalf - 5.0 },
        { "far from the pad, on the cross's film", -55.0, 20.0, 70.0, -60.0 },
        { "a milled box", -55.0, 30.0, 0.0, -20.0, 2.5 },
        { "a turned stage", -55.0, 20.0, 0.0, 0.0, 0.0, 17.0 },
    };
    for (const Case& c : cases) {
        auto model = std::make_shared<SpecimenModel>();
        SpecimenView v;
        v.beam = Beam::Electron;
        v.tiltDeg = c.tiltDeg;
        v.fieldOfViewUm = c.fovUm;
        v.rotationDeg = c.rotationDeg;
        const cv::Rect2d pad = SpecimenModel::Feature("Pad").rect;
        v.stageX = pad.x + c.dx;
        v.stageY = pad.y + padHalf + c.dy;
        if (c.millDepthUm > 0.0)
            model->Mill(cv::Rect2d(v.stageX - 5.0, v.stageY - 5.0, 10.0, 10.0), c.millDepthUm);
        SpecimenRenderer near(model);
        SpecimenRenderer whole(model);
        whole.SetWholeParallaxReach(true);
        for (int frame = 0; frame < 3; ++frame) {
            const cv::Mat got = near.Render(v, kSize, 5 + frame);
            const cv::Mat want = whole.Render(v, kSize, 5 + frame);
            ASSERT_EQ(got.size(), kSize) << c.name;
            EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << c.name << ", frame " << frame;
            v.driftYUm += c.fovUm / 300.0;
        }
    }
}

TEST(TiltProjection, FollowingRaysOnceForColumnsOfTheSameHeightsGivesTheSamePicture)
{
    // Rays followed once for each run of columns of the same heights (most
    // of a field) show, pixel for pixel, what every column's own rays show:
    // at the pad's step and away from it, on films, over a milled box's
    // walls, under a turned stage, out of focus, for a part of a picture;
    // one renderer through several magnifications, as a live image steps
    // through them (from a field of many dies, whose heights shift a few
    // rows, projected in bands of rows), a drifting frame after each.
    struct Case {
        const char* name;
        double tiltDeg;
        const char* feature; // centred on the middle of its left edge
        double dy = 0.0;
        double millDepthUm = 0.0;
        double rotationDeg = 0.0;
        double defocusUm = 0.0;
        cv::Rect area = cv::Rect(0, 0, kSize.width, kSize.height);
    };
    const Case cases[] = {
        { "the pad's step", -55.0, "Pad" },
        { "the pad's step, tilted the other way", 55.0, "Pad" },
        { "the pad just beyond the field", -55.0, "Pad", 40.0 },
        { "the gratings' lines, away from the pad", -55.0, "Line20_1" },
        { "the cross's film", 52.0, "CrossH" },
        { "a box milled through the buried layer", 52.0, "Square30", 0.0, 2.5 },
        { "a box milled 1 um deep, tilted the other way", -55.0, "Square30", 0.0, 1.0 },
        { "a turned stage", -55.0, "Pad", 0.0, 0.0, 17.0 },
        { "out of focus", -55.0, "Pad", 0.0, 0.0, 0.0, 300.0 },
        { "a part of the picture", -55.0, "Pad", 0.0, 0.0, 0.0, 0.0, cv::Rect(60, 150, 120, 90) },
    };
    for (const Case& c : cases) {
        auto model = std::make_shared<SpecimenModel>();
        SpecimenView v;
        v.beam = Beam::Electron;
        v.tiltDeg = c.tiltDeg;
        v.rotationDeg = c.rotationDeg;
        v.defocusUm = c.defocusUm;
        v.scanRotationDeg = 3.0;
        const cv::Rect2d r = SpecimenModel::Feature(c.feature).rect;
        v.stageX = r.x;
        v.stageY = r.y + r.height / 2.0 + c.dy;
        if (c.millDepthUm > 0.0)
            model->Mill(cv::Rect2d(v.stageX - 5.0, v.stageY - 5.0, 10.0, 10.0), c.millDepthUm);
        SpecimenRenderer runs(model);
        SpecimenRenderer columns(model);
        columns.SetColumnByColumnProjection(true);
        for (const double fov : { 1500.0, 250.0, 62.5, 20.0, 5.0, 0.7 }) {
            v.fieldOfViewUm = fov;
            for (int frame = 0; frame < 2; ++frame) {
                const cv::Mat got = runs.Render(v, kSize, c.area, 3 + frame);
                const cv::Mat want = columns.Render(v, kSize, c.area, 3 + frame);
                ASSERT_EQ(got.size(), c.area.size()) << c.name;
                EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << c.name << ", " << fov << " um, frame " << frame;
                v.driftYUm += fov / 300.0;
            }
        }
    }
}

} // namespace tiltprojection

namespace tiltprojection
{

TEST(TiltProjection, LevelGroundBesideTheStructuresShowsWhatTheWholeProjectionShows)
{
    // The first frame of a field warps the ground whose rays meet nothing
    // but height 0 straight from the texture and projects only the rest;
    // the next frame projects the rest too. Every frame shows, pixel for
    // pixel, what projecting all of it shows: beside a grating's line that
    // runs along the rays, on either side of the pad's step, with the pad
    // just beyond the field, under either tilt, in a turned scan, a live
    // image drifting on and coming back to a field seen before.
    struct Case {
        const char* name;
        double tiltDeg;
        const char* feature; // centred on the middle of its left edge
        double fovUm;
        double dx = 0.0;
        double dy = 0.0;
    };
    const Case cases[] = {
        { "a grating's line along the rays", -55.0, "Line20_1", 5.0 },
        { "a grating's lines, wide field", -55.0, "Line20_1", 40.0 },
        { "the pad's step", -55.0, "Pad", 20.0 },
        { "the pad's step, tilted the other way", 55.0, "Pad", 20.0 },
        { "the pad just beyond the field's side", -55.0, "Pad", 10.0, -7.0 },
        { "the pad just beyond the field's end", -55.0, "Pad", 10.0, 10.0, 17.0 },
        { "the cross's film", 52.0, "CrossH", 3.0 },
    };
    for (const Case& c : cases) {
        auto model = std::make_shared<SpecimenModel>();
        SpecimenView v;
        v.beam = Beam::Electron;
        v.tiltDeg = c.tiltDeg;
        v.fieldOfViewUm = c.fovUm;
        v.scanRotationDeg = 3.0;
        const cv::Rect2d r = SpecimenModel::Feature(c.feature).rect;
        v.stageX = r.x + c.dx;
        v.stageY = r.y + r.height / 2.0 + c.dy;
        SpecimenRenderer cells(model);
        SpecimenRenderer whole(model);
        whole.SetColumnByColumnProjection(true);
        for (int frame = 0; frame < 4; ++frame) {
            if (frame == 3)
                v.fieldOfViewUm = c.fovUm * 2.0; // another field, then back
            const cv::Mat got = cells.Render(v, kSize, 11 + frame);
            const cv::Mat want = whole.Render(v, kSize, 11 + frame);
            ASSERT_EQ(got.size(), kSize) << c.name;
            EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << c.name << ", frame " << frame;
            v.driftYUm += c.fovUm / 200.0;
            v.driftXUm += c.fovUm / 300.0;
        }
        v.fieldOfViewUm = c.fovUm;
        EXPECT_EQ(cv::norm(cells.Render(v, kSize, 3), whole.Render(v, kSize, 3), cv::NORM_INF), 0.0)
            << c.name << ", back";
    }
}

} // namespace tiltprojection

namespace tiltprojection
{

TEST(TiltProjection, TheFirstFrameOfEachNewFieldShowsWhatAFreshRendererShows)
{
    // One renderer stepped through the magnifications (a factor of the
    // square root of two a step, down and back up), at the pad's step and
    // over the gratings' lines away from it: each field is new to it, its
    // first frame projects only what its cells beside the structures read,
    // and the drifting frame after it projects all it reads. Every frame
    // shows, pixel for pixel, what a fresh renderer projecting the whole
    // field column by column shows.
    auto model = std::make_shared<SpecimenModel>();
    SpecimenRenderer kept(model);
    std::vector<double> fields;
    for (int step = 0; step < 24; step += 3)
        fields.push_back(2000.0 / std::pow(2.0, step / 2.0));
    for (const int step : { 22, 19, 14, 9, 4 })
        fields.push_back(2000.0 / std::pow(2.0, step / 2.0));
    std::uint64_t seed = 21;
    for (const char* feature : { "Pad", "Line20_1" }) {
        for (const double fov : fields) {
            SpecimenView v;
            v.beam = Beam::Electron;
            v.tiltDeg = -55.0;
            v.fieldOfViewUm = fov;
            v.scanRotationDeg = 3.0;
            v.dwellUs = 0.2;
            const cv::Rect2d r = SpecimenModel::Feature(feature).rect;
            v.stageX = r.x;
            v.stageY = r.y + r.height / 2.0;
            SpecimenRenderer fresh(model);
            fresh.SetColumnByColumnProjection(true);
            for (int frame = 0; frame < 2; ++frame) {
                const cv::Mat got = kept.Render(v, kSize, seed);
                const cv::Mat want = fresh.Render(v, kSize, seed);
                ASSERT_EQ(got.size(), kSize) << feature;
                EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << feature << ", " << fov << " um, frame " << frame;
                v.driftYUm += fov / 300.0;
                ++seed;
            }
        }
    }
}

} // namespace tiltprojection
