#include "columns/asem/ZSemAdjForm.h"

#include "columns/asem/ASEMTFEData.h"
#include "columns/asem/ZTFEMonitorForm.h"
#include "columns/ColumnFile.h"
#include "platform/base/Dialogs.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "shell/KyrMainForm.h"

TFormZSemAdj* FormZSemAdj = nullptr;

TFormZSemAdj::TFormZSemAdj(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormZSemAdj"));
    setWindowTitle(QStringLiteral("A-type SEM Optics Controller"));
}

TFormZSemAdj::~TFormZSemAdj()
{
    if (FormZTFEMonitor == TFEMonitor.get())
        FormZTFEMonitor = nullptr;
    if (ASEMTFEData == TFEData.get())
        ASEMTFEData = nullptr;
}

void TFormZSemAdj::FormCreate(QObject*)
{
    if (Form_KyrMain && Form_KyrMain->Option && Form_KyrMain->Option->IsOption(QStringLiteral("ASEM"))) {
        ZSEMData = std::make_unique<TZSEMData>();
        TFEData = std::make_unique<TASEMTFEData>();
        if (KyrSysInfo) {
            try {
                TFEData->Load(KyrSysInfo->GetHomePath());
            } catch (const EColumnFileError& e) {
                // The defaults stay in use; the operator is told which file and key.
                MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
            }
        }
        ASEMTFEData = TFEData.get();
        // The gun is logged from start-up on, whether the monitor shows or not.
        TFEMonitor = std::make_unique<TFormZTFEMonitor>();
        TFEMonitor->DoCreate();
        FormZTFEMonitor = TFEMonitor.get();
        FormZTFEMonitor->StartMonitor(10000);
    }
}
