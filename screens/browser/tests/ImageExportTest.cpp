/*
 * Checks the export and import helpers on real files in folders under the test root and through
 * the recorded message dialogs. Titles go in and file names come out, pictures are written and
 * read back, and a batch export is run to its end and into a failure. The folders are not emptied
 * here, so tests that list or count files each use one of their own. Dialog texts pile up in one
 * shared record, which has to be cleared before the next message is looked for at index 0.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/browser/ImageExport.h"

using namespace imageexport;

namespace
{

// A folder that is already there is accepted with whatever it holds.
QString folder(const char* name)
{
    const QString path = QDir(testenv::root()).filePath(QLatin1String(name));
    QDir().mkpath(path);
    return path;
}

// Each pixel is (3x + 5y) mod 256, so (10, 20) holds 130 but (20, 10) holds 110, and swapped axes
// would show.
QImage grey(int w, int h)
{
    QImage img(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.scanLine(y)[x] = static_cast<uchar>((x * 3 + y * 5) % 256);
    return img;
}

TEST(ImageExport, FileNamesFromTitlesKeepTheirTextAndTakeTheTypesExtension)
{
    // In the last case the slashes turn into "_" first, giving ".._.._etc_passwd"; everything
    // after the fourth point is then replaced by ".bmp".
    const struct {
        const char* title;
        int type;
        const char* file;
    } cases[] = {
        { "A/B:1", kJpeg, "A_B_1.jpg" },
        { "Lot.7", kBitmap, "Lot.bmp" },
        { "Wafer 3", kTiff, "Wafer 3.tif" },
        { "x*y?z<1>|2;3\\4", -1, "x_y_z_1__2_3_4.bmp" },
        { "line\nbreak\ttab", kBitmap, "line_break_tab.bmp" },
        { "..", kBitmap, "_.bmp" },
        { "", kBitmap, "_.bmp" },
        // The part after the last point counts as the extension, as for "Lot.7".
        { "../../etc/passwd", kBitmap, ".._..bmp" },
    };
    const QString dir = folder("names");
    for (const auto& c : cases) {
        // Each case gets fresh names: both ".." and the empty title give "_.bmp", and a shared
        // object would number the second one.
        ExportNames names(dir);
        const QString path = names.Next(QString::fromLatin1(c.title), c.type);
        EXPECT_EQ(QFileInfo(path).fileName(), QLatin1String(c.file)) << c.title;
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir).absolutePath()) << c.title;
    }
}

TEST(ImageExport, TitlesThatMapToOneNameOrToAFileThereGetDistinctNames)
{
    const QString dir = folder("collide");
    // The file stays empty, since only its presence in the folder counts.
    QFile existing(QDir(dir).filePath(QStringLiteral("Old.bmp")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    ExportNames names(dir);
    EXPECT_EQ(QFileInfo(names.Next(QStringLiteral("A/1"), kBitmap)).fileName(), QStringLiteral("A_1.bmp"));
    EXPECT_EQ(QFileInfo(names.Next(QStringLiteral("A:1"), kBitmap)).fileName(), QStringLiteral("A_1_1.bmp"));
    // Names are compared without case, so "a_1.bmp" and "a_1_1.bmp" both count as taken and the
    // counter reaches 2.
    EXPECT_EQ(QFileInfo(names.Next(QStringLiteral("a_1"), kBitmap)).fileName(), QStringLiteral("a_1_2.bmp"));
    EXPECT_EQ(QFileInfo(names.Next(QStringLiteral("Old"), kBitmap)).fileName(), QStringLiteral("Old_1.bmp"));
}

TEST(ImageExport, ImportedFilesTakeTheirNameOrTheFirstFreeNumberedOne)
{
    const QStringList titles { QStringLiteral("Wafer3.tif"), QStringLiteral("Wafer3.tif_1") };
    const auto exists = [&](const QString& t) { return titles.contains(t); };
    // The counter of an imported title follows the extension, while that of an exported file name
    // goes before it.
    EXPECT_EQ(ImportTitle(QStringLiteral("/data/Wafer3.tif"), exists), QStringLiteral("Wafer3.tif_2"));
    EXPECT_EQ(ImportTitle(QStringLiteral("/data/Wafer4.jpg"), exists), QStringLiteral("Wafer4.jpg"));
}

TEST(ImageExport, ANumberedTitleKeepsItsWholeCounterWithinTheStoredWidth)
{
    const QString t30(30, QLatin1Char('a'));
    const QString t32(32, QLatin1Char('b'));
    // The counter takes its room first and the title gets the rest: "_10" needs 3 of the 32
    // characters, so 29 of the 30 letters remain.
    const struct {
        QString title;
        int n;
        int width;
        QString numbered;
    } cases[] = {
        { "A", 1, 32, "A_1" },
        { "A_1", 2, 32, "A_1_2" },
        { t30, 1, 32, t30 + "_1" }, // fits exactly
        { t30, 10, 32, QString(29, 'a') + "_10" },
        { t32, 1, 32, QString(30, 'b') + "_1" },
        { t32 + "xyz", 7, 32, QString(30, 'b') + "_7" },
        { t32, 1, 0, t32 + "_1" }, // no limit
    };
    for (const auto& c : cases) {
        const QString got = NumberedTitle(c.title, c.n, c.width);
        EXPECT_EQ(got, c.numbered) << c.title.toStdString() << " " << c.n;
        // Width 0 means no limit, so there is no length to hold the result to.
        if (c.width > 0) {
            EXPECT_LE(got.size(), c.width);
        }
    }
}

TEST(ImageExport, AnImportedFileWithALongNameIsNumberedWithinTheStoredWidth)
{
    // The table compares titles as it keeps them: cut to 32 characters.
    const QString name = QStringLiteral("a-very-long-picture-file-name-01.bmp"); // 36 characters
    QStringList stored { name.left(32) };
    // Cutting both sides to 32 characters copies the table's view. A counter put after the full 36
    // characters would be cut away, and every numbered title would look taken.
    const auto exists = [&](const QString& t) { return stored.contains(t.left(32)); };
    const QString first = ImportTitle(QStringLiteral("/data/") + name, exists, 32);
    EXPECT_EQ(first, name.left(30) + "_1");
    stored << first;
    EXPECT_EQ(ImportTitle(QStringLiteral("/data/") + name, exists, 32), name.left(30) + "_2");
}

TEST(ImageExport, EachTypeWritesAPictureThatReadsBack)
{
    const QString dir = folder("types");
    const QImage picture = grey(64, 48);
    for (int type : { kBitmap, kTiff, kJpeg }) {
        const QString path = QDir(dir).filePath(QStringLiteral("p") + ExtensionOf(type));
        QString why;
        ASSERT_TRUE(WritePicture(picture, path, type, &why)) << type << why.toStdString();
        QImage back;
        ASSERT_TRUE(ReadPicture(path, back, &why)) << type << why.toStdString();
        ASSERT_EQ(back.size(), picture.size()) << type;
        // JPEG loses a little even at quality 100, while the bitmap and the TIFF must give back
        // the exact grey.
        const int tolerance = type == kJpeg ? 3 : 0;
        EXPECT_NEAR(qGray(back.pixel(10, 20)), picture.scanLine(20)[10], tolerance) << type;
        EXPECT_NEAR(qGray(back.pixel(63, 47)), picture.scanLine(47)[63], tolerance) << type;
    }
    QFile jpeg(QDir(dir).filePath(QStringLiteral("p.jpg")));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    // ReadPicture goes by content, so reading back does not prove that the type chose the format;
    // the JPEG start marker does.
    EXPECT_TRUE(jpeg.read(2).startsWith("\xFF\xD8"));
    // Only the three pictures: no temporary file is left behind.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(ImageExport, AFailedWriteIsReportedAndAnUnreadableFileRefused)
{
    QString why;
    // The parent folder does not exist, so no file can be created there for any type.
    const QString missing = QDir(testenv::root()).filePath(QStringLiteral("no/such/folder/p"));
    for (int type : { kBitmap, kTiff, kJpeg }) {
        // Emptied each time, so a reason left from the type before cannot pass for a new one.
        why.clear();
        EXPECT_FALSE(WritePicture(grey(8, 8), missing + ExtensionOf(type), type, &why)) << type;
        EXPECT_FALSE(why.isEmpty()) << type;
    }
    const QString junk = QDir(folder("junk")).filePath(QStringLiteral("junk.tif"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes start like a little-endian TIFF and go on as nonsense. The length is given because
    // the text holds a zero byte, at which a plain string would end.
    f.write("II*\0garbage", 11);
    f.close();
    QImage picture;
    EXPECT_FALSE(ReadPicture(junk, picture, &why));
}

TEST(ImageExport, BurnInDrawsTheSwitchedOnItemsIntoAColourPicture)
{
    TImageInfo info;
    TKYRDispInfo overlay;
    overlay.ImageInfo = &info;
    overlay.SetCrossMarkColor(QColor(255, 0, 0));
    overlay.SetCrossMarkPenWidth(3);
    QImage black(200, 100, QImage::Format_Grayscale8);
    black.fill(0);

    // With no item switched on the picture stays black but still becomes 24-bit colour.
    const QImage plain = BurnInOverlay(black, overlay);
    EXPECT_EQ(plain.format(), QImage::Format_RGB888);
    EXPECT_EQ(plain.pixelColor(100, 50), QColor(0, 0, 0));

    overlay.SetDispCrossMark(true);
    const QImage marked = BurnInOverlay(black, overlay);
    EXPECT_EQ(marked.size(), black.size());
    int red = 0;
    // Counts the columns near the centre that are red in either middle row, so the test does not
    // depend on the exact row or shape of the mark.
    for (int x = 80; x < 120; ++x)
        red += marked.pixelColor(x, 49).red() > 200 || marked.pixelColor(x, 50).red() > 200;
    EXPECT_GT(red, 0);
}

TEST(ImageExport, AnExportWritesEachPictureUnderItsOwnNameAndReportsWhatFails)
{
    const QString dir = folder("batch");
    const QStringList titles { QStringLiteral("A/1"), QStringLiteral("A:1"), QStringLiteral("B") };
    const auto source = [&](int i, QImage& picture, QString& title) {
        picture = grey(16, 16);
        // value() gives an empty title past the end of the list, so the call with index 3 is
        // harmless before it returns false.
        title = titles.value(i);
        return i < titles.size();
    };
    // Five pictures are asked for, but the source ends at index 3, so three are written and no
    // message appears.
    EXPECT_EQ(ExportPictures(dir, kTiff, 5, source), 3);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files),
        (QStringList { QStringLiteral("A_1.tif"), QStringLiteral("A_1_1.tif"), QStringLiteral("B.tif") }));
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());

    EXPECT_EQ(ExportPictures(QString(), kBitmap, 3, source), 0);
    EXPECT_EQ(testenv::dialogs().texts().value(0),
        "Cannot find specified folder. Please reconfirm folder path of the automatic exportaion.");

    // The second picture cannot be written: the first stays, the third is not tried.
    testenv::dialogs().clear();
    int asked = 0;
    const auto failing = [&](int i, QImage& picture, QString& title) {
        ++asked;
        // The null image is what makes the second write fail.
        picture = i == 1 ? QImage() : grey(8, 8);
        title = QStringLiteral("F");
        return true;
    };
    const QString other = folder("failing");
    EXPECT_EQ(ExportPictures(other, kBitmap, 3, failing), 1);
    // Two calls show that the third picture was not even fetched.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(testenv::dialogs().texts().value(0), "Cannot export selected image.");
    EXPECT_EQ(QDir(other).entryList(QDir::Files), QStringList { QStringLiteral("F.bmp") });
}

} // namespace
