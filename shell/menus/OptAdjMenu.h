#pragma once
// The adjust menu both strips carry: its items as each strip opens it.

#include <functional>

#include <QString>

#include "foundation/windows/ShellTools.h"

class QAction;
class QObject;
class QMenu;
class QWidget;
class TScreenTools;

namespace optadj
{
inline constexpr const char* kPreset1 = "Menu_2Contrast_Preset1";
inline constexpr const char* kPreset2 = "Menu_2Contrast_Preset2";
// The maintenance window's image-adjust panel, which opens the menu too.
inline constexpr const char* kImageAdjustPanel = "PnlBaseImgAdjust";

// What changes each time the menu opens.
struct Items {
    QAction* ApInitialize = nullptr;
    QMenu* Contrast = nullptr;
    QAction* Off = nullptr;
    QAction* Preset1 = nullptr;
    QAction* Preset2 = nullptr;
    QAction* AfSetupSim = nullptr;
    QAction* AfSetupSem = nullptr;
};

// Makes an item of the menu with the strip's handler.
QAction* AddItem(QMenu* menu, const char* name, const char* caption, void (TScreenTools::*handler)(QObject*),
    TScreenTools* tools, bool visible = true);
// The gamma items tick as the instrument stands: on with no preset matching
// ticks "Preset 2".
void ShowGammaTicks(const Items& items);
// Each time the menu opens over Source: "Aperture Initialize" only over
// the maintenance window's image-adjust panel; the gamma ticks; an
// auto-focus setup whose window does not exist is hidden.
void Popup(const Items& items, const QWidget* Source);
// AttachPopup, the popup on other windows' widgets: foundation/windows/ShellTools.h.
} // namespace optadj
