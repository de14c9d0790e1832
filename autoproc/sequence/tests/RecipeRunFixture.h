#pragma once
// A recipe run on the simulated instrument and clock: the process view, the
// screens and the auto execution window as the program makes them, nothing
// replaced; the processing position registered from screen 1's picture and
// a recipe planned on it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QWidget>
#include <QFileInfo>
#include <QListWidget>

#include "autoproc/dialogs/RecipeOperationForm.h"
#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/sequence/tests/RelayFixtures.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "autoproc/window/tests/AutoProcFixture.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/Sequencer.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TextTable.h"
#include "platform/instrument/MagnificationSteps.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/run/AreaScanTime.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "process_view/tests/ProcessRunScreens.h"
#include "processing/AreaScanCalc.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcDataTable.h"
#include "processing/ProcParam.h"
#include "screens/ImageInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ViewTables.h"
#include "screens/view/ImageMainForm.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "shell/main/KyrMainForm.h"
#include "platform/testing/SanitizerBuild.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/gas/GasGunCtrl.h"

namespace autoprocreciperuntest
{
constexpr int kImage = 800;
// The sanitizer build runs a whole recipe several times slower: its runs
// take fewer points.
using testenv::kSanitized;
// The simulated sample's die pitch: a step repeat finds its pattern again at every point.
constexpr double kPitchMm = 0.25;
// The fine template's frame on the registered picture, pixels: it holds the
// die's cross where its bars meet, off the frame's centre. A frame over one
// bar alone finds it anywhere along the bar.
constexpr QRect kFineFrame(230, 190, 241, 241);

class RecipeRun : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        KyrSysInfo = new TKyrSysInfo();
        ScreenManagerTest::SetUp();
        QDir().mkpath(KyrDataBaseFolder());
        QDir().mkpath(QFileInfo(TFactoryForm::BmpScanDataFile()).absolutePath());
        CreateForm(FormVacuumLog);
        CreateForm(FormDriftCorrect);
        CreateForm(FactoryForm);
        MainteForm = new TMainteForm();
        MainteForm->EtchGasGun = &etch_;
        MainteForm->DepoGasGun = &depo_;
        MainteForm->AutoProcPara = std::make_unique<TAutoProcPara>();
        etch_.SetEtch(true);
        screens_ = std::make_unique<ProcessRunScreens>(kImage);
        // The main window hands the drift window the board's scan step when it shows.
        FormDriftCorrect->SetDacStepX(ScreenManager->DacStepX);
        // The run starts on a level stage, whatever an earlier test tilted it to.
        SimInstrument::instance().setAxisPosition(3, 0.0);
        // Screen 1 is the main window's application window, whose eye button
        // starts its scan; the boards' scan end reaches the main window and
        // puts the eye up, as in the program.
        Form_KyrMain->StartupFinished = true;
        // The ion beam runs its first condition, whose one-frame switch the frame scans set.
        ScreenManager->GetFibScanCtrl()->CurrentIndex = 0;
        Form_KyrMain->AppForm = &host1_;
        Form_KyrMain->AppScanControl = screens_->scan.get();
        ScreenManager->Screen1->ImageForm = &host1_;
        screens_->scan->OnScanStartStop = [](int board, int trigger, int type, int display) {
            Form_KyrMain->ScanBoardStartStop(nullptr, board, trigger, type, display);
        };
        // ACB reads and writes the detector's contrast and brightness through
        // the boards' requests, which the main window answers through the large view.
        CreateForm(ViewForm);
        screens_->scan->OnSetExternal = [](int board, int infoType, double value) {
            Form_KyrMain->ScanBoardSetExternal(nullptr, board, infoType, value);
        };
        screens_->scan->OnGetExternalReq = [](int board, int infoType1, int infoType2) {
            Form_KyrMain->ScanBoardGetExternalReq(nullptr, board, infoType1, infoType2);
        };
        if (TImageInfo* info = FactoryForm->ImageInfo())
            FactoryForm->ProcArea->SetImageScale(info->GetDispPitch());
        FormAutoProc = new TFormAutoProc();
        FormProcPlanning = new TFormProcPlanning();
        FormRecipeOperation = new TFormRecipeOperation();
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        FactoryForm->Timer_ProcessMonit->setEnabled(false);
        screens_->scan->OnScanStartStop = nullptr;
        screens_->scan->OnSetExternal = nullptr;
        screens_->scan->OnGetExternalReq = nullptr;
        ViewForm->Free();
        ViewForm = nullptr;
        Form_KyrMain->AppForm = nullptr;
        Form_KyrMain->AppScanControl = nullptr;
        ScreenManager->Screen1->ImageForm = nullptr;
        screens_.reset();
        delete FormRecipeOperation;
        FormRecipeOperation = nullptr;
        delete FormProcPlanning;
        FormProcPlanning = nullptr;
        delete FormAutoProc;
        FormAutoProc = nullptr;
        MainteForm->EtchGasGun = nullptr;
        MainteForm->DepoGasGun = nullptr;
        delete MainteForm;
        MainteForm = nullptr;
        delete FactoryForm;
        FactoryForm = nullptr;
        delete FormDriftCorrect;
        FormDriftCorrect = nullptr;
        delete FormVacuumLog;
        FormVacuumLog = nullptr;
        ScreenManagerTest::TearDown();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    static TFormAutoProc& w() { return *FormAutoProc; }
    static TFormProcPlanning& plan() { return *FormProcPlanning; }
    static Table& recipes() { return *FormAutoProc->TableAutoProcRecipe; }
    static Table& points() { return *FormAutoProc->TableAutoProcData; }

    // An etch rectangle of the process view (image pixels, inclusive) milled
    // for about the given seconds, added to its areas.
    static TKYRProcData& addEtchArea(const QRect& px, double seconds)
    {
        TFactoryForm& v = *FactoryForm;
        TKYRProcData& a = *v.ProcArea->KYRProc()->Add();
        a.Left = px.left();
        a.Top = px.top();
        a.Right = px.right();
        a.Bottom = px.bottom();
        const double pitch = v.ProcArea->ImageScale();
        a.Param.Left = (a.Left - 400) * pitch;
        a.Param.Top = (400 - a.Top) * pitch;
        a.Param.Width = (a.Right - a.Left + 1) * pitch;
        a.Param.Height = (a.Bottom - a.Top + 1) * pitch;
        a.Param.Dwell = 1000.0;
        a.Param.ScanCondName = ScreenManager->GetFibScanCtrl()->GetConditionNames().value(0);
        a.Param.Enable = true;
        a.SetStatus(procstatus::Enable);
        CalcProcAreaScan(a);
        a.Param.Dose = areatime::DoseRate(a, v.AreaTimeInputs(a), pitch, a.Param.Dwell) * seconds;
        return a;
    }
    // The process view's areas saved as a program where a processing record
    // names it, with its slice-imaging parameters; the view emptied.
    static QString saveProgram(const QString& name)
    {
        TFactoryForm& v = *FactoryForm;
        const QString file = QDir(testenv::root()).filePath(name);
        v.SaveProgramData(file);
        (void)TFormMSEMImage::WriteParamFile(TFormAutoProc::GetMspFileName(file), TSliceImagingParam {});
        v.ProcArea->Clear();
        return file;
    }
    // A program of one small etch rectangle of a few seconds.
    static QString saveEtchProgram()
    {
        (void)addEtchArea(QRect(380, 380, 20, 20), 4.0);
        return saveProgram(QStringLiteral("Etch.prg"));
    }
    // The processing position registered as the process view registers it:
    // screen 1's scanned picture at the present magnification and stage
    // position, with a coarse template frame on its centre and a fine one
    // with the target off its own centre. Both hold the cross in the middle
    // of a die: a frame over the plain ground between the structures would
    // match the picture's noise.
    static void addProcRecord(double x, double y, double z, const QString& program)
    {
        // The magnification table is the controller's, as the program reads it at start.
        Form_KyrMain->ModelTableB = SimInstrument::instance().magTable() == magsteps::MagTable::B;
        TScreenManager& sm = *ScreenManager;
        sm.SetEyeDown(1, true);
        sm.ClickEye(1);
        for (int poll = 0; poll < 100 && sm.GetScanFrameCount(1) < 1; ++poll)
            WaitWithMessages(100);
        ASSERT_GE(sm.GetScanFrameCount(1), 1);
        sm.StopScanControl(1);
        sm.SetEyeDown(1, false);
        ASSERT_FALSE(sm.GetScanControl(1)->Image().isNull());
        const QImage shot = sm.GetScanControl(1)->Image().convertToFormat(QImage::Format_Grayscale8);
        const QString org = QDir(testenv::root()).filePath(QStringLiteral("ProcData1OrgImg.bmp"));
        ASSERT_TRUE(shot.save(org, "BMP"));
        const double fov = GetFovFactor(ScreenManager->GetBeamKind(1), ScreenManager->GetMagIndex(1)) * kImage;
        Table t;
        ASSERT_TRUE(procdata::OpenTable(t));
        t.Append();
        const auto set = [&t](const QString& field, const QVariant& value) { t.FieldByName(field).SetValue(value); };
        set(QStringLiteral("ID"), 1);
        set(QStringLiteral("StgX"), x);
        set(QStringLiteral("StgY"), y);
        set(QStringLiteral("StgZ"), z);
        set(QStringLiteral("ImgSize"), fov);
        set(QStringLiteral("ProcFile"), program);
        set(QStringLiteral("ProcTime"), 5.0e6);
        set(QStringLiteral("OrgImgFile"), org);
        set(QStringLiteral("BeamType"), 0);
        // Frames in panel pixels, as the template dialog stores them, and
        // the target's offset from each frame's centre.
        const int toPanel = (812 - kImage) / 2;
        for (const auto& [prefix, r] :
            { std::pair { QStringLiteral("Coarse"), QRect(200, 200, 401, 401) }, { QStringLiteral("Fine"), kFineFrame } }) {
            set(prefix + QStringLiteral("RefLeft"), r.x() + toPanel);
            set(prefix + QStringLiteral("RefTop"), r.y() + toPanel);
            set(prefix + QStringLiteral("RefWidth"), r.width());
            set(prefix + QStringLiteral("RefHeight"), r.height());
            set(prefix + QStringLiteral("ImgOffsetX"), r.center().x() - kImage / 2);
            set(prefix + QStringLiteral("ImgOffsetY"), r.center().y() - kImage / 2);
        }
        t.Post();
    }

    // The wizard plans a 3 x 3 step repeat of that name from the registered
    // position at (x, y) mm, one die apart, and makes it: nine points, listed
    // for execution, each matched on the registered picture.
    static void planGrid(double x, double y, const QString& name = QStringLiteral("Grid"))
    {
        ASSERT_TRUE(w().AppendNewRecipe());
        w().KyrBtnNewRecipe->setDown(true);
        plan().FormShow(&plan());
        plan().DBEditRecipeName->setText(name);
        plan().NextClick(nullptr);
        plan().RadioButtonRowBar->setChecked(true);
        plan().NextClick(nullptr);
        plan().NextClick(nullptr);
        ASSERT_EQ(plan().PageControlPlanning->ActivePage(), plan().TabSheetProcSelection);
        plan().ProcRecordClick(0, false);
        plan().NextClick(nullptr);
        plan().DBEditStepCntX->setText(QStringLiteral("3"));
        plan().DBEditStepCntY->setText(QStringLiteral("3"));
        plan().NextClick(nullptr);
        // Steps of one die: the registered pattern at every point.
        plan().EditRefPosiBX->setText(QString::number(x + 2 * kPitchMm, 'f', 3));
        plan().EditRefPosiBY->setText(QString::number(y, 'f', 3));
        plan().EditRefPosiCX->setText(QString::number(x + 2 * kPitchMm, 'f', 3));
        plan().EditRefPosiCY->setText(QString::number(y + 2 * kPitchMm, 'f', 3));
        plan().KyrBtnCalcDieInfoClick(plan().KyrBtnCalcDieInfo);
        for (int i = 0; i < 3 && plan().PageControlPlanning->ActivePage() != plan().TabSheetConfirm; ++i)
            plan().NextClick(nullptr);
        ASSERT_EQ(plan().PageControlPlanning->ActivePage(), plan().TabSheetConfirm);
        plan().KyrBtnConfirmMakeClick(plan().KyrBtnConfirmMake);
        ASSERT_EQ(points().RecordCount(), 9);
        recipes().Edit();
        for (const char* flag : { "CoarseMatchEnabled", "FineMatchEnabled", "CaptImgEnabled" })
            recipes().FieldByName(QLatin1String(flag)).SetAsBoolean(true);
        recipes().FieldByName(QStringLiteral("SuperFineMatchEnabled")).SetAsBoolean(true);
        recipes().Post();
    }
    static int pointsWithStatus(int status)
    {
        int n = 0;
        for (points().First(); !points().Eof(); points().Next())
            n += points().FieldByName(QStringLiteral("Status")).AsInteger() == status;
        return n;
    }
    // The log's Error lines (point and text) and how often a text appears.
    static QStringList logErrors()
    {
        QStringList out;
        for (const QStringList& l : w().TableAutoProcLog->ReadRecords())
            if (l[1] == QLatin1String("Error  "))
                out << l[3] + QLatin1Char(' ') + l[4];
        return out;
    }
    static int logCount(const char* text)
    {
        int n = 0;
        for (const QStringList& l : w().TableAutoProcLog->ReadRecords())
            n += l[4] == QLatin1String(text);
        return n;
    }

    // Where each point's super fine matching found the stage and where its
    // processing left it (a move sent meanwhile is done by then), the stage
    // commands the matching sent, and how far it moved the first process
    // area (um).
    struct SuperFineWatch {
        std::vector<QPointF> stageBefore;
        std::vector<QPointF> stageAfter;
        int stageCommands = 0;
        std::vector<QPointF> areaShift;
    };
    // The processing queue runs as the program builds it, each step run
    // through `around` with its name.
    using StepRunner = std::function<int32_t(const QString& name, const std::function<int32_t()>& step)>;
    void wrapProcQueue(StepRunner around)
    {
        w().AutoProcSeq->FillQueue = [this, around](TSequencer& q, TAutoProcSequence::Queue kind) {
            TAutoProcSequence& s = *w().AutoProcSeq;
            if (kind == TAutoProcSequence::kAlignQueue)
                s.BuildAlignQueue();
            if (kind == TAutoProcSequence::kMeasureQueue)
                s.BuildMeasureQueue();
            if (kind != TAutoProcSequence::kProcQueue)
                return;
            TSequencer* const own = w().ProcSeq;
            w().ProcSeq = &built_;
            s.BuildProcQueue();
            w().ProcSeq = own;
            const QStringList names = s.StepNames(built_);
            for (int i = 0; i < names.size(); ++i)
                s.AddStep(q, names[i], [this, around, i, name = names[i]] {
                    return around(name, [this, i] {
                        built_.SetIndex(static_cast<uint32_t>(i));
                        return built_.Next(0);
                    });
                });
        };
    }
    // The processing queue runs as the program builds it, its super fine
    // matching watched.
    void watchSuperFine(SuperFineWatch& watch)
    {
        wrapProcQueue([&watch](const QString& name, const std::function<int32_t()>& step) {
            const bool superFine = name == QLatin1String("StepMatchSuperFine");
            const QPointF area = firstArea();
            const int commands = superFine ? stageCommands() : 0;
            if (superFine)
                watch.stageBefore.push_back(stage());
            const int32_t r = step();
            if (superFine) {
                watch.areaShift.push_back(firstArea() - area);
                watch.stageCommands += stageCommands() - commands;
            }
            if (name == QLatin1String("StepWaitSampleProcessing") && r > 0)
                watch.stageAfter.push_back(stage());
            return r;
        });
    }
    // The moves and jogs the stage was sent so far.
    static int stageCommands()
    {
        int n = 0;
        for (const SimCall& c : SimInstrument::instance().callsTo(SockServer::Stage))
            n += c.method.startsWith(QLatin1String("Move")) || c.method.startsWith(QLatin1String("Jog"));
        return n;
    }
    static QPointF stage() { return { KyrCom->GetStageAxisPosition(0), KyrCom->GetStageAxisPosition(1) }; }
    static QPointF firstArea()
    {
        TKYRProc& areas = *FactoryForm->ProcArea->KYRProc();
        return areas.Count() > 0 ? QPointF(areas.GetItem(0)->Param.Left, areas.GetItem(0)->Param.Top) : QPointF();
    }

    TSequencer built_;
    TGasGunCtrl etch_;
    TGasGunCtrl depo_;
    QWidget host1_;
    std::unique_ptr<ProcessRunScreens> screens_;
};
} // namespace autoprocreciperuntest

