#pragma once
// Colours as the platform encodes them (0x00BBGGRR, system colours with
// the high bit set), so that code comparing against clWindowText or clBlack
// keeps the distinction it relies on, plus the few drawing helpers the
// program's own controls need.

#include <cstdint>

#include <QColor>

class QWidget;

using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

// System colours: the high bit marks them, the low byte is the Windows index.
constexpr TColor clSystemColor = 0x80000000;
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor clInfoBk = clSystemColor | 24;

// The fixed colours the classic desktop gives the system colours.
[[nodiscard]] QColor ColorToQColor(TColor color);
// The plain (non-system) colour of a Qt colour.
[[nodiscard]] TColor QColorToColor(const QColor& color);
// The RGB value of a colour with system colours resolved.
[[nodiscard]] TColor ColorToRGB(TColor color);

enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
[[nodiscard]] Qt::PenStyle ToQtPenStyle(TPenStyle style);

// The control's background colour (the platform's Color property): kept
// as given, painted through the palette.
void SetControlColor(QWidget* widget, TColor color);
[[nodiscard]] TColor ControlColor(const QWidget* widget, TColor fallback = clBtnFace);
// The control's font colour (Font.Color), kept as given and applied to the
// palette's text roles.
void SetFontColor(QWidget* widget, TColor color);
[[nodiscard]] TColor FontColor(const QWidget* widget);
