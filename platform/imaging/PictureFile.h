#pragma once
// Reading a picture file whole. The format readers fill what a file cut short
// lacks with whatever they like and still report success, so a damaged
// pattern would be milled, or rewritten, as a different picture. A file whose
// content does not reach as far as its own header says is refused instead,
// and so is one whose header declares a picture larger than any the program
// takes (PictureLimits.h), before anything is allocated for it.

#include <QByteArray>
#include <QImage>
#include <QString>

// The picture in `bytes` (a whole file: bitmap, PNG, JPEG, TIFF or another
// format the platform reads), or false with the reason in `why`,
// worded to follow "the file" or "the picture" ("is cut short or damaged",
// "declares 30000 × 30000 pixels, ...").
[[nodiscard]] bool DecodeWholePicture(const QByteArray& bytes, QImage& picture, QString* why = nullptr);

// The picture in the file at `path` (a path as the system sees it), or false
// with the reason in `why` when the file is missing, cut short or damaged.
[[nodiscard]] bool ReadWholePicture(const QString& path, QImage& picture, QString* why = nullptr);

// The picture as an 8-bit grey bitmap with a full grey palette, written
// through a temporary file that replaces `path` only when whole.
[[nodiscard]] bool WriteGreyBitmap(const QImage& picture, const QString& path);
