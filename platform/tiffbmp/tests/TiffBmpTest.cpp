/*
 * Round-trips small pictures through TIFF and BMP files in the test root and checks when the
 * multi-page file appears under its name. Good pages make one file of three pages; one unreadable
 * page leaves neither the file nor its .part.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/testing/TestEnv.h"
#include "platform/tiffbmp/TiffBmp.h"

namespace tiffbmptest
{
QString Path(const QString& name) { return QDir(testenv::root()).filePath(name); }
QImage Picture(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    // One odd pixel in the corner shows up a flipped picture or swapped colour channels.
    image.setPixel(0, 0, qRgb(1, 2, 3));
    return image;
}
} // namespace tiffbmptest

TEST(TiffBmp, PagesFromTiffAndBitmapFilesMakeOneFileWhenFinished)
{
    using tiffbmptest::Path;
    ASSERT_TRUE(tiffbmp::WriteTiff(tiffbmptest::Picture(5, 4, qRgb(200, 10, 20)), Path(QStringLiteral("a.tif"))));
    ASSERT_TRUE(tiffbmptest::Picture(3, 7, qRgb(0, 90, 250)).save(Path(QStringLiteral("b.bmp")), "BMP"));
    const QImage back = tiffbmp::ReadTiff(Path(QStringLiteral("a.tif")));
    ASSERT_EQ(back.size(), QSize(5, 4));
    EXPECT_EQ(back.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(back.pixel(4, 3), qRgb(200, 10, 20));

    const QString all = Path(QStringLiteral("All.tif"));
    TBHandle h = TBCreate(0, 0);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(TBSaveImageTiffsOpen(h, all));
    EXPECT_TRUE(TBSaveImageTiffsAdd(h, all, Path(QStringLiteral("a.tif"))));
    // ReadPicture finds no TIFF mark here and leaves the file to QImageReader.
    EXPECT_TRUE(TBSaveImageTiffsAdd(h, all, Path(QStringLiteral("b.bmp"))));
    EXPECT_TRUE(TBSaveImageTiffsAdd(h, all, Path(QStringLiteral("a.tif"))));
    EXPECT_FALSE(QFile::exists(all)) << "the file takes its name only when finished";
    EXPECT_TRUE(TBFree(h));
    EXPECT_EQ(tiffbmp::TiffPageCount(all), 3);
    EXPECT_FALSE(QFile::exists(all + QStringLiteral(".part")));
}

TEST(TiffBmp, APageThatCannotBeReadLeavesNoFile)
{
    using tiffbmptest::Path;
    const QString all = Path(QStringLiteral("All.tif"));
    // The leading II* sends ReadPicture to ReadTiff, where the bad header fails.
    testenv::writeFile(QStringLiteral("junk.tif"), "II*\0not a tiff");
    TBHandle h = TBCreate(0, 0);
    ASSERT_TRUE(TBSaveImageTiffsOpen(h, all));
    EXPECT_FALSE(TBSaveImageTiffsAdd(h, all, Path(QStringLiteral("junk.tif"))));
    // Refused by the failed flag from the junk page, before the file is looked for.
    EXPECT_FALSE(TBSaveImageTiffsAdd(h, all, Path(QStringLiteral("missing.bmp"))));
    EXPECT_FALSE(TBFree(h));
    EXPECT_FALSE(QFile::exists(all));
    EXPECT_FALSE(QFile::exists(all + QStringLiteral(".part")));
    // A null handle has nothing to finish, so TBFree answers false.
    EXPECT_FALSE(TBFree(nullptr));
}
