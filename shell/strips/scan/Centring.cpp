// Centring a point of a live image: the stage, the beam that made the image,
// or both bring the point to the image centre. The beam takes what fits in
// its range and the stage the rest.
#include <algorithm>
#include <cmath>

#include <QLoggingCategory>

#include "columns/ar/ArAdjForm.h"
#include "columns/asem/ASEMCalibForm.h"
#include "columns/sem/JSEMData.h"
#include "columns/sem/SEMData.h"
#include "columns/asem/ZSEMData.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/Option.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDragLine.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/dblcursor/DoubleCursorManager.h"
#include "screens/eds/EDSMessage.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "screens/semcond/SemColumns.h"
#include "shell/main/KyrMainForm.h"

// Brings a chosen image point to the centre by moving the stage, shifting a beam, or both.
// CenterPoint settles which of them may move, calls ShiftBeamToPoint for the beam part and gives
// the stage what that call leaves over. The line's own centring type and the Z safety are changed
// only for the move and are put back even when a hardware call throws. A 200 ms timer then moves
// the drag line to the centre. The last methods turn a field of view into screen 1's magnification
// index.
Q_LOGGING_CATEGORY(lcCentring, "kyr.shell.centring")

void TForm_KyrMain::CenterOnDragLine(TKYRDragLine* DragLine)
{
    if (!DragLine)
        return;
    DragLine->SetLineShown(true);
    TCenterOffset offset;
    DragLine->GetStartOffsetUm(offset.X, offset.Y);
    TCenterOffset moved;
    CenterPoint(DragLine, offset, moved);
}

// Moved stays zero unless the stage was really told to move, so a caller can tell a beam shift or
// a refused call from a stage move. On an exception the line stays shown and the timer is not
// started.
void TForm_KyrMain::CenterPoint(TKYRDragLine* DragLine, const TCenterOffset& Offset, TCenterOffset& Moved)
{
    Moved = {};
    if (!DragLine || !KyrCom)
        return;
    // An alignment of the double cursor owns the images while it runs.
    if (FormDoubleCursorManager && FormDoubleCursorManager->AlignMode())
        return;

    // A line without image information counts as beam source 0 at zero tilt, which leads to the
    // ion beam path.
    const uint8_t beamSrc = DragLine->ImageInfo ? DragLine->ImageInfo->BeamSrc : 0;
    const double tilt = DragLine->ImageInfo ? DragLine->ImageInfo->PosiT : 0.0;
    const uint8_t tiltDirec = DragLine->ImageInfo ? DragLine->ImageInfo->TiltDirec : 0;
    const uint8_t semMode = ScreenManager ? ScreenManager->SemCenteringMode : 0;

    const bool zSafety = KyrCom->GetZSafety();
    // The rules below run in order and a later one wins: a second FIB ends as beam-only even where
    // an earlier rule chose the stage. The type in force is written to the line, and the kept one
    // returns in restore.
    const TCenteringType kept = DragLine->CenteringType;
    TCenteringType type = kept;
    if (semMode == 1 && beamSrc == 1)
        type = TCenteringType::ctBeamOnly;
    // The calibration wizard judges the scan by moving the stage under the
    // electron image: the beam stays where the calibration put it.
    if (beamSrc == 1 && semcolumns::OptionInstalled(QStringLiteral("ASEM")) && FormASEMCalibration
        && FormASEMCalibration->isVisible())
        type = TCenteringType::ctStageOnly;
    if (beamSrc == 4)
        type = TCenteringType::ctStageOnly;
    if (IsSecondFIB())
        type = TCenteringType::ctBeamOnly;
    DragLine->CenteringType = type;

    auto restore = [&] {
        // A failure here is only logged. Letting it out would skip the reset of CenteringType and,
        // after a failed move, would replace the error that is on its way to the caller.
        try {
            KyrCom->SetZSafety(zSafety);
        } catch (...) {
            qCWarning(lcCentring) << "the Z safety could not be restored";
        }
        DragLine->CenteringType = kept;
    };
    auto moveStage = [&](const TCenterOffset& by) {
        KyrCom->SetZSafety(false);
        if (Form_EDSMessage)
            Form_EDSMessage->BeginStageMove();
        KyrCom->MoveStageXYRel(static_cast<float>(by.X), static_cast<float>(by.Y));
        // Set after the call, so a stage move that throws is not reported as done.
        Moved = by;
    };
    try {
        switch (type) {
        case TCenteringType::ctStageOnly:
            moveStage(Offset);
            break;
        case TCenteringType::ctBeamOnly: {
            // A beam-only centring has no one to take the remainder. If the point is out of the
            // beam's range, nothing moves.
            TCenterOffset dropped;
            ShiftBeamToPoint(DragLine, Offset, true, tilt, tiltDirec, beamSrc, dropped);
            break;
        }
        case TCenteringType::ctStageBeamBoth: {
            TCenterOffset remain;
            // The beam goes first, because only then is it known what the stage has to do. If the
            // beam takes the whole offset, the remainder is zero and the stage gets a zero move.
            ShiftBeamToPoint(DragLine, Offset, false, tilt, tiltDirec, beamSrc, remain);
            moveStage(remain);
            break;
        }
        }
        // The other beam follows only after the beam part has run. In SEM mode 1 the pan shift was
        // changed instead of the beam shift, so the ion beam has nothing to follow.
        if (type != TCenteringType::ctStageOnly && ScreenManager && ScreenManager->BeamCtrl) {
            if (beamSrc == 1 && semMode == 0)
                ScreenManager->BeamCtrl->FollowSemShiftWithIon();
            else if (beamSrc == 0)
                ScreenManager->BeamCtrl->FollowIonShiftWithSem();
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();

    DragLine->SetLineShown(false);
    CenterDragLine = DragLine;
    // Created at the first centring and used again afterwards. CenterDoneTimer switches it off, so
    // each centring gives a single tick.
    if (!CenterTimer) {
        CenterTimer = new TTimer(this);
        CenterTimer->setObjectName(QStringLiteral("CenterTimer"));
        CenterTimer->setInterval(200);
        CenterTimer->OnTimer = [this] { CenterDoneTimer(); };
    }
    CenterTimer->setEnabled(true);
}

void TForm_KyrMain::CenterDoneTimer()
{
    if (CenterTimer)
        CenterTimer->setEnabled(false);
    // The line's start goes to the centre, where the point now is.
    if (CenterDragLine)
        CenterDragLine->CenterPoint();
}

// Shifts one beam so that the point comes to the centre, and reports in Remain what the stage must
// still do. The beam takes either the whole offset or none of it: when the new shift passes the
// limit, a combined centring sets the shift to zero and hands the stage the offset together with
// the shift just removed. A beam-only centring then leaves the beam alone and returns the full
// offset.
void TForm_KyrMain::ShiftBeamToPoint(TKYRDragLine* DragLine, const TCenterOffset& Offset, bool BeamOnly,
    double Tilt, uint8_t TiltDirec, uint8_t BeamSrc, TCenterOffset& Remain)
{
    Remain = {};
    if (!KyrCom || !DragLine)
        return;
    TBeamCtrl* beam = ScreenManager ? ScreenManager->BeamCtrl.get() : nullptr;
    const uint8_t semMode = ScreenManager ? ScreenManager->SemCenteringMode : 0;

    if (BeamSrc == 1) {
        const int s = KyrCom->GetSemType();
        const double p = DragLine->GetPitch();
        const double dx = DragLine->GetStartDX();
        const double dy = DragLine->GetStartDY();
        TJSEMData* j = s == 1 ? semcolumns::JSemData() : nullptr;
        TZSEMData* z = s == 3 ? semcolumns::ZSemData() : nullptr;
        TSEMData* m = (s != 1 && s != 3) ? semcolumns::MonitoringSemData() : nullptr;
        // Each column type needs its own data object. The last type also needs the beam control,
        // which converts the offset for it.
        if ((s == 1 && !j) || (s == 3 && !z) || (s != 1 && s != 3 && (!m || !beam))) {
            qCWarning(lcCentring) << "no SEM column data: the electron beam is not shifted";
            Remain = Offset;
            return;
        }
        double bx = 0.0;
        double by = 0.0;
        if (j) {
            // The new shift is the line's start times the pitch, added to the present shift, with
            // x reversed. With dx = 10, a pitch of 0.2 and a present shift of 1, bx is -2 + 1 =
            // -1. Offset itself is not used here, only for the remainder.
            bx = -dx * p + j->GetBeamShiftX();
            by = dy * p + j->GetBeamShiftY();
        } else if (z) {
            bx = -dx * p + z->GetBeamShiftX();
            by = dy * p + z->GetBeamShiftY();
        } else {
            beam->BeamToImageXY(-Offset.X, Offset.Y, bx, by);
            bx += m->GetBeamShiftX();
            by += m->GetBeamShiftY();
        }
        // Panning moves the pan shift by the same step and leaves the beam shift alone. No limit
        // is tested, and Remain stays zero.
        if (semMode == 1) {
            if (j)
                j->SetPanShiftXY(-dx * p + j->GetPanShiftX(), dy * p + j->GetPanShiftY());
            else if (z)
                z->SetPanShiftXY(-dx * p + z->GetPanShiftX(), dy * p + z->GetPanShiftY());
            else {
                // bx already includes the beam shift, so it is taken off again to leave only the
                // step.
                m->SetPanShiftX(m->GetPanShiftX() + bx - m->GetBeamShiftX());
                m->SetPanShiftY(m->GetPanShiftY() + by - m->GetBeamShiftY());
            }
            return;
        }
        // A beam-only centring may go twice as far, as no stage move can help it. A shift of 7 is
        // set when the beam works alone, but goes to the stage when both work.
        const double limit = BeamOnly ? 10.0 : 5.0;
        auto setShift = [&](double x, double y) {
            if (j)
                j->SetBeamShiftXY(x, y);
            else if (z)
                z->SetBeamShiftXY(x, y);
            else {
                m->SetBeamShiftX(x);
                m->SetBeamShiftY(y);
            }
        };
        if (std::fabs(bx) <= limit && std::fabs(by) <= limit) {
            setShift(bx, by);
            return;
        }
        if (BeamOnly) {
            Remain = Offset;
            return;
        }
        // The present shift must be read before it is set to zero, since the stage has to make up
        // for it.
        const double cx = j ? j->GetBeamShiftX() : z ? z->GetBeamShiftX() : m->GetBeamShiftX();
        const double cy = j ? j->GetBeamShiftY() : z ? z->GetBeamShiftY() : m->GetBeamShiftY();
        double qx = 0.0;
        double qy = 0.0;
        if (beam)
            beam->ImageToBeamXY(cx, cy, qx, qy);
        // If the conversion changed nothing, an offset of 10 with a present shift of 3 would need
        // -10 + 3 = -7, beyond 5. The beam returns to 0 and the stage moves 10 - 3 = 7. The y sign
        // is the opposite because y is not reversed in the shift.
        Remain = { Offset.X - qx, Offset.Y + qy };
        setShift(0.0, 0.0);
        return;
    }

    if (BeamSrc == 4) {
        TArData* ar = FormArAdj ? FormArAdj->ArData.get() : nullptr;
        if (!ar || !beam) {
            qCWarning(lcCentring) << "no argon gun data: the stage takes the whole offset";
            Remain = Offset;
            return;
        }
        double bx = 0.0;
        double by = 0.0;
        beam->ArBeamToImageXY(-Offset.X, Offset.Y, bx, by);
        bx += ar->GetBeamShiftX();
        by += ar->GetBeamShiftY();
        // The argon beam follows the same scheme, with a limit of 100 when it works alone and 5
        // when the stage helps.
        const double limit = BeamOnly ? 100.0 : 5.0;
        if (std::fabs(bx) <= limit && std::fabs(by) <= limit) {
            ar->SetBeamShiftX(bx);
            ar->SetBeamShiftY(by);
            return;
        }
        if (BeamOnly) {
            Remain = Offset;
            return;
        }
        double qx = 0.0;
        double qy = 0.0;
        beam->ImageToArBeamXY(ar->GetBeamShiftX(), ar->GetBeamShiftY(), qx, qy);
        Remain = { Offset.X - qx, Offset.Y + qy };
        ar->SetBeamShiftX(0.0);
        ar->SetBeamShiftY(0.0);
        return;
    }

    // Ion beam: 20 units are the full-scale shift M.
    const double m = KyrCom->GetMaxBeamShift();
    // Written as a negated test so that a NaN is refused as well as zero and negative values. The
    // divisions by m below depend on it.
    if (!(m > 0.0)) {
        // No range to shift in: leave the point to the stage (or to nothing
        // for a beam-only centring).
        qCWarning(lcCentring) << "full-scale ion beam shift" << m << ": the beam part is skipped";
        Remain = BeamOnly ? TCenterOffset {} : Offset;
        return;
    }
    double kx = -20.0 / m;
    double ky = 20.0 / m;
    if (IsSecondFIB()) {
        // The tilt is counted from the column's own angle, and only the axis named by TiltDirec is
        // foreshortened. At 60 degrees of difference the cosine is 0.5, so that factor is halved.
        const double t = Tilt - TBeamCtrl::kTiltedFibColumnAngle;
        if (t != 0.0) {
            const double c = std::cos(t * M_PI / 180.0);
            if (TiltDirec == 0)
                ky *= c;
            else
                kx *= c;
        }
    }
    const double tx = Offset.X * kx + KyrCom->GetBeamShiftX();
    const double ty = Offset.Y * ky + KyrCom->GetBeamShiftY();
    // The limit equals 5 units of offset in the beam's scale. With m = 100 the factor is 0.2 and
    // the limit 1: an offset of 3 from zero shift gives -0.6 and fits, while 8 gives -1.6 and does
    // not.
    const double limit = 5.0 * 20.0 / m;
    if (std::fabs(tx) <= limit && std::fabs(ty) <= limit) {
        KyrCom->SetBeamShift(tx, ty);
        return;
    }
    if (BeamOnly) {
        Remain = Offset;
        return;
    }
    // Dividing by the same factors turns the whole target back into an offset, including the shift
    // being removed. With m = 100, an offset of 8 and a present shift of 0.4, tx is -1.2 and the
    // stage gets 6.
    Remain = { tx / kx, ty / ky };
    KyrCom->SetBeamShift(0.0, 0.0);
}

void TForm_KyrMain::SetMagIndexFromFov(double Fov)
{
    if (ScreenManager)
        ScreenManager->SetMagIndex(1, GetMagIndexFromFov(2, Fov));
}

void TForm_KyrMain::SetMagIndexFromFovLess(int Steps, double Fov)
{
    if (!ScreenManager)
        return;
    // The index is held within 0 to 23. An index of 2 less 5 steps gives 0, not -3, and a negative
    // step count cannot pass 23.
    const int index = std::clamp(GetMagIndexFromFov(2, Fov) - Steps, 0, 23);
    ScreenManager->SetMagIndex(1, index);
}

// The same step as SetMagIndexFromFovLess with the arguments the other way round. An int and a
// double convert silently, so swapped arguments would still compile.
void TForm_KyrMain::SetMagIndexBelowFov(double Fov, int Steps)
{
    SetMagIndexFromFovLess(Steps, Fov);
}

bool TForm_KyrMain::IsShortDwell() const
{
    return IsFastScan();
}
