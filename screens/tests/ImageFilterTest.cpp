/*
 * Compares the region filters with slow per-pixel references over a computed grey pattern, so a
 * wrong offset, edge rule or rounding shows up at a definite pixel. The flattening tests use flat
 * and sloped pictures whose answer can be worked out by hand. The file tests save a bitmap in the
 * test folder, let a filter rewrite it and load it again. The MilManage tests follow ids from
 * allocation to release; the application id is counted and shared between users, so a test that
 * keeps one upsets the counts expected elsewhere.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "platform/base/Dialogs.h"
#include "platform/imaging/ImageLibrary.h"
#include "platform/imaging/MilCommonValue.h"
#include "platform/testing/TestEnv.h"
#include "screens/ImageFilter.h"
#include "screens/MilManage.h"

namespace
{

// The x * y term and the wrap at 256 keep this from being a plain slope, where a symmetric mean
// would equal the centre pixel and an unfiltered result could pass. Pixel (3, 2) is 87 + 106 + 6 =
// 199.
QImage Pattern(int w, int h)
{
    QImage img(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.scanLine(y)[x] = static_cast<uchar>((x * 29 + y * 53 + (x * y) % 7) % 256);
    return img;
}

int At(const QImage& img, int x, int y)
{
    return img.constScanLine(y)[x];
}

// Brute-force references with the two edge rules.
int Clamp(int k, int s)
{
    return k < 0 ? 0 : k >= s ? s - 1 : k;
}
// The two ends differ. Below zero the edge pixel is not repeated (-1 reads 1), but past the end it
// is: with s = 12, index 12 reads 11 and 13 reads 10. Only one reflection is made, so the window
// must not reach further out than the picture is wide.
int Mirror(int k, int s)
{
    return k < 0 ? -k : k >= s ? 2 * s - k - 1 : k;
}

int BoxRef(const QImage& img, int x, int y, int n)
{
    int sum = 0;
    // The minus binds before the division, which truncates toward zero, so n = 3 runs from -1 to 1
    // and takes 9 samples. An even n would take more samples than the n * n it is divided by, so n
    // must be odd.
    for (int dy = -n / 2; dy <= n / 2; ++dy)
        for (int dx = -n / 2; dx <= n / 2; ++dx)
            sum += At(img, Clamp(x + dx, img.width()), Clamp(y + dy, img.height()));
    return sum / (n * n);
}

// Mean of the ring left when the central 3 × 3 is taken out of the window: n = 5 gives 25 - 9 = 16
// samples. Here n must be odd and above 3, because 3 would divide by zero.
int SurroundRef(const QImage& img, int x, int y, int n)
{
    int sum = 0;
    for (int dy = -n / 2; dy <= n / 2; ++dy)
        for (int dx = -n / 2; dx <= n / 2; ++dx)
            if (std::abs(dx) > 1 || std::abs(dy) > 1)
                sum += At(img, Mirror(x + dx, img.width()), Mirror(y + dy, img.height()));
    return sum / (n * n - 9);
}

} // namespace

TEST(ImageFilter, BoxKernelEqualsTheBoxMean)
{
    const QImage src = Pattern(20, 16);
    const std::vector<int32_t> ones(9, 1), twos(9, 2);
    QImage viaOnes, viaTwos, box;
    // The kernel reaches one pixel beyond the region, so columns 2 to 15 and rows 1 to 12 are
    // read. All of them lie inside the 20 × 16 source, and no edge rule takes part.
    ConvolveRegion(src, 3, 2, viaOnes, ones.data(), 3, 12, 10);
    ConvolveRegion(src, 3, 2, viaTwos, twos.data(), 3, 12, 10);
    BoxMeanRegion(src, 3, 2, box, nullptr, 3, 12, 10);
    ASSERT_EQ(box.size(), QSize(12, 10));
    EXPECT_EQ(viaOnes, box);
    // Doubling each weight changes nothing because the sum is divided by the total weight, here 18
    // instead of 9.
    EXPECT_EQ(viaTwos, box);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(At(box, x, y), BoxRef(src, x + 3, y + 2, 3)) << x << "," << y;
}

TEST(ImageFilter, OnePixelKernelCopiesTheRectangle)
{
    const QImage src = Pattern(20, 16);
    // A lone weight of 3 is divided out again, so it must copy exactly as a weight of 1 does.
    for (int32_t k : { 1, 3 }) {
        QImage dest;
        ConvolveRegion(src, 4, 5, dest, &k, 1, 10, 6);
        EXPECT_EQ(dest, src.copy(4, 5, 10, 6)) << k;
    }
}

TEST(ImageFilter, RegionAtTheBorderReplicatesOrMirrorsTheEdge)
{
    const QImage src = Pattern(12, 9);
    const std::vector<int32_t> smooth = { 1, 2, 1, 2, 4, 2, 1, 2, 1 };
    QImage box, conv, surround;
    // The region is the whole source, so a 5 × 5 window hangs over each side by up to two pixels.
    // The box and weighted means replicate the edge there, while the surround mean mirrors it.
    BoxMeanRegion(src, 0, 0, box, nullptr, 5, 12, 9);
    ConvolveRegion(src, 0, 0, conv, smooth.data(), 3, 12, 9);
    SurroundMeanRegion(src, 0, 0, surround, nullptr, 5, 12, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) {
            ASSERT_EQ(At(box, x, y), BoxRef(src, x, y, 5)) << x << "," << y;
            ASSERT_EQ(At(surround, x, y), SurroundRef(src, x, y, 5)) << x << "," << y;
        }
    // Weighted 3 × 3 at the corner: replicated edge, sum divided by 16, truncated.
    int sum = 0;
    // The corner pixel collects weight 9, its right and lower neighbours 3 each and the diagonal
    // one 1. With grey values 0, 29, 53 and 83 that is 87 + 159 + 83 = 329, and 329 / 16 truncates
    // to 20.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += smooth[static_cast<size_t>((dy + 1) * 3 + dx + 1)] * At(src, Clamp(dx, 12), Clamp(dy, 9));
    EXPECT_EQ(At(conv, 0, 0), sum / 16);
}

TEST(ImageFilter, FlatteningAFlatImageGivesTwoHundredInsideTheSquare)
{
    QImage img(40, 30, QImage::Format_Grayscale8);
    img.fill(90);
    // Source and destination are the same image, so the result must not depend on pixels already
    // overwritten. Flat grey equals its own background and becomes 200; outside the 20 × 20 square
    // at the origin the 90 has to survive.
    FlattenBackground(img, img, 20, 0.2);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(At(img, x, y), (x < 20 && y < 20) ? 200 : 90) << x << "," << y;
}

TEST(ImageFilter, FlattenWindowIsMadeOddAndASmallWindowStillWorks)
{
    // 1000 × 0.01 is 10, which goes down to 9 and not up to 11. The products 11 and 3 are odd
    // already and stay.
    EXPECT_EQ(FlattenWindow(1000, 0.01), 9);
    EXPECT_EQ(FlattenWindow(1000, 0.011), 11);
    EXPECT_EQ(FlattenWindow(100, 0.03), 3);
    // A 3-pixel window has no surround; it is taken as 5 rather than dividing by zero.
    QImage img(16, 16, QImage::Format_Grayscale8);
    img.fill(50);
    // 16 × 0.03 is less than one pixel, yet the flat picture must still come out at 200.
    FlattenBackground(img, img, 16, 0.03);
    EXPECT_EQ(At(img, 7, 7), 200);
    QImage small;
    SurroundMeanRegion(Pattern(10, 10), 0, 0, small, nullptr, 3, 10, 10);
    QImage five;
    SurroundMeanRegion(Pattern(10, 10), 0, 0, five, nullptr, 5, 10, 10);
    EXPECT_EQ(small, five);
}

TEST(ImageFilter, FlatteningLiftsAGradientToTheMiddleGrey)
{
    QImage img(64, 64, QImage::Format_Grayscale8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            img.scanLine(y)[x] = static_cast<uchar>(x * 2);
    img.scanLine(32)[32] = 255; // a bright feature on the slope
    // On an even slope the surround mean equals the centre pixel, so (20, 20) behaves like flat
    // grey. The bright pixel is 12 columns and rows away, outside the half width of a window of
    // about 64 × 0.2 = 12.8. At (32, 32) itself 255 stands against a background near 64.
    FlattenBackground(img, img, 64, 0.2);
    EXPECT_EQ(At(img, 20, 20), 200); // linear background removed
    EXPECT_GT(At(img, 32, 32), 240);
}

TEST(ImageFilter, OpeningAndErosionRewriteTheBitmapFile)
{
    QImage img(12, 12, QImage::Format_Indexed8);
    QVector<QRgb> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = qRgb(i, i, i);
    // The table maps index i to grey i, so the numbers given to setPixel and read by pixelIndex
    // are the grey levels themselves.
    img.setColorTable(grey);
    img.fill(0);
    img.setPixel(2, 2, 255); // noise
    for (int y = 5; y < 10; ++y)
        for (int x = 5; x < 10; ++x)
            img.setPixel(x, y, 180);
    const QString path = QDir(testenv::root()).filePath("proc.bmp");
    ASSERT_TRUE(img.save(path, "BMP"));

    // Opening must remove the single bright pixel but give the 5 × 5 block back its full extent,
    // corner and grey level included.
    ASSERT_TRUE(OpenImageFile(path, 1, 0x200));
    QImage opened(path);
    EXPECT_EQ(opened.pixelIndex(2, 2), 0);
    EXPECT_EQ(opened.pixelIndex(5, 5), 180);

    // This works on the file the opening just wrote. One erosion strips the block's outer ring, so
    // corner (5, 5) goes to 0, and the surviving centre comes out as 255 instead of 180.
    ASSERT_TRUE(ErodeImageFile(path, 1, 0x1000));
    QImage eroded(path);
    EXPECT_EQ(eroded.pixelIndex(5, 5), 0);
    EXPECT_EQ(eroded.pixelIndex(7, 7), 255);
    EXPECT_EQ(GetMilAppAllocVal(), 0); // the shared application was given back
    EXPECT_FALSE(OpenImageFile(QDir(testenv::root()).filePath("missing.bmp"), 1, 0x200));
}

TEST(ImageFilter, TheNoiseReductionNeverRewritesADamagedPicture)
{
    QImage img(30, 20, QImage::Format_Indexed8);
    QVector<QRgb> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = qRgb(i, i, i);
    img.setColorTable(grey);
    img.fill(90);
    const QString whole = QDir(testenv::root()).filePath("whole.bmp");
    ASSERT_TRUE(img.save(whole, "BMP"));
    // The header still promises 20 lines of 32 bytes, but the last 100 bytes, a little over three
    // lines, are gone. Both calls must fail, leave the file byte for byte as it was and still
    // release the application.
    const QByteArray cut = testenv::readFile(whole).chopped(100);
    const QString path = testenv::writeFile("cut.bmp", cut);
    EXPECT_FALSE(OpenImageFile(path, 1, 0x200));
    EXPECT_FALSE(ErodeImageFile(path, 1, 0x1000));
    EXPECT_EQ(testenv::readFile(path), cut);
    EXPECT_EQ(GetMilAppAllocVal(), 0);
}

TEST(MilManage, SecondUserOnlyCountsAndTheLastReleaseFrees)
{
    MilAppAlloc();
    const int32_t app = GetMilAppAllocVal();
    ASSERT_NE(app, 0);
    MilAppAlloc();
    EXPECT_EQ(GetMilAppAllocVal(), app);
    // Adding zero reads the user count without changing it.
    EXPECT_EQ(IncAppAllocCount(0), 2);
    MilAppRelease();
    EXPECT_EQ(GetMilAppAllocVal(), app);
    MilAppRelease();
    EXPECT_EQ(GetMilAppAllocVal(), 0);
    EXPECT_FALSE(ImageLibrary::instance().exists(app));
}

TEST(MilManage, ChildOutsideTheLimitsIsReportedAndReplaced)
{
    TMilManage m(nullptr, 1, "LineCalc");
    MIL_ID parent = m.AllocImageBuffer(400, 400);
    // A width of 0 is refused with a message, and a usable child is returned all the same: 200 ×
    // 200, starting at (100, 100) of the 400 × 400 parent.
    MIL_ID child = m.AllocChild(parent, 10, 10, 0, 50);
    ASSERT_EQ(testenv::dialogs().texts(), QStringList { "Size Out of Range in AllocChild(10 10 0 50)" });
    ASSERT_NE(child, 0);
    const cv::Mat c = ImageLibrary::instance().mat(child);
    EXPECT_EQ(c.cols, 200);
    EXPECT_EQ(c.rows, 200);
    // A child is a window onto the parent's memory, so a write to the parent shows in a matrix
    // header fetched earlier. That is also why the child is freed before its parent.
    ImageLibrary::instance().mat(parent).at<uint8_t>(100, 100) = 9;
    EXPECT_EQ(c.at<uint8_t>(0, 0), 9);
    EXPECT_EQ(m.Children().label, "LineCalc C2 ");
    m.FreeChild(child);
    m.FreeBuf(parent);
}

TEST(MilManage, FreeingTwiceIsReportedButFreeingNothingIsQuiet)
{
    TMilManage m(nullptr, 1, "Smooth");
    MIL_ID keep = m.AllocImageBuffer(8, 8);
    MIL_ID a = m.AllocImageBuffer(8, 8);
    // FreeBuf sets the caller's variable to 0 on success, so the old id has to be kept aside to
    // try freeing it again. After the failed attempt the variable keeps its value.
    const MIL_ID copy = a;
    m.FreeBuf(a);
    EXPECT_EQ(a, 0);
    a = copy;
    m.FreeBuf(a);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Cannot Find  Mil Id (FrreBuf)" });
    EXPECT_EQ(a, copy);
    MIL_ID none = 0;
    m.FreeBuf(none);
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
    m.FreeBuf(keep);
}

TEST(MilManage, SystemFollowsTheKind)
{
    const struct {
        uint8_t kind;
        // Kind 7 gets the same system as kind 1.
        const char* descriptor;
    } cases[]
        = { { 0, "M_SYSTEM_GENESIS" }, { 1, "M_SYSTEM_VGA" }, { 3, "M_SYSTEM_METEOR_II" }, { 7, "M_SYSTEM_VGA" } };
    for (const auto& c : cases) {
        TMilManage m(nullptr, c.kind, "AutoProc");
        EXPECT_EQ(ImageLibrary::instance().systemDescriptor(m.SystemId()), c.descriptor);
    }
}

TEST(MilManage, ResizeImageFillsTheDestinationAndFreesItsBuffers)
{
    TMilManage m(nullptr, 1, "AutoProc");
    const std::vector<uint8_t> src(16 * 16, 77);
    // The destination starts at 0, so a pixel the resize leaves out differs from 77. Interpolating
    // a constant picture cannot change its value.
    std::vector<uint8_t> dst(8 * 4, 0);
    m.ResizeImage(ImageLibrary::kBilinear, src.data(), dst.data(), 16, 16, 8, 4);
    EXPECT_EQ(dst, std::vector<uint8_t>(32, 77));
    EXPECT_TRUE(m.Buffers().entries.empty());
}

TEST(MilManage, OrderedRectSortsTheCorners)
{
    QRect r;
    // The corners go in as row, column, row, column. QRect counts its right and bottom edges as
    // inside, so right() is 50 itself.
    OrderedRect(30, 50, 10, 5, r);
    EXPECT_EQ(r.left(), 5);
    EXPECT_EQ(r.right(), 50);
    EXPECT_EQ(r.top(), 10);
    EXPECT_EQ(r.bottom(), 30);
}

// A picture file takes each line's padding with its pixels, so a filtered
// region must not carry whatever the memory held before. A block of the
// result's size full of 0xAB is freed first: the allocator hands it to the
// next picture of that size.
TEST(ImageFilter, AFilteredRegionHasNoStaleBytesInItsLinePadding)
{
    const QImage source = Pattern(64, 48);
    const int32_t box[9] = { 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    const int32_t sharpen[9] = { 0, -1, 0, -1, 8, -1, 0, -1, 0 };
    struct Case {
        const char* name;
        const int32_t* kernel;
        int n;
        bool surround;
    };
    const Case cases[] = { { "box mean", box, 3, false }, { "weighted kernel", sharpen, 3, false },
        { "surround mean", nullptr, 5, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner scope matters: the junk image must be destroyed before dest is allocated.
            // Each of its 21 lines takes 32 bytes, 30 pixels and 2 of padding, the same as the
            // result.
            QImage junk(30, 21, QImage::Format_Grayscale8);
            std::memset(junk.bits(), 0xAB, static_cast<size_t>(junk.sizeInBytes()));
        }
        QImage dest;
        if (c.surround)
            SurroundMeanRegion(source, 5, 7, dest, nullptr, c.n, 30, 21);
        else
            ConvolveRegion(source, 5, 7, dest, c.kernel, c.n, 30, 21);
        ASSERT_EQ(dest.size(), QSize(30, 21));
        // Without padding the loop below would compare nothing and pass.
        ASSERT_GT(dest.bytesPerLine(), 30) << "a width whose lines are padded";
        for (int y = 0; y < dest.height(); ++y)
            for (qsizetype x = dest.width(); x < dest.bytesPerLine(); ++x)
                ASSERT_EQ(dest.constScanLine(y)[x], 0) << "line " << y << " byte " << x;
    }
}
