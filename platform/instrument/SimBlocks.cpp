/*
 * Converts typed item values between kinds and keeps them in a map keyed by table and item index.
 * A write stores the value in the kind the writer gave it; conversion waits for a typed read, so
 * the stored kind survives and find hands it back unconverted. Each store method holds the one
 * mutex for its whole body and returns by value, so no reference into the maps outlives the lock.
 */
#include "platform/instrument/SimBlocks.h"

#include <cmath>

SimValue SimValue::bytes(const QByteArray& b)
{
    SimValue v(BlockItemKind::Bytes, 0, 0.0);
    v.bytes_ = b;
    return v;
}

SimValue SimValue::zero(BlockItemKind kind)
{
    switch (kind) {
    case BlockItemKind::Byte: return byte(0);
    case BlockItemKind::Word: return word(0);
    case BlockItemKind::Int32: return int32(0);
    case BlockItemKind::Double: return real(0.0);
    case BlockItemKind::Extended: return extended(0.0);
    case BlockItemKind::Bytes: return bytes({});
    }
    return int32(0);
}

std::int64_t SimValue::toInt() const
{
    switch (kind_) {
    case BlockItemKind::Double:
    case BlockItemKind::Extended: return static_cast<std::int64_t>(std::trunc(real_));
    // An array counts as its first byte, unsigned: bytes FF 01 give 255. Without the cast to uint8
    // a signed char would turn FF into -1.
    case BlockItemKind::Bytes: return bytes_.isEmpty() ? 0 : static_cast<std::uint8_t>(bytes_.at(0));
    default: return int_;
    }
}

double SimValue::toDouble() const
{
    switch (kind_) {
    case BlockItemKind::Double:
    case BlockItemKind::Extended: return real_;
    default: return static_cast<double>(toInt());
    }
}

SimValue SimValue::as(BlockItemKind kind) const
{
    if (kind == kind_)
        return *this;
    switch (kind) {
    // The factories mask, so a value out of range wraps instead of saturating: 300 as a byte is
    // 300 & 0xFF = 44.
    case BlockItemKind::Byte: return byte(static_cast<int>(toInt()));
    case BlockItemKind::Word: return word(static_cast<int>(toInt()));
    case BlockItemKind::Int32: return int32(static_cast<std::int32_t>(toInt()));
    case BlockItemKind::Double: return real(toDouble());
    case BlockItemKind::Extended: return extended(toDouble());
    // Numeric kinds leave bytes_ empty, so a number read as bytes gives an empty array, not its
    // binary form.
    case BlockItemKind::Bytes: return bytes(bytes_);
    }
    return *this;
}

bool SimValue::operator==(const SimValue& o) const
{
    // Equality includes the kind: byte(1) and word(1) differ although toInt gives 1 for both.
    if (kind_ != o.kind_)
        return false;
    switch (kind_) {
    case BlockItemKind::Double:
    case BlockItemKind::Extended: return real_ == o.real_;
    case BlockItemKind::Bytes: return bytes_ == o.bytes_;
    default: return int_ == o.int_;
    }
}

void MemoryBlockStore::createBlocks()
{
    std::lock_guard lock(mutex_);
    created_ = true;
}

void MemoryBlockStore::writeItem(int table, int index, const SimValue& value)
{
    std::lock_guard lock(mutex_);
    items_[{table, index}] = value;
    // Counts a write even when it repeats the stored value; a new item starts from 0.
    ++writes_[{table, index}];
}

SimValue MemoryBlockStore::readItem(int table, int index, BlockItemKind kind)
{
    std::lock_guard lock(mutex_);
    auto it = items_.find({table, index});
    return it == items_.end() ? SimValue::zero(kind) : it->second.as(kind);
}

std::optional<SimValue> MemoryBlockStore::find(int table, int index) const
{
    std::lock_guard lock(mutex_);
    auto it = items_.find({table, index});
    if (it == items_.end())
        return std::nullopt;
    return it->second;
}

int MemoryBlockStore::writeCount(int table, int index) const
{
    std::lock_guard lock(mutex_);
    auto it = writes_.find({table, index});
    return it == writes_.end() ? 0 : it->second;
}

bool MemoryBlockStore::created() const
{
    std::lock_guard lock(mutex_);
    return created_;
}

void MemoryBlockStore::clear()
{
    std::lock_guard lock(mutex_);
    items_.clear();
    writes_.clear();
    created_ = false;
}
