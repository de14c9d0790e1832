#pragma once
// The control panel of the tilted second FIB column. So far only the window
// itself exists: the system configuration creates it when that column is
// fitted; its controls come with the column adjustment windows.

#include "platform/vcl/Forms.h"

class TForm_SubFIBCtrl : public TForm
{
    Q_OBJECT
public:
    explicit TForm_SubFIBCtrl(QWidget* parent = nullptr);
};

extern TForm_SubFIBCtrl* Form_SubFIBCtrl;
