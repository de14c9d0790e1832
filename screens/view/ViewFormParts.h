#pragma once
// What the two screens' image windows share: the zoom step, the click
// tolerance, the mouse actions of their menus, and how they make their named
// panels and menu entries.

#include <cstdint>

#include <QAction>
#include <QMenu>
#include <QString>
#include <QWidget>

#include "platform/vcl/ExtCtrls.h"

namespace viewparts
{

// Both image windows show a picture of this many pixels square.
inline constexpr int kImageSize = 1000;
inline constexpr int kCentre = kImageSize / 2;
inline constexpr double kZoomFactor = 2.0;
// A drag shorter than this in both directions is a click.
inline constexpr int kClickPixels = 6;

enum MouseActionKind : uint8_t {
    kMeasure = 0,
    kStageRotation = 1,
    kScanRotation = 2,
    kZoomIn = 3,
    kScanArea = 4,
    kSpot = 6,
};

inline TPanel* panel(QWidget* parent, const char* name)
{
    auto* p = new TPanel(parent);
    p->setObjectName(QLatin1String(name));
    return p;
}

inline QAction* action(QMenu* menu, const char* name, const char* caption, bool checkable = false)
{
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    a->setObjectName(QLatin1String(name));
    a->setCheckable(checkable);
    return a;
}

} // namespace viewparts
