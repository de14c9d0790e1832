/*
 * Gives typed access to table 4 of the stage block: positions, status words, a jog flag and an
 * owner token. Plain reads and writes take the block mutex once per item, so several in a row are
 * not one snapshot. The token operations instead test and change the name and key items inside a
 * single Hold, so that two processes cannot both find the token free and take it.
 */
#include <chrono>

#include <unistd.h>

#include <QByteArray>

#include "foundation/blocks/KyrBlockData.h"
#include "platform/shm/BlockLayout.h"

namespace
{

constexpr uint8_t kStageTable = 4;
constexpr int32_t kOwnerNameItem = 22;
constexpr int32_t kOwnerKeyItem = 23;
constexpr int32_t kJogFastItem = 24;

// Axis n owns the word pair 12 + 2n and 13 + 2n, so axis 4 uses 20 and 21. The fallback to 0 keeps
// other numbers off foreign items: axis 5 would reach 22, the owner name.
int statusAxis(int axis)
{
    return axis >= 0 && axis <= 4 ? axis : 0;
}

// Recovered counts as a success and is not kept, so a combined result can say Done although one
// access took over a dead holder's mutex.
void keepFirstFailure(TBlockAccess& first, TBlockAccess one)
{
    if (Succeeded(first) && !Succeeded(one))
        first = one;
}

} // namespace

TKyrStageData::TKyrStageData(const QString& blockName, bool master)
    : TKyrSharedData(blockName, master)
{
    // Each process draws its keys from its own sequence, seeded from the clock
    // and the process, so two processes started together do not draw alike.
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    std::seed_seq seed { static_cast<uint32_t>(now), static_cast<uint32_t>(now >> 32), static_cast<uint32_t>(getpid()),
        std::random_device {}() };
    random_.seed(seed);
    if (Master() && HasView())
        Hold([this] { kyrshm::InitialiseBlock(BlockName(), mapping_.data(), Size()); });
}

TBlockAccess TKyrStageData::SetStatusWords(const std::array<int32_t, 10>& words)
{
    TBlockAccess first = TBlockAccess::Done;
    for (int i = 0; i < 10; ++i)
        keepFirstFailure(first, WriteInteger(kStageTable, 12 + i, words[static_cast<size_t>(i)]));
    return first;
}

// Five separate mutex holds: the axes may come from different moments, and an axis whose read
// failed is 0 while the others are still read. Large integers are rounded by the float, e.g.
// 16777217 becomes 16777216.
TBlockAccess TKyrStageData::GetPosition(float& x, float& y, float& z, float& t, float& r)
{
    TBlockAccess first = TBlockAccess::Done;
    TBlockAccess one = TBlockAccess::Done;
    x = static_cast<float>(ReadExtended(kStageTable, 7, &one));
    keepFirstFailure(first, one);
    y = static_cast<float>(ReadExtended(kStageTable, 8, &one));
    keepFirstFailure(first, one);
    z = static_cast<float>(ReadInteger(kStageTable, 4, &one));
    keepFirstFailure(first, one);
    t = static_cast<float>(ReadInteger(kStageTable, 5, &one));
    keepFirstFailure(first, one);
    r = static_cast<float>(ReadInteger(kStageTable, 6, &one));
    keepFirstFailure(first, one);
    return first;
}

float TKyrStageData::GetAxisPosition(int axis, TBlockAccess* result)
{
    switch (axis) {
    case 0:
        return static_cast<float>(ReadExtended(kStageTable, 7, result));
    case 1:
        return static_cast<float>(ReadExtended(kStageTable, 8, result));
    case 3:
        return static_cast<float>(ReadInteger(kStageTable, 5, result));
    case 4:
        return static_cast<float>(ReadInteger(kStageTable, 6, result));
    // Axis 2, and also any number outside 0..4.
    default:
        return static_cast<float>(ReadInteger(kStageTable, 4, result));
    }
}

// false also stands for a failed read, here and in the next two queries; only `result` tells the
// two apart.
bool TKyrStageData::IsAxisInitialized(int axis, TBlockAccess* result)
{
    return (ReadInteger(kStageTable, 12 + 2 * statusAxis(axis), result) & 0x4) != 0;
}

bool TKyrStageData::IsAxisMoving(int axis, TBlockAccess* result)
{
    return (ReadInteger(kStageTable, 12 + 2 * statusAxis(axis), result) & 0x1) != 0;
}

bool TKyrStageData::IsAxisLocked(int axis, TBlockAccess* result)
{
    return (ReadInteger(kStageTable, 13 + 2 * statusAxis(axis), result) & 0x8) != 0;
}

TBlockAccess TKyrStageData::GetAxisStatus(int axis, bool& moving, bool& initialized, bool& signal0, bool& signal1)
{
    TBlockAccess first = TBlockAccess::Done;
    TBlockAccess one = TBlockAccess::Done;
    const int32_t a = ReadInteger(kStageTable, 12 + 2 * statusAxis(axis), &one);
    keepFirstFailure(first, one);
    const int32_t b = ReadInteger(kStageTable, 13 + 2 * statusAxis(axis), &one);
    keepFirstFailure(first, one);
    moving = (a & 0x1) != 0;
    initialized = (a & 0x4) != 0;
    signal0 = (b & 0x1) != 0;
    signal1 = (b & 0x2) != 0;
    return first;
}

TBlockAccess TKyrStageData::SetJogFast(bool fast)
{
    return WriteWord(kStageTable, kJogFastItem, fast ? -1 : 0);
}

int32_t TKyrStageData::AcquireOwner(const QString& name, TBlockAccess* result)
{
    int32_t key = kTokenTaken;
    const TBlockAccess r = Hold([&] {
        // Reading raw bytes keeps a failed read apart from a stored 0, which means a free token.
        // The low byte comes first: 2C 01 00 00 is 300.
        uint8_t stored[4];
        if (!HeldRead(kStageTable, kOwnerKeyItem, stored, 4))
            return;
        const auto current = static_cast<int32_t>(static_cast<uint32_t>(stored[0]) | (uint32_t(stored[1]) << 8)
            | (uint32_t(stored[2]) << 16) | (uint32_t(stored[3]) << 24));
        if (current > 0)
            return;
        // The name and its terminating zero must fit the 100-byte slot.
        QByteArray bytes = name.toLatin1().left(kOwnerNameBytes - 1);
        bytes.append('\0');
        // The name goes before the key: if this write fails, the key is still not positive and the
        // token stays free.
        if (!HeldWrite(kStageTable, kOwnerNameItem, bytes.constData(), static_cast<int32_t>(bytes.size())))
            return;
        const int32_t drawn = std::uniform_int_distribution<int32_t>(1, 999)(random_);
        if (HeldWriteInteger(kStageTable, kOwnerKeyItem, drawn))
            key = drawn;
    });
    // This is the outcome of the hold, not of the request: a token owned by someone else can be
    // refused with Done.
    if (result)
        *result = r;
    return key;
}

bool TKyrStageData::ReleaseOwner(int32_t key, TBlockAccess* result)
{
    bool released = false;
    const TBlockAccess r = Hold([&] {
        // A free token holds a key of 0 or less, so such a key is refused before it could match.
        if (key <= 0 || HeldReadInteger(kStageTable, kOwnerKeyItem) != key)
            return;
        // One zero byte is enough, since GetOwnerName stops at the first one.
        const char empty = '\0';
        if (HeldWrite(kStageTable, kOwnerNameItem, &empty, 1)
            && HeldWriteInteger(kStageTable, kOwnerKeyItem, kReleasedKey))
            released = true;
    });
    if (result)
        *result = r;
    return released;
}

QString TKyrStageData::GetOwnerName(TBlockAccess* result)
{
    char bytes[kOwnerNameBytes] = {};
    const TBlockAccess r = ReadItemBytes(kStageTable, kOwnerNameItem, bytes, kOwnerNameBytes);
    if (result)
        *result = r;
    if (!Succeeded(r))
        return {};
    // The bounded length copes with a slot that has no zero in its 100 bytes.
    return QString::fromLatin1(bytes, static_cast<qsizetype>(qstrnlen(bytes, kOwnerNameBytes)));
}

int32_t TKyrStageData::GetOwnerKey(TBlockAccess* result)
{
    return ReadInteger(kStageTable, kOwnerKeyItem, result);
}
