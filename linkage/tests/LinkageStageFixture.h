#pragma once
// The linkage window on the simulated instrument's link and shared blocks,
// and the wafer link the stage tests fit.

#include <memory>
#include <optional>

#include <QDir>
#include <QStringList>

#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Database.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"

namespace linkagestagefixture
{

// Puts wafer (0, 0) at stage (10, 20) mm, unturned, one wafer mm a stage mm.
inline void FitWaferLink(TStageLinkNew& link)
{
    link.AddPoint(0.0, 0.0, 10.0, 20.0);
    link.AddPoint(1.0, 0.0, 11.0, 20.0);
    link.AddPoint(0.0, 1.0, 10.0, 21.0);
}

// The stage moves sent to the simulated instrument: "x,y,z" in um.
inline QStringList StageMoves()
{
    QStringList out;
    for (const SimCall& c : SimInstrument::instance().calls())
        if (c.method == QLatin1String("MoveAxes"))
            out << QStringLiteral("%1,%2,%3").arg(c.args[0].toDouble()).arg(c.args[1].toDouble()).arg(c.args[2].toDouble());
    return out;
}

// The simulated instrument behind the link and its shared blocks, and the
// database folder; made in a test's SetUp before any window, gone last.
struct SimLinkWorld {
    SimLinkWorld()
    {
        SimInstrument::instance().reset();
        blocks = std::make_unique<SimSharedBlocks>();
        link = std::make_unique<TKyrCom>();
        KyrCom = link.get();
        QDir().mkpath(KyrDataBaseFolder());
    }
    ~SimLinkWorld()
    {
        KyrCom = nullptr;
        link.reset();
        blocks.reset();
        SimInstrument::instance().reset();
    }
    SimLinkWorld(const SimLinkWorld&) = delete;
    SimLinkWorld& operator=(const SimLinkWorld&) = delete;

    std::unique_ptr<SimSharedBlocks> blocks;
    std::unique_ptr<TKyrCom> link;
};

// The linkage window with its tables open on that instrument.
struct LinkageStageWorld : SimLinkWorld {
    LinkageStageWorld()
    {
        FormLinkageApp = new TFormLinkageApp();
        FormLinkageApp->OpenTables();
        testenv::dialogs().clear();
        SimInstrument::instance().clearCalls();
    }
    ~LinkageStageWorld()
    {
        delete FormLinkageApp;
        FormLinkageApp = nullptr;
    }
};

} // namespace linkagestagefixture
