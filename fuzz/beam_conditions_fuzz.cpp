// Beam-condition files (one per beam, seeded from "KYRScanData.ini").
#include "fuzz/FuzzEnv.h"
#include "platform/base/Paths.h"
#include "screens/conditions/BeamCtrl.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kyrfuzz::Initialize(argc, argv,
        { { "fib.ini",
              "[__SCAN_SPEED]\r\nSPEED_BUTTON1=0.1\r\nSPEED_BUTTON2=1.0\r\n[VIEW_SETTING]\r\nCOMMENT=View\r\n"
              "APERTURE=3\r\nCLVOLT=30.0\r\nACC_VOLT=30\r\nDEFALTSPEED=7\r\nCREATETIME=2026/01/02 03:04:05\r\n"
              "[__PARAMETER]\r\nFAST_SYNCH=100\r\n" },
            { "odd.ini",
                "[__SCAN_SPEED]\r\nSPEED_BUTTON1=1e300\r\nSPEED_BUTTON2=-5\r\nPICT_BUTTON1=nan\r\n"
                "[FINE_SETTING]\r\nDEFALTSPEED=-99\r\nAPERTURE=$7fffffff\r\n[__EXTRA_DOT]\r\n"
                "EXTRA_DOT_OF_0375=-1\r\n[__ACC_WAITTIME]\r\nACC_WAITTIME_20KV=1e9\r\n" } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The beam's own file stands beside the common one. Cutting four characters assumes an
    // extension such as ".ini": KYRScanData.ini becomes KYRScanData_FIB.ini. The result is made
    // relative to the root again because WriteUnderRoot takes a relative path.
    const QString common = ResolvePath(TScanCtrl::CommonFileName());
    QString own = common;
    own.chop(4);
    own += QStringLiteral("_FIB.ini");
    (void)kyrfuzz::WriteUnderRoot(QDir(kyrfuzz::Root()).relativeFilePath(own),
        kyrfuzz::Bytes(data, size));
    // Made only after the file is written, since no separate load call follows. The dwell values
    // are dropped: a run fails here only by a crash or a sanitizer report.
    TScanCtrl conditions(nullptr, beamkind::Fib);
    for (int i = 0; i < 6; ++i)
        (void)conditions.GetSpeedDwell(i);
    return 0;
}
