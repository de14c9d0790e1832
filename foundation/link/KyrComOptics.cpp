// The optics and scan servers, and the detector-mode, blanking and signal
// bits that sit beside them on the column controller.
#include "foundation/link/KyrCom.h"

#include <cmath>

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/link/ServerCall.h"

namespace {

// Passes lens, stigmator, wobbler and gamma settings to the optics server, and drives single bits
// of the controller's output ports through the masked port helpers. Detector mode is read back
// from the port itself, not from a kept copy. Vacuum and scan rotation each have more than one
// source, and the getters choose by the column or hardware fitted. Server results go through
// OleCheck.
constexpr int32_t kDetectorModePort = 0x304;
constexpr int32_t kDetectorModeBitA = 0x1;
constexpr int32_t kDetectorModeBitB = 0x800;
constexpr int32_t kBeamBlankPort = 0x302;
constexpr int32_t kBeamBlankBit = 0x1;
constexpr int32_t kSedSlowPort = 0x604;
constexpr int32_t kSedSlowBit = 0x1000;
constexpr int32_t kSecondFibGaugeInput = 0x601;
constexpr int32_t kGunVacuumChannel = 3;

}  // namespace

// ---------------------------------------------------------------- optics server

void TKyrCom::SetCL(double value) { OleCheck(sockOptics_->SetCL(value)); }
void TKyrCom::SetOLCoarse(double value) { OleCheck(sockOptics_->SetOLCoarse(value)); }
void TKyrCom::SetOLFine(double value) { OleCheck(sockOptics_->SetOLFine(value)); }
void TKyrCom::SetOLSuperFine(double value) { OleCheck(sockOptics_->SetOLSuperFine(value)); }
void TKyrCom::SetStigmaX(double value) { OleCheck(sockOptics_->SetStigmaX(value)); }
void TKyrCom::SetStigmaY(double value) { OleCheck(sockOptics_->SetStigmaY(value)); }
void TKyrCom::SetMagIndex(int32_t index) { OleCheck(sockOptics_->SetMagIndex(index)); }
void TKyrCom::SetContrast(double value) { OleCheck(sockOptics_->SetContrast(value)); }
void TKyrCom::SetSpotMode(WordBool on) { OleCheck(sockOptics_->SetSpotMode(on)); }
void TKyrCom::SetOpticsSelect(int32_t select) { OleCheck(sockOptics_->SetOpticsSelect(select)); }

void TKyrCom::SetWobbler(int32_t mode, int32_t amplitude, int32_t speed)
{
    OleCheck(sockOptics_->SetWobbler(mode, amplitude, speed));
}

void TKyrCom::SetOpticsMode(int32_t mode) { OleCheck(sockOptics_->SetOpticsMode(mode)); }
void TKyrCom::SetGammaValue(double value) { OleCheck(sockOptics_->SetGammaValue(value)); }
void TKyrCom::SetGammaOn(WordBool on) { OleCheck(sockOptics_->SetGammaOn(on)); }
void TKyrCom::SetCLDirect(double value) { OleCheck(sockOptics_->SetCLDirect(value)); }

double TKyrCom::GetBrightnessOffset()
{
    return AskServer(*sockOptics_, &ISockOptics::GetBrightnessOffset);
}

void TKyrCom::SetBrightnessOffset(double value)
{
    // The server is set first, so the kept copy in BrightnessOffset does not change when OleCheck
    // throws.
    OleCheck(sockOptics_->SetBrightnessOffset(value));
    BrightnessOffset = value;
}

// ---------------------------------------------------------------- column bits

void TKyrCom::SetDetectorMode(int32_t mode)
{
    // One masked write, so that the port never passes through a mode that
    // was not asked for.
    int32_t bits;
    // Mode 1 is both bits clear, mode 2 is 0x1 alone and mode 3 is 0x800 alone. Another number
    // returns before the port is touched.
    switch (mode) {
    case 1: bits = 0; break;
    case 2: bits = kDetectorModeBitA; break;
    case 3: bits = kDetectorModeBitB; break;
    default: return;
    }
    WritePortBits(kDetectorModePort, bits, kDetectorModeBitA | kDetectorModeBitB);
}

int32_t TKyrCom::GetDetectorMode()
{
    const uint16_t word = ReadPortBits(kDetectorModePort);
    // Bit B is tested first, so a port with both bits set reads as mode 3. Neither bit set reads
    // as mode 1.
    if (word & kDetectorModeBitB)
        return 3;
    if (word & kDetectorModeBitA)
        return 2;
    return 1;
}

void TKyrCom::SetBeamBlankBit(WordBool on)
{
    // The comparison is with kWordTrue itself, so callers must pass that exact value to set the
    // bit; other values clear it.
    if (on == kWordTrue)
        SetPortBits(kBeamBlankPort, kBeamBlankBit);
    else
        ClearPortBits(kBeamBlankPort, kBeamBlankBit);
}

void TKyrCom::SetSedSlow(WordBool on)
{
    if (on == kWordTrue)
        SetPortBits(kSedSlowPort, kSedSlowBit);
    else
        ClearPortBits(kSedSlowPort, kSedSlowBit);
}

void TKyrCom::SetProcessSignal0(WordBool on) { OleCheck(sockHard3_->SetProcessSignal(0, on)); }
void TKyrCom::SetProcessSignal1(WordBool on) { OleCheck(sockHard3_->SetProcessSignal(1, on)); }

double TKyrCom::GetGunVacuum()
{
    double value = 0.0;
    OleCheck(sockHard3_->GetAnalogVacuum(kGunVacuumChannel, value));
    return value;
}

double TKyrCom::GetSecondFibVacuum()
{
    if (!TiltFibColumn)
        return monitData_->GetSecondFibVacuum();
    // The tilted column's gauge is read directly: a +-10 V signal, logarithmic in pressure.
    const double volts = ReadInputReg(kSecondFibGaugeInput) * 20.0 / 4096.0 - 10.0;
    // The 4096 codes span 20 V, so code 2048 is 0 V and gives about 5.5e-8, and code 3072 is 5 V
    // and gives about 2.1e-5. Each further volt multiplies the result by about 3.29.
    return 549.44 * std::pow(10.0, 0.516624 * volts - 10.0);
}

double TKyrCom::GetIOPressure() { return 0.0; }

// ---------------------------------------------------------------- scan rotation

double TKyrCom::GetScanRotation()
{
    // Control mode 1 selects the SEM's rotation; every other mode selects the ion beam's.
    return GetBeamCtrlMode() == 1 ? GetSemScanRotation() : GetFibScanRotation();
}

double TKyrCom::GetFibScanRotation()
{
    int32_t ios2Revision = 0;
    OleCheck(sockHard3_->GetHardwareInfo(6, 5, ios2Revision));
    // With a revision above 0 the angle kept by this link is the answer; otherwise the scan server
    // is asked.
    if (ios2Revision > 0)
        return fibScanRotation_;
    double degrees = 0.0;
    OleCheck(sockScan_->GetScanRotation(degrees));
    return degrees;
}

double TKyrCom::GetSemScanRotation()
{
    // Type 1 answers from the kept angle. Other types cost a server call each time, also when the
    // deflection and beam-shift arithmetic asks.
    if (GetSemType() == 1)
        return semScanRotation_;
    double degrees = 0.0;
    OleCheck(sockScan_->GetScanRotation(degrees));
    return degrees;
}
