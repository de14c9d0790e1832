// The service window's tilt-recovery choices, read by the stage controller.
#include "maintenance/service/ServiceMain.h"

#include "platform/vcl/StdCtrls.h"

TCheckBox* TForm_Service::CreateRecoverBox(TForm_Service* owner, const char* name, const char* caption, int left)
{
    auto* box = new TCheckBox(QString::fromLatin1(caption), owner);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(left, 16, 96, 20);
    box->setChecked(true);
    return box;
}
