/*
 * Turns a table and item number into a byte offset within a named shared memory block, and reads
 * and writes values there under the block's mutex. The layout comes from regular arrays, given by
 * base and stride, and from listed offsets; both are folded once into a lookup that the item
 * accesses use. SharedBlock opens the mutex before the mapping, and only the master that owns the
 * mapping sets start values and removes the names. The typed accessors store little-endian bytes
 * through one checked and locked copy.
 */
#include "platform/shm/BlockLayout.h"

#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/shm/Extended80.h"
#include "platform/shm/LittleEndian.h"

namespace kyrshm
{

namespace
{

struct ArrayTable {
    int base;
    int stride;
    int count; // slots up to the start of the next region
};

// Array tables: offset = base + stride * index.
std::optional<ArrayTable> arrayTable(int table)
{
    // Table 19, item 3, for example, lies at kErrorFlags + 2 * 3. The count does not limit that
    // sum; it is there for ItemInSchema.
    switch (table) {
    case 0:
        return ArrayTable { monitor::kReservedTable0, 4, 9 };
    case 6:
        return ArrayTable { monitor::kVacuumStatus, 2, 201 };
    case 7:
        return ArrayTable { monitor::kValveState, 2, 201 };
    case 11:
        return ArrayTable { monitor::kReservedTable11, 2, 102 };
    case 16:
        return ArrayTable { monitor::kReservedTable16, 4, 21 };
    case 17:
        return ArrayTable { monitor::kReservedTable17, 4, 21 };
    case 19:
        return ArrayTable { monitor::kErrorFlags, 2, 152 };
    case 22:
        return ArrayTable { monitor::kReservedTable22, 2, 201 };
    case 23:
        return ArrayTable { monitor::kReservedTable23, 2, 201 };
    case 24:
        return ArrayTable { monitor::kReservedTable24, 2, 201 };
    case 25:
        return ArrayTable { monitor::kReservedTable25, 2, 203 };
    default:
        return std::nullopt;
    }
}

template <size_t N> int pick(const std::array<int, N>& offsets, int item)
{
    // Offset 0 is a real place in a block, so a missing item has to be -1.
    return item >= 0 && item < static_cast<int>(N) ? offsets[static_cast<size_t>(item)] : -1;
}

// Offset of an item of an enumerated table; -1 when the index is not listed.
int enumeratedOffset(int table, int item)
{
    using namespace monitor;
    // In these lists the position is the item number: item 10 of table 9 is kMagWord. Reordering
    // or dropping an entry would move the items after it to other places in the block.
    static constexpr std::array<int, 6> t3 { kApertureNumber, kApertureX, kApertureY, kApertureReserved3,
        kApertureReserved4, kApertureFlag };
    static constexpr std::array<int, 9> t5 { kVacuumReserved0, kVacuumReserved1, kVacuumErrorCode, kVacuumReserved3,
        kVacuumReserved4, kVacuumReserved5, kVacuumReserved6, kVacuumIOWord, kVacuumReserved8 };
    static constexpr std::array<int, 23> t9 { kIonCLSet, kIonOLCoarseSet, kIonOLFineSet, kIonOLSuperFineSet,
        kIonStigmaXSet, kIonStigmaYSet, kIonFineXSet, kIonFineYSet, kIonBeamShiftX, kIonBeamShiftY, kMagWord,
        kIonReserved11, kContrast, kNeutraliserFlag, kCLReading, kOLReading, kSecondFibVacuum, kChamberPressure,
        kProbeCurrent, kIonReserved19, kGammaOn, kGammaValue, kGasTempReady };
    static constexpr std::array<int, 5> t10 { kGunState, kMoveFlag, kGunReserved2, kSpotMode, kCLType };
    static constexpr std::array<int, 7> t12 { kShowerReserved0, kShowerReserved1, kShowerReadback, kShowerReserved3,
        kShowerReserved4, kShowerSetReadback, kShowerReserved6 };
    static constexpr std::array<int, 4> t13 { kDetectorReserved0, kDetectorReserved1, kDetectorKind,
        kDetectorReserved3 };
    static constexpr std::array<int, 3> t14 { kScanReserved0, kScanReserved1, kScanMode };
    static constexpr std::array<int, 5> t15 { kMagFactorX, kMagFactorY, kAccVoltage, kShiftX, kShiftY };
    static constexpr std::array<int, 2> t18 { kErrorAcknowledge, kErrorCursor };
    // The steps leave room for each item's width: four bytes up to item 6, ten from offset 28 on.
    // Item 24 at 224 ends with its four bytes at 228, the size of the stage block.
    static constexpr std::array<int, 25> t4 { 0, 4, 8, 12, 16, 20, 24, 28, 38, 48, 58, 68, 80, 84, 88, 92, 96, 100, 104,
        108, 112, 116, 120, 220, 224 };
    static constexpr std::array<int, 23> t8 { 0, 4, 14, 24, 34, 44, 54, 64, 76, 80, 84, 88, 92, 96, 100, 104, 108, 118,
        128, 130, 140, 150, 160 };
    switch (table) {
    case 1:
        return item >= 0 && item <= 22 ? kStageMemory + kExtendedBytes * item : -1;
    case 3:
        return pick(t3, item);
    case 4:
        return pick(t4, item);
    case 5:
        return pick(t5, item);
    case 8:
        return pick(t8, item);
    case 9:
        return pick(t9, item);
    case 10:
        return pick(t10, item);
    case 12:
        return pick(t12, item);
    case 13:
        return pick(t13, item);
    case 14:
        return pick(t14, item);
    case 15:
        return pick(t15, item);
    case 18:
        return pick(t18, item);
    case 20:
        // Items 0 to 22 are eight bytes apart; the last three stand alone and lie below 288, where
        // table 21 begins.
        if (item >= 0 && item <= 22)
            return 8 * item;
        return item == 23 ? 240 : item == 24 ? 244 : item == 25 ? 272 : -1;
    case 21:
        // The last item, 38, starts at 288 + 8 * 38 = 592, and eight bytes more reach the block's
        // size of 600.
        return item >= 0 && item <= 38 ? 288 + 8 * item : -1;
    case 26:
        // Eleven items of four bytes fill the 44 bytes of the block.
        return item >= 0 && item <= 10 ? 4 * item : -1;
    default:
        return -1;
    }
}

void putWord(uint8_t* view, int offset, int16_t v)
{
    // The low byte goes first whatever the byte order of the machine, so -2 is stored as FE FF.
    view[offset] = static_cast<uint8_t>(v & 0xFF);
    view[offset + 1] = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF);
}

void putInt32(uint8_t* view, int offset, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        view[offset + i] = static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

} // namespace

int BlockSize(const QString& blockName)
{
    switch (BlockOfName(blockName)) {
    case Block::CanDial:
        return 44;
    case Block::Ion:
        return 172;
    case Block::Stage:
        return 228;
    case Block::MonitoringSEM:
        return 600;
    default:
        // An unknown name gets this size too, so the result does not tell whether a block exists.
        return monitor::kSize;
    }
}

Block BlockOfName(const QString& blockName)
{
    if (blockName == kMonitorBlock)
        return Block::Monitor;
    if (blockName == kIonBlock)
        return Block::Ion;
    if (blockName == kStageBlock)
        return Block::Stage;
    if (blockName == kMonitoringSEMBlock)
        return Block::MonitoringSEM;
    if (blockName == kCanDialBlock)
        return Block::CanDial;
    return Block::None;
}

QString BlockName(Block block)
{
    switch (block) {
    case Block::Monitor:
        return kMonitorBlock;
    case Block::Ion:
        return kIonBlock;
    case Block::Stage:
        return kStageBlock;
    case Block::MonitoringSEM:
        return kMonitoringSEMBlock;
    case Block::CanDial:
        return kCanDialBlock;
    default:
        return {};
    }
}

QString MutexName(const QString& blockName)
{
    // Mapping and mutex need separate names; this is the one place that derives the second from
    // the first.
    return blockName + QStringLiteral("_MUT");
}

Block TableBlock(int table)
{
    switch (table) {
    case 4:
        return Block::Stage;
    case 8:
        return Block::Ion;
    case 20:
    case 21:
        return Block::MonitoringSEM;
    case 26:
        return Block::CanDial;
    default:
        // Table 2 has no layout. The tables of the other blocks were picked out above, so the rest
        // up to 26 belong to the monitor block.
        if (table < 0 || table == 2 || table > 26)
            return Block::None;
        return Block::Monitor;
    }
}

int ItemOffset(int table, int item)
{
    // The index is not checked here: item 200 of table 19 gives kErrorFlags + 400, beyond its 152
    // slots. An item missing from a listed table gives 0, which is also a valid offset. A caller
    // that is not sure of the item asks ItemInSchema first or uses SchemaOffset.
    if (const auto a = arrayTable(table))
        return a->base + a->stride * item;
    const int offset = enumeratedOffset(table, item);
    return offset < 0 ? 0 : offset;
}

bool ItemInSchema(int table, int item)
{
    if (const auto a = arrayTable(table))
        return item >= 0 && item < a->count;
    return enumeratedOffset(table, item) >= 0;
}

namespace
{

// Tables count at most a few hundred items; their offsets are listed once.
constexpr int kTables = 27;
// Must stay above the longest table, 203 items at present, or the items beyond it would be missing
// from the lookup.
constexpr int kMostItems = 1024;
// Made on first use, so that a start-up access from any other file finds it.
const std::array<std::vector<int>, kTables>& schemaOffsets()
{
    // A static local is initialised exactly once, even when several threads make the first access
    // together.
    static const std::array<std::vector<int>, kTables> offsets = [] {
        std::array<std::vector<int>, kTables> t;
        for (int table = 0; table < kTables; ++table)
            for (int i = 0; i < kMostItems; ++i)
                if (ItemInSchema(table, i)) {
                    // Grows the list just far enough for this item and fills skipped places with
                    // -1, so a gap reads as not listed. A table without items stays empty.
                    t[static_cast<size_t>(table)].resize(static_cast<size_t>(i) + 1, -1);
                    t[static_cast<size_t>(table)][static_cast<size_t>(i)] = ItemOffset(table, i);
                }
        return t;
    }();
    return offsets;
}

// SchemaOffset, for the item accesses of this file: a direct call that can
// be inlined.
inline int schemaOffset(int table, int item)
{
    // Negative numbers must be turned away before the casts below, which would make huge indexes
    // of them.
    if (table < 0 || table >= kTables || item < 0)
        return -1;
    const std::vector<int>& items = schemaOffsets()[static_cast<size_t>(table)];
    return static_cast<size_t>(item) < items.size() ? items[static_cast<size_t>(item)] : -1;
}

} // namespace

int SchemaOffset(int table, int item)
{
    return schemaOffset(table, item);
}

void InitialiseBlock(const QString& blockName, uint8_t* view, int size)
{
    if (!view)
        return;
    switch (BlockOfName(blockName)) {
    case Block::Monitor:
        // A view too small for the whole block is left untouched and not filled in part.
        if (size < BlockSize(kMonitorBlock))
            return;
        putWord(view, monitor::kMoveFlag, -1);
        putInt32(view, monitor::kDetectorKind, 1);
        putInt32(view, monitor::kErrorAcknowledge, 0);
        putInt32(view, monitor::kErrorCursor, -1);
        for (int i = 0; i <= 150; ++i)
            putWord(view, monitor::kErrorFlags + 2 * i, 0);
        putInt32(view, monitor::kCLType, 1);
        break;
    case Block::Stage:
        if (size < BlockSize(kStageBlock))
            return;
        // Item 23 of table 4 lies at offset 220.
        putInt32(view, ItemOffset(4, 23), -2);
        break;
    default:
        // The other blocks have no start values of their own and keep what the mapping holds.
        break;
    }
}

// ---------------------------------------------------------------- SharedBlock

SharedBlock::~SharedBlock()
{
    close();
}

bool SharedBlock::open(const QString& blockName, bool master)
{
    // Has to run while name_ is still the old one, because close() removes the names of the block
    // that was open before.
    close();
    name_ = blockName;
    if (mutex_.open(MutexName(blockName)) != OpenStatus::Ok)
        return false;
    if (mapping_.open(blockName, BlockSize(blockName), master) != OpenStatus::Ok)
        return false;
    // Resetting the block under a live master would wipe what it published
    // (the stage token above all); removing its names would cut its peers off.
    master_ = master && mapping_.owner();
    // Set when this process asked to be master but the mapping belongs to someone else. The open
    // still succeeds and the block is usable; its contents and names are left alone.
    anotherMaster_ = master && !mapping_.owner();
    if (master_) {
        // Its names go at this process's exit even when it is never closed.
        AtProcessExit(this, [blockName] {
            // Works from a copy of the name, so the handler reads nothing of this object when it
            // runs.
            RemoveObject(blockName);
            RemoveObject(MutexName(blockName));
        });
        OwnName(blockName);
        OwnName(MutexName(blockName));
        // Done under the mutex, so a peer that also takes it does not see the start values half
        // written.
        locked([&](uint8_t* view, int size) { InitialiseBlock(blockName, view, size); });
    }
    return true;
}

void SharedBlock::close()
{
    // Worked out before the mapping is closed, since isOpen() would no longer tell afterwards.
    const bool wasOwner = master_ && mapping_.isOpen();
    mapping_.close();
    mutex_.close();
    if (wasOwner) {
        // If the handler stayed registered, it would remove the names again at exit, perhaps after
        // a later master had created them anew.
        WithdrawAtProcessExit(this);
        DisownName(name_);
        DisownName(MutexName(name_));
        RemoveObject(name_);
        RemoveObject(MutexName(name_));
    }
    master_ = false;
    anotherMaster_ = false;
}

LockResult SharedBlock::locked(const std::function<void(uint8_t*, int)>& fn)
{
    if (!mapping_.isOpen())
        return LockResult::Failed;
    // If the mutex is not obtained within the time-out, fn does not run at all and the result says
    // why. Otherwise the hold lasts until this method returns.
    MutexHold hold(mutex_, kMutexTimeoutMs);
    if (hold.held())
        fn(mapping_.data(), mapping_.size());
    return hold.result();
}

// An item access is a table lookup, a try-lock that succeeds at once when the
// block is free (the deadline is only worked out under contention, and a
// holder that died is recovered there as well) and the copy.
template <class Copy> bool SharedBlock::atItem(int table, int item, int length, const Copy& copy)
{
    // The table has to belong to the block that is open, as TableBlock tells; only the offset and
    // the end of the mapping are checked here. The length is not compared with the item's width
    // either, so a caller that copies more than the item holds would reach into its neighbour.
    const int offset = schemaOffset(table, item);
    if (offset < 0 || length < 0 || !mapping_.isOpen() || offset + length > mapping_.size())
        return false;
    const MutexHold hold(mutex_, kMutexTimeoutMs);
    if (!hold.held())
        return false;
    copy(mapping_.data() + offset);
    return true;
}

bool SharedBlock::writeBytes(int table, int item, const void* bytes, int length)
{
    // False covers every reason for not copying: an unlisted item, a length that does not fit, a
    // closed block or a mutex not obtained.
    return atItem(table, item, length, [&](uint8_t* at) { std::memcpy(at, bytes, static_cast<size_t>(length)); });
}

bool SharedBlock::readBytes(int table, int item, void* bytes, int length)
{
    return atItem(table, item, length, [&](const uint8_t* at) { std::memcpy(bytes, at, static_cast<size_t>(length)); });
}

template <int N> bool SharedBlock::writeFixed(int table, int item, const uint8_t* bytes)
{
    // With the length known at compile time, the copy can shrink to a few instructions while the
    // mutex is held.
    return atItem(table, item, N, [&](uint8_t* at) { std::memcpy(at, bytes, N); });
}

template <int N> bool SharedBlock::readFixed(int table, int item, uint8_t* bytes)
{
    return atItem(table, item, N, [&](const uint8_t* at) { std::memcpy(bytes, at, N); });
}

bool SharedBlock::writeByte(int table, int item, uint8_t v)
{
    return writeFixed<1>(table, item, &v);
}

bool SharedBlock::writeWord(int table, int item, int16_t v)
{
    // Encoded before the lock is taken, so the mutex is held for the bare copy only.
    uint8_t b[2];
    PutLE<2>(b, static_cast<uint16_t>(v));
    return writeFixed<2>(table, item, b);
}

bool SharedBlock::writeInt32(int table, int item, int32_t v)
{
    uint8_t b[4];
    PutLE<4>(b, static_cast<uint32_t>(v));
    return writeFixed<4>(table, item, b);
}

bool SharedBlock::writeDouble(int table, int item, double v)
{
    uint8_t b[8];
    // Carries the bit pattern over unchanged, so special values such as infinities survive the
    // round trip.
    PutLE<8>(b, std::bit_cast<uint64_t>(v));
    return writeFixed<8>(table, item, b);
}

bool SharedBlock::writeExtended(int table, int item, double v)
{
    // The value takes ten bytes in the block, so it belongs only in items spaced for that width,
    // such as those of table 1.
    const Extended80 b = EncodeExtended(v);
    return writeFixed<10>(table, item, b.data());
}

bool SharedBlock::readByte(int table, int item, uint8_t& value)
{
    return readFixed<1>(table, item, &value);
}

bool SharedBlock::readWord(int table, int item, int16_t& value)
{
    uint8_t b[2];
    // On failure the caller's value stays as it was, and the other typed reads below behave the
    // same way.
    if (!readFixed<2>(table, item, b))
        return false;
    value = static_cast<int16_t>(GetLE<2>(b));
    return true;
}

bool SharedBlock::readInt32(int table, int item, int32_t& value)
{
    uint8_t b[4];
    if (!readFixed<4>(table, item, b))
        return false;
    // Goes through the unsigned type of the same width, so a stored FE FF FF FF comes back as -2.
    value = static_cast<int32_t>(static_cast<uint32_t>(GetLE<4>(b)));
    return true;
}

bool SharedBlock::readDouble(int table, int item, double& value)
{
    uint8_t b[8];
    if (!readFixed<8>(table, item, b))
        return false;
    value = std::bit_cast<double>(GetLE<8>(b));
    return true;
}

bool SharedBlock::readExtended(int table, int item, double& value)
{
    uint8_t b[10];
    if (!readFixed<10>(table, item, b))
        return false;
    // Decoded from the local copy after the mutex has been released.
    value = DecodeExtended(b);
    return true;
}

// ---------------------------------------------------------------- MasterBlocks

MasterBlocks::MasterBlocks()
{
    // The position here is the block's index in blocks_. A block that fails to open does not stop
    // the others; allOpen() tells afterwards whether one is missing.
    const Block order[] = { Block::Monitor, Block::Ion, Block::Stage, Block::MonitoringSEM, Block::CanDial };
    for (int i = 0; i < 5; ++i)
        blocks_[i].open(BlockName(order[i]), true);
}

SharedBlock& MasterBlocks::block(Block which)
{
    switch (which) {
    case Block::Ion:
        return ion();
    case Block::Stage:
        return stage();
    case Block::MonitoringSEM:
        return monitoringSEM();
    case Block::CanDial:
        return canDial();
    default:
        // Block::None ends up here as well, so a caller that must tell an unknown block from the
        // monitor has to check before asking.
        return monitor();
    }
}

bool MasterBlocks::anotherMaster() const
{
    for (const auto& b : blocks_) {
        // One block held by another master is enough, even if this process owns the other four.
        if (b.anotherMaster())
            return true;
    }
    return false;
}

bool MasterBlocks::allOpen() const
{
    for (const auto& b : blocks_) {
        if (!b.isOpen())
            return false;
    }
    return true;
}

} // namespace kyrshm
