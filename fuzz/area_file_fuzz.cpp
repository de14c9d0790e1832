// Processing area files ("<name>.spn"): the head and every area's section,
// read whole or refused; the area count never outruns the file.
#include "fuzz/FuzzEnv.h"
#include "processing/ProcControl.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kyrfuzz::Initialize(argc, argv,
        { { "two.spn",
              "[GENERAL]\r\nDATA_NAME=Fuzz\r\nPROC_COUNT=2\r\nSIZE=5\r\n[PROC_0]\r\nLEFT=1\r\nTOP=2\r\nWIDTH=3\r\n"
              "HEIGHT=4\r\nDEPTH=0.5\r\nSTEPCOUNT=10\r\n[PROC_1]\r\nLEFT=2\r\nKIND=3\r\nSCANCONDNAME=30kV 100pA\r\n" },
            { "odd.spn",
                "[GENERAL]\r\nPROC_COUNT=9999\r\n[PROC_0]\r\nWIDTH=1e308\r\nDOSE=1e300\r\nSTEPCOUNT=2147483647\r\n"
                "[PROC_9998]\r\nLEFT=nan\r\n" } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = kyrfuzz::Bytes(data, size);
    const kyrfuzz::InputFile input(QStringLiteral("Program"), QStringLiteral(".spn"), bytes);
    TProgramFile file;
    file.SetFolder(input.Folder());
    TProgramData& areas = *file.GetCurrentData();
    try {
        areas.LoadMultiArea(input.Name());
    } catch (const EProcFileError&) {
        return 0;
    }
    // Every area read stood in a section of its own in the file.
    if (areas.Areas.size() > static_cast<size_t>(bytes.count('[')))
        kyrfuzz::Fault("more areas than the file has sections");
    return 0;
}
