#pragma once
// The heating question the ion-column control's flow-check warning brings
// up in place of Emission or Start: Yes and No go to the control as its
// answers 4 and 3. While it is shown the start-up screen and the main window
// are disabled.

#include "platform/vcl/Forms.h"

class TButton;
class TLabel;

class TFormHeatYesNo : public TForm
{
    Q_OBJECT
public:
    explicit TFormHeatYesNo(QWidget* parent = nullptr);

    TLabel* Label1;
    TLabel* Label2;
    TButton* BtnHeatYes;
    TButton* BtnHeatNo;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;
    // Both buttons: the answer is the button's tag.
    void BtnHeatYesClick(QObject* Sender);
};

extern TFormHeatYesNo* FormHeatYesNo;
