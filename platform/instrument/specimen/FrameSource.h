#pragma once
// What a scan board asks of the instrument for the pictures of one beam: a
// snapshot of everything the beam's picture depends on, taken on the
// caller's thread, and the rendering of such a snapshot, which may run on any
// thread. There is one source per beam, so that two boards scanning two beams
// each get the pictures of their own beam.

#include <cstdint>

#include <opencv2/core.hpp>

#include "platform/instrument/specimen/SpecimenRenderer.h"

namespace specimen
{

class IFrameSource
{
public:
    virtual ~IFrameSource() = default;
    // The beam's view now of a picture pixelsAcross pixels wide, scanned at
    // the scan DAC's standard step (its field is pixelsAcross times the pitch
    // of the beam's magnification step) and at the given pixel dwell.
    [[nodiscard]] virtual SpecimenView View(double dwellUs, int pixelsAcross) = 0;
    [[nodiscard]] virtual cv::Mat Render(const SpecimenView& view, cv::Size size, std::uint64_t seed) = 0;
    // The area of that picture alone, exactly as cropped from it (a
    // processing raster scans a small area of its field every frame).
    [[nodiscard]] virtual cv::Mat Render(
        const SpecimenView& view, cv::Size size, const cv::Rect& area, std::uint64_t seed)
        = 0;
    // The chamber camera.
    [[nodiscard]] virtual cv::Mat RenderCamera(const SpecimenView& view, cv::Size size, std::uint64_t seed) = 0;
    // The beam was parked on a picture pixel for ms milliseconds.
    virtual void Park(const SpecimenView& view, cv::Size size, const cv::Point2d& pixel, double ms) = 0;
    // A processing scan went over the area of a picture of the given size
    // (only the mask's non-zero pixels, when a mask is given; it has the
    // area's size) passes times at the pixel dwell: the ion beam removes
    // material in proportion to the dose, or with a deposition gas flowing
    // adds it; the electron beam leaves the specimen as it is.
    virtual void Expose(const SpecimenView& view, cv::Size size, const cv::Rect& area, const cv::Mat& mask,
        double dwellUs, double passes)
        = 0;
};

} // namespace specimen
