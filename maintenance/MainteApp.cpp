/*
 * Defines the global window pointer, null at first, and the window's constructor.
 */
#include "maintenance/MainteApp.h"

TMainteForm* MainteForm = nullptr;

TMainteForm::TMainteForm(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("MainteForm"));
    setWindowTitle(QStringLiteral("Maintenance"));
}
