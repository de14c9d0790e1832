#pragma once
// The frames the simulated instrument renders while a benchmark runs, as the
// counter "frames": a pair whose two sides scan the same pictures shows the
// same count, so a reader of the table sees the pairing is fair. Each
// rendered picture is most of a frame's cost, so frames scanned but replaced
// before they were drawn are not counted.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include <opencv2/core.hpp>

#include "platform/axscan/ScanChain.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/specimen/FrameSource.h"

namespace kyrbench
{

// The source of one beam, counting its pictures (rendered on the scan
// chain's worker thread, hence the atomic).
class CountedFrameSource : public specimen::IFrameSource
{
public:
    explicit CountedFrameSource(std::shared_ptr<specimen::IFrameSource> inner)
        : inner_(std::move(inner))
    {
    }
    specimen::SpecimenView View(double dwellUs, int pixelsAcross) override
    {
        return inner_->View(dwellUs, pixelsAcross);
    }
    cv::Mat Render(const specimen::SpecimenView& view, cv::Size size, std::uint64_t seed) override
    {
        ++rendered_;
        return inner_->Render(view, size, seed);
    }
    cv::Mat Render(const specimen::SpecimenView& view, cv::Size size, const cv::Rect& area, std::uint64_t seed) override
    {
        ++rendered_;
        return inner_->Render(view, size, area, seed);
    }
    cv::Mat RenderCamera(const specimen::SpecimenView& view, cv::Size size, std::uint64_t seed) override
    {
        ++rendered_;
        return inner_->RenderCamera(view, size, seed);
    }
    void Park(const specimen::SpecimenView& view, cv::Size size, const cv::Point2d& pixel, double ms) override
    {
        inner_->Park(view, size, pixel, ms);
    }
    void Expose(const specimen::SpecimenView& view, cv::Size size, const cv::Rect& area, const cv::Mat& mask,
        double dwellUs, double passes) override
    {
        inner_->Expose(view, size, area, mask, dwellUs, passes);
    }

    [[nodiscard]] std::int64_t Rendered() const { return rendered_.load(); }

private:
    std::shared_ptr<specimen::IFrameSource> inner_;
    std::atomic<std::int64_t> rendered_ { 0 };
};

// While it lives, every board renders the pictures of the given board's beam
// through a counting source (a benchmark that scans one board).
class CountedFrames
{
public:
    explicit CountedFrames(int board)
        : source_(std::make_shared<CountedFrameSource>(
              SimInstrument::instance().frameSource(ScanChain::BeamOfBoard(board))))
    {
        ScanChain::instance().SetSource(source_);
    }
    ~CountedFrames() { ScanChain::instance().SetSource(nullptr); }
    CountedFrames(const CountedFrames&) = delete;
    CountedFrames& operator=(const CountedFrames&) = delete;

    [[nodiscard]] std::int64_t Rendered() const { return source_->Rendered(); }

private:
    std::shared_ptr<CountedFrameSource> source_;
};

} // namespace kyrbench
