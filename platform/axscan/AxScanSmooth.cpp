// A one-time smoothing of part of the shown image, for the analysis that
// reads that part next (the display filter, by contrast, stays on every frame).
#include <opencv2/imgproc.hpp>

#include "platform/axscan/AxScanForm.h"

int16_t TAxScanForm::SmoothImageWindow(int left, int top, int width, int height, int size)
{
    Advance(true);
    if (size < 3 || size > 15 || size % 2 == 0)
        throw EAxScanError(QStringLiteral("Smoothing of size %1 refused").arg(size));
    const QRect r = QRect(left, top, width, height).intersected(image_.rect());
    if (image_.isNull() || r.isEmpty())
        return 0;
    cv::Mat m(image_.height(), image_.width(), CV_8U, image_.bits(), static_cast<size_t>(image_.bytesPerLine()));
    // The pixels around the window take part, as in a filter of the whole image.
    const int pad = size / 2;
    const cv::Rect outer = cv::Rect(r.x() - pad, r.y() - pad, r.width() + 2 * pad, r.height() + 2 * pad)
        & cv::Rect(0, 0, m.cols, m.rows);
    cv::Mat smoothed;
    cv::blur(m(outer), smoothed, cv::Size(size, size), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    smoothed(cv::Rect(r.x() - outer.x, r.y() - outer.y, r.width(), r.height()))
        .copyTo(m(cv::Rect(r.x(), r.y(), r.width(), r.height())));
    update();
    return 0;
}
