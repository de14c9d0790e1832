#include "platform/vcl/Graphics.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* kColorProperty = "vclColor";
constexpr const char* kFontColorProperty = "vclFontColor";

TColor systemRGB(TColor color)
{
    switch (color & 0xFF) {
    case 0: return 0xC8C8C8;   // scroll bar
    case 1: return 0x808000;   // desktop
    case 5: return 0xFFFFFF;   // window
    case 6: return 0x000000;   // window frame
    case 8: return 0x000000;   // window text
    case 9: return 0xFFFFFF;   // caption text
    case 13: return 0x6A240A;  // highlight (navy blue)
    case 14: return 0xFFFFFF;  // highlight text
    case 15: return 0xC8D0D4;  // button face
    case 16: return 0x808080;  // button shadow
    case 17: return 0x808080;  // grey text
    case 18: return 0x000000;  // button text
    case 20: return 0xFFFFFF;  // button highlight
    case 24: return 0xE1FFFF;  // info background
    default: return 0x000000;
    }
}

}  // namespace

TColor ColorToRGB(TColor color)
{
    return (color & clSystemColor) ? systemRGB(color) : (color & 0xFFFFFF);
}

QColor ColorToQColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

TColor QColorToColor(const QColor& color)
{
    return TColor(color.red()) | (TColor(color.green()) << 8) | (TColor(color.blue()) << 16);
}

Qt::PenStyle ToQtPenStyle(TPenStyle style)
{
    switch (style) {
    case TPenStyle::psSolid: return Qt::SolidLine;
    case TPenStyle::psDash: return Qt::DashLine;
    case TPenStyle::psDot: return Qt::DotLine;
    case TPenStyle::psDashDot: return Qt::DashDotLine;
    case TPenStyle::psDashDotDot: return Qt::DashDotDotLine;
    case TPenStyle::psClear: return Qt::NoPen;
    }
    return Qt::SolidLine;
}

void SetControlColor(QWidget* widget, TColor color)
{
    const QColor c = ColorToQColor(color);
    // Only the control's own face: a window's or panel's colour must not reach
    // the white fields of the edits and grids placed on it.
    const bool field = qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractScrollArea*>(widget)
        || qobject_cast<QComboBox*>(widget);
    // A monitor sets the same colour pass after pass: a palette set anew
    // reaches the control and every child with a change event each time.
    const QPalette& now = widget->palette();
    if (ControlColor(widget, ~color) == color && now.color(QPalette::Window) == c
        && (!field || (now.color(QPalette::Base) == c && now.color(QPalette::Button) == c)))
        return;
    widget->setProperty(kColorProperty, QVariant::fromValue<quint32>(color));
    QPalette p = now;
    p.setColor(QPalette::Window, c);
    if (field) {
        p.setColor(QPalette::Base, c);
        p.setColor(QPalette::Button, c);
    }
    widget->setPalette(p);
    widget->update();
}

TColor ControlColor(const QWidget* widget, TColor fallback)
{
    const QVariant v = widget->property(kColorProperty);
    return v.isValid() ? TColor(v.value<quint32>()) : fallback;
}

void SetFontColor(QWidget* widget, TColor color)
{
    widget->setProperty(kFontColorProperty, QVariant::fromValue<quint32>(color));
    QPalette p = widget->palette();
    const QColor c = ColorToQColor(color);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(g, r, c);
    widget->setPalette(p);
    widget->update();
}

TColor FontColor(const QWidget* widget)
{
    const QVariant v = widget->property(kFontColorProperty);
    return v.isValid() ? TColor(v.value<quint32>()) : clWindowText;
}
