#include "columns/sem/SEMData.h"

#include <algorithm>

#include "foundation/link/KyrCom.h"
#include "shell/StartupMainForm.h"

void TSEMData::sendX()
{
    if (KyrCom)
        KyrCom->SetMSemBeamShiftX(std::clamp(BeamShiftX + PanShiftX, -kShiftLimit, kShiftLimit));
}

void TSEMData::sendY()
{
    if (KyrCom)
        KyrCom->SetMSemBeamShiftY(std::clamp(BeamShiftY + PanShiftY, -kShiftLimit, kShiftLimit));
}

void TSEMData::SetBeamShiftX(double value)
{
    BeamShiftX = value;
    sendX();
}

void TSEMData::SetBeamShiftY(double value)
{
    BeamShiftY = value;
    sendY();
}

void TSEMData::SetPanShiftX(double value)
{
    PanShiftX = value;
    sendX();
}

void TSEMData::SetPanShiftY(double value)
{
    PanShiftY = value;
    sendY();
}

void TSEMData::SetAcc(double value)
{
    Acc = value;
    if (!KyrCom)
        return;
    KyrCom->SetMSemAccV(value);
    KyrCom->SetMSemScanModeCLAlign();
    KyrCom->SetMSemScanModeNormal();
}
