#pragma once
// The largest picture any reader takes. The program itself makes pictures of
// at most 4096 × 4096 pixels; a file whose header declares far more (a few
// hundred bytes can declare a picture of gigabytes) is refused from its
// header, before anything is allocated or decoded for it.

#include <cstdint>

#include <QString>

inline constexpr int64_t kLargestPicturePixels = int64_t { 8192 } * 8192;

// Whether a picture of the declared size may be read: both sides positive and
// no more than kLargestPicturePixels in all (worked out without overflow).
[[nodiscard]] inline bool PictureSizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kLargestPicturePixels && height <= kLargestPicturePixels
        && width * height <= kLargestPicturePixels;
}

// The reason given for a picture refused for its declared size.
[[nodiscard]] inline QString PictureTooLargeReason(int64_t width, int64_t height)
{
    return QStringLiteral("declares %1 × %2 pixels, more than the %3 × %3 a picture may have")
        .arg(width)
        .arg(height)
        .arg(8192);
}
