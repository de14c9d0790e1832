// Gas data files ("<home>/Program/<name>.ggd"), loaded all or nothing.
#include "fuzz/FuzzEnv.h"
#include "transfer/gas/GasGunData.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kyrfuzz::Initialize(argc, argv,
        { { "gas.ggd",
              "[HEADER]\r\nGAS_NAME=Fuzz\r\nGUN_ENABLE=1\r\nGUN_PORT=3\r\nLIFE_TIME=100\r\nSTART_TIME=2026/03/04 "
              "10:17\r\nDEPOSETCOUNT=2\r\n[PROC_RATE]\r\nSi=0.3\r\n[SETTING_DATA_00]\r\nSET_NAME=a\r\n"
              "THICK_RATE=0.1\r\n[SETTING_DATA_01]\r\nBEAM_TYPE=1\r\n" },
            { "odd.ggd", "[HEADER]\r\nDELTA_X=1e308\r\nDELTA_Y=-0,5\r\nFLOWVALUE=\"12\"\r\nDEPOSETCOUNT=99\r\n" } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)kyrfuzz::WriteUnderRoot(
        QDir(kyrfuzz::Root()).relativeFilePath(TGasGunData::GasFilePath(QStringLiteral("Fuzz"))),
        kyrfuzz::Bytes(data, size));
    // A new object for each input, so no settings remain from the one before. The file was written
    // at the path GasFilePath gives for "Fuzz", and the load must use that same name to find it.
    TGasGunData gas;
    (void)gas.LoadFromFile(QStringLiteral("Fuzz"));
    // The load's result is ignored on purpose of this check: the count must stay within 0 and
    // kMaxGasSettings after a refused file as well as after an accepted one.
    if (gas.SettingCount < 0 || gas.SettingCount > kMaxGasSettings)
        kyrfuzz::Fault("a gas with more deposition settings than it can hold");
    return 0;
}
