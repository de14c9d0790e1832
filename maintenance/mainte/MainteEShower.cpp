// The maintenance window's charge neutraliser: the electron shower switched
// for an ion probe current, and its electron-gun filament, all through the
// neutraliser's set-point facade.
#include "columns/shower/KyrHard.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/vcl/StdCtrls.h"

void TMainteForm::createEShowerControls()
{
    CheckBoxFialmentOnOff = new TCheckBox(QStringLiteral("Filament On/Off"), this);
    CheckBoxFialmentOnOff->setObjectName(QStringLiteral("CheckBoxFialmentOnOff"));
    CheckBoxFialmentOnOff->setGeometry(8, 660, 140, 20);
    CheckBoxFialmentOnOff->OnClick = [this](QObject* s) { CheckBoxFialmentOnOffClick(s); };
}

void TMainteForm::EShowerOn(double probeCurrent)
{
    if (!KyrHard)
        return;
    KyrHard->SetShowerOn(true);
    // PENDING(TFormEShower): the lens, filament and emission values of its tables for probeCurrent (pA).
    (void)probeCurrent;
}

void TMainteForm::EShowerOff()
{
    if (KyrHard)
        KyrHard->SetShowerOn(false);
}

void TMainteForm::CheckBoxFialmentOnOffClick(QObject*)
{
    if (!KyrHard)
        return;
    // Ticked, the filament goes with the shower: switching the shower off
    // also sets it to 0.
    const bool on = CheckBoxFialmentOnOff->Checked();
    KyrHard->SetFilamentOnOff(on);
    KyrHard->SetEGunPower(on);
}
