// A wafer laid on the holder: its outline with a flat or a notch, the dies
// that follow its place and turn, and the darker holder around it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"

namespace waferoutlinetest
{

cv::Point2d Turned(const cv::Point2d& p, double deg)
{
    const double a = deg * specimen::kDegToRad;
    return { std::cos(a) * p.x - std::sin(a) * p.y, std::sin(a) * p.x + std::cos(a) * p.y };
}

} // namespace waferoutlinetest

using waferoutlinetest::Turned;

TEST(WaferOutline, TheFlatAndTheNotchCutTheDiscTowardsTheirDirectionTurnedWithTheWafer)
{
    specimen::WaferOutline w;
    w.centreUm = { 1000.0, -2000.0 };
    w.diameterUm = 200000.0;
    w.markDirectionDeg = 270.0;
    w.turnDeg = 10.0;
    const double flat = w.FlatDistanceUm();
    EXPECT_NEAR(flat, std::sqrt(100000.0 * 100000.0 - 28750.0 * 28750.0), 1e-6);
    const auto at = [&](double radial, double along, double directionDeg) {
        // radial from the centre towards the direction, then along the tangent
        const cv::Point2d d = Turned({ 1.0, 0.0 }, directionDeg);
        return w.centreUm + d * radial + cv::Point2d(-d.y, d.x) * along;
    };
    EXPECT_TRUE(w.Contains(w.centreUm));
    EXPECT_TRUE(w.Contains(at(99000.0, 0.0, 0.0)));
    EXPECT_FALSE(w.Contains(at(100100.0, 0.0, 0.0)));
    // Towards the turned flat the wafer ends at the flat's line.
    EXPECT_TRUE(w.Contains(at(flat - 50.0, 0.0, 280.0)));
    EXPECT_FALSE(w.Contains(at(flat + 50.0, 0.0, 280.0)));
    EXPECT_TRUE(w.Contains(at(flat + 50.0, 0.0, 270.0))) << "the unturned flat's place is on the wafer";
    const cv::Point2d edge = w.EdgeAlong(w.centreUm, 280.0);
    EXPECT_NEAR(cv::norm(edge - w.centreUm), flat, 0.01);

    w.mark = specimen::OrientMark::Notch;
    EXPECT_TRUE(w.Contains(at(flat + 50.0, 0.0, 280.0)));
    EXPECT_FALSE(w.Contains(at(99500.0, 0.0, 280.0))) << "inside the notch";
    EXPECT_TRUE(w.Contains(at(99500.0, 2000.0, 280.0))) << "beside the notch";
    EXPECT_NEAR(cv::norm(w.EdgeAlong(w.centreUm, 280.0) - w.centreUm), 100000.0 - w.notchDepthUm, 0.01);
}

TEST(WaferOutline, TheDiesFollowTheWaferAndTheHolderAroundItIsDarker)
{
    auto model = std::make_shared<specimen::SpecimenModel>();
    const specimen::DieFeature& pad = specimen::SpecimenModel::Feature("Pad");
    const cv::Point2d padInDie(pad.rect.x + pad.rect.width / 2.0, pad.rect.y + pad.rect.height / 2.0);
    ASSERT_NEAR(model->HeightAt(padInDie), specimen::kPadHeight, 1e-6);

    specimen::WaferOutline w;
    w.centreUm = { 800.0, -500.0 };
    w.turnDeg = 0.3;
    model->SetWaferOutline(w);
    EXPECT_NEAR(model->HeightAt(w.centreUm + Turned(padInDie, w.turnDeg)), specimen::kPadHeight, 1e-6);
    EXPECT_NEAR(model->HeightAt(w.centreUm + Turned(padInDie + cv::Point2d(4 * specimen::kDiePitch, 0.0), 0.3)),
        specimen::kPadHeight, 1e-6);
    EXPECT_NEAR(model->HeightAt(padInDie), 0.0, 1e-6) << "the pad's place on the unmoved grid is bare";
    // No die is patterned within the edge exclusion.
    const cv::Point2d nearEdge = w.centreUm + Turned(cv::Point2d(98000.0, 0.0), w.turnDeg);
    const specimen::SpecimenPatch patch
        = model->Rasterize(nearEdge + cv::Point2d(-3000.0, 3000.0), { 600, 600 }, 10.0, 0.0);
    // Columns of 10 um from 95 mm off the centre (column 0) outwards.
    int holder = 0;
    int innerFilm = 0;
    int excludedFilm = 0;
    for (int r = 0; r < patch.material.rows; ++r)
        for (int c = 0; c < patch.material.cols; ++c) {
            const auto m = static_cast<specimen::Material>(patch.material.at<uchar>(r, c));
            holder += m == specimen::Material::Holder;
            if (m == specimen::Material::Film && c < 100)
                ++innerFilm;
            if (m == specimen::Material::Film && c >= 200)
                ++excludedFilm;
        }
    EXPECT_GT(innerFilm, 0);
    EXPECT_EQ(excludedFilm, 0) << "no die within 3 mm of the edge";
    // The edge lies 2 mm right of the patch's middle: a sixth of it is holder.
    EXPECT_NEAR(holder / 360000.0, 100.0 / 600.0, 0.02);

    for (specimen::Beam beam : { specimen::Beam::Ion, specimen::Beam::Electron, specimen::Beam::Optical })
        for (specimen::Detector det : { specimen::Detector::SedW, specimen::Detector::SedR })
            EXPECT_LT(specimen::MaterialSignal(beam, specimen::Material::Holder, det),
                specimen::MaterialSignal(beam, specimen::Material::Substrate, det) - 0.1);

    model->SetWaferOutline(std::nullopt);
    EXPECT_NEAR(model->HeightAt(padInDie), specimen::kPadHeight, 1e-6);
}

TEST(WaferOutline, TheHolderShowsExactlyAtThePixelsOffTheWaferWholeOrAtItsEdge)
{
    // Whole small wafers in a patch (rows that only graze the disc, rows
    // along the flat, the notch's V) and a patch across a wafer's edge: every
    // pixel shows the holder exactly where its centre is off the wafer.
    struct Case {
        specimen::OrientMark mark;
        double diameterUm;
        double turnDeg;
        double rotationDeg;
        cv::Point2d originUm;
        double pixelUm;
    };
    for (const Case c : { Case { specimen::OrientMark::Flat, 2000.0, 0.0, 0.0, { -1300.0, 1300.0 }, 7.3 },
             Case { specimen::OrientMark::Flat, 2000.0, 33.0, 12.0, { -1300.0, 1300.0 }, 3.1 },
             Case { specimen::OrientMark::None, 1500.0, 0.0, 0.0, { -1000.0, 1000.0 }, 1.7 },
             Case { specimen::OrientMark::Notch, 2000.0, 20.0, 5.0, { -1300.0, 1300.0 }, 4.9 },
             Case { specimen::OrientMark::Flat, 200000.0, 10.0, 0.0, { 99000.0, 1000.0 }, 2.3 } }) {
        specimen::WaferOutline w;
        w.mark = c.mark;
        w.diameterUm = c.diameterUm;
        w.flatLengthUm = c.diameterUm * 0.6;
        w.notchDepthUm = c.diameterUm * 0.1;
        w.turnDeg = c.turnDeg;
        specimen::SpecimenModel model;
        model.SetWaferOutline(w);
        const cv::Size size(700, 620);
        const specimen::SpecimenPatch p = model.Rasterize(c.originUm, size, c.pixelUm, c.rotationDeg);
        int wrong = 0, off = 0;
        for (int r = 0; r < size.height; ++r)
            for (int col = 0; col < size.width; ++col) {
                const cv::Point2d frame(c.originUm.x + (col + 0.5) * c.pixelUm, c.originUm.y - (r + 0.5) * c.pixelUm);
                const bool holder = p.material.at<uchar>(r, col) == static_cast<uchar>(specimen::Material::Holder);
                off += holder ? 1 : 0;
                wrong += holder == w.Contains(Turned(frame, c.rotationDeg)) ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0) << static_cast<int>(c.mark) << " " << c.pixelUm;
        EXPECT_GT(off, 0);
        EXPECT_LT(off, size.area());
    }
}
