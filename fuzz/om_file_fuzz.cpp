// The optical microscope's ".omf" file: points with three image controls in
// component streams, and the optional trailer of wafer size and references.
#include "fuzz/FuzzEnv.h"
#include "linkage/om/OmFile.h"
#include "linkage/om/tests/OmFileFixture.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    using omfixture::PointSpec;
    const QByteArray two = omfixture::file({ { 1.5, -2.0, 0.25 }, { 3.0, 4.0, 5.0 } }, 1, 5);
    kyrfuzz::Initialize(argc, argv,
        { { "empty.omf", omfixture::file({}) }, { "two.omf", two },
            { "wide.omf", omfixture::file({ { 0, 0, 0, { 40, 3 } } }, 7, 2) },
            { "cut.omf", two.left(two.size() / 2) } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = kyrfuzz::Bytes(data, size);
    omfile::Content content;
    QString why;
    const omfile::Result r = omfile::Read(bytes, content, why);
    if (r == omfile::Result::Read) {
        // Every point took at least its fixed fields, so a file cannot give
        // more points than its bytes could hold.
        if (static_cast<qsizetype>(content.points.size()) * 64 > bytes.size())
            kyrfuzz::Fault("more points than the bytes could hold");
        if (content.references.size() > 5)
            kyrfuzz::Fault("more than five reference blocks");
        if (!content.references.empty() && !content.sizeCode)
            kyrfuzz::Fault("reference blocks without the size code before them");
    } else if (r == omfile::Result::Damaged && why.isEmpty()) {
        kyrfuzz::Fault("a damaged file refused without a reason");
    }
    return 0;
}
