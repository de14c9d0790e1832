/*
 * Builds the etching and deposition gas lists and, when the option asks for it, the multi-gas
 * state on top of them, and winds the multi-gas part down at the end. The constructor publishes
 * the service through a global pointer, but the lists exist only after Start. The line records
 * point into those lists, so the lists are loaded before the gases are assigned to lines.
 */
#include "foundation/config/InstalledOptions.h"
#include "transfer/gas/GasService.h"

#include <QLoggingCategory>

#include "foundation/config/Option.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/MGSCtrl.h"
#include "transfer/TransferPaths.h"

Q_DECLARE_LOGGING_CATEGORY(lcGasData)

TGasService* GasService = nullptr;

TMGSCtrl* CurrentMGSCtrl()
{
    return GasService ? GasService->MGSCtrl.get() : nullptr;
}

bool TransferOption(const QString& name)
{
    // Once KyrOption exists it alone decides; the file is not consulted as a second source.
    if (KyrOption)
        return KyrOption->IsOption(name);
    const QString home = TransferHomePath();
    return !home.isEmpty() && TOption(home).IsOption(name);
}

TGasService::TGasService(QObject* owner)
    : owner_(owner)
{
    GasService = this;
}

TGasService::~TGasService()
{
    // A service created later may already have taken the pointer, so only its own registration is
    // cleared.
    if (GasService == this)
        GasService = nullptr;
}

void TGasService::Start()
{
    EtchGasGun = std::make_unique<TGasGunCtrl>(owner_);
    EtchGasGun->SetEtch(true);
    EtchGasGun->LoadAll();
    DepoGasGun = std::make_unique<TGasGunCtrl>(owner_);
    DepoGasGun->SetEtch(false);
    DepoGasGun->LoadAll();
    // Counted once, before anything is added: 0 gets all four materials, 2 gets just the EB pair,
    // and another count is left as loaded.
    const int materials = static_cast<int>(DepoGasGun->MaterialRates.size());
    if (materials == 0) {
        DepoGasGun->AddMaterial(QStringLiteral("Thickness"), 1);
        DepoGasGun->AddMaterial(QStringLiteral("Sheet R"), 1);
    }
    if (materials == 0 || materials == 2) {
        DepoGasGun->AddMaterial(QStringLiteral("EB Thickness"), 1);
        DepoGasGun->AddMaterial(QStringLiteral("EB Sheet R"), 1);
    }
    if (TransferOption(QStringLiteral("MGS")) || TransferOption(QStringLiteral("MGS2"))) {
        MGSCtrl = std::make_unique<TMGSCtrl>(Mainte);
        AssignLineGases();
        MGSCtrl->LoadDegasParams();
    }
}

void TGasService::Stop()
{
    if (!MGSCtrl)
        return;
    // The counters go to the file first: closing the lines paces its commands
    // and may fail, and the counts of this run must not wait on it.
    if (!MGSCtrl->SaveCounters()) {
        qCWarning(lcGasData).noquote() << "multi-gas valve counters not saved to" << TMGSCtrl::FilePath();
        MessageDlg(QStringLiteral("%1: the valve counters could not be written.").arg(TMGSCtrl::FilePath()),
            TMsgDlgType::mtError, mbOK);
    }
    try {
        MGSCtrl->CloseAllLines();
    } catch (const Exception& e) {
        qCWarning(lcGasData) << "multi-gas lines not closed at the end:" << e.Message();
    }
}

void TGasService::AssignLineGases()
{
    if (!MGSCtrl)
        return;
    // Old records go first, so a line whose gas has moved keeps no stale pointer. Where two gases
    // name one line, the later wins: deposition replaces etching.
    MGSCtrl->ClearLineGases();
    for (TGasGunCtrl* list : { EtchGasGun.get(), DepoGasGun.get() }) {
        if (!list)
            continue;
        for (int i = 0; i < list->Count(); ++i) {
            TGasGunData* gas = list->GetGas(i);
            if (gas->MGSLine >= 1 && gas->MGSLine <= 6)
                MGSCtrl->AssignLineGas(gas->MGSLine, gas, list);
        }
    }
}
