#include "shell/KyrMainFormSub.h"

#include "platform/vcl/ExtCtrls.h"
#include "screens/manager/ViewTables.h"

TForm_KyrMainSub* Form_KyrMainSub = nullptr;

TForm_KyrMainSub::TForm_KyrMainSub(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_KyrMainSub"));
    setWindowTitle(QStringLiteral("Main Form"));
    ScreenNumber = 0;
    CreateScreenTools(this);
    RdGroup_MouseAction->setItems(MakeMouseActionItems());
}
