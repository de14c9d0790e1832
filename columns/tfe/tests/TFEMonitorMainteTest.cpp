// The maintenance window makes the field-emission monitor and switches its
// sampling around the source's start and shutdown.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "columns/tfe/TFEData.h"
#include "columns/tfe/TFEMonitorForm.h"
#include "columns/tfe/TFEThreads.h"
#include "columns/tfe/tests/TfeMonitorFixture.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "transfer/gas/mgs/MGSThreads.h"

namespace tfemonitormainte
{
// Fixture that builds the real maintenance form from an option file, so the monitor is reached
// through the form's buttons and worker handles and not called directly.
class TfeMonitorMainteTest : public TfeMonitorWorld
{
protected:
    void SetUp() override
    {
        TfeMonitorWorld::SetUp();
        QDir().mkpath(MapWindowsPath(QStringLiteral("C:\\KYR\\Data")));
    }
    // The option file has to be on disk before TKyrSysInfo and the form are constructed, since the
    // options decide what the form creates. The dialog record is cleared last, so that whatever
    // construction put there does not reach the test.
    static void createMainte(const QByteArray& options)
    {
        testenv::writeFile("Data/Option.ini", "[KYR OPTION]\r\n" + options);
        KyrSysInfo = new TKyrSysInfo();
        CreateForm(MainteForm);
        testenv::dialogs().clear();
    }
    // Waits, bounded, until a worker's body has returned, then lets its
    // completion run.
    static void finish(TMGSThreadHandle& handle)
    {
        if (TMGSThread* t = handle.get()) {
            EXPECT_TRUE(t->wait(QDeadlineTimer(60000))) << "the worker did not end";
        }
        WaitWithMessages(10);
    }
    static void press(TKyrBtn* button)
    {
        // Click() comes after the button's state has been flipped, so the handler sees the new
        // state. The same call therefore starts the source on the first press and shuts it down on
        // the second.
        button->setDown(!button->Down());
        button->Click();
    }
};
} // namespace tfemonitormainte

using tfemonitormainte::TfeMonitorMainteTest;

TEST_F(TfeMonitorMainteTest, TheMaintenanceWindowMakesTheMonitorOnlyForTheMonitoringSemWithoutTheATypeColumn)
{
    struct Case {
        QByteArray options;
        bool made;
    };
    const Case cases[] = { { "Monitoring SEM=1\r\n", true }, { "", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.constData());
        createMainte(c.options);
        EXPECT_EQ(FormTFEMonitor != nullptr, c.made);
        const QString home = KyrSysInfo->GetHomePath();
        EXPECT_EQ(QFileInfo::exists(QDir(home).filePath("TFELog.sch")), c.made);
        if (FormTFEMonitor) {
            EXPECT_TRUE(FormTFEMonitor->isHidden());
            EXPECT_FALSE(FormTFEMonitor->Timer_MainProcess->enabled()) << "nothing samples before a start";
        }
        FreeForms();
        // The log's schema file outlives the form. Left in place, the first case's file would make
        // the second case, which expects none, fail.
        QFile::remove(QDir(home).filePath("TFELog.sch"));
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
}

TEST_F(TfeMonitorMainteTest, ASourceStartSamplesEverySecondItsEndEveryTenAndTheShutdownsEndStopsSampling)
{
    createMainte("Monitoring SEM=1\r\n");
    ASSERT_TRUE(FormTFEMonitor);
    TFormTFEMonitor& monitor = *FormTFEMonitor;
    TMainteForm& form = *MainteForm;
    form.RadioGroup_TFEStartMode->setItemIndex(0);
    press(form.KyrBtn_TFEStart);
    EXPECT_TRUE(monitor.Timer_MainProcess->enabled());
    EXPECT_EQ(monitor.LogInterval, 1000);
    // The drop from the 1000 ms to the 10000 ms interval comes with the end of the start worker,
    // so both its body and its completion must have run before the next checks.
    finish(*form.TFEStartThread);
    EXPECT_TRUE(monitor.Timer_MainProcess->enabled());
    EXPECT_EQ(monitor.LogInterval, 10000);
    const qint64 rowsBefore = QFileInfo(monitor.Log().LogPath()).size();
    // Twenty seconds span two of the 10 s intervals, so at least one further row is due and the
    // file must have grown.
    WaitWithMessages(20000);
    EXPECT_GT(QFileInfo(monitor.Log().LogPath()).size(), rowsBefore) << "the gun is logged";

    press(form.KyrBtn_TFEStart);
    ASSERT_TRUE(form.TFEShuttingDown());
    EXPECT_EQ(monitor.LogInterval, 1000);
    EXPECT_TRUE(monitor.Timer_MainProcess->enabled());
    finish(*form.TFEShutDownThread);
    EXPECT_FALSE(monitor.Timer_MainProcess->enabled());
}
