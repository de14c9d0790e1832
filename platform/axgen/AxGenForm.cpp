/*
 * Builds the display control as a plain child widget, initially detached.
 */
#include "platform/axgen/AxGenForm.h"

TAxGenForm::TAxGenForm(QWidget* parent)
    : QWidget(parent)
{
}
