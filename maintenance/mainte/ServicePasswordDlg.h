#pragma once
// The security page's change of the service password: the present word and
// the new one twice, never shown. The maintenance window checks and stores
// them (TMainteForm::KyrBtnServicePasswordClick).

#include "platform/vcl/Forms.h"

class TButton;
class TEdit;
class TLabel;

class TFormServicePasswordDlg : public TForm
{
    Q_OBJECT
public:
    explicit TFormServicePasswordDlg(QWidget* parent = nullptr);

    TEdit* EditPresent;
    TEdit* EditNew;
    TEdit* EditReconfirm;
    TButton* OKBtn;
    TButton* CancelBtn;

    void FormShow(QObject* Sender) override;
    // Empties the three entries (after they were taken, and on every showing).
    void ClearEntries();
};
