// Pictures of the stage controller (marker and limit outline) and of the
// position memory with a few remembered positions:
//   stage_tests --kyr-helper=stage_pictures CONTROLLER.png MEMORY.png [-platform xcb]
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Paths.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "stage/PmemPanel.h"
#include "stage/StageControl.h"
#include "stage/StageLimit.h"
#include "stage/posmem.h"

// Returns 2 when a file name is missing, 1 when a picture couldn't be saved and 0 when both were.
KYR_TEST_HELPER(stage_pictures)
{
    if (args.size() < 2)
        return 2;
    SimInstrument::instance().reset();
    SimSharedBlocks blocks;
    TKyrCom com;
    KyrCom = &com;
    KyrSysInfo = new TKyrSysInfo();
    QDir().mkpath(MapWindowsPath(QStringLiteral("C:\\KYR\\Data")));
    // In controller units: X 120 and Y 80 lie inside the limits set below, so the marker appears
    // within the outline.
    const double position[] = { 120000, 80000, 3000, 0, 0 };
    for (int i = 0; i < 5; ++i)
        SimInstrument::instance().setAxisPosition(i, position[i]);

    StageLimit = new TStageLimit();
    StageLimit->SetLimMinX(40);
    StageLimit->SetLimMaxX(160);
    StageLimit->SetLimMinY(30);
    StageLimit->SetLimMaxY(150);
    // Setting the mask directly marks the limits as on without programming a controller, which
    // EnableLimit would do.
    StageLimit->EnableMask = 1;
    auto* control = new TFormStageControl();
    control->DoCreate();
    control->SetPresetAddress(0, 0, QStringLiteral("100"));
    control->show();
    control->UpdateStage();
    control->CbBox_Xaddr->setEditText(QStringLiteral("--12.5"));
    // Lets pending layout and paint events run, so the grab shows the finished window.
    QApplication::processEvents();
    bool saved = control->grab().save(args[0]);

    QTemporaryDir dir;
    auto* memory = new TPmForm();
    memory->DoCreate();
    memory->resize(650, 420);
    // Showing selects a location; the pictured list is loaded after it.
    memory->show();
    memory->LoadFolder(dir.path());
    for (int i = 0; i < 5; ++i) {
        // Entry 3 is named "201213-10103-21.bmp" and stands at X 30000, so the entries are easy to
        // tell apart.
        TPosMemRecord r { QStringLiteral("201213-1010%1-%2.bmp").arg(i).arg(i * 7),
            QStringLiteral("2026/12/13 10:1%1").arg(i), 10000 * i, 20000, 3000, 0, 0 };
        memory->AddEntry(r);
    }
    memory->sizeClick(200);
    memory->Entries[1]->Select();
    QApplication::processEvents();
    // The save comes before the && so that the second picture is written even if the first one
    // failed.
    saved = memory->grab().save(args[1]) && saved;

    // The windows go before the globals they were created with. KyrCom points at a local object
    // and is cleared before that object goes out of scope.
    delete memory;
    delete control;
    delete StageLimit;
    StageLimit = nullptr;
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
    KyrCom = nullptr;
    return saved ? 0 : 1;
}
