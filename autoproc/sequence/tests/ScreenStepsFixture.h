#pragma once
// The steps of the automatic sequence that work on screen 1 and the process
// view: the main window's screen 1 scans with a real frame grabber, the auto
// execution window holds one recipe with one point (image size 50 um), the
// process view and the maintenance window with its parameters are made, and
// the start-up window's ion-column control is made on first use.
#include <memory>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/KyrSysInfo.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TextTable.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "process_view/FactoryForm.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/strips/scan/tests/ScreenToolsFixture.h"

class ScreenStepsTest : public ScreenToolsTest
{
protected:
    void SetUp() override
    {
        KyrSysInfo = new TKyrSysInfo();
        ScreenToolsTest::SetUp();
        QDir().mkpath(KyrDataBaseFolder());
        FormAutoProc = new TFormAutoProc();
        ASSERT_TRUE(FormAutoProc->AppendNewRecipe());
        QVariantList v(autoproclayout::PointFields().size());
        v[0] = 0;
        v[1] = recipes().FieldByName(QStringLiteral("RecipeID")).AsInteger();
        v[2] = QStringLiteral("P1");
        v[11] = 50.0; // ImgSize
        v[25] = 0;
        points().AppendRecord(v);
        points().First();
        CreateForm(FactoryForm);
        MainteForm = new TMainteForm();
        MainteForm->AutoProcPara = std::make_unique<TAutoProcPara>();
        ASSERT_TRUE(MainteForm->AutoProcPara->SetSkipError(false));
    }
    void TearDown() override
    {
        delete MainteForm;
        MainteForm = nullptr;
        StartupForm = nullptr;
        startup_.reset();
        delete FormAutoProc;
        FormAutoProc = nullptr;
        FreeForms();
        ScreenToolsTest::TearDown();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
    static TAutoProcSequence& seq() { return *FormAutoProc->AutoProcSeq; }
    static Table& recipes() { return *FormAutoProc->TableAutoProcRecipe; }
    static Table& points() { return *FormAutoProc->TableAutoProcData; }
    static void setRecipe(const char* field, const QVariant& value)
    {
        recipes().Edit();
        recipes().FieldByName(QLatin1String(field)).SetValue(value);
        recipes().Post();
    }
    // The log's texts of one kind (all kinds with -1), in order.
    static QStringList logTexts(int kind = -1)
    {
        QStringList out;
        TextTable& log = *FormAutoProc->TableAutoProcLog;
        if (!log.Exists())
            return out;
        for (const QStringList& l : log.ReadRecords())
            if (kind < 0 || l[7].toInt() == kind)
                out << l[4];
        return out;
    }
    static void clearLog()
    {
        QFile::remove(FormAutoProc->TableAutoProcLog->FilePath());
        FormAutoProc->LogTableChecked = false;
    }
    // Runs a step as the run loop does: again every 0.1 s while it answers
    // 0 or less and the sequence is not aborted, at most polls times.
    static int32_t runStep(int32_t (TAutoProcSequence::*step)(), int polls = 100000)
    {
        int32_t r = (seq().*step)();
        for (int i = 0; r <= 0 && !seq().IsAborted() && i < polls; ++i) {
            seq().Wait(0.1);
            r = (seq().*step)();
        }
        return r;
    }
    TActiveIonCtrlX& ionControl()
    {
        if (!startup_) {
            startup_ = std::make_unique<TStartupForm>();
            StartupForm = startup_.get();
        }
        return *startup_->ActiveIonCtrlX1;
    }

    std::unique_ptr<TStartupForm> startup_;
};
