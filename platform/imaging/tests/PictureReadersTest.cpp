// The picture readers take a picture whole or refuse it: files cut short,
// damaged, or declaring pictures far larger than their bytes are refused with
// a reason, the last before anything is allocated for them.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "platform/imaging/JpegCodec.h"
#include "platform/imaging/PictureFile.h"
#include "platform/imaging/tests/PictureSamples.h"

using namespace picturesamples;

TEST(PictureReaders, TheProgramsOwnJpegCutShortIsRefused)
{
    const QByteArray stream = StoredJpeg();
    QImage picture;
    // The whole stream must first decode through both functions; otherwise the refusals below
    // could have a cause other than the cut.
    ASSERT_TRUE(DecodeJpeg(stream, picture));
    ASSERT_TRUE(DecodeWholePicture(stream, picture));
    EXPECT_EQ(picture.size(), QSize(640, 480));
    for (int percent : { 90, 60, 30 }) {
        // Only the tail is lost: the kept part is an unchanged prefix, its length rounded down by
        // the integer division.
        const QByteArray cut = stream.left(stream.size() * percent / 100);
        QImage back;
        QString why;
        EXPECT_FALSE(DecodeJpeg(cut, back, &why)) << percent;
        EXPECT_TRUE(why.contains(QStringLiteral("cut short"))) << percent << " " << why.toStdString();
        EXPECT_TRUE(back.isNull()) << percent;
        EXPECT_FALSE(DecodeWholePicture(cut, back)) << percent;
    }
}

TEST(PictureReaders, ATiffOrRunLengthBitmapCutShortIsRefusedAndAWholeOneIsRead)
{
    struct Case {
        const char* what;
        QByteArray whole;
        QSize size;
    };
    // Both TIFFs hold 32 × 24 = 768 pixel bytes. With 24 rows a strip the directory itself gives
    // the one strip's offset and length; with 4 rows there are (24 + 3) / 4 = 6 strips of 128
    // bytes, found through arrays after the directory.
    const Case cases[] = {
        { "TIFF in one strip", StripTiff(32, 24, 24), QSize(32, 24) },
        { "TIFF in strips of 4 rows", StripTiff(32, 24, 4), QSize(32, 24) },
        { "run-length bitmap without an image size", RunLengthBitmap(8), QSize(8, 2) },
    };
    for (const Case& c : cases) {
        QImage picture;
        QString why;
        ASSERT_TRUE(DecodeWholePicture(c.whole, picture, &why)) << c.what << ": " << why.toStdString();
        EXPECT_EQ(picture.size(), c.size) << c.what;
        // The cuts reach different parts. The bitmap has 1088 bytes, the last 10 of them codes:
        // losing 1 or 2 damages just the end-of-picture code, losing 8 leaves the first run alone,
        // and losing a third (362) reaches into the palette.
        for (int cutBy : { 1, 2, 8, static_cast<int>(c.whole.size() / 3) }) {
            QImage back;
            EXPECT_FALSE(DecodeWholePicture(c.whole.left(c.whole.size() - cutBy), back, &why))
                << c.what << " cut by " << cutBy;
            EXPECT_TRUE(back.isNull());
        }
    }
}

TEST(PictureReaders, PicturesDeclaringThirtyThousandPixelsASideAreRefusedFromTheirHeaders)
{
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray bitmap = BitmapHeader(30000, 30000, 8);
    const Case cases[] = {
        { "JPEG", JpegDeclaring(30000, 30000) },
        { "PNG", PngDeclaring(30000, 30000) },
        { "bitmap", bitmap },
        { "TIFF", StripTiff(30000, 30000, 30000, 100) },
    };
    for (const Case& c : cases) {
        // Keeps the samples tiny against the 900 million pixels they declare. The reason checked
        // below must name those dimensions, so a refusal merely for missing data would fail the
        // test.
        ASSERT_LT(c.bytes.size(), 4096) << c.what;
        QImage picture;
        QString why;
        EXPECT_FALSE(DecodeWholePicture(c.bytes, picture, &why)) << c.what;
        EXPECT_TRUE(why.contains(QStringLiteral("declares 30000 × 30000 pixels")))
            << c.what << ": " << why.toStdString();
        EXPECT_TRUE(picture.isNull());
    }
}

TEST(PictureReaders, BitmapHeadersWhoseSizeWouldOverflowAreRefused)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason;
    };
    // The last column is a fragment the refusal's reason must contain, so a refusal on other
    // grounds fails too. The most negative height has no positive counterpart in 32 bits. The last
    // case needs 6 rows of 4 × 3 = 12 bytes, 72 in all, over 64 bytes of data.
    const Case cases[] = {
        { "largest width and height", BitmapHeader(0x7FFFFFFF, 0x7FFFFFFF, 32), "declares" },
        { "height of the most negative number", BitmapHeader(0x7FFFFFFF, INT32_MIN, 32), "declares" },
        { "wide and one row of 64-bit pixels", BitmapHeader(0x7FFFFFFF, 1, 64), "declares" },
        { "old header at its largest", BitmapHeader(65535, 65535, 24, 12), "declares" },
        { "negative width", BitmapHeader(-16, 16, 8), "damaged" },
        { "depth of 65535 bits", BitmapHeader(16, 16, 65535), "damaged" },
        { "one row more than the file holds", BitmapHeader(4, 6, 24), "cut short" },
    };
    for (const Case& c : cases) {
        QImage picture;
        QString why;
        EXPECT_FALSE(DecodeWholePicture(c.bytes, picture, &why)) << c.what;
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << c.what << ": " << why.toStdString();
    }
    QImage fits;
    // 16 rows of 12 bytes need 192: the sample brings 64 and 128 are appended. Its file-size field
    // still says 118, which must not make the reader refuse it.
    EXPECT_TRUE(DecodeWholePicture(BitmapHeader(4, 16, 24) + QByteArray(192 - 64, '\0'), fits))
        << "header and data agree";
}
