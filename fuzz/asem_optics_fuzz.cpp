// The A-type column's optics file (".sem"), loaded all or nothing; a file
// that is taken never leaves an acceleration past what the supply takes.
#include "columns/ColumnFile.h"
#include "columns/asem/ZSEMData.h"
#include "fuzz/FuzzEnv.h"

namespace
{
TZSEMData* g_data = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kyrfuzz::Initialize(argc, argv,
        { { "optics.sem",
              "[SEM_OPTICS]\r\nAuthor=op\r\nCreateTime=2026/01/02 03:04\r\nComment=c\r\nSEM_WD=5500000\r\nSEM_Acc=5\r\n"
              "SEM_Ip=10\r\nSEM_BeamSize=100\r\nSEM_CL_MODE=1\r\nSEM_AP_Number=2\r\nSEM_Stigma_X=-12\r\nSEM_OL=3000\r\n"
              "SEM_GUN_ALIGN_X=4\r\nSEM_AP_ALIGN_Y=-8\r\n" },
            { "odd.sem", "[SEM_OPTICS]\r\nSEM_Acc=70\r\nSEM_GUN_ALIGN_X=99999999\r\nSEM_OL=-2147483648\r\n" } },
        true);
    g_data = new TZSEMData();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const kyrfuzz::InputFile input(QStringLiteral("Data/SEM"), QStringLiteral(".sem"), kyrfuzz::Bytes(data, size));
    try {
        g_data->LoadOpticsFile(input.Path());
    } catch (const EColumnFileError&) {
        return 0;
    }
    if (!(g_data->GetAcc() <= TZSEMData::kMaxAccKV))
        kyrfuzz::Fault("an acceleration past the supply's range was taken");
    return 0;
}
