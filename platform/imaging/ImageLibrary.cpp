/*
 * Keeps pictures, projection results, templates and display bindings in tables and hands callers
 * plain ids for them. An operation looks its ids up, checks ranges and shapes, and then works on
 * the cv::Mat behind them through OpenCV; an unknown id gives 0, false or an empty value. Pixels
 * are shared by reference count: a child buffer, or a matrix got from mat(), is a view of the same
 * memory, so writes through one show in the others. Operations therefore write into a
 * destination's existing pixels, because giving it a new matrix would cut it off from its parent.
 */
#include "platform/imaging/ImageLibrary.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <opencv2/imgproc.hpp>

#include "platform/base/AtomicFile.h"
#include "platform/base/Paths.h"
#include "platform/imaging/PatternMatch.h"
#include "platform/imaging/PictureFile.h"

ImageLibrary& ImageLibrary::instance()
{
    static ImageLibrary library;
    return library;
}

ImageLibrary::Id ImageLibrary::allocApplication()
{
    const Id id = nextId();
    applications_.push_back(id);
    return id;
}

// Only the application's own entry goes; buffers, results and models stay until they are freed by
// their own ids.
void ImageLibrary::freeApplication(Id app)
{
    applications_.erase(std::remove(applications_.begin(), applications_.end(), app), applications_.end());
}

ImageLibrary::Id ImageLibrary::allocSystem(const QString& descriptor)
{
    const Id id = nextId();
    systems_[id] = descriptor;
    return id;
}

QString ImageLibrary::systemDescriptor(Id system) const
{
    const auto it = systems_.find(system);
    return it == systems_.end() ? QString() : it->second;
}

namespace
{

// The failure value is -1 because OpenCV's type codes start at 0 (CV_8U), so 0 could not mark an
// unknown type.
int CvType(int type)
{
    switch (type) {
    case ImageLibrary::kType8:
        return CV_8U;
    case ImageLibrary::kType16:
        return CV_16U;
    case ImageLibrary::kType32:
        return CV_32S;
    default:
        return -1;
    }
}

} // namespace

ImageLibrary::Id ImageLibrary::allocBuffer(Id, int sizeX, int sizeY, int type, long)
{
    const int cvType = CvType(type);
    if (cvType < 0 || sizeX <= 0 || sizeY <= 0)
        return 0;
    const Id id = nextId();
    buffers_[id].pixels = cv::Mat::zeros(sizeY, sizeX, cvType);
    return id;
}

// The child is a header onto the parent's pixels, not a copy. The rectangle must lie wholly inside
// the parent; it is refused rather than clipped. A child may itself be a parent, with x and y then
// counted from that child's corner. The parent's palette is not passed on.
ImageLibrary::Id ImageLibrary::allocChild(Id parent, int x, int y, int w, int h)
{
    const auto it = buffers_.find(parent);
    if (it == buffers_.end())
        return 0;
    const cv::Mat& p = it->second.pixels;
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > p.cols || y + h > p.rows)
        return 0;
    const Id id = nextId();
    buffers_[id].pixels = p(cv::Rect(x, y, w, h));
    return id;
}

// Drops the table's reference only. The memory lives on while a child, a parent or a matrix from
// mat() still refers to it, so buffers may be freed in any order.
bool ImageLibrary::freeBuffer(Id buffer)
{
    return buffers_.erase(buffer) > 0;
}

ImageLibrary::Id ImageLibrary::allocDisplay(Id, int, const QString&, long)
{
    const Id id = nextId();
    displays_[id] = Display {};
    return id;
}

void ImageLibrary::selectWindow(Id display, Id buffer, quintptr window)
{
    const auto it = displays_.find(display);
    if (it != displays_.end())
        it->second = Display { buffer, window };
}

ImageLibrary::Id ImageLibrary::allocProjectionResult(Id, int entries, int)
{
    const Id id = nextId();
    results_[id] = std::vector<double>(static_cast<size_t>(std::max(entries, 0)), 0.0);
    return id;
}

bool ImageLibrary::freeResult(Id result)
{
    return results_.erase(result) > 0;
}

// The value is saturated to the pixel type, so 300 fills an 8-bit buffer with 255. Clearing a
// child changes just its rectangle of the parent.
void ImageLibrary::clear(Id buffer, double value)
{
    const auto it = buffers_.find(buffer);
    if (it != buffers_.end())
        it->second.pixels.setTo(cv::Scalar(value));
}

bool ImageLibrary::put(Id buffer, int x, int y, int w, int h, const void* data)
{
    const auto it = buffers_.find(buffer);
    if (it == buffers_.end() || !data)
        return false;
    cv::Mat& m = it->second.pixels;
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > m.cols || y + h > m.rows)
        return false;
    // Wraps the caller's memory without copying. It must hold h rows of w values with no padding
    // between them, in the buffer's own pixel type. The const_cast is needed by cv::Mat's
    // constructor; the data is only read.
    const cv::Mat src(h, w, m.type(), const_cast<void*>(data));
    src.copyTo(m(cv::Rect(x, y, w, h)));
    return true;
}

bool ImageLibrary::get(Id buffer, int x, int y, int w, int h, void* data) const
{
    const auto it = buffers_.find(buffer);
    if (it == buffers_.end() || !data)
        return false;
    const cv::Mat& m = it->second.pixels;
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > m.cols || y + h > m.rows)
        return false;
    // The header already has the size and type of the rectangle, so copyTo keeps it and the pixels
    // land in the caller's memory, packed without row padding.
    cv::Mat dst(h, w, m.type(), data);
    m(cv::Rect(x, y, w, h)).copyTo(dst);
    return true;
}

bool ImageLibrary::resize(Id source, Id dest, double factorX, double factorY, int interpolation)
{
    const auto s = buffers_.find(source);
    const auto d = buffers_.find(dest);
    if (s == buffers_.end() || d == buffers_.end())
        return false;
    const cv::Mat& src = s->second.pixels;
    cv::Mat& dst = d->second.pixels;
    int flag = cv::INTER_LINEAR;
    if (interpolation == kNearest)
        flag = cv::INTER_NEAREST;
    else if (interpolation == kBicubic)
        flag = cv::INTER_CUBIC;
    // A factor of zero or less stretches that direction over the whole destination. A positive one
    // gives the truncated scaled size, held between 1 and the destination's: 101 columns at 0.5
    // give 50. Destination pixels beyond this size keep their old values.
    cv::Size size = dst.size();
    if (factorX > 0)
        size.width = std::min(dst.cols, std::max(1, static_cast<int>(src.cols * factorX)));
    if (factorY > 0)
        size.height = std::min(dst.rows, std::max(1, static_cast<int>(src.rows * factorY)));
    cv::Mat out;
    cv::resize(src, out, size, 0, 0, flag);
    // The destination may be a child: write into its pixels, never replace them.
    out.convertTo(out, dst.type());
    out.copyTo(dst(cv::Rect(0, 0, size.width, size.height)));
    return true;
}

ImageLibrary::Id ImageLibrary::importFile(const QString& fileName, int, Id)
{
    QImage img;
    if (!ReadWholePicture(ResolvePath(fileName), img))
        return 0;
    Buffer b;
    // An indexed picture keeps its raw indices as pixel values, with the colours set aside for
    // exportFile. Converting it to grey would replace the indices by brightnesses.
    if (img.format() == QImage::Format_Indexed8) {
        b.palette = img.colorTable();
    } else {
        img = img.convertToFormat(QImage::Format_Grayscale8);
    }
    b.pixels = cv::Mat(img.height(), img.width(), CV_8U);
    // Copied row by row because QImage pads its rows to four bytes while the matrix packs them.
    for (int r = 0; r < img.height(); ++r)
        std::copy_n(img.constScanLine(r), img.width(), b.pixels.ptr<uint8_t>(r));
    const Id id = nextId();
    buffers_[id] = std::move(b);
    return id;
}

bool ImageLibrary::exportFile(const QString& fileName, int, Id buffer) const
{
    const auto it = buffers_.find(buffer);
    if (it == buffers_.end() || it->second.pixels.type() != CV_8U)
        return false;
    const cv::Mat& m = it->second.pixels;
    QImage img(m.cols, m.rows, QImage::Format_Indexed8);
    // Only a full palette of 256 entries is used again; with a shorter one or none, value i is
    // written as grey i.
    if (it->second.palette.size() == 256) {
        img.setColorTable(it->second.palette);
    } else {
        QVector<QRgb> grey(256);
        for (int i = 0; i < 256; ++i)
            grey[i] = qRgb(i, i, i);
        img.setColorTable(grey);
    }
    for (int r = 0; r < m.rows; ++r)
        std::copy_n(m.ptr<uint8_t>(r), m.cols, img.scanLine(r));
    // Encoding into memory first means that a failed encoding returns before the file on disk is
    // touched.
    QByteArray encoded;
    QBuffer sink(&encoded);
    sink.open(QIODevice::WriteOnly);
    if (!img.save(&sink, "BMP"))
        return false;
    return WriteFileAtomically(ResolvePath(fileName), encoded);
}

// Shared body of erode, dilate and open. It works on a clone, so the source stays unchanged and
// source and dest may be the same buffer or overlap. Zero iterations just copy, after the
// threshold in binary mode, which turns every value above 0 into 255.
bool ImageLibrary::morphology(Id source, Id dest, int iterations, int procMode, bool erodeFirst, bool both)
{
    const auto s = buffers_.find(source);
    const auto d = buffers_.find(dest);
    if (s == buffers_.end() || d == buffers_.end() || iterations < 0)
        return false;
    cv::Mat work = s->second.pixels.clone();
    if (procMode == kBinary)
        cv::threshold(work, work, 0, 255, cv::THRESH_BINARY);
    // Each pass of the 3 × 3 square reaches one pixel further, so two iterations act like a 5 × 5
    // square. Opening then removes bright spots less than 5 pixels wide or high away from the
    // border, and the dilation brings the larger ones back to size.
    const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    // Beyond the edge the picture continues as its edge pixels, so the
    // border neither grows nor shrinks by itself.
    if (iterations > 0) {
        if (erodeFirst)
            cv::erode(work, work, k, cv::Point(-1, -1), iterations, cv::BORDER_REPLICATE);
        else
            cv::dilate(work, work, k, cv::Point(-1, -1), iterations, cv::BORDER_REPLICATE);
        if (both)
            cv::dilate(work, work, k, cv::Point(-1, -1), iterations, cv::BORDER_REPLICATE);
    }
    cv::Mat& dst = d->second.pixels;
    if (dst.size() != work.size() || dst.type() != work.type())
        return false;
    work.copyTo(dst);
    return true;
}

bool ImageLibrary::erode(Id source, Id dest, int iterations, int procMode)
{
    return morphology(source, dest, iterations, procMode, true, false);
}

bool ImageLibrary::dilate(Id source, Id dest, int iterations, int procMode)
{
    return morphology(source, dest, iterations, procMode, false, false);
}

bool ImageLibrary::open(Id source, Id dest, int iterations, int procMode)
{
    return morphology(source, dest, iterations, procMode, true, true);
}

// The returned matrix shares the buffer's pixels, so writing through it changes the buffer even
// though this method is const. Its emptiness is how callers here recognise an unknown id.
cv::Mat ImageLibrary::mat(Id buffer) const
{
    const auto it = buffers_.find(buffer);
    return it == buffers_.end() ? cv::Mat() : it->second.pixels;
}

bool ImageLibrary::exists(Id id) const
{
    return buffers_.count(id) || systems_.count(id) || displays_.count(id) || results_.count(id)
        || std::find(applications_.begin(), applications_.end(), id) != applications_.end();
}

bool ImageLibrary::rotate(Id source, Id dest, double angleDeg, double sourceCentreX, double sourceCentreY,
    double destCentreX, double destCentreY, int interpolation)
{
    const cv::Mat src = mat(source);
    cv::Mat dst = mat(dest);
    if (src.empty() || dst.empty() || src.type() != dst.type())
        return false;
    // OpenCV puts pixel middles on whole numbers: half a pixel less.
    const double a = angleDeg * 0.017453292519943295;
    const double cs = std::cos(a), sn = std::sin(a);
    const double sx = sourceCentreX - 0.5, sy = sourceCentreY - 0.5;
    const double dx = destCentreX - 0.5, dy = destCentreY - 0.5;
    // Maps source to destination: turn about the source centre, then shift onto the destination
    // centre. With rows counted downwards, a positive angle turns counterclockwise: at 90 degrees
    // the point one pixel right of the source centre lands one pixel above the destination centre.
    // warpAffine inverts this matrix itself.
    const cv::Matx23d m(cs, sn, dx - (cs * sx + sn * sy), -sn, cs, dy - (-sn * sx + cs * sy));
    // dst may be a view into a larger buffer: warp into it in place.
    cv::warpAffine(src, dst, m, dst.size(), interpolation == kNearest ? cv::INTER_NEAREST : cv::INTER_LINEAR,
        cv::BORDER_CONSTANT, cv::Scalar(0));
    return true;
}

bool ImageLibrary::project(Id source, Id result, double angleDeg)
{
    const cv::Mat src = mat(source);
    const auto it = results_.find(result);
    if (src.empty() || it == results_.end())
        return false;
    // Only 90 degrees gives one sum per row; every other angle gives one sum per column.
    const bool rows = std::fabs(angleDeg - 90.0) < 1e-9;
    const int n = rows ? src.rows : src.cols;
    if (static_cast<int>(it->second.size()) < n)
        return false;
    cv::Mat sums;
    cv::reduce(src, sums, rows ? 1 : 0, cv::REDUCE_SUM, CV_64F);
    const double* v = sums.ptr<double>();
    // The reduced matrix is freshly allocated and so continuous, which lets a column of sums be
    // read as a plain array too. Entries of a longer result beyond n keep their earlier values.
    std::copy(v, v + n, it->second.begin());
    return true;
}

// Like project, but for a window and straight into the caller's array. Returns the number of sums
// written; an array too short for all of them gets none and the answer is 0.
int ImageLibrary::projectWindow(Id source, int x, int y, int w, int h, double angleDeg, double* values, int count) const
{
    const auto it = buffers_.find(source);
    if (it == buffers_.end() || !values)
        return 0;
    const cv::Mat& m = it->second.pixels;
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > m.cols || y + h > m.rows)
        return 0;
    const bool rows = std::fabs(angleDeg - 90.0) < 1e-9;
    const int n = rows ? h : w;
    if (n > count)
        return 0;
    // The sums land in the caller's array: reduce keeps a destination of the right shape.
    cv::Mat out = rows ? cv::Mat(n, 1, CV_64F, values) : cv::Mat(1, n, CV_64F, values);
    cv::reduce(m(cv::Rect(x, y, w, h)), out, rows ? 1 : 0, cv::REDUCE_SUM, CV_64F);
    return n;
}

int ImageLibrary::resultValues(Id result, double* values, int count) const
{
    const auto it = results_.find(result);
    if (it == results_.end() || !values)
        return 0;
    // Unlike projectWindow, a short array is filled as far as it goes.
    const int n = std::min(count, static_cast<int>(it->second.size()));
    std::copy(it->second.begin(), it->second.begin() + n, values);
    return n;
}

ImageLibrary::Id ImageLibrary::allocModel(Id, Id buffer, int x, int y, int w, int h)
{
    const cv::Mat m = mat(buffer);
    if (m.empty() || m.type() != CV_8U || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > m.cols || y + h > m.rows)
        return 0;
    const Id id = nextId();
    // Cloned so that later writes to the buffer, or freeing it, leave the model as it was.
    models_[id] = m(cv::Rect(x, y, w, h)).clone();
    return id;
}

bool ImageLibrary::freeModel(Id model)
{
    return models_.erase(model) > 0;
}

// The outputs are set only on success, with the matcher's score multiplied by 100; after false
// they hold what the caller put there.
bool ImageLibrary::findModel(Id model, Id target, double& x, double& y, double& score) const
{
    const auto it = models_.find(model);
    const cv::Mat t = mat(target);
    if (it == models_.end() || t.empty())
        return false;
    const imaging::TemplateMatch found = imaging::FindTemplate(t, it->second);
    if (!found.Valid)
        return false;
    x = found.X;
    y = found.Y;
    score = found.Score * 100.0;
    return true;
}
