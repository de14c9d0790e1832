#include "columns/sem/SemAdjForm.h"

#include "foundation/config/Option.h"
#include "shell/KyrMainForm.h"

TFormSemAdj* FormSemAdj = nullptr;

TFormSemAdj::TFormSemAdj(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormSemAdj"));
    setWindowTitle(QStringLiteral("SEM-1 Optics Controller"));
}

TFormSemAdj::~TFormSemAdj() = default;

void TFormSemAdj::FormCreate(QObject*)
{
    if (Form_KyrMain && Form_KyrMain->Option && Form_KyrMain->Option->IsOption(QStringLiteral("Monitoring SEM")))
        SEMData = std::make_unique<TSEMData>();
}
