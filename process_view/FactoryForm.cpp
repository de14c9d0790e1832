#include "process_view/FactoryForm.h"

#include "foundation/controls/KyrBtn.h"

TFactoryForm* FactoryForm = nullptr;

TFactoryForm::TFactoryForm(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FactoryForm"));
    setWindowTitle(QStringLiteral("Process View Controller"));
    SPB_Start = new TKyrBtn(this);
    SPB_Start->setObjectName(QStringLiteral("SPB_Start"));
    SPB_Start->setCaption(QStringLiteral("Start"));
    SPB_Start->setGroupIndex(1);
    SPB_Start->setAllowAllUp(true);
    SPB_Start->setGeometry(8, 8, 80, 32);
}
