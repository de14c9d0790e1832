// The gas the processing uses: the selector over the maintenance window's
// two gas lists and the choice of the current gas from the nozzle that is
// down.
#include <QAction>
#include <QLoggingCategory>
#include <QMenu>
#include <QShowEvent>

#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/GasGuns.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "screens/manager/ScreenManager.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/MGSCtrl.h"

Q_LOGGING_CATEGORY(lcProcessGas, "kyr.process.gas")

namespace
{
constexpr int kMgsPort = 3;
constexpr int kMgs2Port = 4;
constexpr uint8_t kWGasLine = 6;

TGasGunData* firstDownGas(const TGasGunCtrl* list)
{
    if (!list)
        return nullptr;
    for (int i = 0; i < list->Count(); ++i) {
        if (TGasGunData* gas = list->GetGas(i); gas && gas->IsGunDown())
            return gas;
    }
    return nullptr;
}

bool holds(const TGasGunCtrl* list, const TGasGunData* gas)
{
    if (!list || !gas)
        return false;
    for (int i = 0; i < list->Count(); ++i) {
        if (list->GetGas(i) == gas)
            return true;
    }
    return false;
}

TMGSCtrl* mgs()
{
    return gasguns::MGSControl();
}
} // namespace

TGasGunCtrl* TFactoryForm::gasListA()
{
    return gasguns::Etch();
}

TGasGunCtrl* TFactoryForm::gasListB()
{
    return gasguns::Depo();
}

void TFactoryForm::RefreshGasSelection()
{
    TGasGunCtrl* a = gasListA();
    TGasGunCtrl* b = gasListB();
    // The current gas must still be one of the lists' (a list may have been
    // rebuilt since).
    if (!holds(a, CurrentGas) && !holds(b, CurrentGas))
        CurrentGas = nullptr;
    QStringList names;
    if (a)
        names << a->GetGasNames();
    if (b)
        names << b->GetGasNames();
    CbBox_GasSelect->setItems(names);

    TGasGunData* down = firstDownGas(a);
    if (!down)
        down = firstDownGas(b);
    if (down && down == CurrentGas) {
        selectGasName();
        return;
    }
    if (down) {
        // On the multi-gas system the nozzle carries the gas of the active
        // line. A nozzle of its own (a manual gas, ports 1 and 2) and a
        // four-channel system's (port 5) carry the gas that is down: taking
        // the multi-gas control's gas for them, as the first design did,
        // would open another gas than the one at the sample.
        TGasGunData* chosen = down;
        if (TMGSCtrl* m = mgs()) {
            const uint8_t line = m->GetActiveLine();
            const bool lineGas = (down->GunPort == kMgsPort && line != 0 && line != kWGasLine)
                || down->GunPort == kMgs2Port;
            if (TGasGunData* gas = lineGas ? m->GetLineGas(line) : nullptr)
                chosen = gas;
        }
        CurrentGas = chosen;
    }
    if (!CurrentGas) {
        if (a && a->Count() > 0)
            CurrentGas = a->GetGas(0);
        else if (b && b->Count() > 0)
            CurrentGas = b->GetGas(0);
    }
    selectGasName();
}

void TFactoryForm::SetCurrentGas(TGasGunData* gas)
{
    CurrentGas = gas;
    selectGasName();
}

void TFactoryForm::selectGasName()
{
    if (!CurrentGas) {
        CbBox_GasSelect->setItemIndex(-1);
        return;
    }
    const int index = CbBox_GasSelect->Items().indexOf(CurrentGas->GasName);
    CbBox_GasSelect->setItemIndex(index);
    if (index < 0) {
        qCInfo(lcProcessGas) << "the gas" << CurrentGas->GasName << "is no longer offered";
        CurrentGas = nullptr;
    }
}

void TFactoryForm::RefreshGasSelectionIfStale()
{
    if (!CurrentGas || (!holds(gasListA(), CurrentGas) && !holds(gasListB(), CurrentGas)))
        RefreshGasSelection();
}

void TFactoryForm::CbBox_GasSelectChange(QObject*)
{
    const int index = CbBox_GasSelect->ItemIndex();
    if (index < 0)
        return;
    TGasGunCtrl* a = gasListA();
    TGasGunCtrl* list = a && index < a->Count() ? a : gasListB();
    if (TGasGunData* gas = list ? list->SelectGas(CbBox_GasSelect->Text()) : nullptr)
        CurrentGas = gas;
}

void TFactoryForm::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    FormShow();
}

void TFactoryForm::SPB_GGDownClick(QObject*)
{
    if (!SPB_GGDown->Down())
        return;
    // The nozzle would meet the SEM's pole piece at its high-resolution position.
    if (ScreenManager && ScreenManager->HRModeState) {
        MessageDlgPos(QStringLiteral("Cannot move Gas Injector downward while SEM HR MODE."), TMsgDlgType::mtWarning,
            mbOK, 0, 400, 400);
        SPB_GGUp->setDown(true);
        return;
    }
    TGasGunData* gas = ProcessViewCurrentGas();
    if (!gas)
        return;
    // Told, but the nozzle still goes down: the heater may only be late.
    CheckGasTemperature();
    // A gas of the multi-gas nozzle flows on the line the system has active.
    if (TMGSCtrl* m = mgs(); m && gas->GunPort == kMgsPort && gas->MGSLine != kWGasLine) {
        const uint8_t line = m->GetActiveLine();
        if (line != 0 && line != gas->MGSLine) {
            if (TGasGunData* lineGas = m->GetLineGas(line)) {
                qCInfo(lcProcessGas) << "the active line" << line << "carries" << lineGas->GasName;
                CurrentGas = lineGas;
                gas = lineGas;
                selectGasName();
            }
        }
    }
    gas->SetGunDown(true);
    GasGunMonitorTag = 1;
    FGasGunPhase = 0;
}

void TFactoryForm::SPB_GGUpClick(QObject*)
{
    if (!SPB_GGUp->Down())
        return;
    if (TGasGunData* gas = ProcessViewCurrentGas()) {
        gas->SetGunDown(false);
        GasGunMonitorTag = 2;
        FGasGunPhase = 0;
    }
}

void TFactoryForm::createDegasMenu()
{
    PopupMenu_Degas = new QMenu(this);
    PopupMenu_Degas->setObjectName(QStringLiteral("PopupMenu_Degas"));
    Menu_Degas = PopupMenu_Degas->addAction(QStringLiteral("Degas"));
    Menu_Degas->setObjectName(QStringLiteral("Menu_Degas"));
    connect(Menu_Degas, &QAction::triggered, this, [this] { Menu_DegasClick(Menu_Degas); });
    connect(PopupMenu_Degas, &QMenu::aboutToShow, this, [this] { PopupMenu_DegasPopup(PopupMenu_Degas); });
    Panel_GasGunBase->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Panel_GasGunBase, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { PopupMenu_Degas->popup(Panel_GasGunBase->mapToGlobal(at)); });
}

void TFactoryForm::PopupMenu_DegasPopup(QObject*)
{
    TGasGunData* gas = CurrentGas;
    Menu_Degas->setEnabled(gas && !gas->IsMGSPort());
    Menu_Degas->setText(gas ? gas->GasName + QStringLiteral(" Degas") : QStringLiteral("Degas"));
}

void TFactoryForm::Menu_DegasClick(QObject*)
{
    TGasGunData* gas = CurrentGas;
    if (!gas)
        return;
    if (MessageDlg(gas->GasName + QStringLiteral(" Gas Injector Degas O.K.?"), TMsgDlgType::mtConfirmation, mbOKCancel)
        != mrOk)
        return;
    gas->StartDegas();
}
