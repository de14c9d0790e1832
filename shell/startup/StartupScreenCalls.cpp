// What other units read of the start-up screen and ask of it
// (foundation/windows/StartupScreen.h).
#include "foundation/windows/StartupScreen.h"

#include <QString>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrBtnRelease.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/strips/AppControls.h"

// Lets other units query and operate the start-up window without holding it. Each function looks
// at StartupForm at the moment of the call; without a window the queries return null, nullopt or
// false. Queries about running work read a button's position, while the switching functions set
// that position first and then run the button's own click handler, so a call from outside takes
// the same path as the operator's click.
QWidget* StartupScreenWindow()
{
    return StartupForm;
}

TActiveIonCtrlX* StartupIonColumn()
{
    return StartupForm ? StartupForm->ActiveIonCtrlX1 : nullptr;
}

void HostIonColumnOnStartup()
{
    TActiveIonCtrlX* ion = StartupIonColumn();
    if (!ion)
        return;
    ion->MoveToHost(StartupForm->Startupper, true);
    ion->SetView(0);
}

std::optional<uint8_t> StartupLoginLevel()
{
    // The empty result keeps "no window" apart from a login level of 0.
    if (!StartupForm)
        return std::nullopt;
    return StartupForm->LoginLevel;
}

void ShowStartupStatus(const QString& text, bool append)
{
    if (!StartupForm || !StartupForm->StsBarStartup)
        return;
    auto& panels = StartupForm->StsBarStartup->Panels();
    // A missing panel is added here, so the text is shown even where the form's own SetStatusText
    // would drop it.
    if (panels.empty())
        panels.emplace_back();
    panels[0].Text = append ? panels[0].Text + text : text;
    StartupForm->StsBarStartup->update();
}

bool StartupPowerOn()
{
    return StartupForm && appsel::down(StartupForm->BtnPowerOn);
}

void SwitchStartupPower(bool on)
{
    if (!StartupForm || !StartupForm->BtnPowerOn)
        return;
    // The click handler reads the direction from Down(), so the position must be set before the
    // call. The present position is not compared: switching on twice sends the commands twice.
    StartupForm->BtnPowerOn->setDown(on);
    StartupForm->BtnPowerOnClick(StartupForm->BtnPowerOn);
}

void ShowStartupPowerOn()
{
    if (!StartupForm || !StartupForm->BtnPowerOn)
        return;
    // Changes the button and sends nothing. If the I.A.U supply is off, the next status tick
    // raises the button again.
    StartupForm->BtnPowerOn->setEnabled(true);
    StartupForm->BtnPowerOn->setDown(true);
}

bool SemSourceStarted()
{
    return StartupForm && appsel::down(StartupForm->KyrBtn_SEMStart);
}

void StopSemSource()
{
    if (!StartupForm || !StartupForm->KyrBtn_SEMStart)
        return;
    // With the button up the handler takes its off path, which leaves the column power alone.
    StartupForm->KyrBtn_SEMStart->setDown(false);
    StartupForm->KyrBtn_SEMStartClick(StartupForm->KyrBtn_SEMStart);
}

void ShowSemSourceStartEnded()
{
    StopKyrBtnBlink(StartupForm ? StartupForm->KyrBtn_SEMStart : nullptr);
}

void ShowSemSourceOff()
{
    ReleaseKyrBtn(StartupForm ? StartupForm->KyrBtn_SEMStart : nullptr);
}

bool StartupSampleExchangeRuns()
{
    // TransferFollowUp also presses these buttons for a transfer started elsewhere, so such a
    // transfer counts as well.
    return StartupForm && (appsel::down(StartupForm->BtnSampLoad) || appsel::down(StartupForm->BtnSampUnload));
}

void StartupMarkSampleSource(uint8_t source)
{
    if (StartupForm)
        StartupForm->MarkSampleSource(source);
}

void StartupEvacuateMainChamber()
{
    if (StartupForm)
        StartupForm->EvacuateMainChamber();
}

void StartupVentMainChamber()
{
    if (StartupForm)
        StartupForm->VentMainChamber();
}

void StartupEvacuateSubChamber(bool evacuate)
{
    if (StartupForm)
        StartupForm->EvacuateSubChamber(evacuate);
}

bool StartupSubChamberExchangeRuns()
{
    return StartupForm && appsel::down(StartupForm->BtnExchangeWithSubChamber);
}

bool StartupLoginDown()
{
    return StartupForm && appsel::down(StartupForm->BtnLogin);
}

void SetStartupUser(const QString& name, int32_t userId, uint8_t level)
{
    if (!StartupForm)
        return;
    StartupForm->LabelUser->setCaption(name);
    StartupForm->LoginUserId = userId;
    StartupForm->LoginLevel = level;
}
