#pragma once
// The "Printing Target" dialog: before a print the operator chooses the whole
// desktop ("Screen") or only the scanning image ("Image"). The choice goes
// to the screen manager's PrintTarget on showing and on every click, and the
// buttons keep it for the rest of the run. Results: 1 OK, 2 Cancel.

#include "platform/vcl/Forms.h"

class QRadioButton;
class TButton;
class TLabel;

class TFormPrintTarget : public TForm
{
    Q_OBJECT
public:
    explicit TFormPrintTarget(QWidget* parent = nullptr);

    TLabel* LabelPrintTargetMessage;
    QRadioButton* RadioButtonScreen;
    QRadioButton* RadioButtonImage;
    TButton* BitBtnOK;
    TButton* BitBtnCancel;

    void FormShow(QObject* Sender) override;
    void RadioButtonScreenClick(QObject* Sender);
    void RadioButtonImageClick(QObject* Sender);
    void BitBtnOKClick(QObject* Sender);
    void BitBtnCancelClick(QObject* Sender);
};

extern TFormPrintTarget* FormPrintTarget;
