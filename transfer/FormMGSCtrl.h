#pragma once
// The multi-gas panel. So far it holds the step memo that the gas drive
// writes the valve steps of the four-channel system with gun evacuation
// valves into; the panel's lines, valves and sequences come with the
// multi-gas panel itself.

#include "platform/vcl/Forms.h"

class TMemo;

class TFormMGSCtrl : public TForm
{
    Q_OBJECT
public:
    explicit TFormMGSCtrl(QWidget* parent = nullptr);

    TMemo* Memo_MGS;
};

extern TFormMGSCtrl* FormMGSCtrl;
