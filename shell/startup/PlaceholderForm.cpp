/*
 * Builds a form that ignores requests to show it, and finds such a form again by its class name.
 */
#include "shell/startup/PlaceholderForm.h"

#include <QApplication>

TPlaceholderForm::TPlaceholderForm(const QString& className, QWidget* parent)
    : TForm(parent)
    , className_(className)
{
    setObjectName(className.startsWith(QLatin1Char('T')) ? className.mid(1) : className);
    setWindowTitle(className);
}

// QWidget::show() ends here too, because setVisible is virtual; a request to hide still goes
// through.
void TPlaceholderForm::setVisible(bool visible)
{
    if (!visible)
        TForm::setVisible(false);
}

TPlaceholderForm* FindPlaceholderForm(const QString& className)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* p = qobject_cast<TPlaceholderForm*>(w);
        if (p && p->ClassName() == className)
            return p;
    }
    return nullptr;
}
