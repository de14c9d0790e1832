#pragma once
// The automatic fine alignment on real pictures, as its end-to-end tests and
// its benchmark set it up: the wafer laid on the simulated holder and
// coarsely aligned exactly, wafer information with four die references whose
// two reference pictures are grabbed from the program's own frames at the
// first, then the wafer moved and turned; and, for a run within the automatic
// sequence, the alignment Z map read through the window on a tilted surface.
// Callers have the program's screens (the linkage window on screen 1 with its
// scan control) and the maintenance window.

#include <cmath>
#include <memory>
#include <numbers>

#include <QImage>
#include <QPointF>
#include <QString>

#include <opencv2/core.hpp>

#include "autoproc/sequence/tests/RelayFixtures.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/align/tests/TaughtWafer.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/db/Table.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "stage/StageZMapDlg.h"

namespace grabbeddiereferences
{
// The maintenance window with its relay ACB target (percent of full scale)
// and admission score; false when either is refused.
inline bool MakeMaintenanceWithRelayAcb(double targetPercent, double level)
{
    MainteForm = new TMainteForm();
    MainteForm->AutoProcPara = std::make_unique<TAutoProcPara>();
    return MainteForm->AutoProcPara->SetAcbTargetSIM(targetPercent)
        && MainteForm->AutoProcPara->SetAcbEvaluationScore(level);
}

// The wafer of the run and where it lies.
struct GrabbedWafer {
    static constexpr double kTurnDeg = 0.05;
    QPointF refs[4]; // wafer mm, die corners
    QPointF taught[4]; // stage mm, by the coarse link
    double pixelB = 0.0; // um
    cv::Point2d before, after; // the wafer's centre, um

    // The wafer laid and coarsely aligned exactly; the wafer information
    // (FormWaferInfo, which the caller frees) with four die references and
    // both reference pictures grabbed from the program's frames at the first;
    // then the wafer moved and turned by kTurnDeg. seq, a sequence of the
    // window's, takes the frames; the window's own sequence is made afresh (it
    // refits the link for the slant label) and the run may start. Empty when
    // done, else what could not be set.
    // A caller that wires the window's scan events itself passes
    // programScanEvents false.
    QString Lay(TFormLinkageApp& app, TAlignSequence& seq, bool programScanEvents = true)
    {
        if (programScanEvents)
            taughtwafer::UseProgramScanEvents(&app);
        app.DefectMap->SetOrientDirec(TOrientDirec::odRight);
        Table& coarse = *app.TableCoarseAlignData;
        taughtwafer::LayWaferMarkedRight(coarse);
        if (!taughtwafer::MeasureLaidWaferExactly(coarse))
            return QStringLiteral("the coarse points");
        ScreenManager->SetScanSpeedOfForm(&app, 2);
        if (seq.StepFinishCoarseAlign() != 1)
            return QStringLiteral("the coarse link");
        // The pattern magnifications: a field narrower than a die at A (the
        // pattern, repeated on every die, is found once) and about 0.05 um pixels at B.
        const auto magOf = [](double pixelUm) {
            int mag = 0;
            while (mag < 40 && GetFovFactor(beamkind::Fib, mag) > pixelUm)
                ++mag;
            return mag;
        };
        const int magA = magOf(0.2);
        const int magB = magOf(0.05);
        pixelB = GetFovFactor(beamkind::Fib, magB);
        // The wafer information: dies of four by four of the simulated sample's
        // (the map draws no die below 1 mm) and four die references about 20 mm
        // from the centre.
        FormWaferInfo = new TFormWaferInfo();
        // Maps large enough to draw each die over several pixels, for the die markers.
        for (TDefectMap* map : { FormWaferInfo->DefectMap, app.DefectMap }) {
            map->resize(2001, 2001);
            map->BeginUpdate();
            map->SetWaferSize(200.0);
            map->SetDiePitchX(4.0 * specimen::kDiePitch / 1000.0);
            map->SetDiePitchY(4.0 * specimen::kDiePitch / 1000.0);
            map->EndUpdate();
        }
        const QPointF inside[] = { { -20.5, -20.5 }, { 20.5, -20.5 }, { 20.5, 20.5 }, { -20.5, 20.5 } };
        for (int k = 0; k < 4; ++k) {
            double x = 0.0;
            double y = 0.0;
            if (!FormWaferInfo->DefectMap->SetAlignDiePosition(k, inside[k].x(), inside[k].y())
                || !FormWaferInfo->DefectMap->GetAlignDiePosition(k, x, y))
                return QStringLiteral("die reference %1").arg(k + 1);
            refs[k] = QPointF(x, y);
        }
        // Where the coarse link puts each die reference on the stage (mm).
        for (int k = 0; k < 4; ++k) {
            double sx = 0.0;
            double sy = 0.0;
            if (!app.StageLink.WaferToStage(refs[k].x(), refs[k].y(), sx, sy))
                return QStringLiteral("the coarse link of die reference %1").arg(k + 1);
            taught[k] = QPointF(sx, sy);
        }
        // Both reference pictures grabbed from the program's own frames at die reference 1.
        SimInstrument::instance().setAxisPosition(0, taught[0].x() * 1000.0);
        SimInstrument::instance().setAxisPosition(1, taught[0].y() * 1000.0);
        TAxScanForm* control = ScreenManager->GetScanControlOfForm(&app);
        if (!control)
            return QStringLiteral("the screen's scan control");
        // The picture's middle, 121 pixels square, and the field's width (um).
        double field = 0.0;
        const auto grab = [&](int mag) {
            ScreenManager->SetMagIndexOfKind(beamkind::Fib, mag);
            ScreenManager->SetMagIndexOfForm(&app, mag);
            if (seq.StepSingleScan() != 1
                || GetFovFactor(ScreenManager->GetBeamKindOfForm(&app), ScreenManager->GetMagIndexOfForm(&app))
                    != GetFovFactor(beamkind::Fib, mag))
                return QImage();
            const QImage frame = control->Image();
            field = GetFovFactor(beamkind::Fib, mag) * frame.width();
            return frame.copy(frame.width() / 2 - 60, frame.height() / 2 - 60, 121, 121);
        };
        const QImage patternA = grab(magA);
        if (patternA.isNull() || field >= specimen::kDiePitch)
            return QStringLiteral("pattern A within a die");
        const QImage patternB = grab(magB);
        if (patternB.isNull())
            return QStringLiteral("pattern B");
        Table& info = *FormWaferInfo->TableWaferInfo;
        if (!info.Active())
            return QStringLiteral("the wafer information table");
        info.Append();
        info.FieldByName(QStringLiteral("WaferInfoID")).SetAsInteger(0);
        info.FieldByName(QStringLiteral("Pattern Name")).SetAsString(QStringLiteral("w"));
        info.FieldByName(QStringLiteral("ImgA")).SetAsBytes(relayfixtures::BmpBytes(patternA));
        info.FieldByName(QStringLiteral("ImgB")).SetAsBytes(relayfixtures::BmpBytes(patternB));
        info.FieldByName(QStringLiteral("MagA")).SetAsInteger(magA);
        info.FieldByName(QStringLiteral("MagB")).SetAsInteger(magB);
        info.Post();
        // The wafer then moves by (20, -15) um and turns by kTurnDeg about its centre.
        specimen::WaferOutline wafer = *SimInstrument::instance().specimen()->GetWaferOutline();
        before = wafer.centreUm;
        wafer.centreUm += cv::Point2d(20.0, -15.0);
        wafer.turnDeg += kTurnDeg;
        SimInstrument::instance().specimen()->SetWaferOutline(wafer);
        after = wafer.centreUm;
        app.AlignSeq = std::make_unique<TAlignSequence>(&app);
        return {};
    }

    // Where the stage point (mm) taught before the move lies after it.
    [[nodiscard]] QPointF truth(QPointF s) const
    {
        const double t = kTurnDeg * std::numbers::pi / 180.0;
        const double dx = s.x() * 1000.0 - before.x;
        const double dy = s.y() * 1000.0 - before.y;
        return QPointF((after.x + std::cos(t) * dx - std::sin(t) * dy) / 1000.0,
            (after.y + std::sin(t) * dx + std::cos(t) * dy) / 1000.0);
    }
};

// A fine run within the automatic sequence: the window's alignment Z map
// reading the stage through the window, the automatic sequence running with
// relay heights allowed up to 100 um, the wafer's surface rising along x and
// falling along y, and the stage at a working height within the map's range.
// Gone again with the sample flat.
class RelayRun
{
public:
    explicit RelayRun(TFormLinkageApp& app)
    {
        app.AlignZmap = new TFormZmap(&app, QStringLiteral("\\AlignZmapTable.ini"));
        app.AlignZmap->OnGetPosition = [w = &app](int32_t& x, int32_t& y, int32_t& z, int32_t& t, int32_t& r) {
            w->ZmapGetStagePosition(x, y, z, t, r);
        };
        FormAutoProc = new TFormAutoProc();
        FormAutoProc->KyrBtnStart->setDown(true);
        ok = FormAutoProc->AutoProcPara->SetAdjustHeightLengthMax(100.0);
        SimInstrument::instance().specimen()->SetSurfacePlane({ 3.0, 0.0001, -0.00015 });
        SimInstrument::instance().setAxisPosition(2, 3000.0);
        z0 = KyrCom->GetStageAxisPosition(2);
    }
    ~RelayRun()
    {
        delete FormAutoProc;
        FormAutoProc = nullptr;
        SimInstrument::instance().specimen()->SetSurfacePlane({});
    }
    RelayRun(const RelayRun&) = delete;
    RelayRun& operator=(const RelayRun&) = delete;

    bool ok = false; // the height limit was taken
    double z0 = 0.0; // the stage's working height, um
};

} // namespace grabbeddiereferences
