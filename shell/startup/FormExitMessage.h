#pragma once
// "Warning for the Beam": the exit's and the vent's warning. OK keeps the
// program (or the chamber) as it is; the second button goes on regardless
// (its caption is set by the caller, "Enforced Exit" or "Enforced Vent").
// The exit also offers ButtonBeamOff (modal result Yes): the beam switched
// off first, then the exit.

#include "platform/vcl/Forms.h"

class QString;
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
    TButton* ButtonBeamOff; // hidden unless offered

    // Shows or hides ButtonBeamOff, the dialog growing to hold it.
    void OfferBeamOff(bool offer);
    // The warning run modally: its two lines, the caption of the button that
    // goes on regardless, and ButtonBeamOff offered for this showing alone;
    // the modal result.
    int Warn(const QString& lineA, const QString& lineB, const QString& goOnCaption, bool offerBeamOff = false);
};

extern TFormExitMessage* FormExitMessage;
