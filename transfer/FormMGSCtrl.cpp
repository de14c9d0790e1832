/*
 * Builds a small fixed-size window whose one child is a read-only memo, so its text comes from
 * code and not from typing.
 */
#include "transfer/FormMGSCtrl.h"

#include "platform/vcl/StdCtrls.h"

TFormMGSCtrl* FormMGSCtrl = nullptr;

TFormMGSCtrl::TFormMGSCtrl(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormMGSCtrl"));
    setWindowTitle(QStringLiteral("M.G.S. Control"));
    resize(640, 480);
    Memo_MGS = new TMemo(this);
    Memo_MGS->setObjectName(QStringLiteral("Memo_MGS"));
    Memo_MGS->setReadOnly(true);
    Memo_MGS->setGeometry(8, 320, 624, 152);
}
