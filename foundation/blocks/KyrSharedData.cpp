/*
 * Provides mutex-guarded access to the items of a named shared-memory block, addressed by table
 * and item number. Typed reads and writes pass through value_ and fixedAccess, which copies a size
 * known at compile time. Raw bytes, held actions and items that do not fit the view go through
 * Run, which works from the pending-access fields. Hold runs a caller's action under one mutex
 * hold, and the Held calls are the ones to use inside it, as they take no lock. The pending
 * access, value_ and last_ are fields of the object, so it carries one access at a time.
 */
#include "foundation/blocks/KyrSharedData.h"

#include <bit>
#include <cstring>
#include <type_traits>

#include <QLoggingCategory>

#include "platform/shm/BlockLayout.h"
#include "platform/shm/Extended80.h"
#include "platform/shm/LittleEndian.h"

Q_LOGGING_CATEGORY(lcBlocks, "kyr.blocks")

int32_t TSeekPosition::GetOffset(uint8_t table, int32_t item) const
{
    return kyrshm::ItemOffset(table, item);
}

QString BlockAccessText(TBlockAccess r)
{
    // There is no default, so compilers that check enum switches can point out a new value without
    // a text; the empty string covers a number outside the enum.
    switch (r) {
    case TBlockAccess::Done:
        return QStringLiteral("done");
    case TBlockAccess::Recovered:
        return QStringLiteral("done after recovering an abandoned mutex");
    case TBlockAccess::NoBlock:
        return QStringLiteral("block not available");
    case TBlockAccess::TimedOut:
        return QStringLiteral("mutex wait timed out");
    case TBlockAccess::MutexFailed:
        return QStringLiteral("mutex not available");
    case TBlockAccess::OutsideLayout:
        return QStringLiteral("item outside the block");
    }
    return {};
}

TKyrSharedData::TKyrSharedData(const QString& blockName, bool master)
    : TSharedMemory(blockName, kyrshm::BlockSize(blockName), master)
    , master_(master)
    , blockName_(blockName)
    , schema_(std::make_unique<TSeekPosition>())
{
    // A second master must neither reset what the live one published nor
    // remove its names: it works on the block as a slave does.
    if (master && HasView() && !mapping_.owner()) {
        master_ = false;
        anotherMaster_ = true;
        qCWarning(lcBlocks) << "block" << blockName << "already has a live master; not taken over";
    }
    kyrshm::Block own = kyrshm::BlockOfName(blockName);
    if (own == kyrshm::Block::None)
        own = kyrshm::Block::Monitor; // other names get the monitor block's size, so its layout
    ownBlock_ = static_cast<int>(own);
    // The mutex name is derived from the block name, so users of the same block meet at the same
    // mutex without further agreement.
    mutex_.SetName(kyrshm::MutexName(blockName));
    mutex_.OnExecute = [this](TMutex* sender) { DoAccess(sender); };
    // A mutex that does not open does not stop construction; accesses then report MutexFailed.
    mutexOpen_ = mutex_.Open();
    if (!mutexOpen_)
        qCWarning(lcBlocks) << "mutex" << mutex_.Name() << "could not be opened";
}

TKyrSharedData::~TKyrSharedData()
{
    mutex_.Close();
    if (master_ && HasView()) {
        // The block and its mutex go with their owner, as a Windows object
        // goes with its last handle; a later owner starts afresh.
        kyrshm::RemoveObject(blockName_);
        kyrshm::RemoveObject(kyrshm::MutexName(blockName_));
    }
}

// Returns -1 for a table that belongs to another block, so a valid table number cannot reach into
// the wrong memory. Callers treat a negative offset as outside the layout.
int32_t TKyrSharedData::OffsetInBlock(uint8_t table, int32_t item) const
{
    if (static_cast<int>(kyrshm::TableBlock(table)) != ownBlock_)
        return -1;
    return kyrshm::SchemaOffset(table, item);
}

bool TKyrSharedData::InLayout(uint8_t table, int32_t item) const
{
    return OffsetInBlock(table, item) >= 0;
}

// Only moves the stream position. It checks nothing, so HeldRead and HeldWrite ask InLayout first.
void TKyrSharedData::SeekItem(uint8_t table, int32_t item)
{
    Seek(schema_->GetOffset(table, item), 0);
}

// Carries out the pending access, or the held action if one is set. The checks run in a fixed
// order, view, layout, mutex, so the result names the first obstacle and the mutex is not waited
// for when the access cannot succeed. A held action skips the layout check because it picks its
// own items.
TBlockAccess TKyrSharedData::Run()
{
    moved_ = 0;
    if (!HasView())
        return last_ = TBlockAccess::NoBlock;
    if (!heldAction_) {
        // Callers read the same items over and over (a monitor's tick): the
        // layout is fixed, so the last item's offset is kept.
        if (table_ != lastTable_ || item_ != lastItem_) {
            // A refused item is kept too: its -1 stays in lastOffset_ and a repeat is turned down
            // without a new lookup.
            lastOffset_ = OffsetInBlock(table_, item_);
            lastTable_ = table_;
            lastItem_ = item_;
        }
        offset_ = lastOffset_;
        if (offset_ < 0)
            return last_ = TBlockAccess::OutsideLayout;
    }
    if (!mutexOpen_)
        return last_ = TBlockAccess::MutexFailed;
    // A held action arrives through the OnExecute callback and DoAccess; a single item is copied
    // directly by DoItemAccess.
    const TMutexResult got = heldAction_ ? mutex_.Execute() : mutex_.ExecuteWith([this] { DoItemAccess(); });
    Settle(got);
    // The mutex was obtained, so Settle has reported success; the negative count is what shows
    // that the copy was refused.
    if (Succeeded(last_) && !heldAction_ && moved_ < 0)
        last_ = TBlockAccess::OutsideLayout; // a write that would pass the end is refused whole
    return last_;
}

// Turns the outcome of the mutex wait into last_. Abandoned counts as recovered, not failed,
// because the access did run under the mutex even though the earlier holder died.
TBlockAccess TKyrSharedData::Settle(TMutexResult got)
{
    switch (got) {
    case TMutexResult::Obtained:
        last_ = TBlockAccess::Done;
        break;
    case TMutexResult::Abandoned:
        qCWarning(lcBlocks) << "recovered mutex" << mutex_.Name() << "abandoned by a dead holder";
        last_ = TBlockAccess::Recovered;
        break;
    case TMutexResult::TimedOut:
        last_ = TBlockAccess::TimedOut;
        break;
    case TMutexResult::Failed:
        last_ = TBlockAccess::MutexFailed;
        break;
    }
    return last_;
}

// The short path for typed items: the same checks as Run, but with the copy at a fixed size N. It
// still fills in the pending access first, since the odd cases are handed to Run, which works from
// those fields.
template <int N, bool Write> TBlockAccess TKyrSharedData::fixedAccess(uint8_t table, int32_t item, uint8_t* data)
{
    // The pending access, as DoAccess and Run find it.
    table_ = table;
    item_ = item;
    write_ = Write;
    length_ = N;
    data_ = data;
    moved_ = 0;
    if (!HasView() || heldAction_)
        return Run();
    if (table != lastTable_ || item != lastItem_) {
        lastOffset_ = OffsetInBlock(table, item);
        lastTable_ = table;
        lastItem_ = item;
    }
    const int32_t offset = lastOffset_;
    offset_ = offset;
    if (offset < 0)
        return last_ = TBlockAccess::OutsideLayout;
    if (!mutexOpen_)
        return last_ = TBlockAccess::MutexFailed;
    // Compares with the room left instead of adding N to the offset, which cannot overflow as
    // offset is not negative here. With a view of 100 bytes and offset 95, an item of 10 exceeds
    // the 5 left and goes to Run.
    if (N > size_ - offset)
        return Run(); // a view shorter than the block: a read is shortened, a write refused
    uint8_t* at = mapping_.data() + offset;
    const TMutexResult got = mutex_.ExecuteWith([&] {
        if constexpr (Write)
            std::memcpy(at, data, N);
        else
            std::memcpy(data, at, N);
    });
    // Position and count change only if the copy ran; after a timeout moved_ stays 0.
    if (got == TMutexResult::Obtained || got == TMutexResult::Abandoned) {
        position_ = offset + N;
        moved_ = N;
    }
    if (got == TMutexResult::Obtained) [[likely]]
        return last_ = TBlockAccess::Done;
    // Only the uncommon outcomes get here, so the usual case skips the switch and its logging.
    return Settle(got);
}

// Called by mutex_.Execute(), so it runs with the mutex held. A held action takes precedence over
// the pending item.
void TKyrSharedData::DoAccess(TMutex*)
{
    if (heldAction_) {
        heldAction_();
        return;
    }
    SeekItem(table_, item_);
    moved_ = write_ ? Write(data_, length_) : Read(data_, length_);
}

namespace
{
// A copy of an item's size, known at compile time for the typed items.
template <int N> void copyItem(void* to, const void* from) { std::memcpy(to, from, N); }
} // namespace

void TKyrSharedData::DoItemAccess()
{
    // The view is there (Run checked it): the stream's own seek and copy.
    // A typed item that lies whole inside the view is copied at its size.
    position_ = offset_;
    if (offset_ >= 0 && length_ <= size_ - offset_) {
        uint8_t* at = mapping_.data() + offset_;
        void* to = write_ ? static_cast<void*>(at) : data_;
        const void* from = write_ ? static_cast<const void*>(data_) : at;
        bool copied = true;
        // A constant size lets the compiler replace memcpy by a few moves. Raw accesses of these
        // lengths benefit as well; other lengths fall through to the stream copy.
        switch (length_) {
        case 1: copyItem<1>(to, from); break;
        case 2: copyItem<2>(to, from); break;
        case 4: copyItem<4>(to, from); break;
        case 8: copyItem<8>(to, from); break;
        case 10: copyItem<10>(to, from); break;
        default: copied = false; break;
        }
        if (copied) {
            position_ += length_;
            moved_ = length_;
            return;
        }
    }
    // Reached for other lengths and for items that pass the end of the view. A negative count from
    // here becomes OutsideLayout in Run.
    moved_ = write_ ? CopyIn(data_, length_) : CopyOut(data_, length_);
}

TBlockAccess TKyrSharedData::WriteItem(uint8_t table, int32_t item, const void* value, TItemKind kind)
{
    return writeItem(table, item, value, kind);
}

namespace
{
// Runs access with the item kind's size as a constant (std::integral_constant),
// so each size gets its fixed-size copy; a kind without a size is the
// caller's to refuse first.
template <class Access> TBlockAccess WithKindSize(TItemKind kind, Access&& access)
{
    switch (ItemKindSize(kind)) {
    case 1:
        return access(std::integral_constant<int, 1> {});
    case 2:
        return access(std::integral_constant<int, 2> {});
    case 4:
        return access(std::integral_constant<int, 4> {});
    case 8:
        return access(std::integral_constant<int, 8> {});
    // Stands for the ten-byte kind. A kind of a new size needs its own case, or it would be copied
    // as ten bytes.
    default:
        return access(std::integral_constant<int, 10> {});
    }
}
} // namespace

namespace
{
// Kept out of line so that the logging code does not weigh on the write path. Writes refused for a
// kind without a size or a negative length return before they reach it.
[[gnu::cold, gnu::noinline]] void warnLost(const QString& block, uint8_t table, int32_t item, TBlockAccess r)
{
    qCWarning(lcBlocks) << "write of" << block << table << "." << item << "lost:" << BlockAccessText(r);
}
} // namespace

template <int N>
TBlockAccess TKyrSharedData::writeFixed(uint8_t table, int32_t item, const void* value, TItemKind kind)
{
    kind_ = kind;
    // The value goes through value_, so the bytes remain there after the access, even a failed
    // one, until the next typed access replaces them.
    std::memcpy(value_, value, N);
    const TBlockAccess r = fixedAccess<N, true>(table, item, value_);
    if (!Succeeded(r)) [[unlikely]]
        warnLost(blockName_, table, item, r);
    return r;
}

TBlockAccess TKyrSharedData::writeItem(uint8_t table, int32_t item, const void* value, TItemKind kind)
{
    // WithKindSize would take a size of 0 for ten bytes and read past the caller's value.
    if (ItemKindSize(kind) == 0)
        return last_ = TBlockAccess::OutsideLayout;
    return WithKindSize(kind, [&](auto n) { return writeFixed<decltype(n)::value>(table, item, value, kind); });
}

TBlockAccess TKyrSharedData::WriteItemBytes(uint8_t table, int32_t item, const void* bytes, int32_t length)
{
    if (length < 0)
        return last_ = TBlockAccess::OutsideLayout;
    table_ = table;
    item_ = item;
    write_ = true;
    kind_ = TItemKind::Bytes;
    length_ = length;
    // The bytes are copied before the mutex is requested, so the hold covers only the copy into
    // the block. Length 0 still allocates one byte and does not touch the source pointer.
    rawCopy_ = std::make_unique<uint8_t[]>(static_cast<size_t>(length > 0 ? length : 1));
    if (length > 0)
        std::memcpy(rawCopy_.get(), bytes, static_cast<size_t>(length));
    data_ = rawCopy_.get();
    const TBlockAccess r = Run();
    rawCopy_.reset();
    if (!Succeeded(r))
        warnLost(blockName_, table, item, r);
    return r;
}

TBlockAccess TKyrSharedData::ReadItem(uint8_t table, int32_t item, TItemKind kind)
{
    return readItem(table, item, kind);
}

template <int N> TBlockAccess TKyrSharedData::readFixed(uint8_t table, int32_t item, TItemKind kind)
{
    // Clears the buffer first, so that a failed access yields zero and not the value of the item
    // read before.
    std::memset(value_, 0, sizeof value_);
    kind_ = kind;
    return fixedAccess<N, false>(table, item, value_);
}

TBlockAccess TKyrSharedData::readItem(uint8_t table, int32_t item, TItemKind kind)
{
    if (ItemKindSize(kind) == 0) {
        std::memset(value_, 0, sizeof value_);
        return last_ = TBlockAccess::OutsideLayout;
    }
    return WithKindSize(kind, [&](auto n) { return readFixed<decltype(n)::value>(table, item, kind); });
}

// Copies straight into the caller's buffer, which is not cleared first: after a failure it keeps
// its old content. A read that passes the end of the view is shortened, and the result alone does
// not show that.
TBlockAccess TKyrSharedData::ReadItemBytes(uint8_t table, int32_t item, void* buffer, int32_t length)
{
    if (length < 0)
        return last_ = TBlockAccess::OutsideLayout;
    table_ = table;
    item_ = item;
    write_ = false;
    kind_ = TItemKind::Bytes;
    length_ = length;
    data_ = buffer;
    return Run();
}

// ---------------------------------------------------------------- typed forms

using kyrshm::GetLE;
using kyrshm::PutLE;

TBlockAccess TKyrSharedData::WriteByte(uint8_t table, int32_t item, uint8_t v)
{
    return writeFixed<1>(table, item, &v, TItemKind::Byte);
}

// Puts the bytes in little-endian order whatever the host uses. The cast to unsigned keeps the bit
// pattern: -2 is stored as FE FF, and ReadWord turns it back into -2.
TBlockAccess TKyrSharedData::WriteWord(uint8_t table, int32_t item, int16_t v)
{
    uint8_t b[2];
    PutLE<2>(b, static_cast<uint16_t>(v));
    return writeFixed<2>(table, item, b, TItemKind::Word);
}

TBlockAccess TKyrSharedData::WriteInteger(uint8_t table, int32_t item, int32_t v)
{
    uint8_t b[4];
    PutLE<4>(b, static_cast<uint32_t>(v));
    return writeFixed<4>(table, item, b, TItemKind::Integer);
}

TBlockAccess TKyrSharedData::WriteDouble(uint8_t table, int32_t item, double v)
{
    uint8_t b[8];
    // Stores the bit pattern of the double unchanged, so ReadDouble gets back exactly the same
    // value.
    PutLE<8>(b, std::bit_cast<uint64_t>(v));
    return writeFixed<8>(table, item, b, TItemKind::Double);
}

TBlockAccess TKyrSharedData::WriteExtended(uint8_t table, int32_t item, double v)
{
    const kyrshm::Extended80 b = kyrshm::EncodeExtended(v);
    return writeFixed<10>(table, item, b.data(), TItemKind::Extended);
}

// As in the other typed reads, result is optional. Without it a failed access cannot be told from
// a stored 0.
uint8_t TKyrSharedData::ReadByte(uint8_t table, int32_t item, TBlockAccess* result)
{
    const TBlockAccess r = readFixed<1>(table, item, TItemKind::Byte);
    if (result)
        *result = r;
    return value_[0];
}

int16_t TKyrSharedData::ReadWord(uint8_t table, int32_t item, TBlockAccess* result)
{
    const TBlockAccess r = readFixed<2>(table, item, TItemKind::Word);
    if (result)
        *result = r;
    return static_cast<int16_t>(GetLE<2>(value_));
}

int32_t TKyrSharedData::ReadInteger(uint8_t table, int32_t item, TBlockAccess* result)
{
    const TBlockAccess r = readFixed<4>(table, item, TItemKind::Integer);
    if (result)
        *result = r;
    return static_cast<int32_t>(static_cast<uint32_t>(GetLE<4>(value_)));
}

double TKyrSharedData::ReadDouble(uint8_t table, int32_t item, TBlockAccess* result)
{
    const TBlockAccess r = readFixed<8>(table, item, TItemKind::Double);
    if (result)
        *result = r;
    return std::bit_cast<double>(GetLE<8>(value_));
}

double TKyrSharedData::ReadExtended(uint8_t table, int32_t item, TBlockAccess* result)
{
    const TBlockAccess r = readFixed<10>(table, item, TItemKind::Extended);
    if (result)
        *result = r;
    return kyrshm::DecodeExtended(value_);
}

// ---------------------------------------------------------------- one hold

TBlockAccess TKyrSharedData::Hold(const std::function<void()>& action)
{
    // Resets heldAction_ on leaving, also when the action throws. If it stayed set, later item
    // accesses would run the old action again in place of their own copy.
    struct Clear {
        std::function<void()>& f;
        ~Clear() { f = nullptr; }
    } clear { heldAction_ };
    heldAction_ = action;
    // The action does not run if the view is missing or the mutex is not obtained, so the result
    // must be checked before relying on its effects. Inside the action use the Held calls: the
    // typed forms would end up in Run, which runs the held action and not the item.
    return Run();
}

// For use inside Hold, since it takes no lock itself. Returns false for an item outside the layout
// or a short read; after a short read the buffer may be partly filled.
bool TKyrSharedData::HeldRead(uint8_t table, int32_t item, void* buffer, int32_t length)
{
    if (!InLayout(table, item))
        return false;
    SeekItem(table, item);
    return Read(buffer, length) == length;
}

bool TKyrSharedData::HeldWrite(uint8_t table, int32_t item, const void* bytes, int32_t length)
{
    if (!InLayout(table, item))
        return false;
    SeekItem(table, item);
    return Write(bytes, length) == length;
}

// Returns 0 on failure, the same as a stored 0; where that matters, use HeldRead and its return
// value.
int32_t TKyrSharedData::HeldReadInteger(uint8_t table, int32_t item)
{
    uint8_t b[4] = {};
    if (!HeldRead(table, item, b, 4))
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(GetLE<4>(b)));
}

bool TKyrSharedData::HeldWriteInteger(uint8_t table, int32_t item, int32_t v)
{
    uint8_t b[4];
    PutLE<4>(b, static_cast<uint32_t>(v));
    return HeldWrite(table, item, b, 4);
}
