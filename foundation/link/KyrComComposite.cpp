// Operations that add decisions on top of the plain server calls: column
// supplies and detectors switched on and off, brightness and contrast routed
// to the detector channel of the image shown, the scan axes' magnification
// factors kept in step with the deflection hardware, the acceleration-voltage
// index, the scan and stigmator constants, the system output lines, the
// alarm inputs and the interlock reset pulses.
#include "foundation/link/KyrCom.h"
#include "foundation/link/LinkItems.h"

#include <cmath>
#include <limits>

#include "foundation/blocks/KyrBlockData.h"
#include "platform/base/Clock.h"

namespace
{

// Supply units of the optics server.
enum class Supply : int32_t {
    IonGun = 0,
    IAU = 1,
    CL = 2,
    PMT1 = 3,
    SED1 = 4,
    CPD = 5,
    SED2 = 6,
    EGun = 7,
    GasTemp = 8,
};

constexpr int64_t kSettleMs = 100;

constexpr int32_t kSystemLinesPort = 0x002;
constexpr int32_t kTowerLamp1Bit = 0x1;
constexpr int32_t kTowerLamp2Bit = 0x2;
constexpr int32_t kTowerLamp3Bit = 0x4;
constexpr int32_t kEdsBit = 0x8;
constexpr int32_t kIRLightBit = 0x10;

constexpr int32_t kResetPort = 0x001;
constexpr int32_t kMainResetBit = 0x1;
constexpr int32_t kIonResetBit = 0x2;
constexpr int32_t kGasResetPort = 0xB00;
constexpr int32_t kGasIonResetBit = 0x1;

constexpr int32_t kAlarmInputPort = 0;
constexpr int32_t kProbeContactBit = 0x8000;
constexpr int32_t kAlarmInput1Bit = 0x40;
constexpr int32_t kAlarmInput2Bit = 0x10;

// The SEID detector's bits on the ion-column register block.
constexpr int32_t kSeidPortOffset = 4;
constexpr int32_t kSeidOnValue = 0x2C2;
constexpr int32_t kSeidOnMask = 0x2FE;
constexpr int32_t kSeidOffMask = 0x2A0;

constexpr int32_t kAxisXOutput = 0x315;
constexpr int32_t kAxisYOutput = 0x316;
constexpr int32_t kStigmaOutput = 0x30D; // X, XM, Y, YM in this order
constexpr int32_t kBeamGroup = 3;
constexpr int32_t kBeamAxisXItem = 8;
constexpr int32_t kBeamAxisYItem = 9;
constexpr int32_t kBeamStigmaItem = 4; // X, XM, Y, YM in this order
constexpr int32_t kIos2StigmaItem = 14; // X, XM, Y, YM in this order
constexpr int32_t kIos2MagFactorXItem = 0;
constexpr int32_t kIos2MagFactorYItem = 1;

// Contrast channels of the SED-W (detector 2) and SED-R (detector 0) images.
constexpr int32_t kContrastSedW = 0x618;
constexpr int32_t kContrastSedR = 0x61A;

// The image shown, as the detector modes count them.
enum class Image { SedW, SedR, Add };

void SetSupply(TKyrCom& com, Supply unit, bool on)
{
    OleCheck(com.SockOptics().SetSupply(static_cast<int32_t>(unit), on ? 1 : 0));
}

WordBool GetSupply(TKyrCom& com, Supply unit)
{
    WordBool on = kWordFalse;
    OleCheck(com.SockOptics().GetSupply(static_cast<int32_t>(unit), on));
    return on;
}

// On "HARD3" hardware the operator panel's two dials take the detector's
// brightness (dial 0, turning down) and contrast (dial 1) outputs.
void AssignDetectorDials(TKyrCom& com, int32_t brightnessTarget, int32_t contrastTarget)
{
    if (com.GetHardName() != QStringLiteral("HARD3"))
        return;
    com.ConfigHard3Dac(0, 3, brightnessTarget, 0, 4095, -1, 1, 1);
    com.ConfigHard3Dac(1, 3, contrastTarget, 0, 4095, 1, 1, 18);
}

double RealConstant(TKyrCom& com, int32_t group, int32_t item)
{
    double value = 0.0;
    OleCheck(com.SockHard3().GetRealConstant(group, item, value));
    return value;
}

int32_t IntConstant(TKyrCom& com, int32_t group, int32_t item)
{
    int32_t value = 0;
    OleCheck(com.SockHard3().GetIntConstant(group, item, value));
    return value;
}

// The largest integer not above a constant; a constant beyond the integers
// gives the nearest end, none at all 0.
int32_t FloorToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double f = std::floor(value);
    if (f <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (f >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(f);
}

void SetStigmaConst(TKyrCom& com, int32_t which, int32_t value)
{
    if (com.GetIosType() == 1)
        OleCheck(com.SockHard3().SetIntConstant(kFibGroup, kIos2StigmaItem + which, value));
    else
        com.WriteReg(kStigmaOutput + which, value);
}

int32_t GetStigmaConst(TKyrCom& com, int32_t which)
{
    if (com.GetIosType() == 1)
        return IntConstant(com, kFibGroup, kIos2StigmaItem + which);
    return FloorToInt(RealConstant(com, kBeamGroup, kBeamStigmaItem + which));
}

// The SEM image follows its detector operations, SED-R tested first.
Image SemImage(const TKyrCom& com)
{
    if (com.SedOperationR == 1)
        return Image::SedW;
    if (com.SedOperationW == 1)
        return Image::SedR;
    return Image::Add;
}

Image FibImage(TKyrCom& com)
{
    switch (com.GetDetectorSelect()) {
    case 1:
        return Image::SedR;
    case 2:
        return Image::Add;
    default:
        return Image::SedW;
    }
}

void WriteBrightness(TKyrCom& com, Image image, double value)
{
    switch (image) {
    case Image::SedW:
        com.SetDetectorBrightness(2, value + com.BrightnessOffset);
        break;
    case Image::SedR:
        com.SetDetectorBrightness(0, value + com.BrightnessOffsetSedR);
        break;
    case Image::Add:
        com.SetDetectorBrightness(4, value);
        break;
    }
}

double ReadBrightness(TKyrCom& com, Image image)
{
    switch (image) {
    case Image::SedW:
        return com.GetDetectorBrightness(2) - com.BrightnessOffset;
    case Image::SedR:
        return com.GetDetectorBrightness(0) - com.BrightnessOffsetSedR;
    case Image::Add:
        break;
    }
    return com.GetDetectorBrightness(4);
}

// Each contrast channel has its own offset and gain, the SED-W channel the
// first pair of detector factors, the SED-R channel the second.
double ContrastGain(TKyrCom& com, int32_t channel)
{
    return channel == kContrastSedW ? com.GetSedK1() : com.GetSedK2();
}

double ContrastOffset(TKyrCom& com, int32_t channel)
{
    return channel == kContrastSedW ? com.GetSedA1() : com.GetSedA2();
}

void WriteContrastChannel(TKyrCom& com, int32_t channel, double value)
{
    const double gain = ContrastGain(com, channel);
    const double offset = ContrastOffset(com, channel);
    com.WriteReg(channel, ValueToCode(12, value * gain + offset, 0.0, 10.0));
}

// The gain getters never answer below 0.001, so this never divides by zero.
double ReadContrastChannel(TKyrCom& com, int32_t channel)
{
    const double volts = CodeToValue(com.ReadOutputReg(channel), 12, 0.0, 10.0);
    const double offset = ContrastOffset(com, channel);
    return (volts - offset) / ContrastGain(com, channel);
}

// The Add image carries a contrast difference of its own; it never goes below 0.
double AddImageContrast(const TKyrCom& com, double value)
{
    const double v = value - com.ContrastDifferenceSedW;
    return v > 0.0 ? v : 0.0;
}

void SetLine(TKyrCom& com, int32_t bit, bool on)
{
    if (on)
        com.SetPortBits(kSystemLinesPort, bit);
    else
        com.ClearPortBits(kSystemLinesPort, bit);
}

WordBool TestLine(TKyrCom& com, int32_t bit)
{
    return ToWordBool(com.TestPortBits(kSystemLinesPort, bit));
}

bool TestAlarmInput(TKyrCom& com, int32_t bit)
{
    WordBool any = kWordFalse;
    OleCheck(com.SockHard3().TestInputPort(kAlarmInputPort, bit, any));
    return any != 0;
}

// The IOS2 deflection hardware: the ion column's deflection stages can make
// good a smaller factor on one axis.
bool HasIos2Deflection(TKyrCom& com)
{
    if (com.GetIosType() != 1)
        return false;
    int32_t revision = 0;
    OleCheck(com.SockHard3().GetHardwareInfo(6, 5, revision));
    return revision > 0;
}

void SendMagFactorToBothAxes(TKyrCom& com, double value)
{
    OleCheck(com.SockHard3().SetMagFactorX(value));
    Sleep(kSettleMs);
    OleCheck(com.SockHard3().SetMagFactorY(value));
    Sleep(kSettleMs);
}

void RewriteDeflectionX(TKyrCom& com)
{
    com.WriteFibDefUpperX(true);
    com.WriteFibDefLowerX(true);
}

void RewriteDeflectionY(TKyrCom& com)
{
    com.WriteFibDefUpperY(true);
    com.WriteFibDefLowerY(true);
}

void PulseResetLine(TKyrCom& com, int32_t port, int32_t bit)
{
    com.SetPortBits(port, bit);
    Sleep(kSettleMs);
    com.ClearPortBits(port, bit);
}

} // namespace

// ---------------------------------------------------------------- supplies

void TKyrCom::IonGunPowerOn()
{
    SetSupply(*this, Supply::IonGun, true);
}
void TKyrCom::IonGunPowerOff()
{
    SetSupply(*this, Supply::IonGun, false);
}
WordBool TKyrCom::GetIonGunPower()
{
    return GetSupply(*this, Supply::IonGun);
}

// The lens is brought to zero before its supply comes on and after it goes off.
void TKyrCom::IAUPowerOn()
{
    SetOLCoarse(0.0);
    Sleep(kSettleMs);
    SetSupply(*this, Supply::IAU, true);
}

void TKyrCom::IAUPowerOff()
{
    SetSupply(*this, Supply::IAU, false);
    SetOLCoarse(0.0);
    Sleep(kSettleMs);
}

WordBool TKyrCom::GetIAUPower()
{
    return GetSupply(*this, Supply::IAU);
}

void TKyrCom::CLPowerOn()
{
    SetCLDirect(0.0);
    Sleep(kSettleMs);
    SetSupply(*this, Supply::CL, true);
}

void TKyrCom::CLPowerOff()
{
    SetSupply(*this, Supply::CL, false);
    SetCLDirect(0.0);
    Sleep(kSettleMs);
}

WordBool TKyrCom::GetCLPower()
{
    return GetSupply(*this, Supply::CL);
}

void TKyrCom::PMT1PowerOn()
{
    SetSupply(*this, Supply::PMT1, true);
}
void TKyrCom::PMT1PowerOff()
{
    SetSupply(*this, Supply::PMT1, false);
}
WordBool TKyrCom::GetPMT1Power()
{
    return GetSupply(*this, Supply::PMT1);
}

void TKyrCom::SED1PowerOn()
{
    SetSupply(*this, Supply::SED1, true);
    AssignDetectorDials(*this, 0x19, 0x18);
}

void TKyrCom::SED1PowerOff()
{
    SetSupply(*this, Supply::SED1, false);
}
WordBool TKyrCom::GetSED1Power()
{
    return GetSupply(*this, Supply::SED1);
}

void TKyrCom::CPDPowerOn()
{
    SetSupply(*this, Supply::CPD, true);
    AssignDetectorDials(*this, 0x1B, 0x1A);
}

void TKyrCom::CPDPowerOff()
{
    SetSupply(*this, Supply::CPD, false);
}
WordBool TKyrCom::GetCPDPower()
{
    return GetSupply(*this, Supply::CPD);
}

void TKyrCom::SED2PowerOn()
{
    SetSupply(*this, Supply::SED2, true);
}
void TKyrCom::SED2PowerOff()
{
    SetSupply(*this, Supply::SED2, false);
}
WordBool TKyrCom::GetSED2Power()
{
    return GetSupply(*this, Supply::SED2);
}

void TKyrCom::EGunPowerOn()
{
    SetSupply(*this, Supply::EGun, true);
}
void TKyrCom::EGunPowerOff()
{
    SetSupply(*this, Supply::EGun, false);
}
WordBool TKyrCom::GetEGunPower()
{
    return GetSupply(*this, Supply::EGun);
}

void TKyrCom::GasTempPowerOn()
{
    SetSupply(*this, Supply::GasTemp, true);
}
void TKyrCom::GasTempPowerOff()
{
    SetSupply(*this, Supply::GasTemp, false);
}

WordBool TKyrCom::GetGasTempPower()
{
    // Under direct gas control the multi-gas system heats the gas itself.
    if (GisCtrlMode)
        return kWordTrue;
    return GetSupply(*this, Supply::GasTemp);
}

void TKyrCom::SEIDPowerOn()
{
    WritePortBits(RegisterBlockAddress(kSeidPortOffset), kSeidOnValue, kSeidOnMask);
    AssignDetectorDials(*this, 0x19, 0x18);
}

void TKyrCom::SEIDPowerOff()
{
    WritePortBits(RegisterBlockAddress(kSeidPortOffset), 0, kSeidOffMask);
}

bool TKyrCom::GetSEIDPower()
{
    const int32_t port = RegisterBlockAddress(kSeidPortOffset);
    return TestPortBits(port, 0x200) && TestPortBits(port, 0x80) && TestPortBits(port, 0x40);
}

void TKyrCom::ConfigHard3Dac(int32_t channel, int32_t kind, int32_t target, int32_t low, int32_t high,
    int32_t direction, int32_t arg7, int32_t arg8)
{
    OleCheck(sockHard3_->ConfigDac(channel, kind, target, low, high, direction, arg7, arg8));
}

// ---------------------------------------------------------------- scan constants

void TKyrCom::SetAccIndex(uint8_t index)
{
    double kV;
    switch (index) {
    case 0:
        kV = 5.0;
        break;
    case 1:
        kV = 10.0;
        break;
    case 2:
        kV = 15.0;
        break;
    case 3:
        kV = 20.0;
        break;
    case 4:
        kV = 25.0;
        break;
    case 6:
        kV = 1.0;
        break;
    case 7:
        kV = 2.0;
        break;
    case 8:
        kV = 3.0;
        break;
    default:
        kV = 30.0;
        break;
    }
    OleCheck(sockHard3_->SetAccVoltage(kV));
}

uint8_t TKyrCom::GetAccIndex()
{
    struct Step {
        double below;
        uint8_t index;
    };
    static constexpr Step kSteps[]
        = { { 1.5, 6 }, { 2.5, 7 }, { 3.5, 8 }, { 7.5, 0 }, { 12.5, 1 }, { 17.5, 2 }, { 22.5, 3 }, { 27.5, 4 } };
    const double kV = monitData_->GetAccVoltage();
    for (const Step& step : kSteps)
        if (kV < step.below)
            return step.index;
    return 5;
}

void TKyrCom::SetShiftX(double value)
{
    OleCheck(sockHard3_->SetShiftX(value));
}
void TKyrCom::SetShiftY(double value)
{
    OleCheck(sockHard3_->SetShiftY(value));
}
double TKyrCom::GetShiftX()
{
    return monitData_->GetShiftX();
}
double TKyrCom::GetShiftY()
{
    return monitData_->GetShiftY();
}

void TKyrCom::SetAxisX(int32_t value)
{
    WriteReg(kAxisXOutput, value);
}
void TKyrCom::SetAxisY(int32_t value)
{
    WriteReg(kAxisYOutput, value);
}
int32_t TKyrCom::GetBeamConstant()
{
    return FloorToInt(RealConstant(*this, kBeamGroup, kBeamAxisXItem));
}
int32_t TKyrCom::GetAxisY()
{
    return FloorToInt(RealConstant(*this, kBeamGroup, kBeamAxisYItem));
}

void TKyrCom::SetStigmaXConst(int32_t value)
{
    SetStigmaConst(*this, 0, value);
}
void TKyrCom::SetStigmaXMConst(int32_t value)
{
    SetStigmaConst(*this, 1, value);
}
void TKyrCom::SetStigmaYConst(int32_t value)
{
    SetStigmaConst(*this, 2, value);
}
void TKyrCom::SetStigmaYMConst(int32_t value)
{
    SetStigmaConst(*this, 3, value);
}
int32_t TKyrCom::GetStigmaXConst()
{
    return GetStigmaConst(*this, 0);
}
int32_t TKyrCom::GetStigmaXMConst()
{
    return GetStigmaConst(*this, 1);
}
int32_t TKyrCom::GetStigmaYConst()
{
    return GetStigmaConst(*this, 2);
}
int32_t TKyrCom::GetStigmaYMConst()
{
    return GetStigmaConst(*this, 3);
}

void TKyrCom::SendHVSlowupParams(uint8_t column, double p1, double p2, double p3, double p4)
{
    OleCheck(sockHard3_->SetHVSlowup(column, p1, p2, p3, p4));
}

void TKyrCom::SetSignalInput0(int32_t value)
{
    OleCheck(sockHard3_->SetSignalInput(0, value));
}
void TKyrCom::SetSignalInput1(int32_t value)
{
    OleCheck(sockHard3_->SetSignalInput(1, value));
}

// ---------------------------------------------------------------- magnification factors

// Both hardware axes carry the larger factor; the deflection stages of the
// axis with the smaller one scale it down by the ratio of the two. When the
// larger factor moves to the other axis, the stages of the axis that now
// carries it lose their ratio too, or that axis would stay scaled down.
void TKyrCom::SetMagFactorX(double value)
{
    if (!HasIos2Deflection(*this)) {
        MagFactorX = value;
        OleCheck(sockHard3_->SetMagFactorX(value));
        return;
    }
    const double oldX = MagFactorX;
    MagFactorX = value;
    if (MagFactorX > MagFactorY) {
        SendMagFactorToBothAxes(*this, MagFactorX);
        RewriteDeflectionY(*this);
        if (oldX < MagFactorY)
            RewriteDeflectionX(*this);
    } else {
        const bool yTakesOver = oldX > MagFactorY;
        if (yTakesOver)
            SendMagFactorToBothAxes(*this, MagFactorY);
        RewriteDeflectionX(*this);
        if (yTakesOver)
            RewriteDeflectionY(*this);
    }
}

void TKyrCom::SetMagFactorY(double value)
{
    if (!HasIos2Deflection(*this)) {
        MagFactorY = value;
        OleCheck(sockHard3_->SetMagFactorY(value));
        return;
    }
    const double oldY = MagFactorY;
    MagFactorY = value;
    if (MagFactorX > MagFactorY) {
        const bool xTakesOver = MagFactorX < oldY;
        if (xTakesOver)
            SendMagFactorToBothAxes(*this, MagFactorX);
        RewriteDeflectionY(*this);
        if (xTakesOver)
            RewriteDeflectionX(*this);
    } else {
        SendMagFactorToBothAxes(*this, MagFactorY);
        RewriteDeflectionX(*this);
        if (MagFactorX > oldY)
            RewriteDeflectionY(*this);
    }
}

double TKyrCom::GetMagFactorX()
{
    if (GetIosType() != 1)
        return monitData_->GetMagFactorX();
    int32_t revision = 0;
    OleCheck(sockHard3_->GetHardwareInfo(6, 5, revision));
    return revision > 0 ? MagFactorX : RealConstant(*this, kFibGroup, kIos2MagFactorXItem);
}

double TKyrCom::GetMagFactorY()
{
    if (GetIosType() != 1)
        return monitData_->GetMagFactorY();
    int32_t revision = 0;
    OleCheck(sockHard3_->GetHardwareInfo(6, 5, revision));
    return revision > 0 ? MagFactorY : RealConstant(*this, kFibGroup, kIos2MagFactorYItem);
}

// ---------------------------------------------------------------- brightness and contrast

void TKyrCom::SetBrightness(double value)
{
    if (GetBeamCtrlMode() == 1)
        SetSemBrightness(value);
    else
        SetFibBrightness(value);
}

void TKyrCom::SetSemBrightness(double value)
{
    WriteBrightness(*this, SemImage(*this), value);
}
void TKyrCom::SetFibBrightness(double value)
{
    WriteBrightness(*this, FibImage(*this), value);
}

double TKyrCom::GetBrightness()
{
    return GetBeamCtrlMode() == 1 ? GetBrightnessSel() : GetBrightnessHw();
}
double TKyrCom::GetBrightnessSel()
{
    return ReadBrightness(*this, SemImage(*this));
}
double TKyrCom::GetBrightnessHw()
{
    return ReadBrightness(*this, FibImage(*this));
}

// While the scan hardware serves the SEM its contrast goes through the optics
// server; while it serves the ion beam the SEM's detector channels are written
// directly, each one only when its detector is in use.
void TKyrCom::SetSemContrast(double value)
{
    const double v = SemImage(*this) == Image::Add ? AddImageContrast(*this, value) : value;
    if (GetBeamCtrlMode() == 1) {
        SetContrast(v);
        return;
    }
    if (SedOperationR != 1)
        WriteContrastChannel(*this, kContrastSedR, v);
    if (SedOperationW != 1)
        WriteContrastChannel(*this, kContrastSedW, v);
}

// The ion twin: the optics server while the ion beam is served, else the
// channels of the selected image. The selection is read afresh for each test,
// as the hardware holds it.
void TKyrCom::SetFibContrast(double value)
{
    const double v = GetDetectorSelect() == 2 ? AddImageContrast(*this, value) : value;
    if (GetBeamCtrlMode() == 0) {
        SetContrast(v);
        return;
    }
    const uint8_t first = GetDetectorSelect();
    if (first == 1 || first == 2)
        WriteContrastChannel(*this, kContrastSedR, v);
    const uint8_t second = GetDetectorSelect();
    if (second == 0 || second == 2)
        WriteContrastChannel(*this, kContrastSedW, v);
}

double TKyrCom::GetContrastSel()
{
    const bool semServed = GetBeamCtrlMode() == 1;
    const Image image = SemImage(*this);
    if (image == Image::Add)
        return GetContrast() + ContrastDifferenceSedW;
    if (semServed)
        return GetContrast();
    return ReadContrastChannel(*this, image == Image::SedW ? kContrastSedW : kContrastSedR);
}

double TKyrCom::GetContrastHw()
{
    if (GetBeamCtrlMode() == 0)
        return GetDetectorSelect() == 2 ? GetContrast() + ContrastDifferenceSedW : GetContrast();
    switch (GetDetectorSelect()) {
    case 2:
        return GetContrast() + ContrastDifferenceSedW;
    case 1:
        return ReadContrastChannel(*this, kContrastSedR);
    default:
        return ReadContrastChannel(*this, kContrastSedW);
    }
}

double TKyrCom::GetContrast()
{
    if (GetSemType() == 0)
        return CodeToValue(ReadOutputReg(kContrastSedW), 12, 0.0, 10.0);
    return monitData_->GetContrast();
}

// ---------------------------------------------------------------- system lines and inputs

void TKyrCom::SetTowerLamp1(WordBool on)
{
    SetLine(*this, kTowerLamp1Bit, on != 0);
}
void TKyrCom::SetTowerLamp2(WordBool on)
{
    SetLine(*this, kTowerLamp2Bit, on != 0);
}
void TKyrCom::SetTowerLamp3(WordBool on)
{
    SetLine(*this, kTowerLamp3Bit, on != 0);
}
WordBool TKyrCom::GetTowerLamp1()
{
    return TestLine(*this, kTowerLamp1Bit);
}
WordBool TKyrCom::GetTowerLamp2()
{
    return TestLine(*this, kTowerLamp2Bit);
}
WordBool TKyrCom::GetTowerLamp3()
{
    return TestLine(*this, kTowerLamp3Bit);
}

void TKyrCom::SetEdsSignal(WordBool on)
{
    SetLine(*this, kEdsBit, on == 0);
}
WordBool TKyrCom::GetEdsSignal()
{
    return ToWordBool(!TestPortBits(kSystemLinesPort, kEdsBit));
}

void TKyrCom::SetIRLight(WordBool on)
{
    SetLine(*this, kIRLightBit, on != 0);
}
WordBool TKyrCom::GetIRLight()
{
    return TestLine(*this, kIRLightBit);
}

bool TKyrCom::IsProbeContact()
{
    return TestAlarmInput(*this, kProbeContactBit);
}
bool TKyrCom::IsAlarmInput1()
{
    return TestAlarmInput(*this, kAlarmInput1Bit);
}
bool TKyrCom::IsAlarmInput2()
{
    return TestAlarmInput(*this, kAlarmInput2Bit);
}

void TKyrCom::PulseInterlockReset()
{
    PulseResetLine(*this, kResetPort, kMainResetBit);
}

void TKyrCom::PulseIonInterlockReset()
{
    // Under direct gas control the ion chamber's reset line is on the gas controller.
    if (GisCtrlMode)
        PulseResetLine(*this, kGasResetPort, kGasIonResetBit);
    else
        PulseResetLine(*this, kResetPort, kIonResetBit);
}
