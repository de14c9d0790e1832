// The measure area: its properties, the line frame, selection, rescaling and
// drawing. The mouse is in MeasureAreaMouse.cpp.

#include <algorithm>
#include <cmath>

#include <QPaintEvent>
#include <QPainter>
#include <QStaticText>

#include "measure/MeasureArea.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Font.h"

namespace measureareadraw
{

constexpr TColor kLineColor = clAqua;
constexpr TColor kMarkerColor = clBlue;
constexpr TColor kResultColor = clFuchsia;
constexpr double kMarkerLength = 80.0;
constexpr qsizetype kMaxKeptCrossLabels = 20000;

// Only the bold style uses the given width, and a value outside the listed styles is drawn bold
// too. The other styles stay one pixel wide. plsTransparent hides just the stroke: DrawLine fills
// the handles without this pen, so they stay visible.
QPen LinePen(TProcLineStyle style, int width)
{
    const QColor aqua = ColorToQColor(kLineColor);
    switch (style) {
    case TProcLineStyle::plsFineLine:
        return QPen(aqua, 1, Qt::SolidLine);
    case TProcLineStyle::plsDotLine:
        return QPen(aqua, 1, Qt::DotLine);
    case TProcLineStyle::plsDashLine:
        return QPen(aqua, 1, Qt::DashLine);
    case TProcLineStyle::plsTransparent:
        return QPen(aqua, 1, Qt::NoPen);
    case TProcLineStyle::plsBoldLine:
    default:
        return QPen(aqua, width, Qt::SolidLine);
    }
}

// Works on a copy, so the widget's own font is not changed.
QFont MarkFont(const QFont& base, int points)
{
    QFont f = base;
    f.setFamily(QStringLiteral("Arial"));
    SetFontSize(f, points);
    f.setBold(true);
    return f;
}

// Text with its top-left corner at p, as the platform's TextOut places it.
void TextAt(QPainter& painter, const QPoint& p, const QString& text)
{
    // The rectangle only anchors the text: with Qt::TextDontClip a text larger than 400 by 100 is
    // still drawn whole.
    painter.drawText(QRect(p, QSize(400, 100)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

} // namespace measureareadraw

TMeasureArea::TMeasureArea(QWidget* owner)
    : QWidget(owner)
    , LineCtrl(std::make_unique<TMLineCtrl>(this))
    , ProcedureCtrl(std::make_unique<TMProcedureCtrl>(this))
{
    setObjectName(QStringLiteral("MeasureArea"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt sends move events only while a button is held, and MouseMove could not
    // change the cursor as the pointer passes over a line.
    setMouseTracking(true);
}

TMeasureArea::~TMeasureArea()
{
    // The widget may be destroyed in the middle of a drag, while it still holds the mouse grab.
    EndConfinement();
}

void TMeasureArea::Repaint()
{
    // update() queues a paint event and Qt merges queued ones, so loops such as SelectAll can end
    // up here once per line without painting each time.
    update();
}

void TMeasureArea::SetDragColor(TColor value)
{
    if (value == dragColor_)
        return;
    dragColor_ = value;
    Repaint();
}

void TMeasureArea::SetDropColor(TColor value)
{
    if (value == dropColor_)
        return;
    dropColor_ = value;
    Repaint();
}

void TMeasureArea::SetPenWidth(int32_t value)
{
    if (value == penWidth_)
        return;
    penWidth_ = value;
    Repaint();
}

void TMeasureArea::SetLineStyle(TProcLineStyle value)
{
    if (value == lineStyle_)
        return;
    lineStyle_ = value;
    Repaint();
}

void TMeasureArea::SetShowNumber(bool value)
{
    if (value == showNumber_)
        return;
    showNumber_ = value;
    Repaint();
}

void TMeasureArea::SetShowDirection(bool value)
{
    if (value == showDirection_)
        return;
    showDirection_ = value;
    Repaint();
}

void TMeasureArea::SetShowCrossPoint(bool value)
{
    if (value == showCrossPoint_)
        return;
    showCrossPoint_ = value;
    Repaint();
}

// Lines are stored relative to the area's centre with Y up, widget pixels start at the top left
// with Y down. In an area of 640 by 480, the stored point (10, 20) lands on pixel (330, 220).
QPoint TMeasureArea::CentreToControl(const QPoint& p) const
{
    return { width() / 2 + p.x(), height() / 2 - p.y() };
}

// The exact inverse of CentreToControl, odd sizes included, because both halve the size with the
// same integer division: pixel (330, 220) in 640 by 480 gives (10, 20) again.
QPoint TMeasureArea::ControlToCentre(const QPoint& p) const
{
    return { p.x() - width() / 2, height() / 2 - p.y() };
}

QPoint TMeasureArea::StartOnArea(const TMLineData& line) const
{
    return CentreToControl(line.GetStartPoint());
}

QPoint TMeasureArea::EndOnArea(const TMLineData& line) const
{
    return CentreToControl(line.GetEndPoint());
}

// Stores the scale only: the lines keep their pixel sizes and no repaint is asked for. ChangeScale
// is the call that resizes the lines to match.
void TMeasureArea::SetScale(double value)
{
    if (value != scale_)
        scale_ = value;
}

// Resizes the lines about the area's centre, the origin of their frame, so that pixel length times
// scale stays the same up to rounding. Going from scale 2 to 4 gives r = 2, and a LengthX of 100
// becomes 50.
void TMeasureArea::ChangeScale(double value)
{
    // Written as !(value > 0) so that NaN is refused along with zero and negative values. The
    // current scale must be positive as well, since r divides by it.
    if (value == scale_ || !(value > 0) || !std::isfinite(value) || !(scale_ > 0))
        return;
    const double r = value / scale_;
    const int n = std::min(LineCtrl->Count(), kMaxDrawnMeasureLines);
    const auto scaled = [r](int32_t v) { return static_cast<int32_t>(Round(v / r)); };
    for (int i = 0; i < n; ++i) {
        TMLineData* line = LineCtrl->GetItem(i);
        line->SetStartX(scaled(line->StartX));
        line->SetStartY(scaled(line->StartY));
        line->SetLengthX(scaled(line->LengthX));
        line->SetLengthY(scaled(line->LengthY));
    }
    Repaint();
    scale_ = value;
}

// Adds to the selection: lines already selected stay so, and a caller that wants a single one also
// calls DeselectOthers. SelectedIndex names just the line selected last. An index without a line
// is ignored.
void TMeasureArea::SelectLine(int index)
{
    TMLineData* line = LineCtrl->GetItem(index);
    if (!line)
        return;
    line->Selected = true;
    SelectedIndex = index;
    Repaint();
}

// SelectedIndex falls back to -1 only if it named this line, and it does not move on to another
// line that is still selected.
void TMeasureArea::DeselectLine(int index)
{
    TMLineData* line = LineCtrl->GetItem(index);
    if (!line)
        return;
    line->Selected = false;
    if (SelectedIndex == index)
        SelectedIndex = -1;
    Repaint();
}

void TMeasureArea::DeselectOthers(int index)
{
    for (int i = 0; i < LineCtrl->Count(); ++i)
        if (i != index)
            DeselectLine(i);
}

void TMeasureArea::SelectAll()
{
    for (int i = 0; i < LineCtrl->Count(); ++i)
        SelectLine(i);
}

void TMeasureArea::DeselectAll()
{
    for (int i = 0; i < LineCtrl->Count(); ++i)
        DeselectLine(i);
}

void TMeasureArea::DeleteLine(int index)
{
    if (!EditEnabled || !LineCtrl->GetItem(index))
        return;
    LineCtrl->Delete(index);
    // Other indices stay as they are, and procedures keep their line slots.
    if (SelectedIndex == index)
        SelectedIndex = -1;
    Repaint();
}

void TMeasureArea::DeleteSelected()
{
    if (!EditEnabled)
        return;
    // Runs from the last index down, so a deletion cannot disturb the indices still to be visited.
    for (int i = LineCtrl->Count() - 1; i >= 0; --i)
        if (LineCtrl->GetItem(i)->Selected)
            DeleteLine(i);
    SelectedIndex = -1;
}

// Does not look at EditEnabled, unlike DeleteLine and DeleteSelected, so it also empties an area
// that is closed to editing.
void TMeasureArea::ClearLines()
{
    LineCtrl->Clear();
    Repaint();
    SelectedIndex = -1;
}

// Draws a line at rest. The one marked Dragging is left out because Paint draws it afterwards in
// the drag colour. The painter's state is saved and restored, so pens and fonts set here do not
// reach the next line.
void TMeasureArea::DrawLine(QPainter& painter, int index)
{
    using namespace measureareadraw;
    const TMLineData* line = LineCtrl->GetItem(index);
    if (!line || line->Dragging)
        return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(Qt::NoBrush);
    const QPen pen = LinePen(lineStyle_, penWidth_);
    painter.setPen(pen);
    const QPoint s = StartOnArea(*line);
    const QPoint e = EndOnArea(*line);
    painter.drawLine(s, e);

    const TColor markColor = line->Selected ? LineCtrl->SelectColor : kLineColor;
    const QColor handle = ColorToQColor(markColor);
    // Halving the difference rather than the sum keeps the middle handle between the two ends,
    // rounded towards the start: ends at x 10 and 21 give 15.
    const QPoint mid(s.x() + (e.x() - s.x()) / 2, s.y() + (e.y() - s.y()) / 2);
    for (const QPoint& p : { s, e, mid })
        painter.fillRect(QRect(p.x() - 1, p.y() - 1, 3, 3), handle);

    if (showNumber_) {
        painter.setFont(MarkFont(font(), 16));
        painter.setPen(handle);
        TextAt(painter, QPoint(s.x() - 20, s.y() - 20), QString::number(index + 1));
    }
    if (showDirection_)
        DrawDirection(painter, *line);
    if (line->ShowResult) {
        painter.setPen(QPen(ColorToQColor(kResultColor), 1, Qt::DashLine));
        painter.drawLine(CentreToControl(line->ResultPoint1), CentreToControl(line->ResultPoint2));
    }
    painter.restore();
}

// Draws a dotted marker of 80 pixels from the line's middle, at right angles to it and on the left
// as seen going from start to end. Swapping the two ends therefore flips it to the other side.
void TMeasureArea::DrawDirection(QPainter& painter, const TMLineData& line)
{
    using namespace measureareadraw;
    const QPoint m = CentreToControl(QPoint(line.StartX + line.LengthX / 2, line.StartY + line.LengthY / 2));
    double dx = 0;
    double dy = 0;
    // A horizontal line has no finite LengthX / LengthY, so its marker is set directly: up
    // (negative Y on screen) for a line running right, otherwise down.
    if (line.LengthY == 0) {
        dy = line.LengthX > 0 ? -kMarkerLength : kMarkerLength;
    } else {
        // On screen the line runs along (LengthX, -LengthY), and (dx, t * dx) is perpendicular to
        // that. For lengths 30 and 40, t is 0.75 and dx is 80 / 1.25 = 64, negated because the
        // line rises, so the marker ends 64 pixels left of and 48 above the middle.
        const double t = static_cast<double>(line.LengthX) / line.LengthY;
        dx = kMarkerLength / std::sqrt(t * t + 1);
        if (line.LengthY > 0)
            dx = -dx;
        dy = t * dx;
    }
    const TColor color = line.Selected ? LineCtrl->SelectColor : kMarkerColor;
    painter.setPen(QPen(ColorToQColor(color), 1, Qt::DotLine));
    painter.drawLine(m, m + QPoint(static_cast<int>(Round(dx)), static_cast<int>(Round(dy))));
}

void TMeasureArea::DrawLines(QPainter& painter)
{
    const int n = std::min(LineCtrl->Count(), kMaxDrawnMeasureLines);
    for (int i = 0; i < n; ++i)
        DrawLine(painter, i);
    if (showCrossPoint_)
        DrawCrossPoints(painter);
}

// Intersects each pair of lines once, with the lower index first. The lines count as endless, so a
// crossing may lie beyond the drawn ends of both. Each is written as a * x + b * y = c in widget
// pixels and the pair is solved by Cramer's rule.
std::vector<TMeasureCrossPoint> TMeasureArea::CrossPoints() const
{
    std::vector<TMeasureCrossPoint> points;
    const int n = LineCtrl->Count();
    if (n < 2)
        return points;
    struct Coeffs {
        double a, b, c;
    };
    std::vector<Coeffs> k(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const TMLineData& line = *LineCtrl->GetItem(i);
        const QPoint p1 = StartOnArea(line);
        const QPoint p2 = EndOnArea(line);
        const double a = static_cast<double>(p2.y()) - p1.y();
        const double b = -(static_cast<double>(p2.x()) - p1.x());
        k[static_cast<size_t>(i)] = { a, b, a * p1.x() + b * p1.y() };
    }
    // Crossings closer than two pixels to the border, or outside the area, are left out.
    const double right = width() - 2;
    const double bottom = height() - 2;
    // This is the largest possible number of pairs: 100 lines make 4950.
    points.reserve(static_cast<size_t>(n) * static_cast<size_t>(n - 1) / 2);
    for (int i = 0; i < n; ++i) {
        const Coeffs& u = k[static_cast<size_t>(i)];
        for (int j = i + 1; j < n; ++j) {
            const Coeffs& v = k[static_cast<size_t>(j)];
            const double det = u.a * v.b - v.a * u.b;
            // Parallel lines give zero here, and so does a line whose ends coincide, since its a
            // and b are both 0. The exact comparison works because the coefficients are whole
            // numbers.
            if (det == 0.0)
                continue;
            // Take a horizontal line with (a, b, c) = (0, -80, -4000) and a vertical one with (80,
            // 0, 3200). Then det is 6400, x is 256000 / 6400 = 40 and y is 320000 / 6400 = 50.
            const double x = (u.c * v.b - v.c * u.b) / det;
            const double y = (u.a * v.c - v.a * u.c) / det;
            if (x < 2 || x > right || y < 2 || y > bottom)
                continue;
            points.push_back({ x, y, i, j });
        }
    }
    return points;
}

void TMeasureArea::DrawCrossPoints(QPainter& painter)
{
    using namespace measureareadraw;
    const std::vector<TMeasureCrossPoint> points = CrossPoints();
    if (points.empty())
        return;
    // A hundred lines cross in thousands of places: the mark is drawn once
    // and stamped at each, the labels follow with one font and pen.
    QImage mark(9, 9, QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is drawn; an image should not be used
        // as a source while a painter is still active on it.
        QPainter m(&mark);
        m.setBrush(ColorToQColor(clBlue));
        m.setPen(QPen(ColorToQColor(clRed), 1));
        m.drawEllipse(QRect(0, 0, 8, 8));
    }
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const TMeasureCrossPoint& p : points)
        painter.drawImage(static_cast<int>(p.X) - 4, static_cast<int>(p.Y) - 4, mark);
    if (showNumber_) {
        painter.setFont(MarkFont(font(), 12));
        painter.setPen(ColorToQColor(clBlue));
        // Kept within bounds whatever the number of lines that passed.
        if (crossLabels_.size() > kMaxKeptCrossLabels)
            crossLabels_.clear();
        for (const TMeasureCrossPoint& p : points) {
            // Laid out once per pair and kept: the labels of a recipe stay the same between paints.
            const quint64 pair = (static_cast<quint64>(p.First) << 32) | static_cast<quint32>(p.Second);
            auto label = crossLabels_.find(pair);
            if (label == crossLabels_.end()) {
                QStaticText text(QStringLiteral("%1x%2").arg(p.First + 1).arg(p.Second + 1));
                text.setTextFormat(Qt::PlainText);
                text.setPerformanceHint(QStaticText::AggressiveCaching);
                label = crossLabels_.insert(pair, text);
            }
            painter.drawStaticText(static_cast<int>(p.X) + 8, static_cast<int>(p.Y) + 8, *label);
        }
    }
    painter.restore();
}

// Leaves its pen set on the painter; Paint saves the state before and restores it after.
void TMeasureArea::DrawDragSegment(QPainter& painter, const TMLineData& line)
{
    painter.setPen(QPen(ColorToQColor(dragColor_), penWidth_, Qt::SolidLine));
    painter.drawLine(StartOnArea(line), EndOnArea(line));
}

// Takes the painter from its caller, so the same drawing can go to another surface than the
// widget. The dragged segments come last and lie over the resting lines and the crossing marks.
void TMeasureArea::Paint(QPainter& painter)
{
    DrawLines(painter);
    if (!MouseIsDown)
        return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (NewLineMode) {
        if (const TMLineData* line = LineCtrl->GetItem(ActiveIndex))
            DrawDragSegment(painter, *line);
    } else {
        // Each selected line moves during a drag, not just the one under the pointer, so they all
        // get the drag colour.
        for (int i = 0; i < LineCtrl->Count(); ++i)
            if (LineCtrl->GetItem(i)->Selected)
                DrawDragSegment(painter, *LineCtrl->GetItem(i));
    }
    painter.restore();
}

void TMeasureArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter);
}
