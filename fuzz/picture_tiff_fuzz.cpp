// TIFF files brought in by import.
#include "fuzz/FuzzEnv.h"
#include "platform/imaging/TiffCodec.h"
#include "platform/imaging/tests/PictureSamples.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    using namespace picturesamples;
    // The last seed declares 30000 by 30000 pixels, 900 million, in order to try the reader on
    // sizes far beyond the bytes supplied.
    kyrfuzz::Initialize(argc, argv,
        { { "one-strip.tif", StripTiff(16, 12, 12) }, { "strips.tif", StripTiff(16, 12, 3) },
            { "cut.tif", StripTiff(16, 12, 3).left(150) },
            { "declares-large.tif", StripTiff(30000, 30000, 30000, 100) } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QImage picture;
    QString why;
    const bool read
        = DecodeTiff(kyrfuzz::Bytes(data, size), picture, &why);
    // Runs after refusals too, with the reason that DecodeTiff left.
    kyrfuzz::CheckPictureReading(read, picture, why);
    return 0;
}
