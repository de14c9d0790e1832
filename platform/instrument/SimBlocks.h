#pragma once
// How the simulated instrument publishes its state in the shared-memory
// blocks without knowing their byte layout: every item is addressed as in the
// block schema, by table number and item index ("4.7" is table 4, item 7),
// with a typed value. The program's block layer implements SimBlockWriter over
// the real shared memory; MemoryBlockStore keeps the items in a map, for tests
// and for a process that has no blocks.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>

// The block item kinds; the numbers are the kind codes of the block access.
enum class BlockItemKind : std::uint8_t {
    Byte = 0,
    Word = 1,
    Int32 = 2,
    Double = 4,
    Extended = 5,  // 80-bit on the wire; carried here as a double
    Bytes = 6,
};

class SimValue {
public:
    SimValue() = default;
    [[nodiscard]] static SimValue byte(int v) { return SimValue(BlockItemKind::Byte, v & 0xFF, 0.0); }
    // Words carry 16 bits: word(-1) is 0xFFFF.
    [[nodiscard]] static SimValue word(int v) { return SimValue(BlockItemKind::Word, v & 0xFFFF, 0.0); }
    [[nodiscard]] static SimValue int32(std::int32_t v) { return SimValue(BlockItemKind::Int32, v, 0.0); }
    [[nodiscard]] static SimValue real(double v) { return SimValue(BlockItemKind::Double, 0, v); }
    [[nodiscard]] static SimValue extended(double v) { return SimValue(BlockItemKind::Extended, 0, v); }
    [[nodiscard]] static SimValue bytes(const QByteArray& b);
    // Zero of a kind (what an unwritten item reads as).
    [[nodiscard]] static SimValue zero(BlockItemKind kind);

    [[nodiscard]] BlockItemKind kind() const { return kind_; }
    // Byte and word zero-extended, 32-bit signed; reals truncated toward zero.
    [[nodiscard]] std::int64_t toInt() const;
    // A word read as signed 16-bit (flags written as -1).
    [[nodiscard]] std::int16_t toSignedWord() const { return static_cast<std::int16_t>(toInt() & 0xFFFF); }
    [[nodiscard]] double toDouble() const;
    [[nodiscard]] QByteArray toBytes() const { return bytes_; }
    // The same value as another kind (what a typed read of the item gives).
    [[nodiscard]] SimValue as(BlockItemKind kind) const;

    bool operator==(const SimValue& o) const;

private:
    SimValue(BlockItemKind k, std::int64_t i, double d) : kind_(k), int_(i), real_(d) {}
    BlockItemKind kind_ = BlockItemKind::Int32;
    std::int64_t int_ = 0;
    double real_ = 0.0;
    QByteArray bytes_;
};

class SimBlockWriter {
public:
    virtual ~SimBlockWriter() = default;
    // Called once when the instrument takes the writer: create the five blocks
    // as their master (the instrument then writes its initial items).
    virtual void createBlocks() {}
    virtual void writeItem(int table, int index, const SimValue& value) = 0;
    // Items the program writes and the instrument reads back (move flag 10.1,
    // error acknowledge 18.0, ...). An unwritten item reads as zero of the kind.
    [[nodiscard]] virtual SimValue readItem(int table, int index, BlockItemKind kind) = 0;
};

class MemoryBlockStore : public SimBlockWriter {
public:
    void createBlocks() override;
    void writeItem(int table, int index, const SimValue& value) override;
    [[nodiscard]] SimValue readItem(int table, int index, BlockItemKind kind) override;

    // The item as last written, when it was.
    [[nodiscard]] std::optional<SimValue> find(int table, int index) const;
    [[nodiscard]] int writeCount(int table, int index) const;
    [[nodiscard]] bool created() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::map<std::pair<int, int>, SimValue> items_;
    std::map<std::pair<int, int>, int> writes_;
    bool created_ = false;
};
