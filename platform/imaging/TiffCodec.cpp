/*
 * Decodes the first picture of a TIFF held in a byte array into a 32-bit RGB image. libtiff reads
 * the array through the client procedures here, which share one TiffMemory: it holds the read
 * position and the first error message. DecodeTiff works from cheap checks to costly ones: open,
 * declared size, place of every strip or tile, and only then the raster and the decoding. A
 * refusal at any step returns false and leaves the caller's picture as it was.
 */
#include "platform/imaging/TiffCodec.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include <tiffio.h>

#include "platform/imaging/PictureLimits.h"

namespace
{

// The file in memory as libtiff's client procedures see it.
struct TiffMemory {
    // Borrowed from the caller of DecodeTiff, so the array must outlive the open TIFF.
    const QByteArray* bytes = nullptr;
    // May lie past the end after a seek; a read from there gives 0 bytes.
    toff_t at = 0;
    // Besides giving the reason, a text here makes DecodeTiff refuse the picture even if the
    // library reports success.
    QString firstError;
};

tmsize_t tiffMemoryRead(thandle_t h, void* buffer, tmsize_t size)
{
    auto* m = static_cast<TiffMemory*>(h);
    const auto total = static_cast<toff_t>(m->bytes->size());
    if (size <= 0 || m->at >= total)
        return 0;
    // A read that crosses the end is shortened: with 100 bytes, at 90, a request for 20 gives 10.
    const auto n = static_cast<tmsize_t>(std::min<toff_t>(static_cast<toff_t>(size), total - m->at));
    std::memcpy(buffer, m->bytes->constData() + m->at, static_cast<size_t>(n));
    m->at += static_cast<toff_t>(n);
    return n;
}

tmsize_t tiffMemoryWrite(thandle_t, void*, tmsize_t)
{
    return 0;
}

// Any target is accepted, even one past the end, since tiffMemoryRead checks the place itself. A
// step of -4 from 100 arrives as 2^64 - 4 and the sum wraps to 96.
toff_t tiffMemorySeek(thandle_t h, toff_t offset, int whence)
{
    auto* m = static_cast<TiffMemory*>(h);
    const auto total = static_cast<toff_t>(m->bytes->size());
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = m->at;
    else if (whence == SEEK_END)
        base = total;
    // Offsets are unsigned: a step back from the current place or the end
    // arrives as a wrapped value, which the sum wraps back.
    m->at = base + offset;
    return m->at;
}

int tiffMemoryClose(thandle_t)
{
    return 0;
}

toff_t tiffMemorySize(thandle_t h)
{
    return static_cast<toff_t>(static_cast<TiffMemory*>(h)->bytes->size());
}

// Zero tells libtiff that there is no mapping, so it goes through the read and seek procedures.
int tiffMemoryMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void tiffMemoryUnmap(thandle_t, void*, toff_t) { }

// Keeps the first message only, cut to 511 characters, so that later errors do not replace it.
int tiffErrorToReason(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto* m = static_cast<TiffMemory*>(user);
    if (m && m->firstError.isEmpty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        m->firstError = QString::fromLocal8Bit(text);
    }
    (void)module;
    return 1; // handled: nothing is printed
}

int tiffWarningIgnored(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TiffCloser {
    TIFF* tif;
    ~TiffCloser()
    {
        if (tif)
            TIFFClose(tif);
    }
};

// Returns false so that a caller can set the reason and leave in one statement; a null `why` drops
// the reason.
bool refuseTiff(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return false;
}

} // namespace

bool DecodeTiff(const QByteArray& bytes, QImage& picture, QString* why)
{
    TiffMemory memory { &bytes, 0, {} };
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // The handlers belong to this one open file, not to the whole process, so each decoding
    // collects its own errors.
    TIFFOpenOptionsSetErrorHandlerExtR(options, &tiffErrorToReason, &memory);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &tiffWarningIgnored, nullptr);
    // No single buffer of the library may be larger than the largest raster.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kLargestPicturePixels * 4));
    TIFF* tif = TIFFClientOpenExt("picture", "rm", &memory, tiffMemoryRead, tiffMemoryWrite, tiffMemorySeek,
        tiffMemoryClose, tiffMemorySize, tiffMemoryMap, tiffMemoryUnmap, options);
    TIFFOpenOptionsFree(options);
    // Declared after `memory`, so it is destroyed first: TIFFClose still calls the client
    // procedures, which need that struct.
    const TiffCloser closer { tif };
    if (!tif)
        return refuseTiff(why, QStringLiteral("is no TIFF file that can be read (%1)").arg(memory.firstError));

    uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) || w == 0 || h == 0)
        return refuseTiff(why, QStringLiteral("is a TIFF file without a picture size"));
    // Must come before the raster is allocated, whose size is taken straight from these two header
    // values.
    if (!PictureSizeAllowed(w, h))
        return refuseTiff(why, PictureTooLargeReason(w, h));

    // Every strip or tile must lie inside the file: one that reaches past
    // its end belongs to a file cut short.
    const uint64_t fileSize = static_cast<uint64_t>(bytes.size());
    const uint32_t pieces = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (pieces == 0)
        return refuseTiff(why, QStringLiteral("is a TIFF file without picture data"));
    // The byte count is compared with what is left after the offset, because offset + count could
    // overflow. In a file of 1000 bytes, a strip at 900 may have 100 bytes but not 101.
    for (uint32_t i = 0; i < pieces; ++i) {
        int err = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &err);
        const uint64_t count = err ? 0 : TIFFGetStrileByteCountWithErr(tif, i, &err);
        if (err || count == 0 || offset > fileSize || count > fileSize - offset)
            return refuseTiff(
                why, QStringLiteral("is cut short (strip or tile %1 of the TIFF picture lies past its end)").arg(i));
    }

    // At most 8192 × 8192 entries of four bytes, 256 MiB, thanks to the size check; the cast
    // widens w before the product is formed.
    std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
    // Stop at the first strip or tile that cannot be read, rather than
    // leaving its part of the picture empty.
    if (TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 1) != 1
        || !memory.firstError.isEmpty())
        return refuseTiff(why, QStringLiteral("is a damaged TIFF picture (%1)").arg(memory.firstError));
    QImage out(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
    if (out.isNull())
        return refuseTiff(why, QStringLiteral("is too large for the memory"));
    // Raster rows follow each other without gaps, while the image's lines have their own stride.
    // libtiff also packs red in the lowest byte and QRgb has blue there, so the channels are taken
    // apart and put together again; alpha is dropped.
    for (uint32_t y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(static_cast<int>(y)));
        const uint32_t* from = raster.data() + static_cast<size_t>(y) * w;
        for (uint32_t x = 0; x < w; ++x)
            line[x] = qRgb(static_cast<int>(TIFFGetR(from[x])), static_cast<int>(TIFFGetG(from[x])),
                static_cast<int>(TIFFGetB(from[x])));
    }
    picture = std::move(out);
    return true;
}
