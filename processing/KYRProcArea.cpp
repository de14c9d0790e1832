#include "processing/KYRProcArea.h"

#include <QPainter>

TKYRProcArea::TKYRProcArea(QWidget* owner)
    : QWidget(owner)
{
    setObjectName(QStringLiteral("ProcArea"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TKYRProcArea::repaintMarker()
{
    if (!showCursor_)
        return;
    ++RepaintRequests;
    update();
}

void TKYRProcArea::SetCursorX(int x)
{
    cursor_.setX(x);
    repaintMarker();
}

void TKYRProcArea::SetCursorY(int y)
{
    cursor_.setY(y);
    repaintMarker();
}

void TKYRProcArea::SetShowCursor(bool on)
{
    showCursor_ = on;
    ++RepaintRequests;
    update();
}

void TKYRProcArea::Paint(QPainter& p)
{
    if (!showCursor_ || cursor_.x() < 0 || cursor_.y() < 0)
        return;
    constexpr int kArm = 8;
    p.setPen(QPen(QColor(255, 255, 0), 1));
    p.drawLine(cursor_.x() - kArm, cursor_.y(), cursor_.x() + kArm, cursor_.y());
    p.drawLine(cursor_.x(), cursor_.y() - kArm, cursor_.x(), cursor_.y() + kArm);
}

void TKYRProcArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p);
}
