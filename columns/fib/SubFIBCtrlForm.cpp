#include "columns/fib/SubFIBCtrlForm.h"

#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"

TForm_SubFIBCtrl* Form_SubFIBCtrl = nullptr;

TForm_SubFIBCtrl::TForm_SubFIBCtrl(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_SubFIBCtrl"));
    setWindowTitle(QStringLiteral("Tilt FIB Control"));
    CheckBox_ContFixed = new TCheckBox(QStringLiteral("Cont. Fixed"), this);
    CheckBox_ContFixed->setObjectName(QStringLiteral("CheckBox_ContFixed"));
    CheckBox_ContFixed->setGeometry(8, 8, 120, 20);
    SpinEditl_CotrastSetWaitTime = new TSpinEdit(this);
    SpinEditl_CotrastSetWaitTime->setObjectName(QStringLiteral("SpinEditl_CotrastSetWaitTime"));
    SpinEditl_CotrastSetWaitTime->setMaxValue(60000);
    SpinEditl_CotrastSetWaitTime->setGeometry(8, 32, 80, 22);
    KyrBtn_Tilt55 = new TKyrBtn(this);
    KyrBtn_Tilt55->setObjectName(QStringLiteral("KyrBtn_Tilt55"));
    KyrBtn_Tilt55->setCaption(QStringLiteral("55"));
    KyrBtn_Tilt55->setGroupIndex(1);
    KyrBtn_Tilt55->setAllowAllUp(true);
    KyrBtn_Tilt55->setGeometry(96, 32, 48, 22);
}
