// The steps that turn measured points into origin offsets and the fine link:
// the die-reference offset of the coarse run, the die shifts of the fine run
// at die reference 3, the microscope's origin offset and the slant display.
#include <QLoggingCategory>

#include "foundation/windows/MainStrip.h"
#include "linkage/align/AlignSequence.h"
#include "foundation/windows/ProcPlanningWindow.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/FormActiveDieMap.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/vcl/StdCtrls.h"

Q_LOGGING_CATEGORY(lcAlignResults, "kyr.linkage.alignresults")

bool TAlignSequence::CountsFromDieReference(int equipmentCode)
{
    // Both ends of the range count: 6 and 9 are accepted, 5 and 10 are not.
    return equipmentCode >= 6 && equipmentCode <= 9;
}

int TAlignSequence::StepApplyDieRefOffset()
{
    // Any other equipment keeps the origin offset it has. Returning 1 counts the step as done, so
    // the run goes on to its next step.
    if (!CountsFromDieReference(Owner->InspectionKind))
        return 1;
    TDefectMap& map = *Owner->DefectMap;
    // The conversion uses the offsets the map still holds, so it has to come before the two
    // setters below. The new offset is the measured stage position minus this converted one: with
    // DieRefStageX 102.5 and DieRefOriginX 100.0 it becomes 2.5.
    if (!Owner->StageLink.WaferToStage(-map.OrgOffsetX(), -map.OrgOffsetY(), DieRefOriginX, DieRefOriginY)) {
        qCWarning(lcAlignResults) << "the wafer centre cannot be converted to the stage";
        Abort();
        return 0;
    }
    map.SetOrgOffsetX(DieRefStageX - DieRefOriginX);
    map.SetOrgOffsetY(DieRefStageY - DieRefOriginY);
    Owner->EditOrgOffsetX->setText(Format(QStringLiteral("%8.3f"), { map.OrgOffsetX() }));
    Owner->EditOrgOffsetY->setText(Format(QStringLiteral("%8.3f"), { map.OrgOffsetY() }));
    Owner->ApplyWaferInfo();
    return 1;
}

int TAlignSequence::shiftAlignDie(double factor)
{
    // A shift is made only while the last match counts as failed; after a good match the pair and
    // the link stay untouched.
    if (!MatchFailed)
        return 1;
    Table& fine = *Owner->TableFineAlignData;
    if (!fine.Active() || fine.RecordCount() < 2) {
        qCWarning(lcAlignResults) << "no second alignment point to shift";
        Abort();
        return 0;
    }
    const TDefectMap& map = *Owner->DefectMap;
    // A sub-die pitch below 0.001 counts as not given and the die pitch takes its place. With no
    // sub-die pitch and die pitches of 10 in X and 8 in Y, px is cleared and only Y moves, by 8;
    // equal pitches move X.
    double px = map.SubDiePitchX() >= 0.001 ? map.SubDiePitchX() : map.DiePitchX();
    double py = map.SubDiePitchY() >= 0.001 ? map.SubDiePitchY() : map.DiePitchY();
    // Along the finer grid only.
    if (px > py)
        px = 0.0;
    else
        py = 0.0;
    fine.SetRecNo(2);
    const double wx = fine.FieldByName(QStringLiteral("WaferAddrX")).AsFloat();
    const double wy = fine.FieldByName(QStringLiteral("WaferAddrY")).AsFloat();
    fine.Edit();
    fine.FieldByName(QStringLiteral("WaferAddrX")).SetAsFloat(wx + factor * px);
    fine.FieldByName(QStringLiteral("WaferAddrY")).SetAsFloat(wy + factor * py);
    fine.Post();
    // The link already holds the second pair with its old wafer address, so it is rebuilt from the
    // table rather than given another point.
    refitFinePairs();
    return 1;
}

int TAlignSequence::StepShiftAlignDiePlus()
{
    return shiftAlignDie(1.0);
}

int TAlignSequence::StepShiftAlignDieMinus()
{
    // The factor works on the address as it now stands. After the plus step has moved 20 to 25 at
    // a pitch of 5, two pitches back give 15, one pitch below the start.
    return shiftAlignDie(-2.0);
}

int TAlignSequence::StepFinishOmAlign()
{
    Table& fine = *Owner->TableFineAlignData;
    double tx = 0.0;
    double ty = 0.0;
    if (!fine.Active() || fine.IsEmpty() || !Owner->StageLink.WaferToStage(0.0, 0.0, tx, ty)) {
        qCWarning(lcAlignResults) << "the microscope's first point is missing";
        Abort();
        return 0;
    }
    fine.First();
    TDefectMap& map = *Owner->DefectMap;
    // The old offset is corrected by measured minus predicted stage position of the wafer origin:
    // 0.5 + 100.2 - 100.0 gives 0.7.
    const double ox = map.OrgOffsetX() + fine.FieldByName(QStringLiteral("StageAddrX")).AsFloat() - tx;
    const double oy = map.OrgOffsetY() + fine.FieldByName(QStringLiteral("StageAddrY")).AsFloat() - ty;
    // The sums are finished before any map is written and the setters take absolute values, so a
    // map that appears twice in the list is not shifted twice.
    for (TDefectMap* m : { Owner->DefectMap, MainDefectMap(),
             ProcPlanningDefectMap(),
             FormActiveDieMap ? FormActiveDieMap->DefectMap : nullptr }) {
        if (!m)
            continue;
        m->SetOrgOffsetX(ox);
        m->SetOrgOffsetY(oy);
    }
    Owner->EditOrgOffsetX->setText(Format(QStringLiteral("%10.5f"), { ox }));
    Owner->EditOrgOffsetY->setText(Format(QStringLiteral("%10.5f"), { oy }));
    Owner->ComboChange(Owner);
    return 1;
}

int TAlignSequence::StepShowSlantOffset()
{
    double angle = 0.0;
    // When no angle can be had the label keeps its last text, and the step still counts as done.
    if (Owner->GetCurrentSlantOffset(angle))
        Owner->KyrLabelCurrentSlantOffsetValue->setCaption(Format(QStringLiteral("%7.3f"), { angle }));
    return 1;
}
