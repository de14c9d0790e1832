// Images: the shown image built from the frames through the display levels
// and filter, lent parts of it, raw data with its description, bitmap files,
// the still cover, histogram, brightness and the pattern search.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <QFile>
#include <QPainter>
#include <QSaveFile>
#include <QtEndian>
#include <opencv2/imgproc.hpp>

#include "platform/axscan/AxScanForm.h"
#include "platform/axscan/AxScanState.h"
#include "platform/base/PictureFiles.h"
#include "platform/imaging/CvImage.h"
#include "platform/imaging/PatternMatch.h"

namespace
{

// Scale from an 8-bit grey level to a 16-bit raw value. ShowAccumulated and LoadImageFile both
// multiply by it, so scanned frames and loaded pictures lie on one raw scale and can share the
// display levels.
constexpr double kRawPerGrey = kAxRawPerGrey;
// SetImageRecord refuses a longer side, so a described picture takes at most 4096 x 4096 x 2 =
// 33554432 bytes of raw data.
constexpr int kMaxSide = 4096;
const char kRecordMagic[4] = { 'K', 'Y', 'R', 'I' };

// Clips a rectangle to a picture of the given size. Without overlap the result is empty, so a loop
// over its rows simply does not run.
cv::Rect Inside(const cv::Rect& r, const cv::Size& size)
{
    return r & cv::Rect(0, 0, size.width, size.height);
}

// Stores the value lowest byte first whatever the host's byte order. The address needs no
// alignment, so it may point anywhere into a byte record.
void PutInt(uint8_t* at, int32_t v)
{
    qToLittleEndian<int32_t>(v, at);
}

int32_t GetInt(const uint8_t* at)
{
    return qFromLittleEndian<int32_t>(at);
}

} // namespace

// Fills one table entry for each possible 16-bit raw value, so drawing costs a lookup a pixel.
// With gain 100, offset 0 and gamma 2, raw 32768 gives 0.5, squared 0.25, times 255 is 63.75,
// stored as 64.
void TAxScanForm::BuildLevelLut()
{
    levelLut_.resize(65536);
    const double g = gamma_ > 0.0 ? gamma_ : 1.0;
    for (int v = 0; v < 65536; ++v) {
        double x = v / 65535.0 * gainPercent_ / 100.0 + offsetPercent_ / 100.0;
        // Must come before the power: a negative base with a fractional gamma would give NaN. It
        // also keeps the result within 0 to 255 for the byte cast. At gain 200 and offset 0, raw
        // 32768 lands just above 1 and is held at 255.
        x = std::clamp(x, 0.0, 1.0);
        if (g != 1.0)
            x = std::pow(x, g);
        levelLut_[static_cast<size_t>(v)] = static_cast<uint8_t>(std::lround(x * 255.0));
    }
}

// Redraws the given part of the shown image from the raw data through the level table, then
// applies the display filter. The raw data are not changed, so the image can be redrawn with other
// levels at any time.
void TAxScanForm::ShowRaw(const cv::Rect& area)
{
    // The loop uses the same row and column for raw data and image, so unequal sizes would index
    // outside one of them. In that case nothing is drawn.
    if (d_->raw_.empty() || image_.isNull() || d_->raw_.cols != image_.width() || d_->raw_.rows != image_.height())
        return;
    // The table is made on first use. A later SetDisplayLevel does not empty it; ApplyDisplayLevel
    // rebuilds it.
    if (levelLut_.empty())
        BuildLevelLut();
    const cv::Rect a = Inside(area, d_->raw_.size());
    // The matrix has to share the image's pixels, since writing through it is what changes image_.
    cv::Mat shown = imaging::GreyMatOf(image_);
    for (int y = a.y; y < a.y + a.height; ++y) {
        const uint16_t* src = d_->raw_.ptr<uint16_t>(y);
        uint8_t* dst = shown.ptr<uint8_t>(y);
        for (int x = a.x; x < a.x + a.width; ++x)
            dst[x] = levelLut_[src[x]];
    }
    ApplyDisplayFilter(image_);
    update();
}

// Brings the run's area of the raw data up to date and, unless the cover is on, the shown image
// too. A null frame means the average is taken from acc_; otherwise the given 8-bit frame is
// itself the average. Needs a run in d_->run_.
void TAxScanForm::ShowAccumulated(const cv::Mat* frame)
{
    const cv::Rect area = d_->run_->area;
    // A new picture size starts from zeros, so pixels outside the scanned area read as black and
    // not as leftovers.
    if (d_->raw_.size() != d_->run_->full)
        d_->raw_ = cv::Mat::zeros(d_->run_->full, CV_16U);
    // A view into raw_, not a copy. The conversion below finds its size and type already right and
    // so writes into raw_ itself; values beyond 65535 are saturated.
    cv::Mat part = d_->raw_(area);
    if (!frame) {
        d_->acc_.convertTo(part, CV_16U, kRawPerGrey);
        // Under the still cover the scan goes on but the shown image stays.
        if (!showCover)
            ShowRaw(area);
        return;
    }
    // The average is this frame alone: each pixel's raw value and shown grey
    // follow from its grey level, looked up in one pass over the frame (the
    // raw values as the average's conversion of the frame's floats makes
    // them, the shown ones through the display levels as ShowRaw takes
    // them).
    cv::Mat levels(1, 256, CV_32F);
    for (int g = 0; g < 256; ++g)
        levels.at<float>(0, g) = static_cast<float>(g);
    cv::Mat rawOfGrey;
    // Using the same conversion as the averaged path gives the same rounding and saturation, so a
    // pixel does not jump when the source changes between a single frame and the average.
    levels.convertTo(rawOfGrey, CV_16U, kRawPerGrey);
    const uint16_t* raw = rawOfGrey.ptr<uint16_t>();
    const bool shown = !showCover && !image_.isNull() && d_->raw_.cols == image_.width()
        && d_->raw_.rows == image_.height();
    // The raw data are still written when nothing can be shown, which is what lets CoverOff redraw
    // the current state later.
    if (!shown) {
        for (int y = 0; y < area.height; ++y) {
            const uint8_t* __restrict src = frame->ptr<uint8_t>(y);
            uint16_t* __restrict dst = part.ptr<uint16_t>(y);
            for (int x = 0; x < area.width; ++x)
                dst[x] = raw[src[x]];
        }
        return;
    }
    if (levelLut_.empty())
        BuildLevelLut();
    // Joins the two lookups, grey to raw and raw to shown, into one table of 256 entries, so the
    // pixel loop does not read the large level table.
    uint8_t showOfGrey[256];
    for (int g = 0; g < 256; ++g)
        showOfGrey[g] = levelLut_[raw[g]];
    cv::Mat show = imaging::GreyMatOf(image_);
    for (int y = 0; y < area.height; ++y) {
        const uint8_t* __restrict src = frame->ptr<uint8_t>(y);
        uint16_t* __restrict dst = part.ptr<uint16_t>(y);
        // The frame and the raw view start at the area's corner, but the image starts at the
        // picture's. For an area at (10, 20), frame row 0 goes to image row 20 from column 10.
        uint8_t* __restrict out = show.ptr<uint8_t>(area.y + y) + area.x;
        for (int x = 0; x < area.width; ++x) {
            dst[x] = raw[src[x]];
            out[x] = showOfGrey[src[x]];
        }
    }
    ApplyDisplayFilter(image_);
    update();
}

// Filters the part of the image under the filter's rectangle in place. The filtered values replace
// the shown ones, so they can be undone only by redrawing from the raw data.
void TAxScanForm::ApplyDisplayFilter(QImage& img) const
{
    if (!d_->filter_ || img.isNull())
        return;
    const QRect r = d_->filter_->rect.intersected(img.rect());
    if (r.isEmpty())
        return;
    cv::Mat roi = imaging::GreyMatOf(img)(cv::Rect(r.x(), r.y(), r.width(), r.height()));
    cv::Mat out;
    // The anchor (-1, -1) means the kernel's centre, which is a real pixel because DisplayFilter
    // accepts odd sizes only. Results outside 0 to 255 are saturated by the 8-bit output.
    cv::filter2D(roi, out, CV_8U, d_->filter_->kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    out.copyTo(roi);
}

// Lends a part of the shown image under a new number. The part is clipped to the image, and 0 is
// returned when nothing is left of it. The entry stays in lent_ until ReleaseImageHandle is
// called.
intptr_t TAxScanForm::GetImageHandle(int left, int top, int width, int height)
{
    Advance(true);
    const QRect r = QRect(left, top, width, height).intersected(image_.rect());
    if (image_.isNull() || r.isEmpty())
        return 0;
    const intptr_t handle = ++nextHandle_;
    // A deep copy, so frames that arrive later do not change the lent part.
    lent_[handle] = image_.copy(r);
    return handle;
}

// Returns false for a number that was never lent or is already released, so a second release does
// no harm.
bool TAxScanForm::ReleaseImageHandle(intptr_t handle)
{
    return lent_.erase(handle) != 0;
}

// An unknown number gives a null image. The returned QImage holds its own reference to the pixels
// and stays valid after the handle is released.
QImage TAxScanForm::ImageOfHandle(intptr_t handle) const
{
    const auto it = lent_.find(handle);
    return it == lent_.end() ? QImage() : it->second;
}

// Writes the description that belongs to the raw data of SaveImageData. The caller's buffer must
// hold kAxImageRecordSize bytes. LoadImageData later takes width and height from bytes 32 and 36,
// so these places must stay in step with SetImageRecord.
void TAxScanForm::GetImageRecord(uint8_t* record)
{
    Advance(true);
    // Starts as zeros, so the bytes not filled below are defined and read as 0.
    std::array<uint8_t, kAxImageRecordSize> r {};
    std::memcpy(r.data(), kRecordMagic, 4);
    PutInt(r.data() + 4, activeBoardId_);
    PutInt(r.data() + 8, displayId_);
    PutInt(r.data() + 12, d_->run_ ? static_cast<int32_t>(d_->run_->type) : 0);
    PutInt(r.data() + 16, static_cast<int32_t>(frameCount_));
    PutInt(r.data() + 20, 16); // bits a pixel of the raw data
    // Bytes 24..31 are the callers' to use (they zero them on restore).
    PutInt(r.data() + 32, d_->raw_.empty() ? ImageWidth() : d_->raw_.cols);
    PutInt(r.data() + 36, d_->raw_.empty() ? ImageHeight() : d_->raw_.rows);
    // The record holds the dwell in nanoseconds: 0.1 microseconds is stored as 100.0.
    const double dwellNs = PixelDwellUs() * 1000.0;
    qToLittleEndian<double>(dwellNs, r.data() + 40);
    std::memcpy(record, r.data(), r.size());
}

// Keeps a description for the next LoadImageData; the picture itself does not change here. A side
// of 4096 is accepted, 4097 or 0 throws, and a refused record leaves the former description in
// place.
void TAxScanForm::SetImageRecord(const uint8_t* record)
{
    const int32_t w = GetInt(record + 32);
    const int32_t h = GetInt(record + 36);
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
        throw EAxScanError(QStringLiteral("Image description of %1 x %2 pixels refused").arg(w).arg(h));
    std::memcpy(record_.data(), record, record_.size());
    recordSet_ = true;
}

// Writes the raw values row by row, two bytes each with the low byte first and no header. A
// picture of 512 x 512 gives 524288 bytes, and its size must be known from elsewhere to read it
// back.
bool TAxScanForm::SaveImageData(const QString& file)
{
    Advance(true);
    if (d_->raw_.empty())
        return false;
    // The data go to a temporary file that replaces the target on commit. Each early return below
    // therefore leaves an existing file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    std::vector<uint8_t> row(static_cast<size_t>(d_->raw_.cols) * 2);
    for (int y = 0; y < d_->raw_.rows; ++y) {
        const uint16_t* src = d_->raw_.ptr<uint16_t>(y);
        for (int x = 0; x < d_->raw_.cols; ++x)
            qToLittleEndian<uint16_t>(src[x], row.data() + 2 * x);
        if (out.write(reinterpret_cast<const char*>(row.data()), static_cast<qint64>(row.size()))
            != static_cast<qint64>(row.size()))
            return false;
    }
    return out.commit();
}

// Reads what SaveImageData wrote. The size comes from the stored description or, where none was
// set, from the present raw data; without either it fails.
bool TAxScanForm::LoadImageData(const QString& file)
{
    const int w = recordSet_ ? GetInt(record_.data() + 32) : d_->raw_.cols;
    const int h = recordSet_ ? GetInt(record_.data() + 36) : d_->raw_.rows;
    if (w < 1 || h < 1)
        return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = in.readAll();
    // A file of another size does not belong to the description: nothing shown is lost.
    if (data.size() != static_cast<qsizetype>(w) * h * 2)
        return false;
    // Reached only after the file's length has matched, as from here on the former raw data are
    // overwritten.
    d_->raw_.create(h, w, CV_16U);
    const auto* src = reinterpret_cast<const uint8_t*>(data.constData());
    for (int y = 0; y < h; ++y) {
        uint16_t* dst = d_->raw_.ptr<uint16_t>(y);
        for (int x = 0; x < w; ++x)
            dst[x] = qFromLittleEndian<uint16_t>(src + 2 * (static_cast<size_t>(y) * w + x));
    }
    // A new QImage has undefined pixels. ShowRaw over the full size then sets each of them, which
    // works because both sizes now agree.
    if (image_.width() != w || image_.height() != h)
        image_ = QImage(w, h, QImage::Format_Grayscale8);
    ShowRaw(cv::Rect(0, 0, w, h));
    return true;
}

// Saves the shown pixels, with display levels and filter in them, not the raw data. The rectangle
// is clipped to the image, so the file may be smaller than asked for.
bool TAxScanForm::SaveAreaImage(const QString& file, int left, int top, int width, int height)
{
    Advance(true);
    const QRect r = QRect(left, top, width, height).intersected(image_.rect());
    if (image_.isNull() || r.isEmpty())
        return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (!image_.copy(r).save(&out, "BMP"))
        return false;
    return out.commit();
}

// Returns 0 on success and 1 on failure. Unlike the save methods it does not clip: a region that
// reaches outside the image is refused, so that the copy's scale and origin stay as the caller
// expects.
int TAxScanForm::CopyRegion(int x, int y, int width, int height, int zoom, QPaintDevice* target)
{
    Advance(true);
    const QRect r(x, y, width, height);
    if (!target || zoom < 1 || image_.isNull() || r.isEmpty() || !image_.rect().contains(r))
        return 1;
    QPainter painter;
    if (!painter.begin(target))
        return 1;
    // Whole image pixels, so that a pattern drawn over the copy at the same zoom lies on them.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The copy lies at the target's upper left corner. A region of 64 x 48 at zoom 2 covers 128 x
    // 96 there.
    painter.drawImage(QRect(0, 0, width * zoom, height * zoom), image_, r);
    painter.end();
    return 0;
}

bool TAxScanForm::SaveThumbnail(
    const QString& file, int left, int top, int sourceWidth, int sourceHeight, int thumbWidth, int thumbHeight)
{
    Advance(true);
    const QRect r = QRect(left, top, sourceWidth, sourceHeight).intersected(image_.rect());
    if (image_.isNull() || r.isEmpty() || thumbWidth < 1 || thumbHeight < 1)
        return false;
    // The clipped part is stretched to exactly the asked size, so its proportions change when the
    // two shapes differ.
    const QImage thumb
        = image_.copy(r).scaled(thumbWidth, thumbHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (!thumb.save(&out, "BMP"))
        return false;
    return out.commit();
}

// Puts a picture file into the raw data at the given place and redraws that part. Going through
// the raw data makes the display levels apply to it and lets later redraws keep it.
bool TAxScanForm::LoadImageFile(const QString& file, int left, int top)
{
    QImage img;
    if (!img.load(file))
        return false;
    img = img.convertToFormat(QImage::Format_Grayscale8);
    if (image_.isNull()) {
        // Makes the image just large enough for the picture at its offset: 100 x 80 at (20, -5)
        // gives 120 x 80. A negative offset adds nothing, as that part is cut off.
        image_ = QImage(img.width() + std::max(0, left), img.height() + std::max(0, top), QImage::Format_Grayscale8);
        image_.fill(0);
    }
    if (d_->raw_.cols != image_.width() || d_->raw_.rows != image_.height())
        d_->raw_ = cv::Mat::zeros(image_.height(), image_.width(), CV_16U);
    const cv::Rect dest = Inside(cv::Rect(left, top, img.width(), img.height()), d_->raw_.size());
    if (dest.empty())
        return false;
    // Skips the source pixels that were clipped away. With left at -5 the target starts at column
    // 0 and the source at column 5.
    const cv::Mat src = imaging::GreyMatOf(img)(cv::Rect(dest.x - left, dest.y - top, dest.width, dest.height));
    cv::Mat part = d_->raw_(dest);
    src.convertTo(part, CV_16U, kRawPerGrey);
    ShowRaw(dest);
    return true;
}

void TAxScanForm::CoverOn(int, int, int)
{
    // Frames due up to now are taken in before the flag is set, so the image that stays is the
    // latest one.
    Advance(true);
    showCover = true;
}

// Scanning kept updating the raw data under the cover, so one full redraw brings the image up to
// the present state.
void TAxScanForm::CoverOff()
{
    showCover = false;
    if (!d_->raw_.empty())
        ShowRaw(cv::Rect(0, 0, d_->raw_.cols, d_->raw_.rows));
}

// Counts raw values, not shown greys, so display levels and filter have no influence. The caller's
// array needs 65536 entries; they sum to the number of raw pixels and are all 0 without raw data.
void TAxScanForm::GetHistogram(uint32_t* counts)
{
    Advance(true);
    std::fill(counts, counts + 65536, 0u);
    for (int y = 0; y < d_->raw_.rows; ++y) {
        const uint16_t* src = d_->raw_.ptr<uint16_t>(y);
        for (int x = 0; x < d_->raw_.cols; ++x)
            ++counts[src[x]];
    }
}

// Only stores the values; ApplyDisplayLevel makes them visible. A negative gain becomes 0, and a
// gamma of 0 or less becomes 1, which leaves the curve straight.
void TAxScanForm::SetDisplayLevel(double gainPercent, double offsetPercent, double gamma)
{
    gainPercent_ = std::max(0.0, gainPercent);
    offsetPercent_ = offsetPercent;
    gamma_ = gamma > 0.0 ? gamma : 1.0;
}

void TAxScanForm::ApplyDisplayLevel()
{
    BuildLevelLut();
    if (!d_->raw_.empty())
        ShowRaw(cv::Rect(0, 0, d_->raw_.cols, d_->raw_.rows));
}

// Mode 0 removes the filter; another mode sets a square kernel, given row by row, for a rectangle
// of the image. The filter is kept and runs again with each later redraw.
int16_t TAxScanForm::DisplayFilter(int mode, int left, int top, int width, int height, int size, const int32_t* kernel)
{
    Advance(true);
    if (mode == 0) {
        d_->filter_.reset();
        // The filtered pixels cannot be turned back, so the unfiltered image is made anew from the
        // raw data.
        if (!d_->raw_.empty())
            ShowRaw(cv::Rect(0, 0, d_->raw_.cols, d_->raw_.rows));
        return 0;
    }
    if (!kernel || size < 1 || size > 31 || size % 2 == 0)
        throw EAxScanError(QStringLiteral("Display filter of size %1 refused").arg(size));
    cv::Mat k(size, size, CV_32F);
    double sum = 0.0;
    for (int i = 0; i < size * size; ++i) {
        k.at<float>(i / size, i % size) = static_cast<float>(kernel[i]);
        sum += kernel[i];
    }
    // Dividing by the sum keeps the mean brightness: nine ones become 1/9 each. A kernel that sums
    // to 0, such as an edge kernel, cannot be scaled this way and is used as given.
    if (sum != 0.0)
        k /= sum;
    d_->filter_ = Filter { QRect(left, top, width, height), k };
    ApplyDisplayFilter(image_);
    update();
    return 0;
}

// Mean of the shown greys, 0 to 255, so it changes with display levels and filter. An area outside
// the image gives 0.0, the same value as a black one.
double TAxScanForm::GetAreaBrightness(int left, int top, int width, int height)
{
    Advance(true);
    const QRect r = QRect(left, top, width, height).intersected(image_.rect());
    if (image_.isNull() || r.isEmpty())
        return 0.0;
    return cv::mean(imaging::GreyMatOf(image_)(cv::Rect(r.x(), r.y(), r.width(), r.height())))[0];
}

// Straight distance in pixels times the pitch: from (0, 0) to (3, 4) at pitch 2 the result is 10.
double TAxScanForm::MeasureLine(int x1, int y1, int x2, int y2, double pitch) const
{
    return std::hypot(static_cast<double>(x2 - x1), static_cast<double>(y2 - y1)) * pitch;
}

bool TAxScanForm::LoadSearchModel(int model, const QString& file)
{
    return LoadModelTilted(model, file, 0.0, false, false);
}

bool TAxScanForm::LoadModelTilted(int model, const QString& file, double angleDeg, bool, bool)
{
    // A model is mostly registered right after its file was written: read
    // from the disk only when the file changed since.
    QImage img = picturefiles::ReadGrey(file);
    if (img.isNull())
        return false;
    // The model outlives the loaded image, so it needs pixels of its own.
    cv::Mat m = imaging::GreyMatOf(img).clone();
    const double c = std::fabs(std::cos(angleDeg * 3.14159265358979323846 / 180.0));
    // Foreshortens the model's height by the cosine of the tilt: at 52 degrees 100 rows become 62.
    // Below about 2.5 degrees the change is too small and resampling is left out. At least one row
    // remains.
    if (c < 0.999)
        cv::resize(
            m, m, cv::Size(m.cols, std::max(1, static_cast<int>(std::lround(m.rows * c)))), 0, 0, cv::INTER_AREA);
    d_->models_[model] = m;
    // A mask from an earlier model of this number belongs to other pixels and may have another
    // size, so it must go with that model.
    d_->modelMasks_.erase(model);
    return true;
}

// Loads a model of which only some pixels count. Both pictures must have the same size. On failure
// the earlier model and mask of this number stay.
bool TAxScanForm::LoadSearchModel(int model, const QString& baseFile, const QString& maskFile)
{
    QImage base, masked;
    if (!base.load(baseFile) || !masked.load(maskFile))
        return false;
    base = base.convertToFormat(QImage::Format_Grayscale8);
    masked = masked.convertToFormat(QImage::Format_Grayscale8);
    if (base.size() != masked.size())
        return false;
    const cv::Mat b = imaging::GreyMatOf(base).clone();
    // The mask image is the base with what does not count blanked: the
    // pixels it kept as they were are the model. A blank of 0 is told from
    // a black pixel of the base by the base's 0 being written as 2.
    const cv::Mat m = imaging::GreyMatOf(masked);
    cv::Mat keep, nonZero, baseZero, markedTwo;
    cv::compare(b, m, keep, cv::CMP_EQ);
    cv::compare(m, 0, nonZero, cv::CMP_NE);
    cv::compare(b, 0, baseZero, cv::CMP_EQ);
    cv::compare(m, 2, markedTwo, cv::CMP_EQ);
    // Base 120 with mask 120 counts, base 120 with mask 0 does not. A base of 0 counts when the
    // mask holds 2 and is left out when the mask holds 0.
    keep = (keep & nonZero) | (baseZero & markedTwo);
    if (cv::countNonZero(keep) == 0)
        return false;
    d_->models_[model] = b;
    // When the whole picture counts, no mask is stored and SearchModel runs the plain match.
    if (static_cast<size_t>(cv::countNonZero(keep)) == keep.total())
        d_->modelMasks_.erase(model);
    else
        d_->modelMasks_[model] = keep;
    return true;
}

// Looks for a loaded model in a part of the shown image and returns 1 when the score reaches
// MatchingPassLevel, else 0. The position stays (0, 0) when nothing is found, so the return value
// must be checked first.
int TAxScanForm::SearchModel(int left, int top, int width, int height, int count, double& x, double& y)
{
    Advance(true);
    x = 0.0;
    y = 0.0;
    // The fifth argument names the model where one of that number is loaded.
    auto it = d_->models_.find(count);
    if (it == d_->models_.end())
        it = d_->models_.find(1);
    const QRect r = QRect(left, top, width, height).intersected(image_.rect());
    double score = 0.0;
    int found = 0;
    // A region smaller than the model leaves no place to lay it, so the search is skipped and the
    // score stays 0.
    if (it != d_->models_.end() && !image_.isNull() && r.width() >= it->second.cols && r.height() >= it->second.rows) {
        const cv::Mat region = imaging::GreyMatOf(image_)(cv::Rect(r.x(), r.y(), r.width(), r.height()));
        const auto mask = d_->modelMasks_.find(it->first);
        const imaging::TemplateMatch match
            = imaging::FindTemplate(region, it->second, mask != d_->modelMasks_.end() ? mask->second : cv::Mat());
        score = match.Score * 100.0;
        if (score >= MatchingPassLevel) {
            found = 1;
            // The match is given from the region's corner; adding the clipped corner turns it into
            // image coordinates.
            x = r.x() + match.X;
            y = r.y() + match.Y;
        }
    }
    // Called on failure as well, also without a model, so a waiting listener gets an answer for
    // each search.
    if (OnSearchComplete)
        OnSearchComplete(score, MatchingPassLevel);
    return found;
}
