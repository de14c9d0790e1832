#include "columns/asem/ZSEMData.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "columns/can/ZSEMCanIF.h"
#include "platform/base/Clock.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/KyrMainForm.h"
#include "shell/KyrMainFormSub.h"

namespace
{
int16_t toWord(double value)
{
    const double r = std::nearbyint(value);
    return static_cast<int16_t>(std::clamp(r, static_cast<double>(std::numeric_limits<int16_t>::min()),
        static_cast<double>(std::numeric_limits<int16_t>::max())));
}
} // namespace

TZSemCondition* TZSEMData::Condition(int index)
{
    if (index < kFirstSlot || index >= kFirstSlot + kSlots)
        return nullptr;
    return &Conditions[static_cast<size_t>(index - kFirstSlot)];
}

void TZSEMData::sendShift()
{
    if (CANCom)
        CANCom->SetBeamShiftXY(toWord(BeamShiftX + PanShiftX), toWord(BeamShiftY + PanShiftY));
}

void TZSEMData::SetBeamShiftXY(double x, double y)
{
    BeamShiftX = x;
    BeamShiftY = y;
    sendShift();
}

void TZSEMData::SetPanShiftX(double value)
{
    PanShiftX = value;
    sendShift();
}

void TZSEMData::SetPanShiftY(double value)
{
    PanShiftY = value;
    sendShift();
}

void TZSEMData::SetPanShiftXY(double x, double y)
{
    PanShiftX = x;
    PanShiftY = y;
    sendShift();
}

double TZSEMData::GetScanRotation() const
{
    if (!CANCom)
        return ScanRotation;
    // Tenths of a degree in a 16-bit word that reads back unsigned.
    int32_t tenths = CANCom->ScanRotation & 0xFFFF;
    if (tenths > 0x7FFF)
        tenths -= 0x10000;
    return tenths / 10.0;
}

void TZSEMData::SetScanRotation(double degrees)
{
    ScanRotation = degrees;
    if (CANCom)
        CANCom->SetScanRotation(static_cast<int32_t>(std::nearbyint(degrees * 10.0)));
}

void TZSEMData::SetDynFocusAmp(int32_t amplitude)
{
    DynFocusAmp = amplitude;
    if (CANCom)
        CANCom->SetDynFocusAmp(toWord(amplitude));
}

void TZSEMData::SetDynFocus(bool on)
{
    DynFocusOn = on;
    if (CANCom)
        CANCom->SetDynFocusOn(on);
}

void TZSEMData::SetAcc(double kV)
{
    AccVoltageKV = std::fabs(kV);
    if (!CANCom)
        return;
    CANCom->TargetEHT = static_cast<int32_t>(std::nearbyint(AccVoltageKV * 1000.0));
    const QString volts = QString::number(CANCom->TargetEHT);
    for (QWidget* strip : { static_cast<QWidget*>(Form_KyrMain), static_cast<QWidget*>(Form_KyrMainSub) }) {
        if (auto* box = strip ? strip->findChild<TComboBox*>(QStringLiteral("CbBox_ASEMAcc")) : nullptr)
            box->setText(volts);
    }
    if (CANCom->EHTOn && CANCom->TargetEHT != CANCom->EHTSet)
        StartEHT();
}

void TZSEMData::SetApertureNo(int32_t no)
{
    ApertureNo = no;
    if (CANCom)
        CANCom->SetApNo(no);
}

void TZSEMData::SetCLMode(int32_t mode)
{
    CLMode = mode;
    if (CANCom && CANCom->CLMode != mode)
        CANCom->SetCLMode(mode);
}

std::array<int32_t, 5> TZSEMData::GetLensValues() const
{
    if (!CANCom)
        return {};
    return { CANCom->OL, CANCom->OLFine, CANCom->StigmaX, CANCom->StigmaY, CANCom->WD };
}

void TZSEMData::SetLensValues(const std::array<int32_t, 5>& lens)
{
    if (!CANCom)
        return;
    CANCom->SetOL(lens[0]);
    CANCom->SetOLFine(static_cast<int16_t>(std::clamp(lens[1], 0, 4095)));
    CANCom->SetStigmaXY(toWord(lens[2]), toWord(lens[3]));
    CANCom->SetWD(lens[4]);
}

void TZSEMData::ApplyConditionAcc(const TZSemCondition& r)
{
    SetAccVoltage(r.AccVolt / 1000.0);
}

void TZSEMData::ApplyConditionRest(const TZSemCondition& r)
{
    SetCLMode(r.CLMode);
    Sleep(kRestStepMs);
    SetApertureNo(r.ApNo);
    Sleep(kRestStepMs);
    SetLensValues(r.Lens);
}
