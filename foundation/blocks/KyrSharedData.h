#pragma once
// One shared block with its mutex and typed item access. Every access is one
// wait for the block's mutex, one seek and one copy, and tells its caller
// whether it happened: a read that could not take place hands back zero, never
// the value of an earlier access, and a write that was lost says so.

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>

#include "foundation/blocks/SharedMemory.h"

// The schema of the five blocks: the byte offset of an item (table number,
// item index) inside its block.
class TSeekPosition
{
public:
    // Array tables compute the offset for any index; a table that does not
    // exist (2, above 26) and an index outside an enumerated table give 0.
    [[nodiscard]] int32_t GetOffset(uint8_t table, int32_t item) const;
};

// The kind code of an access fixes the number of bytes moved.
enum class TItemKind : uint8_t {
    Byte = 0, // 1 byte
    Word = 1, // 2 bytes
    Integer = 2, // 4 bytes
    Integer2 = 3, // 4 bytes; no item uses it
    Double = 4, // 8 bytes
    Extended = 5, // 10 bytes, 80-bit extended float
    Bytes = 6, // as many as the caller gives
};

// Inline: every item access asks it.
[[nodiscard]] constexpr int ItemKindSize(TItemKind kind)
{
    switch (kind) {
    case TItemKind::Byte:
        return 1;
    case TItemKind::Word:
        return 2;
    case TItemKind::Integer:
    case TItemKind::Integer2:
        return 4;
    case TItemKind::Double:
        return 8;
    case TItemKind::Extended:
        return 10;
    default:
        return 0;
    }
}

// How an access went.
enum class TBlockAccess : uint8_t {
    Done,
    Recovered, // done, after taking over a mutex whose holder had died
    NoBlock, // the block is not mapped (no server created it)
    TimedOut, // the mutex stayed held by someone else for the whole wait
    MutexFailed, // the mutex could not be waited for at all
    OutsideLayout, // the item is not part of this block, or the bytes pass its end
};

[[nodiscard]] inline bool Succeeded(TBlockAccess r)
{
    return r == TBlockAccess::Done || r == TBlockAccess::Recovered;
}
[[nodiscard]] QString BlockAccessText(TBlockAccess r);

class TKyrSharedData : public TSharedMemory
{
public:
    // The size comes from the block name; the mutex is the name + "_MUT".
    // master: this object creates the block (as the hardware servers do) and
    // removes its name when it goes.
    TKyrSharedData(const QString& blockName, bool master);
    ~TKyrSharedData() override;

    // Whether this object is the block's master: created as master and no
    // other master was alive then.
    [[nodiscard]] bool Master() const { return master_; }
    // Created as master while another master was alive.
    [[nodiscard]] bool AnotherMaster() const { return anotherMaster_; }
    [[nodiscard]] const QString& BlockName() const { return blockName_; }
    [[nodiscard]] TMutex& Mutex() { return mutex_; }
    [[nodiscard]] const TSeekPosition& Schema() const { return *schema_; }

    // Writes kind 0..5 from `value` (kind 5: the 10 encoded bytes).
    TBlockAccess WriteItem(uint8_t table, int32_t item, const void* value, TItemKind kind);
    // The bytes are copied first, so the caller may reuse its buffer at once.
    TBlockAccess WriteItemBytes(uint8_t table, int32_t item, const void* bytes, int32_t length);
    // Reads kind 0..5 into the value buffer; the buffer is cleared first, so a
    // failed read leaves zero there.
    TBlockAccess ReadItem(uint8_t table, int32_t item, TItemKind kind);
    // Reads into the caller's buffer; shortened at the end of the block.
    TBlockAccess ReadItemBytes(uint8_t table, int32_t item, void* buffer, int32_t length);
    // Puts the stream position at the item.
    void SeekItem(uint8_t table, int32_t item);

    [[nodiscard]] const uint8_t* ValueBuffer() const { return value_; }
    [[nodiscard]] TBlockAccess LastAccess() const { return last_; }

    // Typed forms of the accesses above (little-endian in the block).
    TBlockAccess WriteByte(uint8_t table, int32_t item, uint8_t v);
    TBlockAccess WriteWord(uint8_t table, int32_t item, int16_t v);
    TBlockAccess WriteInteger(uint8_t table, int32_t item, int32_t v);
    TBlockAccess WriteDouble(uint8_t table, int32_t item, double v);
    TBlockAccess WriteExtended(uint8_t table, int32_t item, double v);
    // Each returns 0 when the read did not happen; `result` receives the outcome.
    uint8_t ReadByte(uint8_t table, int32_t item, TBlockAccess* result = nullptr);
    int16_t ReadWord(uint8_t table, int32_t item, TBlockAccess* result = nullptr);
    int32_t ReadInteger(uint8_t table, int32_t item, TBlockAccess* result = nullptr);
    double ReadDouble(uint8_t table, int32_t item, TBlockAccess* result = nullptr);
    double ReadExtended(uint8_t table, int32_t item, TBlockAccess* result = nullptr);

protected:
    // Runs `action` under one hold of the block mutex, for operations that must
    // read and write several items without another process in between. Inside
    // it, use only the Held* accesses.
    TBlockAccess Hold(const std::function<void()>& action);
    bool HeldRead(uint8_t table, int32_t item, void* buffer, int32_t length);
    bool HeldWrite(uint8_t table, int32_t item, const void* bytes, int32_t length);
    int32_t HeldReadInteger(uint8_t table, int32_t item);
    bool HeldWriteInteger(uint8_t table, int32_t item, int32_t v);

private:
    // Runs while the mutex is held: seek, then one copy.
    void DoAccess(TMutex* sender);
    // The item accesses' own path, called only inside this library: kept
    // out of its exported names so that calls along it are direct and can
    // be inlined (a typed read or write is a few bytes under the mutex).
    [[gnu::visibility("hidden")]] void DoItemAccess();
    [[gnu::visibility("hidden")]] TBlockAccess Run();
    // A typed item of N bytes, whole inside the view: one try of the mutex
    // and a copy of a size known at compile time; anything else (no view, a
    // hold in progress, an item that reaches past the view) goes through Run.
    template <int N, bool Write>
    [[gnu::visibility("hidden")]] TBlockAccess fixedAccess(uint8_t table, int32_t item, uint8_t* data);
    // The outcome of a wait for the mutex, once the access under it is over.
    [[gnu::visibility("hidden")]] TBlockAccess Settle(TMutexResult got);
    template <int N> [[gnu::visibility("hidden")]] TBlockAccess readFixed(uint8_t table, int32_t item, TItemKind kind);
    template <int N>
    [[gnu::visibility("hidden")]] TBlockAccess writeFixed(
        uint8_t table, int32_t item, const void* value, TItemKind kind);
    [[gnu::visibility("hidden")]] TBlockAccess readItem(uint8_t table, int32_t item, TItemKind kind);
    [[gnu::visibility("hidden")]] TBlockAccess writeItem(
        uint8_t table, int32_t item, const void* value, TItemKind kind);
    [[nodiscard]] bool InLayout(uint8_t table, int32_t item) const;
    // The item's offset in this block, or -1 when it is not part of it.
    [[nodiscard]] int32_t OffsetInBlock(uint8_t table, int32_t item) const;

    bool master_;
    bool anotherMaster_ = false;
    QString blockName_;
    int ownBlock_ = 0; // the layout this block follows (a kyrshm::Block)
    TMutex mutex_;
    bool mutexOpen_ = false;

    // The pending access, consumed by DoAccess.
    uint8_t table_ = 0;
    int32_t item_ = 0;
    int32_t offset_ = 0;
    // The offset of the item accessed last (-1: outside the layout).
    int lastTable_ = -1;
    int32_t lastItem_ = -1;
    int32_t lastOffset_ = -1;
    int32_t length_ = 0;
    bool write_ = false;
    void* data_ = nullptr;
    TItemKind kind_ = TItemKind::Byte;
    std::unique_ptr<uint8_t[]> rawCopy_;
    std::function<void()> heldAction_;
    int moved_ = 0;

    uint8_t value_[10] = {};
    std::unique_ptr<TSeekPosition> schema_;
    TBlockAccess last_ = TBlockAccess::Done;
};
