#include "platform/vcl/Font.h"

#include <cmath>

namespace
{

constexpr int kScreenDpi = 96;

// The Windows MulDiv: the product divided with rounding to the nearest.
int MulDiv(int number, int numerator, int denominator)
{
    return static_cast<int>(std::lround(static_cast<double>(number) * numerator / denominator));
}

} // namespace

int TFont::Size() const
{
    return -MulDiv(Height, 72, kScreenDpi);
}

void TFont::setSize(int points)
{
    Height = -MulDiv(points, kScreenDpi, 72);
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
        f.Height = -static_cast<int>(std::lround(font.pointSizeF() * kScreenDpi / 72.0));
    f.Style.Bold = font.bold();
    f.Style.Italic = font.italic();
    f.Style.Underline = font.underline();
    f.Style.StrikeOut = font.strikeOut();
    return f;
}
