/*
 * Names and titles the Tilt FIB Control window, which has no controls yet.
 */
#include "columns/SubFIBCtrlForm.h"

TForm_SubFIBCtrl* Form_SubFIBCtrl = nullptr;

TForm_SubFIBCtrl::TForm_SubFIBCtrl(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_SubFIBCtrl"));
    setWindowTitle(QStringLiteral("Tilt FIB Control"));
}
