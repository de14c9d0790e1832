// The pre-scan of the photo-scan properties window: its settings file, the
// ten steps on the sequencer, the gas valve of the processing view's current
// injector, the "Scan" buttons of the two pages and the number edits.
#include <algorithm>
#include <cmath>

#include <QLoggingCategory>
#include <QRadioButton>

#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/Sequencer.h"
#include "foundation/windows/ProcessView.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "foundation/config/HomePath.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "screens/KyrSubCtrl.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/toolwin/FormPreScanProperty.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/MGSCtrl.h"
#include "transfer/gas/mgs/MGS3Ctrl.h"

Q_DECLARE_LOGGING_CATEGORY(lcPreScan)

namespace
{
// Reading and writing both use this name, so it must stay equal to the section of the entries
// below.
const QString kPreScanSequenceSection = QStringLiteral("PRE_SCAN");

// The pre-scan's gas injector ("UP" or "DOWN") and valve ("OPEN" or
// "CLOSE"), its wait, scan speed and frames.
const settings::File kPreScanFile {
    "PreScanProperty.ini",
    "TFormPreScanProperty",
    false,
    {
        { "PRE_SCAN", "GasInjector", settings::Type::Text, "UP", 0, 0, "", false, "" },
        { "PRE_SCAN", "GasValve", settings::Type::Text, "OPEN", 0, 0, "", false, "" },
        { "PRE_SCAN", "WaitTime", settings::Type::Integer, "2", settings::kAnyWholeNumber.min,
            settings::kAnyWholeNumber.max, "s", false, "" },
        { "PRE_SCAN", "ScanSpeed", settings::Type::Integer, "2", 1, 5, "", false, "" },
        { "PRE_SCAN", "FrameCount", settings::Type::Integer, "10", settings::kAnyWholeNumber.min,
            settings::kAnyWholeNumber.max, "", false, "" },
    },
};
const settings::Declare kDeclarePreScanFile(kPreScanFile);
// Both the timer's period and the interval handed to the sequencer at each tick.
constexpr int kStepIntervalMs = 100;
// The multi-gas line of the W gas, which no line valve serves.
constexpr uint8_t kWGasLine = 6;

} // namespace

// ---------------------------------------------------------------- settings

QString TFormPreScanProperty::SettingsFileName()
{
    return JoinPath(ScreensHomePath(), QStringLiteral("PreScanProperty.ini"));
}

void TFormPreScanProperty::LoadSettings()
{
    // The file object is made at first use, by loading or saving, and kept for the later calls.
    if (!SettingsFile)
        SettingsFile = std::make_unique<IniFile>(SettingsFileName());
    const IniFile& ini = *SettingsFile;
    const auto value = [&ini](const char* key) {
        return ReadSetting(ini, kPreScanFile, kPreScanSequenceSection, QLatin1String(key));
    };
    // The stored words are compared exactly: only "UP" and "OPEN" select the first choice.
    RdGroup_GasInjector->setItemIndex(value("GasInjector").text == QLatin1String("UP") ? 0 : 1);
    const bool open = value("GasValve").text == QLatin1String("OPEN");
    RadioButton_Open->setChecked(open);
    RadioButton_Close->setChecked(!open);
    // A value that is no whole number is refused and its default shown.
    const auto number = [&](const char* key, TEdit* edit, QString& last) {
        // The loaded text also becomes the one EditNumberConfirm returns to after a wrong entry.
        last = value(key).text;
        edit->setText(last);
    };
    number("WaitTime", Edit_WaitTime, lastWaitTime_);
    number("FrameCount", Edit_FrameCount, lastFrameCount_);
    // A speed refused leaves the choice as it is.
    const SettingValue speedValue = value("ScanSpeed");
    // The speed is looked up by its text in the list, so "3" gives index 2; a refused value or a
    // text not in the list gives -1 and is skipped.
    const int speed = speedValue.refused ? -1 : CbBox_ScanSpeed->Items().indexOf(speedValue.text);
    if (speed >= 0)
        CbBox_ScanSpeed->setItemIndex(speed);
}

bool TFormPreScanProperty::SaveSettings()
{
    if (!SettingsFile)
        SettingsFile = std::make_unique<IniFile>(SettingsFileName());
    // The words written here must match those LoadSettings compares with, and the two numbers go
    // out as they stand in their boxes.
    const bool ok = SettingsFile->WriteStrings(kPreScanSequenceSection,
        { { QStringLiteral("GasInjector"),
              RdGroup_GasInjector->ItemIndex() == 0 ? QStringLiteral("UP") : QStringLiteral("DOWN") },
            { QStringLiteral("GasValve"),
                RadioButton_Open->isChecked() ? QStringLiteral("OPEN") : QStringLiteral("CLOSE") },
            { QStringLiteral("WaitTime"), Edit_WaitTime->Text() },
            { QStringLiteral("ScanSpeed"), CbBox_ScanSpeed->currentText() },
            { QStringLiteral("FrameCount"), Edit_FrameCount->Text() } });
    if (!ok)
        MessageDlg(QStringLiteral("The pre-scan settings could not be written to %1.").arg(SettingsFile->FileName()),
            TMsgDlgType::mtError, mbOK);
    return ok;
}

void TFormPreScanProperty::EditNumberConfirm(TEdit* edit)
{
    // Any edit other than the wait time's is taken for the frame count.
    QString& last = edit == Edit_WaitTime ? lastWaitTime_ : lastFrameCount_;
    int value = 0;
    if (TryStrToInt(edit->Text(), value)) {
        // The number is written back in plain form, so "007" becomes "7". A negative one is
        // accepted here too, but GetWaitTime and GetFrameCount count it as 0.
        last = Format("%d", { value });
        edit->setText(last);
        focusNextChild();
        return;
    }
    const QString name = edit == Edit_WaitTime ? QStringLiteral("Wait Time") : QStringLiteral("Frame Count");
    MessageDlg(QStringLiteral("\"%1\" is not a whole number: %2 stays %3.").arg(edit->Text(), name, last),
        TMsgDlgType::mtError, mbOK);
    edit->setText(last);
}

int TFormPreScanProperty::GetFrameCount() const
{
    return std::max(0, StrToIntDef(Edit_FrameCount->Text(), 0));
}

int TFormPreScanProperty::GetWaitTime() const
{
    return std::max(0, StrToIntDef(Edit_WaitTime->Text(), 0));
}

// ---------------------------------------------------------------- run and stop

bool TFormPreScanProperty::IsPreScanRunning() const
{
    // The button's state is itself the running flag: the timer handler checks it after each step,
    // and GiveUp clears it to end the run.
    return KyrBtnPreScan->Down();
}

void TFormPreScanProperty::StartPreScan()
{
    // The handler reads Down to tell start from stop, so the state has to be set before the call.
    KyrBtnPreScan->setDown(true);
    KyrBtnPreScanClick(KyrBtnPreScan);
}

void TFormPreScanProperty::StopPreScan()
{
    KyrBtnPreScan->setDown(false);
    KyrBtnPreScanClick(KyrBtnPreScan);
}

void TFormPreScanProperty::KyrBtnPreScanClick(QObject*)
{
    if (!KyrBtnPreScan->Down()) {
        // Valve, injector and scan are left as they are.
        TimerSeqProc->setEnabled(false);
        return;
    }
    // The steps are added once and kept for later runs, which only reset the index. Their order
    // gives the step numbers used in the messages and in boundPassed.
    if (Sequencer->Count() < 2) {
        Sequencer->Clear();
        Sequencer->AddStep([this] { return Step1SelectScreen(); });
        Sequencer->AddStep([this] { return Step2StopLiveImage(); });
        Sequencer->AddStep([this] { return Step3WaitStopped(); });
        Sequencer->AddStep([this] { return Step4MoveInjector(); });
        Sequencer->AddStep([this] { return Step5WaitInjector(); });
        Sequencer->AddStep([this] { return Step6Valve(); });
        Sequencer->AddStep([this] { return Step7Wait(); });
        Sequencer->AddStep([this] { return Step8Speed(); });
        Sequencer->AddStep([this] { return Step9Scan(); });
        Sequencer->AddStep([this] { return Step10WaitScanned(); });
    }
    Sequencer->SetIndex(0);
    // Forgets a wait left over from a stopped run; otherwise the same step could take up the old
    // start time and reach its bound at once.
    waitStep_ = -1;
    TimerSeqProc->setInterval(kStepIntervalMs);
    TimerSeqProc->setEnabled(true);
}

void TFormPreScanProperty::TimerSeqProcTimer()
{
    // Off while a step runs, so a message box or other nested event loop inside the step cannot
    // start a second one. It is switched on again below only if steps remain.
    TimerSeqProc->setEnabled(false);
    // Taken before Next, which moves the index on; index 0 is step 1 in the message.
    const uint32_t step = Sequencer->Index() + 1;
    int32_t result = 0;
    try {
        result = Sequencer->Next(kStepIntervalMs);
    } catch (const Exception& e) {
        // An instrument call that fails ends the sequence where it stands.
        GiveUp(QStringLiteral("step %1 failed: %2").arg(step).arg(e.Message()));
        return;
    }
    // Released meanwhile (by the operator or at a bound): the sequence rests.
    if (!KyrBtnPreScan->Down())
        return;
    // A waiting step has already been passed by Next, so the index goes back one and the same step
    // runs at the next tick. Step 3 has index 2: Next leaves 3, and this line restores 2.
    if (result < 0 && Sequencer->Index() != 0)
        Sequencer->SetIndex(Sequencer->Index() - 1);
    if (static_cast<int32_t>(Sequencer->Index()) <= Sequencer->GetLastIndex()) {
        TimerSeqProc->setEnabled(true);
    } else {
        // Past the last step the run is over: the button comes up and the timer stays off.
        KyrBtnPreScan->setDown(false);
        waitStep_ = -1;
    }
}

bool TFormPreScanProperty::boundPassed(int step, int64_t boundMs)
{
    // The first call for a step only notes the time and reports false; later calls compare with
    // it. A wait begun at tick 1000 with a bound of 60000 is over once the tick count exceeds
    // 61000. Steps 3, 5 and 10 share these two fields, so each must pass its own number and set
    // waitStep_ back to -1 when its wait ends.
    if (waitStep_ != step) {
        waitStep_ = step;
        waitStart_ = GetTickCount();
        return false;
    }
    return GetTickCount() - waitStart_ > boundMs;
}

void TFormPreScanProperty::GiveUp(const QString& step)
{
    // Timer and button are reset before the message opens, because the box runs its own event
    // loop. The step that called this still returns -1, but the timer handler then finds the
    // button up and leaves the sequence at rest.
    TimerSeqProc->setEnabled(false);
    KyrBtnPreScan->setDown(false);
    waitStep_ = -1;
    qCWarning(lcPreScan) << "pre-scan stopped:" << step;
    MessageDlgPos(QStringLiteral("PreScan stopped: %1").arg(step), TMsgDlgType::mtError, mbOK, 0, 400, 400);
}

// ---------------------------------------------------------------- the steps

QWidget* TFormPreScanProperty::activeWindow() const
{
    return ScreenManager ? ScreenManager->GetActiveImageForm() : nullptr;
}

bool TFormPreScanProperty::activeHasScanControl() const
{
    return ScreenManager && ScreenManager->HasScanControl(ScreenManager->ActiveScreen);
}

TGasGunData* TFormPreScanProperty::currentGas() const
{
    return ProcessViewCurrentGas();
}

int64_t TFormPreScanProperty::FrameTimeMs(int speed) const
{
    // Steps 3 and 10 build their bounds on this, so a missing manager, beam or control, or a
    // useless result, gives the fixed long time and not zero.
    if (!ScreenManager)
        return kUnknownFrameMs;
    const int screen = ScreenManager->ActiveScreen;
    TScanCtrl* beam = ScreenManager->GetScanCtrlOfKind(ScreenManager->GetBeamKind(screen));
    TAxScanForm* control = ScreenManager->GetScanControl(screen);
    if (!beam || !control)
        return kUnknownFrameMs;
    const double dwell = beam->GetSpeedDwell(std::clamp(speed, 0, 4)); // us
    // Computed as double so that a large image cannot overflow an int, and with each side at least
    // 1. For example, 512 by 512 pixels at 3 us are 262144 * 3 / 1000 = 786.4 ms, rounded up to
    // 787.
    const double pixels = static_cast<double>(std::max(1, control->ImageWidth())) * std::max(1, control->ImageHeight());
    const double ms = dwell * pixels / 1000.0;
    if (!std::isfinite(ms) || ms <= 0.0)
        return kUnknownFrameMs;
    return static_cast<int64_t>(std::ceil(ms));
}

int32_t TFormPreScanProperty::Step1SelectScreen()
{
    if (!ScreenManager)
        return 1;
    // The main window's screen is asked first, and the first one in photo scan becomes active. If
    // neither is, the active screen stays and the later steps work on that.
    for (int screen : { 1, 0 }) {
        if (!ScreenManager->IsPhotoScan(screen))
            continue;
        if (Form_KyrSubCtrl)
            Form_KyrSubCtrl->SelectDialBeam(ScreenManager->GetBeamKind(screen));
        ScreenManager->ActivateScreen(screen);
        break;
    }
    return 1;
}

int32_t TFormPreScanProperty::Step2StopLiveImage()
{
    if (activeHasScanControl()) {
        QWidget* w = activeWindow();
        // The eye button is put up before its click is run, so the click acts as a release; step 9
        // does the same with the button down to start a scan.
        ScreenManager->SetEyeDownOfForm(w, false);
        ScreenManager->ClickEyeOfForm(w);
    }
    return 1;
}

int32_t TFormPreScanProperty::Step3WaitStopped()
{
    if (!activeHasScanControl()) {
        // With no scan control on the active screen there is nothing to wait for; the valve is
        // closed and the sequence goes on.
        CloseGasValve();
        return 1;
    }
    QWidget* w = activeWindow();
    if (ScreenManager->IsScanningOfForm(w)) {
        const int speed = ScreenManager->GetScanSpeed(ScreenManager->ActiveScreen);
        // The live image may finish its present frame, so the bound is one frame at the screen's
        // own speed plus the margin: 787 + 10000 ms in the 512 by 512 example.
        if (boundPassed(3, FrameTimeMs(speed) + kScanMarginMs))
            GiveUp(QStringLiteral("the live image did not stop (step 3)."));
        return -1;
    }
    waitStep_ = -1;
    ScreenManager->SetEyeDownOfForm(w, false);
    return 1;
}

int32_t TFormPreScanProperty::Step4MoveInjector()
{
    TGasGunData* gas = currentGas();
    if (!gas)
        return 1;
    const bool down = RdGroup_GasInjector->ItemIndex() == 1;
    // The second choice, index 1, is "Down". An injector already in place is not moved, and step 5
    // then passes at its first call.
    if (gas->IsGunDown() == down)
        return 1;
    // Without the processing view nobody else moves the injector.
    if (!ProcessViewMoveGasGun(down))
        gas->SetGunDown(down);
    return 1;
}

int32_t TFormPreScanProperty::Step5WaitInjector()
{
    TGasGunData* gas = currentGas();
    if (!gas)
        return 1;
    // The choice is read again at each tick, so changing it during the wait changes the position
    // waited for.
    const bool down = RdGroup_GasInjector->ItemIndex() == 1;
    if (gas->IsGunDown() == down) {
        waitStep_ = -1;
        return 1;
    }
    if (boundPassed(5, kInjectorBoundMs))
        GiveUp(down ? QStringLiteral("the gas injector did not come down (step 5).")
                    : QStringLiteral("the gas injector did not go up (step 5)."));
    return -1;
}

int32_t TFormPreScanProperty::Step6Valve()
{
    if (RadioButton_Open->isChecked())
        OpenGasValve();
    else
        CloseGasValve();
    // Step 7 counts the wait from here, whether the valve was opened, closed or already in place.
    valveTime_ = GetTickCount();
    return 1;
}

int32_t TFormPreScanProperty::Step7Wait()
{
    // Bounded by the wait time itself.
    return GetTickCount() - valveTime_ >= static_cast<int64_t>(GetWaitTime()) * 1000 ? 1 : -1;
}

int32_t TFormPreScanProperty::Step8Speed()
{
    // The list entries "1" to "5" are speed indices 0 to 4. With nothing chosen the index is -1,
    // which the clamp turns into 0.
    if (ScreenManager)
        ScreenManager->SetScanSpeedOfForm(
            activeWindow(), static_cast<uint8_t>(std::clamp(CbBox_ScanSpeed->ItemIndex(), 0, 4)));
    return 1;
}

int32_t TFormPreScanProperty::Step9Scan()
{
    // A frame count of 0, which also stands for negative or unreadable text, starts no scan; step
    // 10 then finds nothing scanning and ends the sequence.
    if (activeHasScanControl() && GetFrameCount() >= 1) {
        QWidget* w = activeWindow();
        ScreenManager->SetEyeDownOfForm(w, true);
        ScreenManager->ClickEyeOfForm(w);
    }
    return 1;
}

int32_t TFormPreScanProperty::Step10WaitScanned()
{
    if (!activeHasScanControl()) {
        CloseGasValve();
        return 1;
    }
    QWidget* w = activeWindow();
    if (ScreenManager->IsScanningOfForm(w)) {
        const int speed = std::clamp(CbBox_ScanSpeed->ItemIndex(), 0, 4);
        // Ten frames of 787 ms give 7870 + 10000 = 17870 ms. The count is at least 1, so a scan
        // still running with a count of 0 gets the time of one frame.
        const int64_t bound = FrameTimeMs(speed) * std::max(1, GetFrameCount()) + kScanMarginMs;
        if (boundPassed(10, bound))
            GiveUp(QStringLiteral("the pre-scan of %1 frames did not end (step 10).").arg(GetFrameCount()));
        return -1;
    }
    // On this normal end the valve keeps the state step 6 gave it; FormClose closes it with the
    // window.
    waitStep_ = -1;
    ScreenManager->SetEyeDownOfForm(w, false);
    return 1;
}

// ---------------------------------------------------------------- gas valve

void TFormPreScanProperty::OpenGasValve()
{
    TGasGunData* gas = currentGas();
    // An open valve is left alone, so a repeated call neither switches a line nor changes the gas
    // shown.
    if (!gas || gas->IsValveOpen())
        return;
    // The processing view's gas box shows the gas whose valve opens.
    ProcessViewShowGasName(gas->GasName);
    TMGSCtrl* mgs = CurrentMGSCtrl();
    // The port decides who switches the gas. Port 3 goes through the multi-gas control alone, port
    // 4 through that control and the gas's own valve, port 5 through MGS3Ctrl. Any other port, and
    // the W line on ports 3 and 4, uses the gas's own valve only.
    if (gas->GunPort == 3 && gas->MGSLine != kWGasLine) {
        if (mgs)
            mgs->OpenLine();
    } else if (gas->GunPort == 4 && gas->MGSLine != kWGasLine) {
        if (mgs) {
            // OpenLine takes no argument, so the line has to be chosen before it.
            mgs->SetActiveLine(gas->MGSLine);
            mgs->OpenLine();
        }
        gas->SetValveOpen(true);
    } else if (gas->GunPort == 5) {
        if (FormMGSCtrl && FormMGSCtrl->MGS3Ctrl) {
            FormMGSCtrl->MGS3Ctrl->SetGas(gas);
            FormMGSCtrl->MGS3Ctrl->OpenLine();
        }
    } else {
        gas->SetValveOpen(true);
    }
}

void TFormPreScanProperty::CloseGasValve()
{
    TGasGunData* gas = currentGas();
    if (!gas || !gas->IsValveOpen())
        return;
    TMGSCtrl* mgs = CurrentMGSCtrl();
    // The same choice by port as in OpenGasValve; the two must change together, or a valve opened
    // one way would be closed another.
    if (gas->GunPort == 3 && gas->MGSLine != kWGasLine) {
        if (mgs)
            mgs->CloseLine();
    } else if (gas->GunPort == 4 && gas->MGSLine != kWGasLine) {
        if (mgs)
            mgs->CloseLine();
        gas->SetValveOpen(false);
    } else if (gas->GunPort == 5) {
        if (FormMGSCtrl && FormMGSCtrl->MGS3Ctrl)
            FormMGSCtrl->MGS3Ctrl->CloseLine();
    } else {
        gas->SetValveOpen(false);
    }
}

void TFormPreScanProperty::FormClose(QObject*, TCloseAction&)
{
    CloseGasValve();
}

// ---------------------------------------------------------------- scan buttons

void TFormPreScanProperty::SelectDialBeam()
{
    if (!ScreenManager || !Form_KyrSubCtrl)
        return;
    // With one monitor the window counts as lying on screen 1. With several, monitor 0 stands for
    // screen 0 and every other monitor for screen 1.
    const int screen = MonitorCount() > 1 ? (MonitorOfWindow(this) != 0 ? 1 : 0) : 1;
    const uint8_t kind = ScreenManager->GetBeamKind(screen);
    if (kind == beamkind::Fib || kind == beamkind::Eb)
        Form_KyrSubCtrl->SelectDialBeam(kind);
}

void TFormPreScanProperty::PressPhotoButton(int screen)
{
    TScreenTools* tools = screen == 0 ? static_cast<TScreenTools*>(Form_KyrMainSub) : Form_KyrMain;
    if (!tools || !tools->SPB_PhotoScanA)
        return;
    // Down is set first because the strip's handler is called as if the operator had just pressed
    // the button; ReleasePhotoButton keeps the same order.
    tools->SPB_PhotoScanA->setDown(true);
    tools->SPB_PhotoScanAClick(tools->SPB_PhotoScanA);
}

void TFormPreScanProperty::ReleasePhotoButton(int screen)
{
    TScreenTools* tools = screen == 0 ? static_cast<TScreenTools*>(Form_KyrMainSub) : Form_KyrMain;
    if (!tools || !tools->SPB_PhotoScanA)
        return;
    tools->SPB_PhotoScanA->setDown(false);
    tools->SPB_PhotoScanAClick(tools->SPB_PhotoScanA);
}

void TFormPreScanProperty::ReleaseScanButtons()
{
    // Only the look of the two buttons changes; no click handler is called from here, so a running
    // scan is not touched.
    KyrBtn_ScanSIM->setDown(false);
    KyrBtn_ScanSEM->setDown(false);
}

void TFormPreScanProperty::KyrBtn_ScanClick(QObject* Sender)
{
    if (!ScreenManager)
        return;
    auto* button = qobject_cast<TKyrBtn*>(Sender);
    if (!button)
        return;
    // Any active screen other than 0 counts as 1, so s is the active screen and o the other one.
    const int s = ScreenManager->ActiveScreen == 0 ? 0 : 1;
    const int o = 1 - s;
    if (!button->Down()) {
        // A released button stops the scan on whichever screens have their eye down, the active
        // one first.
        for (int screen : { s, o })
            if (ScreenManager->IsEyeDown(screen))
                ReleasePhotoButton(screen);
        return;
    }
    const uint8_t beam = button == KyrBtn_ScanSEM ? beamkind::Eb : beamkind::Fib;
    const auto available = [](int screen) { return ScreenManager->IsEyeEnabled(screen); };
    // A screen already showing the wanted beam comes before one that would have to change, the
    // active screen first. If SEM is pressed while screen 1 is active with the ion beam and screen
    // 0 shows the electron beam and is available, screen 0 scans and screen 1 keeps its beam.
    if (ScreenManager->GetBeamKind(s) == beam) {
        if (available(s)) {
            PressPhotoButton(s);
        } else {
            // The screen showing the beam cannot scan, so the other one is switched to that beam
            // and used in its place. The beam is set before the press, so the scan starts with it.
            ScreenManager->SetBeamKind(o, beam);
            PressPhotoButton(o);
        }
    } else if (ScreenManager->GetBeamKind(o) == beam) {
        if (available(o)) {
            PressPhotoButton(o);
        } else {
            ScreenManager->SetBeamKind(s, beam);
            PressPhotoButton(s);
        }
    } else if (available(s)) {
        // Neither screen shows the beam: the active one is switched if it is available, else the
        // other.
        ScreenManager->SetBeamKind(s, beam);
        PressPhotoButton(s);
    } else if (available(o)) {
        ScreenManager->SetBeamKind(o, beam);
        PressPhotoButton(o);
    } else {
        MessageDlgPos(beam == beamkind::Eb ? QStringLiteral("SEM Image Frame is Not Available.")
                                           : QStringLiteral("SIM Image Frame is Not Available."),
            TMsgDlgType::mtError, mbOK, 0, 400, 400);
        // Nothing was started, so the button must not stay down as if a scan were running.
        button->setDown(false);
    }
}
