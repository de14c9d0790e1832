// A wafer-map recipe from its alignment to its last point on the simulated
// instrument and clock, with the program's own windows: a wafer laid off the
// stage centre and turned, its surface not level, found again by the fine
// alignment, each point's height measured at its relay point, matched,
// milled and recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointF>
#include <QRegularExpression>
#include <QRect>
#include <QString>
#include <QStringList>

#include "autoproc/dialogs/MeasureRecipeFile.h"
#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/sequence/tests/RecipeRunFixture.h"
#include "autoproc/sequence/tests/RelayFixtures.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/blocks/KyrBlockData.h"
#include "foundation/blocks/KyrSharedData.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/align/tests/GrabbedDieReferences.h"
#include "linkage/align/tests/TaughtWafer.h"
#include "linkage/map/DefectMap.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "maintenance/mainte/MainteApp.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "measure/MeasureMainForm.h"
#include "measure/MeasureRecipeDlg.h"
#include "measure/engine/ProfileSegment.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Paths.h"
#include "platform/db/Table.h"
#include "platform/db/TextTable.h"
#include "platform/instrument/MagnificationSteps.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "shell/main/KyrMainForm.h"

namespace autoprocwafermapruntest
{
using autoprocreciperuntest::RecipeRun;

// The wafer's surface against the beams' crossing: 3 um high at the stage
// origin, rising along x and falling along y.
const specimen::SurfacePlane kSurface { 3.0, 0.0001, -0.00015 };
// The working height the recipe gives (um).
constexpr double kWorkingZ = 3000.0;
// The drift mark's milling time (s): a pit some 2 um deep, dark in the ion picture.
constexpr double kMarkSeconds = 100.0;
// The sample's drift under the beam from each point's reference to the end
// of its processing (um/s).
constexpr double kDriftX = 0.02;
constexpr double kDriftY = -0.015;

class WaferMapRun : public RecipeRun
{
protected:
    void SetUp() override
    {
        RecipeRun::SetUp();
        // The installation tilts the stage about X, as the simulated columns
        // stand: a height shows as a vertical shift of the electron picture.
        ASSERT_EQ(KyrCom->MonitData().WriteExtended(1, static_cast<int32_t>(TStageMemory::TiltDirec), 1.0),
            TBlockAccess::Done);
        // The magnification table of the controller firmware, as the program reads it at start.
        SimConfig config = SimInstrument::instance().config();
        config.controllerVersion = QStringLiteral("Ver1.00.09");
        SimInstrument::instance().setConfig(config);
        Form_KyrMain->ModelTableB = SimInstrument::instance().magTable() == magsteps::MagTable::B;
        // A dual-beam installation: the electron pictures come from their own board.
        if (!KyrOption)
            KyrOption = new TOption(home);
        KyrOption->SetOption(QStringLiteral("Monitoring SEM"), true);
        FormLinkageApp = new TFormLinkageApp();
        TFormLinkageApp& app = *FormLinkageApp;
        app.DefectMap->SetWaferSize(200.0);
        app.DefectMap->SetOrientType(TOrientType::otFlat);
        // Every relay ACB evaluation passes, aiming at 100 grey levels; the
        // relay pictures are about as wide as the reference pattern's.
        TAutoProcPara& para = *w().AutoProcPara;
        ASSERT_TRUE(para.SetAcbTargetSIM(39.22));
        ASSERT_TRUE(para.SetAcbEvaluationScore(0.0));
        ASSERT_TRUE(para.SetRelayPointFov(QStringLiteral("40")));
        ASSERT_TRUE(para.SetAdjustHeightLengthMax(100.0));
        ASSERT_TRUE(para.SetMatchingRecovery(false));
        // The windows' scan controls as the program hosts them: the linkage
        // window's own, whose board events reach the main window, and the
        // process view's, the fixture's control.
        Form_KyrMain->HostScanControl(app.AxGen_org, app.AxGen);
        ASSERT_NE(app.AxGen, nullptr);
        app.AxGen->DAC16bit = true;
        app.AxGen->OnScanStartStop = [](int board, int trigger, int type, int display) {
            Form_KyrMain->ScanBoardStartStop(FormLinkageApp->AxGen, board, trigger, type, display);
        };
        app.AxGen->OnSetExternal = [](int board, int infoType, double value) {
            Form_KyrMain->ScanBoardSetExternal(FormLinkageApp->AxGen, board, infoType, value);
        };
        app.AxGen->OnGetExternalReq = [](int board, int infoType1, int infoType2) {
            Form_KyrMain->ScanBoardGetExternalReq(FormLinkageApp->AxGen, board, infoType1, infoType2);
        };
        screens_->scan->setParent(FactoryForm);
        // The wafer laid and its information made on the linkage window, as
        // the operator does it on screen 1.
        Form_KyrMain->SPB_LinkageClick(Form_KyrMain->SPB_Linkage);
        {
            TAlignSequence laying(&app);
            ASSERT_EQ(laying.StepOpenCoarseTable(), 1);
            const QString failed = wafer.Lay(app, laying, false);
            ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
            testenv::dialogs().clear();
        }
        // Kept as the wafer information with the die grid and the die references.
        for (TEdit* e : { app.EditRefOffsetX, app.EditRefOffsetY })
            e->setText(QStringLiteral("0"));
        FormWaferInfo->SaveWaferInfo();
        ASSERT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
        Form_KyrMain->SPB_FactoryClick(Form_KyrMain->SPB_Factory);
        ASSERT_EQ(ScreenManager->GetScanControl(1), screens_->scan.get());
        SimInstrument::instance().specimen()->SetSurfacePlane(kSurface);
        SimInstrument::instance().setAxisPosition(2, kWorkingZ);
    }
    void TearDown() override
    {
        // (The simulated instrument and the shared blocks are made afresh for
        // the next test.) Screen 1 goes back to the fixture's control before the linkage window's goes.
        if (FormLinkageApp && ScreenManager->Screen1->ScanCtrl == FormLinkageApp->AxGen) {
            ScreenManager->Screen1->ScanCtrl = screens_->scan.get();
            Form_KyrMain->AppScanControl = screens_->scan.get();
        }
        screens_->scan->setParent(nullptr);
        delete FormWaferInfo;
        FormWaferInfo = nullptr;
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
        RecipeRun::TearDown();
    }

    // Where the coarse link, before the wafer moved, put a wafer point (mm),
    // and where that point now lies on the stage (mm).
    [[nodiscard]] QPointF truthOf(double wx, double wy)
    {
        double sx = 0.0;
        double sy = 0.0;
        EXPECT_TRUE(coarseLink.WaferToStage(wx, wy, sx, sy));
        return wafer.truth(QPointF(sx, sy));
    }

    // Twenty dies of the linkage window's map, four apart, chosen (four in
    // the sanitizer build, at most `most`); the processing position
    // registered at the corner of the first, where the die references lie
    // too, with the etch program or the one `saveProgram` makes.
    void chooseDiesAndRegister(int most = 20, const std::function<QString()>& saveProgram = saveEtchProgram)
    {
        TDefectMap& map = *FormLinkageApp->DefectMap;
        const int cx = map.GetCountX() / 2;
        const int cy = map.GetCountY() / 2;
        const int rows = autoprocreciperuntest::kSanitized ? 1 : 4;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 5; ++c) {
                if ((autoprocreciperuntest::kSanitized && c == 4) || static_cast<int>(dies.size()) >= most)
                    continue;
                const int d = (cy - 6 + 4 * r) * map.GetCountX() + cx - 8 + 4 * c;
                map.SetDieSelect(d, true);
                dies.push_back(d);
            }
        coarseLink = FormLinkageApp->StageLink;
        const QPointF first = truthOf(map.GetDieLeft(dies[0]), map.GetDieBottom(dies[0]));
        SimInstrument::instance().setAxisPosition(0, first.x() * 1000.0);
        SimInstrument::instance().setAxisPosition(1, first.y() * 1000.0);
        // A field of 0.2 um pixels, narrower than a die of the simulated
        // sample: the pattern shows once in it.
        int mag = 0;
        while (mag < 40 && GetFovFactor(beamkind::Fib, mag) > 0.2)
            ++mag;
        ScreenManager->SetMagIndexOfKind(beamkind::Fib, mag);
        pitch = GetFovFactor(beamkind::Fib, mag);
        FactoryForm->ProcArea->SetImageScale(pitch);
        program = saveProgram();
        addProcRecord(first.x(), first.y(), workingZ / 1000.0, program);
    }

    // A wafer-map recipe of the chosen dies, listed for execution: aligned at
    // the flat angle with the wafer information, each point's height taken at
    // its relay point, coarse and fine matching with ACB, a review image.
    int32_t makeRecipe(const QString& name)
    {
        EXPECT_TRUE(w().AppendNewRecipe());
        const int32_t id = recipes().FieldByName(QStringLiteral("RecipeID")).AsInteger();
        recipes().Edit();
        const auto set = [](const char* field, const QVariant& value) {
            recipes().FieldByName(QLatin1String(field)).SetValue(value);
        };
        set("Name", name);
        set("RecipeType", 2);
        set("RecipeTypeStr", QStringLiteral("Wafer Map"));
        set("WaferInfoID", 0);
        set("WaferInfoDate", FormWaferInfo->TableWaferInfo->FieldByName(QStringLiteral("DateTime")).Value());
        set("AutoAlignEnabled", true);
        set("AlignTiltAngleCase", QStringLiteral("Flat Angle"));
        set("AlignScanSpeed", 2);
        set("RelayMovingEnabled", true);
        set("RelayPoint", QStringLiteral("Sub Die"));
        set("RefPosiZ", workingZ / 1000.0);
        for (const char* flag : { "CoarseMatchEnabled", "FineMatchEnabled", "CoarseAcbEnabled", "FineAcbEnabled",
                 "CaptImgEnabled" })
            set(flag, true);
        // Super fine stays off: see the step repeat run.
        set("SuperFineMatchEnabled", false);
        recipes().Post();
        plan().ProcSelected = { true };
        EXPECT_TRUE(w().BuildRecipePoints(2));
        w().LocateRecipe(id);
        w().AddRecipeToLists(id, name);
        return id;
    }

    void start()
    {
        w().KyrBtnStart->setDown(true);
        w().KyrBtnStartClick(w().KyrBtnStart);
    }

    // The log's banner lines in order.
    static QStringList banners()
    {
        QStringList out;
        for (const QStringList& l : w().TableAutoProcLog->ReadRecords())
            if (l[4].startsWith(QLatin1String("******")))
                out << l[4].simplified();
        return out;
    }

    // The banners of a run that aligns the wafer, then processes `count` points.
    static QStringList alignThenProcessBanners(int count)
    {
        QStringList want { QStringLiteral("****** Start Align Sequence ******"),
            QStringLiteral("****** End Align Sequence ******") };
        for (int i = 0; i < count; ++i)
            want << QStringLiteral("****** Start Proc Sequence ******") << QStringLiteral("****** End Proc Sequence ******");
        return want;
    }

    // The depth milled around a stage point (mm): the deepest cut within
    // `radius` um and the centre of the cut depth, in um from the point.
    struct Cut {
        double deepest = 0.0;
        QPointF centre;
    };
    [[nodiscard]] static Cut cutAround(QPointF at, double radius, double step)
    {
        const specimen::SpecimenModel& model = *SimInstrument::instance().specimen();
        specimen::SpecimenModel fresh;
        fresh.SetWaferOutline(model.GetWaferOutline());
        Cut cut;
        double sw = 0.0;
        double sx = 0.0;
        double sy = 0.0;
        // The points of the square, step apart from its corners, as the
        // centres of one grid drawn for each sample: pixel (i, j) lies at
        // (-radius + i step, radius - j step) from the centre.
        const int n = static_cast<int>(std::floor(2.0 * radius / step + 1e-9)) + 1;
        const cv::Point2d corner(at.x() * 1000.0 - radius - step / 2.0, at.y() * 1000.0 + radius + step / 2.0);
        const cv::Mat before = fresh.HeightsAt(corner, { n, n }, step);
        const cv::Mat after = model.HeightsAt(corner, { n, n }, step);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const double dx = -radius + i * step;
                const double dy = radius - j * step;
                const double depth = static_cast<double>(before.at<float>(j, i)) - after.at<float>(j, i);
                if (depth <= 0.01)
                    continue;
                cut.deepest = std::max(cut.deepest, depth);
                sw += depth;
                sx += depth * dx;
                sy += depth * dy;
            }
        if (sw > 0.0)
            cut.centre = QPointF(sx / sw, sy / sw);
        return cut;
    }

    // The etch program with a spot mark milled first on plain ground below
    // and right of the cross, whose reference the drift window makes after
    // it; the etch square, milled for some 40 s, corrects its drift every
    // 5 s against it.
    static QString saveDriftMarkedProgram()
    {
        TKYRProcData& mark = addEtchArea(QRect(547, 547, 6, 6), kMarkSeconds);
        mark.Param.UseDriftReference = true;
        mark.Param.ReferenceMode = 0;
        TKYRProcData& etch = addEtchArea(QRect(380, 380, 20, 20), 40.0);
        etch.Param.DriftOnOff = true;
        etch.Param.DriftInt = 5;
        return saveProgram(QStringLiteral("DriftEtch.prg"));
    }

    // The drift window's runs: when each reference was made and when the
    // mark was last found after it (clock ms), and the runs that failed. The
    // sample starts drifting when a reference is made.
    struct DriftRuns {
        std::vector<int64_t> referenceAt;
        std::vector<int64_t> lastFoundAt;
        int referenceFailures = 0;
        int measureFailures = 0;
    };
    static void watchDrift(DriftRuns& runs)
    {
        TTimer* t = FormDriftCorrect->Timer_DriftCorrect;
        t->OnTimer = [t, &runs, reference = false]() mutable {
            const auto before = static_cast<int>(GetTag(t));
            if (before == 10)
                reference = true;
            if (before == 17)
                reference = false;
            FormDriftCorrect->Timer_DriftCorrectTimer();
            const auto after = static_cast<int>(GetTag(t));
            if (after == before || (after != 16 && after != -1))
                return;
            const int64_t now = GetTickCount();
            if (reference && FormDriftCorrect->FRefExists) {
                SimInstrument::instance().setStageDrift(kDriftX, kDriftY);
                runs.referenceAt.push_back(now);
                runs.lastFoundAt.push_back(-1);
            } else if (reference) {
                ++runs.referenceFailures;
            } else if (FormDriftCorrect->FLastOk && !runs.lastFoundAt.empty()) {
                runs.lastFoundAt.back() = now;
            } else {
                ++runs.measureFailures;
            }
        };
    }

    grabbeddiereferences::GrabbedWafer wafer;
    TStageLinkNew coarseLink;
    std::vector<int> dies;
    QString program;
    double pitch = 0.0; // um per pixel of the etch program
    double workingZ = kWorkingZ; // um
};

// The wafer-map run with its measurement pass: the measure view as the
// program makes it, its display control hosted by the main window and wired
// to the boards as the linkage window's is, and a measurement recipe that
// finds the die's cross and measures the width of its vertical bar.
class MeasuredWaferMapRun : public WaferMapRun
{
protected:
    void SetUp() override
    {
        WaferMapRun::SetUp();
        if (HasFatalFailure())
            return;
        CreateForm(MeasureForm);
        TAxScanForm* ctrl = MeasureForm->AxGen_Measure;
        ASSERT_NE(ctrl, nullptr);
        ctrl->DAC16bit = true;
        ctrl->OnScanStartStop = [](int board, int trigger, int type, int display) {
            Form_KyrMain->ScanBoardStartStop(MeasureForm->AxGen_Measure, board, trigger, type, display);
        };
        ctrl->OnSetExternal = [](int board, int infoType, double value) {
            Form_KyrMain->ScanBoardSetExternal(MeasureForm->AxGen_Measure, board, infoType, value);
        };
        ctrl->OnGetExternalReq = [](int board, int infoType1, int infoType2) {
            Form_KyrMain->ScanBoardGetExternalReq(MeasureForm->AxGen_Measure, board, infoType1, infoType2);
        };
    }
    void TearDown() override
    {
        if (MeasureForm && ScreenManager->Screen1->ScanCtrl == MeasureForm->AxGen_Measure) {
            ScreenManager->Screen1->ScanCtrl = screens_->scan.get();
            Form_KyrMain->AppScanControl = screens_->scan.get();
        }
        delete KYRPropertyDlg_MeasureFile;
        KYRPropertyDlg_MeasureFile = nullptr;
        delete KYRPropertyDlg_MeasureRecipe;
        KYRPropertyDlg_MeasureRecipe = nullptr;
        delete MeasureForm;
        MeasureForm = nullptr;
        WaferMapRun::TearDown();
    }

    // The strongest rise and fall of a profile (indices between `from` and
    // `to`), in order.
    static std::pair<int, int> edges(const std::vector<double>& profile, int from, int to)
    {
        int rise = from;
        int fall = from;
        for (int i = from; i < to; ++i) {
            const double d = profile[i + 2] - profile[i - 2];
            if (d > profile[rise + 2] - profile[rise - 2])
                rise = i;
            if (d < profile[fall + 2] - profile[fall - 2])
                fall = i;
        }
        return { std::min(rise, fall), std::max(rise, fall) };
    }

    // A measurement recipe folder made from the registered picture: the
    // fine frame's crop as the reference, two lines along the vertical bar
    // of the cross, one on each side, away from the horizontal bar, and one
    // line-to-line measurement between them.
    void saveMeasureRecipe(const QString& folder)
    {
        const QImage shot(QDir(testenv::root()).filePath(QStringLiteral("ProcData1OrgImg.bmp")));
        EXPECT_FALSE(shot.isNull());
        const QImage ref = shot.convertToFormat(QImage::Format_Grayscale8).copy(autoprocreciperuntest::kFineFrame);
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(ref.save(QDir(folder).filePath(QStringLiteral("MesureRefImage.bmp")), "BMP"));
        const int n = ref.width();
        const auto grey = [&ref](int x, int y) { return static_cast<double>(ref.constScanLine(y)[x]); };
        // The horizontal bar: the rows' strongest rise and fall.
        std::vector<double> rows(n, 0.0);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                rows[y] += grey(x, y) / n;
        const auto [hTop, hBottom] = edges(rows, 2, n - 2);
        // The vertical bar stands on one side of it: the side whose columns change most.
        const auto columns = [&](int y0, int y1) {
            std::vector<double> c(n, 0.0);
            for (int y = std::max(0, y0); y < std::min(n, y1); ++y)
                for (int x = 0; x < n; ++x)
                    c[x] += grey(x, y);
            return c;
        };
        const auto contrast = [&](const std::vector<double>& c) {
            const auto [a, b] = edges(c, 2, n - 2);
            return std::abs(c[a + 2] - c[a - 2]) + std::abs(c[b + 2] - c[b - 2]);
        };
        const std::vector<double> above = columns(hTop - 70, hTop - 10);
        const std::vector<double> below = columns(hBottom + 10, hBottom + 70);
        const bool up = contrast(above) > contrast(below);
        const auto [vLeft, vRight] = edges(up ? above : below, 2, n - 2);
        const int yMid = up ? hTop - 40 : hBottom + 40;
        // Lines in the view's frame: from its centre, y upwards.
        const QRect f = autoprocreciperuntest::kFineFrame;
        TMeasureArea area;
        // Both sides lie in each line's search window, whose profile runs
        // left to right: the left line looks for the rise onto the bright
        // bar, the right line for the fall off it.
        for (const auto& [x, down] : { std::pair { vLeft, 0 }, std::pair { vRight, 1 } }) {
            TMLineData* l = area.LineCtrl->Add();
            const int lx = f.x() + x - autoprocreciperuntest::kImage / 2;
            const int ly = autoprocreciperuntest::kImage / 2 - (f.y() + yMid);
            l->SetStartPoint({ lx, ly - 25 });
            l->SetEndPoint({ lx, ly + 25 });
            l->Param = TStdSegment::DefaultSettings();
            l->Param.ProjHeight = 40;
            l->SetEdgeType(static_cast<uint8_t>(down));
        }
        TMProcedureData* p = area.ProcedureCtrl->AddProcedure(mkLineToLine, { 0, 0, 1, 0, 0, 0, 0, 0 });
        p->ProcedureName = QStringLiteral("Bar");
        EXPECT_TRUE(area.LineCtrl->SaveToFile(QDir(folder).filePath(QStringLiteral("MesureLine.mli"))));
        EXPECT_TRUE(area.ProcedureCtrl->SaveToFile(QDir(folder).filePath(QStringLiteral("MesureProcedure.mpi"))));
        const QString mri = QStringLiteral("[MEASURE_RECIPE]\r\nIS_CROSS_MODE=0\r\nPITCH=%1\r\nPATTERN_POSX=%2\r\n"
                                           "PATTERN_POSY=%3\r\n")
                                .arg(pitch, 0, 'f', 6)
                                .arg(f.x() + (f.width() - 1) / 2.0)
                                .arg(f.y() + (f.height() - 1) / 2.0);
        QFile file(QDir(folder).filePath(QStringLiteral("MesureRecipe.mri")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(mri.toLatin1()) == mri.size());
    }
};
} // namespace autoprocwafermapruntest

using autoprocwafermapruntest::WaferMapRun;
using autoprocwafermapruntest::MeasuredWaferMapRun;

TEST_F(WaferMapRun, TwentyPointsOfAnOffCentreTurnedWaferAreAlignedRaisedMatchedMilledAndRecorded)
{
    ASSERT_NO_FATAL_FAILURE(chooseDiesAndRegister());
    const int32_t id = makeRecipe(QStringLiteral("Map"));
    const int count = static_cast<int>(dies.size());
    ASSERT_EQ(points().RecordCount(), count);

    start();

    ASSERT_TRUE(w().TableAutoProcLog->Exists());
    const QStringList errors = logErrors();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    const QStringList want = alignThenProcessBanners(count);
    EXPECT_EQ(banners().join(QLatin1Char('\n')).toStdString(), want.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(pointsWithStatus(1), count);
    for (const char* step : { "Pattern Matching Adjust Position for Coarse", "Pattern Matching Adjust Position for Fine",
             "Adjust ACB for Coarse", "Capturing Review Image" })
        EXPECT_EQ(logCount(step), count) << step;
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
    // The run committed the points' records through the table's log, which
    // its end copied back: the file alone, as a copy of it would be, holds
    // every point's status, and the recipe's edits commit synced again.
    {
        const QString file = points().FilePath();
        EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
        EXPECT_EQ(points().CommitMode(), TCommitMode::Synced);
        const QString copy = QDir(testenv::root()).filePath(QStringLiteral("Copied/") + QFileInfo(file).fileName());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
        ASSERT_TRUE(QFile::copy(file, copy));
        Table copied(copy);
        copied.Open();
        int finished = 0;
        for (copied.First(); !copied.Eof(); copied.Next())
            finished += copied.FieldByName(QStringLiteral("Status")).AsInteger() == 1;
        EXPECT_EQ(finished, count);
    }

    // Each point milled where its pattern now lies, its review image taken
    // and its height brought onto the beams' crossing.
    w().LocateRecipe(id);
    int n = 0;
    for (points().First(); !points().Eof(); points().Next(), ++n) {
        SCOPED_TRACE(points().FieldByName(QStringLiteral("Name")).AsString().toStdString());
        const double wx = points().FieldByName(QStringLiteral("StgX")).AsFloat();
        const double wy = points().FieldByName(QStringLiteral("StgY")).AsFloat();
        const QPointF at = truthOf(wx, wy);
        // The alignment found the wafer where it lies, within a micrometre.
        double sx = 0.0;
        double sy = 0.0;
        ASSERT_TRUE(FormLinkageApp->StageLink.WaferToStage(wx, wy, sx, sy));
        EXPECT_NEAR(sx, at.x(), 0.001);
        EXPECT_NEAR(sy, at.y(), 0.001);
        // The etch square's centre lies 10 pixels left of and above the position.
        const QPointF hole(at.x() - 10.0 * pitch / 1000.0, at.y() + 10.0 * pitch / 1000.0);
        const Cut cut = cutAround(hole, 30.0 * pitch, pitch);
        EXPECT_GT(cut.deepest, 0.02);
        EXPECT_LT(std::hypot(cut.centre.x(), cut.centre.y()), 2.0 * pitch);
        EXPECT_FALSE(points().FieldByName(QStringLiteral("RevImg")).IsNull());
        const double error = SimInstrument::instance().specimen()->SurfaceHeightAt({ at.x() * 1000.0, at.y() * 1000.0 });
        EXPECT_NEAR(points().FieldByName(QStringLiteral("RevPosiZ")).AsFloat() * 1000.0,
            autoprocwafermapruntest::kWorkingZ - error, 1.0);
    }
    EXPECT_EQ(n, count);
}

TEST_F(WaferMapRun, AWaferWhoseAlignmentFailsIsNotMilledAtAll)
{
    ASSERT_NO_FATAL_FAILURE(chooseDiesAndRegister());
    (void)makeRecipe(QStringLiteral("Map"));
    ASSERT_EQ(points().RecordCount(), static_cast<int>(dies.size()));
    // Reference pictures of nothing: the alignment finds no die reference.
    Table& info = *FormWaferInfo->TableWaferInfo;
    info.First();
    info.Edit();
    info.FieldByName(QStringLiteral("ImgA")).SetAsBytes(relayfixtures::GreyBmp(121, 121));
    info.FieldByName(QStringLiteral("ImgB")).SetAsBytes(relayfixtures::GreyBmp(121, 121));
    info.Post();
    ASSERT_TRUE(w().AutoProcPara->SetSkipError(true));

    start();

    EXPECT_EQ(logCount("Wafer Alignment Failure"), 1) << logErrors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(logCount("Start Sample Processing"), 0);
    EXPECT_EQ(pointsWithStatus(0), static_cast<int>(dies.size()));
    // Not a cut anywhere near a point: the unaligned positions lie within
    // some 25 um of them.
    for (const int d : dies) {
        const TDefectMap& map = *FormLinkageApp->DefectMap;
        EXPECT_LT(cutAround(truthOf(map.GetDieLeft(d), map.GetDieBottom(d)), 60.0, 1.0).deepest, 0.01) << d;
    }
}

TEST_F(WaferMapRun, TheTotalAdjustOfADriftMarkedRunUndoesTheSimulatedDrift)
{
    // The wafer at the height where the simulated ion column, whose lenses
    // each aperture change sets, is in focus: a mark of a micrometre shows
    // only in a sharp picture.
    workingZ = 0.0;
    SimInstrument::instance().setAxisPosition(2, workingZ);
    // Five points (two under the sanitizers): enough drift to tell a pixel.
    ASSERT_NO_FATAL_FAILURE(
        chooseDiesAndRegister(autoprocreciperuntest::kSanitized ? 2 : 5, &WaferMapRun::saveDriftMarkedProgram));
    (void)makeRecipe(QStringLiteral("Drift"));
    const int count = static_cast<int>(dies.size());
    DriftRuns runs;
    watchDrift(runs);
    // The drift stops when a point's processing has ended.
    wrapProcQueue([](const QString& name, const std::function<int32_t()>& step) {
        const int32_t r = step();
        if (name == QLatin1String("StepWaitSampleProcessing") && r > 0)
            SimInstrument::instance().setStageDrift(0.0, 0.0);
        return r;
    });

    start();

    const QStringList errors = logErrors();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(pointsWithStatus(1), count);
    EXPECT_EQ(runs.referenceFailures, 0);
    EXPECT_EQ(runs.measureFailures, 0) << FactoryForm->Memo_DriftInfo->toPlainText().toStdString();
    ASSERT_EQ(static_cast<int>(runs.referenceAt.size()), count);
    // The stage correction that undoes what the sample drifted from each
    // point's reference to the last time its mark was found.
    double x = 0.0;
    double y = 0.0;
    for (int i = 0; i < count; ++i) {
        ASSERT_GT(runs.lastFoundAt[i], runs.referenceAt[i]) << i;
        const double seconds = (runs.lastFoundAt[i] - runs.referenceAt[i]) / 1000.0;
        x -= autoprocwafermapruntest::kDriftX * seconds;
        y -= autoprocwafermapruntest::kDriftY * seconds;
    }
    ASSERT_GT(std::hypot(x, y), 3.0 * pitch) << "too little drift to tell";
    EXPECT_NEAR(w().AutoProcSeq->TotalAdjustX, x, pitch);
    EXPECT_NEAR(w().AutoProcSeq->TotalAdjustY, y, pitch);
}

TEST_F(MeasuredWaferMapRun, EachPointIsMeasuredAfterItsProcessingAndItsResultStored)
{
    // Sharp pictures, as the drift run takes them: the measurement finds edges.
    workingZ = 0.0;
    SimInstrument::instance().setAxisPosition(2, workingZ);
    const int most = autoprocreciperuntest::kSanitized ? 2 : 3;
    ASSERT_NO_FATAL_FAILURE(chooseDiesAndRegister(most));
    const QString folder = QDir(testenv::root()).filePath(QStringLiteral("Measure_Recipe/Cross"));
    ASSERT_NO_FATAL_FAILURE(saveMeasureRecipe(folder));
    const int32_t id = makeRecipe(QStringLiteral("Measured"));
    recipes().Edit();
    recipes().FieldByName(QStringLiteral("AutoMeasureEnabled")).SetAsBoolean(true);
    recipes().FieldByName(QStringLiteral("MeasureRecipeName")).SetAsString(folder);
    // Measured level, as processed: no second alignment.
    recipes().FieldByName(QStringLiteral("MeasureTiltAngle")).SetAsFloat(0.0);
    recipes().Post();
    const int count = static_cast<int>(dies.size());
    ASSERT_EQ(points().RecordCount(), count);

    start();

    const QStringList errors = logErrors();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    QStringList want = alignThenProcessBanners(count);
    for (int i = 0; i < count; ++i)
        want << QStringLiteral("****** Start Measurement Sequence ******")
             << QStringLiteral("****** End Measurement Sequence ******");
    EXPECT_EQ(banners().join(QLatin1Char('\n')).toStdString(), want.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(pointsWithStatus(1), count);
    // Recorded after the view's matching, at the start and at the end of each measurement.
    EXPECT_EQ(logCount("Completed Auto Measurement"), 3 * count);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
    EXPECT_EQ(MeasureForm->MeasureRecipe.RecipeName, QStringLiteral("Cross"));
    const QString csv = QString::fromUtf8(testenv::readFile(JoinPath(MeasureForm->ResultFolder, MeasureForm->ResultFileName)));
    // One data line per point, each with a measured value.
    const QStringList data = csv.split(QStringLiteral("\r\n")).filter(QRegularExpression(QStringLiteral("^DATA,")));
    ASSERT_EQ(data.size(), count) << csv.toStdString();
    w().LocateRecipe(id);
    int n = 0;
    for (points().First(); !points().Eof(); points().Next(), ++n) {
        const QStringList cells = data[n].split(QLatin1Char(','));
        ASSERT_GE(cells.size(), 9) << data[n].toStdString();
        // The point's name, its commas kept out of the file's columns.
        EXPECT_EQ(cells.last(), points().FieldByName(QStringLiteral("Name")).AsString().replace(QLatin1Char(','), QLatin1Char('_')));
        // The simulated bar's true width, within a pixel.
        bool number = false;
        const double measured = cells[8].trimmed().toDouble(&number);
        EXPECT_TRUE(number) << data[n].toStdString();
        EXPECT_NEAR(measured, specimen::SpecimenModel::Feature("CrossV").rect.width, pitch) << data[n].toStdString();
    }
}
