#pragma once
// TIFF pictures read from memory through libtiff.

#include <QByteArray>
#include <QImage>
#include <QString>

// The first picture of a TIFF file held in `bytes`, as 32-bit RGB. False, with
// the reason in `why`, for a file whose header declares a picture larger than
// any reader takes (refused before anything is decoded), whose strips or
// tiles reach past its end, or that the library cannot read without error.
[[nodiscard]] bool DecodeTiff(const QByteArray& bytes, QImage& picture, QString* why = nullptr);
