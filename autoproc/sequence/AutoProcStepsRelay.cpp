// Steps of the automatic sequence that prepare the beam and measure the
// sample height on the way to a point: the beam conditions of matching,
// capture and thickness control with their settle time, the image buttons,
// the relay points of wafer-map recipes (their stage positions, the move
// there and the wait, the template match in the ion and the tilted electron
// image, the height error from the two offsets) and the point's brightness.
#include <cmath>
#include <numbers>

#include <QColor>
#include <QImage>
#include <QString>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/sequence/AutoProcStepSupport.h"
#include "autoproc/sequence/RelayHeight.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/capture/FormSmothingPara.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "foundation/windows/SideStrip.h"
#include "stage/StageTarget.h"
#include "stage/StageZMapDlg.h"

namespace autoprocsequence
{
// The control reports an unknown name as a negative index. That becomes 16 here, so callers have
// one "no condition" value to test before they narrow the index to uint8_t.
int conditionIndex(const TScanCtrl& ctrl, const QString& name)
{
    const int index = ctrl.IndexOfConditionName(name);
    return index < 0 ? 16 : index;
}

// Falls back to the Data folder under the program root when the system information is missing or
// its home path is empty. A configured path goes through MapWindowsPath first.
QString homePath()
{
    return KyrSysInfo && !KyrSysInfo->GetHomePath().isEmpty() ? MapWindowsPath(KyrSysInfo->GetHomePath())
                                                               : JoinPath(KyrRoot(), QStringLiteral("Data"));
}
} // namespace autoprocsequence

// ---------------------------------------------------------------- beam conditions

void TAutoProcSequence::selectBeamCondition(int beamType, const char* ionField, const char* ebField)
{
    if (!ScreenManager)
        return;
    // Beam type 1 takes the electron control and reads the name from ebField; every other value,
    // including the 0 of a recipe that is not ready, takes the ion control and ionField.
    const bool eb = beamType == 1;
    TScanCtrl* ctrl = eb ? ScreenManager->GetEbScanCtrl() : ScreenManager->GetFibScanCtrl();
    if (!ctrl)
        return;
    const int index
        = autoprocsequence::conditionIndex(*ctrl, autoprocsequence::recipeText(Owner, eb ? ebField : ionField));
    // A name the control does not know selects nothing.
    if (index != 16)
        (void)ctrl->SelectCondition(static_cast<uint8_t>(index));
}

int32_t TAutoProcSequence::StepSetMatchBeamCondition()
{
    // The step returns 1 whether or not a condition was selected, so a switched-off flag or an
    // unknown name leaves the beam as it is and does not stop the run.
    if (autoprocsequence::flag(Owner, "ChgMatchCondEnabled")) {
        WriteLog(kAction, QStringLiteral("Set Beam Condition for Matching."));
        selectBeamCondition(static_cast<int>(autoprocsequence::recipeValue(Owner, "MatchCondBeamType")), "MatchCond",
            "MatchCondEB");
    }
    return 1;
}

int32_t TAutoProcSequence::StepSetCaptureBeamCondition()
{
    if (autoprocsequence::flag(Owner, "ChgCaptCondEnabled")) {
        WriteLog(kAction, QStringLiteral("Set Beam Condition for Capturing Review Image."));
        selectBeamCondition(static_cast<int>(autoprocsequence::recipeValue(Owner, "CaptCondBeamType")), "CaptCond",
            "CaptCondEB");
    }
    return 1;
}

int32_t TAutoProcSequence::StepSetRelayPointFov()
{
    // Text that is not a number, an empty field included, leaves the magnification unchanged; the
    // half second is waited either way.
    bool ok = false;
    const double fov = Owner->AutoProcPara->GetRelayPointFov().trimmed().toDouble(&ok);
    if (ok)
        SetMainMagIndexFromFov(fov);
    Wait(0.5);
    return 1;
}

int32_t TAutoProcSequence::StepSelectSemImage()
{
    // The pause only follows a successful switch. A failed switch still returns 1, so the run goes
    // on.
    if (!SelectMainBeam(true))
        return 1;
    Wait(0.5);
    return 1;
}

int32_t TAutoProcSequence::StepSelectSimImage()
{
    if (!SelectMainBeam(false))
        return 1;
    Wait(0.5);
    return 1;
}

int32_t TAutoProcSequence::StepSelectImagePage()
{
    if (!ShowSideLargeView(false))
        return 1;
    Wait(0.5);
    return 1;
}

int32_t TAutoProcSequence::StepSelectMatchBeam()
{
    bool eb = false;
    // When the recipe changes the condition for matching, the beam comes from the same field that
    // StepSetMatchBeamCondition reads, so image and condition belong to one beam. Otherwise the
    // point's own BeamType decides, and a null there means the ion beam.
    if (autoprocsequence::flag(Owner, "ChgMatchCondEnabled"))
        eb = autoprocsequence::recipeValue(Owner, "MatchCondBeamType") == 1;
    else
        eb = !autoprocsequence::pointIsNull(Owner, "BeamType") && autoprocsequence::pointValue(Owner, "BeamType") == 1;
    (void)SelectMainBeam(eb, true);
    Wait(0.5);
    return 1;
}

int32_t TAutoProcSequence::StepSelectAfcSurfaceSem()
{
    (void)SelectSideTiltCorrection(0);
    TScanCtrl* eb = ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
    // Without the image form the index is 16, which the test below treats as no condition to
    // select.
    const uint8_t index = FormMSEMImage ? FormMSEMImage->Param.ScanCondition : 16;
    // Two seconds are enough when the beam stays as it is; the ten seconds apply only if a
    // different condition is really selected.
    SettleTime = 2000;
    if (eb && index != 16 && index != eb->CurrentIndex) {
        (void)eb->SelectCondition(index);
        SettleTime = 10000;
    }
    // Taken after the selection, so the time that call needs does not count towards settling.
    // StepWaitSettle measures from here.
    SettleStart = TScreenManager::GetTickMSec();
    return 1;
}

int32_t TAutoProcSequence::StepSetThickCtrlBeamCondition()
{
    (void)SelectSideTiltCorrection(0);
    // Same settle scheme as StepSelectAfcSurfaceSem, and the same two members, so each of these
    // steps needs its StepWaitSettle before the other one runs.
    SettleTime = 2000;
    TScanCtrl* eb = ScreenManager ? ScreenManager->GetEbScanCtrl() : nullptr;
    if (eb && autoprocsequence::flag(Owner, "ChgThickCtrlCondEnabled")) {
        const int index = autoprocsequence::conditionIndex(*eb, autoprocsequence::recipeText(Owner, "ThickCtrlCond"));
        if (index != 16 && index != eb->CurrentIndex) {
            (void)eb->SelectCondition(static_cast<uint8_t>(index));
            SettleTime = 10000;
        }
    }
    SettleStart = TScreenManager::GetTickMSec();
    WriteLog(kAction, QStringLiteral("Set Beam Condition for Thickness Control Matching."));
    return 1;
}

int32_t TAutoProcSequence::StepWaitSettle()
{
    // Polled, not blocking: with a SettleTime of 10000 a poll after 9999 ms gives -1 and one after
    // 10000 ms gives 1.
    return TScreenManager::GetElapsedMSec(SettleStart) >= SettleTime ? 1 : -1;
}

// ---------------------------------------------------------------- thickness analyser

int32_t TAutoProcSequence::StepSetThickCtrlCoarseRef()
{
    if (FormThicknessAnalizer)
        FormThicknessAnalizer->AdjustPosition(1, 0);
    return 1;
}

int32_t TAutoProcSequence::StepSetThickCtrlFineRef()
{
    if (FormThicknessAnalizer)
        FormThicknessAnalizer->AdjustPosition(1, 0);
    return 1;
}

int32_t TAutoProcSequence::StepSetThickCtrlSuperFineRef()
{
    // The second argument sets this step apart: it is 1 here and 0 in both the coarse and the fine
    // step.
    if (FormThicknessAnalizer)
        FormThicknessAnalizer->AdjustPosition(1, 1);
    return 1;
}

// ---------------------------------------------------------------- brightness

void TAutoProcSequence::ApplyPointBrightness()
{
    // Called by waitForStage on arrival at a target. The maintenance base brightness takes
    // precedence, and the point's own value is looked at only when there is none.
    if (!KyrCom)
        return;
    // The maintenance window gives the base brightness already scaled to
    // the detector's value (a tenth of what it shows).
    if (const auto base = maintewindow::BaseBrightnessInUse()) {
        KyrCom->SetBrightness(*base);
        return;
    }
    // A null Bright leaves the current brightness alone; without this test pointValue could not
    // tell a missing value from a real 0.
    if (autoprocsequence::flag(Owner, "BrightCtrlEnabled") && !autoprocsequence::pointIsNull(Owner, "Bright"))
        KyrCom->SetBrightness(autoprocsequence::pointValue(Owner, "Bright"));
}

// ---------------------------------------------------------------- relay points

bool TAutoProcSequence::CalcRelayPointPosition(int n, double& X, double& Y, double& Z, double& T, double& R)
{
    using namespace autoprocsequence;
    // Finds corner n of the die or sub-die at the current point and converts it to a stage
    // position in millimetres and degrees; the callers multiply by 1000 for the stage's um and
    // mdeg.
    if (!FormLinkageApp || !KyrCom)
        return false;
    const bool multi = Owner->AutoProcPara->GetMultiPointRelay();
    double baseX = pointValue(Owner, "StgX");
    double baseY = pointValue(Owner, "StgY");
    // The die reference offset is used only to place the die marker further down, and multi-point
    // relay leaves it out.
    const double offX = multi ? 0.0 : pointValue(Owner, "DieRefOffsetX");
    const double offY = multi ? 0.0 : pointValue(Owner, "DieRefOffsetY");
    TDefectMap& map = *FormLinkageApp->DefectMap;
    // Both pitches must exceed 0.001. If only one does, the map counts as having no sub-dies and
    // the die pitch is used for both axes.
    const bool subDies = map.SubDiePitchX() > 0.001 && map.SubDiePitchY() > 0.001;
    double pitchX = subDies ? map.SubDiePitchX() : map.DiePitchX();
    double pitchY = subDies ? map.SubDiePitchY() : map.DiePitchY();
    if (recipeText(Owner, "RelayPoint") == QLatin1String("Die")) {
        // The marker is asked for half a pitch beyond the base on both axes, in the middle of the
        // cell that starts there and not on its edge. With a base of (10, 20) and a pitch of 8 by
        // 6 that is (14, 23).
        if (subDies)
            map.ShowDieMarkerAt(baseX + map.SubDiePitchX() / 2.0, baseY + map.SubDiePitchY() / 2.0);
        else
            map.ShowDieMarkerAt(baseX + offX + map.DiePitchX() / 2.0, baseY + offY + map.DiePitchY() / 2.0);
        // The corners now belong to the whole die, so its pitch replaces a sub-die pitch chosen
        // above.
        pitchX = map.DiePitchX();
        pitchY = map.DiePitchY();
        // The base moves to the position of the marker just shown, so ShowDieMarkerAt has to come
        // first. Without a marker position the corners are counted from (0, 0).
        if (!map.GetDieMarkerPosition(baseX, baseY))
            baseX = baseY = 0.0;
    }
    // Corners run around the cell: 1 is the base, 2 adds the X pitch, 3 both, 4 the Y pitch. With
    // a base of (10, 20) and a pitch of 8 by 6, n = 3 gives (18, 26). A number outside 1 to 4
    // stays at the base.
    const double corner[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    const bool known = n >= 1 && n <= 4;
    const double wx = baseX + (known ? corner[n - 1][0] * pitchX : 0.0);
    const double wy = baseY + (known ? corner[n - 1][1] * pitchY : 0.0);
    stagetarget::Target target;
    if (!WaferTarget(wx, wy, Rotation, target))
        return false;
    X = target.x;
    Y = target.y;
    Z = target.height.z;
    // Only X, Y and Z come from the wafer conversion; tilt and rotation are the sequence's own
    // values.
    T = Tilt;
    R = Rotation;
    return true;
}

int32_t TAutoProcSequence::MoveToRelayPoint(int n)
{
    // Cleared for each relay point, so that a failed match at an earlier one does not void the
    // height measured here.
    RelayMatchFailed = false;
    double p[5];
    if (!CalcRelayPointPosition(n, p[0], p[1], p[2], p[3], p[4])) {
        // Without a position there is nowhere to send the stage.
        WriteLog(kError, QStringLiteral("Cannot convert wafer coordinates to KYR stage coordinates."));
        Abort();
        return 0;
    }
    WriteLog(kAction, QStringLiteral("Move Stage=") + autoprocsequence::fiveValues(p, 1.0));
    const double t[5] = { p[0] * 1000.0, p[1] * 1000.0, p[2] * 1000.0, p[3] * 1000.0, p[4] * 1000.0 };
    // The first send is not a retry; from 0, waitForStage has its full number of re-sent moves for
    // this target.
    StageResentMoves = 0;
    sendStageMove(t);
    if (ScreenManager) {
        ScreenManager->ResetBeamShift();
        ScreenManager->ResetSemPanning();
    }
    // The scan rotation is set in both cases, so without levelling a rotation left by an earlier
    // point goes back to 0.
    Owner->SetScanRotation(autoprocsequence::flag(Owner, "RotLevelingFlag") ? Owner->GetWaferRotation() : 0.0);
    return 1;
}

int32_t TAutoProcSequence::WaitRelayPointMove(int n)
{
    // The target is worked out again at each poll and not kept from the move. The current row,
    // Tilt and Rotation must stay the same between move and wait, or the wait would send the stage
    // somewhere else.
    double p[5];
    if (!KyrCom || !CalcRelayPointPosition(n, p[0], p[1], p[2], p[3], p[4]))
        return stageGivesUp("WaitRelayPointMove",
            QStringLiteral("Cannot convert wafer coordinates to KYR stage coordinates."));
    const double t[5] = { p[0] * 1000.0, p[1] * 1000.0, p[2] * 1000.0, p[3] * 1000.0, p[4] * 1000.0 };
    // The temporary step name lives until the call returns, which is enough because waitForStage
    // does not keep the pointer. The last argument only changes the wording of its log line.
    return waitForStage(QStringLiteral("StepWaitRelayPoint%1").arg(n).toLatin1().constData(), t, true);
}

// Move and wait steps must be paired by number: waiting for another corner would find the stage
// off target and re-send the move to that corner.
int32_t TAutoProcSequence::StepMoveRelayPoint1() { return MoveToRelayPoint(1); }
int32_t TAutoProcSequence::StepMoveRelayPoint2() { return MoveToRelayPoint(2); }
int32_t TAutoProcSequence::StepMoveRelayPoint3() { return MoveToRelayPoint(3); }
int32_t TAutoProcSequence::StepMoveRelayPoint4() { return MoveToRelayPoint(4); }
int32_t TAutoProcSequence::StepWaitRelayPoint1() { return WaitRelayPointMove(1); }
int32_t TAutoProcSequence::StepWaitRelayPoint2() { return WaitRelayPointMove(2); }
int32_t TAutoProcSequence::StepWaitRelayPoint3() { return WaitRelayPointMove(3); }
int32_t TAutoProcSequence::StepWaitRelayPoint4() { return WaitRelayPointMove(4); }

// ---------------------------------------------------------------- relay matching

bool TAutoProcSequence::RelayTemplate(QImage& image, int& magIndex) const
{
    // Tilt is in degrees here; from 5.0 upwards the first argument is true, at 4.9 it is false.
    return relayheight::PatternB(Tilt >= 5.0, image, magIndex);
}

int32_t TAutoProcSequence::MatchRelayPoint(uint8_t kind, double& X, double& Y)
{
    // Zeroed first, so a match that stops early does not leave the offsets of the previous point.
    X = Y = 0.0;
    // A failed match does not stop the run: the step still returns 1, and StepCalcAdjustHeight
    // acts on the flag.
    const auto notFound = [&] {
        RelayMatchFailed = true;
        return 1;
    };
    TAxScanForm* scan = ScreenManager ? ScreenManager->GetScanControl(1) : nullptr;
    if (!scan)
        return notFound();
    QImage model;
    int magIndex = 0;
    if (!RelayTemplate(model, magIndex)) {
        WriteLog(kError, QStringLiteral("Relay Point Template is Nothing"));
        return notFound();
    }
    // The template is scaled from the field of view it was taken at to the present one. With
    // factors of 100 for the template and 50 now, a width of 200 pixels becomes 400. Without a
    // usable present factor the size stays as it is.
    const double now = GetFovFactor(kind, ScreenManager->GetMagIndexOfKind(kind));
    const double factor = now > 0.0 ? GetFovFactor(kind, magIndex) / now : 1.0;
    const int w = static_cast<int>(Round(model.width() * factor));
    const int h = static_cast<int>(Round(model.height() * factor));
    // A strong reduction can round a side down to 0 pixels, which would leave no image to search
    // with.
    if (w < 1 || h < 1)
        return notFound();
    QImage scaled(w, h, QImage::Format_Grayscale8);
    TFormAutoProc::ResizeBitmap(scaled, model);
    (void)PreSmoothBitmap(scaled);
    // Both beams write the same file and overwrite it at each match, so the model must be loaded
    // before the next match begins.
    const QString file = JoinPath(autoprocsequence::homePath(), QStringLiteral("RelayPointTemplateImg.bmp"));
    if (!scaled.save(file, "BMP")) {
        WriteLog(kError, QStringLiteral("Cannot write ") + file);
        return notFound();
    }
    // The tilt the stage has reached, converted from mdeg to degrees, is used here and not the
    // wanted value in Tilt.
    const double tilt = KyrCom ? KyrCom->GetStageAxisPosition(3) / 1000.0 : 0.0;
    if (!relayheight::LoadModel(*scan, kind, file, tilt, Owner->AutoProcPara.get()))
        return notFound();
    if (!relayheight::LocateModel(*scan, kind, GetFovFactor(kind, ScreenManager->GetMagIndex(1)),
            ScreenManager->GetImageInfo(1), ScreenManager->GetDispInfo(1), X, Y))
        return notFound();
    return 1;
}

int32_t TAutoProcSequence::StepMatchRelayPointSim()
{
    // These offsets are used twice: Y in the height calculation, and both in CalcPointTarget as a
    // correction of the target for matching types other than 1.
    return MatchRelayPoint(0, RelaySimOffsetX, RelaySimOffsetY);
}

int32_t TAutoProcSequence::StepMatchRelayPointSem()
{
    // The failure flag is not cleared between the two matches, so one failure in either image is
    // enough to discard the height.
    return MatchRelayPoint(1, RelaySemOffsetX, RelaySemOffsetY);
}

int32_t TAutoProcSequence::StepCalcAdjustHeight()
{
    TLabel* label = ScreenManager ? ScreenManager->LabelAdjustHeight : nullptr;
    double h = 0.0;
    // After a failed match the offsets mean nothing, so the height error goes into the limit as 0.
    if (RelayMatchFailed) {
        if (label)
            label->setCaption(QStringLiteral("Adjust Height = Matching Error"));
    } else {
        const double t = KyrCom ? KyrCom->GetStageAxisPosition(3) / 1000.0 : 0.0;
        // Only the difference of the Y offsets counts, so a position error common to both images
        // cancels out. Offsets of 5 in the electron and 3 in the ion image pass 2 on, together
        // with the present tilt.
        h = relayheight::HeightError(t, RelaySemOffsetY - RelaySimOffsetY);
        // The label shows what was measured, before the limit.
        if (label)
            label->setCaption(relayheight::HeightCaption(h));
    }
    // The limited value is in um, since CalcPointTarget adds it to a Z that is already scaled.
    AdjustHeight = relayheight::ClampHeight(h, Owner->AutoProcPara->GetAdjustHeightLengthMax());
    h = AdjustHeight;
    TFormZmap* alignMap = FormLinkageApp ? FormLinkageApp->AlignZmap : nullptr;
    // With multi-point relay the height goes into the alignment map at the present stage position,
    // and CalcPointTarget leaves AdjustHeight out.
    if (Owner->AutoProcPara->GetMultiPointRelay() && alignMap && KyrCom) {
        double p[5];
        for (int axis = 0; axis < 5; ++axis)
            p[axis] = KyrCom->GetStageAxisPosition(axis);
        // The height is added while Z is still in um: a Z of 12000 and a height of 30 are
        // registered as 12.03.
        alignMap->RegistAt(p[0] / 1000.0, p[1] / 1000.0, (p[2] + h) / 1000.0, p[3] / 1000.0, p[4] / 1000.0);
    }
    return 1;
}
