#include "columns/sem/JSEMData.h"

#include <algorithm>
#include <cmath>

#include <QLoggingCategory>

#include "columns/tfe/TFEData.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "screens/ioncondition/OverlayMessage.h"
#include "shell/KyrMainFormSub.h"
#include "shell/StartupMainForm.h"

Q_LOGGING_CATEGORY(lcJSemData, "kyr.columns.jsem")

double TJSEMData::limitedSum(double a, double b)
{
    return std::clamp(a + b, -kShiftLimit, kShiftLimit);
}

void TJSEMData::SetBeamShiftX(double value)
{
    BeamShiftX = value;
    if (KyrCom)
        KyrCom->SetSemBeamShiftX(-limitedSum(BeamShiftX, PanShiftX));
}

void TJSEMData::SetBeamShiftY(double value)
{
    BeamShiftY = value;
    if (KyrCom)
        KyrCom->SetSemBeamShiftY(-limitedSum(BeamShiftY, PanShiftY));
}

void TJSEMData::SetBeamShiftXY(double x, double y)
{
    BeamShiftX = x;
    BeamShiftY = y;
    if (KyrCom)
        KyrCom->SetSemBeamShift(-limitedSum(BeamShiftX, PanShiftX), -limitedSum(BeamShiftY, PanShiftY));
}

namespace
{
// The pan shift that keeps beam shift plus pan within the limit.
double limitedPan(double beam, double pan)
{
    if (beam + pan > TJSEMData::kShiftLimit)
        return TJSEMData::kShiftLimit - beam;
    if (beam + pan < -TJSEMData::kShiftLimit)
        return -TJSEMData::kShiftLimit - beam;
    return pan;
}
} // namespace

void TJSEMData::SetPanShiftX(double value)
{
    PanShiftX = limitedPan(BeamShiftX, value);
    if (KyrCom)
        KyrCom->SetSemBeamShiftX(-limitedSum(BeamShiftX, PanShiftX));
}

void TJSEMData::SetPanShiftY(double value)
{
    PanShiftY = limitedPan(BeamShiftY, value);
    if (KyrCom)
        KyrCom->SetSemBeamShiftY(-limitedSum(BeamShiftY, PanShiftY));
}

void TJSEMData::SetPanShiftXY(double x, double y)
{
    PanShiftX = limitedPan(BeamShiftX, x);
    PanShiftY = limitedPan(BeamShiftY, y);
    if (KyrCom)
        KyrCom->SetSemBeamShift(-limitedSum(BeamShiftX, PanShiftX), -limitedSum(BeamShiftY, PanShiftY));
}

void TJSEMData::SetVInt(double kV)
{
    VInt = kV;
    if (KyrCom)
        KyrCom->SetJSemVInt(kV);
    if (kV >= 1.0 || !Form_KyrMainSub)
        return;
    // Below 1 kV the upper detectors see no signal: both of the side panel's
    // detector selections go to "Lower".
    TKyrBtn* sem = Form_KyrMainSub->KyrBtn_DetecImage1SEM;
    TKyrBtn* fib = Form_KyrMainSub->KyrBtn_DetecImage1;
    if (!sem || !fib || (sem->Down() && fib->Down()))
        return;
    if (!sem->Down()) {
        sem->setDown(true);
        Form_KyrMainSub->KyrBtn_DetecSEMClick(sem);
    }
    if (!fib->Down()) {
        fib->setDown(true);
        Form_KyrMainSub->KyrBtn_DetecFIBClick(fib);
    }
    ShowTimedMessage(QStringLiteral("Detector is changed to Lower"), 2);
}

void TJSEMData::SetAfcScanK(double value)
{
    AfcScanK = value;
    if (KyrCom)
        KyrCom->SetSemAfcScanK(value);
}

void TJSEMData::SetUpperLowerRatio(double percent)
{
    // The same full weight the screen manager gives the A-type column's mix.
    constexpr double kFullWeight = 1.6;
    UpperLowerRatio = percent;
    if (KyrCom)
        KyrCom->SetSedAddRatio(percent / 100.0 * kFullWeight, (100.0 - percent) / 100.0 * kFullWeight);
}

double TJSEMData::GetCL1() const
{
    if (GetHardState() == kHardVirtual || !KyrCom)
        return CL1;
    return std::fabs(KyrCom->GetJSemCL1());
}

void TJSEMData::StartAcceleration(double acc, double cl1)
{
    Acc = std::fabs(acc);
    CL1 = std::fabs(cl1);
    if (!MainteForm) {
        qCWarning(lcJSemData) << "no maintenance window: the acceleration is not started";
        return;
    }
    if (MainteForm->TFEData) {
        MainteForm->TFEData->TargetAccV = Acc;
        MainteForm->TFEData->TargetCL1 = CL1;
        MainteForm->ShowTFEData();
    }
    MainteForm->KyrBtn_TFEAccOnClick(MainteForm->KyrBtn_TFEAccOn);
}
