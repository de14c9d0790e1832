#pragma once
// What the linkage benchmarks stand on: a temporary folder for the tables,
// the simulated clock, the dialog answerer, the simulated instrument's shared
// blocks and the GUI thread's instrument link. A benchmark's own world makes
// the linkage window on it and frees the window in its destructor, before
// this one takes the link away.

#include <memory>

#include <QDir>
#include <QTemporaryDir>

#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"

struct LinkageBenchWorld {
    QTemporaryDir dir;
    SimClock clock;
    DialogAnswerer dialogs;
    std::unique_ptr<SimSharedBlocks> blocks;
    std::unique_ptr<TKyrCom> link;

    // rootInDir: the program root is the temporary folder too.
    explicit LinkageBenchWorld(bool rootInDir)
    {
        if (rootInDir)
            qputenv("KYR_ROOT", dir.path().toUtf8());
        InstallClock(&clock);
        InstallDialogService(&dialogs);
        SimInstrument::instance().reset();
        blocks = std::make_unique<SimSharedBlocks>();
        link = std::make_unique<TKyrCom>();
        KyrCom = link.get();
        SetKyrDataBaseFolder(QDir(dir.path()).filePath(QStringLiteral("DBase")));
        QDir().mkpath(KyrDataBaseFolder());
    }
    ~LinkageBenchWorld()
    {
        KyrCom = nullptr;
        link.reset();
        blocks.reset();
        SimInstrument::instance().reset();
        SetKyrDataBaseFolder(QString());
        InstallDialogService(nullptr);
        InstallClock(nullptr);
    }
    LinkageBenchWorld(const LinkageBenchWorld&) = delete;
    LinkageBenchWorld& operator=(const LinkageBenchWorld&) = delete;
};
