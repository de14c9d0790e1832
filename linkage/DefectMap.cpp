/*
 * Draws a wafer with its defects as dots and lets the user pick one by clicking. LoadDefects
 * copies ids and positions out of a table, and painting and hit testing then work on that copy
 * alone. Both go through WaferToPixel, so a click finds a defect where it was drawn at any zoom.
 * The selection is kept as a defect id, not an index, and ViewWidth holds the millimetres shown
 * across the shorter side of the widget.
 */
#include "linkage/DefectMap.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

#include "platform/db/Table.h"

TDefectMap::TDefectMap(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DefectMap"));
}

void TDefectMap::LoadDefects(Table& table)
{
    // Cleared before the check, so an inactive table leaves the list empty.
    Defects.clear();
    if (!table.Active())
        return;
    // The walk below moves the table's cursor, so its place is kept and restored afterwards.
    const int64_t mark = table.Bookmark();
    // A negative count would turn into a huge size in the cast.
    Defects.reserve(static_cast<size_t>(std::max(table.RecordCount(), 0)));
    TField& id = table.FieldByName(QStringLiteral("ID"));
    TField& px = table.FieldByName(QStringLiteral("PosiX"));
    TField& py = table.FieldByName(QStringLiteral("PosiY"));
    for (table.First(); !table.Eof(); table.Next())
        Defects.push_back({ id.AsInteger(), px.AsFloat(), py.AsFloat() });
    (void)table.GotoBookmark(mark);
    update();
}

void TDefectMap::SelectDefect(int id)
{
    SelectedDefectId = id;
    // A negative id clears the selection without calling the owner.
    if (id >= 0 && OnSelect)
        OnSelect();
    update();
}

int TDefectMap::IndexOfDefect(int id) const
{
    if (id < 0)
        return -1;
    // With duplicate ids the first one in the list is found.
    for (size_t i = 0; i < Defects.size(); ++i)
        if (Defects[i].id == id)
            return static_cast<int>(i);
    return -1;
}

bool TDefectMap::GetDefectPosition(int index, double& x, double& y) const
{
    // On a bad index x and y are left untouched.
    if (index < 0 || index >= static_cast<int>(Defects.size()))
        return false;
    x = Defects[static_cast<size_t>(index)].x;
    y = Defects[static_cast<size_t>(index)].y;
    return true;
}

// The map's centre is the wafer's centre; y grows upwards on the wafer.
void TDefectMap::PixelToWafer(int px, int py, double& wx, double& wy) const
{
    // At least 1, so a widget without area does not divide by zero. With ViewWidth 200 on a 400 by
    // 500 widget a pixel is 0.5 mm, and pixel (300, 150) gives (50, 50).
    const double side = std::max(1, std::min(width(), height()));
    const double mmPerPixel = ViewWidth / side;
    wx = (px - width() / 2.0) * mmPerPixel;
    wy = (height() / 2.0 - py) * mmPerPixel;
}

QPointF TDefectMap::WaferToPixel(double wx, double wy) const
{
    // Must use the same side as PixelToWafer, as the two are inverses.
    const double side = std::max(1, std::min(width(), height()));
    const double pixelsPerMm = side / ViewWidth;
    return { width() / 2.0 + wx * pixelsPerMm, height() / 2.0 - wy * pixelsPerMm };
}

void TDefectMap::ShowInformationMarkers()
{
    DefectInfoMarker = true;
    PopupInfoMarker = true;
    update();
}

void TDefectMap::ZoomIn(int amount)
{
    // The amount is in thousandths of a millimetre: 5000 narrows a 200 mm view to 195. The view
    // stays between 1 mm and the whole wafer, which also keeps the divisor in WaferToPixel above
    // zero.
    ViewWidth = std::clamp(ViewWidth - amount / 1000.0, 1.0, WaferDiameter);
    update();
}

void TDefectMap::ZoomOut(int amount)
{
    ViewWidth = std::clamp(ViewWidth + amount / 1000.0, 1.0, WaferDiameter);
    update();
}

void TDefectMap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QPointF c = WaferToPixel(0, 0);
    // The radius is measured as a distance in pixels, so the outline follows the zoom.
    const double r = WaferToPixel(WaferDiameter / 2.0, 0).x() - c.x();
    p.setPen(Qt::gray);
    p.drawEllipse(c, r, r);
    p.setPen(Qt::NoPen);
    for (const Defect& d : Defects) {
        const bool selected = d.id == SelectedDefectId;
        p.setBrush(selected ? QColor(Qt::red) : QColor(Qt::green));
        const double s = selected ? 4.0 : 2.0;
        p.drawEllipse(WaferToPixel(d.x, d.y), s, s);
    }
}

int TDefectMap::DefectAtPixel(int px, int py) const
{
    constexpr double kReach = 5.0;
    int best = -1;
    // Distances are compared squared, which saves the root: the reach of 5 pixels becomes 25.
    double bestDistance = kReach * kReach;
    for (const Defect& d : Defects) {
        const QPointF at = WaferToPixel(d.x, d.y);
        const double dx = at.x() - px;
        const double dy = at.y() - py;
        // Equality counts, so a defect exactly 5 pixels away is hit, and of two equally near the
        // later one wins, which is also painted on top.
        if (dx * dx + dy * dy <= bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = d.id;
        }
    }
    return best;
}

// A left click on a defect selects it before the owner hears of the click.
void TDefectMap::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        const int id = DefectAtPixel(at.x(), at.y());
        // A click on empty ground keeps the current selection.
        if (id >= 0)
            SelectDefect(id);
    }
    // Called for other buttons and for misses too.
    if (OnMouseDown)
        OnMouseDown(this, ToMouseButton(event->button()), event->modifiers(), at.x(), at.y());
    event->accept();
}
