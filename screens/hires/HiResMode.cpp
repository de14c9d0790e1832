// High-resolution SEM mode: the stage is raised (and, on the HR holder,
// moved sideways) towards the SEM pole piece, the stage limits are narrowed
// around that position and the SEM optics take their HR settings. Members
// of the screen manager.
#include <algorithm>
#include <array>
#include <cmath>

#include <QLoggingCategory>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/StageWindows.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "foundation/config/HomePath.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/eds/EDSMessage.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/windows/ScreenTools.h"
#include "foundation/windows/SideStrip.h"
#include "stage/StageLimit.h"

Q_LOGGING_CATEGORY(lcHiRes, "kyr.screens.hires")

namespace
{

// The high-resolution mode and the tilt limit each switch their own entry in StageLimit by these
// numbers, so turning one off does not turn off the other.
constexpr uint8_t kHRSource = 1;
constexpr uint8_t kTiltSource = 2;
constexpr int kAxisY = 1;
constexpr int kAxisZ = 2;
constexpr double kArrivedWithin = 5.0; // micrometres
const QString kInitFile = QStringLiteral("KYRInitData.INI");
const QString kStateSection = QStringLiteral("SEM STATE");
const QString kStateKey = QStringLiteral("HRModeState");

// KyrBtnSemHR of the main window and the side panel.
template <typename F> void forEachHRButton(F&& f)
{
    // Either strip, or its HR button, may be absent; what is there is handled and the rest passed
    // over.
    for (TScreenTools* tools : { MainStripTools(), SideStripTools() })
        if (tools && tools->KyrBtnSemHR)
            f(tools->KyrBtnSemHR);
}

// Keeps both HR buttons disabled while a switch moves the stage, so that the
// operator cannot start a second one while messages are processed.
class HRButtonsDisabled
{
public:
    HRButtonsDisabled()
    {
        forEachHRButton([](TKyrBtn* b) { b->setEnabled(false); });
    }
    // Runs on each way out of the move, an exception included, so the buttons cannot stay disabled
    // after a failed switch.
    ~HRButtonsDisabled()
    {
        forEachHRButton([](TKyrBtn* b) { b->setEnabled(true); });
    }
    // A copy would enable the buttons when it is destroyed, while the original still means them to
    // be disabled.
    HRButtonsDisabled(const HRButtonsDisabled&) = delete;
    HRButtonsDisabled& operator=(const HRButtonsDisabled&) = delete;
};

void warn(const QString& text)
{
    (void)MessageDlgPos(text, TMsgDlgType::mtWarning, mbOK, 0, 400, 400);
}

bool anyAxisMoving(TKyrCom& com)
{
    for (int axis = 0; axis < 5; ++axis)
        if (com.IsStageAxisMoving(axis))
            return true;
    return false;
}

// t is in millidegrees and the tolerance is one degree, limits included: for 55 degrees, 54000 to
// 56000 pass.
bool tiltNear(double t, double degrees)
{
    return std::abs(t - degrees * 1000.0) <= 1000.0;
}

} // namespace

// Sets the flag and both buttons together. A click may already have changed the button that was
// pressed, so this call also brings it back when a switch is refused. Saving is left to the
// caller.
void TScreenManager::SetHRModeState(bool on)
{
    HRModeState = on;
    forEachHRButton([on](TKyrBtn* b) { b->setDown(on); });
}

// Without a home path the mode starts as off. The stage is not moved here; just the flag and the
// buttons are set.
void TScreenManager::LoadHRModeState()
{
    const QString home = ScreensHomePath();
    bool on = false;
    if (!home.isEmpty())
        on = ReadBoolSetting(IniFile(JoinPath(home, kInitFile)), kStateSection, kStateKey);
    SetHRModeState(on);
}

void TScreenManager::SaveHRModeState()
{
    const QString home = ScreensHomePath();
    if (home.isEmpty())
        return;
    IniFile ini(JoinPath(home, kInitFile));
    if (!ini.WriteBool(kStateSection, kStateKey, HRModeState)) {
        qCWarning(lcHiRes) << "high-resolution state not written to" << ini.FileName();
        (void)MessageDlgPos(QStringLiteral("The high-resolution state could not be written to %1.").arg(ini.FileName()),
            TMsgDlgType::mtError, mbOK, 0, 400, 400);
    }
}

// The result is in millimetres. An installed source has precedence over the file and is not capped
// here; a file value of 3.5 becomes 2.0, while 1.5 is used as it is.
double TScreenManager::GetHrOffsetLength() const
{
    if (HrOffsetLengthSource)
        return HrOffsetLengthSource();
    const QString home = ScreensHomePath();
    if (home.isEmpty())
        return 2.0;
    // The column's settings file holds the step at 2 mm, as the column does.
    const double l = ReadFloatSetting(IniFile(JoinPath(home, QStringLiteral("KyrMSem.ini"))),
        QStringLiteral("SEM_HIGHRESO_PARAMETER"), QStringLiteral("SEM_HR_deltaZ"));
    return l > 2.0 ? 2.0 : l;
}

// Enters or leaves the mode in a fixed order: refusals that change nothing, the confirmation, the
// stage move, then the limits, the optics and the saved state according to where the stage ended.
// It returns after the move has finished or given up, and messages are processed meanwhile.
void TScreenManager::SetHRMode(bool on)
{
    if (on == HRModeState)
        return;
    // Kept apart because HRModeState is set to true for the travel and can no longer tell where
    // the switch started.
    const bool wasOn = HRModeState;
    // A refusal leaves the mode as the stage really is: refusing to leave
    // keeps HR on (the stage is still raised) with its limits.
    const auto refuse = [this, wasOn](const QString& text) {
        warn(text);
        SetHRModeState(wasOn);
    };
    if (ProcessViewGasGunDown()) {
        refuse(QStringLiteral("Please move Gas Injector upward before HR mode action."));
        return;
    }
    if (!KyrCom) {
        refuse(QStringLiteral("The instrument link is not open: high-resolution mode cannot be switched."));
        return;
    }
    try {
        if (anyAxisMoving(*KyrCom)) {
            refuse(QStringLiteral("Moving... Stage.\r\n\r\n  Please retry."));
            return;
        }
        const double t = KyrCom->GetStageAxisPosition(3);
        const bool hrHolder = SelectedHolderType() == 1;
        const QString tilt55 = QStringLiteral("Tilt angle is Not correct.\r\n\r\n   Please move to 55.0 (deg).");
        // Holder and tilt are checked on entering only, so a tilt away from the nominal angle does
        // not prevent leaving.
        if (!wasOn) {
            if (hrHolder) {
                if (!tiltNear(t, 20.0)) {
                    refuse(QStringLiteral("Tilt angle is Not correct.\r\n\r\n   Please move to 20.0 (deg)."));
                    return;
                }
            } else {
                const uint8_t machine = GetMachineType();
                // Machine types 1 and 2 may enter with another holder. On other types this takes a
                // user level above 2, and a missing KyrSysInfo counts as level 0 and is refused.
                if (machine != 1 && machine != 2) {
                    const uint8_t level = KyrSysInfo ? KyrSysInfo->UserLevel : 0;
                    if (level <= 2) {
                        refuse(QStringLiteral(
                            "Current holder is Not supported.\r\n\r\n   Please exchange sample holder to HR Holder."));
                        return;
                    }
                }
                if (!tiltNear(t, 55.0)) {
                    refuse(tilt55);
                    return;
                }
            }
        }
        const double l = GetHrOffsetLength();
        double dY = 0.0;
        double dZ = l;
        if (hrHolder) {
            // The offset is turned by the angle still lacking to 55 degrees. At t = 20000 that is
            // 35 degrees, so a step of 2 mm becomes dY = -1.147 and dZ = 1.638. On other holders
            // the whole step goes into Z.
            const double a = (55000.0 - t) * M_PI / 180.0 / 1000.0;
            dY = -std::sin(a) * l;
            dZ = std::cos(a) * l;
        }
        if (!wasOn) {
            // Just entering is confirmed, as it raises the stage. Any answer but Yes leaves the
            // mode off and lifts the pressed button again.
            const int answer = MessageDlgPos(Format(QStringLiteral("Move Z axis Upward (%6.3fmm). OK ?"), { dZ }),
                TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, 400, 400);
            if (answer != mrYes) {
                SetHRModeState(false);
                return;
            }
        }
        const bool target = !wasOn;
        // While the stage travels it counts as raised: nothing may lower a
        // gas injector into its way.
        HRModeState = true;
        // The narrowed limits enclose the raised position, so they have to be off before the stage
        // is sent back out of it.
        if (!target && StageLimit)
            StageLimit->DisableLimit(kHRSource);
        const bool arrived = MoveForHRMode(target, dY, dZ);
        if (!arrived)
            warn(target ? QStringLiteral("The stage did not reach the high-resolution position.\r\n\r\n"
                                         "   High-resolution mode stays off.")
                        : QStringLiteral("The stage did not return from the high-resolution position.\r\n\r\n"
                                         "   High-resolution mode stays on."));
        // A move that did not arrive leaves the stage where it was meant to
        // leave: entering failed is off, leaving failed is still on.
        const bool state = arrived ? target : wasOn;
        // Settled before the limits are handled, because the HRModeOn hook of StageLimit reads
        // this flag.
        HRModeState = state;
        // Also reached after a failed return: the limits switched off above are then laid anew
        // around the place where the stage stands now.
        if (state && StageLimit) {
            StageLimit->SetLimitsAroundPosition(2.0, 2.0, 0.001, 1.0, 0.1);
            StageLimit->SaveLimits();
            StageLimit->EnableLimit(kHRSource);
        }
        // A move that failed keeps the old mode, and the optics then keep the settings that belong
        // to it.
        if (state != wasOn) {
            const TScanCtrl* eb = GetEbScanCtrl();
            const int index = eb ? eb->CurrentIndex : 0;
            if (SwitchSemOpticsHR)
                SwitchSemOpticsHR(index, state);
            else
                qCWarning(lcHiRes) << "no SEM optics table: its high-resolution settings were not switched";
        }
        SetHRModeState(state);
        SaveHRModeState();
    } catch (const Exception& e) {
        (void)MessageDlgPos(e.Message(), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        // The error may have come during the travel, when the flag was already true; entering must
        // then fall back to off.
        SetHRModeState(wasOn);
    }
}

// Moves Y and Z by the given millimetres, forwards on entering and backwards on leaving, and waits
// for both. True means that each axis was seen at rest within 5 um of its target. The caller must
// have checked that KyrCom is set.
bool TScreenManager::MoveForHRMode(bool on, double dY, double dZ)
{
    HRButtonsDisabled busy;
    TKyrCom& com = *KyrCom;
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    com.GetStagePosition(x, y, z, t, r);
    const double sign = on ? 1.0 : -1.0;
    // Positions are in micrometres and offsets in millimetres. With dZ = 2.0 a Z of 10000 becomes
    // 12000 on entering, and on leaving 12000 goes back to 10000.
    double targetY = y + sign * dY * 1000.0;
    double targetZ = z + sign * dZ * 1000.0;
    if (StageLimit) {
        // Limits the targets to StageLimit's Org range, given in millimetres. Arrival is judged by
        // the clamped target, so a shortened move still counts as arrived.
        targetY = std::clamp(targetY, StageLimit->GetOrgMinY() * 1000.0, StageLimit->GetOrgMaxY() * 1000.0);
        targetZ = std::clamp(targetZ, StageLimit->GetOrgMinZ() * 1000.0, StageLimit->GetOrgMaxZ() * 1000.0);
    }
    // Has to come before the move command: in EDS mode the analyser must be holding, and the start
    // position recorded, before the stage leaves it.
    if (Form_EDSMessage)
        Form_EDSMessage->BeginStageMove();
    // X, T and R are sent with the values just read, so the command asks for no change on those
    // axes.
    com.MoveStageAll(x, targetY, targetZ, t, r, 0);

    struct Axis {
        int number;
        double target;
        bool done;
    };
    std::array<Axis, 2> axes { { { kAxisY, targetY, false }, { kAxisZ, targetZ, false } } };
    for (int pass = 0; pass < kHrMovePasses; ++pass) {
        // Keeps the program responding during the wait; operator input can arrive here, which is
        // why the HR buttons are disabled for the whole function.
        ProcessMessages();
        for (Axis& a : axes) {
            // An axis is judged only at rest, since one passing through its target has not
            // arrived. Once done it is not checked again.
            if (a.done || com.IsStageAxisMoving(a.number))
                continue;
            // An axis resting off target gets its command again every kHrResendPasses passes. Pass
            // 0 is left out, because the first command has only just been sent.
            if (std::abs(com.GetStageAxisPosition(a.number) - a.target) <= kArrivedWithin)
                a.done = true;
            else if (pass > 0 && pass % kHrResendPasses == 0)
                com.MoveStageAxis(a.number, static_cast<float>(a.target));
        }
        if (axes[0].done && axes[1].done)
            return true;
        Sleep(kHrMovePassMs);
    }
    // On giving up, stops just the axes that have not arrived, so that none travels on after the
    // failure is reported.
    for (const Axis& a : axes)
        if (!a.done)
            com.StopStage(a.number);
    qCWarning(lcHiRes) << "high-resolution stage move gave up: Y" << com.GetStageAxisPosition(kAxisY) << "of"
                       << targetY << ", Z" << com.GetStageAxisPosition(kAxisZ) << "of" << targetZ;
    return false;
}

// Switches the limit of the tilt source and keeps HrStageLimitOn, which the MinusTiltOn hook
// reports, in step with it.
void TScreenManager::SetHrStageLimit(bool on)
{
    if (!StageLimit)
        return;
    const bool enabled = StageLimit->IsLimitEnabled(kTiltSource);
    // Already as wanted: the flag is brought into line, but the limits are not laid again around
    // the present position.
    if (on == enabled) {
        HrStageLimitOn = on;
        return;
    }
    // The wanted state differs from the present one at this point, so an enabled limit means it is
    // to go off.
    if (enabled) {
        StageLimit->DisableLimit(kTiltSource);
        HrStageLimitOn = false;
        return;
    }
    // The range is set before the limit is enabled, so that no older range comes into force in
    // between.
    StageLimit->SetLimitsAroundPosition(1.0, 1.0, 22.0, 65.0, 0.4);
    StageLimit->EnableLimit(kTiltSource);
    HrStageLimitOn = true;
}

void TScreenManager::RefreshStageLimitViews()
{
    for (TScreenTools* tools : { MainStripTools(), SideStripTools() })
        if (tools)
            tools->ShowStageLimitInfo();
}

// Needs StageLimit to exist already; called earlier, it installs nothing. The hooks look up the
// global ScreenManager each time they run instead of keeping this object, and so answer false or
// do nothing while it is null.
void TScreenManager::InstallStageLimitHooks()
{
    if (!StageLimit)
        return;
    StageLimit->HRModeOn = [] { return ScreenManager && ScreenManager->HRModeState; };
    StageLimit->MinusTiltOn = [] { return ScreenManager && ScreenManager->HrStageLimitOn; };
    StageLimit->RefreshLimitIndicators = [] {
        if (ScreenManager)
            ScreenManager->RefreshStageLimitViews();
    };
}
