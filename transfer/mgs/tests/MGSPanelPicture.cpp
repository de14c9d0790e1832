// Pictures of the multi-gas panel in its service and its operator layout,
// with gases on three lines and a W gas on valve 3:
//   transfer_mgs_tests --kyr-helper=mgs_panel_picture SERVICE.png OPERATOR.png [-platform xcb]
#include <QApplication>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "transfer/FormMGSCtrl.h"
#include "transfer/GasGunCtrl.h"
#include "transfer/GasGunData.h"
#include "transfer/GasService.h"
#include "transfer/mgs/MGS3Ctrl.h"

// Gives 2 when a file name is missing, 1 when a picture could not be saved and 0 when both were.
KYR_TEST_HELPER(mgs_panel_picture)
{
    if (args.size() < 2)
        return 2;
    SimInstrument::instance().reset();
    // Declared before the link, so the blocks are destroyed after it.
    SimSharedBlocks blocks;
    TKyrCom link;
    KyrCom = &link;
    KyrSysInfo = new TKyrSysInfo();
    TGasService service(nullptr);
    // The lists are made by hand instead of by Start, so the panel shows the four gases below and
    // nothing stored.
    service.EtchGasGun = std::make_unique<TGasGunCtrl>();
    service.DepoGasGun = std::make_unique<TGasGunCtrl>();
    const struct {
        const char* name;
        int line;
        int valve;
        double flow;
    } gases[] = { { "Pt-Depo", 1, 1, 12.5 }, { "C-Depo", 2, 2, 30.0 }, { "XeF2", 4, 1, 8.0 }, { "W(CO)6", 6, 3, 0 } };
    for (const auto& g : gases) {
        TGasGunData* gas = service.DepoGasGun->AddGas();
        gas->GasName = QLatin1String(g.name);
        gas->GunPort = 5;
        gas->MGSLine = static_cast<uint8_t>(g.line);
        gas->MGSValveNo = g.valve;
        gas->FlowValue = g.flow;
    }
    CreateForm(FormMGSCtrl);
    bool saved = true;
    for (int i = 0; i < 2; ++i) {
        // The first pass logs in at level 3 for the service layout, the second at level 1 for the
        // operator's.
        KyrSysInfo->Login(QStringLiteral("user"), 1, i == 0 ? 3 : 1);
        FormMGSCtrl->Show();
        FormMGSCtrl->SelectLineGas(2);
        // Lets pending layout and paint events run before the picture is taken.
        for (int n = 0; n < 20; ++n)
            QApplication::processEvents();
        // The saving stands before the &&, so the second picture is written even if the first
        // failed.
        saved = FormMGSCtrl->grab().save(args[i]) && saved;
        FormMGSCtrl->Hide();
    }
    FreeForms();
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
    // The link is a local object, so the global pointer must not outlive it.
    KyrCom = nullptr;
    return saved ? 0 : 1;
}
