/*
 * Lets a panel take over a window's contents: SetForm moves the direct children across, deeper
 * ones follow their parents, and the window lives on until the panel's destructor frees it.
 */
#include "foundation/controls/Compound.h"

TCompoundForm::TCompoundForm(QWidget* parent) : TForm(parent) {}

TCompoundPanel::TCompoundPanel(QWidget* parent) : TPanel(parent) {}

TCompoundPanel::~TCompoundPanel()
{
    if (form_) {
        TCloseAction action = TCloseAction::caHide;
        form_->FormClose(this, action);
        form_->Free();
        form_ = nullptr;
    }
}

void TCompoundPanel::SetForm(TForm* form)
{
    if (auto* compound = qobject_cast<TCompoundForm*>(form))
        compound->SetDesignMode(false);  // the panel itself is never in design
    form_ = form;
    if (!form)
        return;
    resize(form->width(), form->height());
    setCaption(QString());
    const QList<QWidget*> controls = form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* w : controls) {
        if (w->isWindow())
            continue;
        const QRect geometry = w->geometry();
        // A child not yet shown also counts as hidden, so only an explicit hide is kept. Both
        // values are read before setParent, which hides the widget and moves it.
        const bool hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
        w->setParent(this);
        w->setGeometry(geometry);
        w->setVisible(!hidden);
    }
}
