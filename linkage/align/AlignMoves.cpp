// The steps that bring the stage to the next alignment point and tell the
// operator what to do when a point is taught by hand. A move is commanded
// only while no axis moves, and the step returns 0 until the stage stands
// within 10 um of its target, so the queue runs it again about once a second.
#include <cmath>

#include <QLoggingCategory>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/AutoProcWindow.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/ServiceConstants.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/SerialCom.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/db/TableOpenOrMake.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/KYRDispInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

// Works out where the stage must stand for each alignment point, commands the move and checks the
// arrival. Targets are computed in mm and converted to um for the command. Coarse points come from
// the coarse table and are turned by WaferAngle, so StepRotateWafer has to run before them; die
// references and microscope points go through StageLink instead. A step returns 1 to let the queue
// go on and 0 to be run again, or calls Abort before returning 0 when no target can be had. The
// move steps also release the position-set buttons, because the recording step that follows takes
// a pressed button as the operator's confirmation.
Q_LOGGING_CATEGORY(lcAlignMoves, "kyr.linkage.alignmoves")

namespace
{
// Arrival window of X, Y and Z (um) and of the rotation (millidegrees).
constexpr double kArriveUm = 10.0;
// The stage tilt (millidegrees) from which the beams swap their magnification fields.
constexpr double kTiltSwapMdeg = 5000.0;

// Floats, since GetStagePosition fills them by reference. Without KyrCom all five stay 0, so
// arrival is then judged against a stage at zero.
struct StagePos {
    float x = 0, y = 0, z = 0, t = 0, r = 0; // um, millidegrees
};

StagePos stagePosition()
{
    StagePos p;
    if (KyrCom)
        KyrCom->GetStagePosition(p.x, p.y, p.z, p.t, p.r);
    return p;
}

// Both arguments must be in the stage's own units; a target in mm has to be multiplied by 1000
// first. A difference of exactly 10 still counts as arrived.
bool withinWindow(double a, double b)
{
    return std::fabs(a - b) <= kArriveUm;
}

void showMag(TFormLinkageApp* owner, int index)
{
    if (ScreenManager)
        ScreenManager->SetMagIndexOfForm(owner, index);
    UpdateMainMagCombo();
}

// The integer field of the wafer information's current pattern record.
int patternMag(const char* field)
{
    // With no wafer information window, no open table or no record the index is 0, and setBeamMags
    // sets that 0 like any other value.
    if (!FormWaferInfo || !FormWaferInfo->TableWaferInfo || !FormWaferInfo->TableWaferInfo->Active()
        || FormWaferInfo->TableWaferInfo->IsEmpty())
        return 0;
    return FormWaferInfo->TableWaferInfo->FieldByName(QString::fromLatin1(field)).AsInteger();
}

// The ion and electron magnifications by the stage tilt: flat for the ion
// beam below the swap tilt, else the tilt field.
void setBeamMags(double tiltMdeg, const char* flatField, const char* tiltField)
{
    if (!ScreenManager)
        return;
    // The limit itself counts as tilted: at 4999 the ion beam takes the flat field and the
    // electron beam the tilt field, at 5000 they change places.
    const bool tilted = tiltMdeg >= kTiltSwapMdeg;
    ScreenManager->SetMagIndexOfKind(beamkind::Fib, patternMag(tilted ? tiltField : flatField));
    ScreenManager->SetMagIndexOfKind(beamkind::Eb, patternMag(tilted ? flatField : tiltField));
}

const char* const kOrdinal[] = { "1st", "2nd", "3rd", "4th" };
} // namespace

// Turns the holder until the wafer's orientation mark points as the map expects. The window test
// comes first, so a stage already at the angle passes without a question or a move; after a
// commanded turn the step returns 0 and a later pass finds the arrival.
int TAlignSequence::StepRotateWafer()
{
    Owner->SetCoarseStepText(QStringLiteral("Rotation Wafer"));
    Owner->SetFineStepText(QStringLiteral("Rotation Wafer"));
    Owner->BtnCoarsePosiSet->setDown(false);
    Owner->BtnFinePosiSet->setDown(false);
    const std::optional<uint8_t> orient = servicewindow::OrientDirection();
    // Without a known holder direction the wafer is taken to be loaded at 0 degrees.
    const double holder = orient ? GetOrientDirecAngle(*orient) : 0.0;
    double a = holder - GetOrientDirecAngle(static_cast<int>(Owner->DefectMap->OrientDirec()));
    // Brings the angle to 0 or above: a map direction 90 degrees ahead of the holder's gives -90,
    // which becomes 270 and is commanded as 270000 millidegrees.
    while (a < 0.0)
        a += 360.0;
    const StagePos p = stagePosition();
    if (std::fabs(a * 1000.0 - p.r) <= kArriveUm) {
        // Stored only on arrival; moveToCoarsePoint turns the registered edge positions by this
        // angle.
        WaferAngle = CalcAlignRotationStage();
        return 1;
    }
    if (Owner->IsStageMoving())
        return 0;
    if ((IsManualCoarseRun() || IsManualFineRun())
        && MessageDlgPos(QStringLiteral("Move rotation stage to the specified orient direction. OK ?"),
               TMsgDlgType::mtConfirmation, mbOKCancel, 0, kAlignMsgX, kAlignMsgY)
            != mrOk) {
        // On a refusal the present rotation becomes the alignment angle and the run goes on.
        // WaferAngle keeps the value it had.
        if (KyrSysInfo)
            appvalues::SetAlignAngle(p.r / 1000.0);
        return 1;
    }
    // The arguments are pairs for X, Y, Z, tilt and rotation. Here only the rotation pair carries
    // a target; the axes that a step does not drive get 2 and 0.
    Owner->MoveStageAxes(2, 0, 2, 0, 2, 0, 2, 0, 0, a * 1000.0);
    WaitSeconds(3.0);
    return 0;
}

// Leaves record k current, which the caller then reads. When the table is shorter, one record is
// appended per call, so it is number k only if the points are visited in ascending order. False
// means that the table could not be opened or made.
bool TAlignSequence::selectCoarseRecord(int k)
{
    Table& t = *Owner->TableCoarseAlignData;
    if (!t.Active()) {
        bindCoarse();
        if (!OpenOrMakeTable(t, &DefineCoarseTable))
            return false;
    }
    if (t.RecordCount() >= k) {
        t.SetRecNo(k);
        return true;
    }
    t.Append();
    t.FieldByName(QStringLiteral("RegistFlag")).SetAsBoolean(false);
    t.Post();
    return true;
}

// Shared by the three edge and two orientation steps. A point without a registered position
// switches the run to manual and returns 1 at once, because getWaferEdge then waits for the
// operator to set it. A registered point is approached over repeated passes.
int TAlignSequence::moveToCoarsePoint(int record, const QString& panel, const QString& missing, bool orientation)
{
    Owner->SetCoarseStepText(panel);
    if (orientation && Owner->DefectMap->OrientType() == TOrientType::otNotch) {
        // A notch is too small to find by edge search: the operator shows it.
        Owner->BtnCoarseManu->setDown(true);
        Owner->BtnCoarseManu->Click();
    }
    if (!selectCoarseRecord(record)) {
        qCWarning(lcAlignMoves) << "the coarse table cannot be opened";
        Abort();
        return 0;
    }
    // Released on every pass, so that a press made for an earlier point or during the move is not
    // taken by getWaferEdge as the confirmation of this one.
    Owner->BtnCoarsePosiSet->setDown(false);
    Table& t = *Owner->TableCoarseAlignData;
    // The flag alone is not enough: with either address null there is no target to drive to, and
    // the point is treated as not registered.
    const bool registered = t.FieldByName(QStringLiteral("RegistFlag")).AsBoolean()
        && !t.FieldByName(QStringLiteral("StageAddrX")).IsNull() && !t.FieldByName(QStringLiteral("StageAddrY")).IsNull();
    if (!registered) {
        Owner->BtnCoarseManu->setDown(true);
        Owner->BtnCoarseManu->Click();
        MessageDlgPos(missing, TMsgDlgType::mtInformation, mbOK, 0, kAlignMsgX, kAlignMsgY);
        return 1;
    }
    // These are the mm positions that getWaferEdge stored when the point was taught by hand. They
    // are turned about the stage centre before use, so one teaching serves other wafer rotations.
    double x = t.FieldByName(QStringLiteral("StageAddrX")).AsFloat();
    double y = t.FieldByName(QStringLiteral("StageAddrY")).AsFloat();
    (void)Owner->RotateAboutStageCentre(x, y, WaferAngle);
    // Reads the stage anew at each call, since it is asked once before the move and again after
    // the wait. A stage that is passing through the window while still moving has not arrived.
    const auto arrived = [&] {
        const StagePos p = stagePosition();
        return withinWindow(p.x, x * 1000.0) && withinWindow(p.y, y * 1000.0) && !Owner->IsStageMoving();
    };
    if (!arrived() && !Owner->IsStageMoving()) {
        // The question comes only in manual mode. A refusal counts as done, and the operator sets
        // the point from wherever the stage stands.
        if (Owner->BtnCoarseManu->Down()
            && MessageDlgPos(QStringLiteral("Would you like to move stage to the registered position ?"),
                   TMsgDlgType::mtConfirmation, mbOKCancel, 0, kAlignMsgX, kAlignMsgY)
                != mrOk)
            return 1;
        Owner->MoveStageAxes(0, x * 1000.0, 0, y * 1000.0, 2, 0, 2, 0, 2, 0);
        showMag(Owner, 3);
        WaitSeconds(3.0);
    }
    // When the wait was too short this gives 0, and the next pass either finds the arrival or, if
    // the stage has stopped elsewhere, commands the move again.
    return arrived() ? 1 : 0;
}

int TAlignSequence::StepMoveToEdge1()
{
    return moveToCoarsePoint(1, QStringLiteral("Move Stage to the 1st Edge Position."),
        QStringLiteral("Registered data is nothing. Please move stage to the 1st edge position."), false);
}

int TAlignSequence::StepMoveToEdge2()
{
    return moveToCoarsePoint(2, QStringLiteral("Move Stage to the 2nd Edge Position."),
        QStringLiteral("Registered data is nothing. Please move stage to the 2nd edge position."), false);
}

int TAlignSequence::StepMoveToEdge3()
{
    return moveToCoarsePoint(3, QStringLiteral("Move Stage to the 3rd Edge Position."),
        QStringLiteral("Registered data is nothing. Please move stage to the 3rd edge position."), false);
}

int TAlignSequence::StepMoveToOrientation1()
{
    return moveToCoarsePoint(4, QStringLiteral("Move Stage to the 1st Orientation."),
        QStringLiteral("Registered data is nothing. Please move stage to the 1st Orientation position."), true);
}

int TAlignSequence::StepMoveToOrientation2()
{
    return moveToCoarsePoint(5, QStringLiteral("Move Stage to the 2nd Orientation."),
        QStringLiteral("Registered data is nothing. Please move stage to the 2nd Orientation position."), true);
}

// Drives near the wafer's rim, where the operator then adjusts the stage to the die reference of
// one coordinate. Data that do not count from a die reference skip the step, just as
// getDieRefOffset does.
int TAlignSequence::moveToDieRefOffset(bool yMember)
{
    if (!CountsFromDieReference(Owner->InspectionKind)) {
        Owner->BtnCoarsePosiSet->setDown(false);
        return 1;
    }
    Owner->BtnCoarseManu->setDown(true);
    Owner->BtnCoarseManu->Click();
    const StagePos p = stagePosition();
    const double cx = GetStageCenterX();
    const double cy = GetStageCenterY();
    // 0.45 of the diameter lies inside the rim: a 300 mm wafer gives 135 mm from the centre,
    // against a radius of 150 mm.
    const double d = 0.45 * Owner->DefectMap->WaferSize();
    // The present position is the default target, and it stays so for odFree, which has no side to
    // go to.
    double tx = p.x / 1000.0;
    double ty = p.y / 1000.0;
    // The X point on the side of the flat's axis, the Y point across it.
    int sx = 0;
    int sy = 0;
    // With odBottom the X point is d to the left of the stage centre at the centre's Y, and the Y
    // point is d below it at the centre's X.
    switch (Owner->DefectMap->OrientDirec()) {
    case TOrientDirec::odBottom:
        sx = -1, sy = -1;
        break;
    case TOrientDirec::odRight:
        sx = 1, sy = -1;
        break;
    case TOrientDirec::odTop:
        sx = 1, sy = 1;
        break;
    case TOrientDirec::odLeft:
        sx = -1, sy = 1;
        break;
    case TOrientDirec::odFree:
        break;
    }
    if (sx != 0) {
        tx = yMember ? cx : cx + sx * d;
        ty = yMember ? cy + sy * d : cy;
    }
    if (!Owner->IsStageMoving()) {
        Owner->MoveStageAxes(0, tx * 1000.0, 0, ty * 1000.0, 2, 0, 2, 0, 2, 0);
        showMag(Owner, 1);
        WaitSeconds(2.0);
    }
    const StagePos q = stagePosition();
    const bool within = withinWindow(q.x, tx * 1000.0) && withinWindow(q.y, ty * 1000.0);
    // The prompt appears only on the pass that ends the step, so the operator sees it once.
    if (within) {
        const QString text = yMember ? QStringLiteral("Please Adjust the Stage to the Die Reference for OffsetY")
                                     : QStringLiteral("Please Adjust the Stage to the Die Reference for OffsetX");
        Owner->SetCoarseStepText(text);
        MessageDlgPos(text, TMsgDlgType::mtInformation, mbOK, 0, kAlignMsgX, kAlignMsgY);
    }
    // Released after the message as well, so getDieRefOffset waits for a press made once the stage
    // has been adjusted.
    Owner->BtnCoarsePosiSet->setDown(false);
    return within ? 1 : 0;
}

int TAlignSequence::StepMoveToDieRefOffsetX()
{
    return moveToDieRefOffset(false);
}

int TAlignSequence::StepMoveToDieRefOffsetY()
{
    return moveToDieRefOffset(true);
}

// Takes the die set in the wafer information, marks it on the map and drives X, Y and Z to its
// reference point. The retry steps use the same path but pass at once unless the last match
// failed.
int TAlignSequence::moveToDieReference(int member, bool retry)
{
    if (retry && !MatchFailed)
        return 1;
    // Member: 0-3 the die references; their magnification fields and manual index.
    static const struct {
        // The marker is the index asked of the wafer information's map. The flat and tilt fields
        // give the beams' magnifications in an automatic run, and the manual index is used when
        // the operator sets the point.
        int marker;
        const char* flat;
        const char* tilt;
        int manual;
    } kMembers[] = { { 0, "MagA", "TiltMagA", 1 }, { 1, "MagA", "TiltMagA", 1 }, { 2, "MagB", "TiltMagB", 4 },
        { 3, "MagB", "TiltMagB", 6 } };
    const auto& m = kMembers[member];
    Owner->SetFineStepText(
        QStringLiteral("Move Stage to the %1 Die Reference.").arg(QString::fromLatin1(kOrdinal[member])));
    double px = 0.0;
    double py = 0.0;
    if (!FormWaferInfo || !FormWaferInfo->DefectMap || !FormWaferInfo->DefectMap->GetAlignDiePosition(m.marker, px, py)) {
        qCWarning(lcAlignMoves) << "die reference" << member + 1 << "is not set in the wafer information";
        Abort();
        return 0;
    }
    TDefectMap& map = *Owner->DefectMap;
    // Half a pitch in from the die's position puts the marker inside the die: with a pitch of 10
    // and a die at (20, 30) it stands at (25, 35). Later markedDieCorner looks up the die under
    // this marker, so it has to be placed before the point is recorded.
    map.ShowDieMarkerAt(px + map.DiePitchX() / 2.0, py + map.DiePitchY() / 2.0);
    // Added only after the marker is placed, which needs the plain map position. getAlignDie adds
    // the same offsets to the wafer address that it records.
    px += Owner->GetRefOffsetX();
    py += Owner->GetRefOffsetY();
    double sx = 0.0;
    double sy = 0.0;
    if (!Owner->StageLink.WaferToStage(px, py, sx, sy)) {
        qCWarning(lcAlignMoves) << "die reference" << member + 1 << "cannot be converted to the stage";
        Abort();
        return 0;
    }
    const std::optional<AutoProcSlantOption> para = AutoProcWindowSlantOption();
    bool slant = false;
    // Not using the slant wins over everything, then using it for all; the check box decides only
    // when the option follows the wafer information. Without the option no slant is applied.
    if (para && !para->notUseForAll)
        slant = para->useForAll || (para->followWaferInfo && Owner->DBCheckBoxUseSlantOffset->Checked());
    if (slant)
        Owner->ApplySlantOffset(sx, sy);
    // Computed from the final X and Y, so it must follow the slant offset.
    const double sz = Owner->CalcTargetZ(sx, sy);
    if (!Owner->IsStageMoving()) {
        Owner->MoveStageAxes(0, sx * 1000.0, 0, sy * 1000.0, 0, sz * 1000.0, 2, 0, 2, 0);
        if (Owner->BtnFineManu->Down()) {
            if (ScreenManager)
                ScreenManager->SetMagIndexOfForm(Owner, m.manual);
        } else {
            setBeamMags(stagePosition().t, m.flat, m.tilt);
        }
        UpdateMainMagCombo();
        WaitSeconds(2.0);
    }
    const StagePos p = stagePosition();
    // Z must arrive too, because this move commands a height together with X and Y.
    const bool arrived = withinWindow(p.x, sx * 1000.0) && withinWindow(p.y, sy * 1000.0) && withinWindow(p.z, sz * 1000.0)
        && !Owner->IsStageMoving();
    // Released on each pass, arrived or not, so in manual mode waitForFineSet needs a press made
    // after the move.
    Owner->BtnFinePosiSet->setDown(false);
    if (!arrived)
        return 0;
    Owner->SubMenuStageControlClick(Owner);
    Owner->SubMenuDieRefClick(Owner);
    return 1;
}

int TAlignSequence::StepMoveToDieReference1()
{
    return moveToDieReference(0, false);
}

int TAlignSequence::StepMoveToDieReference2()
{
    return moveToDieReference(1, false);
}

int TAlignSequence::StepMoveToDieReference3()
{
    return moveToDieReference(2, false);
}

int TAlignSequence::StepMoveToDieReference4()
{
    return moveToDieReference(3, false);
}

int TAlignSequence::StepRetryMoveToDieReference3A()
{
    return moveToDieReference(2, true);
}

int TAlignSequence::StepRetryMoveToDieReference3B()
{
    return moveToDieReference(2, true);
}

// Commands no move: the operator drives to the target, and the step passes as soon as the message
// is closed. The matching StepGetAlignPosition step then waits for the set button.
int TAlignSequence::promptAlignTarget(int member)
{
    // With type 2 the first target is a die corner and the second a point on its slant line, which
    // is why the first two texts are replaced below.
    const bool oneDie = Owner->AlignType == 2;
    Owner->SubMenuStageControlClick(Owner);
    if (member == 0 && oneDie)
        Owner->SubMenuDieRefClick(Owner);
    else
        Owner->SubMenuPointedClick(Owner);
    QString text = QStringLiteral("Please Move Stage to the %1 Align Target.").arg(QString::fromLatin1(kOrdinal[member]));
    if (oneDie && member == 0)
        text = QStringLiteral("Please Move Stage to the 1st Align Die Position.");
    else if (oneDie && member == 1)
        text = QStringLiteral("Please Move Specify the Slant Line.");
    Owner->SetFineStepText(text);
    MessageDlgPos(text, TMsgDlgType::mtInformation, mbOK, 0, kAlignMsgX, kAlignMsgY);
    // Must come after the dialog, or an earlier press would record the position before the stage
    // is moved.
    Owner->BtnFinePosiSet->setDown(false);
    return 1;
}

int TAlignSequence::StepPromptAlignTarget1()
{
    return promptAlignTarget(0);
}

int TAlignSequence::StepPromptAlignTarget2()
{
    return promptAlignTarget(1);
}

int TAlignSequence::StepPromptAlignTarget3()
{
    return promptAlignTarget(2);
}

int TAlignSequence::StepPromptAlignTarget4()
{
    return promptAlignTarget(3);
}

// The first point is the wafer origin; the other two are the first two entries of the defect list,
// driven with the heights that came from the microscope.
int TAlignSequence::moveToOmPosition(int member)
{
    Owner->SetFineStepText(
        QStringLiteral("Move to the %1 OM Alignment Position.").arg(QString::fromLatin1(kOrdinal[member])));
    // Points 2 and 3 are the list's first two: a shorter list stops the run
    // before the operator is sent to a point that cannot be recorded.
    if (member > 0 && !omPointsListed())
        return 0;
    // Left at 0, 0 for the first point, the same wafer address that getOmPosition records for it.
    double wx = 0.0;
    double wy = 0.0;
    // Member 1 reads list index 0 and member 2 index 1, matching the n - 2 that getOmPosition uses
    // with its numbers from 1.
    if (member > 0 && !Owner->DefectMap->GetDefectPosition(member - 1, wx, wy)) {
        qCWarning(lcAlignMoves) << "the microscope's point" << member + 1 << "is not in the defect list";
        Abort();
        return 0;
    }
    double sx = 0.0;
    double sy = 0.0;
    if (!Owner->StageLink.WaferToStage(wx, wy, sx, sy)) {
        qCWarning(lcAlignMoves) << "the microscope's point" << member + 1 << "cannot be converted to the stage";
        Abort();
        return 0;
    }
    if (!Owner->IsStageMoving()) {
        if (member == 0) {
            Owner->MoveStageAxes(0, sx * 1000.0, 0, sy * 1000.0, 2, 0, 2, 0, 2, 0);
        } else {
            TOmCvt* om = Owner->OmCvt.get();
            const StagePos p = stagePosition();
            // The base is read once per run: a second command of the move
            // would otherwise add the microscope's Z to a Z that holds it.
            if (om && member == 1 && !omZBaseRead_) {
                // With the stage at 12000 um and a listed Z of 0.25 mm the target is 12250.
                // Reading the base again there would send a repeated command to 12500.
                om->ZBase = p.z;
                omZBaseRead_ = true;
            }
            // The microscope's heights are in mm and relative to the base, which is in um. Without
            // microscope data the present height is commanded again.
            const double z = om ? om->Z[static_cast<size_t>(member - 1)] * 1000.0 + om->ZBase : p.z;
            // Tilt and rotation are commanded to their present values, so only X, Y and Z change.
            Owner->MoveStageAxes(0, sx * 1000.0, 0, sy * 1000.0, 0, z, 0, p.t, 0, p.r);
        }
        showMag(Owner, 2);
        WaitSeconds(2.0);
    }
    Owner->BtnFinePosiSet->setDown(false);
    const StagePos p = stagePosition();
    return withinWindow(p.x, sx * 1000.0) && withinWindow(p.y, sy * 1000.0) ? 1 : 0;
}

int TAlignSequence::StepMoveToOmPosition1()
{
    return moveToOmPosition(0);
}

int TAlignSequence::StepMoveToOmPosition2()
{
    return moveToOmPosition(1);
}

int TAlignSequence::StepMoveToOmPosition3()
{
    return moveToOmPosition(2);
}

// Shifts the stage by the offset of the last pattern match, then chooses the next magnification.
// Manual runs pass untouched, since their points are set by the operator.
int TAlignSequence::StepAdjustPosition()
{
    Owner->SetCoarseStepText(QStringLiteral("Adjust Position"));
    Owner->SetFineStepText(QStringLiteral("Adjust Position"));
    if (IsManualCoarseRun() || IsManualFineRun())
        return 1;
    // A relative move in um. The step does not test the arrival but relies on the fixed wait
    // below.
    if (KyrCom)
        KyrCom->MoveStageXYRel(static_cast<float>(MatchOffsetX), static_cast<float>(MatchOffsetY));
    ProcessMessages();
    WaitSeconds(2.0);
    ProcessMessages();
    if (Owner->DispInfo)
        Owner->DispInfo->update();
    // An automatic fine run takes the second pair of magnification fields, the pair that the third
    // and fourth die references use.
    if (Owner->BtnFineStartAuto->Down() && Owner->BtnFineAuto->Down()) {
        setBeamMags(stagePosition().t, "MagB", "TiltMagB");
        UpdateMainMagCombo();
        return 1;
    }
    // The check is needed here although showMag has its own, because the present index is read
    // from the manager first. An index of 1 becomes 3.
    if (ScreenManager)
        showMag(Owner, ScreenManager->GetMagIndexOfForm(Owner) + 2);
    return 1;
}
