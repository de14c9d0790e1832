/*
 * Draws an overlay of marks, grid, scale bar and texts over a picture, using the record behind
 * ImageInfo and a set of display switches. Paint calls one Draw method for each of these blocks
 * that is switched on. Those methods work from the scale factor of the rectangle they are given,
 * return the area they may have touched, which Paint does not use, and, but for the grid, record
 * their measures in layout_. Crosses from DrawCrossAt wait in a list and are drawn once, by the
 * next Paint. Without ImageInfo the grid and the crosses are still drawn.
 */
#include "screens/KYRDispInfo.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "foundation/windows/StripControls.h"
#include "platform/base/MicroSign.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/PictureScale.h"
#include "screens/ImageInfo.h"

namespace
{

int Rnd(double x)
{
    return static_cast<int>(Round(x));
}

// The platform's rectangles leave out their right and bottom edges.
QRect VclRect(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// The target pixels a drawing call may have touched: its rectangle in the
// painter's coordinates grown by reach, mapped through the painter's
// transform, with a pixel more for smoothing.
QRect Touched(const QPainter& p, const QRect& r, int reach)
{
    return p.combinedTransform().mapRect(r.adjusted(-reach, -reach, reach, reach)).adjusted(-1, -1, 1, 1);
}

// A line drawn with the painter's pen; drawn grows by what it touched.
void Line(QPainter& p, QRect& drawn, int x1, int y1, int x2, int y2)
{
    p.drawLine(x1, y1, x2, y2);
    // Callers may draw upwards, as the bar's uprights do, so the smaller coordinates are picked
    // for the top-left corner.
    const QRect box(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)));
    // Qt draws a pen of width 0 one pixel wide, so the reach is at least 1.
    drawn |= Touched(p, box, std::max(1, p.pen().width()));
}

void Fill(QPainter& p, QRect& drawn, const QRect& r, const QColor& c)
{
    p.fillRect(r, c);
    drawn |= Touched(p, r, 0);
}

// Draws text with its top-left corner at (x, y), as the platform's
// TextOut does; drawn grows by the text's ink and advance, with room for a
// glyph that reaches beyond both (a bold or fallback face).
void TextOut(QPainter& p, QRect& drawn, int x, int y, const QString& text)
{
    const QFontMetrics fm = p.fontMetrics();
    // drawText takes the baseline, not the top of the text, so the ascent is added: with an ascent
    // of 15, text at y = 100 has its baseline at 115.
    const QPoint baseline(x, y + fm.ascent());
    p.drawText(baseline, text);
    const QRect box = QRect(x, y, fm.horizontalAdvance(text), fm.height()) | fm.boundingRect(text).translated(baseline);
    drawn |= Touched(p, box, fm.height() / 2 + 1);
}

int TextWidth(const QPainter& p, const QString& text)
{
    return p.fontMetrics().horizontalAdvance(text);
}
// The height comes from the font alone and the string is ignored, so callers can pass a sample
// such as "Dummy".
int TextHeight(const QPainter& p, const QString&)
{
    return p.fontMetrics().height();
}


// Flat caps end a line at its end points; square caps would carry a wide pen beyond them by half
// its width.
void SolidPen(QPainter& p, const QColor& c, int width)
{
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

} // namespace

TKYRDispInfo::TKYRDispInfo(QWidget* owner)
    : QWidget(owner)
{
    setObjectName(QStringLiteral("KYRDispInfo"));
    // With no background painted, the picture beneath shows between the lines and texts.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // The drag line above it takes the mouse; the overlay only shows.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TKYRDispInfo::~TKYRDispInfo() = default;

void TKYRDispInfo::Repaint()
{
    // Counts requests, not paintings: Qt may merge several update() calls into one paint event.
    ++RepaintRequests;
    update();
}

void TKYRDispInfo::SetDispCrossMark(bool on)
{
    Set(dispCrossMark_, on);
}
void TKYRDispInfo::SetDispGrid(bool on)
{
    Set(dispGrid_, on);
}
void TKYRDispInfo::SetDispMicronBar(bool on)
{
    Set(dispMicronBar_, on);
}
void TKYRDispInfo::SetDispCoordinate(bool on)
{
    Set(dispCoordinate_, on);
}
void TKYRDispInfo::SetDispOptics(bool on)
{
    Set(dispOptics_, on);
}
void TKYRDispInfo::SetDispDateTime(bool on)
{
    Set(dispDateTime_, on);
}
void TKYRDispInfo::SetDispUserName(bool on)
{
    Set(dispUserName_, on);
}
void TKYRDispInfo::SetDispTitle(bool on)
{
    Set(dispTitle_, on);
}
void TKYRDispInfo::SetDispMemo(bool on)
{
    Set(dispMemo_, on);
}
// Forwards to the single setters, so both ways of switching have the same effect. The grid and the
// magnification number are not reached from here; they have their own setters.
void TKYRDispInfo::SetDispSwitch(TDispSwitch s, bool on)
{
    switch (s) {
    case TDispSwitch::CrossMark:
        SetDispCrossMark(on);
        break;
    case TDispSwitch::MicronBar:
        SetDispMicronBar(on);
        break;
    case TDispSwitch::Coordinate:
        SetDispCoordinate(on);
        break;
    case TDispSwitch::Optics:
        SetDispOptics(on);
        break;
    case TDispSwitch::DateTime:
        SetDispDateTime(on);
        break;
    case TDispSwitch::UserName:
        SetDispUserName(on);
        break;
    case TDispSwitch::Title:
        SetDispTitle(on);
        break;
    case TDispSwitch::Memo:
        SetDispMemo(on);
        break;
    }
}
void TKYRDispInfo::SetDispMagNumber(bool on)
{
    Set(dispMagNumber_, on);
}
void TKYRDispInfo::SetCrossMarkSize(TCrossMarkSizeType v)
{
    Set(crossMarkSize_, v);
}
void TKYRDispInfo::SetCrossMarkPenWidth(int v)
{
    Set(crossMarkPenWidth_, v);
}
void TKYRDispInfo::SetCrossMarkColor(const QColor& v)
{
    Set(crossMarkColor_, v);
}
void TKYRDispInfo::SetGridSize(TGridSizeType v)
{
    Set(gridSize_, v);
}
void TKYRDispInfo::SetGridPenWidth(int v)
{
    Set(gridPenWidth_, v);
}
void TKYRDispInfo::SetGridColor(const QColor& v)
{
    Set(gridColor_, v);
}
void TKYRDispInfo::SetInfoColor(const QColor& v)
{
    Set(infoColor_, v);
}
void TKYRDispInfo::SetBackColor(const QColor& v)
{
    Set(backColor_, v);
}
void TKYRDispInfo::SetPaintInfoBack(bool on)
{
    Set(paintInfoBack_, on);
}
void TKYRDispInfo::SetMicronBarColor(const QColor& v)
{
    Set(micronBarColor_, v);
}
void TKYRDispInfo::SetMicronBarBackColor(const QColor& v)
{
    Set(micronBarBackColor_, v);
}
void TKYRDispInfo::SetPaintMicronBarBack(bool on)
{
    Set(paintMicronBarBack_, on);
}

// The factor enters the overlay through GetMagText, for the magnification number, so no repaint is
// asked for while that number is switched off.
void TKYRDispInfo::SetMagFactorAt1000(double v)
{
    magFactorAt1000_ = v;
    if (dispMagNumber_)
        Repaint();
}

// The result is in points, in three steps: a width of 400 still gives 8, widths from 401 to 1000
// give 12, and beyond that the size follows the scale factor.
int TKYRDispInfo::GetInfoFontSize(const QRect& r)
{
    const int w = r.width();
    if (w <= 400)
        return 8;
    if (w <= 1000)
        return 12;
    return Rnd(GetScaleFactor(r) * 12);
}

// Turns the points of GetInfoFontSize into pixels, so the screen's own resolution has no
// influence: 8 points become 11 pixels and 12 become 16.
QFont TKYRDispInfo::InfoFont(const QRect& r)
{
    QFont f(QStringLiteral("System"));
    f.setStyleHint(QFont::SansSerif);
    f.setBold(true);
    // Points on a 96 dpi screen, as the platform sizes its fonts.
    f.setPixelSize(Rnd(GetInfoFontSize(r) * 96.0 / 72.0));
    return f;
}

QRect TKYRDispInfo::DrawCrossMark(QPainter& p, const QRect& r) const
{
    const double F = GetScaleFactor(r);
    const int W = r.width();
    const int H = r.height();
    const int cx = W / 2;
    const int cy = H / 2;
    SolidPen(p, crossMarkColor_, crossMarkPenWidth_);
    QRect drawn;
    if (crossMarkSize_ == TCrossMarkSizeType::Full) {
        // -1 stands for lines across the whole rectangle, where no arm length applies.
        layout_.crossArm = -1;
        Line(p, drawn, 0, cy, W - 1, cy);
        Line(p, drawn, cx, 0, cx, H - 1);
        return drawn;
    }
    const double factor = crossMarkSize_ == TCrossMarkSizeType::Small ? 10
        : crossMarkSize_ == TCrossMarkSizeType::Middle                ? 50
                                                                      : 100;
    // The arm is measured from the centre, so the mark is twice as long: with F = 1 and a factor
    // of 50 it runs 50 pixels each way.
    const int a = Rnd(F * factor);
    layout_.crossArm = a;
    Line(p, drawn, cx - a, cy, cx + a, cy);
    Line(p, drawn, cx, cy - a, cx, cy + a);
    return drawn;
}

QRect TKYRDispInfo::DrawGrid(QPainter& p, const QRect& r) const
{
    const double F = GetScaleFactor(r);
    const int cx = r.width() / 2;
    const int cy = r.height() / 2;
    // The lines span the overlay itself, whatever the target.
    const int ow = width();
    const int oh = height();
    SolidPen(p, gridColor_, Rnd(F * gridPenWidth_));
    QRect drawn;
    auto hline = [&](int y) { Line(p, drawn, 0, y, ow - 1, y); };
    auto vline = [&](int x) { Line(p, drawn, x, 0, x, oh - 1); };
    auto centre = [&] {
        hline(cy);
        vline(cx);
    };

    int step = 0;
    // Spacings given in pixels are settled here; for the other sizes step stays 0 and the second
    // switch decides.
    switch (gridSize_) {
    case TGridSizeType::G10Pixel:
        step = 10;
        break;
    case TGridSizeType::G20Pixel:
        step = 20;
        break;
    case TGridSizeType::G50Pixel:
        step = 50;
        break;
    case TGridSizeType::G100Pixel:
        step = 100;
        break;
    case TGridSizeType::G200Pixel:
        step = 200;
        break;
    default:
        break;
    }
    if (step > 0) {
        // The step counts the picture's pixels, wherever they are shown.
        const PictureScale scale = PictureScaleOf(this);
        centre();
        for (int d = step; scale.lengthToShown(d) < cx; d += step) {
            // Converted from the full distance each time, so the rounding to whole pixels does not
            // add up towards the edges.
            const int s = scale.lengthToShown(d);
            hline(cy + s);
            hline(cy - s);
            vline(cx + s);
            vline(cx - s);
        }
        return drawn;
    }
    int n = 0;
    switch (gridSize_) {
    case TGridSizeType::G2Equal:
        centre();
        return drawn;
    case TGridSizeType::G4Equal:
        centre();
        hline(cy + oh / 4);
        hline(cy - oh / 4);
        vline(cx + ow / 4);
        vline(cx - ow / 4);
        return drawn;
    // The diagonals alone make four sectors; with the centre lines added there are eight.
    case TGridSizeType::G4Radial:
    case TGridSizeType::G8Radial:
        Line(p, drawn, 0, 0, ow - 1, oh - 1);
        Line(p, drawn, 0, oh - 1, ow - 1, 0);
        if (gridSize_ == TGridSizeType::G8Radial)
            centre();
        return drawn;
    case TGridSizeType::G3Equal:
        n = 3;
        break;
    case TGridSizeType::G5Equal:
        n = 5;
        break;
    case TGridSizeType::G7Equal:
        n = 7;
        break;
    case TGridSizeType::G9Equal:
        n = 9;
        break;
    default:
        return drawn;
    }
    // An odd number of parts has its middle part across the centre, so the lines lie at odd
    // multiples of half a part. With n = 5 and a width of 1000, s is 100 and the upright lines
    // fall at 200, 400, 600 and 800. The same s serves the level lines, which makes the cells
    // square.
    const int s = ow / (2 * n);
    for (int k = 1; k <= n - 2; k += 2) {
        hline(cy + k * s);
        hline(cy - k * s);
        vline(cx + k * s);
        vline(cx - k * s);
    }
    return drawn;
}

QString TKYRDispInfo::GetMagText(double pitch) const
{
    // A pitch of zero would give an infinite magnification; nothing sensible
    // can be shown for it, as for a negative one.
    if (!(pitch > 0.0))
        return QString();
    const double mag = magFactorAt1000_ / pitch;
    // A pitch close to zero passes the test above but can still make the quotient overflow to
    // infinity.
    if (!std::isfinite(mag))
        return QString();
    // The larger ranges are rounded to about three digits: 12,345,678 is shown as "x 12300 K",
    // 1,234,567 as "x 1230 K" and 25,340 as "x 25.3 K". The comparisons are strict, so exactly
    // 10,000 drops to the range below and reads "x 10.00 K".
    if (mag > 10000000.0)
        return Format("x %5d K", { static_cast<long long>(Round(mag / 100000.0) * 100) });
    if (mag > 1000000.0)
        return Format("x %4d K", { static_cast<long long>(Round(mag / 10000.0) * 10) });
    if (mag > 100000.0)
        return Format("x %3d K", { static_cast<long long>(Round(mag / 1000.0)) });
    if (mag > 10000.0)
        return Format("x %4.1f K", { static_cast<double>(Round(mag / 100.0)) * 100.0 / 1000.0 });
    if (mag > 1000.0)
        return Format("x %4.2f K", { static_cast<double>(Round(mag / 10.0)) * 10.0 / 1000.0 });
    if (mag > 100.0)
        return Format("x %3d", { static_cast<long long>(Round(mag)) });
    if (mag > 10.0)
        return Format("x %4.1f", { mag });
    if (mag > 1.0)
        return Format("x %4.2f", { mag });
    return Format("x %4.3f", { mag });
}

namespace
{

// Picks a round length near v, trying from long to short. The margin lets a length win although v
// falls a little short of it: 560 gives 600, as 600 - 50 is not above 560, while 540 gives 500.
// Values under 0.015 end at 0.01.
double BarLength(double v)
{
    static const double groups[5][7] = { { 1000, 800, 600, 500, 400, 300, 200 }, { 100, 80, 60, 50, 40, 30, 20 },
        { 10, 8, 6, 5, 4, 3, 2 }, { 1, 0.8, 0.6, 0.5, 0.4, 0.3, 0.2 }, { 0.1, 0.08, 0.06, 0.05, 0.04, 0.03, 0.02 } };
    static const double margins[5] = { 50, 5, 0.5, 0.05, 0.005 };
    for (int g = 0; g < 5; ++g)
        for (double len : groups[g])
            if (len - margins[g] <= v)
                return len;
    return 0.01;
}

} // namespace

QRect TKYRDispInfo::DrawMicronBar(QPainter& p, const QRect& r) const
{
    const int W = r.width();
    const int H = r.height();
    // Nothing has been written to layout_ when the method leaves here or at the next check, so it
    // keeps the values of the last bar drawn. The test of W also guards the division by it below.
    if (!ImageInfo || ImageInfo->PixelH <= 0 || ImageInfo->GetDispPitch() * 1000 <= 0.0001 || W <= 0)
        return {};
    const double F = GetScaleFactor(r);
    const double pitch = ImageInfo->GetDispPitch();
    // Micrometres for one pixel of r: a pitch of 2.4 with 1000 picture pixels shown on 500 gives
    // 4.8.
    const double u = pitch * ImageInfo->PixelH / W;
    // A zero zoom ratio read from a file makes the pitch infinite: no bar then.
    if (!std::isfinite(u))
        return {};
    const QFont font = InfoFont(r);
    p.setFont(font);
    const int pw = Rnd(F * 3);
    SolidPen(p, micronBarColor_, pw);
    p.setBrush(Qt::NoBrush);
    QRect drawn;

    // The bar aims at a quarter of the width and then takes a round length. With W = 500 and u =
    // 4.8, q is 125, v is 600, L is 600 and B is 125 pixels.
    const int q = Rnd(W * 0.25);
    const double v = q * u;
    const double L = BarLength(v);
    const int B = Rnd(L / u);
    const int X0 = W - B - Rnd(F * 20);
    const int thUm = TextHeight(p, QStringLiteral("um"));
    // Room is left under the text for the bar. With H = 500, F = 1 and a text height of 19, Y0 is
    // 451, G is 29 and pad is 4; the baseline then lies at 478 and the uprights rise to 468.
    const int Y0 = H - thUm - Rnd(F * 30);
    const int G = Rnd(F * 10) + thUm;
    const int pad = Rnd(F * 4);
    layout_.barLeft = X0;
    layout_.barTop = Y0;
    layout_.barWidth = B;
    layout_.barLengthUm = L;

    // Filled before the lines and the text, which it would otherwise cover.
    if (paintMicronBarBack_)
        Fill(p, drawn, VclRect(X0 - pad, Y0 - pad, X0 + B - 1 + pad, Y0 + G - 1 + pad), micronBarBackColor_);

    const int p2 = pad / 2;
    const int Yb = Y0 + G - p2;
    const int Yt = Y0 + G - 6 * p2;
    layout_.barBaseline = Yb;
    // The right end is drawn pw short of X0 + B, which keeps the wide pen of the right upright
    // within the bar's length.
    Line(p, drawn, X0, Yb, X0 + B - pw, Yb);
    Line(p, drawn, X0 + B - pw, Yb, X0 + B - pw, Yt);
    Line(p, drawn, X0, Yb, X0, Yt);

    SolidPen(p, micronBarColor_, Rnd(F * 1));
    // Brings L to its leading digit, whatever its power of ten: 600 and 0.06 both give 6.
    double m = L;
    while (m >= 10.0)
        m /= 10.0;
    while (m < 1.0)
        m *= 10.0;
    // The leading digit sets the number of divisions: 2 to 5 are taken as they are, 1 is halved,
    // and 6 and 8 get parts of two units each. A bar of 600 has three parts of 200.
    int n = Rnd(m);
    if (n == 1)
        n = 2;
    else if (n == 6)
        n = 3;
    else if (n == 8)
        n = 4;
    layout_.barDivisions = n;
    layout_.tickX.clear();
    for (int i = 1; i < n; ++i) {
        // B / n drops its fraction and the last part takes the rest: 125 pixels in 3 parts put the
        // ticks at 41 and 82 from the left end and leave 43.
        const int x = X0 + i * (B / n);
        layout_.tickX.push_back(x);
        Line(p, drawn, x, Y0 + G - Rnd(F * 2), x, Y0 + G - Rnd(F * 8));
    }

    const char* open;
    const char* full;
    if (L >= 10) {
        open = "%6.0f (";
        full = "%6.0f (um)";
    } else if (L >= 0.1) {
        open = "%6.1f (";
        full = "%6.1f (um)";
    } else if (L >= 0.01) {
        open = "%6.2f (";
        full = "%6.2f (um)";
    } else {
        open = "%6.3f (";
        full = "%6.3f (um)";
    }
    QString M;
    // The number belongs to the zoomed picture, as pitch is already divided by the zoom ratio;
    // pictures with PixelH below 800 go without it.
    if (dispMagNumber_ && ImageInfo->PixelH >= 800)
        M = QStringLiteral("  ") + GetMagText(pitch);
    // Measured with a plain "um" in place of the micro sign, so the text's left edge does not
    // depend on how that sign is drawn.
    const QString fullText = Format(QString::fromLatin1(full), { L }) + M;
    const int left = X0 + (B - TextWidth(p, fullText)) / 2;
    layout_.textLeft = left;
    layout_.barText = Format(QString::fromLatin1(open), { L }) + MicroSign() + QStringLiteral("m)") + M;

    p.setPen(micronBarColor_);
    TextOut(p, drawn, left, Y0, layout_.barText);
    return drawn;
}

QRect TKYRDispInfo::DrawCoordinate(QPainter& p, const QRect& r) const
{
    if (!ImageInfo)
        return {};
    const double F = GetScaleFactor(r);
    const int H = r.height();
    p.setFont(InfoFont(r));
    const int Lh = Rnd(F * 2) + TextHeight(p, QStringLiteral("Dummy"));
    const int X = Rnd(F * 10);
    // The block is placed from the bottom up: with H = 1000, F = 1 and a text height of 19, Lh is
    // 21 and the first line starts at 1000 - 105 - 10 = 885.
    const int Y0 = H - 5 * Lh - Rnd(F * 10);
    const QString lines[5] = { Format("X: %8.3f(mm)", { ImageInfo->PosiX }),
        Format("Y: %8.3f(mm)", { ImageInfo->PosiY }), Format("Z: %8.3f(mm)", { ImageInfo->PosiZ }),
        Format("T: %8.3f(deg)", { ImageInfo->PosiT }), Format("R: %8.3f(deg)", { ImageInfo->PosiR }) };
    layout_.coordinateOrigin = QPoint(X, Y0);
    layout_.lineHeight = Lh;
    QRect drawn;
    if (paintInfoBack_) {
        const int pad = Rnd(F * 2);
        Fill(p, drawn, VclRect(X - pad, Y0 - pad, X + TextWidth(p, lines[4]) - 1 + pad, Y0 + 5 * Lh - 1 + pad),
            backColor_);
    }
    p.setPen(infoColor_);
    for (int i = 0; i < 5; ++i)
        TextOut(p, drawn, X, Y0 + i * Lh, lines[i]);
    return drawn;
}

QRect TKYRDispInfo::DrawOptics(QPainter& p, const QRect& r) const
{
    if (!ImageInfo)
        return {};
    const double F = GetScaleFactor(r);
    const int W = r.width();
    const QFont font = InfoFont(r);
    p.setFont(font);

    QString line1;
    // Codes other than 1 and 4 show the voltage without naming a source.
    switch (ImageInfo->BeamSrc) {
    case 1:
        line1 = Format("SEM   Acc : %4.1f (kV)", { ImageInfo->Acc });
        break;
    case 4:
        line1 = Format("Ar Ion   Acc : %4.1f (kV)", { ImageInfo->Acc });
        break;
    default:
        line1 = Format("Acc : %6.1f (kV)", { ImageInfo->Acc });
        break;
    }
    const QString line2 = Format("Current : %6.1f (pA)", { ImageInfo->ProbeCur });
    const double fov = ImageInfo->GetDispWidth();
    // Larger fields get fewer decimals: a width of 2400 is shown as 2400.0 at zoom 1 and as 800.00
    // at zoom 3.
    const char* fovForm = fov >= 1000 ? "F.O.V. : %6.1f (" : fov >= 100 ? "F.O.V. : %6.2f (" : "F.O.V. : %6.3f (";
    const QString line3 = Format(QString::fromLatin1(fovForm), { fov });
    const QString line4
        = ImageInfo->DetectSrc == 0 ? QStringLiteral("Detector : SID") : QStringLiteral("Detector : SED");

    const int Lh = Rnd(F * 2) + TextHeight(p, line1);
    const int widths[4] = { TextWidth(p, line1), TextWidth(p, line2), TextWidth(p, line3 + QStringLiteral("um)")),
        TextWidth(p, line4) };
    const int blockWidth = std::max({ widths[0], widths[1], TextWidth(p, line3), widths[3] });
    // The lines share one left edge, set back from the right side by the block's width and a
    // margin.
    const int X = W - blockWidth - Rnd(F * 10);
    const int Y0 = r.top() + Rnd(F * 10);
    layout_.opticsOrigin = QPoint(X, Y0);
    layout_.opticsLines = { line1, line2, line3 + MicroSign() + QStringLiteral("m)"), line4 };
    layout_.lineHeight = Lh;
    QRect drawn;
    if (paintInfoBack_) {
        const int pad = Rnd(F * 2);
        // One strip per line, each fitted to its own text, so that the picture stays visible
        // beside shorter lines.
        for (int i = 0; i < 4; ++i)
            Fill(p, drawn, VclRect(X - pad, Y0 + i * Lh, X + widths[i] - 1 + pad, Y0 + (i + 1) * Lh), backColor_);
    }
    p.setPen(infoColor_);
    TextOut(p, drawn, X, Y0, line1);
    TextOut(p, drawn, X, Y0 + Lh, line2);
    TextOut(p, drawn, X, Y0 + 2 * Lh, layout_.opticsLines[2]);
    TextOut(p, drawn, X, Y0 + 3 * Lh, line4);
    return drawn;
}

// Rows are counted from 0 at the top and the caller picks the row. Each call appends to
// topLeftRows, which Paint clears at its start; calls made outside Paint add to what is there.
QRect TKYRDispInfo::DrawTopLeftRow(QPainter& p, const QRect& r, int row, const QString& text) const
{
    const double F = GetScaleFactor(r);
    p.setFont(InfoFont(r));
    const int Lh = Rnd(F * 2) + TextHeight(p, QStringLiteral("Dummy"));
    const int X = Rnd(F * 10);
    const int Ytop = Rnd(F * 10);
    const int y = Ytop + row * Lh;
    layout_.lineHeight = Lh;
    layout_.topLeftRows.push_back(QPoint(X, y));
    QRect drawn;
    if (paintInfoBack_) {
        const int pad = Rnd(F * 2);
        Fill(p, drawn, VclRect(X - pad, y, X + TextWidth(p, text) - 1 + pad, y + Lh), backColor_);
    }
    p.setPen(infoColor_);
    TextOut(p, drawn, X, y, text);
    return drawn;
}

QRect TKYRDispInfo::DrawTitle(QPainter& p, const QRect& r) const
{
    return ImageInfo ? DrawTopLeftRow(p, r, 0, QStringLiteral("Title: ") + ImageInfo->Title) : QRect();
}

QRect TKYRDispInfo::DrawUserName(QPainter& p, const QRect& r) const
{
    return ImageInfo ? DrawTopLeftRow(p, r, dispTitle_ ? 1 : 0, QStringLiteral("UserName: ") + ImageInfo->UserName)
                     : QRect();
}

QRect TKYRDispInfo::DrawDateTime(QPainter& p, const QRect& r) const
{
    if (!ImageInfo)
        return {};
    // Starts at row 2 and moves up one for each hidden line above: with the title off and the user
    // name on, it lands in row 1. The row follows from the switches, not from what was drawn
    // before.
    return DrawTopLeftRow(p, r, 2 - (dispTitle_ ? 0 : 1) - (dispUserName_ ? 0 : 1),
        QStringLiteral("Date/Time: ") + ImageInfo->DateTime);
}

// The offsets count picture pixels from the centre, with dy upwards. update() is called directly,
// so RepaintRequests does not count the request.
void TKYRDispInfo::DrawCrossAt(int dx, int dy, int halfLength, const QColor& color)
{
    pendingCrosses_.push_back({ dx, dy, halfLength, color });
    update();
}

void TKYRDispInfo::Paint(QPainter& p)
{
    // The rows are appended while drawing, so the list must start empty; other measures in layout_
    // are overwritten when their block is drawn and otherwise keep their last values.
    layout_.topLeftRows.clear();
    const QRect own(0, 0, width(), height());
    if (dispGrid_)
        DrawGrid(p, own);
    if (dispCrossMark_)
        DrawCrossMark(p, own);
    // The bar measures the picture as shown: its pixels are the picture's
    // scaled to the overlay (platform/vcl/PictureScale.h).
    const PictureScale scale = PictureScaleOf(this);
    // ImageInfo is tested here as well, because its pixel counts are read before DrawMicronBar can
    // make its own check.
    if (dispMicronBar_ && ImageInfo)
        DrawMicronBar(p, scale.toShown(QRect(0, 0, ImageInfo->PixelV, ImageInfo->PixelH)));
    if (dispCoordinate_)
        DrawCoordinate(p, own);
    if (dispTitle_)
        DrawTitle(p, own);
    if (dispUserName_)
        DrawUserName(p, own);
    if (dispDateTime_)
        DrawDateTime(p, own);
    if (dispOptics_)
        DrawOptics(p, own);
    for (const PendingCross& c : pendingCrosses_) {
        SolidPen(p, c.color, 2);
        const int x = width() / 2 + scale.lengthToShown(c.dx);
        // Screen y grows downwards, so dy is subtracted to move up: at half scale, a dy of 40 lies
        // 20 pixels above the centre.
        const int y = height() / 2 - scale.lengthToShown(c.dy);
        const int half = scale.lengthToShown(c.half);
        p.drawLine(x - half, y, x + half, y);
        p.drawLine(x, y - half, x, y + half);
    }
    // The next Paint draws without them, so a cross that should stay has to be requested again
    // after each painting.
    pendingCrosses_.clear();
}

void TKYRDispInfo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p);
}
