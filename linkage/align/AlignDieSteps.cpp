// The steps that record a wafer and stage pair once the target is under the
// beam: the die references of the coarse run, the four alignment dies of the
// fine run (found by matching or set by hand), the operator's four targets of
// the bare-fine run (defects, or one die and its slant line) and the three
// microscope points. Each pair goes into its record of the fine table; the
// following finish step enters it into the link.
#include <cmath>
#include <numbers>
#include <optional>

#include <QLoggingCategory>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStripScan.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/map/DefectMap.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

Q_LOGGING_CATEGORY(lcAlignDie, "kyr.linkage.aligndie")

namespace
{
// The alignment type whose targets are one die's corner and its slant line.
constexpr int kOneDieType = 2;
// The equipment codes of CAD navigation and of an optical-microscope file,
// whose data carry the stage-minus-wafer offsets of the system information.
constexpr int kCadNavigationCode = 97;
constexpr int kOmFileCode = 98;
// A PosiZ below this (mm) counts as no height.
constexpr double kNoHeight = 0.001;

// The stage axis position (um or millidegrees) in mm or degrees.
double stageAxis(int axis)
{
    return KyrCom ? KyrCom->GetStageAxisPosition(axis) / 1000.0 : 0.0;
}

void setAlignAngleFromStage()
{
    if (KyrSysInfo)
        appvalues::SetAlignAngle(stageAxis(4));
}

QString omTooFewText()
{
    return QStringLiteral("The OM alignment needs two points in the data list.\r\n\r\n Please read the OM data again.");
}
} // namespace

double TAlignSequence::SlantAngle(double dx, double dy)
{
    const double rad = std::fabs(dx) >= std::fabs(dy) ? std::atan2(dy, dx) : std::atan2(-dx, dy);
    double a = rad * 180.0 / std::numbers::pi;
    // A line drawn the other way round lies near 180 degrees from the axis.
    if (a >= 135.0)
        a -= 180.0;
    else if (a <= -135.0)
        a += 180.0;
    return a;
}

void TAlignSequence::forceFineManual()
{
    Owner->BtnFineManu->setDown(true);
    Owner->BtnFineManu->Click();
}

bool TAlignSequence::waitForFineSet()
{
    if (Owner->BtnFineManu->Down() && !Owner->BtnFinePosiSet->Down())
        return false;
    if (Owner->BtnFinePosiSet->Down()) {
        Owner->BtnFinePosiSet->setDown(false);
        ProcessMessages();
    }
    return true;
}

bool TAlignSequence::selectFineRecord(int n)
{
    Table& fine = *Owner->TableFineAlignData;
    if (!fine.Active()) {
        qCWarning(lcAlignDie) << "alignment point" << n << "without an open fine table";
        Abort();
        return false;
    }
    // Appended records wait unregistered; the pair always lands in record n.
    while (fine.RecordCount() < n) {
        fine.Append();
        fine.FieldByName(QStringLiteral("RegistFlag")).SetAsBoolean(false);
        fine.FieldByName(QStringLiteral("AlignFlag")).SetAsBoolean(false);
        fine.Post();
    }
    fine.SetRecNo(n);
    return true;
}

void TAlignSequence::registerFinePair(double wx, double wy, double sx, double sy)
{
    Table& fine = *Owner->TableFineAlignData;
    fine.Edit();
    fine.FieldByName(QStringLiteral("WaferAddrX")).SetAsFloat(wx);
    fine.FieldByName(QStringLiteral("WaferAddrY")).SetAsFloat(wy);
    fine.FieldByName(QStringLiteral("StageAddrX")).SetAsFloat(sx);
    fine.FieldByName(QStringLiteral("StageAddrY")).SetAsFloat(sy);
    fine.FieldByName(QStringLiteral("RegistFlag")).SetAsBoolean(true);
    fine.FieldByName(QStringLiteral("AlignFlag")).SetAsBoolean(false);
    fine.Post();
}

bool TAlignSequence::markedDieCorner(double& wx, double& wy)
{
    const TDefectMap& map = *Owner->DefectMap;
    double mx = 0.0;
    double my = 0.0;
    // A hidden marker (no die marked) still has a rectangle, off the map.
    const bool marked = map.GetDieMarkerPosition(mx, my);
    const int cx = map.GetDieMarkerLeft() + map.GetDieMarkerWidth() / 2;
    const int cy = map.GetDieMarkerTop() + map.GetDieMarkerHeight() / 2;
    double px = 0.0;
    double py = 0.0;
    TRect rect;
    const int die = marked && map.PixelToWafer(cx, cy, px, py) ? map.FindDieAt(px, py, rect) : -1;
    if (die < 0) {
        qCWarning(lcAlignDie) << "no die under the die marker";
        Abort();
        return false;
    }
    wx = map.GetDieLeft(die);
    wy = map.GetDieBottom(die);
    return true;
}

int TAlignSequence::selectedDefect(double& wx, double& wy)
{
    const TDefectMap& map = *Owner->DefectMap;
    const int index = map.IndexOfDefectID(map.SelectedID);
    if (index < 0 || !map.GetDefectPosition(index, wx, wy)) {
        qCWarning(lcAlignDie) << "no selected defect for the alignment point";
        Abort();
        return -1;
    }
    return index;
}

// --- Die references of the coarse run ---

int TAlignSequence::getDieRefOffset(bool yMember)
{
    if (!CountsFromDieReference(Owner->InspectionKind))
        return 1;
    Owner->SetCoarseStepText(
        yMember ? QStringLiteral("Get Die Reference for OffsetY") : QStringLiteral("Get Die Reference for OffsetX"));
    Owner->BtnCoarseManu->setDown(true);
    Owner->BtnCoarseManu->Click();
    if (!Owner->BtnCoarsePosiSet->Down()) {
        // The operator adjusts the stage on the live image.
        if (MainLiveScanButton() && !MainLiveScanDown())
            (void)StepStartScan();
        return 0;
    }
    Owner->BtnCoarsePosiSet->setDown(false);
    ProcessMessages();
    // Each step keeps only its own coordinate.
    if (yMember)
        DieRefStageY = stageAxis(1);
    else
        DieRefStageX = stageAxis(0);
    return 1;
}

int TAlignSequence::StepGetDieRefOffsetX()
{
    return getDieRefOffset(false);
}

int TAlignSequence::StepGetDieRefOffsetY()
{
    return getDieRefOffset(true);
}

// --- Alignment dies of the fine run ---

int TAlignSequence::getAlignDie(int n)
{
    static const char* const texts[] = { "Get 1st Alignment Die Position.", "Get 2nd Alignment Die Position.",
        "Get 3rd Alignment Die Position.", "Get 4th Alignment Die Position." };
    if (Owner->IsDieGridInvalid())
        forceFineManual();
    Owner->SetFineStepText(QString::fromLatin1(texts[n - 1]));
    if (Owner->BtnFineAuto->Down())
        (void)StepSetPatternTemplate();
    if (!waitForFineSet())
        return 0;
    // The records appended up to n and the pair reach the disk in one
    // commit (each commit is a sync); the appended records stay even when
    // the point cannot be taken.
    Table& fine = *Owner->TableFineAlignData;
    std::optional<TableBatch> batch;
    if (fine.Active())
        batch.emplace(fine);
    if (!selectFineRecord(n))
        return 0;
    // The stage corrected by the offset the last pattern match found.
    const double sx = (stageAxis(0) * 1000.0 + MatchOffsetX) / 1000.0;
    const double sy = (stageAxis(1) * 1000.0 + MatchOffsetY) / 1000.0;
    double wx = 0.0;
    double wy = 0.0;
    const bool marked = markedDieCorner(wx, wy);
    if (marked)
        registerFinePair(Owner->GetRefOffsetX() + wx, Owner->GetRefOffsetY() + wy, sx, sy);
    batch->Commit();
    if (!marked)
        return 0;
    if (n == 1)
        setAlignAngleFromStage();
    return 1;
}

int TAlignSequence::StepGetAlignDie1()
{
    return getAlignDie(1);
}

int TAlignSequence::StepGetAlignDie2()
{
    return getAlignDie(2);
}

int TAlignSequence::StepGetAlignDie3()
{
    return getAlignDie(3);
}

int TAlignSequence::StepGetAlignDie4()
{
    return getAlignDie(4);
}

// --- The operator's targets of the bare-fine run ---

int TAlignSequence::StepGetAlignPosition1()
{
    const bool oneDie = Owner->AlignType == kOneDieType;
    if (Owner->IsDieGridInvalid())
        forceFineManual();
    Owner->SetFineStepText(
        oneDie ? QStringLiteral("Get 1st Alignment Die Position.") : QStringLiteral("Get 1st Alignment Position."));
    if (!waitForFineSet() || !selectFineRecord(1))
        return 0;
    const double sx = stageAxis(0);
    const double sy = stageAxis(1);
    const double sz = stageAxis(2);
    double wx = 0.0;
    double wy = 0.0;
    int defect = -1;
    if (oneDie) {
        if (!markedDieCorner(wx, wy))
            return 0;
    } else if ((defect = selectedDefect(wx, wy)) < 0) {
        return 0;
    }
    registerFinePair(wx, wy, sx, sy);
    setAlignAngleFromStage();
    Table& defects = *Owner->TableDefectData;
    const int code = Owner->InspectionKind;
    if ((code == kCadNavigationCode || code == kOmFileCode) && KyrSysInfo) {
        // The data's own coordinates relate to the stage by these offsets.
        appvalues::SetOffsetX(sx - wx);
        appvalues::SetOffsetY(sy - wy);
    }
    // A target with its own height sets the Z offset, whatever the data's
    // code. The height only from the target's own row: any other row's PosiZ
    // would set the offset from a point the operator never went to.
    if (KyrSysInfo && defect >= 0 && defects.Active() && defects.RecordCount() > defect
        && defects.FindField(QStringLiteral("PosiZ"))) {
        defects.SetRecNo(defect + 1);
        const double z = defects.FieldByName(QStringLiteral("PosiZ")).AsFloat();
        if (z >= kNoHeight)
            appvalues::SetOffsetZ(sz - z);
    }
    if (!oneDie) {
        // The map's origin follows the miss between the link and the target.
        double tx = 0.0;
        double ty = 0.0;
        if (Owner->StageLink.WaferToStage(wx, wy, tx, ty)) {
            TDefectMap& map = *Owner->DefectMap;
            map.SetOrgOffsetX(map.OrgOffsetX() + sx - tx);
            map.SetOrgOffsetY(map.OrgOffsetY() + sy - ty);
            Owner->EditOrgOffsetX->setText(Format(QStringLiteral("%10.5f"), { map.OrgOffsetX() }));
            Owner->EditOrgOffsetY->setText(Format(QStringLiteral("%10.5f"), { map.OrgOffsetY() }));
            (void)StepFinishCoarseAlign();
            Owner->ApplyWaferInfo();
        } else {
            qCWarning(lcAlignDie) << "the first target cannot be converted to the stage: the origin stays";
        }
    }
    return 1;
}

int TAlignSequence::StepGetAlignPosition2()
{
    const bool oneDie = Owner->AlignType == kOneDieType;
    if (Owner->IsDieGridInvalid())
        forceFineManual();
    Owner->SetFineStepText(
        oneDie ? QStringLiteral("Get the Slant Line Position.") : QStringLiteral("Get 2nd Alignment Position."));
    if (!waitForFineSet() || !selectFineRecord(2))
        return 0;
    double sx = stageAxis(0);
    double sy = stageAxis(1);
    double wx = 0.0;
    double wy = 0.0;
    if (oneDie) {
        if (!markedDieCorner(wx, wy))
            return 0;
        Table& fine = *Owner->TableFineAlignData;
        fine.SetRecNo(1);
        if (!fine.FieldByName(QStringLiteral("RegistFlag")).AsBoolean()) {
            // Without the die's corner the line has no start.
            qCWarning(lcAlignDie) << "the slant line without its first point";
            Abort();
            return 0;
        }
        const double s1x = fine.FieldByName(QStringLiteral("StageAddrX")).AsFloat();
        const double s1y = fine.FieldByName(QStringLiteral("StageAddrY")).AsFloat();
        const double a = SlantAngle(sx - s1x, sy - s1y);
        const double pitch = Owner->DefectMap->DiePitchX();
        double px = pitch;
        double py = 0.0;
        TFormLinkageApp::RotateVector(px, py, a);
        // The next die's corner, one pitch along the line from the first.
        wx += pitch;
        sx = s1x + px;
        sy = s1y + py;
        fine.SetRecNo(2);
    } else if (selectedDefect(wx, wy) < 0) {
        return 0;
    }
    registerFinePair(wx, wy, sx, sy);
    Owner->BareFine = false;
    return 1;
}

int TAlignSequence::getAlignPosition(int n)
{
    if (Owner->IsDieGridInvalid())
        forceFineManual();
    Owner->SetFineStepText(
        n == 3 ? QStringLiteral("Get 3rd Alignment Position.") : QStringLiteral("Get 4th Alignment Position."));
    if (!waitForFineSet() || !selectFineRecord(n))
        return 0;
    const double sx = stageAxis(0);
    const double sy = stageAxis(1);
    double wx = 0.0;
    double wy = 0.0;
    if (selectedDefect(wx, wy) < 0)
        return 0;
    registerFinePair(wx, wy, sx, sy);
    return 1;
}

int TAlignSequence::StepGetAlignPosition3()
{
    return getAlignPosition(3);
}

int TAlignSequence::StepGetAlignPosition4()
{
    return getAlignPosition(4);
}

// --- Microscope points ---

bool TAlignSequence::omPointsListed()
{
    double x = 0.0;
    double y = 0.0;
    if (Owner->DefectMap->GetDefectPosition(1, x, y))
        return true;
    // Points 2 and 3 are the list's first two: with fewer the run stops.
    qCWarning(lcAlignDie) << "the microscope's list holds fewer than two points";
    Owner->SetFineStepText(QStringLiteral("OM Alignment needs two listed points."));
    MessageDlgPos(omTooFewText(), TMsgDlgType::mtError, mbOK, 0, kAlignMsgX, kAlignMsgY);
    Abort();
    return false;
}

int TAlignSequence::getOmPosition(int n)
{
    Owner->SetFineStepText(QStringLiteral("Get OM Alignment Position %1").arg(n));
    forceFineManual();
    if (!Owner->BtnFinePosiSet->Down())
        return 0;
    Owner->BtnFinePosiSet->setDown(false);
    ProcessMessages();
    double wx = 0.0;
    double wy = 0.0;
    if (n > 1) {
        if (!omPointsListed())
            return 0;
        (void)Owner->DefectMap->GetDefectPosition(n - 2, wx, wy);
    }
    if (!selectFineRecord(n))
        return 0;
    registerFinePair(wx, wy, stageAxis(0), stageAxis(1));
    if (n == 1)
        setAlignAngleFromStage();
    return 1;
}

int TAlignSequence::StepGetOmPosition1()
{
    return getOmPosition(1);
}

int TAlignSequence::StepGetOmPosition2()
{
    return getOmPosition(2);
}

int TAlignSequence::StepGetOmPosition3()
{
    return getOmPosition(3);
}
