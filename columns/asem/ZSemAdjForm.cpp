#include "columns/asem/ZSemAdjForm.h"

#include "columns/asem/ASEMTFEData.h"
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
    if (ASEMTFEData == TFEData.get())
        ASEMTFEData = nullptr;
}

void TFormZSemAdj::FormCreate(QObject*)
{
    if (Form_KyrMain && Form_KyrMain->Option && Form_KyrMain->Option->IsOption(QStringLiteral("ASEM"))) {
        ZSEMData = std::make_unique<TZSEMData>();
        TFEData = std::make_unique<TASEMTFEData>();
        if (KyrSysInfo)
            TFEData->Load(KyrSysInfo->GetHomePath());
        ASEMTFEData = TFEData.get();
    }
}
