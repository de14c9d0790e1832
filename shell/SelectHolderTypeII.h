#pragma once
// The "Select Holder Type" dialog: the operator picks the loaded sample
// holder, and with it that holder's stage-limit set, from the maintenance
// window's holder table, or says that no holder is loaded. Results: 1 OK
// (the holder's limits are in the limit table), 2 Cancel, 3 No Holder.
// So far it has its buttons; the holder list and picture come with the
// maintenance window's holder table.

#include "platform/vcl/Forms.h"

class TButton;

class TFormSelectHolderTypeII : public TForm
{
    Q_OBJECT
public:
    explicit TFormSelectHolderTypeII(QWidget* parent = nullptr);

    TButton* BtnOK;
    TButton* BtnAbort;
    TButton* BtnCancel;

    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void BtnOKClick(QObject* Sender);
    void BtnAbortClick(QObject* Sender);
    void BtnCancelClick(QObject* Sender);
};

extern TFormSelectHolderTypeII* FormSelectHolderTypeII;
