// The one-point search of automatic processing: the drift-correction window
// looks for its reference mark near the present position (its step machine
// on Timer_DriftCorrect, from step 17 to the end step 16), and SeqTimer
// follows it. The shift found moves the stage instead of the process view's
// drift offset.
#include <algorithm>
#include <cmath>

#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Controls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"

namespace formautoproconepoint
{
constexpr int kScreen = 1;
// Steps of the drift-correction window's machine.
constexpr std::intptr_t kSearchStart = 17;
constexpr std::intptr_t kSearchEnd = 16;
// The mark's area never shrinks below this ratio.
constexpr double kMinBestRatio = 0.0005;
// The drift the search accepts (display pixels, micrometres).
constexpr double kSearchMaxDiffDot = 50.0;
constexpr double kSearchMaxDiffUm = 10.0;
// Debug mode in which the window scales its own images.
constexpr int32_t kOwnScalingDebugMode = 2;

bool searchEnded()
{
    return !DriftCorrectWindowExists() || DriftCorrectSequenceStep() == kSearchEnd;
}
} // namespace formautoproconepoint

void TFormAutoProc::SetOnePointSearchParams(int32_t magDownSteps)
{
    namespace c = formautoproconepoint;
    if (!FormDriftCorrect)
        return;
    TFormDriftCorrect& drift = *FormDriftCorrect;
    const int32_t index = ScreenManager ? ScreenManager->GetMagIndex(c::kScreen) : 0;
    const uint8_t kind = ScreenManager ? ScreenManager->GetBeamKind(c::kScreen) : 0;
    const double here = GetFovFactor(kind, index);
    const double r = here != 0.0 ? GetFovFactor(kind, index + magDownSteps) / here : 1.0;
    // The mark was taken at the point's magnification; at this one it is r times as large.
    TDriftState mark;
    drift.GetDriftState(mark);
    mark.BestRatio = std::max(mark.BestRatio * r * r, c::kMinBestRatio);
    mark.CenterX = static_cast<int32_t>(std::nearbyint(mark.CenterX * r));
    mark.CenterY = static_cast<int32_t>(std::nearbyint(mark.CenterY * r));
    mark.OriginX *= r;
    mark.OriginY *= r;
    drift.SetDriftState(mark);
    drift.FRefMagIndex = index;
    if (magDownSteps > 0) {
        TDriftParam p = drift.Param;
        p.MaxDiffDot = c::kSearchMaxDiffDot;
        p.MaxDiffUm = c::kSearchMaxDiffUm;
        drift.FMagChanged = false;
        if (GetDebugMode() == c::kOwnScalingDebugMode) {
            p.ExpReduceFilter = true;
        } else {
            p.ExpReduceFilter = false;
            drift.FMagRatio = r;
        }
        drift.SetParameters(p);
    }
    if (FactoryForm)
        FactoryForm->ShowRefArea(true);
    // The mark is found on a dark image; the brightness comes back when the search is over.
    if (KyrCom) {
        if (!OnePointBrightnessHeld)
            OnePointSavedBrightness = KyrCom->GetBrightness();
        OnePointBrightnessHeld = true;
        KyrCom->SetBrightness(0.0);
    }
    if (ScreenManager && ScreenManager->IsEyeDown(c::kScreen)) {
        ScreenManager->StopScanControl(c::kScreen);
        ScreenManager->SetEyeDown(c::kScreen, false);
    }
    DriftCorrectRunSequence(true, c::kSearchStart);
    SeqTimer->OnTimer = [this] { RestartSeqTimer(); };
    SeqTimer->setEnabled(true);
}

void TFormAutoProc::RestartSeqTimer()
{
    SeqTimer->setEnabled(false);
    if (!formautoproconepoint::searchEnded())
        SeqTimer->setEnabled(true);
}

int32_t TFormAutoProc::GetOnePointSearchResult()
{
    if (!formautoproconepoint::searchEnded())
        return 0;
    if (FormDriftCorrect && FormDriftCorrect->FLastOk)
        return 1;
    // Nobody asks for the shift of a mark not found: the image gets its
    // brightness back here.
    RestoreOnePointBrightness();
    return 2;
}

void TFormAutoProc::GetOnePointShift(double& X, double& Y)
{
    if (!FormDriftCorrect || !FormDriftCorrect->FLastOk) {
        X = 0.0;
        Y = 0.0;
        return;
    }
    const double x = FormDriftCorrect->FLastDriftX;
    const double y = FormDriftCorrect->FLastDriftY;
    // The search moved the process view's drift offset; the stage takes the shift instead.
    if (FactoryForm) {
        FactoryForm->AddDriftDotX(-x);
        FactoryForm->AddDriftDotY(-y);
    }
    RestoreOnePointBrightness();
    X = x;
    Y = -y;
}

void TFormAutoProc::RestoreOnePointBrightness()
{
    if (!OnePointBrightnessHeld)
        return;
    OnePointBrightnessHeld = false;
    if (KyrCom)
        KyrCom->SetBrightness(OnePointSavedBrightness);
}
