/*
 * Publishes the simulated instrument's values into named shared blocks and reads them back. Items
 * are addressed by table and index: the table selects the block, the value's kind selects the
 * typed access. Nothing is published until createBlocks has run, nor while another master owns the
 * blocks. One mutex guards the block set in every method that uses it, and SimSharedBlocks ties a
 * writer's attachment to the instrument to its own lifetime.
 */
#include "platform/instrument/SharedBlockWriter.h"

#include <cstring>

#include <QLoggingCategory>

#include "platform/base/ChangeNotices.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/TransferWorld.h"
#include "platform/shm/BlockLayout.h"

Q_LOGGING_CATEGORY(lcSimBlocks, "kyr.sim.blocks")

SharedBlockWriter::SharedBlockWriter() = default;
// Defined here because the header only forward-declares MasterBlocks, and destroying the
// unique_ptr needs the complete type.
SharedBlockWriter::~SharedBlockWriter() = default;

void SharedBlockWriter::createBlocks()
{
    std::lock_guard lock(mutex_);
    if (!blocks_) {
        blocks_ = std::make_unique<kyrshm::MasterBlocks>();
        if (blocks_->anotherMaster())
            qCWarning(lcSimBlocks)
                << "another master owns the shared blocks; the instrument publishes nothing into them";
        else if (!blocks_->allOpen())
            qCWarning(lcSimBlocks)
                << "not every shared block could be created; the instrument publishes only in those that were";
        // The first call ends here; the reset below is for later calls, which keep the existing
        // MasterBlocks object.
        return;
    }
    // Resetting would wipe the values of the master that owns the blocks.
    if (blocks_->anotherMaster())
        return;
    for (kyrshm::Block b : { kyrshm::Block::Monitor, kyrshm::Block::Ion, kyrshm::Block::Stage,
             kyrshm::Block::MonitoringSEM, kyrshm::Block::CanDial }) {
        kyrshm::SharedBlock& block = blocks_->block(b);
        const QString name = kyrshm::BlockName(b);
        (void)block.locked([&](uint8_t* view, int size) {
            // Zeroing the whole view first leaves no earlier value wherever the initialiser writes
            // nothing.
            std::memset(view, 0, static_cast<size_t>(size));
            kyrshm::InitialiseBlock(name, view, size);
        });
    }
}

void SharedBlockWriter::writeItem(int table, int index, const SimValue& value)
{
    std::lock_guard lock(mutex_);
    const kyrshm::Block b = kyrshm::TableBlock(table);
    // Asks blocks_ directly: this class's own anotherMaster() would lock the non-recursive mutex_
    // a second time. The null test must stay first.
    if (!blocks_ || b == kyrshm::Block::None || blocks_->anotherMaster())
        return;
    kyrshm::SharedBlock& block = blocks_->block(b);
    // A block that is not open drops the item silently; the warning below is for writes that an
    // open block did not accept.
    if (!block.isOpen())
        return;
    bool ok = false;
    switch (value.kind()) {
    case BlockItemKind::Byte:
        ok = block.writeByte(table, index, static_cast<uint8_t>(value.toInt()));
        break;
    case BlockItemKind::Word:
        ok = block.writeWord(table, index, value.toSignedWord());
        break;
    case BlockItemKind::Int32:
        ok = block.writeInt32(table, index, static_cast<int32_t>(value.toInt()));
        break;
    case BlockItemKind::Double:
        ok = block.writeDouble(table, index, value.toDouble());
        break;
    case BlockItemKind::Extended:
        ok = block.writeExtended(table, index, value.toDouble());
        break;
    case BlockItemKind::Bytes: {
        // The named array keeps the bytes alive while the block reads them through the raw
        // pointer.
        const QByteArray bytes = value.toBytes();
        ok = block.writeBytes(table, index, bytes.constData(), static_cast<int>(bytes.size()));
        break;
    }
    }
    if (!ok)
        qCWarning(lcSimBlocks) << "item" << table << "." << index << "was not written";
}

SimValue SharedBlockWriter::readItem(int table, int index, BlockItemKind kind)
{
    std::lock_guard lock(mutex_);
    const kyrshm::Block b = kyrshm::TableBlock(table);
    // Unlike writeItem, there is no test for another master, so reads still go to the block then.
    if (!blocks_ || b == kyrshm::Block::None)
        return SimValue::zero(kind);
    kyrshm::SharedBlock& block = blocks_->block(b);
    switch (kind) {
    case BlockItemKind::Byte:
        // A read that yields no value becomes zero here and in the cases below, so a caller cannot
        // tell it from a stored zero.
        return SimValue::byte(block.readByte(table, index).value_or(0));
    case BlockItemKind::Word:
        return SimValue::word(block.readWord(table, index).value_or(0));
    case BlockItemKind::Int32:
        return SimValue::int32(block.readInt32(table, index).value_or(0));
    case BlockItemKind::Double:
        return SimValue::real(block.readDouble(table, index).value_or(0.0));
    case BlockItemKind::Extended:
        return SimValue::extended(block.readExtended(table, index).value_or(0.0));
    case BlockItemKind::Bytes:
        return SimValue::zero(kind); // no item is read back as raw bytes
    }
    return SimValue::zero(kind);
}

bool SharedBlockWriter::anotherMaster() const
{
    std::lock_guard lock(mutex_);
    return blocks_ && blocks_->anotherMaster();
}

bool SharedBlockWriter::isOpen() const
{
    std::lock_guard lock(mutex_);
    // False before createBlocks has run, as well as when a block is not open.
    return blocks_ && blocks_->allOpen();
}

SimSharedBlocks::SimSharedBlocks()
{
    // The instrument gets a plain pointer to the member, which is already constructed when this
    // body runs.
    SimInstrument::instance().attachBlocks(&writer_);
}

SimSharedBlocks::~SimSharedBlocks()
{
    // Runs before writer_ is destroyed, so the instrument is detached while the pointer is still
    // valid.
    SimInstrument::instance().attachBlocks(nullptr);
}

QStringList ProgramSharedNames()
{
    QStringList names { QString::fromLatin1(TransferWorld::kName), QString::fromLatin1(changenotices::kCounterName) };
    // Gives 2 + 5 × 2 = 12 names, each block followed by its mutex. The block list matches the one
    // in createBlocks; a new block has to be added to both.
    for (kyrshm::Block b : { kyrshm::Block::Monitor, kyrshm::Block::Ion, kyrshm::Block::Stage,
             kyrshm::Block::MonitoringSEM, kyrshm::Block::CanDial })
        names << kyrshm::BlockName(b) << kyrshm::MutexName(kyrshm::BlockName(b));
    return names;
}
