// The main window and the start-up screen made on the simulated instrument
// and clock, with virtual hardware, machine type 0 and "Monitoring SEM", in a
// temporary root of their own; the start-up screen's own monitor timer is off
// so a benchmark runs its tick by hand.
#pragma once

#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "screens/manager/Monitors.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/StartupMainForm.h"

struct StartupWorld {
    QTemporaryDir root;
    SimClock clock;
    DialogAnswerer dialogs;
    std::unique_ptr<SimSharedBlocks> blocks;
    StartupWorld()
    {
        qputenv("KYR_ROOT", root.path().toUtf8());
        QDir(root.path()).mkpath(QStringLiteral("Data"));
        writeFile(QStringLiteral("Data/KYRDebug.INI"), "[Debug Infomation]\r\nHardState=1\r\nMachineType=0\r\n");
        writeFile(QStringLiteral("Data/Option.ini"), "[KYR OPTION]\r\nMonitoring SEM=1\r\n");
        // On a running instrument the settings files were written long
        // before a monitor pass reads them, and are read from their kept
        // parse; these are written just now, and a file changed within the
        // last second is read afresh at every call. They count as left alone
        // at once, so that a benchmark times the instrument's steady state.
        IniFile::SetSettleTime(0);
        InstallClock(&clock);
        InstallDialogService(&dialogs);
        SimInstrument::instance().reset();
        blocks = std::make_unique<SimSharedBlocks>();
        SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, 1280, 1024) }; });
        CreateForm(Form_KyrMain);
        CreateForm(StartupForm);
        WaitWithMessages(100);
        StartupForm->TimerMonitor->setEnabled(false);
    }
    ~StartupWorld()
    {
        FreeForms();
        Form_KyrMain = nullptr;
        StartupForm = nullptr;
        SetMonitorProvider({});
        blocks.reset();
        SimInstrument::instance().reset();
        InstallDialogService(nullptr);
        InstallClock(nullptr);
        IniFile::SetSettleTime(1000000000);
    }
    StartupWorld(const StartupWorld&) = delete;
    StartupWorld& operator=(const StartupWorld&) = delete;

private:
    void writeFile(const QString& relative, const QByteArray& text)
    {
        QFile f(QDir(root.path()).filePath(relative));
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    }
};
