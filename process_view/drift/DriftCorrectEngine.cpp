// The drift window's engine: placing the mark, milling it, imaging the
// reference window, finding the mark in it and moving the processing view's
// drift offset by what it moved; the step machine that runs all of it one
// step per timer tick.
#include <algorithm>
#include <cmath>

#include <QDir>
#include <QImage>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KYRStatusBar.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ProcessView.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/imaging/CvImage.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "screens/ImageInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

namespace driftcorrectengine
{

// Timer_DriftCorrectTimer ends the run on either of these two tag values: it leaves the timer
// disabled and resets the reference pixel step.
constexpr int kDone = 16;
constexpr int kFailed = -1;
constexpr int kCancel = 30;

// The fallback of 4 also keeps the divisions by the step in FindReferenceSpot and MeasureSpot
// defined when there is no ScreenManager.
int dacStepX()
{
    return ScreenManager ? ScreenManager->DacStepX : 4;
}

int dacStepY()
{
    return ScreenManager ? ScreenManager->DacStepY : 4;
}

// Read in place of a scanned window when realGrabber() is false. The backslashes are left for
// ResolvePath to deal with.
QString driftTestPicture()
{
    return (KyrSysInfo ? KyrSysInfo->GetHomePath() : QString()) + QStringLiteral("\\Bitmap\\DriftTest.bmp");
}


} // namespace driftcorrectengine

// ---------------------------------------------------------------- geometry

TAxScanForm* TFormDriftCorrect::scanControl() const
{
    return ScreenManager && FactoryForm ? ScreenManager->GetScanControlOfForm(FactoryForm) : nullptr;
}

// When this is false no scan is started: the reference picture comes from a bitmap file, the
// histogram is a flat one, and ExposeSpotMark stops after working out its times.
bool TFormDriftCorrect::realGrabber() const
{
    return GetGenesis() == 0;
}

// Reports false while the manager or the form is absent, so acbSteps then takes the scanner as
// idle and moves on instead of waiting.
bool TFormDriftCorrect::scanning() const
{
    return ScreenManager && FactoryForm && ScreenManager->IsScanningOfForm(FactoryForm);
}

// A missing control and one with no width yet both count as 800, so the geometry below never
// starts from a zero width.
int32_t TFormDriftCorrect::imageWidth() const
{
    const TAxScanForm* c = scanControl();
    return c && c->width() > 0 ? c->width() : 800;
}

int32_t TFormDriftCorrect::imageHeight() const
{
    const TAxScanForm* c = scanControl();
    return c && c->height() > 0 ? c->height() : 800;
}

// Micrometres per image dot. It is 0 without a FactoryForm, so code that divides by it has to
// check first, as GetDriftLimitDots does.
double TFormDriftCorrect::dispPitch() const
{
    if (!FactoryForm)
        return 0.0;
    const TImageInfo* info = FactoryForm->ImageInfo();
    return info ? info->GetDispPitch() : FactoryForm->DriftFovFactor();
}

void TFormDriftCorrect::showDriftText(const QString& line) const
{
    ProcessViewShowDriftText(FMarkKind == 1 ? ProcessViewDriftMark::Line : ProcessViewDriftMark::Spot, line);
}

void TFormDriftCorrect::clearDriftText() const
{
    ProcessViewClearDriftText(FMarkKind == 1 ? ProcessViewDriftMark::Line : ProcessViewDriftMark::Spot);
}

// Keeps the reference window 2 pixels inside the image. A window of up to 100 has its centre
// clamped: width 800 and size 100 give a limit of 400 - 50 - 2 = 348. A larger window keeps its
// centre and shrinks instead: size 200 at centre 350 passes its limit of 298 and becomes (400 -
// 350 - 2) * 2 = 96, so FRefLeft is 702 and the window ends at 798.
void TFormDriftCorrect::SetCenterX(int32_t x)
{
    FCenterX = x;
    const int32_t half = imageWidth() / 2;
    const int32_t lim = half - FRefImageSize / 2 - 2;
    if (FRefImageSize <= 100)
        FCenterX = std::clamp(FCenterX, -lim, lim);
    else if (std::abs(FCenterX) > lim)
        FRefImageSize = (half - std::abs(FCenterX) - 2) * 2;
    FRefLeft = half + FCenterX - FRefImageSize / 2;
    // The analysed square sits centred in the window: size 100 with CalcSize 80 leaves a margin of
    // 10 on each side.
    FCalcMargin = (FRefImageSize - Param.CalcSize) / 2;
}

// Same rule as SetCenterX, but FCenterY counts upwards while image rows count downwards, so it is
// subtracted when FRefTop is formed.
void TFormDriftCorrect::SetCenterY(int32_t y)
{
    FCenterY = y;
    const int32_t half = imageHeight() / 2;
    const int32_t lim = half - FRefImageSize / 2 - 2;
    if (FRefImageSize <= 100)
        FCenterY = std::clamp(FCenterY, -lim, lim);
    else if (std::abs(FCenterY) > lim) {
        FRefImageSize = (half - std::abs(FCenterY) - 2) * 2;
        // The size has just changed, so the left edge SetCenterX worked out from the old size has
        // to be formed again.
        FRefLeft = imageWidth() / 2 + FCenterX - FRefImageSize / 2;
    }
    FRefTop = half - FCenterY - FRefImageSize / 2;
    FCalcMargin = (FRefImageSize - Param.CalcSize) / 2;
}

void TFormDriftCorrect::SetRefImageSize(int32_t n)
{
    if (n == FRefImageSize)
        return;
    // Has to be set before the two setters run, because they take their limits, the window's
    // corner and the calculation margin from it.
    FRefImageSize = n;
    SetCenterX(FCenterX);
    SetCenterY(FCenterY);
    FRefW = FRefH = n;
    if (FactoryForm)
        FactoryForm->ShowRefArea(true);
}

void TFormDriftCorrect::SetLineRect(const QPoint& a, const QPoint& b)
{
    Param.LineLeft = a.x();
    Param.LineTop = a.y();
    Param.LineRight = b.x();
    Param.LineBottom = b.y();
}

// The larger of the two limits wins. With MaxDiffUm 2, a pitch of 0.05 and MaxDiffDot 10 the
// result is 40 dots; an unknown pitch leaves MaxDiffDot alone.
double TFormDriftCorrect::GetDriftLimitDots() const
{
    const double p = dispPitch();
    const double byUm = p > 0.0 ? Param.MaxDiffUm / p : 0.0;
    return std::max(byUm, Param.MaxDiffDot);
}

// ---------------------------------------------------------------- brightness and contrast

void TFormDriftCorrect::SaveAndZeroBrightness()
{
    // A check pressed while a reference is made finds the brightness
    // already at 0: the one saved first is the image's own.
    if (!FBrightnessSaved && KyrCom)
        FSavedBrightness = KyrCom->GetBrightness();
    FBrightnessSaved = true;
    if (KyrCom)
        KyrCom->SetBrightness(0.0);
}

// Does nothing unless a brightness was saved, so finishStep can call it on any path. Clearing the
// flag lets the next SaveAndZeroBrightness take a fresh value.
void TFormDriftCorrect::RestoreBrightness()
{
    if (!FBrightnessSaved)
        return;
    if (KyrCom)
        KyrCom->SetBrightness(FSavedBrightness);
    FBrightnessSaved = false;
}

// Moves the contrast by a step for the grey-level error, scaled by a factor looked up from the
// present brightness. The table has to be in ascending order of brightness; below its first point
// and from its last point on, the end factors hold. An empty table gives a factor of 0, so only
// the clamp to 0..10 can change the contrast.
void TFormDriftCorrect::AdjustContrast(int32_t target, double average)
{
    const double b = KyrCom ? KyrCom->GetBrightness() : 0.0;
    double k = 0.0;
    const int n = std::clamp(FAdjustCount, 0, 100);
    if (n > 0) {
        if (b < FAdjustBrightness[0])
            k = FAdjustFactor[0];
        for (int i = 0; i + 1 < n; ++i) {
            const auto u = static_cast<size_t>(i);
            // Linear interpolation: points (10, 1.0) and (20, 2.0) give 1.5 at brightness 15. Two
            // points with equal brightness cannot divide by zero, as no b lies between them.
            if (FAdjustBrightness[u] <= b && b < FAdjustBrightness[u + 1])
                k = FAdjustFactor[u]
                    + (b - FAdjustBrightness[u]) / (FAdjustBrightness[u + 1] - FAdjustBrightness[u])
                        * (FAdjustFactor[u + 1] - FAdjustFactor[u]);
        }
        if (b >= FAdjustBrightness[static_cast<size_t>(n - 1)])
            k = FAdjustFactor[static_cast<size_t>(n - 1)];
    }
    const int e = std::clamp(static_cast<int>(std::nearbyint(target - average)), -255, 255);
    double c = (KyrCom ? KyrCom->GetContrastHw() : 0.0) + ContrastStep(e) * k * FSlowlyK;
    c = std::clamp(c, 0.0, 10.0);
    if (KyrCom)
        KyrCom->SetFibContrast(c);
    FSavedContrast = c;
}

// Returns true when the contrast can be used as it stands or after one direct adjustment. False,
// also given when there is no scan control, makes acbSteps start a contrast scan.
bool TFormDriftCorrect::CheckContrast()
{
    TAxScanForm* c = scanControl();
    if (!c)
        return false;
    // This replaces the form's own target intensity; finishStep puts the stored one back.
    if (ScreenManager)
        ScreenManager->SetAcbTargetIntensityOfForm(FactoryForm, Param.AcbTarget);
    (void)c->StartAcb(FRefLeft, FRefTop, FRefW, FRefH);
    c->StopAcb();
    // Two pass marks: above FVeryGoodPoint nothing is touched, between the two a single
    // AdjustContrast is taken as enough, and at FGoodPoint or below the check fails.
    const int s = c->AcbScore();
    if (GetDebugMode() > 0)
        showDriftText(Format(QStringLiteral("AVG = %4d"), { static_cast<int>(c->AcbAverage()) }));
    if (s > FVeryGoodPoint)
        return true;
    if (s > FGoodPoint) {
        AdjustContrast(Param.AcbTarget, c->AcbAverage());
        return true;
    }
    return false;
}

// Remembers the contrast together with the index of the ion beam condition it was in force under.
void TFormDriftCorrect::keepContrast()
{
    if (KyrCom)
        FSavedContrast = KyrCom->GetContrastHw();
    if (const TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr)
        FSavedCondIndex = static_cast<uint8_t>(ion->CurrentIndex);
}

// ---------------------------------------------------------------- milling and imaging

void TFormDriftCorrect::ExposeSpotMark()
{
    const int ix = driftcorrectengine::dacStepX();
    const int iy = driftcorrectengine::dacStepY();
    const int dx = FactoryForm ? FactoryForm->GetDriftDacX() : 0;
    const int dy = FactoryForm ? FactoryForm->GetDriftDacY() : 0;
    const int cx = ScreenManager ? ScreenManager->DacCentreX : 2048;
    const int cy = ScreenManager ? ScreenManager->DacCentreY : 2048;
    // The drift offset goes into the DAC position only. The image position further down leaves it
    // out, so the mark keeps its place in the image while the beam follows the drift.
    const int xc = cx + ix * FCenterX + dx;
    const int yc = cy - iy * FCenterY + dy;
    const TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    const TScanData* cond = ion ? ion->GetCurrentCondition() : nullptr;
    const double current = cond ? cond->GetProbeCurrent() : 0.0;
    // Exposure time falls as the probe current rises: SpotBeam 3 at a current of 500 gives 3 / 0.5
    // = 6. With no condition or no current it is 0.
    FSpotTime = current > 0.0 ? static_cast<int32_t>(std::trunc(Param.SpotBeam / (current / 1000.0))) : 0;
    FSpotRepeat = 1;
    if (!realGrabber())
        return;
    // A size of 1 or less is a single stationary exposure, with the time raised to at least 1 so
    // that a high current still mills. Larger sizes are scanned as an s x s square further down.
    if (Param.SpotSize <= 1) {
        FSpotTime = std::max(FSpotTime, 1);
        if (TAxScanForm* c = ScreenManager ? ScreenManager->GetStoppedScanControlOfForm(FactoryForm) : nullptr)
            (void)c->StartSpotExposure(xc, yc, FSpotTime * 10);
        return;
    }
    TAxScanForm* c = scanControl();
    if (!c || !ion)
        return;
    const int s = Param.SpotSize;
    int32_t range = 0;
    int32_t count = 0;
    // The call also fills range and count, which the scan needs. A negative result is replaced by
    // 1 so the repeat count below stays positive.
    double d = TScanCtrl::DwellToScanCode(1000.0, range, count);
    if (d < 0.0)
        d = 1.0;
    // Spreads the time over the s x s points and the dwell, with a fraction rounded up: FSpotTime
    // 6, s 8 and d 1000 give 93.75, so 94 passes. At least one pass is made.
    FSpotRepeat = std::max(1, static_cast<int32_t>(std::nearbyint(FSpotTime * 1e6 / (s * s) / d + 0.5)));
    c->AddScanB_wait = ion->GetAddBWait();
    c->AddScanS_wait = ion->AddSWait;
    c->AddScanF_wait = ion->AddFWait;
    c->AddScanDummyt = ion->GetAddDummyCount(Param.RefDwell);
    c->AddScanD_wait = count;
    const int x0 = xc - (s / 2) * ix;
    const int y0 = yc - (s / 2) * iy;
    const int left = imageWidth() / 2 + FCenterX - s / 2;
    const int top = imageHeight() / 2 - FCenterY - s / 2;
    (void)c->StartAddScan(-1, x0, y0, s, s, 0, FSpotRepeat, ix, iy, range, 0, 0, 0, 0, left, top, s, s);
}

void TFormDriftCorrect::AcquireReferenceImage()
{
    ProcessViewHideLineReference();
    if (!realGrabber()) {
        // A picture that cannot be loaded leaves FRefPicture empty; Binarize then fills the buffer
        // dark and the blob analysis finds no mark.
        const QImage picture(ResolvePath(driftcorrectengine::driftTestPicture()));
        FRefPicture = picture.isNull() ? cv::Mat() : imaging::GreyCopyOf(picture);
        return;
    }
    TAxScanForm* c = scanControl();
    const TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    if (!c || !ion)
        return;
    const int ix = driftcorrectengine::dacStepX();
    const int iy = driftcorrectengine::dacStepY();
    const int cx = ScreenManager->DacCentreX;
    const int cy = ScreenManager->DacCentreY;
    const int dx = FactoryForm->GetDriftDacX();
    const int dy = FactoryForm->GetDriftDacY();
    const int half = FRefImageSize / 2;
    const int rx = ScreenManager->DacMaxX + 1;
    const int ry = ScreenManager->DacMaxY + 1;
    // Holds the whole window inside the DAC range even with a large drift offset: DacMaxX 4095,
    // size 100 and pixel step 4 give a highest start of 4096 - 400 - 1 = 3695. The inner max keeps
    // the upper bound from falling below 0, which std::clamp does not allow.
    const int x0 = std::clamp(cx + ix * FCenterX - half * FRefPixelStep + dx, 0,
        std::max(0, rx - FRefImageSize * FRefPixelStep - 1));
    const int y0 = std::clamp(cy - iy * FCenterY - half * FRefPixelStep + dy, 0,
        std::max(0, ry - FRefImageSize * FRefPixelStep - 1));
    // The frame count follows the ion beam's acceleration voltage: the low
    // voltages give noisy frames.
    const TScanData* cond = ion->GetCurrentCondition();
    int frames = 1;
    // A spin value of -1 selects the count by acceleration index below; any other value is used
    // directly, but not below 1. With accumulation off, or an index not listed, one frame is
    // taken.
    if (CheckBox_RefFrameAccumScan->Checked() && SpinEdit_FramAccumCount->Value() != -1)
        frames = std::max(1, SpinEdit_FramAccumCount->Value());
    else if (CheckBox_RefFrameAccumScan->Checked() && cond) {
        switch (cond->GetAccIndex()) {
        case 6: frames = 20; break;
        case 7: frames = 10; break;
        case 8: frames = 3; break;
        default: break;
        }
    }
    // Stays in force after this scan, so acbSteps sets it back to 1 once the scan has ended.
    c->AddScanFrameAvgMax = frames;
    c->AddScanB_wait = ion->GetAddBWait();
    c->AddScanS_wait = ion->AddSWait;
    c->AddScanF_wait = ion->AddFWait;
    c->StopAcb();
    c->AddScanDummyt = ion->GetAddDummyCount(Param.RefDwell);
    int32_t range = 0;
    int32_t count = 0;
    (void)TScanCtrl::DwellToScanCode(Param.RefDwell, range, count);
    // Has to follow DwellToScanCode, which fills in count and range for the reference dwell.
    c->AddScanD_wait = count;
    (void)c->StartAddScan(-1, x0, y0, FRefW, FRefH, 0, frames, FRefPixelStep, FRefPixelStep, range, 0, 0, 0, 0,
        FRefLeft, FRefTop, FRefW, FRefH);
}

// Starts the contrast control and then a live scan of the reference window for it to work on. The
// scan is left running; acbSteps watches the score and stops it.
void TFormDriftCorrect::StartAcbScan()
{
    TAxScanForm* c = scanControl();
    const TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    if (!realGrabber() || !c || !ion)
        return;
    c->StopAcb();
    ScreenManager->SetAcbTargetIntensityOfForm(FactoryForm, Param.AcbTarget);
    (void)c->StartAcb(FRefLeft, FRefTop, FRefW, FRefH);
    const int ix = driftcorrectengine::dacStepX();
    const int iy = driftcorrectengine::dacStepY();
    const int half = FRefImageSize / 2;
    // The upper limit equals the one in AcquireReferenceImage, so for the same drift offset the
    // contrast is set on the very area that is imaged afterwards.
    const int x0 = std::clamp(ScreenManager->DacCentreX + ix * FCenterX - half * FRefPixelStep
            + FactoryForm->GetDriftDacX(),
        0, std::max(0, ScreenManager->DacMaxX - FRefImageSize * FRefPixelStep));
    const int y0 = std::clamp(ScreenManager->DacCentreY - iy * FCenterY - half * FRefPixelStep
            + FactoryForm->GetDriftDacY(),
        0, std::max(0, ScreenManager->DacMaxY - FRefImageSize * FRefPixelStep));
    c->fastScanB_wait = ion->GetFastBWait();
    c->fastScanS_wait = ion->FastSWait;
    c->FastScanSyncH = ion->FastSynch;
    c->FastScanOffBlankCtrl = ion->FastBlankCtrl ? 1 : 0;
    c->FastScanOffBlankMain = ion->FastBlankMain ? 1 : 0;
    // The dummy reads on both sides and the window together must fit in 1024: a width of 100
    // allows at most 462.
    c->fastScanDummy = std::min(ion->FastDummyRead, (1024 - FRefW) / 2);
    (void)c->StartWindowFastScan(-1, x0, y0, FRefW, FRefH, FRefPixelStep, FRefPixelStep, FRefLeft, FRefTop, FRefW,
        FRefH, 0, 20000, 0, 0, 0);
}

void TFormDriftCorrect::SmoothReferenceImage()
{
    if (!realGrabber()) {
        AcquireReferenceImage();
        return;
    }
    TAxScanForm* c = scanControl();
    if (!c)
        return;
    // Low acceleration voltages give noisy frames: a wide mean. Otherwise a
    // small mean, or a 3 x 3 median that keeps the rim of the spot sharp
    // while it takes out the single-pixel noise that would count as holes.
    const TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    const TScanData* cond = ion ? ion->GetCurrentCondition() : nullptr;
    if (cond && cond->AccVolt <= 4)
        (void)c->SmoothImageWindow(FRefLeft, FRefTop, FRefW, FRefH, 9);
    else if (CheckBox_UseSmooth->Checked())
        (void)c->SmoothImageWindow(FRefLeft, FRefTop, FRefW, FRefH, 5);
    else
        (void)c->MedianFilter(1, FRefLeft, FRefTop, FRefW, FRefH, 3);
    // The filter has to run first, since the bitmap is taken from the control's image. The handle
    // is released only after FRefPicture has been made from it.
    const intptr_t h = c->GetImageBitmap(FRefLeft, FRefTop, FRefW, FRefH);
    FRefPicture = imaging::GreyCopyOf(c->ImageOfHandle(h));
    c->ReleaseImageBitmap(h);
}

// ---------------------------------------------------------------- analysis

void TFormDriftCorrect::MakeHistogram(bool show)
{
    const int size = Param.CalcSize;
    if (!realGrabber()) {
        // A flat histogram stands in for a measured one: CalcSize 80 puts 6400 / 256 = 25 in each
        // grey level.
        FHistogram.fill(size * size / 256);
    } else if (TAxScanForm* c = scanControl()) {
        c->GetWindowHistogram(FRefLeft + FCalcMargin, FRefTop + FCalcMargin, size, size, FHistogram.data());
    }
    // FindThresholdRange and GetAdaptiveThreshold read the cumulative counts, so this method has
    // to run on the current image before either of them.
    driftanalysis::Accumulate(FHistogram, FAccumHist);
    if (show || !realGrabber())
        showHistogram();
}

void TFormDriftCorrect::Binarize(int32_t t, int32_t size)
{
    // With any other window size FBinImage is left as it was, so the analysis needs a window of
    // 100.
    if (FRefImageSize != 100)
        return;
    TAxScanForm* c = scanControl();
    if (realGrabber() && c) {
        c->BinarizeWindow(FBinImage.data(), FRefLeft + FCalcMargin, FRefTop + FCalcMargin, FRefW, FRefH, 7, t, 0);
        return;
    }
    if (FRefPicture.empty()) {
        FBinImage.fill(driftanalysis::kDark);
        return;
    }
    // The overlap with the picture's own bounds keeps the crop valid when the loaded picture is
    // smaller than the window.
    const cv::Rect inside = cv::Rect(FCalcMargin, FCalcMargin, size, size)
        & cv::Rect(0, 0, FRefPicture.cols, FRefPicture.rows);
    driftanalysis::Binarize(FRefPicture(inside), t, FBinImage);
}

// Tries each threshold for real: binarize, then ask AnalyseBlobs for exactly one holed region.
// Every trial overwrites FBinImage, so it has to be binarized again before a centroid is taken.
// The threshold members and FBestRatio are overwritten on failure too, with low and high set to 0.
bool TFormDriftCorrect::FindThresholdRange(int32_t size)
{
    const driftanalysis::ThresholdRange r = driftanalysis::FindThresholdRange([this, size](int t) {
        Binarize(t, size);
        return driftanalysis::AnalyseBlobs(FBinImage, size, Param.ExpReduceFilter);
    });
    FLowThresh = r.found ? r.low : 0;
    FHighThresh = r.found ? r.high : 0;
    FMidThresh = driftanalysis::MidThreshold(FLowThresh, FHighThresh, r.found ? Param.ThreshRatio : 0.0);
    // The share of the square at or below the middle threshold: 1600 of 6400 pixels give 0.25.
    // Later images get their threshold and their size check from this ratio.
    FBestRatio = FAccumHist[static_cast<size_t>(FMidThresh)] / static_cast<double>(size * size);
    Label_LowThresh->setCaption(QStringLiteral("LOW  :") + QString::number(FLowThresh));
    Label_HighThresh->setCaption(QStringLiteral("HIGH :") + QString::number(FHighThresh));
    Label_MidThresh->setCaption(QStringLiteral("MID  :") + QString::number(FMidThresh));
    Label_BestRatio->setCaption(QStringLiteral("Factor :") + FloatToStr(FBestRatio * 100.0));
    return r.found;
}

int32_t TFormDriftCorrect::GetAdaptiveThreshold(int32_t size) const
{
    return driftanalysis::AdaptiveThreshold(FAccumHist, size, FBestRatio);
}

// Sets the origin that later measurements are compared with. FOriginX and FOriginY change only on
// success; a failed search leaves the previous ones.
bool TFormDriftCorrect::FindReferenceSpot(int32_t size)
{
    if (!FindThresholdRange(size))
        return false;
    // The final threshold comes from the adaptive rule rather than straight from FMidThresh, so
    // the reference and MeasureSpot choose theirs in the same way.
    const int t = GetAdaptiveThreshold(size);
    Binarize(t, size);
    if (!driftanalysis::AnalyseBlobs(FBinImage, size, Param.ExpReduceFilter)) {
        showDriftText(QString::number(FMeasureCount) + QStringLiteral(": (Error)"));
        return false;
    }
    // The centroid reads grey values from FRefPicture, which therefore has to show the same image
    // as the histogram and FBinImage. The size check is off here.
    const driftanalysis::Centroid c
        = driftanalysis::CalcCentroid(FBinImage, FRefPicture, FCalcMargin, t, size, FBestRatio, false);
    showCentroid(c);
    const int ix = driftcorrectengine::dacStepX();
    const int iy = driftcorrectengine::dacStepY();
    // Converts window pixels to image dots: 3 pixels at a pixel step of 2 and a DAC step of 4 are
    // 1.5 dots.
    FOriginX = c.x * FRefPixelStep / ix;
    FOriginY = c.y * FRefPixelStep / iy;
    const double p = dispPitch();
    showDriftText(QString::number(FMeasureCount) + QStringLiteral(" : ( ")
        + FormatFloat(QStringLiteral("0.000"), p * FOriginX) + QStringLiteral(" , ")
        + FormatFloat(QStringLiteral("0.000"), p * FOriginY) + QStringLiteral(" )"));
    return true;
}

// Finds the mark in a later image in at most seven attempts. x and y are in dots, like the origin,
// and are written only when the result is true.
bool TFormDriftCorrect::MeasureSpot(int32_t size, double& x, double& y)
{
    int t = GetAdaptiveThreshold(size);
    if (t == 0) {
        showDriftText(QStringLiteral("Threshold Zero Error"));
        t = 1;
    }
    // Carries the last change from one NextSpotThreshold call to the next, so it has to start at 0
    // and live outside the loop. Starting from 50, failed analyses lead to 52, 48, 54 and so on.
    int d = 0;
    for (int k = 1; k <= 7; ++k) {
        Binarize(t, size);
        if (driftanalysis::AnalyseBlobs(FBinImage, size, Param.ExpReduceFilter)) {
            const driftanalysis::Centroid c = driftanalysis::CalcCentroid(
                FBinImage, FRefPicture, FCalcMargin, t, size, FBestRatio, true);
            showCentroid(c);
            if (c.ok) {
                x = c.x * FRefPixelStep / driftcorrectengine::dacStepX();
                y = c.y * FRefPixelStep / driftcorrectengine::dacStepY();
                return true;
            }
            continue;
        }
        t = driftanalysis::NextSpotThreshold(t, k, d);
    }
    return false;
}

// ---------------------------------------------------------------- results

void TFormDriftCorrect::LogDriftResult(const QString& prefix, const QString& message, double dx, double dy)
{
    if (!FactoryForm)
        return;
    const double p = dispPitch();
    QString line = Format(QStringLiteral("%3d"), { FMeasureCount }) + prefix;
    // The match is on the exact text, so a caller must pass this very string to have the position
    // left out. Otherwise dx and dy, given in dots, are printed in micrometres.
    if (message != QStringLiteral("No Ref. Error"))
        line += QStringLiteral(" :(") + FormatFloat(QStringLiteral("0.000"), dx * p) + QStringLiteral(",")
            + FormatFloat(QStringLiteral("0.000"), dy * p) + QStringLiteral(")");
    if (!message.isEmpty())
        line += QStringLiteral(":") + message;
    if (GetDebugMode() > 0 && FactoryForm)
        line += QStringLiteral(" , (") + FormatFloat(QStringLiteral("0.0"), FactoryForm->GetDriftDotX())
            + QStringLiteral(" , ") + FormatFloat(QStringLiteral("0.0"), FactoryForm->GetDriftDotY())
            + QStringLiteral(" )");
    showDriftText(line);
}

// Sets the zero point for time and position; appendDataRow writes its rows relative to it, so this
// has to come first.
void TFormDriftCorrect::startData()
{
    FDriftCsv.clear();
    FStartTime = Now();
    FStartDotX = FactoryForm ? FactoryForm->GetDriftDotX() : 0.0;
    FStartDotY = FactoryForm ? FactoryForm->GetDriftDotY() : 0.0;
    FDriftCsv += "Time,X(um),Y(um)\r\n";
}

void TFormDriftCorrect::appendDataRow()
{
    const double p = dispPitch();
    // If the clock is set back during a run, the elapsed time stays at 0 instead of going
    // negative.
    const qint64 secs = std::max<qint64>(0, FStartTime.secsTo(Now()));
    // Hours are neither padded nor wrapped at a day: 3725 seconds become 1:02:05.
    const QString time = QString::number(secs / 3600) + QStringLiteral(":")
        + QStringLiteral("%1").arg((secs / 60) % 60, 2, 10, QLatin1Char('0')) + QStringLiteral(":")
        + QStringLiteral("%1").arg(secs % 60, 2, 10, QLatin1Char('0'));
    const double x = FactoryForm ? (FactoryForm->GetDriftDotX() - FStartDotX) * p : 0.0;
    const double y = FactoryForm ? (FactoryForm->GetDriftDotY() - FStartDotY) * p : 0.0;
    FDriftCsv += (time + QStringLiteral(",") + FormatFloat(QStringLiteral("0.000"), x) + QStringLiteral(",")
        + FormatFloat(QStringLiteral("0.000"), y) + QStringLiteral("\r\n"))
                     .toUtf8();
}

// Adds to the present offset, in dots. Applying the same measurement twice would move the view
// twice.
void TFormDriftCorrect::applyDrift(double dx, double dy)
{
    if (!FactoryForm)
        return;
    FactoryForm->AddDriftDotX(dx);
    FactoryForm->AddDriftDotY(dy);
}

void TFormDriftCorrect::releaseButton(bool scan)
{
    ProcessViewReleaseDriftButton(ProcessViewDriftMark::Spot, scan);
}

// Gives back what a run borrowed: the contrast control, the form's stored target intensity and the
// brightness. After a failure the window also returns to size 100, the one Binarize works with.
void TFormDriftCorrect::finishStep(bool failed)
{
    if (realGrabber()) {
        if (TAxScanForm* c = scanControl())
            c->StopAcb();
        if (ScreenManager && FactoryForm)
            ScreenManager->SetAcbTargetIntensityOfForm(FactoryForm,
                ScreenManager->GetStoredAcbTarget(ScreenManager->GetBeamKindOfForm(FactoryForm)));
    }
    RestoreBrightness();
    if (failed)
        SetRefImageSize(100);
}

// ---------------------------------------------------------------- the step machine

int32_t TFormDriftCorrect::acbSteps(int step, int base, int next)
{
    // Four steps counted from base, each returning the step for the next tick; returning step
    // itself means wait. They check the contrast, watch the contrast scan, start the reference
    // scan and wait for its end. With base 3 they are steps 3 to 6.
    TAxScanForm* c = scanControl();
    const bool busy = scanning();
    switch (step - base) {
    case 0:
        if (busy)
            return step;
        if (c)
            c->AddScanFrameAvgMax = 1;
        // Good contrast skips the other three steps, so no reference image is acquired here on
        // this path.
        if (CheckContrast())
            return next;
        StartAcbScan();
        return step + 1;
    case 1:
        // The live scan ended by itself, so go on without asking for a score.
        if (!busy)
            return step + 1;
        if (base == 3 && GetDebugMode() == 2 && c)
            ProcessViewSetStatusText(QStringLiteral("ACBStatus : ")
                + QString::number(c->AcbScore()) + QStringLiteral("  RefScan : ")
                + QString::number(c->FrameCount()) + QStringLiteral(";"));
        // The contrast has settled only with a score above 80 and at least two frames. The stop is
        // asked for here, and the next step waits until it has taken effect.
        if (c && c->AcbScore() > 80 && c->FrameCount() >= 2) {
            c->StopScan();
            return step + 1;
        }
        return step;
    case 2:
        // The reference scan must not start over a live one, so the stop is repeated on each tick
        // until the scanner is idle.
        if (busy) {
            if (c)
                c->StopScan();
            return step;
        }
        AcquireReferenceImage();
        return step + 1;
    default:
        if (busy)
            return step;
        if (c)
            c->AddScanFrameAvgMax = 1;
        return next;
    }
}

void TFormDriftCorrect::Timer_DriftCorrectTimer()
{
    // Disabled while the step runs, so a slow step cannot be entered again by a further tick.
    Timer_DriftCorrect->setEnabled(false);
    const int step = static_cast<int>(GetTag(Timer_DriftCorrect));
    if (FMarkKind == 1)
        lineStep(step);
    else
        spotStep(step);
    // The tag holds the step number, so it is read again after the step has run to see whether the
    // run has ended.
    const auto now = static_cast<int>(GetTag(Timer_DriftCorrect));
    if (now == driftcorrectengine::kFailed || now == driftcorrectengine::kDone) {
        // Both endings put the pixel step back to the DAC step and return before the timer is
        // enabled again.
        SetRefPixelStep(driftcorrectengine::dacStepX());
        return;
    }
    Timer_DriftCorrect->setEnabled(true);
}
