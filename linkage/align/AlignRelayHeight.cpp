// The relay block of a fine alignment that the automatic sequence started:
// at each die reference pattern B is found in the ion image and again in the
// electron image; the vertical shift between them gives the height error of
// the point, which becomes a point of the alignment Z map. The block then
// returns to the ion beam at the alignment's scan speed.
#include <cmath>
#include <cstdint>

#include <QImage>
#include <QString>

#include "autoproc/sequence/AutoProcStepSupport.h"
#include "autoproc/sequence/RelayHeight.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/window/LinkageForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "screens/scanmode/KYRPropertyDlg_ScanCond.h"
#include "stage/StageZMapDlg.h"

namespace alignrelayheight
{
namespace
{
// Stage tilt in millidegrees; the tilted pattern serves from 5 degrees on.
constexpr double kTiltedPatternFrom = 5000.0;

double stageTilt()
{
    return KyrCom ? KyrCom->GetStageAxisPosition(3) : 0.0;
}

const TAutoProcPara* para()
{
    return FormAutoProc ? FormAutoProc->AutoProcPara.get() : nullptr;
}
} // namespace
} // namespace alignrelayheight

int TAlignSequence::StepSelectSemBeam()
{
    if (ScreenManager)
        ScreenManager->PressBeamButtonOfForm(Owner, 1);
    WaitSeconds(1.0);
    return 1;
}

int TAlignSequence::StepSelectFibBeam()
{
    if (ScreenManager)
        ScreenManager->PressBeamButtonOfForm(Owner, 0);
    WaitSeconds(1.0);
    return 1;
}

int TAlignSequence::StepSetMagB()
{
    QImage pattern;
    int mag = 0;
    const bool tilted = alignrelayheight::stageTilt() >= alignrelayheight::kTiltedPatternFrom;
    // Without a wafer-information record there is no magnification to take.
    if (ScreenManager && relayheight::PatternB(tilted, pattern, mag)) {
        ScreenManager->SetMagIndexOfKind(0, mag);
        ScreenManager->SetMagIndexOfKind(1, mag);
    }
    return 1;
}

int TAlignSequence::StepSetRelayAcbTarget()
{
    if (!ScreenManager || !ScreenManager->GetScanControlOfForm(Owner))
        return 1;
    SavedAcbTarget = ScreenManager->GetAcbTargetIntensityOfForm(Owner);
    if (const auto target = maintewindow::RelayPointAcbTargetSEM())
        ScreenManager->SetAcbTargetIntensityOfForm(Owner, *target);
    return 1;
}

int TAlignSequence::StepRestoreAcbTarget()
{
    // A saved 0 or 1 is no target an operator set: the relay target stays.
    if (ScreenManager && ScreenManager->GetScanControlOfForm(Owner) && SavedAcbTarget >= 2)
        ScreenManager->SetAcbTargetIntensityOfForm(Owner, SavedAcbTarget);
    return 1;
}

void TAlignSequence::setRelayScanSpeed(int speedNo, int frames, int kind)
{
    if (!ScreenManager)
        return;
    if (speedNo >= 1)
        ScreenManager->SetScanSpeedOfForm(
            Owner, static_cast<uint8_t>(TKYRPropertyDlg_ScanCond::SpeedNoToIndex(speedNo)));
    const int s = ScreenManager->GetScreenNo(Owner);
    ScreenManager->SetMovingAverage(s, false);
    const bool integrate = ScreenManager->IsShortDwell(s);
    ScreenManager->SetIntegration(s, integrate);
    ScreenManager->SetIntegrationFrames(kind, integrate ? frames : 0);
}

int TAlignSequence::StepSetRelayScanSpeedSem()
{
    const TAutoProcPara* p = alignrelayheight::para();
    setRelayScanSpeed(p ? p->GetScanSpeedSEM() : 0, p ? p->GetFrameCountSEM() : 0, 1);
    return 1;
}

int TAlignSequence::StepSetAlignScanSpeed()
{
    const TAutoProcPara* p = alignrelayheight::para();
    // Without a running recipe the speed stays as it is.
    const int speed = autoprocsequence::recipeReady(FormAutoProc)
        ? static_cast<int>(autoprocsequence::recipeValue(FormAutoProc, "AlignScanSpeed"))
        : 0;
    setRelayScanSpeed(speed, p ? p->GetFrameCountSIM() : 0, 0);
    return 1;
}

int TAlignSequence::MatchAlignTemplate(uint8_t kind, double& X, double& Y)
{
    if (kind != 1)
        kind = 0;
    const auto notFound = [&] {
        X = Y = 0.0;
        HeightMatchError = true;
        return 1;
    };
    TAxScanForm* scan = ScreenManager ? ScreenManager->GetScanControlOfForm(Owner) : nullptr;
    QImage pattern;
    int mag = 0;
    const double tilt = alignrelayheight::stageTilt();
    if (!scan || !relayheight::PatternB(tilt >= alignrelayheight::kTiltedPatternFrom, pattern, mag))
        return notFound();
    const double ft = GetFovFactor(kind, mag);
    const double fc = GetFovFactor(kind, ScreenManager->GetMagIndexOfKind(kind));
    QImage model = pattern.convertToFormat(QImage::Format_Grayscale8);
    // A template taken at nearly the present field of view is used as it is.
    if (std::fabs(ft - fc) >= 0.1 && fc > 0.0) {
        const int w = static_cast<int>(Round(pattern.width() * ft / fc));
        const int h = static_cast<int>(Round(pattern.height() * ft / fc));
        if (w < 1 || h < 1)
            return notFound();
        model = QImage(w, h, QImage::Format_Grayscale8);
        TFormAutoProc::ResizeBitmap(model, pattern);
    }
    const QString file = JoinPath(TFormLinkageApp::HomePath(), QStringLiteral("AlignTemplateImg.bmp"));
    if (!writeTemplateBitmap(model, file))
        return notFound();
    if (!relayheight::LoadModel(*scan, kind, file, tilt / 1000.0, alignrelayheight::para()))
        return notFound();
    const double pixel = GetFovFactor(kind, ScreenManager->GetMagIndexOfForm(Owner));
    if (!relayheight::LocateModel(*scan, kind, pixel, ScreenManager->GetImageInfoOfForm(Owner),
            ScreenManager->GetDispInfoOfForm(Owner), X, Y))
        return notFound();
    return 1;
}

int TAlignSequence::StepMatchHeightFirst()
{
    HeightMatchError = false;
    return MatchAlignTemplate(0, HeightMatchX1, HeightMatchY1);
}

int TAlignSequence::StepMatchHeightSecond()
{
    // A failure of the first match still counts.
    return MatchAlignTemplate(1, HeightMatchX2, HeightMatchY2);
}

int TAlignSequence::StepAdjustHeight()
{
    TLabel* label = ScreenManager ? ScreenManager->LabelAdjustHeight : nullptr;
    if (HeightMatchError) {
        AdjustHeight = 0.0;
        if (label)
            label->setCaption(QStringLiteral("Adjust Height = Matching Error"));
        return 1;
    }
    const double h = relayheight::HeightError(alignrelayheight::stageTilt() / 1000.0, HeightMatchY2 - HeightMatchY1);
    // The label shows what was measured, before the limit.
    if (label)
        label->setCaption(relayheight::HeightCaption(h));
    const TAutoProcPara* p = alignrelayheight::para();
    // The alignment allows twice the setting the automatic sequence allows.
    AdjustHeight = p ? relayheight::ClampHeight(h, 2.0 * p->GetAdjustHeightLengthMax()) : h;
    if (Owner->AlignZmap) {
        registeringRelayPoint_ = true;
        Owner->AlignZmap->RegistCurrent();
        registeringRelayPoint_ = false;
    }
    return 1;
}
