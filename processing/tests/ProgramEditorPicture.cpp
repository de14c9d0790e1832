// Pictures of the program property editor showing a CROSS program:
//   processing_tests --kyr-helper=program_editor_picture OUT_DIR [-platform xcb]
// Saved: the General page and the Depo page for a user with editing rights
// (level 2) and the General page for an operator without them (level 1).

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
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "processing/ProcessPages.h"
#include "processing/ProgramPropertyDlg.h"
#include "screens/ImageInfo.h"
#include "shell/tests/MainWorld.h"
#include "transfer/GasGunCtrl.h"
#include "transfer/GasGunData.h"

namespace programeditorpicture
{
// Returns whether the picture was written. The ten rounds of event processing let the layout and
// paint events queued by the page change arrive before the grab; a grab straight after the switch
// could catch a half-drawn page.
bool grabPage(TKYRPropertyDlg_ProgProperty& dlg, TTabSheet* page, const QString& file)
{
    dlg.PageControl_ProgramData->setActivePage(page);
    for (int n = 0; n < 10; ++n)
        QApplication::processEvents();
    return dlg.grab().save(file);
}
} // namespace programeditorpicture

KYR_TEST_HELPER(program_editor_picture)
{
    using programeditorpicture::grabPage;
    // Exit codes: 2 without an output folder, 1 if a picture could not be saved, 0 when every
    // picture was.
    if (args.isEmpty())
        return 2;
    const QDir out(args[0]);
    QDir().mkpath(out.path());
    // Declared before the objects that use its path, so the folder is removed only after they are
    // destroyed.
    QTemporaryDir home;
    MainWorld world(home.path(), { QRect(0, 0, 1280, 1024) });
    KyrOption = new TOption(home.path());
    KyrSysInfo = new TKyrSysInfo();
    KyrSysInfo->HomePath = home.path();
    KyrSysInfo->DataPath = home.path();
    KyrSysInfo->UserName = QStringLiteral("operator");

    // Both gas guns live on this stack while MainteForm holds plain pointers to them, which is why
    // the pointers are cleared before the form is deleted.
    TGasGunCtrl etch;
    etch.SetEtch(true);
    etch.AddGas()->GasName = QStringLiteral("XeF2");
    etch.AddMaterial(QStringLiteral("Si"), 0.25);
    etch.AddMaterial(QStringLiteral("SiO2"), 0.5);
    TGasGunCtrl depo;
    TGasGunData* carbon = depo.AddGas();
    carbon->GasName = QStringLiteral("C");
    carbon->AddSetting(QStringLiteral("Fine"), 0);
    MainteForm = new TMainteForm();
    MainteForm->EtchGasGun = &etch;
    MainteForm->DepoGasGun = &depo;

    // The processing view: a CROSS program laid out on the image.
    TProgramFile file;
    file.SetFolder(QDir(home.path()).filePath(QStringLiteral("Program")));
    file.Name = QStringLiteral("Section");
    file.ProgType = progtype::Cross;
    file.DataNames = { QStringLiteral("Gate Cross") };
    file.GetCurrentData()->ProgType = progtype::Cross;
    TProgramData program;
    // A program file that does not exist yet gives every value its default.
    program.LoadFromFile(progtype::Cross, QStringLiteral("Gate Cross"));
    program.Name = QStringLiteral("Gate Cross");
    program.ProgType = progtype::Cross;
    program.CrossType = 1;
    program.Depth = 3.0;
    program.MarkOn = program.DepoOn = program.RoughOn = program.FinishOn = program.LineMarkOn = true;
    program.Depo.DepoGas = QStringLiteral("C");
    program.Depo.Setting = QStringLiteral("Fine");
    TKYRProcArea area;
    area.ProgramLayout = true;
    area.ProgramPosX = 1.5;
    area.ProgramPosY = -2.0;
    area.ProgramSize = 8.0;
    TImageInfo info;
    ProcessViewAccess access;
    // The callbacks capture locals by reference and are therefore valid only until this function
    // returns; the empty access set during the teardown drops them in time.
    access.ProgramData = [&program] { return &program; };
    access.ProgramFile = [&file] { return &file; };
    access.ProcArea = [&area] { return &area; };
    access.ImageInfo = [&info] { return &info; };
    SetProcessViewAccess(access);

    CreateForm(KYRPropertyDlg_ProgProperty);
    TKYRPropertyDlg_ProgProperty& dlg = *KYRPropertyDlg_ProgProperty;
    bool saved = true;
    // The level is set before show() because the dialog chooses its pages when it is shown. Going
    // down to level 1 later needs a hide and a second show for the same reason.
    KyrSysInfo->UserLevel = 2;
    dlg.show();
    // The call stands left of "&& saved" so that a failed picture does not stop the later ones
    // from being made, while the failure is still remembered.
    saved = grabPage(dlg, dlg.TabSheet_CrossSection, out.filePath(QStringLiteral("program-property-cross-level2.png"))) && saved;
    saved = grabPage(dlg, dlg.Pages->TabSheet_Depo, out.filePath(QStringLiteral("program-property-cross-level2-depo.png"))) && saved;
    saved = grabPage(dlg, dlg.Pages->TabSheet_FCRough, out.filePath(QStringLiteral("program-property-cross-level2-frough.png"))) && saved;
    dlg.hide();
    KyrSysInfo->UserLevel = 1;
    dlg.show();
    saved = grabPage(dlg, dlg.TabSheet_CrossSection, out.filePath(QStringLiteral("program-property-cross-level1.png"))) && saved;
    dlg.hide();

    // The forms go first, while the objects behind the view access and the global pointers still
    // exist.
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
