#pragma once
// The processing view's area editor window. So far it holds its masking
// mode, which the auto bitmap generator opens it in.

#include "platform/vcl/Forms.h"

class TFormEditAcbArea : public TForm
{
    Q_OBJECT
public:
    explicit TFormEditAcbArea(QWidget* parent = nullptr);

    // Switches to editing the masking area: the caption "Edit Masking Area",
    // and the window shown afresh (hidden first when it is visible).
    void ShowForMask();
    bool MaskMode = false;
};

extern TFormEditAcbArea* FormEditAcbArea;
