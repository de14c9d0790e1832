// The measure recipe's header file ("MesureRecipe.mri"): read or refused with
// a conversion error naming file and key; a header taken holds only numbers
// within their fields.
#include <cmath>

#include "foundation/config/KyrSysInfo.h"
#include "fuzz/FuzzEnv.h"
#include "measure/MeasureMainForm.h"
#include "measure/MeasureRecipeDlg.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kyrfuzz::Initialize(argc, argv,
        { { "header.mri",
              "[MEASURE_RECIPE]\r\nRECIPE_NAME=R\r\nAUTHOR=op\r\nCREATE_TIME=2026/01/02 03:04\r\nIS_CROSS_MODE=1\r\n"
              "USE_PATTERN=1\r\nPATTERN_POSX=399.5\r\nPATTERN_POSY=299.5\r\nPITCH=0.025\r\nTILT_ANGLE=52\r\n"
              "SCAN_ROT=0\r\nBEAM_SOURCE=1\r\nDETECT_SOURCE=2\r\n[MEASURE_ID]\r\nPRODUCT_ID=P\r\nLOT_ID=L\r\n"
              "MEASURE_ID=M\r\nSLOT_ID=3\r\nCOMMENT=c\r\nOUTPUT=\r\n[MEASURE_OUTPUT]\r\nUSE_PRINTOUT=0\r\n"
              "USE_CSVFILE=1\r\nADD_POSITION=1\r\nADD_IMAGE=0\r\n" },
            { "odd.mri",
                "[MEASURE_RECIPE]\r\nCREATE_TIME=99/99/99 99:99\r\nPATTERN_POSX=1e308\r\nPITCH=-0\r\n"
                "BEAM_SOURCE=$1ff\r\nDETECT_SOURCE=-1\r\n" } },
        true);
    return 0;
}

namespace
{
// The measure view the header is read into, made once the application
// stands; never destroyed, as the application is not.
TKYRPropertyDlg_MeasureRecipe& Header()
{
    static TKYRPropertyDlg_MeasureRecipe* header = [] {
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->HomePath = kyrfuzz::Root();
        MeasureForm = new TMeasureForm();
        MeasureForm->FormCreate(MeasureForm);
        return new TKYRPropertyDlg_MeasureRecipe();
    }();
    return *header;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const kyrfuzz::InputFile input(QStringLiteral("Measure_Recipe/R"), QStringLiteral(".mri"), kyrfuzz::Bytes(data, size));
    try {
        Header().ReadRecipeFile(input.Path());
    } catch (const Exception& e) {
        if (e.Message().isEmpty())
            kyrfuzz::Fault("a header refused without a message");
        return 0;
    }
    const TMeasureRecipe& r = MeasureForm->MeasureRecipe;
    for (const double v : { r.PatternPosX, r.PatternPosY, r.Pitch, r.TiltAngle, r.ScanRot, r.CreateTime })
        if (!std::isfinite(v))
            kyrfuzz::Fault("a header number that is not finite was taken");
    if (std::fabs(r.PatternPosX) > 8192 || std::fabs(r.PatternPosY) > 8192 || r.Pitch < 0 || r.Pitch > 1000
        || std::fabs(r.TiltAngle) > 90 || std::fabs(r.ScanRot) > 360)
        kyrfuzz::Fault("a header number past its field was taken");
    // The sources are bytes: a value the file gives is taken as it stands,
    // never wrapped.
    const IniFile ini(input.Path());
    const QString recipe = QStringLiteral("MEASURE_RECIPE");
    if (ini.ReadInteger(recipe, QStringLiteral("BEAM_SOURCE"), 0) != r.BeamSource
        || ini.ReadInteger(recipe, QStringLiteral("DETECT_SOURCE"), 1) != r.DetectSource)
        kyrfuzz::Fault("a source was wrapped into its byte");
    return 0;
}
