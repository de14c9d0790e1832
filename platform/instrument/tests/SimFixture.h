#pragma once
// The simulated instrument at its power-on state for each test, with the
// helpers the instrument tests share.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <QThread>
#include <QVariant>

#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/SockServers.h"

class SimInstrumentTest : public ::testing::Test {
protected:
    void SetUp() override { SimInstrument::instance().reset(); }
    void TearDown() override { SimInstrument::instance().reset(); }

    static SimInstrument& sim() { return SimInstrument::instance(); }
    static MemoryBlockStore& blocks() { return SimInstrument::instance().memoryBlocks(); }
    // The item as published, or zero of the kind when it never was.
    static SimValue item(int table, int index, BlockItemKind kind)
    {
        return blocks().readItem(table, index, kind);
    }
};

// Records what the servers deliver, and on which thread.
class RecordingSink : public ISockSystemEvents {
public:
    HRESULT Invoke(std::int32_t dispId, const QVariant& argument) override
    {
        ids.push_back(dispId);
        arguments.push_back(argument);
        threads.push_back(QThread::currentThread());
        return S_OK;
    }
    [[nodiscard]] std::vector<int> codes() const
    {
        std::vector<int> out;
        for (const QVariant& a : arguments)
            out.push_back(a.toInt());
        return out;
    }
    std::vector<std::int32_t> ids;
    std::vector<QVariant> arguments;
    std::vector<QThread*> threads;
};

class RecordingIonSink : public ISockIonEvents {
public:
    HRESULT Invoke(std::int32_t, const QVariant& argument) override
    {
        codes.push_back(argument.toInt());
        return S_OK;
    }
    std::vector<int> codes;
};
