#pragma once
// A screen manager made as the program makes it, with the main window and
// the side panel before it, the GUI thread's link on the simulated
// instrument, a common data location of its own and the monitors a test
// chooses (two side by side unless it says otherwise).

#include <QDir>
#include <QStringList>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/tests/KyrComFixture.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/config/HomePath.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"

inline QList<QRect> twoMonitors()
{
    return { QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080) };
}

inline QList<QRect> oneMonitor()
{
    return { QRect(0, 0, 1920, 1080) };
}

// The arguments of each recorded call of one method on the simulated
// instrument, joined by commas.
inline QStringList callsOf(const char* method)
{
    QStringList out;
    for (const SimCall& c : SimInstrument::instance().calls()) {
        if (c.method == QLatin1String(method)) {
            QStringList a;
            for (const QVariant& v : c.args)
                a << v.toString();
            out << a.join(',');
        }
    }
    return out;
}

class ScreenManagerTest : public KyrComTest
{
protected:
    void SetUp() override
    {
        KyrComTest::SetUp();
        KyrCom = link_.get();
        home = QDir(testenv::root()).filePath(QStringLiteral("Data"));
        QDir().mkpath(home);
        SetScreensHomePathProvider([h = home] { return h; });
        SetKyrDataBaseFolder(QDir(home).filePath(QStringLiteral("DBase")));
        SetOperationLogFolder(home);
        SetMonitorProvider(twoMonitors);
        Form_KyrMain = new TForm_KyrMain();
        Form_KyrMainSub = new TForm_KyrMainSub();
        makeManager();
    }
    void TearDown() override
    {
        freeManager();
        delete Form_KyrMainSub;
        Form_KyrMainSub = nullptr;
        delete Form_KyrMain;
        Form_KyrMain = nullptr;
        KyrCom = nullptr;
        SetMonitorProvider({});
        SetScreensHomePathProvider({});
        SetKyrDataBaseFolder({});
        SetOperationLogFolder({});
        debugsettings::SetLive({});
        KyrComTest::TearDown();
    }
    void makeManager()
    {
        ScreenManager = new TScreenManager();
        ScreenManager->DoCreate();
    }
    void freeManager()
    {
        if (ScreenManager)
            ScreenManager->Free();
        ScreenManager = nullptr;
    }
    // Builds the manager again on another set of monitors.
    void useMonitors(QList<QRect> (*monitors)())
    {
        freeManager();
        SetMonitorProvider(monitors);
        makeManager();
    }
    static void setDebugMode(int mode)
    {
        debugsettings::Values v = debugsettings::Live();
        v.debugMode = mode;
        debugsettings::SetLive(v);
    }

    TScreenManager& sm() { return *ScreenManager; }
    QString home;
};
