#pragma once
// "Defect List": the dialog in which the operator picks one defect when a
// click on the defect map hits several. The map fills the list and reads the
// choice; the dialog has no code of its own.

#include "platform/vcl/Forms.h"

class QListWidget;
class TButton;
class TPanel;

class TFormDefectList : public TForm
{
    Q_OBJECT
public:
    explicit TFormDefectList(QWidget* parent = nullptr);

    TPanel* Panel1;
    QListWidget* ListBox1;
    TButton* OKBtn;
    TButton* CancelBtn;
};
