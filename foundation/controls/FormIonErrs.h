#pragma once
// The ion-source error window: an explanation of each ion-source error from
// its help text, the error number, and OK to hide it.

#include "platform/vcl/Forms.h"

class TButton;
class TEdit;
class THelpWin;

class TFormIonErr : public TForm {
    Q_OBJECT
public:
    explicit TFormIonErr(QWidget* parent = nullptr);

    THelpWin* HelpwinIonErr;
    TEdit* EdErrNo;
    TButton* ErrBtnOK;

    void ErrBtnOKClick(QObject* Sender);
    // Shows the explanation of an ion-source error number (20 to 26).
    void ShowIonError(int errorNumber);

    // The help text the window holds.
    [[nodiscard]] static QStringList IonErrorHelpText();
};

extern TFormIonErr* FormIonErr;
