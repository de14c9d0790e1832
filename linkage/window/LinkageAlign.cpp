// The linkage window's optical-microscope link and coarse-alignment table,
// and its stage moves to wafer points.

#include <QLoggingCategory>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/window/LinkageEquipment.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/SerialCom.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/instrument/OleError.h"
#include "stage/StageTarget.h"

Q_LOGGING_CATEGORY(lcLinkageAlign, "kyr.linkage.align")


void TFormLinkageApp::createAlignControls()
{
    SerialCom = new TSerialCom(this);
    SerialCom->setObjectName(QStringLiteral("SerialCom"));
    SerialCom->OnArrived = [this](QObject* sender) { SerialComReceive(sender); };
    TableOmData = std::make_unique<Table>();
    TableCoarseAlignData = std::make_unique<Table>();
}

// Without an OmCvt, the arrival is ignored.
void TFormLinkageApp::SerialComReceive(QObject*)
{
    if (OmCvt)
        OmCvt->GatherReply();
}

// Each wafer size and orientation has its own table. Size 200.0 with type 1 gives
// "CoarseAlignData200Notch.db"; any other type counts as flat. The size is padded to three places,
// so 75 leaves a blank in "CoarseAlignData 75Flat.db".
QString TFormLinkageApp::CoarseAlignTableName(double waferSize, int orientType)
{
    return QStringLiteral("CoarseAlignData") + Format(QStringLiteral("%3d"), { Round(waferSize) })
        + (orientType == 1 ? QStringLiteral("Notch") : QStringLiteral("Flat")) + QStringLiteral(".db");
}

void TFormLinkageApp::OpenCoarseAlignTable()
{
    (void)OpenLinkageTable(*TableCoarseAlignData,
        CoarseAlignTableName(DefectMap->WaferSize(), static_cast<int>(DefectMap->OrientType())),
        &TAlignSequence::DefineCoarseTable);
}

// Opens the table for the map's present wafer if needed. If it still is not open afterwards,
// nothing is emptied.
void TFormLinkageApp::ClearCoarseAlignTable()
{
    Table& t = *TableCoarseAlignData;
    if (!t.Active())
        OpenCoarseAlignTable();
    if (t.Active())
        t.EmptyTable();
}

void TFormLinkageApp::MoveToSelectedDefect()
{
    Table& t = *TableDefectData;
    if (!t.Active() || t.IsEmpty())
        return;
    // The tilt is dealt with before any travel; when this returns false the stage stays where it
    // is.
    if (!maintewindow::RestoreStageTilt(true))
        return;
    MoveToWaferPoint(
        t.FieldByName(QStringLiteral("PosiX")).AsFloat(), t.FieldByName(QStringLiteral("PosiY")).AsFloat());
}

// Turns a wafer point into a stage target, settles the height, and sends one move with tilt and
// rotation held. Wafer points and targets are in mm while the controller counts in thousandths, so
// 12.5 mm is sent as 12500.
void TFormLinkageApp::MoveToWaferPoint(double x, double y)
{
    if (!KyrCom)
        return;
    try {
        float sx0 = 0, sy0 = 0, sz0 = 0, st0 = 0, sr0 = 0;
        KyrCom->GetStagePosition(sx0, sy0, sz0, st0, sr0);
        // The conversion uses the stage's present rotation in degrees. An empty result means that
        // no target could be worked out, and the move is refused before any axis is touched.
        const std::optional<stagetarget::Target> target = WaferPointTarget(x, y, sr0 / 1000.0);
        if (!target) {
            RefuseWaferPoint();
            return;
        }
        double tx = target->x;
        double ty = target->y;
        Table& t = *TableDefectData;
        // The height comes from the table's current row, not from x and y, so the row must already
        // be the one the point belongs to. Without a usable PosiZ, the height computed with the
        // target is used.
        const bool height = t.Active() && !t.IsEmpty() && t.FieldByName(QStringLiteral("PosiZ")).AsFloat() >= linkequip::kNoHeight;
        // Cancelling the height question does not stop the move: the stage still travels in X and
        // Y.
        const double z = height ? ConfirmTargetZ(t.RecNo()) : target->height.z;
        const bool fineRuns = BtnFineStartManu->Down() || BtnFineStartAuto->Down();
        if (fineRuns && BareFine) {
            if (MessageDlgPos(QStringLiteral("Move Stage to the Target. OK ?"), TMsgDlgType::mtConfirmation,
                    mbYes | mbNo, 0, kMessageX, kMessageY)
                != mrYes)
                return;
            // For these two kinds the converted X and Y are dropped in favour of the wafer
            // coordinates plus the stored offsets; the height chosen above stays.
            if ((InspectionKind == linkequip::kCadNavigation || InspectionKind == linkequip::kOmFile) && KyrSysInfo) {
                tx = x + appvalues::OffsetX();
                ty = y + appvalues::OffsetY();
            }
        }
        // Mode 0 on every axis makes all values absolute. Passing back the tilt and rotation read
        // at the start keeps them unchanged.
        MoveStageAxes(0, tx * 1000.0, 0, ty * 1000.0, 0, z * 1000.0, 0, st0, 0, sr0);
    } catch (const EOleError& e) {
        qCWarning(lcLinkageAlign) << "stage move to the wafer point failed:" << e.message();
        MessageDlgPos(e.message(), TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
    }
}

// Returns the height in mm to move to. It starts from the present Z and changes to PosiZ plus the
// offset once the operator agrees. For a microscope point with a stored base, base plus point
// height replaces either result: a ZBase of 12000 and a height of 0.25 give 12.25. The number n
// counts from 1.
double TFormLinkageApp::ConfirmTargetZ(int n)
{
    float sx = 0, sy = 0, sz = 0, st = 0, sr = 0;
    if (KyrCom)
        KyrCom->GetStagePosition(sx, sy, sz, st, sr);
    double z = sz / 1000.0;
    Table& t = *TableDefectData;
    const double posiZ = t.Active() && !t.IsEmpty() ? t.FieldByName(QStringLiteral("PosiZ")).AsFloat() : 0.0;
    if (InspectionKind == linkequip::kOmFile || posiZ >= linkequip::kNoHeight) {
        const double target = posiZ + (appvalues::OffsetZ());
        if (MessageDlgPos(QStringLiteral("Target Address of Z Stage = ")
                    + Format(QStringLiteral("%8.3f (mm). Moving OK ?"), { target }),
                TMsgDlgType::mtConfirmation, mbOKCancel, 0, kMessageX, kMessageY)
            == mrOk)
            z = target;
    }
    // The microscope's points carry heights above the Z the alignment stored.
    if (InspectionKind == linkequip::kMicroscope && OmCvt && n > 0 && n < OmCvt->Count && OmCvt->ZBase >= 0.0)
        z = OmCvt->ZBase / 1000.0 + OmCvt->Z[static_cast<size_t>(n - 1)];
    return z;
}

namespace
{
// The present stage place (mm, degrees); the origin of a target's height
// correction unless the base height is in use.
stagetarget::Place linkagePresentStagePlace()
{
    // Without a link these stay zero, and so does the place returned.
    float sx = 0, sy = 0, sz = 0, st = 0, sr = 0;
    if (KyrCom)
        KyrCom->GetStagePosition(sx, sy, sz, st, sr);
    return { sx / 1000.0, sy / 1000.0, sz / 1000.0, sr / 1000.0 };
}
} // namespace

double TFormLinkageApp::CalcTargetZ(double x, double y)
{
    const stagetarget::Sources& sources = stagetarget::Live();
    const stagetarget::Place present = linkagePresentStagePlace();
    return stagetarget::TargetHeight(sources, stagetarget::HeightOrigin(sources, present), x, y, present.r).z;
}

// Gathers the alignment angle, the present place and the origin for an unlinked stage, then leaves
// the calculation to stagetarget. The rotation is in degrees. Callers must check for an empty
// result before using the target.
std::optional<stagetarget::Target> TFormLinkageApp::WaferPointTarget(double x, double y, double rotation, bool slant)
{
    stagetarget::WaferPoint p;
    p.x = x;
    p.y = y;
    p.alignAngle = appvalues::AlignAngle();
    p.rotation = rotation;
    p.heightOrigin = linkagePresentStagePlace();
    p.unlinkedOrigin = UnlinkedOrigin();
    // The slant correction is handed over as a callback, so it works on the coordinates that the
    // conversion passes to it.
    if (slant)
        p.adjust = [this](double& sx, double& sy) { ApplySlantOffset(sx, sy); };
    return stagetarget::ForWaferPoint(stagetarget::Live(), StageLink, p);
}

std::optional<stagetarget::Place> TFormLinkageApp::UnlinkedOrigin()
{
    // The stage centre is asked of the controller only while it is needed.
    if (StageLink.HasFit())
        return std::nullopt;
    // Only X and Y are given: the map's origin offset plus the stage centre. Height and rotation
    // stay zero.
    return stagetarget::Place { DefectMap->OrgOffsetX() + GetStageCenterX(),
        DefectMap->OrgOffsetY() + GetStageCenterY(), 0.0, 0.0 };
}

void TFormLinkageApp::RefuseWaferPoint()
{
    const QString text = QStringLiteral("Cannot convert wafer coordinates to KYR stage coordinates.");
    qCWarning(lcLinkageAlign) << text;
    MessageDlgPos(text, TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
}

// Each axis has a mode: 0 takes the value as an absolute position, 1 adds it to the present one,
// and any other mode holds the axis where it is. With an axis at 5000, a value of 200 goes to 200
// in mode 0 and to 5200 in mode 1.
void TFormLinkageApp::MoveStageAxes(
    int modeX, double x, int modeY, double y, int modeZ, double z, int modeT, double t, int modeR, double r)
{
    if (!KyrCom)
        return;
    // The order X, Y, Z, tilt, rotation must match the controller's axis numbers 0 to 4, because
    // the loop index is used for both.
    const int modes[] = { modeX, modeY, modeZ, modeT, modeR };
    double values[] = { x, y, z, t, r };
    for (int axis = 0; axis < 5; ++axis) {
        if (modes[axis] == 0)
            continue;
        const double now = KyrCom->GetStageAxisPosition(axis);
        values[axis] = modes[axis] == 1 ? now + values[axis] : now;
    }
    // All five axes in one absolute command.
    KyrCom->MoveStageAxes(values[0], values[1], values[2], values[3], values[4], 0, 0, 0, 0, 0);
}
