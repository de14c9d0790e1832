// The scans of processing and drift correction: processing rasters in the
// fast and line-accumulating modes, area scans, the window scan of a drift
// reference, bitmap and vector patterns, the method-3 raster and the spot
// exposure. Each runs on the clock like the live scans; the frame counter
// runs from the done count to the target.
#include <algorithm>
#include <cmath>
#include <limits>

#include <QFile>
#include <QLoggingCategory>

#include "platform/axscan/AxScanForm.h"
#include "platform/axscan/AxScanState.h"
#include "platform/axscan/ScanChain.h"
#include "platform/axscan/VectorTiming.h"
#include "platform/base/Clock.h"

Q_DECLARE_LOGGING_CATEGORY(lcAxScan)

namespace
{

// The size limit and the stroke format come from the timing code, so that the points drawn and the
// time computed rest on the same reading of the data.
constexpr size_t kMaxVectorBytes = vectortiming::kMaxBytes;
constexpr size_t kStrokeHeader = vectortiming::kStrokeHeaderBytes;
constexpr uint16_t kStrokeMagic = vectortiming::kStrokeMagic;
using vectortiming::Word;

// Calls f(x, y) for every point of the strokes (DAC units, Y upwards).
template <typename F> void ForEachPoint(const std::vector<uint8_t>& data, F f)
{
    // Walks stroke after stroke: a header with the magic word and a point count, then four bytes a
    // point. It ends at the first place without the magic word or without room for a header.
    size_t at = 0;
    while (at + kStrokeHeader <= data.size() && Word(data.data() + at) == kStrokeMagic) {
        // The count is 32 bits wide with its high word first: words 1 and 2 mean 65538 points.
        const size_t count = static_cast<size_t>(Word(data.data() + at + 2)) << 16 | Word(data.data() + at + 4);
        at += kStrokeHeader;
        // The second condition stops a count larger than the data; only complete points are passed
        // on. Coordinates are signed, so the word 0xFFFF is -1.
        for (size_t i = 0; i < count && at + 4 <= data.size(); ++i, at += 4)
            f(static_cast<int16_t>(Word(data.data() + at)), static_cast<int16_t>(Word(data.data() + at + 2)));
    }
}

} // namespace

// Time of one pass over the strokes, found by walking the data and counting ticks without starting
// anything. Data beyond the size limit give -1, which callers test for before they use the time.
double TAxScanForm::VectorPassMs(const uint8_t* data, size_t size, int blank, int settle, int frame)
{
    if (size > kMaxVectorBytes)
        return -1.0;
    vectortiming::StrokeWalker walker(blank, settle);
    (void)walker.Walk(data, size, 0);
    return vectortiming::PassMs(walker.ticks(), frame);
}

// Computes the time of one frame in ticks of 12.5 ns and converts it to microseconds at the end.
// Fast, with 512 x 512 points of 0.1 microseconds and no waits: a line is 449 + 512 x 8 = 4545
// ticks, the frame 4545 x 512 + 843 = 2327883 ticks or about 29.1 ms.
double TAxScanForm::ProcessFrameUs(bool fast, int points, int lines, double dwellUs, int sWait, int fWait)
{
    const double q = dwellUs * 1000.0 / 12.5;
    // Bit 15 selects the unit of the wait. With it set, the low 15 bits count steps of 100
    // microseconds, so 0x8001 is 8000 ticks; otherwise each count is 3 ticks.
    const double frameWait = (fWait & 0x8000) != 0 ? (fWait & 0x7FFF) * 100.0 * 1000.0 / 12.5 : 3.0 * fWait;
    const double line = fast ? 3.0 * sWait + 404.0 + 45.0 : 3.0 * sWait + 394.0 + 37.0;
    // A negative line count is taken as 0, which leaves the frame's fixed part and its wait.
    return ((line + points * q) * std::max(0, lines) + frameWait + 790.0 + 53.0) * 0.0125;
}

// Starts a fast processing raster. The image rectangle gives the run's area and the frame time;
// the DAC values are checked and recorded here but do not go into Start.
int16_t TAxScanForm::StartFastScan(int startMode, int dacStartX, int dacStartY, int scanWidth, int scanHeight,
    int doneCount, int targetCount, int incX, int incY, int frameSync, int blankCtrl, int blankMain, int lineSync,
    int imageStartX, int imageStartY, int imageWidth, int imageHeight)
{
    CheckRaster(dacStartX, dacStartY, scanWidth, scanHeight, incX, incY);
    CheckCounts(doneCount, targetCount);
    // The call is recorded with its arguments in their given order before the scan starts, so the
    // record exists whatever Start returns.
    LastProcessStart = { "StartFastScan",
        { startMode, dacStartX, dacStartY, scanWidth, scanHeight, doneCount, targetCount, incX, incY, frameSync,
            blankCtrl, blankMain, lineSync, imageStartX, imageStartY, imageWidth, imageHeight } };
    // This scan has no pattern file; a name left from a bitmap or vector scan would otherwise
    // stand beside this call's record.
    LastProcessFile.clear();
    const double dwell = FastDwellOfCount(AddScanD_wait);
    // AddScanD_wait, AddScanS_wait and AddScanF_wait are read at this moment, so they must be set
    // before the start.
    processFrameUs_ = ProcessFrameUs(true, imageWidth, imageHeight, dwell, AddScanS_wait, AddScanF_wait);
    const int16_t result = Start(AxScanType::Fast, cv::Rect(imageStartX, imageStartY, imageWidth, imageHeight), dwell,
        doneCount, targetCount, 1, false, false);
    MarkProcessing(startMode);
    return result;
}

// Like StartFastScan, but the dwell comes from a range code together with AddScanD_wait, and the
// frame time uses the slower line overhead.
int16_t TAxScanForm::StartLineAccumScan(int startMode, int dacStartX, int dacStartY, int scanWidth, int scanHeight,
    int doneCount, int targetCount, int incX, int incY, int dwellRange, int frameSync, int blankCtrl, int blankMain,
    int lineSync, int imageStartX, int imageStartY, int imageWidth, int imageHeight, int lineAccum)
{
    CheckRaster(dacStartX, dacStartY, scanWidth, scanHeight, incX, incY);
    CheckCounts(doneCount, targetCount);
    // The line-accumulation count of the etch page: 1 to 50.
    CheckScanField("line accumulation", lineAccum, 1, 50);
    LastProcessStart = { "StartLineAccumScan",
        { startMode, dacStartX, dacStartY, scanWidth, scanHeight, doneCount, targetCount, incX, incY, dwellRange,
            frameSync, blankCtrl, blankMain, lineSync, imageStartX, imageStartY, imageWidth, imageHeight,
            lineAccum } };
    LastProcessFile.clear();
    // Each line is scanned lineAccum times: a frame takes that many passes of the dwell.
    const double dwell = DwellOfCode(dwellRange, AddScanD_wait) * lineAccum;
    // The dwell already holds the repeats: 2 microseconds scanned 5 times enter as 10, both here
    // and in Start.
    processFrameUs_ = ProcessFrameUs(false, imageWidth, imageHeight, dwell, AddScanS_wait, AddScanF_wait);
    const int16_t result = Start(AxScanType::LineAccum, cv::Rect(imageStartX, imageStartY, imageWidth, imageHeight),
        dwell, doneCount, targetCount, 1, false, false);
    MarkProcessing(startMode);
    return result;
}

// Scans an area into its place in the existing picture and keeps the rest of the image. Returns -1
// when the area is empty or reaches outside the picture.
int16_t TAxScanForm::AddScanArea(int startFlag, int dacStartX, int dacStartY, int scanWidth, int scanHeight,
    int doneCount, int targetCount, int incX, int incY, int dwellRange, int frameSync, int blankCtrl, int blankMain,
    int lineSync, int imageStartX, int imageStartY, int imageWidth, int imageHeight)
{
    CheckRaster(dacStartX, dacStartY, scanWidth, scanHeight, incX, incY);
    CheckCounts(doneCount, targetCount);
    // Recorded and counted before CheckOpen and the area check, so a call that goes no further
    // still appears in LastStart and StartCalls.
    LastStart = { "AddScanArea",
        { startFlag, dacStartX, dacStartY, scanWidth, scanHeight, doneCount, targetCount, incX, incY, dwellRange,
            frameSync, blankCtrl, blankMain, lineSync, imageStartX, imageStartY, imageWidth, imageHeight } };
    ++StartCalls;
    CheckOpen();
    const cv::Size full = FullSize();
    const cv::Rect area(imageStartX, imageStartY, imageWidth, imageHeight);
    if (area.empty() || area.x < 0 || area.y < 0 || area.x + area.width > full.width
        || area.y + area.height > full.height)
        return -1;
    // Where the DAC start lies in the picture: the whole field is drawn
    // moved by the distance to the area's place, so the area shows what the
    // beam scans.
    const cv::Point2d at = DacToPixel(dacStartX, dacStartY);
    // Holds for this one start only. It is cleared on the normal path and in the catch block, as a
    // flag left set would carry over to the next scan.
    keepImage_ = true;
    int16_t result = 0;
    try {
        result = Start(
            AxScanType::Add, area, DwellOfCode(dwellRange, AddScanD_wait), doneCount, targetCount, 1, false, false);
    } catch (...) {
        keepImage_ = false;
        throw;
    }
    keepImage_ = false;
    // The run exists only after Start, so its view is set here and not passed in.
    if (result == 0 && d_->run_) {
        d_->run_->fieldPx = full;
        d_->run_->fieldShare = 1.0;
        // If the DAC start falls on pixel (300, 200) and the area lies at (100, 50), the field is
        // moved by (200, 150).
        d_->run_->centreOffsetPx = cv::Point2d(at.x - imageStartX, at.y - imageStartY);
    }
    return result;
}

// Scans a part of the field as a picture of its own, width x height from the corner (0, 0).
// PlaceArea then tells the run which part of the field this picture shows.
int16_t TAxScanForm::StartAreaAddScan(int left, int top, int width, int height, int stepX, int stepY, int frameSync,
    int blankCtrl, int blankMain, int lineSync, int, int dwellRange)
{
    CheckOpen();
    // Must be read before the start, because the scan replaces the image from which FullSize takes
    // the field.
    const cv::Size field = AreaField();
    const int16_t result = StartAddScan(0, left, top, width, height, 0, 0, stepX, stepY, dwellRange, frameSync,
        blankCtrl, blankMain, lineSync, 0, 0, width, height);
    PlaceArea(field, left, top, width, height, stepX, stepY);
    return result;
}

// Fast counterpart of StartAreaAddScan with the same order: read the field, start, then place the
// area.
int16_t TAxScanForm::StartAreaFastScan(int left, int top, int width, int height, int stepX, int stepY, int frameSync,
    int movingAverage, int integration, int)
{
    CheckOpen();
    const cv::Size field = AreaField();
    const int16_t result = StartFastScan(
        0, left, top, width, height, stepX, stepY, 0, 0, width, height, 0, 0, frameSync, movingAverage, integration);
    PlaceArea(field, left, top, width, height, stepX, stepY);
    return result;
}

cv::Size TAxScanForm::AreaField() const
{
    // While an area scan's image is shown, the field is still the one it was taken from.
    return d_->areaField_.empty() ? FullSize() : d_->areaField_;
}

// Sets the part of the field a running area scan looks at: its share of the field's width and the
// offset of its centre. Does nothing without a run.
void TAxScanForm::PlaceArea(cv::Size field, int left, int top, int width, int height, int stepX, int stepY)
{
    if (!d_->run_)
        return;
    // Remembered so that a further area scan, started while this small image is shown, is still
    // measured against the original field.
    d_->areaField_ = field;
    // DacToPixel measures from the field as it was shown before this scan replaced the image.
    const double step = DacStep();
    // Converts the scan's width from DAC steps to pixels of the field. A width of 512 with stepX 4
    // and 8 DAC units a pixel gives 256; in a field 1024 wide the share is 0.25. A step of 0
    // counts as 1.
    const double w = width * std::max(1, stepX) / step;
    const double h = height * std::max(1, stepY) / step;
    // The DAC centre lies on the middle of the field. With left 2048 units below the centre and 8
    // units a pixel, the corner in a field 1024 wide is at 512 - 256 = 256.
    const cv::Point2d tl(
        field.width / 2.0 + (left - DacCentre()) / step, field.height / 2.0 + (top - DacCentre()) / step);
    d_->run_->fieldPx = field;
    d_->run_->fieldShare = w / std::max(1, field.width);
    // Distance from the field's centre to the area's. For a corner at 256 and a width of 256 this
    // is 256 + 128 - 512 = -128, so the area lies left of the centre.
    d_->run_->centreOffsetPx = cv::Point2d(tl.x + w / 2.0 - field.width / 2.0, tl.y + h / 2.0 - field.height / 2.0);
}

// The dwell is the active board's fast dwell setting, not the AddScanD_wait count of the
// processing scans. Frames run from 0 to frameCount; the unnamed arguments have no effect.
int16_t TAxScanForm::StartWindowFastScan(int, int dacStartX, int dacStartY, int scanWidth, int scanHeight, int stepX,
    int stepY, int imageStartX, int imageStartY, int imageWidth, int imageHeight, int, int frameCount, int,
    int movingAverage, int integration)
{
    CheckRaster(dacStartX, dacStartY, scanWidth, scanHeight, stepX, stepY);
    CheckCounts(0, frameCount);
    return Start(AxScanType::Window, cv::Rect(imageStartX, imageStartY, imageWidth, imageHeight),
        ScanChain::instance().BoardSettings(activeBoardId_).fastDwellUs, 0, frameCount, 1, movingAverage != 0,
        integration != 0);
}

// Scans the white pixels of a picture file. The file becomes a mask of the area's size, which
// Start receives with the other values.
int16_t TAxScanForm::StartBitmapScan(int dacStartX, int dacStartY, int width32, int height, int doneCount,
    int targetCount, int incX, int incY, int dwellRange, int frameSync, int blankCtrl, int blankMain, int lineSync,
    int imageStartX, int imageStartY, int imageWidth, int imageHeight, const QString& file)
{
    CheckOpen();
    CheckRaster(dacStartX, dacStartY, width32, height, incX, incY);
    CheckCounts(doneCount, targetCount);
    LastProcessStart = { "StartBitmapScan",
        { dacStartX, dacStartY, width32, height, doneCount, targetCount, incX, incY, dwellRange, frameSync, blankCtrl,
            blankMain, lineSync, imageStartX, imageStartY, imageWidth, imageHeight } };
    LastProcessFile = file;
    QImage pattern;
    // An unreadable file ends the call before Start and MarkProcessing, though the attempt is
    // already recorded in LastProcessStart and LastProcessFile.
    if (!pattern.load(file)) {
        qCWarning(lcAxScan) << "bitmap scan data" << file << "cannot be read";
        return -1;
    }
    // An image width or height of 0 or less means that the scan's own size is used.
    const int w = imageWidth > 0 ? imageWidth : width32;
    const int h = imageHeight > 0 ? imageHeight : height;
    if (w <= 0 || h <= 0)
        return -1;
    // The white pixels are scanned; a pattern smaller than the area leaves the rest out.
    const QImage grey = pattern.convertToFormat(QImage::Format_Grayscale8);
    cv::Mat mask = cv::Mat::zeros(h, w, CV_8U);
    // The loops run over the part common to pattern and area: a larger pattern is cut off at the
    // right and below.
    for (int y = 0; y < std::min(h, grey.height()); ++y) {
        const uint8_t* src = grey.constScanLine(y);
        uint8_t* dst = mask.ptr<uint8_t>(y);
        // The threshold is the middle of the grey range: 128 is scanned, 127 is not.
        for (int x = 0; x < std::min(w, grey.width()); ++x)
            dst[x] = src[x] > 127 ? 255 : 0;
    }
    const int16_t result = Start(AxScanType::Bitmap, cv::Rect(imageStartX, imageStartY, w, h),
        BitmapDwellOfCode(dwellRange, AddScanD_wait), doneCount, targetCount, 1, false, false, mask);
    MarkProcessing();
    return result;
}

// Takes over stroke data for the next StartVectorScan and returns the time of one pass in
// milliseconds. A negative size, or a missing pointer with a size above 0, throws.
double TAxScanForm::SetVectorScanData(int byteCount, const uint8_t* bytes)
{
    if (byteCount < 0 || (byteCount > 0 && !bytes))
        throw EAxScanError(QStringLiteral("Vector scan data of %1 bytes refused").arg(byteCount));
    const size_t size = static_cast<size_t>(byteCount);
    // Timed before it is stored, so data beyond the size limit return a negative value and leave
    // the former strokes in place.
    const double ms = VectorPassMs(bytes, size, VecScanB_wait, VecScanS_wait, VecScanF_wait);
    if (ms < 0.0)
        return ms;
    vectorData_.assign(bytes, bytes + size);
    return ms;
}

// Scans the strokes of the given file or, with an empty name, those stored last by
// SetVectorScanData. The points are drawn into a mask of the full picture, which is then scanned
// like a bitmap.
int16_t TAxScanForm::StartVectorScan(int reserved1, int reserved2, int doneCount, int targetCount, const QString& file)
{
    CheckOpen();
    CheckCounts(doneCount, targetCount);
    LastProcessStart = { "StartVectorScan", { reserved1, reserved2, doneCount, targetCount } };
    LastProcessFile = file;
    if (!file.isEmpty()) {
        QFile in(file);
        // The size is tested before reading, so an oversized file is not loaded into memory.
        if (!in.open(QIODevice::ReadOnly) || in.size() > static_cast<qint64>(kMaxVectorBytes)) {
            qCWarning(lcAxScan) << "vector scan data" << file << "cannot be read";
            return -1;
        }
        const QByteArray data = in.readAll();
        if (SetVectorScanData(static_cast<int>(data.size()), reinterpret_cast<const uint8_t*>(data.constData())) < 0.0)
            return -1;
    }
    if (vectorData_.empty())
        return -1;
    const cv::Size full = FullSize();
    cv::Mat mask = cv::Mat::zeros(full, CV_8U);
    const double step = DacStep();
    // Both offsets are in DAC units and add up; they move the whole pattern and leave its shape as
    // it is.
    const double offX = VectorDAOffsetX + VectorPosDAOffsetX;
    const double offY = VectorDAOffsetY + VectorPosDAOffsetY;
    int64_t points = 0;
    ForEachPoint(vectorData_, [&](int x, int y) {
        ++points;
        // The origin is the middle of the picture. At 8 units a pixel in a picture 1024 square,
        // the point (800, 800) without offsets falls on (612, 412); y is subtracted because the
        // strokes count upwards and rows count downwards.
        const int px = static_cast<int>(std::lround(full.width / 2.0 + (x + offX) / step));
        const int py = static_cast<int>(std::lround(full.height / 2.0 + (offY - y) / step));
        // Points outside the picture are not drawn, but they have been counted. A pattern lying
        // wholly outside therefore still starts and takes its time.
        if (px >= 0 && py >= 0 && px < full.width && py < full.height)
            mask.at<uint8_t>(py, px) = 255;
    });
    if (points == 0)
        return -1;
    // A pass takes the time of its strokes; the points' own dwell rules give it.
    const double passMs
        = VectorPassMs(vectorData_.data(), vectorData_.size(), VecScanB_wait, VecScanS_wait, VecScanF_wait);
    // Several points may share a pixel, so the mask is counted instead of the points. At least 1
    // avoids a division by zero when no pixel was hit.
    const double hit = std::max(1, cv::countNonZero(mask));
    // Spreads the pass time evenly over the pixels hit, so that the mask takes as long as the
    // strokes: 20 ms over 400 pixels are 50 microseconds each.
    const int16_t result = Start(AxScanType::Vector, cv::Rect(0, 0, full.width, full.height), passMs * 1000.0 / hit,
        doneCount, targetCount, 1, false, false, mask);
    MarkProcessing();
    return result;
}

// Takes its area from the DAC values alone, as the call has no image rectangle. The corner comes
// from DacToPixel and the size from width times step, divided by the DAC units of a pixel.
int16_t TAxScanForm::StartMethod3Scan(int dacStartX, int dacStartY, int scanWidth, int scanHeight, int doneCount,
    int targetCount, int incX, int incY, int reserved1, int reserved2)
{
    CheckOpen();
    CheckRaster(dacStartX, dacStartY, scanWidth, scanHeight, incX, incY);
    CheckCounts(doneCount, targetCount);
    LastProcessStart = { "StartMethod3Scan",
        { dacStartX, dacStartY, scanWidth, scanHeight, doneCount, targetCount, incX, incY, reserved1, reserved2 } };
    LastProcessFile.clear();
    const cv::Point2d tl = DacToPixel(dacStartX, dacStartY);
    const double step = DacStep();
    const cv::Rect area(static_cast<int>(std::lround(tl.x)), static_cast<int>(std::lround(tl.y)),
        static_cast<int>(std::lround(scanWidth * std::max(1, incX) / step)),
        static_cast<int>(std::lround(scanHeight * std::max(1, incY) / step)));
    // A raster that reaches beyond the picture is scanned in its visible part. Without any overlap
    // the unclipped area is handed to Start instead of an empty one.
    const cv::Rect inside = area & cv::Rect(cv::Point(0, 0), FullSize());
    const int16_t result = Start(AxScanType::Method3, inside.empty() ? area : inside,
        Method3DwellOfCount(AddScanD_wait), doneCount, targetCount, 1, false, false);
    MarkProcessing();
    return result;
}

// Holds the beam on one point for a time given in tenths of a second. The run spans the whole
// picture with both counts 0; its length comes from exposeMs.
int16_t TAxScanForm::StartSpotExposure(int dacX, int dacY, int tenthsOfSecond)
{
    CheckOpen();
    CheckRaster(dacX, dacY, 1, 1, 0, 0);
    // The upper limit is the largest int, so in effect this refuses negative times only.
    CheckScanField("spot time", tenthsOfSecond, 0, std::numeric_limits<int>::max());
    const cv::Size full = FullSize();
    // Pixel and view are worked out before Start, so they describe the picture as it was when the
    // exposure was asked for.
    const cv::Point2d pixel = DacToPixel(dacX, dacY);
    const specimen::SpecimenView view = BoardView(activeBoardId_, 1.0, full);
    const int16_t result
        = Start(AxScanType::SpotExposure, cv::Rect(0, 0, full.width, full.height), 1.0, 0, 0, 1, false, false);
    // The exposure's values are entered only into a run of this type, so a different run is left
    // alone.
    if (d_->run_ && d_->run_->type == AxScanType::SpotExposure) {
        // 25 tenths become 2500 ms. The product is a double, so a large count does not overflow.
        d_->run_->exposeMs = tenthsOfSecond * 100.0;
        d_->run_->spotView = view;
        d_->run_->spotPixel = pixel;
        timer_->setEnabled(true);
    }
    return result;
}
