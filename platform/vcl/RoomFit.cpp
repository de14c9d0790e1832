#include "platform/vcl/RoomFit.h"

#include <algorithm>

#include <QEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace
{
constexpr const char* kDesignSize = "kyrRoomDesignSize";
constexpr const char* kRightFirst = "kyrRoomRightFirst";
const QString kScrollName = QStringLiteral("RoomScroll");
const QString kPageName = QStringLiteral("RoomPage");

// Keeps the scroll area filling its window as the window is resized.
class RoomScroll : public QScrollArea
{
public:
    explicit RoomScroll(QWidget* window)
        : QScrollArea(window)
    {
        setObjectName(kScrollName);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(false);
        window->installEventFilter(this);
        // Only the operator's own scrolling ends the side shown first.
        connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this] { scrolledByHand_ = true; });
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        if (!scrolledByHand_ && parentWidget()->property(kRightFirst).toBool())
            horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QScrollArea::eventFilter(watched, event);
    }

private:
    bool scrolledByHand_ = false;
};

RoomScroll* scrollOf(QWidget* window)
{
    return window->findChild<RoomScroll*>(kScrollName, Qt::FindDirectChildrenOnly);
}

// Moves the window's own controls onto the page, each where it stood and as
// shown or hidden as it was.
void adoptChildren(QWidget* window, QWidget* page, const QWidget* scroll)
{
    for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == scroll || w->isWindow())
            continue;
        const bool hidden = w->isHidden();
        const QRect at = w->geometry();
        w->setParent(page);
        w->setGeometry(at);
        w->setVisible(!hidden);
    }
}

void setWindowSize(QWidget* window, QSize size)
{
    const bool fixed = window->minimumSize() == window->maximumSize();
    if (fixed)
        window->setFixedSize(size);
    else
        window->resize(size);
}
} // namespace

QSize DesignSizeOf(const QWidget* window)
{
    const QVariant v = window ? window->property(kDesignSize) : QVariant();
    return v.isValid() ? v.toSize() : (window ? window->size() : QSize());
}

void ShowRightSideFirst(QWidget* window)
{
    if (!window)
        return;
    window->setProperty(kRightFirst, true);
    if (RoomScroll* scroll = scrollOf(window))
        scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
}

void FitWindowToRoom(QWidget* window, QSize room)
{
    if (!window || room.isEmpty())
        return;
    RoomScroll* scroll = scrollOf(window);
    const QSize design = DesignSizeOf(window);
    if (!scroll) {
        if (design.width() <= room.width() && design.height() <= room.height())
            return;
        window->setProperty(kDesignSize, design);
        scroll = new RoomScroll(window);
        auto* page = new QWidget;
        page->setObjectName(kPageName);
        adoptChildren(window, page, scroll);
        page->setFixedSize(design);
        scroll->setWidget(page);
        scroll->show();
    } else {
        adoptChildren(window, scroll->widget(), scroll);
    }
    // A cut width takes a scroll bar across the bottom: the window grows by
    // it where the room allows, so that a design that fits in height needs
    // no second bar.
    QSize size = design.boundedTo(room);
    const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    if (size.width() < design.width())
        size.setHeight(std::min(room.height(), design.height() + bar));
    if (size.height() < design.height())
        size.setWidth(std::min(room.width(), design.width() + bar));
    // Each bar shows only where its direction is cut: left to itself, the
    // scroll area keeps a bar it needed on the way to the final size.
    const bool cutWidth = size.width() < design.width();
    const bool cutHeight = size.height() < design.height();
    scroll->setHorizontalScrollBarPolicy(
        cutWidth || (cutHeight && size.width() < design.width() + bar) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(
        cutHeight || (cutWidth && size.height() < design.height() + bar) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setWindowSize(window, size);
    scroll->setGeometry(window->rect());
}
