#pragma once
// The auto execution window with one recipe and its points, the linkage
// window and the simulated instrument's stage behind the link, for the
// steps that move the stage and measure on the way.

#include <functional>
#include <memory>

#include <QDir>
#include <QStringList>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/sequence/tests/RelayFixtures.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/tests/AutoProcFixture.h"
#include "foundation/link/KyrCom.h"
#include "linkage/tests/LinkageStageFixture.h"
#include "maintenance/mainte/MainteApp.h"
#include "measure/MeasureArea.h"
#include "measure/MeasureLineControl.h"
#include "platform/db/Table.h"
#include "platform/db/TextTable.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "foundation/config/HomePath.h"
#include "screens/manager/ScreenManager.h"
#include "shell/strips/KyrMainFormSub.h"
#include "stage/StageZMapDlg.h"

namespace autoprocstepsfixture
{
class StepsWorld : public autoprocfixture::AutoProcWindow
{
protected:
    void SetUp() override
    {
        AutoProcWindow::SetUp();
        world_ = std::make_unique<linkagestagefixture::LinkageStageWorld>();
        // The alignment's Z map as the window's creation makes it.
        FormLinkageApp->AlignZmap = new TFormZmap(FormLinkageApp, QStringLiteral("\\AlignZmapTable.ini"));
        FormLinkageApp->AlignZmap->SetDataDir(FormLinkageApp->HomePath());
        FormLinkageApp->AlignZmap->SetSurfaceType(1);
        newRecipe(QStringLiteral("Run"));
        MainteForm = new TMainteForm();
        MainteForm->AutoProcPara = std::make_unique<TAutoProcPara>();
    }
    void TearDown() override
    {
        delete MainteForm;
        MainteForm = nullptr;
        AutoProcWindow::TearDown();
        world_.reset();
    }
    static TAutoProcSequence& seq() { return *FormAutoProc->AutoProcSeq; }
    static SimInstrument& sim() { return SimInstrument::instance(); }
    static void setRecipe(const char* name, const QVariant& v)
    {
        recipes().Edit();
        recipes().FieldByName(QLatin1String(name)).SetValue(v);
        recipes().Post();
    }
    // A point of the current recipe at a stage position (mm, degrees) with
    // more fields as given; it becomes the current point.
    static void addPoint(int procID, double x, double y, double z, double t, double r, const QVariantMap& more = {})
    {
        Table& p = points();
        p.Append();
        p.FieldByName(QStringLiteral("ProcID")).SetAsInteger(procID);
        p.FieldByName(QStringLiteral("RecipeID")).SetAsInteger(recipes().FieldByName(QStringLiteral("RecipeID")).AsInteger());
        p.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("P%1").arg(procID));
        p.FieldByName(QStringLiteral("Status")).SetAsInteger(0);
        const double v[] = { x, y, z, t, r };
        const char* names[] = { "StgX", "StgY", "StgZ", "StgT", "StgR" };
        for (int i = 0; i < 5; ++i)
            p.FieldByName(QLatin1String(names[i])).SetAsFloat(v[i]);
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            p.FieldByName(it.key()).SetValue(it.value());
        p.Post();
    }
    // Runs a step as the sequence does, every 0.1 s until done or aborted
    // (at most the polls given); its last result.
    static int32_t runStep(const std::function<int32_t()>& step, int polls = 10000)
    {
        int32_t r = 0;
        for (int i = 0; i < polls; ++i) {
            r = step();
            if (r > 0 || seq().IsAborted())
                return r;
            seq().Wait(0.1);
        }
        return r;
    }
    // The stage position (um, mdeg).
    static std::array<double, 5> stage()
    {
        std::array<double, 5> p {};
        for (int a = 0; a < 5; ++a)
            p[static_cast<size_t>(a)] = KyrCom->GetStageAxisPosition(a);
        return p;
    }
    // The arguments of each five-axis move sent.
    static std::vector<QVariantList> moves()
    {
        std::vector<QVariantList> out;
        for (const SimCall& c : sim().calls())
            if (c.method == QLatin1String("MoveAll"))
                out.push_back(c.args);
        return out;
    }
    // The log's message texts (with the kind text before each).
    static QStringList logLines()
    {
        TextTable& log = *FormAutoProc->TableAutoProcLog;
        QStringList out;
        if (log.Exists())
            for (const QStringList& l : log.ReadRecords())
                out << l[1] + l[4];
        return out;
    }
    // A measurement recipe "Measure_Recipe/Gate B" with one line, named by
    // the current recipe.
    static void measureRecipeGateB()
    {
        const QString folder = testenv::root() + "/Measure_Recipe/Gate B";
        ASSERT_TRUE(QDir().mkpath(folder));
        testenv::writeFile("Measure_Recipe/Gate B/MesureRecipe.mri", "[MEASURE_RECIPE]\r\n");
        TMeasureArea area;
        area.LineCtrl->Add();
        ASSERT_TRUE(area.LineCtrl->SaveToFile(folder + "/MesureLine.mli"));
        ASSERT_TRUE(area.ProcedureCtrl->SaveToFile(folder + "/MesureProcedure.mpi"));
        setRecipe("MeasureRecipeName", folder);
    }
    std::unique_ptr<linkagestagefixture::LinkageStageWorld> world_;
};

// The program's screens, as the program makes them, and the monitoring SEM
// window, for the steps that press their buttons.
struct Screens : relayfixtures::ProgramScreens {
    Screens() { FormMSEMImage = new TFormMSEMImage(); }
    ~Screens()
    {
        delete FormMSEMImage;
        FormMSEMImage = nullptr;
    }
    Screens(const Screens&) = delete;
    Screens& operator=(const Screens&) = delete;
};

} // namespace autoprocstepsfixture
