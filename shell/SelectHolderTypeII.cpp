/*
 * Asks for the sample holder in a modal dialog and ends it with one of three results. Showing
 * presets Cancel, each button handler passes its own result to EndModal, and closing hides the
 * Cancel button again for the next use.
 */
#include "shell/SelectHolderTypeII.h"

#include "maintenance/MainteApp.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"

TFormSelectHolderTypeII* FormSelectHolderTypeII = nullptr;

namespace
{
// Must differ from mrOk and mrCancel, since callers tell the three answers apart by number.
constexpr int kNoHolder = 3;
}

TFormSelectHolderTypeII::TFormSelectHolderTypeII(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormSelectHolderTypeII"));
    setWindowTitle(QStringLiteral("Select Holder Type"));
    resize(440, 240);
    const auto button = [this](const char* name, const QString& caption, int left, auto handler) {
        auto* b = new TButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setCaption(caption);
        b->setGeometry(left, 196, 90, 28);
        b->OnClick = [this, handler](QObject* sender) { (this->*handler)(sender); };
        return b;
    };
    BtnOK = button("BtnOK", QStringLiteral("OK"), 30, &TFormSelectHolderTypeII::BtnOKClick);
    BtnAbort = button("BtnAbort", QStringLiteral("No Holder "), 170, &TFormSelectHolderTypeII::BtnAbortClick);
    BtnCancel = button("BtnCancel", QStringLiteral("Cancel"), 310, &TFormSelectHolderTypeII::BtnCancelClick);
    // Hidden by default; a caller that wants to offer Cancel has to show it before each use,
    // because FormClose hides it again.
    BtnCancel->hide();
}

void TFormSelectHolderTypeII::FormShow(QObject*)
{
    setProperty("ModalResult", mrCancel);
}

void TFormSelectHolderTypeII::FormClose(QObject*, TCloseAction&)
{
    BtnCancel->hide();
}

void TFormSelectHolderTypeII::BtnOKClick(QObject*)
{
    // The limits are applied before the dialog ends, so they are set when the caller sees OK.
    if (MainteForm)
        MainteForm->ApplyHolderStageLimit();
    EndModal(this, mrOk);
}

void TFormSelectHolderTypeII::BtnAbortClick(QObject*)
{
    EndModal(this, kNoHolder);
}

void TFormSelectHolderTypeII::BtnCancelClick(QObject*)
{
    EndModal(this, mrCancel);
}
