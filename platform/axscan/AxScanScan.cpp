// Scanning: the three scan starts and the camera, stop, spot, the frame
// timing on the clock and the frames taken in from the chain's worker.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <QLoggingCategory>
#include <opencv2/imgproc.hpp>

#include "platform/axscan/AxScanForm.h"
#include "platform/axscan/AxScanState.h"
#include "platform/axscan/ScanChain.h"
#include "platform/base/Clock.h"
#include "platform/instrument/SimInstrument.h"

Q_LOGGING_CATEGORY(lcAxScan, "kyr.axscan")

namespace
{

// Every fast scan counts the board's fast dwell a pixel, whatever dwell the
// speed names; the display takes at most one frame in the board's shortest
// period; shorter frames wait for it (ScanChain::Board).
// When many frames fell due at once, only the newest few are rendered.
constexpr int64_t kBacklog = 3;
// The scan timer's tick: frames and exposures are looked for this often.
constexpr int kTickMs = 20;
// A processing scan changes the specimen at most this often (scan time), so
// that the picture of the field is not rebuilt for every pass.
constexpr int64_t kExposeEveryMs = 500;
// Each change of the specimen rebuilds the picture of the field: a
// processing scan's picture is drawn at most this often (scan time), and its
// last frame always. The frames between are counted.
constexpr int64_t kProcessPictureEveryMs = 1000;
// Hardware events after which the averaged image no longer shows the present state.
constexpr int kEventStageMoved = 1128;
constexpr int kEventMagnification = 1138;
constexpr int kEventImageCondition = 1139;
constexpr int kEventHardwareError = 1145;

} // namespace

namespace
{
// The board's dwell fields: a range code of 0..24 and a count of 1..16383.
// A value outside is refused, never wrapped or clipped into the field.
constexpr int kDwellRangeMax = 24;
constexpr int kDwellCountMax = 16383;
// The board's DAC position and increment fields are 16 bits wide (the
// program drives 16-bit scan DACs, centre 32768, and 12-bit ones, centre
// 2048, through the same fields); a line or a frame has at most as many
// points as the DAC has codes. Increments are signed: a frame scanned
// upwards steps its lines by minus the pitch.
constexpr int kDacCodeMax = 65535;
constexpr int kScanPointsMax = kDacCodeMax + 1;

double CheckedRange(int range)
{
    CheckScanField("dwell range", range, 0, kDwellRangeMax);
    return range;
}

double CheckedCount(int count)
{
    CheckScanField("dwell count", count, 1, kDwellCountMax);
    return count;
}
} // namespace

void TAxScanForm::CheckRaster(int dacStartX, int dacStartY, int scanWidth, int scanHeight, int incX, int incY)
{
    CheckScanField("DAC start X", dacStartX, 0, kDacCodeMax);
    CheckScanField("DAC start Y", dacStartY, 0, kDacCodeMax);
    CheckScanField("width", scanWidth, 1, kScanPointsMax);
    CheckScanField("height", scanHeight, 1, kScanPointsMax);
    CheckScanField("increment X", incX, -kDacCodeMax, kDacCodeMax);
    CheckScanField("increment Y", incY, -kDacCodeMax, kDacCodeMax);
}

void TAxScanForm::CheckCounts(int done, int target)
{
    // A target of 0 scans until stopped; a negative one is no count at all.
    CheckScanField("done count", done, 0, std::numeric_limits<int>::max());
    CheckScanField("target count", target, 0, std::numeric_limits<int>::max());
}

double TAxScanForm::DwellOfCode(int range, int count)
{
    const int r = static_cast<int>(CheckedRange(range));
    const double c = CheckedCount(count);
    const double ticks
        = r <= 13 ? 45.0 + 5.0 * std::ldexp(1.0, r) + 3.0 * c : 43.0 + 40961.0 * std::ldexp(1.0, r - 13) + 3.0 * c;
    return ticks * 12.5 / 1000.0;
}

double TAxScanForm::BitmapDwellOfCode(int range, int count)
{
    const int r = static_cast<int>(CheckedRange(range));
    const double n = CheckedCount(count);
    return (5.0 * std::ldexp(1.0, r) + 3.0 * n + 25.0) * 12.5 / 1000.0;
}

double TAxScanForm::FastDwellOfCount(int count)
{
    return (3.0 * CheckedCount(count) + 22.0) * 12.5 / 1000.0;
}

double TAxScanForm::Method3DwellOfCount(int count)
{
    return (3.0 * CheckedCount(count) + 47.0) * 12.5 / 1000.0;
}

cv::Point2d TAxScanForm::DacToPixel(double dacX, double dacY) const
{
    const cv::Size full = FullSize();
    return { full.width / 2.0 + (dacX - DacCentre()) / DacStep(),
        full.height / 2.0 + (dacY - DacCentre()) / DacStep() };
}

void TAxScanForm::CheckOpen() const
{
    if (closed_)
        throw EAxScanError(QStringLiteral("The scan board is closed"));
}

void TAxScanForm::MarkProcessing(int startMode)
{
    if (d_->run_ && startMode == -1)
        d_->run_->exposes = true;
}

double TAxScanForm::PixelDwellUs() const
{
    return d_->run_ ? d_->run_->dwellUs : 0.0;
}

int TAxScanForm::ImageWidth() const
{
    return image_.isNull() ? width() : image_.width();
}

int TAxScanForm::ImageHeight() const
{
    return image_.isNull() ? height() : image_.height();
}

cv::Size TAxScanForm::FullSize() const
{
    if (!image_.isNull())
        return { image_.width(), image_.height() };
    return { std::max(1, width()), std::max(1, height()) };
}

int16_t TAxScanForm::StartFastScan(int startMode, int dacStartX, int dacStartY, int scanWidth, int scanHeight, int incX,
    int incY, int imageStartX, int imageStartY, int imageWidth, int imageHeight, int reserved, int frameCount,
    int frameSync, int movingAverage, int integration)
{
    CheckRaster(dacStartX, dacStartY, scanWidth, scanHeight, incX, incY);
    CheckCounts(0, frameCount);
    LastStart = { "StartFastScan",
        { startMode, dacStartX, dacStartY, scanWidth, scanHeight, incX, incY, imageStartX, imageStartY, imageWidth,
            imageHeight, reserved, frameCount, frameSync, movingAverage, integration } };
    ++StartCalls;
    return Start(AxScanType::Fast, cv::Rect(imageStartX, imageStartY, imageWidth, imageHeight),
        ScanChain::instance().BoardSettings(activeBoardId_).fastDwellUs, 0, frameCount, 1, movingAverage != 0,
        integration != 0);
}

int16_t TAxScanForm::StartAddScan(int startMode, int dacStartX, int dacStartY, int scanWidth, int scanHeight,
    int doneCount, int frameCount, int incX, int incY, int dwellRange, int frameSync, int blankCtrl, int blankMain,
    int lineSync, int imageStartX, int imageStartY, int imageWidth, int imageHeight)
{
    CheckRaster(dacStartX, dacStartY, scanWidth, scanHeight, incX, incY);
    CheckCounts(doneCount, frameCount);
    LastStart = { "StartAddScan",
        { startMode, dacStartX, dacStartY, scanWidth, scanHeight, doneCount, frameCount, incX, incY, dwellRange,
            frameSync, blankCtrl, blankMain, lineSync, imageStartX, imageStartY, imageWidth, imageHeight } };
    ++StartCalls;
    const double dwell = DwellOfCode(dwellRange, AddScanD_wait);
    if (startMode == -1) {
        // A processing raster: its frames take the board's time with the waits.
        LastProcessStart = LastStart;
        LastProcessFile.clear();
        processFrameUs_ = ProcessFrameUs(false, imageWidth, imageHeight, dwell, AddScanS_wait, AddScanF_wait);
    }
    const int16_t result = Start(AxScanType::Add, cv::Rect(imageStartX, imageStartY, imageWidth, imageHeight), dwell,
        doneCount, frameCount, 1, false, false);
    // The beam goes where the DAC start sends it: a window inside the
    // picture, scanned one DAC step a pixel, whose start lies off its place
    // in the picture (a drift correction moves the scan, not the picture)
    // shows, and works on, the specimen there. A scan from the picture's
    // corner defines the picture and stays where it is.
    const bool window = imageStartX != 0 || imageStartY != 0;
    if (result == 0 && d_->run_ && window && incX == DacStep() && incY == DacStep()) {
        const cv::Point2d at = DacToPixel(dacStartX, dacStartY);
        const cv::Point2d off(at.x - imageStartX, at.y - imageStartY);
        if (std::abs(off.x) >= 0.5 || std::abs(off.y) >= 0.5) {
            d_->run_->fieldPx = d_->run_->full;
            d_->run_->fieldShare = 1.0;
            d_->run_->centreOffsetPx = off;
        }
    }
    MarkProcessing(startMode);
    return result;
}

int16_t TAxScanForm::StartPhotoAddScan(int startMode, int dacStartX, int dacStartY, int scanWidth, int scanHeight,
    int reserved, int frameCount, int incX, int incY, int dwellRange, int frameSync, int blankCtrl, int blankMain,
    int lineSync, int imageStartX, int imageStartY, int imageWidth, int imageHeight, int addFrames)
{
    CheckRaster(dacStartX, dacStartY, scanWidth, scanHeight, incX, incY);
    CheckCounts(0, frameCount);
    CheckScanField("added frames", addFrames, 1, std::numeric_limits<int>::max());
    LastStart = { "StartPhotoAddScan",
        { startMode, dacStartX, dacStartY, scanWidth, scanHeight, reserved, frameCount, incX, incY, dwellRange,
            frameSync, blankCtrl, blankMain, lineSync, imageStartX, imageStartY, imageWidth, imageHeight, addFrames } };
    ++StartCalls;
    const int added = addFrames;
    return Start(AxScanType::PhotoAdd, cv::Rect(imageStartX, imageStartY, imageWidth, imageHeight),
        DwellOfCode(dwellRange, AddScanD_wait), 0, static_cast<int64_t>(std::max(1, frameCount)) * added, added, false,
        false);
}

int16_t TAxScanForm::StartCamera(int, int, int width, int height)
{
    const double pixels = std::max(1.0, static_cast<double>(width) * height);
    return Start(AxScanType::Camera, cv::Rect(0, 0, width, height),
        ScanChain::instance().CameraFramePeriodMs() * 1000.0 / pixels, 0, 0, 1, false, false);
}

int16_t TAxScanForm::Start(AxScanType type, cv::Rect area, double dwellUs, int64_t done, int64_t target, int addFrames,
    bool movingAverage, bool integration)
{
    return Start(type, area, dwellUs, done, target, addFrames, movingAverage, integration, cv::Mat());
}

int16_t TAxScanForm::Start(AxScanType type, cv::Rect area, double dwellUs, int64_t done, int64_t target, int addFrames,
    bool movingAverage, bool integration, cv::Mat mask)
{
    CheckOpen();
    const ScanChain::Board& board = ScanChain::instance().BoardSettings(activeBoardId_);
    const int maxSide = board.maxImageSide;
    if (area.width <= 0 || area.height <= 0 || area.x < 0 || area.y < 0 || area.x + area.width > maxSide
        || area.y + area.height > maxSide)
        throw EAxScanError(QStringLiteral("Scan area %1, %2, %3 x %4 out of range")
                               .arg(area.x)
                               .arg(area.y)
                               .arg(area.width)
                               .arg(area.height));
    EndSpot();
    // A restart applies the new parameters; the frames under way are
    // dropped, but what the beam already did to the specimen stays. The
    // dropped scan ends as every scan does, with its scan-stopped event
    // (a photo started over the live picture counts on that one stop).
    const bool restart = d_->run_.has_value();
    const int stoppedBoard = restart ? d_->run_->board : 0;
    const int stoppedType = restart ? static_cast<int>(d_->run_->type) : 0;
    Expose(true);
    d_->run_.reset();
    af_.reset();
    d_->areaField_ = cv::Size();
    if (restart)
        ScanChain::instance().RaiseStartStop(stoppedBoard, kAxScanStopped, stoppedType, displayId_);

    // A scan from the corner defines the image; a reduced area lies within the present one.
    cv::Size full = area.tl() == cv::Point(0, 0) && !keepImage_ ? area.size() : FullSize();
    full.width = std::max(full.width, area.x + area.width);
    full.height = std::max(full.height, area.y + area.height);
    if (image_.isNull() || image_.width() != full.width || image_.height() != full.height) {
        image_ = QImage(full.width, full.height, QImage::Format_Grayscale8);
        image_.fill(0);
        d_->raw_ = cv::Mat::zeros(full, CV_16U);
    } else if (d_->raw_.size() != full) {
        d_->raw_ = cv::Mat::zeros(full, CV_16U);
    }

    Run r;
    r.type = type;
    r.board = activeBoardId_;
    r.area = area;
    r.full = full;
    r.dwellUs = dwellUs;
    // Only the pixels of a pattern take dwell time.
    const double points = mask.empty() ? static_cast<double>(area.area()) : static_cast<double>(cv::countNonZero(mask));
    const double frameMs = points * dwellUs / 1000.0;
    // A processing raster takes the board's own frame time, short as it may be.
    const double periodMs = processFrameUs_ > 0.0 ? processFrameUs_ / 1000.0 : std::max(board.minFramePeriodMs, frameMs);
    processFrameUs_ = 0.0;
    r.periodMs = periodMs * (Ts_dual_flag != 0 ? 2.0 : 1.0);
    r.startTick = GetTickCount();
    r.exposedTick = r.startTick;
    // The frame counter runs from the done count up to the target.
    const bool empty = target > 0 && target <= done;
    r.total = target > 0 ? std::max<int64_t>(0, target - done) : 0;
    r.addFrames = addFrames;
    r.mask = mask;
    r.movingAverage = movingAverage;
    r.integration = integration;
    r.serial = SimInstrument::instance().nextScanSerial();
    d_->run_ = std::move(r);
    frameCount_ = done;
    d_->acc_.release();
    d_->accIsLastFrame_ = false;
    d_->lastFrame_.release();
    scanning_ = true;
    if (timer_->interval() != kTickMs)
        timer_->setInterval(kTickMs);
    timer_->setEnabled(true);
    ScheduleLastFrame();
    if (ScanChain::instance().Trace())
        qCInfo(lcAxScan) << "scan" << static_cast<int>(type) << "board" << d_->run_->board << "display" << displayId_
                         << area.width << "x" << area.height << "dwell" << dwellUs << "us";
    else
        qCDebug(lcAxScan) << "scan" << static_cast<int>(type) << "board" << d_->run_->board << "display" << displayId_
                          << area.width << "x" << area.height << "dwell" << dwellUs << "us";
    ScanChain::instance().Claim(d_->run_->board, this);
    ScanChain::instance().RaiseStartStop(d_->run_->board, kAxScanStarted, static_cast<int>(type), displayId_);
    if (empty && d_->run_)
        Finish(true); // nothing left to scan
    return 0;
}

specimen::SpecimenView TAxScanForm::BoardView(int board, double dwellUs, cv::Size full)
{
    // A picture scanned at the DAC's standard step shows one pixel step of
    // the magnification per pixel.
    return ScanChain::instance().Source(board)->View(dwellUs, full.width);
}

specimen::SpecimenView TAxScanForm::RunView()
{
    const Run& r = *d_->run_;
    // An area scan's picture is a part of the field it was placed in.
    const bool part = r.fieldShare != 1.0 || r.centreOffsetPx != cv::Point2d();
    specimen::SpecimenView view = BoardView(r.board, r.dwellUs, part ? r.fieldPx : r.full);
    if (part) {
        // The part of the field: a narrower field whose centre the beam is
        // moved to, along the scan's own (rotated) axes.
        const double p = view.fieldOfViewUm / std::max(1, r.fieldPx.width);
        const double rot = view.scanRotationDeg * 3.14159265358979323846 / 180.0;
        const double cr = std::cos(rot), sr = std::sin(rot);
        const double du = r.centreOffsetPx.x, dv = r.centreOffsetPx.y;
        view.beamShiftXUm += p * (cr * du + sr * dv);
        view.beamShiftYUm += p * (sr * du - cr * dv);
        view.fieldOfViewUm *= r.fieldShare;
    }
    return view;
}

void TAxScanForm::Expose(bool final)
{
    if (!d_->run_ || !d_->run_->exposes)
        return;
    Run& r = *d_->run_;
    const int64_t now = GetTickCount();
    int64_t done = static_cast<int64_t>(static_cast<double>(now - r.startTick) / r.periodMs);
    if (r.total > 0)
        done = std::min(done, r.total);
    const int64_t passes = done - r.exposedPasses;
    if (passes <= 0 || (!final && now - r.exposedTick < kExposeEveryMs))
        return;
    ScanChain::instance().Source(r.board)->Expose(
        RunView(), r.full, r.area, r.mask, r.dwellUs, static_cast<double>(passes));
    r.exposedPasses = done;
    r.exposedTick = now;
}

void TAxScanForm::Submit(int64_t index)
{
    Run& r = *d_->run_;
    const std::shared_ptr<specimen::IFrameSource> source = ScanChain::instance().Source(r.board);
    const specimen::SpecimenView view = RunView();
    const uint64_t seed = (r.serial * 0x100000001B3ull) ^ (static_cast<uint64_t>(index) * 0x9E3779B1ull)
        ^ (static_cast<uint64_t>(displayId_) << 48);
    const bool camera = r.type == AxScanType::Camera;
    const cv::Size full = r.full;
    const cv::Rect area = r.area;
    // Only the area is drawn: a processing raster's is often a small part of its field.
    r.pending.emplace_back(index, ScanChain::instance().Submit([source, view, full, area, seed, camera] {
        return camera ? cv::Mat(source->RenderCamera(view, full, seed)(area)).clone()
                      : source->Render(view, full, area, seed);
    }));
    r.submitTicks.push_back(GetTickCount());
}

void TAxScanForm::Advance(bool wait)
{
    if (!d_->run_)
        return;
    if (d_->run_->type == AxScanType::SpotExposure) {
        if (static_cast<double>(GetTickCount() - d_->run_->startTick) >= d_->run_->exposeMs)
            Finish(true);
        return;
    }
    {
        Run& r = *d_->run_;
        const int64_t now = GetTickCount();
        int64_t due = static_cast<int64_t>(static_cast<double>(now - r.startTick) / r.periodMs);
        if (r.total > 0)
            due = std::min(due, r.total);
        int64_t skipped = due - r.submitted - kBacklog;
        if (r.exposes && due > r.submitted) {
            const bool last = r.total > 0 && due >= r.total;
            const bool drawn = last || r.submitted == 0 || now - r.pictureTick >= kProcessPictureEveryMs;
            skipped = drawn ? due - r.submitted - 1 : due - r.submitted;
            if (drawn)
                r.pictureTick = now;
        }
        if (skipped > 0) {
            // Scanned, but replaced before anyone could see them.
            r.submitted += skipped;
            frameCount_ += skipped;
            frameCalc_ += skipped;
        }
        // What the beam did comes before the pictures taken after it.
        Expose(false);
        while (r.submitted < due)
            Submit(r.submitted++);
    }
    while (d_->run_ && !d_->run_->pending.empty()) {
        std::future<cv::Mat>& next = d_->run_->pending.front().second;
        if (!wait && next.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            break;
        const cv::Mat frame = next.get();
        const int64_t tick = d_->run_->submitTicks.front();
        d_->run_->pending.pop_front();
        d_->run_->submitTicks.erase(d_->run_->submitTicks.begin());
        TakeFrame(frame, tick);
    }
    if (d_->run_ && d_->run_->total > 0 && d_->run_->submitted >= d_->run_->total && d_->run_->pending.empty())
        Finish(true);
    ScheduleLastFrame();
}

void TAxScanForm::ScheduleLastFrame()
{
    int interval = kTickMs;
    if (d_->run_ && d_->run_->total > 0 && d_->run_->type != AxScanType::SpotExposure) {
        const double endMs = static_cast<double>(d_->run_->total) * d_->run_->periodMs;
        const double left = endMs - static_cast<double>(GetTickCount() - d_->run_->startTick);
        if (left > 0.0 && left < kTickMs)
            interval = std::max(1, static_cast<int>(std::ceil(left)));
    }
    // While idle ticks are passed over, the timer's own pass takes the
    // plain tick up again (SkipIdleTicks): set here, it would start the
    // ticks afresh from a moment off their beat.
    if (interval == kTickMs && timer_->interval() > kTickMs)
        return;
    if (timer_->interval() != interval)
        timer_->setInterval(interval);
}

void TAxScanForm::SkipIdleTicks()
{
    if (timer_->interval() < kTickMs)
        return; // the last frame's own tick
    int interval = kTickMs;
    if (d_->run_ && d_->run_->type != AxScanType::SpotExposure && d_->run_->pending.empty()
        && d_->run_->periodMs > 0.0 && KyrClock().drivesTimers()) {
        // On a simulated clock a tick between two events of the scan finds
        // nothing to do, and a slow frame spans dozens of them, each a pass
        // of the message loop. The ticks up to the last one before the next
        // event are passed over; from there the timer ticks as before, so
        // each frame and exposure comes on the tick it always came on.
        const Run& r = *d_->run_;
        const int64_t now = GetTickCount();
        const auto passesBy = [&r](int64_t tick) {
            return static_cast<int64_t>(static_cast<double>(tick - r.startTick) / r.periodMs);
        };
        // The next frame: the first tick by which one more pass is done.
        int64_t next
            = r.startTick + static_cast<int64_t>(std::ceil(static_cast<double>(r.submitted + 1) * r.periodMs));
        while (next > now && passesBy(next - 1) > r.submitted)
            --next;
        while (passesBy(next) <= r.submitted)
            ++next;
        // Passes done but held back from the sample until the exposure interval is over.
        if (r.exposes && passesBy(now) > r.exposedPasses)
            next = std::min(next, r.exposedTick + kExposeEveryMs);
        const int64_t ticks = (next - now + kTickMs - 1) / kTickMs - 1;
        if (ticks >= 2)
            interval = static_cast<int>(std::min<int64_t>(ticks, 1 << 20)) * kTickMs;
    }
    if (timer_->interval() != interval)
        timer_->setInterval(interval);
}

void TAxScanForm::TakeFrame(const cv::Mat& frame, int64_t submitTick)
{
    ++frameCount_;
    ++frameCalc_;
    Run& r = *d_->run_;
    // The average so far, when it is the last frame alone.
    const cv::Mat previous = d_->accIsLastFrame_ ? d_->lastFrame_ : cv::Mat();
    d_->accIsLastFrame_ = false;
    d_->lastFrame_ = frame;
    const int64_t n = ++r.averaged;
    double w = 1.0;
    switch (r.type) {
    case AxScanType::Fast:
        if (r.movingAverage)
            w = n == 1 ? 1.0 : movingAverageWeight_;
        else if (r.integration)
            w = 1.0 / static_cast<double>(n);
        break;
    case AxScanType::Add:
        w = 1.0 / static_cast<double>(std::min<int64_t>(n, std::max(1, AddScanFrameAvgMax)));
        break;
    case AxScanType::PhotoAdd:
        w = 1.0 / static_cast<double>((n - 1) % r.addFrames + 1);
        break;
    default:
        break;
    }
    // The frame in grey as floats goes straight into the average when it
    // starts it, else into a buffer kept from frame to frame: a picture of
    // megabytes made and freed at every frame otherwise. The average is this
    // window's alone, so it is written in place.
    const cv::Size accSize = previous.empty() ? d_->acc_.size() : previous.size();
    const bool starts = (previous.empty() && d_->acc_.empty()) || w >= 1.0 || accSize != frame.size();
    const bool pattern = !r.mask.empty() && r.mask.size() == frame.size() && d_->raw_.size() == r.full;
    if (starts && !pattern) {
        // The frame alone is the average: it is shown straight from its
        // greys, and made floats only if a later frame is averaged with it.
        d_->accIsLastFrame_ = true;
        ShowAccumulated(&frame);
    } else {
        if (!starts && !previous.empty())
            previous.convertTo(d_->acc_, CV_32F);
        thread_local cv::Mat weighed;
        cv::Mat& f = starts ? d_->acc_ : weighed;
        frame.convertTo(f, CV_32F);
        if (pattern) {
            // A pattern scan changes only the pixels it scans.
            cv::Mat before;
            d_->raw_(r.area).convertTo(before, CV_32F, 1.0 / kAxRawPerGrey);
            before.copyTo(f, r.mask == 0);
        }
        if (!starts)
            cv::addWeighted(f, w, d_->acc_, 1.0 - w, 0.0, d_->acc_);
        ShowAccumulated();
    }
    if (d_->acb_)
        StepAcb(submitTick);
    if (af_ && d_->run_)
        StepAutoFocus(submitTick);
}

void TAxScanForm::Finish(bool raiseEvent)
{
    if (!d_->run_)
        return;
    const int board = d_->run_->board;
    const int type = static_cast<int>(d_->run_->type);
    if (d_->run_->type == AxScanType::SpotExposure) {
        // The dose is the time the beam actually stood there.
        const double ms = std::min(d_->run_->exposeMs, static_cast<double>(GetTickCount() - d_->run_->startTick));
        ScanChain::instance().Source(board)->Park(d_->run_->spotView, d_->run_->full, d_->run_->spotPixel, ms);
    }
    Expose(true);
    d_->run_.reset();
    af_.reset();
    scanning_ = false;
    timer_->setEnabled(false);
    ScanChain::instance().Release(board, this);
    if (raiseEvent)
        ScanChain::instance().RaiseStartStop(board, kAxScanStopped, type, displayId_);
}

void TAxScanForm::ChainStopped()
{
    Finish(true);
}

void TAxScanForm::StopScanning()
{
    ++StopRequests;
    EndSpot();
    Finish(true);
    scanning_ = false;
}

void TAxScanForm::StopScan()
{
    if (!d_->run_) {
        EndSpot();
        scanning_ = false;
        return;
    }
    if (d_->run_->type == AxScanType::SpotExposure) {
        Finish(true);
        return;
    }
    // The frame under way is finished, then the scan ends.
    const int64_t current
        = static_cast<int64_t>(static_cast<double>(GetTickCount() - d_->run_->startTick) / d_->run_->periodMs);
    d_->run_->total = d_->run_->total > 0 ? std::min(d_->run_->total, current + 1) : current + 1;
    Advance(false);
}

int16_t TAxScanForm::IsScanning()
{
    ++ScanningQueries;
    Advance(true);
    return scanning_ ? -1 : 0;
}

int TAxScanForm::FrameCount()
{
    Advance(true);
    return static_cast<int>(frameCount_);
}

int TAxScanForm::FrameCalculateCount()
{
    Advance(true);
    return static_cast<int>(frameCalc_ - frameCalcBase_);
}

void TAxScanForm::ResetFrameCalculateCount()
{
    Advance(true);
    frameCalcBase_ = frameCalc_;
}

void TAxScanForm::Timer_ScanTimer()
{
    // On a simulated clock time stands still while frames render: waiting for
    // them keeps every run of a test the same.
    Advance(KyrClock().drivesTimers());
    SkipIdleTicks();
}

int16_t TAxScanForm::SetSpot(int x, int y, int)
{
    if (closed_)
        throw EAxScanError(QStringLiteral("The scan board is closed"));
    Finish(true);
    EndSpot();
    const int board = activeBoardId_;
    Spot s;
    s.size = FullSize();
    s.board = board;
    s.view = BoardView(board, 1.0, s.size);
    s.pixel = cv::Point2d(x, y);
    s.startTick = GetTickCount();
    d_->spot_ = s;
    return 0;
}

void TAxScanForm::EndSpot()
{
    if (!d_->spot_)
        return;
    const Spot s = *d_->spot_;
    d_->spot_.reset();
    ScanChain::instance().Source(s.board)->Park(
        s.view, s.size, s.pixel, static_cast<double>(GetTickCount() - s.startTick));
}

void TAxScanForm::NotifyEvent(int code)
{
    if (code == kEventStageMoved || code == kEventMagnification || code == kEventImageCondition) {
        if (d_->run_)
            d_->run_->averaged = 0;
        return;
    }
    if (code == kEventHardwareError && OnDspIrq)
        OnDspIrq(d_->run_ ? d_->run_->board : activeBoardId_, 0, code);
}
