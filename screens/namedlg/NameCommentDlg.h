#pragma once
// The small modal input of a new item's name and comment that several windows
// share (program data, deposition settings, materials). Callers set the
// caption, fill or clear the edits, may hide the comment or show the check
// box, call ShowModal and read the edits on OK. OK is possible only with a
// name.

#include "platform/vcl/Forms.h"

class QKeyEvent;
class TButton;
class TCheckBox;
class TEdit;
class TLabel;

class TNameCommentDlg : public TForm
{
    Q_OBJECT
public:
    explicit TNameCommentDlg(QWidget* parent = nullptr);

    TLabel* Label_Name; // "Name :"
    TEdit* Edit_Name;
    TLabel* Label_Comment; // "Comment :"
    TEdit* Edit_Comment;
    TCheckBox* CheckBox_Item; // hidden unless a caller shows it
    TButton* OKBtn; // default button, disabled while the name is empty
    TButton* CancelBtn;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void Edit_NameChange(QObject* Sender);
    void Edit_NameExit(QObject* Sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateOk();
};

extern TNameCommentDlg* NameCommentDlg;
