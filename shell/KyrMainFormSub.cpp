#include "shell/KyrMainFormSub.h"

TForm_KyrMainSub* Form_KyrMainSub = nullptr;

TForm_KyrMainSub::TForm_KyrMainSub(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_KyrMainSub"));
    setWindowTitle(QStringLiteral("Main Form"));
}
