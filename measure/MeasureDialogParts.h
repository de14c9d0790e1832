#pragma once
// What the measurement dialogs share: placing a named control, a caption,
// and the Enter key, which moves the focus to the next control and goes no
// further, so that it never presses a default button.

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "platform/vcl/StdCtrls.h"

namespace measuredialogparts
{

// The control named and placed; its objectName is the name tests find it by.
template <class T> T* Place(T* control, const QString& name, QRect where)
{
    control->setObjectName(name);
    control->setGeometry(where);
    return control;
}

template <class T> T* Place(T* control, const char* name, QRect where)
{
    return Place(control, QString::fromLatin1(name), where);
}

inline TLabel* LabelAt(QWidget* parent, const QString& caption, QRect where)
{
    auto* l = new TLabel(caption, parent);
    l->setGeometry(where);
    return l;
}

// Filters the key presses of every control the dialog holds now.
inline void WatchEnterKey(QWidget* dialog)
{
    for (QWidget* child : dialog->findChildren<QWidget*>())
        child->installEventFilter(dialog);
}

// For the dialog's eventFilter: true when the event was the Enter key and the
// focus moved on.
inline bool EnterMovesFocus(QWidget* dialog, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    QWidget* focused = dialog->focusWidget();
    // Leaving an edit stores its text, as a click elsewhere would.
    if (focused)
        focused->clearFocus();
    QWidget* next = focused ? focused->nextInFocusChain() : nullptr;
    while (next && next != focused && (!next->isEnabled() || !next->isVisibleTo(dialog) || next->focusPolicy() == Qt::NoFocus))
        next = next->nextInFocusChain();
    if (next)
        next->setFocus(Qt::TabFocusReason);
    return true;
}

} // namespace measuredialogparts
