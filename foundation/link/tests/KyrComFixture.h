#pragma once
// A link on the GUI thread talking to the simulated instrument, which owns
// the five shared blocks of this test process for the length of the test.

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/link/KyrCom.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"

// One link operation and the calls it must make, for a table of them.
struct CallCase {
    const char* name;
    std::function<void(TKyrCom&)> call;
    QStringList expected;
};

class KyrComTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimInstrument::instance().reset();
        blocks_ = std::make_unique<SimSharedBlocks>();
        link_ = std::make_unique<TKyrCom>();
        // The SEM constant table lives as long as the process: start each
        // test from the instrument's power-on constants.
        link_->LoadSemConstants();
        sim().clearCalls();
    }
    void TearDown() override
    {
        link_.reset();
        blocks_.reset();
        SimInstrument::instance().reset();
    }

    static SimInstrument& sim() { return SimInstrument::instance(); }
    TKyrCom& com() { return *link_; }
    // The block item as the shared block holds it.
    SimValue item(int table, int index, BlockItemKind kind) { return blocks_->writer().readItem(table, index, kind); }
    void putItem(int table, int index, const SimValue& value) { blocks_->writer().writeItem(table, index, value); }

    // A call's inputs as text, "a,b,c".
    static QString argsOf(const SimCall& call)
    {
        QStringList parts;
        for (const QVariant& a : call.args)
            parts << a.toString();
        return parts.join(',');
    }
    // Every recorded call as "Server.slot(args)".
    static QStringList record()
    {
        QStringList out;
        for (const SimCall& c : sim().calls())
            out << QStringLiteral("%1.%2(%3)").arg(SockServerName(c.server)).arg(c.slot).arg(argsOf(c));
        return out;
    }
    // Each operation alone makes exactly the calls expected.
    void expectCalls(const std::vector<CallCase>& cases)
    {
        for (const CallCase& k : cases) {
            sim().clearCalls();
            k.call(com());
            EXPECT_EQ(record(), k.expected) << k.name;
        }
    }

    std::unique_ptr<SimSharedBlocks> blocks_;
    std::unique_ptr<TKyrCom> link_;
};
