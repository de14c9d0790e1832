#include "columns/sem/JSemAdjForm.h"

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
    // PENDING(TFormJSemAdj): read the J-type column's present values into JSEMData; meanwhile the
    // data keep what was last set.
}
