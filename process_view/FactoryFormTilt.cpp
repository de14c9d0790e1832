// Processing under tilt: an area with TiltOn is processed with the stage
// tilted by its TiltOffset, reached in steps of the drift window's tilt step
// while the drift correction keeps the area in place. A tilt foreshortens
// the mark along Y and slides the image; when the beam shift cannot follow
// the magnification is lowered and the reference rescaled with it.
#include <algorithm>
#include <cmath>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ProcessViewTools.h"
#include "foundation/windows/ServiceConstants.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/FactoryFormBuild.h"
#include "processing/KYRProcArea.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "stage/StageEuCalc.h"

namespace factoryformtilt
{

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr int kTiltAxis = 3;
// Stage units of the tilt axis per degree.
constexpr double kTiltUnits = 1000.0;
// The name under which the stage is held for tilting. MoveTiltAxis and TiltBack compare the
// current owner with it before they move the axis.
const QString kOwner = QStringLiteral("PROCESS_VIEW");

double fov(const TFactoryForm& view, int magIndex)
{
    const uint8_t kind = ScreenManager ? ScreenManager->GetBeamKindOfForm(&view) : 0;
    return GetFovFactor(kind, magIndex);
}

int magIndex(TFactoryForm& view)
{
    return ScreenManager ? ScreenManager->GetMagIndexOfForm(&view) : 0;
}

double ratio(double a, double b)
{
    // A zero divisor gives 1, which leaves a reference at its present size instead of producing an
    // infinite factor.
    return b != 0.0 ? a / b : 1.0;
}

} // namespace factoryformtilt

TDriftState TFactoryForm::ScaledDriftReference(TDriftState s, double f, bool geometry)
{
    // Works on a copy. The ratio follows the area and so goes with f squared, with a floor of
    // 0.0005, while the line width goes with f plus a margin of 4. For f = 0.5 a ratio of 0.02
    // becomes 0.005, a width of 20 becomes 14 and a centre at 120 moves to 60.
    s.BestRatio = std::max(s.BestRatio * f * f, 0.0005);
    s.LineWide = s.LineWide * f + 4.0;
    if (geometry) {
        s.CenterX = static_cast<int32_t>(std::nearbyint(s.CenterX * f));
        s.CenterY = static_cast<int32_t>(std::nearbyint(s.CenterY * f));
        s.OriginX *= f;
        s.OriginY *= f;
    }
    return s;
}

void TFactoryForm::ScaleDriftReference(const TDriftState& state, double f)
{
    if (FormDriftCorrect)
        FormDriftCorrect->SetDriftState(ScaledDriftReference(state, f, true));
    ShowRefArea(true);
}

void TFactoryForm::ScaleDriftReferenceArea(const TDriftState& state, double f)
{
    // Differs from ScaleDriftReference in leaving centre and origin where they are.
    // TiltStepByScanStep uses it, because there the scan step changes and the magnification does
    // not.
    if (FormDriftCorrect)
        FormDriftCorrect->SetDriftState(ScaledDriftReference(state, f, false));
    ShowRefArea(true);
}

void TFactoryForm::SaveTiltStart()
{
    // The reference is kept as it was before the first tilt step. CorrectReferenceForTilt starts
    // from this copy at each step, so the cosine factors do not pile up.
    if (FormDriftCorrect)
        FormDriftCorrect->GetDriftState(TiltReference);
    if (KyrCom) {
        TiltStartBeamShiftX = KyrCom->GetBeamShiftX();
        TiltStartBeamShiftY = KyrCom->GetBeamShiftY();
    }
    TiltStartDriftDotX = GetDriftDotX();
    TiltStartDriftDotY = GetDriftDotY();
}

bool TFactoryForm::MoveTiltAxis(double target)
{
    // Returns false when the axis was not told to move, which TiltRunState turns into the error
    // state. True means the move was started, not that it has finished; TiltSettled waits for
    // that.
    if (!KyrCom)
        return false;
    QString owner;
    KyrCom->GetStageOwnerName(owner);
    if (owner.isEmpty()) {
        (void)KyrCom->AcquireStageOwner(factoryformtilt::kOwner);
        // The result of the request is ignored, so the name is read again to learn who really
        // holds the stage.
        KyrCom->GetStageOwnerName(owner);
    }
    if (owner != factoryformtilt::kOwner) {
        // Milling at a tilt other than the one asked for would spoil the
        // area: the run stops and says who holds the stage.
        FAbortCode = 1;
        MessageDlg(QStringLiteral("The stage is used by ") + owner + QStringLiteral(". Tilted processing stopped."),
            TMsgDlgType::mtError, mbOK);
        return false;
    }
    // Ownership is given up before the axis moves, and TiltSettled takes it again once the angle
    // is reached.
    FStageOwnerKey = KyrCom->GetStageOwnerKey();
    KyrCom->ReleaseStageOwner(FStageOwnerKey);
    TargetTilt = target;
    // Must be read before the move starts. RecoverAxesAfterTilt uses it to judge how far this step
    // tilted the stage.
    TiltBeforeMove = KyrCom->GetStageAxisPosition(factoryformtilt::kTiltAxis);
    KyrCom->MoveStageAxis(factoryformtilt::kTiltAxis, static_cast<float>(TargetTilt));
    return true;
}

bool TFactoryForm::TiltStage()
{
    const double offset = RunParam.TiltOffset;
    // An offset this small counts as no tilt: the target is the starting angle and no move is
    // ordered.
    if (std::abs(offset) < 0.001) {
        TargetTilt = FStartTilt;
        return true;
    }
    // The tilt goes in steps just when drift correction is on and has a reference to follow.
    // Otherwise the full offset is reached in one move.
    if (RunParam.DriftOnOff && FormDriftCorrect && FormDriftCorrect->FRefExists) {
        TiltStepAngle = FormDriftCorrect->GetTiltStep();
        // With an offset of 10 and a step of 3 the stops are 3, 6, 9 and 10. With a step of 3.2
        // the third stop would be 9.6, and since the remaining 0.4 is less than 0.64 it goes
        // straight to 10.
        TiltOffsetDone += TiltStepAngle;
        // No remainder below a fifth of a step is left for a step of its own.
        if (TiltOffsetDone > offset || offset - TiltOffsetDone < 0.2 * TiltStepAngle)
            TiltOffsetDone = offset;
        // The test is on the whole offset, not on the angle reached so far, so an offset above 5
        // degrees corrects the reference from its first step on.
        if (offset > 5.0)
            CorrectReferenceForTilt();
    } else {
        TiltOffsetDone = offset;
    }
    // Offsets are in degrees and the axis in thousandths, counted from the angle the run started
    // at. A start of 2000 and 3 degrees done give 5000.
    return MoveTiltAxis(FStartTilt + TiltOffsetDone * factoryformtilt::kTiltUnits);
}

void TFactoryForm::CorrectReferenceForTilt()
{
    TiltCorrected = true;
    // The foreshortening is taken from the total angle done, to match the untilted reference it is
    // applied to. At 60 degrees the factor is 0.5, so a centre at Y 100 goes to 50.
    const double c = std::cos(TiltOffsetDone * factoryformtilt::kDegToRad);
    TDriftState s = TiltReference;
    if (MagLoweredForTilt) {
        // The saved reference belongs to the starting magnification. Once the magnification has
        // been lowered for the tilt, it must be scaled to the lower one before the cosine is
        // applied.
        const double f = factoryformtilt::ratio(factoryformtilt::fov(*this, FStartMagIndex),
            factoryformtilt::fov(*this, FStartMagIndex - RunParam.DriftDownStep));
        s = ScaledDriftReference(s, f, true);
    }
    s.CenterY = static_cast<int32_t>(std::nearbyint(s.CenterY * c));
    s.OriginY *= c;
    if (FormDriftCorrect)
        FormDriftCorrect->SetDriftState(s);
    // This runs before MoveTiltAxis, so the axis still reports the old angle. The difference of
    // the two slides is what the coming step adds, and the beam shift takes it up in advance.
    if (KyrCom && FormEuCalc) {
        const double now = KyrCom->GetStageAxisPosition(factoryformtilt::kTiltAxis) / factoryformtilt::kTiltUnits;
        const double dx = FormEuCalc->GetTiltSlideX(TiltOffsetDone) - FormEuCalc->GetTiltSlideX(now);
        const double dy = FormEuCalc->GetTiltSlideY(TiltOffsetDone) - FormEuCalc->GetTiltSlideY(now);
        const double max = KyrCom->GetMaxBeamShift();
        // The division needs a positive maximum; otherwise the shift is left alone. With a maximum
        // of 100, a slide of 5 changes the setting by 20 * 5 / 100 = 1, downwards for X and
        // upwards for Y.
        if (max > 0.0) {
            KyrCom->SetBeamShiftX(KyrCom->GetBeamShiftX() - 20.0 * dx / max);
            KyrCom->SetBeamShiftY(KyrCom->GetBeamShiftY() + 20.0 * dy / max);
        }
    }
    ShowRefArea(true);
}

void TFactoryForm::TakeDriftIntoBeamShift()
{
    if (!KyrCom)
        return;
    // Turns the measured drift into a beam shift setting: a drift of 2 with a maximum of 50 lowers
    // it by 0.8. The callers then call ResetDriftOffset, so that the same drift is not also kept
    // as an offset.
    const double max = KyrCom->GetMaxBeamShift();
    if (max > 0.0) {
        KyrCom->SetBeamShiftX(KyrCom->GetBeamShiftX() - 20.0 * FDriftX / max);
        KyrCom->SetBeamShiftY(KyrCom->GetBeamShiftY() - 20.0 * FDriftY / max);
    }
}

void TFactoryForm::ApplyTiltDriftParameters(double f)
{
    if (!FormDriftCorrect)
        return;
    TFormDriftCorrect& d = *FormDriftCorrect;
    // The changes are made on a copy and take effect with SetParameters at the end. The flags
    // reached through d change at once.
    TDriftParam p = d.Param;
    p.MaxDiffDot = 50.0;
    p.MaxDiffUm = 10.0;
    if (GetDebugMode() == 2) {
        d.FMagChanged = false;
        p.ExpReduceFilter = true;
    } else {
        d.FMagChanged = true;
        d.FMagRatio = f;
        p.ExpReduceFilter = false;
    }
    if (d.FMarkKind == 1) {
        d.FLineTwoEdge = 1;
        // The mark's edges are scaled about the middle of the scan, with 400 as the half width
        // when there is no scan control. For h = 400 and f = 0.5 an edge at 200 moves to 300.
        const int h = ScreenManager && ScreenManager->GetScanControlOfForm(this)
            ? ScreenManager->GetScanControlOfForm(this)->width() / 2
            : 400;
        const auto scaled = [h, f](int32_t v) { return static_cast<int32_t>(std::nearbyint((v - h) * f)) + h; };
        p.LineLeft = scaled(p.LineLeft);
        p.LineTop = scaled(p.LineTop);
        p.LineRight = scaled(p.LineRight);
        p.LineBottom = scaled(p.LineBottom);
    }
    d.SetParameters(p);
}

void TFactoryForm::StartTiltMeasurement()
{
    ShowRefArea(true);
    if (KyrCom)
        KyrCom->SetBrightness(0.0);
    // A scan still running on this view is stopped before the drift sequence starts its own.
    if (ScreenManager && ScreenManager->IsEyeDownOfForm(this))
        if (TAxScanForm* c = ScreenManager->GetScanControlOfForm(this))
            c->StopScanning();
    if (FormDriftCorrect)
        DriftCorrectRunSequence(true, FormDriftCorrect->FMarkKind == 1 ? 115 : 17);
}

void TFactoryForm::SelectMagnificationForDrift(int magIndex)
{
    // The reference's magnification index is kept in step with the instrument's. The wait comes
    // after the switch and blocks the calling thread for its whole length.
    if (KyrCom)
        KyrCom->SetSignalInput0(magIndex);
    if (FormDriftCorrect) {
        FormDriftCorrect->FRefMagIndex = magIndex;
        Sleep(FormDriftCorrect->FContrastWait);
    }
}

double TFactoryForm::LowerDriftMagnification(int magIndex)
{
    // The factor must be worked out before the switch, as it reads the present magnification.
    // Fields of 1 now and 2 afterwards give 0.5: the mark appears half as large.
    const double f = factoryformtilt::ratio(
        factoryformtilt::fov(*this, factoryformtilt::magIndex(*this)), factoryformtilt::fov(*this, magIndex));
    TDriftState s;
    if (FormDriftCorrect)
        FormDriftCorrect->GetDriftState(s);
    ScaleDriftReference(s, f);
    SelectMagnificationForDrift(magIndex);
    return f;
}

void TFactoryForm::TiltStepByMagnification(int step)
{
    PauseSubScreenScan();
    if (KyrCom)
        KyrCom->SetProcessSignal0(false);
    // The drift known so far goes into the beam shift before the offset is reset, otherwise the
    // correction already found would be lost. The measurement then starts from a zero offset at
    // the lower magnification.
    TakeDriftIntoBeamShift();
    ResetDriftOffset();
    const int m2 = factoryformtilt::magIndex(*this) - step;
    const double f = LowerDriftMagnification(m2);
    if (step > 0)
        ApplyTiltDriftParameters(f);
    StartTiltMeasurement();
}

void TFactoryForm::TiltStepByScanStep(int step)
{
    PauseSubScreenScan();
    TakeDriftIntoBeamShift();
    ResetDriftOffset();
    const int dac = ScreenManager ? ScreenManager->DacStepX : 4;
    // The factor has to match the pixel step set below. With a DAC step of 4, a step of 1 samples
    // every 8 and the mark shrinks to a half; a larger step samples every 12 and it shrinks to a
    // third.
    const double f = step <= 1 ? 0.5 : 1.0 / 3.0;
    TDriftState s;
    if (FormDriftCorrect) {
        FormDriftCorrect->SetRefPixelStep(step <= 1 ? 2 * dac : 3 * dac);
        FormDriftCorrect->GetDriftState(s);
    }
    ScaleDriftReferenceArea(s, f);
    if (step > 0)
        ApplyTiltDriftParameters(f);
    StartTiltMeasurement();
}

void TFactoryForm::LowerMagnificationForTilt(int step)
{
    // Unlike TiltStepByMagnification, this keeps the lower magnification for the rest of the tilt.
    // It starts no measurement but carries the new scale over to the image and the current area;
    // TiltBack undoes it.
    PauseSubScreenScan();
    if (KyrCom)
        KyrCom->SetProcessSignal0(false);
    const int m2 = factoryformtilt::magIndex(*this) - step;
    const double f = LowerDriftMagnification(m2);
    // A factor of 0.5 gives floor(0.5 * 800 / 2) = 200. TiltBack sets the extra back to 0.
    FDriftLimitExtra = static_cast<int32_t>(std::floor((1.0 - f) * 800.0 / 2.0));
    ProcArea->SetImageScale(factoryformtilt::fov(*this, m2));
    RescaleCurrentArea();
    if (step > 0)
        ApplyTiltDriftParameters(f);
    ShowRefArea(true);
}

void TFactoryForm::RescaleCurrentArea()
{
    TKYRProcData* a = ProcArea->KYRProc()->GetItem(FCurAreaIndex);
    if (!a)
        return;
    // The total is corrected by the difference alone, so the other areas' shares stay as they are.
    // An area going from 60 to 75 adds 15.
    const double old = a->EstimatedTime;
    CalcAreaScanCount(FCurAreaIndex);
    a->RecalcDoneCount();
    TotalTime += a->EstimatedTime - old;
}

bool TFactoryForm::BeamShiftInRange(int step)
{
    // Without a link or a drift window there is nothing to check and the answer is yes, while a
    // maximum that is not positive gives no.
    if (!KyrCom || !FormDriftCorrect)
        return true;
    const double max = KyrCom->GetMaxBeamShift();
    if (max <= 0.0)
        return false;
    // Half the measuring field at the lower magnification, in beam shift units. A field factor of
    // 0.25, a size of 200 and a maximum of 100 give 5: a present shift of 4 fits the limit of 10,
    // one of 6 does not.
    const double b
        = factoryformtilt::fov(*this, factoryformtilt::magIndex(*this) - step) * FormDriftCorrect->Param.CalcSize / 2.0
        / max * 20.0;
    return std::abs(KyrCom->GetBeamShiftX()) + std::abs(b) <= 10.0
        && std::abs(KyrCom->GetBeamShiftY()) + std::abs(b) <= 10.0;
}

void TFactoryForm::FoldDriftIntoBeamShift(int magIndex)
{
    TiltRecovered = true;
    if (FormDriftCorrect) {
        // The last drift is in pixels, so it has to be scaled with the magnification it was
        // measured at. The caller passes that index because it has already switched back.
        const double f = factoryformtilt::fov(*this, magIndex);
        FDriftX = FormDriftCorrect->FLastDriftX * f;
        FDriftY = FormDriftCorrect->FLastDriftY * f;
    }
    TakeDriftIntoBeamShift();
    ResetDriftOffset();
}

void TFactoryForm::TiltBack()
{
    if (KyrCom) {
        QString owner;
        KyrCom->GetStageOwnerName(owner);
        // The stage is moved back just when this view still holds it. The magnification below is
        // restored either way.
        if (owner == factoryformtilt::kOwner) {
            FStageOwnerKey = KyrCom->GetStageOwnerKey();
            KyrCom->ReleaseStageOwner(FStageOwnerKey);
            TargetTilt = FStartTilt;
            TiltBeforeMove = KyrCom->GetStageAxisPosition(factoryformtilt::kTiltAxis);
            KyrCom->MoveStageAxis(factoryformtilt::kTiltAxis, static_cast<float>(FStartTilt));
        }
    }
    // Reached with the flag set just after LowerMagnificationForTilt. The process signal is
    // switched off around the change of magnification and on again after it, and the image scale
    // follows last.
    if (!MagLoweredForTilt)
        return;
    MagLoweredForTilt = false;
    if (KyrCom)
        KyrCom->SetProcessSignal0(false);
    if (KyrCom)
        KyrCom->SetSignalInput0(FStartMagIndex);
    if (FormDriftCorrect)
        FormDriftCorrect->FRefMagIndex = FStartMagIndex;
    FDriftLimitExtra = 0;
    if (KyrCom)
        KyrCom->SetProcessSignal0(true);
    ProcArea->SetImageScale(factoryformtilt::fov(*this, FStartMagIndex));
}

void TFactoryForm::ShowDriftPanel()
{
    // The kind of mark decides which of the two correction panels is wanted. The other one gives
    // up its place or is hidden, and the wanted panel's check box is ticked if it was not.
    const bool line = FormDriftCorrect && FormDriftCorrect->FMarkKind == 1;
    TPanel* panel = line ? Panel_LineDriftBase : Panel_DriftInfoBase;
    TPanel* other = line ? Panel_DriftInfoBase : Panel_LineDriftBase;
    using factoryformtools::shown;
    if (panel && !shown(panel)) {
        // The correction's panel takes the place of the other one when that
        // is open, through the panels' own menu command.
        if (other && shown(other))
            FSubPanel = other->parentWidget();
        if (line)
            Menu_LineCorrectionClick(this);
        else
            Menu_SpotCorrectionClick(this);
    } else if (other) {
        other->hide();
    }
    TCheckBox* box = line ? CkBox_DriftLine : CkBox_Drift;
    if (box && !box->Checked())
        box->setChecked(true);
}

// ---------------------------------------------------------------- the run's tilt states

namespace factoryformtilt
{

// The numbers are passed in and out of TiltRunState as plain ints. With drift correction, a tilt
// step normally runs 10, 11, 12, 10, 11: a coarse measurement, then one at the normal setting.
// After the magnification is lowered for good the run alternates between 8 and 9. Reaching the
// final angle gives 13.
enum : int {
    kTiltOrNot = 7,
    kTiltStep = 8,
    kTiltStepDrift = 9,
    kFirstStep = 10,
    kFirstStepDrift = 11,
    kMagStepDrift = 12,
    kDriftBefore = 13,
    kMagStepDriftBefore = 15,
    kErrorStop = 41,
};

bool driftDone()
{
    // Step 16 marks a finished sequence. Without a drift window the answer is also yes, so the run
    // does not wait for something that cannot end.
    return !DriftCorrectWindowExists() || DriftCorrectSequenceStep() == 16;
}

bool driftFound()
{
    return FormDriftCorrect && FormDriftCorrect->FLastOk;
}

} // namespace factoryformtilt

void TFactoryForm::SaveDriftBrightness()
{
    if (GetGenesis() == 0 && ScreenManager)
        SavedAcbTarget = ScreenManager->GetAcbTargetIntensityOfForm(this);
    if (KyrCom) {
        // The contrast is read before the measurement changes the image settings, and
        // RestoreDriftBrightness writes it back. The intensity target is saved and restored under
        // the same GetGenesis() condition.
        SavedContrast = KyrCom->GetContrastHw();
        KyrCom->SetBrightness(0.0);
    }
}

void TFactoryForm::RestoreDriftBrightness()
{
    if (KyrCom)
        KyrCom->SetFibContrast(SavedContrast);
    if (GetGenesis() == 0 && ScreenManager)
        ScreenManager->SetAcbTargetIntensityOfForm(this, SavedAcbTarget);
}

void TFactoryForm::StartDriftScan()
{
    if (!FormDriftCorrect)
        return;
    TFormDriftCorrect& d = *FormDriftCorrect;
    // Cleared before the sequence starts, so that a success left from the last measurement is not
    // taken for this one.
    d.FLastOk = false;
    const bool line = d.FMarkKind == 1;
    if (!line && MagLoweredForTilt)
        d.FMagChanged = true;
    if (TKyrBtn* b = line ? SPB_DriftScanLine : SPB_DriftScan)
        b->setDown(true);
    DriftCorrectRunSequence(true, line ? 115 : 17);
}

void TFactoryForm::MarkDriftNotFound()
{
    if (!FormDriftCorrect)
        return;
    // Poses as a measurement that has ended without finding the mark. The next pass of the
    // first-step drift state then goes straight to the coarse measurement without scanning at the
    // normal setting.
    FormDriftCorrect->FLastOk = false;
    DriftCorrectSetSequenceStep(16);
}

int TFactoryForm::TiltReached(int state)
{
    using namespace factoryformtilt;
    // In the first-step state this wait is skipped once TiltRecovered is set, because the run then
    // comes back from the coarse measurement at the same angle and the axes have already been put
    // back.
    if (state == kTiltStep || !TiltRecovered) {
        if (!TiltSettled())
            return state;
        if (state == kTiltStep)
            TiltRecovered = true;
    }
    // The last step needs no drift check of its own here: the run goes on to the state before
    // processing, which also takes runs without a usable reference.
    if (std::abs(TargetTilt - (FStartTilt + kTiltUnits * RunParam.TiltOffset)) < 0.1)
        return kDriftBefore;
    if (!ProcessConditionReady())
        return state;
    if (ConditionError)
        return kErrorStop;
    if (!(RunParam.DriftOnOff && FormDriftCorrect && FormDriftCorrect->FRefExists))
        return kDriftBefore;
    PauseSubScreenScan();
    ShowDriftPanel();
    SaveDriftBrightness();
    // On the first arrival at an angle the normal scan is left out and marked as not found, which
    // leads to the coarse measurement. After that, or with the magnification already lowered, the
    // real scan runs.
    if (state == kTiltStep || TiltRecovered)
        StartDriftScan();
    else
        MarkDriftNotFound();
    return state == kTiltStep ? kTiltStepDrift : kFirstStepDrift;
}

bool TFactoryForm::TiltSettled()
{
    using namespace factoryformtilt;
    // Without a link the target itself stands in for the position, so the tilt counts as reached
    // and the run goes on.
    const double tilt = KyrCom ? KyrCom->GetStageAxisPosition(kTiltAxis) : TargetTilt;
    if (std::abs(tilt - TargetTilt) > 2.0) {
        // An axis that has stopped short of the target is sent there again, while one still moving
        // is left alone. The state is asked again on a later pass.
        if (KyrCom && !KyrCom->IsStageAxisMoving(kTiltAxis))
            KyrCom->MoveStageAxis(kTiltAxis, static_cast<float>(TargetTilt));
        return false;
    }
    // Reached once per arrival: the other axes go back first, then the stage is claimed again
    // under this view's name.
    RecoverAxesAfterTilt();
    if (KyrCom)
        (void)KyrCom->AcquireStageOwner(kOwner);
    return true;
}

void TFactoryForm::RecoverAxesAfterTilt()
{
    if (!KyrCom)
        return;
    const auto recovery = servicewindow::TiltRecoverySettings().value_or(servicewindow::TiltRecovery {});
    const double r = recovery.Requirement * factoryformtilt::kTiltUnits;
    // X and Y go back after a large enough tilt, or when the target is the starting angle. With a
    // requirement of 3 degrees, a step from 0 to 2000 units leaves them alone and one to 3000
    // moves them.
    if (std::abs(TargetTilt - TiltBeforeMove) >= r || std::abs(TargetTilt - FStartTilt) <= 1.0) {
        if (recovery.X)
            KyrCom->MoveStageAxis(0, FStartX);
        if (recovery.Y)
            KyrCom->MoveStageAxis(1, FStartY);
    }
    // A tilt about an axis off the rotation centre turns the field: the
    // rotation goes back whatever the tilt's size.
    if (recovery.R)
        KyrCom->MoveStageAxis(4, FStartR);
    // The stage settles before the next image: 50 waits of 100 ms.
    for (int i = 0; i < 50; ++i)
        Sleep(100);
}

int TFactoryForm::TiltRunState(int state)
{
    using namespace factoryformtilt;
    TFormDriftCorrect* d = FormDriftCorrect;
    switch (state) {
    case kTiltOrNot:
        if (!RunParam.TiltOn)
            return kDriftBefore;
        // The start values must be saved before TiltStage, which may already correct the reference
        // and the beam shift for the first step.
        SaveTiltStart();
        TiltRecovered = false;
        TiltOffsetDone = 0.0;
        return TiltStage() ? kFirstStep : kErrorStop;
    case kTiltStep:
    case kFirstStep:
        return TiltReached(state);
    case kTiltStepDrift:
        if (!driftDone())
            return state;
        ResumeSubScreenScan();
        RestoreDriftBrightness();
        // The operator is asked just when the mark was not found. An answer of true ends the run;
        // otherwise tilting goes on without a new correction.
        if (!driftFound() && AskReferenceNotFound())
            return kErrorStop;
        return TiltStage() ? kTiltStep : kErrorStop;
    case kFirstStepDrift:
        if (!driftDone())
            return state;
        ResumeSubScreenScan();
        if (!driftFound() && !TiltRecovered && d) {
            // Reference and parameters are saved because the coarse measurement rescales both. The
            // states after that measurement put them back.
            d->GetDriftState(SavedDriftState);
            SavedDriftParams = d->Param;
            // Lowering the magnification for good needs both a beam shift without enough reach and
            // an offset above 10 degrees. In other cases it is lowered just for one measurement.
            if (!BeamShiftInRange(RunParam.DriftDownStep) && RunParam.TiltOffset > 10.0) {
                LowerMagnificationForTilt(RunParam.DriftDownStep);
                MagLoweredForTilt = true;
                return kTiltStep;
            }
            StepDriftMeasurement();
            return kMagStepDrift;
        }
        RestoreDriftBrightness();
        if (!driftFound() && AskReferenceNotFound())
            return kErrorStop;
        // Cleared so that the next angle again begins with waiting for the axis and the coarse
        // measurement.
        TiltRecovered = false;
        return TiltStage() ? kFirstStep : kErrorStop;
    case kMagStepDrift:
    case kMagStepDriftBefore: {
        if (!driftDone())
            return state;
        ResumeSubScreenScan();
        // Taken before the magnification is raised again, since the drift found has to be
        // converted with the field it was measured in. The low-acceleration case changed the scan
        // step instead and has no magnification to restore.
        const int measuredAt = factoryformtilt::magIndex(*this);
        if (!IsLowAccCondition()) {
            if (KyrCom)
                KyrCom->SetProcessSignal0(false);
            SelectMagnificationForDrift(measuredAt + RunParam.DriftDownStep);
        }
        if (state == kMagStepDrift)
            TiltRecovered = true;
        if (driftFound())
            FoldDriftIntoBeamShift(measuredAt);
        else if (AskReferenceNotFound())
            return kErrorStop;
        if (d) {
            d->SetParameters(SavedDriftParams);
            d->SetDriftState(SavedDriftState);
        }
        ShowRefArea(true);
        return state == kMagStepDrift ? kFirstStep : kDriftBefore;
    }
    default:
        return state;
    }
}

void TFactoryForm::StepDriftMeasurement()
{
    // Both ways make the mark smaller in the image and start a measurement; TiltRunState waits for
    // its end in the coarse measuring state.
    if (IsLowAccCondition())
        TiltStepByScanStep(RunParam.DriftDownStep);
    else
        TiltStepByMagnification(RunParam.DriftDownStep);
}
