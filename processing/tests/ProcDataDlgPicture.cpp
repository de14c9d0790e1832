// Pictures of the process-data dialog and the advanced properties:
//   processing_tests --kyr-helper=proc_data_picture OUT_DIR [-platform xcb]
// Saved: the Etch and Ex. Etch pages of an etch area for an operator
// (level 1) and for the maker's engineer (level 3), and the advanced
// properties over five areas of two groups.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/windows/ProcessView.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/PageControl.h"
#include "processing/AdvancedProcPropertyDlg.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcDataDlg.h"
#include "screens/ImageInfo.h"
#include "shell/tests/MainWorld.h"
#include "transfer/GasGunCtrl.h"
#include "transfer/GasGunData.h"

namespace procdatapicture
{
// Returns false when the picture could not be written, for example because the directory is
// missing or not writable.
bool grab(QWidget& window, const QString& file)
{
    // Showing a window or changing its page posts layout and paint events, and handling these can
    // post further ones. Several rounds let them settle, so the picture does not catch a
    // half-arranged page.
    for (int n = 0; n < 10; ++n)
        QApplication::processEvents();
    return window.grab().save(file);
}
} // namespace procdatapicture

// Exit code 2 means no output directory was given, 1 that at least one picture could not be saved,
// 0 that all were.
KYR_TEST_HELPER(proc_data_picture)
{
    using procdatapicture::grab;
    if (args.isEmpty())
        return 2;
    const QDir out(args[0]);
    QDir().mkpath(out.path());
    QTemporaryDir home;
    MainWorld world(home.path(), { QRect(0, 0, 1280, 1024) });
    KyrOption = new TOption(home.path());
    KyrSysInfo = new TKyrSysInfo();
    KyrSysInfo->HomePath = home.path();
    KyrSysInfo->DataPath = home.path();
    KyrSysInfo->UserName = QStringLiteral("operator");
    KyrSysInfo->LoggedIn = true;

    TGasGunCtrl etch;
    etch.SetEtch(true);
    TGasGunData* xef2 = etch.AddGas();
    xef2->GasName = QStringLiteral("XeF2");
    xef2->ProcRates << QStringLiteral("Si=0.1");
    etch.AddMaterial(QStringLiteral("Si"), 0.25);
    etch.AddMaterial(QStringLiteral("SiO2"), 0.5);
    TGasGunCtrl depo;
    MainteForm = new TMainteForm();
    // The form gets the addresses of two local objects, so both pointers are taken back before it
    // is deleted at the end.
    MainteForm->EtchGasGun = &etch;
    MainteForm->DepoGasGun = &depo;

    TKYRProcArea area;
    area.resize(800, 800);
    area.SetImageScale(0.05);
    TImageInfo info;
    ProcessViewAccess access;
    access.ProcArea = [&area] { return &area; };
    access.ImageInfo = [&info] { return &info; };
    SetProcessViewAccess(access);
    // Appends an area and then writes the whole record over the new last one, at Count() - 1.
    // Apart from kind, role, group and width the areas are alike.
    const auto add = [&](uint8_t kind, uint8_t role, int32_t group, double width) {
        area.KYRProc()->Add();
        TProcParam p;
        p.Kind = kind;
        p.Left = -5.0;
        p.Top = 4.0;
        p.Width = width;
        p.Height = 3.0;
        p.Material = QStringLiteral("Si");
        p.Depth = 0.5;
        p.Dwell = 1.0;
        p.Enable = true;
        p.ScanMethod = 1;
        p.SliceFeed = 20.0;
        p.FinishLine = 1;
        p.PvecMarge = role;
        p.PvecMargeId = group;
        p.ArrayNumX = p.ArrayNumY = 1;
        area.SetProcParam(area.KYRProc()->Count() - 1, p);
    };
    // Main and Sub share group 3 and Solo stands alone in group 8. The two None areas carry group
    // 0 and belong to no group.
    add(pkEtch, procmarge::Main, 3, 6.0);
    add(pkEtch, procmarge::Sub, 3, 4.0);
    add(pkEtch, procmarge::None, 0, 2.5);
    add(pkEtch, procmarge::Solo, 8, 5.0);
    add(pkDepo, procmarge::None, 0, 10.0);
    area.CurrentIndex = 0;

    CreateForm(KYRPropertyDlg_ProcessData);
    CreateForm(AdvancedProcPropertyDlg);
    TKYRPropertyDlg_ProcessData& dlg = *KYRPropertyDlg_ProcessData;
    bool saved = true;
    for (uint8_t level : { uint8_t(1), uint8_t(3) }) {
        // The level has to be set before show(), and the hide() at the end of the pass makes the
        // next show() a fresh one, so the second round is built for level 3.
        KyrSysInfo->UserLevel = level;
        dlg.show();
        const QString suffix = QStringLiteral("-level%1.png").arg(level);
        dlg.PageControl_ProcData->setActivePage(dlg.PageOf(TProcDataPage::Etch).Sheet);
        // With grab() on the left of && it runs even after an earlier failure: one bad file does
        // not stop the remaining pictures, yet the result stays false.
        saved = grab(dlg, out.filePath(QStringLiteral("process-data-etch") + suffix)) && saved;
        dlg.PageControl_ProcData->setActivePage(dlg.TabSheet_ExEtch);
        saved = grab(dlg, out.filePath(QStringLiteral("process-data-exetch") + suffix)) && saved;
        dlg.hide();
    }
    AdvancedProcPropertyDlg->show();
    saved = grab(*AdvancedProcPropertyDlg, out.filePath(QStringLiteral("advanced-properties.png"))) && saved;
    AdvancedProcPropertyDlg->hide();

    // The dialogs go first, while the area, the gas guns and the system info they work on still
    // exist. The view access follows, because its lambdas refer to locals of this function.
    FreeForms();
    SetProcessViewAccess({});
    MainteForm->EtchGasGun = nullptr;
    MainteForm->DepoGasGun = nullptr;
    delete MainteForm;
    MainteForm = nullptr;
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
    return saved ? 0 : 1;
}
