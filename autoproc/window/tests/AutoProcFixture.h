#pragma once
// The auto execution window (and the planning window) over fresh tables in
// the test's own root, with small helpers to make recipes, points and
// processing records.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/AutoProcLayout.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/ProcDataTable.h"

namespace autoprocfixture
{
inline QString dbFile(const char* name)
{
    return QDir(KyrDataBaseFolder()).filePath(QLatin1String(name));
}

// Every point of every recipe, by ProcID: the named fields of each.
inline std::vector<QVariantList> allPoints(const QStringList& fields)
{
    Table t(QString::fromLatin1(autoproclayout::kDatabase), QString::fromLatin1(autoproclayout::kPointTable));
    t.Open();
    t.SetIndexName(QStringLiteral("ProcID"));
    return t.ReadRecords(fields);
}

class AutoProcWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(KyrDataBaseFolder());
        FormAutoProc = new TFormAutoProc();
        FormProcPlanning = new TFormProcPlanning();
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        delete FormProcPlanning;
        FormProcPlanning = nullptr;
        delete FormAutoProc;
        FormAutoProc = nullptr;
    }
    static TFormAutoProc& w() { return *FormAutoProc; }
    static TFormProcPlanning& plan() { return *FormProcPlanning; }
    static Table& recipes() { return *FormAutoProc->TableAutoProcRecipe; }
    static Table& points() { return *FormAutoProc->TableAutoProcData; }

    // A new recipe named as given, current in the recipe table.
    static void newRecipe(const QString& name = QString())
    {
        ASSERT_TRUE(w().AppendNewRecipe());
        if (name.isEmpty())
            return;
        recipes().Edit();
        recipes().FieldByName(QStringLiteral("Name")).SetAsString(name);
        recipes().Post();
    }

    // Appends a processing record (the process view's table) and returns its record number.
    static void addProcRecord(int id, double x, double y, double z, const QVariantMap& more = {})
    {
        Table t;
        ASSERT_TRUE(procdata::OpenTable(t));
        t.Append();
        t.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        t.FieldByName(QStringLiteral("StgX")).SetAsFloat(x);
        t.FieldByName(QStringLiteral("StgY")).SetAsFloat(y);
        t.FieldByName(QStringLiteral("StgZ")).SetAsFloat(z);
        t.FieldByName(QStringLiteral("StgT")).SetAsFloat(1.5);
        t.FieldByName(QStringLiteral("ScanX")).SetAsFloat(12.0);
        t.FieldByName(QStringLiteral("Bright")).SetAsFloat(40.0);
        t.FieldByName(QStringLiteral("Contrast")).SetAsFloat(60.0);
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            t.FieldByName(it.key()).SetValue(it.value());
        t.Post();
    }

    // The counts and the three references of the stepping page.
    static void stepping(const char* nx, const char* ny, std::array<const char*, 9> refs)
    {
        plan().DBEditStepCntX->setText(QLatin1String(nx));
        plan().DBEditStepCntY->setText(QLatin1String(ny));
        TEdit* edits[] = { plan().DBEditRefPosiX, plan().DBEditRefPosiY, plan().DBEditRefPosiZ, plan().EditRefPosiBX,
            plan().EditRefPosiBY, plan().EditRefPosiBZ, plan().EditRefPosiCX, plan().EditRefPosiCY,
            plan().EditRefPosiCZ };
        for (size_t i = 0; i < refs.size(); ++i)
            edits[i]->setText(QLatin1String(refs[i]));
    }

};
} // namespace autoprocfixture
