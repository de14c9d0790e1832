/*
 * Makes the area editor window and, through ShowForMask, switches it to its masking mode with a
 * fresh show.
 */
#include "process_view/EditAcbAreaForm.h"

TFormEditAcbArea* FormEditAcbArea = nullptr;

TFormEditAcbArea::TFormEditAcbArea(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormEditAcbArea"));
    setWindowTitle(QStringLiteral("Edit ACB Area"));
}

void TFormEditAcbArea::ShowForMask()
{
    MaskMode = true;
    setWindowTitle(QStringLiteral("Edit Masking Area"));
    if (isVisible())
        hide();
    show();
}
