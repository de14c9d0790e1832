/*
 * Builds the SEM-2 optics window and, in FormCreate, its JSEMData when the main form already
 * exists and has the JSEM option; otherwise the pointer stays null, so users of it must test it
 * first.
 */
#include "columns/JSemAdjForm.h"

#include "foundation/config/Option.h"
#include "shell/KyrMainForm.h"

TFormJSemAdj* FormJSemAdj = nullptr;

TFormJSemAdj::TFormJSemAdj(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormJSemAdj"));
    setWindowTitle(QStringLiteral("SEM-2 Optics Controller"));
}

TFormJSemAdj::~TFormJSemAdj() = default;

void TFormJSemAdj::FormCreate(QObject*)
{
    if (Form_KyrMain && Form_KyrMain->Option && Form_KyrMain->Option->IsOption(QStringLiteral("JSEM")))
        JSEMData = std::make_unique<TJSEMData>();
}

void TFormJSemAdj::ReadColumn()
{
    qWarning("the J-type column read-back is not built yet: the SEM data keep the values last set");
}
