/*
 * Switches a screen between the ion and electron beams, maps condition buttons to condition
 * numbers and back, and passes A-type column entries on to that column's data. SwitchBeam ties the
 * parts together: it stops a live image, sets the screen's beam kind, enables the controls of the
 * new beam, refreshes the magnification list and restarts the live image if it had stopped one.
 * The helpers keep no state of their own. The last-beam flag and the wide view's return condition
 * belong to the caller and come in by reference.
 */
#include "shell/strips/BeamSwitch.h"

#include <QLoggingCategory>
#include <QWidget>

#include "columns/asem/ZSEMData.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/ProcessView.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ScreenCtrl.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemButtons.h"
#include "screens/semcond/SemColumns.h"
#include "foundation/windows/ScreenTools.h"

namespace beamswitch
{
namespace
{
Q_LOGGING_CATEGORY(lcBeamSwitch, "kyr.shell.beamswitch")

void enable(const QWidget* window, const char* name, bool on)
{
    // A null window or a child name that is not found is passed over silently, so callers need not
    // know which controls a window has.
    if (!window)
        return;
    if (auto* w = window->findChild<QWidget*>(QLatin1String(name)))
        w->setEnabled(on);
}

void enable(QWidget* w, bool on)
{
    if (w)
        w->setEnabled(on);
}

bool aTypeColumn()
{
    return semcolumns::OptionInstalled(QStringLiteral("ASEM"));
}

TScanCtrl* ionControl()
{
    return ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
}

TScanCtrl* electronControl()
{
    return ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
}

void showAccError()
{
    MessageDlg(QStringLiteral("SEM ACC Input Error"), TMsgDlgType::mtError, TMsgDlgButtons { mbOK });
}
} // namespace

TSpeedButton* FindButton(const QWidget* window, const char* name)
{
    return window ? window->findChild<TSpeedButton*>(QLatin1String(name)) : nullptr;
}

int IonConditionOfButton(const QWidget* window, const QObject* button)
{
    // FindButton gives null for a missing button, so without this check a null sender would match
    // the first missing name and return its index.
    if (!window || !button)
        return -1;
    for (int i = 0; i < kIonButtonCount; ++i) {
        if (button == FindButton(window, kIonButtons[i]))
            return i;
    }
    return -1;
}

// Conditions outside 1 to 8 fall back to the first button: 3 gives kIonButtons[3], 9 gives
// kIonButtons[0].
const char* IonButtonOfCondition(uint8_t condition)
{
    return condition >= 1 && condition <= 8 ? kIonButtons[condition] : kIonButtons[0];
}

// Button 1 stands for condition 10, button 2 for 11 and so on. An unknown or null button also
// gives 10, so the result cannot tell it from button 1.
uint8_t SemConditionOfButton(const QWidget* window, const QObject* button)
{
    const bool aType = aTypeColumn();
    for (int i = 1; i <= kSemButtons; ++i) {
        if (button && button == SemButton(const_cast<QWidget*>(window), i, aType))
            return static_cast<uint8_t>(9 + i);
    }
    return 10;
}

// True means that the live image was stopped here and the caller owes a ResumeLive. It stays true
// when the screen record still scans afterwards, which is only logged.
bool StopLiveForSwitch(TScreenTools& tools, uint8_t screen)
{
    if (!tools.EyeDown() || ProcessViewProcessing())
        return false;
    // The button goes up before its click handler is called, so the handler finds the new state.
    tools.SPB_Eye->setDown(false);
    tools.SPB_EyeClick(tools.SPB_Eye);
    // The strip's own screen record: on one wide monitor both strips' windows
    // stand on monitor 0, where a lookup by monitor gives the main screen's.
    if (ScreenManager) {
        if (TScreenCtrl* record = ScreenManager->RecordOf(screen); record && !record->StopScanAndSelectDisplay())
            qCWarning(lcBeamSwitch) << "screen" << screen << "still scans after the beam switch's stop";
    }
    return true;
}

void ResumeLive(uint8_t screen)
{
    if (!ScreenManager)
        return;
    // By the strip's screen, not by its window's monitor: on one wide monitor
    // the window of either strip would restart the main window's screen.
    ScreenManager->SetEyeDown(screen, true);
    ScreenManager->ClickEye(screen);
}

void EnableIonConditions(QWidget* window, TScreenTools& tools)
{
    // A missing or disabled eye button leaves the conditions as they are; this routine only
    // enables, it never disables.
    if (!tools.SPB_Eye || !IsVclEnabled(tools.SPB_Eye))
        return;
    enable(tools.GroupBoxBeamConditionForSIM, true);
    for (const char* name : kIonButtons)
        enable(window, name, true);
    enable(window, "KyrBtn_WideView", true);
}

void EnableSemConditions(QWidget* window, TScreenTools& tools, bool withHRSwitch)
{
    TScanCtrl* eb = electronControl();
    if (!tools.SPB_Eye || !IsVclEnabled(tools.SPB_Eye) || !eb || eb->AppliedSemIndex == kNoCondition)
        return;
    TBeamCtrl* beams = ScreenManager ? ScreenManager->BeamCtrl.get() : nullptr;
    if (aTypeColumn()) {
        enable(tools.KyrGrBox_BeamCondASEM, true);
        if (beams)
            beams->SetSEMButtonCount(beams->SemButtonCount);
        // The A-type entry fields are open only while the manual condition is the current one; any
        // other condition turns them off.
        const bool manual = eb->CurrentIndex == kManualSemCondition;
        for (const char* name : { "CkBox_ASemHiCurrent", "CbBox_ASEMApNo", "CbBox_ASEMAcc", "KyrBtn_ASEMAdj" })
            enable(window, name, manual);
    } else {
        enable(tools.GroupBoxBeamConditionForSEM, true);
        if (beams)
            beams->SetSEMButtonCount(beams->SemButtonCount);
        if (withHRSwitch)
            enable(tools.KyrBtnSemHR, true);
        enable(window, "SpeedButtonOpenDlgForSemCondition", true);
    }
}

void ShowIonCondition(QWidget* window)
{
    const TScanCtrl* fib = ionControl();
    if (TSpeedButton* b = FindButton(window, IonButtonOfCondition(fib ? fib->CurrentIndex : 0)))
        b->setDown(true);
}

void SwitchBeam(QWidget* window, TScreenTools& tools, uint8_t screen, bool electron, bool& LastBeamIsEB,
    const Steps& steps)
{
    const bool resume = StopLiveForSwitch(tools, screen);
    if (electron) {
        if (steps.beforeElectron)
            steps.beforeElectron();
        // The flag changes after beforeElectron, so that step still finds the previous beam in it.
        LastBeamIsEB = true;
        if (ScreenManager)
            ScreenManager->SetBeamKind(screen, beamkind::Eb);
        EnableSemConditions(window, tools, steps.enableHRSwitch);
        enable(window, "KyrBtn_WideView", false);
        if (steps.afterElectron)
            steps.afterElectron();
    } else {
        LastBeamIsEB = false;
        if (ScreenManager)
            ScreenManager->SetBeamKind(screen, beamkind::Fib);
        EnableIonConditions(window, tools);
        if (steps.showIonCondition)
            ShowIonCondition(window);
        if (steps.afterIon)
            steps.afterIon();
    }
    // Read after SetBeamKind, so that the list follows the screen's new beam.
    if (tools.CbBox_Mag && ScreenManager)
        tools.CbBox_Mag->setItemIndex(ScreenManager->GetMagIndex(screen));
    // Comes last, so the live image restarts with the beam kind, controls and caller's steps
    // already in place.
    if (resume)
        ResumeLive(screen);
}

void WideView(bool down, uint8_t& returnCondition)
{
    TScanCtrl* fib = ionControl();
    if (!fib)
        return;
    if (down) {
        // A repeated press must not store the wide view as its own return condition. From
        // condition 3, two presses keep 3, and the release selects 3 again.
        if (fib->CurrentIndex != kWideViewCondition)
            returnCondition = fib->CurrentIndex;
        fib->SelectCondition(kWideViewCondition);
    } else {
        fib->SelectCondition(returnCondition);
    }
}

// Takes whole volts in base 10 and passes on thousands: "5000" becomes 5.0. Text that is no
// integer or is out of range shows the error and changes nothing. True means the text was
// accepted, even with no column data to receive it.
bool ApplyASemAccText(const QString& text)
{
    bool ok = false;
    const int volts = text.trimmed().toInt(&ok, 10);
    if (!ok || volts < kAccMinVolts || volts > kAccMaxVolts) {
        showAccError();
        return false;
    }
    if (TZSEMData* data = semcolumns::ZSemData())
        data->SetAcc(volts / 1000.0);
    return true;
}

void ApplyASemApertureItem(int itemIndex)
{
    // List items count from 0 and apertures from 1, so item 0 sets aperture 1; a negative index,
    // meaning no selection, is ignored.
    if (TZSEMData* data = semcolumns::ZSemData(); data && itemIndex >= 0)
        data->SetApertureNo(itemIndex + 1);
}

void ApplyASemHighCurrent(bool ticked)
{
    if (TZSEMData* data = semcolumns::ZSemData())
        data->SetCLMode(ticked ? TZSEMData::kHighCurrentMode : 1);
}
} // namespace beamswitch
