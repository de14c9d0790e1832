#pragma once
// "Warning for the Beam": the exit's and the vent's warning. OK keeps the
// program (or the chamber) as it is; the second button goes on regardless
// (its caption is set by the caller, "Enforced Exit" or "Enforced Vent").

#include "platform/vcl/Forms.h"

class TButton;
class TLabel;

class TFormExitMessage : public TForm
{
    Q_OBJECT
public:
    explicit TFormExitMessage(QWidget* parent = nullptr);

    TLabel* LabelWarning;
    TLabel* LabelA;
    TLabel* LabelB;
    TButton* ButtonOK;
    TButton* ButtonExit;
};

extern TFormExitMessage* FormExitMessage;
