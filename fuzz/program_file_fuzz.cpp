// Processing program files ("<name>.prf"): the settings and the data-name
// list, read whole or refused.
#include "fuzz/FuzzEnv.h"
#include "processing/ProcControl.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kyrfuzz::Initialize(argc, argv,
        { { "program.prf",
              "[GENERAL]\r\nDATA_NAME=Fuzz\r\nPROGTYPE=4\r\nAUTHOR=op\r\nCREATETIME=2026/01/02 03:04\r\nCOMMENT=c\r\n"
              "PRESCANON=1\r\nPRE_SPEEDNO=3\r\nEPMINTERVAL=500\r\nTILTANGLE=52.5\r\nDEFAULTN=1\r\n"
              "[DATA_LIST]\r\nFirst=0\r\nSecond=1\r\n" },
            { "odd.prf",
                "[GENERAL]\r\nPRE_SPEEDNO=$7fffffff\r\nTILTANGLE=1e308\r\nEPMINTERVAL=-1\r\nCREATETIME=99/99/99\r\n"
                "[DATA_LIST]\r\n../x=0\r\n=1\r\n" } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const kyrfuzz::InputFile input(QStringLiteral("Program"), QStringLiteral(".prf"), kyrfuzz::Bytes(data, size));
    TProgramFile file;
    file.SetFolder(input.Folder());
    try {
        file.LoadFromFile(input.Name());
    } catch (const EProcFileError&) {
        return 0;
    }
    // Every name of the list stood on a line of its own in the file.
    if (file.DataNames.size() > static_cast<qsizetype>(size))
        kyrfuzz::Fault("a data list larger than its file");
    return 0;
}
