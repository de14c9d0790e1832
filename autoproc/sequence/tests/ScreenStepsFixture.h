#pragma once
// The auto execution window with one recipe and one point, the process view,
// the maintenance window's parameters and screen 1 scanning on the simulated
// instrument with a real frame grabber, for the steps that work on screen 1.

#include <memory>

#include <QDir>
#include <QVariant>
#include <QVariantList>

#include "autoproc/sequence/AutoProcSequence.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/AutoProcPara.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/config/KyrSysInfo.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "process_view/FactoryForm.h"
#include "shell/imaging/tests/ScreenToolsFixture.h"

namespace screenstepsfixture
{
class ScreenSteps : public ScreenToolsTest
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
        v[25] = 0; // Status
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
};
} // namespace screenstepsfixture
