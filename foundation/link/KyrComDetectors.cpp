// The image detectors on the column controller: brightness and contrast of
// each channel, the operations of the three secondary-electron detectors in
// the mixed SEM image, the ion column's image selection, the correction
// factors kept as machine constants, and the detector mode that goes with the
// beam the scan and signal hardware serves.
#include "foundation/link/KyrCom.h"
#include "foundation/link/LinkItems.h"

namespace
{


constexpr int32_t kSedOperationPort = 0x607;
constexpr int32_t kImageSelectPort = 0x604;
constexpr int32_t kImage2Bit = 0x001;
constexpr int32_t kImageAddBit = 0x800;

// Add and Sub. bits of each detector on the SED operation port.
struct SedBits {
    int32_t add;
    int32_t sub;
};
constexpr SedBits kSedR { 0x01, 0x02 };
constexpr SedBits kSedL { 0x04, 0x08 };
constexpr SedBits kSedW { 0x10, 0x20 };

constexpr uint8_t kOpAdd = 0;
constexpr uint8_t kOpNone = 1;
constexpr uint8_t kOpSub = 2;

// Detector modes (and ion image selections).
constexpr uint8_t kModeSedW = 0;
constexpr uint8_t kModeSedR = 1;
constexpr uint8_t kModeAdd = 2;

// Machine constants of the ion-column group.
constexpr int32_t kItemA1 = 44;
constexpr int32_t kItemK1 = 48;
constexpr int32_t kItemK2 = 49;
constexpr int32_t kItemKUseDetector2 = 52;
constexpr int32_t kItemKUseDetector0 = 53;
constexpr int32_t kItemKUseDetector1 = 54;
constexpr int32_t kItemKUseOther = 55;

constexpr double kSmallestGain = 0.001;

int32_t BrightnessChannel(uint8_t detector)
{
    switch (detector) {
    case 0:
        return 0x61B;
    case 1:
        return 0x63A;
    case 2:
        return 0x619;
    case 4:
        return 0x63C;
    default:
        return 0x63B;
    }
}

int32_t ContrastChannel(uint8_t detector)
{
    switch (detector) {
    case 0:
        return 0x61A;
    case 1:
        return 0x61D;
    case 2:
        return 0x618;
    default:
        return 0x61E;
    }
}

int32_t KUseItem(uint8_t detector)
{
    switch (detector) {
    case 2:
        return kItemKUseDetector2;
    case 0:
        return kItemKUseDetector0;
    case 1:
        return kItemKUseDetector1;
    default:
        return kItemKUseOther;
    }
}

double RealConstant(TKyrCom& com, int32_t item)
{
    double value = 0.0;
    OleCheck(com.SockHard3().GetRealConstant(kFibGroup, item, value));
    return value;
}

void SetIntConstant(TKyrCom& com, int32_t item, int32_t value)
{
    OleCheck(com.SockHard3().SetIntConstant(kFibGroup, item, value));
}

// The factors are gains: one too small to divide by, or none at all, is unity.
double Gain(TKyrCom& com, int32_t item)
{
    const double value = RealConstant(com, item);
    return value >= kSmallestGain ? value : 1.0;
}

// Op 0 sets Add and clears Sub., 1 clears both, anything else is Sub.
void WriteSedOperation(TKyrCom& com, SedBits bits, uint8_t op)
{
    if (op == kOpAdd) {
        com.SetPortBits(kSedOperationPort, bits.add);
        com.ClearPortBits(kSedOperationPort, bits.sub);
    } else if (op == kOpNone) {
        com.ClearPortBits(kSedOperationPort, bits.add);
        com.ClearPortBits(kSedOperationPort, bits.sub);
    } else {
        com.ClearPortBits(kSedOperationPort, bits.add);
        com.SetPortBits(kSedOperationPort, bits.sub);
    }
}

uint8_t ReadSedOperation(TKyrCom& com, SedBits bits)
{
    if (com.TestPortBits(kSedOperationPort, bits.add))
        return kOpAdd;
    if (com.TestPortBits(kSedOperationPort, bits.sub))
        return kOpSub;
    return kOpNone;
}

// The SEM image follows the detectors in use: a detector set to None leaves
// the other one's image; with both in use the image is their sum.
uint8_t SemDetectorMode(const TKyrCom& com)
{
    if (com.SedOperationR == kOpNone)
        return kModeSedW;
    if (com.SedOperationW == kOpNone)
        return kModeSedR;
    return kModeAdd;
}

// Run after an R or W operation is kept: only the SEM's own image needs the
// detector mode reloaded, and only a fitted SEM column has one.
void UpdateSemDetectorMode(TKyrCom& com)
{
    if (com.GetBeamCtrlMode() != 1 || com.GetSemType() == 0)
        return;
    com.ApplySemDetectorMode(SemDetectorMode(com));
}

} // namespace

// ---------------------------------------------------------------- channels

void TKyrCom::SetDetectorBrightness(uint8_t detector, double value)
{
    WriteReg(BrightnessChannel(detector), ValueToCode(12, value, -10.0, 10.0));
}

double TKyrCom::GetDetectorBrightness(uint8_t detector)
{
    return CodeToValue(ReadOutputReg(BrightnessChannel(detector)), 12, -10.0, 10.0);
}

void TKyrCom::SetDetectorContrast(uint8_t detector, double value)
{
    WriteReg(ContrastChannel(detector), ValueToCode(12, value, 0.0, 10.0));
}

double TKyrCom::GetDetectorContrast(uint8_t detector)
{
    return CodeToValue(ReadOutputReg(ContrastChannel(detector)), 12, 0.0, 10.0);
}

// ---------------------------------------------------------------- correction factors

void TKyrCom::SetSedKUse(uint8_t detector, bool use)
{
    SetIntConstant(*this, KUseItem(detector), use ? 1 : 0);
}

bool TKyrCom::GetSedKUse(uint8_t detector)
{
    int32_t value = 0;
    OleCheck(sockHard3_->GetIntConstant(kFibGroup, KUseItem(detector), value));
    return value == 1;
}

void TKyrCom::SetSedA1(double value)
{
    SetFibConst(kItemA1, value);
}
void TKyrCom::SetSedA2(double value)
{
    SetFibConst(kItemA1 + 1, value);
}
void TKyrCom::SetSedA3(double value)
{
    SetFibConst(kItemA1 + 2, value);
}
void TKyrCom::SetSedA4(double value)
{
    SetFibConst(kItemA1 + 3, value);
}
double TKyrCom::GetSedA1()
{
    return RealConstant(*this, kItemA1);
}
double TKyrCom::GetSedA2()
{
    return RealConstant(*this, kItemA1 + 1);
}
double TKyrCom::GetSedA3()
{
    return RealConstant(*this, kItemA1 + 2);
}
double TKyrCom::GetSedA4()
{
    return RealConstant(*this, kItemA1 + 3);
}

void TKyrCom::SetSedK1(double value)
{
    SedK1 = value;
    SetFibConst(kItemK1, value);
}

void TKyrCom::SetSedK2(double value)
{
    SedK2 = value;
    SetFibConst(kItemK2, value);
}

void TKyrCom::SetSedK3(double value)
{
    SetFibConst(kItemK1 + 2, value);
}
void TKyrCom::SetSedK4(double value)
{
    SetFibConst(kItemK1 + 3, value);
}
double TKyrCom::GetSedK1()
{
    return Gain(*this, kItemK1);
}
double TKyrCom::GetSedK2()
{
    return Gain(*this, kItemK2);
}
double TKyrCom::GetSedK3()
{
    return Gain(*this, kItemK1 + 2);
}
double TKyrCom::GetSedK4()
{
    return Gain(*this, kItemK1 + 3);
}

void TKyrCom::SetSedAddRatio(double k1, double k2)
{
    SedAddK1 = k1;
    SedAddK2 = k2;
    // The weights reach the server only while the Add image is the one shown;
    // otherwise the next load of the Add mode writes them.
    const bool addShown = GetBeamCtrlMode() == 0 ? GetDetectorSelect() == kModeAdd : SedImageMode == kModeAdd;
    if (!addShown)
        return;
    SetFibConst(kItemK1, k1);
    SetFibConst(kItemK2, k2);
}

// ---------------------------------------------------------------- operations and selection

void TKyrCom::SetSedOperationR(uint8_t op)
{
    WriteSedOperation(*this, kSedR, op);
    SedOperationR = op;
    UpdateSemDetectorMode(*this);
}

void TKyrCom::SetSedOperationW(uint8_t op)
{
    WriteSedOperation(*this, kSedW, op);
    SedOperationW = op;
    UpdateSemDetectorMode(*this);
}

void TKyrCom::SetSedOperationL(uint8_t op)
{
    WriteSedOperation(*this, kSedL, op);
    SedOperationL = op;
}

uint8_t TKyrCom::GetSedOperationR()
{
    return ReadSedOperation(*this, kSedR);
}
uint8_t TKyrCom::GetSedOperationW()
{
    return ReadSedOperation(*this, kSedW);
}
uint8_t TKyrCom::GetSedOperationL()
{
    return ReadSedOperation(*this, kSedL);
}

void TKyrCom::SetSedImageMode(uint8_t mode)
{
    SedImageMode = mode;
    // Both operations are kept before either setter runs, so that the
    // detector-mode update of the first already sees the final pair.
    if (mode == kModeSedR) {
        SedOperationW = kOpNone;
        SedOperationR = kOpAdd;
        SetSedOperationW(kOpNone);
        SetSedOperationR(kOpAdd);
    } else if (mode == kModeAdd) {
        SedOperationW = kOpAdd;
        SedOperationR = kOpAdd;
        SetSedOperationW(kOpAdd);
        SetSedOperationR(kOpAdd);
    } else {
        SedOperationW = kOpAdd;
        SedOperationR = kOpNone;
        SetSedOperationW(kOpAdd);
        SetSedOperationR(kOpNone);
    }
}

uint8_t TKyrCom::GetDetectorSelect()
{
    if (TestPortBits(kImageSelectPort, kImageAddBit))
        return kModeAdd;
    if (TestPortBits(kImageSelectPort, kImage2Bit))
        return kModeSedR;
    return kModeSedW;
}

void TKyrCom::SetDetectorSelect(uint8_t mode)
{
    if (mode == kModeSedR) {
        SetPortBits(kImageSelectPort, kImage2Bit);
        ClearPortBits(kImageSelectPort, kImageAddBit);
    } else if (mode == kModeAdd) {
        ClearPortBits(kImageSelectPort, kImage2Bit);
        SetPortBits(kImageSelectPort, kImageAddBit);
    } else {
        ClearPortBits(kImageSelectPort, kImage2Bit);
        ClearPortBits(kImageSelectPort, kImageAddBit);
    }
    // Any selection other than 1 and 2 leaves Image1 on the port; the
    // detector mode follows what the port now shows.
    if (GetBeamCtrlMode() != 1)
        ApplySemDetectorMode(mode == kModeSedR || mode == kModeAdd ? mode : kModeSedW);
}

void TKyrCom::SetBeamCtrlMode(uint8_t mode)
{
    OleCheck(sockHard3_->SetBeamCtrlMode(mode));
    if (mode == 1) {
        if (GetSemType() == 0)
            return;
        ApplySemDetectorMode(SemDetectorMode(*this));
    } else {
        ApplySemDetectorMode(GetDetectorSelect());
    }
}

void TKyrCom::ApplySemDetectorMode(uint8_t mode)
{
    if (mode != kModeSedW && mode != kModeSedR && mode != kModeAdd)
        return;
    const bool add = mode == kModeAdd;
    SetIntConstant(*this, kItemKUseDetector2, mode == kModeSedR ? 0 : 1);
    SetIntConstant(*this, kItemKUseDetector0, mode == kModeSedW ? 0 : 1);
    SetFibConst(kItemK1, add ? SedAddK1 : SedK1);
    SetFibConst(kItemK2, add ? SedAddK2 : SedK2);
    // Straight to the optics server: the link's own BrightnessOffset stays the
    // SED-W offset whichever image is loaded.
    const double offset = mode == kModeSedW ? BrightnessOffset : mode == kModeSedR ? BrightnessOffsetSedR : 0.0;
    OleCheck(sockOptics_->SetBrightnessOffset(offset));
    if (add) {
        SetDetectorBrightness(0, BrightnessOffsetSedR);
        SetDetectorBrightness(2, BrightnessOffset);
    } else {
        SetDetectorBrightness(4, 0.0);
    }
}
