#include "platform/vcl/Font.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace
{

constexpr int kScreenDpi = 96;

// The Windows MulDiv: the product divided with rounding to the nearest.
int MulDiv(int number, int numerator, int denominator)
{
    return static_cast<int>(std::lround(static_cast<double>(number) * numerator / denominator));
}

// Whole pixels of a size in points on the 96-dpi screen.
int PixelsAt96Dpi(double points)
{
    return static_cast<int>(std::lround(points * kScreenDpi / 72.0));
}

// A font whose size is in points, as the same font in 96-dpi pixels; false
// when it is sized in pixels already (or not at all).
bool FormFontPixels(const QFont& font, QFont& pixels)
{
    if (font.pixelSize() > 0 || font.pointSizeF() <= 0)
        return false;
    pixels = font;
    pixels.setPixelSize(std::max(1, PixelsAt96Dpi(font.pointSizeF())));
    return true;
}

// Watches every font change of the application: a font set in points on a
// widget, or as the application's font, is set again in 96-dpi pixels. Only
// widgets with a font of their own are set again; the others inherit the
// parent's, which is set again in turn.
class FormFontSizer : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FontChange) {
            auto* widget = qobject_cast<QWidget*>(watched);
            QFont pixels;
            if (widget && widget->testAttribute(Qt::WA_SetFont) && FormFontPixels(widget->font(), pixels))
                widget->setFont(pixels);
        } else if (event->type() == QEvent::ApplicationFontChange && watched == qApp) {
            QFont pixels;
            if (FormFontPixels(QApplication::font(), pixels))
                QApplication::setFont(pixels);
        }
        return false;
    }
};

} // namespace

int PointsToPixels(int points)
{
    return PixelsAt96Dpi(points);
}

void SetFontSize(QFont& font, int points)
{
    if (points > 0)
        font.setPixelSize(PointsToPixels(points));
}

int FontSize(const QFont& font)
{
    if (font.pixelSize() > 0)
        return MulDiv(font.pixelSize(), 72, kScreenDpi);
    if (font.pointSizeF() > 0)
        return static_cast<int>(std::lround(font.pointSizeF()));
    return 0;
}

int TFont::Size() const
{
    return -MulDiv(Height, 72, kScreenDpi);
}

void TFont::setSize(int points)
{
    Height = -PointsToPixels(points);
}

QFont TFont::ToQFont() const
{
    QFont f(Name);
    // A positive height counts the internal leading too; the pixel size is
    // the closest Qt offers for either form.
    const int pixels = std::abs(Height);
    if (pixels > 0)
        f.setPixelSize(pixels);
    f.setBold(Style.Bold);
    f.setItalic(Style.Italic);
    f.setUnderline(Style.Underline);
    f.setStrikeOut(Style.StrikeOut);
    return f;
}

TFont TFont::FromQFont(const QFont& font, TColor color)
{
    TFont f;
    f.Name = font.family();
    f.Color = color;
    if (font.pixelSize() > 0)
        f.Height = -font.pixelSize();
    else if (font.pointSizeF() > 0)
        f.Height = -PixelsAt96Dpi(font.pointSizeF());
    f.Style.Bold = font.bold();
    f.Style.Italic = font.italic();
    f.Style.Underline = font.underline();
    f.Style.StrikeOut = font.strikeOut();
    return f;
}

void UseFormFontSizes()
{
    static QPointer<FormFontSizer> sizer;
    if (sizer || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    sizer = new FormFontSizer(qApp);
    qApp->installEventFilter(sizer);
    // The windows name the "MS Sans Serif" bitmap face, which Linux lacks; Arial (or the
    // face with its metrics) sets the default texts about as wide.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), { QStringLiteral("Arial"), QStringLiteral("Liberation Sans") });
    QFont form = TFont().ToQFont();
    // Named by the face drawn: a font chooser offered a face that is missing
    // falls back to the application's, which must be one it lists.
    form.setFamily(QFontInfo(form).family());
    QApplication::setFont(form);
}
