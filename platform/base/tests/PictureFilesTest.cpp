/*
 * Checks that pictures written and read through picturefiles keep their pixels and touch the disk
 * only when they must. The tests compare the running read and write counts around a call, and use
 * plain QImage and QFile calls to see or change a file without the module taking part. What the
 * module remembers lasts from one call to the next, so tests that depend on a fresh start call
 * Forget first.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include "platform/base/PictureFiles.h"
#include "platform/testing/TestEnv.h"

namespace
{

// Pixel values are x * step + y, kept to one byte, so pictures of equal size but different step
// differ: at x=1, y=0, step 1 gives 1 and step 5 gives 5.
QImage Ramp(int w, int h, int step)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.scanLine(y)[x] = static_cast<uchar>((x * step + y) & 0xff);
    return image;
}

bool SamePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    // Only the first width() bytes of a row are compared, because QImage pads rows to four bytes:
    // a row 61 pixels wide takes 64, and the last three are no part of the picture. One byte per
    // pixel holds for the grey format used here.
    for (int y = 0; y < a.height(); ++y)
        if (memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<size_t>(a.width())) != 0)
            return false;
    return true;
}

QString FileIn(const char* name)
{
    return QDir(testenv::root()).filePath(QLatin1String(name));
}

} // namespace

TEST(PictureFiles, ABitmapWrittenReadsBackAsTheSamePixelsFromMemoryAndFromTheDisk)
{
    picturefiles::Forget();
    const QString file = FileIn("Model.bmp");
    const QImage picture = Ramp(61, 37, 3);
    ASSERT_TRUE(picturefiles::Write(file, picture, "BMP"));
    const picturefiles::Counts before = picturefiles::IoCounts();
    EXPECT_TRUE(SamePixels(picturefiles::ReadGrey(file), picture));
    EXPECT_EQ(picturefiles::IoCounts().reads, before.reads); // from what was written
    picturefiles::Forget();
    EXPECT_TRUE(SamePixels(picturefiles::ReadGrey(file), picture));
    EXPECT_EQ(picturefiles::IoCounts().reads, before.reads + 1);
    // The file as any reader sees it.
    QImage plain;
    ASSERT_TRUE(plain.load(file));
    // The loaded image may come in another format, which SamePixels would refuse, so it is
    // converted first.
    EXPECT_TRUE(SamePixels(plain.convertToFormat(QImage::Format_Grayscale8), picture));
}

TEST(PictureFiles, AFileIsReadAgainOnlyWhenSomethingChangedIt)
{
    const QString file = FileIn("Point.bmp");
    const QImage first = Ramp(40, 30, 1);
    const QImage second = Ramp(40, 30, 5); // same size on the disk
    struct Case {
        const char* what;
        std::function<void()> change; // done to the file after it was read
        const QImage* expected;
        // How far the read count must grow on the read after the change; 0 means the remembered
        // picture was used.
        int reads;
    };
    const Case cases[] = {
        { "nothing", [] {}, &first, 0 },
        { "rewritten in place by another program",
            [&] {
                QFile f(file);
                QByteArray bytes;
                QBuffer buffer(&bytes);
                ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && second.save(&buffer, "BMP"));
                // ReadWrite does not truncate, so the same file stays, with its old length, and
                // only its contents are replaced.
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                ASSERT_EQ(f.write(bytes), bytes.size());
            },
            &second, 1 },
        { "replaced by a rename",
            [&] {
                const QString other = FileIn("Other.bmp");
                ASSERT_TRUE(second.save(other, "BMP"));
                // QFile::rename does not overwrite an existing file, so the old one has to go
                // first.
                ASSERT_TRUE(QFile::remove(file));
                ASSERT_TRUE(QFile::rename(other, file));
            },
            &second, 1 },
        { "written here", [&] { ASSERT_TRUE(picturefiles::Write(file, second, "BMP")); }, &second, 0 },
    };
    for (const Case& c : cases) {
        picturefiles::Forget();
        ASSERT_TRUE(first.save(file, "BMP"));
        // This read makes the module remember the first picture; without it no case could show a
        // stale one being returned.
        ASSERT_TRUE(SamePixels(picturefiles::ReadGrey(file), first)) << c.what;
        c.change();
        // Taken after the change, so that only the read below is counted.
        const int reads = picturefiles::IoCounts().reads;
        EXPECT_TRUE(SamePixels(picturefiles::ReadGrey(file), *c.expected)) << c.what;
        EXPECT_EQ(picturefiles::IoCounts().reads - reads, c.reads) << c.what;
    }
    // Gone: nothing, however it was read before.
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_TRUE(picturefiles::ReadGrey(file).isNull());
}

TEST(PictureFiles, AWriteOfWhatTheFileHoldsLeavesItAloneAndAChangeGoesOverItInPlace)
{
    picturefiles::Forget();
    const QString file = FileIn("Temp.bmp");
    const QImage big = Ramp(64, 64, 2);
    const QImage small = Ramp(16, 8, 7);
    ASSERT_TRUE(picturefiles::Write(file, big, "BMP"));
    const int writes = picturefiles::IoCounts().writes;
    // The file already holds this picture, so the call succeeds without adding to the write count.
    ASSERT_TRUE(picturefiles::Write(file, big, "BMP"));
    EXPECT_EQ(picturefiles::IoCounts().writes, writes);
    // A smaller picture leaves no tail of the larger one.
    ASSERT_TRUE(picturefiles::Write(file, small, "BMP"));
    EXPECT_EQ(picturefiles::IoCounts().writes, writes + 1);
    QImage plain;
    ASSERT_TRUE(plain.load(file));
    EXPECT_TRUE(SamePixels(plain.convertToFormat(QImage::Format_Grayscale8), small));
    // Changed behind our back, the same picture is written again.
    ASSERT_TRUE(big.save(file, "BMP"));
    // The module last wrote this same picture, yet the file now holds the big one; skipping the
    // write on memory alone would leave the wrong picture there.
    ASSERT_TRUE(picturefiles::Write(file, small, "BMP"));
    EXPECT_EQ(picturefiles::IoCounts().writes, writes + 2);
    ASSERT_TRUE(plain.load(file));
    EXPECT_TRUE(SamePixels(plain.convertToFormat(QImage::Format_Grayscale8), small));
}

TEST(PictureFiles, AWriteThatCannotBeDoneFailsAndLeavesNoOlderPicture)
{
    picturefiles::Forget();
    EXPECT_FALSE(picturefiles::Write(FileIn("no/such/folder/Temp.bmp"), Ramp(8, 8, 1), "BMP"));
    // A null picture is refused without leaving an empty file behind.
    EXPECT_FALSE(picturefiles::Write(FileIn("Null.bmp"), QImage(), "BMP"));
    EXPECT_FALSE(QFile::exists(FileIn("Null.bmp")));
    EXPECT_TRUE(picturefiles::ReadGrey(FileIn("Missing.bmp")).isNull());
}
