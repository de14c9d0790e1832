/*
 * Helpers that create, name and place controls for the processing editors, and look up or select
 * what those controls show.
 */
#include "processing/EditorControls.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "foundation/controls/NumEdit.h"
#include "foundation/windows/GasGuns.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"

TLabel* PlaceCaption(QWidget* parent, const QString& text, int x, int y)
{
    auto* l = new TLabel(text, parent);
    l->move(x, y);
    return l;
}

TNumEdit* PlaceNumEdit(QWidget* parent, const QString& name, double min, double max, bool rangeCheck,
    const QString& format, const QRect& geometry, TNotifyEvent onExit)
{
    auto* e = NamedControl(new TNumEdit(parent), name);
    e->setGeometry(geometry);
    e->setMinValue(min);
    e->setMaxValue(max);
    e->setRangeCheck(rangeCheck);
    e->setNumFormat(format);
    e->OnExit = std::move(onExit);
    return e;
}

void SelectItemText(TComboBox* box, const QString& text)
{
    // indexOf gives -1 for a text that is not in the list, and that index clears the selection.
    box->setItemIndex(box->Items().indexOf(text));
}

QStringList DepoSettingNames(const QString& gas)
{
    const TGasGunCtrl* depo = gasguns::Depo();
    if (!depo)
        return {};
    // An unknown gas gives a negative index, which is kept away from GetGas.
    const int i = depo->IndexOfGas(gas);
    TGasGunData* g = i >= 0 ? depo->GetGas(i) : nullptr;
    return g ? g->GetSettingNames() : QStringList();
}

// Modifiers are not looked at, so Shift+Enter also moves forward. The Tab event can live on the
// stack because sendEvent delivers it before returning; postEvent would need one on the heap.
bool EnterMovesFocus(QWidget* window, const QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // The window moves on as it does for Tab.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &tab);
    return true;
}
