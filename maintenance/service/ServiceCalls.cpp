// What the service window owns and does for the other areas
// (foundation/windows/ServiceConstants.h): each reads the window's settings
// or runs its operation, and gives no value or does nothing without it.
#include "foundation/windows/ServiceConstants.h"

#include "maintenance/service/ServiceMain.h"
#include "platform/vcl/Controls.h"
#include "screens/KYRDragLine.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

// PowerRecoverModes hands out the window's array under this area's own size constant, so the two
// must stay equal; a mismatch stops the build here.
static_assert(servicewindow::kPowerUnits == TForm_Service::kPowerUnits);

namespace servicecalls
{
// Null while no service window exists, so functions that need the window test it first.
TForm_Service* window()
{
    return Form_Service;
}

bool ticked(const TCheckBox* box)
{
    // A missing box reads as unticked.
    return box && box->Checked();
}
} // namespace servicecalls

namespace servicewindow
{

using servicecalls::window;

std::optional<TiltRecovery> TiltRecoverySettings()
{
    // An empty result means there is no window, which differs from a window with all three boxes
    // unticked.
    if (!window())
        return std::nullopt;
    TiltRecovery r;
    r.X = servicecalls::ticked(window()->CheckBox_XRecoverAfterTilt);
    r.Y = servicecalls::ticked(window()->CheckBox_YRecoverAfterTilt);
    r.R = servicecalls::ticked(window()->CheckBox_RRecoverAfterTilt);
    r.Requirement = window()->GetTiltRecoveryRequirement();
    return r;
}

std::optional<uint8_t> OrientDirection()
{
    return window() ? std::optional(window()->GetOrientDirection()) : std::nullopt;
}

void SetArDial()
{
    if (window())
        window()->SetArDial();
}

void SetWideViewDial()
{
    if (window())
        window()->SetWideViewDial();
}

void RestoreDials()
{
    if (window())
        window()->RestoreDials();
}

void SendStigmaConstant(uint8_t accIndex)
{
    if (window())
        window()->SendStigmaConstant(accIndex);
}

void AutoStartHVMonitor(int beam)
{
    if (window())
        window()->AutoStartHVMonitor(beam);
}

void ShowFibDetector(uint8_t detector)
{
    if (window())
        window()->ShowDetectorButtons(detector);
}

void ReadStageControlData()
{
    if (window())
        window()->ReadStageControlData();
}

bool OpPanelPresent()
{
    // The grid is tested apart from the window, since the window may exist without it.
    return window() && window()->GridOpPnl;
}

QString OpPanelCell(int column, int row)
{
    return OpPanelPresent() ? window()->GridOpPnl->Cells(column, row) : QString();
}

void MarkOpPanelSent()
{
    if (OpPanelPresent())
        SetTag(window()->GridOpPnl, 0);
}

std::array<uint8_t, kPowerUnits> PowerRecoverModes()
{
    // Without a window the modes come from the form's static reader, so callers get an array
    // either way.
    return window() ? window()->PowerRecover : TForm_Service::ReadPowerRecover();
}

void SwitchOnAutoUnits(TKyrCom& com, const std::array<uint8_t, kPowerUnits>& modes)
{
    // A static operation: it works on the link passed in and needs no window.
    TForm_Service::SwitchOnAutoUnits(com, modes);
}

void ApplyDetectorPowerRows(bool cpdInstalled)
{
    if (window())
        window()->ApplyDetectorPowerRows(cpdInstalled);
}

void TakeColumnAngles(std::optional<double> semAngle, std::optional<double> arAngle, double tiltedFibAngle)
{
    // The window and its drag line can each be missing; in both cases the angles are dropped.
    if (TKYRDragLine* line = window() ? window()->DragLine : nullptr)
        line->TakeColumnAngles(semAngle, arAngle, tiltedFibAngle);
}

} // namespace servicewindow
