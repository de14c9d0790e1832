// Steps of the automatic sequence that hand a point to the measure view and
// keep its review record: the beam for matching or measurement, the measure
// view opened with the point's recipe and its magnification, the view's
// matching and measurement pressed and polled with their results recorded,
// and the review image and stage position written into the point.
#include <cmath>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

#include "autoproc/dialogs/MeasureRecipeFile.h"
#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/sequence/AutoProcStepSupport.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "linkage/waferinfo/FormSetWaferInfo.h"
#include "measure/MeasureMainForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/db/Table.h"
#include "platform/vcl/PageControl.h"
#include "screens/ImageInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

namespace autoprocsequence
{
namespace
{
TAxScanForm* screenOneControl()
{
    // Null when there is no screen manager, so callers test the result before using it.
    return ScreenManager ? ScreenManager->GetScanControl(1) : nullptr;
}

// The field of view of the measurement image on screen 1 (µm): the width
// of screen 1's control times the measurement image's pixel pitch. False
// without a measure view with an image control or without a control.
bool measureFov(double& fov)
{
    // The width taken below is the control's own, not the pixel width of the image it holds. At
    // 1000 pixels and a pitch of 0.005 µm the field of view is 5 µm.
    const TAxScanForm* ctrl = screenOneControl();
    if (!MeasureForm || !MeasureForm->AxGen_Measure || !MeasureForm->ImageInfo || !ctrl)
        return false;
    fov = ctrl->width() * MeasureForm->ImagePitch();
    return true;
}
} // namespace
} // namespace autoprocsequence

// ---------------------------------------------------------------- beams

int32_t TAutoProcSequence::StepSetBeamType()
{
    WriteLog(kAction, QStringLiteral("Set Beam Type"));
    // Pass 2 takes the beam from the measure view's image. Any other pass is handed to
    // StepSelectMatchBeam, whose return value becomes this step's.
    if (Pass != 2)
        return StepSelectMatchBeam();
    if (!MeasureForm || !MeasureForm->ImageInfo || !MainStripWindow() || !ScreenManager)
        return 1;
    const bool eb = MeasureForm->ImageInfo->BeamSrc == 1;
    const TKyrBtn* ebButton = MainBeamButton(true);
    const TKyrBtn* fibButton = MainBeamButton(false);
    // A button already down is left alone. The electron beam's button must also be enabled; when
    // it is not, the beam stays as it is and the sequence still goes on.
    if (eb && ebButton && !ebButton->Down() && ebButton->isEnabled())
        ScreenManager->PressBeamButton(1, 1);
    else if (!eb && fibButton && !fibButton->Down())
        ScreenManager->PressBeamButton(1, 0);
    return 1;
}

int32_t TAutoProcSequence::StepSetCaptureBeamType()
{
    WriteLog(kAction, QStringLiteral("Set Beam Type for Caputuring Review Image."));
    if (!autoprocsequence::flag(Owner, "ChgCaptCondEnabled") || !MainStripWindow())
        return 1;
    // Any recipe value other than exactly 1 selects the ion beam.
    const bool eb = autoprocsequence::recipeValue(Owner, "CaptCondBeamType") == 1;
    (void)SelectMainBeam(eb, true);
    return 1;
}

int32_t TAutoProcSequence::StepPresetMeasurement()
{
    WriteLog(kAction, QStringLiteral("Preset Measurement Environment"));
    // The condition set below belongs to the ion column, so with the electron beam selected there
    // is nothing to preset.
    const bool ebDown = MainEbSelected();
    if (ebDown || !autoprocsequence::flag(Owner, "ChgMeasureCondEnabled"))
        return 1;
    WriteLog(kAction, QStringLiteral("Set Beam Condition for Measurement."));
    TScanCtrl* ion = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    if (!ion)
        return 1;
    const int index = autoprocsequence::conditionIndex(*ion, autoprocsequence::recipeText(Owner, "MeasureCond"));
    // Index 16 is never passed on: the column then keeps its present condition and the step still
    // counts as done.
    if (index != 16)
        (void)ion->SelectCondition(static_cast<uint8_t>(index));
    return 1;
}

// ---------------------------------------------------------------- windows and recipe

int32_t TAutoProcSequence::StepSelectMeasureRecipe()
{
    if (Pass != 2 || !autoprocsequence::flag(Owner, "AutoMeasureEnabled"))
        return 1;
    WriteLog(kAction, QStringLiteral("Select Measurement Recipe"));
    // The dialog is made on first use and an existing one is reused, because the recipe is loaded
    // through it even if nobody has opened it.
    if (!KYRPropertyDlg_MeasureFile)
        CreateForm(KYRPropertyDlg_MeasureFile);
    (void)KYRPropertyDlg_MeasureFile->LoadMeasureRecipe(autoprocsequence::recipeText(Owner, "MeasureRecipeName"));
    if (FormSetWaferInfo)
        FormSetWaferInfo->ApplyResult();
    return 1;
}

int32_t TAutoProcSequence::StepOpenMeasureForm()
{
    WriteLog(kAction, QStringLiteral("Open Measurement Form"));
    ShowMainApp(TMainApp::Measure);
    if (MeasureForm && MeasureForm->PageControl_Measure)
        MeasureForm->PageControl_Measure->setActivePage(MeasureForm->TabSheet_Measure);
    double fov = 0.0;
    // Without a usable field of view the magnification stays unchanged and the view remains open.
    if (autoprocsequence::measureFov(fov))
        SetMainMagIndexFromFov(fov);
    return 1;
}

int32_t TAutoProcSequence::StepOpenFactoryForm()
{
    WriteLog(kAction, QStringLiteral("Open Factory Form"));
    ShowMainApp(TMainApp::ProcessView);
    return 1;
}

// ---------------------------------------------------------------- magnification

int32_t TAutoProcSequence::StepAdjustMeasureMagForCoarse()
{
    // Tested before the log line, so a run without a measure view leaves no entry for this step.
    if (!MeasureForm || !MeasureForm->AxGen_Measure)
        return 1;
    WriteLog(kAction, QStringLiteral("Adjust Measure Mag for Coarse"));
    // Starts from the same field of view as StepOpenMeasureForm and lowers it by the recipe's step
    // count, rounded to the nearest whole number: 1.6 becomes 2.
    double fov = 0.0;
    if (autoprocsequence::measureFov(fov))
        SetMainMagIndexFromFovLess(
            static_cast<int>(std::lround(autoprocsequence::recipeValue(Owner, "MeasureMagDownStep"))), fov);
    return 1;
}

// Undoes StepAdjustMeasureMagForCoarse. No earlier magnification is remembered; it is worked out
// again from the measurement image, so a change of that image's pitch in between changes the
// result.
int32_t TAutoProcSequence::StepRestoreMeasureMag()
{
    double fov = 0.0;
    if (autoprocsequence::measureFov(fov))
        SetMainMagIndexFromFov(fov);
    return 1;
}

// ---------------------------------------------------------------- measurement

int32_t TAutoProcSequence::StepMatchMeasureImage()
{
    WriteLog(kAction, QStringLiteral("Matching Measurement Image"));
    if (MeasureForm) {
        // Cleared before the press, since a reset afterwards would wipe whatever the press leaves
        // in it.
        MeasureForm->Status = 0;
        MeasureForm->KyrBtn_Matching->Click();
    }
    Owner->RecordMeasureResult();
    return 1;
}

int32_t TAutoProcSequence::StepStartAutoMeasure()
{
    WriteLog(kAction, QStringLiteral("Start Auto Measurement"));
    if (MeasureForm) {
        MeasureForm->Status = 0;
        // Taken before the press, so time spent inside the press counts towards the bound that
        // StepWaitAutoMeasure checks.
        MeasureStart = GetTickCount();
        (void)autoprocsequence::press(MeasureForm->KyrBtn_MeasureStart, true);
    }
    Owner->RecordMeasureResult();
    return 1;
}

// Polled by the sequence: 0 means ask again, 1 means go on. The start button staying down is the
// sign that the measurement still runs.
int32_t TAutoProcSequence::StepWaitAutoMeasure()
{
    if (MeasureForm && MeasureForm->KyrBtn_MeasureStart->Down()) {
        // A negative start means that no clock is running; the bound then counts from this poll.
        if (MeasureStart < 0)
            MeasureStart = GetTickCount();
        // The difference may equal the bound and still wait; the run is stopped once it is
        // exceeded.
        if (GetTickCount() - MeasureStart <= kMaxMeasureMs)
            return 0;
        // A measurement that never ends must not hold the run: the button's
        // release stops it.
        MeasureStart = -1;
        MeasureForm->KyrBtn_MeasureStart->setDown(false);
        WriteLog(kError, QStringLiteral("StepWaitAutoMeasure: Measurement not finished after 10 minutes"));
        Abort();
        // Returns 0 although the wait is over: the step was not completed, and Abort has already
        // ended the run.
        return 0;
    }
    // Reached with the button up or without a measure view. Clearing the clock keeps a later wait
    // from inheriting this start time.
    MeasureStart = -1;
    if (MeasureForm) {
        (void)MeasureForm->SaveMatchFiles();
        (void)MeasureForm->SaveCalcFiles();
    }
    // Recorded again after the start step's record, now that the button is up and the files have
    // been written.
    Owner->RecordMeasureResult();
    return 1;
}

// ---------------------------------------------------------------- review record

int32_t TAutoProcSequence::StepCaptureReviewImage()
{
    WriteLog(kAction, QStringLiteral("Capturing Review Image"));
    TAxScanForm* ctrl = autoprocsequence::screenOneControl();
    if (!ctrl || GetGenesis() != 0 || !autoprocsequence::pointReady(Owner))
        return 1;
    // The handle must be given back at the end of the step, so add no return between here and
    // ReleaseImageBitmap.
    const intptr_t handle = ctrl->GetImageBitmap(0, 0, ctrl->width(), ctrl->height());
    const QImage image = ctrl->ImageOfHandle(handle);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The picture is encoded in memory before the row is touched. If that fails, the point keeps
    // the review image it had.
    if (buffer.open(QIODevice::WriteOnly) && !image.isNull() && image.save(&buffer, "BMP")) {
        Table& point = *Owner->TableAutoProcData;
        point.Edit();
        autoprocsequence::field(point, "RevImg").SetAsBytes(bytes);
        point.Post();
    }
    (void)ctrl->ReleaseImageBitmap(handle);
    return 1;
}

int32_t TAutoProcSequence::StepRegisterReviewPosition()
{
    WriteLog(kAction, QStringLiteral("Regist Review Position"));
    if (!KyrCom || !autoprocsequence::pointReady(Owner))
        return 1;
    // The beam shift in stage units; the Y axes of beam and stage point
    // opposite ways.
    const double bX = KyrCom->GetBeamShiftX() * KyrCom->GetMaxBeamShift() / 20.0;
    const double bY = KyrCom->GetBeamShiftY() * KyrCom->GetMaxBeamShift() / 20.0;
    // X subtracts the beam shift and Y adds it. A shift reading of 10 on both axes with a maximum
    // of 50 gives 10 * 50 / 20 = 25, so a stage at (1000, 2000) is recorded from (975, 2025).
    const double v[5] = { KyrCom->GetStageAxisPosition(0) - bX, KyrCom->GetStageAxisPosition(1) + bY,
        KyrCom->GetStageAxisPosition(2), KyrCom->GetStageAxisPosition(3), KyrCom->GetStageAxisPosition(4) };
    // The order must match the values above, as the loop pairs them by index.
    const char* names[5] = { "RevPosiX", "RevPosiY", "RevPosiZ", "RevPosiT", "RevPosiR" };
    Table& point = *Owner->TableAutoProcData;
    point.Edit();
    // The same factor applies to all five axes, tilt and rotation included: 975 is stored as
    // 0.975.
    for (int i = 0; i < 5; ++i)
        autoprocsequence::field(point, names[i]).SetAsFloat(v[i] / 1000.0);
    point.Post();
    return 1;
}
