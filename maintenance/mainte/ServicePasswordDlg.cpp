/*
 * Builds a modal form of three masked entries and leaves all judging of them to its caller. OK and
 * Cancel only set the modal result; the caller then reads the entries and must empty them itself,
 * since closing the form does not. Each showing starts with empty entries and the focus on the
 * first.
 */
#include "maintenance/mainte/ServicePasswordDlg.h"

#include <QLineEdit>

#include "platform/base/Dialogs.h"
#include "platform/vcl/StdCtrls.h"

TFormServicePasswordDlg::TFormServicePasswordDlg(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormServicePasswordDlg"));
    setWindowTitle(QStringLiteral("Service Password"));
    setStayOnTop(true);
    resize(360, 200);
    // Makes one label and its entry, both children of the form and so deleted with it, and returns
    // the entry. Rows stand 38 apart, at 16, 54 and 92; the label sits 4 lower to line up with the
    // text.
    const auto row = [this](const char* labelName, const QString& caption, const char* editName, int top) {
        auto* l = new TLabel(this);
        l->setObjectName(QLatin1String(labelName));
        l->setCaption(caption);
        l->setGeometry(16, top + 4, 150, 20);
        auto* e = new TEdit(this);
        e->setObjectName(QLatin1String(editName));
        e->setGeometry(170, top, 174, 24);
        e->setMaxLength(64);
        e->setEchoMode(QLineEdit::Password);
        return e;
    };
    EditPresent = row("LabelPresent", QStringLiteral("Present Password"), "EditPresent", 16);
    EditNew = row("LabelNew", QStringLiteral("New Password"), "EditNew", 54);
    EditReconfirm = row("LabelReconfirm", QStringLiteral("Reconfirm"), "EditReconfirm", 92);
    OKBtn = new TButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(70, 150, 90, 28);
    OKBtn->setDefault(true);
    OKBtn->setModalResult(mrOk);
    CancelBtn = new TButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(200, 150, 90, 28);
    CancelBtn->setModalResult(mrCancel);
}

void TFormServicePasswordDlg::FormShow(QObject*)
{
    ClearEntries();
    EditPresent->setFocus();
}

void TFormServicePasswordDlg::ClearEntries()
{
    EditPresent->clear();
    EditNew->clear();
    EditReconfirm->clear();
}
