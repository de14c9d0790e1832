#pragma once
// Coarse alignments on the simulated instrument: a 200 mm flat wafer whose
// five points an operator has taught, a fast stage, and either leaf steps that
// take the stage position as the edge in the image centre (no scan) or the
// wafer laid on the simulated holder for the image steps to find.

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>

#include <QDir>
#include <QImage>
#include <QPointF>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include "autoproc/sequence/tests/RelayFixtures.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/map/DefectMap.h"
#include "linkage/tests/LinkageStageFixture.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/instrument/MagnificationSteps.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/testing/TestEnv.h"
#include "foundation/config/HomePath.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "shell/main/KyrMainForm.h"

namespace taughtwafer
{
// Flat at the bottom, centred at (0.8, -0.5) mm and turned by 0.3 degrees.
struct TaughtWafer {
    double cx = 0.8;
    double cy = -0.5;
    double turn = 0.3 * std::numbers::pi / 180.0;
    [[nodiscard]] std::pair<double, double> at(double x, double y) const
    {
        return { cx + std::cos(turn) * x - std::sin(turn) * y, cy + std::sin(turn) * x + std::cos(turn) * y };
    }
    // Points 0-2 on the edge, 3 and 4 on the flat (mm).
    [[nodiscard]] std::pair<double, double> point(int k) const
    {
        const double edges[3] = { 180.0, 90.0, 0.0 };
        if (k < 3)
            return at(100.0 * std::cos(edges[k] * std::numbers::pi / 180.0),
                100.0 * std::sin(edges[k] * std::numbers::pi / 180.0));
        return at(k == 3 ? -20.0 : 20.0, -95.77);
    }
};

// The rotation centre at (0, 0), every axis fast and free within 360 mm, and
// the stage turned to 90 degrees: the holder's direction (right, 0 degrees)
// less a bottom flat's (270).
inline void PrepareStage()
{
    QDir().mkpath(MapWindowsPath(QStringLiteral("C:\\KYR\\Data")));
    KyrCom->SetRotCenterX(0.0);
    KyrCom->SetRotCenterY(0.0);
    SimInstrument& sim = SimInstrument::instance();
    for (int axis = 0; axis < 5; ++axis) {
        sim.setAxisLimits(axis, -360000.0, 360000.0);
        sim.setAxisSpeed(axis, 50000.0);
    }
    sim.setAxisPosition(4, 90000.0);
}

// The wafer of the imaged runs: 200 mm, its flat or notch on the right,
// taught centred on the rotation centre, and lying on the simulated holder
// 0.8 mm right, 0.5 mm lower and turned by 0.3 degrees. The stage stands at
// the centre, R at 0 (a mark on the right wants 0 degrees), its height and
// tilt left as they are; the coarse table holds the five taught points
// (three on the circle, two on the flat or beside the notch) and nothing
// measured.
inline constexpr double kLaidShiftXmm = 0.8;
inline constexpr double kLaidShiftYmm = -0.5;
inline constexpr double kLaidTurnDeg = 0.3;
inline void LayWaferMarkedRight(Table& coarse, specimen::OrientMark mark = specimen::OrientMark::Flat)
{
    PrepareStage();
    SimInstrument& sim = SimInstrument::instance();
    for (int axis : { 0, 1, 4 })
        sim.setAxisPosition(axis, 0.0);
    specimen::WaferOutline wafer;
    wafer.mark = mark;
    wafer.markDirectionDeg = 0.0;
    const double flat = wafer.FlatDistanceUm() / 1000.0;
    wafer.centreUm = cv::Point2d(kLaidShiftXmm * 1000.0, kLaidShiftYmm * 1000.0);
    wafer.turnDeg = kLaidTurnDeg;
    sim.specimen()->SetWaferOutline(wafer);
    const bool notch = mark == specimen::OrientMark::Notch;
    const std::pair<double, double> taught[] = { { 0.0, 100.0 }, { -100.0, 0.0 }, { 0.0, -100.0 },
        notch ? std::pair { 99.5, -1.0 } : std::pair { flat, -15.0 },
        notch ? std::pair { 99.5, 1.0 } : std::pair { flat, 15.0 } };
    coarse.EmptyTable();
    for (const auto& [x, y] : taught)
        coarse.AppendRecord({ true, false, x, y, QVariant(), QVariant() });
}

// The coarse table's five points measured exactly where the laid wafer's
// outline crosses them (stage mm = specimen um / 1000 at R 0): the three on
// the circle in their taught directions, the two on the flat 15 mm either
// side of its middle. False without a laid wafer or its five points.
inline bool MeasureLaidWaferExactly(Table& coarse)
{
    const std::optional<specimen::WaferOutline> wafer = SimInstrument::instance().specimen()->GetWaferOutline();
    if (!wafer.has_value())
        return false;
    const double turn = wafer->turnDeg * std::numbers::pi / 180.0;
    const auto turned = [&](double x, double y) {
        return cv::Point2d(wafer->centreUm.x + std::cos(turn) * x - std::sin(turn) * y,
            wafer->centreUm.y + std::sin(turn) * x + std::cos(turn) * y);
    };
    const cv::Point2d edges[] = { wafer->EdgeAlong(wafer->centreUm, 90.0 + wafer->turnDeg),
        wafer->EdgeAlong(wafer->centreUm, 180.0 + wafer->turnDeg),
        wafer->EdgeAlong(wafer->centreUm, 270.0 + wafer->turnDeg),
        wafer->EdgeAlong(turned(0.0, -15000.0), wafer->turnDeg), wafer->EdgeAlong(turned(0.0, 15000.0), wafer->turnDeg) };
    if (coarse.RecordCount() != 5)
        return false;
    for (int n = 1; n <= 5; ++n) {
        coarse.SetRecNo(n);
        coarse.Edit();
        coarse.FieldByName(QStringLiteral("AlignFlag")).SetAsBoolean(true);
        coarse.FieldByName(QStringLiteral("LinkAddrX")).SetAsFloat(edges[n - 1].x / 1000.0);
        coarse.FieldByName(QStringLiteral("LinkAddrY")).SetAsFloat(edges[n - 1].y / 1000.0);
        coarse.Post();
    }
    return true;
}

// As in the running program: the scan boards' events reach the main window
// (a scan's end releases the screen's eye button), an ion condition is
// applied (it carries a single frame's mark to the scan start), the
// magnification table is the controller firmware's, and the installation has
// the monitoring SEM board that scans the electron pictures (the end of its
// scans reaches the main window too).
inline void UseProgramScanEvents(TFormLinkageApp* app)
{
    SimConfig config = SimInstrument::instance().config();
    config.controllerVersion = QStringLiteral("Ver1.00.09");
    SimInstrument::instance().setConfig(config);
    Form_KyrMain->ModelTableB = SimInstrument::instance().magTable() == magsteps::MagTable::B;
    ScreenManager->GetFibScanCtrl()->CurrentIndex = 0;
    if (!KyrOption)
        KyrOption = new TOption(ScreensHomePath());
    KyrOption->SetOption(QStringLiteral("Monitoring SEM"), true);
    FormLinkageApp = app;
    Form_KyrMain->SetupScanBoards();
    Form_KyrMain->StartupFinished = true;
}

// The linkage window created on the wafer: 200 mm, flat at the bottom.
inline void CreateWindow()
{
    FormLinkageApp = new TFormLinkageApp();
    FormLinkageApp->FormCreate(nullptr);
    TDefectMap& map = *FormLinkageApp->DefectMap;
    map.SetWaferSize(200.0);
    map.SetOrientType(TOrientType::otFlat);
    map.SetOrientDirec(TOrientDirec::odBottom);
}

// The coarse table "CoarseAlignData200Flat.db" with the first points taught.
inline void Teach(const TaughtWafer& w, int points)
{
    Table t(QDir(KyrDataBaseFolder()).filePath(QStringLiteral("CoarseAlignData200Flat.db")));
    TAlignSequence::DefineCoarseTable(t);
    t.CreateTable();
    t.Open();
    for (int k = 0; k < points; ++k) {
        const auto [x, y] = w.point(k);
        t.AppendRecord({ true, false, x, y, QVariant(), QVariant() });
    }
    t.Close();
}

// The edge in the image centre: the stage position becomes the measured point k (from 1).
inline int RecordEdge(int k)
{
    Table& t = *FormLinkageApp->TableCoarseAlignData;
    t.SetRecNo(k);
    t.Edit();
    t.FieldByName(QStringLiteral("AlignFlag")).SetAsBoolean(true);
    t.FieldByName(QStringLiteral("LinkAddrX")).SetAsFloat(KyrCom->GetStageAxisPosition(0) / 1000.0);
    t.FieldByName(QStringLiteral("LinkAddrY")).SetAsFloat(KyrCom->GetStageAxisPosition(1) / 1000.0);
    t.Post();
    return 1;
}

// The scan, focus and closing steps, which a run without a scan takes as done.
inline bool IsImageOrClosingStep(const QString& name)
{
    static const QStringList done { QStringLiteral("StepStopScan"), QStringLiteral("StepSaveScanSpeed"),
        QStringLiteral("StepStartScan"), QStringLiteral("StepAdjustContrast"), QStringLiteral("StepRestoreScanSpeed"),
        QStringLiteral("StepSingleScan"), QStringLiteral("StepAdjustFocus"), QStringLiteral("StepComplete"),
        QStringLiteral("StepFinish") };
    return done.contains(name);
}

// Scans and texts done at once; an edge step is edgeStep(k).
inline void StubLeafSteps(TAlignSequence& seq, std::function<int(int)> edgeStep)
{
    seq.WrapStep = [edgeStep = std::move(edgeStep)](const QString& name, TSequencer::TStep step) -> TSequencer::TStep {
        if (IsImageOrClosingStep(name))
            return [] { return 1; };
        if (name.startsWith(QLatin1String("StepGetWaferEdge")))
            return [edgeStep, k = name.right(1).toInt()] { return edgeStep(k); };
        return step;
    };
}
// A wafer with four die references in the wafer information (200 mm, 10 mm
// dies, grey reference pictures) that really lies moved by (0.3, -0.2) mm and
// turned by 0.2 degrees. Its matcher finds the pattern of the die the stage
// was sent to (the die under the map's marker) wherever that really lies.
struct DieReferenceWafer {
    QPointF refs[4]; // wafer mm, die corners
    double turn = 0.2 * std::numbers::pi / 180.0;
    [[nodiscard]] QPointF truth(QPointF w) const
    {
        return QPointF(0.3 + std::cos(turn) * w.x() - std::sin(turn) * w.y(),
            -0.2 + std::sin(turn) * w.x() + std::cos(turn) * w.y());
    }
    // FormWaferInfo made with the record and the four markers (the caller
    // frees it); false when something could not be set.
    bool Create()
    {
        FormWaferInfo = new TFormWaferInfo();
        Table& pictures = *FormWaferInfo->TableWaferInfo;
        if (!pictures.Active())
            return false;
        pictures.Append();
        pictures.FieldByName(QStringLiteral("WaferInfoID")).SetAsInteger(0);
        pictures.FieldByName(QStringLiteral("Pattern Name")).SetAsString(QStringLiteral("w"));
        pictures.FieldByName(QStringLiteral("ImgA")).SetAsBytes(relayfixtures::GreyBmp(64, 64));
        pictures.FieldByName(QStringLiteral("ImgB")).SetAsBytes(relayfixtures::GreyBmp(64, 64));
        pictures.Post();
        TDefectMap& info = *FormWaferInfo->DefectMap;
        info.BeginUpdate();
        info.SetWaferSize(200.0);
        info.SetDiePitchX(10.0);
        info.SetDiePitchY(10.0);
        info.EndUpdate();
        const QPointF inside[] = { { -45.0, -45.0 }, { 55.0, -45.0 }, { 55.0, 55.0 }, { -45.0, 55.0 } };
        for (int k = 0; k < 4; ++k) {
            double x = 0.0;
            double y = 0.0;
            if (!info.SetAlignDiePosition(k, inside[k].x(), inside[k].y()) || !info.GetAlignDiePosition(k, x, y))
                return false;
            refs[k] = QPointF(x, y);
        }
        return true;
    }
    // The run's template and image steps done at once and its matches made by the matcher.
    void StubMatches(TAlignSequence& seq) const
    {
        const auto match = [this, &seq] {
            double mx = 0.0;
            double my = 0.0;
            if (!FormLinkageApp->DefectMap->GetDieMarkerPosition(mx, my))
                return 1;
            const QPointF t = truth(QPointF(mx, my));
            seq.MatchOffsetX = (t.x() - KyrCom->GetStageAxisPosition(0) / 1000.0) * 1000.0;
            seq.MatchOffsetY = (t.y() - KyrCom->GetStageAxisPosition(1) / 1000.0) * 1000.0;
            seq.MatchFailed = false;
            return 1;
        };
        seq.WrapStep = [match](const QString& name, TSequencer::TStep step) -> TSequencer::TStep {
            static const QStringList none { QStringLiteral("StepSetPatternTemplate"), QStringLiteral("StepRotateWafer"),
                QStringLiteral("StepGetCoarseTemplate"), QStringLiteral("StepGetFineTemplate"),
                QStringLiteral("StepRescanAfterContrast"), QStringLiteral("StepMatchFineTry2"),
                QStringLiteral("StepMatchFineTry3") };
            if (IsImageOrClosingStep(name) || none.contains(name))
                return [] { return 1; };
            if (name == QLatin1String("StepMatchCoarse") || name == QLatin1String("StepMatchFine")
                || name == QLatin1String("StepMatchFineTry1"))
                return match;
            return step;
        };
    }
};

// The linkage window created on the simulated stage, with the system
// information; gone again after each test.
class WindowOnStage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world.emplace();
        sysInfo = std::make_unique<TKyrSysInfo>();
        KyrSysInfo = sysInfo.get();
        PrepareStage();
        CreateWindow();
        testenv::dialogs().clear();
        SimInstrument::instance().clearCalls();
    }
    void TearDown() override
    {
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
        KyrSysInfo = nullptr;
        sysInfo.reset();
        world.reset();
    }
    static TFormLinkageApp& app() { return *FormLinkageApp; }
    static TAlignSequence& seq() { return *FormLinkageApp->AlignSeq; }
    std::optional<linkagestagefixture::SimLinkWorld> world;
    std::unique_ptr<TKyrSysInfo> sysInfo;
};

} // namespace taughtwafer
