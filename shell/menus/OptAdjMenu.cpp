/*
 * Builds the adjust menu's items and brings their ticks and visibility up to date as the menu
 * opens. AttachPopup turns a right click on a widget into a call of the strip's own step, which
 * hands its Items to Popup, and then shows the menu. The gamma state is read anew from the
 * instrument through KyrCom at each opening, so no copy of it is kept here.
 */
#include "foundation/link/InstrumentLink.h"
#include "shell/menus/OptAdjMenu.h"

#include <QAction>
#include <QLoggingCategory>
#include <QMenu>
#include <QWidget>

#include "foundation/link/KyrCom.h"
#include "platform/instrument/OleError.h"
#include "screens/autofocus/AutoFocusForm.h"
#include "screens/gamma/GammaCorrectDlg.h"
#include "foundation/windows/ScreenTools.h"

Q_LOGGING_CATEGORY(lcOptAdj, "kyr.shell.menus.optadj")

namespace optadj
{
QAction* AddItem(QMenu* menu, const char* name, const char* caption, void (TScreenTools::*handler)(QObject*),
    TScreenTools* tools, bool visible)
{
    auto* a = menu->addAction(QString::fromUtf8(caption));
    // Menu_2Contrast_PresetClick tells the two presets apart by this name, so their items must
    // carry kPreset1 and kPreset2.
    a->setObjectName(QLatin1String(name));
    a->setVisible(visible);
    // The item itself is the context: a menu drops every connection of an
    // item to itself when the item moves to another place in it.
    if (handler && tools)
        QObject::connect(a, &QAction::triggered, a, [a, handler, tools] { (tools->*handler)(a); });
    return a;
}

namespace
{
void tick(QAction* item, bool on)
{
    if (!item)
        return;
    item->setCheckable(true);
    item->setChecked(on);
}
} // namespace

void ShowGammaTicks(const Items& items)
{
    // With no link, or when the read throws, gamma counts as off: Off is ticked and both presets
    // are cleared.
    bool on = false;
    if (KyrCom) {
        try {
            on = KyrCom->GetGammaOn() != 0;
        } catch (const EOleError& e) {
            qCWarning(lcOptAdj) << "gamma state not read:" << e.message();
        }
    }
    tick(items.Contrast ? items.Contrast->menuAction() : nullptr, on);
    tick(items.Off, !on);
    if (!on) {
        tick(items.Preset1, false);
        tick(items.Preset2, false);
        return;
    }
    // Without GammaCorrectDlg this is false, so Preset 2 takes the tick.
    const bool first = GammaCorrectDlg && GammaCorrectDlg->MatchPreset() == 0;
    tick(items.Preset1, first);
    tick(items.Preset2, !first);
}

void Popup(const Items& items, const QWidget* Source)
{
    if (items.ApInitialize)
        items.ApInitialize->setVisible(Source && Source->objectName() == QLatin1String(kImageAdjustPanel));
    ShowGammaTicks(items);
    // The login layout offers the setups by the user's rights; a machine
    // without the auto-focus windows has nothing to set up.
    if (items.AfSetupSim && !AutoFocusSIM)
        items.AfSetupSim->setVisible(false);
    if (items.AfSetupSem && !AutoFocusSEM)
        items.AfSetupSem->setVisible(false);
}

void AttachPopup(QWidget* widget, QMenu* menu, std::function<void(QWidget*)> before)
{
    if (!widget || !menu)
        return;
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is the connection's context, so the connection ends with it. The before step runs
    // ahead of popup(), so the menu is laid out with its final set of visible items.
    QObject::connect(widget, &QWidget::customContextMenuRequested, menu,
        [widget, menu, before = std::move(before)](const QPoint& pos) {
            if (before)
                before(widget);
            menu->popup(widget->mapToGlobal(pos));
        });
}
} // namespace optadj
