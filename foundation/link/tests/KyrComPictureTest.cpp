// The simulated instrument's pictures follow what the program sends through
// the link: each beam's magnification step, the objective lens and the
// stigmators around the column's best values, the beam shift, the scan
// rotation, and the contrast, brightness and detector of the picture's channel.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "foundation/link/tests/KyrComFixture.h"
#include "platform/instrument/MagnificationSteps.h"
#include "platform/instrument/specimen/FrameSource.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/tests/PictureMeasure.h"

namespace
{

using specimen::Beam;

constexpr int kSide = 400;
constexpr double kDwellUs = 20.0;
// A dwell at which the detector noise is faint beside the edges: the
// sharpness measure then weighs the edges, not the noise, wherever the
// edges fall among the pixels.
constexpr double kLongDwellUs = 200.0;

} // namespace

class BeamPictures : public KyrComTest
{
protected:
    // A picture of the beam as its scan board gets it now (the same noise each time).
    static cv::Mat frame(Beam beam, int side = kSide, double dwellUs = kDwellUs)
    {
        const auto source = sim().frameSource(beam);
        return source->Render(source->View(dwellUs, side), cv::Size(side, side), 7);
    }
    static void centreOn(const std::string& feature)
    {
        const cv::Rect2d r = specimen::SpecimenModel::Feature(feature).rect;
        sim().setAxisPosition(0, r.x + r.width / 2.0);
        sim().setAxisPosition(1, r.y + r.height / 2.0);
    }
    // Width in pixels of the bright feature at the picture's centre, across the middle row.
    static double centreWidth(const cv::Mat& img)
    {
        const std::vector<double> row = picture::Profile(img, img.rows / 2, true, 4);
        const auto width = picture::RunWidth(row, img.cols / 2, row[4]);
        return width ? *width : -1.0;
    }
    void setMagnification(Beam beam, int step)
    {
        if (beam == Beam::Electron)
            com().SetSignalInput1(step);
        else
            com().SetSignalInput0(step);
    }
};

TEST_F(BeamPictures, EachBeamsMagnificationRegisterSetsTheFieldOfThatBeamsPictureAlone)
{
    using magsteps::MagTable;
    centreOn("Square10");
    struct Case {
        Beam beam;
        int from;
        int to;
    };
    for (const Case& c : { Case { Beam::Ion, 9, 11 }, Case { Beam::Ion, 10, 12 }, Case { Beam::Electron, 9, 11 },
             Case { Beam::Electron, 11, 8 } }) {
        const Beam other = c.beam == Beam::Ion ? Beam::Electron : Beam::Ion;
        setMagnification(other, 9);
        setMagnification(c.beam, c.from);
        const double before = centreWidth(frame(c.beam));
        const double otherBefore = centreWidth(frame(other));
        setMagnification(c.beam, c.to);
        const double after = centreWidth(frame(c.beam));
        ASSERT_GT(before, 0.0);
        ASSERT_GT(after, 0.0);
        const double ratio = magsteps::PixelPitchUm(MagTable::A, c.from) / magsteps::PixelPitchUm(MagTable::A, c.to);
        EXPECT_NEAR(after / before, ratio, 0.05 * ratio) << c.from << " -> " << c.to;
        // The square's true size at the pitch of the step.
        EXPECT_NEAR(after * magsteps::PixelPitchUm(MagTable::A, c.to), 10.0, 0.5);
        EXPECT_DOUBLE_EQ(centreWidth(frame(other)), otherBefore) << "the other beam keeps its field";
    }
}

TEST_F(BeamPictures, AControllerWithTheFortyEightStepTableShowsTheFieldsOfThatTable)
{
    SimConfig config = sim().config();
    config.controllerVersion = QStringLiteral("Ver1.00.10");
    sim().setConfig(config);
    EXPECT_EQ(sim().magTable(), magsteps::MagTable::B);
    centreOn("Square10");
    com().SetSignalInput0(20); // 0.06 um a pixel in set B (set A's step 20 is 0.0015)
    EXPECT_NEAR(centreWidth(frame(Beam::Ion)) * 0.06, 10.0, 0.5);
}

TEST_F(BeamPictures, AFocusStepAwayFromBestFocusBlursThePictureAndStepingBackRestoresIt)
{
    com().SetSignalInput0(10);
    com().SetSignalInput1(10);
    struct Case {
        Beam beam;
        std::function<void(TKyrCom&, double)> setLens;
        double best;
        double step;
    };
    const Case cases[] = {
        { Beam::Ion, [](TKyrCom& c, double v) { c.SetOLFine(v); }, sim().bestFocus(0), 0.2 },
        { Beam::Electron, [](TKyrCom& c, double v) { c.SetJSemOL(v); }, sim().bestFocus(1), 0.5 },
    };
    // How sharp a focused picture looks depends on where its edges fall
    // among the pixels (an edge between two pixels is a clean step, one
    // through a pixel's middle leaves it grey): the focus blurs the picture
    // at each placement of the stage across a pixel.
    const cv::Rect2d cross = specimen::SpecimenModel::Feature("CrossH").rect;
    for (const Case& c : cases) {
        for (const double shift : { 0.0, 0.25, 0.5, 0.75 }) {
            const double at = shift * sim().specimenView(c.beam, kDwellUs, kSide).fieldOfViewUm / kSide;
            sim().setAxisPosition(0, cross.x + cross.width / 2.0 + at);
            sim().setAxisPosition(1, cross.y + cross.height / 2.0 + at);
            c.setLens(com(), c.best);
            const double sharp = picture::Sharpness(frame(c.beam, kSide, kLongDwellUs));
            c.setLens(com(), c.best + c.step);
            const double blurred = picture::Sharpness(frame(c.beam, kSide, kLongDwellUs));
            c.setLens(com(), c.best);
            const double back = picture::Sharpness(frame(c.beam, kSide, kLongDwellUs));
            EXPECT_LT(blurred, 0.7 * sharp) << static_cast<int>(c.beam) << " shifted " << shift;
            EXPECT_NEAR(back, sharp, 0.01 * sharp) << static_cast<int>(c.beam) << " shifted " << shift;
        }
    }
}

TEST_F(BeamPictures, AStigmatorOffItsCorrectedValueBlursOneDirectionMoreThanTheOther)
{
    centreOn("CrossH");
    com().SetSignalInput0(10);
    com().SetSignalInput1(10);
    // Away from best focus by half the astigmatism, one focal line is on the
    // surface and the other twice as far off: one direction stays sharp.
    const auto anisotropy = [&](Beam beam, double stigma) {
        if (beam == Beam::Ion) {
            com().SetStigmaX(stigma);
            com().SetOLFine(sim().bestFocus(0) + 0.1); // 100 um, half of 4 units' astigmatism
        } else {
            com().SetJSemStigmaX(stigma);
            com().SetJSemOL(sim().bestFocus(1) + 0.2); // 20 um, half of 2 %'s astigmatism
        }
        const cv::Mat img = frame(beam);
        return picture::GradientY(img) / picture::GradientX(img);
    };
    EXPECT_GT(anisotropy(Beam::Ion, 4.0), 1.5 * anisotropy(Beam::Ion, 0.0));
    EXPECT_NEAR(anisotropy(Beam::Ion, 0.0), 1.0, 0.25) << "without astigmatism the blur is round";
    EXPECT_GT(anisotropy(Beam::Electron, 2.0), 1.5 * anisotropy(Beam::Electron, 0.0));
}

TEST_F(BeamPictures, ABeamShiftMovesThePictureOfItsBeamByTheShiftedDistance)
{
    centreOn("CrossH");
    com().SetSignalInput0(10);
    const cv::Mat before = frame(Beam::Ion);
    const cv::Mat sem = frame(Beam::Electron);
    com().SetBeamShift(2.0, 0.0); // 2 of 20 units of the 10 um full scale: 1 um
    const cv::Point2d shift = picture::Shift(before, frame(Beam::Ion));
    const double pixel = sim().pixelPitchUm(Beam::Ion);
    EXPECT_NEAR(std::hypot(shift.x, shift.y), 1.0 / pixel, 0.5);
    EXPECT_NEAR(shift.y, 0.0, 0.5);
    EXPECT_GT(picture::Correlation(sem, frame(Beam::Electron)), 0.9999) << "the SEM picture stays";

    com().SetSemType(1); // the J-type SEM keeps its beam shift as column constants
    com().SetSemBeamShift(0.0, 4.0);
    const cv::Point2d semShift = picture::Shift(sem, frame(Beam::Electron));
    EXPECT_NEAR(semShift.x, 0.0, 0.5);
    EXPECT_GT(std::fabs(semShift.y), 0.5 / sim().pixelPitchUm(Beam::Electron));
}

TEST_F(BeamPictures, AScanRotationTurnsThePictureOfItsBeam)
{
    // A corner mark: an L, which a quarter turn cannot map onto itself.
    sim().setAxisPosition(0, 102.0);
    sim().setAxisPosition(1, 101.0);
    com().SetSignalInput0(9);
    const cv::Mat upright = frame(Beam::Ion);
    com().SetFibScanRotation(90.0);
    const cv::Mat turned = frame(Beam::Ion);
    cv::Mat clockwise, counter;
    cv::rotate(upright, clockwise, cv::ROTATE_90_CLOCKWISE);
    cv::rotate(upright, counter, cv::ROTATE_90_COUNTERCLOCKWISE);
    const double best = std::max(picture::Correlation(turned, clockwise), picture::Correlation(turned, counter));
    EXPECT_GT(best, 0.8);
    EXPECT_LT(picture::Correlation(turned, upright), best - 0.2);
}

TEST_F(BeamPictures, ContrastAndBrightnessOfABeamReachItsPictureThroughItsDetectorChannel)
{
    centreOn("Square30");
    com().SetSignalInput0(9);
    com().SetDetectorSelect(0); // the ion picture through SED-W
    com().SetFibContrast(5.0); // the ion beam is served: through the optics server
    com().SetFibBrightness(0.0);
    const cv::Mat plain = frame(Beam::Ion);
    com().SetFibBrightness(2.0);
    EXPECT_NEAR(cv::mean(frame(Beam::Ion))[0], cv::mean(plain)[0] + 25.6, 2.0);
    com().SetFibBrightness(0.0);
    com().SetFibContrast(6.5); // twice the gain about mid-grey
    cv::Scalar m0, d0, m1, d1;
    cv::meanStdDev(plain, m0, d0);
    cv::meanStdDev(frame(Beam::Ion), m1, d1);
    EXPECT_NEAR(d1[0] / d0[0], 2.0, 0.25);
    const auto [contrast, brightness] = sim().imageSignal(0);
    EXPECT_NEAR(contrast, 65.0, 0.1);
    EXPECT_NEAR(brightness, 0.0, 0.1);
}

TEST_F(BeamPictures, TheDetectorChannelChangesThePicture)
{
    centreOn("Square30");
    com().SetSignalInput0(9);
    com().SetDetectorSelect(0);
    const cv::Mat sedW = frame(Beam::Ion);
    com().SetDetectorSelect(1);
    const cv::Mat sedR = frame(Beam::Ion);
    // R shows the materials further apart: the film square against the substrate.
    const cv::Rect inside(kSide / 2 - 20, kSide / 2 - 20, 40, 40);
    const cv::Rect outside(5, 5, 20, 20);
    const auto materialStep = [&](const cv::Mat& img) { return cv::mean(img(inside))[0] - cv::mean(img(outside))[0]; };
    EXPECT_GT(materialStep(sedR), 1.3 * materialStep(sedW));
    com().SetDetectorSelect(2); // the sum of the two lies between them
    const double sum = materialStep(frame(Beam::Ion));
    EXPECT_GT(sum, materialStep(sedW) + 10.0);
    EXPECT_LT(sum, materialStep(sedR) - 10.0);
}
