/*
 * Explains an ion-source error in a small window that stays on top. The constructor loads the
 * whole help text into the help memo, and ShowIonError then picks one section by passing the error
 * number as help ID. OK only hides the window, so the same instance can serve the next error.
 */
#include "foundation/controls/FormIonErrs.h"

#include "foundation/controls/HelpWin.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

TFormIonErr* FormIonErr = nullptr;

QStringList TFormIonErr::IonErrorHelpText()
{
    const std::pair<int, const char*> sections[] = {
        {20, "    BeamOn  Error 1"},    {21, "    BeamOn  Error 2"},       {22, "    Flow  Check  Error"},
        {23, "    Flushing  Error"},    {24, "    Auto  Ext   Error"},     {25, "    Set  Emission  Error"},
        {26, "    Heating  Error"},
    };
    QStringList text;
    // Number 20 becomes "@20", two empty lines, the message and three empty lines, so its section
    // is the six lines before "@21".
    for (const auto& [id, line] : sections)
        text << QStringLiteral("@%1").arg(id) << QString() << QString() << QString::fromLatin1(line) << QString()
             << QString() << QString();
    text << QStringLiteral("@END");
    return text;
}

TFormIonErr::TFormIonErr(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("FormIonErr"));
    setWindowTitle(QStringLiteral("Ion Error"));
    setStayOnTop(true);
    setNoBorderIcons();
    resize(360, 230);

    HelpwinIonErr = new THelpWin(this);
    HelpwinIonErr->setObjectName(QStringLiteral("HelpwinIonErr"));
    HelpwinIonErr->setGeometry(0, 0, 360, 150);
    HelpwinIonErr->setLines(IonErrorHelpText());
    HelpwinIonErr->setEditDisable(true);

    EdErrNo = new TEdit(this);
    EdErrNo->setObjectName(QStringLiteral("EdErrNo"));
    EdErrNo->setGeometry(16, 176, 80, 24);
    EdErrNo->setReadOnly(true);

    ErrBtnOK = new TButton(QStringLiteral("OK"), this);
    ErrBtnOK->setObjectName(QStringLiteral("ErrBtnOK"));
    ErrBtnOK->setGeometry(250, 172, 90, 32);
    ErrBtnOK->OnClick = [this](QObject* s) { ErrBtnOKClick(s); };
}

void TFormIonErr::ErrBtnOKClick(QObject*)
{
    Hide();
}

void TFormIonErr::ShowIonError(int errorNumber)
{
    EdErrNo->setText(QString::number(errorNumber));
    // A number without a matching header, such as 30, still appears in the edit while the memo
    // keeps its text.
    HelpwinIonErr->SetHelpID(QString::number(errorNumber));
    Show();
}
