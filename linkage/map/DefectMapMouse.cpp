// The defect map's mouse, its choice among several defects, the hover box's
// timer and the markers it places.

#include <QCursor>
#include <QEnterEvent>
#include <QListWidget>
#include <QMouseEvent>

#include "linkage/map/DefectListForm.h"
#include "linkage/map/DefectMap.h"
#include "linkage/map/MapMarkers.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"

void TDefectMap::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    MouseDown(ToMouseButton(event->button()), event->modifiers(), at.x(), at.y());
    event->accept();
}

// With the pop-up on, a left click selects the defect under it (or asks
// which, when several lie there) before the owner hears of the click; the
// pop-up then shows the ID for two seconds without holding the click up.
void TDefectMap::MouseDown(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (button == TMouseButton::mbLeft) {
        DefectInfo->Hide();
        if (PopInfo->Enabled) {
            DieMarker->update();
            double wx = 0.0;
            double wy = 0.0;
            PixelToWafer(x, y, wx, wy);
            const TDefectLines& near = defects().ListNear(wx, wy, grid().ScaleX, grid().ScaleY);
            if (near.Count() < 2) {
                SetSelectedID(FindDefectAt(x, y));
                SelectDefectRecord(IndexOfDefectID(SelectedID));
                if (OnMouseDown)
                    OnMouseDown(this, button, shift, x, y);
                PopInfo->PopUp(x, y);
            } else {
                const TDefectLines choice = near;
                ChooseDefect(x, y, choice);
            }
            update();
            return;
        }
    }
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

int TDefectMap::ChooseDefect(int x, int y, const TDefectLines& list)
{
    SetSelectedID(-1);
    // Made at the first choice: a map that is never asked adds no window.
    if (!FormDefectList) {
        FormDefectList = new TFormDefectList(this);
        FormDefectList->setWindowFlag(Qt::Window);
    }
    // Centred on the click, then kept within the map's area on the screen.
    const QRect area(mapToGlobal(QPoint(0, 0)), size());
    const QPoint at = mapToGlobal(QPoint(x, y));
    const int w = FormDefectList->width();
    const int h = FormDefectList->height();
    int left = at.x() - w / 2;
    int top = at.y() - h / 2;
    if (left < area.left())
        left = area.left();
    if (top < area.top())
        top = area.top();
    if (left + w > area.left() + area.width())
        left = area.left() + area.width() - w;
    if (top + h > area.top() + area.height())
        top = area.top() + area.height() - h;
    FormDefectList->move(left, top);
    QListWidget* box = FormDefectList->ListBox1;
    box->clear();
    for (int k = 0; k < list.Count(); ++k) {
        auto* item = new QListWidgetItem(list.Strings.at(k), box);
        item->setData(Qt::UserRole, list.Objects[static_cast<size_t>(k)]);
    }
    const int result = FormDefectList->ShowModal();
    if (result != mrOk)
        return result;
    QListWidgetItem* chosen = nullptr;
    for (int row = 0; row < box->count() && !chosen; ++row)
        if (box->item(row)->isSelected())
            chosen = box->item(row);
    if (!chosen)
        return result;
    const int id = chosen->data(Qt::UserRole).toInt();
    SetSelectedID(id);
    SelectDefectRecord(IndexOfDefectID(id));
    if (OnMouseDown)
        OnMouseDown(this, TMouseButton::mbLeft, Qt::NoModifier, x, y);
    PopInfo->PopUp(x, y);
    return result;
}

void TDefectMap::enterEvent(QEnterEvent* event)
{
    HoverTimer->setInterval(100);
    HoverTimer->setEnabled(true);
    VclControl<QWidget>::enterEvent(event);
}

void TDefectMap::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (OnMouseMove)
        OnMouseMove(this, event->modifiers(), at.x(), at.y());
    VclControl<QWidget>::mouseMoveEvent(event);
}

void TDefectMap::leaveEvent(QEvent* event)
{
    HoverTimer->setEnabled(false);
    VclControl<QWidget>::leaveEvent(event);
}

// The timer runs from creation, before the mouse has ever entered: a cursor
// beside the map must not describe a defect drawn off its edge.
void TDefectMap::HoverTimerTimer()
{
    const QPoint at = mapFromGlobal(QCursor::pos());
    if (!rect().contains(at)) {
        DefectInfo->Hide();
        return;
    }
    DefectInfo->ShowAt(at.x(), at.y());
}

// --- Markers ---

void TDefectMap::ShowCrossAt(double wx, double wy)
{
    int px = 0;
    int py = 0;
    grid().WaferToPixel(wx, wy, px, py);
    CrossMarker->CentreAt(px, py);
}

void TDefectMap::ShowDieMarkerAt(double wx, double wy)
{
    int px = 0;
    int py = 0;
    grid().WaferToPixel(wx, wy, px, py);
    DieMarker->ShowAtPixel(px, py);
}

void TDefectMap::HideDieMarker() { DieMarker->Hide(); }

bool TDefectMap::GetDieMarkerPosition(double& wx, double& wy) const { return DieMarker->GetDiePosition(wx, wy); }

int TDefectMap::GetDieMarkerLeft() const { return DieMarker->x(); }
int TDefectMap::GetDieMarkerTop() const { return DieMarker->y(); }
int TDefectMap::GetDieMarkerWidth() const { return DieMarker->width(); }
int TDefectMap::GetDieMarkerHeight() const { return DieMarker->height(); }

TAlignDieMarker* TDefectMap::alignDie(int k) const
{
    return k >= 0 && k < static_cast<int>(AlignDieMarkers.size()) ? AlignDieMarkers[static_cast<size_t>(k)] : nullptr;
}

void TDefectMap::MoveAlignDieTo(int k, double wx, double wy)
{
    if (TAlignDieMarker* m = alignDie(k)) {
        int px = 0;
        int py = 0;
        grid().WaferToPixel(wx, wy, px, py);
        m->ShowAtPixel(px, py);
    }
}

bool TDefectMap::SetAlignDiePosition(int k, double wx, double wy)
{
    TAlignDieMarker* m = alignDie(k);
    return m && m->ShowAtWafer(wx, wy);
}

bool TDefectMap::GetAlignDiePosition(int k, double& wx, double& wy) const
{
    if (TAlignDieMarker* m = alignDie(k))
        return m->GetDiePosition(wx, wy);
    wx = 0.0;
    wy = 0.0;
    return false;
}

void TDefectMap::SetAlignDieColor(int k, TColor color)
{
    if (TAlignDieMarker* m = alignDie(k))
        m->SetColor(color);
}

void TDefectMap::ClearAlignDies()
{
    for (TAlignDieMarker* m : AlignDieMarkers)
        m->Hide();
}

// Four dies spread over the wafer: the one under the centre, the first of two
// enabled neighbours from the left along the centre row, the first enabled one
// from the top down the centre column and from the right along the centre row.
bool TDefectMap::PlaceDefaultAlignDies()
{
    ClearAlignDies();
    const int cx = width() / 2;
    const int cy = height() / 2;
    TRect rect;
    if (FindDieAtPixel(cx, cy, rect) < 0)
        return false;
    const auto centreOf = [](const TRect& r) { return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); };
    QPoint at = centreOf(rect);
    AlignDieMarkers[0]->ShowAtPixel(at.x(), at.y());

    double wx = 0.0, wy = 0.0;
    PixelToWafer(0, cy, wx, wy);
    const double px = grid().DiePitchX;
    const double py = grid().DiePitchY;
    for (;;) {
        const int index = FindDieAt(wx, wy, rect);
        if (index < 0)
            return false;
        if (!GetDieEnable(index)) {
            wx += px;
            continue;
        }
        TRect next;
        const int right = FindDieAt(wx + px, wy, next);
        if (right >= 0 && GetDieEnable(right)) {
            rect = next;
            break;
        }
        wx += 2 * px;
    }
    at = centreOf(rect);
    AlignDieMarkers[1]->ShowAtPixel(at.x(), at.y());

    // From a point, step by (dx, dy) until an enabled die; false where no die is.
    const auto firstEnabled = [&](double x, double y, double dx, double dy) {
        for (;;) {
            const int index = FindDieAt(x, y, rect);
            if (index < 0)
                return false;
            if (GetDieEnable(index))
                return true;
            x += dx;
            y += dy;
        }
    };
    PixelToWafer(cx, 0, wx, wy);
    if (!firstEnabled(wx, wy, 0.0, -py))
        return false;
    at = centreOf(rect);
    AlignDieMarkers[2]->ShowAtPixel(at.x(), at.y());

    PixelToWafer(width(), cy, wx, wy);
    if (!firstEnabled(wx, wy, -px, 0.0))
        return false;
    at = centreOf(rect);
    AlignDieMarkers[3]->ShowAtPixel(at.x(), at.y());
    return true;
}
