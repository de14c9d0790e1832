// JPEG streams as the image store keeps them and as files bring them in.
#include "fuzz/FuzzEnv.h"
#include "platform/imaging/JpegCodec.h"
#include "platform/imaging/tests/PictureSamples.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    using namespace picturesamples;
    // The picture is in colour though the encoder writes grey, so this seed comes from RGB input,
    // unlike the stored ones.
    QImage colour(24, 16, QImage::Format_RGB32);
    colour.fill(qRgb(200, 100, 50));
    QByteArray colourStream;
    (void)EncodeGrayJpeg(colour, 75, colourStream);
    kyrfuzz::Initialize(argc, argv,
        { { "stored.jpg", StoredJpeg(64, 48) }, { "small.jpg", StoredJpeg(8, 8) }, { "grey.jpg", colourStream },
            { "cut.jpg", StoredJpeg(64, 48).left(300) } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QImage picture;
    QString why;
    const bool read
        = DecodeJpeg(kyrfuzz::Bytes(data, size), picture, &why);
    // The outcome goes along with picture and reason, so a refusal is checked as well as a
    // success.
    kyrfuzz::CheckPictureReading(read, picture, why);
    return 0;
}
