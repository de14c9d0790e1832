/*
 * Builds the A-type SEM optics window; FormCreate makes ZSEMData if the main form, its options and
 * ASEM are all there, else it stays null.
 */
#include "columns/ZSemAdjForm.h"

#include "foundation/config/Option.h"
#include "shell/KyrMainForm.h"

TFormZSemAdj* FormZSemAdj = nullptr;

TFormZSemAdj::TFormZSemAdj(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormZSemAdj"));
    setWindowTitle(QStringLiteral("A-type SEM Optics Controller"));
}

TFormZSemAdj::~TFormZSemAdj() = default;

void TFormZSemAdj::FormCreate(QObject*)
{
    if (Form_KyrMain && Form_KyrMain->Option && Form_KyrMain->Option->IsOption(QStringLiteral("ASEM")))
        ZSEMData = std::make_unique<TZSEMData>();
}
