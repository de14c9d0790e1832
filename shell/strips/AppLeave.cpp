// What an application leaves behind when a screen changes to another one,
// and where the ion-column control goes. The maintenance, service and
// process view windows are reached by their controls' names, so each step
// acts as soon as the window carries the control.

#include <QLoggingCategory>
#include <QWidget>

#include "foundation/config/DebugSettings.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "screens/manager/Monitors.h"
#include "foundation/windows/ScreenTools.h"
#include "foundation/windows/StartupScreen.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/strips/AppSelect.h"
#include "shell/strips/AppControls.h"

namespace appsel
{

namespace
{
// Switches off what the screen's previous application left running, then finds the ion-column
// control its next host. SelectApplication calls LeaveApplication with the old index and later
// MoveIonColumnControl with the new one, both before the new window is shown. Lookups by name may
// return null, and a step whose control is missing is skipped. setDownAndClick sets the button's
// state before running its handler, so the handler sees the new state, and it clicks even if the
// state was already right.
void setDownAndClick(TSpeedButton* b, bool on)
{
    if (!b)
        return;
    b->setDown(on);
    if (b->OnClick)
        b->OnClick(b);
}

// The sheet of a window is the active page of its page control.
bool showsPage(QWidget* window, const char* sheet)
{
    auto* s = control<TTabSheet>(window, sheet);
    return s && s->PageControl() && s->PageControl()->ActivePage() == s;
}

void showSheet(QWidget* window, const char* sheet, bool visible)
{
    if (auto* s = control<TTabSheet>(window, sheet)) {
        s->setTabVisible(visible);
        s->setVisible(visible);
    }
}

// Without a link the name is empty and does not match HARD3, so the controls that depend on it are
// hidden.
QString hardName()
{
    return KyrCom ? KyrCom->GetHardName() : QString();
}
} // namespace

void LeaveApplication(TScreenTools& tools, int, uint8_t previous)
{
    // A cross-cast from the tools interface to the strip's widget; null if the strip is no widget,
    // which control() accepts.
    QWidget* self = dynamic_cast<QWidget*>(&tools);
    if (previous == kService) {
        QWidget* service = AppWindowOf(1, kService);
        if (auto* edit = control<TSpeedButton>(service, "KyrBtnEditOption"); down(edit))
            setDownAndClick(edit, false);
    } else if (previous == kMainte) {
        QWidget* mainte = AppWindowOf(1, kMainte);
        if (MainteForm)
            MainteForm->LeaveScreenPage(), MainteForm->LeaveAlignPage();
        // This is the Off button, so here the click is needed when it is up, unlike the buttons
        // released elsewhere in this function.
        if (auto* wobbler = control<TSpeedButton>(mainte, "KyrBtn_WobblerOff"); wobbler && !wobbler->Down())
            setDownAndClick(wobbler, true);
        if (showsPage(mainte, "TabOpticsEShower")) {
            setDownAndClick(control<TSpeedButton>(mainte, "BtnEBeam"), false);
            setDownAndClick(control<TSpeedButton>(mainte, "BtnIBeam"), true);
            if (KyrCom)
                KyrCom->SetSpotMode(0);
        }
        // The button sits on the strip, not in the maintenance window. Its handler runs with the
        // button still down, as nothing here changes its state.
        if (auto* shower = control<TSpeedButton>(self, "SPB_EShower"); down(shower) && shower->OnClick)
            shower->OnClick(shower);
        if (auto* adjust = control<TSpeedButton>(mainte, "KyrBtn_OptAdjustSetting"); down(adjust))
            setDownAndClick(adjust, false);
    } else if (previous == kProcessView) {
        // ShowApplication enables this timer again when the process view is next shown.
        if (auto* timer = control<TTimer>(AppWindowOf(1, kProcessView), "Timer_GasGunMonit"))
            timer->setEnabled(false);
    }
}

// Takes the index being entered. An index other than start-up, maintenance or service leaves the
// control where it is.
void MoveIonColumnControl(int screen, uint8_t index)
{
    TActiveIonCtrlX* ion = StartupForm ? StartupForm->ActiveIonCtrlX1 : nullptr;
    if (!ion)
        return;
    QWidget* mainte = AppWindowOf(1, kMainte);
    if (index == kStartup) {
        // The control stays in the maintenance window's ion page while the
        // other screen shows that page.
        TScreenTools* other = ToolsOf(screen == 0 ? 1 : 0);
        QWidget* otherWindow = other ? dynamic_cast<QWidget*>(other) : nullptr;
        const bool mainteOnOther = down(control<TSpeedButton>(otherWindow, "SPB_Mainte"));
        // Screen 1 needs two monitors for the control to stay: with one, !true || 1 >= 2 is false
        // and it moves to start-up. Screen 0 passes with any number.
        const bool monitorsAllow = !TraitsOf(screen).ionColumnStaysNeedsTwoMonitors || MonitorCount() >= 2;
        if (showsPage(mainte, "TabIon") && mainteOnOther && monitorsAllow)
            return;
        HostIonColumnOnStartup();
    } else if (index == kMainte) {
        if (showsPage(mainte, "TabIon") && MainteForm)
            MainteForm->HostIonColumn();
        // Shown only on HARD3 without a second FIB, and updated whichever maintenance page is
        // active.
        if (QWidget* vacuum = control<QWidget>(mainte, "GrpVacCtrl3"))
            vacuum->setVisible(hardName() == QLatin1String("HARD3") && !IsSecondFIB());
    } else if (index == kService) {
        QWidget* service = AppWindowOf(1, kService);
        if (QWidget* host = control<QWidget>(service, "TabSheetIon")) {
            ion->MoveToHost(host, false);
            ion->SetView(-1);
            ion->SetView(0);
        }
        showSheet(service, "TabShtOptHard3", hardName() == QLatin1String("HARD3"));
    }
}

} // namespace appsel
