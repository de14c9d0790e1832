/*
 * Builds the globals the window works through before each test and takes them down in reverse, the
 * window first because it uses the others. A test creates the window itself with makeWindow, so it
 * can put tables into the database folder beforehand for the window to load. What was sent is then
 * read through showerCalls and what was stored through readTable.
 */
#pragma once
// The E-shower window as the program has it: the maintenance window whose
// curves it fills, the neutraliser's facade and the system information, on
// the simulated instrument and clock, with a database folder of the test's own.

#include <QDir>

#include "columns/shower/KyrHard.h"
#include "columns/shower/UnitEShower.h"
#include "columns/shower/tests/ShowerCalls.h"
#include "foundation/config/KyrSysInfo.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

class EShowerTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        QDir().mkpath(KyrDataBaseFolder());
        // TearDown deletes the object only if it was made here; one that already existed outlives
        // the test.
        ownSysInfo_ = !KyrSysInfo;
        if (ownSysInfo_)
            KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->UserLevel = 1;
        MainteForm = new TMainteForm();
        KyrHard = new TKyrHard();
        sim().setShowerNoise(1.0);
        sim().clearCalls();
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        freeWindow();
        delete KyrHard;
        KyrHard = nullptr;
        delete MainteForm;
        MainteForm = nullptr;
        if (ownSysInfo_) {
            delete KyrSysInfo;
            KyrSysInfo = nullptr;
        }
        ScreenManagerTest::TearDown();
    }
    TFormEShower& makeWindow()
    {
        CreateForm(FormEShower);
        // Drops whatever creating the window sent, so the recorded calls begin with the test's own
        // actions.
        sim().clearCalls();
        return *FormEShower;
    }
    void freeWindow()
    {
        // A second call finds null and does nothing, so TearDown may follow a test that freed the
        // window.
        if (FormEShower)
            FormEShower->Free();
        FormEShower = nullptr;
    }
    static QStringList showerCalls() { return showercalls::Recorded(); }
    // Writes a table of (x, probe) records straight into "KyrDataBase".
    static void writeTable(const char* name, const char* xField, const std::vector<std::pair<double, double>>& rows)
    {
        Table t { QLatin1String(kKyrDataBaseAlias), QLatin1String(name) };
        t.FieldDefs().Add(QLatin1String(xField), TFieldType::ftFloat, 0, true);
        t.FieldDefs().Add(QStringLiteral("Probe"), TFieldType::ftFloat, 0, true);
        if (!t.Exists())
            t.CreateTable();
        t.Open();
        // An existing table keeps its file but loses its records, so afterwards it holds exactly
        // the given rows in their order, the settings record first.
        if (!t.IsEmpty())
            t.EmptyTable();
        for (const auto& [x, p] : rows)
            t.AppendRecord({ x, p });
    }
    static std::vector<QVariantList> readTable(const char* name, const char* xField)
    {
        Table t { QLatin1String(kKyrDataBaseAlias), QLatin1String(name) };
        t.Open();
        return t.ReadRecords({ QLatin1String(xField), QStringLiteral("Probe") });
    }

private:
    bool ownSysInfo_ = false;
};
