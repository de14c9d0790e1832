#pragma once
// The class library's font object: face name, colour, height in the class
// library's own convention (negative: the character height in pixels without
// internal leading) and the four style flags. Widgets draw with the QFont it
// gives; the screen is taken as 96 dots per inch, as the class library's
// default screen is.

#include <QFont>
#include <QString>

#include "platform/vcl/Graphics.h"

struct TFontStyles {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool operator==(const TFontStyles&) const = default;
};

class TFont
{
public:
    QString Name = QStringLiteral("MS Sans Serif");
    TColor Color = clWindowText;
    int Height = -11;
    TFontStyles Style;

    // Points, from Height at 96 dots per inch (8 for a height of -11).
    [[nodiscard]] int Size() const;
    void setSize(int points);

    [[nodiscard]] QFont ToQFont() const;
    // Face, height and styles of a Qt font; the colour is given apart.
    [[nodiscard]] static TFont FromQFont(const QFont& font, TColor color = clWindowText);

    bool operator==(const TFont&) const = default;
};
