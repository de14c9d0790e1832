#pragma once
// What the A-type column's windows build their panels from.

#include <QRect>
#include <QString>

#include "foundation/controls/NumEdit.h"

namespace asemcontrols
{
// A numeric edit of a checked range, showing its value in the format.
inline TNumEdit* RangeEdit(
    QWidget* parent, const QString& name, QRect r, double min, double max, double value, const char* format)
{
    auto* e = new TNumEdit(parent);
    e->setObjectName(name);
    e->setGeometry(r);
    e->setNumFormat(QLatin1String(format));
    e->setMinValue(min);
    e->setMaxValue(max);
    e->setRangeCheck(true);
    e->setDoubleValue(value);
    return e;
}
} // namespace asemcontrols
