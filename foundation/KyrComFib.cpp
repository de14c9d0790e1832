// Registers of the ion (FIB) column through ISockHard3: the magnification-ratio coefficients.
#include "foundation/KyrCom.h"

namespace {

constexpr int32_t kFibGroup = 6;
constexpr int32_t kIos2RevisionItem = 5;
constexpr int32_t kMagRatioXItem = 2;
constexpr int32_t kMagRatioYItem = 3;
constexpr int32_t kServerMagRatioX = 2;
constexpr int32_t kServerMagRatioY = 3;

}  // namespace

// ---------------------------------------------------------------- magnification ratio

void TKyrCom::SendFibMagRatioX(double value) { OleCheck(sockHard3_->SetMagRatioCoefficient(kServerMagRatioX, value)); }
void TKyrCom::SendFibMagRatioY(double value) { OleCheck(sockHard3_->SetMagRatioCoefficient(kServerMagRatioY, value)); }

// The limited value, not the argument, goes out on both routes: 12.5 is stored as 10.0 and sent as
// 10.0. Since the member is set before the hardware is asked, it keeps the new value even if a
// later call throws.
void TKyrCom::SetFibMagRatioXK(double value)
{
    fibMagRatioXK_ = ClampValue(value, -10.0, 10.0);
    // Starts at zero so that a query that leaves it untouched falls through to the direct send.
    int32_t ios2Revision = 0;
    OleCheck(sockHard3_->GetHardwareInfo(kFibGroup, kIos2RevisionItem, ios2Revision));
    // Both conditions must hold for the constant route; a positive revision with a non-zero
    // control mode still goes through SendFibMagRatioX.
    if (ios2Revision > 0 && GetBeamCtrlMode() == 0) {
        SetFibConst(kMagRatioXItem, fibMagRatioXK_);
        WriteFibDefUpperX(true);
        WriteFibDefLowerX(true);
        return;
    }
    SendFibMagRatioX(fibMagRatioXK_);
}

void TKyrCom::SetFibMagRatioYK(double value)
{
    fibMagRatioYK_ = ClampValue(value, -10.0, 10.0);
    int32_t ios2Revision = 0;
    OleCheck(sockHard3_->GetHardwareInfo(kFibGroup, kIos2RevisionItem, ios2Revision));
    if (ios2Revision > 0 && GetBeamCtrlMode() == 0) {
        // The constant is set before the two Y writes, and the return keeps the coefficient from
        // also being sent directly.
        SetFibConst(kMagRatioYItem, fibMagRatioYK_);
        WriteFibDefUpperY(true);
        WriteFibDefLowerY(true);
        return;
    }
    SendFibMagRatioY(fibMagRatioYK_);
}
