// Whole picture files of any kind (bitmaps, run-length bitmaps, PNG, and
// whatever the platform reads), as patterns, imports and the store's
// bitmaps are read.
#include "fuzz/FuzzEnv.h"
#include "platform/imaging/PictureFile.h"
#include "platform/imaging/tests/PictureSamples.h"

#include <QBuffer>

namespace
{
QByteArray savedAs(const char* format)
{
    QByteArray d;
    QBuffer b(&d);
    b.open(QIODevice::WriteOnly);
    picturesamples::GreyPattern(12, 9).save(&b, format);
    return d;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    using namespace picturesamples;
    kyrfuzz::Initialize(argc, argv,
        { { "grey.bmp", savedAs("BMP") }, { "grey.png", savedAs("PNG") }, { "rle8.bmp", RunLengthBitmap(8) },
            { "header24.bmp", BitmapHeader(4, 16, 24) + QByteArray(128, '\0') },
            { "core.bmp", BitmapHeader(4, 4, 24, 12) }, { "declares-large.png", PngDeclaring(30000, 30000) },
            { "grey.ppm", savedAs("PPM") } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QImage picture;
    QString why;
    const bool read
        = DecodeWholePicture(kyrfuzz::Bytes(data, size), picture, &why);
    kyrfuzz::CheckPictureReading(read, picture, why);
    return 0;
}
