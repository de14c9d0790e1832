#pragma once
// The ion column's adjust windows as the program has them: the screen
// manager, the maintenance window with its aperture tables and the FIB
// adjust window with the condition record, on the simulated instrument and
// the simulated clock, with a common data location of the test's own.

#include <QDir>

#include "columns/ColumnFile.h"
#include "columns/fib/FibAdjForm.h"
#include "foundation/config/DebugSettings.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

class FibTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        QDir().mkpath(KyrDataBaseFolder());
        MainteForm = new TMainteForm();
        CreateForm(FormFibAdj);
        sim().clearCalls();
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        testenv::dialogs().onModal = nullptr;
        if (FormFibAdj)
            FormFibAdj->Free();
        delete MainteForm;
        MainteForm = nullptr;
        sim().stickAperture(false);
        ScreenManagerTest::TearDown();
    }

    static void setHardState(uint8_t state)
    {
        debugsettings::Values v = debugsettings::Live();
        v.hardState = state;
        debugsettings::SetLive(v);
    }

    TFIBData& data() { return *FormFibAdj->FIBData; }
    QString fibFolder() const { return QDir(home).filePath(QStringLiteral("FIB")); }
    QString writeFib(const QString& name, const QByteArray& body)
    {
        QDir().mkpath(fibFolder());
        return testenv::writeFile(QStringLiteral("Data/FIB/") + name, "[FIB_OPTICS]\r\n" + body);
    }
    // The names of the recorded calls, "method(args)".
    static QStringList calls()
    {
        QStringList out;
        for (const SimCall& c : SimInstrument::instance().calls()) {
            QStringList a;
            for (const QVariant& v : c.args)
                a << v.toString();
            out << QStringLiteral("%1(%2)").arg(c.method, a.join(','));
        }
        return out;
    }
    // The position of the first recorded call of a method; -1 when none.
    static int firstCall(const QStringList& record, const QString& method)
    {
        for (int i = 0; i < record.size(); ++i)
            if (record[i].startsWith(method + QLatin1Char('(')))
                return i;
        return -1;
    }
};
