#pragma once
// Naming and placing a control in one step, as the maintenance and service
// windows build theirs: the object name (which tests find it by) and its
// rectangle on the parent.

#include <initializer_list>

#include <QRect>
#include <QString>

#include "platform/vcl/PageControl.h"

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

// A tab sheet appended to a page control, named and captioned.
inline TTabSheet* sheet(TPageControl* pages, const char* name, const char* caption)
{
    auto* s = new TTabSheet(pages, QString::fromLatin1(caption));
    s->setObjectName(QString::fromLatin1(name));
    return s;
}

// A page control's sheets in tab order, each into its field.
struct SheetSpec {
    TTabSheet** field;
    const char* name;
    const char* caption;
};
inline void sheets(TPageControl* pages, std::initializer_list<SheetSpec> specs)
{
    for (const SheetSpec& s : specs)
        *s.field = sheet(pages, s.name, s.caption);
}

inline TPageControl* PageControlAt(QWidget* parent, const char* name, const QRect& r)
{
    return Placed(new TPageControl(parent), name, r.x(), r.y(), r.width(), r.height());
}
} // namespace maintenancecontrols
