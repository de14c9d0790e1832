/*
 * Asks whether heating is needed and hands the start-up form a number for the answer. Both buttons
 * share one click handler, which passes on the tag of the button clicked. FormShow disables the
 * start-up and main windows and FormHide enables them again, so each show needs its hide or both
 * windows stay locked.
 */
#include "shell/startup/FormHeatYesNo.h"

#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/StartupMainForm.h"

TFormHeatYesNo* FormHeatYesNo = nullptr;

TFormHeatYesNo::TFormHeatYesNo(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormHeatYesNo"));
    setWindowTitle(QStringLiteral("Heating Message"));
    setNoBorderIcons();
    setStayOnTop(true);
    resize(300, 150);
    Label1 = new TLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setCaption(QStringLiteral("Flow  Check  Warning  !!"));
    Label1->setGeometry(20, 12, 260, 24);
    Label2 = new TLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setCaption(QStringLiteral("Do You  Need  Heating  ?"));
    Label2->setGeometry(20, 44, 260, 24);
    BtnHeatYes = new TButton(this);
    BtnHeatYes->setObjectName(QStringLiteral("BtnHeatYes"));
    BtnHeatYes->setCaption(QStringLiteral("Yes"));
    // The tag is the answer itself: HeatAnswer receives 4 for Yes and 3 for No.
    BtnHeatYes->setTag(4);
    BtnHeatYes->setGeometry(40, 96, 90, 32);
    BtnHeatNo = new TButton(this);
    BtnHeatNo->setObjectName(QStringLiteral("BtnHeatNo"));
    BtnHeatNo->setCaption(QStringLiteral("No"));
    BtnHeatNo->setTag(3);
    BtnHeatNo->setGeometry(170, 96, 90, 32);
    BtnHeatYes->OnClick = [this](QObject* s) { BtnHeatYesClick(s); };
    BtnHeatNo->OnClick = [this](QObject* s) { BtnHeatYesClick(s); };
}

void TFormHeatYesNo::FormCreate(QObject*)
{
    // Puts the dialog's top left corner at half the form's size: 1280 x 1024 gives (640, 512).
    if (StartupForm)
        move(StartupForm->width() / 2, StartupForm->height() / 2);
}

void TFormHeatYesNo::FormShow(QObject*)
{
    if (StartupForm)
        StartupForm->setEnabled(false);
    if (Form_KyrMain)
        Form_KyrMain->setEnabled(false);
}

void TFormHeatYesNo::FormHide(QObject*)
{
    if (StartupForm)
        StartupForm->setEnabled(true);
    if (Form_KyrMain)
        Form_KyrMain->setEnabled(true);
}

void TFormHeatYesNo::BtnHeatYesClick(QObject* Sender)
{
    // A sender that is not a TButton gives null here, and the click is ignored.
    const auto* button = qobject_cast<TButton*>(Sender);
    if (StartupForm && button)
        StartupForm->HeatAnswer(button->Tag());
}
