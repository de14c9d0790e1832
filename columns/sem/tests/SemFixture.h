#pragma once
// The monitoring SEM's adjust window as the program has it: the screen
// manager, the maintenance window, the wait window and the SEM adjust window
// with its condition record, on the simulated instrument and the simulated
// clock, with a common data location of the test's own.

#include <QDir>

#include "columns/ColumnFile.h"
#include "columns/sem/SemAdjForm.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

class SemAdjTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        QDir().mkpath(KyrDataBaseFolder());
        // The link records the column's coefficients in the program's "DATA".
        QDir().mkpath(testenv::root() + QStringLiteral("/KYR/DATA"));
        KyrOption = new TOption(home);
        MainteForm = new TMainteForm();
        Form_TimeWaitMessage = new TForm_TimeWaitMessage();
        CreateForm(FormSemAdj);
        sim().clearCalls();
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        testenv::dialogs().onModal = nullptr;
        if (FormSemAdj)
            FormSemAdj->Free();
        FormSemAdj = nullptr;
        delete Form_TimeWaitMessage;
        Form_TimeWaitMessage = nullptr;
        delete MainteForm;
        MainteForm = nullptr;
        ScreenManagerTest::TearDown();
    }

    TFormSemAdj& w() { return *FormSemAdj; }
    TSEMData& data() { return *FormSemAdj->SEMData; }
    QString semFolder() const { return QDir(home).filePath(QStringLiteral("SEM")); }
    // A ".sem" file in the folder "SEM" with the keys every condition holds
    // and the lines given.
    QString writeSem(const QString& name, const QByteArray& lines)
    {
        return testenv::writeFile(QStringLiteral("Data/SEM/") + name,
            "[SEM_OPTICS]\r\nSEM_Acc=-3\r\nSEM_CL=-2.5\r\n" + lines);
    }
    static void install(const char* option)
    {
        KyrOption->SetOption(QString::fromLatin1(option), true);
    }
};
