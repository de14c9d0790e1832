// "HolderData.ini": which holder is on the stage and the high-resolution
// holder's stage limits.
#include "fuzz/FuzzEnv.h"
#include "stage/HolderData.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kyrfuzz::Initialize(argc, argv,
        { { "holder.ini",
              "[Holder Data]\r\nHolderType=1\r\nLowerX=50\r\nLowerY=90\r\nLowerZ=0\r\nLowerT=0\r\n"
              "LowerR=-1\r\nUpperX=150\r\nUpperY=110\r\nUpperZ=15\r\nUpperT=60\r\nUpperR=1\r\n" },
            { "odd.ini", "[Holder Data]\r\nHolderType=$ff\r\nLowerX=1e999\r\nUpperX=nan\r\nUpperZ=-0,5\r\n" } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)kyrfuzz::WriteUnderRoot(QStringLiteral("HolderData.ini"),
        kyrfuzz::Bytes(data, size));
    // The file has to be in place before this object is made, as no load call follows.
    THolderData holder;
    // The seed's $ff is 255 in hexadecimal, the largest type that passes; 256 would be a fault.
    // The stage limit read next is only fetched, with no range asked of it.
    if (holder.GetHolderType() > 255)
        kyrfuzz::Fault("a holder type outside a byte");
    (void)holder.GetUpperZ();
    return 0;
}
