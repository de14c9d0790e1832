#pragma once
// Small pieces the processing editors build their windows from: a named
// control, a caption at a place, a list selection by text, the settings of a
// deposition gas, and the Enter key that moves to the next control.

#include <QRect>
#include <QString>
#include <QStringList>

#include "platform/vcl/Controls.h"

class QKeyEvent;
class QWidget;
class TComboBox;
class TLabel;
class TNumEdit;

// The control with its object name (the name tests and the window know it by).
template <class W> W* NamedControl(W* control, const QString& name)
{
    control->setObjectName(name);
    return control;
}

// A caption label at (x, y) of the parent.
TLabel* PlaceCaption(QWidget* parent, const QString& text, int x, int y);
// A numeric edit with its range (checked when asked) and format, whose
// leaving runs the handler.
TNumEdit* PlaceNumEdit(QWidget* parent, const QString& name, double min, double max, bool rangeCheck,
    const QString& format, const QRect& geometry, TNotifyEvent onExit);
// Selects the item with the text; none when it is missing.
void SelectItemText(TComboBox* box, const QString& text);
// The setting names of a gas of the deposition list; none for a gas the
// list does not know (or without the list).
[[nodiscard]] QStringList DepoSettingNames(const QString& gas);
// Enter moves the focus to the next control of the window and is swallowed;
// true when the key was Enter.
bool EnterMovesFocus(QWidget* window, const QKeyEvent* event);
