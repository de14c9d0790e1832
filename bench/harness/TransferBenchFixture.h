#pragma once
// What the transfer benchmarks stand on: a temporary program root, the
// simulated clock, the dialog answerer, the simulated instrument's shared
// blocks and the GUI thread's instrument link; and their common main.

#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <unistd.h>

#include "bench/harness/RatioReporter.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/shm/RunNames.h"

struct TransferBenchWorld {
    QTemporaryDir root;
    SimClock clock;
    DialogAnswerer dialogs;
    std::unique_ptr<SimSharedBlocks> blocks;
    std::unique_ptr<TKyrCom> link;

    // dataInRoot: the data folder is the root's "Data" (the robot settings live there).
    explicit TransferBenchWorld(bool dataInRoot = false)
    {
        qputenv("KYR_ROOT", root.path().toUtf8());
        for (const char* folder : { "bin", "Data", "KYR/Data" })
            QDir(root.path()).mkpath(QLatin1String(folder));
        if (dataInRoot)
            qputenv("KyrDataPath", (root.path() + QStringLiteral("/Data")).toUtf8());
        InstallClock(&clock);
        InstallDialogService(&dialogs);
        SimInstrument::instance().reset();
        blocks = std::make_unique<SimSharedBlocks>();
        link = std::make_unique<TKyrCom>();
        KyrSysInfo = new TKyrSysInfo();
        KyrCom = link.get();
        QDir().mkpath(MapWindowsPath(SimInstrument::instance().config().dataPath));
        QDir().mkpath(KyrSysInfo->GetHomePath());
        KyrCom->SetBPositionZ(3.0);
    }
    ~TransferBenchWorld()
    {
        KyrCom = nullptr;
        link.reset();
        blocks.reset();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        for (const char* name : { "KyrExecPath", "KyrDataPath", "KyrHomePath" })
            qunsetenv(name);
        SimInstrument::instance().reset();
        InstallDialogService(nullptr);
        InstallClock(nullptr);
    }
    TransferBenchWorld(const TransferBenchWorld&) = delete;
    TransferBenchWorld& operator=(const TransferBenchWorld&) = delete;
};

// What one load and unload took: the robot commands (where robots are
// driven), the simulated span and the log lines. A paired side takes them
// from a run of its own, untimed, and both sides report them.
struct TransferRunFigures {
    int commands = 0;
    int64_t spanMs = 0;
    int64_t logLines = 0;
    bool finished = false;
};

inline void ReportTransferFigures(benchmark::State& state, const TransferRunFigures& f)
{
    if (f.commands > 0)
        state.counters["commands"] = f.commands;
    state.counters["sim_s"] = static_cast<double>(f.spanMs) / 1000.0;
    state.counters["log_lines"] = static_cast<double>(f.logLines);
}

// Offscreen unless told otherwise, shared memory of this run only.
inline int RunTransferBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KYR_SHM_PREFIX", kyrshm::RunPrefix("kyrbench"));
    QApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}
