/*
 * Builds the confirmation window, fills in its message on showing, and keeps the keyboard from
 * accepting the move. The buttons answer through their modal results. Keys reach keyPressEvent
 * directly from the form, or through eventFilter when a button has the focus, so both ways obey
 * one rule.
 */
#include "foundation/link/InstrumentLink.h"
#include "stage/StageUpConfirm2.h"

#include <QKeyEvent>

#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

TForm_StageUpConfirm2* Form_StageUpConfirm2 = nullptr;

TForm_StageUpConfirm2::TForm_StageUpConfirm2(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_StageUpConfirm2"));
    setWindowTitle(QStringLiteral("Confirmation"));
    setNoBorderIcons();
    resize(360, 150);
    setColor(clNavy);
    PanelMessage = new TPanel(this);
    PanelMessage->setObjectName(QStringLiteral("PanelMessage"));
    PanelMessage->setGeometry(8, 8, 344, 90);
    PanelMessage->setColor(clYellow);
    Label_Message = new TLabel(PanelMessage);
    Label_Message->setObjectName(QStringLiteral("Label_Message"));
    Label_Message->setTransparent(true);
    Label_Message->move(12, 16);
    Button_UpOK = new TButton(QStringLiteral("O.K."), this);
    Button_UpOK->setObjectName(QStringLiteral("Button_UpOK"));
    Button_UpOK->setGeometry(60, 110, 100, 30);
    Button_UpOK->setModalResult(mrOk);
    Button_UpCancel = new TButton(QStringLiteral("Cancel"), this);
    Button_UpCancel->setObjectName(QStringLiteral("Button_UpCancel"));
    Button_UpCancel->setGeometry(200, 110, 100, 30);
    Button_UpCancel->setModalResult(mrCancel);
    // A key never presses O.K.: Return, Enter and Space on a focused button
    // are swallowed, Esc cancels.
    for (QWidget* w : { static_cast<QWidget*>(Button_UpOK), static_cast<QWidget*>(Button_UpCancel) })
        w->installEventFilter(this);
    // With auto-default off, neither button becomes the one a dialog presses on Return.
    Button_UpOK->setAutoDefault(false);
    Button_UpCancel->setAutoDefault(false);
}

void TForm_StageUpConfirm2::FormShow(QObject*)
{
    double presentZ = 0.0;
    try {
        if (KyrCom)
            presentZ = KyrCom->GetStageAxisPosition(2);
    } catch (const Exception&) {
        // The message still shows the target; the difference counts from 0.
    }
    // A target of 25000 with the stage at 20000 shows as "5.000 (+5.000)" in its second figure and
    // 25.000 in its first. Without a link the present Z counts as 0.
    const double deltaZ = (TargetZ - presentZ) / 1000.0;
    ShowMainPopupIRView();
    Label_Message->setCaption(Format(QStringLiteral("Stage move up to %5.3f (+%5.3f) mm"), { TargetZ / 1000.0, deltaZ })
        + QStringLiteral("\r\n") + QStringLiteral("     Continue OK ?"));
}

void TForm_StageUpConfirm2::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        setModalResult(mrCancel);
        return;
    }
    // Accepting the event stops it from travelling on to a parent widget.
    event->accept();
}

bool TForm_StageUpConfirm2::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true ends delivery before the button sees the press, Tab included. Other events,
    // mouse clicks among them, go on to the base class.
    if (event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return TForm::eventFilter(watched, event);
}
