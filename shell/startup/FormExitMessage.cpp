/*
 * Builds a warning dialog that is filled in anew for each use: Warn sets the texts, runs it
 * modally and returns the answer. The buttons have no click handlers; each carries a modal result,
 * mrOk, mrCancel or mrYes, which becomes Warn's return value. Acting on that answer is left to the
 * caller.
 */
#include "shell/startup/FormExitMessage.h"

#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

TFormExitMessage* FormExitMessage = nullptr;

TFormExitMessage::TFormExitMessage(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormExitMessage"));
    setWindowTitle(QStringLiteral("Warning for the Beam"));
    setStayOnTop(true);
    Position = TPosition::poScreenCenter;
    resize(420, 200);
    LabelWarning = new TLabel(this);
    LabelWarning->setObjectName(QStringLiteral("LabelWarning"));
    LabelWarning->setCaption(QStringLiteral("Warning!"));
    LabelWarning->setGeometry(20, 12, 380, 28);
    LabelA = new TLabel(this);
    LabelA->setObjectName(QStringLiteral("LabelA"));
    LabelA->setGeometry(20, 52, 380, 24);
    LabelB = new TLabel(this);
    LabelB->setObjectName(QStringLiteral("LabelB"));
    LabelB->setGeometry(20, 84, 380, 24);
    ButtonOK = new TButton(this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setCaption(QStringLiteral("OK"));
    ButtonOK->setModalResult(mrOk);
    ButtonOK->setGeometry(60, 140, 120, 36);
    ButtonExit = new TButton(this);
    ButtonExit->setObjectName(QStringLiteral("ButtonExit"));
    ButtonExit->setCaption(QStringLiteral("Enforced Exit"));
    ButtonExit->setModalResult(mrCancel);
    ButtonExit->setGeometry(240, 140, 120, 36);
    ButtonBeamOff = new TButton(this);
    ButtonBeamOff->setObjectName(QStringLiteral("ButtonBeamOff"));
    ButtonBeamOff->setCaption(QStringLiteral("Beam OFF and Exit"));
    ButtonBeamOff->setModalResult(mrYes);
    ButtonBeamOff->setGeometry(60, 188, 300, 36);
    ButtonBeamOff->hide();
}

void TFormExitMessage::OfferBeamOff(bool offer)
{
    ButtonBeamOff->setVisible(offer);
    // The extra button ends at y 188 + 36 = 224, so 244 leaves 20 pixels below it. The other two
    // end at 176 and fit in 200.
    resize(420, offer ? 244 : 200);
}

int TFormExitMessage::Warn(const QString& lineA, const QString& lineB, const QString& goOnCaption, bool offerBeamOff)
{
    LabelA->setCaption(lineA);
    LabelB->setCaption(lineB);
    ButtonExit->setCaption(goOnCaption);
    if (offerBeamOff)
        OfferBeamOff(true);
    const int answer = ShowModal();
    // Warn does not hide the button beforehand, so a later call without the offer relies on it
    // being hidden again here.
    if (offerBeamOff)
        OfferBeamOff(false);
    return answer;
}
