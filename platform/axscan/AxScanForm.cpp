/*
 * Ties the control to the shared scan chain and holds the image side of its work: taking a
 * picture, processing it and painting it. The filters alter image_ in place through the matrix
 * GreyMatOf gives, with no copy back, and then ask for a repaint, so effects add up call after
 * call. PrepareFilter keeps a base in prepared_ and RestoreImage returns to it. StatusWord,
 * PrepareFilter and ZoomAt first call Advance, so that they work on the state and frame due by
 * now.
 */
#include "platform/axscan/AxScanForm.h"
#include "platform/axscan/AxScanState.h"
#include "platform/imaging/CvImage.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <opencv2/imgproc.hpp>

#include "platform/axscan/ScanChain.h"
#include "platform/base/Clock.h"
#include "platform/imaging/ImageLibrary.h"
#include "platform/vcl/PictureScale.h"

TAxScanForm::TAxScanForm(QWidget* parent)
    : QWidget(parent)
    , d_(std::make_unique<State>())
{
    setObjectName(QStringLiteral("AxScanForm"));
    timer_ = new TTimer(this);
    timer_->setInterval(20);
    timer_->setEnabled(false);
    timer_->OnTimer = [this] { Timer_ScanTimer(); };
    // Attached last, so that d_ and the timer exist before the chain can reach this control.
    ScanChain::instance().Attach(this);
}

TAxScanForm::~TAxScanForm()
{
    // Ends the run without the stop event, which CloseBoard does raise. Detaching comes last,
    // after run, spot and buffer are gone.
    if (d_->run_)
        Finish(false);
    EndSpot();
    if (bufferId_ != 0)
        ImageLibrary::instance().freeBuffer(bufferId_);
    ScanChain::instance().Detach(this);
}

bool TAxScanForm::IsSpotOn() const
{
    return d_->spot_.has_value();
}

bool TAxScanForm::IsAcbRunning() const
{
    return d_->acb_.has_value();
}

void TAxScanForm::SetActiveBoardId(int id)
{
    // The id also indexes the two-element acbTarget_, so no other value may get through.
    if (id != 0 && id != 1)
        throw EAxScanError(QStringLiteral("No scan board %1").arg(id));
    activeBoardId_ = id;
}

int TAxScanForm::StatusWord()
{
    Advance(true);
    int word = 0;
    if (scanning_)
        word |= kAxStatusScanning;
    if (d_->run_ && d_->run_->type == AxScanType::Camera)
        word |= kAxStatusCamera;
    return word;
}

int TAxScanForm::InitBoard(int flags, const QString& file, const QString&)
{
    const bool ok = ScanChain::instance().Init(flags, file);
    // Cleared even when Init fails: the result is then -1, yet the board counts as available.
    closed_ = false;
    // The blue key of direct drawing where the configuration asks for it.
    if ((flags & 0x0080) != 0)
        SetDdrawColorKey(0, 0, 255);
    return ok ? 0 : -1;
}

int TAxScanForm::CloseBoard()
{
    if (d_->run_)
        Finish(true);
    scanning_ = false;
    EndSpot();
    closed_ = true;
    return 0;
}

double TAxScanForm::RequestedValue() const
{
    return ScanChain::instance().RequestedValue();
}

void TAxScanForm::SetRequestedValue(double value)
{
    ScanChain::instance().SetRequestedValue(value);
}

void TAxScanForm::SetImage(const QImage& image)
{
    image_ = image.convertToFormat(QImage::Format_Grayscale8);
    update();
}

int16_t TAxScanForm::PrepareFilter(int mode)
{
    Advance(true);
    // A deep copy, since the filters overwrite the pixels of image_. Other modes leave the earlier
    // base in place.
    if (mode == 1)
        prepared_ = image_.copy();
    return 0;
}

void TAxScanForm::RestoreImage()
{
    // Copied again, so that later filters leave the base intact and it can be restored repeatedly.
    if (!prepared_.isNull())
        image_ = prepared_.copy();
    update();
}

int16_t TAxScanForm::ApplyGamma(int, double gamma)
{
    // Written as a negation so that NaN is refused too.
    if (!(gamma > 0.0))
        throw EAxScanError(QStringLiteral("Gamma must be positive"));
    if (image_.isNull())
        return 0;
    cv::Mat lut(1, 256, CV_8U);
    // Black and white stay fixed; a gamma above 1 darkens the levels between. With gamma 2, level
    // 128 becomes 255 x (128 / 255)^2 = 64.25, stored as 64.
    for (int i = 0; i < 256; ++i)
        lut.at<uint8_t>(i) = cv::saturate_cast<uint8_t>(std::lround(255.0 * std::pow(i / 255.0, gamma)));
    cv::Mat m = imaging::GreyMatOf(image_);
    cv::LUT(m, lut, m);
    update();
    return 0;
}

// Corners may come in either order. The right and bottom bounds are exclusive while QRect's corner
// is inclusive, hence the - 1: 100 to 200 covers 100 columns, and equal bounds give an empty
// rectangle.
QRect TAxScanForm::Clipped(int left, int top, int right, int bottom) const
{
    // The windows pass (0, 0)–(1000, 1000) whatever the image size.
    return QRect(QPoint(std::min(left, right), std::min(top, bottom)),
        QPoint(std::max(left, right) - 1, std::max(top, bottom) - 1))
        .intersected(image_.rect());
}

int16_t TAxScanForm::Sharpen(const int32_t* kernel, int left, int top, int right, int bottom)
{
    const QRect r = Clipped(left, top, right, bottom);
    if (image_.isNull() || r.isEmpty())
        return 0;
    cv::Mat k(3, 3, CV_32F);
    for (int i = 0; i < 9; ++i)
        k.at<float>(i / 3, i % 3) = static_cast<float>(kernel[i]);
    cv::Mat m = imaging::GreyMatOf(image_);
    cv::Mat roi = m(cv::Rect(r.x(), r.y(), r.width(), r.height()));
    cv::Mat out;
    // The weights are not normalised; both kernels used here sum to 1, which keeps flat areas at
    // their grey. Since roi is a view, its inner edges draw on the image pixels around it.
    cv::filter2D(roi, out, CV_8U, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    out.copyTo(roi);
    update();
    return 0;
}

int16_t TAxScanForm::EdgeEmphasis(int, int left, int top, int right, int bottom)
{
    static const int32_t k[9] = { 0, -1, 0, -1, 5, -1, 0, -1, 0 };
    return Sharpen(k, left, top, right, bottom);
}

int16_t TAxScanForm::EdgeEmphasisHard(int, int left, int top, int right, int bottom)
{
    // Stronger than EdgeEmphasis because the diagonals count too: a pixel of 110 among 100s
    // becomes 990 - 800 = 190, there 550 - 400 = 150.
    static const int32_t k[9] = { -1, -1, -1, -1, 9, -1, -1, -1, -1 };
    return Sharpen(k, left, top, right, bottom);
}

int16_t TAxScanForm::ZoomAt(int x, int y, double factor)
{
    Advance(true);
    if (image_.isNull())
        return 0;
    factor = std::max(factor, 1.0);
    const int w = std::max(1, static_cast<int>(image_.width() / factor));
    const int h = std::max(1, static_cast<int>(image_.height() / factor));
    // Near a border the window shifts inwards instead of shrinking: for width 640, factor 2 and x
    // = 600, 600 - 160 = 440 is clamped to 320.
    const int left = std::clamp(x - w / 2, 0, image_.width() - w);
    const int top = std::clamp(y - h / 2, 0, image_.height() - h);
    cv::Mat m = imaging::GreyMatOf(image_);
    // The clone is needed because resize writes over the same pixels it would otherwise read.
    cv::Mat part = m(cv::Rect(left, top, w, h)).clone();
    cv::resize(part, m, m.size(), 0, 0, cv::INTER_LINEAR);
    update();
    return 0;
}

int16_t TAxScanForm::RefreshDisplay()
{
    update();
    return 0;
}

void TAxScanForm::UnsharpMask(int left, int top, int right, int bottom, double radius, double effect, double threshold)
{
    if (!(radius > 0.0) || effect < 0.0 || threshold < 0.0)
        throw EAxScanError(QStringLiteral("Unsharp parameters out of range"));
    const QRect r = Clipped(left, top, right, bottom);
    if (image_.isNull() || r.isEmpty())
        return;
    cv::Mat m = imaging::GreyMatOf(image_);
    cv::Mat roi = m(cv::Rect(r.x(), r.y(), r.width(), r.height()));
    cv::Mat blurred;
    // Blurred in full before the loop changes a pixel, so each difference comes from the
    // unsharpened picture. The zero size lets OpenCV derive the kernel from the radius, taken as
    // sigma.
    cv::GaussianBlur(roi, blurred, cv::Size(0, 0), radius, radius, cv::BORDER_REPLICATE);
    for (int y = 0; y < roi.rows; ++y) {
        uint8_t* p = roi.ptr<uint8_t>(y);
        const uint8_t* b = blurred.ptr<uint8_t>(y);
        for (int x = 0; x < roi.cols; ++x) {
            const double diff = static_cast<double>(p[x]) - b[x];
            // With effect 0.5 and threshold 10, a pixel of 120 over a blur of 100 becomes 130; a
            // difference equal to the threshold changes nothing.
            if (std::fabs(diff) > threshold)
                p[x] = cv::saturate_cast<uint8_t>(std::lround(p[x] + effect * diff));
        }
    }
    update();
}

void TAxScanForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Direct drawing shows the image pixel for pixel, centred in the
    // picture; otherwise it fills the control. A control that shows its
    // picture scaled (platform/vcl/PictureScale.h) scales the image with it.
    QRect target = rect();
    if (DdrawMode && !image_.isNull()) {
        const PictureScale scale = PictureScaleOf(this);
        const QSize picture = scale.picture();
        // Centred in unscaled picture units first, then scaled: a 640 x 480 image in an 800 x 600
        // picture starts at (80, 60).
        target = scale.toShown(QRect(
            QPoint((picture.width() - image_.width()) / 2, (picture.height() - image_.height()) / 2), image_.size()));
    }
    if (!image_.isNull())
        p.drawImage(target, image_);
    // Drawn into the same target as the image, so the two stay aligned; the opacity is set only
    // now, leaving the image itself opaque.
    if (!overlay_.isNull()) {
        p.setOpacity(overlayOpacity_ / 100.0);
        p.drawImage(target, overlay_);
    }
}
