// The edge points of the coarse alignment: three on the wafer's circle and
// two on its flat or notch, each found in the image of the linkage screen or
// set by hand, stored in the coarse table in stage millimetres.
#include <cmath>
#include <numbers>

#include <QColor>
#include <QLoggingCategory>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/SerialCom.h"
#include "linkage/window/LinkageForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/vcl/ComCtrls.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"

Q_LOGGING_CATEGORY(lcAlignEdge, "kyr.linkage.alignedge")

namespace
{
// From this debug mode on (software engineer) no edge is searched.
constexpr int kNoEdgeSearchDebugMode = 10;
// Arms of the cross that marks a found edge, pixels.
constexpr int kEdgeCrossArm = 60;
// The orientation mark's edge points are records 4 and 5.
constexpr int kFirstOrientPoint = 4;
} // namespace

int TAlignSequence::StepGetWaferEdge1() { return getWaferEdge(1); }
int TAlignSequence::StepGetWaferEdge2() { return getWaferEdge(2); }
int TAlignSequence::StepGetWaferEdge3() { return getWaferEdge(3); }
int TAlignSequence::StepGetWaferEdge4() { return getWaferEdge(4); }
int TAlignSequence::StepGetWaferEdge5() { return getWaferEdge(5); }

double TAlignSequence::EdgeSearchDirection(int n, double stageXmm, double stageYmm) const
{
    if (n >= kFirstOrientPoint)
        return GetOrientDirecAngle(static_cast<int>(Owner->DefectMap->OrientDirec()));
    // Outwards from the place where a loaded wafer's centre is expected.
    double a = std::atan2(stageYmm - GetStageCenterY(), stageXmm - GetStageCenterX()) * 180.0 / std::numbers::pi;
    if (a < 0.0)
        a += 360.0;
    return a;
}

int TAlignSequence::getWaferEdge(int n)
{
    Owner->SetCoarseStepText(QStringLiteral("Get Wafer Edge %1").arg(n));
    const double sx = KyrCom ? KyrCom->GetStageAxisPosition(0) : 0.0;
    const double sy = KyrCom ? KyrCom->GetStageAxisPosition(1) : 0.0;
    // A notch is never searched in the image.
    const bool manual = Owner->BtnCoarseManu->Down()
        || (n >= kFirstOrientPoint && Owner->DefectMap->OrientType() == TOrientType::otNotch);
    Table& coarse = *Owner->TableCoarseAlignData;
    if (!coarse.Active()) {
        qCWarning(lcAlignEdge) << "edge point" << n << "without an open coarse table";
        Abort();
        return 0;
    }
    // The move step makes the record; a run started without it still
    // measures into record n, never into another.
    while (coarse.RecordCount() < n) {
        coarse.Append();
        coarse.FieldByName(QStringLiteral("RegistFlag")).SetAsBoolean(false);
        coarse.FieldByName(QStringLiteral("AlignFlag")).SetAsBoolean(false);
        coarse.Post();
    }
    double x = 0.0;
    double y = 0.0;
    if (manual) {
        if (!Owner->BtnCoarsePosiSet->Down())
            return 0;
        Owner->BtnCoarsePosiSet->setDown(false);
        ProcessMessages();
        coarse.SetRecNo(n);
        coarse.Edit();
        coarse.FieldByName(QStringLiteral("StageAddrX")).SetAsFloat(sx / 1000.0);
        coarse.FieldByName(QStringLiteral("StageAddrY")).SetAsFloat(sy / 1000.0);
        coarse.FieldByName(QStringLiteral("RegistFlag")).SetAsBoolean(true);
        coarse.Post();
        x = sx / 1000.0;
        y = sy / 1000.0;
    } else {
        const double a = EdgeSearchDirection(n, sx / 1000.0, sy / 1000.0);
        TAxScanForm* control = ScreenManager ? ScreenManager->GetScanControlOfForm(Owner) : nullptr;
        int w = 0;
        int h = 0;
        if (control) {
            w = control->ImageWidth();
            h = control->ImageHeight();
        } else if (const TImageInfo* info = ScreenManager ? ScreenManager->GetImageInfoOfForm(Owner) : nullptr) {
            w = info->PixelV; // pixels across
            h = info->PixelH;
        }
        double px = 0.0;
        double py = 0.0;
        if (GetDebugMode() < kNoEdgeSearchDebugMode) {
            // Taking a point that was not found would fit the wafer to the
            // image centre: the run stops instead.
            if (!control || control->SearchWaferEdge(0, 0, w, h, a, px, py) != 1) {
                qCWarning(lcAlignEdge) << "no wafer edge found for point" << n << "in direction" << a;
                Owner->SetCoarseStepText(QStringLiteral("Wafer Edge %1 Not Found").arg(n));
                Abort();
                return 0;
            }
        }
        auto& panels = Owner->StatusCoarseLinkage->Panels();
        if (static_cast<int>(panels.size()) >= n) {
            panels[static_cast<size_t>(n - 1)].Text = Format(QStringLiteral("%5.1f, %5.1f"), { px, py });
            Owner->StatusCoarseLinkage->update();
        }
        const double dx = px - w / 2.0;
        const double dy = h / 2.0 - py;
        const double f = ScreenManager
            ? GetFovFactor(ScreenManager->GetBeamKindOfForm(Owner), ScreenManager->GetMagIndexOfForm(Owner))
            : 0.0;
        x = (f * dx + sx) / 1000.0;
        y = (f * dy + sy) / 1000.0;
        if (Owner->DispInfo)
            Owner->DispInfo->DrawCrossAt(
                static_cast<int>(Round(dx)), static_cast<int>(Round(dy)), kEdgeCrossArm, QColor(255, 255, 0));
    }
    coarse.SetRecNo(n);
    coarse.Edit();
    coarse.FieldByName(QStringLiteral("LinkAddrX")).SetAsFloat(x);
    coarse.FieldByName(QStringLiteral("LinkAddrY")).SetAsFloat(y);
    coarse.FieldByName(QStringLiteral("AlignFlag")).SetAsBoolean(true);
    coarse.Post();
    if (n == 1 && KyrSysInfo && KyrCom)
        appvalues::SetAlignAngle(KyrCom->GetStageAxisPosition(4) / 1000.0);
    return 1;
}
