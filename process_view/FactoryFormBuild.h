#pragma once
// The small makers of the processing view's controls (defined with the
// view's layout in FactoryForm.cpp), for the files that add panels to it.

#include <QPoint>
#include <QRect>
#include <QString>

class QObject;
class QWidget;
class TKyrBtn;
class TLabel;
class TPanel;
class TSpinEdit;
class TTimer;

namespace factoryformlayout
{

TPanel* panel(QWidget* parent, const char* name, QRect geometry);
// A speed button of the group (0: a plain button) that may stand up.
TKyrBtn* button(QWidget* parent, const char* name, const QString& caption, QRect geometry, int group);
TLabel* label(QWidget* parent, const char* name, const QString& caption, QPoint at);
TSpinEdit* spin(QWidget* parent, const char* name, QRect geometry);
QWidget* overlay(QWidget* parent, const char* name, const char* style);
TTimer* timer(QObject* parent, const char* name, int ms, bool enabled);

} // namespace factoryformlayout

namespace factoryformtools
{

// Shown on its parent (whether or not the window is).
[[nodiscard]] bool shown(const QWidget* w);

} // namespace factoryformtools
