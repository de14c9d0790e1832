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

// The monitor block's fields by byte offset, each with its item address
// (table.item) and width. Array tables (0, 6, 7, 11, 16, 17, 19, 22 to 25)
// start at their field and run to the next field; the fields named Reserved
// keep their places in the wire format, though no operation reads them.
namespace monitor
{
constexpr int kExtendedBytes = 10;               // one extended value, no padding
constexpr int kStageMemory = 0;                  // 1.0..1.22, extended x 23
constexpr int kReservedTable16 = 232;            // 16.i, 32-bit x 21
constexpr int kReservedTable17 = 316;            // 17.i, 32-bit x 21
constexpr int kReservedTable0 = 400;             // 0.i, 32-bit x 9
constexpr int kApertureNumber = 436;             // 3.0, 32-bit
constexpr int kApertureX = 440;                  // 3.1, 32-bit
constexpr int kApertureY = 444;                  // 3.2, 32-bit
constexpr int kApertureReserved3 = 448;          // 3.3
constexpr int kApertureReserved4 = 452;          // 3.4
constexpr int kApertureFlag = 456;               // 3.5, word: the number reads -1 while set
constexpr int kVacuumReserved0 = 460;            // 5.0, 51 bytes
constexpr int kVacuumReserved1 = 511;            // 5.1, 53 bytes
constexpr int kVacuumErrorCode = 564;            // 5.2, 32-bit
constexpr int kVacuumIOWord = 568;               // 5.7, 32-bit; 0x400 stage lock
constexpr int kVacuumReserved3 = 572;            // 5.3
constexpr int kVacuumReserved4 = 576;            // 5.4
constexpr int kVacuumReserved5 = 580;            // 5.5
constexpr int kVacuumReserved6 = 584;            // 5.6
constexpr int kVacuumReserved8 = 588;            // 5.8
constexpr int kVacuumStatus = 592;               // 6.i, word x 201
constexpr int kValveState = 994;                 // 7.i, word x 201; 2 = open
constexpr int kReservedTable24 = 1396;           // 24.i, word x 201
constexpr int kReservedTable22 = 1798;           // 22.i, word x 201
constexpr int kReservedTable23 = 2200;           // 23.i, word x 201
constexpr int kReservedTable25 = 2602;           // 25.i, words up to 3007
constexpr int kIonCLSet = 3008;                  // 9.0, extended
constexpr int kIonOLCoarseSet = 3018;            // 9.1, extended
constexpr int kIonOLFineSet = 3028;              // 9.2, extended
constexpr int kIonOLSuperFineSet = 3038;         // 9.3, extended
constexpr int kIonStigmaXSet = 3048;             // 9.4, extended
constexpr int kIonStigmaYSet = 3058;             // 9.5, extended
constexpr int kIonFineXSet = 3068;               // 9.6, extended
constexpr int kIonFineYSet = 3078;               // 9.7, extended
constexpr int kIonBeamShiftX = 3088;             // 9.8, extended, um
constexpr int kIonBeamShiftY = 3098;             // 9.9, extended, um
constexpr int kMagWord = 3108;                   // 9.10, 32-bit: step, channel 0, channel 1
constexpr int kIonReserved11 = 3112;             // 9.11, extended
constexpr int kContrast = 3122;                  // 9.12, extended
constexpr int kNeutraliserFlag = 3132;           // 9.13, word
constexpr int kCLReading = 3134;                 // 9.14, extended
constexpr int kOLReading = 3144;                 // 9.15, extended
constexpr int kSecondFibVacuum = 3154;           // 9.16, extended, Pa
constexpr int kChamberPressure = 3164;           // 9.17, extended, Pa
constexpr int kProbeCurrent = 3174;              // 9.18, extended
constexpr int kIonReserved19 = 3184;             // 9.19, extended
constexpr int kGammaOn = 3194;                   // 9.20, word
constexpr int kGammaValue = 3196;                // 9.21, extended
constexpr int kGasTempReady = 3206;              // 9.22, word
constexpr int kGunState = 3208;                  // 10.0, word
constexpr int kMoveFlag = 3210;                  // 10.1, word
constexpr int kGunReserved2 = 3212;              // 10.2, extended
constexpr int kSpotMode = 3222;                  // 10.3, word
constexpr int kCLType = 3224;                    // 10.4, 32-bit, 0..5
constexpr int kReservedTable11 = 3228;           // 11.i, word x 102
constexpr int kShowerReserved0 = 3432;           // 12.0, double
constexpr int kShowerReserved1 = 3440;           // 12.1, double
constexpr int kShowerReadback = 3448;            // 12.2, double
constexpr int kShowerReserved3 = 3456;           // 12.3, double
constexpr int kShowerReserved4 = 3464;           // 12.4, double
constexpr int kShowerSetReadback = 3472;         // 12.5, double
constexpr int kShowerReserved6 = 3480;           // 12.6, 4 bytes
constexpr int kDetectorReserved0 = 3484;         // 13.0, 8 bytes
constexpr int kDetectorReserved1 = 3492;         // 13.1, 8 bytes
constexpr int kDetectorKind = 3500;              // 13.2, 32-bit: 0 ion, else electron
constexpr int kDetectorReserved3 = 3504;         // 13.3
constexpr int kScanReserved0 = 3508;             // 14.0
constexpr int kScanReserved1 = 3512;             // 14.1
constexpr int kScanMode = 3516;                  // 14.2, 32-bit
constexpr int kMagFactorX = 3520;                // 15.0, double
constexpr int kMagFactorY = 3528;                // 15.1, double
constexpr int kAccVoltage = 3536;                // 15.2, double, kV
constexpr int kShiftX = 3544;                    // 15.3, double
constexpr int kShiftY = 3552;                    // 15.4, double
constexpr int kErrorAcknowledge = 3560;          // 18.0, 32-bit: 2 = the list was closed
constexpr int kErrorCursor = 3564;               // 18.1, 32-bit: -1 none
constexpr int kErrorFlags = 3568;                // 19.i, word per error number 0..150
constexpr int kSize = 3872;
} // namespace monitor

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

    bool writeByte(int table, int item, uint8_t v);
    bool writeWord(int table, int item, int16_t v);
    bool writeInt32(int table, int item, int32_t v);
    bool writeDouble(int table, int item, double v);
    bool writeExtended(int table, int item, double v);
    [[nodiscard]] std::optional<uint8_t> readByte(int table, int item)
    {
        return readAs<uint8_t>(&SharedBlock::readByte, table, item);
    }
    [[nodiscard]] std::optional<int16_t> readWord(int table, int item)
    {
        return readAs<int16_t>(&SharedBlock::readWord, table, item);
    }
    [[nodiscard]] std::optional<int32_t> readInt32(int table, int item)
    {
        return readAs<int32_t>(&SharedBlock::readInt32, table, item);
    }
    [[nodiscard]] std::optional<double> readDouble(int table, int item)
    {
        return readAs<double>(&SharedBlock::readDouble, table, item);
    }
    [[nodiscard]] std::optional<double> readExtended(int table, int item)
    {
        return readAs<double>(&SharedBlock::readExtended, table, item);
    }
    // The same reads into `value`, which a failed read leaves as it was.
    bool readByte(int table, int item, uint8_t& value);
    bool readWord(int table, int item, int16_t& value);
    bool readInt32(int table, int item, int32_t& value);
    bool readDouble(int table, int item, double& value);
    bool readExtended(int table, int item, double& value);

private:
    // The optional forms are built inline, in the caller: returned from the
    // library, the compiler put such an optional together in memory and read
    // it back whole, a stall as long as the rest of the access.
    template <typename T>
    std::optional<T> readAs(bool (SharedBlock::*read)(int, int, T&), int table, int item)
    {
        T v {};
        if (!(this->*read)(table, item, v))
            return std::nullopt;
        return v;
    }

    // Locates the item, checks that length bytes of it lie inside the block,
    // takes the lock and hands copy the item's place: every item access.
    template <class Copy>
    [[gnu::visibility("hidden")]] bool atItem(int table, int item, int length, const Copy& copy);
    // An item of N bytes: the checks of readBytes and writeBytes and a copy
    // of a size known at compile time.
    template <int N> [[gnu::visibility("hidden")]] bool readFixed(int table, int item, uint8_t* bytes);
    template <int N> [[gnu::visibility("hidden")]] bool writeFixed(int table, int item, const uint8_t* bytes);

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
