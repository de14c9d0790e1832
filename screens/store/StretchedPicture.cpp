/*
 * Paints a picture from a pixmap cached at the label's size. SetPicture drops the cache and marks
 * it stale; paintEvent rebuilds it then, or when the size in device pixels has changed.
 */
#include "screens/store/StretchedPicture.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

TStretchedPicture::TStretchedPicture(QWidget* parent)
    : QLabel(parent)
{
}

void TStretchedPicture::SetPicture(const QImage& picture)
{
    picture_ = picture;
    scaled_ = QPixmap();
    stale_ = !picture_.isNull();
    update();
}

void TStretchedPicture::paintEvent(QPaintEvent* event)
{
    // Background and frame as the label draws them (it holds no contents).
    QLabel::paintEvent(event);
    if (picture_.isNull())
        return;
    const QRect area = contentsRect();
    // At a ratio of 2, a 100 by 50 area needs 200 by 100 pixels; setting the same ratio on the
    // pixmap makes it draw at 100 by 50.
    const QSize size = area.size() * devicePixelRatio();
    if (size.isEmpty())
        return;
    if (stale_ || scaled_.size() != size) {
        // The same smooth stretch a label with scaled contents makes.
        scaled_ = QPixmap::fromImage(picture_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        scaled_.setDevicePixelRatio(devicePixelRatio());
        stale_ = false;
    }
    QPainter painter(this);
    QPixmap shown = scaled_;
    if (!isEnabled()) {
        QStyleOption option;
        option.initFrom(this);
        shown = style()->generatedIconPixmap(QIcon::Disabled, shown, &option);
    }
    style()->drawItemPixmap(&painter, area, Qt::AlignCenter, shown);
}
