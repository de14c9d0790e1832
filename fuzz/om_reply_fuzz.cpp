// The optical microscope's reply to "AD\r\n" as the serial line delivers it.
#include "fuzz/FuzzEnv.h"
#include "linkage/om/OmReply.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The last seed breaks off inside the second field of P01, where "+00" runs straight into the
    // closing E.
    kyrfuzz::Initialize(argc, argv,
        { { "three.txt", "AD:P00+000500 +001000 +000250;P01-100000 +099999 +000000;P02+012345 -000001 +001500;E\r\n" },
            { "error.txt", "\x7f\r\n" },
            { "cut.txt", "AD:P00+000500 +001000 +000250;P01+000500 +00E\r\n" } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The program gathers at most 1023 bytes.
    const int length = static_cast<int>(std::min<size_t>(size, 1023));
    // The input has no terminating zero, so the length must go with the pointer into both calls.
    const char* bytes = reinterpret_cast<const char*>(data);
    (void)omreply::IsComplete(bytes, length);
    omreply::Points points;
    QString why;
    const omreply::Result r = omreply::Parse(bytes, length, points, why);
    // Checked whatever the result, so a refused reply must also leave the count in range.
    if (points.count < 0 || points.count > omreply::kMaxPoints)
        kyrfuzz::Fault("a point count outside 0..21");
    // Fewer than three is a fault only when the reply was accepted.
    if (r == omreply::Result::Points && points.count < 3)
        kyrfuzz::Fault("points accepted with fewer than three");
    if (r == omreply::Result::BadField && why.isEmpty())
        kyrfuzz::Fault("a refused field without a reason");
    return 0;
}
