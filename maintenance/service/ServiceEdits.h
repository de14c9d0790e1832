#pragma once
// The numeric edits of the service window's optics tabs: how they are made,
// what value they hold and how the program shows a value in them.

#include <QString>

#include "foundation/controls/NumEdit.h"
#include "foundation/numeric/CheckedNumber.h"
#include "platform/base/SysUtils.h"

namespace serviceedits
{
// What was typed when it is a number, else the value the edit kept.
inline double editValue(const TNumEdit* edit)
{
    return StrToCheckedFloatDef(edit->Text(), edit->DoubleValue());
}

// A value shown by the program is no operator's edit.
inline void showValue(TNumEdit* edit, double v)
{
    edit->setDoubleValue(v);
    edit->setModified(false);
}

// An edit limited to min..max; an empty format shows the shortest form.
inline TNumEdit* numEdit(QWidget* parent, const QString& name, int left, int top, double min, double max,
    const char* format = "")
{
    auto* e = new TNumEdit(parent);
    e->setObjectName(name);
    e->setGeometry(left, top, 90, 26);
    e->setMinValue(min);
    e->setMaxValue(max);
    e->setRangeCheck(true);
    e->setNumFormat(QString::fromLatin1(format));
    return e;
}
} // namespace serviceedits
