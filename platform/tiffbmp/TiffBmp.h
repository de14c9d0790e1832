#pragma once
// Pictures as TIFF files on libtiff: one picture to a TIFF file, a TIFF file
// back to a picture, and the multi-page TIFF that gathers the review images
// of a result file. A multi-page file is written beside its name and takes
// its name only when TBFree finishes it, so a half-written file never stands
// under the name.
//
//   TBHandle h = TBCreate(0, 0);
//   TBSaveImageTiffsOpen(h, "All.tif");
//   TBSaveImageTiffsAdd(h, "All.tif", "One.tif");  // one page each
//   bool done = TBFree(h);

#include <cstdint>

#include <QImage>
#include <QString>

namespace tiffbmp
{
// Writes the picture as a one-page RGB TIFF through a temporary file.
[[nodiscard]] bool WriteTiff(const QImage& image, const QString& path, QString* error = nullptr);
// The first page of a TIFF file; a null picture when it cannot be read.
[[nodiscard]] QImage ReadTiff(const QString& path, QString* error = nullptr);
// The number of pages of a TIFF file (0 when it cannot be read).
[[nodiscard]] int TiffPageCount(const QString& path);
// A picture file of any kind the program reads (TIFF, BMP, PNG, JPEG).
[[nodiscard]] QImage ReadPicture(const QString& path);
} // namespace tiffbmp

struct TiffBmpWriter;
using TBHandle = TiffBmpWriter*;

[[nodiscard]] TBHandle TBCreate(int width, int height);
[[nodiscard]] bool TBSaveImageTiffsOpen(TBHandle handle, const QString& tiffFile);
// Appends the picture of imageFile as the next page; false when it cannot be
// read or written (the file is then not finished by TBFree).
[[nodiscard]] bool TBSaveImageTiffsAdd(TBHandle handle, const QString& tiffFile, const QString& imageFile);
// Finishes the file (true when every page was written and it took its name)
// and frees the handle.
bool TBFree(TBHandle handle);
