#pragma once
// The wire format of the five shared blocks in which the hardware servers
// publish the instrument's state: their names, sizes, the table of every item
// address (table number, item index) with its byte offset, the values a block
// holds when its owner has just created it, and a locked item access for the
// block owner's side. The program's own block classes build on the same
// schema, so both sides agree byte for byte.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "platform/shm/SharedMemory.h"

namespace kyrshm
{

inline const QString kMonitorBlock = QStringLiteral("KyrMonitorData");
inline const QString kIonBlock = QStringLiteral("KyrIonData");
inline const QString kStageBlock = QStringLiteral("KyrStageData");
inline const QString kMonitoringSEMBlock = QStringLiteral("MonitoringSEMData");
inline const QString kCanDialBlock = QStringLiteral("CanDialData");

enum class Block { Monitor, Ion, Stage, MonitoringSEM, CanDial, None };

// Every block access waits this long for the block's mutex.
constexpr int kMutexTimeoutMs = 100;

// Bytes of a block by name; a name that is not one of the five gets 3872.
[[nodiscard]] int BlockSize(const QString& blockName);
// The block a name stands for; Block::None for any other name.
[[nodiscard]] Block BlockOfName(const QString& blockName);
[[nodiscard]] QString BlockName(Block block);
// The block mutex: the block name followed by "_MUT".
[[nodiscard]] QString MutexName(const QString& blockName);

// The block a table belongs to; Block::None for table 2 and numbers above 26.
[[nodiscard]] Block TableBlock(int table);
// Byte offset of an item inside its block. Array tables compute it for any
// index; a table that does not exist gives 0, as does an index outside an
// enumerated table's list.
[[nodiscard]] int ItemOffset(int table, int item);
// Whether the item is part of the layout: a defined table and, for an
// enumerated table its listed index, for an array table an index whose slot
// lies inside the table's region.
[[nodiscard]] bool ItemInSchema(int table, int item);
// The offset of an item of the schema from a table worked out once for the
// whole process; -1 when the item is not in the schema.
[[nodiscard]] int SchemaOffset(int table, int item);

// Sets up a freshly created block as its owner does (monitor block: move flag
// -1, detector kind 1, acknowledge 0, error cursor -1, error flags cleared,
// condenser-lens type 1; stage block: owner key -2). Call with the block's
// mutex held.
void InitialiseBlock(const QString& blockName, uint8_t* view, int size);

// One block as the owning side (the simulated instrument, a test) holds it:
// the mapping and its mutex, with item accesses that each take the mutex once.
class SharedBlock
{
public:
    SharedBlock() = default;
    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    // master: creates the block (or takes over one whose master is gone) and
    // initialises it; otherwise opens an existing one. A master that finds
    // another master alive maps the block as it stands, initialises nothing
    // and reports it (anotherMaster()). Returns whether the block is mapped.
    bool open(const QString& blockName, bool master);
    // Unmaps; the owning master also removes the names, so that a later
    // master starts afresh. Names another master uses are never removed.
    void close();
    // Whether open() as master found the block owned by a master still alive.
    [[nodiscard]] bool anotherMaster() const { return anotherMaster_; }
    [[nodiscard]] bool isOpen() const { return mapping_.isOpen(); }
    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] int size() const { return mapping_.size(); }

    // Runs fn on the view while the block's mutex is held; nothing runs when
    // the block is not mapped or the mutex was not obtained.
    LockResult locked(const std::function<void(uint8_t* view, int size)>& fn);

    // Copies between the item's slot and a buffer under the mutex; an item
    // outside the layout or a copy past the end of the block is refused.
    [[nodiscard]] bool writeBytes(int table, int item, const void* bytes, int length);
    [[nodiscard]] bool readBytes(int table, int item, void* bytes, int length);

    bool writeByte(int table, int item, uint8_t v) { return writeBytes(table, item, &v, 1); }
    bool writeWord(int table, int item, int16_t v);
    bool writeInt32(int table, int item, int32_t v);
    bool writeDouble(int table, int item, double v);
    bool writeExtended(int table, int item, double v);
    [[nodiscard]] std::optional<uint8_t> readByte(int table, int item);
    [[nodiscard]] std::optional<int16_t> readWord(int table, int item);
    [[nodiscard]] std::optional<int32_t> readInt32(int table, int item);
    [[nodiscard]] std::optional<double> readDouble(int table, int item);
    [[nodiscard]] std::optional<double> readExtended(int table, int item);

private:
    SharedMapping mapping_;
    RobustMutex mutex_;
    QString name_;
    bool master_ = false;
    bool anotherMaster_ = false;
};

// The five blocks created and initialised as the hardware servers do at their
// start; they live as long as this object.
class MasterBlocks
{
public:
    MasterBlocks();
    [[nodiscard]] SharedBlock& monitor() { return blocks_[0]; }
    [[nodiscard]] SharedBlock& ion() { return blocks_[1]; }
    [[nodiscard]] SharedBlock& stage() { return blocks_[2]; }
    [[nodiscard]] SharedBlock& monitoringSEM() { return blocks_[3]; }
    [[nodiscard]] SharedBlock& canDial() { return blocks_[4]; }
    [[nodiscard]] SharedBlock& block(Block which);
    [[nodiscard]] bool allOpen() const;
    // Whether another master, alive, already owned any of the blocks.
    [[nodiscard]] bool anotherMaster() const;

private:
    SharedBlock blocks_[5];
};

} // namespace kyrshm
