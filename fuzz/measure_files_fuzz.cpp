// The measure view's recipe files: the line file ("MesureLine.mli") and the
// procedure file ("MesureProcedure.mpi"), each read or refused with its name;
// the first byte chooses the file.
#include "fuzz/FuzzEnv.h"
#include "measure/MeasureLineControl.h"
#include "platform/base/Exceptions.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Each seed opens with its selector byte: 1 is odd and leads to the line file, 2 is even and
    // leads to the procedure file. A seed without that byte would lose its first bracket and could
    // reach the wrong reader.
    kyrfuzz::Initialize(argc, argv,
        { { "line.mli",
              "\x01[GENERAL]\r\nLINECOUNT=2\r\n[LINE_0]\r\nSTART_POINT_X=10\r\nSTART_POINT_Y=-5\r\nEND_POINT_X=40\r\n"
              "END_POINT_Y=20\r\nEDGETHRESHOLD=3\r\n[LINE_1]\r\nFILTERFREQ=0.25\r\nPROJWIDTH=12\r\n" },
            { "procedure.mpi",
                "\x02[GENERAL]\r\nPROCCOUNT=2\r\n[PROCEDURE_0]\r\nPROCEDURE_NAME=Width\r\nMEASURE_TYPE=1\r\nOFFSET_NUM=2\r\n"
                "OFFSET_LINE0=1\r\nOFFSET_ST0=0.5\r\nOFFSET_ED0=-0.25\r\n[PROCEDURE_1]\r\nOFFSET_NUM=99\r\n" },
            { "odd.mli", "\x01[GENERAL]\r\nLINECOUNT=99999\r\n[LINE_0]\r\nSTART_POINT_X=1e308\r\nPROJWIDTH=-2147483648\r\n" } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no selector byte to read.
    if (size == 0)
        return 0;
    // Only the parity counts, and the byte itself is not written to the file.
    const bool line = data[0] % 2 != 0;
    const kyrfuzz::InputFile input(QStringLiteral("Data/R"), line ? QStringLiteral(".mli") : QStringLiteral(".mpi"),
        kyrfuzz::Bytes(data + 1, size - 1));
    try {
        if (line) {
            TMLineCtrl lines(nullptr);
            lines.LoadFromFileWithDefault(input.Path(), 3);
            // Zero lines and exactly kMaxCount are both in range. The odd.mli seed declares 99999
            // lines to press on this bound.
            if (lines.Count() < 0 || lines.Count() > TMLineCtrl::kMaxCount)
                kyrfuzz::Fault("more lines than a recipe holds");
        } else {
            TMProcedureCtrl procs(nullptr);
            procs.LoadFromFile(input.Path());
            // OffsetNum is a count, so kMaxOffsets itself is allowed. The second procedure of the
            // seed, with OFFSET_NUM=99, aims here.
            for (int i = 0; i < procs.Count(); ++i)
                if (procs.GetItem(i)->OffsetNum < 0 || procs.GetItem(i)->OffsetNum > TMProcedureData::kMaxOffsets)
                    kyrfuzz::Fault("an offset count outside its arrays");
        }
    } catch (const Exception&) {
        // Refused with its message.
    }
    return 0;
}
