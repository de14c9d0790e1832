/*
 * Imports files into the store of the fixture and checks the new row, the messages and the number
 * of rows. The source pictures are colour TIFFs, so a grey stored picture shows that the import
 * converted it. Refused files must leave the row count unchanged and give their message. The
 * dialog record is cleared before a step whose message is read from the start of the list.
 */
#include <QDir>

#include "platform/imaging/JpegCodec.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/browser/ImageExport.h"
#include "screens/browser/ImageImport.h"
#include "screens/store/tests/ImageStoreFixture.h"

namespace
{

class ImageImportTest : public ImageStoreTest
{
protected:
    QString writeTiff(const char* name)
    {
        const QString path = QDir(testenv::root()).filePath(QLatin1String(name));
        QImage colour(40, 30, QImage::Format_RGB32);
        colour.fill(qRgb(200, 100, 50));
        EXPECT_TRUE(imageexport::WritePicture(colour, path, imageexport::kTiff));
        return path;
    }
    // Walks the table from the first row and stops on the match, which stays the current row. The
    // field checks and ReadCurrentPicture after it depend on that.
    static bool findTitle(const QString& title)
    {
        for (images().First(); !images().Eof(); images().Next()) {
            if (images().FieldByName("Title").AsString() == title)
                return true;
        }
        return false;
    }
};

TEST_F(ImageImportTest, AFileComesInAsAGreyRowWithUnknownConditionsUnderAFreeNumberedTitle)
{
    ASSERT_TRUE(record(QStringLiteral("Wafer3.tif")));
    ASSERT_TRUE(record(QStringLiteral("Wafer3.tif_1")));
    const QString file = writeTiff("Wafer3.tif");

    // The cancel comes at the title question, so the two rows recorded above stay the only ones.
    testenv::dialogs().answer(mrCancel);
    EXPECT_FALSE(ImportImageFile(store(), file));
    EXPECT_EQ(images().RecordCount(), 2);
    EXPECT_EQ(testenv::dialogs().texts().value(0),
        "The same name is exists. Changed name is as follows. \r\n\r\nWafer3.tif_2   OK?");

    testenv::dialogs().clear();
    // The cancelled attempt used up no number, so the title offered is "_2" again.
    ASSERT_TRUE(ImportImageFile(store(), file));
    ASSERT_TRUE(findTitle(QStringLiteral("Wafer3.tif_2")));
    EXPECT_EQ(images().FieldByName("Beam").AsString(), "UnKnown");
    EXPECT_EQ(images().FieldByName("Detector").AsString(), "UnKnown");
    EXPECT_EQ(images().FieldByName("User").AsString(), "alice");
    EXPECT_EQ(images().FieldByName("Pixel").AsInteger(), 0);
    EXPECT_EQ(images().FieldByName("ACC").AsFloat(), 0.0);
    const TStoredPicture stored = store().ReadCurrentPicture();
    EXPECT_EQ(stored.Picture.size(), QSize(40, 30));
    EXPECT_TRUE(stored.Picture.isGrayscale());
    EXPECT_FALSE(QFile::exists(QDir(home()).filePath(QStringLiteral("TempImg.bmp"))));
}

TEST_F(ImageImportTest, AFileWithANameLongerThanATitleIsImportedAgainAsAShortenedNumberedTitleAndSelected)
{
    const char* name = "a-very-long-picture-file-name-01.tif"; // 36 characters
    const QString file = writeTiff(name);
    store().OpenStore();
    ASSERT_TRUE(ImportImageFile(store(), file));
    // The table keeps 32 of the 36 characters, which drops the extension.
    const QString kept = QString::fromLatin1(name).left(32);
    ASSERT_TRUE(store().TitleExists(kept));

    testenv::dialogs().answer(mrOk);
    ASSERT_TRUE(ImportImageFile(store(), file));
    // "_1" takes two of the 32 places, leaving 30 for the name.
    const QString numbered = QString::fromLatin1(name).left(30) + "_1";
    EXPECT_EQ(testenv::dialogs().texts().value(0),
        "The same name is exists. Changed name is as follows. \r\n\r\n" + numbered + "   OK?");
    EXPECT_EQ(images().RecordCount(), 2);
    EXPECT_EQ(images().FieldByName("Title").AsString(), numbered) << "the new row is the current one";
    // The selection must hold just the new row, by its record number.
    EXPECT_EQ(store().SelectionList.Records, QList<int>({ images().RecNo() }));
    EXPECT_EQ(store().KyrLabelInfoTitle->Caption(), numbered);
}

TEST_F(ImageImportTest, AFileThatIsNoPictureIsRefusedWithItsMessage)
{
    // One row is stored beforehand, so a row added by mistake would make the count 2.
    ASSERT_TRUE(record(QStringLiteral("first")));
    // The name says JPEG but the content is text, and the content decides.
    const QString junk = QDir(testenv::root()).filePath(QStringLiteral("notes.jpg"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    testenv::dialogs().clear();
    EXPECT_FALSE(ImportImageFile(store(), junk));
    EXPECT_EQ(testenv::dialogs().texts().value(0), "Cannot convert color map. Please reconfirm image file.");
    EXPECT_EQ(images().RecordCount(), 1);
}

TEST_F(ImageImportTest, TheProgramsOwnJpegCutShortIsRefusedWithItsMessage)
{
    ASSERT_TRUE(record(QStringLiteral("first")));
    QByteArray stream;
    ASSERT_TRUE(EncodeGrayJpeg(picture(640, 480), 100, stream));
    for (int percent : { 90, 60, 30 }) {
        const QString file = QDir(testenv::root()).filePath(QStringLiteral("cut%1.jpg").arg(percent));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The cut file keeps a valid JPEG start and lacks its end. Multiplying before dividing
        // matters, as percent / 100 alone would be 0 in whole numbers.
        f.write(stream.left(stream.size() * percent / 100));
        f.close();
        testenv::dialogs().clear();
        EXPECT_FALSE(ImportImageFile(store(), file)) << percent;
        // Comparing the whole list also proves that just one message came up.
        EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Cannot convert color map. Please reconfirm image file." })
            << percent;
        EXPECT_EQ(images().RecordCount(), 1) << percent;
    }
}

} // namespace
