#pragma once
// Naming and placing a control in one step, as the maintenance and service
// windows build theirs: the object name (which tests find it by) and its
// rectangle on the parent.

#include <QString>

namespace maintenancecontrols
{
template <class T> T* Placed(T* control, const QString& name, int left, int top, int width, int height)
{
    control->setObjectName(name);
    control->setGeometry(left, top, width, height);
    return control;
}

template <class T> T* Placed(T* control, const char* name, int left, int top, int width, int height)
{
    return Placed(control, QString::fromLatin1(name), left, top, width, height);
}
} // namespace maintenancecontrols
