#pragma once
// The simulated instrument's blocks in real shared memory: the instrument
// owns the five named blocks as their master, as the hardware servers do, so
// that every link (on any thread, or in another process) opening them as
// slave sees what the instrument publishes, and the instrument reads back what
// the program writes there.

#include <memory>
#include <mutex>

#include <QStringList>

#include "platform/instrument/SimBlocks.h"

namespace kyrshm
{
class MasterBlocks;
}

class SharedBlockWriter : public SimBlockWriter
{
public:
    SharedBlockWriter();
    ~SharedBlockWriter() override;

    // The first call creates the five blocks; a later one (the instrument
    // taking the writer again) puts them back to their initial content and
    // keeps their names, so views opened meanwhile stay valid.
    void createBlocks() override;
    // Items of no block, outside the layout, or of a block that could not be
    // created are dropped; reads of them give zero of the kind.
    void writeItem(int table, int index, const SimValue& value) override;
    [[nodiscard]] SimValue readItem(int table, int index, BlockItemKind kind) override;

    // Whether all five blocks are mapped.
    [[nodiscard]] bool isOpen() const;
    // Whether another master (a second program) owned the blocks when they
    // were created. The instrument then publishes nothing into them, so the
    // live master's values stay as they are.
    [[nodiscard]] bool anotherMaster() const;

private:
    mutable std::mutex mutex_;
    std::unique_ptr<kyrshm::MasterBlocks> blocks_;
};

// Attaches the process's simulated instrument to the named shared blocks for
// as long as it lives, and back to its internal store afterwards. The
// program holds one from start to end; tests hold one per test.
class SimSharedBlocks
{
public:
    SimSharedBlocks();
    ~SimSharedBlocks();
    SimSharedBlocks(const SimSharedBlocks&) = delete;
    SimSharedBlocks& operator=(const SimSharedBlocks&) = delete;

    [[nodiscard]] SharedBlockWriter& writer() { return writer_; }

private:
    SharedBlockWriter writer_;
};

// The shared-memory names a program makes under its prefix: the five blocks
// and their mutexes, the transfer world and the settings files' change
// counter (without the prefix).
[[nodiscard]] QStringList ProgramSharedNames();
