/*
 * Drives the image store through its public calls, mainly registering a picture, opening folders
 * and reading the current row back, and checks the tables on disk after each step. A registration
 * opens the store when it is not open yet and leaves the new row current, so a test can look at
 * the fields straight after it. Dialogs are answered by a handler set on the test environment,
 * which also collects the message texts. The storage type and the debug mode are set before the
 * registration they are meant to affect. The tests under ImageStoreHelpers call plain functions
 * and need no windows.
 */
#include <algorithm>

#include <opencv2/imgproc.hpp>

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include "foundation/config/DBFieldCtrl.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/ImageStoreValues.h"
#include "platform/db/Connection.h"
#include "platform/imaging/JpegCodec.h"
#include "screens/ImageInfo.h"
#include "screens/store/tests/ImageStoreFixture.h"

using namespace imagestore;

TEST_F(ImageStoreTest, TheFirstOpeningCreatesTheFolderTableAndTheUsersDefaultFolder)
{
    // Without this check the existence tests below would also pass on a file left over from
    // elsewhere, and would not show that OpenStore made it.
    ASSERT_FALSE(QFile::exists(QDir(KyrDataBaseFolder()).filePath("ImageFolder.db")));
    store().OpenStore();
    EXPECT_TRUE(QFile::exists(QDir(KyrDataBaseFolder()).filePath("ImageFolder.db")));
    EXPECT_TRUE(QFile::exists(defaultFolder()));
    ASSERT_TRUE(images().Active());
    // Opening the store also publishes the path of the opened folder through the application
    // values, so both must name the same file.
    EXPECT_EQ(appvalues::ImageTable(), defaultFolder());

    // Exactly one row: the default folder is entered once, and the row is current without any
    // navigation, as the field reads below rely on.
    ASSERT_EQ(folders().RecordCount(), 1);
    EXPECT_EQ(folders().FieldByName("Name").AsString(), "ImageDataFolder.db");
    // Stored relative to the root, so that a copied root registers into its own folder.
    EXPECT_EQ(folders().FieldByName("DirPath").AsString(), "Data/MainteData/ImageData");
    // The relative DirPath and the Name are joined to the root again here, so the result has to
    // equal the absolute path under the home folder.
    EXPECT_EQ(store().CurrentFolderPath(), defaultFolder());
    EXPECT_EQ(folders().FieldByName("ImgCnt").AsInteger(), 0);
    EXPECT_EQ(folders().FieldByName("UserID").AsInteger(), 7);
    EXPECT_EQ(folders().FieldByName("User").AsString(), "alice");
    EXPECT_EQ(folders().FieldByName("ExportImageType").AsString(), "JPEG");
    EXPECT_FALSE(folders().FieldByName("ExportEnabled").AsBoolean());
    for (const char* f :
        { "DispCrossMark", "DispCoordinate", "DispOptics", "DispDateTime", "DispUserName", "DispTitle", "DispMemo" })
        EXPECT_FALSE(folders().FieldByName(f).AsBoolean()) << f;
    // The micron bar is the one overlay that starts switched on; the seven checked in the loop
    // above start off.
    EXPECT_TRUE(folders().FieldByName("DispMicronBar").AsBoolean());
    EXPECT_EQ(images().FieldNames().size(), 28);
}

TEST_F(ImageStoreTest, TheUserSeesOwnFoldersAndThoseOfEveryoneButNotOtherUsers)
{
    // Opening once creates the folder table, and closing it lets addRowOf write through a table
    // object of its own, where no user filter applies.
    store().OpenStore();
    store().CloseStore();
    addRowOf(8, "bob", home(), "Bob.db");
    addRowOf(0, "all", home(), "Shared.db");
    store().OpenStore();
    QStringList names;
    for (folders().First(); !folders().Eof(); folders().Next())
        names << folders().FieldByName("Name").AsString();
    // Sorted because only the set of visible folders matters here, not the order in which the
    // table walks them.
    names.sort();
    EXPECT_EQ(names, QStringList({ "ImageDataFolder.db", "Shared.db" }));
    // With the filter gone the count covers all users: alice's default folder, Bob.db of user 8
    // and Shared.db of user 0.
    store().ClearUserFilter();
    EXPECT_EQ(folders().RecordCount(), 3);
}

TEST_F(ImageStoreTest, ADuplicateTitleIsProposedWithACounterUntilTheOperatorTakesAFreeOne)
{
    ASSERT_TRUE(record("A"));
    QStringList shown;
    // Runs once for each title dialog, so the list records every proposal in turn. The cast is
    // unchecked: it holds only while the title dialog is the one modal window that reaches this
    // handler.
    testenv::dialogs().onModal = [&](QWidget* w) {
        shown << static_cast<TFormSaveImage*>(w)->FTitle;
        return static_cast<int>(mrOk); // accepts what is proposed
    };
    // With ask set, the dialog opens with "A", which is taken, then with "A_1", which is free and
    // gets stored.
    ASSERT_TRUE(record("A", picture(64, 48), true));
    EXPECT_EQ(shown, QStringList({ "A", "A_1" }));
    EXPECT_TRUE(store().TitleExists("A_1"));
    EXPECT_FALSE(store().TitleExists("a_1")) << "titles are compared exactly";

    // Now both "A" and "A_1" are taken. The second refusal appends counter 2 to the title just
    // returned, which gives "A_1_2" and not "A_2".
    shown.clear();
    ASSERT_TRUE(record("A", picture(64, 48), true));
    // The counter goes on from the title as the dialog gave it back.
    EXPECT_EQ(shown, QStringList({ "A", "A_1", "A_1_2" }));
    EXPECT_TRUE(testenv::dialogs().texts().contains("The same title image is already exists. Please change title."));

    // Replaces the accepting handler. A cancelled dialog has to make the registration return false
    // before any row is added, even though "B" is a free title.
    testenv::dialogs().onModal = [](QWidget*) { return static_cast<int>(mrCancel); };
    const int rows = images().RecordCount();
    EXPECT_FALSE(record("B", picture(64, 48), true));
    EXPECT_EQ(images().RecordCount(), rows);
}

TEST_F(ImageStoreTest, TheFullPictureIsKeptAsTheStorageTypeSaysWithAThumbnailOf200)
{
    // Each storage type fills at most one full-picture field: 0 the bitmap, 2 the JPEG, and 1
    // neither, which leaves only the thumbnail.
    const struct {
        int type;
        bool bitmap;
        bool jpeg;
    } cases[] = { { 0, true, false }, { 2, false, true }, { 1, false, false } };
    int n = 0;
    for (const auto& c : cases) {
        // Has to come before the registration, which looks at the storage type when it decides
        // which field to fill.
        appvalues::SetStoreImageType(c.type);
        const QString title = QString("T%1").arg(n++);
        ASSERT_TRUE(record(title, picture(1024, 768))) << c.type;
        ASSERT_EQ(images().FieldByName("Title").AsString(), title);
        EXPECT_EQ(!images().FieldByName("BmpImage").AsBytes().isEmpty(), c.bitmap) << c.type;
        EXPECT_EQ(!images().FieldByName("JpegImage").AsBytes().isEmpty(), c.jpeg) << c.type;
        const QImage thumb = PictureOfGraphic(images().FieldByName("ImgIndex").AsBytes());
        EXPECT_EQ(thumb.size(), QSize(200, 200)) << "stretched, not letter-boxed";
        // When the table has an ImgIndex field, Image holds the 200 x 200 thumbnail as well, not
        // the full picture.
        EXPECT_EQ(PictureOfGraphic(images().FieldByName("Image").AsBytes()).size(), QSize(200, 200));
        if (c.jpeg) {
            QImage full;
            ASSERT_TRUE(DecodeJpeg(images().FieldByName("JpegImage").AsBytes(), full));
            EXPECT_EQ(full.size(), QSize(1024, 768));
            EXPECT_EQ(full.format(), QImage::Format_Grayscale8);
            // The ramp is x + 2y, so the pixel at (100, 50) is 100 + 100 = 200. The tolerance of 2
            // allows for the small loss that JPEG coding has even at the highest quality.
            EXPECT_NEAR(full.pixelColor(100, 50).red(), (100 + 100) & 0xFF, 2) << "quality 100";
        }
        // Type 1 stored no full picture, so the read-back falls through to Image and returns the
        // 200 x 200 thumbnail; the other two types give back 1024 x 768.
        const TStoredPicture back = store().ReadCurrentPicture();
        EXPECT_EQ(back.Picture.size(), c.type == 1 ? QSize(200, 200) : QSize(1024, 768)) << c.type;
    }
}

// What a registration stores is what the picture's own conversions give,
// byte for byte: the JPEG the plain encoder makes of the grey picture, the
// thumbnail a whole-picture area shrink makes, and the fields as handed in.
// Whole-number shrink factors (5, 3) and others (1024 x 768, 2 x 2, an odd
// width with padded rows, a colour picture) all take part.
TEST_F(ImageStoreTest, ARegisteredRowHoldsExactlyTheJpegThumbnailAndFieldsOfThePicture)
{
    appvalues::SetStoreImageType(kStoreJpeg);
    // Mixes slow ramps with fine noise so that a shifted row or a different shrink method changes
    // the result. At (4, 8) the value is 1 + 1 + ((28 ^ 104) & 15) = 6. For RGB32 the grey picture
    // is dropped and a colour one is built, which makes the store do the grey conversion itself.
    const auto textured = [](int w, int h, QImage::Format format) {
        QImage p(w, h, QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.scanLine(y)[x] = static_cast<uchar>((x / 4 + y / 8 + ((x * 7 ^ y * 13) & 15)) & 0xFF);
        if (format == QImage::Format_RGB32) {
            QImage c(w, h, QImage::Format_RGB32);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    c.setPixel(x, y, qRgb((x * 3) & 0xFF, (y * 5) & 0xFF, (x ^ y) & 0xFF));
            return c;
        }
        return p;
    };
    // The 1001 wide picture has rows of 1004 bytes, as QImage aligns them to four bytes; code that
    // took the width for the row length would skew it. At 400 x 400 each thumbnail pixel averages
    // exactly 2 x 2 source pixels.
    const struct {
        int w;
        int h;
        QImage::Format format;
    } cases[] = {
        { 1000, 1000, QImage::Format_Grayscale8 },
        { 600, 600, QImage::Format_Grayscale8 },
        { 1024, 768, QImage::Format_Grayscale8 },
        { 400, 400, QImage::Format_Grayscale8 },
        { 1001, 403, QImage::Format_Grayscale8 },
        { 600, 400, QImage::Format_RGB32 },
    };
    int n = 0;
    for (const auto& c : cases) {
        const QImage picture = textured(c.w, c.h, c.format);
        const QString title = QString("P%1").arg(n++);
        ASSERT_TRUE(store().RegisterImage(title, "2026/12/12 10:00:00", "alice", picture, "SEM", "Secondary Electron",
            c.w, 3, 12.8, 5.0, 1.5, 2.5, 30.0, 1.0, 2.0, 3.0, 4.0, 5.0, "LOT", "W1", "L1", 11, 22, "memo", nullptr,
            false))
            << c.w << "x" << c.h;
        Table& t = images();
        ASSERT_EQ(t.FieldByName("Title").AsString(), title);
        // The expected bytes come from the same helpers applied outside the store, so a difference
        // points to what the registration did with them. The cv::Mat made further down borrows
        // these pixels without copying, so grey has to outlive it.
        const QImage grey = ToGray8(picture);
        QByteArray jpeg;
        ASSERT_TRUE(EncodeGrayJpeg(grey, kJpegQuality, jpeg));
        const QByteArray thumbnail = GraphicBytes(MakeThumbnail(grey));
        EXPECT_EQ(t.FieldByName("JpegImage").AsBytes(), jpeg) << c.w << "x" << c.h;
        EXPECT_EQ(t.FieldByName("ImgIndex").AsBytes(), thumbnail) << c.w << "x" << c.h;
        EXPECT_EQ(t.FieldByName("Image").AsBytes(), thumbnail) << c.w << "x" << c.h;
        EXPECT_TRUE(t.FieldByName("BmpImage").IsNull() || t.FieldByName("BmpImage").AsBytes().isEmpty());
        // The thumbnail is the library's area shrink of the grey picture.
        cv::Mat src(grey.height(), grey.width(), CV_8U, const_cast<uchar*>(grey.constBits()),
            static_cast<size_t>(grey.bytesPerLine()));
        cv::Mat expected;
        // Checks the thumbnail against OpenCV directly, so that MakeThumbnail is not measured only
        // against itself. The two zero factors tell OpenCV to work out the scale from the target
        // size.
        cv::resize(src, expected, cv::Size(kThumbnailSize, kThumbnailSize), 0, 0, cv::INTER_AREA);
        const QImage thumb = PictureOfGraphic(t.FieldByName("ImgIndex").AsBytes());
        ASSERT_EQ(thumb.size(), QSize(kThumbnailSize, kThumbnailSize));
        // Differences are counted rather than expected pixel by pixel, so a mismatch gives one
        // number and not up to 40,000 failure messages.
        int differing = 0;
        for (int y = 0; y < kThumbnailSize; ++y)
            for (int x = 0; x < kThumbnailSize; ++x)
                differing += qGray(thumb.pixel(x, y)) != expected.at<uchar>(y, x);
        EXPECT_EQ(differing, 0) << c.w << "x" << c.h;
        // Fields of different types go through one loop by comparing their text, so a double such
        // as 5.0 has to read as "5" on both sides.
        const struct {
            const char* field;
            QVariant value;
        } fields[] = { { "DateTime", "2026/12/12 10:00:00" }, { "User", "alice" }, { "Beam", "SEM" },
            { "Detector", "Secondary Electron" }, { "Pixel", c.w }, { "ApNo", 3 }, { "Scale", 12.8 }, { "ACC", 5.0 },
            { "CL", 1.5 }, { "OL", 2.5 }, { "Current", 30.0 }, { "StageX", 1.0 }, { "StageY", 2.0 },
            { "StageZ", 3.0 }, { "StageT", 4.0 }, { "StageR", 5.0 }, { "LotID", "LOT" }, { "WaferID", "W1" },
            { "LayerID", "L1" }, { "DefectID", 11 }, { "Class", 22 }, { "Memo", "memo" } };
        for (const auto& f : fields)
            EXPECT_EQ(t.FieldByName(f.field).AsString(), f.value.toString()) << f.field;
        // What the browser shows is the picture as encoded, not a read-back.
        EXPECT_EQ(store().DisplayPicture, grey) << c.w << "x" << c.h;
    }
}

// Each field gets a picture of a different size, so the size returned shows which field was
// decoded and confirms the reported source.
TEST_F(ImageStoreTest, ReadingBackTakesTheBitmapThenTheJpegThenTheImage)
{
    ASSERT_TRUE(record("X", picture(300, 100)));
    Table& t = images();
    QByteArray jpeg;
    ASSERT_TRUE(EncodeGrayJpeg(picture(40, 30), 90, jpeg));
    const struct {
        bool bmp;
        bool jpg;
        TStoredPicture::Source from;
        QSize size;
    } cases[] = {
        { true, true, TStoredPicture::Source::Bitmap, QSize(20, 10) },
        { false, true, TStoredPicture::Source::Jpeg, QSize(40, 30) },
        { false, false, TStoredPicture::Source::Image, QSize(200, 200) },
    };
    for (const auto& c : cases) {
        t.Edit();
        // Empty bytes stand for a missing picture. Image is never touched, so the last case finds
        // the 200 x 200 thumbnail that the registration put there.
        t.FieldByName("BmpImage").SetAsBytes(c.bmp ? GraphicBytes(picture(20, 10)) : QByteArray());
        t.FieldByName("JpegImage").SetAsBytes(c.jpg ? jpeg : QByteArray());
        t.Post();
        const TStoredPicture back = store().ReadCurrentPicture();
        EXPECT_EQ(back.From, c.from);
        EXPECT_EQ(back.Picture.size(), c.size);
    }
}

TEST_F(ImageStoreTest, AFailedRegistrationReportsFailureAndLeavesNoPartOfTheRow)
{
    ASSERT_TRUE(record("A"));
    const int rows = images().RecordCount();
    // With the dialog off a title already stored is refused by the table.
    EXPECT_FALSE(record("A"));
    EXPECT_EQ(images().RecordCount(), rows);
    EXPECT_TRUE(testenv::dialogs().texts().contains("Cannot save the image."));

    // A disk that fills while the row is written: nothing of it stays, for
    // a bitmap row as for a JPEG one.
    for (const int type : { kStoreBitmap, kStoreJpeg }) {
        testenv::dialogs().clear();
        appvalues::SetStoreImageType(type);
        {
            // Leaves room for 8192 more bytes, far less than the million grey pixels of the
            // picture need. The inner block ends the limit's life before the refresh below and
            // before the last registration, which have to run without it.
            testenv::FileSizeLimit limit(QFileInfo(defaultFolder()).size() + 8192);
            EXPECT_FALSE(record("Big", picture(1000, 1000))) << type;
        }
        // One message, naming the picture, the store and the room left, not
        // the engine's words.
        const QStringList texts = testenv::dialogs().texts();
        ASSERT_EQ(texts.size(), 1) << type;
        EXPECT_TRUE(texts[0].contains(QStringLiteral("\"Big\""))) << qPrintable(texts[0]);
        EXPECT_TRUE(texts[0].contains(QStringLiteral("ImageDataFolder.db"))) << qPrintable(texts[0]);
        EXPECT_TRUE(texts[0].contains(QStringLiteral(" free on its disk"))) << qPrintable(texts[0]);
        EXPECT_FALSE(texts[0].contains(QStringLiteral("I/O"))) << qPrintable(texts[0]);
        // Reads the table again, so the count comes from what is stored and not from rows the
        // table object still remembers.
        images().Refresh();
        EXPECT_EQ(images().RecordCount(), rows) << type;
        EXPECT_FALSE(store().TitleExists("Big")) << type;
    }
    // A failed write must not leave the store stuck, for example in an open transaction or edit:
    // the next picture has to go in normally.
    EXPECT_TRUE(record("After"));
}

TEST_F(ImageStoreTest, AnOldTableGainsTheJpegScribbleAndBitmapFieldsButNoThumbnailField)
{
    const QString path = QDir(home()).filePath("Old/Old.db");
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // This table object goes out of scope before the store opens the file, because adding
        // fields to a table needs it to be free of other users.
        Table old(path);
        DefineImageTable(old);
        // Takes the current definition and leaves out four fields, so the old layout stays in step
        // with DefineImageTable in everything else.
        TFieldDefs kept;
        for (const TFieldDef& f : old.FieldDefs().defs)
            if (f.Name != "ImgIndex" && f.Name != "JpegImage" && f.Name != "Scribble" && f.Name != "BmpImage")
                kept.Add(f.Name, f.DataType, f.Size, f.Required);
        old.FieldDefs() = kept;
        old.CreateTable();
        old.Open();
        old.Append();
        old.FieldByName("Title").SetAsString("Old1");
        old.FieldByName("DateTime").SetAsString("99/12/25 10:30");
        old.FieldByName("User").SetAsString("carol");
        old.FieldByName("Image").SetAsBytes(GraphicBytes(picture(320, 240)));
        old.Post();
    }
    store().OpenStore();
    // The appended row becomes the current one, and OpenCurrentFolder opens whichever folder row
    // is current, so these calls have to stay in this order.
    store().AppendFolderRow("Old.db", QFileInfo(path).absolutePath(), 0);
    store().OpenCurrentFolder();
    ASSERT_TRUE(images().Active());
    EXPECT_EQ(images().FilePath(), path);
    EXPECT_TRUE(images().FindField("JpegImage"));
    EXPECT_TRUE(images().FindField("Scribble"));
    EXPECT_TRUE(images().FindField("BmpImage"));
    EXPECT_FALSE(images().FindField("ImgIndex"));
    // The count in the folder row has to match the one picture that was written to the file
    // directly, past the store.
    EXPECT_EQ(folders().FieldByName("ImgCnt").AsInteger(), 1);
    EXPECT_EQ(store().ReadCurrentPicture().Picture.size(), QSize(320, 240));

    // Without a thumbnail field the picture itself goes into Image.
    appvalues::SetStoreImageType(1);
    // Type 1 keeps no separate full picture, so in a table without ImgIndex the Image field is the
    // only place left; it must hold 120 x 90 and not a shrunken copy.
    ASSERT_TRUE(record("New", picture(120, 90)));
    EXPECT_EQ(PictureOfGraphic(images().FieldByName("Image").AsBytes()).size(), QSize(120, 90));
}

// A folder keeps the four indexes it is defined with; one made before,
// whose "Title" index holds every title again beside the key's, still takes
// pictures and gives their order.
TEST_F(ImageStoreTest, AFolderMadeWithAFullTitleIndexStillRegistersInTitleOrder)
{
    const QString path = QDir(home()).filePath("Before/Before.db");
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        Table before(path);
        DefineImageTable(before);
        before.CreateTable();
    }
    {
        // The index is swapped with plain SQL on the file's connection. The query lives in its own
        // block because it has to be destroyed before the connection is released below.
        QSqlQuery q(kyrdb::AcquireConnection(path));
        EXPECT_TRUE(q.exec(QStringLiteral("DROP INDEX \"ix_Title\"")));
        EXPECT_TRUE(q.exec(QStringLiteral("CREATE INDEX \"ix_Title\" ON \"Before\" (\"Title\")")));
    }
    kyrdb::ReleaseConnection(path);
    store().OpenStore();
    store().AppendFolderRow("Before.db", QFileInfo(path).absolutePath(), 0);
    store().OpenCurrentFolder();
    ASSERT_EQ(images().FilePath(), path);
    // Registered out of order, so that the walk at the end can give A, B, C only by following the
    // title index and not the order of insertion.
    for (const char* title : { "B", "C", "A" })
        ASSERT_TRUE(record(QLatin1String(title)));
    QStringList names;
    for (const TIndexDef& ix : images().IndexDefs().defs)
        names << ix.Name;
    names.sort();
    EXPECT_EQ(names, QStringList({ "", "DateTime", "Title", "User" }));
    images().SetIndexName(QStringLiteral("Title"));
    QStringList order;
    for (images().First(); !images().Eof(); images().Next())
        order << images().FieldByName("Title").AsString();
    EXPECT_EQ(order, QStringList({ "A", "B", "C" }));
}

TEST_F(ImageStoreTest, TheImageInformationOfARowFollowsItsFields)
{
    // The picture is 80 x 60 while Pixel is 64 or 0, so the expected sizes show whether the field
    // or the picture was used. Names without a code of their own, such as "UnKnown", give 0.
    const struct {
        const char* beam;
        const char* detector;
        int pixel;
        uint8_t beamSrc;
        uint8_t detectSrc;
    } cases[] = {
        { "SEM", "Secondary Electron", 64, 1, 1 },
        { "Ar", "Secondary Ion", 0, 4, 0 },
        { "SIM", "CCD Camera", 64, 0, 0 },
        { "UnKnown", "UnKnown", 0, 0, 0 },
    };
    int n = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(store().RegisterImage(QString("I%1").arg(n++), "2026/12/12 10:00:00", "alice", picture(80, 60),
            c.beam, c.detector, c.pixel, -1, 12.8, 5, 1, 2, 3, 1, 2, 3, 4, 5, "", "", "", 4, 5, "m", nullptr, false));
        // Fills ImageInfo from the current row, which is the one just registered.
        store().LoadImageInfoFromRecord();
        const TImageInfo& info = *store().ImageInfo;
        EXPECT_EQ(info.BeamSrc, c.beamSrc) << c.beam;
        EXPECT_EQ(info.DetectSrc, c.detectSrc) << c.detector;
        // With a pixel count the pitch is the scale over that count, 12.8 / 64 = 0.2. With 0 there
        // is nothing to divide by, so the pitch is 0 and the size falls back to the picture's own
        // 80 x 60.
        if (c.pixel > 0) {
            EXPECT_DOUBLE_EQ(info.Pitch, 12.8 / 64);
            EXPECT_EQ(info.PixelH, 64);
        } else {
            EXPECT_EQ(info.Pitch, 0.0);
            EXPECT_EQ(info.PixelH, 80);
            EXPECT_EQ(info.PixelV, 60);
        }
        EXPECT_EQ(info.Width, 12.8);
        EXPECT_EQ(info.PosiT, 4.0);
        EXPECT_EQ(info.ApNo, -1);
        EXPECT_EQ(info.ClassCode, 5);
    }
}

TEST_F(ImageStoreTest, EveryOpeningGivesTheFolderTableItsSecondaryIndexesAgain)
{
    store().OpenStore();
    store().CloseStore();
    const QStringList all { "FolderID", "Name", "UserID", "User" };
    // Covers all four secondary indexes missing, one, two that are not neighbours of the end, and
    // none, where the opening has nothing to add.
    const QStringList missingCases[] = { all, { "User" }, { "Name", "UserID" }, {} };
    for (const QStringList& missing : missingCases) {
        {
            // The table as another program or an older one left it: without
            // some of the indexes, holding one folder of alice.
            Table t(QStringLiteral("KyrDataBase"), QStringLiteral("ImageFolder.db"));
            DefineFolderTable(t);
            TIndexDefs kept;
            for (const TIndexDef& ix : t.IndexDefs().defs)
                if (!missing.contains(ix.Name))
                    kept.Add(ix.Name, ix.Fields, ix.Options);
            t.IndexDefs() = kept;
            t.CreateTable();
            t.Open();
            // Confirms that the table really starts without the index. When nothing is missing,
            // "none" is looked up instead; no index has that name, so the check still passes.
            ASSERT_EQ(t.IndexDefs().IndexOf(missing.value(0, "none")), -1);
            // The values follow the field order of the table. User id 7 is alice's, so the row
            // passes her filter and can be counted after the opening.
            t.AppendRecord({ 42, "Kept.db", home(), 0, 7, "alice" });
        }
        store().OpenStore();
        ASSERT_TRUE(folders().Active()) << missing.join(',').toStdString();
        for (const QString& name : all) {
            const int i = folders().IndexDefs().IndexOf(name);
            ASSERT_GE(i, 0) << name.toStdString() << " missing after " << missing.join(',').toStdString();
            EXPECT_EQ(folders().IndexDefs()[i].Fields, name);
        }
        EXPECT_EQ(folders().IndexDefs()[folders().IndexDefs().IndexOf(QString())].Fields, "FolderID");
        // One row means both that adding the indexes kept the folder and that no default folder
        // was entered beside it.
        EXPECT_EQ(folders().RecordCount(), 1) << "the folders stay";
        EXPECT_TRUE(folders().Filtered());
        store().CloseStore();
    }
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(ImageStoreTest, AFolderTableThatCannotTakeItsIndexesNowStillOpens)
{
    store().OpenStore();
    store().CloseStore();
    {
        Table t(QStringLiteral("KyrDataBase"), QStringLiteral("ImageFolder.db"));
        DefineFolderTable(t);
        t.IndexDefs().defs.pop_back(); // no "User" index
        t.CreateTable();
    }
    // Another table object holds the file: it cannot be had exclusively.
    Table other(QStringLiteral("KyrDataBase"), QStringLiteral("ImageFolder.db"));
    // Stays open across the next OpenStore. The missing index then cannot be added, and the store
    // has to go on without it and without a message.
    other.Open();
    store().OpenStore();
    ASSERT_TRUE(folders().Active());
    EXPECT_TRUE(folders().Filtered());
    EXPECT_EQ(folders().IndexDefs().IndexOf("User"), -1);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    // The other table has to let go of the file before the store reopens, or the index would be
    // put off once more.
    other.Close();
    store().CloseStore();
    store().OpenStore();
    EXPECT_GE(folders().IndexDefs().IndexOf("User"), 0) << "the next opening adds it";
}

TEST_F(ImageStoreTest, AStoredJpegCutShortIsRefusedByTheReadBackWithAMessage)
{
    appvalues::SetStoreImageType(2);
    ASSERT_TRUE(record(QStringLiteral("whole"), picture(640, 480)));
    // Kept whole, so that every cut is made from the full stream and not from the one already
    // shortened, and so that the row can be repaired at the end.
    const QByteArray stream = images().FieldByName("JpegImage").AsBytes();
    ASSERT_FALSE(stream.isEmpty());
    for (int percent : { 90, 60, 30 }) {
        images().Edit();
        images().FieldByName("JpegImage").SetAsBytes(stream.left(stream.size() * percent / 100));
        images().Post();
        const TStoredPicture back = store().ReadCurrentPicture();
        EXPECT_TRUE(back.Picture.isNull()) << percent;
        EXPECT_TRUE(back.Refused.contains(QStringLiteral("cut short"))) << percent;

        // Cleared so that the single message counted next can come only from ShowSelectedImage.
        testenv::dialogs().clear();
        store().ShowSelectedImage();
        ASSERT_EQ(testenv::dialogs().texts().size(), 1) << percent;
        EXPECT_TRUE(testenv::dialogs().texts().at(0).startsWith(
            QStringLiteral("The stored picture of \"whole\" cannot be shown: it is damaged or cut short")))
            << testenv::dialogs().texts().at(0).toStdString();
        // The display is emptied as well, so a picture shown earlier cannot be taken for the
        // damaged one.
        EXPECT_TRUE(store().DisplayPicture.isNull()) << percent;
    }
    // With the full stream back in the field the row reads normally again: the refusal depends on
    // the bytes alone and leaves no mark on the row.
    images().Edit();
    images().FieldByName("JpegImage").SetAsBytes(stream);
    images().Post();
    EXPECT_EQ(store().ReadCurrentPicture().Picture.size(), QSize(640, 480));
}

TEST_F(ImageStoreTest, FromDebugModeTenTheWorkFileIsStoredOrAnEmptyPictureWithoutOne)
{
    // The debug settings live outside the fixture, whose TearDown does not reset them, so they are
    // saved here and put back at the end.
    const debugsettings::Values saved = debugsettings::Live();
    const QString workFile = QDir(home()).filePath("TempImg.bmp");
    enum class Work { None, Picture, Damaged };
    // The work file is 30 x 20 and the picture handed in 64 x 48, so the stored size tells them
    // apart. Mode 0 ignores a work file that is there; from mode 10 on it replaces the picture,
    // and one that cannot be decoded fails the registration.
    const struct {
        int debugMode;
        Work work;
        bool stored;
        QSize full; // invalid: no full picture
    } cases[] = {
        { 0, Work::Picture, true, QSize(64, 48) }, // the picture handed in
        { 10, Work::None, true, QSize() },
        { 12, Work::None, true, QSize() },
        { 10, Work::Picture, true, QSize(30, 20) },
        { 10, Work::Damaged, false, QSize() },
    };
    int n = 0;
    for (const auto& c : cases) {
        debugsettings::Values v = saved;
        v.debugMode = c.debugMode;
        debugsettings::SetLive(v);
        // Removes the file of the previous case; otherwise the cases with no work file would find
        // one.
        QFile::remove(workFile);
        if (c.work == Work::Picture) {
            ASSERT_TRUE(picture(30, 20).save(workFile, "BMP"));
        }
        if (c.work == Work::Damaged) {
            QFile damaged(workFile);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write("BM not a bitmap at all");
        }
        testenv::dialogs().clear();
        const QString title = QStringLiteral("D%1").arg(n++);
        // On the first pass the store has not been opened yet, so there is no table to count.
        const int rows = images().Active() ? images().RecordCount() : 0;
        EXPECT_EQ(record(title, picture(64, 48)), c.stored) << c.debugMode << " " << title.toStdString();
        if (!c.stored) {
            EXPECT_EQ(images().RecordCount(), rows);
            EXPECT_EQ(testenv::dialogs().texts(), QStringList({ "Cannot save the image." }));
            continue;
        }
        ASSERT_EQ(images().FieldByName("Title").AsString(), title);
        EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
        const QImage thumb = PictureOfGraphic(images().FieldByName("ImgIndex").AsBytes());
        EXPECT_EQ(thumb.size(), QSize(200, 200)) << title.toStdString();
        const TStoredPicture back = store().ReadCurrentPicture();
        if (c.full.isValid()) {
            EXPECT_EQ(back.From, TStoredPicture::Source::Jpeg) << title.toStdString();
            EXPECT_EQ(back.Picture.size(), c.full) << title.toStdString();
        } else {
            // The empty picture: a blank thumbnail and no full picture.
            EXPECT_TRUE(images().FieldByName("JpegImage").AsBytes().isEmpty());
            EXPECT_TRUE(images().FieldByName("BmpImage").AsBytes().isEmpty());
            // With both full-picture fields empty the read-back takes Image. Two opposite corners
            // at 0 show that the thumbnail is black.
            EXPECT_EQ(back.From, TStoredPicture::Source::Image);
            EXPECT_EQ(qGray(back.Picture.pixel(0, 0)), 0);
            EXPECT_EQ(qGray(back.Picture.pixel(199, 199)), 0);
        }
    }
    EXPECT_TRUE(QFile::exists(workFile)) << "the work file is left where it was put";
    debugsettings::SetLive(saved);
}

TEST_F(ImageStoreTest, AProposedTitleKeepsItsCounterWithinTheThirtyTwoCharactersKept)
{
    // The title field keeps 32 characters and a suffix such as "_1" takes two, so 30 characters of
    // the title remain in a proposal.
    const QString t32(32, QLatin1Char('T'));
    const QString t30(30, QLatin1Char('T'));
    ASSERT_TRUE(record(t32));
    ASSERT_EQ(images().FieldByName("Title").Size(), 32);
    QStringList shown;
    testenv::dialogs().onModal = [&](QWidget* w) {
        shown << static_cast<TFormSaveImage*>(w)->FTitle;
        return static_cast<int>(mrOk); // accepts what is proposed
    };
    ASSERT_TRUE(record(t32, picture(64, 48), true));
    EXPECT_EQ(shown, QStringList({ t32, t30 + "_1" }));
    EXPECT_TRUE(store().TitleExists(t30 + "_1"));

    // A longer title is the same title once cut to what the table keeps; its
    // proposals stay apart from the titles there.
    shown.clear();
    // This title has 39 characters, and its first 32 are already stored. The proposal ending in
    // "_1" is taken too, and adding "_2" to it would make 34, so it is cut back to 30 first; the
    // counter replaces the old suffix here instead of following it.
    ASSERT_TRUE(record(t32 + "-second", picture(64, 48), true));
    EXPECT_EQ(shown, QStringList({ t32 + "-second", t30 + "_1", t30 + "_2" }));
    EXPECT_TRUE(store().TitleExists(t30 + "_2"));
    EXPECT_EQ(images().RecordCount(), 3);
    EXPECT_FALSE(testenv::dialogs().texts().contains("Cannot save the image."));
}

TEST(ImageStoreHelpers, CompactingIsWantedForTwoMebibytesARowAndThreeTimesTheFileFree)
{
    // Decimal megabytes, while the limit per row is 2,097,152 bytes. 150 MB over 70 rows is about
    // 2.14 million a row and passes; free space must then exceed 450 MB. The last two cases show
    // that the row limit itself counts as reached, while exactly three times the file is not
    // enough.
    constexpr int64_t MB = 1000 * 1000;
    const struct {
        int64_t rows, file, free;
        bool wanted;
    } cases[] = {
        { 70, 150 * MB, 500 * MB, true },
        { 70, 150 * MB, 400 * MB, false },
        { 100, 150 * MB, 500 * MB, false }, // 1.5 MB a row: no waste to speak of
        { 0, 0, 500 * MB, false },
        { 1, 2097152, 3 * 2097152 + 1, true },
        { 1, 2097152, 3 * 2097152, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(OptimizeWanted(c.rows, c.file, c.free), c.wanted) << c.rows << " " << c.file << " " << c.free;
}

TEST(ImageStoreHelpers, AFolderNameIsAPlainFileNameEndingInDotDb)
{
    // An empty result means the name is refused, as for separators of either kind, ".." and empty
    // input. The ending is compared with case, so "Lot42.DB" gets a second one.
    const struct {
        const char* typed;
        const char* name;
    } cases[] = {
        { "Lot42", "Lot42.db" },
        { "Lot42.DB", "Lot42.DB.db" },
        { "Lot42.db", "Lot42.db" },
        { "../Lot42", "" },
        { "..", "" },
        { "sub/x", "" },
        { "C:\\x", "" },
        { "a\\b", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderFileName(c.typed), QString(c.name)) << c.typed;
}


TEST_F(ImageStoreTest, SixHundredRegistrationsKeepTheFolderLogUnderAFewMegabytes)
{
    // Pictures stored one after another with no pause between them: the
    // folder's write-ahead log is copied back and started again as it goes,
    // so it never holds more than a few megabytes, whatever the page size
    // of a table of pictures.
    ASSERT_TRUE(record("first"));
    // SQLite keeps the write-ahead log beside the database under the same name with "-wal" added.
    const QString log = defaultFolder() + QStringLiteral("-wal");
    qint64 largest = QFileInfo(log).size();
    for (int i = 0; i < 600; ++i) {
        ASSERT_TRUE(record(QStringLiteral("P%1").arg(i), picture(640, 480))) << i;
        // Measured after every registration because the log can start again at any time, so its
        // size at the end would not show the peak. A new QFileInfo is made each time, as an
        // existing one may return a cached size.
        largest = std::max(largest, QFileInfo(log).size());
    }
    // The 600 pictures have 307,200 pixels each, about 184 MB before coding, so a log that was
    // never started again would be expected to pass 8 MiB.
    EXPECT_LT(largest, 8LL * 1024 * 1024) << largest;
    EXPECT_EQ(images().RecordCount(), 601);
}

