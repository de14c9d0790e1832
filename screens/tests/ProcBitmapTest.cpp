/*
 * Loads small generated pictures and vector scan files and checks the masks, positions and zoom
 * steps derived from them. Pictures are drawn pixel by pixel, and vector files are assembled byte
 * by byte, so the expected mask pixels follow from the input by arithmetic. Positions are kept in
 * DAC units, 64 to a pixel, and the zoom window turns mouse and key input into moves in the same
 * units. Refused input must leave the earlier pattern or frame in place.
 */
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "screens/FormZoomArea.h"
#include "screens/ProcBitmap.h"

namespace
{

QString PathOf(const QString& name)
{
    return QDir(testenv::root()).filePath(name);
}

// A white picture with the given black pixels, saved as a bitmap file.
QString Picture(int w, int h, const std::vector<QPoint>& black, const QString& name = "pattern.bmp")
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(Qt::white);
    for (const QPoint& p : black)
        img.setPixelColor(p, Qt::black);
    const QString path = PathOf(name);
    EXPECT_TRUE(img.save(path, "BMP"));
    return path;
}

// Pattern pixels of a mask (0 bits).
int PatternPixels(const QImage& mask)
{
    int n = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            n += mask.pixelIndex(x, y) == 0;
    return n;
}

bool IsPattern(const QImage& mask, int x, int y)
{
    return mask.pixelIndex(x, y) == 0;
}

struct Block {
    std::vector<std::pair<int16_t, int16_t>> points;
};

// Each block is a 16-byte header followed by 4 bytes per point. The header holds a zero word, the
// point count with its high word first, and ten zero bytes. The words themselves are
// little-endian: 70000 points would give the words 1 and 0x1170, and an x of -800 is stored as E0
// FC.
QString VectorFile(const std::vector<Block>& blocks, const QString& name = "scan.vec")
{
    QByteArray d;
    auto u16 = [&](uint16_t v) {
        d.append(static_cast<char>(v & 0xFF));
        d.append(static_cast<char>(v >> 8));
    };
    for (const Block& b : blocks) {
        const auto count = static_cast<uint32_t>(b.points.size());
        u16(0);
        u16(static_cast<uint16_t>(count >> 16));
        u16(static_cast<uint16_t>(count & 0xFFFF));
        d.append(QByteArray(10, '\0'));
        for (const auto& [x, y] : b.points) {
            u16(static_cast<uint16_t>(x));
            u16(static_cast<uint16_t>(y));
        }
    }
    return testenv::writeFile(name, d);
}

} // namespace

TEST(ProcBitmap, OneBlackPixelGivesOneSetBitAndOneReducedMaskPixel)
{
    TProcBitmap b;
    b.LoadFromFile(Picture(10, 10, { { 5, 6 } }));
    ASSERT_EQ(b.Pattern().format(), QImage::Format_Mono);
    int set = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            set += b.Pattern().pixelIndex(x, y);
    EXPECT_EQ(set, 1);
    EXPECT_EQ(b.Pattern().pixelIndex(5, 6), 1);
    EXPECT_EQ(b.Source().pixelIndex(5, 6), 255);
    EXPECT_EQ(b.Source().pixelIndex(0, 0), 0);

    b.SetZoom(-4);
    // Ten columns in blocks of four make three, the last only two wide. Pixel (5, 6) falls in
    // block (1, 1).
    EXPECT_EQ(b.GetZoomWidth(), 3);
    EXPECT_EQ(PatternPixels(b.ZoomMask()), 1); // mean 255 div 16 = 15
    EXPECT_TRUE(IsPattern(b.ZoomMask(), 1, 1));
}

TEST(ProcBitmap, ZoomMaskSizes)
{
    const struct {
        int sourceWidth;
        int zoom;
        // Reductions round up, so 1001 / 4 gives 251. Enlargements keep only whole source pixels
        // within 4000: at 6 times 666 fit, which makes 3996. Zoom 0 leaves the size alone.
        int maskWidth;
    } cases[] = { { 1000, -4, 250 }, { 1001, -4, 251 }, { 1000, 5, 4000 }, { 1000, 6, 3996 }, { 1000, 0, 1000 },
        { 3, -8, 1 } };
    for (const auto& c : cases) {
        TProcBitmap b;
        b.LoadFromFile(Picture(c.sourceWidth, 4, { { c.sourceWidth - 1, 0 } }));
        b.SetZoom(c.zoom);
        EXPECT_EQ(b.GetZoomWidth(), c.maskWidth) << c.sourceWidth << " " << c.zoom;
        // The last column holds the dark pixel (reduced as its own narrow
        // block); an enlargement beyond 4000 pixels leaves it out.
        const bool cut = c.zoom > 0 && c.sourceWidth * c.zoom > 4000;
        EXPECT_EQ(IsPattern(b.ZoomMask(), b.GetZoomWidth() - 1, 0), !cut) << c.sourceWidth << " " << c.zoom;
    }
}

TEST(ProcBitmap, UnreadablePictureRaisesAndKeepsThePattern)
{
    TProcBitmap b;
    b.LoadFromFile(Picture(4, 4, { { 1, 1 } }));
    testenv::writeFile("broken.bmp", "not a picture");
    EXPECT_THROW(b.LoadFromFile(PathOf("broken.bmp")), EProcBitmapError);
    EXPECT_EQ(b.Pattern().width(), 4);
}

TEST(ProcBitmap, StepDoublesAndHalvesWithinOneToTheScale)
{
    TProcBitmap b;
    std::vector<int> up;
    for (int i = 0; i < 8; ++i) {
        // 100 and -100 are commands to double and halve, not amounts. The step stays between 1 and
        // 64.
        b.ChangeStep(100);
        up.push_back(b.Step());
    }
    EXPECT_EQ(up, (std::vector<int> { 2, 4, 8, 16, 32, 64, 64, 64 }));
    EXPECT_EQ(b.GetStepDac(), 1);
    std::vector<int> down;
    for (int i = 0; i < 8; ++i) {
        b.ChangeStep(-100);
        down.push_back(b.Step());
    }
    EXPECT_EQ(down, (std::vector<int> { 32, 16, 8, 4, 2, 1, 1, 1 }));
    // Another value becomes the step itself: from 1 the result is 10, not 11. One step in DAC
    // units is then 64 / 10, truncated to 6.
    b.ChangeStep(10);
    EXPECT_EQ(b.Step(), 10);
    EXPECT_EQ(b.GetStepDac(), 6);
}

TEST(ProcBitmap, PositionInPixelsAndDacUnits)
{
    TProcBitmap b;
    b.MoveTo({ 6432, -96 });
    EXPECT_EQ(b.PixelPos(), QPoint(101, -1)); // Trunc(100.5 + 0.5), Trunc(-1.5 + 0.5)
    // Setting X converts 2.5 × 64 = 160 and leaves Y alone. GetPos returns the unrounded position,
    // unlike PixelPos.
    b.SetPosX(2.5);
    EXPECT_EQ(b.DacPos(), QPoint(160, -96));
    double x = 0, y = 0;
    b.GetPos(x, y);
    EXPECT_DOUBLE_EQ(x, 2.5);
    EXPECT_DOUBLE_EQ(y, -1.5);
}

TEST(ProcBitmap, AreaViewPlacesThePatternInsideTheZoomWindow)
{
    TProcBitmap b;
    b.LoadFromFile(Picture(2, 2, { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } }));
    // The area starts at pixel (100, 100), so a pattern at (110, 105) appears at (10, 5) in the
    // view.
    b.MoveTo({ 110 * 64, 105 * 64 });
    const QImage& v = b.AreaView();
    EXPECT_EQ(v.width(), 101 + 32);
    EXPECT_EQ(PatternPixels(v), 4);
    EXPECT_TRUE(IsPattern(v, 10, 5));
    EXPECT_TRUE(IsPattern(v, 11, 6));

    b.SetStep(2);
    b.SetAreaRect(b.AreaRect()); // rebuilt at two times
    EXPECT_EQ(b.AreaView().width(), 101 * 2 + 32);
    // Each of the four pixels now covers 2 × 2, and the corner (10, 5) moves to (20, 10).
    EXPECT_EQ(PatternPixels(b.AreaView()), 16);
    EXPECT_TRUE(IsPattern(b.AreaView(), 20, 10));

    b.MoveTo({ 300 * 64, 105 * 64 }); // right of the area
    EXPECT_EQ(PatternPixels(b.AreaView()), 0);
}

TEST(VectorFile, BoundsAndMaskOfThePoints)
{
    TVectorFrame frame;
    const QString path = VectorFile({ { { { -800, -400 }, { 799, 399 }, { 0, 0 } } } });
    const QImage mask = RenderVectorFile(path, frame);
    // One mask pixel covers 16 units: (799 + 800) / 16 truncates to 99, plus one is 100. Rows
    // count down from MaxY, so the origin lies in row 399 / 16 = 24.
    EXPECT_EQ(mask.size(), QSize(100, 50));
    EXPECT_EQ(frame.MinX, -800);
    EXPECT_EQ(frame.MaxY, 399);
    EXPECT_EQ(frame.MaxX, 799);
    EXPECT_EQ(frame.MinY, -400);
    // Both offsets are the lower bound plus 25600: -800 gives 24800 and -400 gives 25200.
    EXPECT_EQ(frame.OffsetX, 24800);
    EXPECT_EQ(frame.OffsetY, 25200);
    EXPECT_EQ(PatternPixels(mask), 3);
    EXPECT_TRUE(IsPattern(mask, 0, 49)); // (-800, -400): bottom left
    EXPECT_TRUE(IsPattern(mask, 99, 0)); // (799, 399): top right
    EXPECT_TRUE(IsPattern(mask, 50, 24)); // the origin
}

TEST(VectorFile, FileWithoutPointsGivesTheStartBoundsAndABlankMask)
{
    TVectorFrame frame;
    // With no points the bounds keep their start values, so the offsets and the mask size say
    // nothing about a picture. Callers still get a mask, not a null image.
    const QImage mask = RenderVectorFile(VectorFile({}), frame);
    EXPECT_EQ(frame.OffsetX, 91135);
    EXPECT_EQ(frame.OffsetY, 91134);
    EXPECT_EQ(mask.size(), QSize(8192, 8192));
    EXPECT_EQ(PatternPixels(mask), 0);
}

TEST(VectorFile, EmptyBlockEndsTheDrawingButNotTheBounds)
{
    TVectorFrame frame;
    // The third block lies behind the empty one. Its point still widens the bounds, 160 / 16 + 1 =
    // 11 pixels each way, but is not drawn, which leaves only the first point.
    const QImage mask = RenderVectorFile(VectorFile({ { { { 0, 0 } } }, {}, { { { 160, -160 } } } }), frame);
    EXPECT_EQ(frame.MaxX, 160);
    EXPECT_EQ(frame.MinY, -160);
    EXPECT_EQ(mask.size(), QSize(11, 11));
    EXPECT_EQ(PatternPixels(mask), 1);
    EXPECT_TRUE(IsPattern(mask, 0, 0));
}

TEST(VectorFile, MissingFileKeepsTheFrame)
{
    TProcBitmap b;
    b.VectorFrame.MinX = 7;
    // A null image is the sign of failure, and the frame of the last good file must not be reset
    // on the way.
    EXPECT_TRUE(b.LoadVectorFile(PathOf("none.vec")).isNull());
    EXPECT_EQ(b.VectorFrame.MinX, 7);
}

TEST(VectorFile, OversizedFileIsRefusedWithItsMessage)
{
    const QString path = VectorFile({ { { { 0, 0 } } } }, "huge.vec");
    {
        // One byte over the limit is enough. The inner scope closes the file before it is read.
        QFile f(path);
        ASSERT_TRUE(f.resize(kMaxVectorFileSize + 1));
    }
    TVectorFrame frame;
    frame.MinX = 5;
    EXPECT_TRUE(RenderVectorFile(path, frame).isNull());
    EXPECT_EQ(frame.MinX, 5);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "File size over !!" });
}

TEST(FormZoomArea, DragAndKeysSendMovesInDacUnits)
{
    TProcBitmap b;
    b.MoveTo({ 1000, 2000 });
    b.SetStep(4); // 16 DAC units per zoom-window pixel
    TFormZoomArea w;
    w.Bitmap = &b;
    std::vector<std::pair<QPoint, bool>> moves;
    // The callback only records the wish and does not move the bitmap, so each later move is again
    // counted from (1000, 2000).
    w.OnMove = [&](QPoint p, bool rezoom) { moves.emplace_back(p, rezoom); };

    w.PboxMouseDown(Qt::LeftButton, 0, 10);
    w.PboxMouseMove(5, 12); // from X = 0: no move
    // The skipped move still updated the last mouse position to (5, 12). The distance is therefore
    // 2 and 3 pixels, times 16 DAC units: 32 and 48.
    w.PboxMouseMove(7, 15);
    w.PboxMouseUp(Qt::LeftButton, 7, 15);
    w.PboxMouseMove(9, 20); // not dragging
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].first, QPoint(1000 + 32, 2000 + 48));

    moves.clear();
    w.FormKeyDown(Qt::Key_Left);
    w.FormKeyDown(Qt::Key_Down);
    // U doubles the step and sends the unchanged position; the true flag tells the receiver that
    // the zoom changed.
    w.FormKeyDown(Qt::Key_U);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0], std::make_pair(QPoint(984, 2000), false));
    EXPECT_EQ(moves[1], std::make_pair(QPoint(1000, 2016), false));
    EXPECT_EQ(moves[2], std::make_pair(QPoint(1000, 2000), true));
    EXPECT_EQ(b.Step(), 8);
    EXPECT_EQ(w.windowTitle(), "Area Zoom");
}

TEST(ProcBitmap, ADamagedPictureIsRefusedAndThePatternStays)
{
    TProcBitmap b;
    b.LoadFromFile(Picture(10, 10, { { 5, 6 } }));
    const QImage before = b.Pattern();
    const QByteArray whole = testenv::readFile(Picture(40, 30, { { 1, 1 } }, "big.bmp"));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        { "cut.bmp", whole.left(whole.size() - 200) },
        { "header.bmp", whole.left(40) },
        { "words.bmp", "this is no picture at all" },
        { "empty.bmp", "" },
    };
    for (const auto& c : cases) {
        const QString path = testenv::writeFile(c.name, c.bytes);
        EXPECT_THROW(b.LoadFromFile(path), EProcBitmapError) << c.name;
        EXPECT_EQ(b.Pattern(), before) << c.name;
    }
}

TEST(ProcBitmap, AnAreaViewTooLargeForTheMemoryIsAnErrorNotAWriteThroughNothing)
{
    TProcBitmap b;
    b.LoadFromFile(Picture(10, 10, { { 5, 6 } }));
    // About 4 × 10^12 pixels need some 500 GB even at one bit each. QImage answers a failed
    // allocation with a null image, which must become an exception before anything is drawn. The
    // object has to stay usable, as the small area afterwards shows.
    EXPECT_THROW(b.SetAreaRect({ 0, 0, 2000000, 2000000 }), EProcBitmapError);
    b.SetAreaRect({ 0, 0, 99, 99 });
    EXPECT_FALSE(b.AreaView().isNull());
}

TEST(VectorFile, AFileThatIsNoVectorScanFileIsRefusedWithAMessage)
{
    const QByteArray block = testenv::readFile(VectorFile({ { { { 0, 0 }, { 16, 16 } } } }));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        { "picture.vec", testenv::readFile(Picture(20, 20, { { 1, 1 } })) },
        { "cut.vec", block.left(block.size() - 2) },
        { "trailing.vec", block + "xyz" },
    };
    for (const auto& c : cases) {
        // Messages pile up across the cases, so the list is emptied for the count of one below to
        // hold.
        testenv::dialogs().clear();
        TProcBitmap b;
        b.VectorFrame.MinX = 123;
        EXPECT_TRUE(b.LoadVectorFile(testenv::writeFile(c.name, c.bytes)).isNull()) << c.name;
        EXPECT_EQ(b.VectorFrame.MinX, 123) << c.name;
        ASSERT_EQ(testenv::dialogs().texts().size(), 1) << c.name;
        EXPECT_TRUE(testenv::dialogs().texts().front().endsWith("is not a vector scan file.")) << c.name;
    }
}
