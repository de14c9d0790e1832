/*
 * Builds the dialog in code at a fixed size and passes the operator's choice to the screen manager
 * as 0 for the desktop or 1 for the image. The value is written while the dialog is open, not when
 * it closes: OK and Cancel only end it with their result. After a Cancel the last choice therefore
 * remains in PrintTarget, and a caller has to go by the result.
 */
#include "shell/main/print/FormPrintTarget.h"

#include <QRadioButton>

#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ScreenManager.h"

// The constructor does not fill this pointer; it stays null until the code that creates the form
// assigns it.
TFormPrintTarget* FormPrintTarget = nullptr;

namespace
{
// The numbers agree with kScreenTarget and kImageTarget of the printing back end. Without a screen
// manager the choice stays in the buttons alone, and the next showing passes it on.
void setTarget(uint8_t target)
{
    if (ScreenManager)
        ScreenManager->PrintTarget = target;
}
} // namespace

TFormPrintTarget::TFormPrintTarget(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormPrintTarget"));
    setWindowTitle(QStringLiteral("Printing Target"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Position = TPosition::poScreenCenter;
    setFixedSize(277, 102);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(16);
    setFont(font);

    LabelPrintTargetMessage = new TLabel(this);
    LabelPrintTargetMessage->setObjectName(QStringLiteral("LabelPrintTargetMessage"));
    LabelPrintTargetMessage->setCaption(QStringLiteral("Please Select Printing Target."));
    LabelPrintTargetMessage->setGeometry(16, 8, 250, 20);

    RadioButtonScreen = new QRadioButton(QStringLiteral("Screen"), this);
    RadioButtonScreen->setObjectName(QStringLiteral("RadioButtonScreen"));
    RadioButtonScreen->setToolTip(QStringLiteral("Print All of Desktop Screen"));
    RadioButtonScreen->setGeometry(32, 36, 100, 22);
    // Both buttons have the form as parent, which makes them exclude each other: checking one
    // clears the other.
    RadioButtonScreen->setChecked(true);
    RadioButtonImage = new QRadioButton(QStringLiteral("Image"), this);
    RadioButtonImage->setObjectName(QStringLiteral("RadioButtonImage"));
    RadioButtonImage->setToolTip(QStringLiteral("Print Only Scanning Image"));
    RadioButtonImage->setGeometry(152, 36, 100, 22);
    // The clicked signal comes from the operator's click, not from setChecked, so a change made in
    // code does not reach PrintTarget until the next showing.
    connect(RadioButtonScreen, &QRadioButton::clicked, this, [this] { RadioButtonScreenClick(RadioButtonScreen); });
    connect(RadioButtonImage, &QRadioButton::clicked, this, [this] { RadioButtonImageClick(RadioButtonImage); });

    BitBtnOK = new TButton(QStringLiteral("OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setGeometry(40, 66, 90, 28);
    BitBtnOK->OnClick = [this](QObject* s) { BitBtnOKClick(s); };
    BitBtnCancel = new TButton(QStringLiteral("Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    BitBtnCancel->setGeometry(148, 66, 90, 28);
    BitBtnCancel->OnClick = [this](QObject* s) { BitBtnCancelClick(s); };
}

// Writes the target again from the buttons, because the operator may press OK without clicking
// either of them. A value set elsewhere since the last showing is replaced.
void TFormPrintTarget::FormShow(QObject*)
{
    setTarget(RadioButtonImage->isChecked() ? 1 : 0);
}

void TFormPrintTarget::RadioButtonScreenClick(QObject*)
{
    setTarget(0);
}

void TFormPrintTarget::RadioButtonImageClick(QObject*)
{
    setTarget(1);
}

void TFormPrintTarget::BitBtnOKClick(QObject*)
{
    EndModal(this, mrOk);
}

void TFormPrintTarget::BitBtnCancelClick(QObject*)
{
    EndModal(this, mrCancel);
}
