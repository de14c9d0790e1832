// Export and import of the screens' images: the file types and the TIFF
// size limit, the reports of files that cannot be read or written, and which
// raw image an import replaces.
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace
{
// Compared as a whole with the recorded dialog texts, so it has to match the exporter's message
// character for character.
const QString kTooLarge =
    QStringLiteral("Too Large Image! This image size is Not supported for TIFF. Please select other Image Type.");
} // namespace

// Gives both screens a 200 by 100 scan control and answers the modal dialogs in place of an
// operator. Tests put a raw image where a screen expects it, choose the dialog's answer, then run
// the export or import through the screen's form.
class ScreenImageFilesTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0; // a real frame grabber: the screens have scan controls
        debugsettings::SetLive(v);
        out = QDir(testenv::root()).filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        for (int s : { 0, 1 }) {
            scan[s].resize(200, 100);
            sm().RecordOf(s)->ScanCtrl = &scan[s];
            sm().RecordOf(s)->BeamKind = beamkind::Fib;
        }
        // Tests below expect an empty list of texts or an exact one, so anything recorded during
        // set-up has to go first.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The handler set by chooseFile captures this fixture, so it must not outlive it.
        testenv::dialogs().onModal = nullptr;
        for (int s : { 0, 1 }) {
            scan[s].StopScanning();
            // The records hold plain pointers into the fixture's scan array; they are cleared
            // before the base tear-down runs and the array is destroyed.
            sm().RecordOf(s)->ScanCtrl = nullptr;
        }
        ScreenManagerTest::TearDown();
    }
    // Writes a flat grey picture under the screen's raw image name. A failed ASSERT here returns
    // from this helper only, and the calling test carries on.
    void rawImage(int screen, QSize size)
    {
        QImage raw(size, QImage::Format_Grayscale8);
        raw.fill(90);
        ASSERT_TRUE(raw.save(sm().GetRawImageFileName(screen), "BMP"));
    }
    // The export dialog answers with the name typed and the filter chosen (1-based).
    void chooseFile(const QString& name, int filter)
    {
        // The name and filter are captured by value because the handler runs later, when the
        // export opens its dialog. Any modal window that is not a file dialog is answered with
        // Cancel.
        testenv::dialogs().onModal = [this, name, filter](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d)
                return int(mrCancel);
            // Filter 3 takes entry 2 of the list; a filter of 0 would be out of range.
            d->selectNameFilter(d->nameFilters().at(filter - 1));
            d->setDirectory(out);
            d->selectFile(QDir(out).filePath(name));
            return int(mrOk);
        };
    }
    QString file(const char* name) const { return QDir(out).filePath(QLatin1String(name)); }

    TAxScanForm scan[2];
    QString out;
};

TEST_F(ScreenImageFilesTest, EachFilterWritesItsTypeWhateverTheTypedExtension)
{
    rawImage(1, QSize(64, 48));
    struct Case {
        const char* typed;
        int filter;
        const char* written;
        QByteArray magic;
    };
    // The filter decides the type: "a.bmp" with filter 3 becomes a.jpg, and "b" gains .tif. The
    // TIFF signature needs its explicit length of 4, or the array would end before the zero byte.
    const Case cases[] = {
        { "a.bmp", 3, "a.jpg", QByteArray("\xFF\xD8", 2) },
        { "b", 2, "b.tif", QByteArray("II*\0", 4) },
        { "c.jpg", 1, "c.bmp", QByteArray("BM") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        chooseFile(QLatin1String(c.typed), c.filter);
        Form_KyrMain->ExportScreenImage();
        EXPECT_TRUE(testenv::readFile(file(c.written)).startsWith(c.magic));
    }
    // The size is that of the raw image, 64 by 48, not the scan control's 200 by 100.
    EXPECT_EQ(QImageReader(file("a.jpg")).size(), QSize(64, 48));
    EXPECT_EQ(QImageReader(file("c.bmp")).size(), QSize(64, 48));
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_EQ(Form_KyrMain->ExportImageDialog.InitialDir, out);
}

TEST_F(ScreenImageFilesTest, TiffTakesPicturesBelow3000PixelsEachWay)
{
    // 2999 is the largest side accepted.
    rawImage(1, QSize(2999, 2999));
    chooseFile(QStringLiteral("big"), 2);
    Form_KyrMain->ExportScreenImage();
    EXPECT_TRUE(QFile::exists(file("big.tif")));
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());

    // One side of 3000 is enough for a refusal even though the other is 10, so the limit is on the
    // side and not on the area.
    rawImage(0, QSize(3000, 10));
    chooseFile(QStringLiteral("wide"), 2);
    Form_KyrMainSub->ExportScreenImage();
    EXPECT_FALSE(QFile::exists(file("wide.tif")));
    EXPECT_EQ(testenv::dialogs().texts(), QStringList({ kTooLarge }));
}

TEST_F(ScreenImageFilesTest, AnExportThatCannotBeWrittenNamesTheFile)
{
    rawImage(1, QSize(64, 48));
    const QString blocked = QDir(out).filePath(QStringLiteral("blocked.bmp"));
    // A folder of the same name makes opening the file for writing fail.
    QDir().mkpath(blocked); // a folder where the file should go
    chooseFile(QStringLiteral("blocked.bmp"), 1);
    Form_KyrMain->ExportScreenImage();
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts().first().contains(QStringLiteral("blocked.bmp")));
}

TEST_F(ScreenImageFilesTest, ACancelledDialogExportsNothing)
{
    rawImage(1, QSize(64, 48));
    testenv::dialogs().onModal = [](QWidget*) { return int(mrCancel); };
    Form_KyrMain->ExportScreenImage();
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
    // The picture in the home folder is expected even after a cancel; only the output folder has
    // to stay empty.
    EXPECT_TRUE(QFile::exists(QDir(home).filePath(QStringLiteral("ExportImage.bmp"))));
}

TEST_F(ScreenImageFilesTest, ImportFitsThePictureToTheScanControlAndOnlyScreenOneRewritesItsRawImage)
{
    const QString source = QDir(testenv::root()).filePath(QStringLiteral("in.png"));
    QImage in(40, 20, QImage::Format_RGB32);
    // With equal red, green and blue, qGray gives 200 again, so neither scaling nor conversion to
    // grey should change the value checked at the end.
    in.fill(qRgb(200, 200, 200));
    ASSERT_TRUE(in.save(source));
    // Both raw images start at 8 by 8, so a size of 200 by 100 afterwards shows which one an
    // import replaced.
    rawImage(0, QSize(8, 8));
    rawImage(1, QSize(8, 8));

    Form_KyrMainSub->ImportScreenImage(source);
    EXPECT_EQ(QImage(sm().GetRawImageFileName(0)).size(), QSize(8, 8)) << "screen 0 keeps its raw image";
    // The 40 by 20 source has the same proportions as the scan control and is enlarged five times
    // each way.
    EXPECT_EQ(QImage(QDir(home).filePath(QStringLiteral("TempImg.bmp"))).size(), QSize(200, 100));

    Form_KyrMain->ImportScreenImage(source);
    const QImage raw(sm().GetRawImageFileName(1));
    EXPECT_EQ(raw.size(), QSize(200, 100));
    EXPECT_EQ(qGray(raw.pixel(5, 5)), 200);
}

TEST_F(ScreenImageFilesTest, AnImportThatCannotBeReadNamesTheFile)
{
    const QString missing = QDir(testenv::root()).filePath(QStringLiteral("nothere.bmp"));
    Form_KyrMain->ImportScreenImage(missing);
    // Stops the test here if nothing was reported, because last() needs a non-empty list.
    ASSERT_FALSE(testenv::dialogs().texts().isEmpty());
    EXPECT_TRUE(testenv::dialogs().texts().last().contains(QStringLiteral("nothere.bmp"))
        || testenv::dialogs().texts().last().contains(QStringLiteral("Cannot convert color map")));
}
