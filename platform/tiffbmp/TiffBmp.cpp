/*
 * Writes and reads RGB TIFF files through libtiff. WriteTiff and the TB functions share one page
 * writer, tiffbmpWritePage, and both work on a name ending in .part that is renamed to the target
 * after the file is closed. A handle goes through TBCreate, TBSaveImageTiffsOpen,
 * TBSaveImageTiffsAdd for each page and TBFree, and its failed flag carries an error to TBFree,
 * which then drops the file. ReadPicture looks at the first bytes to choose between ReadTiff and
 * Qt's image readers.
 */
#include "platform/tiffbmp/TiffBmp.h"

#include <tiffio.h>

#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

struct TiffBmpWriter {
    TIFF* tif = nullptr;
    QString target;
    QString temp;
    // Set by a failed open or page and not cleared by later pages, so one bad page costs the whole
    // file.
    bool failed = false;
    int pages = 0;
};

namespace
{

// libtiff reports through handlers that print; the caller gets false instead.
void tiffQuiet(const char*, const char*, va_list) { }

struct TiffBmpQuiet {
    TiffBmpQuiet()
    {
        TIFFSetErrorHandler(tiffQuiet);
        TIFFSetWarningHandler(tiffQuiet);
    }
};

void tiffbmpSilence()
{
    // A static local is built once, on the first call, so the process-wide libtiff handlers are
    // set a single time, before the first TIFFOpen here.
    static TiffBmpQuiet quiet;
    (void)quiet;
}

// One page of 8-bit RGB, rows as one strip each.
bool tiffbmpWritePage(TIFF* tif, const QImage& picture, int page, int pages)
{
    // RGB888 keeps its bytes in red, green, blue order, as the contiguous RGB layout below
    // expects. A null picture stays null and is turned away by the zero size check.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const auto w = static_cast<uint32_t>(rgb.width());
    const auto h = static_cast<uint32_t>(rgb.height());
    if (w == 0 || h == 0)
        return false;
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h)
        && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8)
        && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB)
        && TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
        && TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE)
        && TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
    if (pages > 1 || page > 0) {
        ok = ok && TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        ok = ok && TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(page), static_cast<uint16_t>(pages));
    }
    // QImage pads rows to four bytes, so each row is fetched by its own address: 5 pixels take 15
    // bytes in a 16-byte row. The first failed row ends the loop.
    for (uint32_t y = 0; ok && y < h; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uchar*>(rgb.constScanLine(static_cast<int>(y))), y, 0) >= 0;
    return ok && TIFFWriteDirectory(tif);
}

} // namespace

namespace tiffbmp
{

bool WriteTiff(const QImage& image, const QString& path, QString* error)
{
    tiffbmpSilence();
    const QString temp = path + QStringLiteral(".part");
    TIFF* tif = TIFFOpen(QFile::encodeName(temp).constData(), "w");
    if (!tif) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(temp);
        return false;
    }
    const bool ok = tiffbmpWritePage(tif, image, 0, 1);
    TIFFClose(tif);
    // QFile::rename does not overwrite, so the old file goes first, and only once the new one is
    // complete and closed.
    if (!ok || (QFile::exists(path) && !QFile::remove(path)) || !QFile::rename(temp, path)) {
        QFile::remove(temp);
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

QImage ReadTiff(const QString& path, QString* error)
{
    tiffbmpSilence();
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return {};
    }
    uint32_t w = 0;
    uint32_t h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // Stays null unless the pixels are read, which is how failure is told at the end. The size
    // product is taken in 64 bits, since 65536 x 65536 would wrap to 0 in 32.
    QImage out;
    // A picture of more than 2^28 pixels is not one of ours.
    if (w > 0 && h > 0 && static_cast<uint64_t>(w) * h <= (1u << 28)) {
        std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
        if (TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
            out = QImage(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
            for (uint32_t y = 0; y < h; ++y) {
                auto* line = reinterpret_cast<QRgb*>(out.scanLine(static_cast<int>(y)));
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t p = raster[static_cast<size_t>(y) * w + x];
                    line[x] = qRgb(static_cast<int>(TIFFGetR(p)), static_cast<int>(TIFFGetG(p)),
                        static_cast<int>(TIFFGetB(p)));
                }
            }
        }
    }
    TIFFClose(tif);
    if (out.isNull() && error)
        *error = QStringLiteral("cannot read %1").arg(path);
    return out;
}

int TiffPageCount(const QString& path)
{
    tiffbmpSilence();
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return 0;
    const int n = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    return n;
}

QImage ReadPicture(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = f.read(4);
    f.close();
    if (head.startsWith("II*") || head.startsWith("MM"))
        return ReadTiff(path);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

} // namespace tiffbmp

TBHandle TBCreate(int, int)
{
    return new TiffBmpWriter;
}

bool TBSaveImageTiffsOpen(TBHandle handle, const QString& tiffFile)
{
    // A handle holds one open file; after a failed open tif is null and the open may be tried
    // again.
    if (!handle || handle->tif)
        return false;
    tiffbmpSilence();
    handle->target = tiffFile;
    handle->temp = tiffFile + QStringLiteral(".part");
    handle->tif = TIFFOpen(QFile::encodeName(handle->temp).constData(), "w");
    handle->failed = handle->tif == nullptr;
    return !handle->failed;
}

bool TBSaveImageTiffsAdd(TBHandle handle, const QString& tiffFile, const QString& imageFile)
{
    // A wrong file name is refused without setting failed, so the pages added so far can still be
    // finished.
    if (!handle || !handle->tif || handle->failed || tiffFile != handle->target)
        return false;
    const QImage picture = tiffbmp::ReadPicture(imageFile);
    // The total is passed as 0 because the page count is not known while pages are still being
    // added.
    if (picture.isNull() || !tiffbmpWritePage(handle->tif, picture, handle->pages, 0)) {
        handle->failed = true;
        return false;
    }
    ++handle->pages;
    return true;
}

bool TBFree(TBHandle handle)
{
    if (!handle)
        return false;
    bool done = false;
    if (handle->tif) {
        // Closing flushes what libtiff still holds, so it must come before the rename.
        TIFFClose(handle->tif);
        // With no page at all the temporary file is removed and an existing target is left
        // untouched.
        done = !handle->failed && handle->pages > 0;
        if (done) {
            done = (!QFile::exists(handle->target) || QFile::remove(handle->target))
                && QFile::rename(handle->temp, handle->target);
        }
        if (!done)
            QFile::remove(handle->temp);
    }
    delete handle;
    return done;
}
