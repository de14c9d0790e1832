#pragma once
// The processing view. So far it holds what the beam conditions read of it:
// its Start button, down while processing runs.

#include "platform/vcl/Forms.h"

class TKyrBtn;

class TFactoryForm : public TForm
{
    Q_OBJECT
public:
    explicit TFactoryForm(QWidget* parent = nullptr);

    TKyrBtn* SPB_Start;
};

extern TFactoryForm* FactoryForm;
