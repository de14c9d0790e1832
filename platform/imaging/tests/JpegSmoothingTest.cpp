/*
 * Checks the JPEG coder against streams made directly with the JPEG library, and the smoothing
 * against plain Hconvolv output. Both halves take their pictures from SmoothingRamp, whose pixels
 * follow a fixed formula, so each run sees the same data. LibraryJpeg supplies the expected bytes
 * for the coder, while the smoothing tests run the convolution on a packed copy and compare pixels
 * shifted by the kernel's radius. Refused input is covered too, including that a picture refused
 * for its size stays unchanged.
 */
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <QImage>

#include "platform/imaging/Convolution.h"
#include "platform/imaging/JpegCodec.h"
#include "platform/imaging/Smoothing.h"

namespace
{

// Makes a slanting ramp that wraps at 256: at x = 60, y = 20 the sum 180 + 100 = 280 is stored as
// 24. It writes one byte a pixel, so the format must be 8 bits deep. An indexed picture gets a
// grey palette in which each index is its own level.
QImage SmoothingRamp(int w, int h, QImage::Format format = QImage::Format_Grayscale8)
{
    QImage p(w, h, format);
    if (format == QImage::Format_Indexed8) {
        QList<QRgb> ramp(256);
        for (int k = 0; k < 256; ++k)
            ramp[k] = qRgb(k, k, k);
        p.setColorTable(ramp);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.scanLine(y)[x] = static_cast<uchar>((x * 3 + y * 5) & 0xFF);
    return p;
}

// The same picture coded by the library alone, into its own memory buffer.
QByteArray LibraryJpeg(const QImage& grey, int quality)
{
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr err {};
    // The standard handler ends the process on a fatal error, so no return codes are looked at
    // below.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // A null buffer of size 0 makes the library allocate its own and replace it as the stream
    // grows.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(grey.width());
    cinfo.image_height = static_cast<JDIMENSION>(grey.height());
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    // Needs the input colour space set above, and must come before the quality, as it sets the
    // default tables itself.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines moves next_scanline on, which is what ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(grey.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Destroying the compressor does not free the output buffer, so its bytes can still be copied
    // here, but it must be freed by hand afterwards.
    QByteArray out(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return out;
}

} // namespace

// The stream is the library's own, byte for byte, however it is collected:
// a code larger than the picture (noise at quality 100) that outgrows the
// first buffer, and an array handed in that still holds (shared) bytes.
TEST(JpegCodec, TheStreamIsTheLibrarysByteForByte)
{
    QImage noise(256, 256, QImage::Format_Grayscale8);
    // A fixed seed gives the same noise, and so the same stream length, on each run.
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.scanLine(y)[x] = static_cast<uchar>(random() & 0xFF);
    const struct {
        const char* name;
        QImage picture;
        int quality;
    } cases[] = { { "ramp", SmoothingRamp(1000, 1000), 100 }, { "noise", noise, 100 },
        { "tiny", SmoothingRamp(3, 2), 75 } };
    for (const auto& c : cases) {
        const QByteArray expected = LibraryJpeg(c.picture, c.quality);
        QByteArray stream;
        ASSERT_TRUE(EncodeGrayJpeg(c.picture, c.quality, stream)) << c.name;
        EXPECT_TRUE(stream == expected) << c.name << ": " << stream.size() << " bytes against " << expected.size();
        // `reused` starts out sharing its bytes with `held`. The coder must write to storage of
        // its own, or `held` would change as well; the 100 old bytes must not remain in the result
        // either.
        const QByteArray held(100, 'x');
        QByteArray reused = held;
        ASSERT_TRUE(EncodeGrayJpeg(c.picture, c.quality, reused)) << c.name;
        EXPECT_TRUE(reused == expected) << c.name;
        EXPECT_EQ(held, QByteArray(100, 'x')) << c.name;
    }
    // Guards the noise case itself: it tests growth only while the stream is longer than 65536 +
    // 4096 = 69632 bytes.
    EXPECT_GT(LibraryJpeg(noise, 100).size(), 256 * 256 + 4096) << "the noise no longer outgrows the first buffer";
}

TEST(JpegCodec, AGreyPictureComesBackAtItsFullSizeAndNearlyItsLevelsAtQualityHundred)
{
    const QImage src = SmoothingRamp(1024, 768);
    QByteArray stream;
    ASSERT_TRUE(EncodeGrayJpeg(src, 100, stream));
    // FF D8 is the marker that starts every JPEG stream.
    EXPECT_TRUE(stream.startsWith("\xFF\xD8"));
    QImage back;
    ASSERT_TRUE(DecodeJpeg(stream, back));
    EXPECT_EQ(back.size(), QSize(1024, 768));
    EXPECT_EQ(back.format(), QImage::Format_Grayscale8);
    int worst = 0;
    // Steps of 37 and 41 share no factor with the 8-pixel blocks of JPEG, so the samples fall on
    // varying places within a block.
    for (int y = 0; y < 768; y += 37)
        for (int x = 0; x < 1024; x += 41)
            worst = std::max(worst, std::abs(back.constScanLine(y)[x] - src.constScanLine(y)[x]));
    EXPECT_LE(worst, 3);
}

TEST(JpegCodec, AColourPictureIsStoredAsGreyAndDamagedStreamsAreRefused)
{
    QImage colour(40, 20, QImage::Format_RGB32);
    colour.fill(qRgb(200, 100, 50));
    QByteArray stream;
    ASSERT_TRUE(EncodeGrayJpeg(colour, 90, stream));
    QImage back;
    ASSERT_TRUE(DecodeJpeg(stream, back));
    EXPECT_EQ(back.format(), QImage::Format_Grayscale8);
    // The expected level is Qt's own grey conversion of the colour; the tolerance of 2 leaves room
    // for the coding loss.
    EXPECT_NEAR(
        back.pixelColor(5, 5).red(), colour.convertToFormat(QImage::Format_Grayscale8).pixelColor(5, 5).red(), 2);

    QString why;
    // Half a stream still has a valid start, so this asks that missing picture data is an error
    // and not filled in.
    EXPECT_FALSE(DecodeJpeg(stream.left(stream.size() / 2), back, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(DecodeJpeg(QByteArray("not a jpeg at all"), back, &why));
    EXPECT_FALSE(DecodeJpeg(QByteArray(), back));
    EXPECT_FALSE(EncodeGrayJpeg(QImage(), 90, stream));
}

TEST(SmoothInterior, TheBorderWhereTheKernelDoesNotFitIsCutOff)
{
    // Nine ones: with equal weights the kernel gives the plain mean of the 3 × 3 pixels.
    const std::vector<int32_t> box(9, 1);
    for (QImage::Format format : { QImage::Format_Grayscale8, QImage::Format_Indexed8 }) {
        QImage p = SmoothingRamp(100, 80, format);
        const QImage before = p;
        ASSERT_TRUE(SmoothInterior(p, box.data(), 3));
        EXPECT_EQ(p.size(), QSize(98, 78));
        EXPECT_EQ(p.format(), format);
        // Pixel (x, y) is the box mean around (x + 1, y + 1) of the original.
        std::vector<uint8_t> src(100 * 80), dst(100 * 80);
        for (int y = 0; y < 80; ++y)
            std::copy_n(before.constScanLine(y), 100, src.data() + y * 100);
        Hconvolv(src.data(), dst.data(), 100, 80, box.data(), 3);
        // Here r = 1, so the first pixel kept is row 1, column 1 of the 100-wide result: 1 × 100 +
        // 1 = 101.
        EXPECT_EQ(p.constScanLine(0)[0], dst[101]);
        // The last pixel kept, (97, 77), comes from (98, 78), the last place where the kernel fits
        // in 100 × 80.
        EXPECT_EQ(p.constScanLine(77)[97], dst[78 * 100 + 98]);
    }
}

TEST(SmoothInterior, APictureNoHigherThanTheKernelOrNarrowerIsRefusedAndLeftAlone)
{
    const std::vector<int32_t> box(81, 1);
    // With n = 9 (r = 4): more than 9 rows and more than 8 columns are needed.
    const struct {
        int w, h;
        bool done;
    } cases[] = {
        { 100, 9, false }, // exactly 2r + 1 high: left as it is
        { 100, 10, true },
        { 9, 100, true }, // exactly 2r + 1 wide: one column is left
        { 8, 100, false }, // no column would be left
        { 5, 5, false },
        { 10, 10, true },
    };
    // A done picture loses 2r = 8 pixels each way, so 100 × 10 becomes 92 × 2 and 9 × 100 becomes
    // 1 × 92.
    for (const auto& c : cases) {
        QImage p = SmoothingRamp(c.w, c.h);
        const QImage before = p;
        EXPECT_EQ(SmoothInterior(p, box.data(), 9), c.done) << c.w << "x" << c.h;
        if (!c.done)
            EXPECT_EQ(p, before) << c.w << "x" << c.h;
        else
            EXPECT_EQ(p.size(), QSize(c.w - 8, c.h - 8)) << c.w << "x" << c.h;
    }
    // The one column left is the kernel's mean down the middle of the picture.
    QImage column = SmoothingRamp(9, 20);
    std::vector<uint8_t> src(9 * 20), dst(9 * 20);
    // Copied line by line because QImage pads each line to a multiple of 4 bytes: a 9-pixel line
    // takes 12, while Hconvolv gets rows of exactly 9.
    for (int y = 0; y < 20; ++y)
        std::copy_n(column.constScanLine(y), 9, src.data() + y * 9);
    Hconvolv(src.data(), dst.data(), 9, 20, box.data(), 9);
    ASSERT_TRUE(SmoothInterior(column, box.data(), 9));
    // 20 - 8 = 12 rows are left, and row y comes from row y + 4, column 4 of the full result.
    for (int y = 0; y < 12; ++y)
        EXPECT_EQ(column.constScanLine(y)[0], dst[(y + 4) * 9 + 4]) << y;
    QImage colour(20, 20, QImage::Format_RGB32);
    // Large enough for the kernel, so it is the depth of 32 bits that gets it refused.
    EXPECT_FALSE(SmoothInterior(colour, box.data(), 9));
    QImage p = SmoothingRamp(20, 20);
    // An even kernel has no middle pixel; the picture's size would have been enough.
    EXPECT_FALSE(SmoothInterior(p, box.data(), 4));
}
