/*
 * Turns the desktop's monitor list into window-to-monitor lookups and into the rectangles of the
 * strips, pictures and stage windows. Monitors() builds the list afresh on every call, from the
 * one replaceable provider or else from Qt, so no layout is cached here. The geometry functions
 * take the list as an argument instead, so several windows can be placed from one snapshot.
 * NarrowStripRoom decides whether the narrow layout applies, and the picture, main strip and stage
 * placements all ask it so that they agree.
 */
#include "screens/manager/Monitors.h"

#include <algorithm>
#include <limits>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "screens/manager/ScreenManager.h"

namespace
{
constexpr int kStripHeight = 1024;

// A function-local static is built on first use, so the provider can be read or set however early
// the first call comes.
std::function<QList<QRect>()>& provider()
{
    static std::function<QList<QRect>()> p;
    return p;
}

QList<QRect> qtMonitors()
{
    QList<QRect> rects;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        rects << primary->geometry();
    for (const QScreen* s : QGuiApplication::screens()) {
        if (s != primary)
            rects << s->geometry();
    }
    return rects;
}
} // namespace

QList<QRect> Monitors()
{
    QList<QRect> rects = provider() ? provider()() : qtMonitors();
    if (rects.isEmpty())
        rects << QRect(0, 0, 1280, 1024);
    return rects;
}

int MonitorCount()
{
    return static_cast<int>(Monitors().size());
}

int MonitorOfWindow(const QWidget* window)
{
    if (!window)
        return 0;
    const QRect r = window->geometry();
    const QList<QRect> monitors = Monitors();
    int best = 0;
    qint64 bestArea = 0;
    for (int i = 0; i < monitors.size(); ++i) {
        const QRect common = monitors[i].intersected(r);
        // Widened to 64 bits before multiplying. The strict comparison below lets the lower index
        // win a tie, so a window split evenly over monitors 0 and 1 belongs to 0.
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (bestArea > 0)
        return best;
    qint64 nearest = std::numeric_limits<qint64>::max();
    for (int i = 0; i < monitors.size(); ++i) {
        const QPoint d = monitors[i].center() - r.center();
        const qint64 dist = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
        if (dist < nearest) {
            nearest = dist;
            best = i;
        }
    }
    return best;
}

void SetMonitorProvider(std::function<QList<QRect>()> p)
{
    provider() = std::move(p);
}

int ScreenOfStripWindow(int strip, const QWidget* window)
{
    if (!ScreenManager)
        return 1;
    const TScreenCtrl* side = ScreenManager->RecordOf(0);
    if (strip == 0 && window && side && side->ImageForm == window)
        return 0;
    return ScreenManager->GetScreenCtrlOfForm(window)->ScreenNo;
}

std::optional<QRect> NarrowStripRoom(const QList<QRect>& monitors)
{
    constexpr int kOneStrip = 1280;
    constexpr int kTwoStrips = 2 * kOneStrip;
    // Both limits are excluded: 1280 and 2560 pixels use the ordinary layout, while 1920 leaves a
    // room from x = 256 that is 1408 wide.
    if (monitors.size() != 1 || monitors[0].width() <= kOneStrip || monitors[0].width() >= kTwoStrips)
        return std::nullopt;
    const QRect m = monitors[0];
    return QRect(m.left() + kStripWindowWidth, m.top(), m.width() - 2 * kStripWindowWidth, m.height());
}

int PictureWindowWidth(const QList<QRect>& monitors)
{
    constexpr int kDesignWidth = 1024;
    const std::optional<QRect> room = NarrowStripRoom(monitors);
    return room ? std::min(kDesignWidth, room->width() / 2) : kDesignWidth;
}

QRect MainStripGeometry(const QList<QRect>& monitors)
{
    const QRect last = monitors.isEmpty() ? QRect(0, 0, 1280, 1024) : monitors.last();
    // With two monitors and the last one starting at 1920 the strip stands at 2944; on a single
    // 1280-pixel monitor it fills 1024 to 1279.
    const int left = NarrowStripRoom(monitors) ? last.left() : last.left() + 1024;
    return QRect(left, 0, kStripWindowWidth, kStripHeight);
}

std::optional<QRect> SidePanelGeometry(const QList<QRect>& monitors)
{
    constexpr int kWideScreen = 1281;
    if (monitors.isEmpty())
        return std::nullopt;
    if (monitors.size() >= 2)
        return QRect(monitors.first().left(), 0, kStripWindowWidth, kStripHeight);
    if (monitors.first().width() < kWideScreen)
        return std::nullopt;
    return QRect(monitors.first().width() - kStripWindowWidth, 0, kStripWindowWidth, kStripHeight);
}

StageWindowPlaces StageWindowGeometry(const QList<QRect>& monitors, const QSize& controller, const QSize& search)
{
    const QRect last = monitors.isEmpty() ? QRect(0, 0, 1280, 1024) : monitors.last();
    const std::optional<QRect> room = NarrowStripRoom(monitors);
    const int pictureLeft = room ? room->left() : last.left();
    const int pictureRight = pictureLeft + PictureWindowWidth(monitors);
    const int bottom = last.top() + last.height() - 1;
    StageWindowPlaces p;
    p.controller = QRect(QPoint(pictureRight - controller.width() - 1, bottom - controller.height()), controller);
    p.search = QRect(QPoint(pictureLeft, bottom - search.height()), search);
    // On one 1920-pixel monitor the picture spans 256 to 959, so the two windows meet once their
    // widths add up to 704 or more.
    if (p.search.intersects(p.controller))
        p.search.moveBottom(p.controller.top() - 1);
    return p;
}
