#pragma once
// The control panel of the tilted second FIB column. So far the window and
// the two settings the scan start reads: whether the column selection stays
// fixed, and the wait after switching to the second column. The system
// configuration creates it when that column is fitted; its other controls
// come with the column adjustment windows.

#include "platform/vcl/Forms.h"

class TCheckBox;
class TKyrBtn;
class TSpinEdit;

class TForm_SubFIBCtrl : public TForm
{
    Q_OBJECT
public:
    explicit TForm_SubFIBCtrl(QWidget* parent = nullptr);

    // Ticked: scan start and stop leave the column selection alone.
    TCheckBox* CheckBox_ContFixed;
    // Milliseconds to wait after switching to the second column (none at 0 or less).
    TSpinEdit* SpinEditl_CotrastSetWaitTime;
    // Down while the tilted column's image is taken at 55 degrees; the image
    // information then records that tilt instead of the stage's position.
    TKyrBtn* KyrBtn_Tilt55;
};

extern TForm_SubFIBCtrl* Form_SubFIBCtrl;
