/*
 * Builds a small modal form that asks which of two template sources to use and reports the answer
 * as an index. The constructor lays out a radio group and two buttons, and the button handlers do
 * nothing but set the modal result and hide the form. The form still exists after that, so the
 * caller checks the result first and then reads Source().
 */
#include "autoproc/dialogs/SelectTemplateSourceForm.h"

#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"

TFormSelectTemplateSource* FormSelectTemplateSource = nullptr;

TFormSelectTemplateSource::TFormSelectTemplateSource(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormSelectTemplateSource"));
    setWindowTitle(QStringLiteral("Selecting Template Source"));
    setStayOnTop(true);
    setNoBorderIcons();
    Position = TPosition::poScreenCenter;
    RadioGroupSource = new TRadioGroup(this);
    RadioGroupSource->setObjectName(QStringLiteral("RadioGroupSource"));
    RadioGroupSource->setTitle(QStringLiteral("Where get from ?"));
    RadioGroupSource->setItems(
        { QStringLiteral("Registed Process Data and Image."), QStringLiteral("Current Process Data and Image. ") });
    // OK pressed without touching the group gives 0. Only the constructor sets this, so a form
    // shown again keeps its last choice.
    RadioGroupSource->setItemIndex(0);
    RadioGroupSource->setGeometry(8, 4, 400, 100);
    BtnOK = new TButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(420, 16, 80, 30);
    BtnOK->OnClick = [this](QObject* s) { BtnOKClick(s); };
    BtnCancel = new TButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(420, 60, 80, 30);
    BtnCancel->OnClick = [this](QObject* s) { BtnCancelClick(s); };
    resize(514, 115);
}

TFormSelectTemplateSource::~TFormSelectTemplateSource()
{
    // Destroying a second instance leaves the global pointing at the first.
    if (FormSelectTemplateSource == this)
        FormSelectTemplateSource = nullptr;
}

int TFormSelectTemplateSource::Source() const
{
    return RadioGroupSource->ItemIndex();
}

void TFormSelectTemplateSource::BtnOKClick(QObject*)
{
    setModalResult(mrOk);
    Hide();
}

void TFormSelectTemplateSource::BtnCancelClick(QObject*)
{
    setModalResult(mrCancel);
    Hide();
}
