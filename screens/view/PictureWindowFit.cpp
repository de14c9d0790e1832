/*
 * Scales a picture window's child widgets by one factor, working from a design geometry remembered
 * on each widget, then tells the scan controls and their covering layers which picture size they
 * stand for. Since each call starts from the remembered design and not from the current size,
 * repeated calls add up no rounding.
 */
#include "screens/view/PictureWindowFit.h"

#include <cmath>

#include <QRect>
#include <QVariant>
#include <QWidget>

#include "platform/axscan/AxScanForm.h"
#include "platform/vcl/PictureScale.h"

namespace picturefit
{

namespace
{
constexpr const char* kDesignProperty = "kyrDesignGeometry";

QRect designOf(QWidget* w)
{
    // The first call stores the geometry the widget has then, so the window must still be laid out
    // at its design size at that time.
    const QVariant v = w->property(kDesignProperty);
    if (v.isValid())
        return v.toRect();
    w->setProperty(kDesignProperty, w->geometry());
    return w->geometry();
}

int scaled(int v, double k)
{
    return static_cast<int>(std::lround(v * k));
}

// A rectangle scaled by its edges, so that neighbours stay neighbours.
QRect scaledRect(const QRect& r, double k)
{
    // At width 768 the factor is 0.75: neighbours at 0 to 2 and 2 to 4 become 0 to 2 and 2 to 3,
    // still touching.
    const int left = scaled(r.left(), k);
    const int top = scaled(r.top(), k);
    return QRect(left, top, scaled(r.left() + r.width(), k) - left, scaled(r.top() + r.height(), k) - top);
}
} // namespace

void ScaleTo(QWidget* window, int width)
{
    if (!window || width <= 0)
        return;
    const double k = static_cast<double>(width) / kDesignWidth;
    const bool design = width == kDesignWidth;
    // Parents before children: findChildren lists them in that order.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow())
            continue;
        w->setGeometry(design ? designOf(w) : scaledRect(designOf(w), k));
    }
    for (TAxScanForm* scan : window->findChildren<TAxScanForm*>()) {
        const QRect scanDesign = designOf(scan);
        SetShownPictureSize(scan, design ? QSize() : scanDesign.size());
        for (QWidget* layer : scan->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (layer->isWindow() || designOf(layer) != QRect(QPoint(0, 0), scanDesign.size()))
                continue;
            SetShownPictureSize(layer, design ? QSize() : scanDesign.size());
        }
    }
}

} // namespace picturefit
