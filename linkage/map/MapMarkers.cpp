/*
 * Places and paints the child widgets that lie over a defect map. A placing call asks the map
 * which die or defect is at a pixel, stores what is to be shown and sets the geometry; the paint
 * handlers later draw from that stored state. Die markers and the two text boxes compose their
 * picture in an image first, because the frame routine works on image pixels. Mouse presses that
 * reach a marker go on to the map, while the point marker and the text boxes let the mouse through
 * altogether.
 */
#include "linkage/map/MapMarkers.h"

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "linkage/map/DefectMap.h"
#include "linkage/map/MapRaster.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Font.h"

TMapMarker::TMapMarker(TDefectMap* map, int width, int height)
    : VclControl<QWidget>(map)
    , map_(map)
{
    resize(width, height);
    // Park uses the marker's own size, so it has to follow the resize: a 20 by 20 marker goes to
    // (-20, -20).
    Park();
}

void TMapMarker::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // The event counts from the marker's corner, so the marker's position is added: a press at (5,
    // 5) on a marker at (100, 60) reaches the map as (105, 65).
    map_->MouseDown(ToMouseButton(event->button()), event->modifiers(), at.x() + x(), at.y() + y());
    event->accept();
}

// --- Cross ---

TCrossMarker::TCrossMarker(TDefectMap* map)
    : TMapMarker(map, 20, 20)
{
    hide();
}

void TCrossMarker::CentreAt(int x, int y)
{
    move(x - width() / 2, y - height() / 2);
    show();
}

void TCrossMarker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QPen(ColorToQColor(clLime), 3, Qt::SolidLine));
    p.drawLine(0, 0, width() - 1, height() - 1);
    p.drawLine(width() - 1, 0, 0, height() - 1);
}

// --- Die markers ---

TDieMarker::TDieMarker(TDefectMap* map)
    : TMapMarker(map, 20, 20)
{
    hide();
}

void TDieMarker::ShowAtPixel(int x, int y)
{
    // Hiding first means that the early return below leaves no marker over the former die.
    Hide();
    TRect rect;
    const int index = map_->FindDieAtPixel(x, y, rect);
    if (index < 0 || !map_->GetDieEnable(index))
        return;
    setGeometry(rect.Left, rect.Top, std::abs(rect.Right - rect.Left), std::abs(rect.Bottom - rect.Top));
    show();
}

bool TDieMarker::ShowAtWafer(double wx, double wy)
{
    TRect rect;
    if (map_->FindDieAt(wx, wy, rect) < 0)
        return false;
    // The middle of the die's rectangle leads ShowAtPixel back to the same die. True says only
    // that a die contains the point: over a disabled die the marker stays hidden.
    ShowAtPixel((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2);
    return true;
}

void TDieMarker::Hide()
{
    hide();
    Park();
}

// The index is looked up afresh from the marker's centre, not stored. Visibility is asked relative
// to the map, so a shown marker keeps its die while the map itself is hidden.
int TDieMarker::GetDieIndex() const
{
    // A parked marker stands over no die, even where a zoomed grid reaches
    // beyond the map's edge.
    if (!isVisibleTo(map_))
        return -1;
    TRect rect;
    return map_->FindDieAtPixel(x() + width() / 2, y() + height() / 2, rect);
}

bool TDieMarker::GetDiePosition(double& wx, double& wy) const
{
    const int index = GetDieIndex();
    if (index < 0) {
        wx = 0.0;
        wy = 0.0;
        return false;
    }
    wx = map_->GetDieLeft(index);
    wy = map_->GetDieBottom(index);
    return true;
}

void TDieMarker::paintEvent(QPaintEvent*)
{
    QImage image(size(), QImage::Format_RGB32);
    image.fill(map_raster::ToRgb(fillColor()));
    map_raster::Frame3D(image, TRect { 0, 0, width(), height() }, map_raster::ToRgb(clWhite),
        map_raster::ToRgb(clBlack), 2);
    // Defects come last, over fill and frame; pos() tells the map which part of its picture this
    // image covers.
    if (showsDefects())
        map_->DrawDefects(image, pos());
    QPainter p(this);
    p.drawImage(0, 0, image);
}

TAlignDieMarker::TAlignDieMarker(TDefectMap* map)
    : TDieMarker(map)
{
}

// Painting fetches the colour through fillColor(), so a repaint is all a change needs.
void TAlignDieMarker::SetColor(TColor color)
{
    color_ = color;
    update();
}

TAlignPntMarker::TAlignPntMarker(TDefectMap* map)
    : TMapMarker(map, 5, 5)
{
    hide();
    // Clicks on a point marker are the map's own.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TAlignPntMarker::SetColor(TColor color)
{
    color_ = color;
    update();
}

void TAlignPntMarker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColorToQColor(color_));
}

// --- Click pop-up ---

TPopInfo::TPopInfo(TDefectMap* map)
    : TMapMarker(map, 80, 40)
{
    hide();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    HideTimer = new TTimer(this);
    HideTimer->setEnabled(false);
    HideTimer->setInterval(2000);
    HideTimer->OnTimer = [this] { HideTimerTimer(); };
}

void TPopInfo::PopUp(int x, int y)
{
    if (!Enabled)
        return;
    // The ID is copied, so a later change of selection does not alter a box already showing.
    ID = map_->SelectedID;
    int left = x;
    int top = y - height();
    if (left < 0)
        left = 0;
    if (top < 0)
        top = 0;
    // In a map 300 wide, a click at 260 would end the 80 wide box at 340, so it moves left to 220.
    if (left + width() > map_->width())
        left = map_->width() - width();
    if (top + height() > map_->height())
        top = map_->height() - height();
    move(left, top);
    show();
    raise();
    update();
    // A click during the two seconds starts them again.
    HideTimer->setEnabled(false);
    HideTimer->setEnabled(true);
}

void TPopInfo::HideTimerTimer()
{
    // Switching the timer off makes each PopUp end in a single hide.
    HideTimer->setEnabled(false);
    hide();
}

void TPopInfo::paintEvent(QPaintEvent*)
{
    if (ID < 0)
        return;
    QImage image(size(), QImage::Format_RGB32);
    image.fill(map_raster::ToRgb(clNavy));
    {
        // The inner block ends this painter before Frame3D writes to the image's pixels directly.
        QPainter p(&image);
        QFont font = p.font();
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        const QString text = Format(QStringLiteral("ID: %d"), { ID });
        const QFontMetrics fm(font);
        // drawText takes the baseline, hence the ascent added to the top of the centred line.
        p.drawText((width() - fm.horizontalAdvance(text)) / 2, (height() - fm.height()) / 2 + fm.ascent(), text);
    }
    map_raster::Frame3D(image, TRect { 0, 0, width(), height() }, map_raster::ToRgb(clWhite),
        map_raster::ToRgb(clGray), 4);
    QPainter p(this);
    p.drawImage(0, 0, image);
}

// --- Hover box ---

TDefectInfo::TDefectInfo(TDefectMap* map)
    : TMapMarker(map, 200, 30)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    SetFontSize(f, 10);
    setFont(f);
}

// Forgetting the last ID matters: otherwise ShowAt would take the same defect for one still on
// display and leave the box parked.
void TDefectInfo::Hide()
{
    Park();
    ID = -1;
    lastShownId_ = -1;
}

void TDefectInfo::ShowAt(int x, int y)
{
    const int found = Enabled ? map_->FindDefectAt(x, y) : -1;
    if (found < 0) {
        Hide();
        return;
    }
    ID = found;
    // The same defect again: the box stays as it is, unpainted.
    if (found == lastShownId_)
        return;
    // A map of 250 pixels or less in either direction gets the smaller font. It is set on the
    // widget too, so that painting uses the font the box is measured with.
    QFont f = font();
    SetFontSize(f, map_->width() < 251 || map_->height() < 251 ? 10 : 12);
    setFont(f);

    double wx = 0.0;
    double wy = 0.0;
    map_->PixelToWafer(x, y, wx, wy);
    const TDefectData& defects = map_->DefectData();
    const double tx = map_->WaferData().ScaleX;
    const double ty = map_->WaferData().ScaleY;
    const int index = defects.FindNear(wx, wy, tx, ty);
    const int count = defects.CountNear(wx, wy, tx, ty);
    const QString dash = QStringLiteral("-");
    const QString s = defects.IsSelected(index) ? map_->SelectedChar : dash;
    const QString v = defects.IsVisited(index) ? map_->VisitedChar : dash;
    const QString r = defects.IsReviewed(index) ? map_->ReviewedChar : dash;
    const double size = index >= 0 ? defects.GetSize(index) : 0.0;
    // The count includes the defect described, so one is taken off: ID 12 without marks, size 1.5
    // and count 3 give "12.(---): 1.500 (else: 2)".
    Text = count < 2 ? Format(QStringLiteral("%d.(%s%s%s): %5.3f"), { ID, s, v, r, size })
                     : Format(QStringLiteral("%d.(%s%s%s): %5.3f (else: %d)"), { ID, s, v, r, size, count - 1 });

    const QFontMetrics fm(f);
    // The 20 extra pixels leave 10 on each side, matching the offset at which the text is painted.
    const int w = fm.horizontalAdvance(Text) + 20;
    const int h = fm.height() + 20;
    int left = x + 4;
    int top = y - height() - 4;
    if (left < 0)
        left = 0;
    // Without room above, the box drops to the top edge and could cover the mouse, so near the
    // right edge it changes sides: at x 250 in a map 300 wide, a box of 120 starts at 126.
    if (top < 0) {
        if (left + w > map_->width())
            left = x - w - 4;
        top = 0;
    }
    if (left + w > map_->width())
        left = map_->width() - w;
    if (top + h > map_->height())
        top = map_->height() - h;
    setGeometry(left, top, w, h);
    show();
    raise();
    update();
    lastShownId_ = ID;
}

void TDefectInfo::paintEvent(QPaintEvent*)
{
    if (ID < 0)
        return;
    QImage image(size(), QImage::Format_RGB32);
    image.fill(map_raster::ToRgb(clNavy));
    {
        QPainter p(&image);
        p.setFont(font());
        p.setPen(Qt::white);
        const QFontMetrics fm(font());
        p.drawText(10, 10 + fm.ascent(), Text);
    }
    map_raster::Frame3D(image, TRect { 0, 0, width(), height() }, map_raster::ToRgb(clWhite),
        map_raster::ToRgb(clGray), 2);
    QPainter p(this);
    p.drawImage(0, 0, image);
}
