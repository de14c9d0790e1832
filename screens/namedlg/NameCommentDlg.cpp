/*
 * Builds the dialog in code and keeps its OK button in step with the name edit. Changing the name,
 * leaving the edit and showing the window all end in one function that sets the button's state.
 * The keyboard goes through the same buttons as the mouse, so Enter cannot accept what a click
 * could not.
 */
#include "screens/namedlg/NameCommentDlg.h"

#include <QKeyEvent>

#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/controls/LocaleFont.h"

TNameCommentDlg* NameCommentDlg = nullptr;

TNameCommentDlg::TNameCommentDlg(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("NameCommentDlg"));
    setWindowTitle(QStringLiteral("Name"));
    setStayOnTop(true);
    Position = TPosition::poScreenCenter;
    setFixedSize(313, 167);
    Label_Name = new TLabel(QStringLiteral("Name :"), this);
    Label_Name->setObjectName(QStringLiteral("Label_Name"));
    Label_Name->move(16, 20);
    Edit_Name = new TEdit(this);
    Edit_Name->setObjectName(QStringLiteral("Edit_Name"));
    Edit_Name->setGeometry(96, 16, 200, 24);
    // The edit's change and exit events are forwarded to the methods, which tests or callers can
    // also call directly.
    Edit_Name->OnChange = [this](QObject* s) { Edit_NameChange(s); };
    Edit_Name->OnExit = [this](QObject* s) { Edit_NameExit(s); };
    Label_Comment = new TLabel(QStringLiteral("Comment :"), this);
    Label_Comment->setObjectName(QStringLiteral("Label_Comment"));
    Label_Comment->move(16, 56);
    Edit_Comment = new TEdit(this);
    Edit_Comment->setObjectName(QStringLiteral("Edit_Comment"));
    Edit_Comment->setGeometry(96, 52, 200, 24);
    CheckBox_Item = new TCheckBox(QStringLiteral("CheckBox"), this);
    CheckBox_Item->setObjectName(QStringLiteral("CheckBox_Item"));
    CheckBox_Item->setGeometry(96, 86, 200, 20);
    CheckBox_Item->setVisible(false);
    OKBtn = new TButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(64, 124, 80, 28);
    OKBtn->setModalResult(mrOk);
    OKBtn->setDefault(true);
    // The name edit starts empty, so OK starts disabled.
    OKBtn->setEnabled(false);
    CancelBtn = new TButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(168, 124, 80, 28);
    CancelBtn->setModalResult(mrCancel);
}

void TNameCommentDlg::FormCreate(QObject*)
{
    for (TEdit* e : { Edit_Name, Edit_Comment }) {
        QFont f = e->font();
        SetLocaleFont(f);
        e->setFont(f);
    }
}

// The same window can be shown again with texts set while it was hidden, so the button is worked
// out afresh on each showing.
void TNameCommentDlg::FormShow(QObject*)
{
    updateOk();
    Edit_Name->setFocus();
}

void TNameCommentDlg::Edit_NameChange(QObject*)
{
    updateOk();
}

void TNameCommentDlg::Edit_NameExit(QObject*)
{
    updateOk();
}

void TNameCommentDlg::updateOk()
{
    // A name of blanks is still a name: only an empty text keeps OK off.
    OKBtn->setEnabled(!Edit_Name->Text().isEmpty());
}

// Enter is consumed even while OK is disabled, so it neither closes the dialog nor reaches the
// base class. Escape clicks Cancel whatever the name holds. Other keys go on to the base class.
void TNameCommentDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (OKBtn->isEnabled())
            OKBtn->Click();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        CancelBtn->Click();
        event->accept();
        return;
    }
    TForm::keyPressEvent(event);
}
