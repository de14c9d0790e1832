/*
 * A refresh only marks the picture stale and asks for a repaint; the field is read and decoded
 * once, when painting or Picture() next needs it.
 */
#include "linkage/window/DBImage.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/db/Table.h"

TDBImage::TDBImage(QWidget* parent)
    : QWidget(parent)
{
}

TDBImage::~TDBImage()
{
    unbind();
}

void TDBImage::unbind()
{
    // Listener 0 counts as a real one, so -1 stands for none.
    if (table_ && listener_ >= 0)
        table_->RemoveChangeListener(listener_);
    listener_ = -1;
    table_ = nullptr;
}

void TDBImage::SetDataField(Table* table, const QString& fieldName, bool follow)
{
    // Must come before table_ changes, or the listener would stay on the old table.
    unbind();
    table_ = table;
    field_ = fieldName;
    if (table_ && follow)
        listener_ = table_->AddChangeListener([this](TableChange) { Refresh(); });
    Refresh();
}

void TDBImage::SetDataFieldName(const QString& fieldName)
{
    field_ = fieldName;
    Refresh();
}

void TDBImage::Refresh()
{
    stale_ = true;
    update();
}

void TDBImage::load()
{
    if (!stale_)
        return;
    // Cleared before reading, so bytes that fail to decode are not tried again at every paint.
    stale_ = false;
    QImage picture;
    if (table_ && table_->Active() && !table_->IsEmpty() && table_->FindField(field_))
        picture.loadFromData(table_->FieldByName(field_).AsBytes());
    picture_ = picture;
}

const QImage& TDBImage::Picture()
{
    load();
    return picture_;
}

void TDBImage::paintEvent(QPaintEvent*)
{
    load();
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!picture_.isNull())
        painter.drawImage(rect(), picture_);
}

void TDBImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
    QWidget::mouseReleaseEvent(event);
}
