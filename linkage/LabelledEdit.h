#pragma once
// An edit with its caption label on the left, as the small linkage windows
// lay out their values.

#include <QRect>

#include "platform/vcl/StdCtrls.h"

inline TEdit* LabelledEdit(QWidget* parent, const char* name, const char* caption, const QRect& label, const QRect& edit,
                           const QString& text = {})
{
    auto* l = new TLabel(parent);
    l->setCaption(QString::fromLatin1(caption));
    l->setGeometry(label);
    auto* e = new TEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setText(text);
    e->setGeometry(edit);
    return e;
}
