#pragma once
// The main window, the side panel and the screen manager made as the program
// makes them, on the simulated instrument with the GUI thread's link, every
// common folder inside one home folder the caller owns and the monitors it
// chooses. For picture helpers and benchmarks that need the program's windows
// without its start-up sequence; everything is undone in reverse order.

#include <memory>

#include <QDir>
#include <QList>
#include <QRect>
#include <QString>

#include "foundation/controls/OperationLog.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/db/Database.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "foundation/config/HomePath.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"

class MainWorld
{
public:
    MainWorld(const QString& home, QList<QRect> monitors)
    {
        SetScreensHomePathProvider([home] { return home; });
        SetKyrDataBaseFolder(QDir(home).filePath(QStringLiteral("DBase")));
        SetOperationLogFolder(home);
        SetMonitorProvider([monitors] { return monitors; });
        SimInstrument::instance().reset();
        blocks_ = std::make_unique<SimSharedBlocks>();
        link_ = std::make_unique<TKyrCom>();
        KyrCom = link_.get();
        Form_KyrMain = new TForm_KyrMain();
        Form_KyrMainSub = new TForm_KyrMainSub();
        ScreenManager = new TScreenManager();
        ScreenManager->DoCreate();
    }
    ~MainWorld()
    {
        ScreenManager->Free();
        ScreenManager = nullptr;
        delete Form_KyrMainSub;
        Form_KyrMainSub = nullptr;
        delete Form_KyrMain;
        Form_KyrMain = nullptr;
        KyrCom = nullptr;
        link_.reset();
        blocks_.reset();
        SimInstrument::instance().reset();
        SetMonitorProvider({});
        SetScreensHomePathProvider({});
        SetKyrDataBaseFolder({});
        SetOperationLogFolder({});
    }
    MainWorld(const MainWorld&) = delete;
    MainWorld& operator=(const MainWorld&) = delete;

    TKyrCom& link() { return *link_; }

private:
    std::unique_ptr<SimSharedBlocks> blocks_;
    std::unique_ptr<TKyrCom> link_;
};
