// Inspection result files (KRF): any bytes are read or refused with a reason,
// and the vector scan of the defect lists gives exactly what the plain scan
// gives: the same wafers, values, result and message.
#include <cstring>

#include "fuzz/FuzzEnv.h"
#include "platform/defectconvert/KrfReader.h"
#include "platform/defectconvert/tests/KrfFixture.h"

namespace
{
using defectconvert::KrfReader;
using defectconvert::ReadResult;

struct Outcome {
    ReadResult result;
    QString error;
    std::vector<defectconvert::Wafer> wafers;
};

Outcome readWith(KrfReader::Scan scan, const QByteArray& bytes)
{
    Outcome o;
    KrfReader reader(scan);
    o.result = reader.Read(QStringLiteral("fuzz.krf"), bytes, o.wafers, o.error);
    return o;
}

// Bit for bit, so that a sign of zero or a last bit counts.
bool same(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kyrfuzz::Initialize(argc, argv,
        { { "two_wafers.krf", krffixture::TwoWafers() },
            { "awkward.krf",
                "FileVersion 1 1;\nWaferID \"W\";\nDefectRecordSpec 7 X Y XSIZE YSIZE DSIZE DEFECTID IMAGECOUNT ;\n"
                "DefectList\n -0 +12.5 -.5 5. 1 2 0\n 12345678 -99999999.25 0.000000000000001 3.0e+04 1e2 3 1\n"
                " 98765.432109876543 00000000000.5 7 8 9 4 0;\nEndOfFile;\n" },
            // A list shorter than one of the scan's blocks, ending the file.
            { "short_list.krf",
                "FileVersion 1 1;\nWaferID \"W\";\nDefectRecordSpec 2 DEFECTID X ;\nDefectList\n 1 2.5;" } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = kyrfuzz::Bytes(data, size);
    const Outcome wide = readWith(KrfReader::Scan::Auto, bytes);
    const Outcome plain = readWith(KrfReader::Scan::Plain, bytes);
    if (wide.result == ReadResult::Damaged && wide.error.isEmpty())
        kyrfuzz::Fault("a refused file gave no reason");
    if (wide.result != ReadResult::Done && !wide.wafers.empty())
        kyrfuzz::Fault("a refused file left wafers");
    if (wide.result != plain.result || wide.error != plain.error || wide.wafers.size() != plain.wafers.size())
        kyrfuzz::Fault("the two scans ended differently");
    for (size_t w = 0; w < wide.wafers.size(); ++w) {
        const auto& a = wide.wafers[w].defects;
        const auto& b = plain.wafers[w].defects;
        if (a.size() != b.size())
            kyrfuzz::Fault("the two scans read different defect counts");
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].id != b[i].id || a[i].classNumber != b[i].classNumber || a[i].imageCount != b[i].imageCount
                || !same(a[i].x, b[i].x) || !same(a[i].y, b[i].y) || !same(a[i].sizeA, b[i].sizeA)
                || !same(a[i].sizeB, b[i].sizeB) || !same(a[i].sizeC, b[i].sizeC))
                kyrfuzz::Fault("the two scans read a defect differently");
        }
    }
    return 0;
}
