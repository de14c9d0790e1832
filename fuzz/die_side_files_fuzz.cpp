// The die side files of a wafer information record: ".ddi"/".dsi" lines and
// the ".sdi" sub-die list.
#include "fuzz/FuzzEnv.h"
#include "linkage/waferinfo/DieSelectFiles.h"
#include "linkage/waferinfo/SubDieMap.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // odd.sdi contradicts itself: it counts 3 dies but has a map numbered 9, and its entries -1
    // and 99 lie outside the 4 cells that 2 by 2 gives.
    kyrfuzz::Initialize(argc, argv,
        { { "disp.ddi", "DISP_DIE        0 = 1\r\nDISP_DIE        1 = 0\r\n" },
            { "list.sdi", "DieCount=2\r\nSubDieCount=6\r\nSubDieCountX=3\r\nSubDieCountY=2\r\n"
                          "ActiveMap=0:, 3,0,1,5,;\r\nActiveMap=1:, 0,;\r\n" },
            { "odd.sdi", "dieCOUNT=3\nSubDieCount=4\nSubDieCountX=2\nSubDieCountY=2\nActiveMap=9:, 2,-1,99,;\n" } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = kyrfuzz::Bytes(data, size);
    // Both parsers get the same bytes whatever kind of file they resemble, so one corpus serves
    // the two formats.
    const dieselect::ReadOutcome r = dieselect::Parse(dieselect::kRefTag, bytes);
    if (r.values.size() > static_cast<size_t>(dieselect::kMaxDies))
        kyrfuzz::Fault("more dies than the bound");
    TSubDieMapList list;
    QStringList lines;
    QString why;
    // The bounds are checked only for a list reported as loaded; any other result ends the run
    // without a fault, and its reason is not looked at.
    if (list.LoadFromText(bytes, lines, why) == TSubDieMapList::LoadResult::Loaded) {
        if (list.DieCount > TSubDieMapList::kMaxDies || list.SubDieCount > TSubDieMapList::kMaxSubDies
            || static_cast<int>(list.Items.size()) != list.DieCount)
            kyrfuzz::Fault("a list past its bounds");
        // A cell counted twice, or one outside the grid, could push the active count past the
        // cells. In list.sdi each die has 3 by 2, so 6 is the most.
        for (const TSubDieMap& item : list.Items)
            if (item.ActiveCount() > item.Count)
                kyrfuzz::Fault("more active sub-dies than cells");
    }
    return 0;
}
