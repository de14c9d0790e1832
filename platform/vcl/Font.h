#pragma once
// The platform's font object: face name, colour, height in the
// platform's own convention (negative: the character height in pixels without
// internal leading) and the four style flags. Widgets draw with the QFont it
// gives; the screen is taken as 96 dots per inch, as the platform's
// default screen is.
//
// The windows' sizes and positions are pixels designed on that screen, so a
// font size given in points must become the same pixels whatever dpi the
// display reports, or captions outgrow the controls they were measured for.
// `SetFontSize` and `FontSize` give and read sizes in points that way, and
// `UseFormFontSizes` (run by every form) holds every widget to it.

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

// Pixels of a size in points on the 96-dpi screen (12 points are 16 pixels).
[[nodiscard]] int PointsToPixels(int points);
// Sets a Qt font's size in points as the platform does: as the whole
// pixel height those points have at 96 dpi.
void SetFontSize(QFont& font, int points);
// Points at 96 dpi of a Qt font sized either way (16 pixels are 12 points);
// 0 when the font carries no size.
[[nodiscard]] int FontSize(const QFont& font);

// Gives the application the platform's default form font and, from then
// on, turns every font given in points to a widget (or to the application)
// into its 96-dpi pixel size, so that no widget's text depends on the dpi
// the display reports. Needs the application object; later calls do nothing.
void UseFormFontSizes();
